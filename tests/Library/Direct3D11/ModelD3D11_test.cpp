// The Direct3D 11 model formats against a model of their layout: vertex
// sizes, every field of a packed vertex at its byte offset for each format,
// the work buffer's growth, the blend modes of model meshes, and the bone
// matrices in the local-matrix constants (with the library started, so
// that the shared constant buffers exist).
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Direct3D11/GraphicsD3D11Shader.h"
#include "Direct3D11/GraphicsD3D11StateCache.h"
#include "Direct3D11/ModelD3D11.h"
#include "Graphics/GraphicsDrawState.h"
#include "Model/ModelRecords.h"
#include "Support/D3D11LibrarySupport.h"
#include "Support/ModelBuilder.h"
#include "Windows/LibraryWin.h"

namespace {

// The size is a sum of blocks. The common part takes 64 bytes: position 12, normal 12, two colours
// 8 and two UV sets of four floats 32. Tangent and binormal add 24, and each set of four bones
// adds 20, so tangents with eight bones give 64 + 24 + 2 * 20 = 128. ModelSkin_Free has the size
// of the rigid format.
TEST(ModelD3D11, VertexSizes) {
  struct Case {
    int tangents, skin, size;
  };
  for (Case c : {Case{0, ModelSkin_Rigid, 64}, {0, ModelSkin_Four, 84}, {0, ModelSkin_Eight, 104},
                 {0, ModelSkin_Free, 64}, {1, ModelSkin_Rigid, 88}, {1, ModelSkin_Four, 108},
                 {1, ModelSkin_Eight, 128}, {1, ModelSkin_Free, 88}})
    EXPECT_EQ(MV1_D3D11_GetVertexSize(c.tangents, c.skin), c.size) << c.tangents << " " << c.skin;
}

// Copies the bytes out instead of casting the pointer, so a field may sit at any alignment. The
// offset is not checked: offset plus the size of T has to stay within the vector.
template <typename T>
T At(const std::vector<uint8_t>& bytes, size_t offset) {
  T value;
  std::memcpy(&value, bytes.data() + offset, sizeof value);
  return value;
}

// Packs one vertex per format and walks its bytes in layout order. The floats are compared exactly
// because packing copies them without arithmetic.
TEST(ModelD3D11, PackedVertexFieldsSitAtTheirOffsets) {
  const float position[3] = {1.5f, -2.25f, 1e-3f}, normal[3] = {0.0f, -1.0f, 0.5f};
  const float uv0[2] = {0.125f, 7.5f}, uv1[2] = {-3.0f, 0.75f};
  const float tangent[3] = {9, 8, 7}, binormal[3] = {-6, -5, -4};
  const uint8_t bones0[4] = {0, 1, 2, 5}, bones1[4] = {53, 10, 0, 3};
  const float weights0[4] = {0.5f, 0.25f, 0.125f, 0.125f}, weights1[4] = {0.0625f, 0, 0, 1};
  struct Case {
    bool tangents, secondUV;
    int skin;
  };
  for (Case c : {Case{false, true, ModelSkin_Rigid}, {false, false, ModelSkin_Four}, {true, true, ModelSkin_Eight},
                 {true, false, ModelSkin_Rigid}, {false, true, ModelSkin_Eight}}) {
    // MV1_D3D11_PackVertex gets no format argument, so the pointers set here decide which blocks
    // are written. They have to agree with the arguments of MV1_D3D11_GetVertexSize below, or the
    // written length would not match.
    ModelVertexSource v{position, normal, 0x80C0FF10u, 0x01020304u, uv0, c.secondUV ? uv1 : nullptr};
    if (c.tangents) v.tangent = tangent, v.binormal = binormal;
    if (c.skin != ModelSkin_Rigid) v.bones0 = bones0, v.weights0 = weights0;
    if (c.skin == ModelSkin_Eight) v.bones1 = bones1, v.weights1 = weights1;
    const int size = MV1_D3D11_GetVertexSize(c.tangents, c.skin);
    // Eight spare bytes of 0xEE follow the vertex; the first must still be 0xEE afterwards, which
    // shows that packing did not run on into the next vertex.
    std::vector<uint8_t> bytes(size + 8, 0xEE);
    uint8_t* write = bytes.data();
    MV1_D3D11_PackVertex(&write, v);
    ASSERT_EQ(write - bytes.data(), size);
    EXPECT_EQ(bytes[size], 0xEE);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(At<float>(bytes, 4 * i), position[i]);
      EXPECT_EQ(At<float>(bytes, 12 + 4 * i), normal[i]);
    }
    // The source colour is 0xAARRGGBB. 0x80C0FF10 becomes the bytes C0 FF 10 80, which a
    // little-endian read returns as 0x8010FFC0.
    EXPECT_EQ(At<uint32_t>(bytes, 24), 0x8010FFC0u);  // R, G, B, A in memory
    EXPECT_EQ(At<uint32_t>(bytes, 28), 0x01040302u);
    // A vertex without a second UV set repeats the first one, so both sets hold usable
    // coordinates.
    const float* second = c.secondUV ? uv1 : uv0;
    const float expectedUV[8] = {uv0[0], uv0[1], 1, 1, second[0], second[1], 1, 1};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(At<float>(bytes, 32 + 4 * i), expectedUV[i]) << i;
    size_t at = 64;
    if (c.tangents) {
      for (int i = 0; i < 3; ++i) EXPECT_EQ(At<float>(bytes, at + 4 * i), tangent[i]);
      for (int i = 0; i < 3; ++i) EXPECT_EQ(At<float>(bytes, at + 12 + 4 * i), binormal[i]);
      at += 24;
    }
    // Checks one bone set and moves `at` past it, so the calls must follow the order of the
    // layout. A bone index is stored times 3, as a matrix fills three rows of four floats: bone 53
    // becomes 159, which still fits its byte. Four index bytes and four weights make the 20 bytes.
    const auto expectBones = [&](const uint8_t* bones, const float* weights) {
      for (int i = 0; i < 4; ++i) EXPECT_EQ(bytes[at + i], bones[i] * 3) << i;
      for (int i = 0; i < 4; ++i) EXPECT_EQ(At<float>(bytes, at + 4 + 4 * i), weights[i]) << i;
      at += 20;
    };
    if (c.skin != ModelSkin_Rigid) expectBones(bones0, weights0);
    if (c.skin == ModelSkin_Eight) expectBones(bones1, weights1);
    EXPECT_EQ(at, static_cast<size_t>(size));
  }
  // Without UV data both sets are 0, 0, 1, 1.
  ModelVertexSource bare{position, normal, 0, 0, nullptr, nullptr};
  // With neither tangents nor bones the vertex is the 64-byte rigid one, so this buffer fits it
  // exactly.
  std::vector<uint8_t> bytes(64);
  uint8_t* write = bytes.data();
  MV1_D3D11_PackVertex(&write, bare);
  const float expectedUV[8] = {0, 0, 1, 1, 0, 0, 1, 1};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(At<float>(bytes, 32 + 4 * i), expectedUV[i]) << i;
}

