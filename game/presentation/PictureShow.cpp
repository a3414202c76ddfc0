/*
 * Carries out the commands that show a picture as an image, a shape or window frame, a text, or an
 * image placed by four corners. A show with a delay is packed into integers on the record by a
 * field table, and the same table unpacks it later. Otherwise the show resets the record's flags,
 * converts the position for map linking, gets its source and ends in FinishShow, which settles the
 * running move before it sets new targets. The range functions insert missing records and rebuild
 * the list's index once at the end.
 */
#include "presentation/PictureShow.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "Graphics/GraphicsHandle.h"
#include "base/EventLocation.h"
#include "base/GameSettings.h"
#include "data/BasicData.h"
#include "data/DataErrors.h"
#include "data/MapState.h"
#include "messages/MessageTable.h"
#include "presentation/PictureEffects.h"
#include "presentation/PictureImages.h"
#include "presentation/PictureMovie.h"
#include "presentation/PictureMove.h"
#include "presentation/TextRenderer.h"

namespace {

// A count that reaches a limit is refused, so 100 x 100 parts fail and 99 x 101 = 9999 pass.
constexpr int64_t kMostParts = 10000;
constexpr int64_t kMostGraphs = 32000;

// The argument order of each queued kind.
enum Field { DivX, DivY, X, Y, C0, C1, C2, C3, C4, C5, Pattern, Opacity, Mode, Frames, ZoomX, ZoomY, Angle, Anchor,
             Colour, Relative };

// Each list is the layout of a queued entry after its delay and kind, for packing and unpacking
// alike. An image show has 14 fields and so 16 integers. Arguments a list lacks, such as the
// anchor of a move, come back as the defaults of Game_PictureArgs.
const std::vector<Field>& QueueFields(int kind) {
  static const std::vector<Field> kShow{DivX, DivY, X, Y, Pattern, Opacity, Mode, Frames, ZoomX, ZoomY, Angle, Anchor,
                                        Colour, Relative};
  static const std::vector<Field> kString{X, Y, Pattern, Opacity, Mode, Frames, ZoomX, ZoomY, Angle, Anchor, Colour,
                                          Relative};
  static const std::vector<Field> kMove{X, Y, Pattern, Opacity, Mode, Frames, ZoomX, ZoomY, Angle, Colour, Relative};
  static const std::vector<Field> kErase{Frames, Colour};
  static const std::vector<Field> kCorners{DivX, DivY, X, Y, C0, C1, C2, C3, C4, C5, Pattern, Opacity, Mode, Frames,
                                           ZoomX, ZoomY, Angle, Anchor, Colour, Relative};
  static const std::vector<Field> kMoveCorners{X, Y, C0, C1, C2, C3, C4, C5, Pattern, Opacity, Mode, Frames, ZoomX,
                                               ZoomY, Angle, Colour, Relative};
  static const std::vector<Field> kNone;
  switch (kind) {
    case Game_PictureShowImage:
    case Game_PictureShowSized: return kShow;
    case Game_PictureShowString: return kString;
    case Game_PictureMove: return kMove;
    case Game_PictureErase: return kErase;
    case Game_PictureShowCorners: return kCorners;
    case Game_PictureMoveCorners: return kMoveCorners;
    default: return kNone;
  }
}

int32_t* FieldOf(Game_PictureArgs& a, Field field, int32_t& relative) {
  switch (field) {
    case DivX: return &a.divisionsX;
    case DivY: return &a.divisionsY;
    case X: return &a.x;
    case Y: return &a.y;
    case Pattern: return &a.pattern;
    case Opacity: return &a.opacity;
    case Mode: return &a.mode;
    case Frames: return &a.frames;
    case ZoomX: return &a.zoomX;
    case ZoomY: return &a.zoomY;
    case Angle: return &a.angle;
    case Anchor: return &a.anchor;
    case Colour: return &a.colour;
    case Relative: return &relative;
    // C0 to C5 stand side by side in the enum, so field - C0 runs from 0 to 5.
    default: return &a.corners[field - C0];
  }
}

bool Keep(int32_t value) { return value == Game_PictureKeepValue; }

// "<CUT/Xa-b/Yc-d>rest": the cut into the record; false without its parts.
bool ReadCut(Game_Picture& p, std::string& name) {
  // Skips "<CUT/X". The name "<CUT/X10-50/Y20-30>a.png" gives cutX 10, cutWidth 40, cutY 20 and
  // cutHeight 10, and leaves "a.png" as the name to load. A reversed range gives a negative width,
  // which ClampCut later raises to 1.
  const char* s = name.c_str() + 6;
  char* end = nullptr;
  const long x1 = std::strtol(s, &end, 10);
  if (*end != '-') return false;
  const long x2 = std::strtol(end + 1, &end, 10);
  if (std::strncmp(end, "/Y", 2) != 0) return false;
  const long y1 = std::strtol(end + 2, &end, 10);
  if (*end != '-') return false;
  const long y2 = std::strtol(end + 1, &end, 10);
  if (*end != '>') return false;
  const auto clamp32 = [](long v) { return static_cast<int32_t>(std::max(-2000000000L, std::min(2000000000L, v))); };
  p.cutX = clamp32(x1), p.cutWidth = clamp32(x2 - x1), p.cutY = clamp32(y1), p.cutHeight = clamp32(y2 - y1);
  p.hasCut = 1;
  name = std::string(end + 1);
  return true;
}

// Cuts stay inside the part; widths at least 1.
void ClampCut(Game_Picture& p) {
  // Needs the part size of the loaded image. The position is limited first, since the width
  // depends on it: in a part 100 wide, a cut at 80 with width 40 becomes 80 and 20, and partWidth
  // becomes 20.
  const int w = p.partWidth, h = p.partHeight;
  p.cutX = std::max(0, std::min(p.cutX, w - 1));
  p.cutY = std::max(0, std::min(p.cutY, h - 1));
  p.cutWidth = std::max(1, std::min(p.cutWidth, std::max(1, w - p.cutX)));
  p.cutHeight = std::max(1, std::min(p.cutHeight, std::max(1, h - p.cutY)));
  p.partWidth = std::min(p.cutWidth, w);
  p.partHeight = std::min(p.cutHeight, h);
}

// The shape of a sized picture's name; false after reporting an unknown one.
bool ReadShape(Game_Picture& p, const std::string& name) {
  const auto starts = [&](const char* prefix) { return name.compare(0, std::strlen(prefix), prefix) == 0; };
  // FRAME may stand anywhere in the name, as in "<CIRCLE>FRAME", and turns off the filling that
  // BeginShow switched on.
  const bool frame = name.find("FRAME") != std::string::npos;
  if (starts("<SQUARE>")) {
    p.shapeKind = 0;
    if (frame) p.shapeFilled = 0;
  } else if (starts("<LINE>")) {
    p.shapeKind = 1;
  } else if (starts("<CIRCLE>")) {
    p.shapeKind = 2;
    if (frame) p.shapeFilled = 0;
  } else if (starts("<TRI-")) {
    p.shapeKind = 3;
    static const char* const kDirections[] = {"DOWN>", "LEFT>", "RIGHT>", "UP>"};
    // The parameter is the table position plus one, so "<TRI-UP>" gives 4. An unknown direction is
    // reported, but the show goes on with the parameter unchanged.
    int found = 0;
    for (int i = 0; i < 4 && !found; ++i)
      if (name.compare(5, std::strlen(kDirections[i]), kDirections[i]) == 0) found = i + 1;
    if (found)
      p.shapeParameter = found;
    else
      ShowPictureError(GetMessageText(L"[ピクチャ表示] <TRI-?\?\?>で入力可能な?\?\?は DOWN,LEFT,RIGHT,UP のみです"), name);
    if (frame) p.shapeFilled = 0;
  } else if ((starts("<GRADX-") || starts("<GRADY-")) && name.size() == 15) {
    p.shapeKind = name[5] == 'X' ? 4 : 5;
    int digits = 0;
    // Two groups of three digits become one number: "<GRADX-911-119>" gives 911119. The length of
    // 15 checked above keeps these indexes inside the name.
    for (int i : {7, 8, 9, 11, 12, 13}) digits = digits * 10 + (std::isdigit(static_cast<unsigned char>(name[i])) ? name[i] - '0' : 0);
    p.shapeParameter = digits;
  } else {
    ShowPictureError(std::string(GetMessageText(L"[ピクチャ表示]対応する図形モードがありません　＞　")) + name,
                     GetMessageText(L"選択例一覧=>[<SQUARE><LINE><TRI-?\?>(?\?=UP/DOWN/LEFT/RIGHT) <CIRCLE><GRADX-999-000><GRADY-911-119>]"));
    return false;
  }
  return true;
}

// The division and sprite checks of image shows; false when refused.
bool CheckDivisions(Game_Picture& p, int32_t& divX, int32_t& divY) {
  if (divX < 1 || divY < 1) {
    // The message is for test play alone, but the raise to 1 applies in both cases: 0 x 4 goes on
    // as 1 x 4.
    if (RunSettings.TestPlayFlag)
      ShowPictureError(FormatMessageText(L"[ﾃｽﾄ時専用ｴﾗｰ] ﾋﾟｸﾁｬ %d が分割数(ｻｲｽﾞ)0以下です！ > 横%d 縦%d", p.pictureNumber,
                                         divX, divY),
                       GetMessageText(L"ディレイを使用していた場合は↓と位置が変わることがあります"));
    divX = std::max(divX, 1);
    divY = std::max(divY, 1);
  }
  // Multiplied in 64 bits: 100000 x 100000 would not fit 32 bits and could slip under the limit.
  const int64_t parts = static_cast<int64_t>(divX) * divY;
  if (parts >= kMostParts) {
    ShowPictureError(FormatMessageText(L"【エラー】ﾋﾟｸﾁｬ %d の分割数が10000個以上です！ > 横%d 縦%d", p.pictureNumber, divX,
                                       divY),
                     GetMessageText(L"このピクチャは表示されません。分割数は1万個以内にしてください！"));
    p.isErased = true;
    return false;
  }
  if (parts + GetGraphHandleCount() >= kMostGraphs) {
    ShowPictureError(GetMessageText(L"総スプライト数が32000を超えました！　これ以上は正常に表示されません。表示中のピクチャや、ピクチャの分割数を減らしてください"),
                     "");
    p.isErased = true;
    return false;
  }
  return true;
}

// Map linking of one point (show step 4).
void LinkToMap(Game_Picture& p, bool linked, bool relative, double& x, double& y) {
  // Linked positions include the scroll: with a scroll of 320, an absolute x of 100 becomes 420. A
  // relative step on a linked picture stays as it is, because the start it is added to already
  // holds the scroll. A relative step that unlinks takes the scroll out, so 10 becomes -310 and
  // 420 ends at 110. The test needs the old isMapLinked, so the flag is set after it.
  if (linked) {
    if (!(relative && p.isMapLinked)) x += PictureMapScrollX(), y += PictureMapScrollY();
    p.isMapLinked = true;
  } else if (p.isMapLinked) {
    p.isMapLinked = false;
    if (relative) x -= PictureMapScrollX(), y -= PictureMapScrollY();
  }
}

// The image source of a show (steps 6); false when the picture was erased.
bool LoadImageSource(Game_Picture& p, std::string& name, int divX, int divY) {
  if (name.compare(0, 6, "<CUT/X") == 0) {
    if (name.size() < 14 || !ReadCut(p, name)) {
      // A cut without its closing bracket names nothing.
      ShowPictureError(GetMessageText(L"【ピクチャ表示】ファイル読み込みエラー"), name);
      p.isErased = true;
      return false;
    }
  }
  // A cut has been taken off the name by now, so it can also apply to a capture. A captureKind of
  // 1 or more also makes ReadPictureListFromSave hand the picture to its erase function.
  if (name.compare(0, 12, "<SCREENSHOT>") == 0) {
    p.captureKind = 2;
    PictureState.screenCaptureUsed = 1;
    // A new capture replaces the graph that the cached entries were cut from.
    if (MapState.CaptureScreen(2)) ReloadPicturesOfFile(name);
  }
  if (!LoadPictureImage(p, name, divX, divY)) {
    p.isErased = true;
    return false;
  }
  if (p.hasCut) ClampCut(p);
  return true;
}

// Settles the running move at this frame's look (show step 9, moves step 2-4).
int32_t SettleFrames(Game_Picture& p) {
  // The stored count stops at -1 while the caller gets the unlimited result: with a step of 1, a
  // count of 3 gives 2 for both, but -1 stores -1 and returns -2.
  const int32_t r = p.moveFramesLeft - PictureFrameStep();
  p.moveFramesLeft = r < 0 ? -1 : r;
  return r;
}

}  // namespace

