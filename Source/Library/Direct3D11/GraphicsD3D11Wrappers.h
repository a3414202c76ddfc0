/*
 * Holds the Direct3D 11 and DXGI methods as lists that take a macro X, and expands them into
 * declarations; GraphicsD3D11Wrappers.cpp expands the same lists into bodies, so a signature is
 * written once. Create wrappers and IDXGISwapChain_GetBuffer raise a counter in
 * Graphics_D3D11_ObjectCounters, the Release wrapper of the kind lowers it, and
 * Graphics_D3D11_DumpObjectCounts logs the remainder. The device, context and factories must be
 * set before a wrapper that uses them is called, as the wrappers do not check for null;
 * Graphics_D3D11_IsDeviceReady answers that for the device.
 */
#pragma once
// One wrapper per Direct3D 11 / DXGI method the back end calls. The
// wrappers supply the process-wide device, immediate context or factory,
// count the live objects of each kind for the shutdown's leak check, and the
// _AsyncSafe forms hand a load thread's call to the main thread (the device
// is single-threaded) and wait for its result.
#include <d3d11.h>
#include <dxgi1_6.h>

#include <cstdint>

#include "Direct3D11/GraphicsD3D11Device.h"
#include "Windows/DeviceWrappers.h"

// Live objects per kind, never reset: the kinds the shutdown prints, in its
// order, and the geometry shaders, which it does not print.
#define ZAZUZ_D3D11_PRINTED_KINDS(X)                                                          \
  X(Buffer) X(Texture1D) X(Texture2D) X(Texture3D) X(ShaderResourceView) X(RenderTargetView) \
  X(DepthStencilView) X(InputLayout) X(VertexShader) X(PixelShader) X(BlendState)           \
  X(DepthStencilState) X(RasterizerState) X(SamplerState)
// The 14 printed kinds plus GeometryShader, 15 in all. A kind named in the create or release list
// must be here, since those wrappers change counters.kind and would not compile without the field.
// Adding a kind to the printed list gives it both a field and a line in the log; adding it beside
// GeometryShader gives it a field only. A geometry shader still alive at shutdown therefore shows
// up neither as a line nor in the total.
#define ZAZUZ_D3D11_COUNTED_KINDS(X) ZAZUZ_D3D11_PRINTED_KINDS(X) X(GeometryShader)

// Each field is the number of counted creations minus the number of counted releases, not a COM
// reference count: a Release wrapper lowers it by one even when other references keep the object
// alive. An object made through a wrapper must therefore be released once through the Release
// wrapper of its kind, and references added in other ways dropped with the object's own Release.
// With three textures created, one swap-chain buffer fetched and two textures released, Texture2D
// is 3 + 1 - 2 = 2. The buffer must be released before ResizeBuffers, which fails while references
// to it remain.
struct D3D11ObjectCounters {
// The field has no initialiser: the start at zero comes from the instance being a global, which is
// zeroed before any code runs, while an instance on the stack would hold garbage until set. Being
// signed, a count that is released once too often becomes -1; as an unsigned number it would be
// 4294967295 and pass the dump's test for counts above 0.
#define ZAZUZ_D3D11_COUNTER(kind) int32_t kind;
  // The entries have no separators and the field macro ends with its own semicolon, so the list
  // becomes 15 plain members, Buffer first and GeometryShader last. A kind must be spelled exactly
  // like its interface without the ID3D11 prefix: from Buffer, the release macro builds the type
  // ID3D11Buffer and the function ID3D11Buffer_Release, and lowers counters.Buffer.
  ZAZUZ_D3D11_COUNTED_KINDS(ZAZUZ_D3D11_COUNTER)
#undef ZAZUZ_D3D11_COUNTER
};
// The instance shared by the counting wrappers. Its fields are changed without a lock or atomics,
// so a create or release called directly on a load thread could lose a count against one on the
// main thread; the _AsyncSafe forms keep the change on the main thread. Fetching the same
// swap-chain buffer twice raises Texture2D twice and needs two releases to come back level. As the
// counts are not reset, a device made anew adds to what the earlier one left, and the log shows
// both together.
extern D3D11ObjectCounters Graphics_D3D11_ObjectCounters;

