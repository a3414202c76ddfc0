// The choice of the model shaders on Direct3D 11 against the index rules
// of the model tables, for materials and draw states of uneven values, and
// the set-up with the library's model pack: lists whose shaders the pack
// lacks are skipped with their line in the log.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "Core/Memory.h"

#include "Direct3D11/GraphicsD3D11StateCache.h"
#include "Direct3D11/ModelD3D11Shaders.h"
#include "Graphics/GraphicsDrawState.h"
#include "Graphics/GraphicsLight.h"
#include "Model/Model.h"
#include "Support/D3D11LibrarySupport.h"
#include "Support/TestSupport.h"
#include "Windows/LibraryWin.h"

namespace {

class ModelD3D11Shaders : public d3d11_library_test::Direct3D11LibraryTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(Direct3D11LibraryTest::SetUp());
    savedState_ = Graphics_DrawState;
    savedLights_ = Graphics_LightState;
    material_.base = &materialBase_;
    material_.secondTexture = material_.sphereMapTexture = -1;
    mesh_.material = &material_;
  }
  void TearDown() override {
    Graphics_DrawState = savedState_;
    Graphics_LightState = savedLights_;
    MV1_State.passMode = 0;
    Direct3D11LibraryTest::TearDown();
  }
  // Device lights 0 .. of these types (1 point, 2 spot, 3 directional).
  void Lights(const std::vector<int>& types) {
    int i = 0;
    for (int type : types) {
      lights_[i].desc.type = type;
      Graphics_LightState.enabled[i] = &lights_[i];
      ++i;
    }
    Graphics_LightState.enabledCount = i;
  }

  ModelMaterialBase materialBase_{};
  ModelMaterial material_{};
  ModelMesh mesh_{};
  GraphicsLight lights_[6]{};

 private:
  GraphicsDrawState savedState_;
  GraphicsLightState savedLights_;
};

TEST_F(ModelD3D11Shaders, GroupsFillThePack) {
  int total = 0;
  for (int size : MV1_D3D11_ShaderGroupSizes) total += size;
  EXPECT_EQ(total, 2476);
}

// The set-up holds one copy of each distinct entry of the pack and nothing
// more: what it keeps allocated is the sum of the distinct entries' sizes.
TEST_F(ModelD3D11Shaders, ThePackIsHeldOnceForEachDistinctEntry) {
  size_t distinctBytes = 0, unpackedBytes = 0;
  {
    std::vector<D3D11ShaderCode> records(D3D11ModelPackCount);
    void* block = Graphics_D3D11_UnpackShaderPack(Graphics_D3D11_ModelPackText, records.data(), D3D11ModelPackCount);
    ASSERT_NE(block, nullptr);
    std::set<std::string> distinct;
    for (const D3D11ShaderCode& entry : records) {
      if (!entry.code) continue;
      unpackedBytes += entry.size;
      if (distinct.emplace(reinterpret_cast<const char*>(entry.code), entry.size).second) distinctBytes += entry.size;
    }
    Memory_Free(block);
  }
  // The pack repeats entries; else there is nothing to tell.
  ASSERT_LT(distinctBytes, unpackedBytes);
  Graphics_D3D11_ShaderCode_ReleaseModel();
  const size_t before = Memory_GetAllocTotalSize();
  ASSERT_EQ(Graphics_D3D11_ShaderCode_SetupModel(), 1);
  EXPECT_EQ(Memory_GetAllocTotalSize() - before, distinctBytes);
  // Set up again: nothing more.
  ASSERT_EQ(Graphics_D3D11_ShaderCode_SetupModel(), 1);
  EXPECT_EQ(Memory_GetAllocTotalSize() - before, distinctBytes);
}

