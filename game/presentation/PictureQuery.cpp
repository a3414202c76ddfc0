/*
 * Answers questions about a picture: whether a point lies on it, and numbered facts such as
 * position, size, zoom or movie time. Moving values are mostly read from their tweens at the
 * current frame count, so answers follow a move under way. The point test calls DrawPicture first
 * and then works on the drawn box or corners. It sums the angles under which the point sees the
 * outline: a full turn means inside.
 */
#include "presentation/PictureQuery.h"

#include <algorithm>
#include <cmath>

#include "base/GameInput.h"
#include "data/BasicData.h"
#include "presentation/PictureEffects.h"
#include "presentation/PictureMovie.h"
#include "presentation/PictureRender.h"
#include "presentation/PictureShow.h"

namespace {

constexpr double kPi = 3.1415926535;
// A full turn less 0.05: a point inside a convex shape sees its edges under a full turn.
constexpr double kInsideSum = 6.233185307;

struct Vec {
  double x, y;
};

// The angle between two vectors; a zero length (the point on a corner) adds nothing.
double AngleBetween(Vec u, Vec v) {
  const double lengths = std::trunc(std::hypot(u.x, u.y)) * std::trunc(std::hypot(v.x, v.y));
  // Lengths are cut to whole numbers, so a corner less than one pixel away counts as zero and
  // would divide by zero.
  if (lengths <= 0) return 0;
  // The cut lengths can push the ratio past 1, where acos has no result: (1, 1) with itself gives
  // 2 / (1 * 1) = 2, clamped to 1, an angle of 0.
  return std::acos(std::max(-1.0, std::min(1.0, (u.x * v.x + u.y * v.y) / lengths)));
}

double AngleSum(const Vec* points, int count) {
  double sum = 0;
  for (int i = 0; i < count; ++i) sum += AngleBetween(points[i], points[(i + 1) % count]);
  return sum;
}

}  // namespace

bool IsPointOnPicture(Game_Picture& p, int mx, int my) {
  if (p.isErased) return false;
  // Comes before the reads below, which take the drawn box and corners from the picture.
  DrawPicture(p, false);
  const int R = std::max(0, p.moveFramesLeft), D = std::max(1, p.moveFramesTotal);
  const int spin = p.spin.At(p.spinFramesLeft, p.spinFramesTotal);
  // Angles are in tenths of a degree: 900 is a quarter turn.
  const double a = (p.angle.Exact(R, D) + spin) * kPi / 1800;
  const double x1 = p.drawnLeft, x2 = p.drawnRight, y1 = p.drawnTop, y2 = p.drawnBottom;
  // Data below version 230, and window pictures, get the plain box test, which takes no account of
  // the angle.
  if (Game_DataVersion >= 230 && !p.isWindowPicture && (p.isFourCorner || a != 0)) {
    if (p.isFourCorner) {
      // drawnCornerX: top-left, bottom-left, top-right, bottom-right; drawnCornerY: top-left, top-right, bottom-left, bottom-right.
      const Vec tl{p.drawnCornerX[0] - mx, p.drawnCornerY[0] - my}, tr{p.drawnCornerX[2] - mx, p.drawnCornerY[1] - my};
      const Vec bl{p.drawnCornerX[1] - mx, p.drawnCornerY[2] - my}, br{p.drawnCornerX[3] - mx, p.drawnCornerY[3] - my};
      // Both ways of cutting the quad along a diagonal; a hit in one triangle is enough.
      const Vec triangles[4][3] = {{tl, br, bl}, {tl, tr, br}, {tr, br, bl}, {bl, tl, tr}};
      for (const auto& triangle : triangles)
        if (AngleSum(triangle, 3) > kInsideSum) return true;
      return false;
    }
    // The box turns about its centre, cut to whole pixels. The point is then subtracted, which
    // leaves vectors from the point to the corners.
    const double ox = std::trunc((x1 + x2) * 0.5), oy = std::trunc((y1 + y2) * 0.5);
    const double corners[4][2] = {{x1, y1}, {x2, y1}, {x2, y2}, {x1, y2}};
    Vec turned[4];
    for (int i = 0; i < 4; ++i) {
      const double dx = corners[i][0] - ox, dy = corners[i][1] - oy;
      turned[i] = {ox + dx * std::cos(a) - dy * std::sin(a) - mx, oy + dx * std::sin(a) + dy * std::cos(a) - my};
    }
    return AngleSum(turned, 4) > kInsideSum;
  }
  if (p.isFourCorner) {
    double left = 1e18, right = -1e18, top = 1e18, bottom = -1e18;
    for (int i = 0; i < 4; ++i) {
      left = std::min(left, std::trunc(p.drawnCornerX[i])), right = std::max(right, std::trunc(p.drawnCornerX[i]));
      top = std::min(top, std::trunc(p.drawnCornerY[i])), bottom = std::max(bottom, std::trunc(p.drawnCornerY[i]));
    }
    return left <= mx && mx <= right && top <= my && my <= bottom;
  }
  // The drawn edges may be in reverse order, hence min and max. Points on an edge count as inside.
  return std::min(x1, x2) <= mx && mx <= std::max(x1, x2) && std::min(y1, y2) <= my && my <= std::max(y1, y2);
}