// Methods called on a process-wide object:
// X(result, interface, method, object, parameters, arguments).
#define ZAZUZ_D3D11_GLOBAL_METHODS(X)                                                                          \
  X(void, ID3D11DeviceContext, CSSetShader, context,                                                           \
    (ID3D11ComputeShader * shader, ID3D11ClassInstance* const* instances, UINT count), (shader, instances, count)) \
  X(void, ID3D11DeviceContext, ClearDepthStencilView, context,                                                 \
    (ID3D11DepthStencilView * view, UINT flags, FLOAT depth, UINT8 stencil), (view, flags, depth, stencil)) \
  X(void, ID3D11DeviceContext, ClearRenderTargetView, context, (ID3D11RenderTargetView * view, const FLOAT* rgba), \
    (view, rgba))                                                                                              \
  X(void, ID3D11DeviceContext, CopyResource, context, (ID3D11Resource * destination, ID3D11Resource* source),  \
    (destination, source))                                                                                     \
  X(void, ID3D11DeviceContext, CopySubresourceRegion, context,                                                 \
    (ID3D11Resource * destination, UINT destinationSub, UINT x, UINT y, UINT z, ID3D11Resource* source,        \
     UINT sourceSub, const D3D11_BOX* box), (destination, destinationSub, x, y, z, source, sourceSub, box))    \
  X(void, ID3D11DeviceContext, DSSetShader, context,                                                           \
    (ID3D11DomainShader * shader, ID3D11ClassInstance* const* instances, UINT count), (shader, instances, count)) \
  X(void, ID3D11DeviceContext, Draw, context, (UINT vertexCount, UINT startVertex), (vertexCount, startVertex)) \
  X(void, ID3D11DeviceContext, DrawIndexed, context, (UINT indexCount, UINT startIndex, INT baseVertex),       \
    (indexCount, startIndex, baseVertex))                                                                      \
  X(void, ID3D11DeviceContext, GSSetShader, context,                                                           \
    (ID3D11GeometryShader * shader, ID3D11ClassInstance* const* instances, UINT count), (shader, instances, count)) \
  X(void, ID3D11DeviceContext, HSSetShader, context,                                                           \
    (ID3D11HullShader * shader, ID3D11ClassInstance* const* instances, UINT count), (shader, instances, count)) \
  X(void, ID3D11DeviceContext, IASetIndexBuffer, context, (ID3D11Buffer * buffer, DXGI_FORMAT format, UINT offset), \
    (buffer, format, offset))                                                                                  \
  X(void, ID3D11DeviceContext, IASetInputLayout, context, (ID3D11InputLayout * layout), (layout))              \
  X(void, ID3D11DeviceContext, IASetPrimitiveTopology, context, (D3D11_PRIMITIVE_TOPOLOGY topology), (topology)) \
  X(void, ID3D11DeviceContext, IASetVertexBuffers, context,                                                    \
    (UINT slot, UINT count, ID3D11Buffer* const* buffers, const UINT* strides, const UINT* offsets),           \
    (slot, count, buffers, strides, offsets))                                                                  \
  X(HRESULT, ID3D11DeviceContext, Map, context,                                                                \
    (ID3D11Resource * resource, UINT subresource, D3D11_MAP type, UINT flags, D3D11_MAPPED_SUBRESOURCE* mapped), \
    (resource, subresource, type, flags, mapped))                                                              \
  X(void, ID3D11DeviceContext, OMSetBlendState, context, (ID3D11BlendState * state, const FLOAT* factor, UINT mask), \
    (state, factor, mask))                                                                                     \
  X(void, ID3D11DeviceContext, OMSetDepthStencilState, context, (ID3D11DepthStencilState * state, UINT reference), \
    (state, reference))                                                                                        \
  X(void, ID3D11DeviceContext, OMSetRenderTargets, context,                                                    \
    (UINT count, ID3D11RenderTargetView* const* views, ID3D11DepthStencilView* depth), (count, views, depth))  \
  X(void, ID3D11DeviceContext, PSSetConstantBuffers, context, (UINT slot, UINT count, ID3D11Buffer* const* buffers), \
    (slot, count, buffers))                                                                                    \
  X(void, ID3D11DeviceContext, PSSetSamplers, context, (UINT slot, UINT count, ID3D11SamplerState* const* samplers), \
    (slot, count, samplers))                                                                                   \
  X(void, ID3D11DeviceContext, PSSetShader, context,                                                           \
    (ID3D11PixelShader * shader, ID3D11ClassInstance* const* instances, UINT count), (shader, instances, count)) \
  X(void, ID3D11DeviceContext, PSSetShaderResources, context,                                                  \
    (UINT slot, UINT count, ID3D11ShaderResourceView* const* views), (slot, count, views))                     \
  X(void, ID3D11DeviceContext, RSSetState, context, (ID3D11RasterizerState * state), (state))                  \
  X(void, ID3D11DeviceContext, RSSetViewports, context, (UINT count, const D3D11_VIEWPORT* viewports),         \
    (count, viewports))                                                                                        \
  X(void, ID3D11DeviceContext, ResolveSubresource, context,                                                    \
    (ID3D11Resource * destination, UINT destinationSub, ID3D11Resource* source, UINT sourceSub, DXGI_FORMAT format), \
    (destination, destinationSub, source, sourceSub, format))                                                  \
  X(void, ID3D11DeviceContext, Unmap, context, (ID3D11Resource * resource, UINT subresource), (resource, subresource)) \
  X(void, ID3D11DeviceContext, UpdateSubresource, context,                                                     \
    (ID3D11Resource * destination, UINT subresource, const D3D11_BOX* box, const void* data, UINT rowPitch,    \
     UINT depthPitch), (destination, subresource, box, data, rowPitch, depthPitch))                            \
  X(void, ID3D11DeviceContext, VSSetConstantBuffers, context, (UINT slot, UINT count, ID3D11Buffer* const* buffers), \
    (slot, count, buffers))                                                                                    \
  X(void, ID3D11DeviceContext, VSSetShader, context,                                                           \
    (ID3D11VertexShader * shader, ID3D11ClassInstance* const* instances, UINT count), (shader, instances, count)) \
  X(HRESULT, ID3D11Device, CheckFormatSupport, device, (DXGI_FORMAT format, UINT* support), (format, support)) \
  X(HRESULT, ID3D11Device, CheckMultisampleQualityLevels, device, (DXGI_FORMAT format, UINT count, UINT* levels), \
    (format, count, levels))                                                                                   \
  X(HRESULT, IDXGIFactory, CreateSwapChain, factory, (DXGI_SWAP_CHAIN_DESC * desc, IDXGISwapChain** swapChain), \
    (Graphics_D3D11_Objects.device, desc, swapChain))                                                          \
  X(HRESULT, IDXGIFactory, EnumAdapters, factory, (UINT index, IDXGIAdapter** adapter), (index, adapter))      \
  X(HRESULT, IDXGIFactory, MakeWindowAssociation, factory, (HWND window, UINT flags), (window, flags))         \
  X(HRESULT, IDXGIFactory2, CreateSwapChainForHwnd, factory2,                                                  \
    (IUnknown * device, HWND window, const DXGI_SWAP_CHAIN_DESC1* desc,                                        \
     const DXGI_SWAP_CHAIN_FULLSCREEN_DESC* fullscreenDesc, IDXGIOutput* output, IDXGISwapChain1** swapChain), \
    (device, window, desc, fullscreenDesc, output, swapChain))                                                 \
  X(HRESULT, IDXGIFactory6, EnumAdapterByGpuPreference, factory6,                                              \
    (UINT index, DXGI_GPU_PREFERENCE preference, REFIID iid, void** adapter), (index, preference, iid, adapter))

