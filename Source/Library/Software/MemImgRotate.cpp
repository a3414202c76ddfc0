/*
 * Draws a source image turned and scaled about a centre by walking the destination box and
 * stepping a matching source position in 14.18 fixed point. MemImgRotateSetUp supplies the sines
 * and the turned corners; these bound the box or, when mirroring is asked for, become a quad for
 * MemImgBlitQuad. Otherwise a Walk carries the start, steps and row tables into Run, which gathers
 * whole runs where the path allows it and goes pixel by pixel elsewhere. The row tables are static
 * and refilled by each unmirrored draw that gets that far, so two such draws must not run at once.
 */
#include "Software/MemImgRotate.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "Core/BaseFunc.h"
#include "Core/ScratchBuffer.h"
#include "Software/MemImgPixelPath.h"
#include "Software/MemImgShape.h"

namespace {

constexpr int32_t kOne = 0x40000;  // 14.18
constexpr float kOneFloat = 262144.0f;

// Toward zero; out of range or not a number gives INT32_MIN, as the
// processor's conversion does.
int32_t Truncate(float value) {
  return value >= -2147483648.0f && value < 2147483648.0f ? static_cast<int32_t>(value) : INT32_MIN;
}

// 32-bit integer arithmetic that wraps.
int32_t Add(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }
int32_t Sub(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)); }
int32_t Mul(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b)); }
// Whole pixels from -8192 to 8191 fit; 3 becomes 786432. Shifting as unsigned lets larger values
// wrap.
int32_t ToFixed(int32_t pixels) { return static_cast<int32_t>(static_cast<uint32_t>(pixels) << 18); }

// Source position of one destination pixel: a 32-bit turned distance over
// the scale, plus the source centre.
int32_t Inverse(int32_t turned, float scale, int32_t centre) {
  // A turned distance of 3.0 (786432) at scale 2 with the centre at 4.0 gives 1.5 + 4.0, that is
  // 5.5 or 1441792.
  return Add(Truncate(static_cast<float>(turned) / scale), centre);
}

// The walk of one draw over the clipped box.
struct Walk {
  int32_t cols, rows;
  uint32_t u, v;  // 14.18 source position of the box's top-left pixel
  // Steps per column, then per row. Negative steps are held modulo 2^32, so adding them still
  // moves the position backwards.
  uint32_t du, dv, duRow, dvRow;
  // The source size in 14.18. As positions are unsigned, -1 becomes 4294967295 and fails the same
  // comparison as a position past the far edge.
  uint32_t uLimit, vLimit;
  const uint8_t* const* sourceRows;
  // Stays null without a blend graph; only paths with UsesGraph read it.
  const uint8_t* const* graphRows;
  int32_t sourceBytes;
  uint8_t* destination;
  int32_t destinationPitch;
};

// Each row's runs of pixels inside the source, gathered and drawn by the
// plain blit's loops; false, having drawn nothing, without room for a row.
template <typename Path>
bool RunGathered(const Walk& w, const MemImgBlitValues& values, int32_t pixelFormat) {
  constexpr int bytes = Path::SourceBytes;
  ScratchBuffer<uint8_t, 4096> gathered(static_cast<size_t>(w.cols) * bytes, __FILE__, __LINE__);
  if (!gathered.data()) return false;
  uint8_t* destinationRow = w.destination;
  uint32_t rowU = w.u, rowV = w.v;
  for (int32_t r = 0; r < w.rows; ++r) {
    uint32_t u = rowU, v = rowV;
    // The inner loops advance c: the first skips pixels outside the source, the second gathers
    // those inside, so each pass uses up at least one column.
    for (int32_t c = 0; c < w.cols;) {
      while (c < w.cols && !(u < w.uLimit && v < w.vLimit)) {
        u += w.du;
        v += w.dv;
        ++c;
      }
      const int32_t first = c;
      uint8_t* out = gathered.data();
      while (c < w.cols && u < w.uLimit && v < w.vLimit) {
        std::memcpy(out, w.sourceRows[v >> 18] + (u >> 18) * bytes, bytes);
        out += bytes;
        u += w.du;
        v += w.dv;
        ++c;
      }
      // A row that ends outside the source finishes with an empty run, which is not drawn.
      if (c > first)
        MemImgPixelPathBlitGathered(values, pixelFormat, gathered.data(), c - first,
                                    destinationRow + first * Path::DestinationBytes);
    }
    // Each row starts from the previous row's start, not from where its last column left u and v.
    rowU += w.duRow;
    rowV += w.dvRow;
    destinationRow += w.destinationPitch;
  }
  return true;
}