TEST_F(ModelD3D11Shaders, ChoiceFollowsTheTableRules) {
  struct Case {
    const char* what;
    int kind, normalMap, vertexType, outline, lightingOff, fog, shadows, alphaFunction, second, diffuseBlend;
    std::initializer_list<int> lights;
    int passMode;
    bool perPixelAvailable;
    ModelShaderChoice expected;
    int specialPass = 0;
  };
  const Case cases[] = {
      // (k 2 x 2 + b 1) x 4 + f 3; pixel l 2 x 2 + c 1.
      {"unlit", 0, 1, 2, 0, 1, 3, 0, 7, 1, 0, {}, 0, true, {ModelShader_UnlitVertex, 23, ModelShader_UnlitPixel, 5, false}},
      {"unlit toon 1", 1, 0, 0, 0, 1, 0, 0, 5, -1, 2, {}, 0, true, {ModelShader_UnlitVertex, 0, ModelShader_UnlitPixel, 12, false}},
      {"unlit toon 2", 2, 0, 1, 0, 1, 1, 0, 4, -1, 0, {}, 0, true, {ModelShader_UnlitVertex, 9, ModelShader_UnlitPixel, 15, false}},
      // Lights directional, spot, point: combination 14 of three kinds, 6 simplified.
      {"per vertex", 0, 0, 1, 0, 0, 0, 0, 5, -1, 0, {3, 2, 1}, 0, true,
       {ModelShader_PerVertexVertex, 174, ModelShader_PerVertexPixel, 12, false}},
      // Shadow 1, fog 2, a second texture of blend 1, two directional lights
      // (combination 16, simplified 7).
      {"per vertex shadowed", 0, 1, 0, 0, 0, 2, 1, 5, 0, 0, {3, 3}, 0, true,
       {ModelShader_PerVertexVertex, ((((1 * 3 + 0) * 2 + 1) * 4 + 2) * 20 + 16),
        ModelShader_PerVertexPixel, ((((1 * 5 + 2) * 2 + 1) * 10 + 7) * 2 + 0), false}},
      {"four lights", 0, 0, 1, 0, 0, 0, 0, 5, -1, 0, {3, 3, 2, 1}, 0, true,
       {ModelShader_PerPixelVertex, 8, ModelShader_PerPixelPixel, 6, true}},
      // The first three lights: combination 18, simplified 8.
      {"four lights, no per-pixel shaders", 0, 0, 1, 0, 0, 0, 0, 5, -1, 0, {3, 3, 2, 1}, 0, false,
       {ModelShader_PerVertexVertex, 8 * 20 + 18, ModelShader_PerVertexPixel, 8 * 2, false}},
      {"toon 2 per vertex", 2, 0, 0, 0, 0, 0, 0, 5, -1, 0, {1}, 0, true,
       {ModelShader_PerVertexVertex, 1, ModelShader_PerVertexToon2Pixel, 1 * 2, false}},
      {"outline", 1, 1, 1, 1, 0, 1, 1, 3, -1, 0, {3}, 0, true,
       {ModelShader_OutlineVertex, (1 * 2 + 1) * 4 + 1, ModelShader_UnlitPixel, 1, false}},
      {"kind 5", 5, 0, 2, 0, 0, 3, 0, 2, -1, 0, {3}, 0, true,
       {ModelShader_UnlitVertex, (2 * 2 + 0) * 4, ModelShader_KindPixel, 11, false}},
      {"pass mode 1", 0, 1, 2, 0, 0, 3, 1, 5, -1, 0, {3}, 1, true,
       {ModelShader_PerPixelVertex, (2 * 2 + 1) * 4, ModelShader_PassModePixelBump, 0, true}},
      // The special pass: k 2 x 2 + b 1, whatever the lights, fog and shadows.
      {"special pass", 0, 1, 2, 0, 0, 3, 1, 7, 0, 0, {3, 2}, 0, true,
       {ModelShader_SpecialPassVertex, 5, ModelShader_SpecialPassPixel, 1, false}, 1},
      {"special pass, toon 1", 1, 0, 1, 0, 1, 0, 0, 5, -1, 2, {}, 0, true,
       {ModelShader_SpecialPassVertex, 2, ModelShader_SpecialPassPixel, MV1_D3D11_SpecialToon1Start + 2, false}, 1},
      {"special pass, toon 2", 2, 0, 0, 0, 0, 0, 0, 2, -1, 0, {1}, 0, true,
       {ModelShader_SpecialPassVertex, 0, ModelShader_SpecialPassPixel, MV1_D3D11_SpecialToon2Start + 1, false}, 1},
      {"special pass over kind 6", 6, 0, 0, 0, 0, 0, 0, 5, -1, 0, {3}, 0, true,
       {ModelShader_SpecialPassVertex, 0, ModelShader_SpecialPassPixel, 0, false}, 1},
      {"special outline", 1, 1, 1, 1, 0, 2, 0, 2, -1, 0, {3}, 0, true,
       {ModelShader_SpecialOutlineVertex, 3, ModelShader_SpecialPassPixel, 1, false}, 1},
      {"pass mode 1 over the special pass", 0, 0, 0, 0, 0, 0, 0, 5, -1, 0, {3}, 1, true,
       {ModelShader_PerPixelVertex, 0, ModelShader_PassModePixelFlat, 0, true}, 1},
  };
  for (const Case& c : cases) {
    materialBase_.kind = c.kind;
    materialBase_.useNormalMap = c.normalMap;
    material_.alphaTest = 1;
    material_.alphaFunction = c.alphaFunction;
    material_.secondTexture = c.second;
    material_.secondTextureBlend = 1;
    material_.toonDiffuseBlend = c.diffuseBlend;
    Graphics_DrawState.lightingOff = c.lightingOff;
    Graphics_DrawState.fogEnable = c.fog != 0;
    Graphics_DrawState.fogMode = c.fog;
    Graphics_DrawState.shadowMapCount = c.shadows;
    Lights(c.lights);
    MV1_State.passMode = c.passMode;
    Graphics_DrawState.specialPass = c.specialPass;
    const ModelShaderChoice got = MV1_D3D11_ChooseShaders(mesh_, c.vertexType, c.outline, c.perPixelAvailable);
    EXPECT_EQ(got.vertexGroup, c.expected.vertexGroup) << c.what;
    EXPECT_EQ(got.vertex, c.expected.vertex) << c.what;
    EXPECT_EQ(got.pixelGroup, c.expected.pixelGroup) << c.what;
    EXPECT_EQ(got.pixel, c.expected.pixel) << c.what;
    EXPECT_EQ(got.perPixel, c.expected.perPixel) << c.what;
  }
}

