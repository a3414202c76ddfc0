/*
 * Gives the model code its table of back-end functions and holds what its drawing steps share: the
 * scratch buffer, the vertex layout, the matrix constants and the material state. Vertex bytes are
 * written by MV1_D3D11_PackVertex at a stride that MV1_D3D11_GetVertexSize computes on its own, so
 * the two must change together. For a draw, MV1_D3D11_SetupMeshMaterial runs first and can refuse
 * the mesh; MV1_D3D11_SetupOutline then overrides part of that state for the outline pass. Render
 * state goes through the state cache, while bone matrices are written straight to the local-matrix
 * constants.
 */
#include "Direct3D11/ModelD3D11.h"

#include <cstring>

#include "Core/Log.h"
#include "Core/Memory.h"
#include "Direct3D11/GraphicsD3D11Batch.h"
#include "Direct3D11/GraphicsD3D11Shader.h"
#include "Direct3D11/GraphicsD3D11StateCache.h"
#include "Direct3D11/ModelD3D11Buffers.h"
#include "Direct3D11/ModelD3D11Draw.h"
#include "Graphics/GraphicsDrawState.h"
#include "Model/Model.h"
#include "Model/ModelPlatform.h"
#include "Model/ModelRecords.h"

// One scratch area for morphing and processor skinning. Its contents last only until the next user
// writes it, and its address until the next grow.
ModelWorkBuffer MV1_WorkBuffer{};

namespace {

// The library's premultiplied alpha and add modes, and the subtract of models.
constexpr int kBlendPremultipliedAlpha = 17, kBlendPremultipliedAdd = 18, kBlendModelSubtract = 16;

ModelBackend MakeBackend() {
  ModelBackend backend{};
  backend.BuildModelBaseBuffers = MV1_D3D11_BuildModelBaseBuffers;
  backend.ReleaseModelBaseBuffers = MV1_D3D11_ReleaseModelBaseBuffers;
  backend.BuildModelShapeBuffers = MV1_D3D11_BuildModelShapeBuffers;
  backend.ReleaseModelBuffers = MV1_D3D11_ReleaseModelBuffers;
  backend.ApplyShapeMorph = MV1_D3D11_ApplyShapeMorph;
  backend.ApplyModelDrawState = MV1_D3D11_ApplyModelDrawState;
  backend.RenderMesh = MV1_D3D11_RenderMesh;
  backend.FinishModelDraw = MV1_D3D11_FinishModelDraw;
  backend.ShutdownBackEnd = MV1_D3D11_ShutdownBackEnd;
  return backend;
}

void Put(uint8_t** write, const void* data, size_t size) {
  std::memcpy(*write, data, size);
  *write += size;
}

// Shifts rather than a copy of the integer fix the byte order: 0x80FF4020 is stored as FF 40 20
// 80.
void PutColour(uint8_t** write, uint32_t argb) {
  const uint8_t rgba[4] = {static_cast<uint8_t>(argb >> 16), static_cast<uint8_t>(argb >> 8),
                           static_cast<uint8_t>(argb), static_cast<uint8_t>(argb >> 24)};
  Put(write, rgba, 4);
}

// Four floats, 16 bytes, even without a UV set: a null `uv` writes 0, 0, 1, 1, so the fields after
// it keep their offsets.
void PutUV(uint8_t** write, const float* uv) {
  const float set[4] = {uv ? uv[0] : 0.0f, uv ? uv[1] : 0.0f, 1.0f, 1.0f};
  Put(write, set, sizeof set);
}

void PutBones(uint8_t** write, const uint8_t* bones, const float* weights) {
  uint8_t registers[4];
  // A matrix takes three registers, so bone 5 is stored as 15. The product must fit a byte, which
  // holds up to bone 85; the 54 matrices of one draw end at 53 * 3 = 159.
  for (int i = 0; i < 4; ++i) registers[i] = static_cast<uint8_t>(bones[i] * 3);
  Put(write, registers, 4);
  Put(write, weights, 4 * sizeof(float));
}

void Copy(float out[4], const Color4F& colour) {
  out[0] = colour.r, out[1] = colour.g, out[2] = colour.b, out[3] = colour.a;
}

// What the mesh pass and the outline pass set alike: the factor colour by
// the opacity, the colour offset and the blend.
void SetupFactorOffsetBlend(const ModelMesh& mesh) {
  const ModelMaterial& material = *mesh.material;
  // -1 on the mesh means it has no parameter of its own and the material's counts. A parameter of
  // 255 with opacity 0.5 gives a factor alpha of 0.5.
  const int parameter = mesh.blendParameter != -1 ? mesh.blendParameter : material.blendParameter;
  const float factor[4] = {1, 1, 1, static_cast<float>(parameter) * mesh.accumulated.opacity / 255.0f};
  Graphics_D3D11_StateCache_SetFactorColor(factor);
  SetDrawColorOffsetRGB(material.colourOffset[0], material.colourOffset[1], material.colourOffset[2]);
  // Pass mode 1 and the special pass override both settings; otherwise the mesh's mode goes before
  // the material's, -1 again meaning not set.
  const int mode = MV1_State.passMode == 1 || Graphics_DrawState.specialPass ? GraphicsBlend_None
                   : mesh.blendMode != -1                                   ? mesh.blendMode
                                                                            : material.blendMode;
  const int drawn = MV1_D3D11_MapBlendMode(mode, mesh.frame->model->base->premultipliedAlpha);
  // A mode without a mapping leaves the blend already in the cache; the factor colour and the
  // offset are set by then.
  if (drawn < 0) return;
  D3D11BlendParams blend{};
  blend.mode = drawn;
  // The plain modes keep no destination alpha in the alternative pass.
  const bool plain = drawn == mode && mode != GraphicsBlend_Alpha && mode != GraphicsBlend_Add;
  // In pass mode 1 the mode was forced to None above, which maps to itself, so the value there is
  // 0. In other passes the draw setting decides.
  blend.keepDestAlpha = plain && MV1_State.passMode == 1 ? 0 : Graphics_D3D11_DrawSettings.keepDestAlpha;
  Graphics_D3D11_StateCache_SetBlendMode(blend);
}

}  // namespace

