// Assembles the Direct3D 9 back end's built-in shaders (shader model 2
// and 3 assembly, run through the platform's assembler with the C
// preprocessor, their #include lines expanded here) and lays out what the
// build turns into the back end's packs:
//   AssembleTool SOURCE_DIR OUT_DIR
// writes OUT_DIR/base/NAME for every shader of the base archive,
// OUT_DIR/filter/NAME for every image filter shader, OUT_DIR/indexed.pack,
// the 512-entry indexed pack of the source-only RGBA mixes, and
// OUT_DIR/model-vertex.pack and OUT_DIR/model-pixel.pack, the model shader
// packs, and OUT_DIR/model-perpixel-vertex.pack and
// OUT_DIR/model-perpixel-pixel.pack, those of the per-pixel pairs (shader
// model 3). The filters' tap loops are written out here: the assembler has no
// loops of its own.
#include <d3dcompiler.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "Direct3D9/ModelD3D9Pack.h"
#include "shaderpacks/PackFiles.h"
#include "shaderpacks/ShaderResult.h"

// Exported by the compiler library but not declared by its header.
extern "C" HRESULT WINAPI D3DAssemble(const void* data, SIZE_T size, const char* fileName,
                                      const D3D_SHADER_MACRO* defines, ID3DInclude* include, UINT flags,
                                      ID3DBlob** shader, ID3DBlob** errors);