// (level - 100) x 2.55 exactly: 0 gives -255, 200 gives 255.
int32_t PictureColourOffset(int32_t level) { return (level - 100) * 255 / 100; }

void PictureAnchorOffset(int anchor, int w, int h, int& dx, int& dy) {
  // For anchors 0 to 6: 0 is nothing, 1 half and 2 the full size. A part of 101 x 50 gives 50 and
  // 25 for anchor 1, but 101 and 50 for anchor 4, where twice the integer half would be 100.
  static const int kFx[7] = {0, 1, 0, 2, 2, 1, 1}, kFy[7] = {0, 1, 2, 0, 2, 0, 2};
  dx = dy = 0;
  if (anchor < 0 || anchor > 6) return;
  dx = kFx[anchor] == 2 ? w : kFx[anchor] * (w / 2);
  dy = kFy[anchor] == 2 ? h : kFy[anchor] * (h / 2);
}

int32_t PictureMapScrollX() { return PictureMapView.scroll(true) / 4; }
int32_t PictureMapScrollY() { return PictureMapView.scroll(false) / 4; }

void ShowPictureError(const std::string& text, const std::string& detail) {
  ShowDataError(text, detail);
}

void QueuePictureCommand(Game_Picture& picture, int kind, const Game_PictureArgs& args, const std::string& text,
                         int watchAction) {
  // A copy, because FieldOf gives pointers that can be written through. Arguments and text go into
  // two lists that run in step, so both are appended together.
  Game_PictureArgs a = args;
  int32_t relative = a.relative ? 1 : 0;
  std::vector<int32_t> ints{a.delay, kind};
  for (Field field : QueueFields(kind)) ints.push_back(*FieldOf(a, field, relative));
  picture.queuedArgs.push_back(std::move(ints));
  picture.queuedTexts.push_back({text, WatchLineForQueue(picture, watchAction)});
}

