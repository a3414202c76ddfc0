#pragma once
// Tests' own small shaders, compiled from their HLSL text with the
// platform's shader compiler, as the build's shader tool does for the
// library's. A test using it links d3dcompiler_47.
#include <d3dcompiler.h>

#include <cstdint>
#include <string>
#include <vector>

namespace shader_compile {

// The compiled code, empty when the text does not compile (the compiler's
// message in *errors when asked).
inline std::vector<uint8_t> Compile(const std::string& source, const char* entryPoint, const char* profile,
                                    std::string* errors = nullptr) {
  ID3DBlob* code = nullptr;
  ID3DBlob* messages = nullptr;
  const HRESULT result = D3DCompile(source.data(), source.size(), "test.hlsl", nullptr, nullptr, entryPoint, profile,
                                    D3DCOMPILE_OPTIMIZATION_LEVEL3, 0, &code, &messages);
  std::vector<uint8_t> bytes;
  if (SUCCEEDED(result) && code) {
    const uint8_t* data = static_cast<const uint8_t*>(code->GetBufferPointer());
    bytes.assign(data, data + code->GetBufferSize());
  }
  if (errors && messages) errors->assign(static_cast<const char*>(messages->GetBufferPointer()), messages->GetBufferSize());
  if (code) code->Release();
  if (messages) messages->Release();
  return bytes;
}

}  // namespace shader_compile
