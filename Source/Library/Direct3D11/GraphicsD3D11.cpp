/*
 * Fills the table of function pointers through which the dispatchers reach the Direct3D 11
 * routines. Most entries point straight at a routine. Small lambdas stand in where the signature
 * differs, where several calls belong to one operation, or where there is nothing to do and 0 is
 * the answer. The table holds no drawing state of its own; that lives in the routines it names.
 */
#include "Direct3D11/GraphicsD3D11.h"

#include "Direct3D11/GraphicsD3D11Batch.h"
#include "Direct3D11/GraphicsD3D11DrawState.h"
#include "Direct3D11/GraphicsD3D11Formats.h"
#include "Direct3D11/GraphicsD3D11GraphDraw.h"
#include "Direct3D11/GraphicsD3D11HandleObjects.h"
#include "Direct3D11/GraphicsD3D11Mask.h"
#include "Direct3D11/GraphicsD3D11Output.h"
#include "Direct3D11/GraphicsD3D11Platform.h"
#include "Direct3D11/GraphicsD3D11Shader.h"
#include "Direct3D11/GraphicsD3D11Shape.h"
#include "Direct3D11/GraphicsD3D11Startup.h"
#include "Direct3D11/GraphicsD3D11StateCache.h"
#include "Direct3D11/GraphicsD3D11Texture.h"
#include "Direct3D11/GraphicsD3D11Wrappers.h"