template <typename Path>
void Run(const Walk& w, const MemImgBlitValues& values, int32_t pixelFormat, bool shared) {
  // Gathering reads a whole run before writing any of it. With shared memory the pixel loop must
  // run instead, since there a later read may see an earlier write. A false result has drawn
  // nothing, so the loop below can start from the first row.
  if constexpr (Path::BlitsGatheredRows)
    if (!shared && RunGathered<Path>(w, values, pixelFormat)) return;
  uint8_t* destinationRow = w.destination;
  uint32_t rowU = w.u, rowV = w.v;
  for (int32_t r = 0; r < w.rows; ++r) {
    uint8_t* destination = destinationRow;
    uint32_t u = rowU, v = rowV;
    for (int32_t c = 0; c < w.cols; ++c) {
      if (u < w.uLimit && v < w.vLimit) {
        const uint32_t column = u >> 18, row = v >> 18;
        const uint8_t* source = w.sourceRows[row] + column * w.sourceBytes;
        // The graph holds one byte per pixel, so the column is its byte offset, unlike the source,
        // whose column is scaled by sourceBytes.
        const uint8_t* graph = Path::UsesGraph ? w.graphRows[row] + column : nullptr;
        const MemImgPixelOutcome outcome = Path::Test(source, values);
        if (outcome != MemImgPixelOutcome::Skip) Path::Apply(destination, source, graph, outcome, values);
      }
      u += w.du;
      v += w.dv;
      destination += Path::DestinationBytes;
    }
    rowU += w.duRow;
    rowV += w.dvRow;
    destinationRow += w.destinationPitch;
  }
}

// The row tables, shared by every draw: at least 4096 rows, grown for taller
// images.
const uint8_t* const* FillRows(std::vector<const uint8_t*>& table, const MEMIMG* image) {
  const size_t rows = static_cast<size_t>(image->Height);
  // The table only grows. Resizing may move it, so the pointer returned here holds only until a
  // later call enlarges the same table.
  if (table.size() < rows) table.resize(rows);
  const int32_t pitch = image->Base->Pitch;
  for (size_t r = 0; r < rows; ++r) table[r] = image->Pixels + static_cast<int32_t>(r) * pitch;
  return table.data();
}

}  // namespace

MemImgRotateSetup MemImgRotateSetUp(const MEMIMG* source, int32_t centreX, int32_t centreY, float angle,
                                    float scaleX, float scaleY) {
  MemImgRotateSetup s{};
  float sine, cosine;
  // The sine and cosine of -angle lead from the destination back to the source; those of +angle,
  // taken below, place the corners.
  BaseFunc_SinCosF(-angle, &sine, &cosine);
  s.Sn = Truncate(sine * kOneFloat);
  s.Cn = Truncate(cosine * kOneFloat);
  BaseFunc_SinCosF(angle, &sine, &cosine);
  s.S = Truncate(sine * kOneFloat);
  s.C = Truncate(cosine * kOneFloat);

  // Half the scaled size in pixels; multiplied by a 14.18 sine or cosine it gives a 14.18 offset.
  // At angle 0 and scale 1, a 100 x 50 source centred on (200, 100) has corners (150, 75), (150,
  // 125), (250, 125) and (250, 75).
  const float hw = static_cast<float>(source->Width) * scaleX * 0.5f;
  const float hh = static_cast<float>(source->Height) * scaleY * 0.5f;
  const float c = static_cast<float>(s.C), si = static_cast<float>(s.S);
  const int32_t cx = ToFixed(centreX), cy = ToFixed(centreY);
  // Top-left, bottom-left, bottom-right, top-right.
  s.X[0] = Sub(cx, Truncate(c * hw - si * hh));
  s.Y[0] = Sub(cy, Truncate(c * hh + si * hw));
  s.X[1] = Sub(cx, Truncate(si * hh + c * hw));
  s.Y[1] = Add(cy, Truncate(c * hh - si * hw));
  s.X[2] = Add(cx, Truncate(c * hw - si * hh));
  s.Y[2] = Add(cy, Truncate(c * hh + si * hw));
  s.X[3] = Add(cx, Truncate(c * hw + si * hh));
  s.Y[3] = Add(cy, Truncate(si * hw - c * hh));
  return s;
}

void MemImgRotateMirrorCorners(const MemImgRotateSetup& setup, int32_t mirrorX, int32_t mirrorY,
                               MemImgQuadCorner* corners) {
  // Indices into top-left, bottom-left, bottom-right, top-right for the
  // quad's top-left, top-right, bottom-left, bottom-right.
  static constexpr int kOrder[3][4] = {{3, 0, 2, 1}, {1, 2, 0, 3}, {2, 1, 3, 0}};
  // Row 0 mirrors left to right, row 1 top to bottom, row 2 both. In row 0 the source's top-left
  // goes to index 3, the turned top-right corner. Without any mirror row 0 would still be chosen,
  // so the caller must ask for at least one.
  const int* order = kOrder[mirrorY == 0 ? 0 : mirrorX == 0 ? 1 : 2];
  for (int i = 0; i < 4; ++i) corners[i] = {setup.X[order[i]] / kOne, setup.Y[order[i]] / kOne};
}

