// The MPEG audio frame header: sizes, sample counts, rates and channels of
// each version and layer, and the fields that refuse a frame; the frame
// walk over tags at both ends and the encoder's information frame.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <vector>

#include "Sound/SoundMp3.h"

namespace {

TEST(SoundMp3, FrameHeaders) {
  struct Case {
    unsigned char header[4];
    int result;
    unsigned frameSize, samples, rate, channels;
  } cases[] = {
      {{0xFF, 0xF3, 0x80, 0x00}, 0, 208, 576, 22050, 2},    // MPEG-2 Layer III, 64 kbit/s
      {{0xFF, 0xF3, 0x82, 0x00}, 0, 209, 576, 22050, 2},    // the same padded
      {{0xFF, 0xFB, 0xEA, 0xC0}, 0, 1441, 1152, 32000, 1},  // MPEG-1 Layer III, 320 kbit/s, 32 kHz, padded, mono
      {{0xFF, 0xFF, 0xC0, 0x80}, 0, 416, 384, 44100, 2},    // MPEG-1 Layer I, dual channel
      {{0xFF, 0xFD, 0x02, 0x00}, 0, 1, 1152, 44100, 2},     // free format, padded
      {{0xFF, 0xE3, 0x82, 0x40}, 0, 418, 576, 11025, 2},    // MPEG-2.5, joint stereo
      {{0xFE, 0xFB, 0x90, 0x00}, -2, 0, 0, 0, 0},
      {{0xFF, 0xCB, 0x90, 0x00}, -2, 0, 0, 0, 0},
      {{0xFF, 0xEB, 0x90, 0x00}, -1, 0, 0, 0, 0},  // reserved version
      {{0xFF, 0xF9, 0x90, 0x00}, -1, 0, 0, 0, 0},  // reserved layer
      {{0xFF, 0xFB, 0xF0, 0x00}, -1, 0, 0, 0, 0},  // bit-rate index 15
      {{0xFF, 0xFB, 0x9C, 0x00}, -1, 0, 0, 0, 0},  // sample-rate index 3
  };
  for (const Case& c : cases) {
    Mp3FrameInfo info{};
    const int result = SoundMp3_ParseFrameHeader(c.header, &info);
    EXPECT_EQ(result, c.result) << std::hex << int(c.header[1]) << int(c.header[2]);
    if (result != 0) continue;
    EXPECT_EQ(info.frameSize, c.frameSize) << std::hex << int(c.header[1]) << int(c.header[2]);
    EXPECT_EQ(info.samplesPerFrame, c.samples);
    EXPECT_EQ(info.sampleRate, c.rate);
    EXPECT_EQ(info.channels, c.channels);
  }
}

TEST(SoundMp3, MpegAudioIsToldFromOtherData) {
  const std::vector<unsigned char> frame = [] {
    std::vector<unsigned char> f(417);  // MPEG-1 Layer III, 128 kbit/s, 44.1 kHz
    f[0] = 0xFF, f[1] = 0xFB, f[2] = 0x90, f[3] = 0x00;
    return f;
  }();
  const auto join = [](std::initializer_list<std::vector<unsigned char>> parts) {
    std::vector<unsigned char> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
  };
  // An ID3v2.4 tag of 65,536 bytes and a footer: its frames lie beyond the
  // first 64 KiB of the file, but not of the data after the tag.
  const std::vector<unsigned char> id3 = {'I', 'D', '3', 4, 0, 0x10, 0, 4, 0, 0};
  const std::vector<unsigned char> junk(300, 0x11), far(70000, 0);
  const std::vector<unsigned char> falseSync = {0xFF, 0xFB, 0xF0, 0x00};
  std::vector<unsigned char> tag(128, ' ');
  std::memcpy(tag.data(), "TAG", 3);
  struct Case {
    const char* name;
    std::vector<unsigned char> data;
    bool mpeg;
  } cases[] = {
      {"two frames", join({frame, frame}), true},
      {"after junk and a false sync", join({junk, falseSync, frame, frame}), true},
      {"after an ID3v2 tag", join({id3, std::vector<unsigned char>(65536 + 10, 0), frame, frame}), true},
      {"four frames before other data", join({frame, frame, frame, frame, junk}), true},
      {"three frames and an ID3v1 tag", join({frame, frame, frame, tag}), true},
      {"two chained headers inside other data", join({junk, frame, frame, junk}), false},
      {"three chained headers inside other data", join({junk, frame, frame, frame, junk}), false},
      {"one frame", join({frame}), false},
      {"a frame and a header of another rate", join({frame, {0xFF, 0xFB, 0x94, 0x00}}), false},
      {"frames beyond the first 64 KiB", join({far, frame, frame}), false},
      {"no data", {}, false},
      {"three bytes", {0xFF, 0xFB, 0x90}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SoundMp3_LooksLikeMpegAudio(c.data.data(), static_cast<int64_t>(c.data.size())), c.mpeg) << c.name;
  }
}

// MPEG-1 Layer III at 128 kbit/s, 44.1 kHz, stereo, no CRC: 417 bytes.
std::vector<unsigned char> Frame() {
  std::vector<unsigned char> f(417);
  f[0] = 0xFF, f[1] = 0xFB, f[2] = 0x90, f[3] = 0x00;
  return f;
}

// An information frame as LAME writes it: "Info" after the side
// information, all four optional fields, then its extension with the
// delay and padding in 12 bits each (`lame` false leaves the extension out).
std::vector<unsigned char> InfoFrame(int delay, int padding, bool lame = true) {
  std::vector<unsigned char> f = Frame();
  std::memcpy(&f[36], "Info", 4);
  f[43] = 0x0F;
  const size_t extension = 36 + 8 + 4 + 4 + 100 + 4;
  if (lame) {
    std::memcpy(&f[extension], "LAME3.100", 9);
    f[extension + 21] = static_cast<unsigned char>(delay >> 4);
    f[extension + 22] = static_cast<unsigned char>((delay & 15) << 4 | padding >> 8);
    f[extension + 23] = static_cast<unsigned char>(padding);
  }
  return f;
}

std::vector<unsigned char> Join(std::initializer_list<std::vector<unsigned char>> parts) {
  std::vector<unsigned char> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

std::vector<unsigned char> Times(const std::vector<unsigned char>& part, int count) {
  std::vector<unsigned char> all;
  for (int i = 0; i < count; ++i) all.insert(all.end(), part.begin(), part.end());
  return all;
}

TEST(SoundMp3, TheWalkFindsTheSoundBetweenTheTags) {
  // A 128-byte ID3v1 tail, with a frame sync three bytes into it.
  std::vector<unsigned char> tail(128, 0);
  std::memcpy(tail.data(), "TAG", 3);
  tail[3] = 0xFF, tail[4] = 0xFB, tail[5] = 0x90, tail[6] = 0x00;
  struct Case {
    const char* name;
    std::vector<unsigned char> data;
    int result;
    int64_t firstOffset, dataEnd, totalSamples, leadIn;
  } cases[] = {
      {"a frame only inside the ID3v1 tail", Join({std::vector<unsigned char>(37, 0), tail}), -1, 0, 0, 0, 0},
      {"frames, a gap, then a sync inside the tail",
       Join({Frame(), Frame(), std::vector<unsigned char>(10, 0), tail}), 0, 0, 834, 2304, 0},
      {"LAME's information frame", Join({InfoFrame(576, 756), Times(Frame(), 10)}), 0, 417, 11 * 417,
       10 * 1152 - 576 - 756, 576 + 529},
      {"an information frame without delay and padding", Join({InfoFrame(0, 0, false), Times(Frame(), 10)}), 0, 417,
       11 * 417, 10 * 1152, 0},
      {"delay and padding beyond the sound", Join({InfoFrame(2000, 2000), Times(Frame(), 2)}), 0, 417, 3 * 417, 2304,
       0},
      {"an information frame and nothing else", InfoFrame(576, 756), -1, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryStream* memory = File_CreateMemoryStream(c.data.data(), static_cast<uint32_t>(c.data.size()));
    const FileStreamId stream = reinterpret_cast<FileStreamId>(memory);
    Mp3FrameWalk walk;
    EXPECT_EQ(SoundMp3_WalkFrames(File_GetMemoryStreamFunctions(), stream, &walk), c.result);
    File_GetMemoryStreamFunctions()->Close(stream);
    if (c.result != 0) continue;
    EXPECT_EQ(walk.firstOffset, c.firstOffset);
    EXPECT_EQ(walk.dataEnd, c.dataEnd);
    EXPECT_EQ(walk.totalSamples, c.totalSamples);
    EXPECT_EQ(walk.leadIn, c.leadIn);
    EXPECT_EQ(walk.first.frameSize, 417u);
  }
}

}  // namespace
