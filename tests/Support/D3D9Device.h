#pragma once
// A Direct3D 9 device on the library's window, for tests of the Direct3D 9
// modules: the test starts the library in software mode (so nothing in the
// running library reaches the device), then brings the device up through the
// back end's own steps and takes it down again. Pixels of a render target or
// of the back buffer are read back through a system-memory surface.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Direct3D9/GraphicsD3D9Device.h"
#include "Direct3D9/GraphicsD3D9Wrappers.h"
#include "Graphics/Graphics.h"
#include "Graphics/GraphicsCreate.h"
#include "Graphics/GraphicsDrawState.h"
#include "Windows/Window.h"

namespace d3d9_test {

// Before Library_Initialize: windowed, 320 x 240 at 32 bits, software only.
inline void PrepareLibrary(int width = 320, int height = 240) {
  ChangeWindowMode(1);
  SetHardwareRenderingAllowed(0);
  SetAllowDirect3D11(0);
  SetMainScreenMode(width, height, 32, 0);
}

// The device set-up writes capability values of the graphics core; the
// software renderer gets its own back when the device goes.
struct CoreCapsSnapshot {
  GraphicsTextureCaps textureCaps = Graphics_Image_TextureCaps;
  int32_t blendOperations = Graphics_DrawState.blendOperationsAvailable;
  int32_t deviceCapsFlag = Graphics_DrawState.deviceCapsFlag;
  int colorBits = GetScreenColorBitDepth();
  void Restore() const {
    Graphics_Image_TextureCaps = textureCaps;
    Graphics_DrawState.blendOperationsAvailable = blendOperations;
    Graphics_DrawState.deviceCapsFlag = deviceCapsFlag;
    Graphics_SetScreenColorBitDepth(colorBits);
  }
};

inline void StopDevice() {
  Graphics_D3D9_ReleaseDevice();
  Graphics_D3D9_ReleaseDirect3D();
  Graphics_D3D9_FreeD3D9();
}

// 0, or the first failing step's result (the steps log why).
inline int StartDevice() {
  if (Graphics_D3D9_LoadD3D9() != 0) return -1;
  if (Graphics_D3D9_CreateDirect3D() != 0) return -1;
  int result = Graphics_D3D9_SetupDevice();
  // A refused extended device: once more with the plain objects.
  if (result == -2 && Graphics_D3D9_CreateDirect3D() == 0) result = Graphics_D3D9_SetupDevice();
  return result;
}

// Up for the life of the object (a fixture member or a local).
class Device {
 public:
  Device() : result_(StartDevice()) {}
  ~Device() {
    StopDevice();
    saved_.Restore();
  }
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;
  // 0 when the device came up.
  int result() const { return result_; }
  IDirect3DDevice9* operator->() const { return Graphics_D3D9_Objects.device; }

 private:
  CoreCapsSnapshot saved_;
  int result_;
};

// The top-left width x height pixels of a render target (or the back
// buffer) in an X8R8G8B8 or A8R8G8B8 format, as 0xAARRGGBB words; empty when
// the read fails.
inline std::vector<uint32_t> ReadPixels(IDirect3DSurface9* target, int width, int height) {
  std::vector<uint32_t> pixels;
  D3DSURFACE_DESC desc{};
  if (!target || IDirect3DSurface9_GetDesc(target, &desc) != D3D_OK) return pixels;
  IDirect3DSurface9* copy = nullptr;
  if (IDirect3DDevice9_CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, D3DPOOL_SYSTEMMEM, &copy,
                                                   nullptr) != D3D_OK)
    return pixels;
  D3DLOCKED_RECT locked{};
  if (IDirect3DDevice9_GetRenderTargetData(target, copy) == D3D_OK &&
      IDirect3DSurface9_LockRect(copy, &locked, nullptr, D3DLOCK_READONLY) == D3D_OK) {
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        pixels.push_back(reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(locked.pBits) +
                                                           y * locked.Pitch)[x]);
    IDirect3DSurface9_UnlockRect(copy);
  }
  IUnknown_Release(copy);
  return pixels;
}

// A render target (not lockable) of the given size and format, or null.
inline IDirect3DSurface9* MakeRenderTarget(int width, int height, D3DFORMAT format = D3DFMT_A8R8G8B8) {
  IDirect3DSurface9* surface = nullptr;
  if (IDirect3DDevice9_CreateRenderTarget(width, height, format, D3DMULTISAMPLE_NONE, 0, FALSE, &surface,
                                          nullptr) != D3D_OK)
    return nullptr;
  return surface;
}

}  // namespace d3d9_test
