/*
 * Draws a deferred model: it brings inherited values up to date, sorts the visible meshes into
 * lists and hands them to the back end. Changes are tracked lazily, with bits that mark a whole
 * subtree until MV1_RefreshDrawState recomputes it from the top down. Refreshing a mesh also drops
 * its cached semi-transparency, which is worked out again when the draw picks a list for it. The
 * lists live in a sort buffer in MV1_State that successive draws reuse.
 */
#include "Model/ModelDraw.h"

#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "Core/Memory.h"
#include "Graphics/Camera.h"
#include "Graphics/GraphicsDeviceHandles.h"
#include "Graphics/GraphicsDrawState.h"
#include "Graphics/GraphicsHandle.h"
#include "Model/Model.h"
#include "Model/ModelPlatform.h"
#include "Model/ModelShape.h"
#include "Movie/Movie.h"

namespace {

// A null desc means the node has no change tracking and counts as unchanged; its word is then not
// read.
bool Changed(const ModelChangeInfo& info) { return info.desc && (*info.word & info.desc->ownBit) != 0; }

// A node's values after its parent's: the colour scales multiply where both
// have them, else the one that has them holds; opacity multiplies and
// visibility needs both.
void Accumulate(ModelDrawValues* out, const ModelDrawValues& local, const ModelDrawValues& parent) {
  // When neither side has scales, the old ones stay in place and scalesSet 0 marks them as not to
  // be used. With both set, 0.5 under 0.5 gives 0.25.
  if (!parent.scalesSet) {
    if (local.scalesSet) out->scales = local.scales;
    out->scalesSet = local.scalesSet;
  } else if (!local.scalesSet) {
    out->scales = parent.scales;
    out->scalesSet = 1;
  } else {
    for (int i = 0; i < 4; ++i)
      for (int c = 0; c < 4; ++c) out->scales.scale[i][c] = parent.scales.scale[i][c] * local.scales.scale[i][c];
    out->scalesSet = 1;
  }
  out->opacity = parent.opacity * local.opacity;
  out->visible = local.visible && parent.visible;
}

void RefreshMesh(ModelMesh* mesh, const ModelDrawValues& frame) {
  Accumulate(&mesh->accumulated, mesh->local, frame);
  // Opacity and colour scales feed the semi-transparency test, so its cached answer no longer
  // holds.
  mesh->semiTransparencyKnown = 0;
}

bool SemiTransparent(const ModelMesh& mesh) {
  const ModelMaterial& material = *mesh.material;
  // A mesh value of -1 defers to the material. Anything but alpha blending at 255 already counts
  // as semi-transparent.
  const int blendMode = mesh.blendMode != -1 ? mesh.blendMode : material.blendMode;
  const int blendParameter = mesh.blendParameter != -1 ? mesh.blendParameter : material.blendParameter;
  if (blendMode != GraphicsBlend_Alpha || blendParameter != 255) return true;
  // With vertex diffuse in use, the material's alpha and the diffuse scale have no say.
  if (mesh.base->useVertexDiffuse) {
    if (mesh.base->hasTranslucentVertex) return true;
  } else if (material.diffuse.a != 1.0f ||
             (mesh.accumulated.scalesSet && mesh.accumulated.scales.scale[0][3] != 1.0f)) {
    return true;
  }
  if (mesh.accumulated.opacity != 1.0f) return true;
  // Without a diffuse texture nothing is left that could let light through; otherwise the
  // texture's own flag decides.
  if (material.textureCount <= 0 || material.diffuseTexture < 0) return false;
  int semi = 0;
  MV1_GetTextureGraph(&mesh.frame->model->textures[material.diffuseTexture], &semi);
  return semi != 0;
}

// Outside the view: the eight corners of the frame's box in world space.
bool Culled(const ModelFrame& frame) {
  const ModelFrameBase& base = *frame.base;
  Vector3F corners[8];
  for (int i = 0; i < 8; ++i) {
    // Bits 0, 1 and 2 of i pick the maximum in x, y and z: corner 5 takes the maximum x, minimum y
    // and maximum z.
    const float p[3] = {(i & 1) ? base.boxMax[0] : base.boxMin[0], (i & 2) ? base.boxMax[1] : base.boxMin[1],
                        (i & 4) ? base.boxMax[2] : base.boxMin[2]};
    float out[3];
    for (int r = 0; r < 3; ++r)
      out[r] = p[0] * frame.world.m[r][0] + p[1] * frame.world.m[r][1] + p[2] * frame.world.m[r][2] +
               frame.world.m[r][3];
    corners[i] = {out[0], out[1], out[2]};
  }
  return Graphics_Camera_ClipTestBox8(corners) == 1;
}

bool GrowSortBuffer(int meshCount) {
  if (meshCount <= MV1_State.sortCapacity) return true;
  // The old contents need no copying, since each draw fills the lists anew. Room is made for three
  // full lists because any one of them may receive every mesh.
  Memory_Free(MV1_State.sortBuffer);
  MV1_State.sortBuffer =
      static_cast<ModelMesh**>(Memory_Alloc(sizeof(ModelMesh*) * 3 * static_cast<size_t>(meshCount), "DoZovid", __LINE__));
  // A failed grow leaves no buffer, so its capacity must not promise one.
  MV1_State.sortCapacity = MV1_State.sortBuffer ? meshCount : 0;
  return MV1_State.sortBuffer != nullptr;
}

void UpdateMovieTextures(ModelHandleEntry* model) {
  for (int i = 0; i < model->base->textureCount; ++i) {
    const ModelTexture& texture = model->textures[i];
    if (!texture.useUserGraph) continue;
    // The user graph may be gone or have no movie behind it, so each link is tested before the
    // movie is advanced.
    const GraphHandleEntry* graph = Graphics_Image_GetGraphEntry(texture.userGraph, 0);
    if (graph && graph->source && graph->source->movieHandle != -1) Movie_UpdateFrame(graph->source->movieHandle, 0);
  }
}

}  // namespace

