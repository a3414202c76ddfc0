/*
 * Checks that graphics calls reach the back end picked by GraphicsBackendSelector, with arguments
 * and results passed through unchanged. A macro-built table pairs operation names with wrappers
 * that call the dispatchers with recognisable sample values. The parameterised fixture swaps both
 * global back-end records for recorders, so its tests can compare what a recorder saw with what
 * was sent and returned. The later plain tests use the records as built and listen through
 * Graphics_BackendObserver instead. The selector, the records and the observer are global, so a
 * test that changes one puts it back for the next.
 */
#include "Graphics/GraphicsDispatch.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Direct3D11/GraphicsD3D11.h"
#include "Direct3D9/GraphicsD3D9.h"
#include "Graphics/Graphics.h"
#include "Graphics/GraphicsDrawState.h"
#include "Windows/GraphicsBackendsWin.h"
#include "Windows/GraphicsDispatchWin.h"

namespace {

// ---- Recording back ends: every routine notes its call and returns a value
// no other call returned.
struct Reached {
  int backend;  // 9 or 11
  std::string operation;
  // Held as double so that routines with different parameter lists share one type. The recorder
  // and SampleCall::Arguments both convert with Graphics_BackendArgumentValue, which makes the two
  // lists directly comparable.
  std::vector<double> arguments;
  int result;
};
std::vector<Reached> calls;
// Raised before use, so the first recorded call returns 1001. Starting well above 0 keeps a
// recorded result apart from the 0 expected when no back end is selected.
int lastResult = 1000;

// A record holds plain function pointers, which carry no state of their own. Making the back end
// and the operation name template arguments gives them separate static functions that know which
// slot was called.
template <int Backend, const char* Operation, typename Routine>
struct Recorder;
template <int Backend, const char* Operation, typename R, typename... A>
struct Recorder<Backend, Operation, R (*)(A...)> {
  static R Call(A... arguments) {
    calls.push_back({Backend, Operation, {Graphics_BackendArgumentValue(arguments)...}, ++lastResult});
    // For a routine without a result R is void, and the cast to void makes this a valid return
    // statement, so one body serves both kinds.
    return static_cast<R>(lastResult);
  }
};

template <int Backend>
GraphicsBackend RecordingBackend() {
  // The initialisers are positional: the operation list must run in the same order as the members
  // of GraphicsBackend. A swap of two members with different signatures does not compile; a swap
  // of two alike puts the wrong name in a slot.
  return {
#define ZAZUZ_TEST_RECORDER(result, operation, parameters, arguments) \
  &Recorder<Backend, GraphicsBackendOperationName::operation, decltype(GraphicsBackend::operation)>::Call,
      ZAZUZ_GRAPHICS_BACKEND_OPERATIONS(ZAZUZ_TEST_RECORDER)
#undef ZAZUZ_TEST_RECORDER
  };
}

// ---- Arguments: a distinct value for each position; addresses no routine may follow.
template <typename T>
T Sample(int n) {
  if constexpr (std::is_pointer_v<T>) {
    return reinterpret_cast<T>(static_cast<uintptr_t>(0x10000 * n));
  } else if constexpr (std::is_floating_point_v<T>) {
    // The quarter is exact in binary and is lost if a dispatcher passes the value through an
    // integer: position 2 gives 2.25, which would arrive as 2.
    return static_cast<T>(n) + static_cast<T>(0.25);
  } else if constexpr (std::is_unsigned_v<T>) {
    // For a 32-bit type the value lies above the signed range, so a detour through int shows as a
    // changed number: position 2 gives 0xC0000002, which would turn negative.
    return static_cast<T>(0xC0000000u + n);
  } else {
    return static_cast<T>(100 + n);
  }
}

template <typename Routine>
struct SampleCall;
template <typename R, typename... A>
struct SampleCall<R (*)(A...)> {
  static constexpr bool kHasResult = !std::is_void_v<R>;
  template <std::size_t... I>
  static int Run(R (*routine)(A...), std::index_sequence<I...>) {
    if constexpr (kHasResult) {
      // Positions count from 1, so a first pointer argument is 0x10000 and not null.
      return routine(Sample<A>(static_cast<int>(I) + 1)...);
    } else {
      routine(Sample<A>(static_cast<int>(I) + 1)...);
      // A placeholder to give Run one return type; kHasResult tells the tests not to compare it.
      return 0;
    }
  }
  static int Run(R (*routine)(A...)) { return Run(routine, std::index_sequence_for<A...>()); }
  template <std::size_t... I>
  static std::vector<double> Arguments(std::index_sequence<I...>) {
    // Sample depends on nothing but type and position, so building the values again yields exactly
    // what Run passed.
    return {Graphics_BackendArgumentValue(Sample<A>(static_cast<int>(I) + 1))...};
  }
  static std::vector<double> Arguments() { return Arguments(std::index_sequence_for<A...>()); }
};

// What a dispatcher did: the result and whether it has one.
struct Outcome {
  int result;
  bool hasResult;
  std::vector<double> arguments;
};

// Taking the dispatcher as a template value turns functions of many signatures into functions of
// the single type that RouteCase::call can store.
template <auto Dispatcher>
Outcome CallWithSamples() {
  using Call = SampleCall<decltype(Dispatcher)>;
  return {Call::Run(Dispatcher), Call::kHasResult, Call::Arguments()};
}

struct RouteCase {
  const char* operation;
  Outcome (*call)();
};

// The macro derives both the name and the dispatcher from an operation, so an addition to the
// routed list is tested without an edit here. The entries after it are written out by hand.
const RouteCase kRoutes[] = {
#define ZAZUZ_TEST_ROUTE(result, operation, parameters, arguments) \
  {#operation, &CallWithSamples<&Graphics_Hardware_##operation##_Platform>},
    ZAZUZ_GRAPHICS_ROUTED_OPERATIONS(ZAZUZ_TEST_ROUTE)
#undef ZAZUZ_TEST_ROUTE
        {"SetDrawScreenPost", &CallWithSamples<&Graphics_Hardware_SetDrawScreenPost_Platform>},
    {"GetShaderModelVersion", &CallWithSamples<&GetShaderModelVersion>},
    {"ApplyFogEnable", &CallWithSamples<&Graphics_DrawSetting_ApplyFogEnable>},
};

// The back end a selector picks: 9, 11, or 0 for none.
int BackendOf(int selector) { return selector == 1 ? 9 : selector == 2 ? 11 : 0; }

// Both records replaced by recording ones for the length of a test.
class Dispatch : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    // The originals must be saved before they are overwritten: the DispatchBackEnds tests in the
    // same program need the records as built.
    savedD3D9 = Graphics_D3D9_Backend;
    savedD3D11 = Graphics_D3D11_Backend;
    Graphics_D3D9_Backend = RecordingBackend<9>();
    Graphics_D3D11_Backend = RecordingBackend<11>();
    GraphicsBackendSelector = GetParam();
    calls.clear();
  }
  void TearDown() override {
    GraphicsBackendSelector = 0;
    Graphics_D3D9_Backend = savedD3D9;
    Graphics_D3D11_Backend = savedD3D11;
  }
  GraphicsBackend savedD3D9, savedD3D11;
};