// Creating device methods, counted on exactly S_OK:
// X(method, counted kind, parameters, arguments); the last parameter receives the object.
#define ZAZUZ_D3D11_CREATE_METHODS(X)                                                                          \
  X(CreateBlendState, BlendState, (const D3D11_BLEND_DESC* desc, ID3D11BlendState** state), (desc, state))     \
  X(CreateBuffer, Buffer,                                                                                      \
    (const D3D11_BUFFER_DESC* desc, const D3D11_SUBRESOURCE_DATA* data, ID3D11Buffer** buffer), (desc, data, buffer)) \
  X(CreateDepthStencilState, DepthStencilState, (const D3D11_DEPTH_STENCIL_DESC* desc, ID3D11DepthStencilState** state), \
    (desc, state))                                                                                             \
  X(CreateDepthStencilView, DepthStencilView,                                                                  \
    (ID3D11Resource * resource, const D3D11_DEPTH_STENCIL_VIEW_DESC* desc, ID3D11DepthStencilView** view),     \
    (resource, desc, view))                                                                                    \
  X(CreateGeometryShader, GeometryShader,                                                                      \
    (const void* code, SIZE_T size, ID3D11ClassLinkage* linkage, ID3D11GeometryShader** shader),               \
    (code, size, linkage, shader))                                                                             \
  X(CreateInputLayout, InputLayout,                                                                            \
    (const D3D11_INPUT_ELEMENT_DESC* elements, UINT count, const void* code, SIZE_T size, ID3D11InputLayout** layout), \
    (elements, count, code, size, layout))                                                                     \
  X(CreatePixelShader, PixelShader,                                                                            \
    (const void* code, SIZE_T size, ID3D11ClassLinkage* linkage, ID3D11PixelShader** shader),                  \
    (code, size, linkage, shader))                                                                             \
  X(CreateRasterizerState, RasterizerState, (const D3D11_RASTERIZER_DESC* desc, ID3D11RasterizerState** state), \
    (desc, state))                                                                                             \
  X(CreateRenderTargetView, RenderTargetView,                                                                  \
    (ID3D11Resource * resource, const D3D11_RENDER_TARGET_VIEW_DESC* desc, ID3D11RenderTargetView** view),     \
    (resource, desc, view))                                                                                    \
  X(CreateSamplerState, SamplerState, (const D3D11_SAMPLER_DESC* desc, ID3D11SamplerState** state), (desc, state)) \
  X(CreateShaderResourceView, ShaderResourceView,                                                              \
    (ID3D11Resource * resource, const D3D11_SHADER_RESOURCE_VIEW_DESC* desc, ID3D11ShaderResourceView** view), \
    (resource, desc, view))                                                                                    \
  X(CreateTexture2D, Texture2D,                                                                                \
    (const D3D11_TEXTURE2D_DESC* desc, const D3D11_SUBRESOURCE_DATA* data, ID3D11Texture2D** texture),         \
    (desc, data, texture))                                                                                     \
  X(CreateTexture3D, Texture3D,                                                                                \
    (const D3D11_TEXTURE3D_DESC* desc, const D3D11_SUBRESOURCE_DATA* data, ID3D11Texture3D** texture),         \
    (desc, data, texture))                                                                                     \
  X(CreateVertexShader, VertexShader,                                                                          \
    (const void* code, SIZE_T size, ID3D11ClassLinkage* linkage, ID3D11VertexShader** shader),                 \
    (code, size, linkage, shader))

