/*
 * Holds the one draw-state record and the calls that change it. A typical setter compares the
 * request with the record, returns early when nothing differs, stores the value and then passes it
 * to the active renderer: the hardware back end, or the software renderer's own copy. Values not
 * sent at once raise stateChanged, which the back ends clear after their draw preparation.
 * Switching the draw screen resets the draw area and the camera, so anything that sets those must
 * run after the switch, as initialising and restoring a snapshot both do. The 2D and 3D switches
 * resend only the matrices whose applied flags are down.
 */
#include "Graphics/GraphicsDrawState.h"

#include <cstring>
#include <utility>

#include "Core/BaseFunc.h"
#include "Graphics/Camera.h"
#include "Graphics/GraphicsDispatch.h"
#include "Graphics/GraphicsHandle.h"
#include "Graphics/GraphicsLight.h"
#include "Graphics/Mask.h"
#include "Software/MemImg.h"
#include "Windows/GraphicsDispatchWin.h"

namespace {

// The defaults every drawing parameter starts from.
GraphicsDrawState DefaultDrawState() {
  // Value-initialised, so a field not listed here starts at 0. Both the static record and
  // Graphics_DrawSetting_Initialize take their defaults from this function.
  GraphicsDrawState s{};
  s.renderTargets[0] = -2;
  s.brightness = 0xFFFFFF;
  s.alphaTestMode = -1;
  s.maxAnisotropy = 1;
  s.drawZ = 0.2f;
  s.zCompare2D = 4;
  s.zCompare3D = 4;
  s.fillMode = 3;
  for (int i = 0; i < 16; ++i) s.textureAddressU[i] = s.textureAddressV[i] = s.textureAddressW[i] = 3;
  s.fogMode = 3;
  s.fogColor = 0xFFFFFFFF;
  s.fogEnd = 1500.0f;
  s.material = GraphicsMaterial{{0.8f, 0.8f, 0.8f, 1.0f}, {0, 0, 0, 0}, {0.8f, 0.8f, 0.8f, 0}, {0, 0, 0, 0}, 20.0f};
  s.blendGraph = -1;
  s.stateChanged = 1;
  return s;
}

// In hardware mode the screen colour code of white.
constexpr uint32_t kWhiteColorCode = 0xFFFFFFFF;

}  // namespace

GraphicsDrawState Graphics_DrawState = DefaultDrawState();

namespace {

// Short names for the shared records. They are references, so a write through them is at once
// visible to the camera and the back ends.
GraphicsDrawState& ds = Graphics_DrawState;
GraphicsCameraTarget& target = Graphics_CameraTarget;

int Clamp255(int value) { return value < 0 ? 0 : value > 255 ? 255 : value; }

// The size of a draw screen. Graph and shadow-map draw screens come with
// their handle kinds; until then only the two screens have a size.
bool IsScreenValue(int screen) { return screen == -2 || screen == -4; }

// Returns 0 with the size filled in. Other results mean the size is unknown, and callers then
// refuse the request.
int DrawScreenSize(int screen, int* width, int* height) {
  if (IsScreenValue(screen)) return GetMainScreenSizeSetting(width, height);
  return GetGraphSizeInfo(screen, width, height);
}

// The graph to draw into, completing its pending load; null when it cannot
// be a draw screen (a software image with alpha cannot either).
GraphHandleEntry* DrawScreenGraph(int screen) {
  GraphHandleEntry* graph = Graphics_Image_GetGraphEntry(screen, 0);
  if (!graph || !graph->source || !graph->source->format.drawTarget) return nullptr;
  if (!Graphics_IsHardwareRunning() && graph->memImg.Base && graph->memImg.Base->UseAlpha) return nullptr;
  return graph;
}

// Only the renderer in use is told. The hardware call reads the colour from the record, so
// brightness must be stored before this runs.
void ResendBrightness() {
  if (Graphics_IsHardwareRunning()) {
    Graphics_Hardware_ApplyDrawColor_Platform(255);
  } else {
    MemImgSetDrawBright(ds.brightness);
  }
}

// Unpacks 0x00RRGGBB: 0xFF8040 gives 255, 128 and 64.
void SplitBrightness(uint32_t packed, int* red, int* green, int* blue) {
  *red = static_cast<int>(packed >> 16 & 0xFF);
  *green = static_cast<int>(packed >> 8 & 0xFF);
  *blue = static_cast<int>(packed & 0xFF);
}

// One inverting white fill of the subtract emulation, then the brightness
// and blend parameter as they were, with `blendMode` for the draw to come.
int InvertRectThenBlend(int left, int top, int right, int bottom, int blendMode) {
  // Both are saved because the two setters below overwrite them in the record, and the caller's
  // values must survive the fill.
  const uint32_t brightness = ds.brightness;
  const int param = ds.blendParam;
  SetBrightnessRGB(255, 255, 255);
  // Without blend operations this mode gives s*(1 - d), so a full white source turns each
  // destination value d into 1 - d.
  SetBlendModeAndParam(GraphicsBlend_Subtract, 255);
  Graphics_Hardware_DrawFilledBox_Platform(left, top, right, bottom, kWhiteColorCode);
  int r, g, b;
  SplitBrightness(brightness, &r, &g, &b);
  // Brightness goes back before the blend setting because resending it passes 255 to the back end.
  // The blend call after it then passes the real parameter.
  SetBrightnessRGB(r, g, b);
  return SetBlendModeAndParam(blendMode, param);
}

}  // namespace

