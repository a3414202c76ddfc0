/*
 * Runs one filter or blend over a rectangle of a graph and puts the result in a graph or on the
 * screen. The variadic entries hand their arguments to ImageFilter_Dispatch, which clips the
 * rectangles, reads the kind's parameters into one ImageFilterParams and runs the kind's routine
 * once per pass. The calls for a pass share one ImageFilterInfo, whose source and dest name the
 * pass's graphs only while its routine runs. A software routine gets its pixels from
 * ImageFilter_PrepareWorkImages and must end a successful preparation with ImageFilter_WriteBack,
 * which stores the output and releases the work images.
 */
#include "Graphics/ImageFilter.h"

#include <algorithm>
#include <cstring>

#include "Core/BaseFunc.h"
#include "Graphics/Camera.h"
#include "Graphics/Graphics.h"
#include "Graphics/GraphicsCapture.h"
#include "Graphics/GraphicsDraw.h"
#include "Graphics/GraphicsDrawState.h"
#include "Graphics/GraphicsHandle.h"
#include "Graphics/GraphicsLoad.h"
#include "Graphics/GraphicsTiledFill.h"
#include "Graphics/ImageFilterBlend.h"
#include "Graphics/ImageFilterColour.h"
#include "Graphics/ImageFilterPlatform.h"
#include "Graphics/ImageFilterSoftware.h"
#include "Movie/Movie.h"
#include "Software/MemImg.h"

