// The device objects of handles besides plain graphs, on the real Direct3D 11
// device under Wine with the library started: user shaders from byte code,
// vertex and index buffers, shadow maps, the full-brightness volume, movie
// graphs and block-compressed graphs; each made again by a screen-mode change
// that re-creates the device.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "Core/ASyncLoad.h"
#include "Core/Handle.h"
#include "Core/Memory.h"
#include "Direct3D11/GraphicsD3D11Brightness.h"
#include "Direct3D11/GraphicsD3D11Dxbc.h"
#include "Direct3D11/GraphicsD3D11HandleObjects.h"
#include "Direct3D11/GraphicsD3D11Shape.h"
#include "Direct3D11/GraphicsD3D11StateCache.h"
#include "Direct3D11/GraphicsD3D11Texture.h"
#include "Graphics/Graphics.h"
#include "Graphics/GraphicsCapture.h"
#include "Graphics/GraphicsCreate.h"
#include "Graphics/GraphicsDeviceHandles.h"
#include "Graphics/GraphicsDispatch.h"
#include "Graphics/GraphicsDraw.h"
#include "Graphics/GraphicsDrawState.h"
#include "Graphics/GraphicsHandle.h"
#include "Graphics/GraphicsLoad.h"
#include "Graphics/GraphicsShader.h"
#include "Graphics/GraphicsShape.h"
#include "Image/BaseImage.h"
#include "Support/BufferHandleSupport.h"
#include "Support/D3D11LibrarySupport.h"
#include "Support/D3D11TestSupport.h"
#include "Support/OggMovieFixture.h"
#include "Support/ShaderCompile.h"
#include "Support/ShadowMapSupport.h"
#include "Support/TestSupport.h"
#include "Windows/LibraryWin.h"

using test_support::ReadLog;

