/*
 * Keeps the library's fonts as handles and looks after one default font that follows a set of
 * stored settings. Creation reserves a handle and then fills its entry in Font_SetupHandle, either
 * at once or in an asynchronous load body; a failed setup ends with the handle deleted. Accessors
 * reach an entry through Font_GetEntry, which first brings the default font up to date or
 * completes a pending load. The settings, level tables and built-in font data live in the shared
 * Font_State. Default setters may run before Font_RegisterHandleKind, which keeps what they
 * stored; most other calls need the manager running.
 */
#include "Font/Font.h"

#include <cstring>
#include <initializer_list>

#include "Core/ASyncLoad.h"
#include "Core/BaseFunc.h"
#include "Core/Log.h"
#include "Core/Memory.h"
#include "Font/FontDraw.h"
#include "Font/FontGlyphCache.h"
#include "Font/FontImage.h"
#include "Graphics/Graphics.h"
#include "Graphics/GraphicsHandle.h"
#include "Text/Char.h"
#include "Windows/FontWin.h"
#include "Windows/LibraryWin.h"

// Built by a lambda so that the fields whose neutral value is not zero are right before the
// manager starts: -1 marks an absent handle or graph, and the default setters may already store
// into this state.
FontManagerState Font_State = [] {
  FontManagerState s{};
  s.defaultHandle = -1;
  s.defaultSize = 16;
  s.defaultThickness = 6;
  s.defaultEdgeSize = 1;
  for (int32_t& graph : s.builtInGraphs) graph = -1;
  return s;
}();

