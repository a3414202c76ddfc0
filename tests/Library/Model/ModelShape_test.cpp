// Shape morphs on a test-built model: the weight of each shape by its mode,
// the offsets summed into the mesh's working vertices, the threshold under
// which a shape does nothing, frozen shapes, and offsets that name vertices
// outside their mesh.
#include <gtest/gtest.h>

#include "Model/Model.h"
#include "Model/ModelShape.h"
#include "Support/D3D11LibrarySupport.h"
#include "Support/ModelBuilder.h"
#include "Windows/LibraryWin.h"

namespace {

class ModelShape : public d3d11_library_test::Direct3D11LibraryTest {
 protected:
  // A mesh of two vertices at x = 10 and x = 20 with shapes moving vertex 0
  // by (1, 0, 0) and its normal by (0, 1, 0), and one offset naming
  // `badVertex`.
  ModelHandleEntry* Make(int shapes, int badVertex = 0) {
    model_test::ModelDesc desc;
    model_test::MeshDesc mesh;
    mesh.vertices.resize(2);
    mesh.vertices[0].position[0] = 10;
    mesh.vertices[1].position[0] = 20;
    mesh.lists.push_back({});
    desc.meshes = {mesh};
    for (int s = 0; s < shapes; ++s)
      desc.shapes.push_back({0, {{0, {1, 0, 0}, {0, 1, 0}}, {badVertex, {0, 0, 100}, {0, 0, 0}}}});
    const int base = model_test::CreateModelBase(desc);
    ModelHandleEntry* model = MV1_GetModelEntry(model_test::CreateModel(base, desc));
    Handle_Delete(base);
    return model;
  }
  static void Change(ModelHandleEntry* model) {
    model->shapesNeedUpdate = 1;
    model->frames[0].shapesChanged = 1;
  }
};

TEST_F(ModelShape, WeightByMode) {
  ModelHandleEntry* model = Make(1);
  ASSERT_NE(model, nullptr);
  const float values[1] = {0.25f};
  ModelShapeAttachment attachments[2] = {{1, 0, 1.0f, values}, {1, 0, 2.0f, values}};
  model->shapeAttachments = attachments;
  struct Case {
    int mode;
    float rate;
    uint8_t secondInUse, secondOff;
    float weight;
  };
  for (Case c : {Case{1, 0.5f, 1, 0, 0.5f}, {0, 0.0f, 0, 0, 0.25f}, {0, 0.125f, 0, 0, 0.375f},
                 {0, 0.0f, 1, 0, 0.75f}, {0, 0.0f, 1, 1, 0.25f}, {2, 0.5f, 1, 0, 0.0f}, {-1, 0.5f, 0, 0, 0.0f}}) {
    model->shapeModes[0] = c.mode;
    model->shapeRates[0] = c.rate;
    model->shapeAttachmentCount = 2;
    attachments[1].inUse = c.secondInUse;
    attachments[1].shapesOff = c.secondOff;
    EXPECT_FLOAT_EQ(MV1_GetShapeWeight(model, 0), c.weight) << c.mode << " " << c.rate;
  }
  model->shapeAttachments = nullptr;
  model->shapeAttachmentCount = 0;
}

TEST_F(ModelShape, OffsetsAddUpByWeight) {
  ModelHandleEntry* model = Make(2);
  ASSERT_NE(model, nullptr);
  struct Case {
    float first, second;  // rates, mode 1
    uint8_t frozen;
    float x, normalY;
  };
  for (Case c : {Case{0.5f, 0.25f, 0, 10.75f, 0.75f}, {5e-8f, 0.0f, 0, 10.0f, 0.0f}, {1.0f, 0.0f, 0, 11.0f, 1.0f},
                 {0.5f, 0.25f, 1, 10.0f, 0.0f}, {-1.0f, 0.0f, 0, 10.0f, 0.0f}}) {
    model->shapeModes[0] = model->shapeModes[1] = 1;
    model->shapeRates[0] = c.first;
    model->shapeRates[1] = c.second;
    model->shapesFrozen = c.frozen;
    Change(model);
    EXPECT_TRUE(MV1_UpdateShapeVertices(model));
    const ModelShapeVertex* v = model->meshes[0].shapeVertices;
    EXPECT_FLOAT_EQ(v[0].position[0], c.x) << c.first << " " << c.second << " " << int(c.frozen);
    EXPECT_FLOAT_EQ(v[0].normal[1], c.normalY);
    EXPECT_FLOAT_EQ(v[1].position[0], 20.0f);
    EXPECT_EQ(model->shapesNeedUpdate, 0);
    EXPECT_EQ(model->frames[0].shapesChanged, 0);
    // Nothing changed since: nothing is done.
    EXPECT_FALSE(MV1_UpdateShapeVertices(model));
  }
}

TEST_F(ModelShape, OffsetsOutsideTheMeshMoveNothing) {
  for (int bad : {2, -1, 1 << 30}) {
    ModelHandleEntry* model = Make(1, bad);
    ASSERT_NE(model, nullptr);
    model->shapeModes[0] = 1;
    model->shapeRates[0] = 1.0f;
    Change(model);
    EXPECT_TRUE(MV1_UpdateShapeVertices(model));
    const ModelShapeVertex* v = model->meshes[0].shapeVertices;
    EXPECT_FLOAT_EQ(v[0].position[0], 11.0f) << bad;
    EXPECT_FLOAT_EQ(v[0].position[2], 0.0f) << bad;
    EXPECT_FLOAT_EQ(v[1].position[2], 0.0f) << bad;
    Handle_Delete(model->header.handle);
  }
}

}  // namespace
