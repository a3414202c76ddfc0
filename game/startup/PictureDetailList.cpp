/*
 * Builds one page of the picture list as data, texts with their positions, then draws it over a
 * frozen game screen and waits for input that turns the page or leaves. LayoutPictureList works
 * out sizes, clamps the page number and writes the texts; ShowPictureDetailList loops over it and
 * takes the clamped page back before it counts on. Thumbnails, separators and the scroll bar are
 * drawn from the same result, so they line up with the text as long as both functions get the same
 * LineHeight. The page number outlives a showing, so the list can open where it was left.
 */
#include "startup/PictureDetailList.h"

#include <algorithm>
#include <string>

#include "Graphics/GraphicsDrawState.h"
#include "Graphics/GraphicsScreen.h"
#include "Graphics/GraphicsShape.h"
#include "base/GameInput.h"
#include "base/GameSettings.h"
#include "base/GameText.h"
#include "data/DataErrors.h"
#include "messages/MessageTable.h"
#include "presentation/PictureQuery.h"
#include "presentation/PictureRender.h"
#include "presentation/PictureShow.h"
#include "presentation/StoredTextCodes.h"

// May point past the end when fewer pictures are listed next time; LayoutPictureList clamps it.
int32_t Game_PictureListPageKept = 0;

namespace {

// A held key or button turns the page after this many polls.
constexpr int kHeldPollsPerPage = 12;
// A limit in bytes of UTF-8, not in characters, and for string pictures only; file names are shown
// whole.
constexpr size_t kShownTextBytes = 150;

Game_ScreenText Text(int32_t x, int32_t y, uint8_t grey, std::string text) {
  return {x, y, grey, grey, grey, std::move(text)};
}

// The table's order is the anchor's numbering, so 1 gives the centre; a value outside 0 to 6 gives
// an empty label.
const char* AnchorLabel(int anchor) {
  static const wchar_t* const kLabels[] = {L"左上", L"中心", L"左下", L"右上", L"右下", L"中央上", L"中央下"};
  return anchor >= 0 && anchor < 7 ? GetMessageText(kLabels[anchor]) : "";
}

// Where the running move has got to.
struct Progress {
  int left, total;
  template <typename T>
  T Of(const Game_Tween<T>& value) const {
    return value.At(left, total);
  }
};

// A picture at rest may have no frames at all; it is then evaluated as 0 frames left of 1, so the
// total is never zero.
Progress ProgressOf(const Game_Picture& p) { return {std::max(0, p.moveFramesLeft), std::max(1, p.moveFramesTotal)}; }

std::string FirstLine(const Game_Picture& p) {
  const Progress at = ProgressOf(p);
  std::string label, source;
  if (p.isStringPicture) {
    source = RestoreTextCodes(StripTextCodes(p.textContext.sourceText));
    source.resize(std::min(source.size(), kShownTextBytes));
    label = GetMessageText(L"文字列:");
  } else {
    source = p.fileName;
    label = GetMessageText(p.isWindowPicture ? L"ウィンドウ:" : L"ファイル:");
  }
  if (p.isFourCorner) {
    // Pairs of x and y in the corner order top-left, top-right, bottom-left, bottom-right. The
    // drawn corners in DrawThumbnail use another order for x.
    int32_t c[8];
    for (int i = 0; i < 4; ++i) {
      c[i * 2] = static_cast<int32_t>(at.Of(p.cornerX[i]));
      c[i * 2 + 1] = static_cast<int32_t>(at.Of(p.cornerY[i]));
    }
    return FormatMessageText(L"■ID: %d / 左上[%d,%d] 右上[%d,%d] 左下[%d,%d] 右下[%d,%d] / %s%s", p.pictureNumber, c[0],
                             c[1], c[2], c[3], c[4], c[5], c[6], c[7], GetMessageText(L"自由変形:"), p.fileName.c_str());
  }
  // A map-linked picture's position is on the map, so the scroll is taken off to get the place on
  // the screen: 500 with a scroll of 320 shows 180.
  const int32_t mx = p.isMapLinked ? PictureMapScrollX() : 0, my = p.isMapLinked ? PictureMapScrollY() : 0;
  const int32_t x = static_cast<int32_t>(at.Of(p.positionX) - mx + p.wrapOffsetX);
  const int32_t y = static_cast<int32_t>(at.Of(p.positionY) - my + p.wrapOffsetY);
  // A window picture's size comes from its divisions and the zoom's target, not the zoom of this
  // frame: 200 at a target of 150 shows 300.
  const int32_t w = p.isWindowPicture ? static_cast<int32_t>(p.divisionsX * p.zoomX.target / 100) : p.partWidth;
  const int32_t h = p.isWindowPicture ? static_cast<int32_t>(p.divisionsY * p.zoomY.target / 100) : p.partHeight;
  return FormatMessageText(L"■ID: %d / X:%d Y:%d [%s] サイズ=X:%d Y:%d / %s%s", p.pictureNumber, x, y,
                           AnchorLabel(p.anchor), w, h, label.c_str(), source.c_str());
}

std::string SecondLine(const Game_Picture& p) {
  const Progress at = ProgressOf(p);
  // The delay is the first value of the first queued entry, and is read only when more than one
  // entry is queued; otherwise 0 is shown.
  const int32_t delay = p.queuedArgs.size() > 1 && !p.queuedArgs[0].empty() ? p.queuedArgs[0][0] : 0;
  return FormatMessageText(L"　不透明度:%d / 角度:%d / 拡大率 横%d％ 縦%d％ /動作フレーム:残%d(ディレイ:%d)",
                           at.Of(p.opacity), at.Of(p.angle),
                           static_cast<int32_t>(at.Of(p.zoomX)),
                           static_cast<int32_t>(at.Of(p.zoomY)), std::max(0, p.moveFramesLeft),
                           delay);
}

std::string EventText(int32_t map, int32_t mapEvent, int32_t common, int32_t line, const char* eventWord) {
  std::string text;
  if (mapEvent != -1) text += " Map" + std::to_string(map) + eventWord + std::to_string(mapEvent);
  if (common != -1) text += GetMessageText(L" コモン") + std::to_string(common);
  if (line != -1) text += " / " + std::to_string(line) + GetMessageText(L"行 ");
  return text;
}

std::string ThirdLine(const Game_Picture& p) {
  return FormatMessageText(L"　最後に[表示]したEv 【%s】 /  最後に[移動]したEv 【%s】",
                           EventText(p.shownOnMap, p.shownByMapEvent, p.shownByCommonEvent, p.shownAtLine, " Ev").c_str(),
                           EventText(p.movedOnMap, p.movedByMapEvent, p.movedByCommonEvent, p.movedAtLine, " MapEv").c_str());
}

int32_t LineHeight(int32_t tileSize, int32_t zoom) { return tileSize == 16 && zoom == 1 ? 9 : 10; }

void DrawThumbnail(const Game_Picture& p, int32_t y, int32_t w, int32_t h, int32_t zoom) {
  const uint32_t frame = GetScreenColorCode(155, 155, 155), edge = GetScreenColorCode(255, 105, 105);
  // Scales the screen to a thumbnail about 30 pixels high: a height of 480 gives 16 at zoom 1, and
  // 8 at zoom 2, where the picture coordinates span only 240. It never falls below 1, so the
  // divisions hold.
  const double s = std::max(1, (h / 30) / std::max(1, zoom));
  if (p.isFourCorner) {
    DrawRectangleOutlineShape(549, y - 1, 591, y + 31, frame);
    // The drawn corners: x top-left, bottom-left, top-right, bottom-right;
    // y top-left, top-right, bottom-left, bottom-right.
    const auto X = [&](int i) { return static_cast<int>(550 + p.drawnCornerX[i] / s); };
    const auto Y = [&](int i) { return static_cast<int>(y + p.drawnCornerY[i] / s); };
    const int tlx = X(0), blx = X(1), trx = X(2), brx = X(3), tly = Y(0), try_ = Y(1), bly = Y(2), bry = Y(3);
    const uint32_t fill = GetScreenColorCode(105, 55, 55);
    // Two triangles sharing the diagonal from top-right to bottom-left fill the four-cornered
    // shape.
    DrawTriangleShape(tlx, tly, trx, try_, blx, bly, fill, 1);
    DrawTriangleShape(brx, bry, trx, try_, blx, bly, fill, 1);
    DrawLineShape(tlx, tly, trx, try_, edge, 1);
    DrawLineShape(trx, try_, brx, bry, edge, 1);
    DrawLineShape(brx, bry, blx, bly, edge, 1);
    DrawLineShape(blx, bly, tlx, tly, edge, 1);
    return;
  }
  const int32_t x0 = w > 800 ? 630 : 500;
  DrawRectangleOutlineShape(x0 - 1, y - 1, x0 + 30 * w / h + 1, y + 31, frame);
  const int left = static_cast<int>(x0 + 1 + p.drawnLeft / s), right = static_cast<int>(x0 + 1 + p.drawnRight / s);
  const int top = static_cast<int>(y + p.drawnTop / s), bottom = static_cast<int>(y + p.drawnBottom / s);
  SetBlendModeAndParam(GraphicsBlend_Alpha, 120);
  DrawFilledRectangleShape(left, top, right, bottom, GetScreenColorCode(205, 105, 105));
  // Blending goes back to none so that the outline and everything drawn later is opaque.
  SetBlendModeAndParam(GraphicsBlend_None, 255);
  DrawRectangleOutlineShape(left, top, right, bottom, edge);
}

void DrawScrollBar(const Game_PictureListPage& page, int32_t w, int32_t h) {
  if (w > 640 && w < 800) return;
  // At least 1, since an empty list would divide by zero below.
  const int32_t n = std::max(page.count, 1), drawn = static_cast<int32_t>(page.entries.size());
  const int32_t x1 = w <= 640 ? 620 : 780, x2 = w <= 640 ? 636 : 796;
  const int32_t top = 5, bottom = w <= 640 ? 475 : h - 5, span = bottom - top;
  SetBlendModeAndParam(GraphicsBlend_Alpha, 190);
  DrawRectangleOutlineShape(x1, top, x2, bottom, GetScreenColorCode(225, 225, 255));
  // The bar runs from the first entry drawn to the last: entries 0 to 10 of 22 in a span of 470
  // reach from 5 to 240.
  DrawFilledRectangleShape(x1, (page.end - drawn) * span / n + top, x2, page.end * span / n + top,
                           GetScreenColorCode(125, 125, 255));
  SetBlendModeAndParam(GraphicsBlend_None, 255);
}

}  // namespace

