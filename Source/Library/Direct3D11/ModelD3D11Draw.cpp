#include "Direct3D11/ModelD3D11Draw.h"

#include <d3d11.h>

#include <algorithm>
#include <cmath>

#include "Direct3D11/GraphicsD3D11Batch.h"
#include "Direct3D11/GraphicsD3D11Device.h"
#include "Direct3D11/GraphicsD3D11DrawState.h"
#include "Direct3D11/GraphicsD3D11HandleObjects.h"
#include "Direct3D11/GraphicsD3D11StateCache.h"
#include "Direct3D11/GraphicsD3D11Texture.h"
#include "Direct3D11/GraphicsD3D11Wrappers.h"
#include "Direct3D11/ModelD3D11.h"
#include "Direct3D11/ModelD3D11Buffers.h"
#include "Direct3D11/ModelD3D11Shaders.h"
#include "Graphics/Camera.h"
#include "Graphics/GraphicsDeviceHandles.h"
#include "Graphics/GraphicsDispatch.h"
#include "Graphics/GraphicsDrawState.h"
#include "Graphics/GraphicsHandle.h"
#include "Graphics/GraphicsLight.h"
#include "Graphics/GraphicsScreen.h"
#include "Model/Model.h"
#include "Model/ModelBuffers.h"
#include "Model/ModelDraw.h"

