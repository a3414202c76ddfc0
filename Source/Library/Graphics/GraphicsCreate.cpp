/*
 * Creates graph handles and works out the pixel format and texture sizes behind them.
 * Graphics_Image_MakeGraphHandle allocates a handle, then either runs
 * Graphics_Image_SetupGraphHandle at once or queues an item that runs it later. That setup turns a
 * GraphCreateParam into a GraphFormatDesc, plans a grid of textures, allocates the source image
 * and builds hardware textures or a software memory image. Graphics_Image_CreateSettings holds
 * defaults that the Set functions change and Graphics_Image_InitCreateGraphParams reads, so they
 * must be set before a param is initialised. Graphics_Image_TextureCaps holds the limits the size
 * planner obeys.
 */
#include "Graphics/GraphicsCreate.h"

#include <algorithm>
#include <cstdint>

#include "Core/ASyncLoad.h"
#include "Graphics/Graphics.h"
#include "Graphics/GraphicsDispatch.h"
#include "Graphics/GraphicsDrawState.h"
#include "Core/Log.h"
#include "Core/Memory.h"
#include "Windows/LibraryWin.h"

// Most of these settings reach a graph through its GraphCreateParam, but SetupSoftwareImage reads
// transColor straight from here.
GraphCreateSettings Graphics_Image_CreateSettings;
// While maxTextureSize is 0, planning fails for a request that brings no limit of its own.
GraphicsTextureCaps Graphics_Image_TextureCaps;