namespace {

// Cells hold -1 for no handle, since 0 could pass for one. The gamma starts at a value far from
// any real setting, so a comparison with a requested gamma does not match by chance.
constexpr ImageFilterShaderCache EmptyCache() {
  ImageFilterShaderCache cache{};
  for (int32_t& cell : cache.shaders) cell = -1;
  cache.gammaGraph = -1;
  cache.gammaGraphGamma = -10000000.0f;
  for (int32_t& cell : cache.unused) cell = -1;
  return cache;
}

// Stands in for a graph handle and has no graph entry, so it is compared before a handle is looked
// up.
constexpr int kScreen = -2;

// A graph colour code split into a float colour with the given alpha level.
void FloatColour(int code, int alpha, float out[4]) {
  // Level 255 becomes 1.0 and 128 about 0.502. The alpha is not clamped, so a level outside 0 to
  // 255 gives a value outside 0 to 1.
  int r = 0, g = 0, b = 0;
  SplitScreenColorCode(static_cast<uint32_t>(code), &r, &g, &b);
  out[0] = static_cast<float>(r) / 255.0f;
  out[1] = static_cast<float>(g) / 255.0f;
  out[2] = static_cast<float>(b) / 255.0f;
  out[3] = static_cast<float>(alpha) / 255.0f;
}

// Blue takes the lowest byte: (1, 2, 3, 4) gives 0x04030201. The masks keep a value from spilling
// into its neighbour, so 256 wraps to 0 and -1 becomes 255.
uint32_t PackedColour(int b, int g, int r, int a) {
  return static_cast<uint32_t>(b & 0xFF) | static_cast<uint32_t>(g & 0xFF) << 8 |
         static_cast<uint32_t>(r & 0xFF) << 16 | static_cast<uint32_t>(a & 0xFF) << 24;
}

// Rounds the request up to 2, 4 or 8: 3 gives 4, 5 gives 8, and 0 or a negative value gives 2. The
// result is never 0, so the dispatcher can divide by it.
int DownScaleFactor(int value) { return value <= 2 ? 2 : value <= 4 ? 4 : 8; }

// Takes the list by reference so that the caller's position moves on. The argument must have been
// passed as an int; a floating-point one would arrive as a double and be misread.
float Float(va_list& args) { return static_cast<float>(va_arg(args, int)); }

// The filter form's parameters of one kind, as its routine takes them.
// -1 when the kind's graphs are refused.
int ReadFilterParams(int kind, int sourceWidth, int sourceHeight, va_list& args, ImageFilterParams& p) {
  // Kinds 21 to 28 fold onto 3 to 10, so a premultiplied kind reads the same parameters as its
  // plain one. The reads below must keep the callers' argument order, because a variadic list
  // carries neither types nor count.
  const int base = kind >= ImageFilterKind_BrightClip_PMA ? kind - 18 : kind;
  switch (base) {
    case ImageFilterKind_Mono:
      // A level of 255 becomes 100 and -255 becomes -100. The two reads stand in separate
      // statements because their order matters.
      p.mono.cb = Float(args) * 100.0f / 255.0f;
      p.mono.cr = Float(args) * 100.0f / 255.0f;
      break;
    case ImageFilterKind_Gauss:
      p.gauss.pixelWidth = va_arg(args, int);
      // The argument is in hundredths: 150 gives 1.5.
      p.gauss.parameter = Float(args) / 100.0f;
      break;
    case ImageFilterKind_DownScale: va_arg(args, int); break;  // taken by the fit already
    case ImageFilterKind_BrightClip: {
      p.brightClip.compareType = va_arg(args, int);
      p.brightClip.threshold = Float(args);
      p.brightClip.fillFlag = va_arg(args, int);
      // Both values are read even without a fill, though then they are dropped and fillColour
      // keeps the zeros set by the dispatcher. Declarators are evaluated left to right, so the
      // colour is read before its alpha.
      const int colour = va_arg(args, int), alpha = va_arg(args, int);
      if (p.brightClip.fillFlag) FloatColour(colour, alpha, p.brightClip.fillColour);
      break;
    }
    case ImageFilterKind_BrightnessScale:
      p.brightnessScale.minimum = va_arg(args, int);
      p.brightnessScale.maximum = va_arg(args, int);
      break;
    case ImageFilterKind_Hsb:
      p.hsb.hueType = va_arg(args, int);
      // The hue passes through unscaled, while saturation and brightness go from a scale of 255 to
      // one of 100.
      p.hsb.hue = Float(args);
      p.hsb.saturation = Float(args) * 100.0f / 255.0f;
      p.hsb.bright = Float(args) * 100.0f / 255.0f;
      break;
    case ImageFilterKind_Level:
      p.level.min = Float(args);
      p.level.max = Float(args);
      // Only the gamma is in hundredths; the four limits are taken as they come.
      p.level.gamma = Float(args) / 100.0f;
      p.level.afterMin = Float(args);
      p.level.afterMax = Float(args);
      break;
    case ImageFilterKind_TwoColor: {
      p.twoColor.threshold = Float(args);
      const int low = va_arg(args, int), lowAlpha = va_arg(args, int);
      const int high = va_arg(args, int), highAlpha = va_arg(args, int);
      FloatColour(low, lowAlpha, p.twoColor.low);
      FloatColour(high, highAlpha, p.twoColor.high);
      break;
    }
    case ImageFilterKind_GradientMap:
      p.gradientMap.mapGraph = va_arg(args, int);
      p.gradientMap.reverse = va_arg(args, int);
      break;
    case ImageFilterKind_Replacement: {
      int v[8];
      // The caller gives R, G, B, A of the target and then of the replacement, while PackedColour
      // takes blue first, hence the swapped indices. A target of 255, 0, 0, 255 becomes
      // 0xFFFF0000.
      for (int& value : v) value = va_arg(args, int);
      p.replacement.target = PackedColour(v[2], v[1], v[0], v[3]);
      p.replacement.replacement = PackedColour(v[6], v[5], v[4], v[7]);
      break;
    }
    case ImageFilterKind_YUVToRGB:
    // The zeroed record would otherwise name handle 0 as the chroma graph; these kinds share a
    // routine with the two that pass one.
    case ImageFilterKind_YUVToRGBAlpha: p.yuv.chromaGraph = -1; break;
    case ImageFilterKind_YUVToRGBWithChroma:
    case ImageFilterKind_YUVToRGBWithChromaAlpha: {
      p.yuv.chromaGraph = va_arg(args, int);
      int w = 0, h = 0;
      if (!Graphics_Image_GetGraphEntry(p.yuv.chromaGraph, 0) || GetGraphSizeInfo(p.yuv.chromaGraph, &w, &h) != 0)
        return -1;
      // Each axis may be whole, half or quarter size independently of the other, with halves and
      // quarters rounded down. A source 1920 wide accepts 1920, 960 or 480. The comparison is with
      // the whole source graph, not the clipped rectangle.
      const auto fits = [](int size, int whole) { return size == whole || size == whole / 2 || size == whole / 4; };
      if (!fits(w, sourceWidth) || !fits(h, sourceHeight)) return -1;
      break;
    }
    case ImageFilterKind_Bicubic:
    case ImageFilterKind_Lanczos3:
      p.resample.width = va_arg(args, int);
      p.resample.height = va_arg(args, int);
      break;
    case ImageFilterKind_SSAO:
      p.ssao.depthGraph = va_arg(args, int);
      // A float passed through an ellipsis is promoted to double, so it has to be read as one. The
      // colour code between these values and the power is an int.
      for (float& value : p.ssao.values) value = static_cast<float>(va_arg(args, double));
      p.ssao.colourCode = va_arg(args, int);
      p.ssao.power = static_cast<float>(va_arg(args, double));
      p.ssao.mixGraph = p.ssao.depthGraph;
      break;
    case ImageFilterKind_FloatColorScale:
      for (float& value : p.floatColorScale.values) value = static_cast<float>(va_arg(args, double));
      break;
    default: break;  // no parameters, or no software form to take them
  }
  return 0;
}

// A premultiplied kind runs the routine of its plain kind with the pma flag set, so 21 reaches the
// BrightClip case. The cases cover 0 to 20 and the dispatcher refuses kinds outside 0 to 28, so
// its calls do not reach the default.
int RunFilterRoutine(ImageFilterInfo* info, const ImageFilterParams& p) {
  const int pma = info->kind >= ImageFilterKind_BrightClip_PMA;
  switch (pma ? info->kind - 18 : info->kind) {
    case ImageFilterKind_Mono: return ImageFilter_Mono(info, p.mono.cb, p.mono.cr);
    case ImageFilterKind_Gauss: return ImageFilter_Gauss(info, p.gauss.pixelWidth, p.gauss.parameter);
    case ImageFilterKind_DownScale: return ImageFilter_DownScale(info, info->reduction);
    case ImageFilterKind_BrightClip:
      return ImageFilter_BrightClip(info, p.brightClip.compareType, p.brightClip.threshold, p.brightClip.fillFlag,
                                    p.brightClip.fillColour, pma);
    case ImageFilterKind_BrightnessScale:
      return ImageFilter_BrightnessScale(info, p.brightnessScale.minimum, p.brightnessScale.maximum, pma);
    case ImageFilterKind_Hsb:
      return ImageFilter_Hsb(info, p.hsb.hueType, p.hsb.hue, p.hsb.saturation, p.hsb.bright, pma);
    case ImageFilterKind_Invert: return ImageFilter_Invert(info, pma);
    case ImageFilterKind_Level:
      return ImageFilter_Level(info, p.level.min, p.level.max, p.level.gamma, p.level.afterMin, p.level.afterMax,
                               pma);
    case ImageFilterKind_TwoColor:
      return ImageFilter_TwoColor(info, p.twoColor.threshold, p.twoColor.low, p.twoColor.high, pma);
    case ImageFilterKind_GradientMap:
      return ImageFilter_GradientMap(info, p.gradientMap.mapGraph, p.gradientMap.reverse, pma);
    case ImageFilterKind_Replacement:
      return ImageFilter_Replacement(info, p.replacement.target, p.replacement.replacement, pma);
    case ImageFilterKind_PremultipliedAlpha: return ImageFilter_PremultipliedAlpha(info);
    case ImageFilterKind_InterpolatedAlpha: return ImageFilter_InterpolatedAlpha(info);
    case ImageFilterKind_YUVToRGB:
    case ImageFilterKind_YUVToRGBWithChroma:
    case ImageFilterKind_YUVToRGBAlpha:
    case ImageFilterKind_YUVToRGBWithChromaAlpha: return ImageFilter_YUVToRGB(info, p.yuv.chromaGraph);
    case ImageFilterKind_Bicubic: return ImageFilter_Bicubic(info, p.resample.width, p.resample.height);
    case ImageFilterKind_Lanczos3: return ImageFilter_Lanczos3(info, p.resample.width, p.resample.height);
    case ImageFilterKind_SSAO:
      return ImageFilter_SSAO(info, p.ssao.depthGraph, p.ssao.values, p.ssao.colourCode, p.ssao.power,
                              p.ssao.mixGraph);
    case ImageFilterKind_FloatColorScale: return ImageFilter_FloatColorScale(info, p.floatColorScale.values);
    default: return 0;
  }
}

// Kinds 1 and 18 are the channel mix, the one blend with parameters of its own. The others share
// one routine that finds its kind in info.
int RunBlendRoutine(ImageFilterInfo* info, const ImageFilterParams& p) {
  const int pma = info->kind >= ImageBlendKind_PMA;
  if (info->kind == ImageBlendKind_RGBAMix || info->kind == ImageBlendKind_RGBAMix + ImageBlendKind_PMA)
    return ImageFilter_RGBAMix(info, p.rgbaMix.select[0], p.rgbaMix.select[1], p.rgbaMix.select[2],
                               p.rgbaMix.select[3], pma);
  return ImageFilter_Blend(info, pma);
}

// The software image of a graph that keeps palette indices; null for others.
const MemImgBase* PaletteImage(const GraphHandleEntry* entry) {
  // The tests go from the outside in, so a null entry, which ImageFilter_ReadGraphRect has for the
  // screen, simply gives null.
  if (!entry || !entry->source || entry->source->format.usesTextures || !entry->memImg.Base) return nullptr;
  return entry->memImg.Base->UsePalette ? entry->memImg.Base : nullptr;
}

// A palette image's view names no colours: they are the image's own.
void TakePalette(const MemImgBase* base, BASEIMAGE& view) {
  // Copies 256 entries whatever the image uses, so the palette must hold that many.
  for (int i = 0; i < 256; ++i) {
    uint32_t rgb;
    if (base->PixelFormat == MemImgFormatRGB565) {
      const uint32_t c = static_cast<const uint16_t*>(base->Palette)[i];
      // Widens 5 and 6 bit channels so that their maximum becomes 255. For 0x8410 the channels 16,
      // 32 and 16 become 131, 129 and 131.
      rgb = ((c >> 11) * 255 / 31) << 16 | ((c >> 5 & 63) * 255 / 63) << 8 | (c & 31) * 255 / 31;
    } else {
      rgb = static_cast<const uint32_t*>(base->Palette)[i];
    }
    // The low byte is blue, so the entry is stored as B, G, R, A. Alpha is forced to 255, which
    // makes palette pixels opaque whatever the top byte of a 32-bit entry holds.
    view.Format.Palette[i] = {static_cast<uint8_t>(rgb), static_cast<uint8_t>(rgb >> 8),
                              static_cast<uint8_t>(rgb >> 16), 255};
  }
}

// A graph handle whose pending load is done, with its size; null otherwise.
GraphHandleEntry* Graph(int handle, int* width, int* height) {
  // The sizes are left untouched when there is no entry, so a caller must test the result before
  // using them.
  GraphHandleEntry* entry = Graphics_Image_GetGraphEntry(handle, 0);
  if (entry) {
    *width = entry->width;
    *height = entry->height;
  }
  return entry;
}

// A graph showing a movie is read at the frame now due.
void UpdateMovieFrame(const GraphHandleEntry* entry) {
  // A negative handle means no movie. The update has to come before the pixels are read, or the
  // filter would work on an older frame.
  if (entry->source && entry->source->movieHandle >= 0) Movie_UpdateFrame(entry->source->movieHandle, 0);
}

}  // namespace

