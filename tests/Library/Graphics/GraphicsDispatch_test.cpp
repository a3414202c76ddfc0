#include "Graphics/GraphicsDispatch.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "Graphics/GraphicsDrawState.h"
#include "Windows/GraphicsD3D11.h"
#include "Windows/GraphicsD3D9.h"

namespace {

struct Reached {
  std::string routine;
  std::vector<double> arguments;
};
std::vector<Reached> reached;

void Observe(const char* routine, const double* arguments, int count) {
  reached.push_back({routine, std::vector<double>(arguments, arguments + count)});
}

// Output arguments the routes must leave as the caller set them.
constexpr int kUntouched = 7;
int outputs[16];

// Distinct addresses that no routine may follow.
template <typename T>
T Fake(int n) {
  return reinterpret_cast<T>(static_cast<uintptr_t>(0x10000 * n));
}
double Address(const void* p) { return static_cast<double>(reinterpret_cast<uintptr_t>(p)); }

struct RouteCase {
  const char* dispatcher;
  int (*call)();
  // The routine reached with selector 0, 1, 2 and any other value ("" none).
  std::array<const char*, 4> routine;
  std::array<int, 4> result;
  std::vector<double> d3d9Arguments, d3d11Arguments;
  bool noResult;
};

const RouteCase kRoutes[] = {
    {"IsDeviceReady", [] { return Graphics_Hardware_IsDeviceReady_Platform(); }, {"", "Graphics_D3D9_IsDeviceReady", "Graphics_D3D11_IsDeviceReady", ""}, {0, 0, 0, 0}, {}, {}, false},
    {"CheckCompressedUpload", [] { return Graphics_Hardware_CheckCompressedUpload_Platform(Fake<GraphSourceImage*>(1), 101, &outputs[2], 103, &outputs[4]); }, {"", "Graphics_D3D9_CheckCompressedUpload", "Graphics_D3D11_CheckCompressedUpload", ""}, {0, -1, -1, 0}, {Address(Fake<GraphSourceImage*>(1)), 101, Address(&outputs[2]), 103, Address(&outputs[4])}, {Address(Fake<GraphSourceImage*>(1)), 101, Address(&outputs[2]), 103, Address(&outputs[4])}, false},
    {"BltBaseImageToGraph", [] { return Graphics_Hardware_BltBaseImageToGraph_Platform(Fake<const GraphicsRect*>(1), 101, 102, 103, Fake<const BASEIMAGE*>(5), Fake<const BASEIMAGE*>(6), 106, 107, 108, 109); }, {"", "Graphics_D3D9_BltBaseImageToGraph", "Graphics_D3D11_BltBaseImageToGraph", ""}, {0, -1, -1, 0}, {Address(Fake<const GraphicsRect*>(1)), 101, 102, 103, Address(Fake<const BASEIMAGE*>(5)), Address(Fake<const BASEIMAGE*>(6)), 106, 107, 108, 109}, {Address(Fake<const GraphicsRect*>(1)), 101, 102, 103, Address(Fake<const BASEIMAGE*>(5)), Address(Fake<const BASEIMAGE*>(6)), 106, 107, 108, 109}, false},
    {"CreateSourceTexture", [] { return Graphics_Hardware_CreateSourceTexture_Platform(Fake<GraphSourceImage*>(1), 101); }, {"", "Graphics_D3D9_CreateSourceTexture", "Graphics_D3D11_CreateSourceTexture", ""}, {0, -1, -1, 0}, {Address(Fake<GraphSourceImage*>(1)), 101}, {Address(Fake<GraphSourceImage*>(1)), 101}, false},
    {"ReleaseSourceTexture", [] { return Graphics_Hardware_ReleaseSourceTexture_Platform(Fake<GraphSourceImage*>(1)); }, {"", "Graphics_D3D9_ReleaseSourceTexture", "Graphics_D3D11_ReleaseSourceTexture", ""}, {0, -1, -1, 0}, {Address(Fake<GraphSourceImage*>(1))}, {Address(Fake<GraphSourceImage*>(1))}, false},
    {"FillGraph", [] { return Graphics_Hardware_FillGraph_Platform(Fake<GraphHandleEntry*>(1), 101, 102, 103, 104, 105); }, {"", "Graphics_D3D9_FillGraph", "Graphics_D3D11_FillGraph", ""}, {0, -1, -1, 0}, {Address(Fake<GraphHandleEntry*>(1)), 101, 102, 103, 104, 105}, {Address(Fake<GraphHandleEntry*>(1)), 101, 102, 103, 104, 105}, false},
    {"BltScreenRectToGraph", [] { return Graphics_Hardware_BltScreenRectToGraph_Platform(Fake<GraphHandleEntry*>(1), Fake<GraphHandleEntry*>(2), 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112); }, {"", "Graphics_D3D9_BltScreenRectToGraph", "Graphics_D3D11_BltScreenRectToGraph", ""}, {0, -1, -1, 0}, {Address(Fake<GraphHandleEntry*>(1)), Address(Fake<GraphHandleEntry*>(2)), 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112}, {Address(Fake<GraphHandleEntry*>(1)), Address(Fake<GraphHandleEntry*>(2)), 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112}, false},
    {"GetDrawScreenPixel", [] { return Graphics_Hardware_GetDrawScreenPixel_Platform(100, 101); }, {"", "Graphics_D3D9_GetDrawScreenPixel", "Graphics_D3D11_GetDrawScreenPixel", ""}, {0, -1, -1, 0}, {100, 101}, {100, 101}, false},
    {"LockDrawScreenForRead", [] { return Graphics_Hardware_LockDrawScreenForRead_Platform(Fake<const GraphicsRect*>(1), Fake<BASEIMAGE*>(2), 102, Fake<GraphHandleEntry*>(4), 104, 105, 106, 107); }, {"", "Graphics_D3D9_LockDrawScreenForRead", "Graphics_D3D11_LockDrawScreenForRead", ""}, {0, -1, -1, 0}, {Address(Fake<const GraphicsRect*>(1)), Address(Fake<BASEIMAGE*>(2)), 102, Address(Fake<GraphHandleEntry*>(4)), 104, 105, 106, 107}, {Address(Fake<const GraphicsRect*>(1)), Address(Fake<BASEIMAGE*>(2)), 102, Address(Fake<GraphHandleEntry*>(4)), 104, 105, 106, 107}, false},
    {"UnlockDrawScreenForRead", [] { return Graphics_Hardware_UnlockDrawScreenForRead_Platform(); }, {"", "Graphics_D3D9_UnlockDrawScreenForRead", "Graphics_D3D11_UnlockDrawScreenForRead", ""}, {0, -1, -1, 0}, {}, {}, false},
    {"IndexBuffer_SetData", [] { return Graphics_Hardware_IndexBuffer_SetData_Platform(Fake<HandleHeader*>(1), 101, Fake<const void*>(3), 103); }, {"", "Graphics_D3D9_IndexBuffer_SetData", "Graphics_D3D11_Buffer_SetData", ""}, {0, -1, -1, 0}, {Address(Fake<HandleHeader*>(1)), 101, Address(Fake<const void*>(3)), 103}, {Address(Fake<HandleHeader*>(1)), 101, Address(Fake<const void*>(3)), 103}, false},
    {"VertexBuffer_SetData", [] { return Graphics_Hardware_VertexBuffer_SetData_Platform(Fake<HandleHeader*>(1), 101, Fake<const void*>(3), 103); }, {"", "Graphics_D3D9_VertexBuffer_SetData", "Graphics_D3D11_Buffer_SetData", ""}, {0, -1, -1, 0}, {Address(Fake<HandleHeader*>(1)), 101, Address(Fake<const void*>(3)), 103}, {Address(Fake<HandleHeader*>(1)), 101, Address(Fake<const void*>(3)), 103}, false},
    {"Buffer_Release", [] { return Graphics_Hardware_Buffer_Release_Platform(Fake<HandleHeader*>(1)); }, {"", "Graphics_D3D9_Buffer_Release", "Graphics_D3D11_Buffer_Release", ""}, {0, -1, -1, 0}, {Address(Fake<HandleHeader*>(1))}, {Address(Fake<HandleHeader*>(1))}, false},
    {"Shader_Create", [] { return Graphics_Hardware_Shader_Create_Platform(100, 101, Fake<const void*>(3), 103, 104, 105); }, {"", "Graphics_D3D9_Shader_Create", "Graphics_D3D11_Shader_Create", ""}, {0, -1, -1, 0}, {100, 101, Address(Fake<const void*>(3)), 103, 104, 105}, {100, 101, Address(Fake<const void*>(3)), 103, 104, 105}, false},
    {"Shader_Release", [] { return Graphics_Hardware_Shader_Release_Platform(Fake<HandleHeader*>(1)); }, {"", "Graphics_D3D9_Shader_Release", "Graphics_D3D11_Shader_Release", ""}, {0, -1, -1, 0}, {Address(Fake<HandleHeader*>(1))}, {Address(Fake<HandleHeader*>(1))}, false},
    {"ShaderConstantBuffer_Release", [] { return Graphics_Hardware_ShaderConstantBuffer_Release_Platform(Fake<HandleHeader*>(1)); }, {"", "Graphics_D3D9_ShaderConstantBuffer_Release", "Graphics_D3D11_ShaderConstantBuffer_Release", ""}, {0, 0, -1, 0}, {Address(Fake<HandleHeader*>(1))}, {Address(Fake<HandleHeader*>(1))}, false},
    {"ShadowMap_Release", [] { return Graphics_Hardware_ShadowMap_Release_Platform(Fake<ShadowMapHandleEntry*>(1)); }, {"", "Graphics_D3D9_ShadowMap_Release", "Graphics_D3D11_ShadowMap_Release", ""}, {0, -1, -1, 0}, {Address(Fake<ShadowMapHandleEntry*>(1))}, {Address(Fake<ShadowMapHandleEntry*>(1))}, false},
    {"ShadowMap_DetachSlot", [] { return Graphics_Hardware_ShadowMap_DetachSlot_Platform(100, 101); }, {"", "Graphics_D3D9_ShadowMap_DetachSlot", "Graphics_D3D11_ShadowMap_DetachSlot", ""}, {0, -1, -1, 0}, {100, 101}, {100, 101}, false},
    {"ShadowMap_RefreshParams", [] { Graphics_Hardware_ShadowMap_RefreshParams_Platform(); return 0; }, {"", "Graphics_D3D9_ShadowMap_RefreshParams", "Graphics_D3D11_ShadowMap_RefreshParams", ""}, {0, 0, 0, 0}, {}, {}, true},
    {"ShadowMap_RefreshTextures", [] { Graphics_Hardware_ShadowMap_RefreshTextures_Platform(); return 0; }, {"", "Graphics_D3D9_ShadowMap_RefreshTextures", "Graphics_D3D11_ShadowMap_RefreshTextures", ""}, {0, 0, 0, 0}, {}, {}, true},
    {"UpdateGraphFromMovieSurface", [] { return Graphics_Hardware_UpdateGraphFromMovieSurface_Platform(Fake<MovieHandleEntry*>(1), Fake<GraphHandleEntry*>(2)); }, {"", "Graphics_D3D9_UpdateGraphFromMovieSurface", "Graphics_D3D11_UpdateGraphFromMovieSurface", ""}, {0, -1, 0, 0}, {Address(Fake<MovieHandleEntry*>(1)), Address(Fake<GraphHandleEntry*>(2))}, {Address(Fake<MovieHandleEntry*>(1)), Address(Fake<GraphHandleEntry*>(2))}, false},
    {"ReleaseSysMemPools", [] { return Graphics_Hardware_ReleaseSysMemPools_Platform(); }, {"", "Graphics_D3D9_ReleaseSysMemPools", "Graphics_D3D11_ReleaseSysMemPools", ""}, {0, -1, 0, 0}, {}, {}, false},
    {"CheckDepthGraph", [] { return Graphics_Hardware_CheckDepthGraph_Platform(100, Fake<GraphHandleEntry*>(2)); }, {"", "Graphics_D3D9_CheckDepthGraph", "Graphics_D3D11_CheckDepthGraph", ""}, {0, -1, 0, 0}, {100, Address(Fake<GraphHandleEntry*>(2))}, {100, Address(Fake<GraphHandleEntry*>(2))}, false},
    {"ApplyDepthBuffer", [] { return Graphics_Hardware_ApplyDepthBuffer_Platform(); }, {"", "Graphics_D3D9_ApplyDepthBuffer", "Graphics_D3D11_ApplyDepthBuffer", ""}, {0, -1, -1, 0}, {}, {}, false},
    {"DrawGraph", [] { return Graphics_Hardware_DrawGraph_Platform(100, 101, 2.5f, 3.5f, Fake<GraphHandleEntry*>(5), Fake<GraphHandleEntry*>(6), 106, 107); }, {"", "Graphics_D3D9_DrawGraph", "Graphics_D3D11_DrawGraph", ""}, {0, -1, -1, 0}, {100, 101, 2.5f, 3.5f, Address(Fake<GraphHandleEntry*>(5)), Address(Fake<GraphHandleEntry*>(6)), 106, 107}, {100, 101, 2.5f, 3.5f, Address(Fake<GraphHandleEntry*>(5)), Address(Fake<GraphHandleEntry*>(6)), 106, 107}, false},
    {"DrawGraphStretched", [] { return Graphics_Hardware_DrawGraphStretched_Platform(100, 101, 102, 103, 4.5f, 5.5f, 6.5f, 7.5f, Fake<GraphHandleEntry*>(9), Fake<GraphHandleEntry*>(10), 110, 111); }, {"", "Graphics_D3D9_DrawGraphStretched", "Graphics_D3D11_DrawGraphStretched", ""}, {0, -1, -1, 0}, {100, 101, 102, 103, 4.5f, 5.5f, 6.5f, 7.5f, Address(Fake<GraphHandleEntry*>(9)), Address(Fake<GraphHandleEntry*>(10)), 110, 111}, {100, 101, 102, 103, 4.5f, 5.5f, 6.5f, 7.5f, Address(Fake<GraphHandleEntry*>(9)), Address(Fake<GraphHandleEntry*>(10)), 110, 111}, false},
    {"DrawGraphRotated", [] { return Graphics_Hardware_DrawGraphRotated_Platform(100, 101, 2.5f, 3.5f, 4.25, 5.25, Fake<GraphHandleEntry*>(7), Fake<GraphHandleEntry*>(8), 108, 109, 110, 111); }, {"", "Graphics_D3D9_DrawGraphRotated", "Graphics_D3D11_DrawGraphRotated", ""}, {0, -1, -1, 0}, {100, 101, 2.5f, 3.5f, 4.25, 5.25, Address(Fake<GraphHandleEntry*>(7)), Address(Fake<GraphHandleEntry*>(8)), 108, 109, 110, 111}, {100, 101, 2.5f, 3.5f, 4.25, 5.25, Address(Fake<GraphHandleEntry*>(7)), Address(Fake<GraphHandleEntry*>(8)), 108, 109, 110, 111}, false},
    {"DrawGraphRotatedFast", [] { return Graphics_Hardware_DrawGraphRotatedFast_Platform(100, 101, 2.5f, 3.5f, 4.5f, 5.5f, Fake<GraphHandleEntry*>(7), Fake<GraphHandleEntry*>(8), 108, 109, 110, 111); }, {"", "Graphics_D3D9_DrawGraphRotatedFast", "Graphics_D3D11_DrawGraphRotatedFast", ""}, {0, -1, -1, 0}, {100, 101, 2.5f, 3.5f, 4.5f, 5.5f, Address(Fake<GraphHandleEntry*>(7)), Address(Fake<GraphHandleEntry*>(8)), 108, 109, 110, 111}, {100, 101, 2.5f, 3.5f, 4.5f, 5.5f, Address(Fake<GraphHandleEntry*>(7)), Address(Fake<GraphHandleEntry*>(8)), 108, 109, 110, 111}, false},
    {"DrawQuadGraph", [] { return Graphics_Hardware_DrawQuadGraph_Platform(0.5f, 1.5f, 2.5f, 3.5f, 4.5f, 5.5f, 6.5f, 7.5f, Fake<GraphHandleEntry*>(9), Fake<GraphHandleEntry*>(10), 110, 111); }, {"", "Graphics_D3D9_DrawQuadGraph", "Graphics_D3D11_DrawQuadGraph", ""}, {0, -1, -1, 0}, {0.5f, 1.5f, 2.5f, 3.5f, 4.5f, 5.5f, 6.5f, 7.5f, Address(Fake<GraphHandleEntry*>(9)), Address(Fake<GraphHandleEntry*>(10)), 110, 111}, {0.5f, 1.5f, 2.5f, 3.5f, 4.5f, 5.5f, 6.5f, 7.5f, Address(Fake<GraphHandleEntry*>(9)), Address(Fake<GraphHandleEntry*>(10)), 110, 111}, false},
    {"DrawTexturedQuadList", [] { return Graphics_Hardware_DrawTexturedQuadList_Platform(Fake<const TexturedQuadList*>(1), Fake<GraphHandleEntry*>(2), Fake<GraphHandleEntry*>(3)); }, {"", "Graphics_D3D9_DrawTexturedQuadList", "Graphics_D3D11_DrawTexturedQuadList", ""}, {0, -1, -1, 0}, {Address(Fake<const TexturedQuadList*>(1)), Address(Fake<GraphHandleEntry*>(2)), Address(Fake<GraphHandleEntry*>(3))}, {Address(Fake<const TexturedQuadList*>(1)), Address(Fake<GraphHandleEntry*>(2)), Address(Fake<GraphHandleEntry*>(3))}, false},
    {"DrawVertexList2D", [] { return Graphics_Hardware_DrawVertexList2D_Platform(Fake<const Vertex2D*>(1), 101, 102, Fake<GraphHandleEntry*>(4), 104, 105, 106, 107, 108); }, {"", "Graphics_D3D9_DrawVertexList2D", "Graphics_D3D11_DrawVertexList2D", ""}, {0, -1, -1, 0}, {Address(Fake<const Vertex2D*>(1)), 101, 102, Address(Fake<GraphHandleEntry*>(4)), 104, 105, 106, 107, 108}, {Address(Fake<const Vertex2D*>(1)), 101, 102, Address(Fake<GraphHandleEntry*>(4)), 104, 105, 106, 107, 108}, false},
    {"DrawLine", [] { return Graphics_Hardware_DrawLine_Platform(100, 101, 102, 103, 0xC0000004u); }, {"", "Graphics_D3D9_DrawLineShape", "Graphics_D3D11_DrawLineShape", ""}, {0, -1, -1, 0}, {100, 101, 102, 103, 0xC0000004u}, {100, 101, 102, 103, 0xC0000004u}, false},
    {"DrawBoxOutline", [] { return Graphics_Hardware_DrawBoxOutline_Platform(100, 101, 102, 103, 0xC0000004u); }, {"", "Graphics_D3D9_DrawBoxOutline", "Graphics_D3D11_DrawBoxOutline", ""}, {0, -1, -1, 0}, {100, 101, 102, 103, 0xC0000004u}, {100, 101, 102, 103, 0xC0000004u}, false},
    {"DrawFilledBox", [] { return Graphics_Hardware_DrawFilledBox_Platform(100, 101, 102, 103, 0xC0000004u); }, {"", "Graphics_D3D9_DrawFilledBox", "Graphics_D3D11_DrawFilledBox", ""}, {0, -1, -1, 0}, {100, 101, 102, 103, 0xC0000004u}, {100, 101, 102, 103, 0xC0000004u}, false},
    {"DrawCircle", [] { return Graphics_Hardware_DrawCircle_Platform(100, 101, 102, 0xC0000003u, 104, 105, 106); }, {"", "Graphics_D3D9_DrawCircleShape", "Graphics_D3D11_DrawCircleShape", ""}, {0, -1, -1, 0}, {100, 101, 102, 0xC0000003u, 104, 105, 106}, {100, 101, 102, 0xC0000003u, 104, 105, 106}, false},
    {"DrawCircleThick", [] { return Graphics_Hardware_DrawCircleThick_Platform(100, 101, 102, 0xC0000003u, 104); }, {"", "Graphics_D3D9_DrawCircleThick", "Graphics_D3D11_DrawCircleThick", ""}, {0, -1, -1, 0}, {100, 101, 102, 0xC0000003u, 104}, {100, 101, 102, 0xC0000003u, 104}, false},
    {"DrawEllipse", [] { return Graphics_Hardware_DrawEllipse_Platform(100, 101, 102, 103, 0xC0000004u, 105, 106, 107); }, {"", "Graphics_D3D9_DrawEllipse", "Graphics_D3D11_DrawEllipse", ""}, {0, -1, -1, 0}, {100, 101, 102, 103, 0xC0000004u, 105, 106, 107}, {100, 101, 102, 103, 0xC0000004u, 105, 106, 107}, false},
    {"DrawEllipseThick", [] { return Graphics_Hardware_DrawEllipseThick_Platform(100, 101, 102, 103, 0xC0000004u, 105); }, {"", "Graphics_D3D9_DrawEllipseThick", "Graphics_D3D11_DrawEllipseThick", ""}, {0, -1, -1, 0}, {100, 101, 102, 103, 0xC0000004u, 105}, {100, 101, 102, 103, 0xC0000004u, 105}, false},
    {"DrawTriangle", [] { return Graphics_Hardware_DrawTriangle_Platform(100, 101, 102, 103, 104, 105, 0xC0000006u, 107); }, {"", "Graphics_D3D9_DrawTriangleShape", "Graphics_D3D11_DrawTriangleShape", ""}, {0, -1, -1, 0}, {100, 101, 102, 103, 104, 105, 0xC0000006u, 107}, {100, 101, 102, 103, 104, 105, 0xC0000006u, 107}, false},
    {"DrawQuadrangle", [] { return Graphics_Hardware_DrawQuadrangle_Platform(0.5f, 1.5f, 2.5f, 3.5f, 4.5f, 5.5f, 6.5f, 7.5f, 0xC0000008u, 109); }, {"", "Graphics_D3D9_DrawQuadrangle", "Graphics_D3D11_DrawQuadrangle", ""}, {0, -1, -1, 0}, {0.5f, 1.5f, 2.5f, 3.5f, 4.5f, 5.5f, 6.5f, 7.5f, 0xC0000008u, 109}, {0.5f, 1.5f, 2.5f, 3.5f, 4.5f, 5.5f, 6.5f, 7.5f, 0xC0000008u, 109}, false},
    {"ClearDrawScreen", [] { return Graphics_Hardware_ClearDrawScreen_Platform(Fake<const GraphicsRect*>(1)); }, {"", "Graphics_D3D9_ClearDrawScreen", "Graphics_D3D11_ClearDrawScreen", ""}, {0, -1, -1, 0}, {Address(Fake<const GraphicsRect*>(1))}, {Address(Fake<const GraphicsRect*>(1))}, false},
    {"ApplyDrawColor", [] { return Graphics_Hardware_ApplyDrawColor_Platform(100); }, {"", "Graphics_D3D9_ApplyDrawColor", "Graphics_D3D11_ApplyDrawColor", ""}, {0, -1, -1, 0}, {100}, {100}, false},
    {"SetDrawAddColor", [] { return Graphics_Hardware_SetDrawAddColor_Platform(100, 101, 102); }, {"", "Graphics_D3D9_SetDrawAddColor", "Graphics_D3D11_SetDrawAddColor", ""}, {0, -1, -1, 0}, {100, 101, 102}, {100, 101, 102}, false},
    {"SetDrawArea", [] { return Graphics_Hardware_SetDrawArea_Platform(100, 101, 102, 103); }, {"", "Graphics_D3D9_SetDrawArea", "Graphics_D3D11_SetDrawArea", ""}, {0, -1, -1, 0}, {100, 101, 102, 103}, {100, 101, 102, 103}, false},
    {"SetDrawMode", [] { return Graphics_Hardware_SetDrawMode_Platform(100); }, {"", "Graphics_D3D9_SetDrawMode", "Graphics_D3D11_SetDrawMode", ""}, {0, -1, -1, 0}, {100}, {100}, false},
    {"SetBlendGraph", [] { return Graphics_Hardware_SetBlendGraph_Platform(Fake<GraphHandleEntry*>(1), 101, 102); }, {"", "Graphics_D3D9_SetBlendGraph", "Graphics_D3D11_SetBlendGraph", ""}, {0, -1, -1, 0}, {Address(Fake<GraphHandleEntry*>(1)), 101, 102}, {Address(Fake<GraphHandleEntry*>(1)), 101, 102}, false},
    {"SetDrawScreen", [] { return Graphics_Hardware_SetDrawScreen_Platform(100, 101, 102, Fake<GraphHandleEntry*>(4), Fake<GraphHandleEntry*>(5), Fake<ShadowMapHandleEntry*>(6), Fake<ShadowMapHandleEntry*>(7)); }, {"", "Graphics_D3D9_SetDrawScreen", "Graphics_D3D11_SetDrawScreen", ""}, {0, -1, -1, 0}, {100, 101, 102, Address(Fake<GraphHandleEntry*>(4)), Address(Fake<GraphHandleEntry*>(5)), Address(Fake<ShadowMapHandleEntry*>(6)), Address(Fake<ShadowMapHandleEntry*>(7))}, {100, 101, 102, Address(Fake<GraphHandleEntry*>(4)), Address(Fake<GraphHandleEntry*>(5)), Address(Fake<ShadowMapHandleEntry*>(6)), Address(Fake<ShadowMapHandleEntry*>(7))}, false},
    {"NotifyDrawScreenChanged", [] { return Graphics_Hardware_NotifyDrawScreenChanged_Platform(); }, {"", "Graphics_D3D9_NotifyDrawScreenChanged", "Graphics_D3D11_NotifyDrawScreenChanged", ""}, {0, -1, -1, 0}, {}, {}, false},
    {"PrepareFrontScreenPresent", [] { return Graphics_Hardware_PrepareFrontScreenPresent_Platform(Fake<void*>(1)); }, {"", "Graphics_D3D9_PrepareFrontScreenPresent", "Graphics_D3D11_PrepareFrontScreenPresent", ""}, {0, -1, -1, 0}, {Address(Fake<void*>(1))}, {Address(Fake<void*>(1))}, false},
    {"SetRenderTarget", [] { return Graphics_Hardware_SetRenderTarget_Platform(100, 101, 102, 103); }, {"", "Graphics_D3D9_SetRenderTarget", "Graphics_D3D11_SetRenderTarget", ""}, {0, -1, -1, 0}, {100, 101, 102, 103}, {100, 101, 102, 103}, false},
    {"SetViewMatrix", [] { return Graphics_Hardware_SetViewMatrix_Platform(Fake<const Matrix4F*>(1)); }, {"", "Graphics_D3D9_StateCache_SetViewMatrix", "Graphics_D3D11_StateCache_SetViewMatrix", ""}, {0, -1, -1, 0}, {Address(Fake<const Matrix4F*>(1))}, {Address(Fake<const Matrix4F*>(1))}, false},
    {"ApplyViewMatrix", [] { return Graphics_Hardware_ApplyViewMatrix_Platform(Fake<const Matrix4F*>(1)); }, {"", "Graphics_D3D9_StateCache_SetViewMatrix", "Graphics_D3D11_StateCache_SetViewMatrix", ""}, {0, -1, -1, 0}, {Address(Fake<const Matrix4F*>(1))}, {Address(Fake<const Matrix4F*>(1))}, false},
    {"SetWorldMatrix", [] { return Graphics_Hardware_SetWorldMatrix_Platform(Fake<const Matrix4F*>(1)); }, {"", "Graphics_D3D9_StateCache_SetWorldMatrix", "Graphics_D3D11_StateCache_SetWorldMatrix", ""}, {0, -1, -1, 0}, {Address(Fake<const Matrix4F*>(1))}, {Address(Fake<const Matrix4F*>(1))}, false},
    {"ApplyWorldMatrix", [] { return Graphics_Hardware_ApplyWorldMatrix_Platform(Fake<const Matrix4F*>(1)); }, {"", "Graphics_D3D9_StateCache_SetWorldMatrix", "Graphics_D3D11_StateCache_SetWorldMatrix", ""}, {0, -1, -1, 0}, {Address(Fake<const Matrix4F*>(1))}, {Address(Fake<const Matrix4F*>(1))}, false},
    {"ApplyProjection", [] { return Graphics_Hardware_ApplyProjection_Platform(Fake<const void*>(1)); }, {"", "Graphics_D3D9_ApplyProjection", "Graphics_D3D11_ApplyProjection", ""}, {0, -1, -1, 0}, {Address(Fake<const void*>(1))}, {Address(Fake<const void*>(1))}, false},
    {"SetTextureTransform", [] { return Graphics_Hardware_SetTextureTransform_Platform(100, Fake<const Matrix4F*>(2), 102); }, {"", "Graphics_D3D9_SetTextureTransform", "Graphics_D3D11_SetTextureTransform", ""}, {0, -1, -1, 0}, {100, Address(Fake<const Matrix4F*>(2)), 102}, {100, Address(Fake<const Matrix4F*>(2)), 102}, false},
    {"SetTextureAddressMode", [] { return Graphics_Hardware_SetTextureAddressMode_Platform(100, 101, 102); }, {"", "Graphics_D3D9_SetTextureAddressMode", "Graphics_D3D11_SetTextureAddressMode", ""}, {0, -1, -1, 0}, {100, 101, 102}, {100, 101, 102}, false},
    {"SetMaxAnisotropy", [] { return Graphics_Hardware_SetMaxAnisotropy_Platform(100); }, {"", "Graphics_D3D9_SetMaxAnisotropy", "Graphics_D3D11_SetMaxAnisotropy", ""}, {0, -1, 0, 0}, {100}, {100}, false},
    {"SetFogEnable", [] { return Graphics_Hardware_SetFogEnable_Platform(100); }, {"", "Graphics_D3D9_SetFogEnable", "Graphics_D3D11_SetFogEnable", ""}, {0, -1, -1, 0}, {100}, {100}, false},
    {"SetFogMode", [] { return Graphics_Hardware_SetFogMode_Platform(100); }, {"", "Graphics_D3D9_SetFogMode", "Graphics_D3D11_SetFogMode", ""}, {0, -1, -1, 0}, {100}, {100}, false},
    {"SetFogColor", [] { return Graphics_Hardware_SetFogColor_Platform(100); }, {"", "Graphics_D3D9_SetFogColor", "Graphics_D3D11_SetFogColor", ""}, {0, -1, -1, 0}, {100}, {100}, false},
    {"SetFogStartEnd", [] { return Graphics_Hardware_SetFogStartEnd_Platform(0.5f, 1.5f); }, {"", "Graphics_D3D9_SetFogStartEnd", "Graphics_D3D11_SetFogStartEnd", ""}, {0, -1, -1, 0}, {0.5f, 1.5f}, {0.5f, 1.5f}, false},
    {"SetLighting", [] { return Graphics_Hardware_SetLighting_Platform(100); }, {"", "Graphics_D3D9_SetLighting", "Graphics_D3D11_SetLighting", ""}, {0, -1, -1, 0}, {100}, {100}, false},
    {"SetLightEnable", [] { return Graphics_Hardware_SetLightEnable_Platform(100, 101); }, {"", "Graphics_D3D9_SetLightEnable", "Graphics_D3D11_SetLightEnable", ""}, {0, -1, -1, 0}, {100, 101}, {100, 101}, false},
    {"SetLight", [] { return Graphics_Hardware_SetLight_Platform(100, Fake<const LightDesc*>(2)); }, {"", "Graphics_D3D9_SetLight", "Graphics_D3D11_SetLight", ""}, {0, -1, -1, 0}, {100, Address(Fake<const LightDesc*>(2))}, {100, Address(Fake<const LightDesc*>(2))}, false},
    {"RefreshShaderUse", [] { return Graphics_Hardware_RefreshShaderUse_Platform(); }, {"", "Graphics_D3D9_RefreshShaderUse", "Graphics_D3D11_RefreshShaderUse", ""}, {0, -1, 0, 0}, {}, {}, false},
    {"AfterStart", [] { return Graphics_Hardware_AfterStart_Platform(); }, {"", "Graphics_D3D9_AfterStart", "Graphics_D3D11_AfterStart", ""}, {0, -1, -1, 0}, {}, {}, false},
    {"ApplyInitialDeviceState", [] { return Graphics_Hardware_ApplyInitialDeviceState_Platform(); }, {"", "Graphics_D3D9_ApplyInitialDeviceState", "Graphics_D3D11_ApplyInitialDeviceState", ""}, {0, -1, -1, 0}, {}, {}, false},
    {"ReapplyDrawState", [] { return Graphics_Hardware_ReapplyDrawState_Platform(); }, {"", "Graphics_D3D9_ReapplyDrawState", "Graphics_D3D11_ReapplyDrawState", ""}, {0, -1, -1, 0}, {}, {}, false},
    {"ReleaseAll", [] { return Graphics_Hardware_ReleaseAll_Platform(); }, {"", "Graphics_D3D9_ReleaseAll", "Graphics_D3D11_ReleaseAll", ""}, {0, -1, -1, 0}, {}, {}, false},
    {"CheckDeviceLost", [] { return Graphics_Hardware_CheckDeviceLost_Platform(); }, {"", "Graphics_D3D9_CheckDeviceLost", "Graphics_D3D11_CheckDeviceLost", ""}, {0, -1, 0, 0}, {}, {}, false},
    {"FlushVertices", [] { return Graphics_Hardware_FlushVertices_Platform(100); }, {"", "Graphics_D3D9_FlushVertexBatch", "Graphics_D3D11_FlushVertexBatch", ""}, {0, -1, -1, 0}, {100}, {-1, 100}, false},
    {"TrimIdleSysMemTextures", [] { return Graphics_Hardware_TrimIdleSysMemTextures_Platform(); }, {"", "Graphics_D3D9_TrimIdleSysMemTextures", "", ""}, {0, -1, 0, 0}, {}, {}, false},
    {"SetDialogBoxMode", [] { return Graphics_Hardware_SetDialogBoxMode_Platform(100); }, {"Graphics_D3D9_SetDialogBoxMode", "Graphics_D3D9_SetDialogBoxMode", "Graphics_D3D9_SetDialogBoxMode", "Graphics_D3D9_SetDialogBoxMode"}, {0, 0, 0, 0}, {100}, {100}, false},
    {"SetDrawScreenPost", [] { return Graphics_Hardware_SetDrawScreenPost_Platform(100); }, {"", "Graphics_D3D9_SetDrawScreenPost", "Graphics_D3D11_SetDrawScreenPost", ""}, {0, -1, -1, 0}, {100}, {100}, false},
    {"GetShaderModelVersion", [] { return GetShaderModelVersion(); },
     {"", "Graphics_D3D9_GetShaderModelVersion", "Graphics_D3D11_GetShaderModelVersion", ""}, {0, 0, 0, 0}, {}, {},
     false},
    {"ApplyFogEnable", [] { return Graphics_DrawSetting_ApplyFogEnable(); },
     {"", "Graphics_D3D9_ApplyFogEnable", "Graphics_D3D11_ApplyFogEnable", ""}, {0, -1, -1, 0}, {}, {}, false},
    {"FlushPending", [] { return Graphics_FlushPending(); },
     {"", "Graphics_D3D9_FlushVertexBatch", "Graphics_D3D11_FlushVertexBatch", ""}, {0, -1, -1, 0}, {0}, {-1, 0},
     false},
};

int RouteIndex(int selector) { return selector == 0 ? 0 : selector == 1 ? 1 : selector == 2 ? 2 : 3; }

class Dispatch : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    for (int& output : outputs) output = kUntouched;
    reached.clear();
    Graphics_BackendObserver = Observe;
    GraphicsBackendSelector = GetParam();
  }
  void TearDown() override {
    GraphicsBackendSelector = 0;
    Graphics_BackendObserver = nullptr;
  }
};

