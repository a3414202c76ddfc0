#include "Direct3D9/ModelD3D9Draw.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "Direct3D9/GraphicsD3D9Batch.h"
#include "Direct3D9/GraphicsD3D9Blend.h"
#include "Direct3D9/GraphicsD3D9Device.h"
#include "Direct3D9/GraphicsD3D9Shader.h"
#include "Direct3D9/GraphicsD3D9StateCache.h"
#include "Direct3D9/GraphicsD3D9Wrappers.h"
#include "Direct3D9/ModelD3D9.h"
#include "Direct3D9/ModelD3D9Buffers.h"
#include "Graphics/Camera.h"
#include "Graphics/GraphicsDispatch.h"
#include "Graphics/GraphicsDrawState.h"
#include "Graphics/GraphicsLight.h"
#include "Graphics/GraphicsScreen.h"
#include "Graphics/Mask.h"
#include "Model/Model.h"
#include "Model/ModelBuffers.h"
#include "Model/ModelDraw.h"

namespace {

constexpr DWORD kOutlineFVF = D3DFVF_XYZ | D3DFVF_DIFFUSE;

Matrix4F Identity() {
  Matrix4F m{};
  for (int i = 0; i < 4; ++i) m.m[i][i] = 1.0f;
  return m;
}

// The pass's texture mode: -1 until its texture step runs, then 1 when it
// ran for the model shaders and 0 for the fixed-function pipeline.
struct PassState {
  D3D9BlendDesc* desc;
  int specularEnable;
  int textureMode;
};

// The pass's texture step, run again only when the mode a list needs changes.
void SetupTextures(const ModelMesh& mesh, PassState* pass, bool outline, int mode) {
  if (pass->textureMode == mode) return;
  pass->textureMode = mode;
  if (outline) {
    MV1_D3D9_SetupNoTextureStages(pass->desc, mesh, mode == 1);
  } else {
    MV1_D3D9_SetupMeshTextures(pass->desc, mesh, mode == 1, pass->specularEnable);
  }
}

// The world matrix of a rigid list, or identity once for the skinned ones
// (their vertices arrive in world space); the pass's stages when not set.
void SetupListState(const ModelMesh& mesh, const ModelTriangleListBase& list, PassState* pass, bool outline,
                    Matrix4F* world) {
  if (list.skinKind == ModelSkin_Rigid) {
    Math_ConvertMatrix3x4FToMatrix4F(world, &mesh.frame->world);
    Graphics_DrawSetting_SetWorldMatrix(world);
    MV1_State.worldIsIdentity = 0;
  }
  SetupTextures(mesh, pass, outline, 0);
  Graphics_D3D9_StateCache_ResetVertexShader(0);
  Graphics_D3D9_StateCache_ResetPixelShader(0);
  if (list.skinKind != ModelSkin_Rigid && !MV1_State.worldIsIdentity) {
    MV1_State.worldIsIdentity = 1;
    const Matrix4F identity = Identity();
    Graphics_DrawSetting_SetWorldMatrix(&identity);
  }
}

// The list's positions and normals skinned by its bones' world matrices
// into the fixed-function vertices. Four and eight bones: a first weight of
// exactly 1 follows its bone alone, otherwise every bone of a non-zero
// weight counts. Free bones: the first influence always counts, the
// others up to the one numbered -1, skipping weights of 0.
void SkinOnCpu(const ModelMesh& mesh, ModelTriangleListBase* list) {
  const ModelHandleEntry& model = *mesh.frame->model;
  const int size = MV1_D3D9_FixedVertexSize(mesh.base->uvSetCount);
  for (int v = 0; v < list->vertexCount; ++v) {
    Matrix3x4F blend{};
    const auto add = [&](int entry, float weight) {
      // Bone numbers come from model data: one outside the list moves nothing.
      if (entry < 0 || entry >= list->boneCount) return;
      const int frame = list->bones[entry];
      if (frame < 0 || frame >= model.base->frameCount) return;
      const Matrix3x4F& bone = model.frames[frame].world;
      for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) blend.m[r][c] += weight * bone.m[r][c];
    };
    if (list->skinKind == ModelSkin_Free) {
      const ModelInfluence* influences = list->influences + static_cast<size_t>(v) * list->maxInfluences;
      add(influences[0].bone, influences[0].weight);
      for (int i = 1; i < list->maxInfluences && influences[i].bone != -1; ++i)
        if (influences[i].weight != 0.0f) add(influences[i].bone, influences[i].weight);
    } else {
      const int per = list->skinKind == ModelSkin_Four ? 4 : 8;
      const uint8_t* bones = list->boneIndices + per * v;
      const float* weights = list->boneWeights + per * v;
      if (weights[0] == 1.0f) {
        add(bones[0], 1.0f);
      } else {
        for (int i = 0; i < per; ++i)
          if (i == 0 || weights[i] != 0.0f) add(bones[i], weights[i]);
      }
    }
    const int source = list->meshVertex[v];
    const bool morphed = mesh.shapeVertices != nullptr;
    const float* position = morphed ? mesh.shapeVertices[source].position : mesh.base->vertices[source].position;
    const float* normal = morphed ? mesh.shapeVertices[source].normal : mesh.base->vertices[source].normal;
    auto* out = reinterpret_cast<float*>(list->fixedVertices + static_cast<size_t>(v) * size);
    for (int r = 0; r < 3; ++r) {
      out[r] = blend.m[r][0] * position[0] + blend.m[r][1] * position[1] + blend.m[r][2] * position[2] + blend.m[r][3];
      out[3 + r] = blend.m[r][0] * normal[0] + blend.m[r][1] * normal[1] + blend.m[r][2] * normal[2];
    }
  }
}

