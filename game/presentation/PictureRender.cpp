/*
 * Turns a picture's move state and running effects into one frame's placement in game pixels, then
 * draws it in window pixels. PlacePicture copies the move's ends into a Game_PicturePlacement,
 * adds the effects to the copy, fixes the kind and lets one Place function fill the fields of that
 * kind. DrawPicture stores the resulting geometry in the picture, sets the global blend,
 * brightness, filter and mask state, draws in one or two passes and sets blend and brightness
 * back. DrawPictureLayer does this for a range of picture numbers. Effects have to be added before
 * the placement is worked out, because the zooms and the angle feed into it.
 */
#include "presentation/PictureRender.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "Graphics/GraphicsDraw.h"
#include "Graphics/GraphicsDrawState.h"
#include "Graphics/GraphicsHandle.h"
#include "Graphics/GraphicsShape.h"
#include "Graphics/GraphicsTiledFill.h"
#include "Graphics/Mask.h"
#include "Image/BaseImage.h"
#include "base/GameSettings.h"
#include "data/BasicData.h"
#include "data/MapState.h"
#include "presentation/PictureEffects.h"
#include "presentation/PictureMove.h"
#include "presentation/ScreenMask.h"
#include "presentation/TextRenderer.h"

namespace {

constexpr double kPi = 3.1415926535;
// With the raise, truncation rounds down for any coordinate above -10000: -0.5 becomes 9999.5,
// then 9999, and -1 once the raise is off. Plain truncation would give 0, and a picture crossing
// the screen edge would stall there for a pixel.
constexpr double kRaise = 10000;
// Picture blend modes to the library's.
constexpr int kBlendTable[5] = {GraphicsBlend_Alpha, GraphicsBlend_Add, GraphicsBlend_Subtract,
                                 GraphicsBlend_MultiplyMixed, GraphicsBlend_InvertSource};

// (level - 100) x 2.55, exact for every level.
double Step(int level) { return (level - 100) * 255 / 100.0; }
// Channel 0 is the highest of the three bytes: 0xC86432 gives 200, 100 and 50 for channels 0, 1
// and 2.
int Level(int32_t packed, int channel) { return (packed >> (16 - 8 * channel)) & 0xFF; }

// Anchors 0 to 6 are top-left, centre, bottom-left, top-right, bottom-right, top centre and bottom
// centre. Any other number acts as top-left.
void AnchorFractions(int anchor, double& fx, double& fy) {
  static const double kFx[7] = {0, 0.5, 0, 1, 1, 0.5, 0.5}, kFy[7] = {0, 0.5, 1, 0, 1, 0, 1};
  fx = anchor >= 0 && anchor <= 6 ? kFx[anchor] : 0;
  fy = anchor >= 0 && anchor <= 6 ? kFy[anchor] : 0;
}

// Anchor offset of a box side: the half-size products in single precision.
double AnchorOffset(double size, double zoom, double fraction) {
  // Zoom is a percentage: size 40 at zoom 150 is 60 wide, so a centre anchor gives 30 and a right
  // anchor 60.
  const double whole = size * zoom / 100;
  return fraction == 0.5 ? static_cast<double>(static_cast<float>(whole) * 0.5f) : whole * fraction;
}

// Angles are tenths of a degree, so a still angle of 3600 or 7200 counts as unturned. A move from
// 0 to 3600 does turn, which is why the two ends are compared as well.
bool Turns(const Game_PicturePlacement& q) { return q.angle.target != q.angle.start || q.angle.target % 3600 != 0; }

// Sums flash, pulse, tint and blink into one offset per channel. Level 100 is neutral in all four,
// since Step(100) is 0. The running sum is cut to an integer after each effect, so changing their
// order can change the result by one.
void AddColourEffects(const Game_Picture& p, Game_PicturePlacement& q) {
  int* offs[3] = {&q.offR, &q.offG, &q.offB};
  for (int c = 0; c < 3; ++c) {
    int& off = *offs[c];
    // The flash fades out linearly: level 200 with 5 of 10 frames left adds 2 x 255 x 5 / 10 =
    // 255.
    if (p.flashFramesLeft > 0)
      off += static_cast<int>(2 * Step(Level(p.flashColour, c)) * p.flashFramesLeft / std::max(1, p.flashFramesTotal));
    const int half = p.pulseFramesTotal / 2;
    // A pulse of one frame has no half period: it adds nothing.
    if (p.pulseFramesLeft > 0 && half > 0) {
      // A triangle over the pulse's frames: with 20 in all, f is 0 at 20 left, 1 at 10 left and
      // 0.5 at 5 left.
      const double f = static_cast<double>(half - std::abs(p.pulseFramesLeft - half)) / half;
      off = static_cast<int>(Step(Level(p.pulseColour, c)) * f + off);
    }
    // Once its frames have run out the tint stays at its target, so unlike the flash and the pulse
    // it goes on counting. Level 150 adds 2 x 127.5 = 255.
    const int tint = p.tintFramesLeft > 0 ? PictureEffectCurrent(Level(p.tint.target, c), Level(p.tint.start, c),
                                                                  p.tintFramesLeft, p.tintFramesTotal)
                                          : Level(p.tint.target, c);
    off = static_cast<int>(2 * Step(tint) + off);
    if (p.blinkPeriod > 0) {
      const double P = p.blinkPeriod;
      // Both waves start at 1 for phase 0 and reach 0 at phase P. Past P, wave 0 climbs back
      // towards 1, while the other would turn negative.
      const double factor = p.blinkWave == 0 ? std::abs(p.blinkPhase - P) / P : (P - p.blinkPhase) / P;
      off = static_cast<int>(2 * Step(Level(p.blinkColour, c)) * factor + off);
    }
  }
}

// Adds the moving effects to the placement's copies of zoom, angle and opacity. Each change goes
// to both target and start, so the move between them keeps its timing and carries the effect at
// full strength on every frame.
void AddMotionEffects(const Game_Picture& p, Game_PicturePlacement& q) {
  q.shiftX = p.shiftX.At(p.shiftFramesLeft, p.shiftFramesTotal);
  q.shiftY = p.shiftY.At(p.shiftFramesLeft, p.shiftFramesTotal);
  if (p.shakeSwingsLeft > 0) {
    // The side alternates with the parity of the swings left, and odd counts go to the positive
    // side.
    const int sign = p.shakeSwingsLeft % 2 ? 1 : -1;
    const int h = std::max(1, p.shakeHalfPeriod), t = p.shakePhase;
    // One swing goes out to A at t = h and back to 0 at t = 2h, in whole pixels. With A = 10 and h
    // = 4, t = 2 gives 5, t = 4 gives 10 and t = 6 gives 5 again.
    const auto part = [&](int A) { return t < h ? t * A / h : A - A * (t - h) / h; };
    q.shiftX += sign * part(p.shakeAmplitudeX);
    q.shiftY += sign * part(p.shakeAmplitudeY);
  }
  // With both ends at 100 the placement keeps its default scale of 100, and PointZoom then does no
  // more than truncate and add the shift.
  if (!(p.zoomPointScale.target == 100 && p.zoomPointScale.start == 100)) {
    if (p.zoomPointFramesLeft > 0) {
      const int left = p.zoomPointFramesLeft, total = p.zoomPointFramesTotal;
      q.pointX = p.zoomPointX.At(left, total);
      q.pointY = p.zoomPointY.At(left, total);
      q.pointScale = p.zoomPointScale.At(left, total);
    } else {
      q.pointX = p.zoomPointX.target, q.pointY = p.zoomPointY.target, q.pointScale = p.zoomPointScale.target;
    }
  }
  // Effect zoom and zoom pulse change this frame's zooms only.
  if (p.effectZoomActive) {
    const int mx = p.effectZoomX.At(p.effectZoomFramesLeft, p.effectZoomFramesTotal);
    const int my = p.effectZoomY.At(p.effectZoomFramesLeft, p.effectZoomFramesTotal);
    q.zoomX.target *= mx / 100.0, q.zoomX.start *= mx / 100.0;
    q.zoomY.target *= my / 100.0, q.zoomY.start *= my / 100.0;
  }
  // The pulse adds percentage points after the effect zoom has multiplied, so its amplitude is not
  // scaled by it. With a half period of 10, phase 5 and amplitude 20, k is 5 and the zoom gains
  // 10. The test for 0 also guards the division by h.
  if (p.zoomPulseHalfPeriod != 0 && p.zoomPulsePhase >= 0) {
    const int h = p.zoomPulseHalfPeriod, t = p.zoomPulsePhase, k = h - std::abs(t - h);
    const int ax = p.zoomPulseAmplitudeX * k / h, ay = p.zoomPulseAmplitudeY * k / h;
    q.zoomX.target += ax, q.zoomX.start += ax, q.zoomY.target += ay, q.zoomY.start += ay;
  }
  // The spin is in the angle's unit, tenths of a degree. It can make a still picture a turning
  // one, so PlacementKind has to look at the angle after this.
  if (p.spinOrFadeActive) {
    const int spin = p.spin.At(p.spinFramesLeft, p.spinFramesTotal);
    const int fade = p.fade.At(p.fadeFramesLeft, p.fadeFramesTotal);
    q.angle.target += spin, q.angle.start += spin, q.opacity.target += fade, q.opacity.start += fade;
  }
}

// Point zoom and position offset of one coordinate.
double PointZoom(double c, int point, int scale, double shift) {
  // Moves c away from the point by the scale: c = 150 with point 100 at scale 200 gives 200. The
  // shift is added last and is therefore not scaled.
  return std::trunc(c + (c - point) * (scale - 100) / 100) + shift;
}

// The loop wrap along one axis: the amount added to every value.
int WrapAmount(double reference, bool xAxis) {
  // A map that does not loop along this axis leaves the picture where it is.
  if (!PictureMapView.loops(xAxis)) return 0;
  const int screen = xAxis ? RunSettings.WindowWidth : RunSettings.WindowHeight;
  const int span = PictureMapView.cells(xAxis) * RunSettings.TileSize;
  // The lower limit is 0 when the map is wider than the screen. A narrower map gets half the spare
  // room as a margin: screen 320 and span 160 give -80.
  int limit = (screen - span) / 2;
  limit = limit >= 0 ? -limit : 0;
  int total = 0;
  // Two passes, so a value moves by two spans at most. With screen 320 and span 480, -200 becomes
  // 280 and stays. -50 becomes 430 in the first pass, is past the screen and returns to -50 in the
  // second, so a picture partly over the left edge is not thrown to the other side.
  for (int i = 0; i < 2; ++i) {
    if (reference + total < limit) total += span;
    else if (reference + total > screen) total -= span;
  }
  return total;
}

}  // namespace