// Stores any mode number unchecked but holds the parameter to 0-255. A new mode raises
// stateChanged; a new parameter alone does not need to, since it travels with the draw colour.
int SetBlendModeAndParam(int mode, int param) {
  if (mode == ds.blendMode && param == ds.blendParam) return 0;
  Graphics_WaitWhileInactiveOutsidePump();
  if (mode != ds.blendMode) {
    ds.blendMode = mode;
    ds.stateChanged = 1;
  }
  ds.blendParam = Clamp255(param);
  // The software copy is updated in hardware mode too, so it matches the record whichever renderer
  // draws next.
  MemImgSetBlendMode(ds.blendMode, ds.blendParam);
  if (Graphics_IsHardwareRunning()) Graphics_Hardware_ApplyDrawColor_Platform(ds.blendParam);
  return 0;
}

// Packs the three clamped channels into one value: (300, -5, 128) is stored as 0xFF0080.
int SetBrightnessRGB(int red, int green, int blue) {
  int r, g, b;
  SplitBrightness(ds.brightness, &r, &g, &b);
  if (red == r && green == g && blue == b) return 0;
  ds.brightness = static_cast<uint32_t>(Clamp255(red) << 16 | Clamp255(green) << 8 | Clamp255(blue));
  ResendBrightness();
  return 0;
}

int SetTextureFilterMode(int drawMode) {
  if (drawMode == ds.drawMode) return 0;
  ds.drawMode = drawMode;
  ds.stateChanged = 1;
  if (Graphics_IsHardwareRunning()) Graphics_Hardware_SetDrawMode_Platform(drawMode);
  return 0;
}

// Offsets are not clamped, so negative ones are kept. Each is stored twice, as the integer and as
// a fraction of 255: 51 becomes 0.2 and -255 becomes -1.0.
int SetDrawColorOffsetRGB(int red, int green, int blue) {
  if (red == ds.colorOffset[0] && green == ds.colorOffset[1] && blue == ds.colorOffset[2]) return 0;
  const int rgb[3] = {red, green, blue};
  for (int i = 0; i < 3; ++i) {
    ds.colorOffset[i] = rgb[i];
    ds.colorOffsetF[i] = static_cast<float>(rgb[i]) / 255.0f;
  }
  if (Graphics_IsHardwareRunning()) Graphics_Hardware_SetDrawAddColor_Platform(red, green, blue);
  return 0;
}