namespace {

constexpr int kWidth = 64, kHeight = 48;

class D3D11HandleObjects : public d3d11_library_test::Direct3D11LibraryTest {
 protected:
  // A screen-mode change that re-creates the device and every handle's objects.
  static void ChangeMode() { ASSERT_EQ(Graphics_Hardware_RestoreGraphSystem_Platform(1, 320, 240, 32, 60), 0); }
};

bool Logged(size_t from, const char* text) { return ReadLog().find(text, from) != std::string::npos; }

// Four pixels copied through the library's stretch blit with `shader` (null:
// the plain copy), as they land in a 2 x 2 target; empty when the blit fails.
std::vector<uint32_t> Blit2x2(const uint32_t in[4], ID3D11PixelShader* shader) {
  d3d11_test::Texture source = d3d11_test::MakeTexture(2, 2, in, false);
  d3d11_test::Texture target = d3d11_test::MakeTexture(2, 2, nullptr, true);
  std::vector<uint32_t> out;
  if (Graphics_D3D11_ShaderStretchBlt({source.texture, source.view, nullptr}, target.texture, target.target, nullptr,
                                      0, 0, nullptr, shader, nullptr, nullptr, nullptr, 0) == 0)
    out = d3d11_test::ReadPixels(target);
  d3d11_test::Release(source);
  d3d11_test::Release(target);
  return out;
}

// Code the device refuses gives -1, the kind's line, and no handle left.
TEST_F(D3D11HandleObjects, RefusedByteCodeLogsItsKind) {
  const uint8_t garbage[64] = {'D', 'X', 'B', 'C', 1, 2, 3};
  struct Case {
    int kind;
    const char* line;
  };
  for (const Case& c : {Case{0, "頂点シェーダーの作成に失敗しました"}, Case{1, "ピクセルシェーダーの作成に失敗しました"},
                        Case{2, "ジオメトリシェーダーの作成に失敗しました"}}) {
    SCOPED_TRACE(c.kind);
    const size_t from = ReadLog().size();
    EXPECT_EQ(Graphics_Shader_CreateHandle(c.kind, garbage, sizeof garbage, 0), -1);
    EXPECT_TRUE(Logged(from, c.line)) << ReadLog().substr(from);
  }
  EXPECT_EQ(Graphics_Shader_CreateHandle(3, garbage, sizeof garbage, 0), -1);
  const size_t from = ReadLog().size();
  EXPECT_EQ(LoadGeometryShaderFromMem(garbage, sizeof garbage), -1);
  EXPECT_TRUE(Logged(from, "ジオメトリシェーダーの作成に失敗しました"));
  EXPECT_EQ(Handle_State.managers[HandleType_Shader].count, 0);
  EXPECT_EQ(Graphics_D3D11_ObjectCounters.GeometryShader, 0);
}

// A user pixel shader compiled from HLSL, made from memory on a load thread
// (the caller's code may go at once), chosen as the user's pixel shader and
// drawn over a graph's picture: every pixel follows its rule.
TEST_F(D3D11HandleObjects, AUserPixelShaderDrawsByItsRule) {
  std::string errors;
  std::vector<uint8_t> code = shader_compile::Compile(
      "Texture2D t : register(t0); SamplerState s : register(s0);\n"
      "struct PassIn { float4 position : SV_POSITION; float2 uv0 : TEXCOORD0; float2 uv1 : TEXCOORD1; };\n"
      "float4 main(PassIn i) : SV_Target0 { float4 c = t.Sample(s, i.uv0); return float4(1.0 - c.r, c.b, c.g, 1.0); }\n",
      "main", "ps_4_0", &errors);
  ASSERT_FALSE(code.empty()) << errors;
  ASyncLoad_SetUseFlag(1);
  const int shader = Graphics_Shader_LoadFromMem(code.data(), static_cast<int>(code.size()));
  ASyncLoad_SetUseFlag(0);
  ASSERT_GE(shader, 0);
  std::fill(code.begin(), code.end(), uint8_t{0});
  ASSERT_EQ(SetUserPixelShader(shader), 0);
  const ShaderHandleEntry* entry = Graphics_Shader_GetEntry(Graphics_DrawState.userPixelShader, 0);
  ASSERT_NE(entry, nullptr);
  ASSERT_NE(entry->backendShader, nullptr);
  const uint32_t in[4] = {0xFF102030u, 0x80405060u, 0xFF708090u, 0xFFA0B0C0u};
  const std::vector<uint32_t> out = Blit2x2(in, static_cast<ID3D11PixelShader*>(entry->backendShader));
  ASSERT_EQ(out.size(), 4u);
  for (int i = 0; i < 4; ++i) {
    const uint32_t r = in[i] >> 16 & 0xFF, g = in[i] >> 8 & 0xFF, b = in[i] & 0xFF;
    EXPECT_EQ(out[i], 0xFF000000u | (255 - r) << 16 | b << 8 | g) << i;
  }

  // Code the device refuses on the load thread: the handle goes then.
  const uint8_t garbage[64] = {'D', 'X', 'B', 'C', 1, 2, 3};
  ASyncLoad_SetUseFlag(1);
  const int refused = Graphics_Shader_LoadFromMem(garbage, sizeof garbage);
  ASyncLoad_SetUseFlag(0);
  ASSERT_GE(refused, 0);
  EXPECT_EQ(SetUserPixelShader(refused), -1);
  EXPECT_EQ(Graphics_Shader_GetEntry(refused, 0), nullptr);
  EXPECT_EQ(Graphics_DrawState.userPixelShader, shader);
}

// What the user may choose: shaders of the right kind, texture slots 0-15,
// extra render targets on the device; a deleted shader leaves the choice.
TEST_F(D3D11HandleObjects, UserShaderTextureAndRenderTargetChoices) {
  const std::vector<uint8_t> vertexCode =
      shader_compile::Compile("float4 main(float4 p : POSITION) : SV_POSITION { return p; }", "main", "vs_4_0");
  ASSERT_FALSE(vertexCode.empty());
  const int vertex = Graphics_Shader_CreateHandle(0, vertexCode.data(), static_cast<int>(vertexCode.size()), 0);
  ASSERT_GE(vertex, 0);
  EXPECT_EQ(SetUserPixelShader(vertex), -1);
  EXPECT_EQ(Graphics_DrawState.userPixelShader, 0);
  ASSERT_EQ(SetUserVertexShader(vertex), 0);
  EXPECT_EQ(Graphics_DrawState.userVertexShader, vertex);
  EXPECT_EQ(SetUserVertexShader(-3), 0);
  EXPECT_EQ(Graphics_DrawState.userVertexShader, 0);
  ASSERT_EQ(SetUserVertexShader(vertex), 0);
  ASSERT_EQ(Handle_Delete(vertex), 0);
  EXPECT_EQ(Graphics_DrawState.userVertexShader, 0);
  EXPECT_EQ(SetUserVertexShader(vertex), -1);

  const int graph = CreateDrawableGraph(kWidth, kHeight, 0);
  ASSERT_GE(graph, 0);
  EXPECT_EQ(SetUserTextureSlot(16, graph), -1);
  EXPECT_EQ(SetUserTextureSlot(-1, graph), -1);
  ASSERT_EQ(SetUserTextureSlot(3, graph), 0);
  EXPECT_EQ(Graphics_DrawState.userTextures[3], graph);
  EXPECT_EQ(SetUserTextureSlot(3, vertex), -1);
  ASSERT_EQ(SetUserTextureSlot(3, -1), 0);
  EXPECT_EQ(Graphics_DrawState.userTextures[3], 0);

  // Render target 0 is the draw screen; a second target of its size joins it.
  const int second = CreateDrawableGraph(kWidth, kHeight, 0);
  ASSERT_GE(second, 0);
  ASSERT_EQ(SetShaderRenderTarget(0, graph, 0, 0), 0);
  EXPECT_EQ(GetActiveDrawScreen(), graph);
  GraphicsRect area{};
  GetDrawAreaRect(&area);
  EXPECT_EQ(area.right, kWidth);
  EXPECT_EQ(area.bottom, kHeight);
  ASSERT_EQ(SetShaderRenderTarget(1, second, 0, 0), 0);
  EXPECT_EQ(Graphics_DrawState.renderTargets[1], second);
  ASSERT_EQ(SetShaderRenderTarget(1, -1, 0, 0), 0);
  EXPECT_EQ(Graphics_DrawState.renderTargets[1], -1);
  EXPECT_EQ(SetShaderRenderTarget(8, second, 0, 0), -1);
  EXPECT_EQ(Graphics_ApplyDepthBuffer(), 0);
  ASSERT_EQ(SetActiveDrawScreen(-2), 0);

  // A user constant buffer's entry holds the room its device buffer takes.
  const int constants = Handle_Create(HandleType_ShaderConstantBuffer, 0, -1);
  ASSERT_GE(constants, 0);
  auto* buffer = Handle_GetEntry<ShaderConstantBufferEntry>(constants);
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(buffer->data, static_cast<void*>(buffer->room));
  EXPECT_EQ(Handle_Delete(constants), 0);
}

// Our own geometry shader, assembled from its shader-model-4 tokens (the
// platform's compiler here has no geometry stage): each triangle's three
// positions handed on as a strip.
std::vector<uint8_t> PassPositionGeometryShader() {
  // The one element SV_POSITION (system value 1, float) in register 0, its name behind it.
  const auto signature = [](uint32_t readWrite) {
    std::vector<uint32_t> words = {1, 8, 32, 0, 1, 3, 0, 0x0Fu | readWrite << 8};
    const char name[12] = "SV_POSITION";
    uint32_t packed[3];
    std::memcpy(packed, name, sizeof packed);
    words.insert(words.end(), packed, packed + 3);
    return words;
  };
  constexpr uint32_t kInputs = 0x002010F2;    // v[][] .xyzw, two immediate indices
  constexpr uint32_t kOutput = 0x001020F2;    // o[] .xyzw
  constexpr uint32_t kVertex = 0x00201E46;    // v[][] .xyzw as a source
  const auto op = [](uint32_t opcode, uint32_t length, uint32_t control = 0) {
    return opcode | control << 11 | length << 24;
  };
  std::vector<uint32_t> code = {0x00020040, 0,                       // gs_4_0, length below
                                op(97, 5), kInputs, 3, 0, 1,          // dcl_input_siv v[3][0], position
                                op(93, 1, 3),                         // dcl_inputprimitive triangle
                                op(92, 1, 5),                         // dcl_outputtopology trianglestrip
                                op(103, 4), kOutput, 0, 1,            // dcl_output_siv o0, position
                                op(94, 2), 3};                        // dcl_maxout 3
  for (uint32_t i = 0; i < 3; ++i) {
    const uint32_t move[] = {op(54, 6), kOutput, 0, kVertex, i, 0, op(19, 1)};  // mov o0, v[i][0]; emit
    code.insert(code.end(), std::begin(move), std::end(move));
  }
  code.push_back(op(62, 1));  // ret
  code[1] = static_cast<uint32_t>(code.size());
  const std::vector<uint32_t> in = signature(0x0F), out = signature(0);
  const D3D11DxbcChunk chunks[] = {{{'I', 'S', 'G', 'N'}, in.data(), static_cast<uint32_t>(in.size() * 4)},
                                   {{'O', 'S', 'G', 'N'}, out.data(), static_cast<uint32_t>(out.size() * 4)},
                                   {{'S', 'H', 'D', 'R'}, code.data(), static_cast<uint32_t>(code.size() * 4)}};
  std::vector<uint8_t> container(4096);
  container.resize(Graphics_D3D11_DxbcAssemble(chunks, 3, container.data(), container.size()));
  return container;
}

// A geometry shader from memory: its object counted, bound as the geometry
// stage only, made again from its code by a mode change, unbound when it
// goes, and gone at exit, where its count is kept out of the log.
TEST_F(D3D11HandleObjects, GeometryShadersComeBackFromTheirCodeAndGoAtExit) {
  const std::vector<uint8_t> code = PassPositionGeometryShader();
  ASSERT_TRUE(Graphics_D3D11_DxbcIsValid(code.data(), code.size()));
  const int before = Graphics_D3D11_ObjectCounters.GeometryShader;
  const int geometry = LoadGeometryShaderFromMem(code.data(), static_cast<int>(code.size()));
  ASSERT_GE(geometry, 0);
  ShaderHandleEntry* entry = Graphics_Shader_GetEntry(geometry, 0);
  EXPECT_EQ(entry->kind, 2);
  ASSERT_NE(entry->backendShader, nullptr);
  EXPECT_EQ(Graphics_D3D11_ObjectCounters.GeometryShader, before + 1);
  EXPECT_EQ(Graphics_D3D11_StateCache_SetPixelShaderHandle(geometry), -1);
  EXPECT_EQ(Graphics_D3D11_StateCache_SetVertexShaderHandle(geometry), -1);
  ASSERT_EQ(Graphics_D3D11_StateCache_SetGeometryShaderHandle(geometry), 0);
  EXPECT_EQ(Graphics_D3D11_StateCache.geometryShader, entry->backendShader);
  // The library's own copies leave it out, and put it back after.
  const uint32_t in[4] = {0xFF102030u, 0xFF405060u, 0xFF708090u, 0xFFA0B0C0u};
  EXPECT_EQ(Blit2x2(in, nullptr), std::vector<uint32_t>(in, in + 4));
  ID3D11GeometryShader* bound = nullptr;
  Graphics_D3D11_Objects.context->GSGetShader(&bound, nullptr, nullptr);
  EXPECT_EQ(static_cast<void*>(bound), entry->backendShader);
  if (bound) bound->Release();

  ChangeMode();
  entry = Graphics_Shader_GetEntry(geometry, 0);
  ASSERT_NE(entry->backendShader, nullptr);
  EXPECT_EQ(Graphics_D3D11_ObjectCounters.GeometryShader, before + 1);
  EXPECT_EQ(std::memcmp(entry->code, code.data(), code.size()), 0);
  ASSERT_EQ(Graphics_D3D11_StateCache_SetGeometryShaderHandle(geometry), 0);
  EXPECT_EQ(Handle_Delete(geometry), 0);
  EXPECT_EQ(Graphics_D3D11_StateCache.geometryShader, nullptr);
  EXPECT_EQ(Graphics_D3D11_ObjectCounters.GeometryShader, before);

  // One left loaded goes with the library.
  ASSERT_GE(LoadGeometryShaderFromMem(code.data(), static_cast<int>(code.size())), 0);
  EXPECT_EQ(Graphics_D3D11_ObjectCounters.GeometryShader, before + 1);
  const size_t from = ReadLog().size();
  Library_Terminate();
  EXPECT_EQ(Graphics_D3D11_ObjectCounters.GeometryShader, 0);
  EXPECT_NE(ReadLog().find("Direct3D11 のオブジェクト合計数 : 0", from), std::string::npos);
}

// A pixel and a vertex shader keep a copy of their code, are made again from
// it by a mode change, and the re-made pixel shader runs.
TEST_F(D3D11HandleObjects, UserShadersComeBackFromTheirCode) {
  D3D11ShaderCode invert{};
  ASSERT_EQ(Graphics_D3D11_ShaderArchive_Find("Invert.pso", &invert), 0);
  const D3D11ShaderCode vertexCode = Graphics_D3D11_ShaderCode.base[0];
  ASSERT_NE(vertexCode.code, nullptr);
  const int pixel = Graphics_Shader_CreateHandle(1, invert.code, static_cast<int>(invert.size), 0);
  const int vertex = Graphics_Shader_CreateHandle(0, vertexCode.code, static_cast<int>(vertexCode.size), 0);
  ASSERT_GE(pixel, 0);
  ASSERT_GE(vertex, 0);
  ShaderHandleEntry* entry = Graphics_Shader_GetEntry(pixel, 0);
  EXPECT_EQ(entry->kind, 1);
  ASSERT_EQ(entry->codeSize, static_cast<int>(invert.size));
  EXPECT_NE(entry->code, static_cast<const void*>(invert.code));
  EXPECT_EQ(std::memcmp(entry->code, invert.code, invert.size), 0);

  const int before = Graphics_D3D11_ObjectCounters.PixelShader;
  ChangeMode();
  auto* shader = static_cast<ID3D11PixelShader*>(Graphics_Shader_GetEntry(pixel, 0)->backendShader);
  ASSERT_NE(shader, nullptr);
  EXPECT_NE(Graphics_Shader_GetEntry(vertex, 0)->backendShader, nullptr);
  EXPECT_EQ(Graphics_D3D11_ObjectCounters.PixelShader, before);

  const uint32_t in[4] = {0xFF102030u, 0xFF000000u, 0xFFFFFFFFu, 0xFF80FF01u};
  const std::vector<uint32_t> out = Blit2x2(in, shader);
  ASSERT_EQ(out.size(), 4u);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(out[i], 0xFF000000u | ~in[i]) << i;

  // Deleting the handle takes the device object with it.
  EXPECT_EQ(Handle_Delete(pixel), 0);
  EXPECT_EQ(Graphics_D3D11_ObjectCounters.PixelShader, before - 1);
}

// Vertex and index buffers take their data into the system copy and the
// device buffer, refuse ranges past their end, and refill a re-made device
// buffer from the system copy.
TEST_F(D3D11HandleObjects, BuffersSurviveAModeChangeThroughTheirSystemCopy) {
  struct Case {
    int type, elementSize, count;
  };
  for (const Case& c : {Case{HandleType_VertexBuffer, 28, 8}, Case{HandleType_IndexBuffer, 2, 12}}) {
    SCOPED_TRACE(c.type);
    int handle = -1;
    BufferHandleEntry* entry = buffer_test::CreateEntry(c.type, c.elementSize, c.count, &handle);
    ASSERT_GE(handle, 0);
    ASSERT_NE(entry, nullptr);
    const size_t size = static_cast<size_t>(c.elementSize) * c.count;
    ASSERT_EQ(Graphics_D3D11_Buffer_Create(entry), 0);

    const buffer_test::FirstWrite write = buffer_test::WriteThreeAtTwo(c.type, c.elementSize, c.count, handle);
    ASSERT_EQ(write.result, 0);
    const std::vector<uint8_t>& data = write.data;
    const std::vector<uint8_t>& expected = write.expected;
    const uint8_t* copy = static_cast<const uint8_t*>(entry->systemCopy);
    EXPECT_EQ(std::vector<uint8_t>(copy, copy + size), expected);
    EXPECT_EQ(d3d11_test::ReadBuffer(Graphics_D3D11_BufferObject(entry)->buffer, size), expected);

    EXPECT_EQ(write.setData(c.count - 2, data.data(), 3, handle), -1);
    EXPECT_EQ(Graphics_D3D11_Buffer_SetData(&entry->header, c.count - 2, data.data(), 3), -1);
    EXPECT_EQ(d3d11_test::ReadBuffer(Graphics_D3D11_BufferObject(entry)->buffer, size), expected);

    ChangeMode();
    entry = Graphics_Buffer_GetEntry(handle, c.type, 0);
    ASSERT_NE(Graphics_D3D11_BufferObject(entry)->buffer, nullptr);
    EXPECT_EQ(d3d11_test::ReadBuffer(Graphics_D3D11_BufferObject(entry)->buffer, size), expected);
    const int buffers = Graphics_D3D11_ObjectCounters.Buffer;
    EXPECT_EQ(Handle_Delete(handle), 0);
    EXPECT_EQ(Graphics_D3D11_ObjectCounters.Buffer, buffers - 1);
  }
}

// Shadow maps: the colour format by bit count and float switch, the depth
// format to match, the draw screen on its target and depth buffer, a missing
// format refused with its line, and the textures made again by a mode change.
TEST_F(D3D11HandleObjects, ShadowMapTexturesFollowTheirBitsAndComeBack) {
  for (const shadow_map_support::ShadowMapFormatCase& c : shadow_map_support::kShadowMapFormats) {
    SCOPED_TRACE(c.kind);
    int handle;
    ShadowMapHandleEntry* entry = shadow_map_support::NewShadowMap(&handle);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->width, -1);
    EXPECT_FLOAT_EQ(entry->params[0], 0.002f);
    shadow_map_support::SetShadowMapFormat(entry, 40, 24, c.bits, c.isFloat);
    ASSERT_EQ(Graphics_D3D11_CreateShadowMapTextures(entry, 0), 0);
    EXPECT_EQ(entry->colorKind, c.kind);
    EXPECT_EQ(entry->depthIndex, c.depthIndex);
    const D3D11ShadowMapObjects& o = *Graphics_D3D11_ShadowMapObjects(entry);
    ASSERT_NE(o.texture, nullptr);
    ASSERT_NE(o.view, nullptr);
    ASSERT_NE(o.target, nullptr);
    ASSERT_NE(o.depthView, nullptr);
    D3D11_TEXTURE2D_DESC colour{}, depth{};
    ID3D11Texture2D_GetDesc(o.texture, &colour);
    ID3D11Texture2D_GetDesc(o.depthTexture, &depth);
    EXPECT_EQ(colour.Format, Graphics_D3D11_TextureFormatTable[c.kind]);
    EXPECT_EQ(depth.Format, Graphics_D3D11_TextureFormatTable[51 + c.depthIndex]);
    EXPECT_EQ(colour.Width, 40u);
    EXPECT_EQ(depth.Height, 24u);

    GraphicsDrawState& core = Graphics_DrawState;
    const int32_t screen = core.renderTargets[0];
    core.renderTargets[0] = handle;
    ASSERT_EQ(Graphics_D3D11_SetDrawScreen(handle, 0, 0, nullptr, nullptr, entry, nullptr), 0);
    EXPECT_EQ(Graphics_D3D11_StateCache.targetViews[0], o.target);
    EXPECT_EQ(Graphics_D3D11_StateCache.depthView, o.depthView);
    core.renderTargets[0] = screen;
    ASSERT_EQ(Graphics_D3D11_SetDrawScreen(screen, 0, 0, Graphics_Image_GetGraphEntry(screen, 0), nullptr, nullptr,
                                           nullptr),
              0);

    ChangeMode();
    entry = Graphics_ShadowMap_GetEntry(handle, 0);
    EXPECT_NE(Graphics_D3D11_ShadowMapObjects(entry)->texture, nullptr);
    EXPECT_NE(Graphics_D3D11_ShadowMapObjects(entry)->depthView, nullptr);
    const int textures = Graphics_D3D11_ObjectCounters.Texture2D;
    EXPECT_EQ(Handle_Delete(handle), 0);
    EXPECT_EQ(Graphics_D3D11_ObjectCounters.Texture2D, textures - 2);
  }
  int handle;
  ShadowMapHandleEntry* entry = shadow_map_support::NewShadowMap(&handle);
  shadow_map_support::SetShadowMapFormat(entry, 16, 16, 32);
  const DXGI_FORMAT kept = Graphics_D3D11_TextureFormatTable[44];
  Graphics_D3D11_TextureFormatTable[44] = DXGI_FORMAT_UNKNOWN;
  const size_t from = ReadLog().size();
  EXPECT_EQ(Graphics_D3D11_CreateShadowMapTextures(entry, 0), -1);
  Graphics_D3D11_TextureFormatTable[44] = kept;
  EXPECT_TRUE(Logged(from, "シャドウマップデータ用のフォーマットで作成できるテクスチャフォーマットがありませんでした"));
  EXPECT_EQ(Graphics_D3D11_ShadowMapObjects(entry)->texture, nullptr);
  Handle_Delete(handle);
}