// Frames are counted down: all frames left gives start, none left gives target. From 100 to 200
// with 3 of 10 left it is 200 - 100 x 3 / 10 = 170. framesTotal must not be 0; PlacePicture keeps
// it at 1 or more.
double PictureInterp(double target, double start, int framesLeft, int framesTotal) {
  return target + (start - target) * framesLeft / framesTotal;
}

namespace {

// What every kind of placement shares this frame. Positions are raised by
// kRaise, so truncation rounds them alike on both sides of 0.
struct PlacementFrame {
  // The angle is in radians here, the zooms are percentages.
  double angle = 0, zoomX = 100, zoomY = 100;
  double pivotX = 0, pivotY = 0;
  // The anchor point of target and start, the pivot added.
  double targetX = 0, startX = 0, targetY = 0, startY = 0;
  // The anchors as fractions of the picture's size.
  double targetFractionX = 0, targetFractionY = 0, startFractionX = 0, startFractionY = 0;
  // This frame's zooms as the drawn rectangles round them.
  float roundedZoomX = 100, roundedZoomY = 100;
  // Window pixels per game pixel.
  int pixelZoom = 1;
  bool linked = false;
  // Both stay 0 for a picture that is not linked to the map, so the scroll can be subtracted
  // without a test.
  int scrollX = 0, scrollY = 0;
};

// Reads zooms and angle from the placement, not the picture, so it must run after
// AddMotionEffects.
PlacementFrame MakePlacementFrame(const Game_Picture& p, const Game_PicturePlacement& q) {
  const int R = q.framesLeft, D = q.framesTotal;
  PlacementFrame f;
  f.angle = q.angle.Exact(R, D) * kPi / 1800;
  f.zoomX = q.zoomX.Exact(R, D);
  f.zoomY = q.zoomY.Exact(R, D);
  if (p.pivotActive) {
    const int vx = p.pivotX.At(p.pivotFramesLeft, p.pivotFramesTotal);
    const int vy = p.pivotY.At(p.pivotFramesLeft, p.pivotFramesTotal);
    // The pivot is zoomed along the picture's own axes and then turned. Pivot (10, 0) at zoom 200
    // and a quarter turn (900) becomes (0, 20).
    f.pivotX = std::trunc((vx * f.zoomX * std::cos(f.angle) - vy * f.zoomY * std::sin(f.angle)) / 100);
    f.pivotY = std::trunc((vx * f.zoomX * std::sin(f.angle) + vy * f.zoomY * std::cos(f.angle)) / 100);
  }
  // The position loses its fraction before the raise. The pivot goes into both ends, so it acts in
  // full at every point of the move.
  f.targetX = std::trunc(p.positionX.target) + kRaise + f.pivotX;
  f.startX = std::trunc(p.positionX.start) + kRaise + f.pivotX;
  f.targetY = std::trunc(p.positionY.target) + kRaise + f.pivotY;
  f.startY = std::trunc(p.positionY.start) + kRaise + f.pivotY;
  // A move may change the anchor, so start and target each keep their own fractions.
  AnchorFractions(p.anchor, f.targetFractionX, f.targetFractionY);
  AnchorFractions(p.previousAnchor, f.startFractionX, f.startFractionY);
  f.roundedZoomX = static_cast<float>(q.zoomX.Exact(R, D));
  f.roundedZoomY = static_cast<float>(q.zoomY.Exact(R, D));
  f.pixelZoom = PicturePixelZoom();
  f.linked = p.isMapLinked;
  f.scrollX = f.linked ? PictureMapScrollX() : 0, f.scrollY = f.linked ? PictureMapScrollY() : 0;
  return f;
}

// Near edges before truncation, from the part sizes of target and start.
double NearX(const PlacementFrame& f, const Game_PicturePlacement& q, double targetWidth, double startWidth) {
  // Each end's left edge comes from its own size, zoom and anchor, and the edges are then
  // interpolated, so a change of anchor glides. Position 100 and width 50 have their edge at 100
  // for a left anchor and at 75 for a centre one; halfway between the two it is 87.5. The result
  // is still raised.
  return PictureInterp(f.targetX - AnchorOffset(targetWidth, q.zoomX.target, f.targetFractionX),
                       f.startX - AnchorOffset(startWidth, q.zoomX.start, f.startFractionX), q.framesLeft,
                       q.framesTotal);
}
double NearY(const PlacementFrame& f, const Game_PicturePlacement& q, double targetHeight, double startHeight) {
  return PictureInterp(f.targetY - AnchorOffset(targetHeight, q.zoomY.target, f.targetFractionY),
                       f.startY - AnchorOffset(startHeight, q.zoomY.start, f.startFractionY), q.framesLeft,
                       q.framesTotal);
}

// Has to run once, after the edges are cut to integers and before the scroll, wrap and point zoom,
// which expect real screen positions.
void LowerRectangle(Game_PicturePlacement& q) {
  q.x1 -= kRaise, q.x2 -= kRaise, q.y1 -= kRaise, q.y2 -= kRaise;
}

// Window pictures: the far corner by the anchor, from the frame's own size.
void PlaceWindow(const Game_Picture& p, const PlacementFrame& f, Game_PicturePlacement& q) {
  const int R = q.framesLeft, D = q.framesTotal;
  const double zx = f.zoomX, zy = f.zoomY;
  // For window pictures the division fields hold the width and height, not a count of parts.
  const int w = p.divisionsX, h = p.divisionsY;
  const double x1e = NearX(f, q, w, w), y1e = NearY(f, q, h, h);
  q.x1 = static_cast<int>(x1e), q.y1 = static_cast<int>(y1e);
  // The anchor point itself. A far side that lies on the anchor takes it directly, so that side
  // does not wobble by a pixel while the size changes.
  const int posX = static_cast<int>(PictureInterp(f.targetX, f.startX, R, D));
  const int posY = static_cast<int>(PictureInterp(f.targetY, f.startY, R, D));
  const float hy = static_cast<float>(zy) * h / 100;
  // The cases differ in rounding. Anchors 0 and 2 round the far side to the nearest pixel: a left
  // edge at 10010 with width 33 at zoom 150 ends at 10059.5 and becomes 10060, where truncation
  // would give 10059. Anchors 5 and 6 start from the near edge already cut to an integer, the
  // others from the exact one.
  switch (p.anchor) {
    case 0: q.x2 = static_cast<int>(x1e + zx * w / 100 + 0.5), q.y2 = static_cast<int>(y1e + hy + 0.5); break;
    case 1: q.x2 = static_cast<int>(x1e + zx * w / 100), q.y2 = static_cast<int>(y1e + hy); break;
    case 2: q.x2 = static_cast<int>(x1e + zx * w / 100 + 0.5), q.y2 = posY; break;
    case 3: q.x2 = posX, q.y2 = static_cast<int>(y1e + zy * h / 100); break;
    case 4: q.x2 = posX, q.y2 = posY; break;
    case 5: q.x2 = static_cast<int>(q.x1 + zx * w / 100), q.y2 = static_cast<int>(q.y1 + hy); break;
    default: q.x2 = static_cast<int>(q.x1 + zx * w / 100), q.y2 = posY; break;
  }
  LowerRectangle(q);
  // Window frames need ordered corners because their parts are laid inwards from each side. Shapes
  // keep the order, so a negative zoom mirrors a triangle.
  if (p.shapeKind < 0) {
    if (q.x1 > q.x2) std::swap(q.x1, q.x2);
    if (q.y1 > q.y2) std::swap(q.y1, q.y2);
  }
  q.boxLeft = q.x1, q.boxRight = q.x2, q.boxTop = q.y1, q.boxBottom = q.y2;
}

// String pictures: the text's origin (in window pixels) and scale.
void PlaceString(Game_Picture& p, const PlacementFrame& f, Game_PicturePlacement& q) {
  const int R = q.framesLeft, D = q.framesTotal, zf = f.pixelZoom;
  const double angle = f.angle;
  // Interpolates width times zoom, the drawn width, rather than the two apart, so a text whose
  // size and zoom both change grows evenly.
  const double W = PictureInterp(p.partWidth * q.zoomX.target, p.previousPartWidth * q.zoomX.start, R, D) / 100;
  const double H = PictureInterp(p.partHeight * q.zoomY.target, p.previousPartHeight * q.zoomY.start, R, D) / 100;
  const double bx = std::trunc(NearX(f, q, p.partWidth, p.previousPartWidth)) - kRaise;
  const double by = std::trunc(NearY(f, q, p.partHeight, p.previousPartHeight)) - kRaise;
  const double centreX = bx + W / 2, centreY = by + H / 2;
  // The text turns about the middle of its box, so its origin is the box's top-left corner turned
  // about that middle. A box of 100 x 20 at (0, 0) has its middle at (50, 10), and a quarter turn
  // puts the origin at (60, -40).
  float ox = static_cast<float>((centreX - W / 2 * std::cos(angle) + H / 2 * std::sin(angle)) * zf);
  float oy = static_cast<float>((centreY - W / 2 * std::sin(angle) - H / 2 * std::cos(angle)) * zf);
  q.boxLeft = NearX(f, q, p.partWidth, p.previousPartWidth) - kRaise + q.shiftX;
  q.boxRight = q.boxLeft + W;
  q.boxTop = NearY(f, q, p.partHeight, p.previousPartHeight) - kRaise + q.shiftY;
  q.boxBottom = q.boxTop + H;
  if (f.linked) {
    ox -= static_cast<float>(f.scrollX * zf), oy -= static_cast<float>(f.scrollY * zf);
    const int wx = WrapAmount(ox, true), wy = WrapAmount(oy, false);
    ox += static_cast<float>(wx * zf), oy += static_cast<float>(wy * zf);
    p.wrapOffsetX += wx, p.wrapOffsetY += wy;
  }
  const float scale = static_cast<float>((q.pointScale - 100) / 100.0);
  // The same point zoom as PointZoom, but in window pixels and without truncation, so text can
  // move by fractions of a pixel.
  ox = ox + (ox - static_cast<float>(q.pointX * zf)) * scale + static_cast<float>(q.shiftX * zf);
  oy = oy + (oy - static_cast<float>(q.pointY * zf)) * scale + static_cast<float>(q.shiftY * zf);
  p.textContext.originX = ox, p.textContext.originY = oy;
  q.textScaleX = f.zoomX * 0.01 * q.pointScale / 100, q.textScaleY = f.zoomY * 0.01 * q.pointScale / 100;
}

// Four-corner pictures: each corner turned and zoomed about their middle,
// then scrolled, wrapped and point-zoomed.
void PlaceFourCorner(Game_Picture& p, const PlacementFrame& f, Game_PicturePlacement& q) {
  const int R = q.framesLeft, D = q.framesTotal;
  std::array<int, 4> x{}, y{};
  int sumX = 0, sumY = 0;
  for (int i = 0; i < 4; ++i) {
    x[i] = static_cast<int>(p.cornerX[i].Exact(R, D) + f.pivotX);
    y[i] = static_cast<int>(p.cornerY[i].Exact(R, D) + f.pivotY);
    sumX += x[i], sumY += y[i];
  }
  // The middle is the average of the corners in whole pixels, and both the turn and the zoom are
  // taken about it.
  const int mx = sumX / 4, my = sumY / 4;
  const double a = q.angle.Exact(R, D) / 1800 * kPi;
  for (int i = 0; i < 4; ++i) {
    const double tx = std::trunc(mx + (x[i] - mx) * std::cos(a) - (y[i] - my) * std::sin(a));
    const double ty = std::trunc(my + (y[i] - my) * std::cos(a) + (x[i] - mx) * std::sin(a));
    // The zoom follows the turn, so unequal zooms stretch along the screen's axes, not along the
    // picture's sides.
    q.cornerX[i] = std::trunc((tx - mx) * (f.zoomX / 100) + mx) - f.scrollX;
    q.cornerY[i] = std::trunc((ty - my) * (f.zoomY / 100) + my) - f.scrollY;
  }
  // The point zoom runs before the wrap here, so the wrap judges the zoomed corners and its amount
  // is added unscaled. ScrollAndPointZoom does it the other way round.
  for (int i = 0; i < 4; ++i) {
    q.cornerX[i] = PointZoom(q.cornerX[i], q.pointX, q.pointScale, q.shiftX);
    q.cornerY[i] = PointZoom(q.cornerY[i], q.pointY, q.pointScale, q.shiftY);
  }
  if (f.linked) {
    const double centreX = (q.cornerX[0] + q.cornerX[1] + q.cornerX[2] + q.cornerX[3]) / 4;
    const double centreY = (q.cornerY[0] + q.cornerY[1] + q.cornerY[2] + q.cornerY[3]) / 4;
    const int wx = WrapAmount(centreX, true), wy = WrapAmount(centreY, false);
    // One amount for all four corners keeps the shape whole when it wraps.
    for (int i = 0; i < 4; ++i) q.cornerX[i] += wx, q.cornerY[i] += wy;
    p.wrapOffsetX += wx, p.wrapOffsetY += wy;
  }
}

void PlaceAxisAligned(const Game_Picture& p, const PlacementFrame& f, Game_PicturePlacement& q) {
  const double x1e = NearX(f, q, p.partWidth, p.previousPartWidth);
  const double y1e = NearY(f, q, p.partHeight, p.previousPartHeight);
  q.x1 = static_cast<int>(x1e), q.y1 = static_cast<int>(y1e);
  // The far edge is measured from the near edge after truncation, so the drawn size does not
  // depend on the position's fraction: 10010.7 becomes 10010, and a part 32 wide ends at 10042 at
  // zoom 100.
  q.x2 = static_cast<int>(q.x1 + f.roundedZoomX * p.partWidth / 100);
  q.y2 = static_cast<int>(static_cast<float>(q.y1) + f.roundedZoomY * static_cast<float>(p.partHeight) / 100.0f);
  LowerRectangle(q);
  q.boxLeft = q.x1, q.boxRight = q.x2, q.boxTop = q.y1, q.boxBottom = q.y2;
}

// Turning pictures: the box centre they turn about.
void PlaceTurning(const Game_Picture& p, const PlacementFrame& f, Game_PicturePlacement& q) {
  const int R = q.framesLeft, D = q.framesTotal;
  // Takes off the anchor offset and adds half the drawn size, so the picture turns about its
  // middle whatever its anchor. With a centre anchor the two cancel out and the result is the
  // position.
  const auto centre = [](double pos, int size, double zoom, double fraction) {
    return pos - AnchorOffset(size, zoom, fraction) + size * zoom / 200;
  };
  q.cx = std::trunc(PictureInterp(centre(f.targetX, p.partWidth, q.zoomX.target, f.targetFractionX),
                                  centre(f.startX, p.previousPartWidth, q.zoomX.start, f.startFractionX), R, D)) -
         kRaise;
  q.cy = std::trunc(PictureInterp(centre(f.targetY, p.partHeight, q.zoomY.target, f.targetFractionY),
                                  centre(f.startY, p.previousPartHeight, q.zoomY.start, f.startFractionY), R, D)) -
         kRaise;
  // The box is that of the unturned picture; the angle does not enter it.
  const double x1e = NearX(f, q, p.partWidth, p.previousPartWidth) - kRaise;
  const double y1e = NearY(f, q, p.partHeight, p.previousPartHeight) - kRaise;
  q.boxLeft = x1e + q.shiftX, q.boxRight = x1e + f.roundedZoomX * p.partWidth / 100 + q.shiftX;
  q.boxTop = y1e + q.shiftY, q.boxBottom = y1e + f.roundedZoomY * p.partHeight / 100 + q.shiftY;
}

// Rectangles and centres: the map scroll and wrap, then the point zoom.
void ScrollAndPointZoom(Game_Picture& p, const PlacementFrame& f, Game_PicturePlacement& q) {
  if (f.linked) {
    // Turning pictures fill the centre and not the rectangle, so the wrap is judged from the
    // centre for them and from the near edge for the rest.
    const int wx = WrapAmount((q.kind == Game_PicturePlacement::Turning ? q.cx : q.x1) - f.scrollX, true);
    const int wy = WrapAmount((q.kind == Game_PicturePlacement::Turning ? q.cy : q.y1) - f.scrollY, false);
    for (int* v : {&q.x1, &q.x2}) *v += wx - f.scrollX;
    for (int* v : {&q.y1, &q.y2}) *v += wy - f.scrollY;
    q.cx += wx - f.scrollX, q.cy += wy - f.scrollY;
    p.wrapOffsetX += wx, p.wrapOffsetY += wy;
  }
  // The point zoom takes the scrolled and wrapped values, so its point is a place on the screen,
  // not on the map.
  q.x1 = static_cast<int>(PointZoom(q.x1, q.pointX, q.pointScale, q.shiftX));
  q.x2 = static_cast<int>(PointZoom(q.x2, q.pointX, q.pointScale, q.shiftX));
  q.y1 = static_cast<int>(PointZoom(q.y1, q.pointY, q.pointScale, q.shiftY));
  q.y2 = static_cast<int>(PointZoom(q.y2, q.pointY, q.pointScale, q.shiftY));
  q.cx = PointZoom(q.cx, q.pointX, q.pointScale, q.shiftX);
  q.cy = PointZoom(q.cy, q.pointY, q.pointScale, q.shiftY);
}

// The order decides: a window, string or four-corner picture keeps its kind however it is turned,
// and its angle is used by its own drawing or placing code. The angle chooses the kind for plain
// images alone.
Game_PicturePlacement::Kind PlacementKind(const Game_Picture& p, const Game_PicturePlacement& q) {
  if (p.isWindowPicture) return Game_PicturePlacement::Sized;
  if (p.isStringPicture) return Game_PicturePlacement::String;
  if (p.isFourCorner) return Game_PicturePlacement::FourCorner;
  return Turns(q) ? Game_PicturePlacement::Turning : Game_PicturePlacement::AxisAligned;
}

}  // namespace

