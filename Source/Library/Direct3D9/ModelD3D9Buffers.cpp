/*
 * Makes, fills and releases the device buffers that the model shaders draw from.
 * MV1_D3D9_BuildModelBaseBuffers gives a shared builder a table of steps: create and lock a
 * record's buffers, pack its lists into the locked memory, unlock. Records without both device
 * buffers are dropped before packing, and a list whose vertexBuffer is null goes to the
 * fixed-function path. Instances of shaped meshes get a dynamic vertex buffer per list, which
 * takes stride and format from the shared record and is refilled by MV1_D3D9_ApplyShapeMorph,
 * while the indices stay shared.
 */
#include "Direct3D9/ModelD3D9Buffers.h"

#include <algorithm>
#include <cstring>

#include "Core/Memory.h"
#include "Direct3D9/GraphicsD3D9Device.h"
#include "Direct3D9/GraphicsD3D9Shader.h"
#include "Direct3D9/GraphicsD3D9Wrappers.h"
#include "Direct3D9/ModelD3D9.h"
#include "Graphics/GraphicsDrawState.h"
#include "Model/ModelBuffers.h"
#include "Model/ModelRecords.h"

namespace {

int Column(const ModelMeshBase& mesh) { return MV1_D3D9_BufferTexCoordSets(mesh); }
int Stride(int skinClass, int bump, int column) { return MV1_D3D9_BufferVertexSize(skinClass, bump, column); }
const MV1BufferRules kRules = {false, Column, Stride};

// Returns a reference into the slot, so that the create call can write the new object straight
// into the record. Slot 0 is the vertex buffer and slot 1 the index buffer; the draw code reads
// the same slots.
IDirect3DVertexBuffer9*& VertexObject(MV1VertexBuffer* buffer) {
  return reinterpret_cast<IDirect3DVertexBuffer9*&>(buffer->platform[0]);
}
IDirect3DIndexBuffer9*& IndexObject(MV1VertexBuffer* buffer) {
  return reinterpret_cast<IDirect3DIndexBuffer9*&>(buffer->platform[1]);
}

// Unlocks what is still locked and releases both device buffers.
void ReleaseRecord(MV1VertexBuffer* buffer) {
  // A non-null image pointer stands for a lock still held, so records from a build that failed
  // half way can be released too.
  if (VertexObject(buffer)) {
    if (buffer->vertexImage) IDirect3DBuffer9_Unlock(VertexObject(buffer));
    IUnknown_Release(VertexObject(buffer));
  }
  if (IndexObject(buffer)) {
    if (buffer->indexImage) IDirect3DBuffer9_Unlock(IndexObject(buffer));
    IUnknown_Release(IndexObject(buffer));
  }
  VertexObject(buffer) = nullptr;
  IndexObject(buffer) = nullptr;
  buffer->vertexImage = nullptr;
  buffer->indexImage = nullptr;
}

// The rigid class always (the fixed-function pipeline can read it too), the
// others only for the shaders. A class left without buffers is dropped later.
bool CreateDeviceBuffers(MV1VertexBuffer* buffer, int fromLoaderThread) {
  // A rigid stride of 96 holds two sets: (96 - 64) / 16 - 2 = 0, and the fixed-function format for
  // 0 UV sets already has two.
  const bool rigid = buffer->skinClass == 0 && !buffer->bump;
  // Counts as success: false is kept for device calls that fail.
  if (!rigid && !Graphics_D3D9_Shaders.usable) return true;
  // The rigid stride counts its sets from 64.
  buffer->fvf = rigid ? MV1_D3D9_FixedVertexFVF((buffer->stride - 64) / 16 - 2) : 0;
  const auto vertexBytes = static_cast<UINT>(static_cast<size_t>(buffer->vertexTotal) * buffer->stride);
  const auto indexBytes = static_cast<UINT>(static_cast<size_t>(buffer->indexTotal) * 2);
  void* vertices = nullptr;
  void* indices = nullptr;
  if (IDirect3DDevice9_CreateVertexBuffer_AsyncSafe(vertexBytes, D3DUSAGE_WRITEONLY, buffer->fvf, D3DPOOL_DEFAULT,
                                                    &VertexObject(buffer), fromLoaderThread) != 0 ||
      IDirect3DBuffer9_Lock_AsyncSafe(VertexObject(buffer), 0, 0, &vertices, 0, fromLoaderThread) != D3D_OK)
    return false;
  // Set only after the lock has succeeded, because ReleaseRecord unlocks whatever has an image.
  buffer->vertexImage = static_cast<uint8_t*>(vertices);
  if (IDirect3DDevice9_CreateIndexBuffer_AsyncSafe(indexBytes, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_DEFAULT,
                                                   &IndexObject(buffer), fromLoaderThread) != 0 ||
      IDirect3DBuffer9_Lock_AsyncSafe(IndexObject(buffer), 0, 0, &indices, 0, fromLoaderThread) != D3D_OK)
    return false;
  buffer->indexImage = static_cast<uint16_t*>(indices);
  return true;
}

// Advances the caller's pointer past what it copied, so the order of the calls is the vertex
// layout, without padding.
template <typename T>
void Put(uint8_t** write, const T* value, size_t bytes) {
  std::memcpy(*write, value, bytes);
  *write += bytes;
}

// Needs the record's buffers locked. The copies lie one after another from baseVertex, vertexCount
// vertices each, since an instanced draw covers n copies as one run of vertexCount * n vertices.
void FillList(const ModelBaseHandleEntry& base, const ModelTriangleListBase& list) {
  MV1VertexBuffer* buffer = list.vertexBuffer;
  uint8_t* write = buffer->vertexImage + static_cast<size_t>(list.baseVertex) * buffer->stride;
  const int copies = MV1_ListCopies(base, list);
  for (int k = 0; k < copies; ++k)
    for (int j = 0; j < list.vertexCount; ++j, write += buffer->stride) MV1_D3D9_PackListVertex(write, base, list, j, k);
  MV1_WriteListIndices(base, list);
}

// Vertex numbers, indices and bones come from model data: a list that
// points outside itself, its mesh or the bone registers gets no buffer.
bool ListInRange(const ModelBaseHandleEntry& base, const ModelTriangleListBase& list) {
  const ModelMeshBase& mesh = base.meshes[list.meshIndex];
  for (int i = 0; i < list.vertexCount; ++i)
    if (list.meshVertex[i] < 0 || list.meshVertex[i] >= mesh.vertexCount) return false;
  for (int i = 0; i < list.indexCount; ++i)
    if (list.indices[i] >= list.vertexCount) return false;
  for (int i = 0; i < list.outlineIndexCount; ++i)
    if (list.outlineIndices[i] >= list.vertexCount) return false;
  // 64-bit, so that boneCount * copies cannot overflow. With 20 bones, two copies need 40 matrices
  // and pass; three need 60, over the limit of 54. The limit also keeps the packed bone numbers in
  // a byte: the highest is 3 * 53 = 159.
  const int64_t copies = MV1_ListCopies(base, list);
  if (list.skinKind == ModelSkin_Rigid) return copies <= MV1_D3D9_MaxBoneMatrices;
  if (!list.boneIndices || !list.boneWeights || !list.bones || list.boneCount * copies > MV1_D3D9_MaxBoneMatrices)
    return false;
  for (int b = 0; b < list.boneCount; ++b)
    if (list.bones[b] < 0 || list.bones[b] >= base.frameCount) return false;
  // Influences of weight 0 are checked as well, because the packer writes their bone numbers too.
  const int per = list.skinKind == ModelSkin_Four ? 4 : 8;
  for (int64_t i = 0; i < static_cast<int64_t>(per) * list.vertexCount; ++i)
    if (list.boneIndices[i] >= list.boneCount) return false;
  return true;
}

IDirect3DVertexBuffer9*& OwnBuffer(ModelTriangleList& list) {
  return reinterpret_cast<IDirect3DVertexBuffer9*&>(list.vertexBuffer);
}

// A buffer without both device buffers: its lists draw through the
// fixed-function pipeline.
bool Usable(MV1VertexBuffer* buffer) { return VertexObject(buffer) && IndexObject(buffer); }

// Every buffer left without device buffers (a class only the shaders read,
// on a device without them) unlinked and freed; its lists lose it and draw
// through the fixed-function pipeline.
void DropUnusable(ModelBaseHandleEntry* base) {
  MV1BufferChains& chains = base->buffers;
  for (int s = 0; s < MV1_SkinClasses; ++s)
    for (int b = 0; b < MV1_BumpClasses; ++b)
      for (int c = 0; c < MV1_Columns; ++c)
        for (MV1VertexBuffer* buffer = chains.head[s][b][c]; buffer;) {
          // Read first, as the record may be freed below.
          MV1VertexBuffer* next = buffer->next;
          if (!Usable(buffer)) {
            // The lists must let go of the record before it is freed, or they would draw from
            // freed memory.
            for (int i = 0; i < base->triangleListCount; ++i)
              if (base->triangleLists[i].vertexBuffer == buffer) {
                ModelTriangleListBase& list = base->triangleLists[i];
                list.vertexBuffer = nullptr;
                list.baseVertex = list.startIndex = list.outlineStartIndex = 0;
              }
            (buffer->previous ? buffer->previous->next : chains.head[s][b][c]) = next;
            (next ? next->previous : chains.tail[s][b][c]) = buffer->previous;
            --chains.count[s][b][c];
            --chains.total;
            ReleaseRecord(buffer);
            Memory_Free(buffer);
          }
          buffer = next;
        }
}

}  // namespace