namespace {

FontManagerState& g = Font_State;

struct FontTypeName {
  int type;
  const wchar_t* name;
};
constexpr FontTypeName kTypeNames[] = {
    {FONTTYPE_NORMAL, L"FONTTYPE_NORMAL"},
    {FONTTYPE_EDGE, L"FONTTYPE_EDGE"},
    {FONTTYPE_ANTIALIASING, L"FONTTYPE_ANTIALIASING"},
    {FONTTYPE_ANTIALIASING_EDGE, L"FONTTYPE_ANTIALIASING_EDGE"},
    {FONTTYPE_ANTIALIASING_4X4, L"FONTTYPE_ANTIALIASING_4X4"},
    {FONTTYPE_ANTIALIASING_EDGE_4X4, L"FONTTYPE_ANTIALIASING_EDGE_4X4"},
    {FONTTYPE_ANTIALIASING_8X8, L"FONTTYPE_ANTIALIASING_8X8"},
    {FONTTYPE_ANTIALIASING_EDGE_8X8, L"FONTTYPE_ANTIALIASING_EDGE_8X8"},
    {FONTTYPE_ANTIALIASING_16X16, L"FONTTYPE_ANTIALIASING_16X16"},
    {FONTTYPE_ANTIALIASING_EDGE_16X16, L"FONTTYPE_ANTIALIASING_EDGE_16X16"},
};

// Falls back to the text "Null" for a type outside the table, so the dump always has a string to
// print.
const wchar_t* TypeName(int type) {
  for (const FontTypeName& row : kTypeNames)
    if (row.type == type) return row.name;
  return L"Null";
}

// Indexed by the charset number, so the order and length must follow the Font_CharSet values.
// Entry 0 stands for a charset without a code format of its own.
constexpr int kCharSetCodeFormats[Font_CharSetCount] = {
    0, CharCode_ShiftJis, CharCode_Uhc, CharCode_Big5, CharCode_Gbk, CharCode_Windows1252, CharCode_Iso8859_15,
    CharCode_Utf8};

// The sign test comes first because -1 and other negative values could otherwise show matching
// type bits.
bool IsFontHandle(int handle) {
  return handle >= 0 && ((handle & Handle_TypeMask) >> Handle_TypeShift) == HandleType_Font;
}

// Validation without the default-font refresh.
FontHandleEntry* ValidEntry(int handle) {
  if (!IsFontHandle(handle)) return nullptr;
  HandleHeader* header = Handle_GetHeader(handle);
  if (!header) return nullptr;
  // A font still being created has an unfinished entry, so its load is completed here before
  // anyone reads it. If that fails and the handle still counts as loading, the caller gets null.
  if (Handle_IsASyncLoading(handle) == 1) {
    if (ASyncLoad_CompleteItemNow(header->loadItem) < 0 && Handle_IsASyncLoading(handle) != 0) return nullptr;
    header = Handle_GetHeader(handle);  // a failed creation deleted it
  }
  return reinterpret_cast<FontHandleEntry*>(header);
}

// Copies a name into a field of Font_NameUnits units, cut only between characters.
void CopyName(wchar_t* destination, const wchar_t* source) {
  int n = 0;
  if (source)
    while (n < Font_NameUnits - 1 && source[n]) destination[n] = source[n], ++n;
  // A full field may end on the first half of a surrogate pair. With 0xD83D as its last unit, that
  // unit is dropped too, so the name never ends in half a character.
  if (n == Font_NameUnits - 1 && n > 0 && destination[n - 1] >= 0xD800 && destination[n - 1] < 0xDC00) --n;
  destination[n] = 0;
}

void WaitWhileInactive() {
  if (Window_MustWaitWhileInactive()) Window_WaitWhileInactive();
}

int EffectiveType(int type) { return type < 0 ? FONTTYPE_NORMAL : type; }

// Writes the arguments of an asynchronous creation. The order is a contract with
// CreateHandleASyncBody, which reads them back by position: parameters, handle, name, then size,
// thickness, type, charset, edge size and italic.
void PutCreation(void* area, int* offset, const FontLoadParams* params, int handle, const wchar_t* name, int size,
                 int thickness, int type, int charSet, int edgeSize, int italic) {
  ASyncLoad_PutBlock(area, offset, params, sizeof *params);
  ASyncLoad_PutInt(area, offset, handle);
  ASyncLoad_PutString(area, offset, name);
  for (int value : {size, thickness, type, charSet, edgeSize, italic}) ASyncLoad_PutInt(area, offset, value);
}

// Load body of a queued creation. It reads the arguments in the order PutCreation wrote them, so
// values[0] is the size and values[5] the italic flag, and it passes the setup result on so that
// the handle's load count is released on success and failure alike.
void CreateHandleASyncBody(ASyncLoadItem* item) {
  int offset = 0;
  const void* area = item->parameters;
  FontLoadParams params;
  std::memcpy(&params, ASyncLoad_GetBlock(area, &offset, nullptr), sizeof params);
  const int handle = ASyncLoad_GetInt(area, &offset);
  const wchar_t* name = ASyncLoad_GetString(area, &offset);
  int values[6];
  for (int& value : values) value = ASyncLoad_GetInt(area, &offset);
  Font_FinishASyncCreation(handle, Font_SetupHandle(&params, handle, name, values[0], values[1], values[2], values[3],
                                                    values[4], values[5], 1));
}

// Fills the lookup tables that turn coverage into levels. For 8-bit values, 255 gives 16 and 64,
// and 128 gives 8 and 32, all rounded down.
void BuildLevelTables() {
  for (int i = 0; i < 256; ++i) {
    int bits = 0;
    for (int b = i; b; b >>= 1) bits += b & 1;
    g.bitCount[i] = static_cast<uint8_t>(bits);
    g.level16[i] = static_cast<uint8_t>(i * 16 / 255);
    g.level64[i] = static_cast<uint8_t>(i * 64 / 255);
  }
  for (int i = 0; i < 16; ++i) {
    // Zero stays empty while 1 to 15 map to 2 to 16, so full coverage reaches 16 like the other
    // table; the 64-level line maps 8 to 34 and 15 to 64.
    g.nibble16[i] = static_cast<uint8_t>(i == 0 ? 0 : i + 1);
    g.nibble64[i] = static_cast<uint8_t>(i * 64 / 15);
  }
}

// Applies a default setter: a rebuild while the manager runs, else the setting is kept for the start.
int AfterDefaultSet(int32_t* setBefore) {
  if (g.initialised) return Font_RefreshDefault() < 0 ? -1 : 0;
  *setBefore = 1;
  return 0;
}

// Records a change in a flag because an entry's charset cannot be compared with the setting:
// Font_SetupHandle replaces an out-of-range charset by the system's. The flag makes the next
// Font_RefreshDefault rebuild an ordinary default font.
void SetDefaultCharSet(int charSet) {
  if (charSet != g.defaultCharSet) g.charSetChanged = 1;
  g.defaultCharSet = charSet;
}

}  // namespace

int Font_CharSetCodeFormat(int charSet) {
  return charSet >= 0 && charSet < Font_CharSetCount ? kCharSetCodeFormats[charSet] : 0;
}

FontWideText::~FontWideText() { Memory_Free(allocated); }

// Converts into the fixed buffer, or into an allocated one for more than 504 units; 505 units ask
// for 505 * 2 + 32 = 1042 bytes. A negative count measures the text first. Returns -1 only when
// the allocation fails. The destructor frees the allocated buffer, so text must not outlive the
// object.
int FontWideText::Convert(const char* narrow, int units, int codeFormat) {
  if (units < 0) units = CharCode_StrLen(codeFormat, narrow);
  size_t bytes = sizeof fixed;
  if (units > 504) {
    bytes = static_cast<size_t>(units) * 2 + 32;
    allocated = static_cast<wchar_t*>(Memory_Alloc(bytes, __FILE__, __LINE__));
    if (!allocated) return -1;
    text = allocated;
  }
  const int written = CharCode_ConvertString(narrow, units, codeFormat, text, bytes, CharCode_GetWideFormat());
  // The result counts bytes including the terminator: 8 bytes are 4 units, so the length is 3. An
  // empty or failed conversion gives length 0 and an empty string.
  length = written >= 2 ? written / 2 - 1 : 0;
  text[length] = 0;
  return 0;
}

