/*
 * Turns a mesh's material into Direct3D 9 device state, either for the built-in model shaders or
 * for the fixed-function texture stages. The material step comes first: it sets colours, culling,
 * blend and lighting, and adds the material's digits to the shader indices. The texture step then
 * fills the same blend description with graphs and stages and sends it. Lists that the toon stages
 * draw without shaders take their colours and gradation coordinates from the processor lighting,
 * which writes them into a per-list vertex copy. That lighting reads the material, lights and view
 * matrix from the shared state cache, so these must be set beforehand, and the vertex copy must
 * exist before outline positions are made.
 */
#include "Direct3D9/ModelD3D9.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "Core/Memory.h"
#include "Direct3D9/GraphicsD3D9Batch.h"
#include "Direct3D9/GraphicsD3D9Blend.h"
#include "Direct3D9/GraphicsD3D9Device.h"
#include "Direct3D9/GraphicsD3D9Shader.h"
#include "Direct3D9/GraphicsD3D9StateCache.h"
#include "Direct3D9/ModelD3D9Buffers.h"
#include "Direct3D9/ModelD3D9Draw.h"
#include "Direct3D9/ModelD3D9Pack.h"
#include "Graphics/Camera.h"
#include "Graphics/GraphicsDrawState.h"
#include "Model/Model.h"
#include "Model/ModelPlatform.h"
#include "Model/ModelRecords.h"

