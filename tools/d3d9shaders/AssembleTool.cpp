// Assembles the Direct3D 9 back end's built-in shaders (shader model 2
// assembly, run through the platform's assembler with the C preprocessor)
// and lays out what the build turns into the back end's packs:
//   AssembleTool SOURCE_DIR OUT_DIR
// writes OUT_DIR/base/NAME for every shader of the base archive, an empty
// OUT_DIR/filter folder for the filter archive and OUT_DIR/indexed.pack, the
// 512-entry indexed pack, and OUT_DIR/model-vertex.pack and
// OUT_DIR/model-pixel.pack, the model shader packs. The image filters'
// shaders are not written yet: their archive and pack hold none.
#include <d3dcompiler.h>
#include <windows.h>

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

struct Entry {
  std::string name;
  const char* source;
  Defines defines;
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

// The model shaders at their pack index.
struct ModelEntry {
  int index;
  Entry entry;
};

std::vector<ModelEntry> ModelVertexEntries() {
  std::vector<ModelEntry> entries;
  for (int skin = 0; skin < 3; ++skin) {
    const std::string s = std::to_string(skin);
    // The specular digit changes nothing without lights.
    for (int specular = 0; specular < 2; ++specular)
      entries.push_back({MV1_D3D9_UnlitVertexIndex(skin, specular), {"unlit" + s, "ModelVertex.asm", {{"SKIN", s}}}});
    entries.push_back(
        {MV1_D3D9_OutlineVertexIndex(skin), {"outline" + s, "ModelVertex.asm", {{"SKIN", s}, {"OUTLINE", "1"}}}});
    for (int lights = 1; lights <= 3; ++lights)
      entries.push_back({MV1_D3D9_LitVertexIndex(skin, lights),
                         {"lit" + s + std::to_string(lights), "ModelVertex.asm",
                          {{"SKIN", s}, {"LIGHTS", std::to_string(lights)}}}});
  }
  return entries;
}

// The lighting is the vertex shader's: one pixel shader serves every light count.
std::vector<ModelEntry> ModelPixelEntries() {
  std::vector<ModelEntry> entries = {{MV1_D3D9_UnlitPixelIndex, {"unlit", "ModelPixel.asm", {}}}};
  for (int lights = 1; lights <= 3; ++lights)
    entries.push_back({MV1_D3D9_LitPixelIndex(lights), {"lit" + std::to_string(lights), "ModelPixel.asm", {}}});
  return entries;
}

bool Assemble(const std::string& folder, const Entry& entry, ShaderBytes& out) {
  std::string text;
  const std::string path = folder + "/" + entry.source;
  if (!ShaderTool_ReadFile(path, text)) {
    std::fprintf(stderr, "cannot read %s\n", path.c_str());
    return false;
  }
  std::vector<D3D_SHADER_MACRO> macros;
  for (const auto& define : entry.defines) macros.push_back({define.first.c_str(), define.second.c_str()});
  macros.push_back({nullptr, nullptr});
  ID3DBlob* code = nullptr;
  ID3DBlob* errors = nullptr;
  const HRESULT result = D3DAssemble(text.data(), text.size(), entry.source, macros.data(), nullptr, 0, &code, &errors);
  return ShaderTool_TakeResult(result, code, errors, entry.name, "assembly", out);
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
  for (const Entry& entry : BaseEntries()) {
    ShaderBytes code;
    if (!Assemble(sources, entry, code) || !ShaderTool_WriteBytes(folder + "/base/" + entry.name, code)) return 1;
  }
  const auto writeModelPack = [&](const std::string& name, int count, const std::vector<ModelEntry>& entries) {
    std::vector<ShaderBytes> bodies(static_cast<size_t>(count));
    for (const ModelEntry& model : entries)
      if (!Assemble(sources, model.entry, bodies[static_cast<size_t>(model.index)])) return false;
    return ShaderTool_WritePack(folder + "/" + name, bodies);
  };
  if (!writeModelPack("model-vertex.pack", MV1_D3D9_ModelVertexPackCount, ModelVertexEntries()) ||
      !writeModelPack("model-pixel.pack", MV1_D3D9_ModelPixelPackCount, ModelPixelEntries()))
    return 1;
  // The pack comes last: it is what the build waits for, so an interrupted
  // run leaves it stale and is run again.
  return ShaderTool_WritePack(folder + "/indexed.pack", std::vector<ShaderBytes>(kIndexedPackCount)) ? 0 : 1;
}