void RunQueuedPictureCommand(Game_Picture& picture, const std::vector<int32_t>& ints, const std::string& text) {
  if (ints.size() < 2) return;
  const int kind = ints[1];
  const std::vector<Field>& fields = QueueFields(kind);
  // An unknown kind has no fields and is ignored, as is an entry too short for its kind; the loop
  // below relies on this length.
  if (fields.empty() || ints.size() < fields.size() + 2) return;
  Game_PictureArgs a;
  int32_t relative = 0;
  for (size_t i = 0; i < fields.size(); ++i) *FieldOf(a, fields[i], relative) = ints[i + 2];
  a.relative = relative != 0;
  // This has to be 0: a positive delay would send the show back into the queue.
  a.delay = 0;
  switch (kind) {
    case Game_PictureShowImage:
    case Game_PictureShowSized: ShowPicture(picture, a, kind, text); break;
    case Game_PictureShowString: ShowStringPicture(picture, a, text); break;
    case Game_PictureMove: MovePicture(picture, a); break;
    case Game_PictureErase: ErasePicture(picture, a.frames, 0, a.colour); break;
    case Game_PictureShowCorners: ShowPictureFourCorners(picture, a, text); break;
    case Game_PictureMoveCorners: MovePictureFourCorners(picture, a); break;
    default: break;
  }
}

