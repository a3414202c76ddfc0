/*
 * Builds, fills and releases the device buffers that model triangle lists are drawn from. A base's
 * lists share vertex and index buffers, filled first as images in memory and then uploaded; the
 * shared builder MV1_BuildBaseBuffers is handed these steps as callbacks. A model whose meshes
 * have shapes also gets its own storage per list, which MV1_D3D11_ApplyShapeMorph fills with the
 * morphed vertices. Free-bone lists are instead skinned at draw time into their range of the
 * shared buffer, from the morphed positions if there are any. Vertices on all these paths are
 * packed by PackListVertex.
 */
#include "Direct3D11/ModelD3D11Buffers.h"

#include <d3d11.h>

#include <cstring>

#include "Core/Memory.h"
#include "Direct3D11/GraphicsD3D11Device.h"
#include "Direct3D11/GraphicsD3D11Wrappers.h"
#include "Direct3D11/ModelD3D11.h"
#include "Model/ModelBuffers.h"

namespace {

constexpr int kColumn = 2;  // two texture-coordinate sets in every vertex

int Column(const ModelMeshBase&) { return kColumn; }
// The skin class comes first here but second in MV1_D3D11_GetVertexSize; both are ints, so the
// compiler would not notice a swap.
int Stride(int skinClass, int bump, int) { return MV1_D3D11_GetVertexSize(bump, skinClass); }
const MV1BufferRules kRules = {true, Column, Stride};

// The record keeps its device objects in untyped slots, vertices in 0 and indices in 1. The draw
// code reads the same slots, so the numbers must agree. References are returned so that creation
// can store into the slot.
ID3D11Buffer*& VertexObject(MV1VertexBuffer* buffer) { return reinterpret_cast<ID3D11Buffer*&>(buffer->platform[0]); }
ID3D11Buffer*& IndexObject(MV1VertexBuffer* buffer) { return reinterpret_cast<ID3D11Buffer*&>(buffer->platform[1]); }

void ReleaseRecord(MV1VertexBuffer* buffer) {
  ReleaseCom(VertexObject(buffer), ID3D11Buffer_Release);
  ReleaseCom(IndexObject(buffer), ID3D11Buffer_Release);
  Memory_Free(buffer->vertexImage);
  Memory_Free(buffer->indexImage);
  buffer->vertexImage = nullptr;
  buffer->indexImage = nullptr;
}

ID3D11Buffer* CreateBuffer(UINT bytes, UINT bind, int fromLoaderThread) {
  D3D11_BUFFER_DESC desc{};
  desc.ByteWidth = bytes;
  // Default usage, because the contents arrive later through UpdateSubresource and not at
  // creation; an immutable buffer would refuse them.
  desc.Usage = D3D11_USAGE_DEFAULT;
  desc.BindFlags = bind;
  ID3D11Buffer* buffer = nullptr;
  if (ID3D11Device_CreateBuffer_AsyncSafe(&desc, nullptr, &buffer, fromLoaderThread) != S_OK) return nullptr;
  return buffer;
}

// Tries all four allocations even when one fails. On false, those that were made stay in the
// record for ReleaseRecord to free.
bool CreateDeviceBuffers(MV1VertexBuffer* buffer, int fromLoaderThread) {
  const size_t vertexBytes = static_cast<size_t>(buffer->vertexTotal) * buffer->stride;
  // Indices are 16 bits wide, matching the R16 format the draw binds: 3000 indices take 6000
  // bytes.
  const size_t indexBytes = static_cast<size_t>(buffer->indexTotal) * 2;
  buffer->vertexImage = static_cast<uint8_t*>(Memory_AllocZero(vertexBytes, "DoZovidD3D11", __LINE__));
  buffer->indexImage = static_cast<uint16_t*>(Memory_AllocZero(indexBytes, "DoZovidD3D11", __LINE__));
  VertexObject(buffer) = CreateBuffer(static_cast<UINT>(vertexBytes), D3D11_BIND_VERTEX_BUFFER, fromLoaderThread);
  IndexObject(buffer) = CreateBuffer(static_cast<UINT>(indexBytes), D3D11_BIND_INDEX_BUFFER, fromLoaderThread);
  return buffer->vertexImage && buffer->indexImage && VertexObject(buffer) && IndexObject(buffer);
}

void Upload(ID3D11Buffer* buffer, const void* data, UINT bytes, int fromLoaderThread, UINT offset = 0) {
  // For a buffer the box counts bytes along x, the right end exclusive, and the other two axes
  // must span 0 to 1. Fifty vertices of 64 bytes from vertex 100 cover 6400 to 9600.
  const D3D11_BOX box = {offset, 0, 0, offset + bytes, 1, 1};
  ID3D11DeviceContext_UpdateSubresource_AsyncSafe(buffer, 0, &box, data, 0, 0, fromLoaderThread);
}

// List vertex j of copy k in the layout of its buffer's class, at `position`
// (with `normal`, or the mesh vertex's).
void PackListVertex(uint8_t** write, const ModelBaseHandleEntry& base, const ModelTriangleListBase& list, int j, int k,
                    const float* position, const float* normal = nullptr) {
  const ModelMeshBase& mesh = base.meshes[list.meshIndex];
  // Two numberings meet here: `j` counts the list's vertices and indexes tangents, bone indices
  // and weights, while meshVertex[j] finds the mesh vertex with normal, colours and UVs.
  const ModelMeshVertex& v = mesh.vertices[list.meshVertex[j]];
  ModelVertexSource source{position, normal ? normal : v.normal, v.diffuse, v.specular};
  if (mesh.uvSetCount > 0) source.uv0 = v.uv[0];
  if (mesh.uvSetCount > 1) source.uv1 = v.uv[1];
  if (list.vertexBuffer->bump && list.tangents) {
    // Six floats a list vertex: the tangent, then the binormal.
    source.tangent = list.tangents + 6 * j;
    source.binormal = list.tangents + 6 * j + 3;
  }
  uint8_t bones[8];
  float rigidWeights[4] = {1, 0, 0, 0};
  if (list.skinKind == ModelSkin_Rigid && list.vertexBuffer->skinClass == 1) {
    // An instanced rigid list: copy k follows the k-th instance matrix.
    const uint8_t first[4] = {static_cast<uint8_t>(k), 0, 0, 0};
    // Weight 1 on the first index and 0 on the rest make the four-bone shader's sum just matrix k,
    // so rigid lists need no instancing shader of their own.
    std::memcpy(bones, first, 4);
    source.bones0 = bones;
    source.weights0 = rigidWeights;
  } else if (list.skinKind == ModelSkin_Four || list.skinKind == ModelSkin_Eight) {
    const int per = list.skinKind == ModelSkin_Four ? 4 : 8;
    for (int i = 0; i < per; ++i)
      bones[i] = static_cast<uint8_t>(list.boneIndices[per * j + i] + k * list.boneCount);
    source.bones0 = bones;
    source.weights0 = list.boneWeights + per * j;
    if (per == 8) {
      source.bones1 = bones + 4;
      source.weights1 = list.boneWeights + per * j + 4;
    }
  }
  MV1_D3D11_PackVertex(write, source);
}

void FillList(const ModelBaseHandleEntry& base, const ModelTriangleListBase& list) {
  MV1VertexBuffer* buffer = list.vertexBuffer;
  // Free-bone lists of an instancing base are skinned on the processor alone.
  if (list.skinKind == ModelSkin_Free && base.instancing) return;
  // The pointer runs on through the copies, so vertex j of copy k lies at baseVertex + k *
  // vertexCount + j.
  uint8_t* write = buffer->vertexImage + static_cast<size_t>(list.baseVertex) * buffer->stride;
  const int copies = MV1_ListCopies(base, list);
  const ModelMeshBase& mesh = base.meshes[list.meshIndex];
  for (int k = 0; k < copies; ++k)
    for (int j = 0; j < list.vertexCount; ++j)
      PackListVertex(&write, base, list, j, k, mesh.vertices[list.meshVertex[j]].position);
  MV1_WriteListIndices(base, list);
}

void FillLists(ModelBaseHandleEntry* base) {
  for (int i = 0; i < base->triangleListCount; ++i)
    if (base->triangleLists[i].vertexBuffer) FillList(*base, base->triangleLists[i]);
}

// The images are the library's own: freed once on the device.
void UploadImages(MV1VertexBuffer* buffer, int fromLoaderThread) {
  Upload(VertexObject(buffer), buffer->vertexImage, static_cast<UINT>(buffer->vertexTotal * buffer->stride),
         fromLoaderThread);
  Upload(IndexObject(buffer), buffer->indexImage, static_cast<UINT>(buffer->indexTotal * 2), fromLoaderThread);
  Memory_Free(buffer->vertexImage);
  Memory_Free(buffer->indexImage);
}

// A model's list keeps the device buffer itself in this field, not an MV1VertexBuffer record. Null
// means the list draws from the base's shared buffer.
ID3D11Buffer*& OwnBuffer(ModelTriangleList& list) { return reinterpret_cast<ID3D11Buffer*&>(list.vertexBuffer); }

}  // namespace

