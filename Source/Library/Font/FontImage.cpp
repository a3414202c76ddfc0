/*
 * Turns a font image held in memory into a working font handle, and sets up the built-in font with
 * its 128 picture characters. Creation makes the handle first, then runs the set-up at once or
 * through the async loader. Set-up checks the image, unpacks its header into one memory block,
 * indexes the glyph records by code and builds the drawing cache. Later lookups go from a code to
 * a record, and from the record to its pixels. Both point into the font's block, so they last no
 * longer than it does.
 */
#include "Font/FontImage.h"

#include <cstring>

#include "Core/ASyncLoad.h"
#include "Core/Memory.h"
#include "Files/Archive.h"
#include "Font/FontBuiltInData.h"
#include "Font/FontGlyphCache.h"
#include "Graphics/GraphicsCreate.h"
#include "Graphics/GraphicsHandle.h"
#include "Graphics/GraphicsSplitLoad.h"
#include "Text/Char.h"
#include "Windows/FontWin.h"
#include "Windows/LibraryWin.h"

namespace {

FontManagerState& g = Font_State;

// A version 0 header lacks 44 bytes at offset 300. Once they are inserted, its byte at 300 lands
// at 344, where the pixel format is read for both versions.
constexpr int kVersion0Gap = 44;
constexpr int kKerningCountOffset = 300;
constexpr int kPixelFormatOffset = 344;
constexpr int kMetricsOffset = 280;
// Bounds for sizes read from an image, far above any real font.
constexpr uint32_t kMaxHeaderBytes = 64u << 20;
constexpr uint32_t kMaxDecodeBytes = 16u << 20;

uint32_t Read32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
uint16_t Read16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}

// Rounds up to a multiple of 16: 16 stays 16, 17 becomes 32.
size_t AlignUp(size_t value) { return (value + 15) & ~static_cast<size_t>(15); }

// Smallest byte count for one pixel row, with a partial last byte counted whole. A width of 9
// takes 2 bytes at depth 0 (one bit per pixel), 5 at depth 4 and 9 at depth 8.
int RowBytes(int width, int depth) { return depth == 0 ? (width + 7) / 8 : depth == 4 ? (width + 1) / 2 : width; }

// Runs the queued set-up. The values must be taken out in exactly the order in which PutFromImage
// stored them, since the shared offset is all that locates them.
void FromImageASyncBody(ASyncLoadItem* item) {
  int offset = 0;
  const void* area = item->parameters;
  FontLoadParams params;
  std::memcpy(&params, ASyncLoad_GetBlock(area, &offset, nullptr), sizeof params);
  const int handle = ASyncLoad_GetInt(area, &offset);
  const auto* image = reinterpret_cast<const void*>(static_cast<uintptr_t>(ASyncLoad_GetInt64(area, &offset)));
  const int imageSize = ASyncLoad_GetInt(area, &offset);
  const int edgeSize = ASyncLoad_GetInt(area, &offset);
  Font_FinishASyncCreation(handle, Font_SetupHandleFromImage(&params, handle, image, imageSize, edgeSize, 1));
}

// Stores the parameters by value but the image as a bare address. The caller's image must
// therefore stay in memory until the queued set-up has copied it.
void PutFromImage(void* area, int* offset, const FontLoadParams* params, int handle, const void* image, int size,
                  int edgeSize) {
  ASyncLoad_PutBlock(area, offset, params, sizeof *params);
  ASyncLoad_PutInt(area, offset, handle);
  ASyncLoad_PutInt64(area, offset, static_cast<int64_t>(reinterpret_cast<uintptr_t>(image)));
  ASyncLoad_PutInt(area, offset, size);
  ASyncLoad_PutInt(area, offset, edgeSize);
}

// Undoes a set-up that stopped after the block was allocated. Header, tables, kerning pairs and
// decode buffer all lie inside that block, so one free covers them. The -1 lets callers return the
// result directly.
int Fail(FontHandleEntry* font) {
  Memory_Free(font->imageCopy);
  font->imageCopy = nullptr;
  font->kerning = nullptr;
  font->fromImage = 0;
  return -1;
}

