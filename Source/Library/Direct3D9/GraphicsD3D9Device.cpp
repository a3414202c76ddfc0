/*
 * Brings up Direct3D 9, from the library module to a device whose limits and texture formats are
 * known. The calls build on each other: Graphics_D3D9_LoadD3D9 supplies the module,
 * Graphics_D3D9_CreateDirect3D the Direct3D object, and Graphics_D3D9_SetupDevice the device, its
 * capabilities, the format table and the choice of how the back buffer is read. The results are
 * kept in Graphics_D3D9_Objects, reached here as `g`, and in the format table, reached as `table`.
 * When Graphics_D3D9_SetupDevice returns -2 the extended interface has been refused, and
 * Graphics_D3D9_CreateDirect3D has to run again to make a plain object before another try.
 */
#include "Direct3D9/GraphicsD3D9Device.h"

#include <algorithm>
#include <iterator>
#include <string>

#include "Core/Log.h"
#include "Direct3D11/GraphicsD3D11Brightness.h"
#include "Direct3D9/GraphicsD3D9StateCache.h"
#include "Direct3D9/GraphicsD3D9Texture.h"
#include "Direct3D9/GraphicsD3D9Wrappers.h"
#include "Graphics/Graphics.h"
#include "Graphics/GraphicsCreate.h"
#include "Graphics/GraphicsDrawState.h"
#include "Windows/DeviceWrappers.h"
#include "Windows/DirectDrawWin.h"
#include "Windows/LibraryWin.h"
#include "Windows/SystemWin.h"
#include "Windows/WinAPI.h"
#include "Windows/Window.h"

D3D9DeviceObjects Graphics_D3D9_Objects;
// Indexed by kind number. An entry of D3DFMT_UNKNOWN means that no format was found for that kind,
// so a reader has to be ready for it.
D3DFORMAT Graphics_D3D9_TextureFormatTable[D3D9TextureFormatKindCount];