TEST_P(Dispatch, EveryDispatcherReturnsWhatTheSelectedBackEndReturned) {
  const int backend = BackendOf(GetParam());
  for (const RouteCase& route : kRoutes) {
    SCOPED_TRACE(route.operation);
    // Emptied for each route, so the size check below counts the calls of this dispatcher alone.
    calls.clear();
    const Outcome outcome = route.call();
    if (backend == 0) {
      // The streamed text is evaluated on failure alone, when calls holds at least one entry, so
      // front() is not reached on an empty vector.
      EXPECT_TRUE(calls.empty()) << calls.front().operation;
      if (outcome.hasResult) {
        EXPECT_EQ(outcome.result, 0);
      }
      continue;
    }
    // An assertion that ends the test, because the lines below index calls[0].
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].backend, backend);
    EXPECT_EQ(calls[0].operation, route.operation);
    EXPECT_EQ(calls[0].arguments, outcome.arguments);
    if (outcome.hasResult) {
      EXPECT_EQ(outcome.result, calls[0].result);
    }
  }
}

TEST_P(Dispatch, DialogBoxModeReachesDirect3D9WhateverTheSelector) {
  // The 5 must arrive as 5, not reduced to a 0 or 1 flag. This routine is checked apart from the
  // route table because its target does not follow the selector.
  const int result = Graphics_Hardware_SetDialogBoxMode_Platform(5);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].backend, 9);
  EXPECT_EQ(calls[0].operation, "SetDialogBoxMode");
  EXPECT_EQ(calls[0].arguments, std::vector<double>{5});
  EXPECT_EQ(result, calls[0].result);
}