// The built-in picture: a bottom-up one-bit BMP of 128 x 128 pixels, written by tools/fontdata.py.
constexpr int kPictureSize = 128;
// The pixels of a one-bit BMP start after a 14-byte file header, a 40-byte info header and two
// 4-byte palette entries: 62 bytes.
constexpr int kPictureBits = 62;
constexpr int kPictureBytes = kPictureBits + kPictureSize * kPictureSize / 8;

// Decodes the picture once and keeps it in the shared state, so later calls return at once. It is
// stored there after the size, the BM mark and the pixel offset have matched, so a failed decode
// leaves the pointer null and can be tried again.
bool UnpackPicture() {
  if (g.builtInPicture) return true;
  auto* picture = static_cast<uint8_t*>(Memory_Alloc(kPictureBytes, __FILE__, __LINE__));
  if (!picture) return false;
  const int64_t size = Archive_DecodeBuiltInData(Font_BuiltInPictureText, std::strlen(Font_BuiltInPictureText),
                                                 picture, kPictureBytes);
  if (size != kPictureBytes || picture[0] != 'B' || picture[1] != 'M' || Read32(picture + 10) != kPictureBits) {
    Memory_Free(picture);
    return false;
  }
  g.builtInPicture = picture;
  return true;
}

// Cuts the picture into 128 graphs of 8 x 16, keyed by (255, 0, 255), as
// images or textures, whichever the renderer draws.
void MakeCharacterGraphs() {
  // The transparent colour and the create switch are global drawing settings. They are saved here
  // and put back below, so that the caller's own graph loading is unaffected.
  int red, green, blue;
  GetTransparentColorRGB(&red, &green, &blue);
  const int createSwitch = GetGraphCreateSwitch();
  SetGraphCreateSwitch(0);
  SetTransparentColorRGB(255, 0, 255);
  if (CreateSplitGraphsFromMemImage(g.builtInPicture, kPictureBytes, 128, 16, 8, 8, 16, g.builtInGraphs, 1, 0,
                                    nullptr, 0) == 0)
    for (int32_t& graph : g.builtInGraphs) Handle_SetDeleteNotifyVariable(graph, &graph);
  SetTransparentColorRGB(red, green, blue);
  SetGraphCreateSwitch(createSwitch);
}

}  // namespace

// Reads the fields by byte offset through memcpy, so a record need not be aligned. Byte 5 is
// skipped. The offsets and the advance are signed, while width and height are not.
FontGlyphRecord FontImage_ReadRecord(const uint8_t* r) {
  FontGlyphRecord record;
  record.code = Read32(r);
  record.packed = r[4];
  record.xOffset = static_cast<int16_t>(Read16(r + 6));
  record.yOffset = static_cast<int16_t>(Read16(r + 8));
  record.advance = static_cast<int16_t>(Read16(r + 10));
  record.width = Read16(r + 12);
  record.height = Read16(r + 14);
  record.dataOffset = Read32(r + 16);
  record.pitch = Read32(r + 20);
  return record;
}

// Returns the handle, or -1 after deleting it when set-up or queueing fails. In async mode the
// handle comes back before the font is ready, and the set-up result goes to
// Font_FinishASyncCreation instead.
int Font_CreateHandleFromImage(const FontLoadParams* params, const void* image, int imageSize, int edgeSize,
                               int reuseHandle, int async) {
  if (Window_MustWaitWhileInactive()) Window_WaitWhileInactive();
  const int handle = Handle_Create(HandleType_Font, 0, reuseHandle);
  if (handle < 0) return -1;
  if (async) {
    // Captures by reference, so it has to be run before this function returns.
    const auto put = [&](void* area, int* offset) {
      PutFromImage(area, offset, params, handle, image, imageSize, edgeSize);
    };
    if (ASyncLoad_QueueHandleLoad(handle, FromImageASyncBody, put) == 0) return handle;
    Handle_Delete(handle);
    return -1;
  }
  if (Font_SetupHandleFromImage(params, handle, image, imageSize, edgeSize, 0) == 0) return handle;
  Handle_Delete(handle);
  return -1;
}

