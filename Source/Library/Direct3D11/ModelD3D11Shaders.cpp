/*
 * Picks, creates and binds the vertex shader, pixel shader and input layout for one model triangle
 * list. MV1_D3D11_ShaderSetup drives a draw: it has the pack unpacked once, lets
 * MV1_D3D11_ChooseShaders turn material and draw state into group and index pairs, binds both
 * stages and then sets the layout. Bytecode, shader objects and layouts share the static models
 * record and are filled on demand, bytecode first because the other two are created from it.
 * Teardown is split: one routine frees the bytecode, another releases the Direct3D objects.
 */
#include "Direct3D11/ModelD3D11Shaders.h"

#include <type_traits>

#include "Core/Log.h"
#include "Core/Memory.h"
#include "Direct3D11/GraphicsD3D11Device.h"
#include "Direct3D11/GraphicsD3D11StateCache.h"
#include "Direct3D11/GraphicsD3D11Wrappers.h"
#include "Graphics/GraphicsDrawState.h"
#include "Graphics/ShaderPackEntries.h"
#include "Model/Model.h"

// The group sizes must add up to the pack's entry count, 2476, because code and objects are
// indexed by group start plus index. Changing a table dimension without the pack stops the build
// here.
static_assert(MV1_D3D11_ShaderGroupStart(ModelShader_GroupCount) == D3D11ModelPackCount);

namespace {

struct ModelShaderState {
  int32_t setUp;
  void* block;
  // Filled by the unpacking and read only once setUp is 1; code[i] and objects[i] belong to the
  // same shader.
  D3D11ShaderCode code[D3D11ModelPackCount];
  void* objects[D3D11ModelPackCount];  // vertex or pixel shader by group
  // Indexed [normal map][skin class]; null until a draw first needs that vertex format.
  ID3D11InputLayout* layouts[2][3];
};
ModelShaderState models{};

// Vertex types 1 and 2 keep their own skin digit; 0 and 3 both become 0, so the result always fits
// the radix 3 digit and the layouts array.
int SkinClass(int vertexType) { return vertexType == 1 || vertexType == 2 ? vertexType : 0; }

}  // namespace

