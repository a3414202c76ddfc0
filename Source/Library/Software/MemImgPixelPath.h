#pragma once
// Pixel paths of the transforming draws: what one destination pixel becomes
// from the source pixel and blend-graph byte a geometry picked for it. The
// geometry asks MemImgPixelPathVisit once per draw for the path the draw
// state selects and runs its own loop over it; the per-pixel blend is the
// plain blit's. Unlike the plain blit, an alpha source always applies its
// alpha without transparency, and skips alpha 0 with it in every mode.
#include <cstdint>
#include <type_traits>

#include "Software/MemImgBlitBody.h"

// What every destination pixel taking one source pixel does.
enum class MemImgPixelOutcome { Skip, Opaque, Blend };

// Which kernels skip an alpha source's alpha-0 pixels under transparency.
// SkipInLowModes: copy, alpha, add and subtract, and inverse for 16-bit
// pixels; the others blend such a pixel by its alpha (multiply writes black).
enum class MemImgAlphaZero { SkipAlways, SkipInLowModes };

template <typename Format, MemImgKernel Kernel, bool Graph, bool Bright, MemImgBlitSource Kind, bool Trans,
          MemImgAlphaZero Zero = MemImgAlphaZero::SkipAlways>
struct MemImgPixelPath {
  static constexpr int DestinationBytes = sizeof(typename Format::Pixel);
  static constexpr bool UsesGraph = Graph;
  // Every pixel becomes the source pixel, whatever the destination held.
  static constexpr bool WritesSourceOnly =
      Kernel == MemImgKernel::Copy && !Graph && !Bright && Kind == MemImgBlitSource::Direct && !Trans;
  static constexpr bool SkipsAlphaZero =
      Zero == MemImgAlphaZero::SkipAlways || Kernel == MemImgKernel::Copy || Kernel == MemImgKernel::Alpha ||
      Kernel == MemImgKernel::Add || Kernel == MemImgKernel::Sub ||
      (Kernel == MemImgKernel::Inverse && std::is_same_v<Format, MemImgRGB565>);

  static constexpr int SourceBytes = MemImgBlitSourceBytes<Format, Kind>();
  // Source pixels gathered side by side give each destination pixel what
  // the plain blit gives it: the same pixel, skips and weights, in its
  // vector loops.
  static constexpr bool BlitsGatheredRows =
      !Graph && Kind != MemImgBlitSource::Palette &&
      (Kernel == MemImgKernel::Alpha || Kernel == MemImgKernel::Add || Kernel == MemImgKernel::Sub ||
       (Kernel == MemImgKernel::Copy && (Trans || Kind == MemImgBlitSource::Direct)));

  // Made once per source pixel the stepping reaches.
  static MemImgPixelOutcome Test(const uint8_t* source, const MemImgBlitValues& v) {
    if constexpr (Kind == MemImgBlitSource::DirectAlpha) {
      if constexpr (Trans) {
        const uint32_t a = source[MemImgBlitLayout<Format>::kAlphaByte];
        if (SkipsAlphaZero && a == 0) return MemImgPixelOutcome::Skip;
        if (a == 255) return MemImgPixelOutcome::Opaque;
      }
    } else if constexpr (Trans) {
      const uint32_t key = Kind == MemImgBlitSource::Palette ? *source : MemImgBlitLoad<Format>(source);
      if (key == v.transColor) return MemImgPixelOutcome::Skip;
    }
    return MemImgPixelOutcome::Blend;
  }

  // One destination pixel with the outcome of its source pixel, not Skip.
  static void Apply(uint8_t* destination, const uint8_t* source, const uint8_t* blendGraph,
                    MemImgPixelOutcome outcome, const MemImgBlitValues& v) {
    const uint32_t t = Graph ? v.ramp[*blendGraph] : 0;
    if constexpr (Kind == MemImgBlitSource::Palette) {
      const uint32_t colour = static_cast<const typename Format::Pixel*>(v.palette)[*source];
      MemImgBlitPixel<Format, Kernel, Graph, false, Bright>(destination, colour, t, 0, v);
    } else if constexpr (Kind == MemImgBlitSource::Direct) {
      MemImgBlitPixel<Format, Kernel, Graph, false, Bright>(destination, MemImgBlitLoad<Format>(source), t, 0, v);
    } else {
      const uint32_t colour = MemImgBlitLoad<Format>(source);
      if (Trans && outcome == MemImgPixelOutcome::Opaque) {
        MemImgBlitPixel<Format, Kernel, Graph, false, Bright>(destination, colour, t, 0, v);
      } else {
        const uint32_t a = source[MemImgBlitLayout<Format>::kAlphaByte];
        MemImgBlitPixel<Format, Kernel, Graph, true, Bright>(destination, colour, t, a, v);
      }
    }
  }
};