int32_t GetPictureInfo(Game_Picture& p, int kind) {
  const int R = std::max(0, p.moveFramesLeft), D = std::max(1, p.moveFramesTotal);
  const int scrollX = p.isMapLinked ? PictureMapScrollX() : 0, scrollY = p.isMapLinked ? PictureMapScrollY() : 0;
  const auto position = [&](const std::array<Game_Tween<double>, 4>& corners, const Game_Tween<double>& centre,
                            int scroll, int wrap) -> int32_t {
    if (p.isFourCorner) {
      int sum = 0;
      // The sum is cut to a whole number at each addition: four corners at 10.6 add up to 40, not
      // 42.
      for (const Game_Tween<double>& c : corners) sum = static_cast<int>(sum + c.Exact(R, D));
      return sum / 4 + wrap - scroll;
    }
    return static_cast<int32_t>(centre.Exact(R, D) - scroll + wrap);
  };
  const auto corner = [&](int i, bool y) -> int32_t {
    if (!p.isFourCorner) return -1;
    return y ? static_cast<int32_t>(p.cornerY[i].Exact(R, D) - scrollY)
             : static_cast<int32_t>(p.cornerX[i].Exact(R, D) - scrollX);
  };
  switch (kind) {
    case 0: return position(p.cornerX, p.positionX, scrollX, p.wrapOffsetX);
    case 1: return position(p.cornerY, p.positionY, scrollY, p.wrapOffsetY);
    // For a window picture the divisions act as its size, and the zoom's target is used, so a move
    // reports its final size from the start. Other pictures give the part size without zoom.
    case 2: return p.isWindowPicture ? static_cast<int32_t>(p.divisionsX * p.zoomX.target / 100) : p.partWidth;
    case 3: return p.isWindowPicture ? static_cast<int32_t>(p.divisionsY * p.zoomY.target / 100) : p.partHeight;
    case 4: return p.pattern;
    case 5: return p.opacity.At(R, D);
    case 6: return p.angle.At(R, D);
    case 7: {
      const int32_t zoom = static_cast<int32_t>(p.zoomX.Exact(R, D));
      // One number for two axes: the x zoom, unless that is 100, then the y zoom. 100 and 150 give
      // 150; 120 and 150 give 120.
      return zoom == 100 ? GetPictureInfo(p, 12) : zoom;
    }
    case 8: {
      const int zf = PicturePixelZoom();
      return IsPointOnPicture(p, GameInput.mouseX / zf, GameInput.mouseY / zf) ? 1 : 0;
    }
    // An erase that has used up its frames counts as gone even before isErased is set.
    case 9: return p.isErased || (p.eraseWhenMoved && p.moveFramesLeft <= 0) ? 0 : 1;
    case 10: {
      if (!p.isStringPicture) return -1;
      const Game_TextDrawContext& c = p.textContext;
      // One step's typing is taken off and 1 added. For 20 bytes with none hidden and a step of 1,
      // speed 30 needs 20 shown units and speed 60 needs 21.
      const double reach = std::trunc(c.shownUnits) + c.hiddenBytes - PictureFrameStep() * c.speed / 30.0 + 1.0;
      return reach >= static_cast<double>(c.text.size()) ? 1 : 0;
    }
    case 11: return static_cast<int32_t>(p.zoomX.Exact(R, D));
    case 12: return static_cast<int32_t>(p.zoomY.Exact(R, D));
    case 13: case 14: case 15: case 16: case 17: case 18: case 19: case 20:
      // Kinds go in x, y pairs by corner: 13 is x of corner 0, 16 is y of corner 1, 20 is y of
      // corner 3.
      return corner((kind - 13) / 2, (kind - 13) % 2 == 1);
    case 21:
    case 22: return GetPictureMovieTime(p, kind);
    default: return -1;
  }
}

int32_t GetPictureInfoByNumber(int32_t number, int32_t kind) {
  Game_Picture* picture = PictureList.Find(number);
  // A number without a picture is simply not shown for kind 9. For the others -1 stands for no
  // answer, though a position can be -1 too.
  if (!picture) return kind == 9 ? 0 : -1;
  return GetPictureInfo(*picture, kind);
}