ModelShaderChoice MV1_D3D11_ChooseShaders(const ModelMesh& mesh, int vertexType, int outline, bool perPixelAvailable) {
  const ModelMaterial& material = *mesh.material;
  const GraphicsDrawState& state = Graphics_DrawState;
  const int kind = material.base->kind;
  const int k = SkinClass(vertexType), b = material.base->useNormalMap ? 1 : 0;
  // Fog off gives digit 0 whatever the mode says; with fog on, the mode itself is the digit and
  // has to stay within 0-3, or the index runs into a neighbouring entry.
  const int s = state.shadowMapCount > 0 ? 1 : 0, f = state.fogEnable ? state.fogMode : 0;
  const int c = material.alphaTest ? Graphics_D3D11_IsGeneralAlphaTest(1, material.alphaFunction) : 0;
  // Blend types past the table's blend by the texture's alpha.
  const int blend = material.secondTextureBlend;
  const int secondBlend = blend >= 1 && blend <= 3 ? blend : 0;
  // 0 means no second texture and 1-4 are the blends shifted up by one: blend 3 gives 4, while
  // blend 7 first becomes 0 and so gives 1.
  const int l = material.secondTexture >= 0 ? secondBlend + 1 : 0;
  // The table order swaps the modes: mode 2 is digit 1 and mode 1 is digit 2. No sphere texture,
  // or another mode, is 0.
  const int sphere = material.sphereMapTexture < 0 ? 0 : material.sphereMode == 2 ? 1 : material.sphereMode == 1 ? 2 : 0;
  const int d = material.toonDiffuseBlend == 2 ? 1 : 0, u = material.toonSpecularBlend == 1 ? 1 : 0;
  ModelShaderChoice choice{};
  // The order of the branches is the priority: an outline wins over pass mode 1, that over the
  // special pass, and only what is left looks at the kind and the lighting.
  if (outline && state.specialPass) {
    choice = {ModelShader_SpecialOutlineVertex, MV1_D3D11_ShaderIndex({{k, 3}, {b, 2}}), ModelShader_SpecialPassPixel, c,
              false};
  } else if (outline) {
    choice = {ModelShader_OutlineVertex, MV1_D3D11_ShaderIndex({{k, 3}, {b, 2}, {f, 4}}), ModelShader_UnlitPixel, c, false};
  } else if (MV1_State.passMode == 1) {
    // Shadow and fog digits are fixed at 0 here, so neither changes the shader in this mode.
    choice = {ModelShader_PerPixelVertex, MV1_D3D11_ShaderIndex({{0, 2}, {k, 3}, {b, 2}, {0, 4}}),
              b ? ModelShader_PassModePixelBump : ModelShader_PassModePixelFlat, 0, true};
  } else if (state.specialPass) {
    // Toon 2 steps by four per sphere digit though alpha test uses two of them: sphere 2 with
    // alpha test gives 6 + 8 + 1 = 15, inside the group's 18.
    const int pixel = kind == 1   ? MV1_D3D11_SpecialToon1Start + d * 2 + c
                      : kind == 2 ? MV1_D3D11_SpecialToon2Start + sphere * 4 + c
                                  : c;
    choice = {ModelShader_SpecialPassVertex, MV1_D3D11_ShaderIndex({{k, 3}, {b, 2}}), ModelShader_SpecialPassPixel, pixel,
              false};
  } else if (kind >= 3) {
    choice = {ModelShader_UnlitVertex, MV1_D3D11_ShaderIndex({{k, 3}, {b, 2}, {0, 4}}), ModelShader_KindPixel, kind * 2 + c, false};
  } else if (state.lightingOff) {
    // Kinds other than 1 and 2 use entries 0-9 by second texture: l = 4 with alpha test gives 9,
    // just below the toon 1 start at 10.
    const int pixel = kind == 1 ? 10 + d * 2 + c : kind == 2 ? 14 + c : l * 2 + c;
    choice = {ModelShader_UnlitVertex, MV1_D3D11_ShaderIndex({{k, 3}, {b, 2}, {f, 4}}), ModelShader_UnlitPixel, pixel, false};
  } else {
    const D3D11LightCombination combination = Graphics_D3D11_LightCombination();
    const int three = combination.three, simplified = combination.simplified, lights = combination.count;
    // The pixel tables per lighting, with the light digit last but one.
    const auto pixelIndex = [&](int light, int lightDimension) {
      // Digits must follow the group's order in the pack. For s 0, d 1, u 0, b 1, light 3 of 6 and
      // c 0 the index grows 0, 1, 2, 5, 33, 66.
      if (kind == 1) return MV1_D3D11_ShaderIndex({{s, 2}, {d, 2}, {u, 2}, {b, 2}, {light, lightDimension}, {c, 2}});
      if (kind == 2) return MV1_D3D11_ShaderIndex({{s, 2}, {sphere, 3}, {light, lightDimension}, {c, 2}});
      return MV1_D3D11_ShaderIndex({{s, 2}, {l, 5}, {b, 2}, {light, lightDimension}, {c, 2}});
    };
    const ModelShaderGroup vertexPixel =
        kind == 1 ? ModelShader_PerVertexToon1Pixel : kind == 2 ? ModelShader_PerVertexToon2Pixel : ModelShader_PerVertexPixel;
    const ModelShaderGroup pixelPixel =
        kind == 1 ? ModelShader_PerPixelToon1Pixel : kind == 2 ? ModelShader_PerPixelToon2Pixel : ModelShader_PerPixelPixel;
    // The per-pixel light digit is the count less one, so four lights give 3. Without those
    // shaders the same lights go through the per-vertex tables, whose vertex and pixel stages take
    // different light digits, three and simplified.
    if (perPixelAvailable && lights > 3)
      choice = {ModelShader_PerPixelVertex, MV1_D3D11_ShaderIndex({{s, 2}, {k, 3}, {b, 2}, {f, 4}}), pixelPixel,
                pixelIndex(lights - 1, 6), true};
    else
      choice = {ModelShader_PerVertexVertex, MV1_D3D11_ShaderIndex({{s, 2}, {k, 3}, {b, 2}, {f, 4}, {three, 20}}), vertexPixel,
                pixelIndex(simplified, 10), false};
  }
  return choice;
}

int Graphics_D3D11_ShaderCode_SetupModel() {
  // Repeated calls cost only this test, so each user of the bytecode can call in first. A failed
  // unpack leaves setUp at 0 and the next call tries again.
  if (models.setUp) return 1;
  void* unpacked = Graphics_D3D11_UnpackShaderPack(Graphics_D3D11_ModelPackText, models.code, D3D11ModelPackCount);
  if (!unpacked) return 0;
  models.block = Graphics_KeepDistinctShaderEntries(unpacked, models.code, D3D11ModelPackCount);
  models.setUp = 1;
  return 1;
}

// Clearing setUp makes the next setup unpack afresh. Shader objects and layouts stay in models
// until Graphics_D3D11_InputLayout_ReleaseModel.
int Graphics_D3D11_ShaderCode_ReleaseModel() {
  Memory_Free(models.block);
  models.block = nullptr;
  models.setUp = 0;
  return 0;
}

