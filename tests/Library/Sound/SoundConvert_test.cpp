// The decoder front end over files made by sox, oggenc and opusenc: WAVE
// byte for byte against the data chunk, Vorbis and Opus sample for sample
// against the libraries' own decode loops, loop tags, damaged files.
#include <opusfile.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

#include "Support/SoundTestSupport.h"

using sound_test::Decoder;
using sound_test::ReadFixture;

namespace {

// The data chunk as stored, found by a plain walk.
std::vector<unsigned char> DataChunk(const std::vector<unsigned char>& file) {
  for (size_t at = 12; at + 8 <= file.size();) {
    uint32_t size;
    std::memcpy(&size, &file[at + 4], 4);
    if (std::memcmp(&file[at], "data", 4) == 0) {
      return {file.begin() + at + 8, file.begin() + at + 8 + std::min<size_t>(size, file.size() - at - 8)};
    }
    at += 8 + size + (size & 1);
  }
  return {};
}

// vorbisfile's own decode loop over the file.
std::vector<unsigned char> ReferenceVorbisAt(const std::string& path) {
  OggVorbis_File file;
  EXPECT_EQ(ov_fopen(path.c_str(), &file), 0);
  std::vector<unsigned char> pcm;
  char buffer[4096];
  int bitstream;
  // A hole (a page missing between two others) is read past.
  for (long n; (n = ov_read(&file, buffer, sizeof buffer, 0, 2, 1, &bitstream)) != 0 && (n > 0 || n == OV_HOLE);) {
    if (n > 0) pcm.insert(pcm.end(), buffer, buffer + n);
  }
  ov_clear(&file);
  return pcm;
}

std::vector<unsigned char> ReferenceVorbis(const std::string& name) { return ReferenceVorbisAt(sound_test::Fixture(name)); }

std::vector<unsigned char> ReferenceOpus(const std::string& name, int* channels) {
  OggOpusFile* file = op_open_file(sound_test::Fixture(name).c_str(), nullptr);
  EXPECT_NE(file, nullptr);
  *channels = op_channel_count(file, -1);
  std::vector<unsigned char> pcm;
  opus_int16 buffer[4096];
  for (int n; (n = op_read(file, buffer, 4096, nullptr)) > 0;) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(buffer);
    pcm.insert(pcm.end(), bytes, bytes + n * *channels * 2);
  }
  op_free(file);
  return pcm;
}

// Block by block through Run, in uneven steps.
std::vector<unsigned char> RunAll(Decoder& d) {
  std::vector<unsigned char> pcm;
  unsigned char block[3001];
  for (uint32_t n; (n = SoundConv_Run(&d.context, block, 1 + pcm.size() % 3000)) > 0;) pcm.insert(pcm.end(), block, block + n);
  return pcm;
}

TEST(SoundConvert, WavePcmIsTheDataChunkWholeAndBlockByBlock) {
  struct Case {
    const char* file;
    int channels, rate, bits;
  } cases[] = {{"tone440.wav", 2, 44100, 16}, {"pcm8.wav", 1, 22050, 8}, {"pcm24.wav", 2, 44100, 24},
               {"pcm32.wav", 2, 48000, 32}, {"odd_chunk.wav", 2, 44100, 16}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const auto file = ReadFixture(c.file);
    auto data = DataChunk(file);
    data.resize(data.size() / (c.channels * c.bits / 8) * (c.channels * c.bits / 8));
    Decoder whole(file);
    ASSERT_TRUE(whole.ok);
    EXPECT_EQ(whole.context.kind, SoundConvKind_Wave);
    EXPECT_EQ(whole.context.format.channels, c.channels);
    EXPECT_EQ(whole.context.format.samplesPerSec, static_cast<uint32_t>(c.rate));
    EXPECT_EQ(whole.context.format.bitsPerSample, c.bits);
    EXPECT_EQ(SoundConv_GetDestSize(&whole.context), static_cast<int64_t>(data.size()));
    EXPECT_EQ(whole.All(), data);
    Decoder steps(file);
    EXPECT_EQ(RunAll(steps), data);
    EXPECT_EQ(SoundConv_IsEnd(&steps.context), 1);
    EXPECT_EQ(SoundConv_Run(&steps.context, nullptr, 100), 0u);
  }
}