int Font_SetupHandleFromImage(const FontLoadParams* params, int handle, const void* image, int imageSize,
                              int edgeSize, int onLoadThread) {
  auto* font = Handle_GetEntry<FontHandleEntry>(handle);
  const auto* bytes = static_cast<const uint8_t*>(image);
  if (!font || !bytes || imageSize < FontImage_HeadSize || std::memcmp(bytes, "FNTF", 4) != 0) return -1;
  const uint32_t version = Read32(bytes + 4);
  if (version >= 2) return -1;
  const uint32_t dataOffset = Read32(bytes + 8), decodeSize = Read32(bytes + 12);
  const uint32_t recordCount = Read32(bytes + 16);
  // A decode without a destination yields the unpacked size, which is needed to lay out the block
  // before anything is written.
  const int64_t unpacked =
      Archive_DecodeLZ(bytes + FontImage_HeadSize, static_cast<uint64_t>(imageSize - FontImage_HeadSize), nullptr, 0);
  const uint32_t gap = version == 0 ? kVersion0Gap : 0;
  if (unpacked < 0 || unpacked > kMaxHeaderBytes || decodeSize > kMaxDecodeBytes ||
      dataOffset > static_cast<uint32_t>(imageSize))
    return -1;
  const size_t headerSize = FontImage_HeadSize + static_cast<size_t>(unpacked) + gap;
  // Dividing the space left avoids an overflow that multiplying an untrusted count could cause.
  // The first test keeps the subtraction from wrapping.
  if (headerSize < FontImage_RecordsOffset || recordCount > (headerSize - FontImage_RecordsOffset) / FontImage_RecordSize)
    return -1;

  // One block: the image, the unpacked header, the code table, the high-code list, the decode buffer.
  const size_t headerAt = AlignUp(static_cast<size_t>(imageSize));
  const size_t tableAt = AlignUp(headerAt + headerSize);
  // Needs no rounding, as 65536 pointers fill a multiple of 16 bytes. The list that starts here
  // has room for the case where all records have high codes.
  const size_t highAt = tableAt + 65536 * sizeof(uint8_t*);
  const size_t decodeAt = AlignUp(highAt + recordCount * sizeof(uint8_t*));
  // The block must be zeroed: a null entry in the code table is how FontImage_FindRecord reports a
  // code without a glyph.
  auto* block = static_cast<uint8_t*>(Memory_AllocZero(decodeAt + decodeSize + 16, __FILE__, __LINE__));
  if (!block) return -1;
  font->imageCopy = block;
  font->imageSize = imageSize;
  font->fromImage = 1;
  std::memcpy(block, bytes, static_cast<size_t>(imageSize));
  uint8_t* header = block + headerAt;
  // The head is not compressed. Copying it in front of the unpacked part lets header offsets count
  // from the start of the image.
  std::memcpy(header, bytes, FontImage_HeadSize);
  if (Archive_DecodeLZ(bytes + FontImage_HeadSize, static_cast<uint64_t>(imageSize - FontImage_HeadSize),
                       header + FontImage_HeadSize, static_cast<uint64_t>(unpacked)) != unpacked)
    return Fail(font);
  if (version == 0) {
    // Source and destination overlap, hence memmove. The bytes from 300 on move up by 44 and the
    // gap is cleared, so a version 0 image reads as having no kerning pairs.
    std::memmove(header + kKerningCountOffset + kVersion0Gap, header + kKerningCountOffset,
                 headerSize - kKerningCountOffset - kVersion0Gap);
    std::memset(header + kKerningCountOffset, 0, kVersion0Gap);
  }
  font->imageHeader = header;
  font->imageHeaderSize = static_cast<int32_t>(headerSize);

  const uint32_t kerningCount = Read32(header + kKerningCountOffset);
  const size_t recordsEnd = FontImage_RecordsOffset + static_cast<size_t>(recordCount) * FontImage_RecordSize;
  // The pairs follow the last record directly. The record check above ensures that recordsEnd does
  // not pass headerSize, so this subtraction cannot wrap.
  if (kerningCount > (headerSize - recordsEnd) / sizeof(FontKerningPair)) return Fail(font);
  // Indexes the two three-entry tables below, so anything above 2 must be refused: 0 gives one bit
  // per pixel, 1 gives four and 2 gives eight.
  const uint8_t pixelFormat = header[kPixelFormatOffset];
  if (pixelFormat > 2) return Fail(font);

  font->glyphRecords = header + FontImage_RecordsOffset;
  font->glyphRecordCount = static_cast<int32_t>(recordCount);
  font->kerning = kerningCount ? reinterpret_cast<FontKerningPair*>(header + recordsEnd) : nullptr;
  font->glyphData = block + dataOffset;
  font->glyphDataSize = imageSize - static_cast<int32_t>(dataOffset);
  font->decodeBuffer = block + decodeAt;
  font->decodeBufferSize = static_cast<int32_t>(decodeSize);
  if (edgeSize < 0) edgeSize = 0;
  static constexpr int kDepths[3] = {0, 4, 8};
  static constexpr int kTypes[3] = {FONTTYPE_NORMAL, FONTTYPE_ANTIALIASING_4X4, FONTTYPE_ANTIALIASING_8X8};
  font->sourceDepth = kDepths[pixelFormat];
  font->type = kTypes[pixelFormat] | (edgeSize > 0 ? FontType_EdgeBit : 0);

  font->codeTable = reinterpret_cast<const uint8_t**>(block + tableAt);
  font->highCodes = reinterpret_cast<const uint8_t**>(block + highAt);
  font->highCodeCount = 0;
  // With duplicate codes below 0x10000 the last record wins, as it overwrites the table entry.
  // Among higher codes the first wins, because the search runs from the front.
  for (uint32_t i = 0; i < recordCount; ++i) {
    const uint8_t* record = font->glyphRecords + i * FontImage_RecordSize;
    const uint32_t code = Read32(record);
    if (code < 0x10000)
      font->codeTable[code] = record;
    else
      font->highCodes[font->highCodeCount++] = record;
  }

  // These fields end before offset 300, so the version 0 shift leaves them in place.
  const uint8_t* m = header + kMetricsOffset;
  font->thickness = Read16(m);
  font->size = Read16(m + 2);
  font->height = Read16(m + 4);
  font->leading = Read16(m + 6);
  font->italic = m[8];
  font->cellWidth = Read16(m + 10);
  font->charSet = Read16(m + 12);
  font->codeFormat = Read16(m + 14);
  font->baseLine = static_cast<int16_t>(Read16(m + 16));
  font->kerningCount = kerningCount;

  font->edgeSize = edgeSize;
  font->spacing = 0;
  font->lineSpacingSet = 0;
  font->codeFormatOverride = -1;
  font->lostFlag = nullptr;
  // The stored name is UTF-16LE, while wchar_t differs between platforms, so it is converted first
  // to the wide format and from there to the narrow one.
  wchar_t name[Font_NameUnits] = {};
  CharCode_ConvertString(header + FontImage_HeadSize, 127, CharCode_Utf16LE, name, 256, CharCode_GetWideFormat());
  std::memcpy(font->name, name, sizeof name);
  CharCode_ConvertString(font->name, -1, CharCode_GetWideFormat(), font->narrowName, sizeof font->narrowName,
                         CharCode_GetNarrowFormat());
  if (Font_MakeEdgeBrush(font) < 0) return Fail(font);
  // A failed system font skips the cache set-up, and both failures share this clean-up. Releasing
  // the system font must therefore cope with one that was not created.
  if (Font_CreateSystemFont_Platform(params, font, 0) < 0 || Font_SetupCache(params, font, onLoadThread) < 0) {
    Font_ReleaseSystemFont_Platform(font);
    if (font->edgeBrush.Pixels) BaseImage_Release(&font->edgeBrush);
    return Fail(font);
  }
  return 0;
}

