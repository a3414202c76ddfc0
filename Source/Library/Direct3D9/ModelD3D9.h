#pragma once
// The Direct3D 9 half of the model back end: a mesh's material, blend and
// texture stages as Direct3D 9 state, the digits the material adds to the
// model shader choice, the outline pass set-up, and the processor-side
// vertex copies and toon lighting of the fixed-function path.
#include <cstdint>

#include <algorithm>

struct D3D9BlendDesc;
struct Matrix4F;
struct ModelBackend;
struct ModelMaterial;
struct ModelMesh;
struct ModelMeshBase;
struct ModelTriangleListBase;

// What the model code reaches of this back end.
extern ModelBackend MV1_D3D9_Backend;

// The model shader variants of one mesh: vertex, per-pixel vertex, pixel and
// per-pixel pixel, as Graphics_D3D9_ModelShader_Bind takes them.
struct ModelD3D9ShaderChoice {
  int vertex, perPixelVertex, pixel, perPixelPixel;
};
// The choice the lights and fog give, before a material adds its digits.
ModelD3D9ShaderChoice MV1_D3D9_SelectionChoice();
// Whether the model packs' shaders draw the material as its digits ask:
// plain materials of at most one texture, without normal or specular maps,
// and the toon kinds (their second texture unused, as on Direct3D 11; kind
// 1's normal map through the per-pixel pairs). Others draw through the
// fixed-function pipeline.
bool MV1_D3D9_ShadersDrawMaterial(const ModelMaterial& material);
// Whether the per-pixel pairs draw it: plain materials with a second
// texture, a specular map or a normal map as well.
bool MV1_D3D9_PerPixelDrawsMaterial(const ModelMaterial& material);

// Material colours (times the mesh's colour scales), cull mode, colour
// offset, alpha test, texture factor and blend into `desc`, the specular,
// colour-source and lighting switches; the material's digits added to
// `choice`. 0, having set only the material colours' test, when the diffuse
// alpha is at most 1e-7: the mesh is not drawn. 1 otherwise.
int MV1_D3D9_SetupMeshMaterial(ModelD3D9ShaderChoice* choice, D3D9BlendDesc* desc, const ModelMesh& mesh,
                               int* specularEnable);
// The texture stages of the mesh's material, applied: the fixed-function
// stages, or (shaderPath) the model shaders' samplers.
void MV1_D3D9_SetupMeshTextures(D3D9BlendDesc* desc, const ModelMesh& mesh, bool shaderPath, int specularEnable);
// The white default texture alone: with the texture-factor stage, or
// (shaderPath) on sampler 0 of the model shaders.
void MV1_D3D9_SetupNoTextureStages(D3D9BlendDesc* desc, const ModelMesh& mesh, bool shaderPath);
// The outline pass: outline colour, `width` in vertex register 42, back
// faces drawn, lighting and specular off.
int MV1_D3D9_SetupOutline(D3D9BlendDesc* desc, const ModelMesh& mesh, float width);

// The fixed-function vertex: position, normal, diffuse and specular
// (D3DCOLOR), then uvSets (0-6) + 2 sets of four floats; the toon stages
// read the lighting's values from sets 1 and 2.
constexpr int MV1_D3D9_FixedVertexSize(int uvSets) { return (std::clamp(uvSets, 0, 6) + 4) * 16; }
// The flexible vertex format of that vertex.
uint32_t MV1_D3D9_FixedVertexFVF(int uvSets);

// Made once per list; false when memory runs out or the list's vertex
// numbers or indices lie outside it (the list is not drawn).
bool MV1_D3D9_BuildTriangleListVertexCopy(ModelTriangleListBase* list, const ModelMeshBase& mesh);
// A rigid list's entries: its positions pushed out along the normals by `outlineWidth`.
bool MV1_D3D9_BuildTriangleListOutlinePositions(ModelTriangleListBase* list, const ModelMeshBase& mesh,
                                                float outlineWidth);
// The lights of the state cache applied to the list's fixed-function
// vertices for the toon stages: vertex colours and the gradation
// coordinates. `world` (or null: the vertices are in world space) moves
// positions and normals first; `normalise` renormalises the normals.
void MV1_D3D9_LightTriangleListOnCpu(ModelTriangleListBase* list, const ModelMesh& mesh, int normalise,
                                     const Matrix4F* world);

// The colour's hue at full brightness: each component over the largest;
// (1, 1, 1) for black and for greys.
void Math_ColorToMaxBrightness(float r, float g, float b, float* outR, float* outG, float* outB);