bool OutsideUnit(double squared) {
  const auto value = static_cast<float>(squared);
  return value < 0.999f || value > 1.001f;
}

// Whether the matrices scale the normals, which the toon lighting then
// renormalises: the axes of a rigid list's world matrix, or those of
// every bone of a skinned list.
bool NeedsRenormalising(const ModelMesh& mesh, const ModelTriangleListBase& list, const Matrix4F& world) {
  if (list.skinKind == ModelSkin_Rigid) {
    for (int j = 0; j < 3; ++j) {
      const double squared =
          world.m[0][j] * world.m[0][j] + world.m[1][j] * world.m[1][j] + world.m[2][j] * world.m[2][j];
      if (OutsideUnit(squared)) return true;
    }
    return false;
  }
  const ModelHandleEntry& model = *mesh.frame->model;
  for (int b = 0; b < list.boneCount; ++b) {
    if (list.bones[b] < 0 || list.bones[b] >= model.base->frameCount) continue;
    const Matrix3x4F& bone = model.frames[list.bones[b]].world;
    for (int i = 0; i < 3; ++i) {
      const double squared = bone.m[i][0] * bone.m[i][0] + bone.m[i][1] * bone.m[i][1] + bone.m[i][2] * bone.m[i][2];
      if (OutsideUnit(squared)) return true;
    }
  }
  return false;
}

void UnbindForUserPrimitives(DWORD fvf) {
  Graphics_D3D9_StateCache_SetVertexShader(nullptr, 0);
  Graphics_D3D9_StateCache_SetPixelShader(nullptr, 0);
  Graphics_D3D9_StateCache_SetIndexBuffer(nullptr);
  Graphics_D3D9_StateCache_SetVertexBuffer(nullptr, 0);
  Graphics_D3D9_StateCache_SetFVF(fvf);
}

// A shaped rigid list's morphed positions into its fixed-function vertices.
void CopyMorphedPositions(const ModelMesh& mesh, ModelTriangleListBase* list) {
  if (!mesh.shapeVertices) return;
  const int size = MV1_D3D9_FixedVertexSize(mesh.base->uvSetCount);
  for (int v = 0; v < list->vertexCount; ++v)
    std::memcpy(list->fixedVertices + static_cast<size_t>(v) * size, mesh.shapeVertices[list->meshVertex[v]].position,
                12);
}

