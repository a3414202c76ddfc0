#pragma once
// The morphed vertices of a model's shaped meshes: the base vertices plus
// each shape's offsets times its weight, for the frames whose shapes
// changed. The back end then writes them where its drawing reads them.
struct ModelHandleEntry;

// Shapes under this weight leave the vertices alone.
constexpr float MV1_MinShapeWeight = 1e-7f;

// The weight of base shape `shape` of the model (0 for an ignored shape).
float MV1_GetShapeWeight(const ModelHandleEntry* model, int shape);
// true when the model's shapes needed an update, which is then done (the
// need cleared, and each changed frame's mark with it).
bool MV1_UpdateShapeVertices(ModelHandleEntry* model);
