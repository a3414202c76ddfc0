/*
 * Passes the core's draw settings on to the Direct3D 11 state cache and the shader constants, and
 * reads single pixels of the draw screen back. Most functions check the device or the pointer,
 * convert the argument and hand it to a state cache setter. The colour offset and the shadow-map
 * values are written into constant buffer images instead. What affects the choice of shader or
 * texture sets a flag in the draw settings together with Graphics_DrawState.stateChanged, so that
 * the next draw prepares again.
 */
#include "Direct3D11/GraphicsD3D11Platform.h"

#include <d3d11.h>

#include <cstring>

#include "Core/Log.h"
#include "Direct3D11/GraphicsD3D11Batch.h"
#include "Direct3D11/GraphicsD3D11Device.h"
#include "Direct3D11/GraphicsD3D11Formats.h"
#include "Direct3D11/GraphicsD3D11Shader.h"
#include "Direct3D11/GraphicsD3D11StateCache.h"
#include "Direct3D11/GraphicsD3D11Texture.h"
#include "Direct3D11/GraphicsD3D11Wrappers.h"
#include "Graphics/Camera.h"
#include "Graphics/GraphicsDeviceHandles.h"
#include "Graphics/GraphicsDispatch.h"
#include "Graphics/GraphicsDrawState.h"
#include "Graphics/GraphicsHandle.h"
#include "Graphics/GraphicsLight.h"
#include "Image/BaseImage.h"
#include "Windows/GraphicsDispatchWin.h"

namespace {

// The context pointer stands for a usable device; the functions that need one test it before they
// change anything.
bool HasContext() { return Graphics_D3D11_Objects.context != nullptr; }

}  // namespace

// The screen matrix takes the inverse of the draw area's viewport matrix:
// the 2D vertices come in pixels and must leave in clip space.
int Graphics_D3D11_SetDrawArea(int left, int top, int right, int bottom) {
  // A refused call changes nothing, so the last viewport and matrices stay in force. An area
  // without width, such as left 10 and right 10, is refused like an inverted one.
  if (!HasContext()) return -1;
  if (right <= left || bottom <= top) return -1;
  Graphics_D3D11_StateCache_SetViewportRect(static_cast<float>(left), static_cast<float>(top),
                                            static_cast<float>(right), static_cast<float>(bottom));
  // The camera's projection is sent again with each new viewport, so the two change together.
  Graphics_D3D11_ApplyProjection(nullptr);
  Graphics_CameraState.applied3D = 1;
  Graphics_D3D11_StateCache_SetScreenMatrix(Graphics_CameraState.drawAreaViewportInverse.copy);
  return 0;
}

// The pointer is ignored: the projection is fetched from the camera on each call, which is why
// SetDrawArea can pass null.
int Graphics_D3D11_ApplyProjection(const void*) {
  if (!HasContext()) return -1;
  Matrix4F projection;
  Graphics_Camera_GetDeviceProjection(&projection);
  return Graphics_D3D11_StateCache_SetProjectionMatrix(projection);
}

// The argument is ignored too. The colour word is computed anew and stored for the batch; nothing
// is flushed here.
int Graphics_D3D11_ApplyDrawColor(int) {
  Graphics_D3D11_Batch.vertexColor = Graphics_D3D11_GetVertexColorWord();
  return 0;
}

int Graphics_D3D11_SetDrawMode(int drawMode) { return Graphics_D3D11_StateCache_SetDrawMode(drawMode); }

int Graphics_D3D11_SetDrawAddColor(int red, int green, int blue) {
  if (!HasContext()) return -1;
  // The waiting vertices were issued under the old offset, so they are drawn before the constant
  // changes; otherwise they would take the new colour.
  Graphics_Hardware_FlushVertices_Platform(0);
  // 0 to 255 becomes 0.0 to 1.0, so 51 gives 0.2. Nothing is clamped, and alpha gets no offset.
  const float offset[4] = {red / 255.0f, green / 255.0f, blue / 255.0f, 0.0f};
  Graphics_D3D11_ConstantBuffer_Write(Graphics_D3D11_Constants.psBase, D3D11Offsets::ColorOffset, offset, 16);
  return 0;
}

// Without a device the fog switch and the fog mode report 0, not -1, and the state cache does not
// record the value.
int Graphics_D3D11_SetFogEnable(int flag) {
  if (!HasContext()) return 0;
  Graphics_D3D11_StateCache_SetFogEnable(flag);
  return 0;
}

int Graphics_D3D11_SetFogMode(int mode) {
  if (!HasContext()) return 0;
  Graphics_D3D11_StateCache_SetFogMode(mode);
  return 0;
}