// Codes below 0x10000 take one table access, higher ones a linear search. A request with a
// variation selector finds nothing, since records are keyed by code alone.
const uint8_t* FontImage_FindRecord(const FontHandleEntry* font, uint32_t code, uint32_t selector) {
  if (selector) return nullptr;
  if (code < 0x10000) return font->codeTable[code];
  for (int i = 0; i < font->highCodeCount; ++i)
    if (Read32(font->highCodes[i]) == code) return font->highCodes[i];
  return nullptr;
}

// Returns the glyph's rows, or null when the record does not fit the data. Unpacked glyphs are
// read in place. Packed ones go through the font's single decode buffer, so the result must be
// used before the next packed glyph of the same font is fetched.
const uint8_t* FontImage_GlyphPixels(FontHandleEntry* font, const FontGlyphRecord& record) {
  // Computed in 64 bits, because a 32-bit pitch times the height could overflow and slip past the
  // size checks.
  const uint64_t rows = static_cast<uint64_t>(record.pitch) * record.height;
  if (record.pitch < static_cast<uint32_t>(RowBytes(record.width, font->sourceDepth)) ||
      record.dataOffset > static_cast<uint32_t>(font->glyphDataSize))
    return nullptr;
  const uint8_t* at = font->glyphData + record.dataOffset;
  const uint64_t room = static_cast<uint64_t>(font->glyphDataSize) - record.dataOffset;
  if (!record.packed) return rows <= room ? at : nullptr;
  if (rows > static_cast<uint64_t>(font->decodeBufferSize)) return nullptr;
  const int64_t size = Archive_DecodeLZ(at, room, font->decodeBuffer, static_cast<uint64_t>(font->decodeBufferSize));
  // Decoding may yield more than the rows need, but a shorter result would leave old bytes from an
  // earlier glyph in the buffer.
  return size >= 0 && static_cast<uint64_t>(size) >= rows ? font->decodeBuffer : nullptr;
}