int MV1_D3D9_BufferTexCoordSets(const ModelMeshBase& mesh) {
  const int sets = std::clamp(mesh.uvSetCount, 0, 8);
  // With one UV set the packer's loop runs twice and takes set 0 both times. 0 stays 0, so that
  // loop never reaches for set -1.
  return sets == 1 ? 2 : sets;
}

int MV1_D3D9_BufferVertexSize(int skinClass, int bump, int sets) {
  // Rigid: position 12, normal 12 and two colours 8 make 32, plus 32 spare. Four bones: 4 bytes of
  // numbers and 16 of weights added to the 32 make 52; eight bones add 8 and 32, making 72. A
  // four-bone vertex with tangents and two sets takes 52 + 32 + 24 = 108.
  const int heads[3] = {64, 52, 72};
  const int room = skinClass == 0 ? sets : std::max(sets, 2);
  return heads[std::clamp(skinClass, 0, 2)] + 16 * room + (bump ? 24 : 0);
}

// The layout follows the record's skinClass, not the list's skinKind: an instanced rigid list sits
// in a skinned class and gets bone data as well. The list must still have its vertexBuffer.
void MV1_D3D9_PackListVertex(uint8_t* out, const ModelBaseHandleEntry& base, const ModelTriangleListBase& list, int j,
                             int k, const float* position) {
  const MV1VertexBuffer& buffer = *list.vertexBuffer;
  const ModelMeshBase& mesh = base.meshes[list.meshIndex];
  const ModelMeshVertex& v = mesh.vertices[list.meshVertex[j]];
  uint8_t* write = out;
  Put(&write, position ? position : v.position, 12);
  if (buffer.skinClass > 0) {
    const int per = buffer.skinClass == 2 ? 8 : 4;
    uint8_t bones[8] = {};
    // The default suits the rigid case: the first bone at full weight, the others at none.
    float weights[8] = {1.0f};
    if (list.skinKind == ModelSkin_Rigid) {
      // An instanced rigid list: copy k follows the k-th matrix.
      bones[0] = static_cast<uint8_t>(3 * k);
    } else {
      // A first weight of exactly 1 follows its bone alone, as on the processor.
      const bool alone = list.boneWeights[per * j] == 1.0f;
      // A bone number is an offset in registers, three to a matrix, and each copy has its own run
      // of boneCount matrices. Bone 4 of copy 2 with 10 bones gives 3 * (4 + 20) = 72, which is
      // slot 24 of SetDrawMatrix, at register 94 + 72.
      for (int i = 0; i < per; ++i) {
        bones[i] = static_cast<uint8_t>(3 * (list.boneIndices[per * j + i] + k * list.boneCount));
        weights[i] = alone ? (i == 0 ? 1.0f : 0.0f) : list.boneWeights[per * j + i];
      }
    }
    Put(&write, bones, per);
    Put(&write, weights, 4 * per);
  }
  if (buffer.bump) {
    static const float kNone[6] = {};
    // Six floats for each list vertex, indexed by j and not by mesh vertex. Zeros take their place
    // when the list has none, so that the fields after them keep their offsets.
    Put(&write, list.tangents ? list.tangents + 6 * j : kNone, 24);
  }
  Put(&write, v.normal, 12);
  Put(&write, &v.diffuse, 4);
  Put(&write, &v.specular, 4);
  const int sets = MV1_D3D9_BufferTexCoordSets(mesh);
  for (int s = 0; s < sets; ++s) {
    const float* uv = v.uv[std::min(s, mesh.uvSetCount - 1)];
    const float set[4] = {uv[0], uv[1], 1.0f, 1.0f};
    Put(&write, set, 16);
  }
}

