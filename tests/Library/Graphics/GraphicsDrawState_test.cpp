/*
 * Checks the draw state shared by the software renderer and the hardware back ends: what the
 * setters store, clamp or refuse, and which back-end routines they call in which order. The
 * fixture starts in software mode with default state; a test switches to hardware mode to make the
 * back-end calls visible. Those calls arrive through an observer that also notes the blend and
 * brightness values in force at that moment. The last tests cover the table-driven sine and cosine
 * and the wide string length, which need no fixture.
 */
#include "Graphics/GraphicsDrawState.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Core/BaseFunc.h"
#include "Graphics/Camera.h"
#include "Graphics/GraphicsDispatch.h"
#include "Software/MemImg.h"
#include "Support/RecordingBackend.h"

namespace {

constexpr float kPi = 3.14159265358979f;

// An alias of the global state, not a copy. Tests write fields through it to set up situations
// directly and read it to see what a setter stored.
GraphicsDrawState& ds = Graphics_DrawState;
GraphicsCameraTarget& target = Graphics_CameraTarget;

// A back-end call with the draw state as it stood when the call came.
struct Call {
  std::string routine;
  std::vector<double> arguments;
  // Copied at the time of the call, because the subtract emulation changes these values between
  // its calls and puts them back at the end.
  int blendMode, blendParam;
  uint32_t brightness;
};
std::vector<Call> calls;

void Observe(const char* routine, const double* arguments, int count) {
  std::string name = routine;
  // Cuts by length without looking at the text, turning Graphics_D3D9_SetFogEnable into
  // SetFogEnable. This fits because HardwareMode selects Direct3D 9.
  name.erase(0, std::strlen("Graphics_D3D9_"));
  calls.push_back(
      {name, std::vector<double>(arguments, arguments + count), ds.blendMode, ds.blendParam, ds.brightness});
}

std::vector<std::string> Routines() {
  std::vector<std::string> names;
  for (const Call& call : calls) names.push_back(call.routine);
  return names;
}

int CountOf(const std::string& routine) {
  int n = 0;
  for (const Call& call : calls) n += call.routine == routine;
  return n;
}

bool SameRect(const GraphicsRect& a, const GraphicsRect& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

template <typename M>
bool SameBits(const M& a, const M& b) {
  // Stricter than ==: a value that was recomputed with a difference in the last bit, or a zero of
  // the other sign, counts as changed.
  return std::memcmp(&a, &b, sizeof(M)) == 0;
}

// Started graphics in software mode on the default 640 x 480 screen.
class DrawState : public ::testing::Test {
 protected:
  void SetUp() override {
    BaseFunc_Initialize();
    GraphicsBackendSelector = 0;
    ds.graphicsInitialised = 1;
    // SetActiveDrawScreen returns -1 while this flag is 0, so it must be raised before the
    // initialisation below, which switches the screen.
    ds.screenSetUp = 1;
    Graphics_DrawSetting_Initialize();
    Graphics_BackendObserver = Observe;
    // Each test starts with an empty log and must clear it again after its own preparation to see
    // just the calls it is about.
    calls.clear();
  }
  void TearDown() override {
    SoftwareMode();
    Graphics_BackendObserver = nullptr;
  }
  // Direct3D 9 as the running back end; its routines are recorded.
  static void HardwareMode() { GraphicsBackendSelector = 1; }
  static void SoftwareMode() { GraphicsBackendSelector = 0; }
  // As a member it is constructed before SetUp and destroyed after TearDown, so the recording
  // covers the whole test.
  test_support::RecordingD3D9Backend recording_;
};

TEST_F(DrawState, InitialisationSetsTheDefaults) {
  // -4 is the front screen and -2 the back screen in these tests.
  EXPECT_EQ(GetActiveDrawScreen(), -4);
  EXPECT_TRUE(SameRect(ds.drawArea, GraphicsRect{0, 0, 640, 480}));
  EXPECT_EQ(target.width, 640);
  EXPECT_EQ(target.height, 480);
  EXPECT_EQ(ds.blendMode, 0);
  EXPECT_EQ(ds.blendParam, 0);
  EXPECT_EQ(ds.brightness, 0xFFFFFFu);
  // The software renderer keeps its own copy of the brightness, which has to agree with the draw
  // state from the start.
  EXPECT_EQ(MemImgDrawState.Bright, 0xFFFFFFu);
  EXPECT_EQ(ds.alphaTestMode, -1);
  EXPECT_EQ(ds.drawMode, 0);
  EXPECT_EQ(ds.maxAnisotropy, 1);
  EXPECT_EQ(ds.drawZ, 0.2f);
  EXPECT_EQ(ds.zCompare2D, 4);
  EXPECT_EQ(ds.zCompare3D, 4);
  EXPECT_EQ(ds.fillMode, 3);
  EXPECT_EQ(ds.cullMode, 0);
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(ds.textureAddressU[i], 3);
    EXPECT_EQ(ds.textureAddressV[i], 3);
    EXPECT_EQ(ds.textureAddressW[i], 3);
  }
  EXPECT_EQ(ds.fogMode, 3);
  EXPECT_EQ(ds.fogColor, 0xFFFFFFFFu);
  EXPECT_EQ(ds.fogStart, 0.0f);
  EXPECT_EQ(ds.fogEnd, 1500.0f);
  EXPECT_EQ(ds.blendGraph, -1);
  EXPECT_EQ(ds.material.diffuse.r, 0.8f);
  EXPECT_EQ(ds.material.power, 20.0f);
  EXPECT_EQ(ds.stateChanged, 1);
  // The screen switch's camera gives way to identity matrices.
  Matrix4D identity;
  Math_SetIdentityMatrixDouble(&identity);
  // Initialisation switches the screen, which sets a 2D camera, and then overwrites it. The order
  // matters: the other way round the 2D camera would remain.
  EXPECT_TRUE(SameBits(Graphics_CameraState.view.master, identity));
  EXPECT_EQ(Graphics_CameraState.nearZ, 10.0);
  EXPECT_EQ(Graphics_CameraState.farZ, 10000.0);
}

TEST_F(DrawState, BlendModeAndParameter) {
  HardwareMode();
  struct Case {
    int mode, param;
    int storedMode, storedParam;
    bool work;  // the draw colour is sent again
  };
  // The cases build on one another: each starts from what the one before stored. The second 300
  // differs from the stored 255 and so sends the colour again, while the plain 255 after it
  // matches and does nothing.
  const Case cases[] = {
      {1, 300, 1, 255, true},  {1, 300, 1, 255, true},  // compared unclamped with the stored 255
      {1, 255, 1, 255, false}, {-5, 10, -5, 10, true},  // any mode is stored
      {-5, -20, -5, 0, true},  {-5, 0, -5, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.mode) + ", " + std::to_string(c.param));
    calls.clear();
    EXPECT_EQ(SetBlendModeAndParam(c.mode, c.param), 0);
    int mode, param;
    GetDrawBlendModeAndParam(&mode, &param);
    EXPECT_EQ(mode, c.storedMode);
    EXPECT_EQ(param, c.storedParam);
    EXPECT_EQ(CountOf("ApplyDrawColor"), c.work ? 1 : 0);
    // The software renderer is told even while a back end draws.
    EXPECT_EQ(MemImgDrawState.BlendMode, c.storedMode);
    EXPECT_EQ(MemImgDrawState.BlendParam, c.storedParam);
  }
  // Both outputs are optional; the call just has to return.
  GetDrawBlendModeAndParam(nullptr, nullptr);
}

