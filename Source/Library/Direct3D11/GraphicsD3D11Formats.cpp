/*
 * Picks a DXGI format for each numbered texture kind and fills in the device limits for the
 * current feature level. Setup first derives the limits and passes them on to the image and
 * draw-state globals, then runs format selection with a support query, logging each choice.
 * Selection walks a rule table in order, trying candidates and then a fallback, and leaves its
 * results in the global format tables. Small lookups by feature level and by format serve both the
 * log and other callers.
 */
#include "Direct3D11/GraphicsD3D11Formats.h"

#include <algorithm>
#include <iterator>
#include <string>

#include "Core/Log.h"
#include "Direct3D11/GraphicsD3D11Device.h"
#include "Direct3D11/GraphicsD3D11Wrappers.h"
#include "Graphics/GraphicsCreate.h"
#include "Graphics/GraphicsDrawState.h"
#include "Image/BaseImage.h"
#include "Image/ColorFormatTable.h"

// Indexed by texture kind. A kind that selection gives no format, such as 19 to 23, stays
// DXGI_FORMAT_UNKNOWN.
DXGI_FORMAT Graphics_D3D11_TextureFormatTable[D3D11TextureFormatKindCount];
// Index 0, 1 and 2 stand for 16, 24 and 32 bits of depth, matching kinds 51, 52 and 53 of the
// table above.
D3D11DepthFormats Graphics_D3D11_DepthFormats;
// Kept between setups: the old values are the starting point for the next ones, and they survive
// where a feature level is not in the table.
D3D11DeviceCaps Graphics_D3D11_Caps;

