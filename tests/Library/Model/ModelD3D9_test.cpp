// The Direct3D 9 model back end's set-up on a real device: the digits a
// material adds to the model shader choice, the blend header and texture
// factor, the fixed-function stage lists, the processor-side vertex copy
// and its flexible vertex format, the toon lighting on the processor, and
// the hue at full brightness. The library is started (Library_Initialize()
// through the sheet helper), so these tests take turns with the other
// window tests.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Direct3D9/GraphicsD3D9Blend.h"
#include "Direct3D9/GraphicsD3D9Device.h"
#include "Direct3D9/GraphicsD3D9Shader.h"
#include "Direct3D9/ModelD3D9Buffers.h"
#include "Direct3D9/GraphicsD3D9StateCache.h"
#include "Direct3D9/ModelD3D9.h"
#include "Graphics/GraphicsDrawState.h"
#include "Model/Model.h"
#include "Support/ModelBuilder.h"
#include "Support/RendererSheet.h"

namespace {

// Fixture that starts the library for a test and terminates it afterwards. It tracks one model
// handle, so a test that builds several models has to delete the current one and put model_ back
// to -1 before the next Make(). Otherwise the earlier handle is overwritten and nothing deletes
// it.
class ModelD3D9 : public ::testing::Test {
 protected:
  void SetUp() override { renderer_sheet::StartLibrary(1); }
  void TearDown() override {
    if (model_) Handle_Delete(model_);
    Library_Terminate();
  }
  // A model of one textureless triangle mesh with `uvSets` sets.
  ModelHandleEntry* Make(const model_test::ModelDesc& desc) {
    // The base handle is given up as soon as the model exists. The tests go on reading and writing
    // model->base, so they rely on the model keeping its base alive.
    const int base = model_test::CreateModelBase(desc);
    model_ = model_test::CreateModel(base, desc);
    Handle_Delete(base);
    return MV1_GetModelEntry(model_);
  }
  int model_ = -1;
};

// Builds the geometry that later expectations are computed from. Vertices lie at (0,0), (10,0) and
// (20,10) with normals along -z, and the vertex number is added to the diffuse colour. Position,
// colour and UV differ per vertex, and UVs differ per set too, so a wrong offset shows up as a
// wrong value. Vertex 2 has diffuse 0xFF102032 and, in set 1, u = 0.25 + 0.02 = 0.27 and v =
// 0.625.
model_test::ModelDesc TriangleDesc(int uvSets = 1) {
  model_test::ModelDesc desc;
  model_test::MeshDesc mesh;
  mesh.uvSetCount = uvSets;
  mesh.vertices.resize(3);
  for (int v = 0; v < 3; ++v) {
    ModelMeshVertex& vertex = mesh.vertices[v];
    vertex.position[0] = static_cast<float>(v * 10);
    vertex.position[1] = static_cast<float>(v == 2 ? 10 : 0);
    vertex.normal[2] = -1;
    vertex.diffuse = 0xFF102030u + static_cast<uint32_t>(v);
    vertex.specular = 0x80405060u;
    // All eight sets are filled whatever uvSets says; uvSetCount alone tells how many the mesh
    // claims to have.
    for (int s = 0; s < 8; ++s) {
      vertex.uv[s][0] = 0.25f * s + 0.01f * v;
      vertex.uv[s][1] = 0.5f + 0.125f * s;
    }
  }
  model_test::TriangleListDesc list;
  list.indices = {0, 1, 2};
  // The outline runs through the same three vertices in the opposite winding.
  list.outlineIndices = {0, 2, 1};
  mesh.lists.push_back(list);
  desc.meshes = {mesh};
  return desc;
}

// Model shader code present or not: the toon materials drop the specular
// switch when the model shaders cannot draw them.
class ModelShaderCode {
 public:
  // Saves both globals before changing them, and the destructor puts them back at the end of the
  // scope. With present the code pointer aims at a zeroed member, which serves as a non-null
  // address, and the shaders count as usable. Without it the pointer is null and the usable flag
  // keeps its value.
  explicit ModelShaderCode(bool present)
      : code_(Graphics_D3D9_ModelShaders[D3D9ModelShader_Vertex].code), usable_(Graphics_D3D9_Shaders.usable) {
    Graphics_D3D9_ModelShaders[D3D9ModelShader_Vertex].code = present ? &stand_ : nullptr;
    Graphics_D3D9_Shaders.usable = present ? 1 : usable_;
  }
  ~ModelShaderCode() {
    Graphics_D3D9_ModelShaders[D3D9ModelShader_Vertex].code = code_;
    Graphics_D3D9_Shaders.usable = usable_;
  }
  // A copy would restore the globals a second time, possibly while the first object is still meant
  // to be in force.
  ModelShaderCode(const ModelShaderCode&) = delete;
  ModelShaderCode& operator=(const ModelShaderCode&) = delete;

