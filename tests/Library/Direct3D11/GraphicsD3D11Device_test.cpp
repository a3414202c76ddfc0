// The Direct3D 11 device under Wine: libraries, factory, adapter table,
// device and context, their log lines, the live-object counters and the
// adapter choice.
#include "Direct3D11/GraphicsD3D11Device.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <thread>

#include "Direct3D11/GraphicsD3D11Wrappers.h"
#include "Support/TestSupport.h"

using test_support::ExpectInOrder;
using test_support::ReadLog;

namespace {

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

int StartDevice() {
  if (Graphics_D3D11_LoadD3D11() != 0 || Graphics_D3D11_LoadDXGI(1) != 0) return -1;
  Graphics_D3D11_ReleaseDeviceObjects();
  if (Graphics_D3D11_CreateFactory(1) != 0) return -1;
  Graphics_D3D11_EnumAdapters();
  return Graphics_D3D11_CreateDeviceObjects();
}

void StopDevice() {
  Graphics_D3D11_DumpObjectCounts();
  Graphics_D3D11_ReleaseDeviceObjects();
  Graphics_D3D11_ReleaseFactory();
  Graphics_D3D11_FreeD3D11();
  Graphics_D3D11_FreeDXGI(1);
}

D3D11_TEXTURE2D_DESC TextureDesc() {
  D3D11_TEXTURE2D_DESC desc{};
  desc.Width = desc.Height = 16;
  desc.MipLevels = desc.ArraySize = 1;
  desc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
  desc.SampleDesc.Count = 1;
  desc.BindFlags = D3D11_BIND_SHADER_RESOURCE;
  return desc;
}

ID3D11Texture2D* CreateTexture() {
  const D3D11_TEXTURE2D_DESC desc = TextureDesc();
  ID3D11Texture2D* texture = nullptr;
  return ID3D11Device_CreateTexture2D(&desc, nullptr, &texture) == S_OK ? texture : nullptr;
}

}  // namespace