TEST_F(ModelD3D11Shaders, MissingShadersSkipTheListWithItsLine) {
  // Lit meshes have their shaders, per vertex and per pixel, with and
  // without shadow maps.
  for (auto lights : {std::initializer_list<int>{3, 2, 1}, std::initializer_list<int>{3, 3, 3, 3}}) {
    Graphics_DrawState.lightingOff = 0;
    Lights(lights);
    for (int shadows : {0, 1}) {
      Graphics_DrawState.shadowMapCount = shadows;
      EXPECT_EQ(MV1_D3D11_ShaderSetup(mesh_, 0, 0), 1) << shadows;
    }
  }
  Graphics_DrawState.shadowMapCount = 0;
  // The kinds past the two toon kinds, the alternative pass and the special
  // pass (its outline too) have no shaders of their own: the set-up fails
  // with the one line of the shader it cannot make, per pixel (その１) in
  // the alternative pass, else per vertex (その２).
  constexpr const char* kVertex = "MV1_D3D11_ShaderSetup で頂点シェーダーの作成に失敗しました";
  constexpr const char* kPixel = "MV1_D3D11_ShaderSetup でピクセルシェーダーの作成に失敗しました";
  struct Case {
    const char* what;
    int kind, normalMap, outline, passMode, specialPass;
    const char* line;
    const char* pass;
  };
  const Case cases[] = {
      {"kind 3", 3, 0, 0, 0, 0, kPixel, "その２"},         {"kind 8", 8, 1, 0, 0, 0, kPixel, "その２"},
      {"pass mode 1", 0, 0, 0, 1, 0, kPixel, "その１"},    {"pass mode 1, normal map", 2, 1, 0, 1, 0, kPixel, "その１"},
      {"special pass", 0, 0, 0, 0, 1, kVertex, "その２"},  {"special pass, toon 1", 1, 1, 0, 0, 1, kVertex, "その２"},
      {"special pass, toon 2", 2, 0, 0, 0, 1, kVertex, "その２"}, {"special outline", 1, 0, 1, 0, 1, kVertex, "その２"},
  };
  for (int lit = 0; lit < 2; ++lit)
    for (const Case& c : cases) {
      Graphics_DrawState.lightingOff = !lit;
      Lights(lit ? std::vector<int>{3} : std::vector<int>{});
      materialBase_.kind = c.kind;
      materialBase_.useNormalMap = c.normalMap;
      MV1_State.passMode = c.passMode;
      Graphics_DrawState.specialPass = c.specialPass;
      const size_t from = test_support::ReadLog().size();
      EXPECT_EQ(MV1_D3D11_ShaderSetup(mesh_, 0, c.outline), 0) << c.what;
      const std::string log = test_support::ReadLog().substr(from);
      EXPECT_NE(log.find(std::string(c.line) + " " + c.pass), std::string::npos) << c.what << " lit " << lit;
      // The one line: the set-up stops at the first shader it cannot make.
      EXPECT_EQ(log.find("MV1_D3D11_ShaderSetup"), log.rfind("MV1_D3D11_ShaderSetup")) << log;
    }
  materialBase_.kind = materialBase_.useNormalMap = 0;
  MV1_State.passMode = Graphics_DrawState.specialPass = 0;
  // Unlit meshes of every skin kind have their shaders and layouts.
  Graphics_DrawState.lightingOff = 1;
  for (int type : {0, 1, 2}) {
    EXPECT_EQ(MV1_D3D11_ShaderSetup(mesh_, type, 0), 1) << type;
    EXPECT_NE(Graphics_D3D11_StateCache.inputLayout, nullptr);
    EXPECT_EQ(MV1_D3D11_ShaderSetup(mesh_, type, 1), 1) << type;
  }
  EXPECT_EQ(Graphics_D3D11_InputLayout_Model_Create(1, 2), 0);
}