// The values of MemImgBlitValues that do not depend on geometry, from the
// draw state, the source and the blend graph (may be null); transparency
// counts only when the source's base uses its transparent colour.
MemImgBlitValues MemImgPixelPathValues(const MEMIMG* source, int transparency, const MEMIMG* blendGraph);

// Draws `count` source pixels gathered at `pixels` into the destination row
// at `destination` as the plain blit does, with the draw's values.
void MemImgPixelPathBlitGathered(const MemImgBlitValues& values, int32_t pixelFormat, const uint8_t* pixels,
                                 int32_t count, uint8_t* destination);

// True when the two images' pixel memory may share a byte: a draw reading
// from where it writes keeps its pixel order.
bool MemImgPixelPathImagesShareBytes(const MEMIMG* first, const MEMIMG* second);

// Turns run-time choices into template arguments.
template <typename F>
void MemImgPixelPathWithBool(bool value, F&& f) {
  if (value) f(std::true_type{});
  else f(std::false_type{});
}
template <MemImgKernel K>
using MemImgKernelConstant = std::integral_constant<MemImgKernel, K>;
template <typename F>
void MemImgPixelPathWithKernel(MemImgKernel kernel, F&& f) {
  switch (kernel) {
    case MemImgKernel::None: return;
    case MemImgKernel::Copy: f(MemImgKernelConstant<MemImgKernel::Copy>{}); return;
    case MemImgKernel::Alpha: f(MemImgKernelConstant<MemImgKernel::Alpha>{}); return;
    case MemImgKernel::Add: f(MemImgKernelConstant<MemImgKernel::Add>{}); return;
    case MemImgKernel::Sub: f(MemImgKernelConstant<MemImgKernel::Sub>{}); return;
    case MemImgKernel::Mul: f(MemImgKernelConstant<MemImgKernel::Mul>{}); return;
    case MemImgKernel::Inverse: f(MemImgKernelConstant<MemImgKernel::Inverse>{}); return;
    case MemImgKernel::MulOpacity: f(MemImgKernelConstant<MemImgKernel::MulOpacity>{}); return;
  }
}
template <MemImgBlitSource S>
using MemImgSourceConstant = std::integral_constant<MemImgBlitSource, S>;
template <typename F>
void MemImgPixelPathWithSource(MemImgBlitSource kind, F&& f) {
  switch (kind) {
    case MemImgBlitSource::Palette: f(MemImgSourceConstant<MemImgBlitSource::Palette>{}); return;
    case MemImgBlitSource::Direct: f(MemImgSourceConstant<MemImgBlitSource::Direct>{}); return;
    case MemImgBlitSource::DirectAlpha: f(MemImgSourceConstant<MemImgBlitSource::DirectAlpha>{}); return;
  }
}

template <typename Format, MemImgAlphaZero Zero, typename Visitor>
void MemImgPixelPathVisitFormat(const MemImgBlitValues& v, Visitor& visit) {
  const MemImgBlitSource kind = v.usePalette ? MemImgBlitSource::Palette
                                : v.useAlpha ? MemImgBlitSource::DirectAlpha
                                             : MemImgBlitSource::Direct;
  MemImgPixelPathWithKernel(MemImgBlitChooseKernel(v), [&](auto kernel) {
    MemImgPixelPathWithBool(v.blendGraph != nullptr, [&](auto graph) {
      MemImgPixelPathWithBool(!MemImgBrightIsOff(v.bright), [&](auto bright) {
        MemImgPixelPathWithSource(kind, [&](auto source) {
          MemImgPixelPathWithBool(v.transparency != 0, [&](auto trans) {
            visit(MemImgPixelPath<Format, decltype(kernel)::value, decltype(graph)::value,
                                  decltype(bright)::value, decltype(source)::value, decltype(trans)::value, Zero>{});
          });
        });
      });
    });
  });
}

// Calls visit(path) once with the path the draw selects for a source of this
// pixel format; calls nothing when the format, mode or parameter draws
// nothing. Every path instantiates the visitor: one loop each.
template <MemImgAlphaZero Zero = MemImgAlphaZero::SkipAlways, typename Visitor>
void MemImgPixelPathVisit(int32_t pixelFormat, const MemImgBlitValues& v, Visitor&& visit) {
  if (pixelFormat == MemImgFormatRGB565) MemImgPixelPathVisitFormat<MemImgRGB565, Zero>(v, visit);
  else if (pixelFormat == MemImgFormatXRGB8888) MemImgPixelPathVisitFormat<MemImgXRGB8888, Zero>(v, visit);
}
