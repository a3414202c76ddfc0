#pragma once
// Drawing model meshes on Direct3D 9: the model's draw state, and each
// triangle list through the fixed-function pipeline from processor-side
// vertices, skinned and (for toon materials) lit on the processor, then
// the toon outline pass.
struct ModelHandleEntry;
struct ModelMesh;

int MV1_D3D9_ApplyModelDrawState(ModelHandleEntry* model);
// triangleList -1: every list of the mesh. 0.
int MV1_D3D9_RenderMesh(ModelMesh* mesh, int triangleList);
