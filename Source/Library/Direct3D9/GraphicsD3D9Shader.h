#pragma once
// The Direct3D 9 back end's built-in shaders and what goes with them: the
// shader packs built into the program (unpacked once), the 2D vertex shader,
// the 2D pixel shaders that stand in for the texture stages of the blend
// set-up, the mask shaders, the layered shader constant banks, and the fixed
// and model vertex declarations. Model shaders are made on first use.
#include <cstdint>

#include "Direct3D11/GraphicsD3D11Shader.h"
#include "Direct3D9/D3D9Api.h"

// ---- Constant banks

enum D3D9ConstantBank : int {
  D3D9Bank_VertexFloat = 0,  // 256 registers of four floats
  D3D9Bank_VertexInt = 1,    // 16 of four ints
  D3D9Bank_VertexBool = 2,   // 16 of one 32-bit value
  D3D9Bank_PixelFloat = 3,   // 224 of four floats
  D3D9Bank_PixelInt = 4,     // 16 of four ints
  D3D9Bank_PixelBool = 5,    // 16 of one 32-bit value
};
constexpr int D3D9ConstBankCount = 6;
constexpr int D3D9ConstLayerCount = 4;
constexpr int D3D9ConstRegisterLimit = 256;
constexpr int D3D9ConstRegisterBytes = 16;
constexpr uint8_t D3D9ConstNoLayer = 255;

// Registers [start, end).
struct D3D9ConstRange {
  uint16_t start;
  uint16_t end;
};

struct D3D9ConstLayer {
  D3D9ConstRange ranges[D3D9ConstRegisterLimit];  // sorted, disjoint, never touching
  int32_t rangeCount;
  int32_t registerCount;
  int32_t registerSize;  // bytes
  uint8_t values[D3D9ConstRegisterLimit * D3D9ConstRegisterBytes];
  uint8_t used[D3D9ConstRegisterLimit];
};

struct D3D9ConstBank {
  D3D9ConstLayer layers[D3D9ConstLayerCount];
  // The highest active layer that uses each register, or D3D9ConstNoLayer.
  uint8_t effectiveLayer[D3D9ConstRegisterLimit];
  uint8_t sent[D3D9ConstRegisterLimit * D3D9ConstRegisterBytes];
};

// A register's device value is that of the highest active layer that uses
// it; a register no active layer uses keeps its last device value.
struct D3D9ShaderConstBankSet {
  D3D9ConstBank banks[D3D9ConstBankCount];
  int32_t active[D3D9ConstLayerCount];
  int32_t layerMask;
};
extern D3D9ShaderConstBankSet Graphics_D3D9_ConstBanks;

// The bank operations give -1 for a bank, layer or register range outside
// the set. Clear: everything zero, no layer active, no register held.
int Graphics_D3D9_ShaderConstBank_Clear(D3D9ShaderConstBankSet* set);
// Writes count registers of the layer (uploaded when the layer is active);
// with markUsed the layer takes the registers over.
int Graphics_D3D9_ShaderConstBank_Set(D3D9ShaderConstBankSet* set, int bank, int layer, int start, const void* values,
                                      int count, int markUsed);
// The layer gives the registers up: the next lower active layer's values
// reach the device.
int Graphics_D3D9_ShaderConstBank_ResetRange(D3D9ShaderConstBankSet* set, int bank, int layer, int start, int count);
// Bit i activates layer i; -1 without a device.
int Graphics_D3D9_ShaderConstBank_SetLayerMask(D3D9ShaderConstBankSet* set, int mask);
// Adds (merging touching or overlapping ranges) or removes (trimming or
// splitting them) [start, start + count) in the layer's range list.
int Graphics_D3D9_ShaderConstBank_UpdateRanges(D3D9ConstLayer* layer, int add, int start, int count);
// Every register of every bank sent again as held.
int Graphics_D3D9_ShaderConstBank_UploadAll(D3D9ShaderConstBankSet* set);

// ---- Shader packs

constexpr int D3D9IndexedPackCount = 512;

// The shader text the build writes (Base64 over LZ): two unkeyed archive
// images and the indexed pack.
extern const char Graphics_D3D9_BasePackText[];
extern const char Graphics_D3D9_FilterPackText[];
extern const char Graphics_D3D9_IndexedPackText[];

struct D3D9ShaderPacks {
  int32_t open;
  void* baseImage;
  uint64_t baseSize;
  void* filterImage;
  uint64_t filterSize;
  void* indexedBlock;
  D3D11ShaderCode indexed[D3D9IndexedPackCount];
  // The light-combination numbers by light kinds (first kind outermost) and
  // back: the non-increasing six-tuples and triples of kinds 0-3, and the
  // non-increasing triples of kinds 0-2, whose reverse list holds the light
  // types 0, 1 and 3 for them.
  uint16_t sixLight[4 * 4 * 4 * 4 * 4 * 4];
  uint8_t sixLightKinds[84][6];
  uint16_t triple[4 * 4 * 4];
  uint8_t tripleKinds[20][3];
  uint16_t kindTriple[3 * 3 * 3];
  uint8_t kindTripleKinds[10][3];
};
extern D3D9ShaderPacks Graphics_D3D9_ShaderPacks;

// 1 when the packs are ready (also when they already were), 0 on failure.
int Graphics_D3D9_ShaderPacks_Open();
void Graphics_D3D9_ShaderPacks_Close();
// A file of the base (filter: 1) archive by name, used where it lies; 0, or
// -1 when the packs are not open or the archive has no such file.
int Graphics_D3D9_ShaderPacks_Find(int filter, const char* name, D3D11ShaderCode* code);

// ---- Shader objects

