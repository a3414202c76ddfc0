/*
 * Declares the Direct3D 11 side of the graphics dispatch layer, which reaches a back end through
 * the function pointers of its GraphicsBackend record, here the one at selector 2. Most routines
 * receive entries and headers already resolved from handles, and report through an int where 0 is
 * success and -1 failure. State setters and draw calls share the current target and a vertex
 * batch, which is drawn out by the flush.
 */
#pragma once
// The Direct3D 11 back end.
#include "Graphics/GraphicsDispatch.h"

// Stands apart from the dispatched routines. It returns -1 whatever the flag, as there is no swap
// chain to switch.
int Graphics_D3D11_SetFullscreenState(int flag);

// The routines the dispatch layer forwards to, with its argument lists.
int Graphics_D3D11_IsDeviceReady();
int Graphics_D3D11_CheckCompressedUpload(GraphSourceImage* source, int kind, int* convertImage, int alphaKind,
                                         int* convertAlpha);
int Graphics_D3D11_BltBaseImageToGraph(const GraphicsRect* sourceRect, int destX, int destY, int graph,
                                       const BASEIMAGE* image, const BASEIMAGE* alphaImage, int blendImage,
                                       int useTransparentColor, int wholeSource, int fromLoaderThread);
int Graphics_D3D11_CreateSourceTexture(GraphSourceImage* source, int fromLoaderThread);
int Graphics_D3D11_ReleaseSourceTexture(GraphSourceImage* source);
int Graphics_D3D11_FillGraph(GraphHandleEntry* graph, int red, int green, int blue, int alpha, int fromLoaderThread);
// The source is a rectangle but the destination only a point, so the call has no way to ask for
// scaling: x1 = 10 and x2 = 74 describe a copy 64 wide at destX.
int Graphics_D3D11_BltScreenRectToGraph(GraphHandleEntry* destination, GraphHandleEntry* source, int sourceHandle,
                                        int surface, int mipLevel, int sourceWidth, int sourceHeight, int x1, int y1,
                                        int x2, int y2, int destX, int destY);
int Graphics_D3D11_GetDrawScreenPixel(int x, int y);
// Pairs with the unlock below. The view describes the locked pixels, so it must not be used after
// that unlock.
int Graphics_D3D11_LockDrawScreenForRead(const GraphicsRect* rect, BASEIMAGE* view, int target, GraphHandleEntry* graph,
                                         int surface, int mipLevel, int readOption1, int readOption2);
// Takes no argument and so cannot tell one lock from another: finish with one locked area before
// locking the next.
int Graphics_D3D11_UnlockDrawScreenForRead();
// No element size is passed, so the bytes read from data depend on the buffer's own layout as well
// as on count.
int Graphics_D3D11_Buffer_SetData(HandleHeader* buffer, int first, const void* data, int count);
int Graphics_D3D11_Buffer_Release(HandleHeader* buffer);
// Takes the handle number, while the release takes the resolved header.
int Graphics_D3D11_Shader_Create(int handle, int kind, const void* code, int codeSize, int options,
                                 int fromLoaderThread);
int Graphics_D3D11_Shader_Release(HandleHeader* shader);
int Graphics_D3D11_ShaderConstantBuffer_Release(HandleHeader* buffer);
int Graphics_D3D11_ShadowMap_Release(ShadowMapHandleEntry* shadowMap);
int Graphics_D3D11_ShadowMap_DetachSlot(int slot, int reserved);
void Graphics_D3D11_ShadowMap_RefreshParams();
void Graphics_D3D11_ShadowMap_RefreshTextures();
// Named in kSucceedingWithoutDevice, so the lack of a device is no failure here, unlike for most
// routines. The same holds for the two routines that follow.
int Graphics_D3D11_UpdateGraphFromMovieSurface(MovieHandleEntry* movie, GraphHandleEntry* graph);
int Graphics_D3D11_ReleaseSysMemPools();
int Graphics_D3D11_CheckDepthGraph(int target, GraphHandleEntry* graph);
int Graphics_D3D11_ApplyDepthBuffer();
// The position comes both as ints and as floats; a fraction such as 10.5 survives only in xF and
// yF, so callers have to fill both pairs.
int Graphics_D3D11_DrawGraph(int x, int y, float xF, float yF, GraphHandleEntry* graph, GraphHandleEntry* blendGraph,
                             int transparent, int integerCoordinates);
int Graphics_D3D11_DrawGraphStretched(int x1, int y1, int x2, int y2, float x1F, float y1F, float x2F, float y2F,
                                      GraphHandleEntry* graph, GraphHandleEntry* blendGraph, int transparent,
                                      int integerCoordinates);
int Graphics_D3D11_DrawGraphRotated(int centreX, int centreY, float centreXF, float centreYF, double scale,
                                    double angle, GraphHandleEntry* graph, GraphHandleEntry* blendGraph,
                                    int transparent, int flipX, int flipY, int reserved);
// Differs from the routine above in taking scale and angle as float instead of double, so large
// angles lose precision sooner.
int Graphics_D3D11_DrawGraphRotatedFast(int centreX, int centreY, float centreXF, float centreYF, float scale,
                                        float angle, GraphHandleEntry* graph, GraphHandleEntry* blendGraph,
                                        int transparent, int flipX, int flipY, int reserved);
