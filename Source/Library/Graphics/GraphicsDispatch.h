#pragma once
// The one road from the graphics core to the graphics device. Every device
// operation is a member of the back-end record; its dispatcher reads
// GraphicsBackendSelector and hands its arguments unchanged to the Direct3D 9
// (1) or Direct3D 11 (2) record's routine; with any other selector it returns
// 0 and touches nothing.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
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
// 2 Direct3D 11. Written by the back-end start, and set to 0 when a failed
// restart in a mode change ends Direct3D 11.
extern int32_t GraphicsBackendSelector;

// The screen-level operations, which the software renderer has too: each
// X(result, operation, parameters, arguments).
#define ZAZUZ_GRAPHICS_SCREEN_OPERATIONS(X)                                                                           \
  X(int, PresentFrame, (), ())                                                                                        \
  /* A null rectangle clears the whole screen. */                                                                     \
  X(int, ClearDrawScreen, (const GraphicsRect* rect), (rect))                                                         \
  /* The colour code, -1 when the read fails. */                                                                      \
  X(int, GetDrawScreenPixel, (int x, int y), (x, y))                                                                  \
  /* A view of the rectangle of the draw screen, or of the graph when there is one. */                               \
  X(int, LockDrawScreenForRead, (const GraphicsRect* rect, BASEIMAGE* view, int target, GraphHandleEntry* graph,      \
      int surface, int mipLevel, int readOption1, int readOption2), (rect, view, target, graph, surface, mipLevel,    \
      readOption1, readOption2))                                                                                      \
  X(int, UnlockDrawScreenForRead, (), ())

