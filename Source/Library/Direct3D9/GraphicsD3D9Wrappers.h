/*
 * Turns tables of Direct3D 9 methods into free functions named after interface and method. The
 * declarations are expanded here and the bodies in GraphicsD3D9Wrappers.cpp from the same rows, so
 * one edit to a row changes both. Wrappers of textures, surfaces and swap chains take their object
 * first, and those of the Direct3D object and the device find it themselves. Buffer locking uses
 * templates instead, because two interfaces share it. A last list names the wrappers that also get
 * a form for the loading thread, built by MainThreadCall from the wrapper's address, so it must
 * follow the declarations.
 */
#pragma once
// One wrapper per Direct3D 9 method the back end calls. The wrappers supply
// the process-wide Direct3D object or device, so that callers pass only the
// method's own arguments; the _AsyncSafe forms take a last load-thread flag
// and, when it is set, run the call on the main thread while the load thread
// waits. They count nothing and do not test that the object exists, except
// the two buffer creators.
#include <cstdint>
#include <type_traits>

#include "Direct3D9/D3D9Api.h"
#include "Direct3D9/GraphicsD3D9Device.h"
#include "Windows/DeviceWrappers.h"

// Methods of the Direct3D object: X(result, method, parameters, arguments).
#define ZAZUZ_D3D9_DIRECT3D_METHODS(X)                                                                        \
  X(HRESULT, CheckDepthStencilMatch,                                                                          \
    (UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, D3DFORMAT targetFormat, D3DFORMAT depthFormat),  \
    (adapter, type, adapterFormat, targetFormat, depthFormat))                                                \
  X(HRESULT, CheckDeviceFormat,                                                                               \
    (UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, DWORD usage, D3DRESOURCETYPE resourceType,       \
     D3DFORMAT format), (adapter, type, adapterFormat, usage, resourceType, format))                          \
  X(HRESULT, GetAdapterIdentifier, (UINT adapter, DWORD flags, D3DADAPTER_IDENTIFIER9 * identifier),          \
    (adapter, flags, identifier))                                                                             \
  X(HMONITOR, GetAdapterMonitor, (UINT adapter), (adapter))                                                   \
  X(HRESULT, GetDeviceCaps, (UINT adapter, D3DDEVTYPE type, D3DCAPS9 * caps), (adapter, type, caps))

