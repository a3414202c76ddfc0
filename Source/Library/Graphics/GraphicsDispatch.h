#pragma once
// The one road from the graphics core to the graphics device. Every device
// operation has a dispatcher that reads GraphicsBackendSelector and hands its
// arguments unchanged to the Direct3D 9 (1) or Direct3D 11 (2) routine of the
// same operation; with any other selector it returns 0 and touches nothing.
#include <cstdint>
#include <type_traits>

#include "Graphics/Graphics.h"
#include "Graphics/Math3D.h"

struct BASEIMAGE;
struct GraphHandleEntry;
struct GraphSourceImage;
struct HandleHeader;
struct LightDesc;
struct MovieHandleEntry;
struct ShadowMapHandleEntry;
struct TexturedQuadList;
struct Vertex2D;

// 0 no hardware back end (the software renderer draws), 1 Direct3D 9,
// 2 Direct3D 11. Written only by the back-end start.
extern int32_t GraphicsBackendSelector;

// ---- Device queries and resources
// 1 while the selected back end has its device, else 0.
int Graphics_Hardware_IsDeviceReady_Platform();
// Sets each flag to 1 when that image must become a plain format before upload.
int Graphics_Hardware_CheckCompressedUpload_Platform(GraphSourceImage* source, int kind, int* convertImage,
                                                     int alphaKind, int* convertAlpha);
int Graphics_Hardware_BltBaseImageToGraph_Platform(const GraphicsRect* sourceRect, int destX, int destY, int graph,
                                                   const BASEIMAGE* image, const BASEIMAGE* alphaImage, int blendImage,
                                                   int useTransparentColor, int wholeSource, int fromLoaderThread);
int Graphics_Hardware_CreateSourceTexture_Platform(GraphSourceImage* source, int fromLoaderThread);
int Graphics_Hardware_ReleaseSourceTexture_Platform(GraphSourceImage* source);
// 2 when the graph is not a render target.
int Graphics_Hardware_FillGraph_Platform(GraphHandleEntry* graph, int red, int green, int blue, int alpha,
                                         int fromLoaderThread);
int Graphics_Hardware_BltScreenRectToGraph_Platform(GraphHandleEntry* destination, GraphHandleEntry* source,
                                                    int sourceHandle, int surface, int mipLevel, int sourceWidth,
                                                    int sourceHeight, int x1, int y1, int x2, int y2, int destX,
                                                    int destY);
// The colour code, -1 when the read fails.
int Graphics_Hardware_GetDrawScreenPixel_Platform(int x, int y);
int Graphics_Hardware_LockDrawScreenForRead_Platform(const GraphicsRect* rect, BASEIMAGE* view, int target,
                                                     GraphHandleEntry* graph, int surface, int mipLevel,
                                                     int readOption1, int readOption2);
int Graphics_Hardware_UnlockDrawScreenForRead_Platform();
int Graphics_Hardware_IndexBuffer_SetData_Platform(HandleHeader* buffer, int first, const void* data, int count);
int Graphics_Hardware_VertexBuffer_SetData_Platform(HandleHeader* buffer, int first, const void* data, int count);
int Graphics_Hardware_Buffer_Release_Platform(HandleHeader* buffer);
int Graphics_Hardware_Shader_Create_Platform(int handle, int kind, const void* code, int codeSize, int options,
                                             int fromLoaderThread);
int Graphics_Hardware_Shader_Release_Platform(HandleHeader* shader);
int Graphics_Hardware_ShaderConstantBuffer_Release_Platform(HandleHeader* buffer);
int Graphics_Hardware_ShadowMap_Release_Platform(ShadowMapHandleEntry* shadowMap);
int Graphics_Hardware_ShadowMap_DetachSlot_Platform(int slot, int reserved);
void Graphics_Hardware_ShadowMap_RefreshParams_Platform();
void Graphics_Hardware_ShadowMap_RefreshTextures_Platform();
int Graphics_Hardware_UpdateGraphFromMovieSurface_Platform(MovieHandleEntry* movie, GraphHandleEntry* graph);
int Graphics_Hardware_ReleaseSysMemPools_Platform();
// 0 when the graph (or none) can serve as the draw screen's depth buffer.
int Graphics_Hardware_CheckDepthGraph_Platform(int target, GraphHandleEntry* graph);
int Graphics_Hardware_ApplyDepthBuffer_Platform();