// A single missing graph gives 0, which makes Font_CreateBuiltIn rebuild the whole set.
int Font_BuiltInGraphsExist() {
  for (int32_t graph : g.builtInGraphs)
    if (graph < 0 || !IsGraphHandleLive(graph)) return 0;
  return 1;
}

// The index of a graph is also its character code, and the final 8 matches the width of the cut
// cells. Slots without a graph are passed over.
int Font_AddBuiltInChars(int handle) {
  for (int i = 0; i < 128; ++i) {
    if (g.builtInGraphs[i] < 0) continue;
    const wchar_t character[2] = {static_cast<wchar_t>(i), 0};
    Font_AddImageCharW(handle, character, g.builtInGraphs[i], 0, 0, 8);
  }
  return 0;
}

int Font_CreateBuiltIn() {
  const int handle = Font_CreateHandleFromImage(&g.loadParams, Font_BuiltInImage, Font_BuiltInImageSize, 0, -1,
                                                ASyncLoad_GetUseFlag());
  if (!UnpackPicture()) {
    if (handle >= 0) Handle_Delete(handle);
    return -1;
  }
  // A font that could not be created is not reported as an error: the result is 0, with builtIn
  // and defaultHandle left unchanged. A picture that cannot be unpacked gives -1.
  if (handle < 0) return 0;
  if (!Font_BuiltInGraphsExist()) {
    // Surviving graphs go first, since making the new set overwrites their handles.
    for (int32_t& graph : g.builtInGraphs)
      if (graph >= 0) DeleteGraphHandle(graph);
    MakeCharacterGraphs();
  }
  Font_AddBuiltInChars(handle);
  g.builtIn = 1;
  g.defaultHandle = handle;
  Handle_SetDeleteNotifyVariable(handle, &g.defaultHandle);
  return 0;
}