namespace {

// The last row is 48, the two-channel 32-bit float draw target.
constexpr int ColorFormatTableSize = 49;

// Kinds 1 to 7 have texture sides planned in multiples of 4. Kinds 8 to 11 have colour format rows
// too but get no such rounding.
bool IsBlockCompressed(int kind) { return kind >= 1 && kind <= 7; }

// Halves both sides, neither going below 1, until both are 1. A 256 by 64 image passes 128 by 32
// and so on down to 1 by 1, nine levels in all.
int FullMipChain(int width, int height) {
  int levels = 1;
  while (width > 1 || height > 1) {
    width = std::max(width / 2, 1);
    height = std::max(height / 2, 1);
    ++levels;
  }
  return levels;
}

// Keeps the low 8 bits, so 256 becomes 0 and -1 becomes 255 in a GraphFormatDesc field.
uint8_t Byte(int value) { return static_cast<uint8_t>(value); }

struct ColorFormatTable {
  ColorFormat formats[ColorFormatTableSize];
};

// Fills the rows at the positions Graphics_Image_GetColorFormatIndex returns, so a row moved here
// must move there too. Rows 0 to 5, used for depths 4 and 8, are left as initialised.
ColorFormatTable BuildColorFormatTable() {
  ColorFormatTable table{};
  ColorFormat* f = table.formats;
  // A row is described either by bit masks or by channel count, bits and float flag; the helper
  // for one form passes 0 for the other.
  auto masks = [](ColorFormat* format, int depth, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    ColorFormat_Setup(format, depth, r, g, b, a, 0, 0, 0);
  };
  auto channels = [](ColorFormat* format, int count, int bits, int isFloat) {
    ColorFormat_Setup(format, 0, 0, 0, 0, 0, count, bits, isFloat);
  };
  auto rgb565 = [&](ColorFormat* format) { masks(format, 16, 0xF800, 0x07E0, 0x001F, 0); };
  auto xrgb8 = [&](ColorFormat* format) { masks(format, 32, 0xFF0000, 0xFF00, 0xFF, 0); };
  auto argb8 = [&](ColorFormat* format) { masks(format, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000); };
  // Three channel-form rows: 4 channels of 16, 16 float, 32 float; then 1 and
  // 2 channels of 8, 16, 16 float, 32 float.
  auto channelRows = [&](ColorFormat* four, ColorFormat* one, ColorFormat* two) {
    channels(four + 0, 4, 16, 0);
    channels(four + 1, 4, 16, 1);
    channels(four + 2, 4, 32, 1);
    for (int channelCount = 1; channelCount <= 2; ++channelCount) {
      ColorFormat* row = channelCount == 1 ? one : two;
      channels(row + 0, channelCount, 8, 0);
      channels(row + 1, channelCount, 16, 0);
      channels(row + 2, channelCount, 16, 1);
      channels(row + 3, channelCount, 32, 1);
    }
  };
  rgb565(&f[6]);
  xrgb8(&f[7]);
  masks(&f[8], 16, 0x0F00, 0x00F0, 0x000F, 0xF000);
  argb8(&f[9]);
  masks(&f[10], 16, 0x7C00, 0x03E0, 0x001F, 0x8000);
  argb8(&f[11]);
  // Compressed rows 12 to 22 borrow the 32-bit ARGB masks. BitDepth is replaced after the setup
  // call: 4 for kind 1, 8 for the rest.
  for (int kind = 1; kind <= 11; ++kind) {
    argb8(&f[11 + kind]);
    f[11 + kind].BitDepth = kind == 1 ? 4 : 8;
  }
  argb8(&f[23]);
  channelRows(&f[24], &f[27], &f[31]);
  // Rows 35 to 48 are the draw-target set. Its one-channel rows start at 41 where the plain ones
  // start at 27.
  rgb565(&f[35]);
  xrgb8(&f[36]);
  argb8(&f[37]);
  channelRows(&f[38], &f[41], &f[45]);
  return table;
}

// 0 means the caller sets no limit. Any other value is used as it stands, without comparing it to
// the device's limit.
int EffectiveMaxSize(int maxSize) { return maxSize != 0 ? maxSize : Graphics_Image_TextureCaps.maxTextureSize; }

// Four bytes a pixel must stay addressable in 32 bits.
bool IsAddressable(int width, int height) { return static_cast<int64_t>(width) * height <= INT32_MAX / 4; }

// Builds the memory image of a graph without textures. A blend image gets a plain 8-bit one, and
// its colorFormatIndex stays 0 from the zeroed source block.
int SetupSoftwareImage(GraphSourceImage* source, int width, int height) {
  const GraphFormatDesc& desc = source->format;
  if (desc.blendImage) {
    if (MemImgCreate(&source->memImg, width, height, 0, MemImgFormat8Bit, 0, 0) < 0) {
      Log_AddUTF16(L"ブレンド画像用メモリイメージの作成に失敗しました\n");
      return -1;
    }
    return 0;
  }
  const bool sixteen = desc.bitDepth == 16;
  // 51 to 54 lie past the 49-row table, so Graphics_Image_GetTextureColorFormat returns null for
  // them. Any depth other than 16 is treated as 32.
  source->colorFormatIndex = sixteen ? (desc.alpha ? 52 : 51) : (desc.alpha ? 54 : 53);
  const int pixelFormat = sixteen ? MemImgFormatRGB565 : MemImgFormatXRGB8888;
  // The key follows the current setting, not the block's colour.
  const uint32_t key = Graphics_Image_CreateSettings.transColor;
  // The key is converted to the image's own pixel format after splitting: 0xFF8000 gives 255, 128
  // and 0. A paletted image gets 0xFFFF instead.
  const uint32_t transCode = desc.palette
                                 ? 0xFFFF
                                 : MakeColorCodeForFormat(MemImgGetColorFormat(pixelFormat, desc.alpha, desc.palette),
                                                          (key >> 16) & 0xFF, (key >> 8) & 0xFF, key & 0xFF, 0);
  if (MemImgCreate(&source->memImg, width, height, transCode, pixelFormat, desc.palette, desc.alpha) < 0) {
    Log_AddUTF16(L"メモリイメージの作成に失敗しました\n");
    return -1;
  }
  return 0;
}

// Runs a queued creation. The reads must follow the order in which PutCreation writes, with alpha
// last, or values would land in the wrong variables.
void MakeGraphHandleAsync(ASyncLoadItem* item) {
  int offset = 0;
  GraphCreateParam param;
  const void* block = ASyncLoad_GetBlock(item->parameters, &offset, nullptr);
  // Copied byte by byte into a local, so the struct does not depend on how the block is aligned in
  // the parameter area.
  std::copy_n(static_cast<const unsigned char*>(block), sizeof param, reinterpret_cast<unsigned char*>(&param));
  const int handle = ASyncLoad_GetInt(item->parameters, &offset);
  const int width = ASyncLoad_GetInt(item->parameters, &offset);
  const int height = ASyncLoad_GetInt(item->parameters, &offset);
  const int notFor3D = ASyncLoad_GetInt(item->parameters, &offset);
  const int palette = ASyncLoad_GetInt(item->parameters, &offset);
  const int paletteBits = ASyncLoad_GetInt(item->parameters, &offset);
  const int alpha = ASyncLoad_GetInt(item->parameters, &offset);
  const int result =
      Graphics_Image_SetupGraphHandle(&param, handle, width, height, notFor3D, alpha, palette, paletteBits, 0, -1, 1);
  // Stored before the pending count drops, so code that waits for the count finds the result
  // already set.
  if (HandleHeader* header = Handle_GetHeader(handle)) header->loadResult = result < 0 ? -1 : 0;
  Handle_DecASyncLoadCount(handle);
  // Deleted only after the pending load is released, the same order Graphics_Image_MakeGraphHandle
  // uses on failure.
  if (result < 0) Handle_Delete(handle);
}

// The parameters of a queued creation, written twice: once to size the area.
void PutCreation(void* area, int* offset, const GraphCreateParam* param, int handle, int width, int height,
                 int notFor3D, int palette, int paletteBits) {
  // The block comes first, then seven ints; MakeGraphHandleAsync must be changed together with
  // this list. With a null area only the offset advances.
  ASyncLoad_PutBlock(area, offset, param, sizeof *param);
  for (int value : {handle, width, height, notFor3D, palette, paletteBits, param->alpha})
    ASyncLoad_PutInt(area, offset, value);
}

// Hands the creation to the async loader. On failure the handle and its pending load are left for
// the caller to release.
int QueueCreation(const GraphCreateParam* param, int handle, int width, int height, int notFor3D, int palette,
                  int paletteBits) {
  int size = 0;
  PutCreation(nullptr, &size, param, handle, width, height, notFor3D, palette, paletteBits);
  ASyncLoadItem* item = ASyncLoad_AllocItem(size);
  if (!item) return -1;
  int offset = 0;
  PutCreation(item->parameters, &offset, param, handle, width, height, notFor3D, palette, paletteBits);
  item->function = MakeGraphHandleAsync;
  item->handle = handle;
  // The item may run and be freed as soon as it is queued: its slot is read
  // under the queue's lock.
  int added;
  int slot;
  {
    CriticalSectionGuard guard(&ASyncLoad_State.lock);
    added = ASyncLoad_AddItem(item);
    slot = added < 0 ? -1 : item->slot;
  }
  if (added < 0) {
    // An item the queue refused still belongs to this function.
    ASyncLoad_FreeItem(item);
    return -1;
  }
  // The handle was made with one pending load for this item; this pair only
  // records the slot, in whichever order the item's own release comes.
  Handle_IncASyncLoadCount(handle, slot);
  Handle_DecASyncLoadCount(handle);
  return 0;
}

}  // namespace