TEST_F(DrawState, BlendModeChangeRaisesStateChanged) {
  // Initialisation leaves the flag raised, so it is lowered by hand to make a change visible.
  ds.stateChanged = 0;
  SetBlendModeAndParam(0, 100);
  EXPECT_EQ(ds.stateChanged, 0);  // only the parameter changed
  SetBlendModeAndParam(2, 100);
  EXPECT_EQ(ds.stateChanged, 1);
}

TEST_F(DrawState, BrightnessIsClampedAndPacked) {
  struct Case {
    int r, g, b;
    uint32_t packed;
  };
  // Packed as red, green, blue from the high byte down: -1, 300, 128 is clamped to 0, 255, 128 and
  // gives 0x00FF80. White comes last because the hardware check below relies on it.
  const Case cases[] = {{-1, 300, 128, 0x00FF80}, {12, 34, 56, 0x0C2238}, {255, 255, 255, 0xFFFFFF}};
  for (const Case& c : cases) {
    SetBrightnessRGB(c.r, c.g, c.b);
    EXPECT_EQ(ds.brightness, c.packed);
    EXPECT_EQ(MemImgDrawState.Bright, c.packed);
  }
  // In hardware mode the back end gets the draw colour, the software renderer nothing.
  HardwareMode();
  calls.clear();
  SetBrightnessRGB(1, 2, 3);
  EXPECT_EQ(Routines(), std::vector<std::string>{"ApplyDrawColor"});
  // Still the white of the last software-mode case, which shows that the new colour did not reach
  // the software renderer.
  EXPECT_EQ(MemImgDrawState.Bright, 0xFFFFFFu);
  calls.clear();
  SetBrightnessRGB(1, 2, 3);
  EXPECT_TRUE(calls.empty());
}

