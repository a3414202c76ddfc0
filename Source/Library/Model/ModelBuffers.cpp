/*
 * Shares the triangle lists of a model base out among vertex buffers and takes a back end through
 * making them. MV1_BuildBaseBuffers runs the whole sequence: place the lists, create the device
 * buffers, fill their images, upload, then build the shape buffers of loaded instances. Buffer
 * records hang in one doubly linked chain per skin class, bump flag and column, and the tail of a
 * chain is the one still taking lists. Placing has to finish before creation, because a buffer's
 * totals are final only then.
 */
#include "Model/ModelBuffers.h"

#include <cstring>

#include "Core/Memory.h"

namespace {

// The skin class of a list, -1 for one that gets no buffer.
int SkinClass(const ModelBaseHandleEntry& base, const ModelTriangleListBase& list, const MV1BufferRules& rules) {
  switch (list.skinKind) {
    case ModelSkin_Rigid:
      // Lists of an instancing base may be copied within a buffer, each copy with its own matrix,
      // so its rigid lists join the class of the four-bone ones.
      return base.instancing ? 1 : 0;
    case ModelSkin_Four:
      return 1;
    case ModelSkin_Eight:
      return 2;
    case ModelSkin_Free:
      return rules.freeBoneListsGetBuffers ? 0 : -1;
    default:
      return -1;
  }
}

}  // namespace

int MV1_ListCopies(const ModelBaseHandleEntry& base, const ModelTriangleListBase& list) {
  return base.instancing && list.instancesPerBuffer > 1 ? list.instancesPerBuffer : 1;
}

bool MV1_PlaceTriangleLists(ModelBaseHandleEntry* base, int copyCount, const MV1BufferRules& rules) {
  MV1BufferChains& chains = base->buffers;
  // The chains are cleared without being freed, so records of an earlier placing must have gone
  // through MV1_FreeBufferRecords first.
  std::memset(chains.head, 0, sizeof chains.head);
  std::memset(chains.tail, 0, sizeof chains.tail);
  std::memset(chains.count, 0, sizeof chains.count);
  chains.total = 0;
  chains.copyCount = copyCount;
  for (int i = 0; i < base->triangleListCount; ++i) {
    ModelTriangleListBase& list = base->triangleLists[i];
    list.vertexBuffer = nullptr;
    const ModelMeshBase& mesh = base->meshes[list.meshIndex];
    const int skin = SkinClass(*base, list, rules);
    const int64_t copies = MV1_ListCopies(*base, list);
    // The 64-bit copy count keeps this product from overflowing before the test. 3000 vertices in
    // 20 copies make 60000 and fit; 22 copies make 66000 and get no buffer.
    const int64_t vertices = list.vertexCount * copies;
    // Indices are 16 bits from the list's first vertex: more would wrap.
    if (skin < 0 || vertices > 0x10000) continue;
    const int bump = base->materials[mesh.materialIndex].useNormalMap ? 1 : 0;
    const int column = rules.column(mesh);
    const int64_t indices = (static_cast<int64_t>(list.indexCount) + list.outlineIndexCount) * copies;
    // A reference into the chain table, so assigning the new record below also moves the chain's
    // tail.
    MV1VertexBuffer*& tail = chains.tail[skin][bump][column];
    // Only an existing tail is tested: a new buffer takes its first list even if that list's
    // indices alone exceed the limit.
    if (!tail || tail->indexTotal + indices >= MV1_BufferIndexLimit ||
        tail->vertexTotal + vertices >= MV1_BufferVertexLimit) {
      auto* buffer = static_cast<MV1VertexBuffer*>(Memory_AllocZero(sizeof(MV1VertexBuffer), __FILE__, __LINE__));
      if (!buffer) {
        // No device buffer exists yet, so there is nothing to release besides the records.
        MV1_FreeBufferRecords(base, nullptr);
        return false;
      }
      buffer->skinClass = skin;
      buffer->bump = bump;
      buffer->stride = rules.stride(skin, bump, column);
      buffer->previous = tail;
      if (tail) tail->next = buffer;
      else chains.head[skin][bump][column] = buffer;
      tail = buffer;
      ++chains.count[skin][bump][column];
      ++chains.total;
    }
    list.vertexBuffer = tail;
    list.baseVertex = tail->vertexTotal;
    list.startIndex = tail->indexTotal;
    // Outline indices follow all copies of the main ones: start 600, 300 indices and 4 copies put
    // them at 1800.
    list.outlineStartIndex = list.startIndex + list.indexCount * static_cast<int>(copies);
    tail->vertexTotal += static_cast<int>(vertices);
    tail->indexTotal += static_cast<int>(indices);
  }
  // A tail that took no index holds nothing to draw.
  for (int s = 0; s < MV1_SkinClasses; ++s)
    for (int b = 0; b < MV1_BumpClasses; ++b)
      for (int c = 0; c < MV1_Columns; ++c) {
        MV1VertexBuffer* tail = chains.tail[s][b][c];
        if (!tail || tail->indexTotal > 0) continue;
        // Lists that contributed vertices but no indices may still point at this record, so they
        // must let go before it is freed.
        for (int i = 0; i < base->triangleListCount; ++i)
          if (base->triangleLists[i].vertexBuffer == tail) base->triangleLists[i].vertexBuffer = nullptr;
        chains.tail[s][b][c] = tail->previous;
        if (tail->previous) tail->previous->next = nullptr;
        else chains.head[s][b][c] = nullptr;
        --chains.count[s][b][c];
        --chains.total;
        Memory_Free(tail);
      }
  return true;
}