TEST(D3D11Device, StartsLogsCountsAndStopsTwiceInOneProcess) {
  ASSERT_EQ(StartDevice(), 0) << ReadLog();
  EXPECT_EQ(Graphics_D3D11_IsDeviceReady(), 1);
  EXPECT_EQ(Graphics_D3D11_IsFactoryCreated(), 1);
  EXPECT_GE(Graphics_D3D11_Objects.featureLevel, D3D_FEATURE_LEVEL_11_0);
  ASSERT_NE(Graphics_D3D11_Objects.context, nullptr);
  ASSERT_GE(Graphics_D3D11_AdapterInfo.count, 1);
  EXPECT_GE(Graphics_D3D11_AdapterInfo.adapters[0].outputCount, 1);

  // A texture left alive shows in the count; released, the total is 0.
  ID3D11Texture2D* texture = CreateTexture();
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(Graphics_D3D11_ObjectCounters.Texture2D, 1);
  size_t mark = ReadLog().size();
  Graphics_D3D11_DumpObjectCounts();
  std::string log = ReadLog();
  ExpectInOrder(log, mark, {"Direct3D11 のオブジェクト数を出力", "ID3D11Texture2D : 1", "Direct3D11 のオブジェクト合計数 : 1"});
  // A counted release lowers the count even while another reference keeps
  // the object alive.
  texture->AddRef();
  EXPECT_EQ(ID3D11Texture2D_Release(texture), 1u);
  EXPECT_EQ(Graphics_D3D11_ObjectCounters.Texture2D, 0);
  texture->Release();
  StopDevice();
  EXPECT_EQ(Graphics_D3D11_IsDeviceReady(), 0);

  log = ReadLog();
  ExpectInOrder(log, 0,
                {"d3d11.dll の読み込み.... 成功", "dxgi.dll の読み込み.... 成功",
                 "API CreateDXGIFactory2 のアドレスを取得します.... 成功", "IDXGIFactory2 を作成します.... 成功",
                 "API CreateDXGIFactory6 のアドレスを取得します.... ", "IDXGIAdapter を列挙", "\tAdapter No.0 Desc:",
                 "  VRAM:", "MB", "\t\tOutput Device No.0 Name:", "API D3D11CreateDevice のアドレスを取得します.... 成功",
                 "IDXGIAdapter を取得します.... 成功", "Direct3D 11 FeatureLevel 11_0 以上を対象とします",
                 "ID3D11Device オブジェクトを取得します.... 成功", "IDXGIDevice1 を取得します.... 成功",
                 "IDXGIDevice1->SetMaximunFrameLatency( 1 ); を実行しました", "Direct3D11 のオブジェクト数を出力",
                 "Direct3D11 のオブジェクト合計数 : 0", "d3d11.dll の解放 1", "dxgi.dll の解放 1"});
  const size_t header = log.rfind("Direct3D11 のオブジェクト数を出力");
  const size_t total = log.find("Direct3D11 のオブジェクト合計数", header);
  EXPECT_EQ(log.substr(header, total - header).find("ID3D11"), std::string::npos) << "only the total follows";
  // The wide adapter name reaches the log as text.
  const size_t desc = log.find("Desc:") + 5;
  EXPECT_NE(log[desc], ' ');
  EXPECT_GE(static_cast<unsigned char>(log[desc]), 0x20);

  // A second start in the process neither lists the adapters again nor
  // loses the counts.
  mark = log.size();
  ASSERT_EQ(StartDevice(), 0);
  ID3D11Texture2D* second = CreateTexture();
  ASSERT_NE(second, nullptr);
  ID3D11Texture2D_Release(second);
  StopDevice();
  log = ReadLog();
  EXPECT_EQ(Count(log, "IDXGIAdapter を列挙"), 1u);
  EXPECT_EQ(Count(log, "Adapter No.0"), 1u);
  ExpectInOrder(log, mark, {"ID3D11Device オブジェクトを取得します.... 成功", "Direct3D11 のオブジェクト合計数 : 0"});
}

// The kinds are printed in their order with their total; the geometry
// shaders and a count below 0 (a release of an object no wrapper made) are
// neither printed nor added.
TEST(D3D11Device, ObjectCountsPrintTheListedKindsAboveZero) {
  D3D11ObjectCounters& counters = Graphics_D3D11_ObjectCounters;
  const D3D11ObjectCounters saved = counters;
  counters = {};
  counters.GeometryShader = 1;
  counters.SamplerState = 2;
  counters.Texture3D = 4;
  counters.Buffer = -1;
  const size_t mark = ReadLog().size();
  Graphics_D3D11_DumpObjectCounts();
  counters = saved;
  const std::string log = ReadLog().substr(mark);
  ExpectInOrder(log, 0,
                {"Direct3D11 のオブジェクト数を出力", "ID3D11Texture3D : 4", "ID3D11SamplerState : 2",
                 "Direct3D11 のオブジェクト合計数 : 6"});
  EXPECT_EQ(log.find("GeometryShader"), std::string::npos) << log;
  EXPECT_EQ(log.find("ID3D11Buffer"), std::string::npos) << log;
}