TEST_F(DrawState, DrawAreaIsOrderedAndClamped) {
  struct Case {
    int x1, y1, x2, y2;
    GraphicsRect area;
    int empty;
  };
  // Corners are put in order and then limited to the screen. For 700 to 800 both edges land on
  // 640, which leaves no width, so the area counts as empty although the request was not.
  const Case cases[] = {
      {100, 50, 20, 10, {20, 10, 100, 50}, 0}, {-10, -10, 5000, 5000, {0, 0, 640, 480}, 0},
      {5, 5, 5, 100, {5, 5, 5, 100}, 1},       {700, 10, 800, 20, {640, 10, 640, 20}, 1},
      {0, 0, 640, 480, {0, 0, 640, 480}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x1) + ", " + std::to_string(c.y1));
    EXPECT_EQ(SetDrawAreaRect(c.x1, c.y1, c.x2, c.y2), 0);
    GraphicsRect area;
    GetDrawAreaRect(&area);
    EXPECT_TRUE(SameRect(area, c.area));
    EXPECT_TRUE(SameRect(MemImgDrawState.DrawArea, c.area));
    // The request is kept exactly as passed, neither ordered nor clamped, next to the area derived
    // from it.
    EXPECT_TRUE(SameRect(ds.requestedDrawArea, GraphicsRect{c.x1, c.y1, c.x2, c.y2}));
    EXPECT_EQ(target.drawAreaEmpty, c.empty);
    EXPECT_EQ(target.drawArea[0], static_cast<float>(c.area.left));
    EXPECT_EQ(target.drawArea[3], static_cast<float>(c.area.bottom));
  }
}

TEST_F(DrawState, EmptyDrawAreaKeepsViewportAndBackEndArea) {
  HardwareMode();
  SetDrawAreaRect(10, 20, 110, 220);
  const Matrix4D viewport = Graphics_CameraState.drawAreaViewport.master;
  // From 10 to 110 is a width of 100, so the scale is 50.
  EXPECT_EQ(viewport.m[0][0], 50.0);  // half the width
  // Set by hand so that the test can tell an untouched flag from one that was reset.
  target.mode2D = 1;
  calls.clear();
  SetDrawAreaRect(5, 5, 5, 100);
  EXPECT_EQ(CountOf("SetDrawArea"), 0);
  EXPECT_TRUE(SameBits(Graphics_CameraState.drawAreaViewport.master, viewport));
  EXPECT_EQ(target.mode2D, 1);
  // A non-empty area goes to the back end and makes the next 2D draw send its projection.
  calls.clear();
  SetDrawAreaRect(0, 0, 320, 240);
  // The flush comes first, so that vertices already batched are drawn with the old area.
  EXPECT_EQ(Routines(), (std::vector<std::string>{"FlushVertices", "SetDrawArea"}));
  EXPECT_EQ(calls[1].arguments, (std::vector<double>{0, 0, 320, 240}));
  EXPECT_EQ(target.mode2D, 0);
}