// Overwrites the whole param with the current settings, so callers set their own fields after this
// call, as CreateDrawableGraph does with drawTarget.
void Graphics_Image_InitCreateGraphParams(GraphCreateParam* param) {
  const GraphCreateSettings& s = Graphics_Image_CreateSettings;
  *param = GraphCreateParam{};
  param->transColor = s.transColor;
  param->bitDepth = s.bitDepth;
  param->alphaTest = s.alphaTest;
  param->blendImage = s.blendImage;
  param->managed = 1;
  param->drawTargetDepthBuffer = 1;
  param->noSeparateAlpha = s.noSeparateAlpha;
  param->noPaletteTextures = s.noPaletteTextures;
  param->keepUnlessShutdown = s.keepUnlessShutdown;
}

// Resets param to a fixed format that ignores Graphics_Image_CreateSettings, with the key 0xFF00FF
// whatever SetTransparentColorRGB has stored. Only splitHandles and splitHandleCount survive; they
// are read first, so they must be initialised before the call.
void Graphics_Image_SetCreateGraphFormat(GraphCreateParam* param, int bitDepth, int alpha, int alphaTest) {
  int32_t* splitHandles = param->splitHandles;
  const int32_t splitHandleCount = param->splitHandleCount;
  *param = GraphCreateParam{};
  param->splitHandles = splitHandles;
  param->splitHandleCount = splitHandleCount;
  param->transColor = 0xFF00FF;
  param->bitDepth = bitDepth;
  param->alphaTest = alphaTest;
  param->alpha = alpha;
  param->managed = 1;
  param->mipLevels = 1;
  param->noSeparateAlpha = 1;
  param->unused24 = 1;
}

void Graphics_Image_InitWorkGraphParams(GraphCreateParam* param, int bitDepth, int alpha) {
  Graphics_Image_SetCreateGraphFormat(param, bitDepth, alpha, 0);
  param->managed = 0;
  param->drawTarget = 1;
  // Alpha is needed here as well, because Graphics_Image_MakeFormatDescForMode takes a draw
  // target's alpha from this field.
  param->drawTargetAlpha = alpha;
}

int Graphics_Image_MakeFormatDesc(GraphFormatDesc* desc, const GraphCreateParam* param, int width, int height,
                                  int alpha, int palette, int paletteBits, int compressedKind, int mipLevels) {
  return Graphics_Image_MakeFormatDescForMode(Graphics_IsHardwareRunning(), desc, param, width, height, alpha, palette,
                                              paletteBits, compressedKind, mipLevels);
}