int SetAlphaTestMode(int mode, int reference) {
  // Clamped before the comparison, so a repeated out-of-range reference still counts as unchanged:
  // 300 matches a stored 255.
  reference = Clamp255(reference);
  if (mode == ds.alphaTestMode && reference == ds.alphaTestRef) return 0;
  Graphics_WaitWhileInactiveOutsidePump();
  ds.alphaTestMode = mode;
  ds.alphaTestRef = reference;
  ds.stateChanged = 1;
  // The draw colour carries the alpha test to the back end.
  if (Graphics_IsHardwareRunning()) Graphics_Hardware_ApplyDrawColor_Platform(ds.blendParam);
  return 0;
}

int SetFogEnable(int flag) {
  if (flag == ds.fogEnable) return 0;
  // Draws already queued belong to the old setting, so they are flushed before the record changes.
  Graphics_FlushPending();
  ds.fogEnable = flag;
  ds.stateChanged = 1;
  if (Graphics_IsHardwareRunning()) Graphics_Hardware_SetFogEnable_Platform(flag);
  return 0;
}

// Sets the U and V modes of one stage or of all sixteen; W is left alone. It returns early only
// when every stage in the chosen range already has both modes, so one differing stage makes the
// whole range be written again.
int Graphics_SetTextureAddressing(int modeU, int modeV, int stage) {
  const bool all = stage == -1;
  if (!all && (stage < 0 || stage >= 16)) return 0;
  const int first = all ? 0 : stage, last = all ? 15 : stage;
  bool unchanged = true;
  for (int i = first; i <= last; ++i) {
    unchanged = unchanged && ds.textureAddressU[i] == modeU && ds.textureAddressV[i] == modeV;
  }
  if (unchanged) return 0;
  Graphics_FlushPending();
  for (int i = first; i <= last; ++i) {
    ds.textureAddressU[i] = modeU;
    ds.textureAddressV[i] = modeV;
  }
  ds.stateChanged = 1;
  // The stage goes on as it was passed, -1 included, so the back end must treat -1 as all stages.
  if (Graphics_IsHardwareRunning()) Graphics_Hardware_SetTextureAddressMode_Platform(modeU, modeV, stage);
  return 0;
}

int SetLightingEnable(int flag) {
  // Stored inverted, so a zeroed record means lighting is on.
  ds.lightingOff = flag ? 0 : 1;
  if (Graphics_IsHardwareRunning()) Graphics_Hardware_SetLighting_Platform(flag);
  ds.lightsChanged = 1;
  ds.stateChanged = 1;
  return 0;
}

// Makes no back-end call of its own; the new value reaches the device through stateChanged at the
// next draw preparation.
int Graphics_DrawSetting_SetZEnable3D(int flag) {
  if (flag == ds.zEnable3D) return 0;
  Graphics_FlushPending();
  ds.zEnable3D = flag;
  ds.stateChanged = 1;
  return 0;
}

int SetVSyncWaitEnabled(int flag) {
  // Before start-up the choice is free. Once graphics are initialised it is refused unless the
  // device allows the change.
  if (ds.graphicsInitialised && !ds.vSyncChangeable) return -1;
  ds.vSyncWaitOff = flag ? 0 : 1;
  return 0;
}

int IsVSyncWaitEnabled() { return ds.vSyncWaitOff ? 0 : 1; }