// The device operations, each X(result, operation, parameters, arguments).
// Every one has a dispatcher Graphics_Hardware_<operation>_Platform generated
// from this list.
#define ZAZUZ_GRAPHICS_ROUTED_OPERATIONS(X)                                                                           \
  ZAZUZ_GRAPHICS_SCREEN_OPERATIONS(X)                                                                                 \
  /* ---- Device queries and resources */                                                                             \
  /* 1 while the selected back end has its device, else 0. */                                                         \
  X(int, IsDeviceReady, (), ())                                                                                       \
  /* Sets each flag to 1 when that image must become a plain format before upload. */                                 \
  X(int, CheckCompressedUpload, (GraphSourceImage* source, int kind, int* convertImage, int alphaKind,                \
      int* convertAlpha), (source, kind, convertImage, alphaKind, convertAlpha))                                      \
  X(int, BltBaseImageToGraph, (const GraphicsRect* sourceRect, int destX, int destY, int graph,                       \
      const BASEIMAGE* image, const BASEIMAGE* alphaImage, int blendImage, int useTransparentColor,                   \
      int wholeSource, int fromLoaderThread), (sourceRect, destX, destY, graph, image, alphaImage, blendImage,        \
      useTransparentColor, wholeSource, fromLoaderThread))                                                            \
  X(int, CreateSourceTexture, (GraphSourceImage* source, int fromLoaderThread), (source, fromLoaderThread))           \
  X(int, ReleaseSourceTexture, (GraphSourceImage* source), (source))                                                  \
  /* 2 when the graph is not a render target. */                                                                      \
  X(int, FillGraph, (GraphHandleEntry* graph, int red, int green, int blue, int alpha, int fromLoaderThread),         \
      (graph, red, green, blue, alpha, fromLoaderThread))                                                             \
  X(int, BltScreenRectToGraph, (GraphHandleEntry* destination, GraphHandleEntry* source, int sourceHandle,            \
      int surface, int mipLevel, int sourceWidth, int sourceHeight, int x1, int y1, int x2, int y2, int destX,        \
      int destY), (destination, source, sourceHandle, surface, mipLevel, sourceWidth, sourceHeight, x1, y1, x2, y2,   \
      destX, destY))                                                                                                  \
  X(int, IndexBuffer_SetData, (HandleHeader* buffer, int first, const void* data, int count), (buffer, first, data,   \
      count))                                                                                                         \
  X(int, VertexBuffer_SetData, (HandleHeader* buffer, int first, const void* data, int count), (buffer, first,        \
      data, count))                                                                                                   \
  X(int, Buffer_Release, (HandleHeader* buffer), (buffer))                                                            \
  X(int, Shader_Create, (int handle, int kind, const void* code, int codeSize, int options, int fromLoaderThread),    \
      (handle, kind, code, codeSize, options, fromLoaderThread))                                                      \
  X(int, Shader_Release, (HandleHeader* shader), (shader))                                                            \
  X(int, ShaderConstantBuffer_Release, (HandleHeader* buffer), (buffer))                                              \
  X(int, ShadowMap_Release, (ShadowMapHandleEntry* shadowMap), (shadowMap))                                           \
  X(int, ShadowMap_DetachSlot, (int slot, int reserved), (slot, reserved))                                            \
  X(void, ShadowMap_RefreshParams, (), ())                                                                            \
  X(void, ShadowMap_RefreshTextures, (), ())                                                                          \
  X(int, UpdateGraphFromMovieSurface, (MovieHandleEntry* movie, GraphHandleEntry* graph), (movie, graph))             \
  X(int, ReleaseSysMemPools, (), ())                                                                                  \
  /* 0 when the graph (or none) can serve as the draw screen's depth buffer. */                                       \
  X(int, CheckDepthGraph, (int target, GraphHandleEntry* graph), (target, graph))                                     \
  X(int, ApplyDepthBuffer, (), ())                                                                                    \
  /* ---- Drawing: 0 drawn, -1 failure or no device */                                                                \
  X(int, DrawGraph, (int x, int y, float xF, float yF, GraphHandleEntry* graph, GraphHandleEntry* blendGraph,         \
      int transparent, int integerCoordinates), (x, y, xF, yF, graph, blendGraph, transparent, integerCoordinates))   \
  X(int, DrawGraphStretched, (int x1, int y1, int x2, int y2, float x1F, float y1F, float x2F, float y2F,             \
      GraphHandleEntry* graph, GraphHandleEntry* blendGraph, int transparent, int integerCoordinates), (x1, y1, x2,   \
      y2, x1F, y1F, x2F, y2F, graph, blendGraph, transparent, integerCoordinates))                                    \
  X(int, DrawGraphRotated, (int centreX, int centreY, float centreXF, float centreYF, double scale, double angle,     \
      GraphHandleEntry* graph, GraphHandleEntry* blendGraph, int transparent, int flipX, int flipY, int reserved),    \
      (centreX, centreY, centreXF, centreYF, scale, angle, graph, blendGraph, transparent, flipX, flipY, reserved))   \
  X(int, DrawGraphRotatedFast, (int centreX, int centreY, float centreXF, float centreYF, float scale, float angle,   \
      GraphHandleEntry* graph, GraphHandleEntry* blendGraph, int transparent, int flipX, int flipY, int reserved),    \
      (centreX, centreY, centreXF, centreYF, scale, angle, graph, blendGraph, transparent, flipX, flipY, reserved))   \
  X(int, DrawQuadGraph, (float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,              \
      GraphHandleEntry* graph, GraphHandleEntry* blendGraph, int transparent, int integerCoordinates), (x1, y1, x2,   \
      y2, x3, y3, x4, y4, graph, blendGraph, transparent, integerCoordinates))                                        \
  X(int, DrawTexturedQuadList, (const TexturedQuadList* list, GraphHandleEntry* graph,                                \
      GraphHandleEntry* blendGraph), (list, graph, blendGraph))                                                       \
  X(int, DrawVertexList2D, (const Vertex2D* vertices, int count, int primitiveType, GraphHandleEntry* graph,          \
      int transparent, int reserved1, int reserved2, int reserved3, int reserved4), (vertices, count,                 \
      primitiveType, graph, transparent, reserved1, reserved2, reserved3, reserved4))                                 \
  X(int, DrawLine, (int x1, int y1, int x2, int y2, uint32_t color), (x1, y1, x2, y2, color))                         \
  X(int, DrawBoxOutline, (int x1, int y1, int x2, int y2, uint32_t color), (x1, y1, x2, y2, color))                   \
  X(int, DrawFilledBox, (int x1, int y1, int x2, int y2, uint32_t color), (x1, y1, x2, y2, color))                    \
  X(int, DrawCircle, (int x, int y, int radius, uint32_t color, int fill, int flag1, int flag2), (x, y, radius,       \
      color, fill, flag1, flag2))                                                                                     \
  X(int, DrawCircleThick, (int x, int y, int radius, uint32_t color, int thickness), (x, y, radius, color,            \
      thickness))                                                                                                     \
  X(int, DrawEllipse, (int x, int y, int radiusX, int radiusY, uint32_t color, int fill, int flag1, int flag2), (x,   \
      y, radiusX, radiusY, color, fill, flag1, flag2))                                                                \
  X(int, DrawEllipseThick, (int x, int y, int radiusX, int radiusY, uint32_t color, int thickness), (x, y, radiusX,   \
      radiusY, color, thickness))                                                                                     \
  X(int, DrawTriangle, (int x1, int y1, int x2, int y2, int x3, int y3, uint32_t color, int fill), (x1, y1, x2, y2,   \
      x3, y3, color, fill))                                                                                           \
  X(int, DrawQuadrangle, (float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,             \
      uint32_t color, int fill), (x1, y1, x2, y2, x3, y3, x4, y4, color, fill))                                       \
  /* ---- The mask screen's surfaces */                                                                               \
  X(int, MaskKeepOldSurfaces, (), ())                                                                                 \
  X(int, MaskCreateSurfaces, (int width, int height), (width, height))                                                \
  X(int, MaskCopyOldSurfaces, (int oldWidth, int oldHeight), (oldWidth, oldHeight))                                   \
  X(int, MaskSaveBeforeDraw, (const GraphicsRect* rect), (rect))                                                      \
  X(int, MaskApplyAfterDraw, (const GraphicsRect* rect), (rect))                                                      \
  X(int, MaskFill, (int flag), (flag))                                                                                \
  X(int, MaskUpdateTexture, (const GraphicsRect* rect), (rect))                                                       \
  X(int, MaskSetRenderTarget, (), ())                                                                                 \
  X(int, MaskReleaseSurfaces, (), ())                                                                                 \
  /* ---- Draw state, passed to the back end's device state cache */                                                  \
  /* The back end composes the colour from the draw state; the argument is not read. */                               \
  X(int, ApplyDrawColor, (int unused), (unused))                                                                      \
  X(int, SetDrawAddColor, (int red, int green, int blue), (red, green, blue))                                         \
  X(int, SetDrawArea, (int left, int top, int right, int bottom), (left, top, right, bottom))                         \
  X(int, SetDrawMode, (int drawMode), (drawMode))                                                                     \
  /* Kind 0 reads one parameter (the cross-fade ratio), 1 two (border and range), 2 none. */                         \
  X(int, SetBlendGraph, (GraphHandleEntry* blendGraph, int kind, const int* parameters), (blendGraph, kind,           \
      parameters))                                                                                                    \
  X(int, SetDrawScreen, (int screen, int oldSurface, int oldMipLevel, GraphHandleEntry* newGraph,                     \
      GraphHandleEntry* oldGraph, ShadowMapHandleEntry* newShadowMap, ShadowMapHandleEntry* oldShadowMap), (screen,   \
      oldSurface, oldMipLevel, newGraph, oldGraph, newShadowMap, oldShadowMap))                                       \
  X(int, NotifyDrawScreenChanged, (), ())                                                                             \
  X(int, PrepareFrontScreenPresent, (void* unused), (unused))                                                         \
  /* Graph -1: none. */                                                                                               \
  X(int, SetRenderTarget, (int index, int graph, int surface, int mipLevel), (index, graph, surface, mipLevel))       \
  X(int, SetViewMatrix, (const Matrix4F* view), (view))                                                               \
  X(int, ApplyViewMatrix, (const Matrix4F* view), (view))                                                             \
  X(int, SetWorldMatrix, (const Matrix4F* world), (world))                                                            \
  X(int, ApplyWorldMatrix, (const Matrix4F* world), (world))                                                          \
  /* The back end builds the matrix it sends from the camera state; the argument is not read. */                      \
  X(int, ApplyProjection, (const void* unused), (unused))                                                             \
  X(int, SetTextureTransform, (int useFlag, const Matrix4F* matrix, int stage), (useFlag, matrix, stage))             \
  /* Stage -1: all. */                                                                                                \
  X(int, SetTextureAddressMode, (int modeU, int modeV, int stage), (modeU, modeV, stage))                             \
  X(int, SetMaxAnisotropy, (int maxAnisotropy), (maxAnisotropy))                                                      \
  X(int, SetFogEnable, (int flag), (flag))                                                                            \
  X(int, SetFogMode, (int mode), (mode))                                                                              \
  X(int, SetFogColor, (int color), (color))                                                                           \
  X(int, SetFogStartEnd, (float start, float end), (start, end))                                                      \
  X(int, SetLighting, (int flag), (flag))                                                                             \
  X(int, SetLightEnable, (int index, int flag), (index, flag))                                                        \
  X(int, SetLight, (int index, const LightDesc* light), (index, light))                                               \
  X(int, RefreshShaderUse, (), ())                                                                                    \
  /* ---- Life cycle */                                                                                               \
  X(int, AfterStart, (), ())                                                                                          \
  X(int, ApplyInitialDeviceState, (), ())                                                                             \
  X(int, ReapplyDrawState, (), ())                                                                                    \
  X(int, ReleaseAll, (), ())                                                                                          \
  X(int, CheckDeviceLost, (), ())                                                                                     \
  /* Direct3D 11 is asked to keep its vertex kind. With the flag set the back */                                      \
  /* ends queue the flush for the main thread and return that request's result. */                                    \
  X(int, FlushVertices, (int fromLoaderThread), (fromLoaderThread))                                                   \
  /* Direct3D 9 housekeeping; Direct3D 11 has no system-memory pool to trim. */                                       \
  X(int, TrimIdleSysMemTextures, (), ())                                                                              \
  /* ---- Life cycle: the start is called on each record in turn, the others routed */                                \
  X(int, StartupEntry, (), ())                                                                                        \
  X(int, Shutdown, (), ())                                                                                            \
  /* changeFlag 0 restores after a device loss, 1 applies the new screen mode. */                                     \
  X(int, RestoreGraphSystem, (int changeFlag, int width, int height, int colorBits, int refreshRate),                 \
      (changeFlag, width, height, colorBits, refreshRate))

