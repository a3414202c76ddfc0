#include "Windows/GraphicsD3D11.h"

// The back end does not exist yet: there is no swap chain to switch.
int Graphics_D3D11_SetFullscreenState(int) { return -1; }

// The device is not built yet: every routine reports that it was reached and
// fails as it does without a device; where the back end has no work for an
// operation the routine succeeds as it always will.
int Graphics_D3D11_IsDeviceReady() { return Graphics_BackendEntryReached(__func__, 0); }
int Graphics_D3D11_CheckCompressedUpload(GraphSourceImage* source, int kind, int* convertImage, int alphaKind,
                                         int* convertAlpha) {
  return Graphics_BackendEntryReached(__func__, -1, source, kind, convertImage, alphaKind, convertAlpha);
}
int Graphics_D3D11_BltBaseImageToGraph(const GraphicsRect* sourceRect, int destX, int destY, int graph,
                                       const BASEIMAGE* image, const BASEIMAGE* alphaImage, int blendImage,
                                       int useTransparentColor, int wholeSource, int fromLoaderThread) {
  return Graphics_BackendEntryReached(__func__, -1, sourceRect, destX, destY, graph, image, alphaImage, blendImage,
                                      useTransparentColor, wholeSource, fromLoaderThread);
}
int Graphics_D3D11_CreateSourceTexture(GraphSourceImage* source, int fromLoaderThread) {
  return Graphics_BackendEntryReached(__func__, -1, source, fromLoaderThread);
}
int Graphics_D3D11_ReleaseSourceTexture(GraphSourceImage* source) {
  return Graphics_BackendEntryReached(__func__, -1, source);
}
int Graphics_D3D11_FillGraph(GraphHandleEntry* graph, int red, int green, int blue, int alpha, int fromLoaderThread) {
  return Graphics_BackendEntryReached(__func__, -1, graph, red, green, blue, alpha, fromLoaderThread);
}
int Graphics_D3D11_BltScreenRectToGraph(GraphHandleEntry* destination, GraphHandleEntry* source, int sourceHandle,
                                        int surface, int mipLevel, int sourceWidth, int sourceHeight, int x1, int y1,
                                        int x2, int y2, int destX, int destY) {
  return Graphics_BackendEntryReached(__func__, -1, destination, source, sourceHandle, surface, mipLevel, sourceWidth,
                                      sourceHeight, x1, y1, x2, y2, destX, destY);
}
int Graphics_D3D11_GetDrawScreenPixel(int x, int y) { return Graphics_BackendEntryReached(__func__, -1, x, y); }
int Graphics_D3D11_LockDrawScreenForRead(const GraphicsRect* rect, BASEIMAGE* view, int target, GraphHandleEntry* graph,
                                         int surface, int mipLevel, int readOption1, int readOption2) {
  return Graphics_BackendEntryReached(__func__, -1, rect, view, target, graph, surface, mipLevel, readOption1,
                                      readOption2);
}
int Graphics_D3D11_UnlockDrawScreenForRead() { return Graphics_BackendEntryReached(__func__, -1); }
int Graphics_D3D11_Buffer_SetData(HandleHeader* buffer, int first, const void* data, int count) {
  return Graphics_BackendEntryReached(__func__, -1, buffer, first, data, count);
}
int Graphics_D3D11_Buffer_Release(HandleHeader* buffer) { return Graphics_BackendEntryReached(__func__, -1, buffer); }
int Graphics_D3D11_Shader_Create(int handle, int kind, const void* code, int codeSize, int options,
                                 int fromLoaderThread) {
  return Graphics_BackendEntryReached(__func__, -1, handle, kind, code, codeSize, options, fromLoaderThread);
}
int Graphics_D3D11_Shader_Release(HandleHeader* shader) { return Graphics_BackendEntryReached(__func__, -1, shader); }
int Graphics_D3D11_ShaderConstantBuffer_Release(HandleHeader* buffer) {
  return Graphics_BackendEntryReached(__func__, -1, buffer);
}
int Graphics_D3D11_ShadowMap_Release(ShadowMapHandleEntry* shadowMap) {
  return Graphics_BackendEntryReached(__func__, -1, shadowMap);
}
int Graphics_D3D11_ShadowMap_DetachSlot(int slot, int reserved) {
  return Graphics_BackendEntryReached(__func__, -1, slot, reserved);
}
void Graphics_D3D11_ShadowMap_RefreshParams() { Graphics_BackendEntryReached(__func__, 0); }
void Graphics_D3D11_ShadowMap_RefreshTextures() { Graphics_BackendEntryReached(__func__, 0); }
int Graphics_D3D11_UpdateGraphFromMovieSurface(MovieHandleEntry* movie, GraphHandleEntry* graph) {
  return Graphics_BackendEntryReached(__func__, 0, movie, graph);
}
int Graphics_D3D11_ReleaseSysMemPools() { return Graphics_BackendEntryReached(__func__, 0); }
int Graphics_D3D11_CheckDepthGraph(int target, GraphHandleEntry* graph) {
  return Graphics_BackendEntryReached(__func__, 0, target, graph);
}
int Graphics_D3D11_ApplyDepthBuffer() { return Graphics_BackendEntryReached(__func__, -1); }
int Graphics_D3D11_DrawGraph(int x, int y, float xF, float yF, GraphHandleEntry* graph, GraphHandleEntry* blendGraph,
                             int transparent, int integerCoordinates) {
  return Graphics_BackendEntryReached(__func__, -1, x, y, xF, yF, graph, blendGraph, transparent, integerCoordinates);
}
int Graphics_D3D11_DrawGraphStretched(int x1, int y1, int x2, int y2, float x1F, float y1F, float x2F, float y2F,
                                      GraphHandleEntry* graph, GraphHandleEntry* blendGraph, int transparent,
                                      int integerCoordinates) {
  return Graphics_BackendEntryReached(__func__, -1, x1, y1, x2, y2, x1F, y1F, x2F, y2F, graph, blendGraph, transparent,
                                      integerCoordinates);
}
int Graphics_D3D11_DrawGraphRotated(int centreX, int centreY, float centreXF, float centreYF, double scale,
                                    double angle, GraphHandleEntry* graph, GraphHandleEntry* blendGraph,
                                    int transparent, int flipX, int flipY, int reserved) {
  return Graphics_BackendEntryReached(__func__, -1, centreX, centreY, centreXF, centreYF, scale, angle, graph,
                                      blendGraph, transparent, flipX, flipY, reserved);
}
int Graphics_D3D11_DrawGraphRotatedFast(int centreX, int centreY, float centreXF, float centreYF, float scale,
                                        float angle, GraphHandleEntry* graph, GraphHandleEntry* blendGraph,
                                        int transparent, int flipX, int flipY, int reserved) {
  return Graphics_BackendEntryReached(__func__, -1, centreX, centreY, centreXF, centreYF, scale, angle, graph,
                                      blendGraph, transparent, flipX, flipY, reserved);
}
int Graphics_D3D11_DrawQuadGraph(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                                 GraphHandleEntry* graph, GraphHandleEntry* blendGraph, int transparent,
                                 int integerCoordinates) {
  return Graphics_BackendEntryReached(__func__, -1, x1, y1, x2, y2, x3, y3, x4, y4, graph, blendGraph, transparent,
                                      integerCoordinates);
}
int Graphics_D3D11_DrawTexturedQuadList(const TexturedQuadList* list, GraphHandleEntry* graph,
                                        GraphHandleEntry* blendGraph) {
  return Graphics_BackendEntryReached(__func__, -1, list, graph, blendGraph);
}
int Graphics_D3D11_DrawVertexList2D(const Vertex2D* vertices, int count, int primitiveType, GraphHandleEntry* graph,
                                    int transparent, int reserved1, int reserved2, int reserved3, int reserved4) {
  return Graphics_BackendEntryReached(__func__, -1, vertices, count, primitiveType, graph, transparent, reserved1,
                                      reserved2, reserved3, reserved4);
}
int Graphics_D3D11_DrawLineShape(int x1, int y1, int x2, int y2, uint32_t color) {
  return Graphics_BackendEntryReached(__func__, -1, x1, y1, x2, y2, color);
}
int Graphics_D3D11_DrawBoxOutline(int x1, int y1, int x2, int y2, uint32_t color) {
  return Graphics_BackendEntryReached(__func__, -1, x1, y1, x2, y2, color);
}
int Graphics_D3D11_DrawFilledBox(int x1, int y1, int x2, int y2, uint32_t color) {
  return Graphics_BackendEntryReached(__func__, -1, x1, y1, x2, y2, color);
}
int Graphics_D3D11_DrawCircleShape(int x, int y, int radius, uint32_t color, int fill, int flag1, int flag2) {
  return Graphics_BackendEntryReached(__func__, -1, x, y, radius, color, fill, flag1, flag2);
}
int Graphics_D3D11_DrawCircleThick(int x, int y, int radius, uint32_t color, int thickness) {
  return Graphics_BackendEntryReached(__func__, -1, x, y, radius, color, thickness);
}
int Graphics_D3D11_DrawEllipse(int x, int y, int radiusX, int radiusY, uint32_t color, int fill, int flag1, int flag2) {
  return Graphics_BackendEntryReached(__func__, -1, x, y, radiusX, radiusY, color, fill, flag1, flag2);
}
int Graphics_D3D11_DrawEllipseThick(int x, int y, int radiusX, int radiusY, uint32_t color, int thickness) {
  return Graphics_BackendEntryReached(__func__, -1, x, y, radiusX, radiusY, color, thickness);
}
int Graphics_D3D11_DrawTriangleShape(int x1, int y1, int x2, int y2, int x3, int y3, uint32_t color, int fill) {
  return Graphics_BackendEntryReached(__func__, -1, x1, y1, x2, y2, x3, y3, color, fill);
}
int Graphics_D3D11_DrawQuadrangle(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                                  uint32_t color, int fill) {
  return Graphics_BackendEntryReached(__func__, -1, x1, y1, x2, y2, x3, y3, x4, y4, color, fill);
}
int Graphics_D3D11_ClearDrawScreen(const GraphicsRect* rect) {
  return Graphics_BackendEntryReached(__func__, -1, rect);
}
int Graphics_D3D11_ApplyDrawColor(int unused) { return Graphics_BackendEntryReached(__func__, -1, unused); }
int Graphics_D3D11_SetDrawAddColor(int red, int green, int blue) {
  return Graphics_BackendEntryReached(__func__, -1, red, green, blue);
}
int Graphics_D3D11_SetDrawArea(int left, int top, int right, int bottom) {
  return Graphics_BackendEntryReached(__func__, -1, left, top, right, bottom);
}
int Graphics_D3D11_SetDrawMode(int drawMode) { return Graphics_BackendEntryReached(__func__, -1, drawMode); }
int Graphics_D3D11_SetBlendGraph(GraphHandleEntry* blendGraph, int borderParam, int borderRange) {
  return Graphics_BackendEntryReached(__func__, -1, blendGraph, borderParam, borderRange);
}
int Graphics_D3D11_SetDrawScreen(int screen, int oldSurface, int oldMipLevel, GraphHandleEntry* newGraph,
                                 GraphHandleEntry* oldGraph, ShadowMapHandleEntry* newShadowMap,
                                 ShadowMapHandleEntry* oldShadowMap) {
  return Graphics_BackendEntryReached(__func__, -1, screen, oldSurface, oldMipLevel, newGraph, oldGraph, newShadowMap,
                                      oldShadowMap);
}
int Graphics_D3D11_NotifyDrawScreenChanged() { return Graphics_BackendEntryReached(__func__, -1); }
int Graphics_D3D11_PrepareFrontScreenPresent(void* unused) {
  return Graphics_BackendEntryReached(__func__, -1, unused);
}
int Graphics_D3D11_SetRenderTarget(int index, int graph, int surface, int mipLevel) {
  return Graphics_BackendEntryReached(__func__, -1, index, graph, surface, mipLevel);
}
int Graphics_D3D11_StateCache_SetViewMatrix(const Matrix4F* view) {
  return Graphics_BackendEntryReached(__func__, -1, view);
}
int Graphics_D3D11_StateCache_SetWorldMatrix(const Matrix4F* world) {
  return Graphics_BackendEntryReached(__func__, -1, world);
}
int Graphics_D3D11_ApplyProjection(const void* unused) { return Graphics_BackendEntryReached(__func__, -1, unused); }
int Graphics_D3D11_SetTextureTransform(int useFlag, const Matrix4F* matrix, int stage) {
  return Graphics_BackendEntryReached(__func__, -1, useFlag, matrix, stage);
}
int Graphics_D3D11_SetTextureAddressMode(int modeU, int modeV, int stage) {
  return Graphics_BackendEntryReached(__func__, -1, modeU, modeV, stage);
}
int Graphics_D3D11_SetMaxAnisotropy(int maxAnisotropy) {
  return Graphics_BackendEntryReached(__func__, 0, maxAnisotropy);
}
int Graphics_D3D11_SetFogEnable(int flag) { return Graphics_BackendEntryReached(__func__, -1, flag); }
int Graphics_D3D11_SetFogMode(int mode) { return Graphics_BackendEntryReached(__func__, -1, mode); }
int Graphics_D3D11_SetFogColor(int color) { return Graphics_BackendEntryReached(__func__, -1, color); }
int Graphics_D3D11_SetFogStartEnd(float start, float end) {
  return Graphics_BackendEntryReached(__func__, -1, start, end);
}
int Graphics_D3D11_SetLighting(int flag) { return Graphics_BackendEntryReached(__func__, -1, flag); }
int Graphics_D3D11_SetLightEnable(int index, int flag) {
  return Graphics_BackendEntryReached(__func__, -1, index, flag);
}
int Graphics_D3D11_SetLight(int index, const LightDesc* light) {
  return Graphics_BackendEntryReached(__func__, -1, index, light);
}
int Graphics_D3D11_RefreshShaderUse() { return Graphics_BackendEntryReached(__func__, 0); }
int Graphics_D3D11_AfterStart() { return Graphics_BackendEntryReached(__func__, -1); }
int Graphics_D3D11_ApplyInitialDeviceState() { return Graphics_BackendEntryReached(__func__, -1); }
int Graphics_D3D11_ReapplyDrawState() { return Graphics_BackendEntryReached(__func__, -1); }
int Graphics_D3D11_ReleaseAll() { return Graphics_BackendEntryReached(__func__, -1); }
int Graphics_D3D11_CheckDeviceLost() { return Graphics_BackendEntryReached(__func__, 0); }
int Graphics_D3D11_FlushVertexBatch(int vertexKind, int fromLoaderThread) {
  return Graphics_BackendEntryReached(__func__, -1, vertexKind, fromLoaderThread);
}
int Graphics_D3D11_SetDrawScreenPost(int screen) { return Graphics_BackendEntryReached(__func__, -1, screen); }
int Graphics_D3D11_GetShaderModelVersion() { return Graphics_BackendEntryReached(__func__, 0); }
int Graphics_D3D11_ApplyFogEnable() { return Graphics_BackendEntryReached(__func__, -1); }