// Asking for the default font can rebuild it under another handle, so an entry pointer taken
// earlier for the default must not be kept across such a call.
FontHandleEntry* Font_GetEntry(int handle) {
  if (handle == Font_DefaultHandle) {
    if (!g.initialised) return nullptr;
    Font_RefreshDefault();
    handle = g.defaultHandle;
  }
  return ValidEntry(handle);
}

int Font_IsAntialiased(const FontHandleEntry* font) { return (font->type & FontType_AntialiasBit) != 0; }

// ---- Manager -----------------------------------------------------------------

int Font_RegisterHandleKind() {
  if (g.initialised) return -1;
  if (HandleManager_Initialize(HandleType_Font, sizeof(FontHandleEntry), 256, Font_InitEntry, Font_ReleaseEntry,
                               Font_DumpHandle, L"Font") < 0)
    return -1;
  g.initialised = 1;
  g.fullWidthSpace = CharCode_ConvertChar(0x3000, CharCode_Utf32LE, CharCode_GetWideFormat());
  // Each standard value is applied only where no setter ran before the start. Setters called while
  // the manager runs do not raise these flags, so a start after Font_Terminate returns to the
  // standard values unless they are set again.
  if (!g.nameSetBefore) g.defaultName[0] = 0;
  if (!g.typeSetBefore) g.defaultType = FONTTYPE_NORMAL;
  if (!g.sizeSetBefore) g.defaultSize = 16;
  if (!g.thicknessSetBefore) g.defaultThickness = 6;
  if (!g.charSetSetBefore) {
    g.defaultCharSet = BaseFunc_IsCharCodeFormatSet();
    g.charSetChanged = 1;
  }
  if (!g.edgeSizeSetBefore) g.defaultEdgeSize = 1;
  if (!g.italicSetBefore) g.defaultItalic = 0;
  if (!g.spacingSetBefore) g.defaultSpacing = 0;
  g.nameSetBefore = g.sizeSetBefore = g.thicknessSetBefore = g.typeSetBefore = g.charSetSetBefore =
      g.edgeSizeSetBefore = g.italicSetBefore = g.spacingSetBefore = 0;
  BuildLevelTables();
  Font_InitializeCore(0);
  return 0;
}

// Deletes every font and, unless deleteOnly is set, makes the default font anew with the
// properties it had, or from the stored settings when there was none.
int Font_InitializeCore(int deleteOnly) {
  Log_AddUTF16(L"フォントの初期化を行います\n");
  Log_Indent();
  struct {
    wchar_t name[Font_NameUnits];
    int size, thickness, type, charSet, edgeSize, italic;
  } kept;
  bool remembered = false;
  // The properties are copied to the stack because the deletion below takes the entry they live
  // in. ValidEntry is used so that looking at the old font does not trigger a refresh.
  if (const FontHandleEntry* font = ValidEntry(g.defaultHandle)) {
    CopyName(kept.name, font->name);
    kept.size = font->size;
    kept.thickness = font->thickness;
    kept.type = font->type;
    kept.charSet = font->charSet;
    kept.edgeSize = font->edgeSize;
    kept.italic = font->italic;
    remembered = true;
  }
  Handle_DeleteAllOfType(HandleType_Font, nullptr);
  g.defaultHandle = -1;
  if (!deleteOnly) {
    const int handle =
        remembered ? Font_CreateHandleCore(&g.loadParams, kept.name, kept.size, kept.thickness, kept.type,
                                           kept.charSet, kept.edgeSize, kept.italic, -1, 0)
                   : Font_CreateHandleCore(&g.loadParams, g.defaultName, g.defaultSize, g.defaultThickness,
                                           g.defaultType, g.defaultCharSet, g.defaultEdgeSize, g.defaultItalic, -1, 0);
    g.defaultHandle = handle;
    g.builtIn = 0;
    // Ties g.defaultHandle to the font's deletion, so the variable does not go on naming a font
    // that was deleted elsewhere.
    if (handle >= 0) Handle_SetDeleteNotifyVariable(handle, &g.defaultHandle);
  }
  Log_Unindent();
  Log_AddUTF16(L"フォントの初期化は正常に終了しました\n");
  return 0;
}

int Font_Reinitialize() { return Font_InitializeCore(0); }