// Methods of the device: X(result, method, parameters, arguments).
#define ZAZUZ_D3D9_DEVICE_METHODS(X)                                                                          \
  X(HRESULT, BeginScene, (), ())                                                                              \
  X(HRESULT, Clear, (DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil), \
    (count, rects, flags, color, z, stencil))                                                                 \
  X(HRESULT, ColorFill, (IDirect3DSurface9 * surface, const RECT* rect, D3DCOLOR color), (surface, rect, color)) \
  X(HRESULT, CreateAdditionalSwapChain, (D3DPRESENT_PARAMETERS * parameters, IDirect3DSwapChain9** chain),    \
    (parameters, chain))                                                                                      \
  X(HRESULT, CreateCubeTexture,                                                                               \
    (UINT edge, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool, IDirect3DCubeTexture9** texture,   \
     HANDLE* shared), (edge, levels, usage, format, pool, texture, shared))                                   \
  X(HRESULT, CreateDepthStencilSurface,                                                                       \
    (UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE samples, DWORD quality, BOOL discard,     \
     IDirect3DSurface9** surface, HANDLE* shared), (width, height, format, samples, quality, discard, surface, shared)) \
  X(HRESULT, CreateOffscreenPlainSurface,                                                                     \
    (UINT width, UINT height, D3DFORMAT format, D3DPOOL pool, IDirect3DSurface9** surface, HANDLE* shared),   \
    (width, height, format, pool, surface, shared))                                                           \
  X(HRESULT, CreatePixelShader, (const DWORD* code, IDirect3DPixelShader9** shader), (code, shader))          \
  X(HRESULT, CreateRenderTarget,                                                                              \
    (UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE samples, DWORD quality, BOOL lockable,    \
     IDirect3DSurface9** surface, HANDLE* shared), (width, height, format, samples, quality, lockable, surface, shared)) \
  X(HRESULT, CreateTexture,                                                                                   \
    (UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,                       \
     IDirect3DTexture9** texture, HANDLE* shared), (width, height, levels, usage, format, pool, texture, shared)) \
  X(HRESULT, CreateVertexDeclaration,                                                                         \
    (const D3DVERTEXELEMENT9* elements, IDirect3DVertexDeclaration9** declaration), (elements, declaration))  \
  X(HRESULT, CreateVertexShader, (const DWORD* code, IDirect3DVertexShader9** shader), (code, shader))        \
  X(HRESULT, CreateVolumeTexture,                                                                             \
    (UINT width, UINT height, UINT depth, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,           \
     IDirect3DVolumeTexture9** texture, HANDLE* shared),                                                      \
    (width, height, depth, levels, usage, format, pool, texture, shared))                                     \
  X(HRESULT, DrawIndexedPrimitive,                                                                            \
    (D3DPRIMITIVETYPE type, INT baseVertex, UINT minIndex, UINT vertexCount, UINT startIndex, UINT primitiveCount), \
    (type, baseVertex, minIndex, vertexCount, startIndex, primitiveCount))                                    \
  X(HRESULT, DrawIndexedPrimitiveUP,                                                                          \
    (D3DPRIMITIVETYPE type, UINT minIndex, UINT vertexCount, UINT primitiveCount, const void* indices,        \
     D3DFORMAT indexFormat, const void* vertices, UINT stride),                                               \
    (type, minIndex, vertexCount, primitiveCount, indices, indexFormat, vertices, stride))                    \
  X(HRESULT, DrawPrimitiveUP, (D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertices, UINT stride), \
    (type, primitiveCount, vertices, stride))                                                                 \
  X(HRESULT, EndScene, (), ())                                                                                \
  X(HRESULT, GetBackBuffer,                                                                                   \
    (UINT swapChain, UINT index, D3DBACKBUFFER_TYPE type, IDirect3DSurface9** surface),                       \
    (swapChain, index, type, surface))                                                                        \
  X(HRESULT, GetDepthStencilSurface, (IDirect3DSurface9 * *surface), (surface))                               \
  X(HRESULT, GetDeviceCaps, (D3DCAPS9 * caps), (caps))                                                        \
  X(HRESULT, GetMaterial, (D3DMATERIAL9 * material), (material))                                              \
  X(HRESULT, GetRenderTargetData, (IDirect3DSurface9 * target, IDirect3DSurface9* destination),               \
    (target, destination))                                                                                    \
  X(HRESULT, LightEnable, (DWORD index, BOOL enable), (index, enable))                                        \
  X(HRESULT, SetDepthStencilSurface, (IDirect3DSurface9 * surface), (surface))                                \
  X(HRESULT, SetDialogBoxMode, (BOOL enable), (enable))                                                       \
  X(HRESULT, SetFVF, (DWORD fvf), (fvf))                                                                      \
  X(HRESULT, SetIndices, (IDirect3DIndexBuffer9 * buffer), (buffer))                                          \
  X(HRESULT, SetLight, (DWORD index, const D3DLIGHT9* light), (index, light))                                 \
  X(HRESULT, SetMaterial, (const D3DMATERIAL9* material), (material))                                         \
  X(HRESULT, SetPixelShader, (IDirect3DPixelShader9 * shader), (shader))                                      \
  X(HRESULT, SetPixelShaderConstantB, (UINT start, const BOOL* values, UINT count), (start, values, count))   \
  X(HRESULT, SetPixelShaderConstantF, (UINT start, const float* values, UINT count), (start, values, count))  \
  X(HRESULT, SetPixelShaderConstantI, (UINT start, const int* values, UINT count), (start, values, count))    \
  X(HRESULT, SetRenderState, (D3DRENDERSTATETYPE state, DWORD value), (state, value))                         \
  X(HRESULT, SetRenderTarget, (DWORD index, IDirect3DSurface9* surface), (index, surface))                    \
  X(HRESULT, SetSamplerState, (DWORD sampler, D3DSAMPLERSTATETYPE state, DWORD value), (sampler, state, value)) \
  X(HRESULT, SetScissorRect, (const RECT* rect), (rect))                                                      \
  X(HRESULT, SetStreamSource, (UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride),        \
    (stream, buffer, offset, stride))                                                                         \
  X(HRESULT, SetTexture, (DWORD stage, IDirect3DBaseTexture9* texture), (stage, texture))                     \
  X(HRESULT, SetTextureStageState, (DWORD stage, D3DTEXTURESTAGESTATETYPE state, DWORD value),                \
    (stage, state, value))                                                                                    \
  X(HRESULT, SetTransform, (D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix), (state, matrix))           \
  X(HRESULT, SetVertexDeclaration, (IDirect3DVertexDeclaration9 * declaration), (declaration))                \
  X(HRESULT, SetVertexShader, (IDirect3DVertexShader9 * shader), (shader))                                    \
  X(HRESULT, SetVertexShaderConstantB, (UINT start, const BOOL* values, UINT count), (start, values, count))  \
  X(HRESULT, SetVertexShaderConstantF, (UINT start, const float* values, UINT count), (start, values, count)) \
  X(HRESULT, SetVertexShaderConstantI, (UINT start, const int* values, UINT count), (start, values, count))   \
  X(HRESULT, SetViewport, (const D3DVIEWPORT9* viewport), (viewport))                                         \
  X(HRESULT, StretchRect,                                                                                     \
    (IDirect3DSurface9 * source, const RECT* sourceRect, IDirect3DSurface9* destination,                      \
     const RECT* destinationRect, D3DTEXTUREFILTERTYPE filter),                                               \
    (source, sourceRect, destination, destinationRect, filter))                                               \
  X(HRESULT, UpdateSurface,                                                                                   \
    (IDirect3DSurface9 * source, const RECT* sourceRect, IDirect3DSurface9* destination, const POINT* point), \
    (source, sourceRect, destination, point))                                                                 \
  X(HRESULT, UpdateTexture, (IDirect3DBaseTexture9 * source, IDirect3DBaseTexture9* destination),             \
    (source, destination))

