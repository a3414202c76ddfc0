/*
 * Reads DDS textures into one BASEIMAGE and writes an array of images out as one file. Loading
 * turns the header's pixel format into a ColorFormat, works out from it how many bytes the faces
 * and mip levels need, and reads them in one piece into a single buffer. Block-compressed data
 * stays compressed, with only its kind recorded. Saving fills a 128-byte header, checks each image
 * against the first one's format, then writes the rows one after another. Both directions use the
 * same numeric format codes, so those in the writer must stay in step with the table.
 */
#include "Image/ImageDds.h"

#include <algorithm>
#include <cstring>

#include "Core/Log.h"
#include "Core/Size.h"
#include "Image/BaseImageBlocks.h"
#include "Image/ImageWrite.h"

namespace {

// The first character lands in the lowest byte, matching how Image_Le32 reads the file: DXT1 is
// 0x31545844. The last one is widened before the shift, as shifting an int by 24 could reach the
// sign bit.
constexpr uint32_t FourCC(char a, char b, char c, char d) {
  return static_cast<uint8_t>(a) | static_cast<uint8_t>(b) << 8 | static_cast<uint8_t>(c) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24;
}

constexpr uint32_t kFlagPitch = 0x8, kFlagMipCount = 0x20000;
constexpr uint32_t kPixelAlpha = 0x1, kPixelFourCC = 0x4, kPixelRGB = 0x40;
constexpr uint32_t kCapsAlpha = 0x2, kCapsComplex = 0x8, kCapsTexture = 0x1000, kCapsMipMap = 0x400000;
// 0xFC00 is six bits, one for each face of the cube.
constexpr uint32_t kCaps2CubeMap = 0x200, kCaps2AllFaces = 0xFC00;
constexpr int kMaxLevels = 32;  // a side of 2^31 pixels halves to 1 in 31 steps

// The Direct3D 9 format numbers a FourCC may carry: a masked word (depth and
// masks) or channels (count, bits, float).
struct D3DFormat {
  uint32_t code;
  int depth;
  uint32_t red, green, blue, alpha;
  int channels, bits, isFloat;
};
// Rows with a depth use the masks; rows with depth 0 use the channel columns instead.
constexpr D3DFormat kD3DFormats[] = {
    {20, 24, 0xFF0000, 0xFF00, 0xFF, 0, 0, 0, 0},
    {21, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, 0, 0, 0},
    {22, 32, 0xFF0000, 0xFF00, 0xFF, 0, 0, 0, 0},
    {23, 16, 0xF800, 0x07E0, 0x001F, 0, 0, 0, 0},
    {24, 16, 0x7C00, 0x03E0, 0x001F, 0, 0, 0, 0},
    {25, 16, 0x7C00, 0x03E0, 0x001F, 0x8000, 0, 0, 0},
    {26, 16, 0x0F00, 0x00F0, 0x000F, 0xF000, 0, 0, 0},
    {27, 8, 0xE0, 0x1C, 0x03, 0, 0, 0, 0},
    {29, 16, 0xE0, 0x1C, 0x03, 0xFF00, 0, 0, 0},
    {30, 16, 0x0F00, 0x00F0, 0x000F, 0, 0, 0, 0},
    {31, 32, 0x3FF, 0xFFC00, 0x3FF00000, 0xC0000000, 0, 0, 0},
    {32, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000, 0, 0, 0},
    {33, 32, 0xFF, 0xFF00, 0xFF0000, 0, 0, 0, 0},
    {34, 0, 0, 0, 0, 0, 2, 16, 0},
    {35, 32, 0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000, 0, 0, 0},
    {36, 0, 0, 0, 0, 0, 4, 16, 0},
    {81, 0, 0, 0, 0, 0, 1, 16, 0},
    {111, 0, 0, 0, 0, 0, 1, 16, 1},
    {112, 0, 0, 0, 0, 0, 2, 16, 1},
    {113, 0, 0, 0, 0, 0, 4, 16, 1},
    {114, 0, 0, 0, 0, 0, 1, 32, 1},
    {115, 0, 0, 0, 0, 0, 2, 32, 1},
    {116, 0, 0, 0, 0, 0, 4, 32, 1},
};

struct BlockCode {
  uint32_t fourCC;
  uint8_t kind;
};
constexpr BlockCode kBlockCodes[] = {
    {FourCC('D', 'X', 'T', '1'), ColorFormatKindDXT1}, {FourCC('D', 'X', 'T', '2'), ColorFormatKindDXT2},
    {FourCC('D', 'X', 'T', '3'), ColorFormatKindDXT3}, {FourCC('D', 'X', 'T', '4'), ColorFormatKindDXT4},
    {FourCC('D', 'X', 'T', '5'), ColorFormatKindDXT5},
};
// Not a format itself: it says that a 20-byte extension with the real format number follows the
// header.
constexpr uint32_t kDX10 = FourCC('D', 'X', '1', '0');

void SetupFormat(ColorFormat* format, const D3DFormat& d) {
  ColorFormat_Setup(format, d.depth, d.red, d.green, d.blue, d.alpha, d.channels, d.bits, d.isFloat);
}

// The masks describe 32-bit colour while BitDepth holds the compressed size. A DXT1 block has 8
// bytes for 16 pixels, thus 4 bits each; the other kinds have 16 bytes, thus 8 bits.
void SetupBlocks(ColorFormat* format, uint8_t kind) {
  ColorFormat_Setup(format, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, 0, 0, 0);
  format->Kind = kind;
  format->BitDepth = kind == ColorFormatKindDXT1 ? 4 : 8;
}

// The descriptor the header's pixel format names; false when none.
bool ReadPixelFormat(ImageStream* stream, const uint8_t* pf, ColorFormat* format) {
  const uint32_t flags = Image_Le32(pf + 4), fourCC = Image_Le32(pf + 8), bitCount = Image_Le32(pf + 12);
  const uint32_t red = Image_Le32(pf + 16), green = Image_Le32(pf + 20), blue = Image_Le32(pf + 24),
                 alpha = Image_Le32(pf + 28);
  // Numeric codes count only when the FourCC flag stands alone. The block codes below accept
  // further flags beside it.
  if (flags == kPixelFourCC)
    for (const D3DFormat& d : kD3DFormats)
      if (d.code == fourCC) {
        SetupFormat(format, d);
        return true;
      }
  if (flags & kPixelFourCC) {
    std::memset(format, 0, sizeof *format);
    if (fourCC == kDX10) {
      uint8_t extension[20];
      // Read from the stream's current position, so the caller must have moved to the end of the
      // header first. Afterwards the stream stands at the pixel data.
      if (ImageStream_Read(stream, extension, sizeof extension) != sizeof extension) return false;
      const uint32_t dxgi = Image_Le32(extension);
      // The two BC7 numbers are the only ones taken from the extension. Others match no block code
      // either and end in the mask test below.
      if (dxgi == 98 || dxgi == 99) {
        SetupBlocks(format, dxgi == 98 ? ColorFormatKindBC7 : ColorFormatKindBC7SRGB);
        return true;
      }
    }
    for (const BlockCode& b : kBlockCodes)
      if (b.fourCC == fourCC) {
        SetupBlocks(format, b.kind);
        return true;
      }
  }
  if (!(flags & kPixelRGB)) return false;
  // Whole bytes only: every reader steps through the pixels by bytes.
  if (bitCount != 8 && bitCount != 16 && bitCount != 24 && bitCount != 32) return false;
  // An 8-bit red mask, or red above green in 16 bits, is read as one or two 8-bit channels. The
  // writer produces these same masks for such formats.
  if (bitCount == 8 && red == 0xFF) {
    ColorFormat_Setup(format, 0, 0, 0, 0, 0, 1, 8, 0);
  } else if (bitCount == 16 && red == 0xFF00 && green == 0xFF) {
    ColorFormat_Setup(format, 0, 0, 0, 0, 0, 2, 8, 0);
  } else {
    // Three and four 8-bit channels also arrive here, so an image saved from channels comes back
    // described by masks.
    ColorFormat_Setup(format, static_cast<int>(bitCount), red, green, blue, alpha, 0, 0, 0);
  }
  return true;
}

// A side never drops below 1, so 5 goes 2, 1, 1 while the other side may still be shrinking.
int64_t Halve(int64_t v) { return v > 1 ? v / 2 : 1; }

int RefuseSizes() {
  Log_AddUTF16(L"ＤＤＳファイルのヘッダーが示すデータがファイルに収まっていません\n");
  return -1;
}

}  // namespace