// Turns a request into a complete description for either mode. Common fields come first, the
// draw-target branch then overrides some of them, and the part for the mode has the last word, so
// the order of the blocks matters.
int Graphics_Image_MakeFormatDescForMode(int usesTextures, GraphFormatDesc* desc, const GraphCreateParam* param,
                                         int width, int height, int alpha, int palette, int paletteBits,
                                         int compressedKind, int mipLevels) {
  GraphFormatDesc& d = *desc;
  d = GraphFormatDesc{};
  d.usesTextures = usesTextures != 0;
  d.managed = Byte(param->managed);
  d.cubeMap = Byte(param->cubeMap);
  d.compressedKind = Byte(compressedKind);
  // An argument of -1 defers to param, where -1 asks for the full chain and 0 for a single level.
  // A 256 by 64 image with -1 in both gets 9.
  if (mipLevels == -1) {
    mipLevels = param->mipLevels == -1 ? FullMipChain(width, height) : param->mipLevels == 0 ? 1 : param->mipLevels;
  }
  d.mipLevels = Byte(mipLevels);
  // A draw target drops alpha test, blending and managed storage. The single mip level set here
  // may be raised again below in texture mode.
  if (param->drawTarget == 1) {
    d.drawTarget = 1;
    d.alpha = Byte(param->drawTargetAlpha);
    d.mipLevels = 1;
    d.alphaTest = 0;
    d.blendImage = 0;
    d.managed = 0;
  } else {
    d.drawTarget = 0;
    d.alpha = Byte(alpha);
    d.alphaTest = Byte(param->alphaTest);
    d.blendImage = Byte(param->blendImage);
  }
  const int screenDepth = GetScreenColorBitDepth();
  if (d.usesTextures) {
    // With alpha the screen's depth gives way to 32 bits; a set depth stays.
    d.bitDepth = Byte(param->bitDepth != 0 ? param->bitDepth : alpha == 1 ? 32 : screenDepth);
    d.channelCount = Byte(param->channelCount);
    d.channelBits = Byte(param->channelCount >= 1 ? param->channelBits : 0);
    d.isFloat = Byte(param->isFloat);
    d.softwareImage = 0;
    if (d.alpha) d.alphaTest = 0;
    // A blend image becomes a 32-bit texture with alpha, whatever depth was asked for.
    if (d.blendImage) {
      d.bitDepth = 32;
      d.alphaTest = 0;
      d.alpha = 1;
      d.drawTarget = 0;
    } else if (d.drawTarget) {
      d.mipLevels = Byte(param->drawTargetMipLevels > 0 ? param->drawTargetMipLevels : 1);
      d.channelCount = Byte(param->drawTargetChannelCount);
      // An ordinary texture loses channelBits when its channel count is 0, but a draw target keeps
      // them: 16 bits without float then selects the four-channel row 38.
      d.channelBits = Byte(param->channelBits);
      d.isFloat = Byte(param->drawTargetFloat);
      d.multiSampleCount = Byte(param->multiSampleCount);
      d.multiSampleQuality = Byte(param->multiSampleQuality);
    } else if (palette) {
      // In texture mode a palette shows only in the depth: d.palette stays 0, and depth 4 or 8
      // leads to rows 0 to 5.
      d.bitDepth = paletteBits == 4 ? 4 : 8;
    }
    return 0;
  }
  // Software mode: every graph but a blend image can be drawn into.
  d.compressedKind = 0;
  d.bitDepth = Byte(param->bitDepth != 0 ? param->bitDepth : screenDepth);
  d.palette = Byte(palette);
  // Fields that matter only to textures are cleared. alpha and blendImage stay, since
  // SetupSoftwareImage chooses the image type by them.
  d.channelCount = d.channelBits = d.alphaTest = d.isFloat = d.cubeMap = d.mipLevels = 0;
  d.multiSampleCount = d.multiSampleQuality = 0;
  d.softwareImage = 1;
  d.managed = 0;
  d.drawTarget = d.blendImage ? 0 : 1;
  return 0;
}

