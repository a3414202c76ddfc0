// The MPEG audio frame header: sizes, sample counts, rates and channels of
// each version and layer, and the fields that refuse a frame.
#include <gtest/gtest.h>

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

}  // namespace