TEST_F(ModelD3D11Shaders, EveryVariantIsMade) {
  // Every material kind with its texture and ramp variants, unlit and under
  // every combination of up to three lights and four to six lights, with
  // every fog mode, skin and bump kind and alpha test, with and without
  // shadow maps, in both passes: the pack holds the shaders and the device
  // takes them.
  struct Variant {
    int kind, second, diffuseBlend, specularBlend, sphereMode;
  };
  std::vector<Variant> variants;
  for (int second = -1; second < 4; ++second) variants.push_back({0, second, 0, 0, 0});
  for (int diffuse : {0, 2})
    for (int specular : {0, 1}) variants.push_back({1, -1, diffuse, specular, 0});
  for (int sphere : {0, 1, 2}) variants.push_back({2, -1, 0, 0, sphere});
  std::vector<std::vector<int>> lightSets = {{}, {3, 3, 3, 3}, {3, 2, 2, 1, 1}, {1, 1, 1, 1, 1, 1}};
  for (int a = 0; a < 4; ++a)
    for (int b = 0; b <= a; ++b)
      for (int c = 0; c <= b; ++c) {
        std::vector<int> set;
        for (int type : {a, b, c})
          if (type) set.push_back(type);
        if (!set.empty()) lightSets.push_back(set);
      }
  int failed = 0;
  for (const Variant& v : variants) {
    materialBase_.kind = v.kind;
    material_.secondTexture = v.second < 0 ? -1 : 1;
    material_.secondTextureBlend = v.second;
    material_.toonDiffuseBlend = v.diffuseBlend;
    material_.toonSpecularBlend = v.specularBlend;
    material_.sphereMapTexture = v.sphereMode ? 0 : -1;
    material_.sphereMode = v.sphereMode;
    for (int lit = 0; lit < 2; ++lit)
      for (const std::vector<int>& lights : lightSets) {
        if (!lit && !lights.empty()) continue;
        Graphics_DrawState.lightingOff = !lit;
        Lights(lights);
        for (int fog = 0; fog < 4; ++fog)
          for (int bump = 0; bump < 2; ++bump)
            for (int skin = 0; skin < 3; ++skin)
              for (int alpha : {5, 2})
                for (int outline = 0; outline < 2; ++outline)
                  for (int shadows = 0; shadows < 2; ++shadows) {
                    Graphics_DrawState.shadowMapCount = shadows;
                    Graphics_DrawState.fogEnable = fog != 0;
                    Graphics_DrawState.fogMode = fog;
                    materialBase_.useNormalMap = bump;
                    material_.alphaTest = 1;
                    material_.alphaFunction = alpha;
                    if (MV1_D3D11_ShaderSetup(mesh_, skin, outline) != 1 && ++failed < 10)
                      ADD_FAILURE() << "kind " << v.kind << " second " << v.second << " lights " << lights.size()
                                    << " lit " << lit << " fog " << fog << " bump " << bump << " skin " << skin
                                    << " alpha " << alpha << " outline " << outline << " shadows " << shadows;
                  }
      }
  }
  Graphics_DrawState.shadowMapCount = 0;
  EXPECT_EQ(failed, 0);
}

}  // namespace