// The lookup volume holds each colour brought to full brightness, red in the
// first byte, and white for inputs below 16.
TEST_F(D3D11HandleObjects, TheVolumeHoldsEveryColourAtFullBrightness) {
  ID3D11Texture3D* volume = Graphics_D3D11_MaxBrightVolume.texture;
  ASSERT_NE(volume, nullptr);
  ASSERT_NE(Graphics_D3D11_MaxBrightVolume.view, nullptr);
  D3D11_TEXTURE3D_DESC desc{};
  desc.Width = desc.Height = desc.Depth = 128;
  desc.MipLevels = 1;
  desc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
  desc.Usage = D3D11_USAGE_STAGING;
  desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
  ID3D11Texture3D* staging = nullptr;
  ASSERT_EQ(ID3D11Device_CreateTexture3D(&desc, nullptr, &staging), S_OK);
  ID3D11DeviceContext_CopyResource(staging, volume);
  D3D11_MAPPED_SUBRESOURCE mapped{};
  ASSERT_EQ(ID3D11DeviceContext_Map(staging, 0, D3D11_MAP_READ, 0, &mapped), S_OK);
  const auto texel = [&](int x, int y, int z) {
    return static_cast<const uint8_t*>(mapped.pData) + z * mapped.DepthPitch + y * mapped.RowPitch + x * 4;
  };
  struct Case {
    int x, y, z;
  };
  for (const Case& c : {Case{0, 0, 0}, Case{7, 7, 7}, Case{8, 0, 0}, Case{0, 9, 3}, Case{127, 64, 10},
                        Case{20, 100, 127}, Case{50, 50, 50}, Case{3, 4, 90}}) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y) + "," + std::to_string(c.z));
    uint8_t r = 255, g = 255, b = 255;
    if (c.x >= 8 || c.y >= 8 || c.z >= 8) Graphics_RGBToMaxBrightnessRGB(2 * c.x, 2 * c.y, 2 * c.z, &r, &g, &b);
    const uint8_t* t = texel(c.x, c.y, c.z);
    EXPECT_EQ(t[0], r);
    EXPECT_EQ(t[1], g);
    EXPECT_EQ(t[2], b);
    EXPECT_EQ(t[3], 255);
  }
  ID3D11DeviceContext_Unmap(staging, 0);
  ID3D11Texture3D_Release(staging);
}