// Finds the row of BuildColorFormatTable that fits a description. The special cases must be tested
// first: compressed kinds, then one or two channels, then depths 4 and 8, and only then the
// general draw-target and texture rows.
int Graphics_Image_GetColorFormatIndex(const GraphFormatDesc* desc) {
  const GraphFormatDesc& d = *desc;
  const int c = d.channelBits;
  const int depth = d.bitDepth;
  if (d.compressedKind >= 1 && d.compressedKind <= 11) return 11 + d.compressedKind;
  if (d.channelCount == 1) {
    // Without channelBits the depth stands for the single channel: float at depth 32 gives row 30,
    // or 44 for a draw target.
    const int bits = c != 0 ? c : depth;
    if (!d.isFloat) return (d.drawTarget ? 41 : 27) + (bits < 16 ? 0 : 1);
    return (d.drawTarget ? 43 : 29) + (bits < 32 ? 0 : 1);
  }
  if (d.channelCount == 2) {
    // Depth covers both channels here, so its limits are twice those of channelBits. Depth 32
    // without channelBits means 16 bits each and gives 31 + 1 = 32.
    if (!d.isFloat) return (d.drawTarget ? 45 : 31) + ((c != 0 ? c < 16 : depth < 32) ? 0 : 1);
    return (d.drawTarget ? 47 : 33) + ((c != 0 ? c < 32 : depth < 64) ? 0 : 1);
  }
  if (depth == 4) return d.alpha ? 2 : d.alphaTest ? 4 : 0;
  if (depth == 8) return d.alpha ? 3 : d.alphaTest ? 5 : 1;
  // Across four channels, depth 128 means 32 bits each; a smaller depth selects the 16-bit float
  // row.
  const bool narrowFloat = c != 0 ? c < 32 : depth < 128;
  if (d.drawTarget) {
    if (d.isFloat) return narrowFloat ? 39 : 40;
    if (c > 8) return 38;
    // A draw target with alpha gets the 32-bit row 37 even at depth 16, where a texture would get
    // the 16-bit row 8.
    if (d.alpha || d.alphaTest) return 37;
    return depth == 16 ? 35 : 36;
  }
  if (d.isFloat) return narrowFloat ? 25 : 26;
  if (c > 8) return 24;
  if (d.alpha) return depth == 16 ? 8 : 9;
  if (d.alphaTest) return depth == 16 ? 10 : 11;
  return depth == 16 ? 6 : 7;
}

// The table is built on the first call and lives until the program ends, so the returned pointer
// may be kept. An index outside 0 to 48 gives null.
const ColorFormat* Graphics_Image_GetTextureColorFormat(int index) {
  static const ColorFormatTable table = BuildColorFormatTable();
  if (index < 0 || index >= ColorFormatTableSize) return nullptr;
  return &table.formats[index];
}

// Goes through a description with just these four fields set, so alpha wins over alphaTest: alpha
// with 16 bits and no draw target gives row 8.
const ColorFormat* GetTextureColorFormatInfo(int alpha, int alphaTest, int is32Bit, int drawTarget) {
  GraphFormatDesc desc{};
  desc.alpha = Byte(alpha);
  desc.alphaTest = Byte(alphaTest);
  desc.bitDepth = Byte(is32Bit ? 32 : 16);
  desc.drawTarget = Byte(drawTarget);
  return Graphics_Image_GetTextureColorFormat(Graphics_Image_GetColorFormatIndex(&desc));
}

// Splits one side of an image into texture sizes and returns how many there are, or 0 when size is
// not positive or the limit is below the minimum. A null sizes gives the count alone.
int Graphics_Image_PlanTextureSizes(int size, int* sizes, int maxSize, int blockCompressed) {
  const GraphicsTextureCaps& caps = Graphics_Image_TextureCaps;
  const int min = blockCompressed ? 4 : 1;
  const int max = EffectiveMaxSize(maxSize);
  if (size <= 0 || max < min) return 0;
  int count = 0;
  int previous = 0;
  int last = 0;
  auto put = [&](int textureSize) {
    if (sizes) sizes[count] = textureSize;
    ++count;
    previous = last;
    last = textureSize;
  };
  // One texture of the exact size is enough here, rounded up to a multiple of 4 for blocks, so 101
  // becomes 104. A size above the limit goes on to the halving plan even where powers of two are
  // not required.
  if ((!caps.powerOfTwoRequired || caps.nonPowerOfTwoConditional) && size <= max) {
    put(blockCompressed ? (size + 3) & ~3 : size);
    return count;
  }
  if (size <= min) {
    put(min);
    return count;
  }
  // Halves from the limit until the piece no longer exceeds size. With powers of two required and
  // limit 1024, size 300 stops at 256; as 512 is still within the limit, a single 512 texture is
  // used.
  int t = max;
  while (t > min && t > size) t /= 2;
  if (static_cast<int64_t>(t) * 2 <= max) {
    put(t < size ? t * 2 : t);
    return count;
  }
  // Covers a long side piece by piece, each time with the largest halving that fits the remainder:
  // 1300 with limit 1024 becomes 1024, 256, 16 and 4.
  for (int left = size;;) {
    put(t);
    left -= t;
    if (left <= 0) break;
    // With more than three quarters of the same size left, one doubled texture replaces several:
    // 1500 takes 1024 and 256, has 220 left, and ends as 1024 and 512.
    if (left > t * 3 / 4 && t < max) {
      // The texture just planned doubles to hold the remainder as well.
      last = t * 2;
      if (sizes) sizes[count - 1] = last;
      break;
    }
    while (t > left && t > min) t /= 2;
  }
  // Two equal pieces at the end join into one. Block-compressed 1030 with limit 1024 plans 1024, 4
  // and 4, which becomes 1024 and 8.
  if (count >= 2 && previous == last && static_cast<int64_t>(last) * 2 <= max) {
    --count;
    if (sizes) sizes[count - 1] = last * 2;
  }
  return count;
}