// ---- Drawing: 0 drawn, -1 failure or no device
int Graphics_Hardware_DrawGraph_Platform(int x, int y, float xF, float yF, GraphHandleEntry* graph,
                                         GraphHandleEntry* blendGraph, int transparent, int integerCoordinates);
int Graphics_Hardware_DrawGraphStretched_Platform(int x1, int y1, int x2, int y2, float x1F, float y1F, float x2F,
                                                  float y2F, GraphHandleEntry* graph, GraphHandleEntry* blendGraph,
                                                  int transparent, int integerCoordinates);
int Graphics_Hardware_DrawGraphRotated_Platform(int centreX, int centreY, float centreXF, float centreYF, double scale,
                                                double angle, GraphHandleEntry* graph, GraphHandleEntry* blendGraph,
                                                int transparent, int flipX, int flipY, int reserved);
int Graphics_Hardware_DrawGraphRotatedFast_Platform(int centreX, int centreY, float centreXF, float centreYF,
                                                    float scale, float angle, GraphHandleEntry* graph,
                                                    GraphHandleEntry* blendGraph, int transparent, int flipX, int flipY,
                                                    int reserved);
int Graphics_Hardware_DrawQuadGraph_Platform(float x1, float y1, float x2, float y2, float x3, float y3, float x4,
                                             float y4, GraphHandleEntry* graph, GraphHandleEntry* blendGraph,
                                             int transparent, int integerCoordinates);
int Graphics_Hardware_DrawTexturedQuadList_Platform(const TexturedQuadList* list, GraphHandleEntry* graph,
                                                    GraphHandleEntry* blendGraph);
int Graphics_Hardware_DrawVertexList2D_Platform(const Vertex2D* vertices, int count, int primitiveType,
                                                GraphHandleEntry* graph, int transparent, int reserved1, int reserved2,
                                                int reserved3, int reserved4);
int Graphics_Hardware_DrawLine_Platform(int x1, int y1, int x2, int y2, uint32_t color);
int Graphics_Hardware_DrawBoxOutline_Platform(int x1, int y1, int x2, int y2, uint32_t color);
int Graphics_Hardware_DrawFilledBox_Platform(int x1, int y1, int x2, int y2, uint32_t color);
int Graphics_Hardware_DrawCircle_Platform(int x, int y, int radius, uint32_t color, int fill, int flag1, int flag2);
int Graphics_Hardware_DrawCircleThick_Platform(int x, int y, int radius, uint32_t color, int thickness);
int Graphics_Hardware_DrawEllipse_Platform(int x, int y, int radiusX, int radiusY, uint32_t color, int fill, int flag1,
                                           int flag2);
int Graphics_Hardware_DrawEllipseThick_Platform(int x, int y, int radiusX, int radiusY, uint32_t color, int thickness);
int Graphics_Hardware_DrawTriangle_Platform(int x1, int y1, int x2, int y2, int x3, int y3, uint32_t color, int fill);
int Graphics_Hardware_DrawQuadrangle_Platform(float x1, float y1, float x2, float y2, float x3, float y3, float x4,
                                              float y4, uint32_t color, int fill);
// A null rectangle clears the whole screen.
int Graphics_Hardware_ClearDrawScreen_Platform(const GraphicsRect* rect);

// ---- Draw state, passed to the back end's device state cache
// The back end composes the colour from the draw state; the argument is not read.
int Graphics_Hardware_ApplyDrawColor_Platform(int unused);
int Graphics_Hardware_SetDrawAddColor_Platform(int red, int green, int blue);
int Graphics_Hardware_SetDrawArea_Platform(int left, int top, int right, int bottom);
int Graphics_Hardware_SetDrawMode_Platform(int drawMode);
int Graphics_Hardware_SetBlendGraph_Platform(GraphHandleEntry* blendGraph, int borderParam, int borderRange);
int Graphics_Hardware_SetDrawScreen_Platform(int screen, int oldSurface, int oldMipLevel, GraphHandleEntry* newGraph,
                                             GraphHandleEntry* oldGraph, ShadowMapHandleEntry* newShadowMap,
                                             ShadowMapHandleEntry* oldShadowMap);