// Orders the corners, clamps them to the current draw screen and hands the area to the camera and
// the renderer. On a 640x480 screen, (500, 100, -20, 50) is ordered to (-20, 50, 500, 100) and
// clamped to (0, 50, 500, 100). The size comes from renderTargets[0], so a screen switch must
// store the new target before calling this.
int SetDrawAreaRect(int x1, int y1, int x2, int y2) {
  Graphics_FlushPending();
  Mask_CloseDeferredBracket();
  // The size is checked first, so that a refused call leaves everything as it was.
  int width, height;
  if (DrawScreenSize(ds.renderTargets[0], &width, &height) != 0) return -1;
  ds.requestedDrawArea = GraphicsRect{x1, y1, x2, y2};
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  const auto clamp = [](int v, int high) { return v < 0 ? 0 : v > high ? high : v; };
  GraphicsRect& area = ds.drawArea;
  // Right and bottom are exclusive, so they may equal the width and height themselves.
  area = GraphicsRect{clamp(x1, width), clamp(y1, height), clamp(x2, width), clamp(y2, height)};
  const float areaF[4] = {static_cast<float>(area.left), static_cast<float>(area.top), static_cast<float>(area.right),
                          static_cast<float>(area.bottom)};
  std::memcpy(target.drawArea, areaF, sizeof areaF);
  MemImgSetDrawArea(&area);
  if (area.left == area.right || area.top == area.bottom) {
    // The viewports and the back end keep the last non-empty area.
    target.drawAreaEmpty = 1;
    // An empty area is a valid request. The record, the float copy and the software renderer
    // already hold it, and drawAreaEmpty marks that there is nowhere to draw.
    return 0;
  }
  target.drawAreaEmpty = 0;
  Graphics_Camera_SetDrawAreaViewport(area.left, area.top, area.right, area.bottom);
  if (Graphics_IsHardwareRunning()) Graphics_Hardware_SetDrawArea_Platform(area.left, area.top, area.right, area.bottom);
  return 0;
}

// Moves drawing to another screen or graph. Every refusal comes before the first change to the
// target, so on -1 the old screen stays current. After that the order matters: finish the front
// screen, switch the mask off, store the target and its size, tell the renderer, then reset the
// area and camera.
int SetActiveDrawScreen(int screen) {
  if (!ds.screenSetUp) return -1;
  Graphics_WaitWhileInactiveOutsidePump();
  GraphHandleEntry* graph = nullptr;
  if (!IsScreenValue(screen) && !(graph = DrawScreenGraph(screen))) return -1;
  int width, height;
  if (DrawScreenSize(screen, &width, &height) != 0) return -1;
  // Looked up while renderTargets[0] still names the old target; the back end receives both the
  // old and the new graph.
  GraphHandleEntry* oldGraph =
      IsScreenValue(ds.renderTargets[0]) ? nullptr : Graphics_Image_GetGraphEntry(ds.renderTargets[0], 1);

  if (ds.renderTargets[0] == -4) {
    // What was drawn to the front screen shows before drawing moves on.
    if (Graphics_IsHardwareRunning()) Graphics_Hardware_PrepareFrontScreenPresent_Platform(nullptr);
    Graphics_Screen_Present();
  }
  const int maskUse = GetMaskScreenUseSetting();
  // Mask use is off during the switch, so its setting must be read first and is put back once the
  // new target and area stand.
  SetMaskScreenUse(0);

  // Kept because the record is zeroed just below, while the back end still needs to know which
  // surface and mip level it is leaving.
  const int oldSurface = ds.renderTargetSurfaces[0], oldMipLevel = ds.renderTargetMipLevels[0];
  ds.renderTargets[0] = screen;
  ds.renderTargetSurfaces[0] = 0;
  ds.renderTargetMipLevels[0] = 0;
  ds.specialPass = 0;
  // The area reset further down reads its size from here, so both must be set before it.
  target.width = width;
  target.height = height;
  // An existing mask screen grows to the new target.
  Mask_CreateScreen(Mask_HasScreen(), width, height);

  Graphics_Hardware_NotifyDrawScreenChanged_Platform();
  if (Graphics_IsHardwareRunning()) {
    Graphics_Hardware_SetDrawScreen_Platform(screen, oldSurface, oldMipLevel, graph, oldGraph, nullptr, nullptr);
  } else {
    // Must follow the store to renderTargets[0], from which the image is looked up.
    ds.softwareRenderTarget = Graphics_DrawSetting_DrawScreenMemImg();
  }
  Graphics_DrawSetting_ResetAreaAndCamera(screen);
  SetMaskScreenUse(maskUse);
  Graphics_Hardware_SetDrawScreenPost_Platform(screen);
  return 0;
}