namespace {

// Creates the shader in its slot of models.objects, which keeps it for the release. Entry 3 of the
// special pass pixels, for example, is slot 554 + 3 = 557. The bytecode must be set up beforehand.
// Both arms are compiled for either Shader type, hence the casts in each.
template <typename Shader>
Shader* Made(int group, int index, bool vertex) {
  const int at = MV1_D3D11_ShaderGroupStart(group) + index;
  Shader** object = reinterpret_cast<Shader**>(&models.objects[at]);
  const int result = vertex ? Graphics_D3D11_Shader_CreateVertexShaders(&models.code[at],
                                                                        reinterpret_cast<ID3D11VertexShader**>(object), 1)
                            : Graphics_D3D11_Shader_CreatePixelShaders(&models.code[at],
                                                                       reinterpret_cast<ID3D11PixelShader**>(object), 1);
  return result == 0 ? *object : nullptr;
}

// An entry without bytecode has a null code pointer; ask only after the setup succeeded.
bool Present(int group, int index) { return models.code[MV1_D3D11_ShaderGroupStart(group) + index].code != nullptr; }

// With the switch, the user's shader of the stage when it binds; else the
// built-in one (also for a stage the user gives none, which would draw
// with whatever shader drew last). False, logging `failure`, when that
// cannot be made.
template <typename Shader>
bool BindStage(int userHandle, int group, int index, const wchar_t* failure) {
  constexpr bool vertex = std::is_same_v<Shader, ID3D11VertexShader>;
  // A user shader that fails to bind is not an error: control falls through to the built-in one.
  if (MV1_State.useUserShaders && userHandle > 0 &&
      (vertex ? Graphics_D3D11_StateCache_SetVertexShaderHandle(userHandle)
              : Graphics_D3D11_StateCache_SetPixelShaderHandle(userHandle)) == 0)
    return true;
  Shader* shader = Made<Shader>(group, index, vertex);
  if (!shader) {
    Log_AddUTF16(failure);
    return false;
  }
  if constexpr (vertex) Graphics_D3D11_StateCache_SetVertexShader(shader, 0);
  else Graphics_D3D11_StateCache_SetPixelShader(shader, 0);
  return true;
}

}  // namespace

int MV1_D3D11_ShaderSetup(const ModelMesh& mesh, int vertexType, int outline) {
  if (!Graphics_D3D11_ShaderCode_SetupModel()) return 0;
  const ModelMaterial& material = *mesh.material;
  // -1 stands for no alpha test and is set on every call, so a previous material's reference does
  // not linger.
  Graphics_D3D11_StateCache_SetAlphaTestRef(material.alphaTest ? material.alphaReference : -1);
  // The lit per-pixel shaders are taken only when the pack holds them.
  ModelShaderChoice choice = MV1_D3D11_ChooseShaders(mesh, vertexType, outline, true);
  // Pass mode 1 is left out because its choice ignores the last argument, and asking again would
  // return the same shaders.
  if (choice.perPixel && MV1_State.passMode != 1 &&
      !(Present(choice.vertexGroup, choice.vertex) && Present(choice.pixelGroup, choice.pixel)))
    choice = MV1_D3D11_ChooseShaders(mesh, vertexType, outline, false);
  const GraphicsDrawState& state = Graphics_DrawState;
  if (!BindStage<ID3D11VertexShader>(state.userVertexShader, choice.vertexGroup, choice.vertex,
                                     choice.perPixel ? L"MV1_D3D11_ShaderSetup で頂点シェーダーの作成に失敗しました その１\n"
                                                     : L"MV1_D3D11_ShaderSetup で頂点シェーダーの作成に失敗しました その２\n"))
    return 0;
  // A geometry shader left bound by an earlier draw would otherwise still run between these two
  // stages.
  Graphics_D3D11_StateCache_ClearGeometryShader();
  if (!BindStage<ID3D11PixelShader>(state.userPixelShader, choice.pixelGroup, choice.pixel,
                                    choice.perPixel ? L"MV1_D3D11_ShaderSetup でピクセルシェーダーの作成に失敗しました その１\n"
                                                    : L"MV1_D3D11_ShaderSetup でピクセルシェーダーの作成に失敗しました その２\n"))
    return 0;
  const int bump = material.base->useNormalMap ? 1 : 0, skin = SkinClass(vertexType);
  // Here 0 is success, the reverse of this function's own result.
  if (Graphics_D3D11_InputLayout_Model_Create(bump, skin) != 0) return 0;
  Graphics_D3D11_StateCache_SetInputLayout(models.layouts[bump][skin]);
  return 1;
}