namespace {

// Every operation has its routine.
constexpr GraphicsBackend Record() {
  // Entries start out value-initialised, so an operation added to GraphicsBackend without a line
  // here stays null unless the type gives it a default, and calling it would crash.
  GraphicsBackend record{};
  // One state-cache routine serves the set and the apply of a matrix.
  record.SetViewMatrix = record.ApplyViewMatrix = Graphics_D3D11_SetViewMatrix;
  record.SetWorldMatrix = record.ApplyWorldMatrix = Graphics_D3D11_SetWorldMatrix;
  // A routine named directly must match its entry's parameter and result types. Default arguments
  // do not carry through a function pointer, so callers pass every argument.
  record.IsDeviceReady = Graphics_D3D11_IsDeviceReady;
  record.GetShaderModelVersion = Graphics_D3D11_GetShaderModelVersion;
  record.PresentFrame = Graphics_D3D11_PresentFrame;
  // The entry takes a pointer that the routine has no use for; the lambda drops it.
  record.PrepareFrontScreenPresent = [](void*) { return Graphics_D3D11_EnsureSubBackBufferInFullScreen(); };
  record.ReapplyDrawState = Graphics_D3D11_StateCache_ReapplyAll;
  record.DrawFilledBox = Graphics_D3D11_DrawFilledBoxShape;
  record.DrawLine = Graphics_D3D11_DrawLineShape;
  record.DrawBoxOutline = Graphics_D3D11_DrawLineBoxShape;
  record.DrawTriangle = Graphics_D3D11_DrawTriangleShape;
  record.DrawQuadrangle = Graphics_D3D11_DrawQuadShape;
  record.DrawCircle = Graphics_D3D11_DrawCircleShape;
  record.DrawCircleThick = Graphics_D3D11_DrawThickCircleShape;
  record.DrawEllipse = Graphics_D3D11_DrawEllipseShape;
  record.DrawEllipseThick = Graphics_D3D11_DrawThickEllipseShape;
  record.DrawVertexList2D = Graphics_D3D11_DrawVertexList2D;
  record.DrawTexturedQuadList = Graphics_D3D11_DrawGraphQuadList;
  record.ClearDrawScreen = Graphics_D3D11_ClearDrawScreen;
  record.SetDrawArea = Graphics_D3D11_SetDrawArea;
  record.ApplyProjection = Graphics_D3D11_ApplyProjection;
  record.ApplyDrawColor = Graphics_D3D11_ApplyDrawColor;
  record.SetDrawMode = Graphics_D3D11_SetDrawMode;
  record.SetDrawAddColor = Graphics_D3D11_SetDrawAddColor;
  // The blend graph's texture is taken by each draw; only its kind and parameters are state.
  record.SetBlendGraph = [](GraphHandleEntry*, int kind, const int* parameters) {
    return Graphics_D3D11_DrawState_SetBlendGraphParam(kind, parameters);
  };
  record.SetFogEnable = Graphics_D3D11_SetFogEnable;
  record.SetFogMode = Graphics_D3D11_SetFogMode;
  record.SetFogColor = Graphics_D3D11_SetFogColor;
  record.SetFogStartEnd = Graphics_D3D11_SetFogStartEnd;
  // Fog enable has separate routines for set and apply, unlike the matrices above, so the two
  // entries are not interchangeable.
  record.ApplyFogEnable = Graphics_D3D11_StateCache_ApplyCoreFogEnable;
  record.GetDrawScreenPixel = Graphics_D3D11_GetScreenPixel;
  record.SetLighting = Graphics_D3D11_SetLighting;
  record.SetLightEnable = Graphics_D3D11_SetLightEnable;
  record.SetLight = Graphics_D3D11_SetLightState;
  record.SetTextureAddressMode = Graphics_D3D11_SetTextureAddressUV;
  record.SetTextureTransform = Graphics_D3D11_SetTextureTransform;
  record.NotifyDrawScreenChanged = Graphics_D3D11_UpdateDrawTargetAlphaFlag;
  record.SetDrawScreenPost = Graphics_D3D11_SetDrawScreenPost;
  // Start-up and textures, render targets and graph drawing.
  record.StartupEntry = Graphics_D3D11_Startup;
  // The table fixes no calling order for the start-up and shutdown entries; that is up to the code
  // that calls through it.
  record.ApplyInitialDeviceState = Graphics_D3D11_ApplyInitialDeviceState;
  record.AfterStart = Graphics_D3D11_FinishStartup;
  record.Shutdown = Graphics_D3D11_Shutdown;
  record.RestoreGraphSystem = Graphics_D3D11_RestoreGraphSystem;
  record.ReleaseAll = [] {
    // The back end is released last, after the mask surfaces and the handle objects, and only its
    // result reaches the caller. Keep this order when adding a step, since Direct3D objects are to
    // be given up before the device they came from.
    Graphics_D3D11_Mask_ReleaseSurfaces();
    Graphics_D3D11_ReleaseHandleObjects();
    return Graphics_D3D11_ReleaseBackEnd();
  };
  record.Shader_Create = Graphics_D3D11_Shader_CreateHandleObject;
  record.Shader_Release = Graphics_D3D11_Shader_ReleaseHandleObject;
  record.CheckCompressedUpload = Graphics_D3D11_Texture_CheckConvertNeeded;
  record.BltBaseImageToGraph = Graphics_D3D11_BltBmpOrBaseImageToGraph3;
  record.CreateSourceTexture = Graphics_D3D11_Texture_CreateForSourceImage;
  record.ReleaseSourceTexture = Graphics_D3D11_ReleaseGraphTextures;
  record.FillGraph = Graphics_D3D11_FillGraph;
  record.BltScreenRectToGraph = Graphics_D3D11_BltDrawScreenToGraph;
  // Lock and unlock work as a pair, so a change to what one leaves behind has to be matched in the
  // other.
  record.LockDrawScreenForRead = Graphics_D3D11_LockScreenForRead;
  record.UnlockDrawScreenForRead = Graphics_D3D11_UnlockScreenForRead;
  record.SetDrawScreen = Graphics_D3D11_SetDrawScreen;
  record.SetRenderTarget = Graphics_D3D11_SetRenderTargetN;
  record.ApplyDepthBuffer = Graphics_D3D11_ApplyDepthBuffer;
  record.DrawGraph = Graphics_D3D11_DrawGraphAt;
  record.DrawGraphStretched = Graphics_D3D11_DrawGraphStretched;
  record.DrawGraphRotated = Graphics_D3D11_DrawGraphRotated;
  record.DrawGraphRotatedFast = Graphics_D3D11_DrawGraphRotatedFast;
  record.DrawQuadGraph = Graphics_D3D11_DrawGraphQuadF;
  record.MaskKeepOldSurfaces = Graphics_D3D11_Mask_KeepOldSurfaces;
  record.MaskCreateSurfaces = Graphics_D3D11_Mask_CreateSurfaces;
  record.MaskCopyOldSurfaces = Graphics_D3D11_Mask_CopyOldSurfaces;
  record.MaskSaveBeforeDraw = Graphics_D3D11_Mask_SaveBeforeDraw;
  record.MaskApplyAfterDraw = Graphics_D3D11_Mask_ApplyAfterDraw;
  record.MaskFill = Graphics_D3D11_Mask_Fill;
  record.MaskUpdateTexture = Graphics_D3D11_Mask_UpdateTexture;
  record.MaskSetRenderTarget = Graphics_D3D11_Mask_SetRenderTarget;
  // The same routine is the first step of ReleaseAll, so a change to it affects both paths.
  record.MaskReleaseSurfaces = Graphics_D3D11_Mask_ReleaseSurfaces;
  // Buffer and shadow-map handles.
  record.VertexBuffer_SetData = record.IndexBuffer_SetData = Graphics_D3D11_Buffer_SetData;
  // Vertex and index buffers share this one release entry, while setting data has an entry for
  // each kind with one routine behind both.
  record.Buffer_Release = Graphics_D3D11_ReleaseBuffer;
  record.ShaderConstantBuffer_Release = Graphics_D3D11_ShaderConstantBuffer_Release;
  record.ShadowMap_Release = Graphics_D3D11_ReleaseShadowMapTextures;
  record.ShadowMap_DetachSlot = Graphics_D3D11_ShadowMap_DetachSlot;
  record.ShadowMap_RefreshParams = [] {
    // Parameters are updated before matrices. The lambda returns nothing, so a caller learns of no
    // failure through this entry.
    Graphics_D3D11_UpdateShadowMapParams();
    Graphics_D3D11_UpdateShadowMapMatrices();
  };
  record.ShadowMap_RefreshTextures = Graphics_D3D11_ShadowMap_RefreshTextures;
  // The flush keeps the batch's 2D or 3D kind (-1).
  record.FlushVertices = [](int fromLoaderThread) { return Graphics_D3D11_FlushVertexBatch(-1, fromLoaderThread); };
  // Direct3D 9 housekeeping that has no counterpart here.
  record.TrimIdleSysMemTextures = [] { return 0; };
  // A stub that returns 0, rather than a null entry, lets the dispatcher call through the table
  // without testing the pointer first.
  record.SetDialogBoxMode = [](int) { return 0; };
  // Nothing to do on Direct3D 11: there are no system-memory pools, no
  // device loss is detected, any graph (or none) serves as the depth
  // buffer, each draw's preparation sends the anisotropy, the shaders are
  // always in use, and a movie writes its graph's texture itself.
  record.ReleaseSysMemPools = [] { return 0; };
  // Always 0, whatever state the device is in; nothing is queried.
  record.CheckDeviceLost = [] { return 0; };
  // Both arguments are ignored, so no graph is ever turned down here.
  record.CheckDepthGraph = [](int, GraphHandleEntry*) { return 0; };
  record.SetMaxAnisotropy = [](int) { return 0; };
  record.RefreshShaderUse = [] { return 0; };
  record.UpdateGraphFromMovieSurface = [](MovieHandleEntry*, GraphHandleEntry*) { return 0; };
  return record;
}

}  // namespace

// Record is constexpr, so the table can be filled before any run-time initialiser of another
// source file reads it. It is not const: a write to an entry redirects that operation for every
// later call.
GraphicsBackend Graphics_D3D11_Backend = Record();
