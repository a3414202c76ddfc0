#pragma once
// Drawing model meshes on Direct3D 11: the model's draw state, each
// triangle list from its buffers with its world or bone matrices, the toon
// outline pass, and the graphics core's state given back afterwards.
struct ModelHandleEntry;
struct ModelMesh;

int MV1_D3D11_ApplyModelDrawState(ModelHandleEntry* model);
// triangleList -1: every list of the mesh. 0.
int MV1_D3D11_RenderMesh(ModelMesh* mesh, int triangleList);
int MV1_D3D11_FinishModelDraw();