namespace {

// Members not assigned here stay null through the value initialisation.
ModelBackend MakeBackend() {
  ModelBackend backend{};
  backend.BuildModelBaseBuffers = MV1_D3D9_BuildModelBaseBuffers;
  backend.ReleaseModelBaseBuffers = MV1_D3D9_ReleaseModelBaseBuffers;
  backend.BuildModelShapeBuffers = MV1_D3D9_BuildModelShapeBuffers;
  backend.ReleaseModelBuffers = MV1_D3D9_ReleaseModelBuffers;
  backend.ApplyShapeMorph = MV1_D3D9_ApplyShapeMorph;
  backend.ApplyModelDrawState = MV1_D3D9_ApplyModelDrawState;
  backend.RenderMesh = MV1_D3D9_RenderMesh;
  return backend;
}

// One stage operation: op(arg1, arg2).
struct Op {
  int16_t op, arg1, arg2;
};
constexpr int16_t kTexture = D3DTA_TEXTURE, kDiffuse = D3DTA_DIFFUSE, kCurrent = D3DTA_CURRENT,
                  kSpecular = D3DTA_SPECULAR, kTemp = D3DTA_TEMP, kFactor = D3DTA_TFACTOR;
// The second argument defaults to the result so far, so Make(D3DTOP_ADD, kTexture) reads as
// texture plus current.
constexpr Op Make(int op, int16_t a, int16_t b = kCurrent) { return {static_cast<int16_t>(op), a, b}; }
// Passes the earlier result on unchanged: for the half of a stage, colour or alpha, that has
// nothing to do, and as the filler of stages whose work a pixel shader does.
constexpr Op kKeepCurrent = Make(D3DTOP_SELECTARG1, kCurrent);
// The device stops at the first stage whose colour operation is disabled, so this one ends a
// chain.
constexpr Op kDisable = Make(D3DTOP_DISABLE, kCurrent);

// texCoord -1 and result -1 leave the device value.
D3D9TextureStageEntry Entry(int texCoord, int resultTemp, Op colour, Op alpha) {
  // A resultTemp of 1 sends the stage's result to the temporary register, 0 to the current one.
  D3D9TextureStageEntry entry{};
  entry.texCoordIndex = texCoord;
  entry.resultTemp = resultTemp;
  entry.colorOp = colour.op, entry.colorArg1 = colour.arg1, entry.colorArg2 = colour.arg2;
  entry.alphaOp = alpha.op, entry.alphaArg1 = alpha.arg1, entry.alphaArg2 = alpha.arg2;
  return entry;
}

void PutStage(D3D9BlendDesc* desc, int stage, int graph, const D3D9TextureStageEntry& entry) {
  // The graph handle travels as an integer in the pointer field, -1 for no texture; it is not an
  // address to read through. The stage number is not checked here, so callers must stay within the
  // description's array.
  desc->stages[stage].texture = reinterpret_cast<void*>(static_cast<intptr_t>(graph));
  desc->stages[stage].entry = entry;
}

// The model shaders can draw only when the device runs the built-in shaders
// and the model shader code is there.
bool ModelShadersUsable() {
  return Graphics_D3D9_Shaders.usable && Graphics_D3D9_ModelShaders[D3D9ModelShader_Vertex].code;
}

bool IsToon(int kind) { return kind == 1 || kind == 2; }

// Null for -1, which materials use for no texture, and for an index past the model's textures. The
// functions below lean on this check instead of testing indices themselves.
const ModelTexture* MaterialTexture(const ModelMesh& mesh, int index) {
  const ModelHandleEntry& model = *mesh.frame->model;
  return index >= 0 && index < model.base->textureCount ? &model.textures[index] : nullptr;
}

int TextureGraph(const ModelMesh& mesh, int index) {
  const ModelTexture* texture = MaterialTexture(mesh, index);
  return texture ? MV1_GetTextureGraph(texture, nullptr) : -1;
}

// The white or black default graph, made when missing (which may end the scene).
int NeutralGraph(const int32_t& handle) {
  // The handle comes by reference because the set-up call fills in the state's field itself: the
  // return below then reads the new graph, where a copy would still hold the old negative value.
  if (handle < 0) {
    MV1_SetupNoTextureGraphs();
    Graphics_D3D9_BeginScene();
  }
  return handle;
}
int WhiteGraph() { return NeutralGraph(MV1_State.noTextureWhite); }

int ToonRamp(int index) {
  const int graph = MV1_GetToonRampTexture(index);
  Graphics_D3D9_BeginScene();
  return graph;
}

// The sphere map: an instance graph in use, else the base's alternative,
// else for a missing file white (multiply) or black (add), else the base's.
int SphereGraph(const ModelMesh& mesh, int index, int mode) {
  const ModelTexture* texture = MaterialTexture(mesh, index);
  if (!texture) return -1;
  const ModelTextureBase& base = *texture->base;
  // A graph the game put in place wins over whatever the file supplied, even over a missing file.
  if (texture->useUserGraph || (texture->useInstanceGraph && !texture->instanceGraphNotUsed))
    return MV1_GetTextureGraph(texture, nullptr);
  if (base.useAlternative) return base.alternativeGraph;
  if (base.missing) {
    // The neutral value of each operation: a colour times white or plus black stays as it was, so
    // a missing sphere file does not change the picture.
    return mode == 2 ? WhiteGraph() : NeutralGraph(MV1_State.noTextureBlack);
  }
  return base.graph;
}

// One row per filter mode, in the order minify, magnify, mip. Modes 0 and 1 do not use mip levels;
// mode 2 blends between them.
constexpr int kFilters[3][3] = {{D3DTEXF_POINT, D3DTEXF_POINT, D3DTEXF_NONE},
                                {D3DTEXF_LINEAR, D3DTEXF_LINEAR, D3DTEXF_NONE},
                                {D3DTEXF_ANISOTROPIC, D3DTEXF_LINEAR, D3DTEXF_LINEAR}};

void SetFilters(int sampler, int mode) {
  // A mode outside 0-2 takes the nearest row, so model data cannot index past the table.
  const int* row = kFilters[std::clamp(mode, 0, 2)];
  Graphics_D3D9_StateCache_SetSamplerFilter(sampler, D3DSAMP_MINFILTER, row[0]);
  Graphics_D3D9_StateCache_SetSamplerFilter(sampler, D3DSAMP_MAGFILTER, row[1]);
  Graphics_D3D9_StateCache_SetSamplerFilter(sampler, D3DSAMP_MIPFILTER, row[2]);
}

// The texture's sampler state; `clamp` for the gradation and sphere uses.
void SetupSampler(const ModelMesh& mesh, int index, int sampler, bool clamp) {
  const ModelTexture* texture = MaterialTexture(mesh, index);
  // Without a texture the sampler keeps the state it had.
  if (!texture) return;
  Graphics_D3D9_StateCache_SetTextureAddressUVW(clamp ? D3DTADDRESS_CLAMP : texture->addressU,
                                                clamp ? D3DTADDRESS_CLAMP : texture->addressV, D3DTADDRESS_CLAMP,
                                                sampler);
  SetFilters(sampler, texture->filterMode);
}

// The digit of weight w and radix r cleared.
void ClearDigit(int* x, int weight, int radix) { *x -= weight * ((*x / weight) % radix); }

int BlendParameter(const ModelMesh& mesh) {
  // -1 on the mesh means it has no value of its own and follows its material; BlendMode uses the
  // same rule.
  return mesh.blendParameter != -1 ? mesh.blendParameter : mesh.material->blendParameter;
}
// The special pass draws unblended, its outline too.
int BlendMode(const ModelMesh& mesh) {
  if (Graphics_DrawState.specialPass) return GraphicsBlend_None;
  return mesh.blendMode != -1 ? mesh.blendMode : mesh.material->blendMode;
}

// -1 in a field leaves the device's value, so the default cases that pass -1 throughout keep
// whatever blend was set before.
void SetBlend(D3D9BlendDesc* desc, int enable, int source, int destination, int operation) {
  desc->alphaBlendEnable = enable;
  desc->srcBlend = source, desc->destBlend = destination, desc->blendOp = operation;
}

// What the mesh pass and the outline pass set alike: colour offset, alpha
// test and texture factor (the opacity, kept within 0-255).
void SetupOffsetTestFactor(D3D9BlendDesc* desc, const ModelMesh& mesh) {
  const ModelMaterial& material = *mesh.material;
  SetDrawColorOffsetRGB(material.colourOffset[0], material.colourOffset[1], material.colourOffset[2]);
  desc->separateAlphaEnable = 0;
  // With separate alpha off these have no effect, so they are left alone.
  desc->srcBlendAlpha = desc->destBlendAlpha = desc->blendOpAlpha = -1;
  desc->alphaTestEnable = material.alphaTest ? 1 : 0;
  // A function outside the device's comparisons leaves the device's.
  const int function = material.alphaFunction;
  desc->alphaFunc = function >= D3DCMP_NEVER && function <= D3DCMP_ALWAYS ? function : -1;
  desc->alphaRef = std::clamp(material.alphaReference, 0, 255);
  // For example, a blend parameter of 200 on a mesh of opacity 0.5 gives 100 and a factor of
  // 0x64FFFFFF. A parameter of 255 at full opacity gives 0xFFFFFFFF, which is -1 as a signed value
  // and is read further on as no factor at all.
  const float alpha = static_cast<float>(BlendParameter(mesh)) * mesh.accumulated.opacity;
  const auto factor = static_cast<uint32_t>(std::clamp(static_cast<int>(alpha), 0, 255));
  desc->textureFactor = static_cast<int32_t>(factor << 24 | 0xFFFFFFu);
}

D3DCOLORVALUE Colour(const Color4F& c) { return {c.r, c.g, c.b, c.a}; }

// The texture-factor stage (when the factor is not opaque white) and the
// closing stage from n; the stage count.
void CloseStages(D3D9BlendDesc* desc, const ModelMesh& mesh, int n) {
  if (static_cast<uint32_t>(desc->textureFactor) != 0xFFFFFFFFu) {
    // Multiplying ignores source alpha, so the mixed mode fades the colour towards the factor's
    // white instead: at a factor alpha of 0.25 a colour c becomes 0.25c + 0.75, and white leaves
    // the target unchanged. The other modes scale just the alpha.
    const bool mixed = BlendMode(mesh) == GraphicsBlend_MultiplyMixed;
    PutStage(desc, n++, -1,
             Entry(0, 0, mixed ? Make(D3DTOP_BLENDFACTORALPHA, kCurrent, kFactor) : kKeepCurrent,
                   mixed ? kKeepCurrent : Make(D3DTOP_MODULATE, kCurrent, kFactor)));
  }
  // The closing stage is part of the count, so that the device receives the disable and does not
  // run on into stages left by an earlier draw.
  PutStage(desc, n, -1, Entry(-1, -1, kDisable, kDisable));
  desc->stageCount = n + 1;
}

// The toon gradation stages from n; the next free stage.
int ToonStages(D3D9BlendDesc* desc, const ModelMesh& mesh, int n) {
  const ModelMaterial& material = *mesh.material;
  const int kind = material.base->kind;
  const int g = n + 1;
  const int diffuse = material.toonDiffuseTexture;
  int graph;
  // A negative index names a built-in ramp, which has no sampler settings in the model.
  if (diffuse < 0) {
    graph = ToonRamp(diffuse);
  } else {
    graph = TextureGraph(mesh, diffuse);
    SetupSampler(mesh, diffuse, n, true);
  }
  // Blend types the stages do not list multiply (diffuse) or add (specular).
  const Op diffuseOp = material.toonDiffuseBlend == 0 ? Make(D3DTOP_BLENDTEXTUREALPHA, kTexture)
                                                      : Make(D3DTOP_MODULATE, kTexture);
  // Coordinate set 1 holds the light intensity that the processor lighting wrote, so the ramp is
  // looked up by brightness and not by the mesh's own coordinates.
  PutStage(desc, n, graph, Entry(1, 0, diffuseOp, kKeepCurrent));
  // This kind has no specular ramp: the lit specular colour is added as it is, and one stage less
  // is used.
  if (kind == 2) {
    PutStage(desc, g, -1, Entry(-1, 0, Make(D3DTOP_ADD, kSpecular), kKeepCurrent));
    return g + 1;
  }
  const bool byAlpha = material.toonSpecularBlend == 0;
  // Tinting the specular ramp with the specular colour before it joins the diffuse result needs
  // somewhere to park that result. Without a temporary register the ramp goes straight onto the
  // diffuse result, untinted.
  const bool temp = Graphics_D3D9_Objects.capsFlags.textureStageTempRegister != 0;
  const int specular = material.toonSpecularTexture;
  if (specular < 0 || (!temp && !byAlpha)) {
    graph = ToonRamp(specular);
  } else {
    graph = TextureGraph(mesh, specular);
    SetupSampler(mesh, specular, g, true);
  }
  if (!temp) {
    const Op colour = byAlpha ? Make(D3DTOP_BLENDTEXTUREALPHA, kTexture) : Make(D3DTOP_ADD, kTexture);
    PutStage(desc, g, graph, Entry(2, 0, colour, kKeepCurrent));
    return g + 1;
  }
  // Redirects the diffuse stage written above, so this must follow its PutStage. Stage g then
  // works out ramp times specular in the current register, and stage g + 1 joins the two and takes
  // the alpha back from the temporary one.
  desc->stages[n].entry.resultTemp = 1;
  PutStage(desc, g, graph, Entry(2, 0, Make(D3DTOP_MODULATE, kTexture, kSpecular), kKeepCurrent));
  const Op colour = byAlpha ? Make(D3DTOP_BLENDCURRENTALPHA, kCurrent, kTemp) : Make(D3DTOP_ADD, kTemp);
  PutStage(desc, g + 1, -1, Entry(0, 0, colour, Make(D3DTOP_SELECTARG1, kTemp)));
  return g + 2;
}

// The diffuse texture's scale when it is not 1.
bool TextureScale(const ModelMesh& mesh, float* scaleU, float* scaleV) {
  const ModelMaterial& material = *mesh.material;
  const ModelTexture* texture = material.textureCount > 0 ? MaterialTexture(mesh, material.diffuseTexture) : nullptr;
  *scaleU = texture ? texture->scaleU : 1.0f;
  *scaleV = texture ? texture->scaleV : 1.0f;
  // Scales within 0.0001 of 1 count as none. Both outputs are written either way, as 1 when there
  // is no texture.
  return std::fabs(*scaleU - 1.0f) > 1e-4f || std::fabs(*scaleV - 1.0f) > 1e-4f;
}

float Dot(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

void Normalise(float* v) {
  // A zero vector stays zero instead of turning into NaNs, which would spread into the lit
  // colours.
  const float length = std::sqrt(Dot(v, v));
  if (length > 0.0f)
    for (int c = 0; c < 3; ++c) v[c] /= length;
}

// p x m for a row-vector matrix; `w` 1 for points, 0 for directions.
void Transform(float* out, const float* p, const Matrix4F& m, float w) {
  // Built in a local array so that out and p may be the same vector, as the lighting calls it.
  float r[3];
  for (int c = 0; c < 3; ++c) r[c] = p[0] * m.m[0][c] + p[1] * m.m[1][c] + p[2] * m.m[2][c] + w * m.m[3][c];
  std::memcpy(out, r, sizeof r);
}

// Truncates, so 0.5 becomes 127; colours above 1 end at 255.
uint8_t Byte(float value) { return static_cast<uint8_t>(std::clamp(value * 255.0f, 0.0f, 255.0f)); }
// A lit channel as it is stored: within 0-254.9999, truncated.
uint32_t Channel(float value) { return static_cast<uint32_t>(std::clamp(value, 0.0f, 254.9999f)); }
float Largest(const float* c) { return std::max({c[0], c[1], c[2]}); }

uint32_t ChannelOf(uint32_t colour, int shift) { return (colour >> shift) & 0xFF; }

// The description's textures, blend and texture factor sent with the
// model shaders left bound.
void ApplyAroundShaders(const D3D9BlendDesc& desc) {
  // Vertices still waiting in the batch belong to the old state and must be drawn before it
  // changes.
  Graphics_D3D9_FlushVertexBatch(0);
  Graphics_D3D9_StateCache_ApplyBlend(&desc, 1, 1, 1);
  // Opaque white reads as no factor, which the stages skip; the shaders read it still.
  if (desc.textureFactor == -1) {
    float* factor = Graphics_D3D9_StateCache.blend.textureFactorF;
    std::fill(factor, factor + 4, 1.0f);
    Graphics_D3D9_StateCache_WriteConstants(D3D9Bank_PixelFloat, 5, factor, 1);
  }
  // The state was sent past the ordinary draw settings, so they are marked changed for the next
  // draw to set its own again.
  Graphics_D3D9_DrawSettings.blendChanged = Graphics_D3D9_DrawSettings.textureChanged = 1;
  Graphics_D3D9_StateCache.stateChanged = 1;
  Graphics_D3D9_StateCache_ResetTexCoordIndex();
}

// The sampler of a material texture (none: `fallback`'s graph) at `sampler`.
void PutSampler(D3D9BlendDesc* desc, const ModelMesh& mesh, int index, int sampler, bool clamp, int fallback) {
  const int graph = MaterialTexture(mesh, index) ? TextureGraph(mesh, index) : -1;
  SetupSampler(mesh, index, sampler, clamp);
  // The fallback also serves a texture that exists but has no graph. Sampler 0 alone names a
  // coordinate set; the others leave the device's index.
  PutStage(desc, sampler, graph >= 0 ? graph : fallback, Entry(sampler == 0 ? 0 : -1, 0, kKeepCurrent, kKeepCurrent));
}

// The shaders' samplers: diffuse 0, normal map 1, specular map 2, the toon
// gradations 3 and 4, sphere 5, the toon look-up 6, second texture 7 and
// the shadow maps 8-10; the texture coordinates' transform in vertex
// registers 88-89.
void SetupShaderSamplers(D3D9BlendDesc* desc, const ModelMesh& mesh) {
  const ModelMaterial& material = *mesh.material;
  const int kind = material.base->kind;
  const ModelFrame& frame = *mesh.frame;
  float scaleU, scaleV;
  const bool scaled = TextureScale(mesh, &scaleU, &scaleV);
  float rows[2][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}};
  if (frame.useTextureMatrix || scaled) {
    Matrix4F m{};
    if (frame.useTextureMatrix) m = frame.textureMatrix;
    else for (int i = 0; i < 4; ++i) m.m[i][i] = 1.0f;
    // Vectors are rows here, so each output coordinate needs a matrix column; storing the columns
    // as registers lets a shader get it with one dot product. With no frame matrix and a scaleU of
    // 2 the first register is (2, 0, 0, 0).
    for (int c = 0; c < 2; ++c)
      for (int r = 0; r < 4; ++r) rows[c][r] = m.m[r][c];
    rows[0][0] *= scaleU;
    rows[1][1] *= scaleV;
  }
  Graphics_D3D9_ShaderConstBank_Set(&Graphics_D3D9_ConstBanks, D3D9Bank_VertexFloat, 2, 88, rows, 2, 1);
  // Clears the twelve entries first, because the count below grows to the highest sampler in use:
  // a toon material without a sphere map but with a second texture sends samplers 5 and 6 as well,
  // and these must not hold an earlier mesh's graphs.
  for (int stage = 0; stage < 12; ++stage) PutStage(desc, stage, -1, Entry(-1, -1, kKeepCurrent, kKeepCurrent));
  const int diffuse = material.textureCount > 0 ? material.diffuseTexture : -1;
  PutSampler(desc, mesh, diffuse, 0, false, WhiteGraph());
  desc->stageCount = 1;
  if (material.base->useNormalMap) {
    PutSampler(desc, mesh, material.base->normalMapTexture, 1, false, -1);
    desc->stageCount = 2;
  }
  // Without a specular map the shaders read white there, for every kind.
  if (material.useSpecularMap) {
    PutSampler(desc, mesh, material.specularMapTexture, 2, false, -1);
  } else {
    PutStage(desc, 2, WhiteGraph(), Entry(-1, 0, kKeepCurrent, kKeepCurrent));
  }
  desc->stageCount = 3;
  if (IsToon(kind)) {
    desc->stageCount = 5;
    const auto ramp = [&](int index, int sampler, bool defaultRamp) {
      if (index >= 0) {
        PutSampler(desc, mesh, index, sampler, true, -1);
      } else {
        // For kind 2 a missing diffuse gradation reads white here, while kind 1 takes the built-in
        // ramp; the specular gradation takes the built-in ramp for both.
        PutStage(desc, sampler, defaultRamp ? ToonRamp(index) : WhiteGraph(), Entry(-1, 0, kKeepCurrent, kKeepCurrent));
      }
      // Set last, as both branches above wrote -1 into it.
      desc->stages[sampler].entry.texCoordIndex = sampler;
    };
    ramp(material.toonDiffuseTexture, 3, kind == 1);
    ramp(material.toonSpecularTexture, 4, true);
    if (material.sphereMapTexture >= 0) {
      desc->stageCount = 6;
      PutStage(desc, 5, SphereGraph(mesh, material.sphereMapTexture, material.sphereMode),
               Entry(5, 0, kKeepCurrent, kKeepCurrent));
      SetupSampler(mesh, material.sphereMapTexture, 5, true);
    }
    for (int filter : {D3DSAMP_MINFILTER, D3DSAMP_MAGFILTER, D3DSAMP_MIPFILTER})
      Graphics_D3D9_StateCache_SetSamplerFilter(6, filter, D3DTEXF_LINEAR);
    Graphics_D3D9_StateCache_SetTextureAddressUVW(D3DTADDRESS_CLAMP, D3DTADDRESS_CLAMP, D3DTADDRESS_CLAMP, 6);
    // No outline width: no reciprocal to send.
    const float reciprocal = material.outlineWidth > 0.0f ? 1.0f / material.outlineWidth : 0.0f;
    const float outline[2][4] = {
        {material.outlineColour[0], material.outlineColour[1], material.outlineColour[2], material.outlineColour[3]},
        {reciprocal, reciprocal, reciprocal, reciprocal}};
    Graphics_D3D9_ShaderConstBank_Set(&Graphics_D3D9_ConstBanks, D3D9Bank_PixelFloat, 2, 6, outline, 2, 1);
    // The per-pixel toon shaders light each light by its type.
    float types[6][4] = {};
    // Zero marks a match and -1 a mismatch: a directional light gives (0, -1), a spot (-1, 0) and
    // a point light (-1, -1). The six slots are sent whether or not their lights are enabled.
    for (int i = 0; i < 6; ++i) {
      const D3DLIGHTTYPE type = Graphics_D3D9_StateCache.lights[i].Type;
      types[i][0] = type == D3DLIGHT_DIRECTIONAL ? 0.0f : -1.0f;
      types[i][1] = type == D3DLIGHT_SPOT ? 0.0f : -1.0f;
    }
    Graphics_D3D9_ShaderConstBank_Set(&Graphics_D3D9_ConstBanks, D3D9Bank_PixelFloat, 2,
                                      MV1_D3D9_PerPixelToonLightTypeRegister, types, 6, 1);
  }
  if (material.textureCount > 1) {
    desc->stageCount = 8;
    PutSampler(desc, mesh, material.secondTexture, 7, false, -1);
  }
  bool shadowed = false;
  // Not the map drawn into, which cannot be read while it is the target.
  for (int i = 0; i < 3; ++i) {
    const int handle = Graphics_DrawState.shadowMaps[i];
    if (handle <= 0 || handle == Graphics_DrawState.renderTargets[0]) continue;
    shadowed = true;
    PutStage(desc, 8 + i, handle, Entry(-1, 0, kKeepCurrent, kKeepCurrent));
    Graphics_D3D9_StateCache_SetTextureAddressUVW(D3DTADDRESS_CLAMP, D3DTADDRESS_CLAMP, D3DTADDRESS_CLAMP, 8 + i);
    for (int filter : {D3DSAMP_MINFILTER, D3DSAMP_MAGFILTER, D3DSAMP_MIPFILTER})
      Graphics_D3D9_StateCache_SetSamplerFilter(8 + i, filter, D3DTEXF_LINEAR);
  }
  // One shadow map in any of the three slots sends all eleven stages, the slots without a map as
  // empty ones.
  desc->stageCount = shadowed || desc->stageCount > 8 ? 11 : desc->stageCount;
  // Sent before the volume is bound below: stage 6 of the description holds no graph and falls
  // within the count once a second texture or a shadow map is in use.
  ApplyAroundShaders(*desc);
  // The toon look-up without its texture reads the full-brightness volume.
  if (kind == 1 && Graphics_D3D9_CreateMaxBrightnessVolume() == 0)
    Graphics_D3D9_StateCache_SetTexture(6, Graphics_D3D9_Objects.maxBrightnessVolume);
}

// The device lighting the mesh's material draws with: off for toon and
// the special kinds, else the core's switch; the model shaders learn it too.
void SetupMeshLighting(const ModelMesh& mesh) {
  const int kind = mesh.material->base->kind;
  // For toon the light is worked out in the shaders or on the processor, so the device must not
  // light the vertices a second time.
  if (kind >= 1 && kind <= 8) {
    Graphics_D3D9_StateCache_SetLighting(0);
  } else {
    SetLightingEnable(Graphics_DrawState.lightingOff ? 0 : 1);
  }
  // The shaders without lights light by the ambient alone while lighting is
  // on: the ordinary pair's vertex shader, the per-pixel pair's pixel
  // shader; for the toon kinds the core's switch, the device's being off
  // for their fixed-function stages.
  if (!ModelShadersUsable()) return;
  const bool lit = IsToon(kind) ? !Graphics_DrawState.lightingOff : Graphics_D3D9_StateCache.lighting != 0;
  const float lighting[4] = {lit ? 1.0f : 0.0f, 0.0f, 0.0f, 0.0f};
  for (int bank : {D3D9Bank_VertexFloat, D3D9Bank_PixelFloat})
    Graphics_D3D9_ShaderConstBank_Set(&Graphics_D3D9_ConstBanks, bank, 2, 90, lighting, 1, 1);
}

}  // namespace