TEST_F(DrawState, DrawScreenRefusalsChangeNothing) {
  // A small, unusual area, so that a refused switch which still reset it to the full screen would
  // be noticed.
  SetDrawAreaRect(1, 2, 3, 4);
  const Vector3D camera = Graphics_CameraState.position;
  // -3 and -16 have no known size; graphs are not draw screens yet.
  for (int screen : {-3, -16, -1, 0, 5, 0x04000001, 0x7FFFFFFF}) {
    SCOPED_TRACE(screen);
    EXPECT_EQ(SetActiveDrawScreen(screen), -1);
    EXPECT_EQ(GetActiveDrawScreen(), -4);
    EXPECT_TRUE(SameRect(ds.drawArea, GraphicsRect{1, 2, 3, 4}));
    EXPECT_TRUE(SameBits(Graphics_CameraState.position, camera));
  }
  ds.screenSetUp = 0;
  // -2 is a valid screen, so the refusal here comes from the missing screen set-up alone.
  EXPECT_EQ(SetActiveDrawScreen(-2), -1);
  EXPECT_EQ(GetActiveDrawScreen(), -4);
}

TEST_F(DrawState, LeavingTheFrontScreenPresentsItAndResetsAreaAndCamera) {
  HardwareMode();
  // An arbitrary non-zero handle: it must be handed to SetDrawScreen as the old surface and be 0
  // afterwards.
  ds.renderTargetSurfaces[0] = 2;
  SetDrawAreaRect(1, 2, 3, 4);
  calls.clear();
  EXPECT_EQ(SetActiveDrawScreen(-2), 0);
  const std::vector<std::string> routines = Routines();
  // A lower bound, because the first three calls and the last are fixed here while others may come
  // between them.
  ASSERT_GE(routines.size(), 4u);
  EXPECT_EQ(routines.front(), "PrepareFrontScreenPresent");
  EXPECT_EQ(routines[1], "NotifyDrawScreenChanged");
  EXPECT_EQ(routines[2], "SetDrawScreen");
  EXPECT_EQ(calls[2].arguments[0], -2);
  EXPECT_EQ(calls[2].arguments[1], 2);  // the old surface
  EXPECT_EQ(routines.back(), "SetDrawScreenPost");
  EXPECT_EQ(ds.renderTargetSurfaces[0], 0);
  EXPECT_TRUE(SameRect(ds.drawArea, GraphicsRect{0, 0, 640, 480}));
  // The default 2D camera of a 640 x 480 screen.
  const float d = static_cast<float>(240) / 0.57735026f;
  // The camera sits over the screen centre, 320 and 240, at a distance d of about 415.7. The near
  // plane is then about 41.6 and the far plane about 20415.7. The expected values are worked out
  // in float and widened afterwards, since double arithmetic would miss them in the last digits.
  EXPECT_EQ(Graphics_CameraState.position.x, 320.0);
  EXPECT_EQ(Graphics_CameraState.position.y, 240.0);
  EXPECT_EQ(Graphics_CameraState.position.z, static_cast<double>(-d));
  EXPECT_EQ(Graphics_CameraState.nearZ, static_cast<double>(d * 0.1f));
  EXPECT_EQ(Graphics_CameraState.farZ, static_cast<double>(d + 20000.0f));
  // The back screen is left without a front-screen present.
  calls.clear();
  SetActiveDrawScreen(-4);
  EXPECT_EQ(CountOf("PrepareFrontScreenPresent"), 0);
}

