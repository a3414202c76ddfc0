#pragma once

#include <cstdint>

// Event command codes as stored, and the forms the preprocessor gives them.
enum Game_CommandCode : int32_t {
  Game_CommandEnd = 0,
  Game_CommandMessage = 101,
  Game_CommandChoices = 102,
  Game_CommandComment = 103,
  Game_CommandEndChoices = 104,
  Game_CommandCloseMessage = 105,
  Game_CommandDebugText = 106,
  Game_CommandTestOnly = 107,
  Game_CommandCondition = 111,
  Game_CommandStringCondition = 112,
  Game_CommandVariable = 121,
  Game_CommandString = 122,
  Game_CommandKeyInput = 123,
  Game_CommandVariableSource = 124,
  Game_CommandInputControl = 125,
  Game_CommandInputSimulation = 126,
  Game_CommandKeyConfig = 127,
  Game_CommandStringInput = 128,
  Game_CommandTransfer = 130,
  Game_CommandSound = 140,
  Game_CommandPicture = 150,
  Game_CommandLoop = 170,
  Game_CommandBreak = 171,
  Game_CommandContinue = 176,
  Game_CommandCountedLoop = 179,
  Game_CommandWait = 180,
  Game_CommandEraseEvent = 190,
  Game_CommandSpeech = 191,
  Game_CommandMoveRoute = 201,
  Game_CommandCall = 210,
  Game_CommandLabel = 212,
  Game_CommandJump = 213,
  Game_CommandSaveLoad = 220,
  Game_CommandDatabase = 250,
  Game_CommandScreenEffect = 290,
  Game_CommandDatabaseCsv = 251,
  Game_CommandInternet = 260,
  Game_CommandCommonInsertion = 300,
  Game_CommandCase = 401,
  Game_CommandElse = 420,
  Game_CommandLoopEnd = 498,
  Game_CommandBranchEnd = 499,
  Game_CommandSpecial = 10001,

  // Prepared forms.
  Game_PreparedNoOpRun = 103000,
  Game_PreparedCondition = 111000,   // + operator, one condition
  Game_PreparedBreak = 171000,
  Game_PreparedContinue = 176000,
  Game_PreparedCountedLoop = 179000,
  Game_PreparedVariable = 210000,    // + 10 x assignment + calculation
  Game_PreparedDatabase = 250100,    // + operation
  Game_PreparedElse = 420000,
  Game_PreparedLoopEnd = 498000,
  Game_PreparedCountedLoopEnd = 498001,
};

// A loop's remaining count while it runs "for ever".
constexpr int32_t Game_EndlessLoopCount = 2000000000;