void MV1_ChangeInfo_SetTree(ModelChangeInfo* info) {
  const ModelChangeDesc* desc = info->desc;
  // A set own bit stands for a subtree already marked, so the masks need not be applied again.
  if (*info->word & desc->ownBit) return;
  if (!desc->subtreeMasks) {
    *info->word |= desc->ownBit;
    return;
  }
  for (int i = 0; i < desc->wordCount; ++i) info->word[i] |= desc->subtreeMasks[i];
}

void MV1_ChangeInfo_ClearTree(ModelChangeInfo* info) {
  const ModelChangeDesc* desc = info->desc;
  if (!desc->subtreeMasks) {
    *info->word &= ~desc->ownBit;
    return;
  }
  // Unlike setting, clearing has no early way out: the bits of descendants go whatever the state
  // of the own bit.
  for (int i = 0; i < desc->wordCount; ++i) info->word[i] &= ~desc->subtreeMasks[i];
}

// Either argument may be null, but not both; without a frame, the mesh's own is used. If the frame
// is unchanged, its accumulated values are current and the mesh alone is recomputed from them.
void MV1_RefreshDrawState(ModelFrame* frame, ModelMesh* mesh) {
  if (!frame) frame = mesh->frame;
  ModelHandleEntry* model = frame->model;
  if (!Changed(frame->drawChange)) {
    if (mesh) {
      RefreshMesh(mesh, frame->accumulated);
      if (mesh->change.desc) *mesh->change.word &= ~mesh->change.desc->ownBit;
    }
    return;
  }
  // The walk starts at the highest changed ancestor, or at the first
  // top-level frame with its siblings when the whole model changed.
  std::vector<std::pair<ModelFrame*, bool>> stack;
  // Bit 0 of the first byte marks the whole model. All flags can be wiped at once, as the walk
  // from the first top-level frame then reaches every frame.
  if (model->changeFlags && (model->changeFlags[0] & 1)) {
    std::memset(model->changeFlags, 0, static_cast<size_t>(model->changeFlagBytes));
    stack.emplace_back(&model->frames[0], true);
  } else {
    while (frame->parent && Changed(frame->parent->drawChange)) frame = frame->parent;
    // Starting below a changed parent would build on stale values, hence the climb. The bits
    // cleared here belong to the subtree the walk is about to recompute, and siblings of the
    // starting frame are left alone.
    MV1_ChangeInfo_ClearTree(&frame->drawChange);
    stack.emplace_back(frame, false);
  }
  while (!stack.empty()) {
    auto [node, withSiblings] = stack.back();
    stack.pop_back();
    // A parent is popped before its children are pushed, so its accumulated values are ready;
    // top-level frames inherit from the model itself.
    Accumulate(&node->accumulated, node->local, node->parent ? node->parent->accumulated : model->values);
    node->refreshPending = 0;
    for (int i = 0; i < node->meshCount; ++i) RefreshMesh(&node->meshes[i], node->accumulated);
    // The child goes on last, so it is visited before the sibling.
    if (withSiblings && node->nextSibling) stack.emplace_back(node->nextSibling, true);
    if (node->firstChild) stack.emplace_back(node->firstChild, true);
  }
}