int Graphics_D3D11_SetFogColor(int color) { return Graphics_D3D11_StateCache_SetFogColor(static_cast<uint32_t>(color)); }

int Graphics_D3D11_SetFogStartEnd(float start, float end) { return Graphics_D3D11_StateCache_SetFogStartEnd(start, end); }

namespace {

// 0-255 from a float channel, truncated.
int FloatChannelTo8(float v) {
  // Written as a negated comparison so that NaN, which fails every comparison, gives 0 together
  // with the negative values.
  if (!(v > 0.0f)) return 0;
  if (v >= 1.0f) return 255;
  // 0.5 gives 127.5 and so 127; 255 is reached only through the test above.
  return static_cast<int>(v * 255.0f);
}

// R, G, B of one pixel in the format: float channels (half or single;
// channels the format lacks read 1.0), a pixel word of 1, 2 or 4 bytes
// through its masks, or integer channels of 8 or 16 bits (lacking ones read
// full). Any other form gives 0.
uint32_t PixelToRGB(const ColorFormat& f, const uint8_t* pixel) {
  int c[3] = {0, 0, 0};
  // Formats with equal channels are read channel by channel; a ChannelCount of 0 marks the packed
  // ones, which go through their masks below.
  if (f.ChannelCount > 0 && (f.IsFloat || f.ChannelBits == 8 || f.ChannelBits == 16)) {
    for (int i = 0; i < 3; ++i) {
      if (i >= f.ChannelCount) {
        // A pixel with one 8-bit channel of 40 therefore reads as 0x28FFFF.
        c[i] = 255;
      } else if (f.IsFloat && f.ChannelBits == 16) {
        uint16_t half;
        // Copied rather than cast, because the pixel pointer need not be aligned for the type.
        std::memcpy(&half, pixel + 2 * i, 2);
        c[i] = FloatChannelTo8(HalfFloatToFloat(half));
      } else if (f.IsFloat && f.ChannelBits == 32) {
        float single;
        std::memcpy(&single, pixel + 4 * i, 4);
        c[i] = FloatChannelTo8(single);
      } else if (f.IsFloat) {
        return 0;
      } else if (f.ChannelBits == 8) {
        c[i] = pixel[i];
      } else {
        uint16_t word;
        std::memcpy(&word, pixel + 2 * i, 2);
        // The high byte is kept, so 0x80FF gives 0x80.
        c[i] = word >> 8;
      }
    }
  } else if (f.ChannelCount == 0 && (f.BytesPerPixel == 1 || f.BytesPerPixel == 2 || f.BytesPerPixel == 4)) {
    // Cleared first, because a pixel of 1 or 2 bytes fills only the low part of the word.
    uint32_t word = 0;
    std::memcpy(&word, pixel, f.BytesPerPixel);
    SplitColorCodeForFormat(&f, word, &c[0], &c[1], &c[2], nullptr);
  }
  // Red lands in bits 16 to 23: 255, 128, 0 gives 0xFF8000. The top byte stays 0 for the caller to
  // fill.
  return static_cast<uint32_t>(c[0]) << 16 | static_cast<uint32_t>(c[1]) << 8 | static_cast<uint32_t>(c[2]);
}

}  // namespace