int MV1_D3D11_BuildModelBaseBuffers(ModelBaseHandleEntry* base, int copyCount, int fromLoaderThread) {
  // Tested before the shared builder runs, so without a device the base is left as it was.
  if (!Graphics_D3D11_Objects.device) return -1;
  static const MV1BufferBuild kBuild = {&kRules, CreateDeviceBuffers, ReleaseRecord, FillLists, UploadImages,
                                        MV1_D3D11_BuildModelShapeBuffers};
  return MV1_BuildBaseBuffers(base, copyCount, fromLoaderThread, kBuild);
}

int MV1_D3D11_ReleaseModelBaseBuffers(ModelBaseHandleEntry* base) {
  if (!base->buffers.built) return 0;
  MV1_FreeBufferRecords(base, ReleaseRecord);
  // The instances' own buffers go with the base's. A model with loads still pending is passed
  // over.
  for (ModelHandleEntry* model = base->firstInstance; model; model = model->nextInstance)
    if (model->header.pendingLoads == 0) MV1_D3D11_ReleaseModelBuffers(model);
  return 0;
}

int MV1_D3D11_BuildModelShapeBuffers(ModelHandleEntry* model, int fromLoaderThread) {
  int result = 0;
  MV1_ForEachShapedList(model, [&](int mesh, const ModelTriangleListBase& list, ModelTriangleList& own) {
    // The walk cannot be stopped from inside, so after a failure the remaining lists are skipped
    // here.
    if (result < 0) return;
    if (list.skinKind == ModelSkin_Free) {
      // Storage that exists is left alone and its frame is not marked, so a call after a partial
      // failure makes only what is lacking.
      if (own.positions) return;
      // Three floats a vertex: only positions are kept, since these lists are packed after
      // skinning.
      own.positions = static_cast<float*>(Memory_AllocZero(list.vertexCount * 12, "DoZovidD3D11", __LINE__));
      if (!own.positions) result = -1;
    } else {
      if (OwnBuffer(own) || !list.vertexBuffer) return;
      // Holds this list alone, starting at vertex 0, at the shared stride. That is why the draw
      // binds it with base vertex 0 and can keep the shared index buffer.
      OwnBuffer(own) = CreateBuffer(static_cast<UINT>(list.vertexCount * list.vertexBuffer->stride),
                                    D3D11_BIND_VERTEX_BUFFER, fromLoaderThread);
      if (!OwnBuffer(own)) result = -1;
    }
    if (result < 0) return;
    // New storage holds no morphed vertices yet; these marks ask for a morph.
    model->shapesNeedUpdate = 1;
    model->frames[model->base->meshes[mesh].frameIndex].shapesChanged = 1;
  });
  return result;
}

