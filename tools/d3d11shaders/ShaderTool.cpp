// Compiles the back end's built-in shaders with the platform's compiler and
// writes the packs: for each pack a block of N little-endian 16-bit sizes
// followed by the N shader containers (size 0: no shader). Every container
// is cut to its signature and code chunks, the alpha-test write of the pixel
// shaders becomes a discard, and the checksum is computed anew and checked.
//   ShaderTool SOURCE.hlsl OUT_DIR FILTER.hlsl...
// writes OUT_DIR/base.pack, filter.pack (the RGBA mixes from the source
// alone), normal3d.pack and model.pack (from Lighting.hlsl with Normal3D.hlsl
// and Model.hlsl beside SOURCE), and
// the image filters' shaders as OUT_DIR/archive/NAME.pso; the filter files
// are compiled as one source.
#include <windows.h>
#include <d3dcompiler.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Direct3D11/GraphicsD3D11Dxbc.h"
#include "Direct3D11/GraphicsD3D11Normal3DPack.h"
#include "Direct3D11/ModelD3D11Pack.h"
#include "Graphics/LightCombinations.h"
#include "shaderpacks/PackFiles.h"

namespace {

using Bytes = ShaderBytes;

struct Entry {
  std::string entryPoint;
  std::string profile;
  std::vector<std::pair<std::string, std::string>> defines;
};

// The base pack in its order: vertex shaders by vertex kind, the untextured
// and textured 2D pixel shaders by their table index, the masks, the copies.
std::vector<Entry> BasePackEntries() {
  std::vector<Entry> entries;
  const auto n = [](int value) { return std::to_string(value); };
  for (int kind = 0; kind < 7; ++kind) entries.push_back({"VertexMain", "vs_4_0", {{"VS_KIND", n(kind)}}});
  for (int kind = 0; kind < 7; ++kind) {
    for (int general = 0; general < 2; ++general) {
      entries.push_back({"PixelNoTexture", "ps_4_0", {{"KIND", n(kind)}, {"GENERAL", n(general)}}});
    }
  }
  for (int group = 0; group < 4; ++group) {
    for (int kind = 0; kind < 7; ++kind) {
      for (int itc = 0; itc < 2; ++itc) {
        for (int ita = 0; ita < 2; ++ita) {
          for (int general = 0; general < 2; ++general) {
            entries.push_back({"PixelTextured", "ps_4_0",
                               {{"GROUP", n(group)},
                                {"KIND", n(kind)},
                                {"ITC", n(itc)},
                                {"ITA", n(ita)},
                                {"GENERAL", n(general)}}});
          }
        }
      }
    }
  }
  for (int reverse = 0; reverse < 2; ++reverse) {
    entries.push_back({"PixelMask", "ps_4_0", {{"MASK_REVERSE", n(reverse)}, {"MASK_SCREEN", "1"}}});
  }
  for (int reverse = 0; reverse < 2; ++reverse) {
    for (int channel = 0; channel < 4; ++channel) {
      entries.push_back({"PixelMask", "ps_4_0", {{"MASK_REVERSE", n(reverse)}, {"MASK_CHANNEL", n(channel)}}});
    }
  }
  entries.push_back({"VertexCopy", "vs_4_0", {}});
  entries.push_back({"VertexCopy8", "vs_4_0", {}});
  entries.push_back({"PixelCopy", "ps_4_0", {}});
  return entries;
}

// The model pack: the unlit, outline, per-vertex and per-pixel vertex
// shaders of every skin, bump and fog kind (the per-vertex ones also give
// the model input layouts their signatures), and the unlit, per-vertex and
// per-pixel pixel shaders of plain materials with every second texture and
// of both toon kinds, with and without a normal map, and with and without
// shadow maps. A light combination takes the shader of its count of
// lights. Shadows are compared per pixel, so the lit shaders with shadow
// maps light the pixels (as a normal map does); without lights nothing is
// shadowed. Other entries stay empty: their variants fail as shaders that
// cannot be made.
std::vector<Entry> ModelPackEntries() {
  std::vector<Entry> entries(MV1_D3D11_ShaderGroupStart(ModelShader_GroupCount));
  const auto n = [](int value) { return std::to_string(value); };
  const auto entry = [&](int group, int index) -> Entry& { return entries[MV1_D3D11_ShaderGroupStart(group) + index]; };
  const auto at = [&](int group, std::initializer_list<std::pair<int, int>> digits) -> Entry& {
    return entry(group, MV1_D3D11_ShaderIndex(digits));
  };
  uint16_t numbers[64];
  uint8_t kinds[20][3], simplified[10][3];
  NumberLightCombinations<3, 4>(numbers, kinds);
  NumberLightCombinations<3, 3>(numbers, simplified);
  const auto count = [](const uint8_t (&lights)[3]) { return (lights[0] > 0) + (lights[1] > 0) + (lights[2] > 0); };
  const auto shadowed = [](Entry entry, int shadow) {
    if (shadow) entry.defines.push_back({"SHADOW", "1"});
    return entry;
  };
  // The per-vertex pixel shaders light the pixels themselves, the `lights`
  // of their combination, with a normal map or shadow maps (none: as without).
  const auto perVertexPixel = [&](Entry entry, int bump, int shadow, int lights) {
    if (bump && lights) entry.defines.push_back({"BUMP", "1"});
    if ((bump || shadow) && lights) entry.defines.push_back({"LIGHTS", n(lights)});
    return shadowed(entry, shadow && lights);
  };
  const auto perPixelPixel = [&](Entry entry, int bump, int shadow, int lights) {
    if (bump) entry.defines.push_back({"BUMP", "1"});
    entry.defines.push_back({"LIGHTS", n(lights)});
    return shadowed(entry, shadow);
  };
  for (int skin = 0; skin < 3; ++skin) {
    for (int bump = 0; bump < 2; ++bump) {
      for (int fog = 0; fog < 4; ++fog) {
        const Entry vertex = {"ModelVertex", "vs_4_0", {{"SKIN", n(skin)}, {"BUMP", n(bump)}, {"FOG", n(fog)}}};
        at(ModelShader_UnlitVertex, {{skin, 3}, {bump, 2}, {fog, 4}}) = vertex;
        Entry outline = vertex;
        outline.defines.push_back({"OUTLINE", "1"});
        at(ModelShader_OutlineVertex, {{skin, 3}, {bump, 2}, {fog, 4}}) = outline;
        Entry perPixel = vertex;
        perPixel.defines.push_back({"LIGHTING", "2"});
        for (int shadow = 0; shadow < 2; ++shadow) {
          at(ModelShader_PerPixelVertex, {{shadow, 2}, {skin, 3}, {bump, 2}, {fog, 4}}) = shadowed(perPixel, shadow);
          for (int combination = 0; combination < 20; ++combination) {
            const int lights = count(kinds[combination]);
            Entry lit = vertex;
            lit.defines.push_back({"LIGHTING", "1"});
            lit.defines.push_back({"LIGHTS", n(lights)});
            at(ModelShader_PerVertexVertex, {{shadow, 2}, {skin, 3}, {bump, 2}, {fog, 4}, {combination, 20}}) =
                shadow && lights ? shadowed(perPixel, 1) : lit;
          }
        }
      }
    }
  }
  for (int general = 0; general < 2; ++general) {
    const auto pixel = [&](std::vector<std::pair<std::string, std::string>> defines) {
      defines.push_back({"GENERAL", n(general)});
      return Entry{"ModelPixel", "ps_4_0", defines};
    };
    for (int multiply = 0; multiply < 2; ++multiply) {
      // The unlit toon shaders follow the plain ones: kind 1 from 10, kind 2 from 14.
      entry(ModelShader_UnlitPixel, 10 + multiply * 2 + general) = pixel({{"TOON", "1"}, {"RAMP_MULTIPLY", n(multiply)}});
      for (int add = 0; add < 2; ++add) {
        const Entry toon = pixel({{"TOON", "1"}, {"RAMP_MULTIPLY", n(multiply)}, {"RAMP_ADD", n(add)}});
        for (int shadow = 0; shadow < 2; ++shadow)
          for (int bump = 0; bump < 2; ++bump) {
            for (int combination = 0; combination < 10; ++combination)
              at(ModelShader_PerVertexToon1Pixel,
                 {{shadow, 2}, {multiply, 2}, {add, 2}, {bump, 2}, {combination, 10}, {general, 2}}) =
                  perVertexPixel(toon, bump, shadow, count(simplified[combination]));
            for (int lights = 1; lights <= 6; ++lights)
              at(ModelShader_PerPixelToon1Pixel,
                 {{shadow, 2}, {multiply, 2}, {add, 2}, {bump, 2}, {lights - 1, 6}, {general, 2}}) =
                  perPixelPixel(toon, bump, shadow, lights);
          }
      }
    }
    entry(ModelShader_UnlitPixel, 14 + general) = pixel({{"TOON", "2"}});
    for (int sphere = 0; sphere < 3; ++sphere) {
      const Entry toon = pixel({{"TOON", "2"}, {"SPHERE", n(sphere)}});
      for (int shadow = 0; shadow < 2; ++shadow) {
        for (int combination = 0; combination < 10; ++combination)
          at(ModelShader_PerVertexToon2Pixel, {{shadow, 2}, {sphere, 3}, {combination, 10}, {general, 2}}) =
              perVertexPixel(toon, 0, shadow, count(simplified[combination]));
        for (int lights = 1; lights <= 6; ++lights)
          at(ModelShader_PerPixelToon2Pixel, {{shadow, 2}, {sphere, 3}, {lights - 1, 6}, {general, 2}}) =
              perPixelPixel(toon, 0, shadow, lights);
      }
    }
    for (int second = 0; second < 5; ++second) {
      const Entry plain = pixel({{"SECOND", n(second)}});
      at(ModelShader_UnlitPixel, {{second, 5}, {general, 2}}) = plain;
      for (int shadow = 0; shadow < 2; ++shadow)
        for (int bump = 0; bump < 2; ++bump) {
          for (int combination = 0; combination < 10; ++combination)
            at(ModelShader_PerVertexPixel, {{shadow, 2}, {second, 5}, {bump, 2}, {combination, 10}, {general, 2}}) =
                perVertexPixel(plain, bump, shadow, count(simplified[combination]));
          for (int lights = 1; lights <= 6; ++lights)
            at(ModelShader_PerPixelPixel, {{shadow, 2}, {second, 5}, {bump, 2}, {lights - 1, 6}, {general, 2}}) =
                perPixelPixel(plain, bump, shadow, lights);
        }
    }
  }
  return entries;
}

// The normal 3D pack. A light combination takes the shader of its count of
// lights, as in the model pack. With shadow maps the per-vertex pair lights
// the pixels (shadows are compared per pixel); without lights nothing is
// shadowed. The second shadow-map vertex entry is drawn by nothing and
// stays empty.
std::vector<Entry> Normal3DPackEntries() {
  std::vector<Entry> entries(Graphics_D3D11_Normal3DGroupStart(Normal3DShader_GroupCount));
  const auto n = [](int value) { return std::to_string(value); };
  const auto at = [&](int group, std::initializer_list<std::pair<int, int>> digits) -> Entry& {
    return entries[Graphics_D3D11_Normal3DGroupStart(group) + MV1_D3D11_ShaderIndex(digits)];
  };
  uint16_t numbers[4096];
  uint8_t six[84][6], three[20][3], simplified[10][3];
  NumberLightCombinations<6, 4>(numbers, six);
  NumberLightCombinations<3, 4>(numbers, three);
  NumberLightCombinations<3, 3>(numbers, simplified);
  const auto count = [](const auto& lights) {
    int lit = 0;
    for (uint8_t type : lights) lit += type > 0;
    return lit;
  };
  const auto vertex = [&](int lighting, int lights, int fog, int shadow) {
    return Entry{"Normal3DVertex", "vs_4_0",
                 {{"LIGHTING", n(lighting)}, {"LIGHTS", n(lights)}, {"FOG", n(fog)}, {"SHADOW", n(shadow)}}};
  };
  const auto pixel = [&](int perPixel, int lights, int shadow, int kind, int general) {
    return Entry{"Normal3DPixel", "ps_4_0",
                 {{"PER_PIXEL", n(perPixel)},
                  {"LIGHTS", n(lights)},
                  {"SHADOW", n(shadow)},
                  {"KIND", n(kind)},
                  {"GENERAL", n(general)}}};
  };
  at(Normal3DShader_ShadowMapVertex, {{0, 2}}) = vertex(0, 0, 0, 0);
  for (int general = 0; general < 2; ++general) {
    at(Normal3DShader_ShadowMapPixel, {{general, 2}}) =
        Entry{"Normal3DPixel", "ps_4_0", {{"SHADOW_MAP", "1"}, {"GENERAL", n(general)}}};
    for (int kind = 0; kind < 7; ++kind) {
      at(Normal3DShader_UnlitPixel, {{kind, 7}, {general, 2}}) = pixel(0, 0, 0, kind, general);
      for (int shadow = 0; shadow < 2; ++shadow) {
        for (int c = 0; c < 84; ++c)
          at(Normal3DShader_PerPixelPixel, {{shadow, 2}, {c, 84}, {kind, 7}, {general, 2}}) =
              pixel(1, count(six[c]), shadow, kind, general);
        for (int c = 0; c < 10; ++c) {
          const int lights = count(simplified[c]);
          at(Normal3DShader_PerVertexPixel, {{shadow, 2}, {c, 10}, {kind, 7}, {general, 2}}) =
              shadow && lights ? pixel(1, lights, 1, kind, general) : pixel(0, 0, 0, kind, general);
        }
      }
    }
  }
  for (int fog = 0; fog < 4; ++fog) {
    at(Normal3DShader_UnlitVertex, {{fog, 4}}) = vertex(0, 0, fog, 0);
    for (int shadow = 0; shadow < 2; ++shadow) {
      at(Normal3DShader_PerPixelVertex, {{shadow, 2}, {fog, 4}}) = vertex(2, 0, fog, shadow);
      for (int c = 0; c < 20; ++c) {
        const int lights = count(three[c]);
        at(Normal3DShader_PerVertexVertex, {{shadow, 2}, {fog, 4}, {c, 20}}) =
            shadow && lights ? vertex(2, 0, fog, 1) : vertex(1, lights, fog, 0);
      }
    }
  }
  return entries;
}

// Shader-model-4 tokens.
constexpr uint32_t kOpcodeMask = 0x7FF;
constexpr uint32_t kOpDclTemps = 0x68;
constexpr uint32_t kOpCustomData = 0x35;
constexpr uint32_t kOperandTypeShift = 12;
constexpr uint32_t kOperandTypeMask = 0xFFu << kOperandTypeShift;
constexpr uint32_t kOperandTemp = 0;
constexpr uint32_t kOperandOutput = 2;
// discard_nz with one source operand: opcode 0x0D, test-non-zero bit, length 3.
constexpr uint32_t kDiscardNonZero = 0x0304000D;
// r<n>.x as a one-component source: 4 components, select-1 of x, 1D immediate index.
constexpr uint32_t kTempXSource = 0x0010000A;

// Replaces the one write of output register 1 by a write of a new temporary
// register followed by a discard when that register is not zero. The code
// must declare its temporaries (dcl_temps) for the new one to be added.
bool PatchKillOutput(Bytes& code) {
  if (code.size() < 8) return false;
  std::vector<uint32_t> tokens(code.size() / 4);
  std::memcpy(tokens.data(), code.data(), tokens.size() * 4);
  size_t tempsAt = 0, writeAt = 0, writeLength = 0;
  for (size_t at = 2; at < tokens.size();) {
    const uint32_t opcode = tokens[at] & kOpcodeMask;
    uint32_t length = (tokens[at] >> 24) & 0x7F;
    if (opcode == kOpCustomData) length = tokens[at + 1];
    if (length == 0 || at + length > tokens.size()) return false;
    if (opcode == kOpDclTemps) tempsAt = at;
    // The destination operand follows the opcode (no extended opcode tokens here).
    if (opcode < 0x58 && length >= 3 && !(tokens[at] & 0x80000000u) &&
        ((tokens[at + 1] & kOperandTypeMask) >> kOperandTypeShift) == kOperandOutput && tokens[at + 2] == 1) {
      if (writeAt) return false;  // more than one write
      writeAt = at;
      writeLength = length;
    }
    at += length;
  }
  if (!tempsAt || !writeAt) return false;
  const uint32_t kill = tokens[tempsAt + 1]++;
  tokens[writeAt + 1] = (tokens[writeAt + 1] & ~kOperandTypeMask) | (kOperandTemp << kOperandTypeShift);
  tokens[writeAt + 2] = kill;
  const uint32_t discard[] = {kDiscardNonZero, kTempXSource, kill};
  tokens.insert(tokens.begin() + static_cast<std::ptrdiff_t>(writeAt + writeLength), std::begin(discard),
                std::end(discard));
  tokens[1] = static_cast<uint32_t>(tokens.size());
  code.resize(tokens.size() * 4);
  std::memcpy(code.data(), tokens.data(), code.size());
  return true;
}

// A container of the signature and code chunks of `blob`, the code patched
// for the alpha test when asked, with its checksum.
bool Rebuild(const uint8_t* blob, size_t size, bool patchKill, Bytes& out, std::string& why) {
  if (!Graphics_D3D11_DxbcIsValid(blob, size)) {
    why = "the compiler's container does not check";
    return false;
  }
  std::vector<std::pair<std::string, Bytes>> chunks;
  bool patched = false;
  for (const char* tag : {"ISGN", "OSGN", "SHDR", "SHEX"}) {
    uint32_t chunkSize = 0;
    const uint8_t* body = Graphics_D3D11_DxbcFindChunk(blob, size, tag, &chunkSize);
    if (!body) continue;
    Bytes data(body, body + chunkSize);
    if (patchKill && (tag[2] == 'D' || tag[2] == 'E')) {
      if (!PatchKillOutput(data)) {
        why = "the alpha-test write was not found";
        return false;
      }
      patched = true;
    }
    chunks.emplace_back(tag, std::move(data));
  }
  if (patchKill && !patched) {
    why = "no code chunk";
    return false;
  }
  std::vector<D3D11DxbcChunk> table;
  size_t total = 32;
  for (const auto& chunk : chunks) {
    D3D11DxbcChunk entry{};
    std::memcpy(entry.tag, chunk.first.data(), 4);
    entry.data = chunk.second.data();
    entry.size = static_cast<uint32_t>(chunk.second.size());
    table.push_back(entry);
    total += 12 + chunk.second.size();
  }
  out.resize(total);
  out.resize(Graphics_D3D11_DxbcAssemble(table.data(), static_cast<int>(table.size()), out.data(), out.size()));
  if (!Graphics_D3D11_DxbcIsValid(out.data(), out.size())) {
    why = "the rebuilt container does not check";
    return false;
  }
  if (out.size() > 0xFFFF) {
    why = "larger than a pack entry can hold";
    return false;
  }
  return true;
}

// The filter shaders by their archive names.
struct FilterEntry {
  std::string name;
  Entry entry;
};
using Defines = std::vector<std::pair<std::string, std::string>>;

std::vector<FilterEntry> FilterEntries() {
  std::vector<FilterEntry> entries;
  const auto add = [&](const std::string& name, const char* entryPoint, Defines defines = {}) {
    entries.push_back({name + ".pso", {entryPoint, "ps_4_0", std::move(defines)}});
  };
  // A plain and a "_PMA" variant.
  const auto addBoth = [&](const std::string& name, const char* entryPoint, Defines defines = {}) {
    for (int pma = 0; pma < 2; ++pma) {
      Defines with = defines;
      with.push_back({"PMA", std::to_string(pma)});
      add(name + (pma ? "_PMA" : ""), entryPoint, with);
    }
  };
  const auto n = [](int value) { return std::to_string(value); };
  add("Mono", "FilterMono");
  for (int taps : {4, 8, 16}) {
    add(std::string("Gauss_") + (taps == 4 ? "08" : n(taps * 2)) + "Pixel_PS", "FilterGauss", {{"GAUSS_TAPS", n(taps)}});
  }
  for (int factor : {2, 4, 8}) add("DownScaleX" + n(factor), "FilterDownScale", {{"DOWNSCALE", n(factor)}});
  for (int greater = 0; greater < 2; ++greater) {
    for (int fill = 0; fill < 2; ++fill) {
      addBoth(std::string("BrightClip") + (fill ? "Fill" : "") + (greater ? "Greater" : "Less"), "FilterBrightClip",
              {{"FILL", n(fill)}, {"CLIP_GREATER", n(greater)}});
    }
  }
  addBoth("BrightnessScale", "FilterBrightnessScale");
  addBoth("Hsb_HSB_BASE", "FilterHsb", {{"HUE_LOCK", "0"}});
  addBoth("Hsb_HSB_HLOCK", "FilterHsb", {{"HUE_LOCK", "1"}});
  addBoth("Invert", "FilterInvert");
  addBoth("Level", "FilterLevel");
  addBoth("TwoColor", "FilterTwoColor");
  addBoth("GradientMap", "FilterGradientMap", {{"REVERSE", "0"}});
  addBoth("GradientMapRev", "FilterGradientMap", {{"REVERSE", "1"}});
  addBoth("Replacement", "FilterReplacement");
  add("PremultipliedAlpha", "FilterPremultipliedAlpha");
  add("InterpolatedAlpha", "FilterInterpolatedAlpha");
  for (int rightAlpha = 0; rightAlpha < 2; ++rightAlpha) {
    for (int chroma = 0; chroma < 2; ++chroma) {
      add(std::string(chroma ? "Y2uv1ToRgb" : "Y2uv2ToRgb") + (rightAlpha ? "_RRA" : ""), "FilterYuvToRgb",
          {{"CHROMA_GRAPH", n(chroma)}, {"RIGHT_ALPHA", n(rightAlpha)}});
    }
  }
  add("Bicubic", "FilterBicubic");
  add("Lanczos3", "FilterLanczos3");
  add("SSAO", "FilterSSAO");
  add("SSAO_Blur", "FilterSSAOBlur");
  add("SSAO_MIX", "FilterSSAOMix");
  add("FloatColorScale", "FilterFloatColorScale");
  // The blend kinds 0-16 (1 is the RGBA mix, which has no shader of its own).
  const char* const blends[] = {"Normal",    "",        "Multiple",  "Difference",     "Add",         "Screen",
                                "Overlay",   "Dodge",   "Burn",      "Darken",         "Lighten",     "SoftLight",
                                "HardLight", "Exclusion", "Normal_AlphaCh", "Add_AlphaCh", "Multiple_AOnly"};
  for (int kind = 0; kind < 17; ++kind) {
    if (kind != 1) addBoth(std::string("BasBF_") + blends[kind], "FilterBlend", {{"BLEND_KIND", n(kind)}});
  }
  addBoth("RGBAMix_Base", "FilterRGBAMixBase");
  // Colour from the source, alpha from the blend graph: one source channel
  // in R, G and B, or the source's own R, G and B.
  const char letters[] = "RGBA";
  const auto lower = [](std::string text) {
    for (char& c : text) c = static_cast<char>(c - 'A' + 'a');
    return text;
  };
  for (int colour = 0; colour < 4; ++colour) {
    const std::string source = colour < 3 ? std::string(3, letters[colour]) : "RGB";
    for (int alpha = 0; alpha < 4; ++alpha) {
      const std::string name = std::string("RGBAMix_S") + source[0] + "S" + source[1] + "S" + source[2] + "B" + letters[alpha];
      addBoth(name, "FilterRGBAMixSourceBlend",
              {{"MIX_SOURCE", lower(source)}, {"MIX_BLEND", lower(std::string(1, letters[alpha]))}});
    }
  }
  return entries;
}

// The RGBA mixes from the source alone by their selectors, ((sR * 4 + sG) *
// 4 + sB) * 4 + sA; the pack holds each twice, plain and PMA, which copy
// the channels just the same.
std::vector<Entry> FilterPackEntries() {
  std::vector<Entry> entries;
  const char letters[] = "rgba";
  for (int index = 0; index < 256; ++index) {
    const std::string swizzle = {letters[index >> 6], letters[(index >> 4) & 3], letters[(index >> 2) & 3],
                                 letters[index & 3]};
    entries.push_back({"FilterRGBAMixSource", "ps_4_0", {{"MIX_SWIZZLE", swizzle}}});
  }
  return entries;
}

// Whether the output signature has a second render target (register 1).
bool WritesSecondTarget(ID3DBlob* code) {
  uint32_t size = 0;
  const uint8_t* signature = Graphics_D3D11_DxbcFindChunk(code->GetBufferPointer(), code->GetBufferSize(), "OSGN", &size);
  if (!signature || size < 8) return false;
  uint32_t count;
  std::memcpy(&count, signature, 4);
  for (uint32_t i = 0; i < count && 8 + 24 * (i + 1) <= size; ++i) {
    uint32_t reg;
    std::memcpy(&reg, signature + 8 + 24 * i + 16, 4);
    if (reg == 1) return true;
  }
  return false;
}

// The entry point and its defines: an entry's variant.
std::string EntryName(const Entry& entry) {
  std::string name = entry.entryPoint;
  for (const auto& define : entry.defines) name += " " + define.first + "=" + define.second;
  return name;
}

bool Compile(const std::string& source, const Entry& entry, Bytes& out) {
  std::vector<D3D_SHADER_MACRO> macros;
  for (const auto& define : entry.defines) macros.push_back({define.first.c_str(), define.second.c_str()});
  macros.push_back({nullptr, nullptr});
  ID3DBlob* code = nullptr;
  ID3DBlob* errors = nullptr;
  const HRESULT result = D3DCompile(source.data(), source.size(), "Base.hlsl", macros.data(), nullptr,
                                    entry.entryPoint.c_str(), entry.profile.c_str(), 0, 0, &code, &errors);
  const std::string name = EntryName(entry);
  if (errors) {
    std::fprintf(stderr, "%s: %s\n", name.c_str(), static_cast<const char*>(errors->GetBufferPointer()));
    errors->Release();
  }
  if (FAILED(result) || !code) {
    std::fprintf(stderr, "%s: compilation failed (0x%08lx)\n", name.c_str(), static_cast<unsigned long>(result));
    return false;
  }
  // Pixel shaders that write the alpha-test output get their discard.
  const bool patchKill = entry.profile[0] == 'p' && WritesSecondTarget(code) && entry.entryPoint != "PixelMask" &&
                         entry.entryPoint != "PixelCopy";
  std::string why;
  const bool ok = Rebuild(static_cast<const uint8_t*>(code->GetBufferPointer()), code->GetBufferSize(), patchKill,
                          out, why);
  code->Release();
  if (!ok) std::fprintf(stderr, "%s: %s\n", name.c_str(), why.c_str());
  return ok;
}

// The entries of a pack from one source, each variant compiled once;
// empty entries stay empty.
bool CompilePack(const std::string& source, const std::vector<Entry>& entries, std::vector<Bytes>& pack) {
  std::map<std::string, size_t> compiled;
  for (const Entry& entry : entries) {
    pack.emplace_back();
    if (entry.entryPoint.empty()) continue;
    const std::string key = EntryName(entry);
    const auto earlier = compiled.find(key);
    if (earlier != compiled.end()) {
      pack.back() = pack[earlier->second];
    } else {
      if (!Compile(source, entry, pack.back())) return false;
      compiled[key] = pack.size() - 1;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: ShaderTool SOURCE.hlsl OUT_DIR FILTER.hlsl...\n");
    return 2;
  }
  std::string source, filterSource;
  for (int i = 1; i < argc; ++i) {
    if (i == 2) continue;
    if (!ShaderTool_ReadFile(argv[i], i == 1 ? source : filterSource)) {
      std::fprintf(stderr, "cannot read %s\n", argv[i]);
      return 1;
    }
  }
  const std::string folder = argv[2];
  std::vector<Bytes> base;
  for (const Entry& entry : BasePackEntries()) {
    base.emplace_back();
    if (!Compile(source, entry, base.back())) return 1;
  }
  std::vector<Bytes> filter;
  for (const Entry& entry : FilterPackEntries()) {
    Bytes code;
    if (!Compile(filterSource, entry, code)) return 1;
    filter.push_back(code);
    filter.push_back(code);
  }
  // The archive comes first: the packs are what the build waits for, so an
  // interrupted run leaves them stale and is run again.
  CreateDirectoryA((folder + "/archive").c_str(), nullptr);
  for (const FilterEntry& filter : FilterEntries()) {
    Bytes code;
    if (!Compile(filterSource, filter.entry, code)) return 1;
    if (!ShaderTool_WriteBytes(folder + "/archive/" + filter.name, code)) return 1;
  }
  // The model and normal 3D shaders are compiled after the base source,
  // whose constant buffers and pixel steps they share, and the lighting
  // terms; the files lie beside it.
  const std::string baseFolder = std::string(argv[1]).substr(0, std::string(argv[1]).find_last_of("/\\") + 1);
  std::string lighting, modelSource, normal3DSource;
  for (const auto& [file, text] : {std::pair<const char*, std::string*>{"Lighting.hlsl", &lighting},
                                   {"Model.hlsl", &modelSource},
                                   {"Normal3D.hlsl", &normal3DSource}}) {
    if (!ShaderTool_ReadFile(baseFolder + file, *text)) {
      std::fprintf(stderr, "cannot read %s%s\n", baseFolder.c_str(), file);
      return 1;
    }
  }
  std::vector<Bytes> model, normal3D;
  if (!CompilePack(source + lighting + modelSource, ModelPackEntries(), model) ||
      !CompilePack(source + lighting + normal3DSource, Normal3DPackEntries(), normal3D))
    return 1;
  if (!ShaderTool_WritePack(folder + "/base.pack", base) || !ShaderTool_WritePack(folder + "/filter.pack", filter) ||
      !ShaderTool_WritePack(folder + "/model.pack", model) || !ShaderTool_WritePack(folder + "/normal3d.pack", normal3D))
    return 1;
  return 0;
}
