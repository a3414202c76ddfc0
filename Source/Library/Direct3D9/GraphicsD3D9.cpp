#include "Direct3D9/GraphicsD3D9.h"

#include "Graphics/GraphicsDrawState.h"
#include "Direct3D9/GraphicsD3D9Batch.h"
#include "Direct3D9/GraphicsD3D9Device.h"
#include "Direct3D9/GraphicsD3D9HandleObjects.h"
#include "Direct3D9/GraphicsD3D9GraphDraw.h"
#include "Direct3D9/GraphicsD3D9Mask.h"
#include "Direct3D9/GraphicsD3D9Platform.h"
#include "Direct3D9/GraphicsD3D9Present.h"
#include "Direct3D9/GraphicsD3D9Restore.h"
#include "Direct3D9/GraphicsD3D9Shader.h"
#include "Direct3D9/GraphicsD3D9Shape.h"
#include "Direct3D9/GraphicsD3D9Startup.h"
#include "Direct3D9/GraphicsD3D9StateCache.h"
#include "Direct3D9/GraphicsD3D9Surface.h"
#include "Direct3D9/GraphicsD3D9SysMem.h"
#include "Direct3D9/GraphicsD3D9Texture.h"
#include "Direct3D9/GraphicsD3D9Wrappers.h"
#include "Windows/GraphicsDispatchWin.h"

int WindowPaintedSincePresent = 0;