int MV1_D3D11_ReleaseModelBuffers(ModelHandleEntry* model) {
  if (!model->base) return 0;
  MV1_ForEachShapedList(model, [](int, const ModelTriangleListBase&, ModelTriangleList& own) {
    Memory_Free(own.positions);
    // Null is what the build and the morph test for to see whether a list has positions.
    own.positions = nullptr;
    ReleaseCom(OwnBuffer(own), ID3D11Buffer_Release);
  });
  return 0;
}

int MV1_D3D11_ApplyShapeMorph(ModelHandleEntry* model) {
  int result = 0;
  const ModelBaseHandleEntry& base = *model->base;
  MV1_ForEachShapedList(model, [&](int mesh, const ModelTriangleListBase& list, ModelTriangleList& own) {
    const ModelShapeVertex* working = model->meshes[mesh].shapeVertices;
    if (list.skinKind == ModelSkin_Free) {
      if (!own.positions) return;
      for (int j = 0; j < list.vertexCount; ++j)
        std::memcpy(own.positions + 3 * j, working[list.meshVertex[j]].position, 12);
      return;
    }
    if (!OwnBuffer(own) || !list.vertexBuffer) return;
    const int stride = list.vertexBuffer->stride;
    // A failure marks the result but not the end: the other lists are still morphed.
    if (MV1_D3D11_EnsureWorkBuffer(static_cast<size_t>(stride) * list.vertexCount) != 0) {
      result = -1;
      return;
    }
    uint8_t* write = MV1_WorkBuffer.data;
    for (int j = 0; j < list.vertexCount; ++j)
      PackListVertex(&write, base, list, j, 0, working[list.meshVertex[j]].position);
    // The whole own buffer is replaced, so the offset stays 0; the shared buffer keeps the
    // unmorphed vertices for the base's other models.
    Upload(OwnBuffer(own), MV1_WorkBuffer.data, static_cast<UINT>(stride * list.vertexCount), 0);
  });
  return result;
}

