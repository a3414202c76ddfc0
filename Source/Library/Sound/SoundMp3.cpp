#include "Sound/SoundMp3.h"

#include <algorithm>
#include <cstring>

namespace {

const uint16_t kBitRates[2][3][16] = {
    {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},
     {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
     {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0}},
    {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0}}};
const uint32_t kSampleRates[3][3] = {{44100, 48000, 32000}, {22050, 24000, 16000}, {11025, 12000, 8000}};

struct Walker {
  const StreamFunctionSet& f;
  FileStreamId stream;
  size_t Read(void* buffer, size_t bytes) { return f.Read(buffer, 1, bytes, stream); }
  int64_t Tell() { return f.Tell(stream); }
  void Seek(int64_t offset, int origin) { f.Seek(stream, offset, origin); }
};

// The encoder's information frame ("Xing", "Info" or "VBRI") that leads
// a file: a frame of silence to players, and in LAME's extension the delay
// and padding the encoder added. delay/padding stay -1 when not stated.
struct EncoderTag {
  bool present = false;
  int delay = -1, padding = -1;
};

uint32_t ReadU32BE(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
}

EncoderTag ReadEncoderTag(Walker& w, int64_t offset, const Mp3FrameInfo& info) {
  EncoderTag tag;
  if (info.layer != 2) return tag;
  unsigned char f[192] = {};
  const size_t wanted = std::min<size_t>(sizeof f, info.frameSize);
  w.Seek(offset, 0);
  const size_t got = w.Read(f, wanted);
  w.Seek(offset + 4, 0);
  // The side information lies between the header (and its CRC) and the tag.
  const size_t side = info.version == 0 ? (info.channels == 1 ? 17 : 32) : (info.channels == 1 ? 9 : 17);
  const size_t at = 4 + ((f[1] & 1) ? 0 : 2) + side;
  if (got >= 40 && std::memcmp(f + 36, "VBRI", 4) == 0) {
    tag.present = true;
    return tag;
  }
  if (got < at + 8 || (std::memcmp(f + at, "Xing", 4) != 0 && std::memcmp(f + at, "Info", 4) != 0)) return tag;
  tag.present = true;
  const uint32_t flags = ReadU32BE(f + at + 4);
  const size_t lame = at + 8 + ((flags & 1) ? 4 : 0) + ((flags & 2) ? 4 : 0) + ((flags & 4) ? 100 : 0) +
                      ((flags & 8) ? 4 : 0);
  // Delay and padding: 12 bits each, 21 bytes into the encoder's extension.
  if (got >= lame + 24 && std::memcmp(f + lame, "LAME", 4) == 0) {
    tag.delay = f[lame + 21] << 4 | f[lame + 22] >> 4;
    tag.padding = (f[lame + 22] & 0x0F) << 8 | f[lame + 23];
  }
  return tag;
}

// One pass over the frames from `skip`. 1: the pass ended at the data end;
// 0: the stream ran out (the walk ends); -1: the file is refused.
int WalkPass(Walker& w, int pass, int64_t skip, int64_t limit, Mp3FrameWalk& walk, bool& found, uint32_t& highestRate,
             EncoderTag& tag) {
  w.Seek(skip, 0);
  walk.totalSamples = 0;
  found = false;
  tag = EncoderTag{};
  bool tagLooked = false;
  unsigned char b[4];
  for (;;) {
    if (w.Read(b, 1) != 1) return 0;
    if (b[0] != 0xFF) continue;
    if (w.Read(b + 1, 1) != 1) return 0;
    if ((b[1] & 0xE0) != 0xE0) continue;
    if (w.Read(b + 2, 2) != 2) return 0;
    Mp3FrameInfo info;
    if (SoundMp3_ParseFrameHeader(b, &info) != 0 || info.frameSize == 0) return -1;
    const int64_t offset = w.Tell() - 4;
    // A sync inside the ID3v1 tail is no frame: the data ended before it.
    if (offset >= limit) return 1;
    bool counts = true;
    if (!found && (pass == 0 || info.sampleRate == highestRate)) {
      // The information frame is no sound: the sound starts after it.
      if (!tagLooked) {
        tagLooked = true;
        tag = ReadEncoderTag(w, offset, info);
        counts = !tag.present;
      }
      if (counts) {
        found = true;
        walk.firstOffset = offset;
        walk.first = info;
      }
    } else if (found && pass == 1 && (info.channels != walk.first.channels || info.sampleRate != walk.first.sampleRate)) {
      return -1;
    }
    if (pass == 0) highestRate = std::max(highestRate, info.sampleRate);
    if (counts) walk.totalSamples += info.samplesPerFrame;
    const int64_t end = offset + info.frameSize;
    walk.dataEnd = end;
    if (end >= limit) {
      walk.dataEnd = std::min(end, limit);
      return 1;
    }
    // A frame of fewer than 4 bytes (free format) goes on inside its header.
    w.Seek(static_cast<int64_t>(info.frameSize) - 4, 1);
  }
}