int MV1_IsMeshSemiTransparent(int modelHandle, int meshIndex) {
  ModelHandleEntry* model = MV1_GetModelEntry(modelHandle);
  if (!model || !model->base || meshIndex < 0 || meshIndex >= model->base->meshCount) return -1;
  ModelMesh* mesh = &model->meshes[meshIndex];
  // Has to come before the cache test, because the refresh is what invalidates the cached answer.
  if (Changed(mesh->change)) MV1_RefreshDrawState(nullptr, mesh);
  if (!mesh->semiTransparencyKnown) {
    mesh->semiTransparent = SemiTransparent(*mesh) ? 1 : 0;
    mesh->semiTransparencyKnown = 1;
  }
  return mesh->semiTransparent;
}

// Returns -1 before anything is drawn when the library is not initialised or the sort buffer
// cannot grow; the model's pending flag and queued instances then stay as they are.
int MV1_DrawPendingMesh(ModelHandleEntry* model) {
  if (!MV1_State.initialised) return -1;
  ModelBaseHandleEntry* base = model->base;
  UpdateMovieTextures(model);
  if (!GrowSortBuffer(base->meshCount)) return -1;
  // The lists are spaced by the capacity, which may exceed this model's mesh count.
  ModelMesh** lists[3] = {MV1_State.sortBuffer, MV1_State.sortBuffer + MV1_State.sortCapacity,
                          MV1_State.sortBuffer + 2 * MV1_State.sortCapacity};
  int counts[3] = {0, 0, 0};
  if (base->shapeCount > 0 && MV1_UpdateShapeVertices(model) && MV1_ApplyShapeMorph_Platform(model) < 0) {
    // Not written: tried again at the next draw rather than left stale.
    model->shapesNeedUpdate = 1;
    for (int m = 0; m < base->meshCount; ++m)
      if (base->meshes[m].hasShapes) model->frames[base->meshes[m].frameIndex].shapesChanged = 1;
  }
  // Kept so that the caller's colour offset can be put back once the meshes are drawn.
  GetDrawColorOffsetRGB(&MV1_State.savedColourOffset[0], &MV1_State.savedColourOffset[1],
                        &MV1_State.savedColourOffset[2]);
  MV1_ApplyModelDrawState_Platform(model);
  for (int f = 0; f < base->frameCount; ++f) {
    ModelFrame* frame = &model->frames[f];
    if (frame->base->meshCount <= 0) continue;
    if (Changed(frame->drawChange)) MV1_RefreshDrawState(frame, nullptr);
    if (!frame->accumulated.visible) continue;
    if (!base->noCulling && !Graphics_DrawState.specialPass && !frame->base->noCulling && Culled(*frame)) continue;
    for (int i = 0; i < frame->meshCount; ++i) {
      ModelMesh* mesh = &frame->meshes[i];
      if (Changed(mesh->change)) MV1_RefreshDrawState(nullptr, mesh);
      if (!mesh->accumulated.visible) continue;
      // Such a model keeps its meshes in list 0 in material order and never asks about
      // semi-transparency, so the draw mode treats them all as opaque.
      if (base->sortByMaterial) {
        // Stable: after every entry of an equal or lower material.
        const auto material = [base](const ModelMesh* m) { return m->material->base - base->materials; };
        int at = counts[0];
        // Insertion from the end: a mesh of material 1 arriving at 0, 2, 2 moves both 2s up and
        // lands second, while another 2 would go last.
        while (at > 0 && material(lists[0][at - 1]) > material(mesh)) {
          lists[0][at] = lists[0][at - 1];
          --at;
        }
        lists[0][at] = mesh;
        ++counts[0];
        continue;
      }
      if (!mesh->semiTransparencyKnown)
        MV1_IsMeshSemiTransparent(model->header.handle, static_cast<int>(mesh - model->meshes));
      // List 0 is opaque, 1 is semi-transparent of group 0, 2 is the other semi-transparent
      // groups. They are drawn in that order, so blended meshes come after the opaque ones they
      // mix with.
      const int list = !mesh->semiTransparent ? 0 : mesh->base->semiTransparentGroup == 0 ? 1 : 2;
      lists[list][counts[list]++] = mesh;
    }
  }
  const int mode = MV1_State.semiTransparentDrawMode;
  for (int list = 0; list < 3; ++list) {
    if ((list == 0 && mode == 1) || (list > 0 && mode == 2)) continue;
    for (int i = 0; i < counts[list]; ++i) MV1_RenderMesh_Platform(lists[list][i], -1);
  }
  MV1_FinishModelDraw_Platform();
  SetDrawColorOffsetRGB(MV1_State.savedColourOffset[0], MV1_State.savedColourOffset[1],
                        MV1_State.savedColourOffset[2]);
  model->drawPending = 0;
  // The queued instances have been consumed; the next draw starts with an empty queue.
  model->instanceMatrixCount = 0;
  return 0;
}