namespace {

// Lists whose vertices lie past what the device can index get no buffer.
void FillUsableLists(ModelBaseHandleEntry* base) {
  // Has to come first: a record without device buffers has no image for FillList to write to.
  DropUnusable(base);
  for (int i = 0; i < base->triangleListCount; ++i) {
    ModelTriangleListBase& list = base->triangleLists[i];
    if (!list.vertexBuffer) continue;
    if (ListInRange(*base, list)) {
      FillList(*base, list);
    } else {
      // The room already placed for the list stays unwritten, and nothing draws it once the
      // pointer is gone.
      list.vertexBuffer = nullptr;
      list.baseVertex = list.startIndex = list.outlineStartIndex = 0;
    }
  }
}

// Takes both objects for granted, which holds for the records DropUnusable leaves in the chains.
void UnlockImages(MV1VertexBuffer* buffer, int fromLoaderThread) {
  IDirect3DBuffer9_Unlock_AsyncSafe(VertexObject(buffer), fromLoaderThread);
  IDirect3DBuffer9_Unlock_AsyncSafe(IndexObject(buffer), fromLoaderThread);
}

}  // namespace

int MV1_D3D9_BuildModelBaseBuffers(ModelBaseHandleEntry* base, int copyCount, int fromLoaderThread) {
  if (!Graphics_D3D9_Objects.device || !IsHardwareRenderingActive() ||
      !Graphics_D3D9_Objects.capsFlags.vertexShader20)
    return 0;
  static const MV1BufferBuild kBuild = {&kRules,         CreateDeviceBuffers, ReleaseRecord,
                                        FillUsableLists, UnlockImages,        MV1_D3D9_BuildModelShapeBuffers};
  return MV1_BuildBaseBuffers(base, copyCount, fromLoaderThread, kBuild);
}