// Skip of an ID3v2 tag at the start (with its footer), 0 without one.
int64_t Id3v2Skip(const unsigned char id[10]) {
  if (std::memcmp(id, "ID3", 3) != 0) return 0;
  int64_t skip = (int64_t{id[6]} << 21) + (int64_t{id[7]} << 14) + (int64_t{id[8]} << 7) + id[9] + 10;
  if (id[3] == 4 && (id[5] & 0x10)) skip += 10;
  return skip;
}

constexpr int64_t kSniffBytes = 1 << 16;
constexpr int kSniffFrames = 4;

// The synthesis filter bank's delay: a decoder's output starts this many
// samples after the encoder's.
constexpr int kDecoderDelay = 529;

}  // namespace

int SoundMp3_ParseFrameHeader(const unsigned char b[4], Mp3FrameInfo* info) {
  if (b[0] != 0xFF || (b[1] & 0xE0) != 0xE0) return -2;
  static const int8_t kVersions[4] = {2, -1, 1, 0};
  static const int8_t kLayers[4] = {-1, 2, 1, 0};
  const int version = kVersions[(b[1] >> 3) & 3], layer = kLayers[(b[1] >> 1) & 3];
  const int rateIndex = b[2] >> 4, sampleIndex = (b[2] >> 2) & 3;
  if (version < 0 || layer < 0 || rateIndex == 15 || sampleIndex == 3) return -1;
  Mp3FrameInfo& i = *info;
  i.layer = static_cast<uint8_t>(layer);
  i.version = static_cast<uint8_t>(version);
  i.bitRateIndex = static_cast<uint8_t>(rateIndex);
  i.sampleRateIndex = static_cast<uint8_t>(sampleIndex);
  i.padding = (b[2] >> 1) & 1;
  i.channels = (b[3] >> 6) == 3 ? 1 : 2;
  i.sampleRate = kSampleRates[version][sampleIndex];
  i.bitRate = kBitRates[version == 0 ? 0 : 1][layer][rateIndex];
  if (layer == 0) {
    i.frameSize = (12000 * i.bitRate / i.sampleRate + i.padding) * 4;
    i.samplesPerFrame = 384;
  } else if (layer == 1 || version == 0) {
    i.frameSize = 144000 * i.bitRate / i.sampleRate + i.padding;
    i.samplesPerFrame = 1152;
  } else {
    i.frameSize = 72000 * i.bitRate / i.sampleRate + i.padding;
    i.samplesPerFrame = 576;
  }
  return 0;
}

int SoundMp3_WalkFrames(const StreamFunctionSet* functions, FileStreamId stream, Mp3FrameWalk* walk) {
  Walker w{*functions, stream};
  *walk = Mp3FrameWalk{};
  w.Seek(0, 2);
  const int64_t fileSize = static_cast<int32_t>(w.Tell());
  w.Seek(0, 0);
  unsigned char id[10];
  int64_t skip = 0;
  if (w.Read(id, 3) == 3 && std::memcmp(id, "ID3", 3) == 0 && w.Read(id + 3, 7) == 7) skip = Id3v2Skip(id);
  int64_t tail = 0;
  if (fileSize > 128) {
    w.Seek(fileSize - 128, 0);
    if (w.Read(id, 3) == 3 && std::memcmp(id, "TAG", 3) == 0) tail = 128;
  }
  bool found = false;
  uint32_t highestRate = 0;
  EncoderTag tag;
  for (int pass = 0; pass < 2; ++pass) {
    const int ended = WalkPass(w, pass, skip, fileSize - tail, *walk, found, highestRate, tag);
    if (ended < 0) return -1;
    if (ended == 0) break;
  }
  if (!found) return -1;
  // Stated delay and padding more than the whole sound are no gapless tag.
  if (tag.delay >= 0 && walk->totalSamples > tag.delay + tag.padding) {
    walk->totalSamples -= tag.delay + tag.padding;
    walk->leadIn = tag.delay + kDecoderDelay;
  }
  return 0;
}

bool SoundMp3_LooksLikeMpegAudio(const unsigned char* data, int64_t size) {
  const int64_t start = size >= 10 ? Id3v2Skip(data) : 0;
  const int64_t end = std::min(size - 4, start + kSniffBytes);
  for (int64_t at = start; at < end; ++at) {
    Mp3FrameInfo first;
    if (data[at] != 0xFF || SoundMp3_ParseFrameHeader(data + at, &first) != 0 || first.frameSize < 4) continue;
    // Coded data of other kinds (AAC in MP4, say) holds a pair of chained
    // headers now and then: a stream holds kSniffFrames of them, or fewer
    // that run to its end or its ID3v1 tag.
    int64_t next = at + first.frameSize;
    int chained = 1;
    for (Mp3FrameInfo info; chained < kSniffFrames && next <= size - 4; ++chained, next += info.frameSize) {
      if (SoundMp3_ParseFrameHeader(data + next, &info) != 0 || info.frameSize < 4 || info.version != first.version ||
          info.layer != first.layer || info.sampleRate != first.sampleRate) {
        break;
      }
    }
    const bool toTheEnd = next == size || (next == size - 128 && std::memcmp(data + next, "TAG", 3) == 0);
    if (chained == kSniffFrames || (chained >= 2 && toTheEnd)) return true;
  }
  return false;
}