// A skinned list without its bone arrays is not drawn.
bool Drawable(const ModelTriangleListBase& list, int indexCount) {
  if (list.skinKind < ModelSkin_Rigid || list.skinKind > ModelSkin_Free || indexCount < 3) return false;
  if (list.skinKind == ModelSkin_Free) return list.influences && list.maxInfluences > 0;
  return list.skinKind == ModelSkin_Rigid || (list.boneIndices && list.boneWeights);
}

// The shader indices' skin step: four bones and a rigid list of an
// instancing base 1, eight bones 2.
int SkinStep(const ModelBaseHandleEntry& base, const ModelTriangleListBase& list) {
  if (list.skinKind == ModelSkin_Eight) return 2;
  return list.skinKind == ModelSkin_Four || (list.skinKind == ModelSkin_Rigid && base.instancing) ? 1 : 0;
}

// The outline pass's vertex index, by the fog mode.
int OutlineVertexIndex() {
  const D3D9DeviceStateCache& cache = Graphics_D3D9_StateCache;
  return ((cache.fogEnable ? cache.fogVertexMode : 0) + 192) * 40;
}

// The user's shaders in place of the built-in ones where the draw state
// names them (their index then -1); false when one cannot be bound.
bool BindUserShaders(ModelD3D9ShaderChoice* choice) {
  if (!MV1_State.useUserShaders) return true;
  const GraphicsDrawState& core = Graphics_DrawState;
  if (core.userVertexShader > 0) {
    if (Graphics_D3D9_StateCache_SetVertexShaderHandle(core.userVertexShader) < 0) return false;
    choice->vertex = -1;
  }
  if (core.userPixelShader > 0) {
    if (Graphics_D3D9_StateCache_SetPixelShaderHandle(core.userPixelShader) < 0) return false;
    choice->pixel = -1;
  }
  return true;
}

// Matrix `slot` of a draw, from vertex register 94, three registers each.
// The state cache's world matrix, which they overwrite, is forgotten: the
// next one is sent whatever it is.
void SetDrawMatrix(int slot, const Matrix3x4F& matrix) {
  Graphics_D3D9_ShaderConstBank_Set(&Graphics_D3D9_ConstBanks, D3D9Bank_VertexFloat, 0, 94 + 3 * slot, &matrix, 3, 0);
  Matrix4F& cached = Graphics_D3D9_StateCache.worldMatrix;
  std::fill(&cached.m[0][0], &cached.m[0][0] + 16, std::numeric_limits<float>::quiet_NaN());
}

// The list's world matrix, or its bones' matrices.
void SetListMatrices(const ModelMesh& mesh, const ModelTriangleListBase& list) {
  const ModelHandleEntry& model = *mesh.frame->model;
  if (list.skinKind == ModelSkin_Rigid) {
    SetDrawMatrix(0, mesh.frame->world);
  } else {
    for (int b = 0; b < list.boneCount; ++b) SetDrawMatrix(b, model.frames[list.bones[b]].world);
  }
}

// The queued instances of an instancing base, a batch to a draw.
void DrawInstanced(const ModelMesh& mesh, const ModelTriangleListBase& list, int baseVertex, int start, int count) {
  const int perInstance = list.skinKind == ModelSkin_Rigid ? 1 : list.boneCount;
  MV1_ForEachInstanceBatch<MV1_D3D9_MaxBoneMatrices>(mesh, list, [&](const Matrix3x4F* const* matrices, int n) {
    for (int i = 0; i < n * perInstance; ++i) SetDrawMatrix(i, *matrices[i]);
    IDirect3DDevice9_DrawIndexedPrimitive(D3DPT_TRIANGLELIST, baseVertex, 0, static_cast<UINT>(list.vertexCount * n),
                                          static_cast<UINT>(start), static_cast<UINT>(count / 3 * n));
    ++Graphics_Present.drawCalls;
  });
}

// The instance's own record of a list of its shaped mesh.
const ModelTriangleList* OwnRecord(const ModelMesh& mesh, const ModelTriangleListBase& list) {
  if (!mesh.triangleLists) return nullptr;
  const ModelBaseHandleEntry& base = *mesh.frame->model->base;
  return &mesh.triangleLists[&list - base.triangleLists - mesh.base->firstTriangleList];
}