// The centre pixel of `graph` drawn at (0, 0) of a cleared draw target.
uint32_t DrawnCentre(int target, int graph) {
  SetActiveDrawScreen(target);
  ClearDrawScreenWhole();
  DrawGraphAt(0, 0, graph, 0);
  const std::vector<uint32_t> pixels = d3d11_library_test::ReadDrawScreen(kWidth, kHeight);
  return pixels.empty() ? 0xDEADu : pixels[(kHeight / 2) * kWidth + kWidth / 2];
}

// A paused movie's graph gets new, empty textures in a mode change; the
// movie, told its surface is lost, puts its frame in again at the next draw.
TEST_F(D3D11HandleObjects, AMovieGraphShowsItsFrameAgainAfterAModeChange) {
  test_support::PutFile(L"surface.ogv", test_support::MakeTheoraMovie({{81, 90, 240}, {145, 54, 34}}));
  const int movie = LoadImageToGraphWithOptionsW(L"surface.ogv", 1, 0, 0);
  ASSERT_GE(movie, 0);
  const int target = CreateDrawableGraph(kWidth, kHeight, 0);
  ASSERT_GE(target, 0);
  const uint32_t frame = DrawnCentre(target, movie);
  EXPECT_NE(frame, 0u);
  ChangeMode();
  EXPECT_EQ(DrawnCentre(target, movie), frame);
}

