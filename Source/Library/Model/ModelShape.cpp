/*
 * Rebuilds the morphed vertices in two passes over the frames marked as changed: first their
 * shaped meshes go back to the base vertices, then each shape adds its weighted offsets. Both
 * passes read the frame marks, so these are cleared only at the end.
 */
#include "Model/ModelShape.h"

#include <cstring>

#include "Model/ModelRecords.h"

namespace {

// The frame whose shapes-changed mark covers a mesh.
ModelFrame* FrameOfMesh(ModelHandleEntry* model, int mesh) {
  return &model->frames[model->base->meshes[mesh].frameIndex];
}

}  // namespace

// For mode 0, a rate of 0.2 and one active attachment with value 0.5 at blend rate 0.8 give 0.2 +
// 0.4 = 0.6.
float MV1_GetShapeWeight(const ModelHandleEntry* model, int shape) {
  if (model->shapeModes[shape] == 1) return model->shapeRates[shape];
  if (model->shapeModes[shape] != 0) return 0.0f;
  float weight = model->shapeRates[shape];
  for (int a = 0; a < model->shapeAttachmentCount; ++a) {
    const ModelShapeAttachment& attachment = model->shapeAttachments[a];
    if (attachment.inUse && !attachment.shapesOff) weight += attachment.values[shape] * attachment.blendRate;
  }
  return weight;
}

bool MV1_UpdateShapeVertices(ModelHandleEntry* model) {
  if (!model->shapesNeedUpdate) return false;
  model->shapesNeedUpdate = 0;
  const ModelBaseHandleEntry* base = model->base;
  for (int m = 0; m < base->meshCount; ++m) {
    const ModelMeshBase& mesh = base->meshes[m];
    if (!mesh.hasShapes || !FrameOfMesh(model, m)->shapesChanged) continue;
    ModelShapeVertex* working = model->meshes[m].shapeVertices;
    for (int v = 0; v < mesh.vertexCount; ++v) {
      std::memcpy(working[v].position, mesh.vertices[v].position, sizeof working[v].position);
      std::memcpy(working[v].normal, mesh.vertices[v].normal, sizeof working[v].normal);
    }
  }
  // With frozen shapes the reset above still happens, so the meshes are left at their base
  // vertices.
  for (int s = 0; s < base->shapeCount && !model->shapesFrozen; ++s) {
    const ModelShapeBase& shape = base->shapes[s];
    if (!FrameOfMesh(model, shape.meshIndex)->shapesChanged) continue;
    const float weight = MV1_GetShapeWeight(model, s);
    // The comparison is signed, so negative weights are skipped too.
    if (weight < MV1_MinShapeWeight) continue;
    const int vertexCount = base->meshes[shape.meshIndex].vertexCount;
    ModelShapeVertex* working = model->meshes[shape.meshIndex].shapeVertices;
    for (int o = 0; o < shape.offsetCount; ++o) {
      const ModelShapeOffset& offset = shape.offsets[o];
      // The index comes from model data: one outside the mesh moves nothing.
      if (offset.meshVertex < 0 || offset.meshVertex >= vertexCount) continue;
      for (int c = 0; c < 3; ++c) {
        // Shapes on the same mesh add up, which is why the reset must be complete before this
        // loop. The summed normals are not brought back to unit length here.
        working[offset.meshVertex].position[c] += offset.position[c] * weight;
        working[offset.meshVertex].normal[c] += offset.normal[c] * weight;
      }
    }
  }
  for (int f = 0; f < base->frameCount; ++f) model->frames[f].shapesChanged = 0;
  return true;
}