 private:
  const D3D11ShaderCode* code_;
  int32_t usable_;
  D3D11ShaderCode stand_{};
};

// Feeds a starting shader choice through the material set-up and compares all four numbers. Each
// number packs several settings as multiples of fixed weights, and the sums in the table keep
// those parts apart. Toon 1 with added specular gives 1920 + 80 + 1 = 2001 for perPixelVertex and
// 161280 + 672 + 1 = 161953 for perPixelPixel.
TEST_F(ModelD3D9, MaterialAddsItsShaderDigits) {
  struct Case {
    const char* what;
    int kind, diffuseBlend, specularBlend;
    float specular;
    bool shaders;
    int sphereMap, sphereMode, textures, secondBlend, normalMap, specularMap;
    ModelD3D9ShaderChoice start, expected;
  };
  const ModelD3D9ShaderChoice zero = {0, 0, 0, 0};
  // The toon row without model shaders loses the 80 of the specular blend as well as the 1 of the
  // switch, leaving 1920. Sphere mode 2 adds 320 and mode 1 adds 640, so the packed digit is not
  // the mode number. In the kind 4 row perPixelVertex starts at 1 + 18 + 60 = 79; the 18 is
  // cleared, 4 * 230400 is added, and 921661 remains.
  const Case cases[] = {
      {"plain", 0, 0, 0, 0, true, -1, 0, 0, 0, 0, 0, zero, zero},
      {"plain with specular", 0, 0, 0, 0.5f, true, -1, 0, 0, 0, 0, 0, zero, {1, 1, 0, 1}},
      {"toon 1, specular added, specular on", 1, 0, 1, 0.5f, true, -1, 0, 0, 0, 0, 0, zero,
       {1, 1920 + 80 + 1, 0, 161280 + 672 + 1}},
      {"toon 1 without model shaders: no specular", 1, 0, 1, 0.5f, false, -1, 0, 0, 0, 0, 0, zero,
       {0, 1920, 0, 161280}},
      {"toon 1, diffuse multiplied", 1, 2, 0, 0, true, -1, 0, 0, 0, 0, 0, zero, {0, 1920 + 160, 0, 161280 + 1344}},
      {"toon 2, sphere multiplied", 2, 0, 0, 0, true, 0, 2, 0, 0, 0, 0, zero, {0, 2880 + 320, 0, 169344 + 2688}},
      {"toon 2, sphere added", 2, 0, 0, 0, true, 0, 1, 0, 0, 0, 0, zero, {0, 2880 + 640, 0, 169344 + 5376}},
      {"second texture added, normal map, specular map", 0, 0, 0, 0, true, -1, 0, 2, 1, 1, 1, zero,
       {160, 2 * 3840 + 20 + 40, 4, 2 * 16128 + 168 + 336}},
      // The special kinds clear the light and bump digits and keep the others.
      {"kind 4", 4, 0, 0, 0, true, -1, 0, 0, 0, 0, 0,
       {1 + 2 * 7 + 40 * 3 + 160 + 320 * 5 + 3840 * 2 + 11520 * 4, 1 + 2 * 9 + 20 * 3, 77, 1 + 2 * 83 + 168 * 2},
       {320 * 5 + 11520 * 4, 1 + 20 * 3 + 4 * 230400, 77, 1 + 168 * 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ModelShaderCode code(c.shaders);
    model_test::ModelDesc desc = TriangleDesc();
    desc.materials[0].kind = c.kind;
    desc.materials[0].specular = {c.specular, c.specular, c.specular, 1};
    // The sphere map cases name texture 0, so the model needs textures for that index to be valid.
    desc.textures.resize(2);
    ModelHandleEntry* model = Make(desc);
    ASSERT_NE(model, nullptr);
    // The settings below are written into the finished model, not into its description. The normal
    // map switch belongs to the base's material, while the others belong to the model's own.
    ModelMaterial& material = model->materials[0];
    material.toonDiffuseBlend = c.diffuseBlend;
    material.toonSpecularBlend = c.specularBlend;
    material.sphereMapTexture = c.sphereMap;
    material.sphereMode = c.sphereMode;
    material.textureCount = c.textures;
    material.secondTextureBlend = c.secondBlend;
    model->base->materials[0].useNormalMap = c.normalMap;
    material.useSpecularMap = c.specularMap;
    ModelD3D9ShaderChoice choice = c.start;
    D3D9BlendDesc blend{};
    // Starts at a value that is neither on nor off. The set-up has to write it, and the result
    // must equal the specular switch that reached the device state cache.
    int specular = -1;
    ASSERT_EQ(MV1_D3D9_SetupMeshMaterial(&choice, &blend, model->meshes[0], &specular), 1);
    EXPECT_EQ(choice.vertex, c.expected.vertex);
    EXPECT_EQ(choice.perPixelVertex, c.expected.perPixelVertex);
    EXPECT_EQ(choice.pixel, c.expected.pixel);
    EXPECT_EQ(choice.perPixelPixel, c.expected.perPixelPixel);
    EXPECT_EQ(Graphics_D3D9_StateCache.specularEnable, specular);
    // Every material of these kinds draws unlit by the device.
    if (c.kind != 0) {
      EXPECT_EQ(Graphics_D3D9_StateCache.lighting, 0);
    }
    // Make() overwrites model_, so this case's model is deleted before the next one is built.
    Handle_Delete(model_);
    model_ = -1;
  }
}

TEST_F(ModelD3D9, BlendHeaderAndTextureFactor) {
  struct Case {
    int mode, parameter;
    float opacity;
    int premultiplied;
    uint32_t factor;
    int enable, source, destination, operation;
  };
  // The description is zeroed before the call, so an expected -1 is a value the set-up has to
  // write itself. Mode 0 switches blending off and gives no factors, and mode 5 gives no enable
  // value either.
  const Case cases[] = {
      {1, 128, 1.0f, 0, 0x80FFFFFFu, 1, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DBLENDOP_ADD},
      {1, 255, 0.5f, 1, 0x7FFFFFFFu, 1, D3DBLEND_ONE, D3DBLEND_INVSRCALPHA, D3DBLENDOP_ADD},
      {2, 255, 1.0f, 1, 0xFFFFFFFFu, 1, D3DBLEND_ONE, D3DBLEND_ONE, D3DBLENDOP_ADD},
      {3, 255, 1.0f, 0, 0xFFFFFFFFu, 1, D3DBLEND_SRCALPHA, D3DBLEND_ONE, D3DBLENDOP_REVSUBTRACT},
      // An opacity above 1 stays within the factor's alpha byte.
      {1, 255, 1.5f, 0, 0xFFFFFFFFu, 1, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DBLENDOP_ADD},
      {0, 255, 1.0f, 0, 0xFFFFFFFFu, 0, -1, -1, -1},
      {4, 255, 1.0f, 0, 0xFFFFFFFFu, 1, D3DBLEND_ZERO, D3DBLEND_SRCCOLOR, D3DBLENDOP_ADD},
      {10, 255, 1.0f, 1, 0xFFFFFFFFu, 1, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DBLENDOP_ADD},
      {14, 255, 1.0f, 0, 0xFFFFFFFFu, 1, D3DBLEND_ONE, D3DBLEND_ZERO, D3DBLENDOP_ADD},
      {5, 255, 1.0f, 0, 0xFFFFFFFFu, -1, -1, -1, -1},
  };
  ModelHandleEntry* model = Make(TriangleDesc());
  ASSERT_NE(model, nullptr);
  ModelMesh& mesh = model->meshes[0];
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " parameter " << c.parameter);
    model->materials[0].blendMode = c.mode;
    model->materials[0].blendParameter = c.parameter;
    model->base->premultipliedAlpha = c.premultiplied;
    // The accumulated opacity is set by hand because no drawing pass runs here to work it out.
    mesh.accumulated.opacity = c.opacity;
    ModelD3D9ShaderChoice choice{};
    D3D9BlendDesc desc{};
    int specular = 0;
    ASSERT_EQ(MV1_D3D9_SetupMeshMaterial(&choice, &desc, mesh, &specular), 1);
    EXPECT_EQ(static_cast<uint32_t>(desc.textureFactor), c.factor);
    EXPECT_EQ(desc.alphaBlendEnable, c.enable);
    EXPECT_EQ(desc.srcBlend, c.source);
    EXPECT_EQ(desc.destBlend, c.destination);
    EXPECT_EQ(desc.blendOp, c.operation);
    EXPECT_EQ(desc.separateAlphaEnable, 0);
    // The material's alpha test: off, and no comparison of its (0) to send.
    EXPECT_EQ(desc.alphaTestEnable, 0);
    EXPECT_EQ(desc.alphaFunc, -1);
  }
  model->materials[0].alphaTest = 1;
  model->materials[0].alphaFunction = D3DCMP_GREATER;
  // 300 does not fit an alpha reference of one byte, and the set-up has to limit it to 255.
  model->materials[0].alphaReference = 300;
  {
    ModelD3D9ShaderChoice choice{};
    D3D9BlendDesc desc{};
    int specular = 0;
    ASSERT_EQ(MV1_D3D9_SetupMeshMaterial(&choice, &desc, mesh, &specular), 1);
    EXPECT_EQ(desc.alphaTestEnable, 1);
    EXPECT_EQ(desc.alphaFunc, D3DCMP_GREATER);
    EXPECT_EQ(desc.alphaRef, 255);
  }
  model->materials[0].alphaTest = 0;
  // A mesh hardly there is not drawn, by the material or by its scales.
  mesh.accumulated.opacity = 1;
  ModelD3D9ShaderChoice choice{};
  D3D9BlendDesc desc{};
  int specular = 0;
  // The material's alpha is tried first and put back to 1 before the scales are tried, so each
  // refusal has a single cause.
  model->materials[0].diffuse.a = 1e-8f;
  EXPECT_EQ(MV1_D3D9_SetupMeshMaterial(&choice, &desc, mesh, &specular), 0);
  model->materials[0].diffuse.a = 1;
  mesh.accumulated.scalesSet = 1;
  // With every scale at 1 the material is unchanged, and only element [0][3], the scale on the
  // diffuse alpha, is then varied. At 1e-8 the set-up returns 0; at 0.5 it returns 1 and the
  // device material gets a diffuse alpha of 1 * 0.5.
  for (auto& row : mesh.accumulated.scales.scale)
    for (float& value : row) value = 1;
  mesh.accumulated.scales.scale[0][3] = 1e-8f;
  EXPECT_EQ(MV1_D3D9_SetupMeshMaterial(&choice, &desc, mesh, &specular), 0);
  mesh.accumulated.scales.scale[0][3] = 0.5f;
  EXPECT_EQ(MV1_D3D9_SetupMeshMaterial(&choice, &desc, mesh, &specular), 1);
  EXPECT_FLOAT_EQ(Graphics_D3D9_StateCache.material.Diffuse.a, 0.5f);
}

// Under the special-pass flag a mesh draws both faces unblended, and so
// does its outline's blend; a new draw screen ends the pass.
TEST_F(ModelD3D9, TheSpecialPassCullsNothingAndBlendsNothing) {
  ModelHandleEntry* model = Make(TriangleDesc());
  ASSERT_NE(model, nullptr);
  ModelMesh& mesh = model->meshes[0];
  model->materials[0].blendMode = GraphicsBlend_Alpha;
  // The assertion inside returns from the lambda only, so a failed set-up is recorded and the test
  // carries on with its checks.
  const auto setUp = [&](D3D9BlendDesc* desc) {
    ModelD3D9ShaderChoice choice{};
    int specular = 0;
    ASSERT_EQ(MV1_D3D9_SetupMeshMaterial(&choice, desc, mesh, &specular), 1);
  };
  struct Case {
    int special, cull, enable;
  };
  // The case with the flag set comes last on purpose: specialPass is still 1 after the loop, which
  // gives SetActiveDrawScreen() something to clear.
  for (const Case& c : {Case{0, 1, 1}, Case{1, 0, 0}}) {
    SCOPED_TRACE(testing::Message() << "special pass " << c.special);
    Graphics_DrawState.specialPass = c.special;
    // The mesh sees its base through a const pointer, so the cast is needed to give it a culling
    // mode that the special pass can override.
    const_cast<ModelMeshBase*>(mesh.base)->cullMode = 1;
    D3D9BlendDesc desc{};
    setUp(&desc);
    EXPECT_EQ(Graphics_D3D9_StateCache.cullMode, c.cull);
    EXPECT_EQ(desc.alphaBlendEnable, c.enable);
    // Pass mode 1 alone changes nothing here.
    MV1_State.passMode = 1;
    // A second, fresh description is filled with pass mode 1 in force. It must give the same
    // culling and blending as the first, whichever value the special flag has. The mode returns to
    // 0 before the outline is tried.
    D3D9BlendDesc again{};
    setUp(&again);
    MV1_State.passMode = 0;
    EXPECT_EQ(Graphics_D3D9_StateCache.cullMode, c.cull);
    EXPECT_EQ(again.alphaBlendEnable, c.enable);
    D3D9BlendDesc outline{};
    MV1_D3D9_SetupOutline(&outline, mesh, 1.0f);
    EXPECT_EQ(outline.alphaBlendEnable, c.enable);
  }
  ASSERT_EQ(SetActiveDrawScreen(-2), 0);
  EXPECT_EQ(Graphics_DrawState.specialPass, 0);
}

// The mesh's material and its fixed-function stages set up, into `desc`.
void SetupStages(const ModelMesh& mesh, D3D9BlendDesc* desc) {
  // The material goes first because it fills the description and the specular switch that the
  // texture set-up then works from. A failed assertion leaves this helper before the stages are
  // built, but does not stop the calling test.
  ModelD3D9ShaderChoice choice{};
  int specular = 0;
  ASSERT_EQ(MV1_D3D9_SetupMeshMaterial(&choice, desc, mesh, &specular), 1);
  MV1_D3D9_SetupMeshTextures(desc, mesh, false, specular);
}

// The expected operations and arguments of one texture stage. An argument that its operation does
// not use is written as 0 and is not compared.
struct StageOps {
  int colorOp, colorArg1, colorArg2, alphaOp, alphaArg1, alphaArg2;
};
// Compares just what the operations use. A disabled colour operation ends the check, since
// Direct3D 9 ignores such a stage and those after it. SELECTARG1 reads its first argument alone,
// so the second may hold anything.
void ExpectStage(const D3D9BlendDesc& desc, int stage, const StageOps& ops) {
  SCOPED_TRACE(testing::Message() << "stage " << stage);
  const D3D9TextureStageEntry& e = desc.stages[stage].entry;
  EXPECT_EQ(e.colorOp, ops.colorOp);
  if (ops.colorOp == D3DTOP_DISABLE) return;
  EXPECT_EQ(e.colorArg1, ops.colorArg1);
  if (ops.colorOp != D3DTOP_SELECTARG1) {
    EXPECT_EQ(e.colorArg2, ops.colorArg2);
  }
  EXPECT_EQ(e.alphaOp, ops.alphaOp);
  EXPECT_EQ(e.alphaArg1, ops.alphaArg1);
  if (ops.alphaOp != D3DTOP_SELECTARG1) {
    EXPECT_EQ(e.alphaArg2, ops.alphaArg2);
  }
}

constexpr StageOps kModulateDiffuse = {D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE,
                                       D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE};
// Passes the colour through and multiplies the alpha by the texture factor's alpha. A blend
// parameter of 128 gives a factor alpha of 0x80, so this stage roughly halves the alpha.
constexpr StageOps kFactorAlpha = {D3DTOP_SELECTARG1, D3DTA_CURRENT, 0, D3DTOP_MODULATE, D3DTA_CURRENT, D3DTA_TFACTOR};
constexpr StageOps kClose = {D3DTOP_DISABLE, 0, 0, D3DTOP_DISABLE, 0, 0};

// Follows the stage list as settings change on one model. Each list has to end with a disabled
// stage, which is counted in stageCount, so three stages mean two that work and the close.
TEST_F(ModelD3D9, FixedStagesOfPlainAndToonMaterials) {
  ModelHandleEntry* model = Make(TriangleDesc());
  ASSERT_NE(model, nullptr);
  ModelMesh& mesh = model->meshes[0];
  mesh.accumulated.opacity = 1;
  const auto setUp = [&](D3D9BlendDesc* desc) { SetupStages(mesh, desc); };
  // Half the blend parameter: the factor's alpha modulates before the close.
  model->materials[0].blendParameter = 128;
  D3D9BlendDesc half{};
  setUp(&half);
  ASSERT_EQ(half.stageCount, 3);
  ExpectStage(half, 0, kModulateDiffuse);
  ExpectStage(half, 1, kFactorAlpha);
  ExpectStage(half, 2, kClose);
  // The entries must also have reached the device state cache, not merely the description.
  EXPECT_EQ(Graphics_D3D9_StateCache.stages[1].alphaOp, D3DTOP_MODULATE);
  EXPECT_EQ(Graphics_D3D9_StateCache.stages[1].alphaArg2, D3DTA_TFACTOR);
  // The white default texture is on stage 0.
  EXPECT_EQ(reinterpret_cast<intptr_t>(half.stages[0].texture), MV1_State.noTextureWhite);
  // At 255 the factor's alpha is full and would change nothing, so its stage drops out and the
  // close moves from stage 2 to stage 1.
  model->materials[0].blendParameter = 255;
  D3D9BlendDesc full{};
  setUp(&full);
  ASSERT_EQ(full.stageCount, 2);
  ExpectStage(full, 1, kClose);

  // Toon kind 1, with and without the TEMP register; the specular
  // gradation by alpha (0) or added (1).
  model->materials[0].textureCount = 0;
  model->base->materials[0].kind = 1;
  // A reference into the device's capability flags, so that the loop can switch the TEMP register
  // on and off for the set-up. The device's own value is put back after the loop.
  int32_t& temp = Graphics_D3D9_Objects.capsFlags.textureStageTempRegister;
  const int32_t deviceTemp = temp;
  for (int withTemp : {1, 0})
    for (int specularBlend : {0, 1}) {
      SCOPED_TRACE(testing::Message() << "temp " << withTemp << " specular blend " << specularBlend);
      temp = withTemp;
      model->materials[0].toonSpecularBlend = specularBlend;
      D3D9BlendDesc toon{};
      setUp(&toon);
      // Stage 1 blends the gradation texture over the current colour by the texture's alpha, and
      // the alpha passes through. This holds for all four combinations; what differs is where the
      // result goes and what follows it.
      const StageOps gradation = {D3DTOP_BLENDTEXTUREALPHA, D3DTA_TEXTURE, D3DTA_CURRENT,
                                  D3DTOP_SELECTARG1,        D3DTA_CURRENT, 0};
      ExpectStage(toon, 1, gradation);
      EXPECT_EQ(toon.stages[1].entry.texCoordIndex, 1);
      EXPECT_EQ(reinterpret_cast<intptr_t>(toon.stages[1].texture), MV1_GetToonRampTexture(-1));
      if (withTemp) {
        ASSERT_EQ(toon.stageCount, 5);
        // The result of stage 1 goes to TEMP, so that stage 2 can compute gradation times specular
        // in CURRENT without losing it. Stage 3 then joins the two, by adding or by blending with
        // the current alpha, and takes its alpha from TEMP.
        EXPECT_EQ(toon.stages[1].entry.resultTemp, 1);
        ExpectStage(toon, 2,
                    {D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_SPECULAR, D3DTOP_SELECTARG1, D3DTA_CURRENT, 0});
        EXPECT_EQ(toon.stages[2].entry.texCoordIndex, 2);
        ExpectStage(toon, 3,
                    specularBlend == 1
                        ? StageOps{D3DTOP_ADD, D3DTA_TEMP, D3DTA_CURRENT, D3DTOP_SELECTARG1, D3DTA_TEMP, 0}
                        : StageOps{D3DTOP_BLENDCURRENTALPHA, D3DTA_CURRENT, D3DTA_TEMP, D3DTOP_SELECTARG1,
                                   D3DTA_TEMP, 0});
        ExpectStage(toon, 4, kClose);
      } else {
        // Without TEMP there is nowhere to keep a second product. The specular gradation is
        // therefore put straight onto the current colour without being multiplied by the specular
        // colour, which saves one stage.
        ASSERT_EQ(toon.stageCount, 4);
        ExpectStage(toon, 2,
                    {specularBlend == 1 ? D3DTOP_ADD : D3DTOP_BLENDTEXTUREALPHA, D3DTA_TEXTURE, D3DTA_CURRENT,
                     D3DTOP_SELECTARG1, D3DTA_CURRENT, 0});
        ExpectStage(toon, 3, kClose);
      }
    }
  temp = deviceTemp;

  // Toon kind 2 adds the specular colour after its gradation.
  model->base->materials[0].kind = 2;
  D3D9BlendDesc toon2{};
  setUp(&toon2);
  ASSERT_EQ(toon2.stageCount, 4);
  ExpectStage(toon2, 2, {D3DTOP_ADD, D3DTA_SPECULAR, D3DTA_CURRENT, D3DTOP_SELECTARG1, D3DTA_CURRENT, 0});
  ExpectStage(toon2, 3, kClose);
}

// The diffuse texture's scale goes into the transform of stages 0-3 (over
// the frame's matrix); unscaled, the frame's own matrix and switch.
TEST_F(ModelD3D9, TextureScaleBecomesTheStagesTransform) {
  // Gives the mesh both a texture scale and a frame matrix, to see that the two are combined and
  // not one replaced by the other.
  model_test::ModelDesc desc = TriangleDesc();
  desc.textures = {{-1, 0}};
  desc.materials[0].diffuseTexture = 0;
  ModelHandleEntry* model = Make(desc);
  ASSERT_NE(model, nullptr);
  ModelMesh& mesh = model->meshes[0];
  mesh.accumulated.opacity = 1;
  ModelFrame& frame = model->frames[0];
  frame.useTextureMatrix = 1;
  frame.textureMatrix = {};
  for (int i = 0; i < 4; ++i) frame.textureMatrix.m[i][i] = 1;
  // A shift beside the scale shows the order of the product. With row vectors, scaling first
  // leaves the shift at 0.25; applying the frame's matrix first would give 0.25 * 2 = 0.5.
  frame.textureMatrix.m[3][0] = 0.25f;
  const auto setUp = [&] {
    D3D9BlendDesc blend{};
    SetupStages(mesh, &blend);
  };
  model->textures[0].scaleU = 2;
  model->textures[0].scaleV = 0.5f;
  setUp();
  // A reference, so the checks after the second set-up read the new state and not a copy of the
  // old.
  const D3D9DeviceStateCache& cache = Graphics_D3D9_StateCache;
  for (int stage = 0; stage < 4; ++stage) {
    SCOPED_TRACE(stage);
    EXPECT_EQ(cache.textureTransformUse[stage], 1);
    EXPECT_EQ(cache.textureTransforms[stage].m[0][0], 2.0f);
    EXPECT_EQ(cache.textureTransforms[stage].m[1][1], 0.5f);
    EXPECT_EQ(cache.textureTransforms[stage].m[3][0], 0.25f);
  }
  model->textures[0].scaleU = model->textures[0].scaleV = 1;
  frame.useTextureMatrix = 0;
  setUp();
  EXPECT_EQ(cache.textureTransformUse[0], 0);
}

// A sphere map whose file is missing: white where it multiplies, black
// where it adds; the base's alternative graph before either.
TEST_F(ModelD3D9, SphereMapOfAMissingFile) {
  model_test::ModelDesc desc = TriangleDesc();
  desc.textures = {{-1, 0}};
  desc.materials[0].kind = 2;
  ModelHandleEntry* model = Make(desc);
  ASSERT_NE(model, nullptr);
  ModelMesh& mesh = model->meshes[0];
  mesh.accumulated.opacity = 1;
  model->materials[0].sphereMapTexture = 0;
  model->base->textures[0].missing = 1;
  // Runs the whole set-up for one sphere mode and returns the graph handle found on stage 1, where
  // toon kind 2 puts its sphere map.
  const auto sphereStage = [&](int mode) {
    model->materials[0].sphereMode = mode;
    D3D9BlendDesc blend{};
    SetupStages(mesh, &blend);
    return static_cast<int>(reinterpret_cast<intptr_t>(blend.stages[1].texture));
  };
  const int multiplied = sphereStage(2), added = sphereStage(1);
  EXPECT_EQ(multiplied, MV1_State.noTextureWhite);
  EXPECT_EQ(added, MV1_State.noTextureBlack);
  // Guards against two failed handles comparing equal: the black texture must really exist.
  EXPECT_GE(added, 0);
  // The white graph serves as the alternative and is asked for in mode 1, where the fallback would
  // be black. Getting white back shows that the alternative is preferred.
  model->base->textures[0].useAlternative = 1;
  model->base->textures[0].alternativeGraph = multiplied;
  EXPECT_EQ(sphereStage(1), multiplied);
}

TEST_F(ModelD3D9, ColourToMaxBrightness) {
  struct Case {
    float in[3], out[3];
  };
  // Each colour is divided by its largest component, so {0.2, 0.8, 0.4} over 0.8 becomes {0.25, 1,
  // 0.5}. Values above 1 are scaled down in the same way. Black has no component to divide by and
  // has to come out white.
  const Case cases[] = {
      {{0.5f, 0.25f, 0.125f}, {1, 0.5f, 0.25f}},
      {{0.3f, 0.3f, 0.3f}, {1, 1, 1}},
      {{0, 0, 0}, {1, 1, 1}},
      {{0.2f, 0.8f, 0.4f}, {0.25f, 1, 0.5f}},
      {{3, 0, 1.5f}, {1, 0, 0.5f}},
  };
  for (const Case& c : cases) {
    float out[3];
    Math_ColorToMaxBrightness(c.in[0], c.in[1], c.in[2], &out[0], &out[1], &out[2]);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(out[i], c.out[i], 1e-6f) << c.in[0] << " " << c.in[1] << " " << c.in[2];
  }
}

TEST_F(ModelD3D9, FixedVertexCopyAndFormat) {
  // The fixed format holds two texture coordinate sets more than the mesh has, each of four
  // floats. So 0, 1 and 6 UV sets give 2, 3 and 8, and 8 is the most that a flexible vertex format
  // allows.
  EXPECT_EQ(MV1_D3D9_FixedVertexFVF(1), static_cast<uint32_t>(0xD2 | D3DFVF_TEX3 | D3DFVF_TEXCOORDSIZE4(0) |
                                                              D3DFVF_TEXCOORDSIZE4(1) | D3DFVF_TEXCOORDSIZE4(2)));
  EXPECT_EQ(MV1_D3D9_FixedVertexFVF(0) & D3DFVF_TEXCOUNT_MASK, static_cast<uint32_t>(D3DFVF_TEX2));
  EXPECT_EQ(MV1_D3D9_FixedVertexFVF(6) & D3DFVF_TEXCOUNT_MASK, static_cast<uint32_t>(D3DFVF_TEX8));
  // Position and normal take 24 bytes and the two colours 8; with 2 + 2 coordinate sets of 16
  // bytes each the record is 32 + 64 = 96 bytes.
  EXPECT_EQ(MV1_D3D9_FixedVertexSize(2), 96);

  ModelHandleEntry* model = Make(TriangleDesc(2));
  ASSERT_NE(model, nullptr);
  ModelTriangleListBase& list = model->base->triangleLists[0];
  const ModelMeshBase& mesh = model->base->meshes[0];
  ASSERT_TRUE(MV1_D3D9_BuildTriangleListVertexCopy(&list, mesh));
  // The record of vertex 2, whose position, colour and UVs all differ from those of vertex 0.
  const uint8_t* record = list.fixedVertices + 96 * 2;
  float floats[4];
  std::memcpy(floats, record, 12);
  EXPECT_EQ(floats[0], 20.0f);
  EXPECT_EQ(floats[1], 10.0f);
  uint32_t colours[2];
  std::memcpy(colours, record + 24, 8);
  EXPECT_EQ(colours[0], 0xFF102032u);
  EXPECT_EQ(colours[1], 0x80405060u);
  // The second UV set as set 1, at byte 48; set 2 at 64 is the lighting's.
  std::memcpy(floats, record + 48, 16);
  EXPECT_FLOAT_EQ(floats[0], 0.27f);
  EXPECT_FLOAT_EQ(floats[1], 0.625f);
  // The mesh supplies two floats per set, and the copy fills the remaining two with 1.
  EXPECT_EQ(floats[2], 1.0f);
  EXPECT_EQ(floats[3], 1.0f);
  std::memcpy(floats, record + 64, 16);
  EXPECT_EQ(floats[0], 0.0f);

  // The outline entries: 16-byte aligned, positions pushed out by the width.
  ASSERT_TRUE(MV1_D3D9_BuildTriangleListOutlinePositions(&list, mesh, 2.0f));
  EXPECT_EQ(reinterpret_cast<uintptr_t>(list.outlineVertices) % 16, 0u);
  // Entries are 16 bytes apart, though just the three position floats are read. The normal (0, 0,
  // -1) times the width 2 moves z from 0 to -2.
  std::memcpy(floats, list.outlineVertices + 16 * 2, 12);
  EXPECT_EQ(floats[2], -2.0f);

  // An index past the list's vertices refuses the copy.
  MV1_D3D9_ReleaseModelBaseBuffers(model->base);
  // The release has to clear the pointer, so that the null seen after the refused copy below
  // cannot be confused with a stale buffer.
  EXPECT_EQ(list.fixedVertices, nullptr);
  // The list has three vertices, so 3 is the first index outside it. The array is local to the
  // test, and the original pointer must be back in the list before the model is deleted.
  uint16_t bad[3] = {0, 1, 3};
  const uint16_t* kept = list.indices;
  list.indices = bad;
  EXPECT_FALSE(MV1_D3D9_BuildTriangleListVertexCopy(&list, mesh));
  EXPECT_EQ(list.fixedVertices, nullptr);
  list.indices = kept;
}

// Every buffer class packs its vertices where its vertex declaration reads
// them, at the stride of the class table, one UV set counted as two.
TEST_F(ModelD3D9, BufferVerticesMatchTheirDeclarations) {
  // The strides add up from the parts. A four-bone vertex has 32 bytes of position, normal and
  // colours, 20 of bone indices and weights, and two sets of 16: 84. Bump adds 24 for tangent and
  // binormal, and a third set 16 more: 124. Without any UV set the skinned stride is still 84.
  struct Case {
    int skin, bump, uvSets, stride;
  };
  const Case cases[] = {{ModelSkin_Rigid, 0, 0, 64},      {ModelSkin_Rigid, 0, 1, 96},  {ModelSkin_Rigid, 1, 3, 136},
                        {ModelSkin_Four, 0, 1, 84},       {ModelSkin_Four, 1, 3, 124},  {ModelSkin_Four, 0, 0, 84},
                        {ModelSkin_Eight, 0, 1, 104},     {ModelSkin_Eight, 1, 3, 144}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "skin " << c.skin << ", bump " << c.bump << ", sets " << c.uvSets);
    model_test::ModelDesc desc = TriangleDesc(c.uvSets);
    model_test::TriangleListDesc& list = desc.meshes[0].lists[0];
    list.skinKind = c.skin;
    const int per = c.skin == ModelSkin_Four ? 4 : 8;
    if (c.skin != ModelSkin_Rigid) {
      list.bones = {0, 1};
      for (int v = 0; v < 3; ++v)
        for (int i = 0; i < per; ++i) {
          // The bone bytes alternate 1, 0, 1, 0, so swapped bytes would be noticed. The weights
          // are 0.25 and 0.75 with zeros after them, which makes their sum 1.
          list.boneIndices.push_back(static_cast<uint8_t>(i % 2 == 0 ? 1 : 0));
          list.boneWeights.push_back(i == 0 ? 0.25f : i == 1 ? 0.75f : 0.0f);
        }
      // The bone list names frames 0 and 1, so both have to exist or the list would get no buffer.
      desc.frames = {model_test::FrameDesc{}, model_test::FrameDesc{}};
    }
    if (c.bump)
      for (int i = 0; i < 18; ++i) list.tangents.push_back(0.5f + i);
    ModelHandleEntry* model = Make(desc);
    ASSERT_NE(model, nullptr);
    // Set before the buffers are made, since the bump setting affects the layout that the list
    // gets.
    model->base->materials[0].useNormalMap = c.bump;
    ASSERT_EQ(MV1_SetupAllVertexBuffers(0), 0);
    const ModelTriangleListBase& built = model->base->triangleLists[0];
    ASSERT_NE(built.vertexBuffer, nullptr);
    EXPECT_EQ(built.vertexBuffer->stride, c.stride);
    const int sets = MV1_D3D9_BufferTexCoordSets(model->base->meshes[0]);
    EXPECT_EQ(sets, c.uvSets == 1 ? 2 : c.uvSets);
    // The filler makes a field that was never written differ from its expected value. The 64 bytes
    // past the stride keep the reads below inside the vector even if an element lies too far out.
    std::vector<uint8_t> vertex(static_cast<size_t>(c.stride) + 64, 0xEE);
    MV1_D3D9_PackListVertex(vertex.data(), *model->base, built, 2, 0);

    // The mesh pass's declaration reads two sets, the buffer's its own count.
    for (int declared : {2, sets}) {
      D3DVERTEXELEMENT9 elements[D3D9DeclElementLimit + 1];
      const int skinClass = c.skin;
      // The index packs three settings: nine places for the number of sets, three skin classes
      // above that, and the bump switch above both.
      const int count = Graphics_D3D9_VertexDecls_ModelElements(c.bump * 27 + skinClass * 9 + declared, elements);
      ASSERT_GT(count, 0);
      for (int e = 0; e < count; ++e) {
        const D3DVERTEXELEMENT9& element = elements[e];
        const uint8_t* at = vertex.data() + element.Offset;
        float f[4] = {};
        // Copies no more than the element's type holds: 16 bytes, 12 bytes, or 4 for the rest.
        // Floats that were not copied stay 0.
        std::memcpy(f, at, element.Type == D3DDECLTYPE_FLOAT4 ? 16 : element.Type == D3DDECLTYPE_FLOAT3 ? 12 : 4);
        uint32_t word;
        std::memcpy(&word, at, 4);
        switch (element.Usage) {
          case D3DDECLUSAGE_POSITION:
            EXPECT_EQ(f[0], 20.0f);
            EXPECT_EQ(f[1], 10.0f);
            break;
          case D3DDECLUSAGE_NORMAL:
            EXPECT_EQ(f[2], -1.0f);
            break;
          case D3DDECLUSAGE_COLOR:
            EXPECT_EQ(word, element.UsageIndex == 0 ? 0xFF102032u : 0x80405060u);
            break;
          case D3DDECLUSAGE_TEXCOORD: {
            if (element.UsageIndex >= sets) break;  // room the mesh pass reads as nothing
            // A mesh with one UV set is stored with two, the second repeating the first. For set 1
            // this gives min(1, 0) = 0, so vertex 2 is expected to have u = 0.02 and v = 0.5 in
            // both.
            const int from = std::min<int>(element.UsageIndex, c.uvSets - 1);
            EXPECT_FLOAT_EQ(f[0], 0.25f * from + 0.02f);
            EXPECT_FLOAT_EQ(f[1], 0.5f + 0.125f * from);
            EXPECT_EQ(f[2], 1.0f);
            EXPECT_EQ(f[3], 1.0f);
            break;
          }
          case D3DDECLUSAGE_BLENDINDICES:
            // The bone's first register: three per bone.
            EXPECT_EQ(word, 0x00030003u);
            break;
          case D3DDECLUSAGE_BLENDWEIGHT:
            // Usage index 1 holds the fifth to eighth weights of the eight-bone class, which are
            // all zero in this data.
            EXPECT_EQ(f[0], element.UsageIndex == 0 ? 0.25f : 0.0f);
            EXPECT_EQ(f[1], element.UsageIndex == 0 ? 0.75f : 0.0f);
            break;
          case D3DDECLUSAGE_TANGENT:
            EXPECT_EQ(f[0], 12.5f);
            break;
          case D3DDECLUSAGE_BINORMAL:
            EXPECT_EQ(f[0], 15.5f);
            break;
          default:
            ADD_FAILURE() << "usage " << static_cast<int>(element.Usage);
        }
      }
      // No declaration reads past the vertex.
      const D3DVERTEXELEMENT9& last = elements[count - 1];
      EXPECT_LE(last.Offset + 16, c.stride);
    }
    Handle_Delete(model_);
    model_ = -1;
  }
}