int Graphics_Hardware_NotifyDrawScreenChanged_Platform();
int Graphics_Hardware_PrepareFrontScreenPresent_Platform(void* unused);
// Graph -1: none.
int Graphics_Hardware_SetRenderTarget_Platform(int index, int graph, int surface, int mipLevel);
int Graphics_Hardware_SetViewMatrix_Platform(const Matrix4F* view);
int Graphics_Hardware_ApplyViewMatrix_Platform(const Matrix4F* view);
int Graphics_Hardware_SetWorldMatrix_Platform(const Matrix4F* world);
int Graphics_Hardware_ApplyWorldMatrix_Platform(const Matrix4F* world);
// The back end builds the matrix it sends from the camera state; the argument is not read.
int Graphics_Hardware_ApplyProjection_Platform(const void* unused);
int Graphics_Hardware_SetTextureTransform_Platform(int useFlag, const Matrix4F* matrix, int stage);
// Stage -1: all.
int Graphics_Hardware_SetTextureAddressMode_Platform(int modeU, int modeV, int stage);
int Graphics_Hardware_SetMaxAnisotropy_Platform(int maxAnisotropy);
int Graphics_Hardware_SetFogEnable_Platform(int flag);
int Graphics_Hardware_SetFogMode_Platform(int mode);
int Graphics_Hardware_SetFogColor_Platform(int color);
int Graphics_Hardware_SetFogStartEnd_Platform(float start, float end);
int Graphics_Hardware_SetLighting_Platform(int flag);
int Graphics_Hardware_SetLightEnable_Platform(int index, int flag);
int Graphics_Hardware_SetLight_Platform(int index, const LightDesc* light);
int Graphics_Hardware_RefreshShaderUse_Platform();

// ---- Life cycle
int Graphics_Hardware_AfterStart_Platform();
int Graphics_Hardware_ApplyInitialDeviceState_Platform();
int Graphics_Hardware_ReapplyDrawState_Platform();
int Graphics_Hardware_ReleaseAll_Platform();
int Graphics_Hardware_CheckDeviceLost_Platform();

// Direct3D 11 is asked to keep its vertex kind. With the flag set the back
// ends queue the flush for the main thread and return that request's result.
int Graphics_Hardware_FlushVertices_Platform(int fromLoaderThread);
// Selector 0 and the front screen (-4): starts the 32 ms repaint timer.
int Graphics_Hardware_SetDrawScreenPost_Platform(int screen);
// Direct3D 9 housekeeping: the trim runs only under Direct3D 9, the dialog
// box mode reaches Direct3D 9 whatever the selector.
int Graphics_Hardware_TrimIdleSysMemTextures_Platform();
int Graphics_Hardware_SetDialogBoxMode_Platform(int flag);

// Draws the batched vertices (and a pending model draw, once models exist).
int Graphics_FlushPending();

// Until the Direct3D back ends are built their entry points only report that
// they were reached, with their arguments as numbers, and return `result`.
using GraphicsBackendObserver = void (*)(const char* routine, const double* arguments, int count);
extern GraphicsBackendObserver Graphics_BackendObserver;

template <typename T>
double Graphics_BackendArgumentValue(T value) {
  if constexpr (std::is_pointer_v<T>) {
    return static_cast<double>(reinterpret_cast<uintptr_t>(value));
  } else {
    return static_cast<double>(value);
  }
}

template <typename... A>
int Graphics_BackendEntryReached(const char* routine, int result, A... arguments) {
  if (Graphics_BackendObserver) {
    const double values[] = {Graphics_BackendArgumentValue(arguments)..., 0.0};
    Graphics_BackendObserver(routine, values, static_cast<int>(sizeof...(A)));
  }
  return result;
}
