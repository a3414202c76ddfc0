#pragma once
// The Direct3D 11 half of the model back end: the model vertex formats, the
// work buffer the model code shares, the world and bone matrices in the
// shared constant buffers, and the blend modes of model meshes.
#include <cstddef>
#include <cstdint>

struct D3D11ConstantBuffer;
struct Matrix3x4F;
struct ModelBackend;
struct ModelMesh;

// What the model code reaches of this back end.
extern ModelBackend MV1_D3D11_Backend;

struct ModelWorkBuffer {
  uint8_t* data;
  size_t capacity;
};
extern ModelWorkBuffer MV1_WorkBuffer;

// 0 when it holds at least `size` bytes; a grow frees the old contents.
int MV1_D3D11_EnsureWorkBuffer(size_t size);
int MV1_D3D11_ShutdownBackEnd();

// Rigid 64, four bones 84, eight bones 104 bytes (the processor-skinned
// kind as rigid); 24 more with tangent and binormal.
int MV1_D3D11_GetVertexSize(int tangents, int skinKind);

// One model vertex: position, normal, diffuse and specular (0xAARRGGBB,
// stored R, G, B, A), two UV sets (the second falls back to the first),
// then the optional groups whose pointers are given. Bone numbers are
// stored times 3: the first register of their matrix. Advances *write.
struct ModelVertexSource {
  const float* position;
  const float* normal;
  uint32_t diffuse, specular;
  const float* uv0 = nullptr;
  const float* uv1 = nullptr;
  const float* tangent = nullptr;
  const float* binormal = nullptr;
  const uint8_t* bones0 = nullptr;
  const float* weights0 = nullptr;
  const uint8_t* bones1 = nullptr;
  const float* weights1 = nullptr;
};
void MV1_D3D11_PackVertex(uint8_t** write, const ModelVertexSource& vertex);

// The library blend mode a model blend mode draws with (alpha and add have
// premultiplied forms; subtract always draws as the model subtract), -1
// for a mode that sets no blend.
int MV1_D3D11_MapBlendMode(int mode, int premultiplied);

// Bone matrices one draw carries in the local-matrix constants.
constexpr int MV1_D3D11_MaxBoneMatrices = 54;
D3D11ConstantBuffer* MV1_D3D11_SetWorldMatrix(const Matrix3x4F* world);
// Null, writing nothing, for a list of more bones than the constants hold.
D3D11ConstantBuffer* MV1_D3D11_SetSkinMatrices(const Matrix3x4F* const* bones, int count);

// The mesh's material colours (times its colour scales), cull mode, factor
// colour (its opacity), colour offset, blend and specular switches into the
// state cache. 0, setting nothing past the colours' test, when the diffuse
// alpha is at most 1e-7: the mesh is not drawn.
int MV1_D3D11_SetupMeshMaterial(const ModelMesh& mesh);
// The outline pass: the outline colour, `width`, front faces culled.
int MV1_D3D11_SetupOutline(const ModelMesh& mesh, float width);