// Plans both sides, tiles the image row by row and returns the number of textures, or -1 when a
// side cannot be planned or GraphSourceTextureMax would be exceeded. The caller's array needs room
// for that maximum.
int Graphics_Image_LayoutTextures(int width, int height, int maxSize, int blockCompressed,
                                  GraphSourceTexture* textures) {
  const int max = EffectiveMaxSize(maxSize);
  // Whole textures of the largest size alone would be too many.
  if (max <= 0 || width / max >= GraphSourceTextureMax || height / max >= GraphSourceTextureMax) return -1;
  int widths[GraphSourceTextureMax];
  int heights[GraphSourceTextureMax];
  // Counted with null first, so the fixed arrays are filled only after the counts have passed the
  // limit.
  const int columns = Graphics_Image_PlanTextureSizes(width, nullptr, maxSize, blockCompressed);
  const int rows = Graphics_Image_PlanTextureSizes(height, nullptr, maxSize, blockCompressed);
  if (columns == 0 || rows == 0 || columns * rows > GraphSourceTextureMax) return -1;
  Graphics_Image_PlanTextureSizes(width, widths, maxSize, blockCompressed);
  Graphics_Image_PlanTextureSizes(height, heights, maxSize, blockCompressed);
  int count = 0;
  // Each start is the sum of the sizes before it: widths 1024 and 512 put the second column at x
  // 1024.
  for (int row = 0, y = 0; row < rows; y += heights[row++]) {
    for (int column = 0, x = 0; column < columns; x += widths[column++]) {
      textures[count++] = GraphSourceTexture{nullptr, x, y, 0, 0, widths[column], heights[row]};
    }
  }
  if (Graphics_Image_TextureCaps.squareRequired) {
    // Fixed before the loop, so squares appended to the array are not visited again.
    const int gridCount = count;
    for (int i = 0; i < gridCount; ++i) {
      GraphSourceTexture& t = textures[i];
      if (t.textureWidth == t.textureHeight) continue;
      const bool wide = t.textureWidth > t.textureHeight;
      const int side = std::min(t.textureWidth, t.textureHeight);
      // The long side is cut into squares of the short one. A 600 by 256 image in one 1024 by 256
      // texture becomes squares at x 0, 256 and 512; the fourth, at 768, is dropped below.
      const int squares = std::max(t.textureWidth, t.textureHeight) / side;
      t.textureWidth = t.textureHeight = side;
      for (int k = 1; k < squares; ++k) {
        const int x = wide ? t.x + k * side : t.x;
        const int y = wide ? t.y : t.y + k * side;
        // A square wholly beyond the image would hold no pixel.
        if (x >= width || y >= height) break;
        if (count == GraphSourceTextureMax) return -1;
        textures[count++] = GraphSourceTexture{nullptr, x, y, 0, 0, side, side};
      }
    }
  }
  // Done last because the square split changes the sizes. In a 600-wide image a 256 square at x
  // 512 uses only 88 columns.
  for (int i = 0; i < count; ++i) {
    GraphSourceTexture& t = textures[i];
    t.usedWidth = std::min(width - t.x, t.textureWidth);
    t.usedHeight = std::min(height - t.y, t.textureHeight);
  }
  return count;
}

