/*
 * Stores the draw settings of the next draws in the shared Graphics_D3D11_DrawSettings and raises
 * flags that tell later code what to refresh. A setter returns -1 without a device context and 0
 * otherwise, and an equal value is dropped unless the state cache's force flag is set. A real
 * change flushes the pending draws before the store, so that they go out under the settings they
 * were queued with. Three setters also write their value into the base pixel shader constants.
 */
#include "Direct3D11/GraphicsD3D11DrawState.h"

#include <algorithm>
#include <iterator>

#include "Direct3D11/GraphicsD3D11Batch.h"
#include "Direct3D11/GraphicsD3D11Device.h"
#include "Direct3D11/GraphicsD3D11Shader.h"
#include "Direct3D11/GraphicsD3D11StateCache.h"

namespace {

D3D11DrawSettings& settings = Graphics_D3D11_DrawSettings;
D3D11DeviceStateCache& cache = Graphics_D3D11_StateCache;

bool HasContext() { return Graphics_D3D11_Objects.context != nullptr; }

// The common shape of the setters.
template <typename Store>
int SetSetting(bool unchanged, bool flushUnderForce, bool marksState, Store store) {
  // Without a context nothing is flushed, stored or marked, so the settings keep their old values.
  if (!HasContext()) return -1;
  if (unchanged && !cache.force) return 0;
  // The flush has to come before store(), or the batched draws would pick up the new value. Under
  // force it is skipped when the caller passes flushUnderForce as false, as the blend graph setter
  // does.
  if (!cache.force || flushUnderForce) Graphics_D3D11_FlushPendingDraws();
  store();
  settings.settingsChanged = 1;
  if (marksState) cache.stateChanged = 1;
  return 0;
}

}  // namespace

// The texture pointer alone decides whether there is a change; the view is stored along with it.
int Graphics_D3D11_DrawState_SetTexture(ID3D11Texture2D* texture, ID3D11ShaderResourceView* view) {
  if (!HasContext()) return -1;
  if (settings.texture == texture && !cache.force) return 0;
  // A forced change still draws what is batched: the next vertices belong
  // to the new texture.
  Graphics_D3D11_FlushPendingDraws();
  // Only a switch between having a texture and having none marks settingsChanged: null to A does,
  // A to B does not.
  if (!settings.texture != !texture) settings.settingsChanged = 1;
  settings.texture = texture;
  settings.textureView = view;
  settings.textureChanged = 1;
  cache.stateChanged = 1;
  return 0;
}

int Graphics_D3D11_DrawState_SetBlendTexture(ID3D11Texture2D* texture, ID3D11ShaderResourceView* view, int width,
                                             int height) {
  if (!HasContext()) return -1;
  if (settings.blendTexture == texture && !cache.force) return 0;
  Graphics_D3D11_FlushPendingDraws();
  if (!settings.blendTexture != !texture) settings.settingsChanged = 1;
  settings.blendTexture = texture;
  settings.blendTextureView = view;
  // Without a texture or with a size of zero or less, the old sizes stay, which also keeps the
  // divisions below away from zero. A 256 by 128 texture gives inverses of 1/256 and 1/128.
  if (texture && width > 0 && height > 0) {
    settings.blendTextureSize[0] = static_cast<float>(width);
    settings.blendTextureSize[1] = static_cast<float>(height);
    settings.blendTextureInverseSize[0] = 1.0f / width;
    settings.blendTextureInverseSize[1] = 1.0f / height;
  }
  settings.textureChanged = 1;
  cache.stateChanged = 1;
  return 0;
}

int Graphics_D3D11_DrawState_SetBlendGraphParam(int kind, const int* p) {
  // Reads p[0] for kind 0, p[0] and p[1] for kind 1, and nothing for another kind, so p may be
  // null there. A different current kind counts as a change before p is looked at.
  const bool unchanged = settings.blendGraphKind == kind &&
                         (kind == 0   ? settings.crossFadeRatio == p[0]
                          : kind == 1 ? settings.wipeBorder == p[0] && settings.wipeRange == p[1]
                                      : true);
  return SetSetting(unchanged, false, true, [&] {
    settings.blendGraphKind = kind;
    if (kind == 0) settings.crossFadeRatio = p[0];
    if (kind == 1) {
      settings.wipeBorder = p[0];
      settings.wipeRange = p[1];
    }
  });
}