namespace {

// One list for both the enum value and its printed name, so the two cannot drift apart. A format
// has to be added here before the log can name it.
#define ZAZUZ_D3D11_NAMED_FORMATS(X)                                                                              \
  X(R8G8B8A8_UNORM) X(B8G8R8X8_UNORM) X(B8G8R8A8_UNORM) X(B5G6R5_UNORM) X(B5G5R5A1_UNORM) X(B4G4R4A4_UNORM)      \
  X(BC1_UNORM) X(BC2_UNORM) X(BC3_UNORM) X(BC7_UNORM) X(BC7_UNORM_SRGB) X(R16G16B16A16_UNORM)                   \
  X(R16G16B16A16_FLOAT) X(R32G32B32A32_FLOAT) X(R8_UNORM) X(R8G8_UNORM) X(R16_UNORM) X(R16G16_UNORM)            \
  X(R16_FLOAT) X(R16G16_FLOAT) X(R32_FLOAT) X(R32G32_FLOAT) X(D16_UNORM) X(D24_UNORM_S8_UINT) X(D32_FLOAT)

struct FormatName {
  DXGI_FORMAT format;
  const wchar_t* name;
};
// X(R8_UNORM) becomes the pair DXGI_FORMAT_R8_UNORM and L"DXGI_FORMAT_R8_UNORM".
constexpr FormatName kFormatNames[] = {
#define ZAZUZ_D3D11_FORMAT_NAME(f) {DXGI_FORMAT_##f, L"DXGI_FORMAT_" #f},
    ZAZUZ_D3D11_NAMED_FORMATS(ZAZUZ_D3D11_FORMAT_NAME)
#undef ZAZUZ_D3D11_FORMAT_NAME
};

enum class Line {
  Named,     // the line names the choice, also a fallback
  Optional,  // " <name> です" or "使えません"; the fallback is used silently
  Required,  // the line names the choice; without one the second line and 0
};

struct KindRule {
  int kind;
  // In order of preference. Unused slots are zero, which is DXGI_FORMAT_UNKNOWN, and selection
  // skips them.
  DXGI_FORMAT candidates[4];
  // Has to name a kind whose table entry is already filled when this rule runs, so it must stand
  // on an earlier row.
  int fallbackKind;  // -1: fallbackFormat
  DXGI_FORMAT fallbackFormat;
  Line style;
  const wchar_t* line;
  // Must be set for Line::Required rules, which log it when no candidate is supported; the other
  // styles never read it.
  const wchar_t* missingLine;
};

#define F(name) DXGI_FORMAT_##name
constexpr DXGI_FORMAT kNone = DXGI_FORMAT_UNKNOWN;
// The order of rows matters, because kinds 7 and 12 to 18 fall back to the finished entries of
// kinds 6, 9 or 10. Kinds 24 to 48 have no fallback and stay unknown if no candidate fits. Their
// candidates may be wider or narrower than the kind asks for: kind 27 wants one 8-bit channel but
// accepts two or four, and kind 26 accepts 16-bit floats in place of 32-bit ones.
const KindRule kKindRules[] = {
    {6, {F(B5G6R5_UNORM), F(B5G5R5A1_UNORM)}, -1, F(R8G8B8A8_UNORM), Line::Named, L"16bit カラーフォーマットは %s です", nullptr},
    {7, {F(B8G8R8X8_UNORM)}, 6, kNone, Line::Named, L"32bit カラーフォーマットは %s です", nullptr},
    {8, {F(B4G4R4A4_UNORM)}, -1, F(R8G8B8A8_UNORM), Line::Named, L"アルファ付き 16bit カラーフォーマットは %s です", nullptr},
    {9, {}, -1, F(R8G8B8A8_UNORM), Line::Named, L"アルファ付き 32bit カラーフォーマットは %s です", nullptr},
    {10, {F(B5G5R5A1_UNORM)}, -1, F(R8G8B8A8_UNORM), Line::Named, L"アルファテスト用 16bit カラーフォーマットは %s です", nullptr},
    {11, {}, -1, F(R8G8B8A8_UNORM), Line::Named, L"アルファテスト用 32bit カラーフォーマットは %s です", nullptr},
    {12, {F(BC1_UNORM)}, 10, kNone, Line::Optional, L"ＤＸＴ１テクスチャフォーマットは%s", nullptr},
    {13, {}, 9, kNone, Line::Named, L"ＤＸＴ２テクスチャフォーマットは使えません", nullptr},
    {14, {F(BC2_UNORM)}, 9, kNone, Line::Optional, L"ＤＸＴ３テクスチャフォーマットは%s", nullptr},
    {15, {}, 9, kNone, Line::Named, L"ＤＸＴ４テクスチャフォーマットは使えません", nullptr},
    {16, {F(BC3_UNORM)}, 9, kNone, Line::Optional, L"ＤＸＴ５テクスチャフォーマットは%s", nullptr},
    {17, {F(BC7_UNORM)}, 9, kNone, Line::Optional, L"BC7_UNORM テクスチャフォーマットは%s", nullptr},
    {18, {F(BC7_UNORM_SRGB)}, 9, kNone, Line::Optional, L"BC7_UNORM_SRGB テクスチャフォーマットは%s", nullptr},
    {24, {F(R16G16B16A16_UNORM)}, -1, kNone, Line::Required, L"ABGR 整数 16 ビット型カラーフォーマットは %s です",
     L"使用できる ABGR 整数 16 ビット型カラーフォーマットがありませんでした"},
    {25, {F(R16G16B16A16_FLOAT)}, -1, kNone, Line::Required, L"ABGR 浮動小数点 16 ビット型カラーフォーマットは %s です",
     L"使用できるABGR 浮動小数点 16 ビット型カラーフォーマットがありませんでした"},
    {26, {F(R32G32B32A32_FLOAT), F(R16G16B16A16_FLOAT)}, -1, kNone, Line::Required,
     L"ABGR 浮動小数点 32 ビット型カラーフォーマットは %s です", L"使用できるABGR 浮動小数点 32 ビット型カラーフォーマットがありませんでした"},
    {27, {F(R8_UNORM), F(R8G8_UNORM), F(R8G8B8A8_UNORM)}, -1, kNone, Line::Required,
     L"１チャンネル整数 8 ビット型カラーフォーマットは %s です", L"使用できる１チャンネル整数 8 ビット型カラーフォーマットがありませんでした"},
    {28, {F(R16_UNORM), F(R16G16_UNORM), F(R16G16B16A16_UNORM)}, -1, kNone, Line::Required,
     L"１チャンネル整数 16 ビット型カラーフォーマットは %s です", L"使用できる１チャンネル整数 16 ビット型カラーフォーマットがありませんでした"},
    {29, {F(R16_FLOAT), F(R16G16_FLOAT), F(R16G16B16A16_FLOAT), F(R32G32B32A32_FLOAT)}, -1, kNone, Line::Required,
     L"１チャンネル浮動小数点 16 ビット型カラーフォーマットは %s です",
     L"使用できる１チャンネル浮動小数点 16 ビット型カラーフォーマットがありませんでした"},
    {30, {F(R32_FLOAT), F(R32G32_FLOAT), F(R32G32B32A32_FLOAT), F(R16G16B16A16_FLOAT)}, -1, kNone, Line::Required,
     L"１チャンネル浮動小数点 32 ビット型カラーフォーマットは %s です",
     L"使用できる１チャンネル浮動小数点 32 ビット型カラーフォーマットがありませんでした"},
    {31, {F(R8G8_UNORM), F(R8G8B8A8_UNORM)}, -1, kNone, Line::Required, L"２チャンネル整数 8 ビット型カラーフォーマットは %s です",
     L"使用できる２チャンネル整数 8 ビット型カラーフォーマットがありませんでした"},
    {32, {F(R16G16_UNORM), F(R16G16B16A16_UNORM)}, -1, kNone, Line::Required,
     L"２チャンネル整数 16 ビット型カラーフォーマットは %s です", L"使用できる２チャンネル整数 16 ビット型カラーフォーマットがありませんでした"},
    {33, {F(R16G16_FLOAT), F(R16G16B16A16_FLOAT), F(R32G32B32A32_FLOAT)}, -1, kNone, Line::Required,
     L"２チャンネル浮動小数点 16 ビット型カラーフォーマットは %s です",
     L"使用できる２チャンネル浮動小数点 16 ビット型カラーフォーマットがありませんでした"},
    {34, {F(R32G32_FLOAT), F(R32G32B32A32_FLOAT), F(R16G16B16A16_FLOAT)}, -1, kNone, Line::Required,
     L"２チャンネル浮動小数点 32 ビット型カラーフォーマットは %s です",
     L"使用できる２チャンネル浮動小数点 32 ビット型カラーフォーマットがありませんでした"},
    {35, {F(B5G6R5_UNORM), F(B8G8R8X8_UNORM), F(R8G8B8A8_UNORM)}, -1, kNone, Line::Required,
     L"描画用 16bit カラーフォーマットは %s です", L"使用できる 16bit 描画可能カラーフォーマットが見つかりませんでした"},
    {36, {F(B8G8R8X8_UNORM), F(R8G8B8A8_UNORM)}, -1, kNone, Line::Required, L"描画用 32bit カラーフォーマットは %s です",
     L"使用できる 32bit 描画可能カラーフォーマットが見つかりませんでした"},
    {37, {F(R8G8B8A8_UNORM)}, -1, kNone, Line::Required, L"描画用アルファ付き 32bit カラーフォーマットは %s です",
     L"使用できるアルファ付き 32bit 描画可能カラーフォーマットが見つかりませんでした"},
    {38, {F(R16G16B16A16_UNORM)}, -1, kNone, Line::Required, L"描画用 ABGR 整数 16 ビット型カラーフォーマットは %s です",
     L"使用できる描画用 ABGR 整数 16 ビット型カラーフォーマットがありませんでした"},
    {39, {F(R16G16B16A16_FLOAT)}, -1, kNone, Line::Required, L"描画用 ABGR 浮動小数点 16 ビット型カラーフォーマットは %s です",
     L"使用できる描画用 ABGR 浮動小数点 16 ビット型カラーフォーマットがありませんでした"},
    {40, {F(R32G32B32A32_FLOAT), F(R16G16B16A16_FLOAT)}, -1, kNone, Line::Required,
     L"描画用 ABGR 浮動小数点 32 ビット型カラーフォーマットは %s です",
     L"使用できる描画用 ABGR 浮動小数点 32 ビット型カラーフォーマットがありませんでした"},
    {41, {F(R8_UNORM), F(R8G8_UNORM), F(R8G8B8A8_UNORM)}, -1, kNone, Line::Required,
     L"描画用１チャンネル整数 8 ビット型カラーフォーマットは %s です",
     L"使用できる描画用１チャンネル整数 8 ビット型カラーフォーマットがありませんでした"},
    {42, {F(R16_UNORM), F(R16G16_UNORM), F(R16G16B16A16_UNORM)}, -1, kNone, Line::Required,
     L"描画用１チャンネル整数 16 ビット型カラーフォーマットは %s です",
     L"使用できる描画用１チャンネル整数 16 ビット型カラーフォーマットがありませんでした"},
    {43, {F(R16_FLOAT), F(R16G16_FLOAT), F(R16G16B16A16_FLOAT), F(R32G32B32A32_FLOAT)}, -1, kNone, Line::Required,
     L"描画用１チャンネル浮動小数点 16 ビット型カラーフォーマットは %s です",
     L"使用できる描画用１チャンネル浮動小数点 16 ビット型カラーフォーマットがありませんでした"},
    {44, {F(R32_FLOAT), F(R32G32_FLOAT), F(R32G32B32A32_FLOAT), F(R16G16B16A16_FLOAT)}, -1, kNone, Line::Required,
     L"描画用１チャンネル浮動小数点 32 ビット型カラーフォーマットは %s です",
     L"使用できる描画用１チャンネル浮動小数点 32 ビット型カラーフォーマットがありませんでした"},
    {45, {F(R8G8_UNORM), F(R8G8B8A8_UNORM)}, -1, kNone, Line::Required,
     L"描画用２チャンネル整数 8 ビット型カラーフォーマットは %s です",
     L"使用できる描画用２チャンネル整数 8 ビット型カラーフォーマットがありませんでした"},
    {46, {F(R16G16_UNORM), F(R16G16B16A16_UNORM)}, -1, kNone, Line::Required,
     L"描画用２チャンネル整数 16 ビット型カラーフォーマットは %s です",
     L"使用できる描画用２チャンネル整数 16 ビット型カラーフォーマットがありませんでした"},
    {47, {F(R16G16_FLOAT), F(R16G16B16A16_FLOAT), F(R32G32B32A32_FLOAT)}, -1, kNone, Line::Required,
     L"描画用２チャンネル浮動小数点 16 ビット型カラーフォーマットは %s です",
     L"使用できる描画用２チャンネル浮動小数点 16 ビット型カラーフォーマットがありませんでした"},
    {48, {F(R32G32_FLOAT), F(R32G32B32A32_FLOAT), F(R16G16B16A16_FLOAT)}, -1, kNone, Line::Required,
     L"描画用２チャンネル浮動小数点 32 ビット型カラーフォーマットは %s です",
     L"使用できる描画用２チャンネル浮動小数点 32 ビット型カラーフォーマットがありませんでした"},
};

// From this kind on, a format must be usable as a render target as well as a 2D texture. Inserting
// or renumbering kinds has to keep that split.
constexpr int kFirstDrawTargetKind = 35;

// All the needed bits must be present, not just one of them. Any result other than S_OK counts as
// unsupported.
bool Supports(D3D11FormatSupportQuery query, DXGI_FORMAT format, UINT needed) {
  UINT support = 0;
  return query(format, &support) == S_OK && (support & needed) == needed;
}

// The level's column of the capability table; 0 for a level outside it.
struct LevelCaps {
  D3D_FEATURE_LEVEL level;
  const wchar_t* name;
  // A powerOfTwoOnly of -1 means the level gives no plain answer, and setup then leaves the image
  // code's setting as it was.
  int32_t maxTexture, renderTargets, maxPrimitives, bgra, powerOfTwoOnly;
  // Never 0 in the table, as 0 is what the lookup returns for an unknown level.
  int32_t shaderModel;
};
constexpr LevelCaps kLevels[] = {
    {D3D_FEATURE_LEVEL_9_1, L"D3D_FEATURE_LEVEL_9_1", 2048, 1, 65535, 0, -1, 200},
    {D3D_FEATURE_LEVEL_9_2, L"D3D_FEATURE_LEVEL_9_2", 2048, 1, 1048575, 0, -1, 200},
    {D3D_FEATURE_LEVEL_9_3, L"D3D_FEATURE_LEVEL_9_3", 4096, 4, 1048575, 0, -1, 200},
    {D3D_FEATURE_LEVEL_10_0, L"D3D_FEATURE_LEVEL_10_0", 8192, 8, 2147483647, 1, 0, 400},
    {D3D_FEATURE_LEVEL_10_1, L"D3D_FEATURE_LEVEL_10_1", 8192, 8, 2147483647, 1, 0, 400},
    {D3D_FEATURE_LEVEL_11_0, L"D3D_FEATURE_LEVEL_11_0", 16384, 8, 2147483647, 1, 0, 500},
    {D3D_FEATURE_LEVEL_11_1, L"D3D_FEATURE_LEVEL_11_1", 16384, 8, 2147483647, 1, 0, 500},
};

// Matches the level exactly and never rounds to a neighbour, so a level missing from the table
// gives null. Each caller handles that case itself.
const LevelCaps* FindLevel(D3D_FEATURE_LEVEL level) {
  for (const LevelCaps& caps : kLevels) {
    if (caps.level == level) return &caps;
  }
  return nullptr;
}

// Never returns null, because the result goes to a %s in the log lines.
const wchar_t* NameOf(DXGI_FORMAT format) {
  const wchar_t* name = Graphics_D3D11_FormatName(format);
  return name ? name : L"DXGI_FORMAT_UNKNOWN";
}

// The argument is passed even to lines without a %s, such as those of kinds 13 and 15, where it
// goes unused.
void LogLine(const wchar_t* format, const wchar_t* argument) { Log_FormatUTF16(format, argument); }

}  // namespace