// The fonts go first, since the built-in font's image characters draw from the graphs that are
// deleted further down. A second call returns -1.
int Font_Terminate() {
  if (!g.initialised) return -1;
  Font_InitializeCore(1);
  HandleManager_Terminate(HandleType_Font);
  Memory_Free(g.builtInPicture);
  g.builtInPicture = nullptr;
  for (int32_t& graph : g.builtInGraphs) {
    if (graph >= 0) DeleteGraphHandle(graph);
    graph = -1;
  }
  g.builtIn = 0;
  Font_ReleaseScratchImages();
  g.initialised = 0;
  return 0;
}

// Makes the default font match the stored settings, keeping the present one when nothing relevant
// differs. Otherwise the old font is deleted and a new one made, so the default handle can change.
// When the system font cannot be set up, the built-in font takes over.
int Font_RefreshDefault() {
  if (!g.initialised) return -1;
  const int type = EffectiveType(g.defaultType);
  const int size = g.defaultSize < 0 ? 16 : g.defaultSize;
  const int thickness = g.defaultThickness < 0 ? 6 : g.defaultThickness;
  const int edgeSize = g.defaultEdgeSize < 0 ? 1 : g.defaultEdgeSize;
  // Font_GetEntry would call this function again for the default font, hence ValidEntry.
  if (const FontHandleEntry* font = ValidEntry(g.defaultHandle)) {
    // While the built-in font is in use its graphs alone decide: as long as they exist it stays,
    // whatever the settings say.
    if (g.builtIn) {
      // An empty default name accepts any font name, because the system picks one then. The edge
      // size counts only for edged types, as entries without an edge store 0. Spacing is not
      // compared, since it can change without a rebuild.
      if (Font_BuiltInGraphsExist()) return 0;
    } else if ((g.defaultName[0] == 0 || BaseFunc_WStrCompare(g.defaultName, font->name) == 0) &&
               font->type == type && font->size == size && font->thickness == thickness && !g.charSetChanged &&
               (!(type & FontType_EdgeBit) || font->edgeSize == edgeSize) && font->italic == (g.defaultItalic != 0)) {
      return 0;
    }
    Handle_Delete(g.defaultHandle);
  }
  g.defaultHandle = -1;
  const int handle = Handle_Create(HandleType_Font, 0, -1);
  g.charSetChanged = 0;
  if (handle >= 0 &&
      Font_SetupHandle(&g.loadParams, handle, g.defaultName, size, thickness, type, g.defaultCharSet,
                       (type & FontType_EdgeBit) ? edgeSize : -1, g.defaultItalic, 0) == 0) {
    g.builtIn = 0;
    g.defaultHandle = handle;
    // The explicit handle matters: the default-font value would lead back into this function
    // through Font_GetEntry.
    Font_SetSpace(g.defaultSpacing, handle);
    Handle_SetDeleteNotifyVariable(handle, &g.defaultHandle);
    return 0;
  }
  if (handle >= 0) Handle_Delete(handle);
  return Font_CreateBuiltIn();
}

// Rebuilds each font under its old handle, so handles held by the program stay usable. An entry
// dies with its handle, so everything to be restored is copied out before Handle_Delete.
int Font_RecreateAll() {
  if (!g.initialised) return -1;
  HandleManager& manager = Handle_State.managers[HandleType_Font];
  if (manager.count == 0) return 0;
  // Taken once before the loop, because deleting and creating handles inside it may move the
  // manager's bounds. The default handle is saved for the same reason: deleting that font can
  // change g.defaultHandle.
  const int lowest = manager.lowestUsed, highest = manager.highestUsed;
  const int defaultHandle = g.defaultHandle;
  for (int index = lowest; index <= highest; ++index) {
    HandleHeader* header = manager.slots[index];
    if (!header) continue;
    const int handle = header->handle;
    FontHandleEntry* font = ValidEntry(handle);
    if (!font) continue;
    const int spacing = font->spacing, lineSpacingSet = font->lineSpacingSet, lineSpacing = font->lineSpacing;
    const int override = font->codeFormatOverride;
    int result;
    if (font->fromImage) {
      const int imageSize = font->imageSize, edgeSize = font->edgeSize;
      // The font's own image copy is released with the entry, so the setup needs a second copy. If
      // it cannot be allocated, the old font is left as it is.
      auto* copy = static_cast<uint8_t*>(Memory_Alloc(static_cast<size_t>(imageSize), __FILE__, __LINE__));
      if (!copy) {
        Log_AddUTF16(L"フォントファイルイメージを一時的に保存するメモリ領域の確保に失敗しました\n");
        continue;
      }
      std::memcpy(copy, font->imageCopy, static_cast<size_t>(imageSize));
      Handle_Delete(handle);
      // Anything but the same handle number counts as a failure, since callers know the font only
      // by that number.
      result = Handle_Create(HandleType_Font, 0, handle) == handle
                   ? Font_SetupHandleFromImage(&g.loadParams, handle, copy, imageSize, edgeSize, 0)
                   : -1;
      Memory_Free(copy);
    } else {
      wchar_t name[Font_NameUnits];
      CopyName(name, font->name);
      const int size = font->size, thickness = font->thickness, type = font->type, charSet = font->charSet,
                italic = font->italic, edgeSize = font->edgeSize;
      Handle_Delete(handle);
      result = Handle_Create(HandleType_Font, 0, handle) == handle
                   ? Font_SetupHandle(&g.loadParams, handle, name, size, thickness, type, charSet,
                                      edgeSize > 0 ? edgeSize : -1, italic, 0)
                   : -1;
    }
    if (result < 0) {
      // The owners' lost flags fired as the old font went; their caches make a new one.
      Log_FormatUTF16(L"フォントの再作成に失敗しました Handle:0x%08x\n", handle);
      Handle_Delete(handle);
      continue;
    }
    Font_SetSpace(spacing, handle);
    // Restored only if it was set, because Font_SetLineSpace would otherwise mark the line spacing
    // as chosen by the program.
    if (lineSpacingSet) Font_SetLineSpace(lineSpacing, handle);
    Font_SetCharCodeFormat(override, handle);
    if (handle == defaultHandle) {
      g.defaultHandle = handle;
      Handle_SetDeleteNotifyVariable(handle, &g.defaultHandle);
      // The built-in font draws through its image characters: they must come back with it.
      if (g.builtIn) Font_AddBuiltInChars(handle);
    }
  }
  return 0;
}