namespace {

// The view of a graph's first texture, or null.
ID3D11ShaderResourceView* GraphView(int handle) {
  const GraphHandleEntry* graph = handle >= 0 ? Graphics_Image_GetGraphEntry(handle, 0) : nullptr;
  const D3D11GraphTexture* texture = graph ? Graphics_D3D11_GraphTexture(graph->pieces[0].texture) : nullptr;
  return texture ? texture->view : nullptr;
}

ID3D11ShaderResourceView* NoTextureView() {
  for (int tries = 0; tries < 2 && MV1_State.noTextureWhite < 0; ++tries) MV1_SetupNoTextureGraphs();
  return GraphView(MV1_State.noTextureWhite);
}

ID3D11ShaderResourceView* NoTextureBlackView() {
  for (int tries = 0; tries < 2 && MV1_State.noTextureBlack < 0; ++tries) MV1_SetupNoTextureGraphs();
  return GraphView(MV1_State.noTextureBlack);
}

// A sphere map whose file failed to load, and that nothing stands in for,
// draws as white when it multiplies and as black otherwise.
ID3D11ShaderResourceView* SphereView(const ModelTexture& texture, int mode) {
  const bool standIn = texture.useUserGraph || (texture.useInstanceGraph && !texture.instanceGraphNotUsed) ||
                       texture.base->useAlternative;
  if (!standIn && texture.base->missing) return mode == 2 ? NoTextureView() : NoTextureBlackView();
  return GraphView(MV1_GetTextureGraph(&texture, nullptr));
}

// The texture transform of the mesh's frame, the diffuse texture's scale
// applied.
void SetupTextureTransform(const ModelMesh& mesh) {
  const ModelMaterial& material = *mesh.material;
  const ModelFrame& frame = *mesh.frame;
  const ModelTexture* diffuse = material.textureCount > 0 && material.diffuseTexture >= 0
                                    ? &frame.model->textures[material.diffuseTexture]
                                    : nullptr;
  const bool scaled =
      diffuse && (std::fabs(diffuse->scaleU - 1.0f) > 1e-4f || std::fabs(diffuse->scaleV - 1.0f) > 1e-4f);
  // The core sends its own transform again before its next draw.
  Graphics_CameraState.textureTransformApplied = 0;
  if (frame.useTextureMatrix || scaled) {
    constexpr Matrix4F identity = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    Matrix4F matrix = frame.useTextureMatrix ? frame.textureMatrix : identity;
    if (scaled) {
      matrix.m[0][0] *= diffuse->scaleU;
      matrix.m[1][1] *= diffuse->scaleV;
    }
    Graphics_D3D11_StateCache_SetTextureTransform(1, &matrix);
  } else {
    Graphics_D3D11_StateCache_SetTextureTransform(0, nullptr);
  }
}

// The library's filter modes, and its address modes (numbered as Direct3D
// 11 numbers wrap 1 to mirror-once 5; anything else wraps).
constexpr D3D11_FILTER kFilters[3] = {D3D11_FILTER_MIN_MAG_MIP_POINT, D3D11_FILTER_MIN_MAG_MIP_LINEAR,
                                      D3D11_FILTER_ANISOTROPIC};
D3D11_TEXTURE_ADDRESS_MODE AddressMode(int mode) {
  return mode >= 1 && mode <= 5 ? static_cast<D3D11_TEXTURE_ADDRESS_MODE>(mode) : D3D11_TEXTURE_ADDRESS_WRAP;
}
void SetSampler(int slot, int u, int v, int w, int filter) {
  Graphics_D3D11_StateCache_SetTextureAddressUVW(AddressMode(u), AddressMode(v), AddressMode(w), slot);
  if (filter >= 0 && filter <= 2) Graphics_D3D11_StateCache_SetSampleFilter(kFilters[filter], slot);
}

// With the user's shaders, the draw state's user textures (graphs or shadow
// maps) replace the material's on their slots, with the user's address
// modes and the draw state's filter.
void SetupUserTextures() {
  const GraphicsDrawState& state = Graphics_DrawState;
  for (int slot = 0; slot < 16; ++slot) {
    const int handle = state.userTextures[slot];
    if (handle == 0) continue;
    ID3D11ShaderResourceView* view = GraphView(handle);
    if (!view)
      if (ShadowMapHandleEntry* shadowMap = Graphics_ShadowMap_GetEntry(handle, 0))
        if (const D3D11ShadowMapObjects* objects = Graphics_D3D11_ShadowMapObjects(shadowMap)) view = objects->view;
    if (!view) continue;
    SetSampler(slot, state.textureAddressU[slot], state.textureAddressV[slot], state.textureAddressW[slot],
               state.drawMode);
    Graphics_D3D11_StateCache_SetPSShaderResources(slot, 1, &view);
  }
}

// The views of the mesh's material: 0 the diffuse texture, 1 the normal
// map, 2 the specular map (white for 0 and 2 without one), 7 the second
// texture; for the toon kinds 3 and 4 the diffuse and specular ramps
// (negative: the library's ramps, the diffuse one of kind 2 white) and 5
// the sphere map. Each material texture's slot takes its address modes and
// filter.
void SetupMeshTextures(const ModelMesh& mesh) {
  SetupTextureTransform(mesh);
  const ModelMaterial& material = *mesh.material;
  ModelTexture* textures = mesh.frame->model->textures;
  ID3D11ShaderResourceView* views[11] = {};
  const auto textureView = [&](int slot, bool used, int index) {
    if (!used || index < 0) return;
    const ModelTexture& texture = textures[index];
    SetSampler(slot, texture.addressU, texture.addressV, D3D11_TEXTURE_ADDRESS_CLAMP, texture.filterMode);
    views[slot] = GraphView(MV1_GetTextureGraph(&texture, nullptr));
  };
  // A ramp is read up to its last texel: wrapped, the brightest light
  // would read the darkest step.
  const auto clampRamp = [](int slot) {
    SetSampler(slot, D3D11_TEXTURE_ADDRESS_CLAMP, D3D11_TEXTURE_ADDRESS_CLAMP, D3D11_TEXTURE_ADDRESS_CLAMP, -1);
  };
  textureView(0, material.textureCount > 0, material.diffuseTexture);
  textureView(1, material.base->useNormalMap != 0, material.base->normalMapTexture);
  textureView(2, material.useSpecularMap != 0, material.specularMapTexture);
  textureView(7, material.textureCount > 1, material.secondTexture);
  const int kind = material.base->kind;
  if (kind == 1 || kind == 2) {
    const int diffuseRamp = material.toonDiffuseTexture, specularRamp = material.toonSpecularTexture;
    textureView(3, true, diffuseRamp);
    if (diffuseRamp < 0) views[3] = kind == 1 ? GraphView(MV1_GetToonRampTexture(diffuseRamp)) : NoTextureView();
    textureView(4, true, specularRamp);
    if (specularRamp < 0) views[4] = GraphView(MV1_GetToonRampTexture(specularRamp));
    clampRamp(3);
    clampRamp(4);
    const int sphere = material.sphereMapTexture;
    textureView(5, sphere >= 0, sphere);
    if (sphere >= 0) views[5] = SphereView(textures[sphere], material.sphereMode);
  }
  for (int slot : {0, 2})
    if (!views[slot]) views[slot] = NoTextureView();
  // The draw state's shadow maps on 8-10, clamped and filtered; not the one
  // drawn into, which cannot be read while it is the target.
  for (int i = 0; i < GraphicsShadowMapSlots; ++i) {
    const int handle = Graphics_DrawState.shadowMaps[i];
    ShadowMapHandleEntry* shadowMap = Graphics_ShadowMap_GetEntry(handle, 0);
    if (!shadowMap || handle == Graphics_DrawState.renderTargets[0]) continue;
    SetSampler(8 + i, D3D11_TEXTURE_ADDRESS_CLAMP, D3D11_TEXTURE_ADDRESS_CLAMP, D3D11_TEXTURE_ADDRESS_CLAMP, 1);
    views[8 + i] = Graphics_D3D11_ShadowMapObjects(shadowMap)->view;
  }
  Graphics_D3D11_StateCache_SetPSShaderResources(0, 11, views);
  if (MV1_State.useUserShaders) SetupUserTextures();
}

// The queued instances of an instancing base, a batch to a draw.
void DrawInstanced(const ModelMesh& mesh, const ModelTriangleListBase& list, UINT count, UINT start) {
  const int perInstance = list.skinKind == ModelSkin_Rigid ? 1 : list.boneCount;
  MV1_ForEachInstanceBatch<MV1_D3D11_MaxBoneMatrices>(mesh, list, [&](const Matrix3x4F* const* matrices, int n) {
    MV1_D3D11_SetSkinMatrices(matrices, n * perInstance);
    Graphics_D3D11_StateCache_CommitBeforeDraw();
    ID3D11DeviceContext_DrawIndexed(count * static_cast<UINT>(n), start, list.baseVertex);
    ++Graphics_Present.drawCalls;
  });
}

void DrawList(ModelMesh& mesh, ModelTriangleListBase& list, int listIndex, bool outline) {
  ModelHandleEntry* model = mesh.frame->model;
  const ModelBaseHandleEntry& base = *model->base;
  MV1VertexBuffer* buffer = list.vertexBuffer;
  const int count = outline ? list.outlineIndexCount : list.indexCount;
  const bool free = list.skinKind == ModelSkin_Free;
  if (!buffer || count <= 0 || (free && base.instancing)) return;
  // An instanced rigid list draws with the four-bone shaders.
  const int vertexType = base.instancing && list.skinKind == ModelSkin_Rigid ? ModelSkin_Four : list.skinKind;
  if (!MV1_D3D11_ShaderSetup(mesh, vertexType, outline ? 1 : 0)) return;
  ModelTriangleList* own = mesh.triangleLists ? &mesh.triangleLists[listIndex] : nullptr;
  auto* ownBuffer = own && !free ? static_cast<ID3D11Buffer*>(own->vertexBuffer) : nullptr;
  Graphics_D3D11_StateCache_SetIndexBuffer(static_cast<ID3D11Buffer*>(buffer->platform[1]), DXGI_FORMAT_R16_UINT);
  Graphics_D3D11_StateCache_SetVertexBuffer(ownBuffer ? ownBuffer : static_cast<ID3D11Buffer*>(buffer->platform[0]),
                                            static_cast<UINT>(buffer->stride));
  const UINT start = static_cast<UINT>(outline ? list.outlineStartIndex : list.startIndex);
  if (base.instancing) {
    DrawInstanced(mesh, list, static_cast<UINT>(count), start);
    return;
  }
  if (free) {
    // Skinned into world space on the processor (the morphed positions of a
    // shaped mesh): drawn with an identity world.
    const Matrix3x4F identity = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}};
    MV1_D3D11_SetWorldMatrix(&identity);
    if (MV1_D3D11_SkinTriangleListOnCpu(model, list, own ? own->positions : nullptr) != 0) return;
  } else if (list.skinKind == ModelSkin_Rigid) {
    MV1_D3D11_SetWorldMatrix(&mesh.frame->world);
  } else {
    // Lists of more bones than one draw carries are not drawn.
    const Matrix3x4F* bones[MV1_D3D11_MaxBoneMatrices];
    if (list.boneCount > MV1_D3D11_MaxBoneMatrices) return;
    for (int b = 0; b < list.boneCount; ++b) bones[b] = &model->frames[list.bones[b]].world;
    MV1_D3D11_SetSkinMatrices(bones, list.boneCount);
  }
  Graphics_D3D11_StateCache_CommitBeforeDraw();
  ID3D11DeviceContext_DrawIndexed(static_cast<UINT>(count), start, ownBuffer ? 0 : list.baseVertex);
  ++Graphics_Present.drawCalls;
}