namespace {

D3D9DeviceObjects& g = Graphics_D3D9_Objects;
D3DFORMAT (&table)[D3D9TextureFormatKindCount] = Graphics_D3D9_TextureFormatTable;

// Each name listed here becomes one case in NameOf. A format added to kKindRules needs an entry
// here too, or its log line shows an empty name.
#define ZAZUZ_D3D9_NAMED_FORMATS(X)                                                                             \
  X(R5G6B5) X(X1R5G5B5) X(A1R5G5B5) X(A4R4G4B4) X(X8R8G8B8) X(A8R8G8B8) X(DXT1) X(DXT2) X(DXT3) X(DXT4) X(DXT5) \
  X(A16B16G16R16) X(A16B16G16R16F) X(A32B32G32R32F) X(G16R16) X(R16F) X(G16R16F) X(R32F) X(G32R32F) X(L8)     \
  X(A8L8) X(L16) X(D16) X(D24X8) X(D32)

const wchar_t* NameOf(D3DFORMAT format) {
  switch (format) {
#define ZAZUZ_D3D9_FORMAT_NAME(f) \
  case D3DFMT_##f:                \
    return L"D3DFMT_" #f;
    ZAZUZ_D3D9_NAMED_FORMATS(ZAZUZ_D3D9_FORMAT_NAME)
#undef ZAZUZ_D3D9_FORMAT_NAME
    default:
      // An empty string and not null, because the result goes straight into a %s. The depth lines
      // can get here with D3DFMT_UNKNOWN.
      return L"";
  }
}

// Decides what a kind receives when none of its candidates passes, and how its log line is worded.
// Named and Optional borrow the format of another kind, Required stops the whole selection, and
// Zeroed leaves the kind at D3DFMT_UNKNOWN.
enum class Line {
  Named,     // the line names the choice; without one the fallback kind's format and name
  Required,  // the line names the choice; without one the missing line and the set-up fails
  Optional,  // " <name> です" or "使えません" with the fallback kind's format
  Zeroed,    // the line names the choice; without one the missing line and 0
};

// One kind's row in the selection. Candidates stand in order of preference, and slots left out are
// zero, which is D3DFMT_UNKNOWN and is skipped by the search.
struct KindRule {
  int kind;
  Line style;
  D3DFORMAT candidates[4];
  const wchar_t* line;
  const wchar_t* missingLine;
  // Read for the Named and Optional styles. That kind's row has to come earlier in kKindRules,
  // since its table entry is copied at that moment; -1 marks rows that have no fallback.
  int fallbackKind;
  // D3DFMT_UNKNOWN here means no alias. That works because a name is looked up through the alias
  // after a format was found, so the null alias is not reached.
  D3DFORMAT aliased;  // named as `alias` in this rule's line
  const wchar_t* alias;
};

#define F(name) D3DFMT_##name
const wchar_t* const kA8B8G8R8 = L"D3DFMT_A8B8G8R8";
const wchar_t* const kR5G5B5 = L"D3DFMT_R5G5B5";
// Worked through from top to bottom, and the order matters: kind 7 falls back to 6, kind 12 to 10
// and kinds 13 to 16 to 9. Graphics_D3D9_SelectFormats also fills further kinds right after rows
// 11 and 16, from entries that must be set by then.
const KindRule kKindRules[] = {
    {6, Line::Required, {F(R5G6B5), F(X1R5G5B5)}, L"16bit カラーフォーマットは %s です",
     L"使用できる 16bit カラーフォーマットが見つかりませんでした\n", -1, F(UNKNOWN), nullptr},
    {7, Line::Named, {F(X8R8G8B8)}, L"32bit カラーフォーマットは %s です", nullptr, 6, F(UNKNOWN), nullptr},
    {8, Line::Required, {F(A4R4G4B4), F(A8R8G8B8)}, L"アルファ付き 16bit カラーフォーマットは %s です",
     L"使用できるアルファ付き 16bit カラーフォーマットが見つかりませんでした\n", -1, F(UNKNOWN), nullptr},
    {9, Line::Required, {F(A8R8G8B8), F(A4R4G4B4)}, L"アルファ付き 32bit カラーフォーマットは %s です",
     L"使用できるアルファ付き 32bit カラーフォーマットが見つかりませんでした\n", -1, F(UNKNOWN), nullptr},
    {10, Line::Required, {F(A1R5G5B5), F(A8R8G8B8), F(A4R4G4B4)}, L"アルファテスト用 16bit カラーフォーマットは %s です",
     L"使用できるアルファテスト用 16bit カラーフォーマットが見つかりませんでした\n", -1, F(UNKNOWN), nullptr},
    {11, Line::Required, {F(A8R8G8B8), F(A1R5G5B5), F(A4R4G4B4)}, L"アルファテスト用 32bit カラーフォーマットは %s です",
     L"使用できるアルファテスト用 32bit カラーフォーマットが見つかりませんでした\n", -1, F(UNKNOWN), nullptr},
    {12, Line::Optional, {F(DXT1)}, L"ＤＸＴ１テクスチャフォーマットは%s", nullptr, 10, F(UNKNOWN), nullptr},
    {13, Line::Optional, {F(DXT2)}, L"ＤＸＴ２テクスチャフォーマットは%s", nullptr, 9, F(UNKNOWN), nullptr},
    {14, Line::Optional, {F(DXT3)}, L"ＤＸＴ３テクスチャフォーマットは%s", nullptr, 9, F(UNKNOWN), nullptr},
    {15, Line::Optional, {F(DXT4)}, L"ＤＸＴ４テクスチャフォーマットは%s", nullptr, 9, F(UNKNOWN), nullptr},
    {16, Line::Optional, {F(DXT5)}, L"ＤＸＴ５テクスチャフォーマットは%s", nullptr, 9, F(UNKNOWN), nullptr},
    {24, Line::Zeroed, {F(A16B16G16R16)}, L"ABGR 整数 16 ビット型カラーフォーマットは %s です",
     L"使用できるABGR整数16ビット型カラーフォーマットがありませんでした\n", -1, F(UNKNOWN), nullptr},
    {25, Line::Zeroed, {F(A16B16G16R16F)}, L"ABGR 浮動小数点 16 ビット型カラーフォーマットは %s です",
     L"使用できるABGR浮動小数点16ビット型カラーフォーマットがありませんでした\n", -1, F(UNKNOWN), nullptr},
    {26, Line::Zeroed, {F(A32B32G32R32F), F(A16B16G16R16F)}, L"ABGR 浮動小数点 32 ビット型カラーフォーマットは %s です",
     L"使用できるABGR浮動小数点32ビット型カラーフォーマットがありませんでした\n", -1, F(UNKNOWN), nullptr},
    {27, Line::Zeroed, {F(A8R8G8B8)}, L"１チャンネル整数 8 ビット型カラーフォーマットは %s です",
     L"使用できる１チャンネル整数8ビット型カラーフォーマットがありませんでした\n", -1, F(UNKNOWN), nullptr},
    {28, Line::Zeroed, {F(G16R16), F(A16B16G16R16)}, L"１チャンネル整数 16 ビット型カラーフォーマットは %s です",
     L"使用できる１チャンネル整数16ビット型カラーフォーマットがありませんでした\n", -1, F(UNKNOWN), nullptr},
    {29, Line::Zeroed, {F(R16F), F(G16R16F), F(A16B16G16R16F), F(A32B32G32R32F)},
     L"１チャンネル浮動小数点 16 ビット型カラーフォーマットは %s です",
     L"使用できる１チャンネル浮動小数点16ビット型カラーフォーマットがありませんでした\n", -1, F(UNKNOWN), nullptr},
    {30, Line::Zeroed, {F(R32F), F(G32R32F), F(A32B32G32R32F), F(A16B16G16R16F)},
     L"１チャンネル浮動小数点 32 ビット型カラーフォーマットは %s です",
     L"使用できる１チャンネル浮動小数点32ビット型カラーフォーマットがありませんでした\n", -1, F(UNKNOWN), nullptr},
    {31, Line::Zeroed, {F(A8R8G8B8)}, L"２チャンネル整数 8 ビット型カラーフォーマットは %s です",
     L"使用できる２チャンネル整数8ビット型カラーフォーマットがありませんでした\n", -1, F(A8R8G8B8), kA8B8G8R8},
    {32, Line::Zeroed, {F(G16R16), F(A16B16G16R16)}, L"２チャンネル整数 16 ビット型カラーフォーマットは %s です",
     L"使用できる２チャンネル整数16ビット型カラーフォーマットがありませんでした\n", -1, F(UNKNOWN), nullptr},
    {33, Line::Zeroed, {F(G16R16F), F(A16B16G16R16F), F(A32B32G32R32F)},
     L"２チャンネル浮動小数点 16 ビット型カラーフォーマットは %s です",
     L"使用できる２チャンネル浮動小数点16ビット型カラーフォーマットがありませんでした\n", -1, F(UNKNOWN), nullptr},
    {34, Line::Zeroed, {F(G32R32F), F(A32B32G32R32F), F(A16B16G16R16F)},
     L"２チャンネル浮動小数点 32 ビット型カラーフォーマットは %s です",
     L"使用できる２チャンネル浮動小数点32ビット型カラーフォーマットがありませんでした\n", -1, F(UNKNOWN), nullptr},
    // Kind 35 tries the display's own 16-bit layout first (see SelectFormats).
    {35, Line::Zeroed, {F(R5G6B5), F(X1R5G5B5), F(X8R8G8B8)}, L"描画用 16bit カラーフォーマットは %s です",
     L"使用できる描画用 16bit カラーフォーマットがありませんでした\n", -1, F(X1R5G5B5), kR5G5B5},
    {36, Line::Zeroed, {F(X8R8G8B8), F(R5G6B5), F(X1R5G5B5)}, L"描画用 32bit カラーフォーマットは %s です",
     L"使用できる描画用 32bit カラーフォーマットがありませんでした\n", -1, F(X1R5G5B5), kR5G5B5},
    {37, Line::Zeroed, {F(A8R8G8B8), F(A4R4G4B4)}, L"描画用アルファ付き 32bit カラーフォーマットは %s です",
     L"使用できる描画用アルファ付き 32bit カラーフォーマットがありませんでした\n", -1, F(UNKNOWN), nullptr},
    {38, Line::Zeroed, {F(A16B16G16R16)}, L"描画用 ABGR 整数 16 ビット型カラーフォーマットは %s です",
     L"使用できる描画用ABGR整数16ビット型カラーフォーマットがありませんでした\n", -1, F(UNKNOWN), nullptr},
    {39, Line::Zeroed, {F(A16B16G16R16F)}, L"描画用 ABGR 浮動小数点 16 ビット型カラーフォーマットは %s です",
     L"使用できる描画用ABGR浮動小数点16ビット型カラーフォーマットがありませんでした\n", -1, F(UNKNOWN), nullptr},
    {40, Line::Zeroed, {F(A32B32G32R32F), F(A16B16G16R16F)}, L"描画用 ABGR 浮動小数点 32 ビット型カラーフォーマットは %s です",
     L"使用できる描画用ABGR浮動小数点32ビット型カラーフォーマットがありませんでした\n", -1, F(UNKNOWN), nullptr},
    {41, Line::Zeroed, {F(L8), F(A8L8), F(A8R8G8B8)}, L"描画用１チャンネル整数 8 ビット型カラーフォーマットは %s です",
     L"使用できる描画用１チャンネル整数8ビット型カラーフォーマットがありませんでした\n", -1, F(UNKNOWN), nullptr},
    {42, Line::Zeroed, {F(L16), F(G16R16), F(A16B16G16R16)}, L"描画用１チャンネル整数 16 ビット型カラーフォーマットは %s です",
     L"使用できる描画用１チャンネル整数16ビット型カラーフォーマットがありませんでした\n", -1, F(UNKNOWN), nullptr},
    {43, Line::Zeroed, {F(R16F), F(G16R16F), F(A16B16G16R16F), F(A32B32G32R32F)},
     L"描画用１チャンネル浮動小数点 16 ビット型カラーフォーマットは %s です",
     L"使用できる描画用１チャンネル浮動小数点16ビット型カラーフォーマットがありませんでした\n", -1, F(UNKNOWN), nullptr},
    {44, Line::Zeroed, {F(R32F), F(G32R32F), F(A32B32G32R32F), F(A16B16G16R16F)},
     L"描画用１チャンネル浮動小数点 32 ビット型カラーフォーマットは %s です",
     L"使用できる描画用１チャンネル浮動小数点32ビット型カラーフォーマットがありませんでした\n", -1, F(UNKNOWN), nullptr},
    {45, Line::Zeroed, {F(A8L8), F(A8R8G8B8)}, L"描画用２チャンネル整数 8 ビット型カラーフォーマットは %s です",
     L"使用できる描画用２チャンネル整数8ビット型カラーフォーマットがありませんでした\n", -1, F(A8R8G8B8), kA8B8G8R8},
    {46, Line::Zeroed, {F(G16R16), F(A16B16G16R16)}, L"描画用２チャンネル整数 16 ビット型カラーフォーマットは %s です",
     L"使用できる描画用２チャンネル整数16ビット型カラーフォーマットがありませんでした\n", -1, F(UNKNOWN), nullptr},
    {47, Line::Zeroed, {F(G16R16F), F(A16B16G16R16F), F(A32B32G32R32F)},
     L"描画用２チャンネル浮動小数点 16 ビット型カラーフォーマットは %s です",
     L"使用できる描画用２チャンネル浮動小数点16ビット型カラーフォーマットがありませんでした\n", -1, F(UNKNOWN), nullptr},
    {48, Line::Zeroed, {F(G32R32F), F(A32B32G32R32F), F(A16B16G16R16F)},
     L"描画用２チャンネル浮動小数点 32 ビット型カラーフォーマットは %s です",
     L"使用できる描画用２チャンネル浮動小数点32ビット型カラーフォーマットがありませんでした\n", -1, F(UNKNOWN), nullptr},
};

// Both bounds are inclusive. Kinds in this range are tested as render targets, the others as plain
// textures, so a new render-target kind has to fall inside it.
constexpr int kFirstRenderTargetKind = 35;
constexpr int kLastRenderTargetKind = 48;

UINT Adapter() {
  // The chosen display when one was set.
  const int index = Graphics_Display_GetSelectedIndex();
  // Zero and negative indices both give adapter 0, the default one.
  return index > 0 ? static_cast<UINT>(index) : 0;
}

bool TextureFormatPasses(D3DFORMAT display, DWORD usage, D3DFORMAT format) {
  // Asks whether the HAL device can make a texture of this format with this usage while the
  // display runs in `display`. The answer therefore holds for that display format and adapter
  // alone.
  return IDirect3D9_CheckDeviceFormat(Adapter(), D3DDEVTYPE_HAL, display, usage, D3DRTYPE_TEXTURE, format) == D3D_OK;
}

void LogNamed(const wchar_t* line, const wchar_t* name) { Log_FormatUTF16(line, name); }

// The screen's 32-bit or 16-bit colour depth (anything but 16 counts as 32
// for kinds 0-5, anything but 32 as 16 for kinds 49-50).
void CopyScreenDepthKinds(int screenColorBits) {
  const bool sixteen = screenColorBits == 16;
  // Kinds 0 to 5 go in pairs: 0 and 1 copy kind 6 or 7, 2 and 3 copy 8 or 9, 4 and 5 copy 10 or
  // 11. For kind 5 at 32 bits, 5 / 2 is 2, so the source is 7 + 2 * 2 = 11. Kinds 6 to 11 must be
  // filled before this runs.
  for (int kind = 0; kind < 6; ++kind) table[kind] = table[(sixteen ? 6 : 7) + (kind / 2) * 2];
}

int SelectDepthFormats(D3DFORMAT display) {
  const UINT adapter = Adapter();
  const auto passes = [&](D3DFORMAT format) {
    // The display format is passed as the render-target format too, so a depth format counts when
    // it can be paired with a target in the screen's own format.
    return Graphics_D3D9_CheckDepthFormat(adapter, D3DDEVTYPE_HAL, display, display, format) == 0;
  };
  table[51] = D3DFMT_D16;
  LogNamed(L"16bit Zバッファフォーマットは %s です", NameOf(table[51]));
  // Prefers 24 bits, then 32, and ends at D16 without a query. An adapter that takes D32 but not
  // D24X8 gets D32 for this 24-bit kind.
  table[52] = passes(D3DFMT_D24X8) ? D3DFMT_D24X8 : passes(D3DFMT_D32) ? D3DFMT_D32 : D3DFMT_D16;
  LogNamed(L"24bit Zバッファフォーマットは %s です", NameOf(table[52]));
  // Deepest first, and the first that passes wins. If none passes, the entry keeps the
  // D3DFMT_UNKNOWN that Graphics_D3D9_SelectFormats put there.
  for (D3DFORMAT format : {D3DFMT_D32, D3DFMT_D24X8, D3DFMT_D16}) {
    if (passes(format)) {
      table[53] = format;
      break;
    }
  }
  LogNamed(L"32bit Zバッファフォーマットは %s です", NameOf(table[53]));
  return 0;
}

// Writes to the log and stores nothing; no later choice depends on these answers.
void LogVertexTextureFetch(D3DFORMAT display) {
  static constexpr struct {
    D3DFORMAT format;
    const wchar_t* name;
  } kFormats[] = {{D3DFMT_A8R8G8B8, L"A8R8G8B8"},
                  {D3DFMT_X8R8G8B8, L"X8R8G8B8"},
                  {D3DFMT_R5G6B5, L"R5G6B5"},
                  {D3DFMT_A1R5G5B5, L"A1R5G5B5"},
                  {D3DFMT_X1R5G5B5, L"X1R5G5B5"}};
  for (const auto& entry : kFormats) {
    const bool usable = TextureFormatPasses(display, D3DUSAGE_QUERY_VERTEXTEXTURE, entry.format);
    Log_FormatUTF16(usable ? L"%s カラーフォーマットは頂点テクスチャフェッチに使用できます"
                           : L"%s カラーフォーマットは頂点テクスチャフェッチに使用できません",
                    entry.name);
  }
}

int64_t Now() { return static_cast<int64_t>(Time_GetNowPerformanceCount()); }

// The high word of a shader version tells vertex from pixel shaders, so it is masked off.
// 0xFFFE0300 becomes 0x300 and passes a test for 0x200; a version of 0, meaning no shader support,
// fails it.
bool AtLeast(DWORD version, DWORD wanted) { return (version & 0xFFFF) >= wanted; }

}  // namespace