void MV1_FreeBufferRecords(ModelBaseHandleEntry* base, void (*release)(MV1VertexBuffer* buffer)) {
  MV1BufferChains& chains = base->buffers;
  for (auto& bySkin : chains.head)
    for (auto& byBump : bySkin)
      for (MV1VertexBuffer*& head : byBump) {
        for (MV1VertexBuffer* buffer = head; buffer;) {
          // Read before the record is freed, as the link lives inside it.
          MV1VertexBuffer* next = buffer->next;
          if (release) release(buffer);
          Memory_Free(buffer);
          buffer = next;
        }
        head = nullptr;
      }
  std::memset(chains.tail, 0, sizeof chains.tail);
  std::memset(chains.count, 0, sizeof chains.count);
  chains.total = 0;
  chains.built = 0;
  for (int i = 0; i < base->triangleListCount; ++i) {
    ModelTriangleListBase& list = base->triangleLists[i];
    list.vertexBuffer = nullptr;
    list.baseVertex = list.startIndex = list.outlineStartIndex = 0;
  }
}

void MV1_WriteListIndices(const ModelBaseHandleEntry& base, const ModelTriangleListBase& list) {
  const int copies = MV1_ListCopies(base, list);
  uint16_t* image = list.vertexBuffer->indexImage;
  const auto write = [&](const uint16_t* indices, int count, int start) {
    // Copy k is shifted by k times the vertex count: with 100 vertices, index 7 of copy 2 becomes
    // 207. The placing limit keeps the result within 16 bits. The list must have a buffer whose
    // index image is open.
    for (int k = 0; k < copies; ++k)
      for (int i = 0; i < count; ++i)
        image[start + k * count + i] = static_cast<uint16_t>(indices[i] + k * list.vertexCount);
  };
  write(list.indices, list.indexCount, list.startIndex);
  write(list.outlineIndices, list.outlineIndexCount, list.outlineStartIndex);
}

int MV1_BuildBaseBuffers(ModelBaseHandleEntry* base, int copyCount, int fromLoaderThread, const MV1BufferBuild& build) {
  if (base->buffers.built) return 0;
  if (!MV1_PlaceTriangleLists(base, copyCount, *build.rules)) return -1;
  bool made = true;
  // After the first failure no further buffer is created, yet release then gets every record, so
  // it must cope with ones still zeroed.
  MV1_ForEachBuffer(base, [&](MV1VertexBuffer* buffer) { made = made && build.create(buffer, fromLoaderThread); });
  if (!made) {
    MV1_FreeBufferRecords(base, build.release);
    return -1;
  }
  build.fill(base);
  MV1_ForEachBuffer(base, [&](MV1VertexBuffer* buffer) {
    build.upload(buffer, fromLoaderThread);
    buffer->vertexImage = nullptr;
    buffer->indexImage = nullptr;
  });
  base->buffers.built = 1;
  // Instances still loading are passed over here.
  for (ModelHandleEntry* model = base->firstInstance; model; model = model->nextInstance)
    if (model->header.pendingLoads == 0) build.buildShapeBuffers(model, fromLoaderThread);
  return 0;
}