// One pixel of render target 0 through a one-pixel staging copy; -1 (which
// reads as opaque white) only when it cannot be read.
int Graphics_D3D11_GetScreenPixel(int x, int y) {
  if (!HasContext()) return -1;
  const D3D11DeviceStateCache& cache = Graphics_D3D11_StateCache;
  ID3D11Texture2D* target = cache.targetTextures[0];
  const D3D11_TEXTURE2D_DESC& desc = cache.targetDescs[0];
  if (!target || x < 0 || y < 0 || static_cast<UINT>(x) >= desc.Width || static_cast<UINT>(y) >= desc.Height)
    return -1;
  // Vertices still waiting in the batch belong to the picture, so they are drawn before the pixel
  // is read.
  Graphics_D3D11_FlushVertexBatch(-1, 0);
  const ColorFormat* format = Graphics_D3D11_GetFormatColorFormat(desc.Format);
  // The pixel is copied into a 16-byte array below, which four 32-bit channels fill exactly; a
  // larger format must not get past here.
  if (!format || format->BytesPerPixel == 0 || format->BytesPerPixel > 16) return -1;
  // Direct3D cannot copy a part of a multisampled texture, so the one-pixel copy further down does
  // not work for such a target.
  if (desc.SampleDesc.Count > 1) {
    // The samples are resolved into a readable copy first.
    const GraphicsRect one = {x, y, x + 1, y + 1};
    BASEIMAGE image{};
    ID3D11Texture2D* readable = nullptr;
    if (Graphics_D3D11_Texture_MapForRead(target, 0, 0, &one, &image, &readable) != 0) {
      Log_AddUTF16(L"描画対象バッファのロックに失敗しました\n");
      return -1;
    }
    uint8_t pixel[16];
    // Copied out before the unmap, after which the mapped memory may no longer be read.
    std::memcpy(pixel, image.Pixels, format->BytesPerPixel);
    ID3D11DeviceContext_Unmap(readable, 0);
    ID3D11Texture2D_Release(readable);
    // Alpha is forced to 255 whatever the target holds, so a black pixel gives 0xFF000000.
    return static_cast<int>(0xFF000000u | PixelToRGB(*format, pixel));
  }
  ID3D11Texture2D* staging = nullptr;
  // The copy keeps the target's format, since a region copy does not convert; the pixel is decoded
  // on the CPU.
  const D3D11_TEXTURE2D_DESC stagingDesc =
      Graphics_D3D11_PlainTextureDesc(1, 1, desc.Format, 0, D3D11_USAGE_STAGING, D3D11_CPU_ACCESS_READ);
  if (Graphics_D3D11_CreateTexture(stagingDesc, &staging) != 0) {
    Log_AddUTF16(L"描画対象バッファのロックに失敗しました\n");
    return -1;
  }
  // Right, bottom and back are exclusive: x 5, y 7 gives columns 5 to 6, rows 7 to 8 and depth 0
  // to 1.
  const D3D11_BOX box = {static_cast<UINT>(x), static_cast<UINT>(y), 0, static_cast<UINT>(x) + 1,
                         static_cast<UINT>(y) + 1, 1};
  ID3D11DeviceContext_CopySubresourceRegion(staging, 0, 0, 0, 0, target, 0, &box);
  D3D11_MAPPED_SUBRESOURCE mapped{};
  int colour = -1;
  // The map waits until the GPU has finished the copy, so each call stalls the pipeline.
  if (ID3D11DeviceContext_Map(staging, 0, D3D11_MAP_READ, 0, &mapped) == S_OK) {
    uint8_t pixel[16];
    std::memcpy(pixel, mapped.pData, format->BytesPerPixel);
    ID3D11DeviceContext_Unmap(staging, 0);
    colour = static_cast<int>(0xFF000000u | PixelToRGB(*format, pixel));
  } else {
    Log_AddUTF16(L"描画対象バッファのロックに失敗しました\n");
  }
  ID3D11Texture2D_Release(staging);
  return colour;
}

int Graphics_D3D11_SetLighting(int flag) { return Graphics_D3D11_StateCache_SetLighting(flag); }

int Graphics_D3D11_SetLightEnable(int index, int flag) { return Graphics_D3D11_StateCache_SetLightEnable(index, flag); }

// The next function copies the bytes of one into the other. Only the sizes are compared here, so a
// change to the order of the fields must be made in both.
static_assert(sizeof(LightDesc) == sizeof(D3D11LightRecord), "the core's light is the device record");

int Graphics_D3D11_SetLightState(int index, const LightDesc* light) {
  if (!light) return -1;
  D3D11LightRecord record;
  std::memcpy(&record, light, sizeof record);
  return Graphics_D3D11_StateCache_SetLightState(index, record);
}

// Each slot takes 32 bytes of the buffer, of which five floats (20 bytes) are written: the map's
// two parameters, then one factor for each of three lights. Slots 0, 1 and 2 start at bytes 0, 32
// and 64.
D3D11ConstantBuffer* Graphics_D3D11_UpdateShadowMapParams() {
  D3D11ConstantBuffer* buffer = Graphics_D3D11_Constants.psShadow;
  if (!HasContext() || !buffer) return nullptr;
  const GraphicsLightState& lights = Graphics_LightState;
  const int listed = lights.enabledCount < 3 ? lights.enabledCount : 3;
  for (int slot = 0; slot < GraphicsShadowMapSlots; ++slot) {
    const ShadowMapHandleEntry* shadowMap = Graphics_ShadowMap_GetEntry(Graphics_DrawState.shadowMaps[slot], 0);
    // A slot without a map gets the parameters 1 and 0, and a light position that is not in use
    // keeps the factor 1.
    float block[5] = {shadowMap ? shadowMap->params[0] : 1.0f, shadowMap ? shadowMap->params[1] : 0.0f, 1.0f, 1.0f,
                      1.0f};
    // j counts the enabled lights, not light indices. If the second enabled light has noShadow for
    // this slot, block[3] becomes 0.
    for (int j = 0; j < listed; ++j)
      if (lights.enabled[j] && lights.enabled[j]->noShadow[slot]) block[2 + j] = 0.0f;
    Graphics_D3D11_ConstantBuffer_Write(buffer, 32 * slot, block, sizeof block);
  }
  return buffer;
}