int Graphics_D3D11_DrawState_SetUserAlphaTest(int function, int reference) {
  const bool unchanged =
      settings.userAlphaTestFunction == function && settings.userAlphaTestReference == reference;
  return SetSetting(unchanged, true, true, [&] {
    settings.userAlphaTestFunction = function;
    settings.userAlphaTestReference = reference;
  });
}

int Graphics_D3D11_DrawState_SetBlendSettings(int mode, const int custom[7], int alphaTest, int alphaChannel) {
  // Reads exactly seven ints from custom, and a difference in one of them is enough for a change.
  const bool unchanged = settings.blendMode == mode && std::equal(custom, custom + 7, settings.custom) &&
                         settings.alphaTest == alphaTest && settings.alphaChannel == alphaChannel;
  return SetSetting(unchanged, true, true, [&] {
    settings.blendMode = mode;
    std::copy(custom, custom + 7, settings.custom);
    settings.alphaTest = alphaTest;
    settings.alphaChannel = alphaChannel;
  });
}

int Graphics_D3D11_DrawState_SetKeepDestAlpha(int flag) {
  return SetSetting(settings.keepDestAlpha == flag, true, true, [&] { settings.keepDestAlpha = flag; });
}

int Graphics_D3D11_DrawState_SetIgnoreTextureColor(int flag) {
  return SetSetting(settings.ignoreTextureColor == flag, true, false, [&] {
    settings.ignoreTextureColor = flag;
    // Three floats, 12 bytes: any non-zero flag becomes 1.0 in each. The setting itself keeps the
    // raw flag, so going from 1 to 2 still counts as a change.
    const float value[3] = {flag ? 1.0f : 0.0f, flag ? 1.0f : 0.0f, flag ? 1.0f : 0.0f};
    Graphics_D3D11_ConstantBuffer_Write(Graphics_D3D11_Constants.psBase, D3D11Offsets::IgnoreTextureColor, value,
                                        12);
  });
}

int Graphics_D3D11_DrawState_SetIgnoreTextureAlpha(int flag) {
  return SetSetting(settings.ignoreTextureAlpha == flag, true, false, [&] {
    settings.ignoreTextureAlpha = flag;
    const float value = flag ? 1.0f : 0.0f;
    Graphics_D3D11_ConstantBuffer_Write(Graphics_D3D11_Constants.psBase, D3D11Offsets::IgnoreTextureAlpha, &value,
                                        4);
  });
}

int Graphics_D3D11_DrawState_SetPixelShaderFlag(int flag) {
  return SetSetting(settings.pixelShaderFlag == flag, true, false, [&] {
    settings.pixelShaderFlag = flag;
    // Written as an integer, unlike the two float constants above; the bits of 1 and 1.0f differ.
    const int32_t value = flag ? 1 : 0;
    Graphics_D3D11_ConstantBuffer_Write(Graphics_D3D11_Constants.psBase, D3D11Offsets::PixelFlag, &value, 4);
  });
}

// Has an effect only while cache.force is set, since SetTexture otherwise returns early on the
// equal pointer.
void Graphics_D3D11_DrawState_ReapplyTexture() {
  Graphics_D3D11_DrawState_SetTexture(settings.texture, settings.textureView);
}

void Graphics_D3D11_DrawState_ResetSettings() {
  const int32_t saved = cache.force;
  // Force makes the four setters below store and write their constants even where the setting is
  // already 0. The caller's force value is put back afterwards.
  cache.force = 1;
  Graphics_D3D11_DrawState_SetIgnoreTextureColor(0);
  Graphics_D3D11_DrawState_SetIgnoreTextureAlpha(0);
  Graphics_D3D11_DrawState_SetPixelShaderFlag(0);
  Graphics_D3D11_DrawState_SetKeepDestAlpha(0);
  cache.force = saved;
  // These are plain stores without a flush or a context check. With a context, the forced setters
  // above have already flushed the batch, so they must stay first.
  settings.blendMode = 0;
  std::fill(std::begin(settings.custom), std::end(settings.custom), 0);
  settings.userAlphaTestFunction = -1;
  settings.userAlphaTestReference = 0;
  settings.blendTexture = nullptr;
  settings.blendTextureView = nullptr;
  settings.blendGraphKind = 0;
  settings.wipeBorder = -1;
  settings.texture = nullptr;
  settings.textureView = nullptr;
  settings.alphaChannel = settings.alphaTest = 0;
  settings.settingsChanged = 1;
}

