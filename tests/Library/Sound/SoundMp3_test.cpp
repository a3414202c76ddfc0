// The MPEG audio frame header: sizes, sample counts, rates and channels of
// each version and layer, and the fields that refuse a frame.
#include <gtest/gtest.h>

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
  struct Case {
    const char* name;
    std::vector<unsigned char> data;
    bool mpeg;
  } cases[] = {
      {"two frames", join({frame, frame}), true},
      {"after junk and a false sync", join({junk, falseSync, frame, frame}), true},
      {"after an ID3v2 tag", join({id3, std::vector<unsigned char>(65536 + 10, 0), frame, frame}), true},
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

}  // namespace
