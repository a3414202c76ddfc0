#pragma once
// Drawing one model: the draw state of changed frames and meshes refreshed
// from the frame tree, frames culled by their boxes, meshes sorted into the
// opaque list and two semi-transparent groups (or by material), each handed
// to the back end. Also the change marks that drive the refresh.
struct ModelChangeInfo;
struct ModelFrame;
struct ModelHandleEntry;
struct ModelMesh;

// 1 semi-transparent, 0 opaque, -1 for an invalid handle or index.
int MV1_IsMeshSemiTransparent(int modelHandle, int meshIndex);
// From `frame`, or from the mesh's frame when frame is null.
void MV1_RefreshDrawState(ModelFrame* frame, ModelMesh* mesh);
void MV1_ChangeInfo_SetTree(ModelChangeInfo* info);
void MV1_ChangeInfo_ClearTree(ModelChangeInfo* info);
// The world-space outline width that keeps at least the minimum on screen
// (1.125 pixels without one); where the width shows as nothing at all
// (under 1e-8 pixels) it is taken 10,000,000 times; 0 draws no outline.
float MV1_GetOutlineWidth(const ModelFrame& frame, float width, float minWidth);
// Whether the core draws into a shadow map: its draw screen is one.
bool MV1_DrawsIntoShadowMap();
// Whether a mesh of the model with a material of `kind` gets the toon
// outline pass: toon kinds, the model's switch for the shaders in use, and
// not into a shadow map.
bool MV1_DrawsOutline(const ModelHandleEntry& model, int kind);