// Fields of the variable operation [121, target, operand 1, operand 2, flags]:
// assignment (flags >> 8) & 15: 0 =, 1 +=, 2 -=, 3 *=, 4 /=, 5 %=;
// calculation (flags >> 12) & 15: 0 +, 1 -, 2 *, 3 /, 4 %.
// The condition [111, n, (left, right, flags) x n]: operator flags & 15:
// 0 >, 1 >=, 2 ==, 3 <=, 4 <, 5 !=; flags & 0x10 makes the right a literal.
constexpr int32_t Game_ConditionLiteralRight = 0x10;
// The database operation [250, type, data, item, flags, value]: flags bits
// 0-3 mode (0 cell), 4-7 direction (0 cell <- value, 1 variable <- cell),
// 8-11 database kind, 12-15 assignment, 16-18 names given as strings 1-3.
constexpr int32_t Game_DatabaseNameFlags = 0x70000;
// The call [210, common event, ints, texts, int args x 4, return target].
// The sound [140, kind (0 BGM, 1 BGS, 2 SE), number (-1 stop), fade, position,
// volume, tempo, loop ms, tag] with the file name (empty: by number).
// Save and load [220, mode (0 save, 1 load, 2 replay), slot, result variable].
// The picture command [150, flags, V2 number, V3 frames, V4 divisions x (erase:
// delay), V5 divisions y, V6 pattern (erase: range end), V7 opacity, V8 x, V9 y,
// V10 zoom, V11 angle, V12 string variable of the name, 13 colour word, V14
// delay, V15 range end, V16-18 colour variables, V19 zoom y, V20-25 corners 2-4]
// with the name or text in string 0; Vn fields are operands (variables allowed).
// Flags: bits 0-3 sub-command (0 show, 1 move, 2 erase), 4-7 source (0 file,
// 1 file named by V12, 2 text, 3 shape or frame, 4 the same named by V12),
// 8-11 blend, 12-15 anchor, 16-19 relative (1), 20-23 zoom mode, bit 24 range,
// 25 linked to the map, 26 four corners, 27 tiled frame. Colour word bit 25:
// the colour comes from V16-18.
constexpr int32_t Game_PictureRangeFlag = 0x1000000;
constexpr int32_t Game_PictureMapFlag = 0x2000000;
constexpr int32_t Game_PictureCornersFlag = 0x4000000;
constexpr int32_t Game_PictureTiledFlag = 0x8000000;
constexpr int32_t Game_PictureColourFromVariables = 0x2000000;
// The screen effect on pictures [290, kind, first, last, value 1-3, frames], all operands.
// Two kinds act on the screen masks instead: one draws the mask image named by
// text 0 at (value 1, value 2) with mode value 3, centred when frames is 1;
// the other clears them.
constexpr int32_t Game_ScreenEffectDrawMask = 2001;
constexpr int32_t Game_ScreenEffectClearMasks = 2002;
// The string condition [112, n, (left string id, right string id, flags) x n]
// compares texts: operator flags & 15: 0 equal, 1 differ, 2 contains, 3 begins
// with; flags & 0x10 takes the right side from text c of the command.
enum Game_StringCompare : int32_t { Game_StringEqual, Game_StringDiffer, Game_StringContains, Game_StringBegins };
// The string operation [122, target, mode, source string id] with texts 0 and 1.
enum Game_StringMode : int32_t {
  Game_StringSet,        // text 0
  Game_StringAppend,     // text 0
  Game_StringCopy,       // from the source
  Game_StringReadFile,   // the file named by text 0
  Game_StringWriteFile,  // the target's text into the file named by text 0
  Game_StringListFolder, // the names in the folder named by text 0
  Game_StringReplace,    // text 0 by text 1 in the target
  Game_StringBase64,     // of the target's bytes
  Game_StringUrl,        // percent-encoding of the target
  Game_StringStripCodes, // the target's visible text
};
// The variable operation from other sources [124, target, source, a, b]: source 0 a
// picture's property (a picture number, b the property kind); 1 a character
// (a: event id, -1 this event, -2 the player; b: 0 x, 1 y, 2 direction, in
// cells); 2 sound (a: 0 BGM, 1 BGS; b: 0 position, 1 length, ms); 3 the display
// width of string variable a; 4 the id of the map event on cell (a, b), -1 none.
enum Game_VariableSourceKind : int32_t {
  Game_SourcePicture,
  Game_SourceCharacter,
  Game_SourceSound,
  Game_SourceTextWidth,
  Game_SourceEventAt,
};
// Key input [123, target, device (0 keyboard, 1 pad), flags, code]: flags
// b0 remember the key, b1 new presses only, b2 wait for a key; code 0 any.
// Input control [125, inputs (bits 0-6 confirm, cancel, sub, up, down, left,
// right), enabled, mouse (-1 keep), pad (-1 keep)].
// Input simulation [126, kind, a, b]: 0 basic inputs a (bits as above); 1 key
// code a (100-355); 2 mouse button a (0 left, 1 right, 2 middle); 3 mouse
// position (a, b); 4 wheel a.
// Key configuration [127, slot (0-2), device (0 keyboard, 1 pad), code (0
// none: only read), code target, name target].
// String input [128, target string id, length, flags (b0 cancel allowed,
// b1 single-byte only, b2 digits only)].
// Event erase [190, event (-1 this one)]. Move route [201, character (-1 this
// event, -2 the player, -3...-7 followers)] with the command's route.
// Database CSV [251, database kind, type, direction (0 write the file, 1
// read it), first data, last data (-1 the last)] with the file name.
// Internet access and text output [260, kind (0 download, 1 post, 2 text
// output), result string id (0 none), flags (b0 keep no file, b1 wait, b2
// convert the answer from the data code page)] with the URL, the save path
// and the post text; for text output the file name and the text.
constexpr int32_t Game_InternetNoFile = 1, Game_InternetWait = 2, Game_InternetConvert = 4;
// Common insertion [300, as the call] with text 0 a ".common" file's name.