// Without the device's shaders only the rigid class gets device buffers,
// which the fixed-function pipeline could read; the others' records go.
TEST_F(ModelD3D9, WithoutShadersOnlyRigidBuffersAreMade) {
  model_test::ModelDesc desc = TriangleDesc(1);
  desc.frames = {model_test::FrameDesc{}, model_test::FrameDesc{}};
  // A copy of the rigid list turned into a four-bone one, so that one mesh holds a list of both
  // sorts. The 12 entries are 3 vertices times 4 bones.
  model_test::TriangleListDesc skinned = desc.meshes[0].lists[0];
  skinned.skinKind = ModelSkin_Four;
  skinned.bones = {0, 1};
  skinned.boneIndices.assign(12, 1);
  skinned.boneWeights.assign(12, 0.25f);
  desc.meshes[0].lists.push_back(skinned);
  ModelHandleEntry* model = Make(desc);
  ASSERT_NE(model, nullptr);
  const int usable = Graphics_D3D9_Shaders.usable;
  // Switched off just for the call and restored before any assertion, so a failure cannot leave
  // the shaders disabled for later code.
  Graphics_D3D9_Shaders.usable = 0;
  const int result = MV1_SetupAllVertexBuffers(0);
  Graphics_D3D9_Shaders.usable = usable;
  ASSERT_EQ(result, 0);
  const ModelTriangleListBase* lists = model->base->triangleLists;
  ASSERT_NE(lists[0].vertexBuffer, nullptr);
  EXPECT_EQ(lists[0].vertexBuffer->fvf, MV1_D3D9_FixedVertexFVF(0));
  EXPECT_EQ(lists[1].vertexBuffer, nullptr);
  // One record is left, the rigid list's. The skinned class must have neither a count nor a list
  // head; its last index is 2 because one UV set is counted as two.
  EXPECT_EQ(model->base->buffers.total, 1);
  EXPECT_EQ(model->base->buffers.count[1][0][2], 0);
  EXPECT_EQ(model->base->buffers.head[1][0][2], nullptr);
  EXPECT_EQ(MV1_D3D9_ReleaseModelBaseBuffers(model->base), 0);
  EXPECT_EQ(lists[0].vertexBuffer, nullptr);
}

