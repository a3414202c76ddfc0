#pragma once
// The shader containers of Direct3D 11 ("DXBC"): the checksum the runtime of
// Windows checks before it creates a shader, and the chunk walk the shader
// tool and the tests use. Plain byte work, no device.
#include <cstddef>
#include <cstdint>

// The four checksum words of the container's bytes after its 20-byte head.
void Graphics_D3D11_DxbcChecksum(const void* container, size_t size, uint32_t checksum[4]);
// 1 when `container` is a DXBC container whose stored size is `size`, whose
// chunks lie inside it and whose stored checksum is right; else 0.
int Graphics_D3D11_DxbcIsValid(const void* container, size_t size);
// The chunk with the four-character `tag` (e.g. "SHDR"): its body and size,
// or null when there is none.
const uint8_t* Graphics_D3D11_DxbcFindChunk(const void* container, size_t size, const char tag[4],
                                            uint32_t* chunkSize);

// One chunk of a container being assembled.
struct D3D11DxbcChunk {
  char tag[4];
  const void* data;
  uint32_t size;
};
// Writes the container of the chunks in their order, with its size and
// checksum, into `out`; its byte count, or 0 when it needs more than
// `capacity` bytes.
size_t Graphics_D3D11_DxbcAssemble(const D3D11DxbcChunk* chunks, int count, void* out, size_t capacity);
