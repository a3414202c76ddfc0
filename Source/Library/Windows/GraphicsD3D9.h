/*
 * Declares the Direct3D 9 routines as free functions, so whatever lasts from one call to the next
 * has to live in the back end or in the handle entries passed in. They cover resource upload and
 * release, drawing, draw state, and device start, loss and release. The routines return an int,
 * except for the two shadow map refreshes, which cannot report a failure to their caller.
 */
#pragma once
// The Direct3D 9 back end.
#include "Graphics/GraphicsDispatch.h"

// Set by the window's paint handling; the present reads and clears it.
extern int WindowPaintedSincePresent;

// The routines the dispatch layer forwards to, with its argument lists.
int Graphics_D3D9_IsDeviceReady();
// The two int pointers are not const, so answers can come back through them, one for the image and
// one for its alpha part.
int Graphics_D3D9_CheckCompressedUpload(GraphSourceImage* source, int kind, int* convertImage, int alphaKind,
                                        int* convertAlpha);
// The destination is an integer handle here, while FillGraph and BltScreenRectToGraph take the
// entry itself.
int Graphics_D3D9_BltBaseImageToGraph(const GraphicsRect* sourceRect, int destX, int destY, int graph,
                                      const BASEIMAGE* image, const BASEIMAGE* alphaImage, int blendImage,
                                      int useTransparentColor, int wholeSource, int fromLoaderThread);
// Creation is told whether it runs for the loader thread; the matching release has no such
// argument.
int Graphics_D3D9_CreateSourceTexture(GraphSourceImage* source, int fromLoaderThread);
int Graphics_D3D9_ReleaseSourceTexture(GraphSourceImage* source);
int Graphics_D3D9_FillGraph(GraphHandleEntry* graph, int red, int green, int blue, int alpha, int fromLoaderThread);
// Only a corner is given for the destination, so the size of the copy can come from the source
// rectangle alone.
int Graphics_D3D9_BltScreenRectToGraph(GraphHandleEntry* destination, GraphHandleEntry* source, int sourceHandle,
                                       int surface, int mipLevel, int sourceWidth, int sourceHeight, int x1, int y1,
                                       int x2, int y2, int destX, int destY);
int Graphics_D3D9_GetDrawScreenPixel(int x, int y);
int Graphics_D3D9_LockDrawScreenForRead(const GraphicsRect* rect, BASEIMAGE* view, int target, GraphHandleEntry* graph,
                                        int surface, int mipLevel, int readOption1, int readOption2);
// Takes no arguments, so the back end itself must remember what LockDrawScreenForRead locked, and
// the pair cannot tell two open locks apart.
int Graphics_D3D9_UnlockDrawScreenForRead();
int Graphics_D3D9_IndexBuffer_SetData(HandleHeader* buffer, int first, const void* data, int count);
int Graphics_D3D9_VertexBuffer_SetData(HandleHeader* buffer, int first, const void* data, int count);
// Index and vertex buffers share this release. The shader and constant buffer releases take a
// HandleHeader as well, so the compiler does not notice a handle passed to the wrong one.
int Graphics_D3D9_Buffer_Release(HandleHeader* buffer);
// The code is untyped memory, so codeSize has to match it; nothing else here gives its length.
int Graphics_D3D9_Shader_Create(int handle, int kind, const void* code, int codeSize, int options,
                                int fromLoaderThread);
int Graphics_D3D9_Shader_Release(HandleHeader* shader);
int Graphics_D3D9_ShaderConstantBuffer_Release(HandleHeader* buffer);
int Graphics_D3D9_ShadowMap_Release(ShadowMapHandleEntry* shadowMap);
// Works on a slot number rather than on a shadow map entry, unlike the release.
int Graphics_D3D9_ShadowMap_DetachSlot(int slot, int reserved);
void Graphics_D3D9_ShadowMap_RefreshParams();
void Graphics_D3D9_ShadowMap_RefreshTextures();
int Graphics_D3D9_UpdateGraphFromMovieSurface(MovieHandleEntry* movie, GraphHandleEntry* graph);
int Graphics_D3D9_ReleaseSysMemPools();
int Graphics_D3D9_CheckDepthGraph(int target, GraphHandleEntry* graph);
int Graphics_D3D9_ApplyDepthBuffer();
// The position is passed twice, as integers and as floats, with a flag beside them; a caller has
// to keep both forms in step.
int Graphics_D3D9_DrawGraph(int x, int y, float xF, float yF, GraphHandleEntry* graph, GraphHandleEntry* blendGraph,
                            int transparent, int integerCoordinates);
int Graphics_D3D9_DrawGraphStretched(int x1, int y1, int x2, int y2, float x1F, float y1F, float x2F, float y2F,
                                     GraphHandleEntry* graph, GraphHandleEntry* blendGraph, int transparent,
                                     int integerCoordinates);
int Graphics_D3D9_DrawGraphRotated(int centreX, int centreY, float centreXF, float centreYF, double scale, double angle,
                                   GraphHandleEntry* graph, GraphHandleEntry* blendGraph, int transparent, int flipX,
                                   int flipY, int reserved);
// Scale and angle are float here but double in DrawGraphRotated, so the same values lose digits on
// this path.
int Graphics_D3D9_DrawGraphRotatedFast(int centreX, int centreY, float centreXF, float centreYF, float scale,
                                       float angle, GraphHandleEntry* graph, GraphHandleEntry* blendGraph,
                                       int transparent, int flipX, int flipY, int reserved);