// The initializer is a constant expression, so the cells are set before other files' dynamic
// initializers run.
ImageFilterShaderCache ImageFilter_ShaderCache = EmptyCache();

int ImageFilter_ResetShaderCache() {
  // All bits set makes a 32-bit integer cell -1, as in EmptyCache. A floating-point cell becomes a
  // NaN instead, which compares unequal to every number.
  BaseFunc_MemFill(&ImageFilter_ShaderCache, 0xFF, sizeof ImageFilter_ShaderCache);
  return 0;
}

// Returns -1 for a refused call or an abandoned pass, and 0 also when clipping leaves nothing to
// draw. The kind is a blend or a filter number depending on blendForm, and each has its own range
// check.
int ImageFilter_Dispatch(int blendForm, int source, int blendGraph, int dest, int blendRatio, int kind, int x1,
                         int y1, int x2, int y2, int blendX, int blendY, int b1, int b2, int b3, int b4, int destX,
                         int destY, va_list args) {
  int sourceWidth = 0, sourceHeight = 0, destWidth = 0, destHeight = 0;
  GraphHandleEntry* sourceEntry = Graph(source, &sourceWidth, &sourceHeight);
  if (!sourceEntry) return -1;
  UpdateMovieFrame(sourceEntry);
  GraphHandleEntry* destEntry = nullptr;
  if (dest == kScreen) {
    GetMainScreenSizeSetting(&destWidth, &destHeight);
  } else if (!(destEntry = Graph(dest, &destWidth, &destHeight)) || PaletteImage(destEntry)) {
    // A palette image cannot hold the colours a filter makes.
    return -1;
  }
  // A rectangle that is empty or reversed as given is an error. The same test after clipping
  // returns 0, because a rectangle lying outside is a valid call with no work.
  if (x2 <= x1 || y2 <= y1) return -1;
  GraphHandleEntry* blendEntry = nullptr;
  if (blendForm) {
    int w, h;
    if (!(blendEntry = Graph(blendGraph, &w, &h))) return -1;
    if (kind < 0 || kind > ImageBlendKind_Last) return -1;
    UpdateMovieFrame(blendEntry);
  } else if (kind < 0 || kind > ImageFilterKind_Last) {
    return -1;
  }
  // Out-of-range ratios are clamped rather than refused: 300 gives 1.0 and -5 gives 0.
  const float ratio = static_cast<float>(std::clamp(blendRatio, 0, 255)) / 255.0f;

  // A start before 0 moves the destination on; a destination before 0 the start.
  const auto clipStart = [](int& start, int& destStart, int& blendStart) {
    // Source, destination and blend positions must move together to stay aligned. With start -10,
    // destination -30 and blend 0, the first step gives 0, -20 and 10, the second 20, 0 and 30.
    // The source test comes first because it can lift a negative destination.
    if (start < 0) {
      destStart -= start;
      blendStart -= start;
      start = 0;
    }
    if (destStart < 0) {
      blendStart -= destStart;
      start -= destStart;
      destStart = 0;
    }
  };
  clipStart(x1, destX, blendX);
  clipStart(y1, destY, blendY);
  if (x2 <= x1 || y2 <= y1) return 0;
  x2 = std::min(x2, sourceWidth);
  y2 = std::min(y2, sourceHeight);
  if (x1 >= sourceWidth || y1 >= sourceHeight || x2 <= 0 || y2 <= 0 || destX >= destWidth || destY >= destHeight)
    return 0;
  int w = x2 - x1, h = y2 - y1;
  if (w <= 0 || h <= 0) return 0;

  ImageFilterParams params;
  // Only the group of the requested kind is filled in, so the rest must read as zero.
  std::memset(&params, 0, sizeof params);
  int factor = 1;
  va_list kindArgs;
  // The parameters are read from a local copy. Where va_list is an array type, a parameter such as
  // args has decayed to a pointer and could not bind to the va_list reference of ReadFilterParams.
  va_copy(kindArgs, args);
  if (!blendForm && kind == ImageFilterKind_DownScale) {
    // The destination fit needs the factor before the parameters are read. Reading it from a
    // second copy leaves kindArgs at the first parameter.
    va_list peek;
    va_copy(peek, args);
    factor = DownScaleFactor(va_arg(peek, int));
    va_end(peek);
  }
  // The part that fits the destination, measured after any reduction.
  if (w / factor + destX > destWidth) {
    // The free space is counted in destination pixels and scaled back to source pixels. With w
    // 400, factor 4, destX 50 and a destination 100 wide, 150 exceeds 100, so w becomes 200. The
    // second corner must follow, since routines take their size from the rectangle.
    w = (destWidth - destX) * factor;
    x2 = x1 + w;
  }
  if (h / factor + destY > destHeight) {
    h = (destHeight - destY) * factor;
    y2 = y1 + h;
  }
  if (w <= 0 || h <= 0) {
    // A copied list must be ended on each path out, this early one included.
    va_end(kindArgs);
    return 0;
  }

  ImageFilterInfo info;
  // Leaves the work images without pixels and passCount and onDevice at 0 until the pass set-up.
  std::memset(&info, 0, sizeof info);
  info.linearSampling = 1;
  info.resultBlendMode = 0;
  info.blendForm = blendForm;
  info.kind = kind;
  info.blendGraph = blendGraph;
  info.blendRatio = ratio;
  info.x1 = x1;
  info.y1 = y1;
  info.x2 = x2;
  info.y2 = y2;
  info.reduction = factor;
  info.blendX = blendX;
  info.blendY = blendY;
  info.useBlendPosition = b1;
  info.blendFarX = b2;
  info.blendFarY = b3;
  info.farCornerGiven = b4;
  info.destX = destX;
  info.destY = destY;
  info.sourceEntry = sourceEntry;
  info.destEntry = destEntry;
  info.blendEntry = blendEntry;

  int refused = 0;
  if (blendForm) {
    if (kind == ImageBlendKind_RGBAMix || kind == ImageBlendKind_RGBAMix + ImageBlendKind_PMA)
      for (int32_t& select : params.rgbaMix.select) select = va_arg(kindArgs, int);
  } else {
    refused = ReadFilterParams(kind, sourceWidth, sourceHeight, kindArgs, params);
    // Marks the kind only; ImageFilter_ClearSourceRect itself checks that the call is in place and
    // in its first pass.
    info.clearAfter = kind == ImageFilterKind_DownScale;
  }
  va_end(kindArgs);
  if (refused) return -1;

  info.source = source;
  info.dest = dest;
  ImageFilter_SetupPasses_Platform(&info, &params);
  // The chain starts with the call's own graphs. If no pass runs, lastResult stays -1 and the copy
  // step is told that nothing was drawn.
  int passSource = source, passDest = dest, lastDest = dest, lastResult = -1;
  bool complete = true;
  for (int pass = 0; pass < info.passCount; ++pass) {
    info.pass = pass;
    if (ImageFilter_SelectPassTargets_Platform(&info, &passSource, &passDest) < 0 ||
        (passDest != kScreen && !Graphics_Image_GetGraphEntry(passDest, 0))) {
      complete = false;
      break;
    }
    // Routines read and write info->source and info->dest, so these name the pass's graphs during
    // the call. They are put back at once because the clear below and the final copy need the
    // call's own graphs.
    info.source = passSource;
    info.dest = passDest;
    lastResult = blendForm ? RunBlendRoutine(&info, params) : RunFilterRoutine(&info, params);
    info.source = source;
    info.dest = dest;
    // On the device the result waits in a work target, so the in-place
    // reduction's clear may follow the pass; in software the routine clears.
    if (info.onDevice) ImageFilter_ClearSourceRect(&info);
    lastDest = passDest;
    // By default the next pass reads what this one wrote; the target selection receives both
    // variables by address and may change them.
    passSource = passDest;
    // A later pass would read what this one failed to draw.
    if (info.onDevice && lastResult < 0 && pass + 1 < info.passCount) {
      complete = false;
      break;
    }
  }
  // Also reached after a break, so the state changed for the passes is restored on failure too.
  ImageFilter_RestoreState_Platform();
  ImageFilter_CopyResult_Platform(&info, lastDest, lastResult);
  // A negative result from the last pass does not change this value; it goes to the copy step as
  // lastResult.
  return complete ? 0 : -1;
}