// Starts from the previous caps and overwrites the level's columns. For an unknown level the
// texture sizes, primitive count and vertex colour setting therefore carry over, while the fixed
// values at the end are set in both cases.
D3D11DeviceCaps Graphics_D3D11_CapsForFeatureLevel(D3D_FEATURE_LEVEL level, const D3D11DeviceCaps& previous) {
  D3D11DeviceCaps caps = previous;
  if (const LevelCaps* column = FindLevel(level)) {
    caps.maxTextureWidth = caps.maxTextureHeight = column->maxTexture;
    caps.renderTargetCount = column->renderTargets;
    caps.maxPrimitiveCount = column->maxPrimitives;
    caps.bgraVertexColor = column->bgra;
    caps.powerOfTwoOnly = column->powerOfTwoOnly;
  } else {
    // Unknown level: -1 makes setup keep the current power-of-two rule.
    caps.powerOfTwoOnly = -1;
  }
  // Only matters for a count carried over from the previous caps, since the table itself never
  // exceeds 8.
  caps.renderTargetCount = std::min(caps.renderTargetCount, 8);
  caps.nonPowerOfTwoConditional = 1;
  caps.separateAlphaBlend = caps.blendOperation = 1;
  caps.squareOnly = 0;
  caps.maxVertexIndex = 65535;
  return caps;
}

