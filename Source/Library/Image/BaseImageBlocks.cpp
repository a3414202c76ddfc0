/*
 * Turns DXT1 to DXT5 block data into plain 32-bit pixels and works out how many bytes such block
 * data takes. The conversion visits the largest level of each face block by block, decodes 16
 * texels into a small buffer and copies its four rows into a new pixel block. Within a block the
 * colours are decoded first, since that step also writes alpha; the alpha step then overwrites it,
 * and premultiplied kinds are divided by it last. The image record changes after all faces are
 * decoded, so a failure leaves it as it was.
 */
#include "Image/BaseImageBlocks.h"

#include <cstring>
#include <initializer_list>

#include "Core/Memory.h"
#include "Core/Size.h"

namespace {

// The byte order is that of a little-endian 0xAARRGGBB word, so texels are copied straight into
// ARGB8 rows.
struct Texel {
  uint8_t b, g, r, a;
};

uint32_t Le16(const uint8_t* p) { return p[0] | static_cast<uint32_t>(p[1]) << 8; }
uint32_t Le32(const uint8_t* p) { return Le16(p) | Le16(p + 2) << 16; }

// Takes a code of at most 16 bits, as red is not masked. Channels scale to 0-255 rounding down:
// red 16 gives 16 * 255 / 31 = 131.
Texel Expand565(uint32_t c) {
  return {static_cast<uint8_t>((c & 31) * 255 / 31), static_cast<uint8_t>(((c >> 5) & 63) * 255 / 63),
          static_cast<uint8_t>((c >> 11) * 255 / 31), 255};
}

// The weights add up to d, so the result stays within 0-255.
Texel Mix(const Texel& x, int wx, const Texel& y, int wy, int d) {
  return {static_cast<uint8_t>((wx * x.b + wy * y.b) / d), static_cast<uint8_t>((wx * x.g + wy * y.g) / d),
          static_cast<uint8_t>((wx * x.r + wy * y.r) / d), 255};
}

// The colour block's 16 texels, row by row.
void DecodeColours(const uint8_t* block, bool fourAlways, Texel out[16]) {
  const uint32_t c0 = Le16(block), c1 = Le16(block + 2);
  Texel colours[4] = {Expand565(c0), Expand565(c1)};
  // The order of the two raw codes selects the mode: DXT1 with c0 <= c1 has one midpoint colour
  // and a transparent black fourth entry.
  if (c0 > c1 || fourAlways) {
    colours[2] = Mix(colours[0], 2, colours[1], 1, 3);
    colours[3] = Mix(colours[0], 1, colours[1], 2, 3);
  } else {
    colours[2] = Mix(colours[0], 1, colours[1], 1, 2);
    colours[3] = {0, 0, 0, 0};
  }
  const uint32_t indices = Le32(block + 4);
  for (int i = 0; i < 16; ++i) out[i] = colours[(indices >> (2 * i)) & 3];
}

void DecodeExplicitAlpha(const uint8_t* block, Texel texels[16]) {
  for (int i = 0; i < 16; ++i) texels[i].a = static_cast<uint8_t>(((block[i / 2] >> (4 * (i & 1))) & 15) * 255 / 15);
}

void DecodeInterpolatedAlpha(const uint8_t* block, Texel texels[16]) {
  const int a0 = block[0], a1 = block[1];
  int alphas[8] = {a0, a1};
  if (a0 > a1) {
    // With a0 = 255 and a1 = 0 the first step gives 6 * 255 / 7 = 218.
    for (int k = 1; k <= 6; ++k) alphas[k + 1] = ((7 - k) * a0 + k * a1) / 7;
  } else {
    for (int k = 1; k <= 4; ++k) alphas[k + 1] = ((5 - k) * a0 + k * a1) / 5;
    alphas[6] = 0;
    alphas[7] = 255;
  }
  // The 16 three-bit indices take 48 bits, so they are read as two 24-bit groups of eight texels.
  for (int half = 0; half < 2; ++half) {
    const uint8_t* p = block + 2 + 3 * half;
    const uint32_t bits = p[0] | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16;
    for (int i = 0; i < 8; ++i) texels[8 * half + i].a = static_cast<uint8_t>(alphas[(bits >> (3 * i)) & 7]);
  }
}

// Colours stored multiplied by alpha, divided back.
void Unpremultiply(Texel texels[16], bool blackAtZero) {
  for (int i = 0; i < 16; ++i) {
    Texel& t = texels[i];
    if (t.a == 0) {
      if (blackAtZero) t.b = t.g = t.r = 0;
      continue;
    }
    for (uint8_t* c : {&t.b, &t.g, &t.r}) {
      // A colour above its alpha would pass 255, as 200 at alpha 100 gives 510, hence the clamp.
      const int v = *c * 255 / t.a;
      *c = static_cast<uint8_t>(v > 255 ? 255 : v);
    }
  }
}

void DecodeBlock(uint8_t kind, const uint8_t* block, Texel texels[16]) {
  if (kind == ColorFormatKindDXT1) {
    DecodeColours(block, false, texels);
    return;
  }
  DecodeColours(block + 8, true, texels);
  if (kind <= ColorFormatKindDXT3) DecodeExplicitAlpha(block, texels);
  else DecodeInterpolatedAlpha(block, texels);
  if (kind == ColorFormatKindDXT2) Unpremultiply(texels, true);
  if (kind == ColorFormatKindDXT4) Unpremultiply(texels, false);
}

}  // namespace