TEST(D3D11Device, MultiSampleFitOnTheRealDevice) {
  ASSERT_EQ(StartDevice(), 0);
  UINT levels = 0;
  // A count beyond any device comes down to one both the colour format and
  // the depth buffer take; the quality stays below their levels.
  UINT count = 64, quality = 1000;
  EXPECT_EQ(Graphics_D3D11_FitMultiSampleParam(DXGI_FORMAT_R8G8B8A8_UNORM, &count, &quality, 0), 0);
  ASSERT_GE(count, 1u);
  ASSERT_LT(count, 64u);
  if (count > 1) {
    UINT depthLevels = 0;
    ASSERT_EQ(ID3D11Device_CheckMultisampleQualityLevels(DXGI_FORMAT_R8G8B8A8_UNORM, count, &levels), S_OK);
    ASSERT_EQ(ID3D11Device_CheckMultisampleQualityLevels(DXGI_FORMAT_D16_UNORM, count, &depthLevels), S_OK);
    EXPECT_EQ(quality, std::min(levels, depthLevels) - 1);
  } else {
    EXPECT_EQ(quality, 0u);
  }
  // Strict: refused with quality 0.
  count = 64, quality = 5;
  EXPECT_EQ(Graphics_D3D11_FitMultiSampleParam(DXGI_FORMAT_R8G8B8A8_UNORM, &count, &quality, 1), -1);
  EXPECT_EQ(quality, 0u);
  // One sample never has a quality level.
  count = 1, quality = 7;
  EXPECT_EQ(Graphics_D3D11_FitMultiSampleParam(DXGI_FORMAT_R8G8B8A8_UNORM, &count, &quality, 1), 0);
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(quality, 0u);
  StopDevice();
}

namespace {

// A stand-in device that answers only the multi-sample question: every slot
// of its method table is the one answer, the only method the fit calls.
struct MultiSampleLevels {
  UINT colour[9], depth[9];  // quality levels by sample count
};
MultiSampleLevels g_levels;

HRESULT __stdcall AnswerQualityLevels(void*, DXGI_FORMAT format, UINT count, UINT* levels) {
  const UINT* table = format == DXGI_FORMAT_D16_UNORM ? g_levels.depth : g_levels.colour;
  *levels = count < 9 ? table[count] : 0;
  return S_OK;
}

struct FakeDevice {
  void* const* methods;
};

}  // namespace