TEST(SoundConvert, FloatBecomesTruncatedClampedSixteenBit) {
  Decoder d(ReadFixture("float_special.wav"));
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(d.context.format.bitsPerSample, 16);
  EXPECT_EQ(d.context.format.blockAlign, 2);
  EXPECT_EQ(SoundConv_GetDestSize(&d.context), 18);
  const auto pcm = d.All();
  ASSERT_EQ(pcm.size(), 18u);
  const int16_t expected[9] = {32767, -32768, 32767, 0, 32767, -32768, 32767, -32768, 0};
  EXPECT_EQ(std::memcmp(pcm.data(), expected, sizeof expected), 0);

  Decoder stereo(ReadFixture("float.wav"));
  ASSERT_TRUE(stereo.ok);
  EXPECT_EQ(stereo.context.format.blockAlign, 4);
  const auto data = DataChunk(ReadFixture("float.wav"));
  EXPECT_EQ(SoundConv_GetDestSize(&stereo.context), static_cast<int64_t>(data.size() / 2));
  const auto out = stereo.All();
  ASSERT_EQ(out.size(), data.size() / 2);
  for (size_t i = 0; i < out.size() / 2; i += 997) {
    float x;
    std::memcpy(&x, &data[i * 4], 4);
    int16_t y;
    std::memcpy(&y, &out[i * 2], 2);
    EXPECT_EQ(y, static_cast<int16_t>(x * 32768.0f));
  }
  // A seek reads from data + s * 8 and stands at s * 4 of the output.
  ASSERT_NE(SoundConv_SetSampleTime(&stereo.context, 1000), -1);
  EXPECT_EQ(stereo.context.outputPos, 4000);
  unsigned char frame[4];
  ASSERT_EQ(SoundConv_Run(&stereo.context, frame, 4), 4u);
  EXPECT_EQ(std::memcmp(frame, &out[4000], 4), 0);
}

TEST(SoundConvert, SixteenByteFormatTakesBitsFromTheBlockAlign) {
  Decoder d(ReadFixture("fmt16_block8.wav"));
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(d.context.format.bitsPerSample, 32);
}