// The area comes first, then the default 2D camera. The argument is ignored; the size is that of
// the current target.
int Graphics_DrawSetting_ResetAreaAndCamera(int) {
  SetDrawAreaRect(0, 0, target.width, target.height);
  return Graphics_Camera_ResetDefault2D();
}

int GetActiveDrawScreen() { return ds.renderTargets[0]; }

// Falls back to the back screen when the draw screen's graph handle no longer resolves.
MEMIMG* Graphics_DrawSetting_DrawScreenMemImg() {
  if (IsScreenValue(ds.renderTargets[0])) return ds.softwareBackScreen;
  GraphHandleEntry* graph = Graphics_Image_GetGraphEntry(ds.renderTargets[0], 1);
  return graph ? &graph->memImg : ds.softwareBackScreen;
}

int GetDrawAreaRect(GraphicsRect* rect) {
  if (rect) *rect = ds.drawArea;
  return 0;
}

int GetDrawBlendModeAndParam(int* mode, int* param) {
  if (mode) *mode = ds.blendMode;
  if (param) *param = ds.blendParam;
  return 0;
}

int GetDrawColorOffsetRGB(int* red, int* green, int* blue) {
  if (red) *red = ds.colorOffset[0];
  if (green) *green = ds.colorOffset[1];
  if (blue) *blue = ds.colorOffset[2];
  return 0;
}

int GetDeviceCapsFlag() { return ds.deviceCapsFlag; }

// Before start-up no back end has been chosen, so the answer is whether hardware rendering is
// allowed; afterwards it is what really runs.
int IsHardwareRenderingActive() {
  return ds.graphicsInitialised ? Graphics_IsHardwareRunning() : GetHardwareRenderingAllowed();
}

int Graphics_IsHardwareRunning() { return Graphics_SelectedBackend() ? 1 : 0; }

int GetShaderModelVersion() { return Graphics_Route<&GraphicsBackend::GetShaderModelVersion>(); }

int Graphics_GetBackgroundColor(int* red, int* green, int* blue) {
  // With no colour set, the outputs are left untouched.
  if (!ds.backgroundColorSet) return 0;
  if (red) *red = ds.backgroundColor[0];
  if (green) *green = ds.backgroundColor[1];
  if (blue) *blue = ds.backgroundColor[2];
  return 1;
}