Game_PicturePlacement PlacePicture(Game_Picture& p) {
  Game_PicturePlacement q;
  // The total is a divisor in every interpolation below, hence at least 1.
  q.framesTotal = std::max(1, p.moveFramesTotal);
  q.framesLeft = std::max(0, p.moveFramesLeft);
  // The effects change these copies. Adding them to the picture itself would pile them up frame
  // after frame.
  q.zoomX = p.zoomX, q.zoomY = p.zoomY, q.angle = p.angle, q.opacity = p.opacity;
  AddColourEffects(p, q);
  AddMotionEffects(p, q);
  const PlacementFrame f = MakePlacementFrame(p, q);
  // The Place functions add to the wrap offsets, so they start from 0 each frame.
  if (f.linked) p.wrapOffsetX = p.wrapOffsetY = 0;
  q.kind = PlacementKind(p, q);
  switch (q.kind) {
    // Strings and four corners return at once because they apply scroll, wrap and point zoom
    // themselves. Going on to ScrollAndPointZoom would count the wrap offsets twice.
    case Game_PicturePlacement::String: PlaceString(p, f, q); return q;
    case Game_PicturePlacement::FourCorner: PlaceFourCorner(p, f, q); return q;
    case Game_PicturePlacement::Sized: PlaceWindow(p, f, q); break;
    case Game_PicturePlacement::AxisAligned: PlaceAxisAligned(p, f, q); break;
    case Game_PicturePlacement::Turning: PlaceTurning(p, f, q); break;
  }
  ScrollAndPointZoom(p, f, q);
  return q;
}