TEST(SoundConvert, SampleLoopsBehindTheDataWinAndAreChecked) {
  struct Case {
    const char* file;
    int result;
    int64_t start, end;
  } cases[] = {{"smpl_behind.wav", 0, 1000, 2000}, {"smpl_front.wav", 0, 3000, 4000}, {"smpl_both.wav", 0, 1000, 2000},
               {"smpl_short.wav", -1, -1, -1},   {"smpl_outside.wav", -1, -1, -1}, {"tone440.wav", -1, -1, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Decoder d(ReadFixture(c.file));
    ASSERT_TRUE(d.ok);
    int64_t start = 7, end = 7;
    EXPECT_EQ(SoundConv_GetLoopAreaInfo(&d.context, &start, &end), c.result);
    EXPECT_EQ(start, c.start);
    EXPECT_EQ(end, c.end);
  }
}

TEST(SoundConvert, DamagedWaveFilesAreRefusedOrEndWithoutReadingPast) {
  // Media Foundation, the last resort, is left out: it plays what the
  // system's WAVE reader takes, a zero rate in the header among them.
  for (const char* file : {"zero_channels.wav", "zero_block.wav", "zero_rate.wav", "adpcm.wav", "extensible.wav",
                           "no_data.wav"}) {
    SCOPED_TRACE(file);
    EXPECT_FALSE(Decoder(ReadFixture(file), 0x40).ok);
  }
  EXPECT_FALSE(Decoder(ReadFixture("no_data.wav")).ok);
  // The data chunk claims 400000 bytes; the file holds 1000 of them.
  const auto file = ReadFixture("truncated.wav");
  Decoder whole(file);
  ASSERT_TRUE(whole.ok);
  EXPECT_EQ(whole.All().size(), 1000u);
  Decoder steps(file);
  EXPECT_EQ(RunAll(steps).size(), 1000u);
  // A seek past the data ends it.
  Decoder far(ReadFixture("tone440.wav"));
  SoundConv_SetSampleTime(&far.context, 10000000);
  unsigned char block[64];
  EXPECT_EQ(SoundConv_Run(&far.context, block, sizeof block), 0u);
  EXPECT_EQ(SoundConv_IsEnd(&far.context), 1);
}

// Step by step, one byte at a time: no step may hand out more than the
// decode buffer holds.
std::vector<unsigned char> RunWithinBuffer(Decoder& d) {
  std::vector<unsigned char> pcm;
  for (unsigned char byte; SoundConv_Run(&d.context, &byte, 1) == 1;) {
    pcm.push_back(byte);
    if (d.context.bufferPos + d.context.bufferValid > d.context.bufferSize) {
      ADD_FAILURE() << "a step of " << d.context.bufferPos + d.context.bufferValid << " bytes into "
                    << d.context.bufferSize;
      break;
    }
  }
  return pcm;
}

TEST(SoundConvert, WaveBuffersHoldNoMoreThanTheRatesAndTheFile) {
  constexpr int kWaveOnly = 0x7E;
  // A float header whose byte rate is not its sample rate's is refused.
  std::vector<unsigned char> rates = ReadFixture("finding_float_rates.wav");
  ASSERT_EQ(rates.size(), 80u);
  EXPECT_FALSE(Decoder(rates, kWaveOnly).ok);
  {
    Decoder any(rates);
    if (any.ok) RunWithinBuffer(any);
  }
  // With 4 bytes a second it is one frame a second: a step of one sample.
  rates[28] = 4, rates[29] = rates[30] = 0;
  Decoder slow(rates, kWaveOnly);
  ASSERT_TRUE(slow.ok);
  EXPECT_EQ(slow.context.bufferSize, 2);
  const std::vector<unsigned char> pcm = RunWithinBuffer(slow);
  ASSERT_EQ(pcm.size(), 18u);
  for (int i = 0; i < 9; ++i) {
    int16_t v;
    std::memcpy(&v, &pcm[2 * i], 2);
    EXPECT_EQ(v, static_cast<int16_t>(static_cast<float>(i / 10.0) * 32768.0f)) << i;
  }
  // 3.6 GB a second over 156 bytes of data: the buffer is the data.
  const std::vector<unsigned char> huge = ReadFixture("finding_huge_rate.wav");
  ASSERT_EQ(huge.size(), 200u);
  const size_t bytesBefore = Memory_GetAllocTotalSize();
  {
    Decoder d(huge, kWaveOnly);
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.context.format.avgBytesPerSec, 3600000000u);
    EXPECT_LE(d.context.bufferSize, 156);
    EXPECT_LT(Memory_GetAllocTotalSize() - bytesBefore, 4096u);
    EXPECT_EQ(d.All(), DataChunk(huge));
    Decoder steps(huge, kWaveOnly);
    EXPECT_EQ(RunWithinBuffer(steps), DataChunk(huge));
  }
  // A data chunk claiming more than the file holds sizes nothing by its claim.
  Decoder truncated(ReadFixture("truncated.wav"), kWaveOnly);
  ASSERT_TRUE(truncated.ok);
  EXPECT_EQ(SoundConv_GetDestSize(&truncated.context), 1000);
}