// Gives an existing handle its format, image storage and draw pieces. A negative result leaves the
// handle itself alive, so the callers here delete it.
int Graphics_Image_SetupGraphHandle(const GraphCreateParam* param, int handle, int width, int height, int notFor3D,
                                    int alpha, int palette, int paletteBits, int compressedKind, int mipLevels,
                                    int asyncContext) {
  GraphHandleEntry* entry = Graphics_Image_GetGraphEntry(handle, 1);
  // A graph that already has a source image is refused, as assigning a new one would lose the old
  // pointer.
  if (!entry || entry->source) return -1;
  // Refused before any allocation: an empty or unaddressable image.
  if (width <= 0 || height <= 0 || !IsAddressable(width, height)) return -1;
  GraphFormatDesc desc;
  Graphics_Image_MakeFormatDesc(&desc, param, width, height, alpha, palette, paletteBits, compressedKind, mipLevels);

  GraphSourceTexture layout[GraphSourceTextureMax];
  int textureCount = 0;
  if (desc.usesTextures) {
    const int blockCompressed = IsBlockCompressed(compressedKind);
    textureCount = Graphics_Image_LayoutTextures(width, height, param->maxTextureSize, blockCompressed, layout);
    if (textureCount < 0) return -1;
    // A draw target must fit one texture before any square split.
    if (desc.drawTarget &&
        (Graphics_Image_PlanTextureSizes(width, nullptr, param->maxTextureSize, blockCompressed) > 1 ||
         Graphics_Image_PlanTextureSizes(height, nullptr, param->maxTextureSize, blockCompressed) > 1))
      return -1;
  }

  // One zeroed block holds the source image, the texture array and then a backend area for each
  // texture. A software graph has textureCount 0 and gets the source image alone.
  const size_t bytes = sizeof(GraphSourceImage) +
                       static_cast<size_t>(textureCount) * (sizeof(GraphSourceTexture) + GraphBackendTextureBytes);
  auto* source = static_cast<GraphSourceImage*>(Memory_AllocZero(bytes, __FILE__, __LINE__));
  if (!source) {
    Log_AddUTF16(L"グラフィックのオリジナル画像データ保存用メモリの確保に失敗しました\n");
    return -1;
  }
  source->movieHandle = -1;
  source->format = desc;
  source->transColor = param->transColor;
  source->refCount = 1;
  source->width = width;
  source->height = height;
  // From here a failure leaves the source image to the graph's release.
  entry->source = source;
  entry->neverDelete = param->neverDelete;
  entry->keepUnlessShutdown = param->keepUnlessShutdown;
  entry->x = entry->y = 0;
  entry->xf = entry->yf = 0;
  entry->width = width;
  entry->height = height;
  entry->widthF = static_cast<float>(width);
  entry->heightF = static_cast<float>(height);

  if (desc.usesTextures) {
    source->colorFormatIndex = Graphics_Image_GetColorFormatIndex(&desc);
    source->mipLevels = desc.mipLevels;
    source->textureCount = textureCount;
    // The texture array starts right behind the source image, and the backend areas right behind
    // the array's last element. This layout must agree with the size computed for the allocation.
    source->textures = reinterpret_cast<GraphSourceTexture*>(source + 1);
    auto* records = reinterpret_cast<unsigned char*>(source->textures + textureCount);
    for (int i = 0; i < textureCount; ++i) {
      source->textures[i] = layout[i];
      source->textures[i].backendTexture = records + static_cast<size_t>(i) * GraphBackendTextureBytes;
    }
    if (desc.drawTarget && param->drawTargetDepthBuffer) {
      source->hasDepthBuffer = 1;
      // Depth 24 gives 1, 32 gives 2, and any other value falls back to 0.
      source->depthBufferFormat = param->depthBufferBitDepth == 24 ? 1 : param->depthBufferBitDepth == 32 ? 2 : 0;
    }
    if (Graphics_Hardware_CreateSourceTexture_Platform(source, asyncContext) < 0) return -1;
  } else if (SetupSoftwareImage(source, width, height) < 0) {
    return -1;
  }
  // Comes after the textures or memory image have been created, and its result decides whether the
  // whole setup succeeded.
  return Graphics_Image_BuildDrawPieces(handle, 0, asyncContext);
}

// Returns the new handle or -1. With async on, the handle comes back before its image exists and
// MakeGraphHandleAsync finishes it later, so a late failure shows in loadResult and not here. In
// an async context nothing is queued again and the work is done on the spot.
int Graphics_Image_MakeGraphHandle(const GraphCreateParam* param, int width, int height, int notFor3D, int palette,
                                   int paletteBits, int async, int asyncContext) {
  // Only the main thread may pump the window's messages.
  if (!asyncContext) Window_WaitWhileInactive();
  const bool queue = async && !asyncContext;
  // A queued creation starts with the pending load of its item.
  const int handle =
      Handle_Create(HandleType_Graph, asyncContext || queue, param->requestedHandle > 0 ? param->requestedHandle : -1);
  if (handle < 0) return -1;
  if (queue) {
    if (QueueCreation(param, handle, width, height, notFor3D, palette, paletteBits) < 0) {
      // No item will run to release the pending load, so it is released here before the delete.
      Handle_DecASyncLoadCount(handle);
      Handle_Delete(handle);
      return -1;
    }
    return handle;
  }
  const int result = Graphics_Image_SetupGraphHandle(param, handle, width, height, notFor3D, param->alpha, palette,
                                                     paletteBits, 0, -1, asyncContext);
  // Balances the pending load the handle was created with, on success and failure alike, and
  // before any delete.
  if (asyncContext) Handle_DecASyncLoadCount(handle);
  if (result < 0) {
    Handle_Delete(handle);
    return -1;
  }
  return handle;
}