// Copies the device's capabilities into `g` and derives the flags and limits that other code
// reads. The two size corrections are made in the copy and not in the caller's structure.
int Graphics_D3D9_ApplyDeviceCaps(const D3DCAPS9& deviceCaps) {
  g.caps = deviceCaps;
  D3DCAPS9& caps = g.caps;
  // A reported size of 0 is replaced by 256, since the smaller of the two sizes becomes
  // maxTextureSize below and a zero there would rule out every texture.
  if (caps.MaxTextureWidth == 0) caps.MaxTextureWidth = 256;
  if (caps.MaxTextureHeight == 0) caps.MaxTextureHeight = 256;
  D3D9CapsFlags& flags = g.capsFlags;
  flags.maxTextureBlendStages = static_cast<int32_t>(caps.MaxTextureBlendStages);
  g.renderTargetCount = static_cast<int32_t>(std::min<DWORD>(caps.NumSimultaneousRTs, 8));
  flags.textureStageTempRegister = (caps.PrimitiveMiscCaps & D3DPMISCCAPS_TSSARGTEMP) != 0;
  flags.blendOperation = (caps.PrimitiveMiscCaps & D3DPMISCCAPS_BLENDOP) != 0;
  g.separateAlphaBlend = (caps.PrimitiveMiscCaps & D3DPMISCCAPS_SEPARATEALPHABLEND) != 0;
  flags.vertexShader20 = AtLeast(caps.VertexShaderVersion, 0x200);
  flags.pixelShader20 = AtLeast(caps.PixelShaderVersion, 0x200);
  // Model 3 counts when both shader types have it. A device with vertex shader 3.0 and pixel
  // shader 2.0 gets both 3.0 flags cleared, while its 2.0 flags stay set.
  const bool model3 = AtLeast(caps.VertexShaderVersion, 0x300) && AtLeast(caps.PixelShaderVersion, 0x300);
  flags.vertexShader30 = flags.pixelShader30 = model3;
  GraphicsTextureCaps& textureCaps = Graphics_Image_TextureCaps;
  textureCaps.powerOfTwoRequired = (caps.TextureCaps & D3DPTEXTURECAPS_POW2) != 0;
  textureCaps.squareRequired = (caps.TextureCaps & D3DPTEXTURECAPS_SQUAREONLY) != 0;
  textureCaps.nonPowerOfTwoConditional = (caps.TextureCaps & D3DPTEXTURECAPS_NONPOW2CONDITIONAL) != 0;
  // One limit serves both directions, so the smaller is taken: 4096 by 2048 gives 2048.
  textureCaps.maxTextureSize = static_cast<int32_t>(std::min(caps.MaxTextureWidth, caps.MaxTextureHeight));
  g.maxPrimitiveCount = static_cast<int32_t>(caps.MaxPrimitiveCount);
  g.maxVertexIndex = static_cast<int32_t>(caps.MaxVertexIndex);
  // Subtract blending in hardware; positions need the half-pixel shift.
  Graphics_DrawState.blendOperationsAvailable = flags.blendOperation;
  Graphics_DrawState.deviceCapsFlag = 0;
  return 0;
}