// Returns 0 or -1. The format and sizes are stored in image along the way, so a failure can leave
// them changed; Pixels is set only at the very end.
int BaseImage_LoadDds(ImageStream* stream, BASEIMAGE* image, int headerOnly) {
  uint8_t start[8];
  if (ImageStream_Read(stream, start, sizeof start) != sizeof start || std::memcmp(start, "DDS", 3) != 0) return -1;
  // The fields read below must all lie inside the header; a longer header's
  // tail is skipped.
  const uint32_t headerSize = Image_Le32(start + 4);
  // This buffer starts after the magic and the size field, so its offsets are 8 lower than in the
  // writer: the pixel format is at 68 here and at 76 there.
  uint8_t h[120];
  // The size of 124 counts its own four bytes, which leaves 120 to read.
  if (headerSize < 124 || ImageStream_Read(stream, h, sizeof h) != sizeof h) return -1;
  const int64_t streamSize = ImageStream_Size(stream);
  const int64_t afterHeader = 4 + static_cast<int64_t>(headerSize);
  if (afterHeader > streamSize || ImageStream_Seek(stream, afterHeader) != 0) return -1;

  const uint32_t flags = Image_Le32(h), caps = Image_Le32(h + 100), caps2 = Image_Le32(h + 104);
  // Held in 64 bits, so that values of 2^31 and more stay positive and are caught by the range
  // check.
  const int64_t height = Image_Le32(h + 4), width = Image_Le32(h + 8), headerPitch = Image_Le32(h + 12);
  const uint32_t headerMips = Image_Le32(h + 20);
  ColorFormat& format = image->Format;
  if (!ReadPixelFormat(stream, h + 68, &format)) return -1;
  const bool blocks = format.Kind != ColorFormatKindPlain;
  const int64_t bytesPerPixel = format.BytesPerPixel;
  if (width <= 0 || height <= 0 || width > 0x7FFFFFFF || height > 0x7FFFFFFF || (!blocks && bytesPerPixel <= 0))
    return -1;

  int mipCount = 0;
  // The mip count is used only if the flag and both caps bits agree; otherwise the file is read as
  // a single level.
  if ((flags & kFlagMipCount) && (caps & kCapsComplex) && (caps & kCapsMipMap)) {
    if (headerMips > kMaxLevels) return -1;
    mipCount = static_cast<int>(headerMips);
  }
  // A cube needs all six face bits. With fewer, the file is read as one plain image.
  const bool cube = (caps2 & kCaps2CubeMap) && (caps2 & kCaps2AllFaces) == kCaps2AllFaces;
  const int faces = cube ? 6 : 1;
  // Counts of 0 and 1 both mean one level, while MipCount keeps the number as it was read.
  const int levels = mipCount < 2 ? 1 : mipCount;

  // Plain rows: the header's pitch for one level. A chain is read unpadded,
  // so its pitch is the unpadded row.
  int64_t pitch = bytesPerPixel * width;
  if (!blocks && (flags & kFlagPitch) && levels == 1) {
    // A pitch shorter than a row of pixels would make rows overlap, so it is refused.
    if (headerPitch < pitch) return -1;
    pitch = headerPitch;
  }
  if (!blocks && Image_CheckedSize(width, height, bytesPerPixel, pitch) < 0) return -1;
  image->Width = static_cast<int32_t>(width);
  image->Height = static_cast<int32_t>(height);
  image->Pitch = blocks ? 0 : static_cast<int32_t>(pitch);
  image->MipCount = mipCount;
  image->ImageCount = cube ? 6 : 0;
  // A header-only call reports the level count the header claims; a full load may lower it below.
  if (headerOnly) return 0;

  // Only what the file holds is allocated: a chain cut short keeps its
  // whole levels.
  const int64_t available = std::min<int64_t>(streamSize - ImageStream_Tell(stream), 0x7FFFFFFF);
  int64_t total;
  // A single level or block data must be there in full. Only a chain of plain levels may be cut
  // short.
  if (levels == 1 || blocks) {
    total = blocks ? Size_Mul(BaseImage_BlockChainBytes(format.Kind, width, height, mipCount), faces)
                   : Size_Mul(pitch, height, faces);
    if (!Size_Fits(total, available)) return RefuseSizes();
  } else {
    total = 0;
    int whole = 0;
    // Adds levels while they fit. An 8 by 8 image at 4 bytes per pixel needs 256, 64, 16 and 4
    // bytes; with 330 available, two levels are kept and total is 320.
    for (int64_t w = width, hh = height; whole < levels; w = Halve(w), hh = Halve(hh), ++whole) {
      const int64_t next = Size_Add(total, Size_Mul(bytesPerPixel, w, hh, faces));
      if (!Size_Fits(next, available)) break;
      total = next;
    }
    // Not even the largest level fits, so there is nothing to show.
    if (whole == 0) return RefuseSizes();
    image->MipCount = whole;
  }
  ImageBlock pixels(Image_AllocBytes(total));
  if (!pixels || ImageStream_Read(stream, pixels.get(), static_cast<size_t>(total)) != static_cast<size_t>(total))
    return -1;
  image->Pixels = pixels.release();
  return 0;
}