ModelBackend MV1_D3D9_Backend = MakeBackend();

// What the ordinary shader pair covers: toon in any form, otherwise plain materials with at most
// one texture and no normal or specular map.
bool MV1_D3D9_ShadersDrawMaterial(const ModelMaterial& material) {
  const int kind = material.base->kind;
  if (IsToon(kind)) return true;
  return kind == 0 && material.textureCount <= 1 && !material.base->useNormalMap && !material.useSpecularMap;
}

// The per-pixel pair also takes a second texture and the normal and specular maps, but just for
// kind 0.
bool MV1_D3D9_PerPixelDrawsMaterial(const ModelMaterial& material) {
  return material.base->kind == 0 && material.textureCount <= 2;
}

ModelD3D9ShaderChoice MV1_D3D9_SelectionChoice() {
  const D3D9ModelShaderSelection& selection = Graphics_D3D9_ModelShaderSelection;
  // Returned by value, so the digits a material adds do not reach the shared selection. The values
  // are matched to the members by position.
  return {selection.vertexIndex, selection.fogIndex, selection.pixelIndex, selection.perPixelIndex};
}

uint32_t MV1_D3D9_FixedVertexFVF(int uvSets) {
  // A vertex is 32 bytes of position, normal and two colours, then 16 bytes per coordinate set: 80
  // bytes make 80 / 16 - 2 = 3 sets. Taking the count from the size keeps this format in step with
  // the vertex copy.
  const int sets = MV1_D3D9_FixedVertexSize(uvSets) / 16 - 2;
  uint32_t fvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_SPECULAR;
  fvf |= static_cast<uint32_t>(sets) << D3DFVF_TEXCOUNT_SHIFT;
  for (int s = 0; s < sets; ++s) fvf |= D3DFVF_TEXCOORDSIZE4(s);
  return fvf;
}

