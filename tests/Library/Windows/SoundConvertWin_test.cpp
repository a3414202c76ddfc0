// The platform decoders under Wine: WAVE files in the compressed formats of
// the installed ACM codecs (made by sox) against sox's own decode, and MPEG
// audio written by the fixture script through the library's frame walk and
// the MP3 codec.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "Sound/SoundConvert.h"
#include "Support/SoundTestSupport.h"
#include "Support/TestSupport.h"
#include "Windows/SoundConvertWin.h"

using sound_test::Decoder;
using sound_test::ReadFixture;

namespace {

class PlatformDecoders : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_EQ(SoundConv_InitializePlatform(), 0); }
  static void TearDownTestSuite() { SoundConv_TerminatePlatform(); }
};

TEST_F(PlatformDecoders, CompressedWaveFilesDecodeLikeSoxDoes) {
  struct Case {
    const char* file;
    int channels, rate, worst;
    double mean;
  } cases[] = {
      // Wine's MS ADPCM codec and sox round the prediction apart by a little.
      {"acm_msadpcm.wav", 2, 44100, 96, 4.0}, {"acm_imaadpcm.wav", 2, 44100, 0, 0.0}, {"acm_alaw.wav", 2, 44100, 0, 0.0},
      {"acm_ulaw.wav", 2, 44100, 0, 0.0},     {"acm_gsm.wav", 1, 8000, 0, 0.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Decoder d(ReadFixture(c.file));
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.context.kind, SoundConvKind_Acm);
    EXPECT_EQ(d.context.format.formatTag, 1);
    EXPECT_EQ(d.context.format.channels, c.channels);
    EXPECT_EQ(d.context.format.samplesPerSec, static_cast<uint32_t>(c.rate));
    EXPECT_EQ(d.context.format.bitsPerSample, 16);
    const auto pcm = d.All();
    const auto reference = Decoder(ReadFixture(std::string(c.file).replace(std::strlen(c.file) - 4, 4, "_ref.wav"))).All();
    EXPECT_EQ(pcm.size(), reference.size());
    const auto* a = reinterpret_cast<const int16_t*>(pcm.data());
    const auto* b = reinterpret_cast<const int16_t*>(reference.data());
    int worst = 0;
    double sum = 0;
    const size_t n = std::min(pcm.size(), reference.size()) / 2;
    for (size_t i = 0; i < n; ++i) {
      worst = std::max(worst, std::abs(a[i] - b[i]));
      sum += std::abs(a[i] - b[i]);
    }
    EXPECT_LE(worst, c.worst);
    EXPECT_LE(sum / n, c.mean);
  }
}

TEST_F(PlatformDecoders, Mp3FilesAreWalkedAndDecodedThroughTheCodec) {
  // Tags at both ends: the walk starts behind the ID3v2.4 tag and its footer
  // (a sync inside the tag would refuse the file) and ends before "TAG".
  Decoder silence(ReadFixture("silence.mp3"));
  ASSERT_TRUE(silence.ok);
  EXPECT_EQ(silence.context.kind, SoundConvKind_Acm);
  EXPECT_EQ(silence.context.dataPos, 40);
  EXPECT_EQ(silence.context.dataSize, 40 * 417);
  EXPECT_EQ(silence.context.format.channels, 2);
  EXPECT_EQ(silence.context.format.samplesPerSec, 44100u);
  EXPECT_EQ(SoundConv_GetDestSize(&silence.context), 40 * 1152 * 4);
  const auto quiet = silence.All();
  EXPECT_GE(quiet.size(), 36u * 1152 * 4);
  // The codec's output rounding leaves a bit or two.
  const auto* q = reinterpret_cast<const int16_t*>(quiet.data());
  EXPECT_TRUE(std::all_of(q, q + quiet.size() / 2, [](int16_t v) { return std::abs(v) <= 4; }));

  // Earlier frames of a lower rate count, but the data starts at the first
  // frame of the highest rate.
  Decoder lower(ReadFixture("lower_rate_first.mp3"));
  ASSERT_TRUE(lower.ok);
  EXPECT_EQ(lower.context.dataPos, 3 * 576);
  EXPECT_EQ(SoundConv_GetDestSize(&lower.context), 23 * 1152 * 4);
  for (const char* refused : {"rate_change.mp3", "bad_sync.mp3"}) {
    EXPECT_FALSE(Decoder(ReadFixture(refused)).ok) << refused;
  }

  // The Layer I tone is heard at 44100 / 128 Hz.
  Decoder tone(ReadFixture("layer1_tone.mp3"));
  ASSERT_TRUE(tone.ok);
  EXPECT_EQ(tone.context.format.channels, 1);
  const auto pcm = tone.All();
  ASSERT_GE(pcm.size(), 40000u * 2);
  const auto* samples = reinterpret_cast<const int16_t*>(pcm.data()) + 4000;
  EXPECT_NEAR(sound_test::ZeroCrossingHz(samples, 30000, 1, 0, 44100), 44100.0 / 128, 1.0);
  EXPECT_GT(sound_test::Rms(samples, 30000, 1, 0), 3000.0);
}