template <typename Visit>
void ForEachList(ModelMesh& mesh, int triangleList, const Visit& visit) {
  ModelBaseHandleEntry& base = *mesh.frame->model->base;
  for (int i = 0; i < mesh.base->triangleListCount; ++i)
    if (triangleList < 0 || triangleList == i) visit(base.triangleLists[mesh.base->firstTriangleList + i], i);
}

}  // namespace

int MV1_D3D11_ApplyModelDrawState(ModelHandleEntry* model) {
  Graphics_FlushPending();
  Graphics_Light_RefreshEnabled();
  MV1_State.worldIsIdentity = 0;
  Graphics_D3D11_StateCache_SetDepthEnable(model->zEnable);
  Graphics_D3D11_StateCache_SetDepthWriteEnable(model->zWriteEnable);
  if (model->zCompare >= 1 && model->zCompare <= 8)
    Graphics_D3D11_StateCache_SetDepthFunc(static_cast<D3D11_COMPARISON_FUNC>(model->zCompare));
  Graphics_D3D11_StateCache_SetDepthBias(model->depthBias);
  Graphics_DrawSetting_ApplyFogEnable();
  Graphics_D3D11_StateCache_SetFillMode(model->wireframe ? D3D11_FILL_WIREFRAME : D3D11_FILL_SOLID);
  Graphics_D3D11_StateCache_SetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
  // The camera's view and 3D projection, sent again: 2D drawing, or a device
  // made anew, may have left others in the constants.
  GraphicsCameraState& camera = Graphics_CameraState;
  camera.applied3D = camera.viewApplied = camera.projectionApplied = 0;
  Graphics_DrawSetting_Begin3D(0);
  // The core's next draw sets its own matrices, filters, shaders, blend and
  // texture again (-1: the draw mode of individually set filters).
  camera.worldApplied = camera.applied3D = 0;
  Graphics_D3D11_StateCache.drawMode = -1;
  D3D11DrawSettings& settings = Graphics_D3D11_DrawSettings;
  settings.settingsChanged = settings.textureChanged = 1;
  settings.texture = nullptr;
  settings.textureView = nullptr;
  Graphics_D3D11_StateCache.stateChanged = 1;
  // Into a shadow map the model's pixels write their depth.
  Graphics_D3D11_DrawState_SetPixelShaderFlag(MV1_DrawsIntoShadowMap() ? 1 : 0);
  return Graphics_D3D11_StateCache_SetPremultiplyByAlpha(model->base->premultipliedAlpha);
}