// Null for a level outside the table; setup logs an empty string in that case.
const wchar_t* Graphics_D3D11_FeatureLevelName(D3D_FEATURE_LEVEL level) {
  const LevelCaps* column = FindLevel(level);
  return column ? column->name : nullptr;
}

int Graphics_D3D11_ShaderModelOfFeatureLevel(D3D_FEATURE_LEVEL level) {
  const LevelCaps* column = FindLevel(level);
  return column ? column->shaderModel : 0;
}

// Gives 0 both without a device and for a level outside the table, so callers cannot tell the two
// apart.
int Graphics_D3D11_GetShaderModelVersion() {
  return Graphics_D3D11_Objects.device ? Graphics_D3D11_ShaderModelOfFeatureLevel(Graphics_D3D11_Objects.featureLevel)
                                       : 0;
}

// Null for a format outside the named list, which includes the typeless ones that selection stores
// for depth textures.
const wchar_t* Graphics_D3D11_FormatName(DXGI_FORMAT format) {
  for (const FormatName& entry : kFormatNames) {
    if (entry.format == format) return entry.name;
  }
  return nullptr;
}

// Rebuilds both format tables from scratch. The support test comes in as a function, so the choice
// depends only on its answers and on the screen's colour depth. Missing formats are logged but not
// reported to the caller, who has to look for DXGI_FORMAT_UNKNOWN in the table.
void Graphics_D3D11_SelectFormats(D3D11FormatSupportQuery query, int screenColorBits) {
  DXGI_FORMAT* table = Graphics_D3D11_TextureFormatTable;
  // Clears the results of an earlier run, so that kinds without a rule do not keep a stale format.
  std::fill(table, table + D3D11TextureFormatKindCount, DXGI_FORMAT_UNKNOWN);
  D3D11DepthFormats& depth = Graphics_D3D11_DepthFormats;

  // Depth: 16 bits always; 24 and 32 bits fall back to the depth below.
  table[51] = DXGI_FORMAT_D16_UNORM;
  depth.shaderView[0] = DXGI_FORMAT_R16_UNORM;
  depth.depthView[0] = DXGI_FORMAT_D16_UNORM;
  LogLine(L"16bit Zバッファフォーマットは %s です", NameOf(depth.depthView[0]));
  const bool has24 = Supports(query, DXGI_FORMAT_D24_UNORM_S8_UINT, D3D11_FORMAT_SUPPORT_DEPTH_STENCIL);
  // The texture is typeless because it is seen through two formats: D24_UNORM_S8_UINT as a depth
  // buffer and R24_UNORM_X8_TYPELESS in shaders. Texture, shader view and depth view must switch
  // to the fallback together, hence the same test in all three lines.
  table[52] = has24 ? DXGI_FORMAT_R24G8_TYPELESS : table[51];
  depth.shaderView[1] = has24 ? DXGI_FORMAT_R24_UNORM_X8_TYPELESS : depth.shaderView[0];
  depth.depthView[1] = has24 ? DXGI_FORMAT_D24_UNORM_S8_UINT : depth.depthView[0];
  LogLine(L"24bit Zバッファフォーマットは %s です", NameOf(depth.depthView[1]));
  const bool has32 = Supports(query, DXGI_FORMAT_D32_FLOAT, D3D11_FORMAT_SUPPORT_DEPTH_STENCIL);
  // Falls back to whatever the 24-bit step chose. Without D32 support but with D24, kind 53
  // becomes R24G8_TYPELESS; without either it ends up as D16_UNORM.
  table[53] = has32 ? DXGI_FORMAT_R32_TYPELESS : table[52];
  depth.shaderView[2] = has32 ? DXGI_FORMAT_R32_FLOAT : depth.shaderView[1];
  depth.depthView[2] = has32 ? DXGI_FORMAT_D32_FLOAT : depth.depthView[1];
  LogLine(L"32bit Zバッファフォーマットは %s です", NameOf(depth.depthView[2]));

  // Kinds 0 to 5 are set without asking the query. The rules below start at kind 6.
  std::fill(table, table + 6, DXGI_FORMAT_R8G8B8A8_UNORM);
  for (const KindRule& rule : kKindRules) {
    const UINT needed = rule.kind >= kFirstDrawTargetKind
                            ? D3D11_FORMAT_SUPPORT_TEXTURE2D | D3D11_FORMAT_SUPPORT_RENDER_TARGET
                            : D3D11_FORMAT_SUPPORT_TEXTURE2D;
    DXGI_FORMAT chosen = DXGI_FORMAT_UNKNOWN;
    // The first supported candidate wins. Kinds 9, 11, 13 and 15 list none and go straight to
    // their fallback.
    for (DXGI_FORMAT candidate : rule.candidates) {
      if (candidate != DXGI_FORMAT_UNKNOWN && Supports(query, candidate, needed)) {
        chosen = candidate;
        break;
      }
    }
    const bool found = chosen != DXGI_FORMAT_UNKNOWN;
    // Reads an entry stored earlier in this loop. If BC1 is unsupported, kind 12 takes table[10],
    // which is B5G5R5A1_UNORM or, where that is missing too, R8G8B8A8_UNORM.
    if (!found) chosen = rule.fallbackKind >= 0 ? table[rule.fallbackKind] : rule.fallbackFormat;
    table[rule.kind] = chosen;
    switch (rule.style) {
      case Line::Named:
        // Logs the final choice, so a fallback shows up here under its own name.
        LogLine(rule.line, NameOf(chosen));
        break;
      case Line::Optional:
        // The temporary string lives until the end of this full expression, so its c_str() is
        // still valid during the call. A fallback is logged only as the format being unusable; its
        // name does not appear.
        LogLine(rule.line, found ? (L" " + std::wstring(NameOf(chosen)) + L" です").c_str() : L"使えません");
        break;
      case Line::Required:
        // Without a match the entry stays DXGI_FORMAT_UNKNOWN, and selection goes on with the next
        // kind.
        if (found) LogLine(rule.line, NameOf(chosen));
        else Log_FormatUTF16(rule.missingLine);
        break;
    }
  }
  // Has to follow the loop, as it copies the draw target kinds 35 and 36. Any colour depth other
  // than 32 gets the 16-bit target.
  table[49] = screenColorBits == 32 ? table[36] : table[35];
  // Set without a support query.
  table[50] = DXGI_FORMAT_R8_UNORM;
}