// RF64 data sizes from the file's own to past 63 bits: the data is what the
// file holds, and the look for a loop behind it never seeks backwards.
TEST(SoundConvert, Rf64DataSizesAreBoundByTheFile) {
  const auto put = [](std::vector<unsigned char>& v, uint64_t x, int bytes) {
    for (int i = 0; i < bytes; ++i) v.push_back(static_cast<unsigned char>(x >> (8 * i)));
  };
  std::vector<unsigned char> data(1000);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>(i * 13);
  for (const uint64_t stored : {uint64_t{1000}, uint64_t{1} << 63 | 10, ~uint64_t{1}, ~uint64_t{0}}) {
    SCOPED_TRACE(stored);
    std::vector<unsigned char> file = {'R', 'F', '6', '4', 0xFF, 0xFF, 0xFF, 0xFF, 'W', 'A', 'V', 'E', 'd', 's', '6', '4'};
    put(file, 28, 4);
    put(file, 0, 8);
    put(file, stored, 8);
    put(file, 500, 8);
    put(file, 0, 4);
    file.insert(file.end(), {'f', 'm', 't', ' '});
    for (const auto& [value, bytes] : {std::pair<uint64_t, int>{16, 4}, {1, 2}, {1, 2}, {8000, 4}, {16000, 4}, {2, 2}, {16, 2}})
      put(file, value, bytes);
    file.insert(file.end(), {'d', 'a', 't', 'a', 0xFF, 0xFF, 0xFF, 0xFF});
    file.insert(file.end(), data.begin(), data.end());
    Decoder d(file, 0x7E);
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(SoundConv_GetDestSize(&d.context), 1000);
    EXPECT_EQ(d.All(), data);
    EXPECT_EQ(SoundConv_GetLoopAreaInfo(&d.context, nullptr, nullptr), -1);
  }
}

TEST(SoundConvert, VorbisEqualsVorbisfileWholeBlockwiseAndAfterSeeks) {
  const auto reference = ReferenceVorbis("bgm.ogg");
  ASSERT_GT(reference.size(), 100000u);
  Decoder whole(ReadFixture("bgm.ogg"));
  ASSERT_TRUE(whole.ok);
  EXPECT_EQ(whole.context.kind, SoundConvKind_Vorbis);
  EXPECT_EQ(whole.context.format.blockAlign, 4);
  EXPECT_EQ(SoundConv_GetDestSize(&whole.context), static_cast<int64_t>(reference.size()));
  EXPECT_EQ(whole.All(), reference);
  Decoder steps(ReadFixture("bgm.ogg"));
  EXPECT_EQ(RunAll(steps), reference);
  // After a seek the decode goes on from the sample asked for.
  for (int64_t sample : {44100, 1234, 100000}) {
    ASSERT_EQ(SoundConv_SetSampleTime(&steps.context, sample), 0);
    EXPECT_EQ(SoundConv_IsEnd(&steps.context), 0);
    std::vector<unsigned char> block(8000);
    ASSERT_EQ(SoundConv_Run(&steps.context, block.data(), 8000), 8000u);
    EXPECT_TRUE(std::equal(block.begin(), block.end(), reference.begin() + sample * 4)) << sample;
  }
}

// A fuzzer's file: vorbisfile's seek to its middle feeds libogg a page whose
// header and body length do not belong together, after which libogg's next
// page faults. The data ends at the seek instead, and stays ended.
TEST(SoundConvert, VorbisSeekThatBreaksTheOggStreamEndsTheData) {
  std::ifstream in(ZUZI_SOUND_FINDINGS "/vorbisfile_1.3.7_stale_seek_page.ogg", std::ios::binary);
  Decoder d({std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()});
  ASSERT_TRUE(d.ok);
  ASSERT_EQ(d.context.kind, SoundConvKind_Vorbis);
  std::vector<unsigned char> block(1 << 18);
  SoundConv_Run(&d.context, block.data(), static_cast<uint32_t>(block.size()));
  const int64_t middle = SoundConv_GetDestSize(&d.context) / 2 / d.context.format.blockAlign;
  ASSERT_EQ(middle, 11264);
  for (const int64_t sample : {middle, int64_t{0}}) {
    SCOPED_TRACE(sample);
    EXPECT_EQ(SoundConv_SetSampleTime(&d.context, sample), 0);
    EXPECT_EQ(SoundConv_Run(&d.context, block.data(), static_cast<uint32_t>(block.size())), 0u);
    EXPECT_EQ(SoundConv_IsEnd(&d.context), 1);
  }
}