int64_t BaseImage_BlockLevelBytes(uint8_t kind, int64_t width, int64_t height) {
  return Size_Mul((width + 3) / 4, (height + 3) / 4, kind == ColorFormatKindDXT1 ? 8 : 16);
}

int64_t BaseImage_BlockChainBytes(uint8_t kind, int64_t width, int64_t height, int mipCount) {
  // For a 5 x 5 DXT1 image with three levels the sizes are 8 x 8, 4 x 4 and 2 x 2: 32 + 8 + 8 = 48
  // bytes.
  int64_t w = (width + 3) & ~int64_t{3}, h = (height + 3) & ~int64_t{3}, total = 0;
  for (int level = 0; level < (mipCount < 2 ? 1 : mipCount); ++level) {
    total = Size_Add(total, BaseImage_BlockLevelBytes(kind, w, h));
    w = w > 1 ? w / 2 : 1;
    h = h > 1 ? h / 2 : 1;
  }
  return total;
}

int BaseImage_ConvertToPlainFormat(BASEIMAGE* image, int releaseOld) {
  const uint8_t kind = image->Format.Kind;
  if (kind == ColorFormatKindPlain) return 0;
  if (kind > ColorFormatKindDXT5 || image->Width <= 0 || image->Height <= 0 || !image->Pixels) return -1;
  const int64_t blocksAcross = (static_cast<int64_t>(image->Width) + 3) / 4;
  const int64_t blocksDown = (static_cast<int64_t>(image->Height) + 3) / 4;
  const int faces = image->ImageCount > 1 ? image->ImageCount : 1;
  const int64_t pitch = Size_Mul(blocksAcross, 16);
  const int64_t faceBytes = Size_Mul(pitch, blocksDown, 4);
  // This bound also keeps the pitch within the int32_t it is stored in.
  if (!Size_Fits(Size_Mul(faceBytes, faces), 0x7FFFFFFF)) return -1;
  auto* plain = static_cast<uint8_t*>(Memory_Alloc(static_cast<size_t>(faceBytes * faces), __FILE__, __LINE__));
  if (!plain) return -1;
  const int64_t blockBytes = kind == ColorFormatKindDXT1 ? 8 : 16;
  // Smaller levels are not decoded, but their bytes must be stepped over to reach the next face.
  const int64_t faceChain = BaseImage_BlockChainBytes(kind, image->Width, image->Height, image->MipCount);
  for (int face = 0; face < faces; ++face) {
    const auto* block = static_cast<const uint8_t*>(image->Pixels) + face * faceChain;
    uint8_t* faceOut = plain + face * faceBytes;
    for (int64_t by = 0; by < blocksDown; ++by)
      for (int64_t bx = 0; bx < blocksAcross; ++bx, block += blockBytes) {
        Texel texels[16];
        DecodeBlock(kind, block, texels);
        for (int row = 0; row < 4; ++row)
          std::memcpy(faceOut + (by * 4 + row) * pitch + bx * 16, texels + 4 * row, 16);
      }
  }
  // Without releaseOld the record still loses its pointer to the block data, so the caller must
  // hold its own.
  if (releaseOld) Memory_Free(image->Pixels);
  image->Pixels = plain;
  ColorFormat_SetARGB8(&image->Format);
  image->Format.MaxPaletteIndex = 0;
  image->Pitch = static_cast<int32_t>(pitch);
  image->MipCount = 0;
  return 0;
}