// Needs the device to exist and its feature level and chosen adapter to be filled in already;
// returns -1 without a device and changes nothing. Can be called again for a new device, in which
// case the earlier caps act as defaults.
int Graphics_D3D11_SetupCapsAndFormats(int screenColorBits) {
  const D3D11DeviceObjects& objects = Graphics_D3D11_Objects;
  if (!objects.device) return -1;
  D3D11DeviceCaps& caps = Graphics_D3D11_Caps;
  // Passing caps as its own previous value is fine, because the function works on a copy and
  // returns it.
  caps = Graphics_D3D11_CapsForFeatureLevel(objects.featureLevel, caps);
  GraphicsTextureCaps& textureCaps = Graphics_Image_TextureCaps;
  // One limit serves both directions, so the smaller of width and height counts.
  textureCaps.maxTextureSize = std::min(caps.maxTextureWidth, caps.maxTextureHeight);
  // Levels 9_1 to 9_3 and unknown levels carry -1 and leave the current requirement alone; from
  // 10_0 on the value is 0 and clears it.
  if (caps.powerOfTwoOnly >= 0) textureCaps.powerOfTwoRequired = caps.powerOfTwoOnly;
  textureCaps.nonPowerOfTwoConditional = caps.nonPowerOfTwoConditional;
  textureCaps.squareRequired = caps.squareOnly;
  // Every level blends with operations and takes positions on pixel centres.
  Graphics_DrawState.blendOperationsAvailable = 1;
  Graphics_DrawState.deviceCapsFlag = 1;

  const D3D11AdapterInfo& adapters = Graphics_D3D11_AdapterInfo;
  const int chosen = objects.chosenAdapter;
  // An adapter index outside the list, such as a negative one, logs an empty name instead of
  // reading past the array.
  Log_FormatUTF16(L"Graphics Device:%s",
                  chosen >= 0 && chosen < adapters.count ? adapters.adapters[chosen].description.Description : L"");
  LogLine(L"画面のフォーマットは %s です", NameOf(DXGI_FORMAT_R8G8B8A8_UNORM));
  Graphics_D3D11_SelectFormats(ID3D11Device_CheckFormatSupport, screenColorBits);
  const wchar_t* level = Graphics_D3D11_FeatureLevelName(objects.featureLevel);
  LogLine(L"使用する機能レベル:%s", level ? level : L"");
  Log_FormatUTF16(L"同時にレンダリングできるバッファの数:%d", caps.renderTargetCount);
  Log_FormatUTF16(L"最大テクスチャサイズ　幅:%d 高さ:%d", caps.maxTextureWidth, caps.maxTextureHeight);
  // The result is dropped; as the first use in a process, the call builds the colour format table
  // now rather than at a later lookup.
  Graphics_D3D11_GetFormatColorFormat(DXGI_FORMAT_R8G8B8A8_UNORM);
  return 0;
}