// The fit over scripted answers: a count the device lacks comes down, the
// quality stays below the smaller level count; the colour format is checked
// again at every count the depth buffer lowers it to.
TEST(D3D11Device, MultiSampleFitTakesACountBothFormatsHave) {
  static void* methods[64];
  std::fill(std::begin(methods), std::end(methods), reinterpret_cast<void*>(&AnswerQualityLevels));
  FakeDevice fake{methods};
  ID3D11Device* const saved = Graphics_D3D11_Objects.device;
  Graphics_D3D11_Objects.device = reinterpret_cast<ID3D11Device*>(&fake);
  struct Case {
    const char* what;
    MultiSampleLevels levels;
    UINT count, quality;
    int strict;
    int result;
    UINT fitCount, fitQuality;
  };
  const Case cases[] = {
      {"up to 4", {{1, 1, 3, 0, 5}, {1, 1, 2, 0, 4}}, 8, 9, 0, 0, 4, 3},
      {"quality kept below", {{1, 1, 3, 0, 5}, {1, 1, 2, 0, 4}}, 4, 1, 0, 0, 4, 1},
      {"strict", {{1, 1, 3, 0, 5}, {1, 1, 2, 0, 4}}, 8, 9, 1, -1, 8, 0},
      {"one sample", {{1, 1, 3, 0, 5}, {1, 1, 2, 0, 4}}, 1, 7, 1, 0, 1, 0},
      {"depth lower than colour", {{1, 1, 2, 0, 3, 0, 0, 0, 6}, {1, 1, 5}}, 8, 9, 0, 0, 2, 1},
      {"colour lacks the depth's count", {{1, 1, 2, 0, 0, 0, 0, 0, 6}, {1, 1, 2, 0, 3}}, 8, 9, 0, 0, 2, 1},
      {"nothing above one", {{1, 1}, {1, 1}}, 8, 3, 0, 0, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_levels = c.levels;
    UINT count = c.count, quality = c.quality;
    EXPECT_EQ(Graphics_D3D11_FitMultiSampleParam(DXGI_FORMAT_R8G8B8A8_UNORM, &count, &quality, c.strict), c.result);
    EXPECT_EQ(count, c.fitCount);
    EXPECT_EQ(quality, c.fitQuality);
  }
  Graphics_D3D11_Objects.device = saved;
}

TEST(D3D11Device, AsyncSafeCallFromAThreadThatIsNoLoadThreadIsRefused) {
  ASSERT_EQ(StartDevice(), 0);
  const D3D11_TEXTURE2D_DESC desc = TextureDesc();
  ID3D11Texture2D* texture = nullptr;
  HRESULT result = S_OK;
  std::thread([&] { result = ID3D11Device_CreateTexture2D_AsyncSafe(&desc, nullptr, &texture, 1); }).join();
  EXPECT_EQ(result, -1);
  EXPECT_EQ(texture, nullptr);
  EXPECT_EQ(Graphics_D3D11_ObjectCounters.Texture2D, 0);
  // With the flag 0 it is the plain wrapper, counting included.
  ASSERT_EQ(ID3D11Device_CreateTexture2D_AsyncSafe(&desc, nullptr, &texture, 0), S_OK);
  EXPECT_EQ(Graphics_D3D11_ObjectCounters.Texture2D, 1);
  ID3D11Texture2D_Release_AsyncSafe(texture, 0);
  EXPECT_EQ(Graphics_D3D11_ObjectCounters.Texture2D, 0);
  StopDevice();
}

namespace {

DXGI_OUTPUT_DESC Output(LONG left, LONG top, LONG right, LONG bottom, BOOL attached = TRUE) {
  DXGI_OUTPUT_DESC output{};
  output.DesktopCoordinates = {left, top, right, bottom};
  output.AttachedToDesktop = attached;
  return output;
}

}  // namespace

TEST(D3D11Device, AdapterChoiceFollowsTheWindow) {
  // Adapter 0: one monitor at the origin; 1: two side by side; 2: one far below.
  static D3D11AdapterInfo info{};
  info.count = 3;
  info.adapters[0].outputCount = 1;
  info.adapters[0].outputs[0] = Output(0, 0, 1920, 1080);
  info.adapters[1].outputCount = 2;
  info.adapters[1].outputs[0] = Output(1920, 0, 3840, 1080);
  info.adapters[1].outputs[1] = Output(3840, 0, 5760, 1080);
  info.adapters[2].outputCount = 1;
  info.adapters[2].outputs[0] = Output(0, 2000, 800, 2600);
  struct Case {
    int current;
    RECT window;
    int expected;
  } cases[] = {
      {0, {100, 100, 740, 580}, 0},       // inside the current choice's output
      {1, {100, 100, 740, 580}, 0},       // inside another adapter's output
      {0, {2000, 10, 2640, 490}, 1},      // inside adapter 1's first output
      {0, {4000, 10, 4640, 490}, 1},      // inside its second
      {2, {1800, 10, 2440, 490}, 1},      // across 0 and 1's first monitor: more of it on 1
      {1, {1500, 10, 2140, 490}, 0},      // more of it on 0
      {2, {1600, 1900, 2240, 2380}, 2},   // only adapter 2 is touched
      {2, {3520, 10, 4160, 490}, 1},      // across adapter 1's two monitors
      {2, {9000, 9000, 9640, 9480}, 2},   // nowhere: the choice stays
      {0, {9000, 9000, 9640, 9480}, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Graphics_D3D11_ChooseAdapter(info, c.current, c.window), c.expected)
        << c.window.left << "," << c.window.top << " from " << c.current;
  }
  // Equal overlaps: the adapter listed first. A monitor off the desktop does not count.
  RECT across = {1600, 10, 2240, 490};  // 320 on each
  EXPECT_EQ(Graphics_D3D11_ChooseAdapter(info, 2, across), 0);
  info.adapters[0].outputs[0].AttachedToDesktop = FALSE;
  EXPECT_EQ(Graphics_D3D11_ChooseAdapter(info, 2, {1600, 10, 2240, 490}), 1);
}