// Returns 0 when the mesh is too transparent to draw, leaving choice, desc and specularEnable
// untouched; otherwise 1. The shader indices are added to, not set, so choice must come in fresh
// for each mesh: a second call on the same one would count the digits twice.
int MV1_D3D9_SetupMeshMaterial(ModelD3D9ShaderChoice* choice, D3D9BlendDesc* desc, const ModelMesh& mesh,
                               int* specularEnable) {
  const ModelMaterial& material = *mesh.material;
  const int kind = material.base->kind;
  D3DMATERIAL9 colours{Colour(material.diffuse), Colour(material.ambient), Colour(material.specular),
                       Colour(material.emissive), material.power};
  if (mesh.accumulated.scalesSet) {
    D3DCOLORVALUE* targets[4] = {&colours.Diffuse, &colours.Ambient, &colours.Specular, &colours.Emissive};
    // The targets stand in the order in which the scales are stored: diffuse, ambient, specular,
    // emissive.
    for (int i = 0; i < 4; ++i) {
      const float* scale = mesh.accumulated.scales.scale[i];
      targets[i]->r *= scale[0], targets[i]->g *= scale[1], targets[i]->b *= scale[2], targets[i]->a *= scale[3];
    }
  }
  // Tested after scaling, so a mesh faded out by its accumulated scales is skipped too, whatever
  // its blend mode.
  if (colours.Diffuse.a <= 1e-7f) return 0;
  Graphics_D3D9_StateCache_SetMaterial(colours, nullptr);
  Graphics_D3D9_StateCache_SetCullMode(Graphics_DrawState.specialPass ? 0 : mesh.base->cullMode);
  SetupOffsetTestFactor(desc, mesh);

  const int mode = BlendMode(mesh);
  // Premultiplied colours already carry their alpha; multiplying by it again would darken them.
  const int source = mesh.frame->model->base->premultipliedAlpha ? D3DBLEND_ONE : D3DBLEND_SRCALPHA;
  switch (mode) {
    case GraphicsBlend_None:
      SetBlend(desc, 0, -1, -1, -1);
      break;
    case GraphicsBlend_Alpha:
      SetBlend(desc, 1, source, D3DBLEND_INVSRCALPHA, D3DBLENDOP_ADD);
      break;
    case GraphicsBlend_Add:
      SetBlend(desc, 1, source, D3DBLEND_ONE, D3DBLENDOP_ADD);
      break;
    // The target minus the source, hence the reversed operation.
    case GraphicsBlend_Subtract:
      SetBlend(desc, 1, source, D3DBLEND_ONE, D3DBLENDOP_REVSUBTRACT);
      break;
    case GraphicsBlend_Multiply:
    case GraphicsBlend_MultiplyMixed:
      // The target times the source colour. Source alpha plays no part, which is why the mixed
      // form needs its own texture-factor stage.
      SetBlend(desc, 1, D3DBLEND_ZERO, D3DBLEND_SRCCOLOR, D3DBLENDOP_ADD);
      break;
    case GraphicsBlend_InvertSource:
      SetBlend(desc, 1, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DBLENDOP_ADD);
      break;
    case GraphicsBlend_Write:
      SetBlend(desc, 1, D3DBLEND_ONE, D3DBLEND_ZERO, D3DBLENDOP_ADD);
      break;
    default:
      SetBlend(desc, -1, -1, -1, -1);
      break;
  }
  desc->stageCount = material.textureCount;

  const bool shaders = ModelShadersUsable();
  // Vertex specular colours count as specular whatever the material holds, since their values are
  // not looked at here.
  int specular = mesh.base->useVertexSpecular || colours.Specular.r > 1e-5f || colours.Specular.g > 1e-5f ||
                         colours.Specular.b > 1e-5f
                     ? 1
                     : 0;
  // The device would add the specular colour once more after the last stage, while the toon stages
  // already bring it in themselves.
  if (!shaders && IsToon(kind)) specular = 0;
  *specularEnable = specular;
  Graphics_D3D9_StateCache_SetSpecularEnable(specular);
  // The toon stages read the colours the processor lighting writes.
  const bool lit = !shaders && IsToon(kind);
  Graphics_D3D9_StateCache_SetDiffuseFromVertex(lit ? 1 : mesh.base->useVertexDiffuse);
  Graphics_D3D9_StateCache_SetSpecularFromVertex(lit ? 1 : mesh.base->useVertexSpecular);
  SetupMeshLighting(mesh);

  int& a = choice->vertex;
  int& b = choice->perPixelVertex;
  int& c = choice->pixel;
  int& d = choice->perPixelPixel;
  // The indices are numbers of mixed radix, one digit per feature, and these kinds do without some
  // of them. ClearDigit(&a, 40, 4) on 133 finds the digit 133 / 40 % 4 = 3 and leaves 133 - 120 =
  // 13, with the other digits as they were.
  if (kind >= 3 && kind <= 8) {
    ClearDigit(&d, 2, 84);
    ClearDigit(&b, 2, 10);
    ClearDigit(&a, 3840, 3);
    ClearDigit(&a, 2, 20);
    ClearDigit(&a, 40, 4);
    ClearDigit(&a, 160, 2);
    ClearDigit(&a, 1, 2);
    b += kind * 230400;
  }
  // For example, kind 1 with diffuse blend 2, specular blend 1 and specular on adds 1920 + 160 +
  // 80 = 2160 to b and 161280 + 1344 + 672 = 163296 to d; the specular digit further down adds 1
  // more to each.
  if (kind == 1) {
    b += 1920, d += 161280;
    if (material.toonDiffuseBlend == 2) b += 160, d += 1344;
    if (material.toonSpecularBlend == 1 && specular) b += 80, d += 672;
  } else if (kind == 2) {
    b += 2880, d += 169344;
    if (material.sphereMapTexture >= 0) {
      if (material.sphereMode == 2) b += 320, d += 2688;
      if (material.sphereMode == 1) b += 640, d += 5376;
    }
  }
  if (material.textureCount > 1) {
    // Blend types above 3 would run into the next digits; they draw as
    // blend by the texture's alpha, as the stages draw them.
    const int blend = material.secondTextureBlend <= 3 ? std::max(material.secondTextureBlend, 0) : 0;
    // Digit 0 stands for no second texture, hence the + 1: blend type 2 adds 3 * 3840 = 11520 and
    // 3 * 16128 = 48384.
    b += (blend + 1) * 3840;
    d += (blend + 1) * 16128;
  }
  if (material.base->useNormalMap) a += 160, b += 20, c += 4, d += 168;
  if (specular) a += 1, b += 1, d += 1;
  if (material.useSpecularMap) b += 40, d += 336;
  return 1;
}