// A DXT1 image in one colour: every block the same.
BASEIMAGE SolidBlocks(int width, int height, uint16_t colour565, std::vector<uint8_t>* bytes) {
  BASEIMAGE image{};
  ColorFormat_Setup(&image.Format, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, 0, 0, 0);
  image.Format.Kind = ColorFormatKindDXT1;
  image.Format.BitDepth = 4;
  image.Width = width;
  image.Height = height;
  const int blocks = ((width + 3) / 4) * ((height + 3) / 4);
  bytes->clear();
  for (int i = 0; i < blocks; ++i) {
    const uint8_t block[8] = {static_cast<uint8_t>(colour565), static_cast<uint8_t>(colour565 >> 8),
                              static_cast<uint8_t>(colour565), static_cast<uint8_t>(colour565 >> 8), 0, 0, 0, 0};
    bytes->insert(bytes->end(), block, block + 8);
  }
  image.Pixels = bytes->data();
  return image;
}

// Block data go into a block texture only as a whole: a part is refused with
// its line and leaves the texture as it was.
TEST_F(D3D11HandleObjects, BlockDataGoInOnlyAsAWholeTexture) {
  std::vector<uint8_t> redBytes, blueBytes, partBytes;
  const BASEIMAGE red = SolidBlocks(16, 16, 0xF800, &redBytes);
  const int graph = Graphics_Image_CreateGraphFromBaseImage(&red, nullptr, 1, 0);
  ASSERT_GE(graph, 0);
  const int target = CreateDrawableGraph(kWidth, kHeight, 0);
  ASSERT_GE(target, 0);
  const auto at = [&](int x, int y) {
    SetActiveDrawScreen(target);
    ClearDrawScreenWhole();
    DrawGraphAt(0, 0, graph, 0);
    return d3d11_library_test::ReadDrawScreen(kWidth, kHeight)[y * kWidth + x];
  };
  EXPECT_EQ(at(6, 6), 0xFF0000u);
  const BASEIMAGE part = SolidBlocks(4, 4, 0x001F, &partBytes);
  const size_t from = ReadLog().size();
  EXPECT_EQ(Graphics_Image_BltBaseImageToGraphAt(&part, nullptr, 4, 4, graph, 0, 0), 0);
  EXPECT_TRUE(Logged(from, "DXTフォーマットのテクスチャに標準形式のイメージを転送することはできません"))
      << ReadLog().substr(from);
  EXPECT_EQ(at(6, 6), 0xFF0000u);
  const BASEIMAGE blue = SolidBlocks(16, 16, 0x001F, &blueBytes);
  EXPECT_EQ(Graphics_Image_BltBaseImageToGraphAt(&blue, nullptr, 0, 0, graph, 0, 0), 0);
  EXPECT_EQ(at(6, 6), 0x0000FFu);
}