TEST_F(DrawState, TextureAddressing) {
  HardwareMode();
  struct Case {
    int u, v, stage;
    bool work;
  };
  // Stages run from 0 to 15, and -1 means all of them. 16 and -2 are ignored, yet the call still
  // returns 0. Repeating a setting that is already in place sends nothing.
  const Case cases[] = {
      {1, 1, 16, false}, {1, 1, -2, false}, {1, 1, -1, true}, {1, 1, -1, false},
      {2, 4, 5, true},   {2, 4, 5, false},  {1, 1, 5, true},  {3, 3, 15, true},
  };
  // A running model of the expected state, kept across the cases, so a write to a wrong stage is
  // found even if a later case uses that stage.
  int expectedU[16], expectedV[16];
  for (int i = 0; i < 16; ++i) expectedU[i] = expectedV[i] = 3;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.u) + ", " + std::to_string(c.v) + ", " + std::to_string(c.stage));
    calls.clear();
    EXPECT_EQ(Graphics_SetTextureAddressing(c.u, c.v, c.stage), 0);
    if (c.work) {
      for (int i = 0; i < 16; ++i) {
        if (c.stage == -1 || c.stage == i) {
          expectedU[i] = c.u;
          expectedV[i] = c.v;
        }
      }
      EXPECT_EQ(Routines(), (std::vector<std::string>{"FlushVertices", "SetTextureAddressMode"}));
      EXPECT_EQ(calls.back().arguments, (std::vector<double>{double(c.u), double(c.v), double(c.stage)}));
    } else {
      EXPECT_TRUE(calls.empty());
    }
    for (int i = 0; i < 16; ++i) {
      EXPECT_EQ(ds.textureAddressU[i], expectedU[i]) << i;
      EXPECT_EQ(ds.textureAddressV[i], expectedV[i]) << i;
      EXPECT_EQ(ds.textureAddressW[i], 3) << i;
    }
  }
}

TEST_F(DrawState, SmallSetters) {
  SetDrawColorOffsetRGB(300, -4, 51);  // stored unchanged
  int r, g, b;
  GetDrawColorOffsetRGB(&r, &g, &b);
  EXPECT_EQ(r, 300);
  EXPECT_EQ(g, -4);
  EXPECT_EQ(b, 51);
  // The offset is also kept as a fraction of 255 and is not limited there either: 300 gives about
  // 1.18 and 51 gives 0.2.
  EXPECT_EQ(ds.colorOffsetF[0], 300.0f / 255.0f);
  EXPECT_EQ(ds.colorOffsetF[2], 0.2f);

  SetAlphaTestMode(2, 400);
  EXPECT_EQ(ds.alphaTestMode, 2);
  EXPECT_EQ(ds.alphaTestRef, 255);
  SetAlphaTestMode(2, -1);
  EXPECT_EQ(ds.alphaTestRef, 0);

  SetTextureFilterMode(7);  // the back ends refuse it, the state keeps it
  EXPECT_EQ(ds.drawMode, 7);

  ds.lightsChanged = 0;
  SetLightingEnable(0);
  // Stored inverted: enabling lighting writes 0 here, and disabling it writes 1.
  EXPECT_EQ(ds.lightingOff, 1);
  EXPECT_EQ(ds.lightsChanged, 1);
  SetLightingEnable(1);
  EXPECT_EQ(ds.lightingOff, 0);

  HardwareMode();
  calls.clear();
  SetFogEnable(1);
  SetFogEnable(1);
  Graphics_DrawSetting_SetZEnable3D(1);
  // The repeated SetFogEnable adds no second entry of that name, because the value has not
  // changed.
  EXPECT_EQ(Routines(), (std::vector<std::string>{"FlushVertices", "SetFogEnable", "FlushVertices"}));
  EXPECT_EQ(ds.zEnable3D, 1);
}