int ImageFilter_PrepareWorkImages(ImageFilterInfo* info, int makeNewOutput, int outWidth, int outHeight,
                                  const GraphicsRect* rect) {
  const GraphicsRect area = rect ? *rect : GraphicsRect{info->x1, info->y1, info->x2, info->y2};
  // One negative size is enough to replace both with the area's size.
  if (outWidth < 0 || outHeight < 0) {
    outWidth = area.right - area.left;
    outHeight = area.bottom - area.top;
  }
  info->outWidth = outWidth;
  info->outHeight = outHeight;
  // Emptied before the first read so that the failure path can release all three, whichever step
  // failed.
  info->sourceImage = info->blendImage = info->outputImage = BASEIMAGE{};
  const auto fail = [info] {
    BaseImage_Release(&info->sourceImage);
    BaseImage_Release(&info->blendImage);
    BaseImage_Release(&info->outputImage);
    return -1;
  };
  if (ImageFilter_ReadGraphRect(info->source, &info->sourceImage, &area) != 0) return fail();
  if (info->blendForm && ImageFilter_ReadGraphRect(info->blendGraph, &info->blendImage, &area) != 0) return fail();
  if (makeNewOutput) {
    if (BaseImage_CreateARGB8(outWidth, outHeight, &info->outputImage) != 0) return fail();
  } else {
    // The output starts as the destination's present pixels, so what a rule leaves alone is
    // written back unchanged.
    const GraphicsRect under{info->destX, info->destY, info->destX + outWidth, info->destY + outHeight};
    if (ImageFilter_ReadGraphRect(info->dest, &info->outputImage, &under) != 0) return fail();
  }
  return 0;
}

