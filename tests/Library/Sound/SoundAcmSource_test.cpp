// The byte side of the platform codec's set-ups: the WAVE chunk walk (the
// format block, the chunks passed over, files cut short or claiming more
// than they hold) and the Layer-3 record made of an MP3's frames.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Core/Memory.h"
#include "Sound/SoundAcmSource.h"

namespace {

// Writes the number low byte first, as RIFF stores it; each cast keeps just the lowest eight bits.
std::string U32(uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; }
// The stated size is separate from the body so that a case can claim more than it holds. No pad
// byte is added after an odd body; a case that wants one appends it itself.
std::string Chunk(const std::string& id, const std::string& body, uint32_t stated) { return id + U32(stated) + body; }
std::string Chunk(const std::string& id, const std::string& body) {
  return Chunk(id, body, static_cast<uint32_t>(body.size()));
}

// IMA ADPCM, mono, 22,050 Hz: an 18-byte record and two extra bytes.
std::string AdpcmFormat() {
  const unsigned char record[] = {0x11, 0, 1, 0, 0x22, 0x56, 0, 0, 0xD7, 0x2B, 0, 0, 0, 2, 4, 0, 2, 0, 0xF9, 1};
  return std::string(reinterpret_cast<const char*>(record), sizeof record);
}

std::string Wave(const std::string& chunks) {
  // The RIFF size counts the four letters of WAVE as well as the chunks, but not its own
  // eight-byte header.
  return "RIFF" + U32(static_cast<uint32_t>(chunks.size() + 4)) + "WAVE" + chunks;
}

// Keeps the file's bytes next to the stream that was opened over them. The destructor's body runs
// before the members are destroyed, so the stream is closed while the bytes still exist. A copy
// would close the same stream a second time.
struct Source {
  std::string bytes;
  SoundConvContext c{};
  explicit Source(std::string file) : bytes(std::move(file)) {
    c.streamFunctions = *File_GetMemoryStreamFunctions();
    MemoryStream* memory = File_CreateMemoryStream(bytes.data(), static_cast<uint32_t>(bytes.size()));
    c.stream = reinterpret_cast<FileStreamId>(memory);
  }
  ~Source() { c.streamFunctions.Close(c.stream); }
};

TEST(SoundAcmSource, TheWaveWalkFindsTheFormatAndTheData) {
  const std::string data(100, '\x5A');
  struct Case {
    const char* what;
    std::string file;
    bool found;
    // Positions point at chunk bodies. In the plain file the format starts at 12 + 8 = 20 and the
    // data at 20 + 20 + 8 = 48. The three-byte bext chunk has no pad byte and moves both by 11,
    // while the padded LIST chunk moves the data by 12, so the walk has to cope with both forms.
    // The measured size is what the file really holds, whatever the chunk claims.
    int64_t formatPos, dataPos, measured;
  } cases[] = {
      {"plain", Wave(Chunk("fmt ", AdpcmFormat()) + Chunk("data", data)), true, 20, 48, 100},
      {"a bext chunk first", Wave(Chunk("bext", "abc") + Chunk("fmt ", AdpcmFormat()) + Chunk("data", data)), true, 31,
       59, 100},
      {"an odd chunk between, padded", Wave(Chunk("fmt ", AdpcmFormat()) + Chunk("LIST", "xyz") + std::string(1, '\0') +
                                             Chunk("data", data)), true, 20, 60, 100},
      {"data claiming more than is there", Wave(Chunk("fmt ", AdpcmFormat()) + Chunk("data", data, 1 << 30)), true, 20,
       48, 100},
      {"data of a file written as it streamed", Wave(Chunk("fmt ", AdpcmFormat()) + Chunk("data", data, 0xFFFFFFFF)),
       true, 20, 48, 100},
      {"no data chunk", Wave(Chunk("fmt ", AdpcmFormat()) + Chunk("LIST", "abcd")), false, 0, 0, 0},
      {"no format first", Wave(Chunk("data", data) + Chunk("fmt ", AdpcmFormat())), false, 0, 0, 0},
      {"a format of 14 bytes", Wave(Chunk("fmt ", AdpcmFormat().substr(0, 14)) + Chunk("data", data)), false, 0, 0, 0},
      {"a format chunk past the end", Wave(Chunk("fmt ", AdpcmFormat(), 60000)), false, 0, 0, 0},
      {"extra bytes past the chunk",
       Wave(Chunk("fmt ", AdpcmFormat().substr(0, 16) + std::string("\x09\0", 2)) + Chunk("data", data)), false, 0, 0,
       0},
      {"no channels", Wave(Chunk("fmt ", std::string(2, '\x11') + std::string(2, '\0') + AdpcmFormat().substr(4)) +
                           Chunk("data", data)), false, 0, 0, 0},
      {"not RIFF", "RIFX" + Wave(Chunk("fmt ", AdpcmFormat())).substr(4), false, 0, 0, 0},
  };
  for (const Case& t : cases) {
    Source source(t.file);
    SoundWaveFormat* format = nullptr;
    const int result = SoundAcm_ReadWave(&source.c, &format);
    EXPECT_EQ(result == 0, t.found) << t.what;
    if (result != 0) {
      // After a failure the caller has nothing to free, so the pointer must still be null.
      EXPECT_EQ(format, nullptr) << t.what;
      continue;
    }
    EXPECT_EQ(format->formatTag, 0x11) << t.what;
    EXPECT_EQ(format->extraSize, 2) << t.what;
    // The codec's extra bytes follow the fixed record directly in the same block.
    EXPECT_EQ(std::memcmp(format + 1, "\xF9\x01", 2), 0) << t.what;
    EXPECT_EQ(source.c.formatChunkPos, t.formatPos) << t.what;
    EXPECT_EQ(source.c.formatChunkSize, 20) << t.what;
    EXPECT_EQ(source.c.dataPos, t.dataPos) << t.what;
    // Measuring replaces the claimed size with the bytes present and must leave the stream at the
    // start of the data, ready for reading.
    ASSERT_EQ(SoundAcm_MeasureData(&source.c), 0) << t.what;
    EXPECT_EQ(source.c.dataSize, t.measured) << t.what;
    EXPECT_EQ(source.c.streamFunctions.Tell(source.c.stream), t.dataPos) << t.what;
    // The format block belongs to the caller once the read succeeds.
    Memory_Free(format);
  }
}

TEST(SoundAcmSource, APcmFormatOfSixteenBytesGetsItsSampleSize) {
  // The last two bytes, the sample size, are zero. A block of 4 bytes over 2 channels leaves 2
  // bytes a sample, hence the 16 bits expected. The record also ends before the extra-size field,
  // which has to come out as 0.
  const unsigned char pcm[] = {1, 0, 2, 0, 0x44, 0xAC, 0, 0, 0x10, 0xB1, 2, 0, 4, 0, 0, 0};
  const std::string record(reinterpret_cast<const char*>(pcm), sizeof pcm);
  Source source(Wave(Chunk("fmt ", record) + Chunk("data", "abcd")));
  SoundWaveFormat* format = nullptr;
  ASSERT_EQ(SoundAcm_ReadWave(&source.c, &format), 0);
  EXPECT_EQ(format->bitsPerSample, 16);
  EXPECT_EQ(format->extraSize, 0);
  Memory_Free(format);
}

TEST(SoundAcmSource, AnMp3GetsALayerThreeRecordOfItsFirstFrame) {
  // Three MPEG-1 Layer III frames, 128 kbit/s, 44.1 kHz, stereo, after junk.
  std::string frame(417, '\0');
  // Sync bits with MPEG-1 Layer III and no checksum, then 128 kbit/s at 44.1 kHz without padding,
  // then plain stereo.
  frame[0] = '\xFF', frame[1] = '\xFB', frame[2] = '\x90', frame[3] = '\x00';
  Source source("junk" + frame + frame + frame);
  SoundMp3Format record;
  Mp3FrameWalk walk;
  ASSERT_EQ(SoundAcm_ReadMp3(&source.c, &record, &walk), 0);
  EXPECT_EQ(record.format.formatTag, 0x55);
  EXPECT_EQ(record.format.channels, 2);
  EXPECT_EQ(record.format.samplesPerSec, 44100u);
  // 128000 bits a second are 16000 bytes.
  EXPECT_EQ(record.format.avgBytesPerSec, 16000u);
  EXPECT_EQ(record.format.blockAlign, 1);
  EXPECT_EQ(record.format.extraSize, 12);
  EXPECT_EQ(record.blockSize, 417);
  EXPECT_EQ(record.codecDelay, 700);
  // The data begins at the first frame, past the four bytes of junk, and its size counts the three
  // frames alone. The stream is left there too.
  EXPECT_EQ(source.c.dataPos, 4);
  EXPECT_EQ(source.c.dataSize, 3 * 417);
  EXPECT_EQ(source.c.streamFunctions.Tell(source.c.stream), 4);
  // Without a single frame header in 2000 bytes the read has to fail rather than make up a record.
  Source none(std::string(2000, 'x'));
  EXPECT_EQ(SoundAcm_ReadMp3(&none.c, &record, &walk), -1);
}

}  // namespace