constexpr int D3D9PixelGroupCount = 7;
constexpr int D3D9PixelVariantCount = 2;
constexpr int D3D9BlendShaderCount = 4;  // no blend texture, blend kinds 0-2
constexpr int D3D9MaskChannelCount = 4;  // A, R, G, B

struct D3D9ShaderObjects {
  int32_t usable;  // the device runs the built-in shaders
  IDirect3DVertexShader9* base2D;
  IDirect3DPixelShader9* noTexture[D3D9PixelGroupCount][D3D9PixelVariantCount];
  // [blend][group][ignore texture colour][ignore texture alpha][variant]
  IDirect3DPixelShader9* textured[D3D9BlendShaderCount][D3D9PixelGroupCount][2][2][D3D9PixelVariantCount];
  IDirect3DPixelShader9* mask;
  IDirect3DPixelShader9* channelMask[D3D9MaskChannelCount];
  IDirect3DPixelShader9* channelMaskReverse[D3D9MaskChannelCount];
};
extern D3D9ShaderObjects Graphics_D3D9_Shaders;

// Releases the shaders first; a file missing from the pack leaves its slot
// empty, a failed creation leaves the shaders unusable. Always 1.
int Graphics_D3D9_Shaders_Create();
void Graphics_D3D9_Shaders_Release();

// ---- Vertex declarations

// The fixed declarations by vertex-input kind 0-9, then the user vertex
// types 0 and 1.
constexpr int D3D9FixedDeclCount = 12;
// [tangents 0-1][skinning: 0 none, 1 four bones, 2 eight bones][texcoords 0-8]:
// number (skin + 3 * tangents) * 9 + texcoords.
constexpr int D3D9ModelDeclCount = 54;
constexpr int D3D9DeclElementLimit = 24;

struct D3D9VertexDecls {
  IDirect3DVertexDeclaration9* fixed[D3D9FixedDeclCount];
  IDirect3DVertexDeclaration9* model[D3D9ModelDeclCount];
};
extern D3D9VertexDecls Graphics_D3D9_VertexDecls;

// The element list (ended by D3DDECL_END) of a fixed or model declaration;
// the element count without the end, or -1 for a number outside the table.
int Graphics_D3D9_VertexDecls_FixedElements(int number, D3DVERTEXELEMENT9* elements);
int Graphics_D3D9_VertexDecls_ModelElements(int number, D3DVERTEXELEMENT9* elements);
// Releases them first; a failed creation leaves its slot empty.
int Graphics_D3D9_VertexDecls_Create();
void Graphics_D3D9_VertexDecls_Release();

// ---- Model shaders

// The model shader variants the lights, shadow maps and fog ask for; kept
// current by the state cache's lighting and fog setters.
struct D3D9ModelShaderSelection {
  int32_t manyLights;        // a light above the third is on: the per-pixel pair is wanted
  int32_t perPixelLighting;  // the back end's switch: per-pixel whenever it can
  int32_t vertexIndex;
  int32_t pixelIndex;
  int32_t fogIndex;
  int32_t perPixelIndex;
};
extern D3D9ModelShaderSelection Graphics_D3D9_ModelShaderSelection;

// Only while the built-in shaders are usable.
void Graphics_D3D9_ModelShader_UpdateSelection();

// The model shader code, by kind: vertex, per-pixel vertex, pixel,
// per-pixel pixel. The code comes from the model shader packs, which this
// program does not carry: every table is empty until one is set up, and a
// shader without code is not made.
enum D3D9ModelShaderKind : int {
  D3D9ModelShader_Vertex,
  D3D9ModelShader_PerPixelVertex,
  D3D9ModelShader_Pixel,
  D3D9ModelShader_PerPixelPixel,
  D3D9ModelShader_KindCount
};
struct D3D9ModelShaderTable {
  const D3D11ShaderCode* code;
  int32_t count;
  IUnknown** objects;  // count slots, each made on first use
};
extern D3D9ModelShaderTable Graphics_D3D9_ModelShaders[D3D9ModelShader_KindCount];

// Variants by index, -1 for none. The per-pixel pair is taken when the
// device runs shader model 3, both its variants have code and many lights
// or the per-pixel switch ask for it, or when the ordinary pair cannot be
// made; a stage whose variant is -1 keeps its shader (a user's), and then
// the per-pixel pair, which takes both stages, is not taken. A toon
// choice (named by the per-pixel pixel variant) takes the toon sections of
// the tables, and under many lights the per-pixel pair or nothing. 1 bound,
// 0 not.
int Graphics_D3D9_ModelShader_Bind(int vertex, int perPixelVertex, int pixel, int perPixelPixel);
// The per-pixel pair alone, for materials that only it draws: 1 bound, 0 not.
int Graphics_D3D9_ModelShader_BindPerPixel(int perPixelVertex, int perPixelPixel);
// Every model shader object released (the code stays).
void Graphics_D3D9_ModelShader_Release();
// The model packs' text the build writes, in the indexed pack's form.
extern const char Graphics_D3D9_ModelVertexPackText[];
extern const char Graphics_D3D9_ModelPixelPackText[];
// The vertex and pixel tables given the model packs' code (kept when they
// have it already); 0, or -1 when a pack does not unpack (no table set).
int Graphics_D3D9_ModelShader_SetupCode();
// The objects released, and every table's code and slots freed.
void Graphics_D3D9_ModelShader_FreeCode();

// ---- Back-end shutdown

// Every device object of the back end in order (model vertex buffers,
// declarations, shaders, depth buffer, brightness volume, device), then the Direct3D
// object, the DirectDraw object and "d3d9.dll". The packs stay.
void Graphics_D3D9_Shutdown();
// As Graphics_D3D9_Shutdown, and the packs and the model shader code go too.
void Graphics_D3D9_ShutdownAll();