// ---- Creation ------------------------------------------------------------------

int CreateFontToHandle(const char* name, int size, int thickness, int type, int charSet, int edgeSize, int italic,
                       int reuseHandle) {
  FontWideText wide;
  if (name && wide.Convert(name, -1, CharCode_GetNarrowFormat()) < 0) return -1;
  return Font_CreateHandleCore(&g.loadParams, name ? wide.text : nullptr, size, thickness, type, charSet, edgeSize,
                               italic, reuseHandle, ASyncLoad_GetUseFlag());
}

// Reserves the handle first, then sets it up here or queues the work. In the queued case the
// handle comes back before the font is ready; ValidEntry completes it on first use, and a creation
// that fails there deletes it. Without queuing, -1 means no handle is left behind.
int Font_CreateHandleCore(const FontLoadParams* params, const wchar_t* name, int size, int thickness, int type,
                          int charSet, int edgeSize, int italic, int reuseHandle, int async) {
  WaitWhileInactive();
  const int handle = Handle_Create(HandleType_Font, 0, reuseHandle);
  if (handle < 0) return -1;
  if (async) {
    const auto put = [&](void* area, int* offset) {
      PutCreation(area, offset, params, handle, name, size, thickness, type, charSet, edgeSize, italic);
    };
    if (ASyncLoad_QueueHandleLoad(handle, CreateHandleASyncBody, put) == 0) return handle;
    Handle_Delete(handle);
    return -1;
  }
  if (Font_SetupHandle(params, handle, name, size, thickness, type, charSet, edgeSize, italic, 0) == 0) return handle;
  Handle_Delete(handle);
  return -1;
}

void Font_FinishASyncCreation(int handle, int result) {
  // The result is stored before the count drops, because on failure the next call deletes the
  // handle and its header.
  if (HandleHeader* header = Handle_GetHeader(handle)) header->loadResult = result;
  if (result < 0)
    Handle_DecASyncLoadCountAndDelete(handle);
  else
    Handle_DecASyncLoadCount(handle);
}

// Makes the round brush for edges wider than 4; smaller sizes and fonts without an edge get none.
// Size 6 gives a 13 x 13 image with a circle of radius 6 around (6, 6). The pixels are cleared
// first because the circle does not cover the corners.
int Font_MakeEdgeBrush(FontHandleEntry* font) {
  const int e = font->edgeSize;
  if (e <= 4) return 0;
  if (BaseImage_CreatePal8(2 * e + 1, 2 * e + 1, &font->edgeBrush, 0) < 0) return -1;
  std::memset(font->edgeBrush.Pixels, 0, static_cast<size_t>(font->edgeBrush.Pitch) * font->edgeBrush.Height);
  BaseImage_DrawCircle(&font->edgeBrush, e, e, e, 255, 255, 255, 255, 1);
  return 0;
}