// Gives the world-space width that keeps an outline at least a minimum number of pixels wide at
// the frame's origin.
float MV1_GetOutlineWidth(const ModelFrame& frame, float width, float minWidth) {
  if (width <= 1e-6f && minWidth <= 1e-6f) return 0.0f;
  const Vector3D p = {frame.world.m[0][3], frame.world.m[1][3], frame.world.m[2][3]};
  const Matrix4D& view = Graphics_CameraState.view.master;
  // A second point, one width away along the view's x axis; the horizontal distance between the
  // two on screen is the outline's width in pixels.
  const Vector3D side = {p.x + width * view.m[0][0], p.y + width * view.m[1][0], p.z + width * view.m[2][0]};
  const double d = std::fabs(Graphics_Camera_WorldToScreenD(p).x - Graphics_Camera_WorldToScreenD(side).x);
  const double minimum = minWidth < 1e-7f ? 1.125 : minWidth;
  if (d >= minimum) return width;
  // Scaled up in proportion: a width of 0.1 covering 0.5 pixels, with the minimum at 1.125,
  // becomes 0.225. A distance near zero would blow up the division, so a fixed factor replaces it.
  return static_cast<float>(d >= 1e-8 ? minimum / d * width : width * 10000000.0);
}

bool MV1_DrawsIntoShadowMap() { return Graphics_ShadowMap_GetEntry(Graphics_DrawState.renderTargets[0], 0) != nullptr; }

bool MV1_DrawsOutline(const ModelHandleEntry& model, int kind) {
  // Which of the two switches counts depends on whether user shaders are on; the other is ignored.
  const bool off = MV1_State.useUserShaders ? model.userShaderOutlineOff : model.outlineOff;
  return !off && (kind == 1 || kind == 2) && !MV1_DrawsIntoShadowMap();
}
