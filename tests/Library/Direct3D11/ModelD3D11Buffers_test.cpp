// The Direct3D 11 buffers of test-built model bases on the real device
// under Wine: lists sharing a buffer by class with their ranges, a second
// buffer past the vertex limit, instanced copies with their bone bytes and
// raised indices, the own buffer of a shaped mesh written with the morphed
// positions, and every buffer released before a screen-mode change makes a
// new device and built again on it with the same bytes.
#include <gtest/gtest.h>

#include <d3d11.h>

#include <cstring>
#include <vector>

#include "Direct3D11/ModelD3D11.h"
#include "Direct3D11/ModelD3D11Buffers.h"
#include "Graphics/GraphicsDispatch.h"
#include "Model/Model.h"
#include "Model/ModelShape.h"
#include "Support/D3D11LibrarySupport.h"
#include "Support/D3D11TestSupport.h"
#include "Support/ModelBuilder.h"
#include "Windows/LibraryWin.h"

namespace {

using model_test::MeshDesc;
using model_test::ModelDesc;
using model_test::TriangleListDesc;

// Checks how a model base's triangle lists are packed into device buffers by reading those buffers
// back and comparing them with meshes whose contents can be computed by hand. The Strip function
// makes such meshes, and the fixture turns a description into a base entry and copies vertex or
// index bytes back from the GPU. Four tests build one base directly, then inspect each list's
// buffer pointer and ranges. The last goes through the library-wide setup with a model as well,
// because a shaped mesh has a buffer of its own on the model rather than on the base.
class ModelD3D11Buffers : public d3d11_library_test::Direct3D11LibraryTest {
 protected:
  static ModelBaseHandleEntry* MakeBase(const ModelDesc& desc) {
    return MV1_GetModelBaseEntry(model_test::CreateModelBase(desc));
  }
  static ID3D11Buffer* VertexObject(const MV1VertexBuffer* buffer) {
    return static_cast<ID3D11Buffer*>(buffer->platform[0]);
  }
  static std::vector<uint8_t> Vertices(const MV1VertexBuffer* buffer) {
    // The size covers the whole shared buffer, not one list, so callers index the result by the
    // list's baseVertex plus its own vertex number, times the stride.
    return d3d11_test::ReadBuffer(VertexObject(buffer), static_cast<size_t>(buffer->vertexTotal) * buffer->stride);
  }
  static std::vector<uint16_t> Indices(const MV1VertexBuffer* buffer) {
    // The index buffer sits in the second platform slot and holds 16-bit indices, hence two bytes
    // for each one.
    std::vector<uint8_t> bytes =
        d3d11_test::ReadBuffer(static_cast<ID3D11Buffer*>(buffer->platform[1]), buffer->indexTotal * 2u);
    std::vector<uint16_t> indices(bytes.size() / 2);
    std::memcpy(indices.data(), bytes.data(), bytes.size());
    return indices;
  }
};

// A mesh of `vertices` vertices along x with `lists` lists over all of them.
MeshDesc Strip(int vertices, int lists, int indices, int outline, int skin = ModelSkin_Rigid) {
  MeshDesc mesh;
  mesh.vertices.resize(vertices);
  // Each vertex carries its own number in x and in the low bits of its colour, so a vertex read
  // back from any offset shows which one it is.
  for (int v = 0; v < vertices; ++v) {
    mesh.vertices[v].position[0] = static_cast<float>(v);
    mesh.vertices[v].diffuse = 0xFF000000u | static_cast<uint32_t>(v);
    mesh.vertices[v].uv[0][0] = 0.5f;
  }
  for (int l = 0; l < lists; ++l) {
    TriangleListDesc list;
    list.skinKind = skin;
    // The modulo keeps indices in range when a list has more indices than vertices: 12 indices
    // over 10 vertices end in 0, 1.
    for (int i = 0; i < indices; ++i) list.indices.push_back(static_cast<uint16_t>(i % vertices));
    // Outline indices are shifted by one so that they differ from the ordinary ones: the first is
    // 1 where the ordinary list starts with 0.
    for (int i = 0; i < outline; ++i) list.outlineIndices.push_back(static_cast<uint16_t>((i + 1) % vertices));
    if (skin == ModelSkin_Four) {
      for (int v = 0; v < vertices; ++v) {
        const uint8_t bones[4] = {0, 1, 0, 0};
        const float weights[4] = {0.75f, 0.25f, 0, 0};
        list.boneIndices.insert(list.boneIndices.end(), bones, bones + 4);
        list.boneWeights.insert(list.boneWeights.end(), weights, weights + 4);
      }
      // Both table entries name frame 0, so two bones can be tested without adding a second frame.
      // The vertex bytes still tell them apart, since they number table entries, not frames.
      list.bones = {0, 0};
    }
    mesh.lists.push_back(list);
  }
  return mesh;
}

TEST_F(ModelD3D11Buffers, ListsOfAClassShareABufferWithTheirRanges) {
  ModelDesc desc;
  desc.meshes = {Strip(1000, 2, 300, 30), Strip(8, 1, 6, 0, ModelSkin_Four)};
  ModelBaseHandleEntry* base = MakeBase(desc);
  ASSERT_NE(base, nullptr);
  ASSERT_EQ(MV1_D3D11_BuildModelBaseBuffers(base, 1, 0), 0);
  const ModelTriangleListBase* lists = base->triangleLists;
  ASSERT_NE(lists[0].vertexBuffer, nullptr);
  EXPECT_EQ(lists[1].vertexBuffer, lists[0].vertexBuffer);
  EXPECT_EQ(base->buffers.total, 2);
  EXPECT_EQ(base->buffers.count[0][0][2], 1);
  EXPECT_EQ(base->buffers.count[1][0][2], 1);
  EXPECT_EQ(lists[0].baseVertex, 0);
  EXPECT_EQ(lists[0].outlineStartIndex, 300);
  // The first list takes vertices 0 to 999 and 300 + 30 indices, so the second starts at vertex
  // 1000 and index 330, with its outline at 330 + 300 = 630.
  EXPECT_EQ(lists[1].baseVertex, 1000);
  EXPECT_EQ(lists[1].startIndex, 330);
  EXPECT_EQ(lists[1].outlineStartIndex, 630);
  EXPECT_EQ(lists[0].vertexBuffer->stride, 64);
  // Skinning adds 20 bytes to the 64 of a rigid vertex: four bone bytes and four float weights.
  EXPECT_EQ(lists[2].vertexBuffer->stride, 84);

  // The bytes: vertex 1000 + 7 is the second list's vertex 7, packed.
  const std::vector<uint8_t> bytes = Vertices(lists[0].vertexBuffer);
  ASSERT_EQ(bytes.size(), 2000u * 64);
  float x;
  std::memcpy(&x, &bytes[1007 * 64], 4);
  EXPECT_EQ(x, 7.0f);
  EXPECT_EQ(bytes[1007 * 64 + 24], 0);  // red
  EXPECT_EQ(bytes[1007 * 64 + 26], 7);  // blue: the low byte of 0xAARRGGBB
  const std::vector<uint16_t> indices = Indices(lists[0].vertexBuffer);
  // Indices stay relative to their list: the last one is 299, not 1299, because baseVertex
  // supplies the 1000 at draw time.
  EXPECT_EQ(indices[330 + 299], 299);
  EXPECT_EQ(indices[630], 1);
  const std::vector<uint8_t> skinned = Vertices(lists[2].vertexBuffer);
  // A bone matrix takes three registers, so the byte stores the bone number times three.
  EXPECT_EQ(skinned[64 + 1], 3);  // bone 1 as its first register

  // Built once: a second build makes nothing.
  MV1VertexBuffer* first = lists[0].vertexBuffer;
  EXPECT_EQ(MV1_D3D11_BuildModelBaseBuffers(base, 1, 0), 0);
  EXPECT_EQ(lists[0].vertexBuffer, first);
  // Releasing must also clear the lists' pointers and the total, or a later build or draw would
  // see dead buffers. Releasing again with nothing left still succeeds.
  EXPECT_EQ(MV1_D3D11_ReleaseModelBaseBuffers(base), 0);
  EXPECT_EQ(lists[0].vertexBuffer, nullptr);
  EXPECT_EQ(base->buffers.total, 0);
  EXPECT_EQ(MV1_D3D11_ReleaseModelBaseBuffers(base), 0);
}

TEST_F(ModelD3D11Buffers, AFullBufferStartsTheNextOfItsClass) {
  ModelDesc desc;
  desc.meshes = {Strip(60000, 7, 3, 0)};
  ModelBaseHandleEntry* base = MakeBase(desc);
  ASSERT_NE(base, nullptr);
  ASSERT_EQ(MV1_D3D11_BuildModelBaseBuffers(base, 1, 0), 0);
  EXPECT_EQ(base->buffers.count[0][0][2], 2);
  const ModelTriangleListBase* lists = base->triangleLists;
  // Six lists of 60,000 vertices make 360,000; the seventh would bring 420,000, so it opens a new
  // buffer, linked after the first, and its baseVertex restarts at 0.
  for (int l = 0; l < 6; ++l) EXPECT_EQ(lists[l].vertexBuffer, lists[0].vertexBuffer) << l;
  ASSERT_NE(lists[6].vertexBuffer, lists[0].vertexBuffer);
  EXPECT_EQ(lists[6].vertexBuffer, lists[0].vertexBuffer->next);
  EXPECT_EQ(lists[6].vertexBuffer->previous, lists[0].vertexBuffer);
  EXPECT_EQ(lists[6].baseVertex, 0);
  EXPECT_EQ(lists[0].vertexBuffer->vertexTotal, 360000);
}

TEST_F(ModelD3D11Buffers, InstancedCopiesCarryTheirMatrixAndRaisedIndices) {
  ModelDesc desc;
  desc.meshes = {Strip(10, 1, 12, 0)};
  desc.instancing = 1;
  desc.instancesPerBuffer = 3;
  ModelBaseHandleEntry* base = MakeBase(desc);
  ASSERT_NE(base, nullptr);
  ASSERT_EQ(MV1_D3D11_BuildModelBaseBuffers(base, 1, 0), 0);
  const MV1VertexBuffer* buffer = base->triangleLists[0].vertexBuffer;
  ASSERT_NE(buffer, nullptr);
  // The mesh is rigid, yet instancing puts it in the skinned class, because each copy needs bone
  // bytes to pick its own matrix.
  EXPECT_EQ(buffer->skinClass, 1);
  ASSERT_EQ(buffer->vertexTotal, 30);
  const std::vector<uint8_t> bytes = Vertices(buffer);
  for (int k = 0; k < 3; ++k)
    for (int v : {0, 9}) {
      const uint8_t* vertex = &bytes[(k * 10 + v) * 84];
      // Copy k reads the matrix at register 3k with full weight, so the copies hold 0, 3 and 6
      // here.
      EXPECT_EQ(vertex[64], 3 * k) << k;
      EXPECT_EQ(vertex[65] | vertex[66] | vertex[67], 0);
      float weight;
      std::memcpy(&weight, vertex + 68, 4);
      EXPECT_EQ(weight, 1.0f);
    }
  const std::vector<uint16_t> indices = Indices(buffer);
  ASSERT_EQ(indices.size(), 36u);
  for (int i = 0; i < 12; ++i) {
    // Each copy's indices are raised by the 10 vertices of the copies before it, so index 9
    // becomes 19 and then 29, and one draw covers all three.
    EXPECT_EQ(indices[12 + i], indices[i] + 10);
    EXPECT_EQ(indices[24 + i], indices[i] + 20);
  }
}

TEST_F(ModelD3D11Buffers, ListsPastSixteenBitIndicesGetNoBuffer) {
  ModelDesc desc;
  desc.meshes = {Strip(30000, 1, 3, 0)};
  desc.instancing = 1;
  desc.instancesPerBuffer = 3;  // 90,000 vertices would wrap the indices
  ModelBaseHandleEntry* base = MakeBase(desc);
  ASSERT_NE(base, nullptr);
  // Index 89,999 would wrap to 24,463 in 16 bits. The build skips such a list without reporting an
  // error, so callers must accept a null vertexBuffer even after a result of 0.
  ASSERT_EQ(MV1_D3D11_BuildModelBaseBuffers(base, 1, 0), 0);
  EXPECT_EQ(base->triangleLists[0].vertexBuffer, nullptr);
  EXPECT_EQ(base->buffers.total, 0);
}

TEST_F(ModelD3D11Buffers, BuffersAreMadeAgainAfterAScreenModeChange) {
  ModelDesc desc;
  desc.meshes = {Strip(100, 1, 30, 6), Strip(10, 1, 12, 0, ModelSkin_Four)};
  desc.shapes.push_back({0, {{5, {0, 0, 2.5f}, {0, 0, 0}}}});
  const int baseHandle = model_test::CreateModelBase(desc);
  ModelHandleEntry* model = MV1_GetModelEntry(model_test::CreateModel(baseHandle, desc));
  ASSERT_NE(model, nullptr);
  // At rate 1 the shape's whole offset applies, so vertex 5 of mesh 0 moves to z = 2.5 while its
  // neighbours stay at 0.
  model->shapeModes[0] = 1;
  model->shapeRates[0] = 1.0f;
  ASSERT_EQ(MV1_SetupAllVertexBuffers(0), 0);
  ModelBaseHandleEntry* base = model->base;
  ASSERT_EQ(base->buffers.built, 1);
  // This reads the pointer afresh on each call, since the mode change replaces the buffer and a
  // saved pointer would go stale.
  const auto own = [&] { return static_cast<ID3D11Buffer*>(model->meshes[0].triangleLists[0].vertexBuffer); };
  ASSERT_NE(own(), nullptr);
  // The own buffer of the shaped mesh gets the morphed vertices.
  ASSERT_TRUE(MV1_UpdateShapeVertices(model));
  // The morphed vertices are computed first on the processor and only then copied to the device,
  // so the two calls must keep this order.
  ASSERT_EQ(MV1_D3D11_ApplyShapeMorph(model), 0);
  const std::vector<uint8_t> morphed = d3d11_test::ReadBuffer(own(), 100 * 64);
  float z;
  std::memcpy(&z, &morphed[5 * 64 + 8], 4);
  EXPECT_EQ(z, 2.5f);
  std::memcpy(&z, &morphed[4 * 64 + 8], 4);
  EXPECT_EQ(z, 0.0f);
  // These copies live in ordinary memory, so they outlast the old device and can be compared with
  // the rebuilt buffers.
  const std::vector<uint8_t> rigid = Vertices(base->triangleLists[0].vertexBuffer);
  const std::vector<uint8_t> skinned = Vertices(base->triangleLists[1].vertexBuffer);

  ASSERT_EQ(Graphics_Hardware_RestoreGraphSystem_Platform(1, 320, 240, 32, 60), 0);
  ASSERT_EQ(base->buffers.built, 1);
  ASSERT_NE(base->triangleLists[0].vertexBuffer, nullptr);
  EXPECT_EQ(Vertices(base->triangleLists[0].vertexBuffer), rigid);
  EXPECT_EQ(Vertices(base->triangleLists[1].vertexBuffer), skinned);
  // The new own buffer waits for the next morph, which writes it again.
  ASSERT_NE(own(), nullptr);
  EXPECT_EQ(model->shapesNeedUpdate, 1);
  ASSERT_TRUE(MV1_UpdateShapeVertices(model));
  ASSERT_EQ(MV1_D3D11_ApplyShapeMorph(model), 0);
  EXPECT_EQ(d3d11_test::ReadBuffer(own(), 100 * 64), morphed);

  // The library's end releases them all before the device goes.
  Handle_Delete(baseHandle);
  Handle_Delete(model->header.handle);
}

}  // namespace