void MV1_D3D9_SetupMeshTextures(D3D9BlendDesc* desc, const ModelMesh& mesh, bool shaderPath, int specularEnable) {
  const ModelMaterial& material = *mesh.material;
  const int kind = material.base->kind;
  // Set again because the path is now known: the material step judged by whether shaders are
  // usable at all, while a single list may still go through the stages.
  Graphics_D3D9_StateCache_SetSpecularEnable(!shaderPath && IsToon(kind) ? 0 : specularEnable);
  if (shaderPath) {
    // A list of the mesh drawn through the toon stages asked for the processor's colours.
    if (IsToon(kind)) {
      Graphics_D3D9_StateCache_SetDiffuseFromVertex(mesh.base->useVertexDiffuse);
      Graphics_D3D9_StateCache_SetSpecularFromVertex(mesh.base->useVertexSpecular);
    }
    SetupShaderSamplers(desc, mesh);
    return;
  }

  const ModelFrame& frame = *mesh.frame;
  float scaleU, scaleV;
  // The scale is multiplied into a copy of the frame's matrix, or into an identity when the
  // frame's is not in use, as its contents then do not count.
  if (TextureScale(mesh, &scaleU, &scaleV)) {
    Matrix4F scaled = frame.textureMatrix;
    if (!frame.useTextureMatrix) {
      scaled = {};
      for (int i = 0; i < 4; ++i) scaled.m[i][i] = 1.0f;
    }
    scaled.m[0][0] *= scaleU;
    scaled.m[1][1] *= scaleV;
    for (int stage = 0; stage < 4; ++stage) Graphics_DrawSetting_SetTextureTransform(stage, &scaled, 1);
  } else {
    for (int stage = 0; stage < 4; ++stage)
      Graphics_DrawSetting_SetTextureTransform(stage, &frame.textureMatrix, frame.useTextureMatrix);
  }

  const bool textured = material.textureCount > 0 && MaterialTexture(mesh, material.diffuseTexture);
  int diffuse = textured ? TextureGraph(mesh, material.diffuseTexture) : -1;
  // A texture without a graph draws as none.
  if (diffuse < 0) diffuse = WhiteGraph();
  if (textured) SetupSampler(mesh, material.diffuseTexture, 0, false);
  const Op modulate = Make(D3DTOP_MODULATE, kTexture, kDiffuse);
  // With the white graph this leaves the lit diffuse colour and alpha alone, so an untextured
  // material needs no stage layout of its own.
  PutStage(desc, 0, diffuse, Entry(0, 0, modulate, modulate));

  int n = 1;
  // Sphere mode 3 gets no stage on this path.
  const bool sphere = kind == 2 && material.sphereMapTexture >= 0 && material.sphereMode != 3;
  if (sphere) {
    const int graph = SphereGraph(mesh, material.sphereMapTexture, material.sphereMode);
    SetupSampler(mesh, material.sphereMapTexture, 1, true);
    // Sphere modes the stages do not list multiply.
    const Op colour = material.sphereMode == 1 ? Make(D3DTOP_ADD, kTexture) : Make(D3DTOP_MODULATE, kTexture);
    // Coordinate set 2 holds the view-space normal that the processor lighting writes for this
    // kind.
    PutStage(desc, 1, graph, Entry(2, 0, colour, kKeepCurrent));
    n = 2;
  }
  if (IsToon(kind)) {
    // The toon stages read the colours the processor lighting writes, also
    // where the material was set up for shaders that the packs lack.
    Graphics_D3D9_StateCache_SetDiffuseFromVertex(1);
    Graphics_D3D9_StateCache_SetSpecularFromVertex(1);
    // The stages follow on from the sphere's, if any. The longest kind 2 chain is 0 diffuse, 1
    // sphere, 2 ramp, 3 specular, 4 factor, 5 closing: a count of 6.
    n = ToonStages(desc, mesh, n);
  } else if (material.textureCount > 1 && MaterialTexture(mesh, material.secondTexture)) {
    SetupSampler(mesh, material.secondTexture, 1, false);
    const int blend = material.secondTextureBlend;
    const int op = blend == 1   ? D3DTOP_ADD
                   : blend == 2 ? D3DTOP_MODULATE
                   : blend == 3 ? D3DTOP_MODULATE2X
                                : D3DTOP_BLENDTEXTUREALPHA;
    PutStage(desc, 1, TextureGraph(mesh, material.secondTexture), Entry(1, 0, Make(op, kTexture), kKeepCurrent));
    n = 2;
  }
  CloseStages(desc, mesh, n);
  Graphics_D3D9_StateCache_SetBlendDesc(*desc, 1);
}

