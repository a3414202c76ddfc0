#pragma once
// The draw state: the one record through which every drawing call learns
// where and how to draw. Setters compare with the stored value first and do
// nothing when it is unchanged; values reach a hardware back end only while
// one is active, the software renderer keeps its own copy of some.
#include <cstdint>

#include "Graphics/Graphics.h"
#include "Graphics/Math3D.h"

struct MEMIMG;

// Blend-mode numbers. Any number is stored; the software renderer draws
// modes 0-4, 10 and 11 and nothing for the others.
enum GraphicsBlendMode : int {
  GraphicsBlend_None = 0,         // d = s
  GraphicsBlend_Alpha = 1,        // d = s*a + d*(1 - a)
  GraphicsBlend_Add = 2,          // d = d + s*a, saturated
  GraphicsBlend_Subtract = 3,     // d = d - s*a; without blend operations d = s*(1 - d)
  GraphicsBlend_Multiply = 4,     // d = d*s
  GraphicsBlend_AddStep = 5,      // add, the middle step of the subtract emulation
  GraphicsBlend_Destination = 8,  // destination unchanged
  GraphicsBlend_Invert = 9,       // d = s*(1 - d)
  GraphicsBlend_InvertSource = 10,
  GraphicsBlend_MultiplyMixed = 11,
  GraphicsBlend_Write = 14,  // source colour and alpha written unblended
};

struct GraphicsMaterial {
  Color4F diffuse, ambient, specular, emissive;
  float power;
};

// The hardware-active flag, the target size, the float draw area, the
// draw-area-empty flag and the 2D-mode flag live in Graphics_CameraTarget
// (Camera.h), where the camera reads them.
struct GraphicsDrawState {
  // Device and mode flags, written by start-up.
  int32_t graphicsInitialised;
  int32_t screenSetUp;
  int32_t blendOperationsAvailable;
  int32_t deviceCapsFlag;  // 1 on Direct3D 11, 0 on Direct3D 9
  int32_t vSyncWaitOff;    // stored inverted
  int32_t vSyncChangeable;
  int32_t backgroundColor[4];
  int32_t backgroundColorSet;

  // Render targets and area. [0] is the draw screen.
  int32_t renderTargets[8];
  int32_t renderTargetSurfaces[8];
  int32_t renderTargetMipLevels[8];
  GraphicsRect requestedDrawArea;  // as last passed, unnormalised
  GraphicsRect drawArea;           // right and bottom exclusive
  MEMIMG* softwareRenderTarget;
  MEMIMG* softwareBlendGraph;
  MEMIMG* softwareBackScreen;  // provided by the software screens

  // Drawing parameters.
  int32_t blendMode;
  int32_t blendParam;   // 0-255
  uint32_t brightness;  // 0x00RRGGBB
  int32_t colorOffset[3];
  float colorOffsetF[3];
  int32_t alphaTestMode;  // -1: the back end's default test
  int32_t alphaTestRef;
  int32_t drawMode;  // 0 nearest, 1 linear, 2 anisotropic
  int32_t maxAnisotropy;
  float drawZ;
  int32_t zEnable2D, zWrite2D, zCompare2D, depthBias2D;
  int32_t zEnable3D, zWrite3D, zCompare3D, depthBias3D;
  int32_t fillMode;
  int32_t cullMode;
  int32_t textureAddressU[16], textureAddressV[16], textureAddressW[16];
  int32_t fogEnable, fogMode;
  uint32_t fogColor;
  float fogStart, fogEnd;
  int32_t lightingOff;  // stored inverted
  int32_t lightsChanged;
  int32_t shadowMaps[3];  // the shadow maps used for drawing, 0 none
  int32_t shadowMapCount;
  // Models draw their special pass (unculled, unblended, its own shaders);
  // nothing here sets it, and each new draw screen clears it.
  int32_t specialPass;
  GraphicsMaterial material;
  int32_t blendGraph;  // -1 or 0: none
  int32_t blendGraphBorderParam, blendGraphBorderRange;
  int32_t drawScreenHasAlpha;  // kept by the hardware back ends
  int32_t stateChanged;  // cleared by the back ends after their draw preparation
  // The user's shaders and textures the back ends read when they draw with
  // them; 0 none.
  int32_t userVertexShader, userPixelShader;
  int32_t userTextures[16];  // graph or shadow-map handles
};
extern GraphicsDrawState Graphics_DrawState;