namespace {

constexpr char kRoutinePrefix[] = "Graphics_D3D9_";

// Routines not built yet fail as they do without a device; where the back
// end has no work for an operation the routine succeeds as it always will.
constexpr std::string_view kSucceedingWithoutDevice[] = {"UpdateGraphFromMovieSurface"};

// Drawing goes into the device's scene; the flush keeps its vertices without a device.
constexpr GraphicsBackend Record() {
  GraphicsBackend record = Graphics_StandInBackend<kRoutinePrefix, kSucceedingWithoutDevice>();
  record.IsDeviceReady = Graphics_D3D9_IsDeviceReady;
  // Start-up, the first state, the calibration and the end.
  record.StartupEntry = Graphics_D3D9_StartupEntry;
  record.ApplyInitialDeviceState = Graphics_D3D9_Device_InitState;
  // The order matters: the draw screen is applied before the clear, so that the clear reaches the
  // right target. A failed calibration returns -1 at once, with no screen applied or cleared and
  // the API name not set.
  record.AfterStart = [] {
    if (Graphics_D3D9_CalibratePixelOffset() != 0) return -1;
    Graphics_D3D9_Surface_ApplyDrawScreen();
    Graphics_D3D9_ClearDrawScreen(nullptr);
    Graphics_SetAPIName(L"DirectX 9");
    return 0;
  };
  record.Shutdown = Graphics_D3D9_Terminate;
  record.ReleaseAll = Graphics_D3D9_ReleaseAll;
  record.RestoreGraphSystem = Graphics_D3D9_RestoreGraphSystem;
  record.CheckDeviceLost = Graphics_D3D9_CheckDeviceLost;
  record.SetDialogBoxMode = Graphics_D3D9_SetDialogBoxMode;
  record.PresentFrame = Graphics_D3D9_ScreenFlip;
  // The argument is dropped; the result of the sub back buffer step is passed on as it is.
  record.PrepareFrontScreenPresent = [](void*) { return Graphics_D3D9_EnsureSubBackBufferInFullScreen(); };
  record.FlushVertices = Graphics_D3D9_FlushVertexBatch;
  record.ReapplyDrawState = Graphics_D3D9_StateCache_ReapplyAll;
  // Both kinds are trimmed, but only the textures' result reaches the caller; that of the surfaces
  // is dropped.
  record.TrimIdleSysMemTextures = [] {
    Graphics_D3D9_SysMem_ReleaseIdleSurfaces();
    return Graphics_D3D9_SysMem_ReleaseIdleTextures();
  };
  // Here the textures go first and the surfaces' result is the one returned, so a failure in the
  // texture release is not reported.
  record.ReleaseSysMemPools = [] {
    Graphics_D3D9_SysMem_ReleaseTextures(0);
    return Graphics_D3D9_SysMem_ReleaseSurfaces(0);
  };
  // Graph textures, draw targets and read-back.
  record.CheckCompressedUpload = Graphics_D3D9_Texture_NeedsConversion;
  record.BltBaseImageToGraph = Graphics_D3D9_BltImageToGraph;
  record.CreateSourceTexture = Graphics_D3D9_CreateGraphTextures;
  record.ReleaseSourceTexture = Graphics_D3D9_ReleaseGraphTextures;
  record.FillGraph = Graphics_D3D9_FillGraph;
  record.BltScreenRectToGraph = Graphics_D3D9_BltDrawScreenToGraph;
  record.GetDrawScreenPixel = Graphics_D3D9_GetDrawScreenPixel;
  record.LockDrawScreenForRead = Graphics_D3D9_LockDrawScreenForRead;
  record.UnlockDrawScreenForRead = Graphics_D3D9_UnlockDrawScreenForRead;
  record.SetDrawScreen = Graphics_D3D9_SetDrawScreen;
  record.NotifyDrawScreenChanged = Graphics_D3D9_UpdateDrawTargetAlphaFlag;
  // The front screen as draw screen keeps its repaint timer going.
  record.SetDrawScreenPost = [](int screen) {
    // Only screen -4 has work to do; for every other screen this is a successful no-op.
    if (screen == -4) Graphics_StartFrontScreenTimer();
    return 0;
  };
  record.SetRenderTarget = Graphics_D3D9_SetRenderTargetN;
  record.ApplyDepthBuffer = Graphics_D3D9_ApplyDepthBuffer;
  record.CheckDepthGraph = Graphics_D3D9_CheckDepthGraph;
  record.ClearDrawScreen = Graphics_D3D9_ClearDrawScreen;
  // The mask screen's surfaces.
  record.MaskKeepOldSurfaces = Graphics_D3D9_Mask_KeepOldSurfaces;
  record.MaskCreateSurfaces = Graphics_D3D9_Mask_CreateSurfaces;
  record.MaskCopyOldSurfaces = Graphics_D3D9_Mask_CopyOldSurfaces;
  record.MaskSaveBeforeDraw = Graphics_D3D9_Mask_SaveBeforeDraw;
  record.MaskApplyAfterDraw = Graphics_D3D9_Mask_ApplyAfterDraw;
  record.MaskFill = Graphics_D3D9_Mask_Fill;
  record.MaskUpdateTexture = Graphics_D3D9_Mask_UpdateTexture;
  record.MaskSetRenderTarget = Graphics_D3D9_Mask_SetRenderTarget;
  record.MaskReleaseSurfaces = Graphics_D3D9_Mask_ReleaseSurfaces;
  // Graphs and shapes.
  record.DrawGraph = Graphics_D3D9_DrawGraphAt;
  record.DrawGraphStretched = Graphics_D3D9_DrawGraphStretched;
  record.DrawGraphRotated = Graphics_D3D9_DrawGraphRotated;
  record.DrawGraphRotatedFast = Graphics_D3D9_DrawGraphRotatedFast;
  record.DrawQuadGraph = Graphics_D3D9_DrawGraphQuadF;
  record.DrawTexturedQuadList = Graphics_D3D9_Batch_AddGraphQuads;
  record.DrawVertexList2D = Graphics_D3D9_DrawVertexList2D;
  record.DrawFilledBox = Graphics_D3D9_DrawFilledBoxShape;
  record.DrawLine = Graphics_D3D9_DrawLineShape;
  record.DrawBoxOutline = Graphics_D3D9_DrawLineBoxShape;
  record.DrawTriangle = Graphics_D3D9_DrawTriangleShape;
  record.DrawQuadrangle = Graphics_D3D9_DrawQuadShape;
  record.DrawCircle = Graphics_D3D9_DrawCircleShape;
  record.DrawCircleThick = Graphics_D3D9_DrawThickCircleShape;
  record.DrawEllipse = Graphics_D3D9_DrawEllipseShape;
  record.DrawEllipseThick = Graphics_D3D9_DrawThickEllipseShape;
  // Draw state.
  record.ApplyDrawColor = Graphics_D3D9_ApplyDrawColor;
  record.SetDrawAddColor = Graphics_D3D9_SetDrawAddColor;
  record.SetDrawArea = Graphics_D3D9_SetDrawArea;
  record.ApplyProjection = Graphics_D3D9_ApplyProjection;
  // Narrows the state cache's result to the table's 0 or -1: only -1 counts as failure, and a 1,
  // for example, becomes 0.
  record.SetDrawMode = [](int mode) { return Graphics_D3D9_StateCache_SetDrawMode(mode) == -1 ? -1 : 0; };
  record.SetBlendGraph = Graphics_D3D9_SetBlendGraphParam;
  // One state-cache routine serves the set and the apply of a matrix.
  record.SetViewMatrix = record.ApplyViewMatrix = Graphics_D3D9_SetViewMatrix;
  record.SetWorldMatrix = record.ApplyWorldMatrix = Graphics_D3D9_SetWorldMatrix;
  record.SetTextureTransform = Graphics_D3D9_SetTextureTransform;
  record.SetTextureAddressMode = Graphics_D3D9_SetTextureAddressUV;
  // The comma expression runs the state cache call, throws its result away and yields 0. This
  // entry and the fog setters that follow thus report success whatever the cache returned, so a
  // caller cannot learn of a failure from them.
  record.SetMaxAnisotropy = [](int value) { return Graphics_D3D9_StateCache_SetMaxAnisotropy(value, -1), 0; };
  record.SetFogEnable = [](int flag) { return Graphics_D3D9_StateCache_SetFogEnable(flag), 0; };
  record.SetFogMode = [](int mode) { return Graphics_D3D9_StateCache_SetFogVertexMode(mode), 0; };
  // The cast keeps the bits: a colour with its top byte set arrives as a negative int, so -1
  // becomes 0xFFFFFFFF.
  record.SetFogColor = [](int color) { return Graphics_D3D9_StateCache_SetFogColor(static_cast<uint32_t>(color)), 0; };
  record.SetFogStartEnd = [](float start, float end) { return Graphics_D3D9_StateCache_SetFogStartEnd(start, end), 0; };
  record.SetLighting = Graphics_D3D9_StateCache_SetLighting;
  record.SetLightEnable = Graphics_D3D9_StateCache_SetLightEnable;
  record.SetLight = Graphics_D3D9_SetLightState;
  // Vertex and index buffers share one upload routine, which has to serve both kinds of handle.
  record.VertexBuffer_SetData = record.IndexBuffer_SetData = Graphics_D3D9_Buffer_SetData;
  record.Buffer_Release = Graphics_D3D9_ReleaseBuffer;
  record.Shader_Create = Graphics_D3D9_Shader_CreateHandleObject;
  record.Shader_Release = Graphics_D3D9_Shader_ReleaseHandleObject;
  record.ShadowMap_Release = Graphics_D3D9_ReleaseShadowMapTextures;
  // Both arguments are ignored: detaching one slot runs the same general update as the texture
  // refresh below, and here its result is returned.
  record.ShadowMap_DetachSlot = [](int, int) { return Graphics_D3D9_OnShadowMapChanged(); };
  record.ShadowMap_RefreshTextures = [] { Graphics_D3D9_OnShadowMapChanged(); };
  // Refreshes the parameters and then the matrices; nothing is reported back to the caller.
  record.ShadowMap_RefreshParams = [] {
    Graphics_D3D9_UpdateShadowMapParams();
    Graphics_D3D9_UpdateShadowMapMatrices();
  };
  // Takes no flag of its own: it reads Graphics_DrawState when called, not when the table is
  // built, so the draw state must already hold the new value.
  record.ApplyFogEnable = [] { return Graphics_D3D9_StateCache_SetFogEnable(Graphics_DrawState.fogEnable), 0; };
  record.GetShaderModelVersion = Graphics_D3D9_GetShaderModelVersion;
  // The outcome of the selection update is discarded and 0 returned.
  record.RefreshShaderUse = [] { return Graphics_D3D9_ModelShader_UpdateSelection(), 0; };
  // Constant buffers are Direct3D 11's: nothing of them lives here.
  record.ShaderConstantBuffer_Release = [](HandleHeader*) { return 0; };
  return record;
}

}  // namespace

// Filled once from Record. If the whole call is a constant expression, the table is ready before
// any run-time initialiser of another global runs.
GraphicsBackend Graphics_D3D9_Backend = Record();