// The setting reaches a running Direct3D 9 device: its dialog-box mode off,
// and on again for a non-zero flag; no other back end is asked.
TEST_P(Dispatch, TheGDISettingSwitchesARunningDirect3D9DevicesDialogBoxMode) {
  // Running 1 before 0 also leaves the setting off for the tests that follow.
  for (const int flag : {1, 0}) {
    SCOPED_TRACE(flag);
    calls.clear();
    EXPECT_EQ(SetGDICompatibleSetting(flag), 0);
    EXPECT_EQ(GetGDICompatibleSetting(), flag);
    std::vector<std::vector<double>> switches;
    for (const Reached& call : calls) {
      EXPECT_EQ(call.backend, 9);
      EXPECT_EQ(call.operation, "SetDialogBoxMode");
      switches.push_back(call.arguments);
    }
    if (GetParam() != 1) {
      EXPECT_TRUE(switches.empty());
    } else if (flag) {
      // Switching on is seen as two calls, off and then on; switching off is the first of them
      // alone.
      EXPECT_EQ(switches, (std::vector<std::vector<double>>{{0}, {1}}));
    } else {
      EXPECT_EQ(switches, (std::vector<std::vector<double>>{{0}}));
    }
  }
}

TEST_P(Dispatch, FlushPendingFlushesTheBatchFromTheMainThread) {
  const int result = Graphics_FlushPending();
  const int backend = BackendOf(GetParam());
  if (backend == 0) {
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(result, 0);
    return;
  }
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].backend, backend);
  EXPECT_EQ(calls[0].operation, "FlushVertices");
  EXPECT_EQ(calls[0].arguments, std::vector<double>{0});
  EXPECT_EQ(result, calls[0].result);
}

// 3 and -1 stand for every value that is not a back end.
INSTANTIATE_TEST_SUITE_P(Selectors, Dispatch, ::testing::Values(0, 1, 2, 3, -1));

TEST(DispatchSelector, ReportsTheSelectedBackEnd) {
  for (int selector : {0, 1, 2}) {
    GraphicsBackendSelector = selector;
    EXPECT_EQ(Graphics_GetBackendSelector(), selector);
  }
  // A plain TEST has no fixture to reset the selector, so it is done here.
  GraphicsBackendSelector = 0;
}

// ---- The records as built: stand-ins until the devices exist.
std::vector<std::pair<std::string, std::vector<double>>> reached;

// Copies the arguments, since the hook receives just a pointer and a count.
void Observe(const char* routine, const double* arguments, int count) {
  reached.push_back({routine, std::vector<double>(arguments, arguments + count)});
}