TEST_F(DrawState, VSyncSettingOnlyBeforeStartUp) {
  // Refused because the fixture marks graphics as initialised; the setting keeps its value of 1.
  EXPECT_EQ(SetVSyncWaitEnabled(0), -1);
  EXPECT_EQ(IsVSyncWaitEnabled(), 1);
  ds.graphicsInitialised = 0;
  EXPECT_EQ(SetVSyncWaitEnabled(0), 0);
  EXPECT_EQ(IsVSyncWaitEnabled(), 0);
  EXPECT_EQ(ds.vSyncWaitOff, 1);
  // A non-zero value such as 5 is read back as 1.
  EXPECT_EQ(SetVSyncWaitEnabled(5), 0);
  EXPECT_EQ(IsVSyncWaitEnabled(), 1);
}

TEST_F(DrawState, HardwareRenderingActive) {
  EXPECT_EQ(IsHardwareRenderingActive(), 0);
  HardwareMode();
  EXPECT_EQ(IsHardwareRenderingActive(), 1);
  ds.graphicsInitialised = 0;
  // Saved and put back at the end, because SetUp does not reset this setting. Before start-up the
  // answer follows this permission, with the same back end selected throughout.
  const int allowed = GetHardwareRenderingAllowed();
  SetHardwareRenderingAllowed(0);
  EXPECT_EQ(IsHardwareRenderingActive(), 0);
  SetHardwareRenderingAllowed(1);
  EXPECT_EQ(IsHardwareRenderingActive(), 1);
  SetHardwareRenderingAllowed(allowed);
}

TEST_F(DrawState, Begin2DSendsTheProjectionOnce) {
  Graphics_DrawSetting_Begin2D();
  EXPECT_EQ(target.mode2D, 0);  // software mode: nothing
  HardwareMode();
  calls.clear();
  Graphics_DrawSetting_Begin2D();
  Graphics_DrawSetting_Begin2D();
  // The second Begin2D finds mode2D already set and sends nothing, so the projection appears once.
  EXPECT_EQ(Routines(), (std::vector<std::string>{"FlushVertices", "ApplyProjection"}));
  EXPECT_EQ(target.mode2D, 1);
  calls.clear();
  Graphics_DrawSetting_Begin3D(0);
  // Entering 3D sends the world and view matrices before the flush and the projection. It also
  // clears mode2D, so a later 2D draw has to send its own projection again.
  EXPECT_EQ(Routines(), (std::vector<std::string>{"SetWorldMatrix", "SetViewMatrix",
                                                  "FlushVertices", "ApplyProjection", "SetTextureTransform"}));
  EXPECT_EQ(target.mode2D, 0);
  EXPECT_EQ(Graphics_CameraState.applied3D, 1);
  calls.clear();
  Graphics_DrawSetting_Begin3D(0);
  EXPECT_TRUE(calls.empty());
}

TEST_F(DrawState, SubtractEmulationInvertsAroundTheDraw) {
  HardwareMode();
  SetBlendModeAndParam(3, 128);
  SetBrightnessRGB(10, 20, 30);
  calls.clear();
  // Subtraction is made from inversion and addition: invert the target, add the source, invert
  // again. With a target of 200 and a source of 50 added in full this runs 55, 105, 150; with a
  // target of 30 the sum stops at 255 and the result is 0.
  Graphics_DrawSetting_SubtractBlendBefore(1, 2, 30, 40);
  // The draw itself adds the source with the caller's parameter and brightness.
  EXPECT_EQ(ds.blendMode, 5);
  EXPECT_EQ(ds.blendParam, 128);
  EXPECT_EQ(ds.brightness, 0x0A141Eu);
  Graphics_DrawSetting_SubtractBlendAfter(1, 2, 30, 40);

  std::vector<const Call*> fills;
  for (const Call& call : calls) {
    // Pointers into calls stay valid here because nothing is recorded after the two calls above.
    if (call.routine == "DrawFilledBox") fills.push_back(&call);
  }
  ASSERT_EQ(fills.size(), 2u);
  for (const Call* fill : fills) {
    EXPECT_EQ(fill->arguments, (std::vector<double>{1, 2, 30, 40, double(0xFFFFFFFFu)}));
    // Both fills must run in mode 3 at full strength and brightness, not with the caller's 128 and
    // 0x0A141E, or the inversion would be partial.
    EXPECT_EQ(fill->blendMode, 3);
    EXPECT_EQ(fill->blendParam, 255);
    EXPECT_EQ(fill->brightness, 0xFFFFFFu);
  }
  EXPECT_EQ(ds.blendMode, 3);
  EXPECT_EQ(ds.blendParam, 128);
  EXPECT_EQ(ds.brightness, 0x0A141Eu);
}