// Counterpart of the texture set-up for drawing a mesh plain: white takes the place of the diffuse
// texture, and the normal map, ramps and sphere are left out.
void MV1_D3D9_SetupNoTextureStages(D3D9BlendDesc* desc, const ModelMesh& mesh, bool shaderPath) {
  if (shaderPath) {
    desc->stageCount = 3;
    for (int stage = 1; stage < 3; ++stage) PutStage(desc, stage, -1, Entry(-1, -1, kDisable, kDisable));
    PutStage(desc, 0, WhiteGraph(), Entry(0, 0, kKeepCurrent, kKeepCurrent));
    ApplyAroundShaders(*desc);
    return;
  }
  const Op modulate = Make(D3DTOP_MODULATE, kTexture, kDiffuse);
  PutStage(desc, 0, WhiteGraph(), Entry(0, 0, modulate, modulate));
  CloseStages(desc, mesh, 1);
  Graphics_D3D9_StateCache_SetBlendDesc(*desc, 1);
}

int MV1_D3D9_SetupOutline(D3D9BlendDesc* desc, const ModelMesh& mesh, float width) {
  const ModelMaterial& material = *mesh.material;
  D3DMATERIAL9 colours{};
  // Alpha is a fixed 1, not the outline colour's own; the fade comes through the texture factor
  // set below.
  colours.Diffuse = {material.outlineColour[0], material.outlineColour[1], material.outlineColour[2], 1.0f};
  Graphics_D3D9_StateCache_SetMaterial(colours, nullptr);
  // The same value in the four components, so the register gives the width whichever one is read.
  const float widths[4] = {width, width, width, width};
  Graphics_D3D9_ShaderConstBank_Set(&Graphics_D3D9_ConstBanks, D3D9Bank_VertexFloat, 2, 42, widths, 1, 1);
  Graphics_D3D9_StateCache_SetCullMode(2);
  SetupOffsetTestFactor(desc, mesh);
  // The outline has its own plain colour, so its source factor is the alpha even in a model of
  // premultiplied textures.
  switch (BlendMode(mesh)) {
    case GraphicsBlend_None:
      SetBlend(desc, 0, -1, -1, -1);
      break;
    case GraphicsBlend_Alpha:
    case GraphicsBlend_InvertSource:
      SetBlend(desc, 1, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DBLENDOP_ADD);
      break;
    case GraphicsBlend_Add:
      SetBlend(desc, 1, D3DBLEND_SRCALPHA, D3DBLEND_ONE, D3DBLENDOP_ADD);
      break;
    case GraphicsBlend_Multiply:
    case GraphicsBlend_MultiplyMixed:
      SetBlend(desc, 1, D3DBLEND_ZERO, D3DBLEND_SRCCOLOR, D3DBLENDOP_ADD);
      break;
    default:
      SetBlend(desc, -1, -1, -1, -1);
      break;
  }
  desc->stageCount = 1;
  Graphics_D3D9_StateCache_SetSpecularEnable(0);
  return Graphics_D3D9_StateCache_SetLighting(0);
}

