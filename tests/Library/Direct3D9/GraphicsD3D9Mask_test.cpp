// The mask surfaces of both devices: the mask image in the format the
// device chose for the mask's alpha, so that with a 16-bit format only the
// mask byte's top bits decide; and the refusals when the device chose no
// format for the mask's colour buffer or its alpha.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Direct3D11/GraphicsD3D11Formats.h"
#include "Direct3D9/GraphicsD3D9Device.h"
#include "Graphics/Mask.h"
#include "Image/BaseImage.h"
#include "Support/RendererSheet.h"
#include "Support/TestSupport.h"

namespace {

constexpr int kWidth = 16, kHeight = 4;
// Mask bytes of the four columns of four pixels each.
constexpr uint8_t kColumnBytes[4] = {0x00, 0x7F, 0x0F, 0xFF};

int MakeColumnMask() {
  BASEIMAGE bytes{};
  if (BaseImage_CreateARGB8(kWidth, kHeight, &bytes) != 0) return -1;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(bytes.Pixels) + y * bytes.Pitch)[x] = kColumnBytes[x / 4];
  const int handle = Mask_CreateHandle();
  Mask_AllocData(handle, kWidth, kHeight);
  Mask_SetDataFromBaseImage(&bytes, 0, 0, handle);
  BaseImage_Release(&bytes);
  return handle;
}

// White drawn through the column mask onto black: per column, whether the
// white got through (every pixel of the column alike, else an empty list).
std::vector<bool> OpenColumns() {
  const int target = CreateDrawableGraph(kWidth, kHeight, 0);
  EXPECT_EQ(SetActiveDrawScreen(target), 0);
  DrawFilledRectangleShape(0, 0, kWidth, kHeight, 0);
  EXPECT_EQ(SetupMaskScreen(), 0);
  DrawMaskAt(0, 0, MakeColumnMask(), 2);
  DrawFilledRectangleShape(0, 0, kWidth, kHeight, 0xFFFFFF);
  ReleaseMaskScreen();
  DeleteAllMaskHandles();
  const std::vector<uint32_t> pixels = d3d11_library_test::ReadDrawScreen(kWidth, kHeight);
  SetActiveDrawScreen(-2);
  DeleteGraphHandle(target);
  std::vector<bool> open;
  for (int column = 0; column < 4; ++column) {
    const bool white = pixels.at(column * 4) == 0xFFFFFFu;
    for (int y = 0; y < kHeight; ++y)
      for (int x = column * 4; x < column * 4 + 4; ++x)
        if ((pixels[static_cast<size_t>(y) * kWidth + x] == 0xFFFFFFu) != white) return {};
    open.push_back(white);
  }
  return open;
}

struct FormatCase {
  const char* what;
  int selector;
  D3DFORMAT direct3D9AlphaFormat;  // D3DFMT_UNKNOWN: the device's own choice
  std::vector<bool> open;          // per mask byte 0x00, 0x7F, 0x0F, 0xFF
};

TEST(MaskSurfaces, TheMaskAlphaFormatDecidesWhichBytesLetDrawingThrough) {
  const FormatCase kCases[] = {
      {"Direct3D 9, A8R8G8B8 (its choice on a 32-bit screen)", 1, D3DFMT_UNKNOWN, {true, false, false, false}},
      {"Direct3D 9, A1R5G5B5: the top bit", 1, D3DFMT_A1R5G5B5, {true, true, true, false}},
      {"Direct3D 9, A4R4G4B4: the top four bits", 1, D3DFMT_A4R4G4B4, {true, false, true, false}},
      {"Direct3D 11, R8_UNORM", 2, D3DFMT_UNKNOWN, {true, false, false, false}},
  };
  for (const FormatCase& c : kCases) {
    SCOPED_TRACE(c.what);
    ASSERT_NO_FATAL_FAILURE(renderer_sheet::StartLibrary(c.selector));
    D3DFORMAT& alpha = Graphics_D3D9_TextureFormatTable[50];
    const D3DFORMAT chosen = alpha;
    if (c.selector == 1) {
      EXPECT_EQ(chosen, D3DFMT_A8R8G8B8);
    }
    if (c.direct3D9AlphaFormat != D3DFMT_UNKNOWN) alpha = c.direct3D9AlphaFormat;
    EXPECT_EQ(OpenColumns(), c.open);
    alpha = chosen;
    Library_Terminate();
  }
}

TEST(MaskSurfaces, NoFormatForTheColourBufferOrTheAlphaIsRefused) {
  const struct {
    int kind;
    const char* line;
  } kRefusals[] = {{49, "マスク描画用カラーバッファで使用できるテクスチャフォーマットがありませんでした"},
                   {50, "マスク描画用アルファチャンネルバッファで使用できるテクスチャフォーマットがありませんでした"}};
  for (const int selector : {1, 2}) {
    ASSERT_NO_FATAL_FAILURE(renderer_sheet::StartLibrary(selector));
    for (const auto& refusal : kRefusals) {
      SCOPED_TRACE(::testing::Message() << "selector " << selector << ", kind " << refusal.kind);
      D3DFORMAT& direct3D9 = Graphics_D3D9_TextureFormatTable[refusal.kind];
      DXGI_FORMAT& direct3D11 = Graphics_D3D11_TextureFormatTable[refusal.kind];
      const D3DFORMAT kept9 = direct3D9;
      const DXGI_FORMAT kept11 = direct3D11;
      direct3D9 = D3DFMT_UNKNOWN;
      direct3D11 = DXGI_FORMAT_UNKNOWN;
      const size_t from = test_support::ReadLog().size();
      EXPECT_EQ(SetupMaskScreen(), -1);
      EXPECT_NE(test_support::ReadLog().find(refusal.line, from), std::string::npos);
      EXPECT_EQ(Mask_IsInEffect(), 0);
      direct3D9 = kept9;
      direct3D11 = kept11;
    }
    // With the formats back the mask screen is made.
    EXPECT_EQ(SetupMaskScreen(), 0);
    ReleaseMaskScreen();
    Library_Terminate();
  }
}

}  // namespace