int ImageFilter_WriteBack(ImageFilterInfo* info) {
  // The inputs are no longer needed, and releasing them first lowers the peak memory while the
  // output is written.
  BaseImage_Release(&info->sourceImage);
  BaseImage_Release(&info->blendImage);
  if (info->outputImage.Pixels) {
    if (info->dest == kScreen) {
      int mode = 0, parameter = 0;
      // The caller's blend mode is saved here and set again after either drawing path, even if the
      // temporary graph could not be made.
      GetDrawBlendModeAndParam(&mode, &parameter);
      if (Graphics_IsHardwareRunning()) {
        SetBlendModeAndParam(GraphicsBlend_Write, 255);
        DrawBaseImageAt(info->destX, info->destY, &info->outputImage);
      } else {
        // The software renderer has no unblended write mode: an opaque copy.
        SetBlendModeAndParam(GraphicsBlend_None, 255);
        const int graph = Graphics_Image_CreateGraphFromBaseImage(&info->outputImage, nullptr, 1, 0);
        if (graph >= 0) {
          DrawGraphAt(info->destX, info->destY, graph, 0);
          DeleteGraphHandle(graph);
        }
      }
      SetBlendModeAndParam(mode, parameter);
    } else {
      const GraphicsRect whole{0, 0, info->outWidth, info->outHeight};
      Graphics_Image_BltBaseImageToGraphBase(&whole, info->destX, info->destY, info->dest, &info->outputImage,
                                             nullptr, 0, 0, 0, 0);
    }
  }
  BaseImage_Release(&info->outputImage);
  return 0;
}