// Makes the list's own vertex array in the fixed layout, once; later calls return true at once.
// False means nothing was allocated and the list is unchanged.
bool MV1_D3D9_BuildTriangleListVertexCopy(ModelTriangleListBase* list, const ModelMeshBase& mesh) {
  if (list->fixedVertices) return true;
  // Indices and vertex numbers come from model data: one outside the list
  // (or the mesh) would be read past the copy.
  for (int i = 0; i < list->vertexCount; ++i)
    if (list->meshVertex[i] < 0 || list->meshVertex[i] >= mesh.vertexCount) return false;
  for (int i = 0; i < list->indexCount; ++i)
    if (list->indices[i] >= list->vertexCount) return false;
  for (int i = 0; i < list->outlineIndexCount; ++i)
    if (list->outlineIndices[i] >= list->vertexCount) return false;
  const int uvSets = std::clamp(mesh.uvSetCount, 0, 6);
  const int size = MV1_D3D9_FixedVertexSize(mesh.uvSetCount);
  // Multiplied in 64 bits, so that a huge vertex count is caught by the limit below instead of
  // wrapping to a small allocation.
  const int64_t bytes = static_cast<int64_t>(list->vertexCount) * size;
  if (list->vertexCount <= 0 || bytes > INT32_MAX) return false;
  // Zeroed memory matters: a skinned list gets no position or normal here, and any coordinate sets
  // beyond the mesh's own stay zero until the lighting fills them.
  auto* copy = static_cast<uint8_t*>(Memory_AllocZero(static_cast<size_t>(bytes), "DoZovidD3D9", __LINE__));
  if (!copy) return false;
  for (int i = 0; i < list->vertexCount; ++i) {
    const ModelMeshVertex& v = mesh.vertices[list->meshVertex[i]];
    uint8_t* out = copy + static_cast<size_t>(i) * size;
    if (list->skinKind == ModelSkin_Rigid) {
      std::memcpy(out, v.position, 12);
      std::memcpy(out + 12, v.normal, 12);
    }
    std::memcpy(out + 24, &v.diffuse, 4);
    std::memcpy(out + 28, &v.specular, 4);
    for (int s = 0; s < uvSets; ++s) {
      // Padded to the four floats the vertex format declares; the last 1 lets the translation row
      // of a texture matrix take effect.
      const float set[4] = {v.uv[s][0], v.uv[s][1], 1.0f, 1.0f};
      std::memcpy(out + 32 + 16 * s, set, 16);
    }
  }
  // Stored after the array is complete, since a non-null pointer is what marks the copy as built.
  list->fixedVertices = copy;
  return true;
}

bool MV1_D3D9_BuildTriangleListOutlinePositions(ModelTriangleListBase* list, const ModelMeshBase& mesh,
                                                float outlineWidth) {
  // The width is built into the positions, so a call with another width returns the existing ones.
  if (list->outlineVertices) return true;
  if (!list->fixedVertices) return false;
  // One element more than needed leaves room to move the start up to a 16-byte boundary.
  void* block = Memory_AllocZero((static_cast<size_t>(list->vertexCount) + 1) * 16, "DoZovidD3D9", __LINE__);
  if (!block) return false;
  // Rounds up to a multiple of 16: 0x1008 + 15 = 0x1017 becomes 0x1010, and an aligned address
  // stays put.
  const auto at = (reinterpret_cast<uintptr_t>(block) + 15) & ~uintptr_t{15};
  // The unrounded address is kept as well, because the allocation must be released by that one.
  list->outlineBlock = block;
  list->outlineVertices = reinterpret_cast<uint8_t*>(at);
  // A skinned list has no positions yet, so it gets just the zeroed room.
  if (list->skinKind != ModelSkin_Rigid) return true;
  const int size = MV1_D3D9_FixedVertexSize(mesh.uvSetCount);
  for (int i = 0; i < list->vertexCount; ++i) {
    const auto* in = reinterpret_cast<const float*>(list->fixedVertices + static_cast<size_t>(i) * size);
    auto* out = reinterpret_cast<float*>(list->outlineVertices + 16 * i);
    // Floats 0-2 of a record are the position and 3-5 the normal, so each vertex moves out along
    // its normal by the width. The fourth output float stays 0.
    for (int c = 0; c < 3; ++c) out[c] = in[c] + in[3 + c] * outlineWidth;
  }
  return true;
}

