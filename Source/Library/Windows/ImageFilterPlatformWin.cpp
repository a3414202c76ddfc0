#include "Graphics/ImageFilterPlatform.h"

#include "Direct3D11/ImageFilterD3D11.h"
#include "Graphics/GraphicsDispatch.h"
#include "Graphics/ImageFilter.h"

namespace {

constexpr int kDirect3D11 = 2;

bool OnDirect3D11(const ImageFilterInfo* info) { return GraphicsBackendSelector == kDirect3D11 && info->onDevice; }

}  // namespace

int ImageFilter_DeviceShadersReady_Platform() {
  return GraphicsBackendSelector == kDirect3D11 && ImageFilter_D3D11_ShadersReady() ? 1 : 0;
}

int ImageFilter_SetupPasses_Platform(ImageFilterInfo* info, const ImageFilterParams* params) {
  info->onDevice = 0;
  if (GraphicsBackendSelector == kDirect3D11) ImageFilter_D3D11_SetupPasses(info, params);
  if (!info->onDevice) {
    info->passCount = 1;
    info->workTarget = info->x1 != info->destX || info->y1 != info->destY;
  }
  return 0;
}

int ImageFilter_SelectPassTargets_Platform(ImageFilterInfo* info, int* passSource, int* passDest) {
  if (OnDirect3D11(info)) return ImageFilter_D3D11_SelectPassTargets(info, passSource, passDest);
  *passDest = info->dest;
  return 0;
}

// Direct3D 11 passes put the device state back themselves.
int ImageFilter_RestoreState_Platform() { return 0; }

int ImageFilter_CopyResult_Platform(ImageFilterInfo* info, int lastDest, int lastResult) {
  return OnDirect3D11(info) ? ImageFilter_D3D11_CopyResult(info, lastDest, lastResult) : 0;
}

#define ZAZUZ_IMAGE_FILTER_PLATFORM_DISPATCH(operation, parameters, arguments)           \
  int ImageFilter_##operation##_Platform parameters {                                    \
    return GraphicsBackendSelector == kDirect3D11 ? ImageFilter_D3D11_##operation arguments : 0; \
  }
ZAZUZ_IMAGE_FILTER_DEVICE_PASSES(ZAZUZ_IMAGE_FILTER_PLATFORM_DISPATCH)
#undef ZAZUZ_IMAGE_FILTER_PLATFORM_DISPATCH