// The routine each back end's record holds for an operation, "" none.
std::string RoutineOf(int backend, const std::string& operation) {
  const std::string prefix = backend == 9 ? "Graphics_D3D9_" : "Graphics_D3D11_";
  // Built routines report nothing: they are tested with the back end itself.
  // Direct3D 9 has stand-ins only for the handles' objects it does not make yet.
  static const std::set<std::string> standIns9 = {"UpdateGraphFromMovieSurface"};
  // For Direct3D 9 silence is the normal answer: DrawLine gives "", while
  // UpdateGraphFromMovieSurface gives the prefixed name.
  if (backend == 9) return standIns9.count(operation) ? prefix + operation : "";
  if (operation == "TrimIdleSysMemTextures") return "";
  static const std::set<std::string> built = {"DrawCircle", "DrawCircleThick", "DrawEllipse", "DrawEllipseThick",
                                              "DrawVertexList2D", "DrawTexturedQuadList",
                                              "SetViewMatrix", "ApplyViewMatrix", "SetWorldMatrix", "ApplyWorldMatrix",
                                              "SetLighting", "SetLightEnable", "SetTextureAddressMode",
                                              "SetTextureTransform", "NotifyDrawScreenChanged", "SetDrawScreenPost",
                                              "FlushVertices",  "IsDeviceReady",  "PresentFrame",
                                              "ReapplyDrawState", "DrawFilledBox", "DrawLine",
                                              "DrawBoxOutline", "DrawTriangle",   "DrawQuadrangle",
                                              "ClearDrawScreen", "SetDrawArea",   "ApplyProjection",
                                              "ApplyDrawColor",  "SetDrawMode",    "SetDrawAddColor",
                                              "SetFogEnable",    "SetFogMode",     "SetFogColor",
                                              "SetFogStartEnd",  "GetDrawScreenPixel", "StartupEntry",
                                              "ApplyInitialDeviceState", "AfterStart", "Shutdown", "ReleaseAll", "RestoreGraphSystem",
                                              "CheckCompressedUpload", "BltBaseImageToGraph", "CreateSourceTexture",
                                              "ReleaseSourceTexture", "FillGraph", "BltScreenRectToGraph",
                                              "LockDrawScreenForRead", "UnlockDrawScreenForRead", "SetDrawScreen",
                                              "SetRenderTarget", "ApplyDepthBuffer", "DrawGraph",
                                              "DrawGraphStretched", "DrawGraphRotated", "DrawGraphRotatedFast",
                                              "DrawQuadGraph", "SetBlendGraph", "MaskKeepOldSurfaces",
                                              "MaskCreateSurfaces", "MaskCopyOldSurfaces", "MaskSaveBeforeDraw",
                                              "MaskApplyAfterDraw", "MaskFill", "MaskUpdateTexture",
                                              "MaskSetRenderTarget", "MaskReleaseSurfaces", "IndexBuffer_SetData",
                                              "VertexBuffer_SetData", "Buffer_Release", "Shader_Create",
                                              "Shader_Release", "ShadowMap_Release", "ShadowMap_DetachSlot",
                                              "ShadowMap_RefreshParams", "ShadowMap_RefreshTextures", "SetLight",
                                              "PrepareFrontScreenPresent", "GetShaderModelVersion", "ApplyFogEnable",
                                              "ShaderConstantBuffer_Release", "UpdateGraphFromMovieSurface",
                                              "ReleaseSysMemPools", "CheckDepthGraph", "SetMaxAnisotropy",
                                              "RefreshShaderUse", "CheckDeviceLost"};
  if (backend == 11 && built.count(operation)) return "";
  // An operation not listed above is expected to report itself, so a routine that stops reporting
  // to the observer must be added to the set for its back end.
  return prefix + operation;
}

TEST(DispatchBackEnds, EachOperationReachesItsRoutineWithTheCallersArguments) {
  Graphics_BackendObserver = Observe;
  for (int selector : {1, 2}) {
    GraphicsBackendSelector = selector;
    for (const RouteCase& route : kRoutes) {
      SCOPED_TRACE(route.operation);
      reached.clear();
      const Outcome outcome = route.call();
      const std::string routine = RoutineOf(BackendOf(selector), route.operation);
      if (routine.empty()) {
        // Silence is checked too, so a routine that still reports although it is listed as built
        // fails here.
        EXPECT_TRUE(reached.empty());
        continue;
      }
      ASSERT_EQ(reached.size(), 1u);
      EXPECT_EQ(reached[0].first, routine);
      EXPECT_EQ(reached[0].second, outcome.arguments);
    }
  }
  GraphicsBackendSelector = 0;
  Graphics_BackendObserver = nullptr;
}

// No routine reports a success that needs the device before it exists.
TEST(DispatchBackEnds, DeviceIsNeverReady) {
  // Calls the records directly, so neither the selector nor a dispatcher takes part. Readiness is
  // answered with 0, while the other routines tried here must fail with -1, even when handed null
  // pointers.
  for (const GraphicsBackend* backend : {&Graphics_D3D9_Backend, &Graphics_D3D11_Backend}) {
    EXPECT_EQ(backend->IsDeviceReady(), 0);
    EXPECT_EQ(backend->SetWorldMatrix(nullptr), -1);
    EXPECT_EQ(backend->FlushVertices(0), -1);
    EXPECT_EQ(backend->DrawGraph(0, 0, 0.0f, 0.0f, nullptr, nullptr, 0, 0), -1);
    EXPECT_EQ(backend->AfterStart(), -1);
  }
}

}  // namespace