TEST_F(PlatformDecoders, SeeksAndTheLoopLookAhead) {
  const auto pcm = Decoder(ReadFixture("acm_msadpcm.wav")).All();
  Decoder d(ReadFixture("acm_msadpcm.wav"));
  ASSERT_TRUE(d.ok);
  std::vector<unsigned char> out(8000);
  // Forward, backward from the start of the data, inside the buffer.
  for (int64_t frame : {10000, 2000, 2100, 20000, 0}) {
    ASSERT_EQ(SoundConv_SetSampleTime(&d.context, frame), 0);
    ASSERT_EQ(SoundConv_Run(&d.context, out.data(), 4000), 4000u) << frame;
    EXPECT_EQ(std::memcmp(out.data(), pcm.data() + frame * 4, 4000), 0) << frame;
  }
  // With a loop start the second stream decodes towards it; seeking back to
  // the loop start after passing it takes that stream over.
  SoundConv_SetLoopStartPos(&d.context, 15000);
  ASSERT_EQ(SoundConv_SetSampleTime(&d.context, 0), 0);
  std::vector<unsigned char> all(pcm.size());
  EXPECT_EQ(SoundConv_Run(&d.context, all.data(), static_cast<uint32_t>(all.size())), pcm.size());
  EXPECT_EQ(all, pcm);
  ASSERT_EQ(SoundConv_SetSampleTime(&d.context, 15000), 0);
  ASSERT_EQ(SoundConv_Run(&d.context, out.data(), 4000), 4000u);
  EXPECT_EQ(std::memcmp(out.data(), pcm.data() + 15000 * 4, 4000), 0);
  // Past the end: nothing more.
  ASSERT_EQ(SoundConv_SetSampleTime(&d.context, 1 << 20), 0);
  EXPECT_EQ(SoundConv_Run(&d.context, out.data(), 4000), 0u);
  EXPECT_EQ(SoundConv_IsEnd(&d.context), 1);
}

TEST_F(PlatformDecoders, DataClaimedBeyondTheFileIsNeitherAllocatedNorDecoded) {
  std::vector<unsigned char> file = ReadFixture("acm_msadpcm.wav");
  const auto pcm = Decoder(file).All();
  ASSERT_FALSE(pcm.empty());
  size_t at = 12;
  while (at + 8 <= file.size() && std::memcmp(&file[at], "data", 4) != 0) {
    uint32_t size;
    std::memcpy(&size, &file[at + 4], 4);
    at += 8 + size + (size & 1);
  }
  ASSERT_LE(at + 8, file.size());
  // Nearly 2 GB claimed, a few kilobytes there.
  const uint32_t claimed = 0x7FFE0000;
  std::memcpy(&file[at + 4], &claimed, 4);
  const size_t logAt = test_support::ReadLog().size();
  Decoder d(file);
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(d.context.kind, SoundConvKind_Acm);
  EXPECT_EQ(d.All(), pcm);
  EXPECT_EQ(test_support::ReadLog().find("Alloc memory dump", logAt), std::string::npos);
}

}  // namespace