// Writes the two colours and, behind the first coordinate set, the gradation coordinates into the
// vertex copy. Positions and normals are read but not written back, so the list can be lit again
// under another world matrix. A null world means they are used as they stand.
void MV1_D3D9_LightTriangleListOnCpu(ModelTriangleListBase* list, const ModelMesh& mesh, int normalise,
                                     const Matrix4F* world) {
  const D3D9DeviceStateCache& cache = Graphics_D3D9_StateCache;
  const ModelMaterial& material = *mesh.material;
  const ModelMeshBase& meshBase = *mesh.base;
  const int kind = material.base->kind;
  const D3DMATERIAL9& m = cache.material;
  const uint8_t materialDiffuse[4] = {Byte(m.Diffuse.r), Byte(m.Diffuse.g), Byte(m.Diffuse.b), Byte(m.Diffuse.a)};
  const uint8_t materialSpecular[4] = {Byte(m.Specular.r), Byte(m.Specular.g), Byte(m.Specular.b),
                                       Byte(m.Specular.a)};
  const float ambient[3] = {m.Ambient.r, m.Ambient.g, m.Ambient.b};
  // The camera in world space, for the half vectors: the view matrix is a
  // rotation and a translation.
  const Matrix4F& view = cache.viewMatrix;
  // For a rotation the inverse is the transpose, so the eye is the negated translation times the
  // transposed rotation. With no rotation and a translation of (0, 0, 10) the eye lies at (0, 0,
  // -10).
  float eye[3];
  for (int i = 0; i < 3; ++i)
    eye[i] = -(view.m[3][0] * view.m[i][0] + view.m[3][1] * view.m[i][1] + view.m[3][2] * view.m[i][2]);
  const int size = MV1_D3D9_FixedVertexSize(meshBase.uvSetCount);
  // The highest enabled index bounds the loop; gaps below it are skipped inside. An index of -1
  // gives no lights.
  const int lightCount = std::min(cache.highestEnabledLight + 1, D3D9LightCount);
  for (int v = 0; v < list->vertexCount; ++v) {
    uint8_t* record = list->fixedVertices + static_cast<size_t>(v) * size;
    float position[3], normal[3];
    std::memcpy(position, record, 12);
    std::memcpy(normal, record + 12, 12);
    if (world) {
      Transform(position, position, *world, 1.0f);
      Transform(normal, normal, *world, 0.0f);
      // A world matrix may scale, so the normal is brought back to unit length here whatever the
      // flag says.
      Normalise(normal);
    }
    if (normalise) Normalise(normal);
    float toEye[3] = {eye[0] - position[0], eye[1] - position[1], eye[2] - position[2]};
    Normalise(toEye);
    float intensity = 0.0f, diffuse[3] = {}, lightAmbient[3] = {}, specular[3] = {};
    for (int l = 0; l < lightCount; ++l) {
      if (!cache.lightEnabled[l]) continue;
      const D3DLIGHT9& light = cache.lights[l];
      // `travel`: the light's way to the vertex.
      float travel[3], scale = 1.0f;
      if (light.Type == D3DLIGHT_DIRECTIONAL) {
        travel[0] = light.Direction.x, travel[1] = light.Direction.y, travel[2] = light.Direction.z;
        Normalise(travel);
      } else {
        travel[0] = position[0] - light.Position.x, travel[1] = position[1] - light.Position.y;
        travel[2] = position[2] - light.Position.z;
        // The distance is taken before the vector is normalised, as the attenuation needs it:
        // factors 1, 0.1 and 0 at distance 10 give 2, and so a scale of 0.5.
        const float d = std::sqrt(Dot(travel, travel));
        Normalise(travel);
        const float attenuation = light.Attenuation0 + light.Attenuation1 * d + light.Attenuation2 * d * d;
        // No attenuation at all lights fully, rather than infinitely.
        scale = attenuation > 1e-7f ? 1.0f / attenuation : 1.0f;
        if (light.Type == D3DLIGHT_SPOT) {
          float axis[3] = {light.Direction.x, light.Direction.y, light.Direction.z};
          Normalise(axis);
          const float cosine = Dot(axis, travel);
          // Phi and Theta are the full angles of the outer and inner cone, the cosine is measured
          // from the axis, hence the halves. Between the cones the light falls off evenly: outer
          // 0.5, inner 0.9 and cosine 0.7 give a half. The least span avoids dividing by zero when
          // the cones coincide.
          const float outer = std::cos(light.Phi / 2), inner = std::cos(light.Theta / 2);
          const float span = inner - outer < 1e-7f ? 1e-7f : inner - outer;
          scale *= cosine < outer ? 0.0f : cosine > inner ? 1.0f : (cosine - outer) / span;
        }
      }
      // The travel vector points towards the surface, so a facing normal gives a negative product;
      // the sign is turned and light from behind is cut to 0.
      const float lit = std::max(0.0f, -Dot(travel, normal)) * scale;
      float half[3] = {toEye[0] - travel[0], toEye[1] - travel[1], toEye[2] - travel[2]};
      Normalise(half);
      const float shine = std::pow(std::max(0.0f, Dot(normal, half)), m.Power) * scale;
      const float lightDiffuse[3] = {light.Diffuse.r, light.Diffuse.g, light.Diffuse.b};
      const float lightSpecular[3] = {light.Specular.r, light.Specular.g, light.Specular.b};
      const float lightAmbientColour[3] = {light.Ambient.r, light.Ambient.g, light.Ambient.b};
      intensity += lit;
      for (int c = 0; c < 3; ++c) {
        // For kind 2 the colour takes the light's full diffuse: the shading comes from the ramp,
        // looked up by the intensity, and would otherwise count twice. The ambient is added apart
        // further down.
        diffuse[c] += kind == 2 ? lightDiffuse[c] : lightDiffuse[c] * lit + lightAmbientColour[c];
        lightAmbient[c] += lightAmbientColour[c];
        specular[c] += lightSpecular[c] * shine;
      }
    }
    // The mesh's own colours: the copy holds the last lighting's.
    const ModelMeshVertex& source = meshBase.vertices[list->meshVertex[v]];
    const uint32_t vertexDiffuse = source.diffuse, vertexSpecular = source.specular;
    // Channels red, green, blue at shifts 16, 8, 0.
    const auto diffuseByte = [&](int c) {
      return meshBase.useVertexDiffuse ? ChannelOf(vertexDiffuse, 16 - 8 * c) : materialDiffuse[c];
    };
    const auto specularByte = [&](int c) {
      return meshBase.useVertexSpecular ? ChannelOf(vertexSpecular, 16 - 8 * c) : materialSpecular[c];
    };
    const uint32_t alpha = meshBase.useVertexDiffuse ? ChannelOf(vertexDiffuse, 24) : materialDiffuse[3];
    const uint32_t specularAlpha = meshBase.useVertexSpecular ? ChannelOf(vertexSpecular, 24) : materialSpecular[3];
    uint32_t outDiffuse = alpha << 24, outSpecular = specularAlpha << 24;
    // Four floats per set: index 4 starts set 1 and index 8 set 2, the sets the toon and sphere
    // stages read.
    auto* sets = reinterpret_cast<float*>(record + 32);
    if (kind == 2) {
      for (int c = 0; c < 3; ++c) {
        // The colour byte already runs to 255 while the ambient runs to 1, so just the ambient is
        // scaled. A byte of 128 under a light sum of 1 with 0.25 ambient gives 191.75, stored as
        // 191.
        outDiffuse |= Channel(diffuseByte(c) * diffuse[c] + (ambient[c] + lightAmbient[c]) * 255.0f) << (16 - 8 * c);
        outSpecular |= Channel(specularByte(c) * specular[c]) << (16 - 8 * c);
      }
      // Written to both coordinates, so a ramp works whether it runs across or down its texture.
      sets[4] = sets[5] = intensity;
      if (material.base->sphereMapTexture >= 0) {
        float viewNormal[3];
        Transform(viewNormal, normal, view, 0.0f);
        // Maps the normal's -1 to 1 onto 0 to 1; the vertical one is turned over because texture
        // rows count downwards while view y points up.
        sets[8] = 0.5f + 0.5f * viewNormal[0];
        sets[9] = 0.5f - 0.5f * viewNormal[1];
      }
    } else {
      // Colour and brightness part ways here: the vertex keeps the hue at full brightness and the
      // ramp coordinates get the strength. Light of (0.4, 0.2, 0.2) gives the hue (1, 0.5, 0.5)
      // and, without material ambient, the coordinate 0.4.
      float hue[3], shineHue[3];
      Math_ColorToMaxBrightness(diffuse[0], diffuse[1], diffuse[2], &hue[0], &hue[1], &hue[2]);
      Math_ColorToMaxBrightness(specular[0], specular[1], specular[2], &shineHue[0], &shineHue[1], &shineHue[2]);
      for (int c = 0; c < 3; ++c) {
        outDiffuse |= Channel(diffuseByte(c) * hue[c]) << (16 - 8 * c);
        outSpecular |= Channel(specularByte(c) * shineHue[c]) << (16 - 8 * c);
      }
      const float lit[3] = {ambient[0] + diffuse[0], ambient[1] + diffuse[1], ambient[2] + diffuse[2]};
      sets[4] = sets[5] = Largest(lit);
      sets[8] = sets[9] = Largest(specular);
    }
    std::memcpy(record + 24, &outDiffuse, 4);
    std::memcpy(record + 28, &outSpecular, 4);
  }
}

void Math_ColorToMaxBrightness(float r, float g, float b, float* outR, float* outG, float* outB) {
  const float largest = std::max({r, g, b}), smallest = std::min({r, g, b});
  // Black and greys have no hue and come out white; this also keeps the divisions below away from
  // a zero range or a zero largest component.
  if (r + g + b < 1e-5f || largest - smallest < 1e-5f) {
    *outR = *outG = *outB = 1.0f;
    return;
  }
  // Through the differences to the smallest, as a hue is built: the largest
  // component comes out exactly 1.
  const float range = largest - smallest, low = smallest / largest;
  const auto scale = [&](float c) { return c == largest ? 1.0f : low + (c - smallest) / range * (1.0f - low); };
  *outR = scale(r), *outG = scale(g), *outB = scale(b);
}