Game_PictureListPage LayoutPictureList(const std::vector<const Game_Picture*>& pictures, int32_t page, int32_t width,
                                       int32_t height, int32_t zoom, int32_t tileSize) {
  Game_PictureListPage out;
  const int32_t L = LineHeight(tileSize, zoom);
  out.count = static_cast<int32_t>(pictures.size());
  // A window too low for one entry still pages one at a time.
  out.perPage = std::max(1, (height - 2 * L - 28) / (4 * L));
  // With 23 pictures and 10 a page the last page is 2. The inner max covers an empty list, where
  // -1 / 1 would make the upper bound negative.
  out.page = std::clamp(page, 0, std::max(0, (out.count - 1) / out.perPage));
  out.texts.push_back(
      {0, 0, 255, 255, 111,
       GetMessageText(L"■ピクチャ詳細一覧 (上下キー・ホイールでページ切り替え / キャンセル･Ctrlで抜ける）")});
  int32_t y = 2 * L;
  const int32_t first = out.page * out.perPage;
  out.end = first;
  // The first entry is drawn however low the window is. One entry more than perPage may fit: at
  // height 480 with lines of 10, perPage is 10 but an eleventh starts at 420, below the limit of
  // 452, and it opens the next page too.
  for (int32_t k = first; k < out.count && (k == first || y < height - 28); ++k) {
    const Game_Picture& p = *pictures[k];
    out.entries.emplace_back(&p, y);
    out.texts.push_back(Text(0, y, 255, FirstLine(p)));
    y += L;
    out.texts.push_back(Text(0, y, 220, SecondLine(p)));
    y += L;
    out.texts.push_back(Text(0, y, 220, ThirdLine(p)));
    // Skips a blank line as well, which makes the 4 lines an entry that perPage counts on.
    y += 2 * L;
    out.end = k + 1;
  }
  out.footerY = y;
  out.texts.push_back({0, y, 255, 255, 111,
                       FormatMessageText(L"■■■■  %d / %d ■■■■", std::min((out.page + 1) * out.perPage, out.count),
                                         out.count)});
  return out;
}