// The list through the model shaders from its hardware buffer. false,
// having drawn nothing, when the fixed-function pipeline must draw it.
bool DrawWithShaders(ModelMesh& mesh, ModelTriangleListBase& list, PassState* pass, bool outline,
                     const ModelD3D9ShaderChoice& meshChoice) {
  const MV1VertexBuffer* buffer = list.vertexBuffer;
  const ModelBaseHandleEntry& base = *mesh.frame->model->base;
  if (!buffer || !buffer->platform[0] || !buffer->platform[1] || list.skinKind > ModelSkin_Eight) return false;
  // A morphed mesh draws from the instance's own buffer of the list.
  IDirect3DVertexBuffer9* vertices = static_cast<IDirect3DVertexBuffer9*>(buffer->platform[0]);
  int baseVertex = list.baseVertex;
  if (mesh.base->hasShapes) {
    const ModelTriangleList* own = OwnRecord(mesh, list);
    if (!own || !own->vertexBuffer) return false;
    vertices = static_cast<IDirect3DVertexBuffer9*>(own->vertexBuffer);
    baseVertex = 0;
  }
  // The outline is the same for every material; into a shadow map the
  // plain and toon materials leave only their depth, which the per-pixel
  // pairs do not write (the other kinds' choices lose the shadow-map pass).
  const bool depth = MV1_DrawsIntoShadowMap() && mesh.material->base->kind <= 2;
  const bool plain = outline || depth || MV1_D3D9_ShadersDrawMaterial(*mesh.material);
  // Materials that only the per-pixel pairs draw, lit or unlit; they take
  // no user shaders.
  const bool perPixelOnly =
      !plain && MV1_D3D9_PerPixelDrawsMaterial(*mesh.material) && !MV1_State.useUserShaders;
  if (!plain && !perPixelOnly) return false;
  const int step = SkinStep(base, list);
  ModelD3D9ShaderChoice choice = outline ? ModelD3D9ShaderChoice{OutlineVertexIndex(), 0, 0, 0} : meshChoice;
  choice.vertex += 320 * step;
  choice.perPixelVertex += 8 * step;
  const int declared = choice.vertex;
  const bool bound =
      perPixelOnly ? Graphics_D3D9_ModelShader_BindPerPixel(choice.perPixelVertex, choice.perPixelPixel)
                   : BindUserShaders(&choice) &&
                         Graphics_D3D9_ModelShader_Bind(choice.vertex, depth ? -1 : choice.perPixelVertex, choice.pixel,
                                                        depth ? -1 : choice.perPixelPixel);
  if (!bound) return false;
  Graphics_D3D9_StateCache_SetVertexDeclaration(declared / 160 % 2, declared / 320 % 3, outline ? 1 : 2);
  // Drawing from user memory (the core's batches, the fixed-function path)
  // unbinds the stream and the indices without the cache knowing.
  Graphics_D3D9_StateCache.vertexBuffer = nullptr;
  Graphics_D3D9_StateCache.indexBuffer = nullptr;
  Graphics_D3D9_StateCache_SetVertexBuffer(vertices, static_cast<UINT>(buffer->stride));
  SetupTextures(mesh, pass, outline, 1);
  Graphics_D3D9_StateCache_SetIndexBuffer(static_cast<IDirect3DIndexBuffer9*>(buffer->platform[1]));
  const int start = outline ? list.outlineStartIndex : list.startIndex;
  const int count = outline ? list.outlineIndexCount : list.indexCount;
  if (base.instancing) {
    DrawInstanced(mesh, list, baseVertex, start, count);
    return true;
  }
  SetListMatrices(mesh, list);
  IDirect3DDevice9_DrawIndexedPrimitive(D3DPT_TRIANGLELIST, baseVertex, 0, static_cast<UINT>(list.vertexCount),
                                        static_cast<UINT>(start), static_cast<UINT>(count / 3));
  ++Graphics_Present.drawCalls;
  return true;
}