int ImageFilter_ReadGraphRect(int graph, BASEIMAGE* out, const GraphicsRect* rect) {
  // The screen has no entry, which is why a null entry is an error only for other handles.
  const GraphHandleEntry* entry = graph == kScreen ? nullptr : Graphics_Image_GetGraphEntry(graph, 0);
  if (graph != kScreen && !entry) return -1;
  GraphicsRect area{};
  if (rect) {
    // Only right and bottom are written, so the zeroed left and top make this the whole graph.
    area = *rect;
  } else if (GetGraphSizeInfo(graph, &area.right, &area.bottom) != 0) {
    return -1;
  }
  if (BaseImage_CreateARGB8(area.right - area.left, area.bottom - area.top, out) != 0) return -1;
  // A graph over several textures is read texture by texture.
  const bool pieces = entry && entry->source && entry->source->format.usesTextures && entry->pieceCount > 1;
  // A graph in one piece, or the screen, takes a single turn with piece 0 and the full area.
  for (int piece = 0; piece < (pieces ? entry->pieceCount : 1); ++piece) {
    GraphicsRect part = area;
    if (pieces) {
      const GraphTexturePiece& p = entry->pieces[piece];
      // The overlap is in graph coordinates. For an area from 100 to 300 and a piece covering 256
      // to 512, the part is 256 to 300 and lands at x 156 of the output.
      part = {std::max(area.left, p.destX), std::max(area.top, p.destY), std::min(area.right, p.destX + p.width),
              std::min(area.bottom, p.destY + p.height)};
      if (part.right <= part.left || part.bottom <= part.top) continue;
    }
    BASEIMAGE view;
    if (Graphics_Screen_LockForRead(&part, &view, graph, 0, 0, 1, piece) != 0) {
      // The output is released here, so a caller gets no partly filled image to free.
      BaseImage_Release(out);
      return -1;
    }
    // Has to precede the conversion, which looks up colours through the view's format.
    if (const MemImgBase* palette = PaletteImage(entry)) TakePalette(palette, view);
    const GraphicsRect whole{0, 0, view.Width, view.Height};
    BaseImage_ConvertBlt(out->Pixels, out->Pitch, &out->Format, view.Pixels, view.Pitch, &view.Format, nullptr, 0,
                         nullptr, part.left - area.left, part.top - area.top, &whole, 0, 0, 0, 0, 0);
    Graphics_Screen_UnlockForRead();
  }
  return 0;
}