// Fills the entry of an existing handle from the creation arguments: normalises them, makes the
// edge brush, the system font and last the cache. Negative size, thickness and edge size become
// 16, 6 and 1. On -1 the handle stays with the caller, which has to delete it.
int Font_SetupHandle(const FontLoadParams* params, int handle, const wchar_t* name, int size, int thickness, int type,
                     int charSet, int edgeSize, int italic, int onLoadThread) {
  // The entry is fetched directly, not through ValidEntry: on the load thread this handle still
  // counts as loading, and ValidEntry would try to complete the very load that is running.
  auto* font = Handle_GetEntry<FontHandleEntry>(handle);
  if (!font || !IsFontHandle(handle)) return -1;
  if (size < 0) size = 16;
  if (thickness < 0) thickness = 6;
  if (edgeSize < 0) edgeSize = 1;
  type = EffectiveType(type);
  int checkInstalled = 0;
  // 0xFFFF means no code format of its own, so Font_GetCharCodeFormat falls back to the narrow
  // one. Charset 1 gives Shift-JIS, 0 keeps 0xFFFF, and a value outside the range takes the
  // system's charset, keeps 0xFFFF and asks for the installed check.
  int codeFormat = 0xFFFF;
  if (charSet >= 1 && charSet < Font_CharSetCount) {
    codeFormat = Font_CharSetCodeFormat(charSet);
  } else if (charSet != 0) {
    charSet = BaseFunc_IsCharCodeFormatSet();
    checkInstalled = 1;
  }
  // An 8-bit screen gets plain glyphs, so the antialias bit is removed before the type is stored
  // and the cache is built from it.
  if (GetScreenColorBitDepth() == 8) type &= ~FontType_AntialiasBit;
  font->size = static_cast<uint16_t>(size);
  font->thickness = static_cast<uint16_t>(thickness);
  font->italic = italic != 0;
  font->charSet = static_cast<uint16_t>(charSet);
  font->codeFormat = static_cast<uint16_t>(codeFormat);
  font->type = type;
  font->edgeSize = (type & FontType_EdgeBit) ? edgeSize : 0;
  font->spacing = 0;
  font->lineSpacingSet = 0;
  font->codeFormatOverride = -1;
  font->lostFlag = nullptr;
  font->fromImage = 0;
  CopyName(font->name, name);
  if (Font_MakeEdgeBrush(font) < 0) return -1;
  if (Font_CreateSystemFont_Platform(params, font, checkInstalled) < 0) return -1;
  CharCode_ConvertString(font->name, -1, CharCode_GetWideFormat(), font->narrowName, sizeof font->narrowName,
                         CharCode_GetNarrowFormat());
  if (Font_SetupCache(params, font, onLoadThread) < 0) {
    Font_ReleaseSystemFont_Platform(font);
    return -1;
  }
  return 0;
}

// ---- Accessors -------------------------------------------------------------------

int Font_GetDefaultHandle() {
  if (!g.initialised) return -1;
  Font_RefreshDefault();
  return g.defaultHandle;
}

int Font_CheckHandle(int handle) { return Font_GetEntry(handle) ? 1 : 0; }

int Font_GetSize(int handle) {
  const FontHandleEntry* font = Font_GetEntry(handle);
  return font ? font->size : -1;
}

int Font_GetSpace(int handle) {
  const FontHandleEntry* font = Font_GetEntry(handle);
  return font ? font->spacing : -1;
}

int Font_IsTextureCached(int handle) {
  const FontHandleEntry* font = Font_GetEntry(handle);
  return font ? font->textureCache : -1;
}

// Each output may be null and is then skipped. The name buffer must hold Font_NameUnits units, as
// CopyName is not told its size.
int Font_GetState(wchar_t* name, int* size, int* thickness, int handle, int* type, int* charSet, int* edgeSize,
                  int* italic) {
  const FontHandleEntry* font = Font_GetEntry(handle);
  if (!font) return -1;
  if (name) CopyName(name, font->name);
  if (size) *size = font->size;
  if (thickness) *thickness = font->thickness;
  if (type) *type = font->type;
  if (charSet) *charSet = font->charSet;
  if (edgeSize) *edgeSize = font->edgeSize;
  if (italic) *italic = font->italic;
  return 0;
}

// The override wins, then the charset's own format, then the library's narrow format. A font of
// charset 1 reads Shift-JIS until an override is set, and does so again once it is removed.
int Font_GetCharCodeFormat(int handle) {
  const FontHandleEntry* font = Font_GetEntry(handle);
  if (!font) return -1;
  if (font->codeFormatOverride >= 0) return font->codeFormatOverride;
  return font->codeFormat != 0xFFFF ? font->codeFormat : CharCode_GetNarrowFormat();
}

int Font_SetSpace(int spacing, int handle) {
  FontHandleEntry* font = Font_GetEntry(handle);
  if (!font) return -1;
  font->spacing = spacing;
  return 0;
}