// Returns the record to its defaults but keeps what start-up established. It clears everything,
// copies the kept fields back, sends the defaults to the renderer and ends with the front screen
// as target and the whole of it as draw area.
int Graphics_DrawSetting_Initialize() {
  const GraphicsDrawState kept = ds;
  const GraphicsDrawState defaults = DefaultDrawState();
  ds = GraphicsDrawState{};
  // Start-up wrote the device flags and settings; the software screens exist already.
  ds.graphicsInitialised = kept.graphicsInitialised;
  // SetActiveDrawScreen below refuses to work without this flag, so it must be copied back before
  // that call.
  ds.screenSetUp = kept.screenSetUp;
  ds.blendOperationsAvailable = kept.blendOperationsAvailable;
  ds.deviceCapsFlag = kept.deviceCapsFlag;
  ds.vSyncWaitOff = kept.vSyncWaitOff;
  ds.vSyncChangeable = kept.vSyncChangeable;
  std::memcpy(ds.backgroundColor, kept.backgroundColor, sizeof ds.backgroundColor);
  ds.backgroundColorSet = kept.backgroundColorSet;
  ds.requestedDrawArea = kept.requestedDrawArea;
  ds.softwareBackScreen = kept.softwareBackScreen;
  Graphics_Camera_Initialize();
  target.drawAreaEmpty = 0;
  target.mode2D = 0;

  std::memcpy(ds.textureAddressU, defaults.textureAddressU, sizeof ds.textureAddressU);
  std::memcpy(ds.textureAddressV, defaults.textureAddressV, sizeof ds.textureAddressV);
  std::memcpy(ds.textureAddressW, defaults.textureAddressW, sizeof ds.textureAddressW);
  ds.blendGraph = defaults.blendGraph;
  ds.zEnable2D = defaults.zEnable2D;
  ds.zWrite2D = defaults.zWrite2D;
  ds.zCompare2D = defaults.zCompare2D;
  ds.depthBias2D = defaults.depthBias2D;
  ds.zEnable3D = defaults.zEnable3D;
  ds.zWrite3D = defaults.zWrite3D;
  ds.zCompare3D = defaults.zCompare3D;
  ds.depthBias3D = defaults.depthBias3D;
  ds.fillMode = defaults.fillMode;
  ds.drawZ = defaults.drawZ;
  ds.maxAnisotropy = defaults.maxAnisotropy;
  ds.alphaTestMode = defaults.alphaTestMode;
  ds.alphaTestRef = defaults.alphaTestRef;
  ds.blendMode = GraphicsBlend_None;
  // The software renderer keeps its own copy, which a game's last blend
  // before the library ended would otherwise outlive.
  MemImgSetBlendMode(ds.blendMode, ds.blendParam);
  ds.stateChanged = 1;
  ds.lightsChanged = 1;
  Graphics_Light_CreateDefault();

  // The record was zeroed, so this differs and white is really sent. Calling the setter's
  // comparison against the kept record could have skipped it.
  if (ds.brightness != defaults.brightness) {
    ds.brightness = defaults.brightness;
    ResendBrightness();
  }
  // Zeroed above: only values whose default is not 0 are set and sent.
  if (ds.fogMode != defaults.fogMode) {
    Graphics_FlushPending();
    ds.fogMode = defaults.fogMode;
    if (Graphics_IsHardwareRunning()) Graphics_Hardware_SetFogMode_Platform(ds.fogMode);
  }
  if (ds.fogColor != defaults.fogColor) {
    Graphics_FlushPending();
    ds.fogColor = defaults.fogColor;
    if (Graphics_IsHardwareRunning()) Graphics_Hardware_SetFogColor_Platform(static_cast<int>(ds.fogColor));
  }
  if (ds.fogStart != defaults.fogStart || ds.fogEnd != defaults.fogEnd) {
    Graphics_FlushPending();
    ds.fogStart = defaults.fogStart;
    ds.fogEnd = defaults.fogEnd;
    if (Graphics_IsHardwareRunning()) Graphics_Hardware_SetFogStartEnd_Platform(ds.fogStart, ds.fogEnd);
  }

  Mask_ResetUse();
  // The zeroed record holds 0 here, which would be looked up as a graph handle. Naming the back
  // screen also keeps the switch below from presenting a front screen as the old target.
  ds.renderTargets[0] = -2;
  SetActiveDrawScreen(-4);
  SetDrawAreaRect(0, 0, target.width, target.height);

  // The camera set up by the screen switch gives way to identity matrices.
  Graphics_Camera_Initialize();
  ds.material = defaults.material;
  ds.stateChanged = 1;
  return 0;
}

// Does nothing when already in 2D. Clearing the two applied flags makes the next Begin3D send the
// projection again, while the world and view flags stay as they are.
int Graphics_DrawSetting_Begin2D() {
  if (!Graphics_IsHardwareRunning() || target.mode2D) return 0;
  Graphics_FlushPending();
  // Set before the projection is sent: both switches pass the same matrix copy, and this flag is
  // what tells 2D from 3D.
  target.mode2D = 1;
  Graphics_CameraState.applied3D = 0;
  Graphics_CameraState.projectionApplied = 0;
  return Graphics_Hardware_ApplyProjection_Platform(&Graphics_CameraState.projection.copy);
}