int MV1_D3D11_SkinTriangleListOnCpu(ModelHandleEntry* model, ModelTriangleListBase& list, const float* positions) {
  // MV1_D3D11_RenderMesh clears the flag at the start of each mesh draw, so the outline pass
  // reuses the vertices skinned for the mesh pass.
  if (list.uploaded) return 0;
  MV1VertexBuffer* buffer = list.vertexBuffer;
  if (!buffer || !list.influences) return -1;
  const int stride = buffer->stride;
  if (MV1_D3D11_EnsureWorkBuffer(static_cast<size_t>(stride) * list.vertexCount) != 0) return -1;
  const ModelBaseHandleEntry& base = *model->base;
  const ModelMeshBase& mesh = base.meshes[list.meshIndex];
  uint8_t* write = MV1_WorkBuffer.data;
  for (int j = 0; j < list.vertexCount; ++j) {
    // The weighed sum of the influencing bones' matrices; one bone of weight
    // 1 is taken as it is.
    float m[3][4] = {};
    const ModelInfluence* influence = list.influences + static_cast<size_t>(j) * list.maxInfluences;
    // A negative bone ends a vertex's influences early; otherwise maxInfluences does.
    for (int i = 0; i < list.maxInfluences && influence[i].bone >= 0; ++i) {
      // A skipped influence adds nothing, and the other weights are not rescaled to make up for
      // it.
      if (influence[i].weight == 0.0f || influence[i].bone >= list.boneCount) continue;
      // Influences number the list's own bones; list.bones turns that into a frame of the model.
      const Matrix3x4F& bone = model->frames[list.bones[influence[i].bone]].world;
      if (i == 0 && influence[i].weight == 1.0f) {
        std::memcpy(m, bone.m, sizeof m);
        break;
      }
      for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) m[r][c] += influence[i].weight * bone.m[r][c];
    }
    const ModelMeshVertex& v = mesh.vertices[list.meshVertex[j]];
    const float* p = positions ? positions + 3 * j : v.position;
    float position[3], normal[3];
    for (int r = 0; r < 3; ++r) {
      // The frames' matrices are world matrices, so the result is in world space and the draw must
      // set an identity world. The normal leaves out the translation and is not brought back to
      // unit length.
      position[r] = m[r][0] * p[0] + m[r][1] * p[1] + m[r][2] * p[2] + m[r][3];
      normal[r] = m[r][0] * v.normal[0] + m[r][1] * v.normal[1] + m[r][2] * v.normal[2];
    }
    PackListVertex(&write, base, list, j, 0, position, normal);
  }
  // Only this list's range is overwritten. The range belongs to the base, so another model of the
  // same base skins into the same place: the list has to be drawn before that happens.
  Upload(VertexObject(buffer), MV1_WorkBuffer.data, static_cast<UINT>(stride * list.vertexCount), 0,
         static_cast<UINT>(list.baseVertex * stride));
  list.uploaded = 1;
  return 0;
}