// The separate flag records that a value was chosen, so zero and negative line spacings remain
// usable values.
int Font_SetLineSpace(int lineSpacing, int handle) {
  FontHandleEntry* font = Font_GetEntry(handle);
  if (!font) return -1;
  font->lineSpacing = lineSpacing;
  font->lineSpacingSet = 1;
  return 0;
}

// A negative format removes the override.
int Font_SetCharCodeFormat(int codeFormat, int handle) {
  FontHandleEntry* font = Font_GetEntry(handle);
  if (!font) return -1;
  font->codeFormatOverride = codeFormat < 0 ? -1 : codeFormat;
  return 0;
}

// The flag belongs to the caller and is set to 1 when the font is released, so it must stay valid
// until then or be detached with null. A font holds one flag; a new one replaces it.
int Font_SetLostFlag(int handle, int32_t* flag) {
  FontHandleEntry* font = Font_GetEntry(handle);
  if (!font) return -1;
  font->lostFlag = flag;
  if (flag) *flag = 0;
  return 0;
}

// Makes a graph stand for one character of the font. Adding the same character again replaces its
// entry, which works even when the table is full; a new character then returns -1.
int Font_AddImageCharW(int handle, const wchar_t* character, int graph, int xOffset, int yOffset, int advance) {
  FontHandleEntry* font = Font_GetEntry(handle);
  if (!font || !character) return -1;
  uint32_t code = static_cast<uint16_t>(character[0]);
  // Joins a surrogate pair: 0xD83D 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A first
  // half without its partner keeps its own value as the code.
  if (code >= 0xD800 && code < 0xDC00 && character[1] >= 0xDC00 && character[1] < 0xE000)
    code = 0x10000 + ((code - 0xD800) << 10) + (static_cast<uint16_t>(character[1]) - 0xDC00);
  int index = 0;
  while (index < font->imageCharCount && font->imageChars[index].code != code) ++index;
  if (index == font->imageCharCount) {
    if (font->imageCharCount >= Font_ImageCharMax) return -1;
    ++font->imageCharCount;
  }
  int width = 0, height = 0;
  GetGraphSizeInfo(graph, &width, &height);
  FontCachedGlyph& glyph = font->imageChars[index];
  glyph = FontCachedGlyph{};
  glyph.code = code;
  glyph.valid = 1;
  glyph.image = 1;
  glyph.xOffset = static_cast<int16_t>(xOffset);
  glyph.yOffset = static_cast<int16_t>(yOffset);
  glyph.advance = static_cast<int16_t>(advance);
  glyph.width = static_cast<uint16_t>(width);
  glyph.height = static_cast<uint16_t>(height);
  glyph.slot = graph;
  return 0;
}

// Converts just the first character, read in the font's code format, and hands it on. The zeroed
// buffer keeps the text terminated for the surrogate test.
int Font_AddImageChar(int handle, const char* character, int graph, int xOffset, int yOffset, int advance) {
  const int codeFormat = Font_GetCharCodeFormat(handle);
  if (codeFormat < 0 || !character) return -1;
  wchar_t wide[4] = {};
  const int bytes = CharCode_GetCharBytes(character, codeFormat);
  // The converter counts units, not bytes: a 4-byte UTF-16 pair is 2 units. If no character length
  // is found, one unit is converted.
  CharCode_ConvertString(character, bytes > 0 ? bytes / CharCode_GetUnitSize(codeFormat) : 1, codeFormat, wide,
                         sizeof wide, CharCode_GetWideFormat());
  return Font_AddImageCharW(handle, wide, graph, xOffset, yOffset, advance);
}

int Font_RemoveSubstitute(int handle, int substitute) {
  FontHandleEntry* font = Font_GetEntry(handle);
  if (!font) return -1;
  for (int i = 0; i < font->substituteCount; ++i) {
    if (font->substitutes[i].handle != substitute) continue;
    // Closes the gap and keeps the order of the rest: removing entry 0 of 3 moves 3 - 0 - 1 = 2
    // entries down.
    std::memmove(&font->substitutes[i], &font->substitutes[i + 1],
                 sizeof(FontSubstitute) * static_cast<size_t>(font->substituteCount - i - 1));
    --font->substituteCount;
    return 0;
  }
  return -1;
}

// Takes effect for fonts set up afterwards, including those rebuilt by Font_RecreateAll; existing
// caches keep their size.
int Font_SetCacheCharCount(int count) {
  g.loadParams.cacheCharCount = count;
  return 0;
}

int Font_GetLoadParams(FontLoadParams* params) {
  if (params) *params = g.loadParams;
  return 0;
}

// ---- Default settings --------------------------------------------------------------

int Font_SetDefaultName(const char* name, int charSet) {
  FontWideText wide;
  if (name && wide.Convert(name, -1, CharCode_GetNarrowFormat()) < 0) return -1;
  return Font_SetDefaultNameW(name ? wide.text : nullptr, charSet);
}