// Methods of an object passed first: X(result, interface, method, parameters, arguments).
#define ZAZUZ_D3D11_OBJECT_METHODS(X)                                                                          \
  X(HRESULT, IDXGIAdapter, GetDesc, (IDXGIAdapter * object, DXGI_ADAPTER_DESC* desc), (desc))                  \
  X(HRESULT, IDXGIAdapter, EnumOutputs, (IDXGIAdapter * object, UINT index, IDXGIOutput** output), (index, output)) \
  X(HRESULT, IDXGIOutput, GetDesc, (IDXGIOutput * object, DXGI_OUTPUT_DESC* desc), (desc))                     \
  X(HRESULT, IDXGIOutput, WaitForVBlank, (IDXGIOutput * object), ())                                           \
  X(void, ID3D11Texture2D, GetDesc, (ID3D11Texture2D * object, D3D11_TEXTURE2D_DESC* desc), (desc))            \
  X(HRESULT, IDXGISwapChain, GetContainingOutput, (IDXGISwapChain * object, IDXGIOutput** output), (output))   \
  X(HRESULT, IDXGISwapChain, GetDesc, (IDXGISwapChain * object, DXGI_SWAP_CHAIN_DESC* desc), (desc))           \
  X(HRESULT, IDXGISwapChain, GetFullscreenState, (IDXGISwapChain * object, BOOL* fullscreen, IDXGIOutput** target), \
    (fullscreen, target))                                                                                      \
  X(HRESULT, IDXGISwapChain, Present, (IDXGISwapChain * object, UINT syncInterval, UINT flags), (syncInterval, flags)) \
  X(HRESULT, IDXGISwapChain, ResizeBuffers,                                                                    \
    (IDXGISwapChain * object, UINT count, UINT width, UINT height, DXGI_FORMAT format, UINT flags),            \
    (count, width, height, format, flags))                                                                     \
  X(HRESULT, IDXGISwapChain, SetFullscreenState, (IDXGISwapChain * object, BOOL fullscreen, IDXGIOutput* target), \
    (fullscreen, target))