namespace {

void LogCapabilities() {
  const D3DCAPS9& caps = g.caps;
  Log_FormatUTF16(L"一度に描画できるプリミティブの最大数:%d", g.maxPrimitiveCount);
  Log_FormatUTF16(L"対応している最大頂点インデックス:%d", g.maxVertexIndex);
  Log_FormatUTF16(L"同時にレンダリングできるバッファの数:%d", g.renderTargetCount);
  Log_FormatUTF16(L"最大テクスチャサイズ　幅:%d 高さ:%d", static_cast<int>(caps.MaxTextureWidth),
                  static_cast<int>(caps.MaxTextureHeight));
  Log_FormatUTF16(L"テクスチャステージテンポラリレジスタ：%s",
                  g.capsFlags.textureStageTempRegister ? L"使用可" : L"使用不可");
  Log_FormatUTF16(L"減算合成のハードウェア対応：%s", g.capsFlags.blendOperation ? L"ネイティブ" : L"エミュレート");
  const unsigned deviceVertex = caps.VertexShaderVersion & 0xFFFF;
  // g.caps comes from the created device. With software vertex processing its vertex version is
  // logged as the emulated one, and the hardware line uses the adapter's own version, which
  // Graphics_D3D9_CreateDeviceObject kept before the device existed.
  if (g.mixedProcessing) {
    Log_FormatUTF16(L"ハードウェア頂点シェーダーバージョンコード：%x", deviceVertex);
    Log_AddUTF16(L"エミュレーション頂点シェーダーバージョンコード：エミュレーション無し\n");
  } else {
    Log_FormatUTF16(L"ハードウェア頂点シェーダーバージョンコード：%x",
                    static_cast<unsigned>(g.adapterVertexShaderVersion & 0xFFFF));
    Log_FormatUTF16(L"エミュレーション頂点シェーダーバージョンコード：%x", deviceVertex);
  }
  Log_FormatUTF16(L"ピクセルシェーダーバージョンコード：%x", static_cast<unsigned>(caps.PixelShaderVersion & 0xFFFF));
}

void LogAdapter() {
  D3DADAPTER_IDENTIFIER9 identifier{};
  if (IDirect3D9_GetAdapterIdentifier(0, 0, &identifier) != D3D_OK) return;
  // The driver's strings are in the system code page.
  const auto wide = [](const char* text) {
    // Given -1 as the length, the conversion counts the terminating zero as well, so the string is
    // one character too long until pop_back drops it. A failed conversion yields length 0, which
    // is why the string is checked for being empty first.
    std::wstring out(MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text, -1, out.data(), static_cast<int>(out.size()));
    if (!out.empty()) out.pop_back();
    return out;
  };
  Log_FormatUTF16(L"Driver:%s  Description:%s", wide(identifier.Driver).c_str(),
                  wide(identifier.Description).c_str());
}

int BytesPerPixel(D3DFORMAT format) {
  const ColorFormat* colour = Graphics_D3D9_GetColorFormatOfD3DFormat(format);
  // Falls back to 4 bytes for a format without a colour description or with a size of 0, so that
  // the row length computed from it is not zero.
  return colour && colour->BytesPerPixel ? colour->BytesPerPixel : 4;
}

// One pass of the back-buffer read comparison: time A by locking the back
// buffer, time B through a temporary render target. -1 leaves a time unset.
void TimeBackBufferRead(int size, int64_t* timeA, int64_t* timeB) {
  *timeA = *timeB = -1;
  // All three start as null, so the clean-up after the loop can run whichever step broke off.
  IDirect3DSurface9 *first = nullptr, *second = nullptr, *target = nullptr;
  const D3DFORMAT format = g.displayFormat;
  const int rowBytes = size * BytesPerPixel(format);
  const RECT rect{0, 0, size, size};
  D3DLOCKED_RECT firstLock{}, backLock{}, secondLock{};
  bool firstLocked = false;
  // Copies row by row because each surface has its own pitch, which may be larger than rowBytes.
  // Both timed ways use this same copy into `first`, so its cost weighs on them equally.
  const auto copyRows = [&](const D3DLOCKED_RECT& from) {
    for (int y = 0; y < size; ++y) {
      std::copy_n(static_cast<const unsigned char*>(from.pBits) + y * from.Pitch, rowBytes,
                  static_cast<unsigned char*>(firstLock.pBits) + y * firstLock.Pitch);
    }
  };
  // A loop that runs once: break leaves for the shared clean-up below, whatever has been made so
  // far.
  do {
    if (IDirect3DDevice9_CreateOffscreenPlainSurface(size, size, format, D3DPOOL_SYSTEMMEM, &first, nullptr) != D3D_OK)
      break;
    if (IDirect3DSurface9_LockRect(first, &firstLock, &rect, D3DLOCK_READONLY) != D3D_OK) break;
    firstLocked = true;
    int64_t start = Now();
    // Locking the back buffer depends on the D3DPRESENTFLAG_LOCKABLE_BACKBUFFER flag with which
    // the device is created.
    if (IDirect3DSurface9_LockRect(g.backBuffer, &backLock, &rect, D3DLOCK_READONLY) != D3D_OK) break;
    copyRows(backLock);
    IDirect3DSurface9_UnlockRect(g.backBuffer);
    *timeA = Now() - start;

    start = Now();
    *timeB = start;
    // Making the temporary target and the second surface lies inside the measured span, and so
    // does releasing them, so the second way carries the cost of its temporary objects.
    if (IDirect3DDevice9_CreateRenderTarget(size, size, format, D3DMULTISAMPLE_NONE, 0, FALSE, &target, nullptr) !=
        D3D_OK)
      break;
    if (IDirect3DDevice9_CreateOffscreenPlainSurface(size, size, format, D3DPOOL_SYSTEMMEM, &second, nullptr) !=
        D3D_OK)
      break;
    // The back buffer reaches system memory in two steps: a copy on the device into the target,
    // then GetRenderTargetData into a system-memory surface of the same size and format, which can
    // be locked.
    if (IDirect3DDevice9_StretchRect(g.backBuffer, &rect, target, &rect, D3DTEXF_NONE) != D3D_OK) break;
    if (IDirect3DDevice9_GetRenderTargetData(target, second) != D3D_OK) break;
    if (IDirect3DSurface9_LockRect(second, &secondLock, &rect, D3DLOCK_READONLY) != D3D_OK) break;
    copyRows(secondLock);
    IDirect3DSurface9_UnlockRect(second);
    ReleaseCom(target);
    ReleaseCom(second);
    *timeB = Now() - start;
  } while (false);
  ReleaseCom(second);
  ReleaseCom(target);
  // `first` stays locked through both measurements and is unlocked once here, if the lock was ever
  // taken, before it is released.
  if (firstLocked) IDirect3DSurface9_UnlockRect(first);
  ReleaseCom(first);
}

// Compares the two ways of reading the back buffer on this device and stores the winner in
// backBufferLock. The flag starts at 0, so a failed measurement leaves the lock unused.
void DecideBackBufferRead() {
  g.backBufferLock = 0;
  int width = 0, height = 0;
  GetMainScreenSizeSetting(&width, &height);
  // Halved until the square fits into the screen: 320 by 200 turns 256 into 128. The rectangle
  // locked on the back buffer must lie inside it.
  int size = 256;
  while (size > 1 && (size > width || size > height)) size /= 2;
  int64_t timeA = -1, timeB = -1;
  // Every pass overwrites both times, so the third pass is the one that decides.
  for (int pass = 0; pass < 3; ++pass) TimeBackBufferRead(size, &timeA, &timeB);
  if (timeA < 0 || timeB < 0) {
    Log_AddUTF16(L"バックバッファはロックできません\n");
    return;
  }
  Log_FormatUTF16(L"バックバッファロック転送の時間:%dnsec  一時的な描画可能バッファを使用した転送の時間:%dnsec",
                  static_cast<int>(Time_PerformanceCountToNanoSeconds(timeA)),
                  static_cast<int>(Time_PerformanceCountToNanoSeconds(timeB)));
  // A tie keeps the temporary render target, since the lock has to be strictly faster.
  if (timeA < timeB) {
    g.backBufferLock = 1;
    Log_AddUTF16(L"バックバッファロックを使用します\n");
  } else {
    Log_AddUTF16(L"バックバッファロックを使用しません\n");
  }
}

// Null stands for a display format without a name here. Graphics_D3D9_SetupDevice logs that case
// and carries on with an empty name.
const wchar_t* DisplayFormatName(D3DFORMAT format) {
  switch (format) {
    case D3DFMT_X8R8G8B8:
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
      return NameOf(format);
    default:
      return nullptr;
  }
}

// True when the device is to change the monitor's mode. Full screen with the resolution setting at
// 0 gives false, and Graphics_D3D9_CreateDeviceObject then makes a device with Windowed set to
// TRUE, just as for a window.
bool FullScreenWithModeChange() {
  return Window_GetWindowModeFlag() == 0 && GetFullScreenResolutionModeSetting() != 0;
}

}  // namespace