ModelBackend MV1_D3D11_Backend = MakeBackend();

// Grows only, and copies nothing over. Pointers taken from the buffer before a call must be read
// again after it.
int MV1_D3D11_EnsureWorkBuffer(size_t size) {
  if (MV1_WorkBuffer.capacity >= size) return 0;
  Memory_Free(MV1_WorkBuffer.data);
  // Cleared before the allocation, so that a failure leaves null and capacity 0 and the next call
  // tries again instead of using freed memory.
  MV1_WorkBuffer = {};
  // 16384 bytes of headroom, rounded down to 16 after adding 15, spare small grows a new
  // allocation: 100 bytes ask for 16496.
  const size_t rounded = (size + 16384 + 15) & ~size_t{15};
  MV1_WorkBuffer.data = static_cast<uint8_t*>(Memory_Alloc(rounded, "DoZovidD3D11", __LINE__));
  if (!MV1_WorkBuffer.data) {
    Log_FormatUTF16(L"モデル処理用の汎用バッファの作成に失敗しました( サイズ %d byte )", static_cast<int>(rounded));
    return -1;
  }
  MV1_WorkBuffer.capacity = rounded;
  return 0;
}

int MV1_D3D11_ShutdownBackEnd() {
  Memory_Free(MV1_WorkBuffer.data);
  // Capacity 0 makes the next request for any bytes allocate anew.
  MV1_WorkBuffer = {};
  return 0;
}

int MV1_D3D11_GetVertexSize(int tangents, int skinKind) {
  const int skinned = skinKind == ModelSkin_Four ? 20 : skinKind == ModelSkin_Eight ? 40 : 0;
  // 64 is position 12, normal 12, two colours 8 and two UV sets 32. Each group of four bones adds
  // 4 index bytes and 16 of weights, so eight bones with tangents take 64 + 40 + 24 = 128.
  return 64 + skinned + (tangents ? 24 : 0);
}

// The pointers given decide the length, and nothing here compares it with the buffer's stride. A
// caller must give just the groups its stride counts, or every later vertex is shifted.
void MV1_D3D11_PackVertex(uint8_t** write, const ModelVertexSource& vertex) {
  Put(write, vertex.position, 3 * sizeof(float));
  Put(write, vertex.normal, 3 * sizeof(float));
  PutColour(write, vertex.diffuse);
  PutColour(write, vertex.specular);
  PutUV(write, vertex.uv0);
  PutUV(write, vertex.uv1 ? vertex.uv1 : vertex.uv0);
  if (vertex.tangent) Put(write, vertex.tangent, 3 * sizeof(float));
  if (vertex.binormal) Put(write, vertex.binormal, 3 * sizeof(float));
  if (vertex.bones0) PutBones(write, vertex.bones0, vertex.weights0);
  if (vertex.bones1) PutBones(write, vertex.bones1, vertex.weights1);
}