namespace {

// What the three shows share after their sources: settle, targets, first show.
void FinishShow(Game_Picture& p, const Game_PictureArgs& a, double x, double y, int32_t blend, bool corners,
                bool checkPattern) {
  // The old move is settled first, while the record still has its old targets and frame count. A
  // relative show then adds its offset to the settled start.
  const int32_t r = SettleFrames(p);
  SettlePictureMove(p, r, true);
  // An image show also comes here when it repeats the name of a four-corner picture:
  // ChangeFileName returned early and left isFourCorner set.
  if (corners || p.isFourCorner) {
    SetPictureCornerTargets(p, a, corners, x, y);
  } else {
    p.positionX.target = x + (a.relative ? p.positionX.start : 0);
    p.positionY.target = y + (a.relative ? p.positionY.start : 0);
  }
  if (p.previousGraphHandle != 0) {
    int oldX, oldY, newX, newY;
    // The start moves by the difference of the two anchor offsets, so a changed anchor does not
    // make the picture jump. From anchor 0 to 1 on a part of 100 x 60 at zoom 100, it moves by +50
    // and +30. p.anchor must still be the old one here.
    PictureAnchorOffset(p.anchor, p.partWidth, p.partHeight, oldX, oldY);
    PictureAnchorOffset(a.anchor, p.partWidth, p.partHeight, newX, newY);
    p.positionX.start -= static_cast<int32_t>(p.zoomX.start / 100 * (oldX - newX));
    p.positionY.start -= static_cast<int32_t>(p.zoomY.start / 100 * (oldY - newY));
  }
  if (!Keep(a.pattern)) p.pattern = a.pattern;
  if (!Keep(a.opacity)) p.opacity.target = a.opacity;
  // From data version 312 on, a four-corner show sets angle and zoom to neutral targets; for older
  // data the given values apply.
  if (corners && Game_DataVersion >= 312) {
    p.angle.target = 0;
    p.zoomX.target = p.zoomY.target = 100;
  } else {
    if (!Keep(a.zoomX)) p.zoomX.target = a.zoomX;
    if (!Keep(a.zoomY)) p.zoomY.target = a.zoomY;
    if (!Keep(a.angle)) p.angle.target = a.angle;
  }
  if (blend != Game_PictureKeepBlend) p.blendMode = blend;
  p.anchor = static_cast<int16_t>(a.anchor);
  SetPictureColourTargets(p, a.colour);
  // No graph was there before, so there is no earlier look to move from: the position starts at
  // the given place, while opacity starts at 0 and fades in over the given frames.
  if (p.previousGraphHandle == 0) {
    if (corners) {
      SetPictureCornerTargets(p, Game_PictureArgs{a.divisionsX, a.divisionsY, a.x, a.y, a.corners}, true, x, y);
      for (int i = 0; i < 4; ++i) p.cornerX[i].Finish(), p.cornerY[i].Finish();
    } else {
      p.positionX.start = x, p.positionY.start = y;
    }
    p.zoomX.Finish(), p.zoomY.Finish();
    p.opacity.start = 0;
    p.angle.start = Keep(a.angle) ? (corners ? 0 : p.angle.target) : a.angle;
    if (!(a.colour & Game_PictureKeepColour))
      for (Game_Tween<int32_t>& channel : p.colour) channel.Finish();
  }
  p.previousAnchor = p.anchor;
  p.previousPartWidth = p.partWidth;
  p.previousPartHeight = p.partHeight;
  // With 12 parts, pattern 12 passes and 13 is reported. The return then comes before the new
  // frame counts are set.
  if (checkPattern && !p.partHandles.empty() && p.pattern > static_cast<int32_t>(p.partHandles.size())) {
    ShowPictureError(FormatMessageText(L"ｴﾗｰ【ピクチャ】パターン番号が大きすぎます！ >ID%d パターン%d(Max%d)", p.pictureNumber,
                                       p.pattern, static_cast<int>(p.partHandles.size())),
                     GetMessageText(L"※ディレイが設定されていた場合は、↓の位置とは異なります"));
    return;
  }
  if (corners) p.isFourCorner = true;
  p.wrapOffsetX = p.wrapOffsetY = 0;
  // Set last, since SettleFrames above needs the frames left of the old move.
  p.moveFramesLeft = p.moveFramesTotal = a.frames;
}

// The show's start for every kind (step 2).
void BeginShow(Game_Picture& p, bool sized) {
  p.isErased = p.isHidden = p.eraseWhenMoved = p.isStringPicture = false;
  p.isWindowPicture = sized;
  p.shapeFilled = 1;
  // A capture or cut of an earlier show must not apply to the new source; LoadImageSource sets
  // these again when the name asks for it.
  p.captureKind = -1;
  p.hasCut = 0;
  FreePictureFilterImage(p);
  p.textureFilter = PictureState.pictureFilterSetting;
}

// A new file name lets the old one go (show step 8).
void ChangeFileName(Game_Picture& p, const std::string& name, bool carryCorners) {
  if (name == p.fileName) return;
  if (!p.shownFileName.empty()) RegisterPurgeCandidate(p.shownFileName, p.pictureNumber);
  if (carryCorners && p.isFourCorner) {
    // The corner picture becomes a plain one at the mean of its corners: x values of 0, 100, 100
    // and 0 give 50. The result r is not stored here, so SettleFrames in FinishShow still starts
    // from the same count.
    const int32_t r = p.moveFramesLeft - PictureFrameStep();
    SettlePictureMove(p, r, true);
    p.isFourCorner = false;
    double sumX = 0, sumY = 0;
    for (int i = 0; i < 4; ++i) sumX += p.cornerX[i].start, sumY += p.cornerY[i].start;
    p.positionX.target = p.positionX.start = sumX * 0.25;
    p.positionY.target = p.positionY.start = sumY * 0.25;
  }
  p.fileName = p.shownFileName = name;
  if (!name.empty()) RemovePurgeCandidate(name);
}

}  // namespace