// Operations whose dispatchers are written out by hand, beside their callers.
#define ZAZUZ_GRAPHICS_OWN_OPERATIONS(X)                                                                              \
  /* Its dispatcher is the platform's (Windows/GraphicsDispatchWin.h). */                                             \
  X(int, SetDrawScreenPost, (int screen), (screen))                                                                   \
  /* Reaches Direct3D 9 whatever the selector. */                                                                     \
  X(int, SetDialogBoxMode, (int flag), (flag))                                                                        \
  /* Behind GetShaderModelVersion: 0 without a hardware back end. */                                                  \
  X(int, GetShaderModelVersion, (), ())                                                                               \
  /* Behind Graphics_DrawSetting_ApplyFogEnable. */                                                                   \
  X(int, ApplyFogEnable, (), ())

#define ZAZUZ_GRAPHICS_BACKEND_OPERATIONS(X) ZAZUZ_GRAPHICS_ROUTED_OPERATIONS(X) ZAZUZ_GRAPHICS_OWN_OPERATIONS(X)

// A back end: one routine per operation.
struct GraphicsBackend {
#define ZAZUZ_GRAPHICS_BACKEND_MEMBER(result, operation, parameters, arguments) result(*operation) parameters;
  ZAZUZ_GRAPHICS_BACKEND_OPERATIONS(ZAZUZ_GRAPHICS_BACKEND_MEMBER)
#undef ZAZUZ_GRAPHICS_BACKEND_MEMBER
};

