#include "Graphics/GraphicsDispatch.h"

#include "Graphics/GraphicsDrawState.h"
#include "Windows/GraphicsD3D11.h"
#include "Windows/GraphicsD3D9.h"

int32_t GraphicsBackendSelector = 0;
GraphicsBackendObserver Graphics_BackendObserver = nullptr;

namespace {

// One load of the selector, two compares and the call; any selector but 1
// and 2 means no back end, which returns 0 (nothing for a void routine).
template <auto D3D9Routine, auto D3D11Routine, typename... A>
auto Route(A... arguments) {
  switch (GraphicsBackendSelector) {
    case 1:
      return D3D9Routine(arguments...);
    case 2:
      return D3D11Routine(arguments...);
    default:
      return decltype(D3D9Routine(arguments...))();
  }
}

}  // namespace

int Graphics_Hardware_IsDeviceReady_Platform() {
  return Route<Graphics_D3D9_IsDeviceReady, Graphics_D3D11_IsDeviceReady>();
}
int Graphics_Hardware_CheckCompressedUpload_Platform(GraphSourceImage* source, int kind, int* convertImage,
                                                     int alphaKind, int* convertAlpha) {
  return Route<Graphics_D3D9_CheckCompressedUpload, Graphics_D3D11_CheckCompressedUpload>(source, kind, convertImage,
                                                                                          alphaKind, convertAlpha);
}
int Graphics_Hardware_BltBaseImageToGraph_Platform(const GraphicsRect* sourceRect, int destX, int destY, int graph,
                                                   const BASEIMAGE* image, const BASEIMAGE* alphaImage, int blendImage,
                                                   int useTransparentColor, int wholeSource, int fromLoaderThread) {
  return Route<Graphics_D3D9_BltBaseImageToGraph, Graphics_D3D11_BltBaseImageToGraph>(
      sourceRect, destX, destY, graph, image, alphaImage, blendImage, useTransparentColor, wholeSource,
      fromLoaderThread);
}
int Graphics_Hardware_CreateSourceTexture_Platform(GraphSourceImage* source, int fromLoaderThread) {
  return Route<Graphics_D3D9_CreateSourceTexture, Graphics_D3D11_CreateSourceTexture>(source, fromLoaderThread);
}
int Graphics_Hardware_ReleaseSourceTexture_Platform(GraphSourceImage* source) {
  return Route<Graphics_D3D9_ReleaseSourceTexture, Graphics_D3D11_ReleaseSourceTexture>(source);
}
int Graphics_Hardware_FillGraph_Platform(GraphHandleEntry* graph, int red, int green, int blue, int alpha,
                                         int fromLoaderThread) {
  return Route<Graphics_D3D9_FillGraph, Graphics_D3D11_FillGraph>(graph, red, green, blue, alpha, fromLoaderThread);
}
int Graphics_Hardware_BltScreenRectToGraph_Platform(GraphHandleEntry* destination, GraphHandleEntry* source,
                                                    int sourceHandle, int surface, int mipLevel, int sourceWidth,
                                                    int sourceHeight, int x1, int y1, int x2, int y2, int destX,
                                                    int destY) {
  return Route<Graphics_D3D9_BltScreenRectToGraph, Graphics_D3D11_BltScreenRectToGraph>(
      destination, source, sourceHandle, surface, mipLevel, sourceWidth, sourceHeight, x1, y1, x2, y2, destX, destY);
}
int Graphics_Hardware_GetDrawScreenPixel_Platform(int x, int y) {
  return Route<Graphics_D3D9_GetDrawScreenPixel, Graphics_D3D11_GetDrawScreenPixel>(x, y);
}
int Graphics_Hardware_LockDrawScreenForRead_Platform(const GraphicsRect* rect, BASEIMAGE* view, int target,
                                                     GraphHandleEntry* graph, int surface, int mipLevel,
                                                     int readOption1, int readOption2) {
  return Route<Graphics_D3D9_LockDrawScreenForRead, Graphics_D3D11_LockDrawScreenForRead>(
      rect, view, target, graph, surface, mipLevel, readOption1, readOption2);
}
int Graphics_Hardware_UnlockDrawScreenForRead_Platform() {
  return Route<Graphics_D3D9_UnlockDrawScreenForRead, Graphics_D3D11_UnlockDrawScreenForRead>();
}
int Graphics_Hardware_IndexBuffer_SetData_Platform(HandleHeader* buffer, int first, const void* data, int count) {
  return Route<Graphics_D3D9_IndexBuffer_SetData, Graphics_D3D11_Buffer_SetData>(buffer, first, data, count);
}
int Graphics_Hardware_VertexBuffer_SetData_Platform(HandleHeader* buffer, int first, const void* data, int count) {
  return Route<Graphics_D3D9_VertexBuffer_SetData, Graphics_D3D11_Buffer_SetData>(buffer, first, data, count);
}
int Graphics_Hardware_Buffer_Release_Platform(HandleHeader* buffer) {
  return Route<Graphics_D3D9_Buffer_Release, Graphics_D3D11_Buffer_Release>(buffer);
}
int Graphics_Hardware_Shader_Create_Platform(int handle, int kind, const void* code, int codeSize, int options,
                                             int fromLoaderThread) {
  return Route<Graphics_D3D9_Shader_Create, Graphics_D3D11_Shader_Create>(handle, kind, code, codeSize, options,
                                                                          fromLoaderThread);
}
int Graphics_Hardware_Shader_Release_Platform(HandleHeader* shader) {
  return Route<Graphics_D3D9_Shader_Release, Graphics_D3D11_Shader_Release>(shader);
}
int Graphics_Hardware_ShaderConstantBuffer_Release_Platform(HandleHeader* buffer) {
  return Route<Graphics_D3D9_ShaderConstantBuffer_Release, Graphics_D3D11_ShaderConstantBuffer_Release>(buffer);
}
int Graphics_Hardware_ShadowMap_Release_Platform(ShadowMapHandleEntry* shadowMap) {
  return Route<Graphics_D3D9_ShadowMap_Release, Graphics_D3D11_ShadowMap_Release>(shadowMap);
}
int Graphics_Hardware_ShadowMap_DetachSlot_Platform(int slot, int reserved) {
  return Route<Graphics_D3D9_ShadowMap_DetachSlot, Graphics_D3D11_ShadowMap_DetachSlot>(slot, reserved);
}
void Graphics_Hardware_ShadowMap_RefreshParams_Platform() {
  Route<Graphics_D3D9_ShadowMap_RefreshParams, Graphics_D3D11_ShadowMap_RefreshParams>();
}
void Graphics_Hardware_ShadowMap_RefreshTextures_Platform() {
  Route<Graphics_D3D9_ShadowMap_RefreshTextures, Graphics_D3D11_ShadowMap_RefreshTextures>();
}
int Graphics_Hardware_UpdateGraphFromMovieSurface_Platform(MovieHandleEntry* movie, GraphHandleEntry* graph) {
  return Route<Graphics_D3D9_UpdateGraphFromMovieSurface, Graphics_D3D11_UpdateGraphFromMovieSurface>(movie, graph);
}
int Graphics_Hardware_ReleaseSysMemPools_Platform() {
  return Route<Graphics_D3D9_ReleaseSysMemPools, Graphics_D3D11_ReleaseSysMemPools>();
}
int Graphics_Hardware_CheckDepthGraph_Platform(int target, GraphHandleEntry* graph) {
  return Route<Graphics_D3D9_CheckDepthGraph, Graphics_D3D11_CheckDepthGraph>(target, graph);
}
int Graphics_Hardware_ApplyDepthBuffer_Platform() {
  return Route<Graphics_D3D9_ApplyDepthBuffer, Graphics_D3D11_ApplyDepthBuffer>();
}
int Graphics_Hardware_DrawGraph_Platform(int x, int y, float xF, float yF, GraphHandleEntry* graph,
                                         GraphHandleEntry* blendGraph, int transparent, int integerCoordinates) {
  return Route<Graphics_D3D9_DrawGraph, Graphics_D3D11_DrawGraph>(x, y, xF, yF, graph, blendGraph, transparent,
                                                                  integerCoordinates);
}
int Graphics_Hardware_DrawGraphStretched_Platform(int x1, int y1, int x2, int y2, float x1F, float y1F, float x2F,
                                                  float y2F, GraphHandleEntry* graph, GraphHandleEntry* blendGraph,
                                                  int transparent, int integerCoordinates) {
  return Route<Graphics_D3D9_DrawGraphStretched, Graphics_D3D11_DrawGraphStretched>(
      x1, y1, x2, y2, x1F, y1F, x2F, y2F, graph, blendGraph, transparent, integerCoordinates);
}
int Graphics_Hardware_DrawGraphRotated_Platform(int centreX, int centreY, float centreXF, float centreYF, double scale,
                                                double angle, GraphHandleEntry* graph, GraphHandleEntry* blendGraph,
                                                int transparent, int flipX, int flipY, int reserved) {
  return Route<Graphics_D3D9_DrawGraphRotated, Graphics_D3D11_DrawGraphRotated>(
      centreX, centreY, centreXF, centreYF, scale, angle, graph, blendGraph, transparent, flipX, flipY, reserved);
}
int Graphics_Hardware_DrawGraphRotatedFast_Platform(int centreX, int centreY, float centreXF, float centreYF,
                                                    float scale, float angle, GraphHandleEntry* graph,
                                                    GraphHandleEntry* blendGraph, int transparent, int flipX, int flipY,
                                                    int reserved) {
  return Route<Graphics_D3D9_DrawGraphRotatedFast, Graphics_D3D11_DrawGraphRotatedFast>(
      centreX, centreY, centreXF, centreYF, scale, angle, graph, blendGraph, transparent, flipX, flipY, reserved);
}
int Graphics_Hardware_DrawQuadGraph_Platform(float x1, float y1, float x2, float y2, float x3, float y3, float x4,
                                             float y4, GraphHandleEntry* graph, GraphHandleEntry* blendGraph,
                                             int transparent, int integerCoordinates) {
  return Route<Graphics_D3D9_DrawQuadGraph, Graphics_D3D11_DrawQuadGraph>(x1, y1, x2, y2, x3, y3, x4, y4, graph,
                                                                          blendGraph, transparent, integerCoordinates);
}
int Graphics_Hardware_DrawTexturedQuadList_Platform(const TexturedQuadList* list, GraphHandleEntry* graph,
                                                    GraphHandleEntry* blendGraph) {
  return Route<Graphics_D3D9_DrawTexturedQuadList, Graphics_D3D11_DrawTexturedQuadList>(list, graph, blendGraph);
}
int Graphics_Hardware_DrawVertexList2D_Platform(const Vertex2D* vertices, int count, int primitiveType,
                                                GraphHandleEntry* graph, int transparent, int reserved1, int reserved2,
                                                int reserved3, int reserved4) {
  return Route<Graphics_D3D9_DrawVertexList2D, Graphics_D3D11_DrawVertexList2D>(
      vertices, count, primitiveType, graph, transparent, reserved1, reserved2, reserved3, reserved4);
}
int Graphics_Hardware_DrawLine_Platform(int x1, int y1, int x2, int y2, uint32_t color) {
  return Route<Graphics_D3D9_DrawLineShape, Graphics_D3D11_DrawLineShape>(x1, y1, x2, y2, color);
}
int Graphics_Hardware_DrawBoxOutline_Platform(int x1, int y1, int x2, int y2, uint32_t color) {
  return Route<Graphics_D3D9_DrawBoxOutline, Graphics_D3D11_DrawBoxOutline>(x1, y1, x2, y2, color);
}
int Graphics_Hardware_DrawFilledBox_Platform(int x1, int y1, int x2, int y2, uint32_t color) {
  return Route<Graphics_D3D9_DrawFilledBox, Graphics_D3D11_DrawFilledBox>(x1, y1, x2, y2, color);
}
int Graphics_Hardware_DrawCircle_Platform(int x, int y, int radius, uint32_t color, int fill, int flag1, int flag2) {
  return Route<Graphics_D3D9_DrawCircleShape, Graphics_D3D11_DrawCircleShape>(x, y, radius, color, fill, flag1, flag2);
}
int Graphics_Hardware_DrawCircleThick_Platform(int x, int y, int radius, uint32_t color, int thickness) {
  return Route<Graphics_D3D9_DrawCircleThick, Graphics_D3D11_DrawCircleThick>(x, y, radius, color, thickness);
}
int Graphics_Hardware_DrawEllipse_Platform(int x, int y, int radiusX, int radiusY, uint32_t color, int fill, int flag1,
                                           int flag2) {
  return Route<Graphics_D3D9_DrawEllipse, Graphics_D3D11_DrawEllipse>(x, y, radiusX, radiusY, color, fill, flag1,
                                                                      flag2);
}
int Graphics_Hardware_DrawEllipseThick_Platform(int x, int y, int radiusX, int radiusY, uint32_t color, int thickness) {
  return Route<Graphics_D3D9_DrawEllipseThick, Graphics_D3D11_DrawEllipseThick>(x, y, radiusX, radiusY, color,
                                                                                thickness);
}
int Graphics_Hardware_DrawTriangle_Platform(int x1, int y1, int x2, int y2, int x3, int y3, uint32_t color, int fill) {
  return Route<Graphics_D3D9_DrawTriangleShape, Graphics_D3D11_DrawTriangleShape>(x1, y1, x2, y2, x3, y3, color, fill);
}
int Graphics_Hardware_DrawQuadrangle_Platform(float x1, float y1, float x2, float y2, float x3, float y3, float x4,
                                              float y4, uint32_t color, int fill) {
  return Route<Graphics_D3D9_DrawQuadrangle, Graphics_D3D11_DrawQuadrangle>(x1, y1, x2, y2, x3, y3, x4, y4, color,
                                                                            fill);
}
int Graphics_Hardware_ClearDrawScreen_Platform(const GraphicsRect* rect) {
  return Route<Graphics_D3D9_ClearDrawScreen, Graphics_D3D11_ClearDrawScreen>(rect);
}
int Graphics_Hardware_ApplyDrawColor_Platform(int unused) {
  return Route<Graphics_D3D9_ApplyDrawColor, Graphics_D3D11_ApplyDrawColor>(unused);
}
int Graphics_Hardware_SetDrawAddColor_Platform(int red, int green, int blue) {
  return Route<Graphics_D3D9_SetDrawAddColor, Graphics_D3D11_SetDrawAddColor>(red, green, blue);
}
int Graphics_Hardware_SetDrawArea_Platform(int left, int top, int right, int bottom) {
  return Route<Graphics_D3D9_SetDrawArea, Graphics_D3D11_SetDrawArea>(left, top, right, bottom);
}
int Graphics_Hardware_SetDrawMode_Platform(int drawMode) {
  return Route<Graphics_D3D9_SetDrawMode, Graphics_D3D11_SetDrawMode>(drawMode);
}
int Graphics_Hardware_SetBlendGraph_Platform(GraphHandleEntry* blendGraph, int borderParam, int borderRange) {
  return Route<Graphics_D3D9_SetBlendGraph, Graphics_D3D11_SetBlendGraph>(blendGraph, borderParam, borderRange);
}
int Graphics_Hardware_SetDrawScreen_Platform(int screen, int oldSurface, int oldMipLevel, GraphHandleEntry* newGraph,
                                             GraphHandleEntry* oldGraph, ShadowMapHandleEntry* newShadowMap,
                                             ShadowMapHandleEntry* oldShadowMap) {
  return Route<Graphics_D3D9_SetDrawScreen, Graphics_D3D11_SetDrawScreen>(screen, oldSurface, oldMipLevel, newGraph,
                                                                          oldGraph, newShadowMap, oldShadowMap);
}
int Graphics_Hardware_NotifyDrawScreenChanged_Platform() {
  return Route<Graphics_D3D9_NotifyDrawScreenChanged, Graphics_D3D11_NotifyDrawScreenChanged>();
}
int Graphics_Hardware_PrepareFrontScreenPresent_Platform(void* unused) {
  return Route<Graphics_D3D9_PrepareFrontScreenPresent, Graphics_D3D11_PrepareFrontScreenPresent>(unused);
}
int Graphics_Hardware_SetRenderTarget_Platform(int index, int graph, int surface, int mipLevel) {
  return Route<Graphics_D3D9_SetRenderTarget, Graphics_D3D11_SetRenderTarget>(index, graph, surface, mipLevel);
}
int Graphics_Hardware_SetViewMatrix_Platform(const Matrix4F* view) {
  return Route<Graphics_D3D9_StateCache_SetViewMatrix, Graphics_D3D11_StateCache_SetViewMatrix>(view);
}
int Graphics_Hardware_ApplyViewMatrix_Platform(const Matrix4F* view) {
  return Route<Graphics_D3D9_StateCache_SetViewMatrix, Graphics_D3D11_StateCache_SetViewMatrix>(view);
}
int Graphics_Hardware_SetWorldMatrix_Platform(const Matrix4F* world) {
  return Route<Graphics_D3D9_StateCache_SetWorldMatrix, Graphics_D3D11_StateCache_SetWorldMatrix>(world);
}
int Graphics_Hardware_ApplyWorldMatrix_Platform(const Matrix4F* world) {
  return Route<Graphics_D3D9_StateCache_SetWorldMatrix, Graphics_D3D11_StateCache_SetWorldMatrix>(world);
}
int Graphics_Hardware_ApplyProjection_Platform(const void* unused) {
  return Route<Graphics_D3D9_ApplyProjection, Graphics_D3D11_ApplyProjection>(unused);
}
int Graphics_Hardware_SetTextureTransform_Platform(int useFlag, const Matrix4F* matrix, int stage) {
  return Route<Graphics_D3D9_SetTextureTransform, Graphics_D3D11_SetTextureTransform>(useFlag, matrix, stage);
}
int Graphics_Hardware_SetTextureAddressMode_Platform(int modeU, int modeV, int stage) {
  return Route<Graphics_D3D9_SetTextureAddressMode, Graphics_D3D11_SetTextureAddressMode>(modeU, modeV, stage);
}
int Graphics_Hardware_SetMaxAnisotropy_Platform(int maxAnisotropy) {
  return Route<Graphics_D3D9_SetMaxAnisotropy, Graphics_D3D11_SetMaxAnisotropy>(maxAnisotropy);
}
int Graphics_Hardware_SetFogEnable_Platform(int flag) {
  return Route<Graphics_D3D9_SetFogEnable, Graphics_D3D11_SetFogEnable>(flag);
}
int Graphics_Hardware_SetFogMode_Platform(int mode) {
  return Route<Graphics_D3D9_SetFogMode, Graphics_D3D11_SetFogMode>(mode);
}
int Graphics_Hardware_SetFogColor_Platform(int color) {
  return Route<Graphics_D3D9_SetFogColor, Graphics_D3D11_SetFogColor>(color);
}
int Graphics_Hardware_SetFogStartEnd_Platform(float start, float end) {
  return Route<Graphics_D3D9_SetFogStartEnd, Graphics_D3D11_SetFogStartEnd>(start, end);
}
int Graphics_Hardware_SetLighting_Platform(int flag) {
  return Route<Graphics_D3D9_SetLighting, Graphics_D3D11_SetLighting>(flag);
}
int Graphics_Hardware_SetLightEnable_Platform(int index, int flag) {
  return Route<Graphics_D3D9_SetLightEnable, Graphics_D3D11_SetLightEnable>(index, flag);
}
int Graphics_Hardware_SetLight_Platform(int index, const LightDesc* light) {
  return Route<Graphics_D3D9_SetLight, Graphics_D3D11_SetLight>(index, light);
}
int Graphics_Hardware_RefreshShaderUse_Platform() {
  return Route<Graphics_D3D9_RefreshShaderUse, Graphics_D3D11_RefreshShaderUse>();
}
int Graphics_Hardware_AfterStart_Platform() { return Route<Graphics_D3D9_AfterStart, Graphics_D3D11_AfterStart>(); }
int Graphics_Hardware_ApplyInitialDeviceState_Platform() {
  return Route<Graphics_D3D9_ApplyInitialDeviceState, Graphics_D3D11_ApplyInitialDeviceState>();
}
int Graphics_Hardware_ReapplyDrawState_Platform() {
  return Route<Graphics_D3D9_ReapplyDrawState, Graphics_D3D11_ReapplyDrawState>();
}
int Graphics_Hardware_ReleaseAll_Platform() { return Route<Graphics_D3D9_ReleaseAll, Graphics_D3D11_ReleaseAll>(); }
int Graphics_Hardware_CheckDeviceLost_Platform() {
  return Route<Graphics_D3D9_CheckDeviceLost, Graphics_D3D11_CheckDeviceLost>();
}

int Graphics_Hardware_FlushVertices_Platform(int fromLoaderThread) {
  switch (GraphicsBackendSelector) {
    case 1:
      return Graphics_D3D9_FlushVertexBatch(fromLoaderThread);
    case 2:
      return Graphics_D3D11_FlushVertexBatch(-1, fromLoaderThread);
    default:
      return 0;
  }
}

int Graphics_Hardware_TrimIdleSysMemTextures_Platform() {
  return GraphicsBackendSelector == 1 ? Graphics_D3D9_TrimIdleSysMemTextures() : 0;
}

int Graphics_Hardware_SetDialogBoxMode_Platform(int flag) { return Graphics_D3D9_SetDialogBoxMode(flag); }

int Graphics_GetBackendSelector() { return GraphicsBackendSelector; }

int Graphics_FlushPending() { return Graphics_Hardware_FlushVertices_Platform(0); }

int GetShaderModelVersion() {
  return Route<Graphics_D3D9_GetShaderModelVersion, Graphics_D3D11_GetShaderModelVersion>();
}

int Graphics_DrawSetting_ApplyFogEnable() {
  return Route<Graphics_D3D9_ApplyFogEnable, Graphics_D3D11_ApplyFogEnable>();
}