void ShowPicture(Game_Picture& p, const Game_PictureArgs& args, int kind, const std::string& givenName) {
  if (args.delay > 0) return QueuePictureCommand(p, kind, args, givenName, 0);
  const bool sized = kind == Game_PictureShowSized;
  BeginShow(p, sized);
  Game_PictureArgs a = args;
  // For a sized picture these two values are its size, so 640 x 480 must not be checked against
  // the part limit.
  if (!sized && !CheckDivisions(p, a.divisionsX, a.divisionsY)) return;
  double x = a.x, y = a.y;
  LinkToMap(p, (a.mode & 0x100) != 0, a.relative, x, y);
  const int32_t blend = a.mode & 0xF;
  p.windowOption = (a.mode & 0x200) != 0;
  // Kept before the load can replace graphHandle; FinishShow takes a 0 here as a first show.
  p.previousGraphHandle = p.graphHandle;
  std::string name = givenName;
  if (sized) {
    p.isFourCorner = false;
    if (!name.empty() && name[0] == '<') {
      if (!ReadShape(p, name)) {
        p.isErased = true;
        return;
      }
    } else if (!LoadPictureImage(p, name, 3, 3)) {
      p.isErased = true;
      return;
    }
    p.divisionsX = a.divisionsX;
    p.divisionsY = a.divisionsY;
  } else if (!LoadImageSource(p, name, a.divisionsX, a.divisionsY)) {
    return;
  }
  RestartPictureMovie(p);
  ChangeFileName(p, name, true);
  FinishShow(p, a, x, y, blend, false, !sized);
}