// A further render target of another size than the draw screen is not
// bound: -1 and a log line; one of the same size is; a graph that cannot be
// drawn into is refused and the target bound before stays.
TEST_F(D3D11HandleObjects, ARenderTargetOfAnotherSizeIsRefused) {
  const int screen = CreateDrawableGraph(kWidth, kHeight, 0);
  const int same = CreateDrawableGraph(kWidth, kHeight, 0);
  const int smaller = CreateDrawableGraph(kWidth / 2, kHeight, 0);
  const int plain = CreateBlankGraph(kWidth, kHeight, 0);
  ASSERT_GE(plain, 0);
  ASSERT_EQ(SetActiveDrawScreen(screen), 0);
  const size_t from = ReadLog().size();
  EXPECT_EQ(Graphics_D3D11_SetRenderTargetN(1, smaller, 0, 0), -1);
  EXPECT_TRUE(Logged(from, "描画先と大きさの違うレンダーターゲットは使われません"));
  EXPECT_EQ(Graphics_D3D11_SetRenderTargetN(1, same, 0, 0), 0);
  ID3D11RenderTargetView* const bound = Graphics_D3D11_StateCache.targetViews[1];
  ASSERT_NE(bound, nullptr);
  EXPECT_EQ(Graphics_D3D11_SetRenderTargetN(1, plain, 0, 0), -1);
  EXPECT_EQ(Graphics_D3D11_StateCache.targetViews[1], bound);
  // Clearing the draw screen clears the further target as well.
  ASSERT_EQ(FillGraph(same, 200, 100, 50, 255), 0);
  GraphicsDrawState& core = Graphics_DrawState;
  const GraphicsDrawState saved = core;
  core.backgroundColor[0] = 10, core.backgroundColor[1] = 20, core.backgroundColor[2] = 30;
  ASSERT_EQ(Graphics_D3D11_ClearDrawScreen(nullptr), 0);
  std::copy(saved.backgroundColor, saved.backgroundColor + 4, core.backgroundColor);
  EXPECT_EQ(Graphics_D3D11_SetRenderTargetN(1, -1, 0, 0), 0);
  EXPECT_EQ(Graphics_D3D11_StateCache.targetViews[1], nullptr);
  ASSERT_EQ(SetActiveDrawScreen(same), 0);
  for (const auto& [x, y] : {std::pair{0, 0}, std::pair{kWidth - 1, kHeight - 1}})
    EXPECT_EQ(static_cast<uint32_t>(GetDrawScreenPixel(x, y)), 0xFF0A141Eu) << x << "," << y;
}