// Sends each matrix whose applied flag is down and then raises the flag, so repeated 3D draws cost
// only the first check. With skipWorld the world matrix is left to the caller.
int Graphics_DrawSetting_Begin3D(int skipWorld) {
  GraphicsCameraState& camera = Graphics_CameraState;
  if (!Graphics_IsHardwareRunning() || camera.applied3D) return 0;
  if (!camera.worldApplied && !skipWorld) {
    Graphics_Hardware_ApplyWorldMatrix_Platform(&camera.world.copy);
    camera.worldApplied = 1;
  }
  if (!camera.viewApplied) {
    Graphics_Hardware_ApplyViewMatrix_Platform(&camera.view.copy);
    camera.viewApplied = 1;
  }
  if (!camera.projectionApplied) {
    Graphics_FlushPending();
    target.mode2D = 0;
    camera.projectionApplied = 1;
    Graphics_Hardware_ApplyProjection_Platform(&camera.projection.copy);
  }
  if (!camera.textureTransformApplied) {
    Graphics_Hardware_SetTextureTransform_Platform(-1, &camera.textureTransform, camera.textureTransformStage);
    camera.textureTransformApplied = 1;
  }
  // If the world matrix was skipped and is still pending, this stays 0, so a later call without
  // skipWorld gets past the early return and sends it.
  camera.applied3D = camera.worldApplied;
  return 0;
}

int Graphics_DrawSetting_ApplyFogEnable() { return Graphics_Route<&GraphicsBackend::ApplyFogEnable>(); }

int Graphics_DrawSetting_SubtractBlendBefore(int left, int top, int right, int bottom) {
  // The draw then adds the source to the inverted destination.
  return InvertRectThenBlend(left, top, right, bottom, GraphicsBlend_AddStep);
}

// Inverts back after the draw, which completes the subtraction. With destination 200 and source
// 50, the first inversion gives 55, the add gives 105 and this one gives 150, which is 200 - 50.
// With destination 30 the add saturates at 255 and the result is 0.
int Graphics_DrawSetting_SubtractBlendAfter(int left, int top, int right, int bottom) {
  return InvertRectThenBlend(left, top, right, bottom, GraphicsBlend_Subtract);
}

// Copies the state out without changing anything. Matrices are taken from their master versions,
// and the vertical sync setting is saved uninverted, in the form its setter expects.
int Graphics_DrawSetting_SaveSnapshot(DrawStateSnapshot* s) {
  const GraphicsCameraState& camera = Graphics_CameraState;
  s->hardwareRenderingInUse = IsHardwareRenderingActive();
  std::memcpy(s->backgroundColor, ds.backgroundColor, sizeof s->backgroundColor);
  s->backgroundColorSet = ds.backgroundColorSet;
  s->blendMode = ds.blendMode;
  s->blendParam = ds.blendParam;
  s->drawMode = ds.drawMode;
  s->vSyncWait = IsVSyncWaitEnabled();
  s->drawScreen = ds.renderTargets[0];
  s->view = camera.view.master;
  s->projection = camera.projection.master;
  s->cameraViewport = camera.cameraViewport.master;
  s->world = camera.world.master;
  s->projectionMode = camera.projectionMode;
  s->fieldOfView = camera.fieldOfView;
  s->orthoSize = camera.orthoSize;
  s->nearZ = camera.nearZ;
  s->farZ = camera.farZ;
  s->aspectScale = camera.aspectScale;
  s->userProjection = camera.userProjection;
  s->drawArea = ds.drawArea;
  std::memcpy(s->textureAddressU, ds.textureAddressU, sizeof s->textureAddressU);
  std::memcpy(s->textureAddressV, ds.textureAddressV, sizeof s->textureAddressV);
  std::memcpy(s->textureAddressW, ds.textureAddressW, sizeof s->textureAddressW);
  s->maxAnisotropy = ds.maxAnisotropy;
  s->cullMode = ds.cullMode;
  return 0;
}

