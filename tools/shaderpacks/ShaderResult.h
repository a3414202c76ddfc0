#pragma once
// The end of one compiler or assembler run in the build's shader tools: its
// messages to stderr, its code into `out`.
#include <windows.h>
#include <d3dcommon.h>

#include <cstdio>
#include <string>

#include "shaderpacks/PackFiles.h"

inline bool ShaderTool_TakeResult(HRESULT result, ID3DBlob* code, ID3DBlob* errors, const std::string& name,
                                  const char* step, ShaderBytes& out) {
  if (errors) {
    std::fprintf(stderr, "%s: %s\n", name.c_str(), static_cast<const char*>(errors->GetBufferPointer()));
    errors->Release();
  }
  if (FAILED(result) || !code) {
    std::fprintf(stderr, "%s: %s failed (0x%08lx)\n", name.c_str(), step, static_cast<unsigned long>(result));
    if (code) code->Release();
    return false;
  }
  const auto* bytes = static_cast<const uint8_t*>(code->GetBufferPointer());
  out.assign(bytes, bytes + code->GetBufferSize());
  code->Release();
  return true;
}
