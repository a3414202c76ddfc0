// The platform decoders under Wine: WAVE files in the compressed formats of
// the installed ACM codecs (made by sox) against sox's own decode; MPEG
// audio written by the fixture script through the library's frame walk and
// the MP3 codec; MP3 (lame) through the DirectShow graph, and WMA, AAC and
// MP3 through Media Foundation, each against ffmpeg's decode of the file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "Core/Log.h"
#include "Core/Memory.h"
#include "Sound/SoundConvert.h"
#include "Support/SoundTestSupport.h"
#include "Support/TestSupport.h"
#include "Windows/Media/SoundConvertMediaFoundationWin.h"
#include "Windows/Media/DirectShowBaseWin.h"
#include "Windows/Media/SoundConvertWin.h"
#include "Windows/WinAPI.h"
#include "Windows/Window.h"

using sound_test::Decoder;
using sound_test::ReadFixture;

namespace {

// A hang in the system's pipeline shows as a failure, not a stalled run.
const test_support::Watchdog g_watchdog;

// Everything but the decoder named.
constexpr int kOnlyDirectShow = 0x58, kOnlyMediaFoundation = 0x38;

// How far a decoder may be from ffmpeg's decode of the same file.
struct Closeness {
  int worst;           // largest difference of a sample
  double mean;         // mean difference
  double snrDb;        // at least
  size_t lackFrames;   // of the reference's, at the start or the end
  size_t extraFrames;  // beyond the reference's (delay and padding kept)
};
// MP3 decoders agree to a bit or two, and every path trims the encoder
// delay and padding as ffmpeg does.
constexpr Closeness kMp3{4, 0.5, 60, 0, 0};
// Two decodes of one file by Wine's pipeline: its conversion to 16 bits
// dithers, and its AAC decoder starts the first frames apart.
constexpr int kTwoWineDecodes = 160;

void ExpectLikeReference(const std::vector<unsigned char>& pcm, const char* referenceFile, const Closeness& within) {
  const auto reference = Decoder(ReadFixture(referenceFile)).All();
  ASSERT_FALSE(reference.empty());
  const sound_test::PcmMatch match = sound_test::MatchPcm(pcm, reference, 2, 5000);
  EXPECT_LE(match.worst, within.worst) << "shift " << match.shift;
  EXPECT_LE(match.mean, within.mean);
  EXPECT_GE(match.snrDb, within.snrDb);
  const size_t frames = reference.size() / 4;
  EXPECT_GE(match.overlapFrames + within.lackFrames, frames);
  EXPECT_LE(pcm.size() / 4, frames + within.extraFrames);
}

class PlatformDecoders : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The log starts afresh at its first line: before any case looks at it.
    Log_Initialize();
    ASSERT_EQ(SoundConv_InitializePlatform(), 0);
  }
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
  // The walk refuses these; the DirectShow graph, next in line, plays them.
  for (const char* refused : {"rate_change.mp3", "bad_sync.mp3"}) {
    EXPECT_FALSE(Decoder(ReadFixture(refused), 0x60).ok) << refused;
    Decoder next(ReadFixture(refused));
    ASSERT_TRUE(next.ok) << refused;
    EXPECT_EQ(next.context.kind, SoundConvKind_DirectShowMp3) << refused;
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

// The frame walk with the system's codec, the DirectShow graph and Media
// Foundation: the same samples at the same places as ffmpeg's decode, the
// encoder's information frame, delay and padding left out.
TEST_F(PlatformDecoders, Mp3GivesTheSameSamplesOnEveryPath) {
  struct Path {
    int disableFlags;
    SoundConvKind kind;
  } paths[] = {{0, SoundConvKind_Acm},
               {kOnlyDirectShow, SoundConvKind_DirectShowMp3},
               {kOnlyMediaFoundation, SoundConvKind_MediaFoundation}};
  for (const char* file : {"lame_cbr.mp3", "lame_vbr.mp3", "lame_id3.mp3"}) {
    const auto reference = Decoder(ReadFixture(std::string(file).replace(std::strlen(file) - 4, 4, "_ref.wav"))).All();
    ASSERT_FALSE(reference.empty()) << file;
    for (const Path& p : paths) {
      SCOPED_TRACE(::testing::Message() << file << " through kind " << p.kind);
      Decoder d(ReadFixture(file), p.disableFlags);
      ASSERT_TRUE(d.ok);
      EXPECT_EQ(d.context.kind, p.kind);
      const auto pcm = d.All();
      EXPECT_EQ(pcm.size(), reference.size());
      if (p.kind != SoundConvKind_MediaFoundation) {
        EXPECT_EQ(SoundConv_GetDestSize(&d.context), static_cast<int64_t>(reference.size()));
      }
      const sound_test::PcmMatch match = sound_test::MatchPcm(pcm, reference, 2, 3000);
      EXPECT_EQ(match.shift, 0);
      EXPECT_LE(match.worst, kMp3.worst);
      if (p.kind != SoundConvKind_Acm) continue;
      // Seeks, and the loop look-ahead taken over, land on the same samples.
      SoundConv_SetLoopStartPos(&d.context, 60000);
      std::vector<unsigned char> out(4000);
      for (int64_t frame : {0, 70000, 60000, 100}) {
        ASSERT_EQ(SoundConv_SetSampleTime(&d.context, frame), 0);
        ASSERT_EQ(SoundConv_Run(&d.context, out.data(), 4000), 4000u) << frame;
        EXPECT_EQ(std::memcmp(out.data(), pcm.data() + frame * 4, 4000), 0) << frame;
      }
    }
  }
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

TEST_F(PlatformDecoders, Mp3FilesDecodeThroughADirectShowGraph) {
  struct Case {
    const char* file;
    const char* reference;
    int disableFlags;
    uint32_t rate;
  } cases[] = {
      {"lame_cbr.mp3", "lame_cbr_ref.wav", kOnlyDirectShow, 44100},
      {"lame_vbr.mp3", "lame_vbr_ref.wav", kOnlyDirectShow, 44100},
      {"lame_id3.mp3", "lame_id3_ref.wav", kOnlyDirectShow, 32000},
      // Refused by the frame walk, so the graph is what plays it by default.
      {"lame_false_sync.mp3", "lame_cbr_ref.wav", 0, 44100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Decoder d(ReadFixture(c.file), c.disableFlags);
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.context.kind, SoundConvKind_DirectShowMp3);
    EXPECT_EQ(d.context.format.formatTag, 1);
    EXPECT_EQ(d.context.format.channels, 2);
    EXPECT_EQ(d.context.format.samplesPerSec, c.rate);
    EXPECT_EQ(d.context.format.bitsPerSample, 16);
    EXPECT_EQ(d.context.format.avgBytesPerSec, c.rate * 4);
    // One step hands out at most a second.
    EXPECT_EQ(d.context.bufferSize, c.rate * 4);
    const int64_t size = SoundConv_GetDestSize(&d.context);
    const auto pcm = d.All();
    EXPECT_EQ(static_cast<int64_t>(pcm.size()), size);
    ExpectLikeReference(pcm, c.reference, kMp3);
  }
  // Without the graph nothing else takes the damaged file.
  EXPECT_FALSE(Decoder(ReadFixture("lame_false_sync.mp3"), 0x60).ok);
}

// Where Wine's GStreamer splitter is missing (on Windows), the graph takes
// the system's own splitter and decoder; those may keep the encoder delay
// and padding.
HRESULT WINAPI CreateWithoutWinesSplitter(REFCLSID classId, LPUNKNOWN outer, DWORD context, REFIID interfaceId,
                                          LPVOID* out) {
  if (IsEqualCLSID(classId, DShow_ClsidGStreamerSplitter)) return REGDB_E_CLASSNOTREG;
  return CoCreateInstance(classId, outer, context, interfaceId, out);
}

TEST_F(PlatformDecoders, WithoutWinesSplitterTheSystemsFiltersDecodeMp3) {
  WinAPIFunctions& t = WinAPI_FunctionTable;
  const auto kept = t.CoCreateInstanceFunc;
  t.CoCreateInstanceFunc = CreateWithoutWinesSplitter;
  {
    Decoder d(ReadFixture("lame_cbr.mp3"), kOnlyDirectShow);
    EXPECT_TRUE(d.ok);
    EXPECT_EQ(d.context.kind, SoundConvKind_DirectShowMp3);
    if (d.ok) ExpectLikeReference(d.All(), "lame_cbr_ref.wav", {4, 0.5, 60, 0, 4096});
  }
  t.CoCreateInstanceFunc = kept;
}

TEST_F(PlatformDecoders, TheGraphsPcmIsSoughtAndHandedOutWhole) {
  Decoder whole(ReadFixture("lame_cbr.mp3"), kOnlyDirectShow);
  ASSERT_TRUE(whole.ok);
  const auto pcm = whole.All();
  Decoder d(ReadFixture("lame_cbr.mp3"), kOnlyDirectShow);
  ASSERT_TRUE(d.ok);
  std::vector<unsigned char> out(8000);
  for (int64_t frame : {40000, 100, 100000, 0}) {
    ASSERT_EQ(SoundConv_SetSampleTime(&d.context, frame), 0);
    ASSERT_EQ(SoundConv_Run(&d.context, out.data(), 8000), 8000u) << frame;
    EXPECT_EQ(std::memcmp(out.data(), pcm.data() + frame * 4, 8000), 0) << frame;
  }
  ASSERT_EQ(SoundConv_SetSampleTime(&d.context, static_cast<int64_t>(pcm.size() / 4)), 0);
  EXPECT_EQ(SoundConv_Run(&d.context, out.data(), 4000), 0u);
  EXPECT_EQ(SoundConv_IsEnd(&d.context), 1);
}

TEST_F(PlatformDecoders, TheSystemsDecodersServeAThreadOfTheirOwn) {
  // A load thread starts without COM: the graph's set-up starts it there.
  struct Case {
    const char* file;
    int disableFlags;
    SoundConvKind kind;
  } cases[] = {{"lame_vbr.mp3", kOnlyDirectShow, SoundConvKind_DirectShowMp3},
               {"aac_sound.m4a", kOnlyMediaFoundation, SoundConvKind_MediaFoundation}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const auto here = Decoder(ReadFixture(c.file), c.disableFlags).All();
    std::vector<unsigned char> there;
    int kind = -1;
    std::thread load([&] {
      Decoder d(ReadFixture(c.file), c.disableFlags);
      kind = d.context.kind;
      if (d.ok) there = d.All();
    });
    load.join();
    EXPECT_EQ(kind, c.kind);
    ASSERT_FALSE(there.empty());
    ASSERT_EQ(there.size(), here.size());
    const sound_test::PcmMatch match = sound_test::MatchPcm(there, here, 2, 0);
    EXPECT_LE(match.worst, kTwoWineDecodes);
  }
}

TEST_F(PlatformDecoders, TheEndOfTheProgramStopsTheGraphsDecode) {
  const size_t logAt = test_support::ReadLog().size();
  WindowState.quit = 1;
  Decoder d(ReadFixture("lame_cbr.mp3"), kOnlyDirectShow);
  WindowState.quit = 0;
  EXPECT_FALSE(d.ok);
  EXPECT_NE(test_support::ReadLog().find("MP3変換の途中でソフトが終了しました", logAt), std::string::npos);
}

TEST_F(PlatformDecoders, MediaFoundationDecodesWhatTheOthersDoNot) {
  struct Case {
    const char* file;
    const char* reference;
    int disableFlags;
    Closeness within;
  } cases[] = {
      // ffmpeg's WMA decode lacks the source's first 2048 frames, which
      // ours keeps, and Wine's ends short of ffmpeg's; the sound's size
      // comes from the stated duration, which leaves out the padding of the
      // last AAC frame ffmpeg keeps at the end; AAC decoders differ a
      // little in their first frame.
      {"wma_sound.wma", "wma_sound_ref.wav", 0, {4, 0.5, 60, 2100, 0}},
      {"aac_sound.m4a", "aac_sound_ref.wav", 0, {160, 0.7, 50, 1100, 0}},
      {"lame_cbr.mp3", "lame_cbr_ref.wav", kOnlyMediaFoundation, kMp3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Decoder d(ReadFixture(c.file), c.disableFlags);
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.context.kind, SoundConvKind_MediaFoundation);
    EXPECT_EQ(d.context.format.formatTag, 1);
    EXPECT_EQ(d.context.format.channels, 2);
    EXPECT_EQ(d.context.format.samplesPerSec, 44100u);
    EXPECT_EQ(d.context.format.bitsPerSample, 16);
    EXPECT_EQ(d.context.format.blockAlign, 4);
    EXPECT_EQ(d.context.bufferSize, 4096);
    // The size comes from the stated duration: about the three seconds, in
    // whole frames, as the whole decode is (no more than the size).
    const int64_t size = SoundConv_GetDestSize(&d.context);
    EXPECT_NEAR(static_cast<double>(size), 3.0 * 44100 * 4, 0.05 * 44100 * 4);
    EXPECT_EQ(size % 4, 0);
    const auto pcm = d.All();
    EXPECT_EQ(pcm.size() % 4, 0u);
    EXPECT_LE(static_cast<int64_t>(pcm.size()), size);
    ExpectLikeReference(pcm, c.reference, c.within);
  }
}

// Wine's source decodes WMA itself and hands out its decoder's first frame
// (2048 frames at 44.1 kHz) ahead of the sound; ffmpeg's decode leaves out
// the source's first 2048 frames instead. Dropped, the decode starts with
// the source's first sample, from the start and after a seek.
TEST_F(PlatformDecoders, WmaStartsWithTheSourcesFirstSample) {
  const auto source = Decoder(ReadFixture("sweep.wav")).All();
  ASSERT_FALSE(source.empty());
  Decoder d(ReadFixture("wma_sound.wma"));
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(d.context.kind, SoundConvKind_MediaFoundation);
  const auto pcm = d.All();
  const sound_test::PcmMatch whole = sound_test::MatchPcm(pcm, source, 2, 5000);
  EXPECT_EQ(whole.shift, 0);
  EXPECT_GE(whole.snrDb, 40);
  EXPECT_LE(pcm.size(), source.size());
  std::vector<unsigned char> out(30000 * 4);
  for (int64_t frame : {50000, 1000}) {
    SCOPED_TRACE(frame);
    ASSERT_EQ(SoundConv_SetSampleTime(&d.context, frame), 0);
    ASSERT_EQ(SoundConv_Run(&d.context, out.data(), static_cast<uint32_t>(out.size())), out.size());
    const std::vector<unsigned char> there(source.begin() + frame * 4, source.begin() + (frame + 30000) * 4);
    const sound_test::PcmMatch match = sound_test::MatchPcm(out, there, 2, 5000);
    EXPECT_EQ(match.shift, 0);
    EXPECT_GE(match.snrDb, 40);
  }
}

TEST_F(PlatformDecoders, MediaFoundationSeeksLandOnTheFrame) {
  Decoder whole(ReadFixture("aac_sound.m4a"));
  ASSERT_TRUE(whole.ok);
  const auto pcm = whole.All();
  Decoder d(ReadFixture("aac_sound.m4a"));
  ASSERT_TRUE(d.ok);
  // The decoder settles within a frame or two after a seek; past that the
  // output is the whole decode's at the same place (a sweep one sample off
  // would differ by thousands).
  std::vector<unsigned char> out(40000 * 4);
  for (int64_t frame : {50000, 1000, 77777}) {
    SCOPED_TRACE(frame);
    ASSERT_EQ(SoundConv_SetSampleTime(&d.context, frame), 0);
    ASSERT_EQ(SoundConv_Run(&d.context, out.data(), static_cast<uint32_t>(out.size())), out.size());
    const auto* a = reinterpret_cast<const int16_t*>(out.data());
    const auto* b = reinterpret_cast<const int16_t*>(pcm.data()) + frame * 2;
    int worst = 0;
    for (int i = 8192 * 2; i < 40000 * 2; ++i) worst = std::max(worst, std::abs(a[i] - b[i]));
    EXPECT_LE(worst, kTwoWineDecodes);
  }
}

// The source carries a seek out after the reader's call has returned: a
// sound closed right after it is opened (the open seeks back to the start)
// or sought shut the source down under the seek, which Wine's survived only
// now and then. The crash is a race: many closes give it its chances.
TEST_F(PlatformDecoders, ASoundClosedRightAfterASeekLeavesTheSourceWhole) {
  const auto image = ReadFixture("aac_sound.m4a");
  const int blocks = Memory_GetAllocCount();
  for (int i = 0; i < 40; ++i) {
    Decoder d(image, kOnlyMediaFoundation);
    ASSERT_TRUE(d.ok);
    if (i % 2) {
      ASSERT_EQ(SoundConv_SetSampleTime(&d.context, 50000), 0);
    }
  }
  EXPECT_EQ(Memory_GetAllocCount(), blocks);
}

TEST_F(PlatformDecoders, DamagedFilesAreRefusedOrCutShortCleanly) {
  struct Case {
    const char* file;
    int disableFlags;
    bool taken;
  } cases[] = {
      {"lame_cbr_garbled.mp3", kOnlyDirectShow, true},  {"lame_cbr_half.mp3", kOnlyDirectShow, true},
      {"wma_sound_garbled.wma", 0, false},               {"wma_sound_half.wma", 0, true},
      {"aac_sound_garbled.m4a", 0, false},               {"aac_sound_half.m4a", 0, false},
      {"wma_sound.wma", kOnlyDirectShow, false},         {"layer1_tone.mp3", kOnlyMediaFoundation, true},
  };
  const int blocks = Memory_GetAllocCount();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const size_t logAt = test_support::ReadLog().size();
    {
      Decoder d(ReadFixture(c.file), c.disableFlags);
      EXPECT_EQ(d.ok, c.taken);
      if (d.ok) {
        EXPECT_LE(d.All().size(), 3u * 44100 * 4 + 2304 * 4);
      }
    }
    if (c.disableFlags == kOnlyDirectShow && !c.taken) {
      EXPECT_NE(test_support::ReadLog().find("グラフの構築に失敗しました", logAt), std::string::npos);
    }
    EXPECT_EQ(Memory_GetAllocCount(), blocks);
  }
}

// A stream whose reads from any other thread than the test's stall until
// released: the system's pipeline waiting on data that does not come.
struct StallingStream {
  static inline DWORD owner = 0;
  static inline HANDLE release = nullptr;
  static size_t Read(void* buffer, size_t size, size_t count, FileStreamId stream) {
    if (GetCurrentThreadId() != owner) WaitForSingleObject(release, 8000);
    return File_GetMemoryStreamFunctions()->Read(buffer, size, count, stream);
  }
};

TEST_F(PlatformDecoders, AReaderThatDoesNotComeBackIsGivenUp) {
  const auto image = ReadFixture("aac_sound.m4a");
  const int blocks = Memory_GetAllocCount();
  StreamFunctionSet functions = *File_GetMemoryStreamFunctions();
  functions.Read = StallingStream::Read;
  StallingStream::owner = GetCurrentThreadId();
  StallingStream::release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  // The stall outlasts the decoder's wait, then ends, as a stuck pipeline's may.
  std::thread releaser([] {
    Sleep(2500);
    SetEvent(StallingStream::release);
  });
  SoundConvWin_SetMediaFoundationWait(1000);
  MemoryStream* stream = File_CreateMemoryStream(image.data(), static_cast<uint32_t>(image.size()));
  {
    SoundConvContext context{};
    const DWORD start = GetTickCount();
    EXPECT_EQ(SoundConv_Setup(&context, &functions, reinterpret_cast<FileStreamId>(stream), kOnlyMediaFoundation, 2, 0),
              -1);
    EXPECT_LT(GetTickCount() - start, 8000u);
    SoundConv_Terminate(&context);
  }
  File_FreeMemoryStream(stream);
  releaser.join();
  SoundConvWin_SetMediaFoundationWait(10000);
  // The reader given up on goes, with what it held, once its calls return.
  for (const DWORD start = GetTickCount(); Memory_GetAllocCount() != blocks && GetTickCount() - start < 20000;) Sleep(20);
  EXPECT_EQ(Memory_GetAllocCount(), blocks);
  CloseHandle(StallingStream::release);
  // The platform decodes the file as before.
  EXPECT_TRUE(Decoder(image).ok);
}

}  // namespace