// Has to be called before the library is initialised and returns -1 afterwards. With useExtended
// at 0 the refusal flag is set in advance, so Graphics_D3D9_CreateDirect3D goes straight to the
// plain object.
int Graphics_D3D9_SelectBackEnd(int useExtended) {
  if (Library_IsInitialized()) return -1;
  SetHardwareRenderingAllowed(1);
  SetAllowDirect3D11(0);
  g.extendedRefused = useExtended ? 0 : 1;
  return 0;
}

int Graphics_D3D9_LoadD3D9() {
  WinAPI_Prepare();
  // Loaded once, so that the one free unloads it.
  if (!g.module) g.module = LoadLibraryW(L"d3d9.dll");
  if (g.module) return 0;
  Log_AddUTF16(L"d3d9.dll の読み込みに失敗しました\n");
  return -1;
}

// The code behind the device and the Direct3D object lives in this module, so both have to be
// released before this call; it does not release them itself. Without a module it does nothing and
// returns 0.
int Graphics_D3D9_FreeD3D9() {
  if (!g.module) return 0;
  Log_AddUTF16(L"d3d9.dll の解放 1\n");
  FreeLibrary(g.module);
  g.module = nullptr;
  return 0;
}

// Drops an earlier Direct3D object, then tries the extended interface unless it was refused, and
// falls back to the plain one. Returns -1 without the module or when both ways fail.
int Graphics_D3D9_CreateDirect3D() {
  WinAPI_Prepare();
  Graphics_D3D9_ReleaseDirect3D();
  if (!g.module) return -1;
  if (!g.extendedRefused) {
    Log_AddUTF16(L"IDirect3D9Ex オブジェクトを取得します.... ");
    using CreateEx = HRESULT(WINAPI*)(UINT, IDirect3D9Ex**);
    // Looked up by name because older Windows versions have a d3d9.dll without this entry point. A
    // null result leads to the plain object below.
    const auto create =
        reinterpret_cast<CreateEx>(reinterpret_cast<void*>(GetProcAddress(g.module, "Direct3DCreate9Ex")));
    IDirect3D9Ex* object = nullptr;
    if (create && create(D3D_SDK_VERSION, &object) == S_OK && object) {
      // Both pointers stand for one object and share the single reference that was returned. That
      // is why Graphics_D3D9_ReleaseDirect3D releases one and merely clears the other.
      g.direct3DEx = object;
      g.direct3D = object;
    }
  }
  if (!g.direct3D) {
    Log_AddUTF16(L"IDirect3D9 オブジェクトを取得します.... ");
    using Create = IDirect3D9*(WINAPI*)(UINT);
    const auto create = reinterpret_cast<Create>(reinterpret_cast<void*>(GetProcAddress(g.module, "Direct3DCreate9")));
    if (!create) {
      Log_AddUTF16(L"Direct3DCreate9 APIのアドレス取得に失敗しました\n");
      return -1;
    }
    g.direct3D = create(D3D_SDK_VERSION);
    if (!g.direct3D) {
      Log_AddUTF16(L"IDirect3D9 オブジェクトの取得に失敗しました\n");
      return -1;
    }
  }
  Log_AddUTF16(L"成功\n");
  return 0;
}

int Graphics_D3D9_ReleaseDirect3D() {
  // The Ex object is the Direct3D object itself.
  ReleaseCom(g.direct3D);
  g.direct3DEx = nullptr;
  return 0;
}

int Graphics_D3D9_HasDirect3D() { return g.direct3D != nullptr; }
int Graphics_D3D9_HasDirect3D9Ex() { return g.direct3DEx != nullptr; }
int Graphics_D3D9_IsDeviceReady() { return g.device != nullptr; }