int MV1_D3D9_ReleaseModelBaseBuffers(ModelBaseHandleEntry* base) {
  // A second call skips the device buffers. The fixed-function copies below are freed either way,
  // since lists without hardware buffers have them too.
  if (base->buffers.built) {
    MV1_FreeBufferRecords(base, ReleaseRecord);
    base->buffers.built = 0;
    for (ModelHandleEntry* model = base->firstInstance; model; model = model->nextInstance)
      if (model->header.pendingLoads == 0) MV1_D3D9_ReleaseModelBuffers(model);
  }
  for (int i = 0; i < base->triangleListCount; ++i) {
    ModelTriangleListBase& list = base->triangleLists[i];
    Memory_Free(list.fixedVertices);
    Memory_Free(list.outlineBlock);
    // Cleared so that no later draw uses the freed copies; outlineVertices is not freed itself,
    // only reset along with the block.
    list.fixedVertices = list.outlineVertices = nullptr;
    list.outlineBlock = nullptr;
  }
  return 0;
}

int MV1_D3D9_BuildModelShapeBuffers(ModelHandleEntry* model, int fromLoaderThread) {
  if (!Graphics_D3D9_Objects.device) return 0;
  MV1_ForEachShapedList(model, [&](int mesh, const ModelTriangleListBase& list, ModelTriangleList& own) {
    // An own buffer that exists is kept, so the call can be repeated to make just those lacking.
    if (OwnBuffer(own) || !list.vertexBuffer || !Usable(list.vertexBuffer)) return;
    // The draw binds the own buffer with the shared record's stride, so the two must match. It
    // holds one copy of the list from vertex 0, which is why the draw then uses base vertex 0.
    const MV1VertexBuffer& shared = *list.vertexBuffer;
    if (IDirect3DDevice9_CreateVertexBuffer_AsyncSafe(
            static_cast<UINT>(list.vertexCount * shared.stride), D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC, shared.fvf,
            D3DPOOL_DEFAULT, &OwnBuffer(own), fromLoaderThread) != 0) {
      // DrawWithShaders refuses a shaped list whose own buffer is null.
      OwnBuffer(own) = nullptr;
      return;
    }
    // Filled by the next shape update.
    model->shapesNeedUpdate = 1;
    model->frames[model->base->meshes[mesh].frameIndex].shapesChanged = 1;
  });
  return 0;
}

int MV1_D3D9_ReleaseModelBuffers(ModelHandleEntry* model) {
  // Without a base there are no lists to walk.
  if (!model->base) return 0;
  MV1_ForEachShapedList(model, [](int, const ModelTriangleListBase&, ModelTriangleList& own) {
    if (OwnBuffer(own)) IUnknown_Release(OwnBuffer(own));
    OwnBuffer(own) = nullptr;
  });
  return 0;
}

int MV1_D3D9_ApplyShapeMorph(ModelHandleEntry* model) {
  const ModelBaseHandleEntry& base = *model->base;
  MV1_ForEachShapedList(model, [&](int mesh, const ModelTriangleListBase& list, ModelTriangleList& own) {
    const ModelShapeVertex* working = model->meshes[mesh].shapeVertices;
    if (!OwnBuffer(own) || !list.vertexBuffer || !working) return;
    // D3DLOCK_DISCARD is valid only on dynamic buffers, as the own ones are made. It gives up the
    // old contents, so whole vertices are packed again below and not the positions alone.
    void* data = nullptr;
    // A failed lock leaves the buffer as it was until the next change.
    if (IDirect3DBuffer9_Lock(OwnBuffer(own), 0, 0, &data, D3DLOCK_DISCARD) != D3D_OK) return;
    auto* write = static_cast<uint8_t*>(data);
    for (int j = 0; j < list.vertexCount; ++j, write += list.vertexBuffer->stride)
      MV1_D3D9_PackListVertex(write, base, list, j, 0, working[list.meshVertex[j]].position);
    IDirect3DBuffer9_Unlock(OwnBuffer(own));
  });
  return 0;
}