namespace {

// Shapes, gradients and window frames inside the placed rectangle.
void DrawSized(const Game_Picture& p, const Game_PicturePlacement& q) {
  const int zf = PicturePixelZoom();
  // Placement stays in game pixels up to here; the pixel zoom is applied as the last step.
  const int x1 = q.x1 * zf, y1 = q.y1 * zf, x2 = q.x2 * zf, y2 = q.y2 * zf;
  const uint32_t white = GetScreenColorCode(255, 255, 255);
  const int filled = p.shapeFilled;
  switch (p.shapeKind) {
    case 0: DrawRectangleShape(x1, y1, x2, y2, white, filled); return;
    case 1: DrawLineShape(x1, y1, x2, y2, white, filled); return;
    case 2: DrawEllipseShape((x1 + x2) / 2, (y1 + y2) / 2, std::abs(x2 - x1) / 2, std::abs(y2 - y1) / 2, white, filled, 1); return;
    case 3:
      // The parameter says where the tip points: 1 down, 2 left, 3 right, 4 up. Other values draw
      // nothing.
      switch (p.shapeParameter) {
        case 1: DrawTriangleShape(x1, y1, x2, y1, (x1 + x2) / 2, y2, white, filled); break;
        case 2: DrawTriangleShape(x2, y1, x2, y2, x1, (y1 + y2) / 2, white, filled); break;
        case 3: DrawTriangleShape(x1, y1, x1, y2, x2, (y1 + y2) / 2, white, filled); break;
        case 4: DrawTriangleShape(x1, y2, x2, y2, (x1 + x2) / 2, y1, white, filled); break;
        default: break;
      }
      return;
    case 4:
    case 5: {
      // Six decimal digits hold the two colours, the first three for the start and the last three
      // for the end. Each digit is worth 29, and 9 is capped at 255: 900009 runs from (255, 0, 0)
      // to (0, 0, 255).
      int start[3], end[3];
      for (int i = 0; i < 3; ++i) {
        int divisor = 1;
        for (int k = 0; k < 5 - i; ++k) divisor *= 10;
        start[i] = std::min(255, std::max(0, p.shapeParameter / divisor % 10 * 29));
        end[i] = std::min(255, std::max(0, p.shapeParameter / (divisor / 1000) % 10 * 29));
      }
      const bool across = p.shapeKind == 4;
      const int from = across ? x1 : y1, to = across ? x2 : y2;
      // One strip for each game pixel, zf window pixels thick.
      const int n = std::abs(to - from) / zf;
      // Strips off the screen draw nothing: only the visible ones are drawn.
      const int screen = across ? RunSettings.WindowWidth : RunSettings.WindowHeight;
      // Strips before 0 are skipped: from = -10 with zf = 2 starts at strip 5. The index still
      // counts from the true edge, so the visible colours do not change.
      const int firstShown = from < 0 ? std::min(n, -from / zf) : 0;
      int at = from + firstShown * zf;
      for (int i = firstShown; i < n; ++i, at += zf) {
        if (at >= screen) {
          // Jumps to the end of the strips, where the closing rectangle below starts.
          at = from + n * zf;
          break;
        }
        // The loop body runs for i < n, so n is at least 1 and the division holds. From 255 to 0
        // over 100 strips, strip 50 gets 255 - 127 = 128. The 64-bit product keeps very long
        // gradients from overflowing.
        const auto level = [&](int c) { return static_cast<int>(start[c] - static_cast<int64_t>(i) * (start[c] - end[c]) / n); };
        const uint32_t colour = GetScreenColorCode(level(0), level(1), level(2));
        if (across)
          DrawRectangleShape(at, y1, at + zf, y2, colour, 1);
        else
          DrawRectangleShape(x1, at, x2, at + zf, colour, 1);
      }
      const uint32_t last = GetScreenColorCode(end[0], end[1], end[2]);
      if (across)
        DrawRectangleShape(at, y1, x2, y2, last, 1);
      else
        DrawRectangleShape(x1, at, x2, y2, last, 1);
      return;
    }
    default: break;
  }
  // A window frame is cut into nine parts, numbered row by row from the top left. With fewer there
  // is nothing to build it from.
  if (p.partHandles.size() < 9) return;
  const float f = static_cast<float>(zf);
  const int w = p.partWidth, h = p.partHeight;
  const auto part = [&](int i, double ax1, double ay1, double ax2, double ay2) {
    DrawGraphStretchedF(static_cast<float>(ax1) * f, static_cast<float>(ay1) * f, static_cast<float>(ax2) * f,
                        static_cast<float>(ay2) * f, p.partHandles[i], 1);
  };
  const int X1 = q.x1, Y1 = q.y1, X2 = q.x2, Y2 = q.y2;
  // Corners keep the part's own size at any window size; the sides and the middle take up the
  // rest.
  part(0, X1, Y1, X1 + w, Y1 + h);
  part(2, X2 - w, Y1, X2, Y1 + h);
  part(6, X1, Y2 - h, X1 + w, Y2);
  part(8, X2 - w, Y2 - h, X2, Y2);
  struct Area { int part, x1, y1, x2, y2; bool scrollX, scrollY; };
  const Area areas[5] = {{3, X1, Y1 + h, X1 + w, Y2 - h, false, true},
                         {5, X2 - w, Y1 + h, X2, Y2 - h, false, true},
                         {1, X1 + w, Y1, X2 - w, Y1 + h, true, false},
                         {4, X1 + w, Y1 + h, X2 - w, Y2 - h, true, true},
                         {7, X1 + w, Y2 - h, X2 - w, Y2, true, false}};
  const double angle = q.angle.Exact(q.framesLeft, q.framesTotal) / 1800 * kPi;
  for (const Area& a : areas) {
    if (!p.windowOption) {
      part(a.part, a.x1, a.y1, a.x2, a.y2);
      continue;
    }
    // A part of no size cannot tile.
    if (w <= 0 || h <= 0) continue;
    // An offset is set along the directions in which the area tiles. For a part 16 wide in a
    // window 100 wide it is (100 - 16) % 32 / 2 = 10.
    const int sx = a.scrollX ? ((X2 - w - X1) % (2 * w)) / 2 : 0;
    const int sy = a.scrollY ? ((Y2 - h - Y1) % (2 * h)) / 2 : 0;
    // The angle reaches the tiles of the middle part; the sides stay straight.
    FillRectWithTiledGraph(a.x1 * zf, a.y1 * zf, a.x2 * zf, a.y2 * zf, sx, sy, zf, a.part == 4 ? angle : 0.0,
                           p.partHandles[a.part], 1);
  }
}

void DrawImage(const Game_Picture& p, const Game_PicturePlacement& q, int graph) {
  const int zf = PicturePixelZoom();
  int drawn = graph;
  // The cut makes a temporary graph on each draw, which the last line of this function deletes.
  // The graph passed in stays with the picture.
  if (p.hasCut) drawn = DeriveGraphFromRect(p.cutX, p.cutY, p.cutWidth, p.cutHeight, graph);
  const float f = static_cast<float>(zf);
  const double zx = q.zoomX.Exact(q.framesLeft, q.framesTotal), zy = q.zoomY.Exact(q.framesLeft, q.framesTotal);
  // The factor is kPi / 1800, from tenths of a degree to radians.
  const double angle = q.angle.Exact(q.framesLeft, q.framesTotal) * 0.0017453292519444446;
  switch (q.kind) {
    case Game_PicturePlacement::FourCorner:
      // Corners are stored row by row, so the last two are swapped to go round the outline. In
      // stored order the sides would cross.
      DrawGraphQuadF(static_cast<float>(q.cornerX[0]) * f, static_cast<float>(q.cornerY[0]) * f,
                     static_cast<float>(q.cornerX[1]) * f, static_cast<float>(q.cornerY[1]) * f,
                     static_cast<float>(q.cornerX[3]) * f, static_cast<float>(q.cornerY[3]) * f,
                     static_cast<float>(q.cornerX[2]) * f, static_cast<float>(q.cornerY[2]) * f, drawn, 1);
      break;
    case Game_PicturePlacement::AxisAligned:
      DrawGraphStretched(q.x1 * zf, q.y1 * zf, q.x2 * zf, q.y2 * zf, drawn, 1);
      break;
    default:
      // Older data has one zoom for both axes when turning: the horizontal one unless its target
      // is 100, otherwise the vertical one. Zooms of 100 and 200 therefore draw at 200 both ways.
      if (Game_DataVersion < 230) {
        const Game_Tween<double>& zoom = q.zoomX.target != 100.0 ? q.zoomX : q.zoomY;
        const double one = zoom.Exact(q.framesLeft, q.framesTotal) * q.pointScale / 100;
        DrawGraphRotated(static_cast<float>(q.cx * zf), static_cast<float>(q.cy * zf), one * 0.01 * zf, angle, drawn, 1, 0, 0);
      } else {
        DrawGraphRotatedPivotFast(static_cast<int>(q.cx * zf), static_cast<int>(q.cy * zf), p.partWidth / 2, p.partHeight / 2,
                                  static_cast<float>(zx * 0.01 * zf * q.pointScale / 100),
                                  static_cast<float>(zy * 0.01 * zf * q.pointScale / 100), static_cast<float>(angle), drawn,
                                  1, 0, 0);
      }
      break;
  }
  if (drawn != graph) DeleteGraphHandle(drawn);
}

}  // namespace