// Methods of an object passed first: X(result, interface, method, parameters, arguments).
#define ZAZUZ_D3D9_OBJECT_METHODS(X)                                                                          \
  X(HRESULT, IDirect3DCubeTexture9, GetCubeMapSurface,                                                        \
    (IDirect3DCubeTexture9 * object, D3DCUBEMAP_FACES face, UINT level, IDirect3DSurface9** surface),         \
    (face, level, surface))                                                                                   \
  X(HRESULT, IDirect3DCubeTexture9, LockRect,                                                                 \
    (IDirect3DCubeTexture9 * object, D3DCUBEMAP_FACES face, UINT level, D3DLOCKED_RECT* locked,               \
     const RECT* rect, DWORD flags), (face, level, locked, rect, flags))                                      \
  X(HRESULT, IDirect3DCubeTexture9, UnlockRect, (IDirect3DCubeTexture9 * object, D3DCUBEMAP_FACES face, UINT level), \
    (face, level))                                                                                            \
  X(HRESULT, IDirect3DTexture9, GetSurfaceLevel, (IDirect3DTexture9 * object, UINT level, IDirect3DSurface9** surface), \
    (level, surface))                                                                                         \
  X(HRESULT, IDirect3DTexture9, LockRect,                                                                     \
    (IDirect3DTexture9 * object, UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags),          \
    (level, locked, rect, flags))                                                                             \
  X(HRESULT, IDirect3DTexture9, UnlockRect, (IDirect3DTexture9 * object, UINT level), (level))                \
  X(HRESULT, IDirect3DSurface9, GetDesc, (IDirect3DSurface9 * object, D3DSURFACE_DESC* desc), (desc))         \
  X(HRESULT, IDirect3DSurface9, LockRect,                                                                     \
    (IDirect3DSurface9 * object, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags), (locked, rect, flags)) \
  X(HRESULT, IDirect3DSurface9, UnlockRect, (IDirect3DSurface9 * object), ())                                 \
  X(HRESULT, IDirect3DSwapChain9, GetBackBuffer,                                                              \
    (IDirect3DSwapChain9 * object, UINT index, D3DBACKBUFFER_TYPE type, IDirect3DSurface9** surface),         \
    (index, type, surface))                                                                                   \
  X(HRESULT, IDirect3DSwapChain9, Present,                                                                    \
    (IDirect3DSwapChain9 * object, const RECT* source, const RECT* destination, HWND window,                  \
     const RGNDATA* dirty, DWORD flags), (source, destination, window, dirty, flags))