// A list whose data points outside itself gets no buffer (it draws through
// the fixed-function path, which checks its own way).
TEST_F(ModelD3D9, BufferRefusesListsThatPointOutside) {
  // Each entry spoils a sound four-bone list in one way, so the refusal has a single cause. Bone
  // byte 2 is the first outside a list of two bones, and frame 7 does not exist in a model of two
  // frames. The overlong list names frame 0 throughout, so its length alone is at fault.
  const struct {
    const char* what;
    void (*spoil)(model_test::TriangleListDesc* list);
  } cases[] = {
      {"bone byte past the bone list", [](model_test::TriangleListDesc* list) { list->boneIndices[5] = 2; }},
      {"bone list naming a missing frame", [](model_test::TriangleListDesc* list) { list->bones[1] = 7; }},
      {"more bones than the registers hold",
       [](model_test::TriangleListDesc* list) { list->bones.assign(MV1_D3D9_MaxBoneMatrices + 1, 0); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    model_test::ModelDesc desc = TriangleDesc(1);
    desc.frames = {model_test::FrameDesc{}, model_test::FrameDesc{}};
    model_test::TriangleListDesc& list = desc.meshes[0].lists[0];
    list.skinKind = ModelSkin_Four;
    list.bones = {0, 1};
    list.boneIndices.assign(12, 0);
    list.boneWeights.assign(12, 0.25f);
    c.spoil(&list);
    ModelHandleEntry* model = Make(desc);
    ASSERT_NE(model, nullptr);
    // Refusing a list is not an error for the call: it still returns 0, and the missing buffer is
    // the only sign.
    ASSERT_EQ(MV1_SetupAllVertexBuffers(0), 0);
    EXPECT_EQ(model->base->triangleLists[0].vertexBuffer, nullptr);
    Handle_Delete(model_);
    model_ = -1;
  }
}

// A directional light straight onto the normals and a point light with no
// attenuation at all, on the toon kinds.
TEST_F(ModelD3D9, ToonLightingOnTheProcessor) {
  model_test::ModelDesc desc = TriangleDesc();
  desc.materials[0].kind = 2;
  desc.materials[0].diffuse = {0.5f, 0.5f, 0.5f, 1};
  ModelHandleEntry* model = Make(desc);
  ASSERT_NE(model, nullptr);
  ModelMesh& mesh = model->meshes[0];
  ModelTriangleListBase& list = model->base->triangleLists[0];
  ModelD3D9ShaderChoice choice{};
  D3D9BlendDesc blend{};
  int specular = 0;
  ASSERT_EQ(MV1_D3D9_SetupMeshMaterial(&choice, &blend, mesh, &specular), 1);
  // All eight lights are switched off first, so that light 0, set up below, is the only one to
  // contribute.
  for (int l = 0; l < 8; ++l) Graphics_D3D9_StateCache_SetLightEnable(l, 0);
  D3DLIGHT9 light{};
  light.Type = D3DLIGHT_DIRECTIONAL;
  // The light travels along +z and the normals point along -z, so the cosine between normal and
  // light is exactly 1 at every vertex.
  light.Direction = {0, 0, 1};
  light.Diffuse = {1, 1, 1, 1};
  ASSERT_EQ(Graphics_D3D9_StateCache_SetLightState(0, light), 0);
  ASSERT_EQ(Graphics_D3D9_StateCache_SetLightEnable(0, 1), 0);
  // The lighting writes its results into this copy, so the copy has to exist first.
  ASSERT_TRUE(MV1_D3D9_BuildTriangleListVertexCopy(&list, *mesh.base));
  MV1_D3D9_LightTriangleListOnCpu(&list, mesh, 0, nullptr);
  const int size = MV1_D3D9_FixedVertexSize(1);
  for (int v = 0; v < 3; ++v) {
    const uint8_t* record = list.fixedVertices + size * v;
    float set1[2];
    // With one UV set in the mesh, set 0 fills bytes 32 to 47, and the coordinates made by the
    // lighting start at 48.
    std::memcpy(set1, record + 48, 8);
    EXPECT_FLOAT_EQ(set1[0], 1.0f);
    EXPECT_FLOAT_EQ(set1[1], 1.0f);
    uint32_t diffuse;
    std::memcpy(&diffuse, record + 24, 4);
    // Half-grey material times the full light: 127 of 255.
    EXPECT_EQ(diffuse, 0xFF7F7F7Fu);
  }
  // Toon kind 1: the lit hue, the gradation coordinate from the light.
  model->base->materials[0].kind = 1;
  MV1_D3D9_LightTriangleListOnCpu(&list, mesh, 0, nullptr);
  float set1[2];
  std::memcpy(set1, list.fixedVertices + 48, 8);
  EXPECT_FLOAT_EQ(set1[0], 1.0f);
  uint32_t diffuse;
  std::memcpy(&diffuse, list.fixedVertices + 24, 4);
  EXPECT_EQ(diffuse, 0xFF7F7F7Fu);

  // The three attenuation factors are still zero from the initialisation, so the usual divisor,
  // their sum weighted by distance, is 0. The result must nevertheless be finite. Vertex 0 is 10
  // away, well inside the range of 100, and straight along its normal, so it gets the full 1.
  light.Type = D3DLIGHT_POINT;
  light.Position = {0, 0, -10};
  light.Range = 100;
  ASSERT_EQ(Graphics_D3D9_StateCache_SetLightState(0, light), 0);
  MV1_D3D9_LightTriangleListOnCpu(&list, mesh, 0, nullptr);
  std::memcpy(set1, list.fixedVertices + 48, 8);
  EXPECT_TRUE(std::isfinite(set1[0]));
  EXPECT_FLOAT_EQ(set1[0], 1.0f);  // vertex 0 lies straight under the light
  Graphics_D3D9_StateCache_SetLightEnable(0, 0);
}

}  // namespace