int Graphics_D3D9_ReleaseDevice() {
  // The back buffer and the swap chain belong to the device, so their references are given up
  // before the device's own.
  ReleaseCom(g.backBuffer);
  ReleaseCom(g.swapChain);
  g.inScene = 0;
  if (g.device) {
    Log_AddUTF16(L"Direct3DDevice9 の解放 2\n");
    ReleaseCom(g.device);
  }
  // The same object as g.device, so it is cleared and not released a second time.
  g.deviceEx = nullptr;
  return 0;
}

// Makes the device for the current window and screen settings, clears the screen and fetches the
// swap chain. Returns 0 on success, -2 when the extended device could not be made, and -1 for the
// other failures. The caller must have released the former device.
int Graphics_D3D9_CreateDeviceObject() {
  if (!g.direct3D) return -1;
  const UINT adapter = Adapter();
  D3DPRESENT_PARAMETERS params{};
  D3DDISPLAYMODEEX mode{};
  const bool modeChange = FullScreenWithModeChange();
  if (modeChange) {
    int width = 0, height = 0;
    Graphics_Screen_SelectFullScreenMode(&width, &height);
    // There may be no chosen mode; the colour depth then comes from the screen setting and the
    // rate is 0, which leaves the refresh rate to Direct3D.
    const DisplayModeEntry* chosen = Graphics_Screen_GetFullScreenMode();
    const int bits = chosen ? chosen->colorBits : GetScreenColorBitDepth();
    const int rate = chosen ? chosen->refreshRate : 0;
    // R5G6B5 is used when the adapter lists at least one mode for it, otherwise X1R5G5B5.
    if (bits == 16) {
      params.BackBufferFormat =
          g.direct3D->GetAdapterModeCount(adapter, D3DFMT_R5G6B5) != 0 ? D3DFMT_R5G6B5 : D3DFMT_X1R5G5B5;
    } else if (bits == 32) {
      params.BackBufferFormat = D3DFMT_X8R8G8B8;
    } else {
      Log_AddUTF16(L"非対応のバックバッファービット深度が指定されました\n");
      return -1;
    }
    params.BackBufferWidth = static_cast<UINT>(width);
    params.BackBufferHeight = static_cast<UINT>(height);
    params.BackBufferCount = 1;
    params.Windowed = FALSE;
    params.SwapEffect = D3DSWAPEFFECT_DISCARD;
    params.FullScreen_RefreshRateInHz = static_cast<UINT>(rate);
    // Repeats the presentation parameters for CreateDeviceEx, which wants this structure in full
    // screen and a null pointer for a windowed device. Size must be filled in, or the call is
    // rejected.
    mode.Size = sizeof(mode);
    mode.Width = params.BackBufferWidth;
    mode.Height = params.BackBufferHeight;
    mode.RefreshRate = params.FullScreen_RefreshRateInHz;
    mode.Format = params.BackBufferFormat;
    mode.ScanLineOrdering = D3DSCANLINEORDERING_PROGRESSIVE;
    Log_FormatUTF16(L"画面解像度を %u x %u  リフレッシュレートを %dHz に変更します", params.BackBufferWidth,
                    params.BackBufferHeight, rate);
    Window_SetAeroEnabled(0);
    if (WinAPI_Table().DwmEnableCompositionFunc) Log_AddUTF16(L"Desktop Window Manager を無効にしました\n");
  } else {
    // A windowed device takes the desktop's format, so no colour conversion is needed when
    // presenting.
    D3DDISPLAYMODE display{};
    g.direct3D->GetAdapterDisplayMode(0, &display);
    params.BackBufferFormat = display.Format;
    int width = 0, height = 0;
    if (Window_GetWindowModeFlag()) {
      GetMainScreenSizeSetting(&width, &height);
    } else {
      Graphics_Screen_SelectFullScreenMode(&width, &height);
    }
    params.BackBufferWidth = static_cast<UINT>(width);
    params.BackBufferHeight = static_cast<UINT>(height);
    params.BackBufferCount = 1;
    params.Windowed = TRUE;
    params.SwapEffect = D3DSWAPEFFECT_COPY;
    // The colour depth setting follows the desktop, whatever was asked for, and
    // Graphics_D3D9_SelectFormats is later given that value. Formats not listed leave the setting
    // alone.
    switch (display.Format) {
      case D3DFMT_X8R8G8B8:
        Graphics_SetScreenColorBitDepth(32);
        break;
      case D3DFMT_R5G6B5:
      case D3DFMT_X1R5G5B5:
      case D3DFMT_A1R5G5B5:
        Graphics_SetScreenColorBitDepth(16);
        break;
      default:
        break;
    }
    Window_SetAeroEnabled(1);
  }
  params.MultiSampleType = D3DMULTISAMPLE_NONE;
  params.MultiSampleQuality = 0;
  params.hDeviceWindow = Window_GetOutputWindowHandle();
  // No depth buffer is made together with the device.
  params.EnableAutoDepthStencil = FALSE;
  params.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
  params.PresentationInterval = IsVSyncWaitEnabled() ? D3DPRESENT_INTERVAL_ONE : D3DPRESENT_INTERVAL_IMMEDIATE;

  D3DCAPS9 adapterCaps{};
  // The adapter is asked before there is a device, because its shader versions decide which vertex
  // processing to request.
  IDirect3D9_GetDeviceCaps(adapter, D3DDEVTYPE_HAL, &adapterCaps);
  g.mixedProcessing = AtLeast(adapterCaps.VertexShaderVersion, 0x200) && AtLeast(adapterCaps.PixelShaderVersion, 0x200);
  g.adapterVertexShaderVersion = adapterCaps.VertexShaderVersion;
  const HWND focus = Window_GetMainWindowHandle();
  const auto flagsFor = [](bool mixed) {
    return static_cast<DWORD>(mixed ? D3DCREATE_MIXED_VERTEXPROCESSING : D3DCREATE_SOFTWARE_VERTEXPROCESSING);
  };
  // Mixed processing first when the adapter offers it, then software.
  bool mixed = g.mixedProcessing != 0;
  // Tries the preferred processing and then software. Clearing mixedProcessing on the way keeps it
  // in step with the device that was really made, which the log lines rely on.
  const auto attempt = [&](auto create) {
    if (create(flagsFor(mixed))) return true;
    g.mixedProcessing = 0;
    mixed = false;
    return create(flagsFor(false));
  };
  if (g.direct3DEx) {
    Log_AddUTF16(L"IDirect3DDevice9Ex オブジェクトを取得します.... ");
    IDirect3DDevice9Ex* device = nullptr;
    const bool made = attempt([&](DWORD flags) {
      // Creation may write into the parameters, so each try gets its own copy and the second
      // starts from the values set above.
      D3DPRESENT_PARAMETERS copy = params;
      return g.direct3DEx->CreateDeviceEx(adapter, D3DDEVTYPE_HAL, focus, flags, &copy, modeChange ? &mode : nullptr,
                                          &device) == D3D_OK;
    });
    if (!made) {
      // Remembering the refusal makes the next Graphics_D3D9_CreateDirect3D skip the extended
      // interface, so a caller that starts over after -2 does not fail the same way again.
      g.extendedRefused = 1;
      Log_AddUTF16(L"Direct3DDevice9Ex の作成に失敗しました\n");
      return -2;
    }
    g.deviceEx = device;
    g.device = device;
    // Lets at most one frame wait in the queue, where the default would be more, so that input
    // shows on screen sooner.
    device->SetMaximumFrameLatency(1);
  } else {
    Log_AddUTF16(L"IDirect3DDevice9 オブジェクトを取得します.... ");
    const bool made = attempt([&](DWORD flags) {
      D3DPRESENT_PARAMETERS copy = params;
      return g.direct3D->CreateDevice(adapter, D3DDEVTYPE_HAL, focus, flags, &copy, &g.device) == D3D_OK;
    });
    if (!made) {
      g.device = nullptr;
      Log_AddUTF16(L"Direct3DDevice9 の作成に失敗しました\n");
      return -1;
    }
  }
  Log_AddUTF16(mixed ? L"ハードウエア頂点演算を使用します\n" : L"ソフトウエア頂点演算を使用します\n");

  // Stays black in full screen unless the resolution setting is 2; a window uses the background
  // colour. The components are stored red, green, blue, alpha and are cut to 8 bits each before
  // packing.
  D3DCOLOR clear = 0;
  if (Window_GetWindowModeFlag() || GetFullScreenResolutionModeSetting() == 2) {
    const int32_t* c = Graphics_DrawState.backgroundColor;
    clear = D3DCOLOR_ARGB(c[3] & 0xFF, c[0] & 0xFF, c[1] & 0xFF, c[2] & 0xFF);
  }
  IDirect3DDevice9_SetRenderState(D3DRS_ZENABLE, 1);
  for (int i = 0; i < 3; ++i) {
    IDirect3DDevice9_Clear(0, nullptr, D3DCLEAR_TARGET, clear, 1.0f, 0);
    g.device->Present(nullptr, nullptr, Window_GetOutputWindowHandle(), nullptr);
  }
  // After Present the back buffer's contents can be undefined with the discard effect, so it is
  // cleared once more before anything draws on it.
  IDirect3DDevice9_Clear(0, nullptr, D3DCLEAR_TARGET, clear, 1.0f, 0);
  g.device->GetSwapChain(0, &g.swapChain);
  return 0;
}

