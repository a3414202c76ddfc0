#pragma once
// The shared hardware buffers of a model base: every triangle list placed in
// a buffer of its class, lists of one class sharing a buffer until its
// vertex or index limit, with the list's range in it. The back ends make
// the device buffers and fill them; the placing is the same for both.
#include <algorithm>

#include "Model/ModelRecords.h"

// A buffer takes lists while it stays under these totals.
constexpr int MV1_BufferIndexLimit = 0xC0000, MV1_BufferVertexLimit = 0x60000;

// How a back end places lists.
struct MV1BufferRules {
  bool freeBoneListsGetBuffers;
  int (*column)(const ModelMeshBase& mesh);
  int (*stride)(int skinClass, int bump, int column);
};

// Copies of a list in its buffer: more than one only in an instancing base.
int MV1_ListCopies(const ModelBaseHandleEntry& base, const ModelTriangleListBase& list);
// The queued instances of an instancing base, in batches of as many as the
// list's buffer holds copies of and MaxMatrices constants hold matrices for:
// draw(matrices, instances) gets a batch's matrices, instance k's from k times
// the list's bone count (one for a rigid list). Nothing is drawn when a matrix
// lies outside an instance's block: it would be read past the queue.
template <int MaxMatrices, typename Draw>
void MV1_ForEachInstanceBatch(const ModelMesh& mesh, const ModelTriangleListBase& list, const Draw& draw) {
  const ModelHandleEntry& model = *mesh.frame->model;
  const ModelBaseHandleEntry& base = *model.base;
  const bool rigid = list.skinKind == ModelSkin_Rigid;
  const int perInstance = rigid ? 1 : list.boneCount;
  if (perInstance < 1 || perInstance > MaxMatrices) return;
  int entries[MaxMatrices];
  for (int b = 0; b < perInstance; ++b) {
    entries[b] = base.frameMatrixOffset + (rigid ? static_cast<int>(mesh.frame - model.frames) : list.bones[b]);
    if (entries[b] < 0 || entries[b] >= base.matricesPerInstance) return;
  }
  const int batch = std::min(MV1_ListCopies(base, list), MaxMatrices / perInstance);
  const Matrix3x4F* matrices[MaxMatrices];
  for (int first = 0; first < model.instanceMatrixCount; first += batch) {
    const int n = std::min(batch, model.instanceMatrixCount - first);
    for (int k = 0; k < n; ++k)
      for (int b = 0; b < perInstance; ++b)
        matrices[k * perInstance + b] = &model.instanceMatrices[(first + k) * base.matricesPerInstance + entries[b]];
    draw(matrices, n);
  }
}
// Every list given a buffer record and its range (records allocated zeroed;
// empty ones dropped). A list whose vertices, with their copies, do not fit
// 16-bit indices gets none. false when memory runs out (nothing kept).
bool MV1_PlaceTriangleLists(ModelBaseHandleEntry* base, int copyCount, const MV1BufferRules& rules);
// Every record freed with `release` called for it first; the lists lose their ranges.
void MV1_FreeBufferRecords(ModelBaseHandleEntry* base, void (*release)(MV1VertexBuffer* buffer));
// Each record in chain order.
template <typename Visit>
void MV1_ForEachBuffer(ModelBaseHandleEntry* base, const Visit& visit) {
  for (auto& bySkin : base->buffers.head)
    for (auto& byBump : bySkin)
      for (MV1VertexBuffer* head : byBump)
        for (MV1VertexBuffer* buffer = head; buffer; buffer = buffer->next) visit(buffer);
}
// A back end's part in building a base's buffers.
struct MV1BufferBuild {
  const MV1BufferRules* rules;
  bool (*create)(MV1VertexBuffer* buffer, int fromLoaderThread);  // device buffers, their images open for writing
  void (*release)(MV1VertexBuffer* buffer);
  void (*fill)(ModelBaseHandleEntry* base);  // the placed lists into the images
  void (*upload)(MV1VertexBuffer* buffer, int fromLoaderThread);  // the images to the device; they are dropped after
  int (*buildShapeBuffers)(ModelHandleEntry* model, int fromLoaderThread);
};
// Once for a base: every list placed, the buffers made, filled and uploaded,
// the base marked built, and the shape buffers of its loaded instances made.
// -1 when memory or a device buffer fails (nothing kept).
int MV1_BuildBaseBuffers(ModelBaseHandleEntry* base, int copyCount, int fromLoaderThread, const MV1BufferBuild& build);
// The list's indices and outline indices, with their copies, into its
// buffer's index image.
void MV1_WriteListIndices(const ModelBaseHandleEntry& base, const ModelTriangleListBase& list);
// The triangle lists of the model's shaped meshes, with the model's own records of them.
template <typename Visit>
void MV1_ForEachShapedList(ModelHandleEntry* model, const Visit& visit) {
  const ModelBaseHandleEntry* base = model->base;
  for (int m = 0; m < base->meshCount; ++m) {
    const ModelMeshBase& mesh = base->meshes[m];
    if (!mesh.hasShapes || !model->meshes[m].triangleLists) continue;
    for (int i = 0; i < mesh.triangleListCount; ++i)
      visit(m, base->triangleLists[mesh.firstTriangleList + i], model->meshes[m].triangleLists[i]);
  }
}
