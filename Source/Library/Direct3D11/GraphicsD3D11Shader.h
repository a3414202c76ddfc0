#pragma once
// The built-in shaders, the constant buffers they read and the input
// layouts of the library's vertex kinds. The compiled shaders come in packs
// (Base64 text over an LZ stream of [N 16-bit sizes][bodies]) written by the
// build's shader tool; they are unpacked once and turned into objects.
#include <d3d11.h>

#include <cstdint>

struct HandleHeader;

// One entry of an unpacked pack; null code: no shader.
struct D3D11ShaderCode {
  const uint8_t* code;
  uint32_t size;
};

// The base pack's groups, in pack order.
constexpr int D3D11BaseVertexShaderCount = 7;
constexpr int D3D11NoTexturePixelShaderCount = 14;
constexpr int D3D11TexturedPixelShaderCount = 224;
constexpr int D3D11MaskPixelShaderCount = 4;
constexpr int D3D11BasePackCount = 258;
constexpr int D3D11FilterPackCount = 512;
constexpr int D3D11Normal3DPackCount = 2822;
constexpr int D3D11ModelPackCount = 2476;

// The shader text the build writes (Base64 over LZ).
extern const char Graphics_D3D11_BasePackText[];
extern const char Graphics_D3D11_FilterPackText[];
extern const char Graphics_D3D11_Normal3DPackText[];
extern const char Graphics_D3D11_ModelPackText[];
extern const char Graphics_D3D11_ShaderArchiveText[];

// Indexes a pack text into `records` (count entries); the block returned
// holds the code and is freed with Memory_Free. Null when the text does not
// decode or its header does not describe exactly `count` entries.
void* Graphics_D3D11_UnpackShaderPack(const char* text, D3D11ShaderCode* records, int count);

// The code of a filter shader of the built-in archive by its file name
// ("Invert.pso"); 0, or -1 when the base code is not set up or the archive
// has no such file.
int Graphics_D3D11_ShaderArchive_Find(const char* name, D3D11ShaderCode* code);

struct D3D11ShaderObjects {
  ID3D11VertexShader* baseVertex[D3D11BaseVertexShaderCount];
  ID3D11PixelShader* noTexture[D3D11NoTexturePixelShaderCount];
  ID3D11PixelShader* textured[D3D11TexturedPixelShaderCount];
  ID3D11PixelShader* mask;
  ID3D11PixelShader* reverseMask;
  ID3D11PixelShader* masks[D3D11MaskPixelShaderCount];
  ID3D11PixelShader* reverseMasks[D3D11MaskPixelShaderCount];
  ID3D11VertexShader* copyVertex;
  ID3D11VertexShader* copy8Vertex;
  ID3D11PixelShader* copyPixel;
  // The normal 3D shaders by pack entry, vertex or pixel shaders by group,
  // made on first use.
  void* normal3D[D3D11Normal3DPackCount];
};
extern D3D11ShaderObjects Graphics_D3D11_Shaders;

struct D3D11ShaderCodeTables {
  int32_t baseSetUp;
  void* baseBlock;
  void* filterBlock;
  D3D11ShaderCode base[D3D11BasePackCount];
  D3D11ShaderCode filter[D3D11FilterPackCount];
  void* archiveImage;
  uint64_t archiveSize;
  int32_t normal3DSetUp;
  void* normal3DBlock;
  D3D11ShaderCode normal3D[D3D11Normal3DPackCount];
  // The light-combination numbers by light types (0 none, 1 point, 2 spot, 3 directional).
  uint16_t sixLight[4096];
  uint16_t threeLight[64];
  uint16_t simplifiedThreeLight[27];
};
extern D3D11ShaderCodeTables Graphics_D3D11_ShaderCode;

// The names of the base vertex shaders, by vertex kind, and their strides.
extern const wchar_t* const Graphics_D3D11_BaseVertexShaderNames[D3D11BaseVertexShaderCount];
extern const int Graphics_D3D11_VertexStrides[D3D11BaseVertexShaderCount];

// 1 set up (or already), 0 out of memory or a pack that does not decode.
int Graphics_D3D11_ShaderCode_SetupBase();
int Graphics_D3D11_ShaderCode_ReleaseBase();
int Graphics_D3D11_ShaderCode_SetupNormal3D();
int Graphics_D3D11_Shader_CreateBase();
int Graphics_D3D11_Shader_ReleaseAll();
// 0, or -(i + 1) when shader i cannot be made.
int Graphics_D3D11_Shader_CreateVertexShaders(const D3D11ShaderCode* records, ID3D11VertexShader** objects, int count);
int Graphics_D3D11_Shader_CreatePixelShaders(const D3D11ShaderCode* records, ID3D11PixelShader** objects, int count);
// The object of a Shader handle (kind 0 vertex, 1 pixel, 2 geometry) from its code;
// 0, or -1 without a device or when the code is refused.
int Graphics_D3D11_Shader_CreateHandleObject(int handle, int kind, const void* code, int size, int options,
                                             int fromLoaderThread);