// Puts a saved state back mainly through the setters, so the renderer hears of the changes. The
// vertical sync and hardware choices are restored only before graphics are initialised.
int Graphics_DrawSetting_RestoreSnapshot(const DrawStateSnapshot* s) {
  GraphicsCameraState& camera = Graphics_CameraState;
  std::memcpy(ds.backgroundColor, s->backgroundColor, sizeof ds.backgroundColor);
  ds.backgroundColorSet = s->backgroundColorSet;
  SetBlendModeAndParam(s->blendMode, s->blendParam);
  SetTextureFilterMode(s->drawMode);
  if (!ds.graphicsInitialised) SetVSyncWaitEnabled(s->vSyncWait);
  // Must come before the area and the matrices below, because the switch resets the draw area and
  // the camera.
  SetActiveDrawScreen(s->drawScreen);
  if (!ds.graphicsInitialised) SetHardwareRenderingAllowed(s->hardwareRenderingInUse);
  SetDrawAreaRect(s->drawArea.left, s->drawArea.top, s->drawArea.right, s->drawArea.bottom);
  Graphics_Camera_SetWorldMatrixD(&s->world);
  Graphics_Camera_ApplyViewMatrixD(&s->view);

  camera.projectionMode = s->projectionMode;
  // Only the parameter of the saved projection mode is restored; those of the other modes keep
  // their current values.
  if (s->projectionMode == 0) camera.fieldOfView = s->fieldOfView;
  if (s->projectionMode == 1) camera.orthoSize = s->orthoSize;
  if (s->projectionMode == 2) camera.userProjection = s->userProjection;
  Graphics_Camera_RebuildProjection();
  camera.nearZ = s->nearZ;
  camera.farZ = s->farZ;
  Graphics_Camera_RebuildProjection();
  camera.aspectScale = s->aspectScale;
  Graphics_Camera_RebuildProjection();
  Graphics_Camera_SetViewportMatrixD(&s->cameraViewport);

  for (int stage = 0; stage < 16; ++stage) {
    Graphics_SetTextureAddressing(s->textureAddressU[stage], s->textureAddressV[stage], stage);
  }
  if (s->cullMode != ds.cullMode) {
    ds.cullMode = s->cullMode;
    ds.stateChanged = 1;
  }
  if (s->maxAnisotropy != ds.maxAnisotropy) {
    ds.maxAnisotropy = s->maxAnisotropy;
    ds.stateChanged = 1;
    if (Graphics_IsHardwareRunning()) Graphics_Hardware_SetMaxAnisotropy_Platform(ds.maxAnisotropy);
  }
  return 0;
}

// Uses the table for small angles and the exact function beyond them. The scale is 65536 / (2 *
// pi), so a full turn is 65,536 steps. Within 10 radians the scaled value stays below about
// 104,304, small enough for the sum to remain where neighbouring floats are exactly 1 apart.
void FastSinCos(float angle, float* sine, float* cosine) {
  if (angle > 10.0f || angle < -10.0f) {
    BaseFunc_SinCosF(angle, sine, cosine);
    return;
  }
  // Adding 1.5 * 2^23 rounds to the nearest integer, which lands in the low mantissa bits.
  const float scaled = angle * 10430.378f;
  const float rounded = scaled + 12582912.0f;
  uint32_t bits;
  std::memcpy(&bits, &rounded, sizeof bits);
  // Keeping 16 bits wraps the angle to one turn, negative angles too: pi/2 gives 0x4000 and -pi/2
  // gives 0xC000. Cosine reads a quarter turn, 0x4000 entries, further on, wrapped the same way.
  const uint32_t index = bits & 0xFFFF;
  *sine = BaseFunc_SinTable[index];
  *cosine = BaseFunc_SinTable[(index + 0x4000) & 0xFFFF];
}

// Counts 16-bit units without the terminator, so a surrogate pair counts as 2. The text must be
// non-null and end in a zero unit.
int WideStringLength(const uint16_t* text) {
  int length = 0;
  while (text[length] != 0) ++length;
  return length;
}
