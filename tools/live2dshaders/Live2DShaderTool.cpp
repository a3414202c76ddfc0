// Compiles the Live2D renderer's shaders for both back ends with the
// platform's compiler and lays them out as the two archives' folders:
//   Live2DShaderTool SOURCE.hlsl OUT_DIR d3d9|d3d11
// writes OUT_DIR/d3d9/NAME (shader model 2) or OUT_DIR/d3d11/NAME (4.0).
#include <windows.h>
#include <d3dcompiler.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "shaderpacks/PackFiles.h"
#include "shaderpacks/ShaderResult.h"

namespace {

// One output file. The stage picks both the profile and the extension, and entries may share an
// entryPoint and differ only in their defines.
struct Entry {
  std::string name;
  std::string entryPoint;
  bool pixel;
  std::vector<std::pair<std::string, std::string>> defines;
};

// Ten shaders come from four functions: the two mask set-up ones, two builds of VertDraw and, from
// the loop, six of PixelDraw.
std::vector<Entry> Entries() {
  std::vector<Entry> entries = {
      {"VertSetupMask", "VertSetupMask", false, {}},
      {"PixelSetupMask", "PixelSetupMask", true, {}},
      {"VertNormal", "VertDraw", false, {{"MASKED", "0"}}},
      {"VertMasked", "VertDraw", false, {{"MASKED", "1"}}},
  };
  // With premultiplied at 1 the second push gives PixelMaskedPremultipliedAlpha with MASKED 1,
  // INVERTED 0 and PREMULTIPLIED 1; at 0 the suffix is empty.
  for (int premultiplied = 0; premultiplied < 2; ++premultiplied) {
    const std::string suffix = premultiplied ? "PremultipliedAlpha" : "";
    const std::string p = std::to_string(premultiplied);
    entries.push_back({"PixelNormal" + suffix, "PixelDraw", true, {{"MASKED", "0"}, {"PREMULTIPLIED", p}}});
    entries.push_back({"PixelMasked" + suffix, "PixelDraw", true, {{"MASKED", "1"}, {"INVERTED", "0"}, {"PREMULTIPLIED", p}}});
    entries.push_back(
        {"PixelMaskedInverted" + suffix, "PixelDraw", true, {{"MASKED", "1"}, {"INVERTED", "1"}, {"PREMULTIPLIED", p}}});
  }
  return entries;
}

bool Compile(const std::string& source, const Entry& entry, const char* profile, ShaderBytes& out) {
  std::vector<D3D_SHADER_MACRO> macros;
  // The macros hold bare pointers into the entry's strings, so the entry must outlive the
  // D3DCompile call, which finds the end of the list by the null pair.
  for (const auto& define : entry.defines) macros.push_back({define.first.c_str(), define.second.c_str()});
  macros.push_back({nullptr, nullptr});
  ID3DBlob* code = nullptr;
  ID3DBlob* errors = nullptr;
  const HRESULT result = D3DCompile(source.data(), source.size(), "Live2D.hlsl", macros.data(), nullptr,
                                    entry.entryPoint.c_str(), profile, 0, 0, &code, &errors);
  // Both blobs are released in there whatever the outcome, so neither may be used afterwards.
  return ShaderTool_TakeResult(result, code, errors, entry.name + " " + profile, "compilation", out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: Live2DShaderTool SOURCE.hlsl OUT_DIR d3d9|d3d11\n");
    return 2;
  }
  std::string source;
  if (!ShaderTool_ReadFile(argv[1], source)) {
    std::fprintf(stderr, "cannot read %s\n", argv[1]);
    return 1;
  }
  const std::string folder = argv[2];
  const struct {
    const char* folder;
    const char* vertex;
    const char* pixel;
  } targets[] = {{"d3d9", "vs_2_0", "ps_2_0"}, {"d3d11", "vs_4_0", "ps_4_0"}};
  for (const auto& target : targets) {
    if (target.folder != std::string(argv[3])) continue;
    const std::string out = folder + "/" + target.folder;
    // This makes only the last folder level, so OUT_DIR must exist. The call also fails when the
    // folder is already there, which does no harm; otherwise the first write reports the trouble
    // through its result.
    CreateDirectoryA(out.c_str(), nullptr);
    for (const Entry& entry : Entries()) {
      ShaderBytes code;
      const std::string name = entry.name + (entry.pixel ? ".pso" : ".vso");
      // The first shader that can't be compiled or written ends the run with 1; files written
      // before it stay.
      if (!Compile(source, entry, entry.pixel ? target.pixel : target.vertex, code) ||
          !ShaderTool_WriteBytes(out + "/" + name, code))
        return 1;
    }
  }
  return 0;
}