struct DrawStateSnapshot {
  int32_t hardwareRenderingInUse;
  int32_t backgroundColor[4];
  int32_t blendMode, blendParam, drawMode;
  int32_t vSyncWait;
  int32_t drawScreen;
  Matrix4D view, projection, cameraViewport, world;
  int32_t projectionMode;
  double fieldOfView, orthoSize, nearZ, farZ, aspectScale;
  Matrix4D userProjection;
  GraphicsRect drawArea;
  int32_t textureAddressU[16], textureAddressV[16], textureAddressW[16];
  int32_t maxAnisotropy, cullMode;
  int32_t backgroundColorSet;
};

// Setters.
int SetBlendModeAndParam(int mode, int param);
int SetBrightnessRGB(int red, int green, int blue);
int SetTextureFilterMode(int drawMode);
int SetDrawColorOffsetRGB(int red, int green, int blue);
int SetAlphaTestMode(int mode, int reference);
int SetFogEnable(int flag);
// Stage -1 sets all sixteen stages; another stage outside 0-15 changes nothing.
int Graphics_SetTextureAddressing(int modeU, int modeV, int stage);
int SetLightingEnable(int flag);
int Graphics_DrawSetting_SetZEnable3D(int flag);
// -1 when the draw screen's size is not known.
int SetDrawAreaRect(int x1, int y1, int x2, int y2);

// -2 the back screen, -4 the front screen, or a graph handle.
int SetActiveDrawScreen(int screen);
int GetActiveDrawScreen();
int SetVSyncWaitEnabled(int flag);
int IsVSyncWaitEnabled();
// 1 while a hardware back end is selected: the one answer to "hardware or
// software", derived from the back-end selector.
int Graphics_IsHardwareRunning();
// 1 and the colour when the draw settings have a background colour.
int Graphics_GetBackgroundColor(int* red, int* green, int* blue);

// Getters; null outputs are skipped.
int GetDrawAreaRect(GraphicsRect* rect);
int GetDrawBlendModeAndParam(int* mode, int* param);
int GetDrawColorOffsetRGB(int* red, int* green, int* blue);
int GetDeviceCapsFlag();
int IsHardwareRenderingActive();
// 0 without a hardware back end.
int GetShaderModelVersion();

// Internal operations of the graphics core.
int Graphics_DrawSetting_Initialize();
int Graphics_DrawSetting_Begin2D();
int Graphics_DrawSetting_Begin3D(int skipWorld);
int Graphics_DrawSetting_ApplyFogEnable();
// The two halves of subtractive blending on a device without blend operations.
int Graphics_DrawSetting_SubtractBlendBefore(int left, int top, int right, int bottom);
int Graphics_DrawSetting_SubtractBlendAfter(int left, int top, int right, int bottom);
int Graphics_DrawSetting_SaveSnapshot(DrawStateSnapshot* snapshot);
int Graphics_DrawSetting_RestoreSnapshot(const DrawStateSnapshot* snapshot);
// The whole target as draw area and the default 2D camera, after a render target changed.
int Graphics_DrawSetting_ResetAreaAndCamera(int renderTarget);
// The software image of the draw screen: the graph's, or the back screen.
MEMIMG* Graphics_DrawSetting_DrawScreenMemImg();

// Sine and cosine from the 65,536-entry table within +-10 radians.
void FastSinCos(float angle, float* sine, float* cosine);
int WideStringLength(const uint16_t* text);