int Graphics_D3D9_DrawQuadGraph(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                                GraphHandleEntry* graph, GraphHandleEntry* blendGraph, int transparent,
                                int integerCoordinates);
int Graphics_D3D9_DrawTexturedQuadList(const TexturedQuadList* list, GraphHandleEntry* graph,
                                       GraphHandleEntry* blendGraph);
// Unlike the quad list, this takes no blend graph. The count is the only limit on how far the
// vertices are read, so it must not exceed the array.
int Graphics_D3D9_DrawVertexList2D(const Vertex2D* vertices, int count, int primitiveType, GraphHandleEntry* graph,
                                   int transparent, int reserved1, int reserved2, int reserved3, int reserved4);
// The line, box, triangle, quadrangle and clear routines have the same argument lists as their
// Direct3D 11 counterparts; a change to one has to be made in both for the dispatch to go on
// forwarding alike.
int Graphics_D3D9_DrawLineShape(int x1, int y1, int x2, int y2, uint32_t color);
int Graphics_D3D9_DrawBoxOutline(int x1, int y1, int x2, int y2, uint32_t color);
int Graphics_D3D9_DrawFilledBox(int x1, int y1, int x2, int y2, uint32_t color);
int Graphics_D3D9_DrawCircleShape(int x, int y, int radius, uint32_t color, int fill, int flag1, int flag2);
int Graphics_D3D9_DrawCircleThick(int x, int y, int radius, uint32_t color, int thickness);
int Graphics_D3D9_DrawEllipse(int x, int y, int radiusX, int radiusY, uint32_t color, int fill, int flag1, int flag2);
int Graphics_D3D9_DrawEllipseThick(int x, int y, int radiusX, int radiusY, uint32_t color, int thickness);
int Graphics_D3D9_DrawTriangleShape(int x1, int y1, int x2, int y2, int x3, int y3, uint32_t color, int fill);
// Corners are floats here and integers in DrawTriangleShape, so only the quadrangle keeps
// fractional positions.
int Graphics_D3D9_DrawQuadrangle(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                                 uint32_t color, int fill);
int Graphics_D3D9_ClearDrawScreen(const GraphicsRect* rect);
int Graphics_D3D9_ApplyDrawColor(int unused);
int Graphics_D3D9_SetDrawAddColor(int red, int green, int blue);
int Graphics_D3D9_SetDrawArea(int left, int top, int right, int bottom);
int Graphics_D3D9_SetDrawMode(int drawMode);
int Graphics_D3D9_SetBlendGraph(GraphHandleEntry* blendGraph, int borderParam, int borderRange);
// Old and new targets come side by side, so the caller must pick up the old ones before
// overwriting its state. Surface and mip level are passed for the old target only.
int Graphics_D3D9_SetDrawScreen(int screen, int oldSurface, int oldMipLevel, GraphHandleEntry* newGraph,
                                GraphHandleEntry* oldGraph, ShadowMapHandleEntry* newShadowMap,
                                ShadowMapHandleEntry* oldShadowMap);
int Graphics_D3D9_NotifyDrawScreenChanged();
int Graphics_D3D9_PrepareFrontScreenPresent(void* unused);
int Graphics_D3D9_SetRenderTarget(int index, int graph, int surface, int mipLevel);
int Graphics_D3D9_StateCache_SetViewMatrix(const Matrix4F* view);
int Graphics_D3D9_StateCache_SetWorldMatrix(const Matrix4F* world);
// View and world arrive as matrices, but no projection is passed, so it has to be read from stored
// state.
int Graphics_D3D9_ApplyProjection(const void* unused);
int Graphics_D3D9_SetTextureTransform(int useFlag, const Matrix4F* matrix, int stage);
int Graphics_D3D9_SetTextureAddressMode(int modeU, int modeV, int stage);
// Has no stage argument, unlike the texture transform and address mode.
int Graphics_D3D9_SetMaxAnisotropy(int maxAnisotropy);
int Graphics_D3D9_SetFogEnable(int flag);
int Graphics_D3D9_SetFogMode(int mode);
int Graphics_D3D9_SetFogColor(int color);
int Graphics_D3D9_SetFogStartEnd(float start, float end);
int Graphics_D3D9_SetLighting(int flag);
int Graphics_D3D9_SetLightEnable(int index, int flag);
int Graphics_D3D9_SetLight(int index, const LightDesc* light);
int Graphics_D3D9_RefreshShaderUse();
int Graphics_D3D9_AfterStart();
int Graphics_D3D9_ApplyInitialDeviceState();
int Graphics_D3D9_ReapplyDrawState();
int Graphics_D3D9_ReleaseAll();
int Graphics_D3D9_CheckDeviceLost();
// Takes one argument where the Direct3D 11 flush takes two, so the calls cannot be exchanged as
// they stand.
int Graphics_D3D9_FlushVertexBatch(int fromLoaderThread);
int Graphics_D3D9_TrimIdleSysMemTextures();
int Graphics_D3D9_SetDialogBoxMode(int flag);
// With a back end selected, the platform half of the dispatch returns this result directly and
// does not start the repaint timer for the front screen (-4); that is left to the back end's
// routine.
int Graphics_D3D9_SetDrawScreenPost(int screen);
int Graphics_D3D9_GetShaderModelVersion();
// Takes no flag, unlike SetFogEnable, so the setting has to come from stored state.
int Graphics_D3D9_ApplyFogEnable();
