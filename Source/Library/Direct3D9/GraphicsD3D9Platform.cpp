#include "Direct3D9/GraphicsD3D9Platform.h"

#include <cstring>

#include "Direct3D9/GraphicsD3D9Device.h"
#include "Direct3D9/GraphicsD3D9Wrappers.h"

int Graphics_D3D9_ShaderConstBank_Upload(D3D9ShaderConstBankSet* set, int bank, int first, const void* values,
                                         int count) {
  if (!Graphics_D3D9_Objects.device || !set) return -1;
  if (bank < 0 || bank >= D3D9ConstBankCount) return 0;
  D3D9ConstBank& b = set->banks[bank];
  const int size = b.layers[0].registerSize;
  if (first < 0 || count <= 0 || first + count > b.layers[0].registerCount) return -1;
  uint8_t gathered[D3D9ConstRegisterLimit * D3D9ConstRegisterBytes];
  if (!values) {
    for (int r = first; r < first + count; ++r) {
      uint8_t* to = gathered + (r - first) * size;
      const uint8_t layer = b.effectiveLayer[r];
      if (layer == D3D9ConstNoLayer) {
        std::memset(to, 0, static_cast<size_t>(size));
      } else {
        std::memcpy(to, b.layers[layer].values + r * size, static_cast<size_t>(size));
      }
    }
    values = gathered;
  }
  if (Graphics_D3D9_Shaders.usable) {
    const auto* f = static_cast<const float*>(values);
    const auto* i = static_cast<const int*>(values);
    const auto* flags = static_cast<const BOOL*>(values);
    const UINT start = static_cast<UINT>(first), n = static_cast<UINT>(count);
    switch (bank) {
      case D3D9Bank_VertexFloat:
        IDirect3DDevice9_SetVertexShaderConstantF(start, f, n);
        break;
      case D3D9Bank_VertexInt:
        IDirect3DDevice9_SetVertexShaderConstantI(start, i, n);
        break;
      case D3D9Bank_VertexBool:
        IDirect3DDevice9_SetVertexShaderConstantB(start, flags, n);
        break;
      case D3D9Bank_PixelFloat:
        IDirect3DDevice9_SetPixelShaderConstantF(start, f, n);
        break;
      case D3D9Bank_PixelInt:
        IDirect3DDevice9_SetPixelShaderConstantI(start, i, n);
        break;
      default:
        IDirect3DDevice9_SetPixelShaderConstantB(start, flags, n);
        break;
    }
  }
  std::memmove(b.sent + first * size, values, static_cast<size_t>(count * size));
  return 0;
}