namespace {

using Defines = std::vector<std::pair<std::string, std::string>>;

// A shader from a source file with its defines, or from text made here.
struct Entry {
  std::string name;
  const char* source;
  Defines defines;
  std::string text = {};
};

constexpr int kIndexedPackCount = 512;

std::vector<Entry> BaseEntries() {
  std::vector<Entry> entries;
  const auto n = [](int value) { return std::to_string(value); };
  entries.push_back({"Base2DVertexShader.vso", "Vertex2D.asm", {}});
  // Only the first variant of each pixel shader is drawn with; the others
  // stay out of the archive.
  for (int group = 0; group < 7; ++group) {
    entries.push_back({"ps_nonetex_type" + n(group) + "_ach0.pso", "Pixel2D.asm", {{"GROUP", n(group)}}});
  }
  for (int group = 0; group < 7; ++group) {
    for (int ignoreColor = 0; ignoreColor < 2; ++ignoreColor) {
      for (int ignoreAlpha = 0; ignoreAlpha < 2; ++ignoreAlpha) {
        entries.push_back(
            {"ps_blend0_type" + n(group) + "_igcolor" + n(ignoreColor) + "_igtalpha" + n(ignoreAlpha) + "_ach0.pso",
             "Pixel2D.asm",
             {{"TEXTURED", "1"}, {"GROUP", n(group)}, {"IGCOLOR", n(ignoreColor)}, {"IGALPHA", n(ignoreAlpha)}}});
      }
    }
  }
  entries.push_back({"ps_mask_blend.pso", "Mask.asm", {{"SCREEN", "1"}}});
  const char channels[] = "argb";
  const int channelNumbers[] = {3, 0, 1, 2};
  for (int reverse = 0; reverse < 2; ++reverse) {
    for (int i = 0; i < 4; ++i) {
      entries.push_back(
          {std::string("ps_mask_blend_use_grhandle_ch") + channels[i] + (reverse ? "_reverse" : "") + ".pso",
           "Mask.asm",
           {{"CHANNEL", n(channelNumbers[i])}, {"REVERSE", n(reverse)}}});
    }
  }
  return entries;
}

// The blur pass of `taps` weights: c1-c4 the weights (the centre's first),
// c5 + i the offset of tap i in texture space, both sides summed.
std::string GaussText(int taps) {
  std::string text = "ps_2_0\ndcl t0\ndcl_2d s0\ntexld r0, t0, s0\nmul r1, r0, c1.x\n";
  for (int i = 1; i < taps; ++i) {
    const std::string offset = "c" + std::to_string(5 + i);
    const std::string weight = "c" + std::to_string(1 + i / 4) + "." + "xyzw"[i % 4];
    text += "add r2, t0, " + offset + "\nadd r3, t0, -" + offset + "\ntexld r2, r2, s0\ntexld r3, r3, s0\n";
    text += "mad r1, r2, " + weight + ", r1\nmad r1, r3, " + weight + ", r1\n";
  }
  return text + "mov oC0, r1\n";
}

// The reduction by `factor`: the mean of the linear samples at the offsets
// c0, c1, ... from the output pixel's centre, one per 2 x 2 block.
std::string DownScaleText(int factor) {
  const int samples = factor * factor / 4;
  std::string text = "ps_2_0\ndef c31, " + std::to_string(1.0 / samples) + ", 0, 0, 0\ndcl t0\ndcl_2d s0\n";
  text += "add r1, t0, c0\ntexld r0, r1, s0\n";
  for (int i = 1; i < samples; ++i)
    text += "add r1, t0, c" + std::to_string(i) + "\ntexld r1, r1, s0\nadd r0, r0, r1\n";
  return text + "mul r0, r0, c31.x\nmov oC0, r0\n";
}

// The source's channels `colour` (three of xyzw) for R, G, B and the blend
// graph's channel `alpha` (one of xyzw, "" the source's fourth `colour`).
std::string MixText(const std::string& colour, const std::string& alpha) {
  std::string text = "ps_2_0\ndcl t0.xy\ndcl_2d s0\ntexld r0, t0, s0\n";
  if (!alpha.empty()) text += "dcl t1.xy\ndcl_2d s1\ntexld r1, t1, s1\nmov r2.a, r1." + alpha + "\n";
  for (int i = 0; i < static_cast<int>(colour.size()); ++i)
    text += std::string("mov r2.") + "rgba"[i] + ", r0." + colour[static_cast<size_t>(i)] + "\n";
  return text + "mov oC0, r2\n";
}

// Bicubic resampling from the 4 x 4 texels around the sample point (coordinate
// set 4: half a texel left, 1.5 texels up), with Catmull-Rom weights of its
// distance t from the texel at or left of it: c0 = the texture size. The
// weights of both axes are found at once, each twice its value (the sum is
// quartered): w0 = ((2 - t) t - 1) t, w1 = (3t - 5) t t + 2,
// w2 = ((4 - 3t) t + 1) t, w3 = (t - 1) t t.
std::string BicubicText() {
  std::string text =
      "ps_2_0\ndef c31, 0, 0.25, 1, 2\ndef c30, -0.5, 0.5, 1.5, 2.5\ndef c29, 3, -5, 4, -3\ndef c28, 0, 1, 0, 0\n"
      "dcl t4.xy\ndcl_2d s0\n"
      "mad r0.xy, t4, c0, c28\nfrc r1.xy, r0\nadd r2.xy, r0, -r1\n"
      "rcp r7.x, c0.x\nrcp r7.y, c0.y\nadd r8, r2.x, c30\nmul r8, r8, r7.x\nadd r9, r2.y, c30\nmul r9, r9, r7.y\n"
      "mul r7.xy, r1, r1\n"
      "add r10.xy, c31.w, -r1\nmad r10.xy, r10, r1, -c31.z\nmul r10.xy, r10, r1\n"
      "mad r11.xy, r1, c29.x, c29.y\nmad r11.xy, r11, r7, c31.w\n"
      "mad r0.xy, r1, c29.w, c29.z\nmad r0.xy, r0, r1, c31.z\nmul r0.xy, r0, r1\n"
      "add r2.xy, r1, -c31.z\nmul r2.xy, r2, r7\n";
  const char* const weights[4] = {"r10", "r11", "r0", "r2"};
  const char axes[] = "xyzw";
  for (int row = 0; row < 4; ++row) {
    text += std::string("mov r3.y, r9.") + axes[row] + "\n";
    for (int column = 0; column < 4; ++column) {
      text += std::string("mov r3.x, r8.") + axes[column] + "\ntexld r4, r3, s0\n";
      text += column == 0 ? "mul r5, r4, " + std::string(weights[column]) + ".x\n"
                          : "mad r5, r4, " + std::string(weights[column]) + ".x, r5\n";
    }
    text += row == 0 ? "mul r6, r5, " + std::string(weights[row]) + ".y\n"
                     : "mad r6, r5, " + std::string(weights[row]) + ".y, r6\n";
  }
  return text + "mul r6, r6, c31.y\nmov oC0, r6\n";
}

std::vector<Entry> FilterEntries() {
  std::vector<Entry> entries;
  const auto add = [&](const std::string& name, const char* kind, Defines defines = {}) {
    defines.push_back({"KIND", kind});
    entries.push_back({name + ".pso", "Filter.asm", defines, {}});
  };
  const auto addWithPma = [&](const std::string& name, const char* kind, Defines defines = {}) {
    add(name, kind, defines);
    defines.push_back({"PMA", "1"});
    add(name + "_PMA", kind, defines);
  };
  add("Mono", "1");
  addWithPma("Invert", "2");
  add("PremultipliedAlpha", "3");
  add("InterpolatedAlpha", "4");
  addWithPma("TwoColor", "5");
  addWithPma("Replacement", "6");
  for (int greater = 0; greater < 2; ++greater)
    for (int fill = 0; fill < 2; ++fill)
      addWithPma(std::string("BrightClip") + (fill ? "Fill" : "") + (greater ? "Greater" : "Less"), "7",
                 {{"FILL", std::to_string(fill)}, {"GREATER", std::to_string(greater)}});
  addWithPma("GradientMap", "8");
  addWithPma("GradientMapRev", "8", {{"REVERSE", "1"}});
  addWithPma("Level", "9");
  addWithPma("Hsb_RGB_TO_HSB", "10");
  addWithPma("Hsb_HSB_TO_RGB", "11");
  addWithPma("Hsb_HSB_HLOCK", "12");
  addWithPma("BrightnessScale", "13");
  // The blend kinds' files: kind k + 17 is kind k with "_PMA"; kind 1 is a mix.
  const char* const blends[17] = {"Normal",   nullptr,     "Multiple",  "Difference", "Add",        "Screen",
                                  "Overlay",  "Dodge",     "Burn",      "Darken",     "Lighten",    "SoftLight",
                                  "HardLight", "Exclusion", "Normal_AlphaCh", "Add_AlphaCh", "Multiple_AOnly"};
  for (int kind = 0; kind < 17; ++kind)
    if (blends[kind]) addWithPma(std::string("BasBF_") + blends[kind], "20", {{"BLEND_KIND", std::to_string(kind)}});
  addWithPma("RGBAMix_Base", "21");
  for (int rightAlpha = 0; rightAlpha < 2; ++rightAlpha)
    for (int chroma = 0; chroma < 2; ++chroma)
      add(std::string(chroma ? "Y2uv1ToRgb" : "Y2uv2ToRgb") + (rightAlpha ? "_RRA" : ""), "22",
          {{"CHROMA_GRAPH", std::to_string(chroma)}, {"RIGHT_ALPHA", std::to_string(rightAlpha)}});
  // The mixes with the source's colour and a blend-graph alpha; their PMA
  // variants copy the channels just the same.
  const std::string letters = "RGBA", channels = "xyzw";
  for (int pma = 0; pma < 2; ++pma) {
    const std::string suffix = pma ? "_PMA.pso" : ".pso";
    for (int alpha = 0; alpha < 4; ++alpha) {
      const std::string b = std::string(1, channels[alpha]);
      entries.push_back({"RGBAMix_SRSGSBB" + letters.substr(alpha, 1) + suffix, nullptr, {}, MixText("xyz", b)});
      for (int colour = 0; colour < 3; ++colour) {
        const std::string l = letters.substr(colour, 1), c(3, channels[colour]);
        entries.push_back({"RGBAMix_S" + l + "S" + l + "S" + l + "B" + letters.substr(alpha, 1) + suffix, nullptr, {},
                           MixText(c, b)});
      }
    }
  }
  for (int width : {8, 16, 32})
    entries.push_back({std::string("Gauss_") + (width < 10 ? "0" : "") + std::to_string(width) + "Pixel_PS.pso",
                       nullptr, {}, GaussText(width / 2)});
  for (int factor : {2, 4, 8})
    entries.push_back({"DownScaleX" + std::to_string(factor) + ".pso", nullptr, {}, DownScaleText(factor)});
  entries.push_back({"Bicubic.pso", nullptr, {}, BicubicText()});
  add("Lanczos3", "23");
  return entries;
}

// The model shaders at their pack index.
struct ModelEntry {
  int index;
  Entry entry;
};

// The vertex shaders: every skin, fog mode and non-increasing triple of
// light kinds, with and without specular, plain and for the toon kinds; the
// outlines by skin and fog.
std::vector<ModelEntry> ModelVertexEntries() {
  static const char* const kLightMacros[4] = {"NO_LIGHT", "POINT", "SPOT", "DIRECTIONAL"};
  std::vector<ModelEntry> entries;
  for (int skin = 0; skin < 3; ++skin) {
    const std::string s = std::to_string(skin);
    for (int fog = 0; fog < 4; ++fog) {
      const std::string f = std::to_string(fog);
      entries.push_back({MV1_D3D9_OutlineVertexIndex(skin, fog),
                         {"outline" + s + f, "ModelVertex.asm", {{"SKIN", s}, {"OUTLINE", "1"}, {"FOG", f}}}});
      for (int k0 = 0; k0 < 4; ++k0)
        for (int k1 = 0; k1 <= k0; ++k1)
          for (int k2 = 0; k2 <= k1; ++k2)
            for (int variant = 0; variant < 4; ++variant) {
              const int specular = variant % 2, toon = variant / 2;
              const int lights = (k0 > 0) + (k1 > 0) + (k2 > 0);
              const int index = MV1_D3D9_VertexIndex(skin, k0, k1, k2, fog, specular);
              entries.push_back({toon ? MV1_D3D9_ToonVertexSlotOf(index) : index,
                                 {"model" + s + f + std::to_string(k0 * 100 + k1 * 10 + k2) + std::to_string(variant),
                                  "ModelVertex.asm",
                                  {{"SKIN", s},
                                   {"FOG", f},
                                   {"LIGHTS", std::to_string(lights)},
                                   {"LIGHT0", kLightMacros[k0]},
                                   {"LIGHT1", kLightMacros[k1]},
                                   {"LIGHT2", kLightMacros[k2]},
                                   {"SPECULAR", std::to_string(specular)},
                                   {"TOON", std::to_string(toon)}}}});
            }
    }
  }
  return entries;
}

// The code of `lights` lights for a per-pixel pixel shader: each light's
// registers, its shadow factor (lights 0-2 under shadow maps), then
// `light(i)`, the code that lights light i.
template <typename LightCode>
std::string LitLights(int lights, int shadow, LightCode light) {
  std::string text;
  for (int i = 0; i < lights; ++i) {
    for (int r = 0; r < 7; ++r) text += "mov r" + std::to_string(20 + r) + ", c" + std::to_string(32 + 7 * i + r) + "  ";
    text += std::string("mov r27.x, ") + (shadow && i < 3 ? std::string("r16.") + "xyz"[i] : "c223.y") + "  ";
    text += std::string(light(i)) + "  ";
  }
  return text;
}

// `visit(kind, variant, defines)` for each toon pixel variant: kind 1 by
// its ramps' blends, kind 2 by its sphere.
template <typename Visit>
void ForEachToonVariant(Visit visit) {
  const auto n = [](int value) { return std::to_string(value); };
  const auto toon = [&](int kind, int multiply, int add, int sphere) {
    visit(kind, MV1_D3D9_ToonPixelVariant(kind, multiply, add, sphere),
          Defines{{"TOON", n(kind)}, {"RAMP_MULTIPLY", n(multiply)}, {"RAMP_ADD", n(add)}, {"SPHERE", n(sphere)}});
  };
  for (int multiply = 0; multiply < 2; ++multiply)
    for (int add = 0; add < 2; ++add) toon(1, multiply, add, 0);
  for (int sphere = 0; sphere < 3; ++sphere) toon(2, 0, 0, sphere);
}

// The lighting is the vertex shader's: one pixel shader serves every light
// class triple.
std::vector<ModelEntry> ModelPixelEntries() {
  std::vector<ModelEntry> entries;
  for (int k0 = 0; k0 < 3; ++k0)
    for (int k1 = 0; k1 <= k0; ++k1)
      for (int k2 = 0; k2 <= k1; ++k2)
        entries.push_back({2 * MV1_D3D9_TripleNumber(k0, k1, k2, 3), {"pixel", "ModelPixel.asm", {}}});
  // The toon kinds, lit per vertex.
  ForEachToonVariant([&](int, int variant, const Defines& defines) {
    entries.push_back(
        {MV1_D3D9_PlainPixelPackCount + variant, {"toon" + std::to_string(variant), "ModelPixelToon.asm", defines}});
  });
  return entries;
}

// The toon kinds lit per pixel, in the per-pixel pack: by 1-6 lights of the
// types their registers name, with and without specular, shadow maps and
// (kind 1; kind 2 draws without it, as on Direct3D 11) a normal map.
std::vector<ModelEntry> PerPixelToonPixelEntries() {
  std::vector<ModelEntry> entries;
  const auto n = [](int value) { return std::to_string(value); };
  const auto typed = [&](int i) { return "mov r28, c" + n(MV1_D3D9_PerPixelToonLightTypeRegister + i) + "  TYPED_LIGHT"; };
  ForEachToonVariant([&](int kind, int variant, const Defines& defines) {
    for (int shadow = 0; shadow < 2; ++shadow)
      for (int bump = 0; bump <= (kind == 1 ? 1 : 0); ++bump)
        for (int lights = 1; lights <= 6; ++lights)
          for (int specular = 0; specular < 2; ++specular) {
            Defines perPixel = defines;
            perPixel.insert(perPixel.end(), {{"PER_PIXEL", "1"},
                                             {"SPECULAR", n(specular)},
                                             {"BUMP", n(bump)},
                                             {"SHADOW", n(shadow)},
                                             {"LIT_LIGHTS", LitLights(lights, shadow, typed)}});
            entries.push_back({MV1_D3D9_PerPixelToonPixelSlot(lights, specular, variant, bump, shadow),
                               {"toon" + n(variant) + "_" + n(shadow) + n(bump) + n(lights) + n(specular),
                                "ModelPixelToon.asm", perPixel}});
          }
  });
  return entries;
}

// The shadow-map pass's depth shaders, after the others: a vertex shader
// per skin and one pixel shader.
std::vector<ModelEntry> ShadowDepthVertexEntries() {
  std::vector<ModelEntry> entries;
  for (int skin = 0; skin < 3; ++skin)
    entries.push_back({MV1_D3D9_ShadowDepthVertexSlot(skin),
                       {"depth" + std::to_string(skin), "ModelShadowDepth.asm",
                        {{"VERTEX", "1"}, {"SKIN", std::to_string(skin)}}}});
  return entries;
}
std::vector<ModelEntry> ShadowDepthPixelEntries() {
  return {{MV1_D3D9_ShadowDepthPixelSlot, {"depth", "ModelShadowDepth.asm", {{"VERTEX", "0"}}}}};
}
std::vector<ModelEntry> Joined(std::vector<ModelEntry> entries, const std::vector<ModelEntry>& more) {
  entries.insert(entries.end(), more.begin(), more.end());
  return entries;
}

// The per-pixel pairs: the vertex shader knows the skin, the tangents, the
// fog mode and the shadow maps; the pixel shader lights each of the 84
// non-increasing sequences of six light types (numbered in lexicographic
// order, as the back end counts them; the first, no light, is the unlit
// form), for each second-texture blend, normal map and shadow maps (the
// specular map, white without one, always multiplies the specular colour). The fog factor comes from the
// vertex shader.
std::vector<ModelEntry> PerPixelVertexEntries() {
  std::vector<ModelEntry> entries;
  const auto n = [](int value) { return std::to_string(value); };
  for (int shadow = 0; shadow < 2; ++shadow)
    for (int fog = 0; fog < 4; ++fog)
      for (int skin = 0; skin < 3; ++skin)
        for (int bump = 0; bump < 2; ++bump)
          entries.push_back({MV1_D3D9_PerPixelVertexSlot(skin, bump, fog, shadow),
                             {"perpixel" + n(shadow) + n(fog) + n(skin) + n(bump), "ModelVertexPerPixel.asm",
                              {{"SKIN", n(skin)}, {"BUMP", n(bump)}, {"FOG", n(fog)}, {"SHADOW", n(shadow)}}}});
  return entries;
}

std::vector<ModelEntry> PerPixelPixelEntries() {
  static const char* const kinds[4] = {nullptr, "POINT_LIGHT", "SPOT_LIGHT", "DIRECTIONAL_LIGHT"};
  std::vector<ModelEntry> entries;
  int number = 0;
  int types[6];
  const auto visit = [&](auto&& self, int light, int top) -> void {
    if (light < 6) {
      for (int type = 0; type <= top; ++type) {
        types[light] = type;
        self(self, light + 1, type);
      }
      return;
    }
    const int lights = static_cast<int>(std::count_if(types, types + 6, [](int type) { return type != 0; }));
    for (int variant = 0; variant < 5 * 2 * 2; ++variant) {
      const int second = variant % 5, bump = variant / 5 % 2, shadow = variant / 10;
      // Unlit, only the second texture tells the forms apart.
      const auto lit = [&](int value) { return std::to_string(lights > 0 ? value : 0); };
      Defines defines = {{"SECOND", std::to_string(second)},
                         {"BUMP", lit(bump)},
                         {"SHADOW", lit(shadow)},
                         {"LIGHTS", std::to_string(lights)},
                         {"LIT_LIGHTS", LitLights(lights, shadow, [&](int i) { return kinds[types[i]]; })}};
      std::string name = "perpixel" + std::to_string(variant) + "_";
      for (int i = 0; i < lights; ++i) name += std::to_string(types[i]);
      entries.push_back(
          {MV1_D3D9_PerPixelPixelSlot(number, second, bump, shadow),
           {name, "ModelPixelPerPixel.asm", defines}});
    }
    ++number;
  };
  visit(visit, 0, 3);
  return entries;
}

// The text of `name` with each line `#include "FILE"` replaced by FILE's
// text (from the same folder, its own includes expanded too): the
// assembler's preprocessor is given no include handler.
bool ReadExpanded(const std::string& folder, const std::string& name, std::string& text, int depth = 0) {
  std::string raw;
  const std::string path = folder + "/" + name;
  if (depth > 8 || !ShaderTool_ReadFile(path, raw)) {
    std::fprintf(stderr, "cannot read %s\n", path.c_str());
    return false;
  }
  static const std::string directive = "#include \"";
  text.clear();
  size_t at = 0;
  while (at < raw.size()) {
    size_t end = raw.find('\n', at);
    if (end == std::string::npos) end = raw.size();
    const std::string line = raw.substr(at, end - at);
    const size_t close = line.rfind('"');
    if (line.compare(0, directive.size(), directive) == 0 && close > directive.size()) {
      std::string included;
      if (!ReadExpanded(folder, line.substr(directive.size(), close - directive.size()), included, depth + 1))
        return false;
      text += included + "\n";
    } else {
      text += line + "\n";
    }
    at = end + 1;
  }
  return true;
}

bool Assemble(const std::string& folder, const Entry& entry, ShaderBytes& out) {
  std::string text = entry.text;
  const std::string path = entry.source ? folder + "/" + entry.source : entry.name;
  if (entry.source && !ReadExpanded(folder, entry.source, text)) return false;
  std::vector<D3D_SHADER_MACRO> macros;
  for (const auto& define : entry.defines) macros.push_back({define.first.c_str(), define.second.c_str()});
  macros.push_back({nullptr, nullptr});
  ID3DBlob* code = nullptr;
  ID3DBlob* errors = nullptr;
  const HRESULT result = D3DAssemble(text.data(), text.size(), path.c_str(), macros.data(), nullptr, 0, &code, &errors);
  return ShaderTool_TakeResult(result, code, errors, entry.name, "assembly", out);
}

// The indexed pack: entry ((sR * 4 + sG) * 4 + sB) * 4 + sA) * 2 + PMA
// takes every channel from the source, the PMA variants alike.
std::vector<ShaderBytes> IndexedPack(const std::string& sources) {
  std::vector<ShaderBytes> pack(kIndexedPackCount);
  const char channels[] = "xyzw";
  for (int entry = 0; entry < kIndexedPackCount; ++entry) {
    std::string colour;
    for (int shift = 7; shift >= 1; shift -= 2) colour += channels[(entry >> shift) & 3];
    if (!Assemble(sources, {"indexed entry " + std::to_string(entry), nullptr, {}, MixText(colour, "")}, pack[entry]))
      return {};
  }
  return pack;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: AssembleTool SOURCE_DIR OUT_DIR\n");
    return 2;
  }
  const std::string sources = argv[1], folder = argv[2];
  CreateDirectoryA((folder + "/base").c_str(), nullptr);
  CreateDirectoryA((folder + "/filter").c_str(), nullptr);
  for (const auto& [archive, entries] : {std::pair{"/base/", BaseEntries()}, std::pair{"/filter/", FilterEntries()}}) {
    for (const Entry& entry : entries) {
      ShaderBytes code;
      if (!Assemble(sources, entry, code) || !ShaderTool_WriteBytes(folder + archive + entry.name, code)) return 1;
    }
  }
  const auto writeModelPack = [&](const std::string& name, int count, const std::vector<ModelEntry>& entries) {
    std::vector<ShaderBytes> bodies(static_cast<size_t>(count));
    for (const ModelEntry& model : entries)
      if (!Assemble(sources, model.entry, bodies[static_cast<size_t>(model.index)])) return false;
    return ShaderTool_WritePack(folder + "/" + name, bodies);
  };
  if (!writeModelPack("model-vertex.pack", MV1_D3D9_ModelVertexPackCount,
                      Joined(ModelVertexEntries(), ShadowDepthVertexEntries())) ||
      !writeModelPack("model-pixel.pack", MV1_D3D9_ModelPixelPackCount,
                      Joined(ModelPixelEntries(), ShadowDepthPixelEntries())) ||
      !writeModelPack("model-perpixel-vertex.pack", MV1_D3D9_PerPixelVertexPackCount, PerPixelVertexEntries()) ||
      !writeModelPack("model-perpixel-pixel.pack", MV1_D3D9_PerPixelPixelPackCount,
                      Joined(PerPixelPixelEntries(), PerPixelToonPixelEntries())))
    return 1;
  // The pack comes last: it is what the build waits for, so an interrupted
  // run leaves it stale and is run again.
  const std::vector<ShaderBytes> pack = IndexedPack(sources);
  return !pack.empty() && ShaderTool_WritePack(folder + "/indexed.pack", pack) ? 0 : 1;
}
