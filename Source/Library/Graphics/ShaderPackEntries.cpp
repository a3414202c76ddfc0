/*
 * Shrinks an unpacked set of shader entries by keeping one copy of identical code. A first pass
 * finds each record's earliest equal entry and adds up the distinct bytes; a second copies those
 * entries into a new block and redirects the records.
 */
#include "Graphics/ShaderPackEntries.h"

#include <cstring>
#include <unordered_map>
#include <vector>

#include "Core/Memory.h"
#include "Direct3D11/GraphicsD3D11Shader.h"

namespace {

// A key over an entry's size and first bytes; equal keys are compared whole.
uint64_t EntryKey(const D3D11ShaderCode& entry) {
  uint64_t key = 1469598103934665603ULL ^ entry.size;
  // Entries of one size that differ only after byte 64 share a key, hence the full comparison.
  for (uint32_t i = 0; i < entry.size && i < 64; ++i) key = (key ^ entry.code[i]) * 1099511628211ULL;
  return key;
}

}  // namespace

void* Graphics_KeepDistinctShaderEntries(void* unpacked, D3D11ShaderCode* records, int count) {
  std::vector<int> original(static_cast<size_t>(count));
  std::unordered_map<uint64_t, std::vector<int>> byKey;
  size_t distinctBytes = 0;
  for (int i = 0; i < count; ++i) {
    original[i] = i;
    if (!records[i].code) continue;
    std::vector<int>& alike = byKey[EntryKey(records[i])];
    for (int other : alike)
      if (records[other].size == records[i].size &&
          std::memcmp(records[other].code, records[i].code, records[i].size) == 0) {
        original[i] = other;
        break;
      }
    if (original[i] != i) continue;
    // Only first occurrences are listed, so original never points at another duplicate.
    alike.push_back(i);
    distinctBytes += records[i].size;
  }
  if (distinctBytes == 0) return unpacked;
  auto* block = static_cast<uint8_t*>(Memory_Alloc(distinctBytes, __FILE__, __LINE__));
  if (!block) return unpacked;
  uint8_t* at = block;
  // An entry's original comes before it, so it has moved already.
  for (int i = 0; i < count; ++i) {
    if (!records[i].code) continue;
    if (original[i] != i) {
      records[i].code = records[original[i]].code;
      continue;
    }
    std::memcpy(at, records[i].code, records[i].size);
    records[i].code = at;
    at += records[i].size;
  }
  // Freed last, because the copies above read from it.
  Memory_Free(unpacked);
  return block;
}