// Counted releases: the kind's counter goes down before Release.
#define ZAZUZ_D3D11_RELEASED_KINDS(X)                                                                  \
  X(BlendState) X(Buffer) X(DepthStencilState) X(DepthStencilView) X(GeometryShader) X(InputLayout) \
  X(PixelShader) X(RasterizerState) X(RenderTargetView) X(SamplerState) X(ShaderResourceView)       \
  X(Texture2D) X(Texture3D) X(VertexShader)

// Uses the result, the two name parts and the parameter list; the object and the arguments matter
// only to the definition. The parentheses around the parameter list keep its commas from splitting
// it into several macro arguments, and then become those of the function. The entry for Draw gives
// void ID3D11DeviceContext_Draw(UINT vertexCount, UINT startVertex) here, and in the source file a
// body that calls g.context->Draw(vertexCount, startVertex). A new entry must give the arguments
// in the order the method takes them: two swapped UINTs would still compile.
#define ZAZUZ_D3D11_DECLARE_GLOBAL(result, interface, method, object, parameters, arguments) \
  result interface##_##method parameters;
// A new method needs one entry in the list, and its declaration and body both follow from it. The
// object column picks the member that is dereferenced, so entries with factory2 or factory6 need
// that interface to have been obtained, not just factory. IDXGIFactory_CreateSwapChain has no
// device parameter because its argument list puts in the global device, while
// IDXGIFactory2_CreateSwapChainForHwnd leaves the device to the caller. Results come back
// unchanged, so the caller must test the HRESULT. Swap chains, adapters and outputs have no
// counter, so the leak check does not show them.
ZAZUZ_D3D11_GLOBAL_METHODS(ZAZUZ_D3D11_DECLARE_GLOBAL)
#undef ZAZUZ_D3D11_DECLARE_GLOBAL
#define ZAZUZ_D3D11_DECLARE_CREATE(method, kind, parameters, arguments) HRESULT ID3D11Device_##method parameters;
ZAZUZ_D3D11_CREATE_METHODS(ZAZUZ_D3D11_DECLARE_CREATE)
#undef ZAZUZ_D3D11_DECLARE_CREATE
#define ZAZUZ_D3D11_DECLARE_OBJECT(result, interface, method, parameters, arguments) \
  result interface##_##method parameters;