int MV1_D3D11_MapBlendMode(int mode, int premultiplied) {
  switch (mode) {
    case GraphicsBlend_None:
    case GraphicsBlend_Multiply:
    case GraphicsBlend_InvertSource:
    case GraphicsBlend_MultiplyMixed:
    case GraphicsBlend_Write:
      return mode;
    case GraphicsBlend_Alpha:
      return premultiplied ? kBlendPremultipliedAlpha : GraphicsBlend_Alpha;
    case GraphicsBlend_Add:
      return premultiplied ? kBlendPremultipliedAdd : GraphicsBlend_Add;
    case GraphicsBlend_Subtract:
      return kBlendModelSubtract;
    default:
      return -1;
  }
}

D3D11ConstantBuffer* MV1_D3D11_SetWorldMatrix(const Matrix3x4F* world) {
  // Through the cache, which keeps what the constants hold.
  Matrix4F full;
  Math_ConvertMatrix3x4FToMatrix4F(&full, world);
  Graphics_D3D11_StateCache_SetWorldMatrix(full);
  return Graphics_D3D11_Constants.vsBase;
}

D3D11ConstantBuffer* MV1_D3D11_SetSkinMatrices(const Matrix3x4F* const* bones, int count) {
  // Model data with more bones would write past the constants.
  if (count < 0 || count > MV1_D3D11_MaxBoneMatrices) return nullptr;
  D3D11ConstantBuffer* buffer = Graphics_D3D11_Constants.vsLocalMatrix;
  // Each matrix is 48 bytes, three registers of 16: bone 2 starts at byte 96, register 6, which is
  // the number PutBones stores for it.
  for (int i = 0; i < count; ++i)
    Graphics_D3D11_ConstantBuffer_Write(buffer, i * static_cast<int>(sizeof bones[i]->m), bones[i]->m,
                                        sizeof bones[i]->m);
  return buffer;
}

int MV1_D3D11_SetupMeshMaterial(const ModelMesh& mesh) {
  const ModelMaterial& material = *mesh.material;
  // The order diffuse, ambient, specular, emissive is also the index into the mesh's colour
  // scales, so both arrays here must keep it.
  const Color4F* colours[4] = {&material.diffuse, &material.ambient, &material.specular, &material.emissive};
  D3D11MaterialRecord record{};
  float* targets[4] = {record.diffuse, record.ambient, record.specular, record.emissive};
  for (int i = 0; i < 4; ++i) {
    Copy(targets[i], *colours[i]);
    if (mesh.accumulated.scalesSet)
      for (int c = 0; c < 4; ++c) targets[i][c] *= mesh.accumulated.scales.scale[i][c];
  }
  // Tested after scaling, so a diffuse alpha scale of 0 hides the mesh too. The cache is still
  // untouched, and MV1_D3D11_RenderMesh then skips the outline as well.
  if (record.diffuse[3] <= 1e-7f) return 0;
  record.power = material.power;
  Graphics_D3D11_StateCache_SetMaterial(record);
  Graphics_D3D11_StateCache_SetCullMode(Graphics_DrawState.specialPass ? 0 : mesh.base->cullMode);
  SetupFactorOffsetBlend(mesh);
  // Specular stays on for a black material colour when the vertices bring their own.
  const bool specular = mesh.base->useVertexSpecular || record.specular[0] > 1e-5f || record.specular[1] > 1e-5f ||
                        record.specular[2] > 1e-5f;
  Graphics_D3D11_StateCache_SetSpecularEnable(specular ? 1 : 0);
  Graphics_D3D11_StateCache_SetUseVertexDiffuse(mesh.base->useVertexDiffuse);
  Graphics_D3D11_StateCache_SetUseVertexSpecular(mesh.base->useVertexSpecular);
  return 1;
}

int MV1_D3D11_SetupOutline(const ModelMesh& mesh, float width) {
  const ModelMaterial& material = *mesh.material;
  // Ambient, specular, emissive and power stay zero, leaving the outline colour as the only
  // material colour.
  D3D11MaterialRecord record{};
  for (int c = 0; c < 3; ++c) record.diffuse[c] = material.outlineColour[c];
  // The outline still fades with the mesh: its opacity comes in through the factor colour.
  record.diffuse[3] = 1.0f;
  Graphics_D3D11_StateCache_SetMaterial(record);
  Graphics_D3D11_StateCache_SetOutlineWidth(width);
  Graphics_D3D11_StateCache_SetCullMode(2);
  SetupFactorOffsetBlend(mesh);
  return Graphics_D3D11_StateCache_SetSpecularEnable(0);
}
