// The player's library started with a damaged built-in shader pack (this
// test links a copy whose textured pixel shader 9 is no shader): the
// Direct3D 11 start fails with the shader's number, gives every object and
// both system libraries back, and the library draws on Direct3D 9 instead.
#include <gtest/gtest.h>

#include <string>

#include "Core/Log.h"
#include "Direct3D11/GraphicsD3D11Device.h"
#include "Graphics/GraphicsCreate.h"
#include "Graphics/GraphicsDispatch.h"
#include "Graphics/GraphicsShape.h"
#include "Support/D3D11LibrarySupport.h"
#include "Support/TestSupport.h"

using test_support::ReadLog;

namespace {

TEST(D3D11BrokenPack, StartFailsCleanlyAndTheLibraryDrawsOnDirect3D9) {
  Log_AddUTF16(L"Broken pack test\n");
  const size_t from = ReadLog().size();
  d3d11_library_test::PrepareLibrary(true);
  ASSERT_EQ(Library_Initialize(), 0) << ReadLog();
  EXPECT_EQ(Graphics_GetBackendSelector(), 1);
  EXPECT_EQ(Graphics_D3D11_Objects.device, nullptr);

  // Drawing goes on as usual.
  const int target = CreateDrawableGraph(16, 16, 0);
  ASSERT_GE(target, 0);
  ASSERT_EQ(SetActiveDrawScreen(target), 0);
  EXPECT_EQ(DrawCircleShape(8, 8, 4, 0xFFFFFF, 1, 1), 0);
  const std::vector<uint32_t> pixels = d3d11_library_test::ReadDrawScreen(16, 16);
  ASSERT_EQ(pixels.size(), 256u);
  EXPECT_EQ(pixels[8 * 16 + 8], 0xFFFFFFu);
  EXPECT_EQ(pixels[0], 0u);
  Library_Terminate();

  const std::string log = ReadLog().substr(from);
  const char* steps[] = {
      "d3d11.dll の読み込み.... 成功", "シェーダーコード関係の初期化.... ",
      "固定機能パイプライン互換のピクセルシェーダーオブジェクト( テクスチャあり ) No.9 の作成に失敗しました"};
  size_t at = 0;
  for (const char* line : steps) {
    const size_t found = log.find(line, at);
    ASSERT_NE(found, std::string::npos) << line << "\n" << log;
    at = found;
  }
  // Then the whole shutdown.
  for (const char* line : {"Direct3D11 のオブジェクト合計数 : 0", "d3d11.dll の解放 1", "dxgi.dll の解放 1"})
    EXPECT_NE(log.find(line, at), std::string::npos) << line << "\n" << log;
  // Nothing of the device's later steps ran.
  EXPECT_EQ(log.find("各種シェーダー用定数バッファの作成"), std::string::npos);
}

}  // namespace