// Three links, one page repeated: vorbisfile's seek back to the start of
// such a chain plays something else than its first pass did (more than the
// whole file), and a form of it made the seek read freed memory. A loop
// back to the start plays the first pass again, and a seek inside the chain
// goes on from where the first pass was at that sample.
TEST(SoundConvert, AChainedVorbisLoopsBackToWhatItFirstPlayed) {
  const std::string path = ZUZI_SOUND_FINDINGS "/vorbisfile_1.3.7_chain_seek_to_start.ogg";
  std::ifstream in(path, std::ios::binary);
  Decoder d({std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()});
  ASSERT_TRUE(d.ok);
  ASSERT_EQ(d.context.kind, SoundConvKind_Vorbis);
  const auto first = RunAll(d);
  ASSERT_EQ(first, ReferenceVorbisAt(path));
  EXPECT_EQ(SoundConv_IsEnd(&d.context), 1);
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass);
    ASSERT_EQ(SoundConv_SetSampleTime(&d.context, 0), 0);
    EXPECT_EQ(RunAll(d), first);
  }
  for (const int64_t sample : {int64_t{30000}, int64_t{1000}}) {
    SCOPED_TRACE(sample);
    ASSERT_EQ(SoundConv_SetSampleTime(&d.context, sample), 0);
    std::vector<unsigned char> block(8000);
    ASSERT_EQ(SoundConv_Run(&d.context, block.data(), 8000), 8000u);
    EXPECT_TRUE(std::equal(block.begin(), block.end(), first.begin() + sample * 4));
  }
}

// One stream whose pages are out of order: one repeated, one missing, and
// pages of other serial numbers (one a second stream's whole head) between
// them. vorbisfile's seek to the middle of it, after a decode to the end,
// has libogg copy a negative length. The seek goes on from where the first
// pass was at that sample instead.
TEST(SoundConvert, AVorbisStreamWithPagesOutOfOrderIsSoughtToWhatItFirstPlayed) {
  const std::string path = ZUZI_SOUND_FINDINGS "/vorbisfile_1.3.7_stray_pages_mid_seek.ogg";
  std::ifstream in(path, std::ios::binary);
  Decoder d({std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()});
  ASSERT_TRUE(d.ok);
  ASSERT_EQ(d.context.kind, SoundConvKind_Vorbis);
  const auto first = RunAll(d);
  ASSERT_EQ(first, ReferenceVorbisAt(path));
  const int64_t total = SoundConv_GetDestSize(&d.context);
  ASSERT_GT(total, 8000);
  for (const int64_t sample : {total / 2 / 4, int64_t{1000}, int64_t{0}}) {
    SCOPED_TRACE(sample);
    ASSERT_EQ(SoundConv_SetSampleTime(&d.context, sample), 0);
    const auto rest = RunAll(d);
    const size_t from = std::min(first.size(), static_cast<size_t>(sample * 4));
    ASSERT_EQ(rest.size(), first.size() - from) << first.size();
    EXPECT_TRUE(std::equal(rest.begin(), rest.end(), first.begin() + from));
  }
}

TEST(SoundConvert, VorbisEightBitIsUnsigned) {
  Decoder d(ReadFixture("bgm.ogg"), 0, 1);
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(d.context.format.bitsPerSample, 8);
  EXPECT_EQ(d.context.format.blockAlign, 2);
  const auto pcm = d.All();
  const auto reference = ReferenceVorbis("bgm.ogg");
  ASSERT_EQ(pcm.size() * 2, reference.size());
  // The high byte of the 16-bit decode, offset to unsigned.
  int off = 0;
  for (size_t i = 0; i < pcm.size(); i += 101) {
    int16_t v;
    std::memcpy(&v, &reference[i * 2], 2);
    off += std::abs(int(pcm[i]) - ((v >> 8) + 128)) > 1;
  }
  EXPECT_EQ(off, 0);
}