void ShowPictureFourCorners(Game_Picture& p, const Game_PictureArgs& args, const std::string& givenName) {
  if (args.delay > 0) return QueuePictureCommand(p, Game_PictureShowCorners, args, givenName, 0);
  BeginShow(p, false);
  p.shapeKind = -1;
  if (!p.isFourCorner) {
    // The starts too, so a transition under way starts from the drawn box.
    SetPictureCornersToDrawnBox(p);
  }
  Game_PictureArgs a = args;
  if (!CheckDivisions(p, a.divisionsX, a.divisionsY)) return;
  double x = a.x, y = a.y;
  const bool linked = (a.mode & 0x100) != 0;
  LinkToMap(p, linked, a.relative, x, y);
  // The other three corners move with the first.
  const double shiftX = x - a.x, shiftY = y - a.y;
  // The shift is what LinkToMap added to the first corner, and the array holds x and y in turn for
  // corners 2 to 4.
  for (int i = 0; i < 3; ++i) {
    a.corners[2 * i] = static_cast<int32_t>(a.corners[2 * i] + shiftX);
    a.corners[2 * i + 1] = static_cast<int32_t>(a.corners[2 * i + 1] + shiftY);
  }
  const int32_t blend = a.mode & 0xF;
  p.previousGraphHandle = p.graphHandle;
  std::string name = givenName;
  if (!LoadImageSource(p, name, a.divisionsX, a.divisionsY)) return;
  ChangeFileName(p, name, false);
  p.isFourCorner = true;
  FinishShow(p, a, x, y, blend, true, true);
}