// Replaces the device and derives everything that depends on it. It needs the Direct3D object and
// returns 0, -1 on failure, or -2 as passed on from Graphics_D3D9_CreateDeviceObject. The steps
// after creation build on each other: the back buffer gives the display format, and that gives the
// texture formats.
int Graphics_D3D9_SetupDevice() {
  if (!g.direct3D) return -1;
  Graphics_D3D9_ReleaseDevice();
  int result = -1;
  // The first try uses the settings as they are, the second asks for 32-bit colour, the third for
  // 800 by 600 and the fourth for 1024 by 768. A changed setting is not put back when a try fails.
  for (int attempt = 0; attempt < 4 && result != 0; ++attempt) {
    if (attempt == 1) {
      Graphics_SetScreenColorBitDepth(32);
    } else if (attempt == 2) {
      Graphics_SetMainScreenSizeVars(800, 600);
    } else if (attempt == 3) {
      Graphics_SetMainScreenSizeVars(1024, 768);
    }
    result = Graphics_D3D9_CreateDeviceObject();
    // Other sizes are not tried here, because the next step is a new plain Direct3D object, which
    // is up to the caller.
    if (result == -2) return -2;
  }
  if (result != 0) return -1;
  DirectDraw7_CalibrateVSync();
  // The cache may still remember textures and other objects bound on the former device; the new
  // one has none of them bound.
  Graphics_D3D9_StateCache_ForgetBoundObjects();
  IDirect3DDevice9_GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &g.backBuffer);
  Log_AddUTF16(L"成功\n");

  if (FullScreenWithModeChange()) {
    MONITORINFOEXW info{};
    info.cbSize = sizeof(info);
    if (WinAPI_GetMonitorInfoW(IDirect3D9_GetAdapterMonitor(Adapter()), reinterpret_cast<MONITORINFO*>(&info))) {
      const GraphicsRect rect{info.rcMonitor.left, info.rcMonitor.top, info.rcMonitor.right, info.rcMonitor.bottom};
      Graphics_SetDisplayMonitorRect(&rect);
    }
  }
  D3DCAPS9 caps{};
  // Read from the device and not from the adapter, since the vertex shader values differ when
  // vertices are processed in software.
  IDirect3DDevice9_GetDeviceCaps(&caps);
  Graphics_D3D9_ApplyDeviceCaps(caps);
  // The material colour sources are sent anew, and the next draw prepares again.
  D3D9DeviceStateCache& cache = Graphics_D3D9_StateCache;
  cache.diffuseFromVertex = cache.specularFromVertex = 255;
  cache.stateChanged = 1;
  LogAdapter();

  // Zeroed first, so that without a back buffer the display format comes out as D3DFMT_UNKNOWN.
  D3DSURFACE_DESC desc{};
  if (g.backBuffer) IDirect3DSurface9_GetDesc(g.backBuffer, &desc);
  g.displayFormat = desc.Format;
  const wchar_t* name = DisplayFormatName(desc.Format);
  if (!name) {
    Log_FormatUTF16(L"バックバッファが対応していないフォーマット %d です", static_cast<int>(desc.Format));
    name = L"";
  }
  Log_FormatUTF16(L"画面のフォーマットは %s です", name);
  if (Graphics_D3D9_SelectFormats(g.displayFormat, GetScreenColorBitDepth()) != 0) return -1;
  LogVertexTextureFetch(g.displayFormat);
  LogCapabilities();
  DecideBackBufferRead();
  return 0;
}

// Fills the format table for one display format. Returns -1 as soon as a Required kind finds
// nothing, and the kinds after it then remain D3DFMT_UNKNOWN.
int Graphics_D3D9_SelectFormats(D3DFORMAT display, int screenColorBits) {
  std::fill(std::begin(table), std::end(table), D3DFMT_UNKNOWN);
  SelectDepthFormats(display);
  for (const KindRule& rule : kKindRules) {
    const DWORD usage = rule.kind >= kFirstRenderTargetKind && rule.kind <= kLastRenderTargetKind
                            ? static_cast<DWORD>(D3DUSAGE_RENDERTARGET)
                            : 0;
    // A copy, because the rules are constant and kind 35 may swap its first two entries.
    D3DFORMAT candidates[4];
    std::copy(std::begin(rule.candidates), std::end(rule.candidates), candidates);
    // R5G6B5 stays first on an R5G6B5 display. On any other, such as X1R5G5B5, the order becomes
    // X1R5G5B5, R5G6B5, X8R8G8B8.
    if (rule.kind == 35 && display != D3DFMT_R5G6B5) std::swap(candidates[0], candidates[1]);
    D3DFORMAT chosen = D3DFMT_UNKNOWN;
    for (D3DFORMAT candidate : candidates) {
      if (candidate != D3DFMT_UNKNOWN && TextureFormatPasses(display, usage, candidate)) {
        chosen = candidate;
        break;
      }
    }
    const auto nameOf = [&](D3DFORMAT format) { return format == rule.aliased ? rule.alias : NameOf(format); };
    const bool found = chosen != D3DFMT_UNKNOWN;
    switch (rule.style) {
      case Line::Named:
        if (!found) chosen = table[rule.fallbackKind];
        LogNamed(rule.line, NameOf(chosen));
        break;
      case Line::Required:
        if (!found) {
          Log_AddUTF16(rule.missingLine);
          return -1;
        }
        LogNamed(rule.line, NameOf(chosen));
        break;
      case Line::Optional:
        // Logged before the fallback is put in, so the line tells whether the compressed format
        // itself works. The joined string is a temporary that lives until the end of this
        // statement, long enough for the call.
        LogNamed(rule.line, found ? (std::wstring(NameOf(chosen)) + L" です").c_str() : L"使えません");
        if (!found) chosen = table[rule.fallbackKind];
        break;
      case Line::Zeroed:
        if (found) LogNamed(rule.line, nameOf(chosen));
        else Log_AddUTF16(rule.missingLine);
        break;
    }
    table[rule.kind] = chosen;
    // Kinds 6 to 11 are complete at this point, so the pairs 0 to 5 can be copied from them.
    if (rule.kind == 11) CopyScreenDepthKinds(screenColorBits);
    if (rule.kind == 16) table[17] = table[18] = table[9];
  }
  // Anything but 32 counts as 16 here. A 32-bit screen takes kinds 36 and 11, a 16-bit one kinds
  // 35 and 10.
  table[49] = screenColorBits == 32 ? table[36] : table[35];
  table[50] = screenColorBits == 32 ? table[11] : table[10];
  return 0;
}

