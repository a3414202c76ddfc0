#pragma once
// The Direct3D 11 vertex and index buffers of model bases, the own vertex
// buffers of Models whose meshes have shapes, and the morphed vertices
// written into them.
struct ModelBaseHandleEntry;
struct ModelHandleEntry;
struct ModelTriangleListBase;

// 0; -1 without a device or when a buffer cannot be made (nothing is kept).
int MV1_D3D11_BuildModelBaseBuffers(ModelBaseHandleEntry* base, int copyCount, int fromLoaderThread);
int MV1_D3D11_ReleaseModelBaseBuffers(ModelBaseHandleEntry* base);
// 0; -1 at the first buffer that cannot be made (what was made is kept).
int MV1_D3D11_BuildModelShapeBuffers(ModelHandleEntry* model, int fromLoaderThread);
int MV1_D3D11_ReleaseModelBuffers(ModelHandleEntry* model);
// 0; -1 when a list could not be written.
int MV1_D3D11_ApplyShapeMorph(ModelHandleEntry* model);
// A free-bone list skinned on the processor by the model's frames, from
// `positions` (the morphed ones) or the mesh's, into its place in the
// shared vertex buffer: once until its uploaded flag is cleared. 0; -1
// when it has no buffer or influences, or the work buffer cannot grow.
int MV1_D3D11_SkinTriangleListOnCpu(ModelHandleEntry* model, ModelTriangleListBase& list, const float* positions);