int Graphics_D3D11_DrawQuadGraph(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                                 GraphHandleEntry* graph, GraphHandleEntry* blendGraph, int transparent,
                                 int integerCoordinates);
int Graphics_D3D11_DrawTexturedQuadList(const TexturedQuadList* list, GraphHandleEntry* graph,
                                        GraphHandleEntry* blendGraph);
int Graphics_D3D11_DrawVertexList2D(const Vertex2D* vertices, int count, int primitiveType, GraphHandleEntry* graph,
                                    int transparent, int reserved1, int reserved2, int reserved3, int reserved4);
int Graphics_D3D11_DrawLineShape(int x1, int y1, int x2, int y2, uint32_t color);
int Graphics_D3D11_DrawBoxOutline(int x1, int y1, int x2, int y2, uint32_t color);
int Graphics_D3D11_DrawFilledBox(int x1, int y1, int x2, int y2, uint32_t color);
int Graphics_D3D11_DrawCircleShape(int x, int y, int radius, uint32_t color, int fill, int flag1, int flag2);
int Graphics_D3D11_DrawCircleThick(int x, int y, int radius, uint32_t color, int thickness);
int Graphics_D3D11_DrawEllipse(int x, int y, int radiusX, int radiusY, uint32_t color, int fill, int flag1, int flag2);
int Graphics_D3D11_DrawEllipseThick(int x, int y, int radiusX, int radiusY, uint32_t color, int thickness);
int Graphics_D3D11_DrawTriangleShape(int x1, int y1, int x2, int y2, int x3, int y3, uint32_t color, int fill);
int Graphics_D3D11_DrawQuadrangle(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                                  uint32_t color, int fill);
int Graphics_D3D11_ClearDrawScreen(const GraphicsRect* rect);
int Graphics_D3D11_ApplyDrawColor(int unused);
int Graphics_D3D11_SetDrawAddColor(int red, int green, int blue);
int Graphics_D3D11_SetDrawArea(int left, int top, int right, int bottom);
int Graphics_D3D11_SetDrawMode(int drawMode);
int Graphics_D3D11_SetBlendGraph(GraphHandleEntry* blendGraph, int borderParam, int borderRange);
// Receives the target being left as well as the new one, so the old surface, mip level and shadow
// map can still be dealt with during the switch.
int Graphics_D3D11_SetDrawScreen(int screen, int oldSurface, int oldMipLevel, GraphHandleEntry* newGraph,
                                 GraphHandleEntry* oldGraph, ShadowMapHandleEntry* newShadowMap,
                                 ShadowMapHandleEntry* oldShadowMap);
int Graphics_D3D11_NotifyDrawScreenChanged();
int Graphics_D3D11_PrepareFrontScreenPresent(void* unused);
int Graphics_D3D11_SetRenderTarget(int index, int graph, int surface, int mipLevel);
// The record copies its SetViewMatrix pointer into ApplyViewMatrix, so one routine serves both and
// must suit either call. The copy is made once: a routine assigned to SetViewMatrix after it would
// leave ApplyViewMatrix on the old one. The world matrix works the same way.
int Graphics_D3D11_StateCache_SetViewMatrix(const Matrix4F* view);
int Graphics_D3D11_StateCache_SetWorldMatrix(const Matrix4F* world);
// The argument is unused and stays only to match the dispatch layer's argument list.
int Graphics_D3D11_ApplyProjection(const void* unused);
int Graphics_D3D11_SetTextureTransform(int useFlag, const Matrix4F* matrix, int stage);
int Graphics_D3D11_SetTextureAddressMode(int modeU, int modeV, int stage);
// Also succeeds without a device, so a 0 from it does not prove that one exists.
int Graphics_D3D11_SetMaxAnisotropy(int maxAnisotropy);
int Graphics_D3D11_SetFogEnable(int flag);
int Graphics_D3D11_SetFogMode(int mode);
int Graphics_D3D11_SetFogColor(int color);
int Graphics_D3D11_SetFogStartEnd(float start, float end);
int Graphics_D3D11_SetLighting(int flag);
int Graphics_D3D11_SetLightEnable(int index, int flag);
int Graphics_D3D11_SetLight(int index, const LightDesc* light);
int Graphics_D3D11_RefreshShaderUse();
int Graphics_D3D11_AfterStart();
int Graphics_D3D11_ApplyInitialDeviceState();
int Graphics_D3D11_ReapplyDrawState();
int Graphics_D3D11_ReleaseAll();
int Graphics_D3D11_CheckDeviceLost();
// A vertexKind of -1 keeps the batch's present 2D or 3D kind. The record's FlushVertices has no
// kind argument and supplies the -1 itself: FlushVertices(1) arrives here as (-1, 1).
int Graphics_D3D11_FlushVertexBatch(int vertexKind, int fromLoaderThread);
int Graphics_D3D11_SetDrawScreenPost(int screen);
int Graphics_D3D11_GetShaderModelVersion();
int Graphics_D3D11_ApplyFogEnable();