// Parameters and arguments travel through the tables as whole parenthesised lists, which is what
// lets their inner commas pass as one macro argument. A declaration pastes only the first: the
// GetAdapterMonitor row gives HMONITOR IDirect3D9_GetAdapterMonitor (UINT adapter); and leaves its
// (adapter) for the body. In a new row the second list must therefore repeat the names of the
// first, in the order the Direct3D method expects them, since a swap of two arguments of the same
// type would still compile.
#define ZAZUZ_D3D9_DECLARE_DIRECT3D(result, method, parameters, arguments) result IDirect3D9_##method parameters;
// In the object table the first parameter has to be called object, because the body is written as
// object->method, and it is left out of the argument list. The row for UnlockRect of
// IDirect3DTexture9 thus takes (object, level) but passes on (level) alone. The interface name is
// part of the function name, so the three LockRect rows give three separate functions and not
// overloads, which keeps the address of each one unambiguous for the threaded forms further down.
ZAZUZ_D3D9_DIRECT3D_METHODS(ZAZUZ_D3D9_DECLARE_DIRECT3D)
#undef ZAZUZ_D3D9_DECLARE_DIRECT3D
#define ZAZUZ_D3D9_DECLARE_DEVICE(result, method, parameters, arguments) result IDirect3DDevice9_##method parameters;
ZAZUZ_D3D9_DEVICE_METHODS(ZAZUZ_D3D9_DECLARE_DEVICE)
#undef ZAZUZ_D3D9_DECLARE_DEVICE
#define ZAZUZ_D3D9_DECLARE_OBJECT(result, interface, method, parameters, arguments) \
  result interface##_##method parameters;
ZAZUZ_D3D9_OBJECT_METHODS(ZAZUZ_D3D9_DECLARE_OBJECT)
#undef ZAZUZ_D3D9_DECLARE_OBJECT

// 1 when the device is lost or waits for a reset (anything but D3D_OK), else 0.
int IDirect3DDevice9_TestCooperativeLevel();
// Wine never loses an extended device: tests make the next check report a loss.
void Graphics_D3D9_ReportDeviceLostOnceForTest();
// No shared handle; -1 without a device, else 0 for D3D_OK and -1 otherwise.
int IDirect3DDevice9_CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                        IDirect3DVertexBuffer9** buffer);
// The length is in bytes and not in indices: six indices need 12 with D3DFMT_INDEX16 and 24 with
// D3DFMT_INDEX32. Both creators reduce every failure to -1, so a caller that must tell a lost
// device from exhausted memory cannot do it from this result. With no device the pointer behind
// buffer is not touched; set it to null beforehand if it is looked at after a failure.
int IDirect3DDevice9_CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                       IDirect3DIndexBuffer9** buffer);

// Vertex and index buffers lock alike.
template <typename Buffer>
HRESULT IDirect3DBuffer9_Lock(Buffer* object, UINT offset, UINT size, void** data, DWORD flags) {
  // The two buffer interfaces have a Lock of the same shape but no common base that declares it,
  // hence a template. Without this check the template would accept any class whose Lock takes
  // these four arguments; with it, a wrong pointer type stops the build with a clear place to
  // look.
  static_assert(std::is_same_v<Buffer, IDirect3DVertexBuffer9> || std::is_same_v<Buffer, IDirect3DIndexBuffer9>);
  // Offset and size are bytes, and 0 for both locks the whole buffer. An offset of 64 with a size
  // of 32 makes the returned pointer stand for byte 64, so the caller writes from index 0 of that
  // pointer and does not add the offset again. The result is the raw HRESULT, unlike the 0 or -1
  // of the creators, and the pointer may be used only when it reports success.
  return object->Lock(offset, size, data, flags);
}
// Buffer is deduced from the pointer, so callers write the same name for vertices and indices.
template <typename Buffer>
HRESULT IDirect3DBuffer9_Unlock(Buffer* object) {
  // Repeated here because each template is instantiated on its own; the check in the lock does not
  // cover a call to the unlock.
  static_assert(std::is_same_v<Buffer, IDirect3DVertexBuffer9> || std::is_same_v<Buffer, IDirect3DIndexBuffer9>);
  // The pointer obtained from the lock is dead after this call, so all writing has to be finished
  // first. Each successful lock needs one unlock before the buffer is drawn from.
  return object->Unlock();
}
// Written out by hand because the list below needs the name of one function, while
// IDirect3DBuffer9_Lock without its type names a whole family. The data argument usually points at
// a local variable of the caller. That works across threads because the load thread waits until
// the main thread has made the call, so the variable still exists when it is filled in.
template <typename Buffer>
HRESULT IDirect3DBuffer9_Lock_AsyncSafe(Buffer* object, UINT offset, UINT size, void** data, DWORD flags,
                                        int fromLoaderThread) {
  // The type has to be spelled out here, since a template argument needs the address of one
  // particular function. Vertex and index buffers therefore each get their own MainThreadCall.
  return MainThreadCall<&IDirect3DBuffer9_Lock<Buffer>>::AsyncSafe(object, offset, size, data, flags,
                                                                     fromLoaderThread);
}
// Nothing here remembers which thread did the lock, so the caller passes its flag again for the
// unlock.
template <typename Buffer>
HRESULT IDirect3DBuffer9_Unlock_AsyncSafe(Buffer* object, int fromLoaderThread) {
  // The flag goes last, after the wrapper's own arguments, and is not handed on to the wrapper,
  // which takes the object alone.
  return MainThreadCall<&IDirect3DBuffer9_Unlock<Buffer>>::AsyncSafe(object, fromLoaderThread);
}