void ShowStringPicture(Game_Picture& p, const Game_PictureArgs& args, const std::string& text) {
  if (args.delay > 0) return QueuePictureCommand(p, Game_PictureShowString, args, text, 0);
  p.isErased = p.isHidden = p.eraseWhenMoved = false;
  p.isStringPicture = true;
  p.isWindowPicture = false;
  p.shapeKind = -1;
  p.shapeFilled = 1;
  FreePictureFilterImage(p);
  p.captureKind = -1;
  p.hasCut = 0;
  p.textureFilter = PictureState.pictureFilterSetting;
  double x = args.x, y = args.y;
  LinkToMap(p, (args.mode & 0x100) != 0, args.relative, x, y);
  const int32_t blend = args.mode & 0xF;
  Game_TextDrawContext& c = p.textContext;
  c.showAllAtOnce = 0;
  c.sourceText = text;
  c.laidOutText.clear();
  c.textureFilter = p.textureFilter;
  if (!p.shownFileName.empty()) RegisterPurgeCandidate(p.shownFileName, -1);
  p.shownFileName.clear();
  p.fileName.clear();
  p.previousGraphHandle = p.graphHandle = 0;
  p.isFourCorner = false;
  // previousGraphHandle is 0: a string always starts afresh.
  FinishShow(p, args, x, y, blend, false, false);
  // Taken after FinishShow, which has just set the start. The measured size then replaces the part
  // sizes, including the previous ones that FinishShow stored.
  c.originX = static_cast<float>(p.positionX.start);
  c.originY = static_cast<float>(p.positionY.start);
  c.speed = Game_DefaultTextSpeed;
  int w = 0, h = 0;
  MeasureText(c, w, h);
  p.partWidth = p.previousPartWidth = w;
  p.partHeight = p.previousPartHeight = h;
  p.wrapOffsetX = p.wrapOffsetY = 0;
}

namespace {

template <typename Show>
void ShowRange(int32_t first, int32_t last, Show show) {
  // The difference is taken in 64 bits so that numbers far apart do not overflow. A reversed range
  // shows nothing, as the loop below does not run.
  if (std::llabs(static_cast<int64_t>(first) - last) >= Game_PictureRangeLimit) {
    ShowPictureError(GetMessageText(L"[ピクチャ表示] 10000枚以上のピクチャを同時表示しようとしています！　クラッシュの危険性があります！"),
                     std::to_string(first) + " - " + std::to_string(last));
    // Only the first 10,000 numbers: a wider range would insert millions of records.
    last = static_cast<int32_t>(std::min<int64_t>(last, static_cast<int64_t>(first) + Game_PictureRangeLimit - 1));
  }
  Game_PictureList& list = PictureList;
  // The place of first is looked up once and number first + k goes to start + k, so the loop does
  // not depend on the index while inserts change the list. A 64-bit k also ends correctly when
  // last is the largest 32-bit number.
  const size_t start = static_cast<size_t>(list.FindIndex(first));
  for (int64_t k = 0; k <= static_cast<int64_t>(last) - first; ++k) {
    const int32_t number = static_cast<int32_t>(first + k);
    Game_Picture& picture = list.EnsureAt(start + static_cast<size_t>(k), number);
    show(picture);
    picture.shownOnMap = PictureMapView.mapId();
    picture.shownByMapEvent = Game_RunningEventLocation.mapEventId;
    picture.shownByCommonEvent = Game_RunningEventLocation.commonEventId;
    picture.shownAtLine = Game_RunningEventLocation.line;
  }
  list.RebuildIndex();
}

}  // namespace

void ShowPictureRange(int32_t first, int32_t last, const std::string& name, const Game_PictureArgs& args, bool sized) {
  ShowRange(first, last, [&](Game_Picture& p) { ShowPicture(p, args, sized ? Game_PictureShowSized : 0, name); });
}

void ShowPictureRangeFourCorners(int32_t first, int32_t last, const std::string& name, const Game_PictureArgs& args) {
  ShowRange(first, last, [&](Game_Picture& p) { ShowPictureFourCorners(p, args, name); });
}

void ShowStringPictureRange(int32_t first, int32_t last, const std::string& text, const Game_PictureArgs& args) {
  ShowRange(first, last, [&](Game_Picture& p) { ShowStringPicture(p, args, text); });
}
