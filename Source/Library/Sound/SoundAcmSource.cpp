/*
 * Reads a coded stream's layout through the context's stream functions and leaves the stream at
 * the first data byte. A WAVE file is walked chunk by chunk into an allocated format block, while
 * an MP3 stream gets its format record from the first frame of the walk. Either reader sets the
 * data place and size in the context, which SoundAcm_MeasureData needs before it can check them
 * against the stream's end.
 */
#include "Sound/SoundAcmSource.h"

#include <algorithm>
#include <cstring>

#include "Core/Memory.h"

namespace {

constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatMpegLayer3 = 0x55;
// A format's extra bytes beyond what fits in this size would be read past
// the block by the codec.
constexpr uint32_t kFormatChunkMax = sizeof(SoundWaveFormat) + 0xFFFF;

int64_t Tell(SoundConvContext* c) { return c->streamFunctions.Tell(c->stream); }
int Seek(SoundConvContext* c, int64_t offset, int origin) { return c->streamFunctions.Seek(c->stream, offset, origin); }
size_t ReadBytes(SoundConvContext* c, void* buffer, size_t bytes) {
  return bytes ? c->streamFunctions.Read(buffer, 1, bytes, c->stream) : 0;
}
uint32_t ReadU32(const unsigned char* p) {
  // The top byte is widened before its shift, since as an int it would reach the sign bit.
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

}  // namespace

int SoundAcm_ReadWave(SoundConvContext* c, SoundWaveFormat** formatOut) {
  *formatOut = nullptr;
  unsigned char header[12];
  if (ReadBytes(c, header, 12) != 12 || std::memcmp(header, "RIFF", 4) != 0 || std::memcmp(header + 8, "WAVE", 4) != 0) {
    return -1;
  }
  if (ReadBytes(c, header, 8) != 8) return -1;
  if (std::memcmp(header, "bext", 4) == 0) {
    Seek(c, ReadU32(header + 4), 1);
    if (ReadBytes(c, header, 8) != 8) return -1;
  }
  if (std::memcmp(header, "fmt ", 4) != 0) return -1;
  const uint32_t formatSize = ReadU32(header + 4);
  if (formatSize < 16 || formatSize > kFormatChunkMax) return -1;
  // Nothing is allocated for a chunk the file cannot hold.
  const int64_t chunkPos = Tell(c);
  if (Seek(c, 0, 2) != 0 || Tell(c) - chunkPos < static_cast<int64_t>(formatSize)) return -1;
  Seek(c, chunkPos, 0);
  // A 16-byte chunk ends before the extra size; the larger, zeroed block leaves that field present
  // and 0.
  const uint32_t blockSize = std::max<uint32_t>(formatSize, sizeof(SoundWaveFormat));
  auto* format = static_cast<SoundWaveFormat*>(Memory_AllocZero(blockSize, __FILE__, __LINE__));
  if (!format) return -1;
  const auto refuse = [format] {
    Memory_Free(format);
    return -1;
  };
  c->formatChunkPos = chunkPos;
  c->formatChunkSize = formatSize;
  if (ReadBytes(c, format, formatSize) != formatSize) return refuse();
  SoundWaveFormat& f = *format;
  if (f.formatTag == kFormatPcm && formatSize == 16) {
    // The sample size follows from the frame: a blockAlign of 4 with 2 channels gives 16 bits.
    f.bitsPerSample = f.channels ? static_cast<uint16_t>(f.blockAlign / f.channels * 8) : 0;
    f.extraSize = 0;
  }
  // The codec reads extraSize bytes behind the record: they must be in the block.
  if (formatSize >= sizeof(SoundWaveFormat) && sizeof(SoundWaveFormat) + f.extraSize > blockSize) return refuse();
  if (f.channels == 0 || f.blockAlign == 0 || f.samplesPerSec == 0) return refuse();
  bool found = false;
  while (c->streamFunctions.Eof(c->stream) == 0) {
    if (ReadBytes(c, header, 8) != 8) break;
    const uint32_t size = ReadU32(header + 4);
    if (std::memcmp(header, "data", 4) == 0) {
      found = true;
      c->dataSize = size;
      break;
    }
    // Chunks are padded to an even length, so a size of 5 skips 6 bytes.
    if (Seek(c, static_cast<int64_t>(size) + (size & 1), 1) != 0) break;
  }
  if (!found || c->streamFunctions.Eof(c->stream) != 0) return refuse();
  c->dataPos = Tell(c);
  *formatOut = format;
  return 0;
}

int SoundAcm_ReadMp3(SoundConvContext* c, SoundMp3Format* format, Mp3FrameWalk* walk) {
  if (SoundMp3_WalkFrames(&c->streamFunctions, c->stream, walk) != 0) return -1;
  const Mp3FrameInfo& info = walk->first;
  *format = SoundMp3Format{};
  // The walk's bit rate counts thousands, so 128 becomes 16000 bytes per second. The closing 12 is
  // the number of bytes this record holds behind the wave format.
  format->format = {kFormatMpegLayer3, info.channels, info.sampleRate, info.bitRate * 1000 / 8, 1, 0, 12};
  format->id = 1;
  format->flags = info.padding;
  format->blockSize = static_cast<uint16_t>(info.frameSize);
  format->framesPerBlock = 1;
  format->codecDelay = 700;
  Seek(c, walk->firstOffset, 0);
  c->dataPos = walk->firstOffset;
  c->dataSize = walk->dataEnd - walk->firstOffset;
  return 0;
}

int SoundAcm_MeasureData(SoundConvContext* c) {
  if (Seek(c, 0, 2) != 0) return -1;
  // With 1000 bytes stated and 600 left in the stream, the size becomes 600.
  c->dataSize = std::min<int64_t>(c->dataSize, Tell(c) - c->dataPos);
  Seek(c, c->dataPos, 0);
  return c->dataSize <= 0 || c->dataSize > INT32_MAX ? -1 : 0;
}