// Returns 0 on every path, so the result does not tell whether anything was drawn.
int MemImgBlitRotate(MEMIMG* destination, const MEMIMG* source, int32_t centreX, int32_t centreY, float angle,
                     float scaleX, float scaleY, int32_t transparency, int32_t mirrorX, int32_t mirrorY,
                     const MEMIMG* blendGraph) {
  const MemImgBase* base = source->Base;
  const MemImgBase* destinationBase = destination->Base;
  if (base->PixelFormat != destinationBase->PixelFormat || destinationBase->UsePalette == 1 ||
      destinationBase->UseAlpha == 1)
    return 0;
  if (!base->UseTransColor) transparency = 0;

  const MemImgRotateSetup s = MemImgRotateSetUp(source, centreX, centreY, angle, scaleX, scaleY);
  // The walk below has no mirrored form, so these draws leave here as two textured triangles.
  if (mirrorX != 0 || mirrorY != 0) {
    MemImgQuadCorner corners[4];
    MemImgRotateMirrorCorners(s, mirrorX, mirrorY, corners);
    MemImgBlitQuad(destination, source, corners, transparency, blendGraph);
    return 0;
  }

  // An empty source would leave the bound test open; a blend graph smaller
  // than the source would be read outside its rows.
  if (source->Width <= 0 || source->Height <= 0) return 0;
  if (blendGraph && (blendGraph->Width < source->Width || blendGraph->Height < source->Height)) return 0;

  // The margins make up for the division dropping fractions. Box pixels that map outside the
  // source are rejected during the walk.
  GraphicsRect box{*std::min_element(s.X, s.X + 4) / kOne - 2, *std::min_element(s.Y, s.Y + 4) / kOne - 2,
                   *std::max_element(s.X, s.X + 4) / kOne + 4, *std::max_element(s.Y, s.Y + 4) / kOne + 4};
  GraphicsRect area;
  if (MemImgShapeArea(destination, &area) != 0) return 0;
  Graphics_ClipRect(&box, &area);
  // Also keeps w.rows from being zero, which the row steps below divide by.
  if (box.left == box.right || box.top == box.bottom) return 0;

  Walk w{};
  w.cols = box.right - box.left;
  w.rows = box.bottom - box.top;
  // Distances from the centre in whole pixels; multiplied by the 14.18 sines they stay in 14.18.
  const int32_t dxl = Sub(box.left, centreX), dyt = Sub(box.top, centreY), dyb = Sub(box.bottom, centreY);
  // Halved before conversion, so an odd width of 5 has its centre at 2.0, not 2.5.
  const int32_t hwc = ToFixed(source->Width >> 1), hhc = ToFixed(source->Height >> 1);
  // Source positions are worked out in full only for the box's left edge, at its top and just
  // below its last row.
  const int32_t uT = Inverse(Sub(Mul(dxl, s.Cn), Mul(dyt, s.Sn)), scaleX, hwc);
  const int32_t vT = Inverse(Add(Mul(dyt, s.Cn), Mul(dxl, s.Sn)), scaleY, hhc);
  const int32_t uB = Inverse(Sub(Mul(dxl, s.Cn), Mul(dyb, s.Sn)), scaleX, hwc);
  const int32_t vB = Inverse(Add(Mul(dyb, s.Cn), Mul(dxl, s.Sn)), scaleY, hhc);
  w.u = static_cast<uint32_t>(uT);
  w.v = static_cast<uint32_t>(vT);
  // Divided while still signed, so a backward step keeps its sign. A difference of 1000 over 3
  // rows steps by 333, and the dropped remainder stays below one unit per row.
  w.duRow = static_cast<uint32_t>(Sub(uB, uT) / w.rows);
  w.dvRow = static_cast<uint32_t>(Sub(vB, vT) / w.rows);
  // At angle 0 and scale 2 this is 131072, half a source pixel per column, so each source column
  // covers about two destination columns.
  w.du = static_cast<uint32_t>(Truncate(static_cast<float>(s.C) / scaleX));
  w.dv = static_cast<uint32_t>(Truncate(static_cast<float>(s.Sn) / scaleY));
  w.uLimit = static_cast<uint32_t>(source->Width) << 18;
  w.vLimit = static_cast<uint32_t>(source->Height) << 18;

  // Two tables, because one draw needs the source's rows and the graph's rows at the same time.
  static std::vector<const uint8_t*> sourceRows(4096), graphRows(4096);
  w.sourceRows = FillRows(sourceRows, source);
  if (blendGraph) w.graphRows = FillRows(graphRows, blendGraph);
  w.sourceBytes = MemImgBytesPerPixel(source);
  w.destination = MemImgPixelAddress(destination, box.left, box.top);
  w.destinationPitch = destinationBase->Pitch;

  const MemImgBlitValues values = MemImgPixelPathValues(source, transparency, blendGraph);
  const bool shared = MemImgPixelPathImagesShareBytes(source, destination);
  // The formats were found equal at the start, so the source's format also describes the
  // destination pixels that the path writes.
  MemImgPixelPathVisit<MemImgAlphaZero::SkipInLowModes>(base->PixelFormat, values, [&](auto path) {
    Run<decltype(path)>(w, values, base->PixelFormat, shared);
  });
  return 0;
}