// Growing gives the asked size plus 16384, rounded up to 16: 1 becomes 16385 and then 16400, and
// 16401 becomes 32785 and then 32800. The steps share one buffer and depend on their order: 16400
// still fits, and 100 does not shrink what is there.
TEST(ModelD3D11, WorkBufferGrowsBySixteenKilobytesRoundedTo16) {
  struct Step {
    size_t asked, capacity;
  };
  for (Step s : {Step{1, 16400}, {16400, 16400}, {16401, 32800}, {100, 32800}, {40000, 56384}}) {
    ASSERT_EQ(MV1_D3D11_EnsureWorkBuffer(s.asked), 0);
    EXPECT_EQ(MV1_WorkBuffer.capacity, s.capacity) << s.asked;
    EXPECT_NE(MV1_WorkBuffer.data, nullptr);
  }
  EXPECT_EQ(MV1_D3D11_ShutdownBackEnd(), 0);
  EXPECT_EQ(MV1_WorkBuffer.data, nullptr);
  EXPECT_EQ(MV1_WorkBuffer.capacity, 0u);
}

// Alpha and add turn into 17 and 18 when the model's alpha is premultiplied, while subtract
// becomes 16 either way. A result of -1 marks a mode that has no form for model meshes.
TEST(ModelD3D11, BlendModes) {
  struct Case {
    int mode, premultiplied, drawn;
  };
  for (Case c : {Case{GraphicsBlend_Alpha, 0, GraphicsBlend_Alpha}, {GraphicsBlend_Alpha, 1, 17},
                 {GraphicsBlend_Add, 0, GraphicsBlend_Add}, {GraphicsBlend_Add, 1, 18},
                 {GraphicsBlend_Subtract, 0, 16}, {GraphicsBlend_Subtract, 1, 16},
                 {GraphicsBlend_None, 1, GraphicsBlend_None}, {GraphicsBlend_Multiply, 0, GraphicsBlend_Multiply},
                 {GraphicsBlend_InvertSource, 0, GraphicsBlend_InvertSource},
                 {GraphicsBlend_MultiplyMixed, 1, GraphicsBlend_MultiplyMixed},
                 {GraphicsBlend_Write, 0, GraphicsBlend_Write}, {GraphicsBlend_AddStep, 0, -1},
                 {GraphicsBlend_Invert, 0, -1}, {32, 0, -1}})
    EXPECT_EQ(MV1_D3D11_MapBlendMode(c.mode, c.premultiplied), c.drawn) << c.mode << " " << c.premultiplied;
}