void DrawList(ModelMesh& mesh, ModelTriangleListBase& list, PassState* pass, const ModelD3D9ShaderChoice& choice) {
  if (!Drawable(list, list.indexCount) || DrawWithShaders(mesh, list, pass, false, choice)) return;
  Matrix4F world;
  SetupListState(mesh, list, pass, false, &world);
  if (!MV1_D3D9_BuildTriangleListVertexCopy(&list, *mesh.base)) return;
  const int size = MV1_D3D9_FixedVertexSize(mesh.base->uvSetCount);
  if (list.skinKind == ModelSkin_Rigid) {
    CopyMorphedPositions(mesh, &list);
  } else {
    SkinOnCpu(mesh, &list);
  }
  const int kind = mesh.material->base->kind;
  if (kind == 1 || kind == 2)
    MV1_D3D9_LightTriangleListOnCpu(&list, mesh, NeedsRenormalising(mesh, list, world) ? 1 : 0,
                                    list.skinKind == ModelSkin_Rigid ? &world : nullptr);
  UnbindForUserPrimitives(MV1_D3D9_FixedVertexFVF(mesh.base->uvSetCount));
  IDirect3DDevice9_DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, static_cast<UINT>(list.vertexCount),
                                          static_cast<UINT>(list.indexCount / 3), list.indices, D3DFMT_INDEX16,
                                          list.fixedVertices, static_cast<UINT>(size));
  ++Graphics_Present.drawCalls;
}

uint32_t OutlineColour(const float* colour) {
  uint32_t argb = 0xFF000000u;
  for (int c = 0; c < 3; ++c) {
    const float value = colour[c] < 0.0f ? 0.0f : colour[c] > 1.0f ? 1.0f : colour[c];
    argb |= static_cast<uint32_t>(value * 255.0f) << (16 - 8 * c);
  }
  return argb;
}

// The fixed-function vertices as the mesh pass left them (skinned lists
// are not skinned again), pushed out along their normals.
void DrawOutline(ModelMesh& mesh, ModelTriangleListBase& list, PassState* pass, float width) {
  if (!Drawable(list, list.outlineIndexCount) || DrawWithShaders(mesh, list, pass, true, {})) return;
  Matrix4F world;
  SetupListState(mesh, list, pass, true, &world);
  if (!MV1_D3D9_BuildTriangleListVertexCopy(&list, *mesh.base) ||
      !MV1_D3D9_BuildTriangleListOutlinePositions(&list, *mesh.base, mesh.material->base->outlineWidth))
    return;
  // A shaped rigid list follows its morphed positions also when no mesh
  // pass put them there.
  if (list.skinKind == ModelSkin_Rigid) CopyMorphedPositions(mesh, &list);
  const int size = MV1_D3D9_FixedVertexSize(mesh.base->uvSetCount);
  const uint32_t colour = OutlineColour(mesh.material->outlineColour);
  for (int v = 0; v < list.vertexCount; ++v) {
    const auto* in = reinterpret_cast<const float*>(list.fixedVertices + static_cast<size_t>(v) * size);
    auto* out = reinterpret_cast<float*>(list.outlineVertices + 16 * v);
    for (int c = 0; c < 3; ++c) out[c] = in[c] + in[3 + c] * width;
    std::memcpy(out + 3, &colour, 4);
  }
  UnbindForUserPrimitives(kOutlineFVF);
  IDirect3DDevice9_DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, static_cast<UINT>(list.vertexCount),
                                          static_cast<UINT>(list.outlineIndexCount / 3), list.outlineIndices,
                                          D3DFMT_INDEX16, list.outlineVertices, 16);
  ++Graphics_Present.drawCalls;
}

template <typename Visit>
void ForEachList(ModelMesh& mesh, int triangleList, const Visit& visit) {
  ModelBaseHandleEntry& base = *mesh.frame->model->base;
  for (int i = 0; i < mesh.base->triangleListCount; ++i)
    if (triangleList < 0 || triangleList == i) visit(base.triangleLists[mesh.base->firstTriangleList + i]);
}

}  // namespace