int MV1_D3D11_RenderMesh(ModelMesh* mesh, int triangleList) {
  if (!Graphics_D3D11_Objects.device || !MV1_D3D11_SetupMeshMaterial(*mesh)) return 0;
  ModelHandleEntry* model = mesh->frame->model;
  SetupMeshTextures(*mesh);
  // Free-bone lists are skinned on the processor once per mesh draw.
  ForEachList(*mesh, -1, [](ModelTriangleListBase& list, int) { list.uploaded = 0; });
  if (!model->meshPassOff)
    ForEachList(*mesh, triangleList, [&](ModelTriangleListBase& list, int i) { DrawList(*mesh, list, i, false); });
  const ModelMaterial& material = *mesh->material;
  if (!MV1_DrawsOutline(*model, material.base->kind)) return 0;
  const float width = MV1_GetOutlineWidth(*mesh->frame, material.outlineWidth, material.outlineMinWidth);
  if (width <= 0.0f) return 0;
  MV1_D3D11_SetupOutline(*mesh, width);
  ID3D11ShaderResourceView* white = NoTextureView();
  Graphics_D3D11_StateCache_SetPSShaderResources(0, 1, &white);
  ForEachList(*mesh, triangleList, [&](ModelTriangleListBase& list, int i) { DrawList(*mesh, list, i, true); });
  return 0;
}

int MV1_D3D11_FinishModelDraw() {
  return Graphics_D3D11_StateCache_SetWorldMatrix(Graphics_CameraState.world.copy);
}