ZAZUZ_D3D11_OBJECT_METHODS(ZAZUZ_D3D11_DECLARE_OBJECT)
#undef ZAZUZ_D3D11_DECLARE_OBJECT
#define ZAZUZ_D3D11_DECLARE_RELEASE(kind) ULONG ID3D11##kind##_Release(ID3D11##kind* object);
ZAZUZ_D3D11_RELEASED_KINDS(ZAZUZ_D3D11_DECLARE_RELEASE)
#undef ZAZUZ_D3D11_DECLARE_RELEASE
// The swap chain's buffer counts as a 2D texture on S_OK.
HRESULT IDXGISwapChain_GetBuffer(IDXGISwapChain* object, UINT index, REFIID iid, void** buffer);

// 1 when the device exists.
int Graphics_D3D11_IsDeviceReady();
// Lowers *count until the format and a 16-bit depth buffer both support it
// and clamps *quality to their levels; with `strict` a refused count fails
// with quality 0 instead. 0 or -1.
int Graphics_D3D11_FitMultiSampleParam(DXGI_FORMAT format, UINT* count, UINT* quality, int strict);
// The counters to the log, ending with their total.
void Graphics_D3D11_DumpObjectCounts();

// Entries are whole function names, since the list mixes device, context and release wrappers with
// Graphics_D3D11_FitMultiSampleParam. That one is handed over as a whole: a search from 8 down to
// 4 samples can take up to ten device queries, two per count, but only one wait. Creation and
// release are listed separately: ID3D11RenderTargetView_Release has no entry, so of that kind only
// the creation has the _AsyncSafe form. Map and Unmap are two separate calls to the main thread,
// which may do other work between them.
#define ZAZUZ_D3D11_ASYNC_SAFE_WRAPPERS(X)                                                                   \
  X(ID3D11DeviceContext_ClearDepthStencilView) X(ID3D11DeviceContext_ClearRenderTargetView)                  \
  X(ID3D11DeviceContext_Map) X(ID3D11DeviceContext_Unmap) X(ID3D11DeviceContext_UpdateSubresource)           \
  X(ID3D11Device_CreateBuffer) X(ID3D11Device_CreateDepthStencilView) X(ID3D11Device_CreateGeometryShader)   \
  X(ID3D11Device_CreatePixelShader) X(ID3D11Device_CreateRenderTargetView)                                   \
  X(ID3D11Device_CreateShaderResourceView) X(ID3D11Device_CreateTexture2D) X(ID3D11Device_CreateTexture3D)   \
  X(ID3D11Device_CreateVertexShader) X(ID3D11Buffer_Release) X(ID3D11DepthStencilView_Release)               \
  X(ID3D11PixelShader_Release) X(ID3D11Texture2D_Release) X(ID3D11Texture3D_Release)                         \
  X(ID3D11VertexShader_Release) X(Graphics_D3D11_FitMultiSampleParam)

// Gives each listed wrapper two more names, both references bound to members of MainThreadCall for
// that function, so no forwarding code is written here. The function's address is the template
// argument, which makes a separate instance for each wrapper; the wrapper must be declared above
// this point and must not be overloaded, or &wrapper would be ambiguous. With inline, several
// source files can include the header and still share one definition of each name. With constexpr,
// the references are bound at compile time and can already be used while other globals are being
// constructed.
#define ZAZUZ_D3D11_DECLARE_ASYNC_SAFE(wrapper)                                               \
  inline constexpr auto& wrapper##_AsyncSafe = MainThreadCall<&wrapper>::AsyncSafe;       \
  inline constexpr auto& wrapper##_OnMainThread = MainThreadCall<&wrapper>::OnMainThread;
// Has to follow the declarations above, that of Graphics_D3D11_FitMultiSampleParam included, since
// the address of each entry is taken here. Because the load thread waits for the result, pointers
// it passes, such as count and quality or a description on its own stack, stay valid for the whole
// call. A wrapper outside the list, such as ID3D11DeviceContext_CopyResource, has no _AsyncSafe
// name, so load-thread code that needs it must first have an entry added.
ZAZUZ_D3D11_ASYNC_SAFE_WRAPPERS(ZAZUZ_D3D11_DECLARE_ASYNC_SAFE)
#undef ZAZUZ_D3D11_DECLARE_ASYNC_SAFE