namespace {

void PutLe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// The pixel-format block of the header (and caps) for the descriptor; a log
// line and false for layouts a DDS file cannot name.
bool WritePixelFormat(const ColorFormat& f, uint8_t* header) {
  // The magic and size field put this block at byte 76 of the file. The offsets from pf are the
  // ones ReadPixelFormat uses.
  uint8_t* pf = header + 76;
  const auto fourCC = [pf](uint32_t code) {
    PutLe32(pf + 4, kPixelFourCC);
    PutLe32(pf + 8, code);
  };
  if (f.ChannelCount && f.ChannelBits) {
    const int c = f.ChannelCount;
    // Gives 0 for channel counts that have no code, such as three.
    const auto pick = [c](uint32_t one, uint32_t two, uint32_t four) { return c == 1 ? one : c == 2 ? two : c == 4 ? four : 0; };
    if (f.IsFloat) {
      // Two failure values are kept apart so that each gets its own log line: 1 for an unsupported
      // bit size, 0 for an unsupported channel count.
      const uint32_t code = f.ChannelBits == 16 ? pick(111, 112, 113) : f.ChannelBits == 32 ? pick(114, 115, 116) : 1;
      if (code == 1) {
        Log_AddUTF16(L"ＤＤＳセーブエラー：非対応のfloat型ビット数です\n");
        return false;
      }
      if (code == 0) {
        Log_AddUTF16(L"ＤＤＳセーブエラー：非対応のfloat型チャンネル数です\n");
        return false;
      }
      fourCC(code);
      return true;
    }
    if (f.ChannelBits == 16) {
      const uint32_t code = pick(81, 34, 36);
      if (code == 0) {
        Log_AddUTF16(L"ＤＤＳセーブエラー：非対応の整数型1チャンネル16ビットの型チャンネル数です\n");
        return false;
      }
      fourCC(code);
      return true;
    }
    if (f.ChannelBits != 8 || c > 4) return false;
    // Indexed by channel count minus one. The fourth row repeats the third because alpha has its
    // own field, set below.
    static constexpr uint32_t kMasks[4][3] = {{0xFF, 0, 0}, {0xFF00, 0xFF, 0}, {0xFF0000, 0xFF00, 0xFF}, {0xFF0000, 0xFF00, 0xFF}};
    PutLe32(pf + 4, kPixelRGB);
    PutLe32(pf + 12, static_cast<uint32_t>(8 * c));
    for (int i = 0; i < 3; ++i) PutLe32(pf + 16 + 4 * i, kMasks[c - 1][i]);
    if (c == 4) PutLe32(pf + 28, 0xFF000000);
    return true;
  }
  PutLe32(pf + 4, kPixelRGB | (f.AlphaWidth ? kPixelAlpha : 0));
  // The alpha bit is merged into the caps already in the header, so the caller has to store the
  // caps before this call.
  if (f.AlphaWidth) PutLe32(header + 108, Image_Le32(header + 108) | kCapsAlpha);
  PutLe32(pf + 12, f.BitDepth);
  PutLe32(pf + 16, f.RedMask);
  PutLe32(pf + 20, f.GreenMask);
  PutLe32(pf + 24, f.BlueMask);
  PutLe32(pf + 28, f.AlphaMask);
  return true;
}

}  // namespace

