#pragma once
// The shared hardware buffers of a model base on Direct3D 9: every list of
// its class placed (free-bone lists get none: the processor skins them),
// packed in the layout of its class's vertex declaration and sent as
// device vertex and index buffers, which the model shaders draw from.
#include <cstdint>

struct ModelBaseHandleEntry;
struct ModelHandleEntry;
struct ModelMeshBase;
struct ModelTriangleListBase;

// Bone matrices the vertex registers hold from 94, three each.
constexpr int MV1_D3D9_MaxBoneMatrices = 54;

// Texture-coordinate sets in a buffer vertex: the mesh's UV sets, one
// counted as two (set 0 repeated), at most eight.
int MV1_D3D9_BufferTexCoordSets(const ModelMeshBase& mesh);
// The vertex size of a class: rigid 64 + 16 sets (two sets' room left
// over, which a mesh without sets reads as zeros), four bones 52 + 16 sets,
// eight bones 72 + 16 sets, 24 more each with tangents. Skinned classes
// keep room for two sets too, so that no declaration reads past a vertex.
int MV1_D3D9_BufferVertexSize(int skinClass, int bump, int sets);
// List vertex j of copy k in the layout of its buffer's class, at
// `position` (null: the mesh vertex's own).
void MV1_D3D9_PackListVertex(uint8_t* out, const ModelBaseHandleEntry& base, const ModelTriangleListBase& list, int j,
                             int k, const float* position = nullptr);

// 0 and nothing built without hardware rendering or vertex shaders; -1
// when a buffer cannot be made (none kept).
int MV1_D3D9_BuildModelBaseBuffers(ModelBaseHandleEntry* base, int copyCount, int fromLoaderThread);
// The device buffers and records released, with every instance's own
// buffers, and the fixed-function copies of every list freed. 0.
int MV1_D3D9_ReleaseModelBaseBuffers(ModelBaseHandleEntry* base);

// The instance's own vertex buffer of every list of a shaped mesh that has
// a shared one, which its morphed vertices go to; a buffer that cannot be
// made leaves the list to the fixed-function path. 0.
int MV1_D3D9_BuildModelShapeBuffers(ModelHandleEntry* model, int fromLoaderThread);
int MV1_D3D9_ReleaseModelBuffers(ModelHandleEntry* model);
// The morphed positions packed into the own buffers. 0.
int MV1_D3D9_ApplyShapeMorph(ModelHandleEntry* model);
