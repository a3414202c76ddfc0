// The lazily unpacked Direct3D 11 shader packs, normal 3D beside the model
// pack: their size as built into the program, decoded, and as kept (one
// copy of each distinct entry), and the first draw's unpack of each, the
// best of several runs.
#include <cstdio>
#include <cstring>
#include <set>

#include "Bench.h"
#include "Core/Memory.h"
#include "Direct3D11/GraphicsD3D11Shader.h"
#include "Files/Archive.h"
#include "Graphics/ShaderPackEntries.h"

namespace {

struct PackCost {
  size_t textBytes = 0, decodedBytes = 0, keptBytes = 0, entries = 0;
  double seconds = 0;
};

// Unpacks as the back end does on the first draw that needs the pack.
PackCost Measure(const char* text, int count) {
  static D3D11ShaderCode records[D3D11Normal3DPackCount > D3D11ModelPackCount ? D3D11Normal3DPackCount
                                                                             : D3D11ModelPackCount];
  PackCost cost;
  cost.textBytes = std::strlen(text);
  cost.decodedBytes = static_cast<size_t>(Archive_DecodeBuiltInData(text, cost.textBytes, nullptr, 0));
  cost.seconds = Bench_BestSeconds(5, [&] {
    void* block = Graphics_KeepDistinctShaderEntries(Graphics_D3D11_UnpackShaderPack(text, records, count), records,
                                                     count);
    Memory_Free(block);
  });
  void* block = Graphics_KeepDistinctShaderEntries(Graphics_D3D11_UnpackShaderPack(text, records, count), records,
                                                   count);
  std::set<const uint8_t*> kept;
  for (int i = 0; i < count; ++i) {
    if (!records[i].code) continue;
    ++cost.entries;
    if (kept.insert(records[i].code).second) cost.keptBytes += records[i].size;
  }
  Memory_Free(block);
  return cost;
}

}  // namespace

int main() {
  const struct {
    const char* name;
    const char* text;
    int count;
  } packs[] = {{"normal 3D", Graphics_D3D11_Normal3DPackText, D3D11Normal3DPackCount},
               {"model", Graphics_D3D11_ModelPackText, D3D11ModelPackCount}};
  std::printf("%-10s %8s %12s %12s %10s %10s\n", "pack", "entries", "built-in KB", "decoded KB", "kept KB",
              "unpack ms");
  for (const auto& pack : packs) {
    const PackCost cost = Measure(pack.text, pack.count);
    std::printf("%-10s %8zu %12.0f %12.0f %10.0f %10.2f\n", pack.name, cost.entries, cost.textBytes / 1024.0,
                cost.decodedBytes / 1024.0, cost.keptBytes / 1024.0, cost.seconds * 1000);
  }
  return 0;
}