int Graphics_D3D11_Shader_ReleaseHandleObject(HandleHeader* shader);
// Around a device change: every Shader handle's object released, and made
// again from the handle's code afterwards.
void Graphics_D3D11_Shader_ReleaseHandleObjects();
void Graphics_D3D11_Shader_RecreateHandleObjects();
// Binds the shaders of the next draw of lit vertices (VERTEX3D) by the
// draw state: 1 when bound, 0 when the pack cannot be unpacked or a shader
// cannot be made.
int Graphics_D3D11_Shader_Normal3DDraw_Setup();
// The light-combination numbers of the core's enabled lights (sent sorted
// by type) and how many are enabled, at most six.
struct D3D11LightCombination {
  int six, three, simplified, count;
};
D3D11LightCombination Graphics_D3D11_LightCombination();
// The alpha-test comparisons the draws choose themselves, numbered as the
// draw state stores a comparison.
enum D3D11AlphaTestFunction : int {
  D3D11AlphaTest_Greater = 5,
  D3D11AlphaTest_GreaterEqual = 7,
};
// 1 when the test needs the shader with a general comparison: any but the
// built-in "greater".
int Graphics_D3D11_IsGeneralAlphaTest(int enabled, int function);

// A constant buffer: the record, then its system-memory image.
struct D3D11ConstantBuffer {
  int32_t size;
  ID3D11Buffer* buffer;
  uint8_t* image;
  int32_t dirty;
  D3D11ConstantBuffer* next;
  D3D11ConstantBuffer* previous;
};

struct D3D11SharedConstantBuffers {
  D3D11ConstantBuffer* common;        // 768 bytes, VS b0 and PS b0
  D3D11ConstantBuffer* vsBase;        // 256, VS b1
  D3D11ConstantBuffer* vsOtherMatrix; // 288, VS b2
  D3D11ConstantBuffer* vsLocalMatrix; // 2592, VS b3
  D3D11ConstantBuffer* psBase;        // 80, PS b1
  D3D11ConstantBuffer* psShadow;      // 96, PS b2
  D3D11ConstantBuffer* psFilter;      // 1280, PS b3
};
extern D3D11SharedConstantBuffers Graphics_D3D11_Constants;

// Byte offsets inside the shared buffers' images.
namespace D3D11Offsets {
constexpr int LightSlot = 112;
constexpr int MaterialDiffuse = 672, MaterialSpecular = 688, AmbientEmissive = 704, MaterialPower = 720;
constexpr int MaterialExtra = 724, Fog = 736, FogColor = 752;
constexpr int ScreenMatrix = 0, ProjectionMatrix = 64, ViewMatrix = 128, WorldMatrix = 176;
constexpr int OutlineWidth = 224, UseVertexDiffuse = 240, UseVertexSpecular = 244, SpecularEnable = 248;
constexpr int ShadowMatrix = 0, TextureTransform = 192;
constexpr int FactorColor = 0, MultiplyByAlpha = 16, AlphaReference = 20, AlphaFunction = 32, PixelFlag = 36;
constexpr int IgnoreTextureColor = 48, IgnoreTextureAlpha = 60, ColorOffset = 64;
}  // namespace D3D11Offsets

D3D11ConstantBuffer* Graphics_D3D11_ConstantBuffer_Create(int size, int fromLoaderThread);
int Graphics_D3D11_ConstantBuffer_Delete(D3D11ConstantBuffer* buffer);
void Graphics_D3D11_ConstantBuffer_Upload(D3D11ConstantBuffer* buffer);
int Graphics_D3D11_ConstantBuffer_BindPS(int firstSlot, int count, D3D11ConstantBuffer* const* buffers);
int Graphics_D3D11_ConstantBuffer_CreateShared();
int Graphics_D3D11_ConstantBuffer_DeleteShared();
// Writes into a buffer's image and marks it for the next upload.
void Graphics_D3D11_ConstantBuffer_Write(D3D11ConstantBuffer* buffer, int offset, const void* data, int size);

// Vertex kinds 0-6, then the copy and eight-texcoord copy layouts.
constexpr int D3D11CopyLayout = 7;
constexpr int D3D11Copy8Layout = 8;
extern ID3D11InputLayout* Graphics_D3D11_InputLayouts[9];
int Graphics_D3D11_InputLayout_CreateBase();
int Graphics_D3D11_InputLayout_ReleaseBase();
// The element list of a layout, with the vertex colour in BGRA order when asked.
int Graphics_D3D11_InputLayout_Elements(int layout, int bgraColor, D3D11_INPUT_ELEMENT_DESC* elements);
