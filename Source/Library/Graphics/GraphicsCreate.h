#pragma once
// Graph creation: the creation settings and parameter block, the pixel-format
// decision, the layout of an image over textures within the device's limits,
// and the making of a graph at once or as queued asynchronous-load work.
#include <cstdint>

#include "Graphics/GraphicsHandle.h"

// Read whenever a parameter block is filled. The boolean switches are kept
// inverted, as their setters store them.
struct GraphCreateSettings {
  uint32_t transColor = 0;  // 0x00RRGGBB
  int32_t bitDepth = 0;     // 0: the screen's
  int32_t alphaTest = 1;
  int32_t blendImage = 0;  // only while a blend image is loaded
  int32_t keepUnlessShutdown = 0;
  int32_t noSeparateAlpha = 0;
  int32_t noPaletteTextures = 0;
  int32_t uploadTransparentOff = 0;  // the transparent colour is not applied when pixels are uploaded
};
extern GraphCreateSettings Graphics_Image_CreateSettings;

// Reported by the back end when it sets its device up.
struct GraphicsTextureCaps {
  int32_t maxTextureSize;
  int32_t powerOfTwoRequired;
  int32_t nonPowerOfTwoConditional;  // other sizes allowed with conditions
  int32_t squareRequired;
};
extern GraphicsTextureCaps Graphics_Image_TextureCaps;

struct GraphCreateParam {
  uint32_t transColor;
  int32_t bitDepth;  // 0: the screen's
  int32_t isFloat;
  int32_t channelCount;  // 0: a colour format with masks
  int32_t channelBits;
  int32_t alphaTest;
  int32_t alpha;
  int32_t cubeMap;
  int32_t blendImage;
  int32_t managed;
  int32_t unused11, unused12;
  int32_t drawTarget;
  int32_t drawTargetAlpha;
  int32_t drawTargetFloat;
  int32_t drawTargetDepthBuffer;
  int32_t drawTargetMipLevels;
  int32_t drawTargetChannelCount;
  int32_t depthBufferBitDepth;  // 24 or 32; anything else means 16
  int32_t multiSampleCount;
  int32_t multiSampleQuality;
  int32_t mipLevels;       // -1 the full chain, 0 one level, n n levels
  int32_t maxTextureSize;  // 0: the device's
  int32_t unused24;
  int32_t noSeparateAlpha;
  int32_t noPaletteTextures;
  int32_t neverDelete;
  int32_t keepUnlessShutdown;
  int32_t requestedHandle;  // <= 0: any free slot
  int32_t* splitHandles;    // handle values of a split load, or null
  int32_t splitHandleCount;
  int32_t unused32;
};

void Graphics_Image_InitCreateGraphParams(GraphCreateParam* param);
void Graphics_Image_SetCreateGraphFormat(GraphCreateParam* param, int bitDepth, int alpha, int alphaTest);
void Graphics_Image_InitWorkGraphParams(GraphCreateParam* param, int bitDepth, int alpha);

int Graphics_Image_MakeFormatDesc(GraphFormatDesc* desc, const GraphCreateParam* param, int width, int height,
                                  int alpha, int palette, int paletteBits, int compressedKind, int mipLevels);
// The same for an explicit mode: usesTextures 1 as with a hardware back end.
int Graphics_Image_MakeFormatDescForMode(int usesTextures, GraphFormatDesc* desc, const GraphCreateParam* param,
                                         int width, int height, int alpha, int palette, int paletteBits,
                                         int compressedKind, int mipLevels);
int Graphics_Image_GetColorFormatIndex(const GraphFormatDesc* desc);
// Null above index 48.
const ColorFormat* Graphics_Image_GetTextureColorFormat(int index);
const ColorFormat* GetTextureColorFormatInfo(int alpha, int alphaTest, int is32Bit, int drawTarget);

// Textures along one dimension of `size`; their sizes go to `sizes` unless it
// is null. maxSize 0 takes the device's maximum.
int Graphics_Image_PlanTextureSizes(int size, int* sizes, int maxSize, int blockCompressed);
// The textures of a width x height image, rows top to bottom, each left to
// right, then the squares a square-only device needs; positions, sizes and
// used sizes filled. The count, or -1 for an empty image or more than
// GraphSourceTextureMax textures. `textures` holds GraphSourceTextureMax.
int Graphics_Image_LayoutTextures(int width, int height, int maxSize, int blockCompressed,
                                  GraphSourceTexture* textures);

int Graphics_Image_MakeGraphHandle(const GraphCreateParam* param, int width, int height, int notFor3D, int palette,
                                   int paletteBits, int async, int asyncContext);
// mipLevels -1 takes the value of the parameter block.
int Graphics_Image_SetupGraphHandle(const GraphCreateParam* param, int handle, int width, int height, int notFor3D,
                                    int alpha, int palette, int paletteBits, int compressedKind, int mipLevels,
                                    int asyncContext);

int CreateBlankGraph(int width, int height, int notFor3D);
int CreateDrawableGraph(int width, int height, int alpha);

int SetTransparentColorRGB(int red, int green, int blue);
int GetTransparentColorRGB(int* red, int* green, int* blue);
int SetGraphCreateSwitch(int flag);
int SetGraphCreateSwitchB(int flag);
int SetGraphCreateSwitchC(int flag);
int SetGraphLoadSwitch(int flag);
int GetGraphCreateSwitch();

int Graphics_Image_IsMultiSampleScreen(int handle);
int Graphics_Image_GetMipLevelSize(int width, int height, int level, int* levelWidth, int* levelHeight);