int Font_SetDefaultNameW(const wchar_t* name, int charSet) {
  CopyName(g.defaultName, name);
  SetDefaultCharSet(charSet);
  // This setter stores two settings, and AfterDefaultSet raises the flag of the name only.
  if (!g.initialised) g.charSetSetBefore = 1;
  return AfterDefaultSet(&g.nameSetBefore);
}

// -1 selects the standard size at once; other negative values are stored and read as 16 by
// Font_RefreshDefault.
int Font_SetDefaultSize(int size) {
  g.defaultSize = size == -1 ? 16 : size;
  return AfterDefaultSet(&g.sizeSetBefore);
}

int Font_SetDefaultThickness(int thickness) {
  g.defaultThickness = thickness == -1 ? 6 : thickness;
  return AfterDefaultSet(&g.thicknessSetBefore);
}

int Font_SetDefaultType(int type) {
  g.defaultType = type == -1 ? FONTTYPE_NORMAL : type;
  return AfterDefaultSet(&g.typeSetBefore);
}

int Font_SetDefaultSpace(int spacing) {
  g.defaultSpacing = spacing;
  if (!g.initialised) {
    g.spacingSetBefore = 1;
    return 0;
  }
  Font_RefreshDefault();
  // Spacing does not take part in the comparison of Font_RefreshDefault, so it is written straight
  // into the current default font.
  return Font_SetSpace(spacing, g.defaultHandle);
}

// Stores all settings before a single refresh, so the default font is rebuilt at most once. An
// edge size above 1 switches the edge on by itself: size 2 with the normal type gives an edged
// font.
int Font_SetDefaultState(const wchar_t* name, int size, int thickness, int type, int charSet, int edgeSize,
                         int italic) {
  type = EffectiveType(type);
  if (edgeSize > 1) type |= FontType_EdgeBit;
  CopyName(g.defaultName, name);
  g.defaultSize = size < 0 ? 16 : size;
  g.defaultThickness = thickness < 0 ? 6 : thickness;
  g.defaultType = type;
  SetDefaultCharSet(charSet);
  g.defaultEdgeSize = edgeSize < 0 ? 1 : edgeSize;
  g.defaultItalic = italic;
  if (!g.initialised)
    g.nameSetBefore = g.sizeSetBefore = g.thicknessSetBefore = g.typeSetBefore = g.charSetSetBefore =
        g.edgeSizeSetBefore = g.italicSetBefore = 1;
  return AfterDefaultSet(&g.nameSetBefore);
}

// ---- Callbacks -----------------------------------------------------------------------

int Font_InitEntry(HandleHeader* header) {
  auto* font = reinterpret_cast<FontHandleEntry*>(header);
  font->systemPart = &font->system;
  font->codeFormatOverride = -1;
  font->cacheGraph = font->edgeGraph = -1;
  return 0;
}

// Releases what a font holds, including after a setup that stopped halfway, since callers then
// delete the handle and so end up here.
int Font_ReleaseEntry(HandleHeader* header) {
  auto* font = reinterpret_cast<FontHandleEntry*>(header);
  Font_ReleaseEntry_Platform(font);
  Font_ReleaseCache(font);
  const uint8_t* kerning = reinterpret_cast<const uint8_t*>(font->kerning);
  const bool insideImage = font->imageCopy && kerning >= font->imageCopy;
  if (!insideImage) Memory_Free(font->kerning);
  font->kerning = nullptr;
  Memory_Free(font->imageCopy);
  font->imageCopy = nullptr;
  if (font->edgeBrush.Pixels) BaseImage_Release(&font->edgeBrush);
  // Raised after the resources are gone, so the owner learns that whatever it cached for this font
  // has to be made again.
  if (font->lostFlag) *font->lostFlag = 1;
  return 0;
}

// Reads the entry straight from the header, so dumping does not complete a pending load or refresh
// the default font.
void Font_DumpHandle(HandleHeader* header) {
  const auto* font = reinterpret_cast<const FontHandleEntry*>(header);
  Log_FormatUTF16(font->fromImage
                      ? L"Handle:0x%08x IsFontFile:true  FontName:%s FontType:%s Size:%d Thickness:%d Height:%d"
                      : L"Handle:0x%08x IsFontFile:false FontName:%s FontType:%s Size:%d Thickness:%d Height:%d",
                  header->handle, font->name, TypeName(font->type), font->size, font->thickness, font->height);
}

int Font_DumpAll() {
  HandleManager& manager = Handle_State.managers[HandleType_Font];
  if (!g.initialised || manager.count == 0) return 0;
  for (int index = manager.lowestUsed; index <= manager.highestUsed; ++index)
    if (HandleHeader* header = manager.slots[index]) Font_DumpHandle(header);
  return 0;
}