TEST_P(Dispatch, EveryRouteReachesItsBackEndWithTheCallersArguments) {
  const int index = RouteIndex(GetParam());
  for (const RouteCase& route : kRoutes) {
    SCOPED_TRACE(route.dispatcher);
    reached.clear();
    for (int& output : outputs) output = kUntouched;
    const int result = route.call();
    const std::string expected = route.routine[index];
    if (expected.empty()) {
      EXPECT_TRUE(reached.empty()) << reached.front().routine;
    } else {
      ASSERT_EQ(reached.size(), 1u);
      EXPECT_EQ(reached[0].routine, expected);
      const bool d3d9 = expected.rfind("Graphics_D3D9_", 0) == 0;
      EXPECT_EQ(reached[0].arguments, d3d9 ? route.d3d9Arguments : route.d3d11Arguments);
    }
    if (!route.noResult) {
      EXPECT_EQ(result, route.result[index]);
    }
    for (int output : outputs) EXPECT_EQ(output, kUntouched);
  }
}

// 3 and -1 stand for every value that is not a back end.
INSTANTIATE_TEST_SUITE_P(Selectors, Dispatch, ::testing::Values(0, 1, 2, 3, -1));

TEST(DispatchSelector, ReportsTheSelectedBackEnd) {
  for (int selector : {0, 1, 2}) {
    GraphicsBackendSelector = selector;
    EXPECT_EQ(Graphics_GetBackendSelector(), selector);
  }
  GraphicsBackendSelector = 0;
}

// No hardware route reports a success before the device exists.
TEST(DispatchBackEnds, DeviceIsNeverReady) {
  EXPECT_EQ(Graphics_D3D9_IsDeviceReady(), 0);
  EXPECT_EQ(Graphics_D3D11_IsDeviceReady(), 0);
  EXPECT_EQ(Graphics_D3D9_StateCache_SetWorldMatrix(nullptr), -1);
  EXPECT_EQ(Graphics_D3D11_FlushVertexBatch(-1, 0), -1);
}

}  // namespace