TEST(ModelD3D11, BoneMatricesFillTheLocalConstantsUpToTheirCapacity) {
  ASSERT_NO_FATAL_FAILURE(d3d11_library_test::StartDirect3D11());
  std::vector<Matrix3x4F> matrices(55);
  std::vector<const Matrix3x4F*> bones;
  // Each element gets its own value, so a swapped row, column or matrix shows up: matrix 7, row 1,
  // column 2 holds 712.5. The pointers run backwards through the array, which proves that the list
  // is followed and not the storage order.
  for (int i = 0; i < 55; ++i) {
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 4; ++c) matrices[i].m[r][c] = static_cast<float>(i * 100 + r * 10 + c) + 0.5f;
    bones.push_back(&matrices[54 - i]);
  }
  D3D11ConstantBuffer* local = Graphics_D3D11_Constants.vsLocalMatrix;
  ASSERT_NE(local, nullptr);
  // The image is zeroed first so that the refused call can be seen to have written nothing. 55
  // matrices are one more than fit, and the whole set is turned down rather than cut to 54.
  std::memset(local->image, 0, local->size);
  EXPECT_EQ(MV1_D3D11_SetSkinMatrices(bones.data(), 55), nullptr);
  EXPECT_EQ(std::vector<uint8_t>(local->image, local->image + local->size), std::vector<uint8_t>(local->size, 0));
  EXPECT_EQ(MV1_D3D11_SetSkinMatrices(bones.data(), 54), local);
  EXPECT_NE(local->dirty, 0);
  // Each bone takes 48 bytes in its own row order, without transposing, so bone i starts at byte
  // 48 * i.
  for (int i = 0; i < 54; ++i) EXPECT_EQ(std::memcmp(local->image + 48 * i, bones[i]->m, 48), 0) << i;

  D3D11ConstantBuffer* base = Graphics_D3D11_Constants.vsBase;
  EXPECT_EQ(MV1_D3D11_SetWorldMatrix(&matrices[3]), base);
  EXPECT_EQ(std::memcmp(base->image + 176, matrices[3].m, 48), 0);
  Library_Terminate();
}