// Looks up the pixel layout of a format. Rows come in two shapes: packed formats give a bit count
// and the red, green, blue and alpha masks, the others leave those at 0 and give the channel
// count, bits per channel and a float flag. R16G16_FLOAT is thus 2, 16, 1, while B5G6R5_UNORM is
// 16 bits with red in 0xF800. Block-compressed and depth formats have no row.
const ColorFormat* Graphics_D3D11_GetFormatColorFormat(DXGI_FORMAT format) {
  static constexpr ColorFormatTableEntry<DXGI_FORMAT> kEntries[] = {
      {F(B5G6R5_UNORM), 16, 0xF800, 0x07E0, 0x001F, 0, 0, 0, 0},
      {F(B5G5R5A1_UNORM), 16, 0x7C00, 0x03E0, 0x001F, 0x8000, 0, 0, 0},
      {F(B4G4R4A4_UNORM), 16, 0x0F00, 0x00F0, 0x000F, 0xF000, 0, 0, 0},
      {F(R8G8B8A8_UNORM), 32, 0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000, 0, 0, 0},
      {F(B8G8R8X8_UNORM), 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0, 0, 0, 0},
      {F(B8G8R8A8_UNORM), 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000, 0, 0, 0},
      {F(R16G16B16A16_UNORM), 0, 0, 0, 0, 0, 4, 16, 0},
      {F(R16G16B16A16_FLOAT), 0, 0, 0, 0, 0, 4, 16, 1},
      {F(R32G32B32A32_FLOAT), 0, 0, 0, 0, 0, 4, 32, 1},
      {F(R8_UNORM), 0, 0, 0, 0, 0, 1, 8, 0},
      {F(R16_UNORM), 0, 0, 0, 0, 0, 1, 16, 0},
      {F(R16_FLOAT), 0, 0, 0, 0, 0, 1, 16, 1},
      {F(R32_FLOAT), 0, 0, 0, 0, 0, 1, 32, 1},
      {F(R8G8_UNORM), 0, 0, 0, 0, 0, 2, 8, 0},
      {F(R16G16_UNORM), 0, 0, 0, 0, 0, 2, 16, 0},
      {F(R16G16_FLOAT), 0, 0, 0, 0, 0, 2, 16, 1},
      {F(R32G32_FLOAT), 0, 0, 0, 0, 0, 2, 32, 1},
  };
  // Built on the first call and kept for the process.
  static const ColorFormatTable kTable(kEntries);
  return kTable.Find(format);
}
#undef F