int MV1_D3D9_ApplyModelDrawState(ModelHandleEntry* model) {
  // The model shaders' code is unpacked on the first model draw.
  if (Graphics_D3D9_Shaders.usable) Graphics_D3D9_ModelShader_SetupCode();
  const bool userShaders = MV1_State.useUserShaders && Graphics_D3D9_Shaders.usable;
  Graphics_D3D9_ShaderConstBank_SetLayerMask(&Graphics_D3D9_ConstBanks, userShaders ? 13 : 5);
  // Through the mask screen the whole model goes in one bracket over the
  // draw area, closed by the next flush of it.
  Mask_OpenDeferredBracket();
  Graphics_FlushPending();
  Graphics_Light_RefreshEnabled();
  MV1_State.worldIsIdentity = 0;
  Graphics_D3D9_BeginScene();
  Graphics_D3D9_StateCache_SetZEnable(model->zEnable);
  Graphics_D3D9_StateCache_SetZWriteEnable(model->zWriteEnable);
  if (model->zCompare >= D3DCMP_NEVER && model->zCompare <= D3DCMP_ALWAYS)
    Graphics_D3D9_StateCache_SetZFunc(model->zCompare);
  Graphics_D3D9_StateCache_SetDepthBias(model->depthBias);
  Graphics_D3D9_StateCache_SetShadeMode(D3DSHADE_GOURAUD);
  Graphics_DrawSetting_ApplyFogEnable();
  Graphics_D3D9_StateCache_SetFillMode(model->wireframe ? D3DFILL_WIREFRAME : D3DFILL_SOLID);
  // The camera's view and 3D projection, sent again: 2D drawing, or a device
  // made anew, may have left others.
  GraphicsCameraState& camera = Graphics_CameraState;
  camera.applied3D = camera.viewApplied = camera.projectionApplied = 0;
  Graphics_DrawSetting_Begin3D(0);
  // The core's next draw sets its own matrices, filters, blend and texture again.
  camera.worldApplied = camera.applied3D = 0;
  D3D9DeviceStateCache& cache = Graphics_D3D9_StateCache;
  cache.drawMode = 3;
  D3D9DrawSettings& settings = Graphics_D3D9_DrawSettings;
  settings.texture = nullptr;
  settings.blendChanged = settings.textureChanged = 1;
  cache.stateChanged = 1;
  const float* offset = Graphics_DrawState.colorOffsetF;
  const float premultiply[4] = {model->base->premultipliedAlpha ? 1.0f : 0.0f, offset[0], offset[1], offset[2]};
  return Graphics_D3D9_ShaderConstBank_Set(&Graphics_D3D9_ConstBanks, D3D9Bank_PixelFloat, 0, 22, premultiply, 1, 1);
}

int MV1_D3D9_RenderMesh(ModelMesh* mesh, int triangleList) {
  if (!Graphics_D3D9_Objects.device) return 0;
  // The choice follows the core's lighting switch, as on Direct3D 11, also
  // for the kinds that then draw with the device's lighting off. Light
  // changes alone do not refresh it: the lights as the device has them now.
  Graphics_D3D9_StateCache_SetLighting(Graphics_DrawState.lightingOff ? 0 : 1);
  Graphics_D3D9_ModelShader_UpdateSelection();
  ModelD3D9ShaderChoice choice = MV1_D3D9_SelectionChoice();
  D3D9BlendDesc desc{};
  PassState pass{&desc, 0, -1};
  if (!MV1_D3D9_SetupMeshMaterial(&choice, &desc, *mesh, &pass.specularEnable)) return 0;
  ModelHandleEntry* model = mesh->frame->model;
  if (!model->meshPassOff)
    ForEachList(*mesh, triangleList, [&](ModelTriangleListBase& list) { DrawList(*mesh, list, &pass, choice); });
  const ModelMaterial& material = *mesh->material;
  if (!MV1_DrawsOutline(*model, material.base->kind)) return 0;
  const float width = MV1_GetOutlineWidth(*mesh->frame, material.outlineWidth, material.outlineMinWidth);
  if (width > 0.0f) {
    MV1_D3D9_SetupOutline(&desc, *mesh, width);
    PassState outline{&desc, 0, -1};
    ForEachList(*mesh, triangleList, [&](ModelTriangleListBase& list) { DrawOutline(*mesh, list, &outline, width); });
  }
  Graphics_D3D9_StateCache_SetLighting(Graphics_DrawState.lightingOff ? 0 : 1);
  return 0;
}
