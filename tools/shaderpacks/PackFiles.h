#pragma once
// File helpers of the build's shader tools: whole files in and out, and the
// indexed pack, N little-endian 16-bit sizes followed by the N bodies in
// their order (size 0: no shader).
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

using ShaderBytes = std::vector<uint8_t>;

inline bool ShaderTool_ReadFile(const std::string& path, std::string& text) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return false;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
  std::fclose(file);
  return true;
}

inline bool ShaderTool_WriteBytes(const std::string& path, const ShaderBytes& bytes) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && ok;
}

inline bool ShaderTool_WritePack(const std::string& path, const std::vector<ShaderBytes>& bodies) {
  ShaderBytes pack;
  for (const ShaderBytes& body : bodies) {
    if (body.size() > 0xFFFF) return false;
    pack.push_back(static_cast<uint8_t>(body.size()));
    pack.push_back(static_cast<uint8_t>(body.size() >> 8));
  }
  for (const ShaderBytes& body : bodies) pack.insert(pack.end(), body.begin(), body.end());
  return ShaderTool_WriteBytes(path, pack);
}