#define ZAZUZ_GRAPHICS_DISPATCHER(result, operation, parameters, arguments) \
  result Graphics_Hardware_##operation##_Platform parameters;
ZAZUZ_GRAPHICS_ROUTED_OPERATIONS(ZAZUZ_GRAPHICS_DISPATCHER)
#undef ZAZUZ_GRAPHICS_DISPATCHER

// 0 software, 1 Direct3D 9, 2 Direct3D 11.
int Graphics_GetBackendSelector();
// The record of the selected back end, null for the software renderer.
GraphicsBackend* Graphics_SelectedBackend();

// The screen-level operations of one renderer.
struct GraphicsScreenBackend {
#define ZAZUZ_GRAPHICS_SCREEN_MEMBER(result, operation, parameters, arguments) result(*operation) parameters;
  ZAZUZ_GRAPHICS_SCREEN_OPERATIONS(ZAZUZ_GRAPHICS_SCREEN_MEMBER)
#undef ZAZUZ_GRAPHICS_SCREEN_MEMBER
};
// The running renderer's: the selected back end's, else the software renderer's.
const GraphicsScreenBackend& Graphics_SelectedScreen();

// One call of the selected back end's routine; without one, 0 (nothing for
// a routine without result).
template <auto Operation, typename... A>
auto Graphics_Route(A... arguments) {
  using Result = decltype((GraphicsBackend{}.*Operation)(arguments...));
  if (GraphicsBackend* backend = Graphics_SelectedBackend()) return (backend->*Operation)(arguments...);
  return Result();
}