void ImageFilter_ClearSourceRect(const ImageFilterInfo* info) {
  // Must run after the source has been read, or the reduction would see zeros. Without the clear,
  // a 100 x 80 picture halved in place would keep its old pixels around the 50 x 40 result.
  if (!info->clearAfter || info->source != info->dest || info->pass != 0) return;
  BASEIMAGE clear{};
  const int w = info->x2 - info->x1, h = info->y2 - info->y1;
  // Without memory the clear is skipped silently, since the function has no result to report.
  if (BaseImage_CreateARGB8(w, h, &clear) != 0) return;
  BaseImage_Fill(&clear, 0, 0, 0, 0);
  const GraphicsRect whole{0, 0, w, h};
  Graphics_Image_BltBaseImageToGraphBase(&whole, info->x1, info->y1, info->source, &clear, nullptr, 0, 0, 0, 0);
  BaseImage_Release(&clear);
}

int ApplyImageFilter(int graph, int kind, ...) {
  int w = 0, h = 0;
  if (GetGraphSizeInfo(graph, &w, &h) != 0) return -1;
  va_list args;
  va_start(args, kind);
  // Source and destination are the same handle, which is the case where a reduction clears its
  // source.
  const int result = ImageFilter_Dispatch(0, graph, -1, graph, 0, kind, 0, 0, w, h, 0, 0, 0, 0, 0, 0, 0, 0, args);
  va_end(args);
  return result;
}

int ApplyImageFilterBlt(int sourceGraph, int destGraph, int kind, ...) {
  int w = 0, h = 0;
  // The size comes from the source alone; the dispatcher trims what does not fit the destination.
  if (GetGraphSizeInfo(sourceGraph, &w, &h) != 0) return -1;
  va_list args;
  va_start(args, kind);
  const int result =
      ImageFilter_Dispatch(0, sourceGraph, -1, destGraph, 0, kind, 0, 0, w, h, 0, 0, 0, 0, 0, 0, 0, 0, args);
  va_end(args);
  return result;
}

int ApplyImageFilterRectBlt(int sourceGraph, int destGraph, int x1, int y1, int x2, int y2, int destX, int destY,
                            int kind, ...) {
  va_list args;
  va_start(args, kind);
  // No size is looked up here, since the dispatcher checks the handles and clips the given
  // rectangle.
  const int result = ImageFilter_Dispatch(0, sourceGraph, -1, destGraph, 0, kind, x1, y1, x2, y2, 0, 0, 0, 0, 0, 0,
                                          destX, destY, args);
  va_end(args);
  return result;
}