void ShowPictureDetailList() {
  Game_FrozenScreen screen;
  if (!screen.Begin()) return;
  const Game_RunSettings& r = RunSettings;
  const int32_t w = r.WindowWidth, h = r.WindowHeight, L = LineHeight(r.TileSize, r.Zoom);
  // Read once, so letting go of the key later does not change the list.
  const bool underMouse = GameInput.shift || GameInput.mouseNow[kGameMouseMiddle];
  // Holds pointers into PictureList, whose pictures must stay in place until the loop ends.
  std::vector<const Game_Picture*> pictures;
  for (Game_Picture& p : PictureList.pictures)
    if (!underMouse || GetPictureInfo(p, 8) == 1) pictures.push_back(&p);

  int32_t page = Game_PictureListPageKept;
  for (;;) {
    const Game_PictureListPage shown = LayoutPictureList(pictures, page, w, h, r.Zoom, r.TileSize);
    page = shown.page;
    screen.Darken(true);
    for (const Game_ScreenText& text : shown.texts) DrawScreenText(text);
    for (const auto& [picture, y] : shown.entries) {
      DrawThumbnail(*picture, y, w, h, r.Zoom);
      DrawLineShape(0, y + 3 * L + 4, std::min(w - 30, 770), y + 3 * L + 4, GetScreenColorCode(127, 127, 255), 1);
    }
    DrawScrollBar(shown, w, h);

    // Counts by perPage, not by the entries drawn, to match the step between pages.
    const bool hasNext = shown.count > (page + 1) * shown.perPage;
    enum { Stay, Next, Previous, LeaveFirst, LeaveKeep } action = Stay;
    // Starts again at 0 for each page shown, so a held key turns one page every 13 polls.
    int downHeld = 0, upHeld = 0;
    const Game_InputState& in = GameInput;
    const bool goOn = screen.Wait([&] {
      const bool downPress = in.direction4Pressed == 2 || in.wheel <= -1;
      // On the last page confirm or a left click leaves the list, while down and the wheel do
      // nothing, so scrolling cannot close it.
      if (in.keyPressed[kGameConfirm] || in.mousePressed[kGameMouseLeft] || downPress) {
        if (hasNext) action = Next;
        else if (!downPress) action = LeaveFirst;
      }
      if (action == Stay) {
        if (in.key[kGameConfirm] || in.mouseNow[kGameMouseLeft] || in.direction4 == 2) {
          // The same rule for held input: on the last page a held down direction stays, a held
          // confirm or left button leaves.
          if (++downHeld > kHeldPollsPerPage) action = hasNext ? Next : in.direction4 == 2 ? Stay : LeaveFirst;
        } else {
          downHeld = 0;
        }
      }
      if (action == Stay) {
        if (in.direction4Pressed == 8 || in.wheel >= 1) action = Previous;
        if (in.direction4 == 8) {
          if (++upHeld > kHeldPollsPerPage) action = Previous;
        } else {
          upHeld = 0;
        }
      }
      // Tested last, so a page turn in the same poll wins over leaving.
      if (action == Stay && (in.ctrlPressed || in.key[kGameCancel] || in.mouseNow[kGameMouseRight])) action = LeaveKeep;
      return action != Stay;
    });
    // Leaves without End and without changing the kept page.
    if (!goOn) return;
    if (action == Next) ++page;
    if (action == Previous) page = std::max(page - 1, 0);
    if (action == LeaveFirst || action == LeaveKeep) {
      // Leaving by confirm from the last page starts over at page 0 next time; cancel, Ctrl or the
      // right button keeps the place.
      Game_PictureListPageKept = action == LeaveFirst ? 0 : page;
      break;
    }
  }
  screen.End();
}