// Draws the batched vertices (and a pending model draw, once models exist).
int Graphics_FlushPending();

// Until a back end's routines are built its record holds stand-ins: each
// reports that it was reached, with its arguments as numbers, and returns
// the result the routine gives without a device.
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

// The operations' names, for the stand-ins' reports.
struct GraphicsBackendOperationName {
#define ZAZUZ_GRAPHICS_OPERATION_NAME(result, operation, parameters, arguments) \
  static constexpr char operation[] = #operation;
  ZAZUZ_GRAPHICS_BACKEND_OPERATIONS(ZAZUZ_GRAPHICS_OPERATION_NAME)
#undef ZAZUZ_GRAPHICS_OPERATION_NAME
};

// The stand-in of `Operation` in the back end whose routines are named
// `Prefix`<operation>.
template <const char* Prefix, const char* Operation, int Result, typename Routine>
struct GraphicsBackendStandIn;
template <const char* Prefix, const char* Operation, int Result, typename R, typename... A>
struct GraphicsBackendStandIn<Prefix, Operation, Result, R (*)(A...)> {
  static R Call(A... arguments) {
    static const std::string routine = std::string(Prefix) + Operation;
    return static_cast<R>(Graphics_BackendEntryReached(routine.c_str(), Result, arguments...));
  }
};

// 0 for the operations that succeed without a device, else -1.
template <std::size_t N>
constexpr int Graphics_StandInResult(const std::string_view (&succeeding)[N], std::string_view operation) {
  for (std::string_view name : succeeding) {
    if (name == operation) return 0;
  }
  return -1;
}

// A record of stand-ins only.
template <const char* Prefix, const auto& SucceedingWithoutDevice>
constexpr GraphicsBackend Graphics_StandInBackend() {
  return {
#define ZAZUZ_GRAPHICS_STAND_IN(result, operation, parameters, arguments)               \
  &GraphicsBackendStandIn<Prefix, GraphicsBackendOperationName::operation,            \
                          Graphics_StandInResult(SucceedingWithoutDevice, #operation), \
                          decltype(GraphicsBackend::operation)>::Call,
      ZAZUZ_GRAPHICS_BACKEND_OPERATIONS(ZAZUZ_GRAPHICS_STAND_IN)
#undef ZAZUZ_GRAPHICS_STAND_IN
  };
}