TEST_F(DrawState, SnapshotIsReapplied) {
  SetBlendModeAndParam(2, 77);
  SetTextureFilterMode(1);
  SetDrawAreaRect(10, 20, 300, 200);
  Graphics_SetTextureAddressing(1, 2, 4);
  // Written directly, since Graphics_SetTextureAddressing sets U and V alone; the value serves to
  // show below that W is not restored.
  ds.textureAddressW[4] = 5;
  ds.cullMode = 2;
  ds.maxAnisotropy = 8;
  ds.backgroundColor[0] = 9;
  ds.backgroundColorSet = 1;
  Graphics_CameraState.fieldOfView = 0.5;
  Graphics_CameraState.nearZ = 2.0;
  Graphics_CameraState.farZ = 900.0;
  // The three fields above were changed by hand, so the projection must be rebuilt before it is
  // copied for comparison.
  Graphics_Camera_RebuildProjection();
  Matrix4D world;
  Math_SetIdentityMatrixDouble(&world);
  world.m[3][0] = 42;
  Graphics_Camera_SetWorldMatrixD(&world);
  const Matrix4D projection = Graphics_CameraState.projection.master;
  const Matrix4D view = Graphics_CameraState.view.master;

  DrawStateSnapshot snapshot;
  Graphics_DrawSetting_SaveSnapshot(&snapshot);
  EXPECT_EQ(snapshot.drawScreen, -4);
  EXPECT_EQ(snapshot.vSyncWait, 1);
  EXPECT_EQ(snapshot.hardwareRenderingInUse, 0);

  Graphics_DrawSetting_Initialize();
  ds.backgroundColorSet = 0;
  // Leaves another screen active, so restoring has to switch back to -4. A switch resets the draw
  // area and the camera, which means the saved ones survive only if they are applied after it.
  SetActiveDrawScreen(-2);
  EXPECT_EQ(ds.blendMode, 0);

  Graphics_DrawSetting_RestoreSnapshot(&snapshot);
  EXPECT_EQ(GetActiveDrawScreen(), -4);
  EXPECT_EQ(ds.blendMode, 2);
  EXPECT_EQ(ds.blendParam, 77);
  EXPECT_EQ(ds.drawMode, 1);
  EXPECT_TRUE(SameRect(ds.drawArea, GraphicsRect{10, 20, 300, 200}));
  EXPECT_EQ(ds.textureAddressU[4], 1);
  EXPECT_EQ(ds.textureAddressV[4], 2);
  EXPECT_EQ(ds.textureAddressW[4], 3);  // W is not re-applied
  EXPECT_EQ(ds.cullMode, 2);
  EXPECT_EQ(ds.maxAnisotropy, 8);
  EXPECT_EQ(ds.backgroundColor[0], 9);
  EXPECT_EQ(ds.backgroundColorSet, 1);
  EXPECT_EQ(Graphics_CameraState.world.master.m[3][0], 42.0);
  EXPECT_TRUE(SameBits(Graphics_CameraState.view.master, view));
  EXPECT_TRUE(SameBits(Graphics_CameraState.projection.master, projection));
  EXPECT_EQ(Graphics_CameraState.fieldOfView, 0.5);
}