TEST(SoundConvert, VorbisLoopTags) {
  struct Case {
    const char* file;
    int result;
    int64_t start, end;
  } cases[] = {{"bgm_loop.ogg", 0, 44100, 132300},  {"length_only.ogg", 0, 0, 2000},  {"start_text.ogg", 0, 0, 500},
               {"start_space.ogg", 0, 100, 150},    {"lower_case.ogg", -1, -1, -1},  {"two_starts.ogg", 0, 20, 50},
               {"negative_start.ogg", -1, -1, -1}, {"start_past_end.ogg", -1, -1, -1}, {"bgm.ogg", -1, -1, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Decoder d(ReadFixture(c.file));
    ASSERT_TRUE(d.ok);
    int64_t start, end;
    EXPECT_EQ(SoundConv_GetLoopAreaInfo(&d.context, &start, &end), c.result);
    EXPECT_EQ(start, c.start);
    EXPECT_EQ(end, c.end);
  }
  // A start alone loops to the total.
  Decoder d(ReadFixture("start_only.ogg"));
  int64_t start, end;
  ASSERT_EQ(SoundConv_GetLoopAreaInfo(&d.context, &start, &end), 0);
  EXPECT_EQ(start, 1000);
  EXPECT_EQ(end * 4, SoundConv_GetDestSize(&d.context));
}

TEST(SoundConvert, OpusEqualsOpusfileAtFortyEightKilohertz) {
  for (const char* file : {"tone.opus", "mono.opus"}) {
    SCOPED_TRACE(file);
    int channels = 0;
    const auto reference = ReferenceOpus(file, &channels);
    Decoder d(ReadFixture(file));
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.context.kind, SoundConvKind_Opus);
    EXPECT_EQ(d.context.format.samplesPerSec, 48000u);
    EXPECT_EQ(d.context.format.channels, channels);
    EXPECT_EQ(d.context.format.blockAlign, channels * 2);
    EXPECT_EQ(SoundConv_GetDestSize(&d.context), static_cast<int64_t>(reference.size()));
    EXPECT_EQ(d.All(), reference);
    int64_t start, end;
    EXPECT_EQ(SoundConv_GetLoopAreaInfo(&d.context, &start, &end), -1);
  }
}

TEST(SoundConvert, FrontEndRules) {
  const auto wave = ReadFixture("tone440.wav");
  EXPECT_FALSE(Decoder(wave, 0x47).ok);  // only ACM and the MP3 decoders, which take nothing here
  Decoder last(wave, 7);                  // Media Foundation, the last resort, plays any WAVE
  ASSERT_TRUE(last.ok);
  EXPECT_EQ(last.context.kind, SoundConvKind_MediaFoundation);
  EXPECT_FALSE(Decoder(wave, 0x7F).ok);  // nothing tried
  Decoder ogg(ReadFixture("bgm.ogg"), 1);
  EXPECT_TRUE(ogg.ok);
  Decoder d(wave);
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(SoundConv_Run(&d.context, nullptr, 0), 0u);
  // Reaching the end, then a seek within 16 bytes keeps the end.
  std::vector<unsigned char> all(200000);
  EXPECT_EQ(SoundConv_Run(&d.context, all.data(), 200000), 176400u);
  EXPECT_EQ(SoundConv_IsEnd(&d.context), 1);
  SoundConv_SetSampleTime(&d.context, 44100 - 2);
  EXPECT_EQ(SoundConv_IsEnd(&d.context), 1);
  SoundConv_SetSampleTime(&d.context, 0);
  EXPECT_EQ(SoundConv_IsEnd(&d.context), 0);
  // A truncated Ogg file ends where its pages end.
  Decoder cut(ReadFixture("truncated.ogg"));
  ASSERT_TRUE(cut.ok);
  EXPECT_LT(RunAll(cut).size(), ReferenceVorbis("bgm.ogg").size());
  SoundConvContext unset{};
  EXPECT_EQ(SoundConv_Terminate(&unset), -1);
  EXPECT_EQ(SoundConv_Terminate(&d.context), 0);
  EXPECT_EQ(SoundConv_Terminate(&d.context), -1);
  d.context.initialized = 0;
}

}  // namespace