D3D11ConstantBuffer* Graphics_D3D11_UpdateShadowMapMatrices() {
  D3D11ConstantBuffer* buffer = Graphics_D3D11_Constants.vsOtherMatrix;
  if (!HasContext() || !buffer) return nullptr;
  // Empty slots are written as well, or the matrix of a map that was taken away would stay in the
  // constants.
  for (int slot = 0; slot < GraphicsShadowMapSlots; ++slot) {
    const ShadowMapHandleEntry* shadowMap = Graphics_ShadowMap_GetEntry(Graphics_DrawState.shadowMaps[slot], 0);
    // Without a map every point lands behind the light (w = -1).
    Matrix4F rows = {{{0, 0, 0, -1}, {0, 0, 0, -1}, {0, 0, 0, -1}, {0, 0, 0, -1}}};
    if (shadowMap) Math_TransposeMatrix(&rows, &shadowMap->viewProjection);
    Graphics_D3D11_ConstantBuffer_Write(buffer, D3D11Offsets::ShadowMatrix + 64 * slot, &rows, sizeof rows);
  }
  return buffer;
}

// Both arguments are ignored: the flags are not kept per slot, so a change in one makes the next
// draw look at all of them.
int Graphics_D3D11_ShadowMap_DetachSlot(int, int) {
  Graphics_D3D11_DrawSettings.settingsChanged = 1;
  Graphics_DrawState.stateChanged = 1;
  return 0;
}

void Graphics_D3D11_ShadowMap_RefreshTextures() {
  Graphics_D3D11_DrawSettings.textureChanged = 1;
  Graphics_DrawState.stateChanged = 1;
}

// Stage -1: every sampler.
int Graphics_D3D11_SetTextureAddressUV(int modeU, int modeV, int stage) {
  // The modes are cast without translation, so they must already be Direct3D address mode values.
  const auto u = static_cast<D3D11_TEXTURE_ADDRESS_MODE>(modeU), v = static_cast<D3D11_TEXTURE_ADDRESS_MODE>(modeV);
  // If V fails after U succeeded, U keeps its new value although -1 is returned.
  if (Graphics_D3D11_StateCache_SetTextureAddressU(u, stage) != 0) return -1;
  return Graphics_D3D11_StateCache_SetTextureAddressV(v, stage);
}

// The state cache setter takes one transform without a stage, so the stage argument is dropped.
int Graphics_D3D11_SetTextureTransform(int useFlag, const Matrix4F* matrix, int) {
  return Graphics_D3D11_StateCache_SetTextureTransform(useFlag, matrix);
}

int Graphics_D3D11_SetViewMatrix(const Matrix4F* view) {
  if (!view) return -1;
  return Graphics_D3D11_StateCache_SetViewMatrix(*view);
}

int Graphics_D3D11_SetWorldMatrix(const Matrix4F* world) {
  if (!world) return -1;
  return Graphics_D3D11_StateCache_SetWorldMatrix(*world);
}

// Only a graph with alpha as the one render target counts; the back
// screens (-2, -3, -4) and the mask screen (-16) have none to keep.
int Graphics_D3D11_UpdateDrawTargetAlphaFlag() {
  GraphicsDrawState& core = Graphics_DrawState;
  int flag = 0;
  bool furtherTargets = false;
  // A graph in one of the targets 1 to 7 leaves the flag at 0, whatever target 0 is.
  for (int i = 1; i < 8; ++i) furtherTargets = furtherTargets || Graphics_Image_GetGraphEntry(core.renderTargets[i], 1);
  const int screen = core.renderTargets[0];
  const bool special = screen == -2 || screen == -3 || screen == -4 || screen == -16;
  if (!furtherTargets && !special) {
    const GraphHandleEntry* graph = Graphics_Image_GetGraphEntry(screen, 0);
    if (graph && graph->source) flag = graph->source->format.usesTextures && graph->source->format.alpha ? 1 : 0;
  }
  // Only a real change marks the draw state, so selecting another screen of the same kind costs no
  // new preparation.
  if (flag != core.drawScreenHasAlpha) {
    core.drawScreenHasAlpha = flag;
    Graphics_D3D11_DrawSettings.settingsChanged = 1;
    core.stateChanged = 1;
  }
  return 0;
}

// Only the front screen (-4) needs a step here; the other screens pass through.
int Graphics_D3D11_SetDrawScreenPost(int screen) {
  if (screen == -4) Graphics_StartFrontScreenTimer();
  return 0;
}