// The wrappers that also exist in a threaded form: creating resources, filling and copying them,
// locking, and releasing. Drawing and state setting are absent, and so are some creators, such as
// CreateVolumeTexture, so a loader has no threaded form of those until the name is added here. An
// entry is just a function name, whatever made the function: the two hand-written buffer creators
// stand beside the table rows, and IUnknown_Release comes in through an include. A new table row
// does not enter this list by itself.
#define ZAZUZ_D3D9_ASYNC_SAFE_WRAPPERS(X)                                                                    \
  X(IDirect3DDevice9_ColorFill) X(IDirect3DDevice9_CreateCubeTexture) X(IDirect3DDevice9_CreateDepthStencilSurface) \
  X(IDirect3DDevice9_CreateIndexBuffer) X(IDirect3DDevice9_CreateOffscreenPlainSurface)                      \
  X(IDirect3DDevice9_CreatePixelShader) X(IDirect3DDevice9_CreateRenderTarget) X(IDirect3DDevice9_CreateTexture) \
  X(IDirect3DDevice9_CreateVertexBuffer) X(IDirect3DDevice9_CreateVertexShader) X(IDirect3DDevice9_UpdateSurface) \
  X(IDirect3DDevice9_UpdateTexture) X(IDirect3DCubeTexture9_GetCubeMapSurface) X(IDirect3DCubeTexture9_LockRect) \
  X(IDirect3DCubeTexture9_UnlockRect) X(IDirect3DTexture9_GetSurfaceLevel) X(IDirect3DTexture9_LockRect)     \
  X(IDirect3DTexture9_UnlockRect) X(IDirect3DSurface9_LockRect) X(IDirect3DSurface9_UnlockRect) X(IUnknown_Release)

// Each name becomes two references to static functions of MainThreadCall, so using them looks like
// calling an ordinary function. For example, IDirect3DTexture9_UnlockRect_AsyncSafe(texture, 0,
// fromLoaderThread) ends in IDirect3DTexture9_UnlockRect(texture, 0). The parameter types are
// taken from the wrapper itself, so a changed table row changes the threaded form with it. The
// inline keyword lets every source file that includes this header share one definition. A listed
// wrapper must not be overloaded, or its address could not be taken without a cast.
#define ZAZUZ_D3D9_DECLARE_ASYNC_SAFE(wrapper)                                           \
  inline constexpr auto& wrapper##_AsyncSafe = MainThreadCall<&wrapper>::AsyncSafe;       \
  inline constexpr auto& wrapper##_OnMainThread = MainThreadCall<&wrapper>::OnMainThread;
// This expansion has to stay below the declarations, because taking the address of a wrapper
// requires that it is already declared. A misspelled name in the list shows up here as an
// undeclared identifier.
ZAZUZ_D3D9_ASYNC_SAFE_WRAPPERS(ZAZUZ_D3D9_DECLARE_ASYNC_SAFE)
#undef ZAZUZ_D3D9_DECLARE_ASYNC_SAFE