void DrawPicture(Game_Picture& p, bool draw) {
  if (p.isErased || p.isHidden) return;
  if (p.moveFramesTotal < 1) p.moveFramesTotal = 1;
  if (p.eraseWhenMoved) FinishPictureShape(p);
  const Game_PicturePlacement q = PlacePicture(p);
  const bool image = !p.isStringPicture && !p.isWindowPicture;
  // Stored before the pattern, opacity and screen tests, so a picture that draws nothing this
  // frame still has up-to-date geometry.
  if (q.kind == Game_PicturePlacement::FourCorner) {
    p.drawnCornerX = {q.cornerX[0], q.cornerX[2], q.cornerX[1], q.cornerX[3]};
    p.drawnCornerY = {q.cornerY[0], q.cornerY[1], q.cornerY[2], q.cornerY[3]};
  } else {
    p.drawnLeft = q.boxLeft, p.drawnRight = q.boxRight, p.drawnTop = q.boxTop, p.drawnBottom = q.boxBottom;
  }
  int pattern = p.pattern;
  // A running pattern animation replaces the set pattern and is held at the last part.
  if (image && p.patternFramesPerStep > 0) pattern = std::min<int>(p.patternCurrent, static_cast<int>(p.partHandles.size()));
  // A pattern outside the parts draws nothing.
  if (image && (pattern < 1 || pattern > static_cast<int>(p.partHandles.size()))) return;
  const int O = q.opacity.At(q.framesLeft, q.framesTotal);
  if (O <= 0) return;
  if (image && q.kind == Game_PicturePlacement::AxisAligned) {
    const int zf = PicturePixelZoom();
    // The rectangle is in game pixels, so the window size is divided by the pixel zoom. min and
    // max are needed because a negative zoom can put the far edge first.
    if (std::min(q.x1, q.x2) > RunSettings.WindowWidth / zf || std::min(q.y1, q.y2) > RunSettings.WindowHeight / zf ||
        std::max(q.x1, q.x2) < 0 || std::max(q.y1, q.y2) < -10)
      return;
  }
  // Returns before any drawing state is touched, so there is nothing to set back.
  if (!draw) return;
  // Modes outside -1 to 1 leave the mask as the picture before set it.
  if (ScreenMaskList.maskScreenCreated && p.maskMode >= -1 && p.maskMode <= 1) SetMaskScreenUse(p.maskMode == 1 ? 1 : 0);
  if (p.textureFilter == 1) SetTextureFilterMode(0);
  const int blend = p.blendMode >= 0 && p.blendMode <= 4 ? kBlendTable[p.blendMode] : GraphicsBlend_Alpha;
  int opacity = O;
  // A picture that is erased at the end of its move fades from its target opacity to 0: target 200
  // with 5 of 10 frames left gives 100.
  if (p.eraseWhenMoved) opacity = static_cast<int>(static_cast<double>(q.opacity.target) * q.framesLeft / q.framesTotal);
  SetBlendModeAndParam(blend, opacity);
  p.drawnOpacity = opacity;
  int tone[3] = {255, 255, 255};
  if (p.pictureNumber < 0 && Game_DataVersion >= 306) {
    const int values[3] = {MapState.toneRed, MapState.toneGreen, MapState.toneBlue};
    // The map tone can darken here but not brighten: -55 gives 200, and positive values leave 255.
    for (int c = 0; c < 3; ++c) tone[c] = values[c] <= 0 ? 255 + values[c] : 255;
  }
  const int off[3] = {q.offR, q.offG, q.offB};
  int colour[3], bright[3];
  bool second = false;
  for (int c = 0; c < 3; ++c) {
    colour[c] = p.colour[c].At(q.framesLeft, q.framesTotal);
    bright[c] = std::min(255, 255 + colour[c] + off[c]) * tone[c] / 255;
    // Brightness cannot go above 255, so any positive colour sum needs a second pass. Both ends
    // are tested, which keeps that pass on for the whole move even while the current value is 0 or
    // less.
    second = second || p.colour[c].target + off[c] > 0 || p.colour[c].start + off[c] > 0;
  }
  SetBrightnessRGB(bright[0], bright[1], bright[2]);
  // Patterns count from 1, handles from 0.
  const int graph = image ? p.partHandles[static_cast<size_t>(pattern - 1)] : -1;
  for (int pass = 0; pass < 2; ++pass) {
    if (image)
      DrawImage(p, q, graph);
    else if (p.isWindowPicture)
      DrawSized(p, q);
    else
      RenderText(p.textContext, true, q.textScaleX, q.textScaleY, q.angle.Exact(q.framesLeft, q.framesTotal) * kPi / 1800);
    if (pass == 1 || !second) break;
    // The second pass lays the positive part over the first: a sum of 60 draws once at 255 and
    // again at 60. Negative channels are held at 0 and add nothing.
    SetBrightnessRGB(std::max(0, colour[0] + off[0]), std::max(0, colour[1] + off[1]), std::max(0, colour[2] + off[2]));
    SetBlendModeAndParam(2, opacity);
  }
  // Blend and brightness are global, so they go back to neutral or the next thing drawn would
  // inherit them.
  SetBlendModeAndParam(0, 255);
  SetBrightnessRGB(255, 255, 255);
  if (p.textureFilter == 1) SetTextureFilterMode(RunSettings.ScalingFilter);
}

void DrawPictureLayer(int layer) {
  // The ranges meet without gaps or overlaps, so each number belongs to exactly one layer.
  static const int64_t kFrom[4] = {INT64_MIN, -99999, 0, 100000}, kTo[4] = {-100000, -1, 99999, INT64_MAX};
  // The layer indexes the tables, so others must be turned away first.
  if (layer < -2 || layer > 1) return;
  const int64_t from = kFrom[layer + 2], to = kTo[layer + 2];
  // Drawn in list order, so later pictures cover earlier ones.
  for (Game_Picture& picture : PictureList.pictures)
    if (picture.pictureNumber >= from && picture.pictureNumber <= to) DrawPicture(picture, true);
  // The last picture may have left the mask on, and it must not reach what is drawn after this
  // layer.
  if (ScreenMaskList.maskScreenCreated) SetMaskScreenUse(0);
}
