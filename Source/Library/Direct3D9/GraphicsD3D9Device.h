#pragma once
// The process-wide Direct3D 9 objects: "d3d9.dll" loaded at run time, the
// Direct3D object (extended when allowed), the device with its swap chain
// and back buffer, the capabilities, one format per texture format kind, the
// back-buffer read decision and the max-brightness lookup volume. Every step
// logs its line.
#include <cstdint>

#include "Direct3D9/D3D9Api.h"
#include "Windows/DeviceWrappers.h"

struct D3D9CapsFlags {
  int32_t textureStageTempRegister;
  int32_t blendOperation;
  int32_t vertexShader20;
  int32_t pixelShader20;
  int32_t vertexShader30;  // both 3.0 flags or neither
  int32_t pixelShader30;
  int32_t maxTextureBlendStages;
};

// Added to the two ends of every horizontal line of a filled circle or ellipse.
struct D3D9PixelOffset {
  float startX;
  float endX;
};

// Created zero; the start-up fills it anew at every device creation.
struct D3D9DeviceObjects {
  HMODULE module;
  IDirect3D9* direct3D;      // the same object as direct3DEx when that was made
  IDirect3D9Ex* direct3DEx;  // or null
  int32_t extendedRefused;   // once an extended device failed it stays set
  IDirect3DDevice9* device;  // the same object as deviceEx for an extended device
  IDirect3DDevice9Ex* deviceEx;
  IDirect3DSwapChain9* swapChain;
  IDirect3DSurface9* backBuffer;
  D3DCAPS9 caps;  // zero texture sizes read as 256
  DWORD adapterVertexShaderVersion;
  int32_t mixedProcessing;  // the adapter runs shader model 2 vertex and pixel shaders
  D3DFORMAT displayFormat;
  D3D9CapsFlags capsFlags;
  int32_t renderTargetCount;  // at most 8
  int32_t separateAlphaBlend;
  int32_t maxPrimitiveCount;
  int32_t maxVertexIndex;
  int32_t backBufferLock;  // reading the back buffer by locking it was measured faster
  D3D9PixelOffset pixelOffset;
  IDirect3DVolumeTexture9* maxBrightnessVolume;
  int32_t inScene;  // between BeginScene and EndScene
};
extern D3D9DeviceObjects Graphics_D3D9_Objects;

constexpr int D3D9TextureFormatKindCount = 54;
// Indexed by the graphics core's texture format kind; 0 (D3DFMT_UNKNOWN)
// where the device has no format of the kind.
extern D3DFORMAT Graphics_D3D9_TextureFormatTable[D3D9TextureFormatKindCount];

// Before the library starts: forbids Direct3D 11 and, without `useExtended`,
// the extended objects. -1 once the library is initialised.
int Graphics_D3D9_SelectBackEnd(int useExtended);
int Graphics_D3D9_LoadD3D9();
int Graphics_D3D9_FreeD3D9();
// Releases an earlier Direct3D object first.
int Graphics_D3D9_CreateDirect3D();
int Graphics_D3D9_ReleaseDirect3D();
int Graphics_D3D9_HasDirect3D();
int Graphics_D3D9_HasDirect3D9Ex();
int Graphics_D3D9_IsDeviceReady();
// The device, caps, formats and back-buffer decision; 0, -1, or -2 when an
// extended device was refused (the caller then starts over with the plain
// objects).
int Graphics_D3D9_SetupDevice();
int Graphics_D3D9_CreateDeviceObject();
int Graphics_D3D9_ReleaseDevice();
// Keeps the device's caps and derives the capability flags, here and in the
// graphics core. 0.
int Graphics_D3D9_ApplyDeviceCaps(const D3DCAPS9& caps);
// Fills the format table for the display format and the screen depth;
// -1 when a required kind has no format.
int Graphics_D3D9_SelectFormats(D3DFORMAT displayFormat, int screenColorBits);
// Lowers *count until the format and a 16-bit depth buffer both take it and
// clamps *quality to their levels; with `failOnFirst` a refused count fails
// with quality 0 instead. 0 or -1.
int Graphics_D3D9_FitMultiSampleParam(D3DFORMAT format, D3DMULTISAMPLE_TYPE* count, DWORD* quality,
                                      int failOnFirst);
inline constexpr auto& Graphics_D3D9_FitMultiSampleParam_AsyncSafe =
    MainThreadCall<&Graphics_D3D9_FitMultiSampleParam>::AsyncSafe;
int Graphics_D3D9_CheckDepthFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, D3DFORMAT targetFormat,
                                   D3DFORMAT depthFormat);
int Graphics_D3D9_CreateMaxBrightnessVolume();