// images holds faces times levels entries in the order they go into the file: a cube with 4 levels
// needs 24. The first entry supplies the format and the header's size.
int SaveBaseImageToDds(const wchar_t* path, const BASEIMAGE* images, int cubeFlag, int mipCount) {
  const BASEIMAGE& first = images[0];
  const ColorFormat& f = first.Format;
  // Blocks have no rows to write; a descriptor without whole-byte pixels neither.
  if (f.Kind != ColorFormatKindPlain || f.BytesPerPixel == 0 || first.Width <= 0 || first.Height <= 0) return -1;
  uint8_t header[128] = {'D', 'D', 'S', ' '};
  const bool chain = mipCount >= 2;
  PutLe32(header + 4, 124);
  // Both values include the pitch flag 0x8; the one for a chain adds the mip count flag 0x20000.
  PutLe32(header + 8, chain ? 0x2100F : 0x100F);
  PutLe32(header + 12, static_cast<uint32_t>(first.Height));
  PutLe32(header + 16, static_cast<uint32_t>(first.Width));
  // The unpadded row size, which is what the row loop below writes.
  PutLe32(header + 20, static_cast<uint32_t>(f.BytesPerPixel * first.Width));
  if (chain) PutLe32(header + 28, static_cast<uint32_t>(mipCount));
  PutLe32(header + 76, 32);
  PutLe32(header + 108, chain ? kCapsTexture | kCapsComplex | kCapsMipMap : kCapsTexture);
  // 0xFE00 is the cube bit 0x200 together with the six face bits, which the loader requires in
  // full.
  if (cubeFlag) PutLe32(header + 112, 0xFE00);
  if (!WritePixelFormat(f, header)) return -1;

  const int faces = cubeFlag ? 6 : 1, levels = chain ? mipCount : 1;
  // All images are checked before the file is opened, so a bad level is refused without touching
  // the path.
  for (int i = 0; i < faces * levels; ++i)
    if (!images[i].Pixels || images[i].Width <= 0 || images[i].Height <= 0 ||
        images[i].Pitch < images[i].Width * f.BytesPerPixel)
      return -1;
  ImageWriteFile out;
  if (!ImageWrite_Open(&out, path)) {
    Log_AddUTF16(L"ＤＤＳセーブ用ファイルのオープンに失敗しました\n");
    return -1;
  }
  ImageWrite_Bytes(&out, header, sizeof header);
  static constexpr uint8_t kZeros[8] = {};
  for (int i = 0; i < faces * levels; ++i) {
    const BASEIMAGE& level = images[i];
    const size_t rowBytes = static_cast<size_t>(level.Width) * f.BytesPerPixel;
    // Only the pixels of a row are written. A larger pitch in memory is stepped over and doesn't
    // reach the file.
    for (int y = 0; y < level.Height; ++y)
      ImageWrite_Bytes(&out, static_cast<const uint8_t*>(level.Pixels) + static_cast<size_t>(y) * level.Pitch, rowBytes);
    // Levels of a chain take at least 8 bytes.
    const size_t bytes = rowBytes * static_cast<size_t>(level.Height);
    // A 1 by 1 level of 32-bit pixels has 4 bytes and gets 4 zeros after it. Single-level files
    // are not padded.
    if (chain && bytes < sizeof kZeros) ImageWrite_Bytes(&out, kZeros, sizeof kZeros - bytes);
  }
  return ImageWrite_Finish(&out, false);
}