int CreateBlankGraph(int width, int height, int notFor3D) {
  GraphCreateParam param;
  Graphics_Image_InitCreateGraphParams(&param);
  return Graphics_Image_MakeGraphHandle(&param, width, height, notFor3D, 0, 0, ASyncLoad_GetUseFlag(), 0);
}

int CreateDrawableGraph(int width, int height, int alpha) {
  // A draw target with alpha needs hardware mode. Without alpha the call is accepted in software
  // mode too, where an ordinary graph can be drawn into anyway.
  if (alpha && !Graphics_IsHardwareRunning()) return -1;
  GraphCreateParam param;
  Graphics_Image_InitCreateGraphParams(&param);
  param.drawTarget = 1;
  param.drawTargetAlpha = alpha;
  return Graphics_Image_MakeGraphHandle(&param, width, height, 0, 0, 0, ASyncLoad_GetUseFlag(), 0);
}

// Packs the low byte of each part as 0xRRGGBB, so 255, 0, 255 becomes 0xFF00FF. On an 8-bit screen
// the call reports success but stores nothing.
int SetTransparentColorRGB(int red, int green, int blue) {
  if (GetScreenColorBitDepth() == 8) return 0;
  Graphics_Image_CreateSettings.transColor =
      static_cast<uint32_t>((red & 0xFF) << 16 | (green & 0xFF) << 8 | (blue & 0xFF));
  return 0;
}

// Any of the pointers may be null. On an 8-bit screen this returns -1, where the setter returns 0,
// and writes nothing.
int GetTransparentColorRGB(int* red, int* green, int* blue) {
  if (GetScreenColorBitDepth() == 8) return -1;
  const uint32_t colour = Graphics_Image_CreateSettings.transColor;
  if (red) *red = static_cast<int>((colour >> 16) & 0xFF);
  if (green) *green = static_cast<int>((colour >> 8) & 0xFF);
  if (blue) *blue = static_cast<int>(colour & 0xFF);
  return 0;
}

// The flag is stored inverted: 0 sets keepUnlessShutdown and any other value clears it. A param
// initialised earlier keeps the value it copied.
int SetGraphCreateSwitch(int flag) {
  Graphics_Image_CreateSettings.keepUnlessShutdown = flag == 0;
  return 0;
}

// Inverted too: 0 sets noSeparateAlpha for params initialised afterwards.
int SetGraphCreateSwitchB(int flag) {
  Graphics_Image_CreateSettings.noSeparateAlpha = flag == 0;
  return 0;
}

// Here too 0 turns the restriction on, setting noPaletteTextures.
int SetGraphCreateSwitchC(int flag) {
  Graphics_Image_CreateSettings.noPaletteTextures = flag == 0;
  return 0;
}

// Inverted like the others, but Graphics_Image_InitCreateGraphParams does not copy this setting
// into a param.
int SetGraphLoadSwitch(int flag) {
  Graphics_Image_CreateSettings.uploadTransparentOff = flag == 0;
  return 0;
}

// Undoes the inversion of SetGraphCreateSwitch and returns only 0 or 1, so a flag of 5 reads back
// as 1.
int GetGraphCreateSwitch() { return Graphics_Image_CreateSettings.keepUnlessShutdown == 0 ? 1 : 0; }

// An unknown handle, a graph whose source image does not exist yet, such as one still queued, and
// a software graph give 0.
int Graphics_Image_IsMultiSampleScreen(int handle) {
  const GraphHandleEntry* entry = Graphics_Image_GetGraphEntry(handle, 0);
  if (!entry || !entry->source) return 0;
  const GraphFormatDesc& desc = entry->source->format;
  return desc.usesTextures && desc.multiSampleCount != 0 ? 1 : 0;
}

// Stops early once both sides are at most 1, so a very large level costs nothing extra. A side
// that has reached 0 is raised to 1 at the end: level 7 of 256 by 64 runs to 2 by 0 and gives 2 by
// 1. Either output may be null.
int Graphics_Image_GetMipLevelSize(int width, int height, int level, int* levelWidth, int* levelHeight) {
  for (int i = 0; i < level && (width > 1 || height > 1); ++i) {
    width /= 2;
    height /= 2;
  }
  if (levelWidth) *levelWidth = std::max(width, 1);
  if (levelHeight) *levelHeight = std::max(height, 1);
  return 0;
}
