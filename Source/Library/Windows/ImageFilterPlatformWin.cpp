/*
 * Routes the image filter's platform steps to Direct3D 11 or Direct3D 9 by the selected back end.
 * Setup decides whether a filter runs on the device and records it in the filter's info; target
 * selection and the final copy then follow that record. The individual passes, generated by macro,
 * look at the back end alone.
 */
#include "Graphics/ImageFilterPlatform.h"

#include "Direct3D11/ImageFilterD3D11.h"
#include "Direct3D9/ImageFilterD3D9.h"
#include "Graphics/GraphicsDispatch.h"
#include "Graphics/ImageFilter.h"

namespace {

constexpr int kDirect3D9 = 1, kDirect3D11 = 2;

// The back end alone is not enough, since its setup may have left this filter to run off the
// device.
bool OnDevice(const ImageFilterInfo* info, int backend) { return GraphicsBackendSelector == backend && info->onDevice; }

}  // namespace

// Movie frames go through the filters as planes only where every YUV kind
// has a device pass.
int ImageFilter_DeviceShadersReady_Platform() {
  return (GraphicsBackendSelector == kDirect3D11 && ImageFilter_D3D11_ShadersReady()) ||
                 (GraphicsBackendSelector == kDirect3D9 && ImageFilter_D3D9_ShadersReady())
             ? 1
             : 0;
}

int ImageFilter_SetupPasses_Platform(ImageFilterInfo* info, const ImageFilterParams* params) {
  // Cleared first, so that the mark is set only if the back end's setup below takes the filter.
  info->onDevice = 0;
  if (GraphicsBackendSelector == kDirect3D11) ImageFilter_D3D11_SetupPasses(info, params);
  if (GraphicsBackendSelector == kDirect3D9) ImageFilter_D3D9_SetupPasses(info, params);
  if (!info->onDevice) {
    info->passCount = 1;
    // Off the device there is one pass, and a work target is asked for when source and destination
    // positions differ. With x1 = 10 and destX = 0 it is needed; with equal corners it is not.
    info->workTarget = info->x1 != info->destX || info->y1 != info->destY;
  }
  return 0;
}

// Off the device the single pass writes straight to the destination, and passSource keeps the
// caller's value.
int ImageFilter_SelectPassTargets_Platform(ImageFilterInfo* info, int* passSource, int* passDest) {
  if (OnDevice(info, kDirect3D11)) return ImageFilter_D3D11_SelectPassTargets(info, passSource, passDest);
  if (OnDevice(info, kDirect3D9)) return ImageFilter_D3D9_SelectPassTargets(info, passSource, passDest);
  *passDest = info->dest;
  return 0;
}

// Direct3D 11 passes put the device state back themselves; Direct3D 9's
// saved state goes back after the last pass.
int ImageFilter_RestoreState_Platform() {
  return GraphicsBackendSelector == kDirect3D9 ? ImageFilter_D3D9_RestoreState() : 0;
}

int ImageFilter_CopyResult_Platform(ImageFilterInfo* info, int lastDest, int lastResult) {
  if (OnDevice(info, kDirect3D11)) return ImageFilter_D3D11_CopyResult(info, lastDest, lastResult);
  if (OnDevice(info, kDirect3D9)) return ImageFilter_D3D9_CopyResult(info, lastDest, lastResult);
  // Without device passes the result is already in the destination, so there is nothing to copy.
  return 0;
}

// Defines one function for each operation in the list it is given. The second definition serves
// the list of Direct3D 11 passes, for which any other back end returns 0.
#define ZAZUZ_IMAGE_FILTER_PLATFORM_DISPATCH(operation, parameters, arguments)               \
  int ImageFilter_##operation##_Platform parameters {                                        \
    return GraphicsBackendSelector == kDirect3D11  ? ImageFilter_D3D11_##operation arguments \
           : GraphicsBackendSelector == kDirect3D9 ? ImageFilter_D3D9_##operation arguments  \
                                                   : 0;                                      \
  }
ZAZUZ_IMAGE_FILTER_BOTH_PASSES(ZAZUZ_IMAGE_FILTER_PLATFORM_DISPATCH)
#undef ZAZUZ_IMAGE_FILTER_PLATFORM_DISPATCH
#define ZAZUZ_IMAGE_FILTER_PLATFORM_DISPATCH(operation, parameters, arguments)                   \
  int ImageFilter_##operation##_Platform parameters {                                            \
    return GraphicsBackendSelector == kDirect3D11 ? ImageFilter_D3D11_##operation arguments : 0; \
  }
ZAZUZ_IMAGE_FILTER_D3D11_PASSES(ZAZUZ_IMAGE_FILTER_PLATFORM_DISPATCH)
#undef ZAZUZ_IMAGE_FILTER_PLATFORM_DISPATCH