int Graphics_D3D11_InputLayout_Model_Create(int bump, int skin) {
  if (models.layouts[bump][skin]) return 0;
  if (!Graphics_D3D11_ShaderCode_SetupModel()) return -1;
  // Direct3D checks a layout against a shader's input signature, so one shader per skin and bump
  // pair stands in, with its other digits at 0. Skin 2 with bump gives 5 x 4 x 20 = 400.
  const int signature = MV1_D3D11_ShaderIndex({{0, 2}, {skin, 3}, {bump, 2}, {0, 4}, {0, 20}});
  if (!Made<ID3D11VertexShader>(ModelShader_PerVertexVertex, signature, true)) {
    Log_AddUTF16(L"Graphics_D3D11_InputLayout_Model_Create で頂点シェーダーの作成に失敗しました\n");
    return -1;
  }
  constexpr DXGI_FORMAT f4 = DXGI_FORMAT_R32G32B32A32_FLOAT, f3 = DXGI_FORMAT_R32G32B32_FLOAT;
  D3D11_INPUT_ELEMENT_DESC elements[12] = {
      {"POSITION", 0, f3, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
      {"NORMAL", 0, f3, 0, 12, D3D11_INPUT_PER_VERTEX_DATA, 0},
      {"COLOR", 0, DXGI_FORMAT_R8G8B8A8_UNORM, 0, 24, D3D11_INPUT_PER_VERTEX_DATA, 0},
      {"COLOR", 1, DXGI_FORMAT_R8G8B8A8_UNORM, 0, 28, D3D11_INPUT_PER_VERTEX_DATA, 0},
      {"TEXCOORD", 0, f4, 0, 32, D3D11_INPUT_PER_VERTEX_DATA, 0},
      {"TEXCOORD", 1, f4, 0, 48, D3D11_INPUT_PER_VERTEX_DATA, 0},
  };
  // The fixed part ends at 48 + 16 = 64 bytes. Bump adds 24 and each skin set 20, so the largest
  // vertex is 64 + 24 + 40 = 128 bytes with 6 + 2 + 4 = 12 elements, exactly the array's size. The
  // offsets must match the vertex buffers.
  UINT count = 6, offset = 64;
  const auto add = [&](const char* semantic, UINT index, DXGI_FORMAT format, UINT size) {
    elements[count++] = {semantic, index, format, 0, offset, D3D11_INPUT_PER_VERTEX_DATA, 0};
    offset += size;
  };
  if (bump) {
    add("TANGENT", 0, f3, 12);
    add("BINORMAL", 0, f3, 12);
  }
  for (int set = 0; set < skin; ++set) {
    add("BLENDINDICES", set, DXGI_FORMAT_R8G8B8A8_UINT, 4);
    add("BLENDWEIGHT", set, f4, 16);
  }
  const D3D11ShaderCode& code = models.code[MV1_D3D11_ShaderGroupStart(ModelShader_PerVertexVertex) + signature];
  if (ID3D11Device_CreateInputLayout(elements, count, code.code, code.size, &models.layouts[bump][skin]) != S_OK) {
    // Null keeps the early return from taking a failed layout for a finished one.
    models.layouts[bump][skin] = nullptr;
    return -1;
  }
  return 0;
}

int Graphics_D3D11_InputLayout_ReleaseModel() {
  for (auto& bySkin : models.layouts)
    for (ID3D11InputLayout*& layout : bySkin) ReleaseCom(layout, ID3D11InputLayout_Release);
  int at = 0;
  for (int group = 0; group < ModelShader_GroupCount; ++group) {
    // The slots are untyped, so this list alone decides which release call is used; a new vertex
    // group has to be added here.
    const bool vertex = group == ModelShader_PerPixelVertex || group == ModelShader_SpecialPassVertex ||
                        group == ModelShader_UnlitVertex || group == ModelShader_SpecialOutlineVertex ||
                        group == ModelShader_OutlineVertex || group == ModelShader_PerVertexVertex;
    // The running index crosses group borders without a reset and so equals group start plus i.
    for (int i = 0; i < MV1_D3D11_ShaderGroupSizes[group]; ++i, ++at) {
      if (!models.objects[at]) continue;
      if (vertex) ID3D11VertexShader_Release(static_cast<ID3D11VertexShader*>(models.objects[at]));
      else ID3D11PixelShader_Release(static_cast<ID3D11PixelShader*>(models.objects[at]));
      models.objects[at] = nullptr;
    }
  }
  return 0;
}