TEST(FastSinCos, UsesTheTableWithinTenRadians) {
  BaseFunc_Initialize();
  struct Case {
    float angle;
    int index;
  };
  // A full turn is 65536 steps, so a quarter turn is 16384, and negative angles wrap to the top of
  // the table. An angle of 10 is about 104303.8 steps, rounded to 104304, which wraps to 38768;
  // -10 gives 26768.
  const Case cases[] = {
      {0.0f, 0},
      {kPi / 2, 16384},
      {-kPi / 2, 65536 - 16384},
      {kPi, 32768},
      {-kPi, 32768},
      {10.0f, 104304 % 65536},
      {-10.0f, 65536 - 104304 % 65536},
      {0.00004794f, 1},  // 0.50003 of a step
      {-0.00004794f, 65535},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.angle);
    // 5 can be neither a sine nor a cosine, so an output left unwritten is caught.
    float s = 5, co = 5;
    FastSinCos(c.angle, &s, &co);
    EXPECT_EQ(s, BaseFunc_SinTable[c.index]);
    // The cosine is read from the sine table a quarter turn further on, wrapping at the end.
    EXPECT_EQ(co, BaseFunc_SinTable[(c.index + 16384) % 65536]);
  }
  float s, c;
  FastSinCos(0.0f, &s, &c);
  EXPECT_EQ(s, 0.0f);
  EXPECT_EQ(c, 1.0f);
}

TEST(FastSinCos, IndexIsTheNearestStepOfTheSinglePrecisionProduct) {
  BaseFunc_Initialize();
  for (int k = -200000; k <= 200000; k += 7) {
    const float angle = static_cast<float>(k) * 0.00005f;
    const float product = angle * 10430.378f;
    const long nearest = std::lrint(product);  // ties to even, as the addition rounds
    // The remainder of a negative number is negative in C++, so a full turn is added and the
    // remainder taken again: -1 becomes 65535.
    const int index = static_cast<int>(((nearest % 65536) + 65536) % 65536);
    float s, c;
    FastSinCos(angle, &s, &c);
    ASSERT_EQ(s, BaseFunc_SinTable[index]) << angle;
    ASSERT_EQ(c, BaseFunc_SinTable[(index + 0x4000) & 0xFFFF]) << angle;
  }
}

TEST(FastSinCos, TiesRoundToEven) {
  BaseFunc_Initialize();
  // Angles whose product lies exactly half-way between two steps.
  int found = 0;
  for (int k = 1; k < 2000 && found < 4; ++k) {
    const float angle = (static_cast<float>(k) + 0.5f) / 10430.378f;
    // Rounding in the division can move the product off the exact half; such angles are skipped
    // because they would not test a tie.
    if (angle * 10430.378f != static_cast<float>(k) + 0.5f) continue;
    ++found;
    // The tie at 4.5 goes down to 4 and the one at 5.5 goes up to 6.
    const int even = (k % 2 == 0) ? k : k + 1;
    float s, c;
    FastSinCos(angle, &s, &c);
    EXPECT_EQ(s, BaseFunc_SinTable[even]) << k;
  }
  // Without this the test would pass without checking anything if no exact tie turned up.
  EXPECT_GT(found, 0);
}

TEST(FastSinCos, OutsideTenRadiansUsesTheMathsRoutine) {
  // 10.000001f is the next float above 10, which places the limit exactly: 10 itself still uses
  // the table.
  for (float angle : {10.5f, -10.5f, 10.000001f, 1000.0f}) {
    float s, c, refS, refC;
    FastSinCos(angle, &s, &c);
    BaseFunc_SinCosF(angle, &refS, &refC);
    EXPECT_EQ(s, refS) << angle;
    EXPECT_EQ(c, refC) << angle;
  }
}

TEST(WideStringLength, CountsUnitsBeforeTheFirstZero) {
  const uint16_t empty[] = {0};
  // The pair 0xD83D, 0xDE00 is a single character in UTF-16 but counts as two units, so the length
  // is 4. The 'b' behind the first zero is not reached.
  const uint16_t text[] = {'a', 0x3042, 0xD83D, 0xDE00, 0, 'b', 0};
  EXPECT_EQ(WideStringLength(empty), 0);
  EXPECT_EQ(WideStringLength(text), 4);
}

}  // namespace