// A deleted graph leaves every render-target slot that held it, on the
// device too; the other slots keep their targets.
TEST_F(D3D11HandleObjects, ADeletedGraphLeavesEveryRenderTargetSlot) {
  const int screen = CreateDrawableGraph(kWidth, kHeight, 0);
  const int gone = CreateDrawableGraph(kWidth, kHeight, 0);
  const int kept = CreateDrawableGraph(kWidth, kHeight, 0);
  ASSERT_GE(kept, 0);
  ASSERT_EQ(SetActiveDrawScreen(screen), 0);
  ASSERT_EQ(SetShaderRenderTarget(1, gone, 0, 0), 0);
  ASSERT_EQ(SetShaderRenderTarget(2, kept, 0, 0), 0);
  ASSERT_EQ(SetShaderRenderTarget(3, gone, 0, 0), 0);
  ASSERT_NE(Graphics_D3D11_StateCache.targetViews[3], nullptr);
  ASSERT_EQ(DeleteGraphHandle(gone), 0);
  const GraphicsDrawState& core = Graphics_DrawState;
  for (int slot : {1, 3}) {
    EXPECT_LE(core.renderTargets[slot], 0) << slot;
    EXPECT_EQ(core.renderTargetSurfaces[slot], 0) << slot;
    EXPECT_EQ(Graphics_D3D11_StateCache.targetViews[slot], nullptr) << slot;
    EXPECT_EQ(Graphics_D3D11_StateCache.targetTextures[slot], nullptr) << slot;
  }
  EXPECT_EQ(core.renderTargets[2], kept);
  EXPECT_NE(Graphics_D3D11_StateCache.targetViews[2], nullptr);
  EXPECT_EQ(GetActiveDrawScreen(), screen);
  // Drawing goes on into the targets that are left.
  EXPECT_EQ(DrawFilledRectangleShape(0, 0, 4, 4, 0xFFFFFF), 0);
  EXPECT_EQ(SetShaderRenderTarget(2, -1, 0, 0), 0);
  ASSERT_EQ(SetActiveDrawScreen(-2), 0);
}

// A screen-mode change that rebuilds the graphics leaves no model or model
// base behind: their buffers belonged to the device that went.
TEST_F(D3D11HandleObjects, AScreenModeRebuildLeavesNoModels) {
  ASSERT_EQ(Graphics_GetKeepGraphicsOnModeChange(), 0);
  const int base = Handle_Create(HandleType_ModelBase, 0, -1);
  const int model = Handle_Create(HandleType_Model, 0, -1);
  ASSERT_GE(base, 0);
  ASSERT_GE(model, 0);
  ASSERT_EQ(SetMainScreenMode(160, 120, 32, 0), 0);
  EXPECT_EQ(Handle_GetHeader(model), nullptr);
  EXPECT_EQ(Handle_GetHeader(base), nullptr);
  EXPECT_EQ(Handle_State.managers[HandleType_Model].count, 0);
  EXPECT_EQ(Handle_State.managers[HandleType_ModelBase].count, 0);
}

}  // namespace