TEST(ModelD3D11, MeshMaterialAndOutlineReachTheStateCache) {
  ASSERT_NO_FATAL_FAILURE(d3d11_library_test::StartDirect3D11());
  model_test::ModelDesc desc;
  model_test::MaterialDesc material;
  material.diffuse = {1.0f, 0.75f, 0.5f, 0.5f};
  // So small a specular part still has to turn specularEnable on, as checked after the first
  // set-up.
  material.specular = {0, 0, 2e-5f, 0};
  material.power = 7;
  material.blendParameter = 200;
  material.outlineColour[0] = 0.25f;
  desc.materials = {material};
  model_test::MeshDesc mesh;
  mesh.vertices.resize(3);
  mesh.lists.push_back({});
  desc.meshes = {mesh};
  const int base = model_test::CreateModelBase(desc);
  ModelHandleEntry* model = MV1_GetModelEntry(model_test::CreateModel(base, desc));
  ASSERT_NE(model, nullptr);
  ModelMesh& m = model->meshes[0];
  const_cast<ModelMeshBase*>(m.base)->cullMode = 1;
  m.accumulated.opacity = 0.5f;
  m.accumulated.scalesSet = 1;
  // The scales are all set to 1 first, so that just the diffuse red and alpha halved below change
  // the result.
  for (auto& scale : m.accumulated.scales.scale) scale[0] = scale[1] = scale[2] = scale[3] = 1;
  m.accumulated.scales.scale[0][0] = 0.5f;
  m.accumulated.scales.scale[0][3] = 0.5f;
  const D3D11DeviceStateCache& cache = Graphics_D3D11_StateCache;

  ASSERT_EQ(MV1_D3D11_SetupMeshMaterial(m), 1);
  // Red is 1.0 * 0.5 and alpha is 0.5 * 0.5 = 0.25. The alpha is halved once although both the
  // opacity and the diffuse alpha scale are 0.5.
  const float diffuse[4] = {0.5f, 0.75f, 0.5f, 0.25f};
  for (int c = 0; c < 4; ++c) EXPECT_FLOAT_EQ(cache.material.diffuse[c], diffuse[c]) << c;
  EXPECT_FLOAT_EQ(cache.material.power, 7.0f);
  EXPECT_EQ(cache.rasterizer.CullMode, D3D11_CULL_BACK);
  EXPECT_FLOAT_EQ(cache.factorColor[3], 200 * 0.5f / 255);
  EXPECT_EQ(cache.blend.mode, GraphicsBlend_Alpha);
  EXPECT_EQ(cache.specularEnable, 1);

  // The mode's own form: premultiplied alpha, and subtract as the model's.
  struct Blend {
    int mode, premultiplied, drawn;
  };
  for (Blend b : {Blend{GraphicsBlend_Alpha, 1, 17}, {GraphicsBlend_Add, 1, 18}, {GraphicsBlend_Subtract, 0, 16}}) {
    m.blendMode = b.mode;
    model->base->premultipliedAlpha = b.premultiplied;
    ASSERT_EQ(MV1_D3D11_SetupMeshMaterial(m), 1);
    EXPECT_EQ(cache.blend.mode, b.drawn) << b.mode;
  }
  // The special pass draws both faces unblended; its outline culls as ever.
  Graphics_DrawState.specialPass = 1;
  // The mesh still has the subtract mode from the end of the loop, so GraphicsBlend_None here
  // shows that the special pass overrides the mesh's own mode.
  ASSERT_EQ(MV1_D3D11_SetupMeshMaterial(m), 1);
  EXPECT_EQ(cache.rasterizer.CullMode, D3D11_CULL_NONE);
  EXPECT_EQ(cache.blend.mode, GraphicsBlend_None);
  ASSERT_EQ(MV1_D3D11_SetupOutline(m, 0.125f), 0);
  EXPECT_EQ(cache.rasterizer.CullMode, D3D11_CULL_FRONT);
  EXPECT_EQ(cache.blend.mode, GraphicsBlend_None);
  // A new draw screen ends it.
  ASSERT_EQ(SetActiveDrawScreen(-2), 0);
  EXPECT_EQ(Graphics_DrawState.specialPass, 0);
  ASSERT_EQ(MV1_D3D11_SetupMeshMaterial(m), 1);
  EXPECT_EQ(cache.rasterizer.CullMode, D3D11_CULL_BACK);
  // 16 is again the drawn form of subtract, the mode the loop left in the mesh.
  EXPECT_EQ(cache.blend.mode, 16);

  // The outline replaces the mesh's material in the cache: its colour comes from outlineColour,
  // with alpha 1, power 0 and no specular. Front faces are culled, so the back faces remain to
  // form the rim.
  ASSERT_EQ(MV1_D3D11_SetupOutline(m, 0.125f), 0);
  EXPECT_FLOAT_EQ(cache.material.diffuse[0], 0.25f);
  EXPECT_FLOAT_EQ(cache.material.diffuse[3], 1.0f);
  EXPECT_FLOAT_EQ(cache.material.power, 0.0f);
  EXPECT_EQ(cache.rasterizer.CullMode, D3D11_CULL_FRONT);
  EXPECT_EQ(cache.specularEnable, 0);

  // A mesh that shows nothing sets nothing.
  m.accumulated.scales.scale[0][3] = 1e-8f;
  // The diffuse alpha falls to 0.5 * 1e-8, and the set-up returns 0 before it touches the cache.
  // The outline's red of 0.25 and its front culling are therefore still there.
  EXPECT_EQ(MV1_D3D11_SetupMeshMaterial(m), 0);
  EXPECT_FLOAT_EQ(cache.material.diffuse[0], 0.25f);
  EXPECT_EQ(cache.rasterizer.CullMode, D3D11_CULL_FRONT);
  Handle_Delete(base);
  Library_Terminate();
}

}  // namespace