// Two questions have to be answered with yes: whether the format can be a depth surface on this
// adapter, and whether it can be used together with the given render-target format. Returns 0 or
// -1.
int Graphics_D3D9_CheckDepthFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, D3DFORMAT targetFormat,
                                   D3DFORMAT depthFormat) {
  if (IDirect3D9_CheckDeviceFormat(adapter, type, adapterFormat, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE,
                                   depthFormat) != D3D_OK)
    return -1;
  return IDirect3D9_CheckDepthStencilMatch(adapter, type, adapterFormat, targetFormat, depthFormat) == D3D_OK ? 0 : -1;
}

// Lowers the sample count in place until both the colour format and a D16 depth buffer take it,
// then limits the quality to match. With failOnFirst set, the first count refused ends in -1.
// Quality is 0 whenever the result is no multisampling or a failure.
int Graphics_D3D9_FitMultiSampleParam(D3DFORMAT format, D3DMULTISAMPLE_TYPE* count, DWORD* quality,
                                      int failOnFirst) {
  const BOOL windowed = Window_GetWindowModeFlag() || GetFullScreenResolutionModeSetting() == 0;
  // Lowers the count until `format` takes it; the levels at that count.
  const auto fit = [&](D3DFORMAT tested, DWORD* levels) {
    while (*count != D3DMULTISAMPLE_NONE) {
      if (g.direct3D->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, tested, windowed, *count, levels) == D3D_OK)
        return 0;
      if (failOnFirst) return -1;
      *count = static_cast<D3DMULTISAMPLE_TYPE>(*count - 1);
    }
    return 0;
  };
  // The number of quality levels each format offers; valid qualities run from 0 to one less. With
  // 4 levels for colour, 2 for depth and a requested quality of 3, the result is min(3, 2 - 1) =
  // 1.
  DWORD colourLevels = 0, depthLevels = 0;
  if (!g.direct3D || fit(format, &colourLevels) != 0) {
    *quality = 0;
    return -1;
  }
  if (*count == D3DMULTISAMPLE_NONE) {
    *quality = 0;
    return 0;
  }
  // Starts from the count the colour format accepted, so the depth buffer can lower it further but
  // not raise it.
  if (fit(D3DFMT_D16, &depthLevels) != 0) {
    *quality = 0;
    return -1;
  }
  if (*count == D3DMULTISAMPLE_NONE) {
    *quality = 0;
    return 0;
  }
  // Levels of 0 would wrap below; they leave quality 0.
  const DWORD levels = std::min(colourLevels, depthLevels);
  *quality = levels == 0 ? 0 : std::min(*quality, levels - 1);
  return 0;
}

// Builds a lookup table as a volume texture: a colour's red, green and blue serve as coordinates,
// and the texel holds that colour at maximum brightness. An earlier table is released first.
// Returns -1 without a device or when a step fails, with nothing left behind.
int Graphics_D3D9_CreateMaxBrightnessVolume() {
  if (!g.device) return -1;
  ReleaseCom(g.maxBrightnessVolume);
  IDirect3DVolumeTexture9* source = nullptr;
  const auto fail = [&](const wchar_t* line) {
    if (line) Log_AddUTF16(line);
    ReleaseCom(source);
    ReleaseCom(g.maxBrightnessVolume);
    return -1;
  };
  // 128 steps along each axis, so one texel covers two input levels. At 4 bytes a texel, each of
  // the two volumes takes 8,388,608 bytes.
  constexpr UINT kSize = 128;
  // A default-pool volume like this cannot be locked, so the texels are written into a
  // system-memory copy and moved over with UpdateTexture, which requires exactly this pair of
  // pools.
  if (IDirect3DDevice9_CreateVolumeTexture(kSize, kSize, kSize, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT,
                                           &g.maxBrightnessVolume, nullptr) != D3D_OK)
    return fail(L"RGBカラーを輝度を最大にしたRGB値に変換するためのボリュームテクスチャの作成に失敗しました\n");
  if (IDirect3DDevice9_CreateVolumeTexture(kSize, kSize, kSize, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &source,
                                           nullptr) != D3D_OK)
    return fail(L"RGBカラーを輝度を最大にしたRGB値に変換するための転送元用ボリュームテクスチャの作成に失敗しました\n");
  D3DLOCKED_BOX box{};
  const D3DBOX whole{0, 0, kSize, kSize, 0, kSize};
  if (source->LockBox(0, &box, &whole, 0) != D3D_OK)
    return fail(L"RGBカラーを輝度を最大にしたRGB値に変換するための転送元用ボリュームテクスチャのロックに失敗しました\n");
  for (UINT z = 0; z < kSize; ++z) {
    for (UINT y = 0; y < kSize; ++y) {
      // The pitches are in bytes and may include padding, so each row's start is computed from
      // them and not carried over from the previous row.
      unsigned char* texel = static_cast<unsigned char*>(box.pBits) + z * box.SlicePitch + y * box.RowPitch;
      for (UINT x = 0; x < kSize; ++x, texel += 4) {
        unsigned char red = 255, green = 255, blue = 255;
        // Texels with all three coordinates below 8, meaning inputs under 16, keep the white set
        // above. Nearly black colours have hardly any hue to scale up, and black has none.
        if (x >= 8 || y >= 8 || z >= 8) {
          // Texel index times two gives the input level: x = 8 stands for red 16 and x = 127 for
          // red 254.
          Graphics_RGBToMaxBrightnessRGB(static_cast<int>(2 * x), static_cast<int>(2 * y), static_cast<int>(2 * z),
                                         &red, &green, &blue);
        }
        // X8R8G8B8 is a little-endian 32-bit value, so blue comes first in memory.
        texel[0] = blue;
        texel[1] = green;
        texel[2] = red;
        texel[3] = 255;
      }
    }
  }
  // The volume has to be unlocked before UpdateTexture can read from it.
  source->UnlockBox(0);
  if (IDirect3DDevice9_UpdateTexture(source, g.maxBrightnessVolume) != D3D_OK) return fail(nullptr);
  ReleaseCom(source);
  return 0;
}
