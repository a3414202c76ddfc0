#include "Sound/SoundConvert.h"

#include <opusfile.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "Core/Memory.h"
#include "Core/Size.h"
#include "Text/Char.h"
#include "Windows/Media/SoundConvertWin.h"

namespace {

struct WaveState {
  float* floatBuffer;
  int64_t floatBufferSize;
  int64_t loopStart;
  int64_t loopEnd;
  SoundWaveFormat sourceFormat;
};

// Whether the library's page seek may walk a Vorbis file's pages.
enum VorbisPages : int32_t { kPagesUnchecked, kPagesInOrder, kPagesIrregular };

struct VorbisState {
  int32_t opened;
  int32_t broken;
  int32_t pages;
  OggVorbis_File vorbisFile;
  int32_t bytesPerSample;
  int64_t loopStart;
  int64_t loopEnd;
};

struct OpusState {
  int32_t opened;
  OggOpusFile* opusFile;
  int32_t blockAlign;
};

static_assert(sizeof(WaveState) <= sizeof(SoundConvContext::decoderState), "WAVE state fits");
static_assert(sizeof(VorbisState) <= sizeof(SoundConvContext::decoderState), "Vorbis state fits");
static_assert(sizeof(OpusState) <= sizeof(SoundConvContext::decoderState), "Opus state fits");

template <typename State>
State& StateOf(SoundConvContext* c) {
  return *reinterpret_cast<State*>(c->decoderState);
}

// Decode steps in a row that give nothing before the data counts as ended,
// so a decoder that stalls without reporting its end cannot hang a caller.
constexpr int kMaxEmptySteps = 64;
constexpr int kStepEnd = -1;

int g_platformStarted;

// Stream access through the context's set.
int64_t Tell(SoundConvContext* c) { return c->streamFunctions.Tell(c->stream); }
int Seek(SoundConvContext* c, int64_t offset, int origin) { return c->streamFunctions.Seek(c->stream, offset, origin); }
size_t ReadBytes(SoundConvContext* c, void* buffer, size_t bytes) {
  return bytes ? c->streamFunctions.Read(buffer, 1, bytes, c->stream) : 0;
}
bool AtEnd(SoundConvContext* c) { return c->streamFunctions.Eof(c->stream) != 0; }

uint32_t ReadU32(const unsigned char* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// ---- WAVE ----

// A size past 64-bit offsets ends the walk rather than seeking backwards.
bool SkipChunk(SoundConvContext* c, uint64_t size) {
  const int64_t step = size > INT64_MAX ? -1 : Size_Add(static_cast<int64_t>(size), static_cast<int64_t>(size & 1));
  return step >= 0 && Seek(c, step, 1) == 0;
}

// Leaves the stream at the data of the chunk named `id`, with its size.
bool FindChunk(SoundConvContext* c, const char* id, uint32_t* sizeOut) {
  for (;;) {
    unsigned char header[8];
    if (ReadBytes(c, header, 8) != 8) return false;
    const uint32_t size = ReadU32(header + 4);
    if (std::memcmp(header, id, 4) == 0) {
      *sizeOut = size;
      return true;
    }
    if (AtEnd(c) || !SkipChunk(c, size)) return false;
  }
}

// The first loop of a `smpl` chunk, kept only when it lies inside the data.
void ReadSampleLoop(SoundConvContext* c, uint32_t size, WaveState& w) {
  if (size < 60) return;
  unsigned char loop[60];
  if (ReadBytes(c, loop, sizeof loop) != sizeof loop) return;
  const int64_t start = ReadU32(loop + 44), end = ReadU32(loop + 48);
  const int64_t frames = c->dataSize / c->format.blockAlign;
  if (start < end && end <= frames) {
    w.loopStart = start;
    w.loopEnd = end;
  }
}

// Looks behind the data first, then in front of it.
void FindSampleLoop(SoundConvContext* c, int64_t chunkListPos, uint64_t storedDataSize, WaveState& w) {
  auto look = [&](bool beforeData) {
    for (;;) {
      if (AtEnd(c) || (beforeData && Tell(c) >= c->dataPos)) return false;
      unsigned char header[8];
      if (ReadBytes(c, header, 8) != 8) return false;
      const uint32_t size = ReadU32(header + 4);
      if (std::memcmp(header, "smpl", 4) == 0) {
        ReadSampleLoop(c, size, w);
        return true;
      }
      if (AtEnd(c)) return false;
      const bool data = std::memcmp(header, "data", 4) == 0;
      if (!SkipChunk(c, data ? storedDataSize : size)) return false;
    }
  };
  if (SkipChunk(c, storedDataSize) && look(false)) return;
  if (Seek(c, chunkListPos, 0) == 0) look(true);
}

int SetupWave(SoundConvContext* c) {
  WaveState& w = StateOf<WaveState>(c);
  std::memset(&w, 0, sizeof w);
  w.loopStart = w.loopEnd = -1;
  unsigned char head[12];
  if (ReadBytes(c, head, 12) != 12) return -1;
  const bool rf64 = std::memcmp(head, "RF64", 4) == 0;
  if (!rf64 && std::memcmp(head, "RIFF", 4) != 0) return -1;
  if (std::memcmp(head + 8, "WAVE", 4) != 0) return -1;
  const int64_t chunkListPos = Tell(c);

  uint64_t rf64DataSize = 0;
  uint32_t size = 0;
  if (rf64) {
    unsigned char ds64[28];
    if (!FindChunk(c, "ds64", &size) || size < 28 || ReadBytes(c, ds64, 28) != 28) return -1;
    rf64DataSize = ReadU32(ds64 + 8) | static_cast<uint64_t>(ReadU32(ds64 + 12)) << 32;
  }
  if (!FindChunk(c, "fmt ", &size) || size < 14) return -1;
  c->formatChunkPos = Tell(c);
  c->formatChunkSize = size;
  unsigned char fmt[18] = {};
  const uint32_t kept = std::min<uint32_t>(size, 18);
  if (ReadBytes(c, fmt, kept) != kept) return -1;
  if (size > kept && Seek(c, size - kept, 1) != 0) return -1;
  std::memcpy(&w.sourceFormat, fmt, sizeof w.sourceFormat);
  const SoundWaveFormat& s = w.sourceFormat;

  // Headers that would divide by zero or never advance are refused.
  if (s.channels == 0 || s.channels > 8 || s.blockAlign == 0 || s.avgBytesPerSec < s.blockAlign) return -1;
  std::memset(&c->format, 0, sizeof c->format);
  if (s.formatTag == 1) {
    c->format = s;
    if (size == 16) {
      c->format.bitsPerSample = static_cast<uint16_t>(8 * (s.blockAlign / s.channels));
      c->format.extraSize = 0;
    } else if (size < 18) {
      c->format.extraSize = 0;
    }
  } else if (s.formatTag == 3) {
    // Its output rate comes from the sample rate, its block from the byte
    // rate: a header where they disagree describes no file.
    if (s.bitsPerSample != 32 || s.blockAlign != s.channels * 4 ||
        s.avgBytesPerSec != static_cast<uint64_t>(s.blockAlign) * s.samplesPerSec)
      return -1;
    c->format.formatTag = 1;
    c->format.channels = s.channels;
    c->format.samplesPerSec = s.samplesPerSec;
    c->format.bitsPerSample = 16;
    c->format.blockAlign = static_cast<uint16_t>(s.channels * 2);
    c->format.avgBytesPerSec = c->format.blockAlign * s.samplesPerSec;
  } else {
    return -1;
  }
  if (c->format.avgBytesPerSec == 0) return -1;
  if (!FindChunk(c, "data", &size)) return -1;
  c->dataPos = Tell(c);
  if (Seek(c, 0, 2) != 0) return -1;
  const int64_t present = std::max<int64_t>(Tell(c) - c->dataPos, 0);
  if (Seek(c, c->dataPos, 0) != 0) return -1;
  // A float file's output is half its data; the decoder counts source bytes.
  // The data is what the file holds, whatever the chunk claims.
  const uint64_t stored = rf64 ? rf64DataSize : size;
  const int64_t held = static_cast<int64_t>(std::min<uint64_t>(stored, static_cast<uint64_t>(present)));
  c->dataSize = held / s.blockAlign * s.blockAlign;
  // One second, but no more than the data: a header is not the data.
  const int64_t dataFrames = std::max<int64_t>((c->dataSize + s.blockAlign - 1) / s.blockAlign, 1);
  if (s.formatTag == 1) {
    c->bufferSize = std::min<int64_t>(c->format.avgBytesPerSec, dataFrames * s.blockAlign);
  } else {
    const int64_t frames = std::min<int64_t>(s.samplesPerSec, dataFrames);
    w.floatBufferSize = frames * s.blockAlign;
    c->bufferSize = frames * c->format.blockAlign;
    w.floatBuffer = static_cast<float*>(Memory_Alloc(static_cast<size_t>(w.floatBufferSize), __FILE__, __LINE__));
    if (!w.floatBuffer) return -1;
  }
  FindSampleLoop(c, chunkListPos, stored, w);
  if (Seek(c, c->dataPos, 0) != 0) {
    Memory_Free(w.floatBuffer);
    w.floatBuffer = nullptr;
    return -1;
  }
  c->kind = SoundConvKind_Wave;
  return 0;
}

int RunWave(SoundConvContext* c) {
  WaveState& w = StateOf<WaveState>(c);
  const int64_t offset = Tell(c) - c->dataPos;
  if (offset < 0 || offset >= c->dataSize) return kStepEnd;
  if (w.sourceFormat.formatTag == 1) {
    const int64_t n = std::min(c->dataSize - offset, c->bufferSize);
    const size_t got = ReadBytes(c, c->buffer, static_cast<size_t>(n));
    if (got == 0) return kStepEnd;
    c->bufferValid = static_cast<int64_t>(got);
    return 0;
  }
  // Whole frames, no more than the output buffer takes.
  const int64_t room = c->bufferSize / c->format.blockAlign * w.sourceFormat.blockAlign;
  const int64_t n = std::min({c->dataSize - offset, w.floatBufferSize, room});
  const size_t got = ReadBytes(c, w.floatBuffer, static_cast<size_t>(n));
  const size_t values = got / w.sourceFormat.blockAlign * w.sourceFormat.channels;
  if (values == 0) return kStepEnd;
  auto* out = reinterpret_cast<int16_t*>(c->buffer);
  for (size_t i = 0; i < values; ++i) {
    const float x = w.floatBuffer[i] * 32768.0f;
    // Clamped before the conversion: NaN becomes 0, infinities the limits.
    out[i] = static_cast<int16_t>(!(x == x) ? 0 : x >= 32767.0f ? 32767 : x <= -32768.0f ? -32768 : static_cast<int>(x));
  }
  c->bufferValid = static_cast<int64_t>(values * 2);
  return 0;
}

int64_t DestSizeWave(SoundConvContext* c) {
  const WaveState& w = StateOf<WaveState>(c);
  if (w.sourceFormat.formatTag == 1) return c->dataSize;
  if (w.sourceFormat.formatTag == 3) return c->dataSize / (w.sourceFormat.bitsPerSample / c->format.bitsPerSample);
  return -1;
}

int SeekWave(SoundConvContext* c, int64_t sample) {
  const WaveState& w = StateOf<WaveState>(c);
  Seek(c, c->dataPos + sample * w.sourceFormat.blockAlign, 0);
  c->outputPos = sample * c->format.blockAlign;
  c->bufferValid = c->bufferPos = 0;
  return 0;
}

void CloseWave(SoundConvContext* c) {
  WaveState& w = StateOf<WaveState>(c);
  Memory_Free(w.floatBuffer);
  w.floatBuffer = nullptr;
}

// ---- Ogg: the stream set as library callbacks ----

SoundConvContext* Source(void* source) { return static_cast<SoundConvContext*>(source); }

size_t OggRead(void* buffer, size_t size, size_t count, void* source) {
  if (!source) return 0;
  return Source(source)->streamFunctions.Read(buffer, size, count, Source(source)->stream);
}
int OggSeek(void* source, ogg_int64_t offset, int origin) {
  if (!source) return -1;
  return Seek(Source(source), offset, origin) == 0 ? 0 : -1;
}
int OggClose(void*) { return 0; }
long VorbisTell(void* source) { return source ? static_cast<long>(Tell(Source(source))) : -1; }
int OpusRead(void* source, unsigned char* buffer, int bytes) {
  if (!source || bytes <= 0) return source ? 0 : -1;
  return static_cast<int>(ReadBytes(Source(source), buffer, static_cast<size_t>(bytes)));
}
opus_int64 OpusTell(void* source) { return source ? Tell(Source(source)) : -1; }

// vorbisfile 1.3.7's sample seek can hand libogg a page whose header it
// read before a re-seek and whose body length belongs to another page (a
// first-page case after a bisection over pages of another serial number).
// libogg then holds fewer body bytes than its lacing values claim, hands out
// packets past them and faults on the next page. The bytes still to return
// must be exactly what the lacing values name; once they are not, the
// stream is refused.
bool StreamStateSound(const ogg_stream_state& os) {
  if (os.body_returned < 0 || os.body_returned > os.body_fill || os.lacing_returned < 0 ||
      os.lacing_returned > os.lacing_fill) {
    return false;
  }
  int64_t laced = 0;
  for (long i = os.lacing_returned; i < os.lacing_fill; ++i) laced += os.lacing_vals[i] & 0xFF;
  return laced == os.body_fill - os.body_returned;
}

bool VorbisSound(VorbisState& v) {
  if (!v.broken && !StreamStateSound(v.vorbisFile.os)) v.broken = 1;
  return !v.broken;
}

// A later comment of the same name overrides an earlier one.
void ReadLoopTags(SoundConvContext* c, VorbisState& v) {
  const vorbis_comment* comment = ov_comment(&v.vorbisFile, -1);
  int64_t start = -1, length = -1;
  for (int i = 0; comment && i < comment->comments; ++i) {
    const char* text = comment->user_comments[i];
    const int size = comment->comment_lengths[i];
    if (!text) continue;
    if (size >= 10 && CharCode_StrNCompare(CharCode_Ascii, text, "LOOPSTART=", 10) == 0) {
      start = CharCode_StrToInt64(CharCode_Ascii, text + 10);
    } else if (size >= 11 && CharCode_StrNCompare(CharCode_Ascii, text, "LOOPLENGTH=", 11) == 0) {
      length = CharCode_StrToInt64(CharCode_Ascii, text + 11);
    }
  }
  v.loopStart = v.loopEnd = -1;
  if (start >= 0) {
    v.loopStart = start;
    v.loopEnd = length > 0 ? Size_Add(start, length) : ov_pcm_total(&v.vorbisFile, -1);
  } else if (length > 0) {
    v.loopStart = 0;
    v.loopEnd = length;
  }
}

int SetupVorbis(SoundConvContext* c) {
  VorbisState& v = StateOf<VorbisState>(c);
  std::memset(&v, 0, sizeof v);
  const ov_callbacks callbacks = {OggRead, OggSeek, OggClose, VorbisTell};
  // One vorbisfile serves both generations; the older one opened in two steps.
  if (c->useOldVorbisfile) {
    if (ov_test_callbacks(c, &v.vorbisFile, nullptr, 0, callbacks) != 0) return -1;
    if (ov_test_open(&v.vorbisFile) != 0) {
      ov_clear(&v.vorbisFile);
      return -1;
    }
  } else if (ov_open_callbacks(c, &v.vorbisFile, nullptr, 0, callbacks) != 0) {
    return -1;
  }
  v.opened = 1;
  const vorbis_info* info = ov_info(&v.vorbisFile, -1);
  const int bytes = c->vorbisBytesPerSample == 1 ? 1 : 2;
  if (!VorbisSound(v) || !info || info->channels <= 0 || info->channels > 255 || info->rate <= 0) {
    ov_clear(&v.vorbisFile);
    v.opened = 0;
    return -1;
  }
  ReadLoopTags(c, v);
  c->format = {};
  c->format.formatTag = 1;
  c->format.channels = static_cast<uint16_t>(info->channels);
  c->format.samplesPerSec = static_cast<uint32_t>(info->rate);
  c->format.bitsPerSample = static_cast<uint16_t>(8 * bytes);
  c->format.blockAlign = static_cast<uint16_t>(info->channels * bytes);
  c->format.avgBytesPerSec = c->format.blockAlign * c->format.samplesPerSec;
  v.bytesPerSample = bytes;
  c->bufferSize = 4096;
  c->dataSize = Size_Mul(ov_pcm_total(&v.vorbisFile, -1), c->format.blockAlign);
  c->kind = SoundConvKind_Vorbis;
  return 0;
}

int RunVorbis(SoundConvContext* c) {
  VorbisState& v = StateOf<VorbisState>(c);
  int bitstream = 0;
  if (!VorbisSound(v)) return kStepEnd;
  const long n = ov_read(&v.vorbisFile, reinterpret_cast<char*>(c->buffer), static_cast<int>(c->bufferSize), 0,
                         v.bytesPerSample, v.bytesPerSample == 1 ? 0 : 1, &bitstream);
  // A hole in the data is read past; any other error ends it.
  if (n == OV_HOLE) {
    c->bufferValid = 0;
    return 0;
  }
  if (n <= 0) return kStepEnd;
  c->bufferValid = n;
  return 0;
}

// Whether the file is one logical stream whose pages follow each other
// with nothing between them, numbered in order, their granule positions
// never falling and only the last one ending the stream. The stream is left
// where it was.
bool PagesInOrder(SoundConvContext* c) {
  const int64_t at = Tell(c);
  if (Seek(c, 0, 2) != 0) return false;
  const int64_t size = Tell(c);
  bool inOrder = Seek(c, 0, 0) == 0;
  uint32_t serial = 0, sequence = 0;
  int64_t granule = -1;
  bool ended = false;
  for (int64_t pos = 0; inOrder && pos < size;) {
    unsigned char head[27], lacing[255];
    if (ended || ReadBytes(c, head, 27) != 27 || std::memcmp(head, "OggS", 4) != 0 || head[4] != 0 ||
        ReadBytes(c, lacing, head[26]) != head[26]) {
      inOrder = false;
      break;
    }
    const bool first = pos == 0;
    const uint32_t pageSerial = ReadU32(head + 14), pageSequence = ReadU32(head + 18);
    const uint64_t granuleBits = ReadU32(head + 6) | static_cast<uint64_t>(ReadU32(head + 10)) << 32;
    const auto pageGranule = static_cast<int64_t>(granuleBits);
    const bool begins = (head[5] & 2) != 0;
    inOrder = first ? begins : !begins && pageSerial == serial && pageSequence == sequence + 1;
    if (pageGranule != -1) {
      inOrder = inOrder && pageGranule >= granule;
      granule = pageGranule;
    }
    serial = pageSerial;
    sequence = pageSequence;
    ended = (head[5] & 4) != 0;
    int64_t body = 0;
    for (int i = 0; i < head[26]; ++i) body += lacing[i];
    pos += 27 + head[26] + body;
    inOrder = inOrder && pos <= size && Seek(c, pos, 0) == 0;
  }
  Seek(c, at, 0);
  return inOrder;
}

// vorbisfile 1.3.7's page seek hands libogg the last page its bisection
// found even after a later read has moved the sync buffer (a target before a
// link's first granule position), so libogg copies freed memory inside the
// seek; over a chain, or pages out of order (repeated, missing, of another
// stream, junk between them), it lands elsewhere than asked or copies a
// negative length. The start is reached by opening the decoder again on the
// same bytes, and in such a file any other sample by decoding forward from
// there: neither goes through that seek. A single stream of pages in order
// is sought by the library.
void SeekVorbis(SoundConvContext* c, int64_t sample) {
  VorbisState& v = StateOf<VorbisState>(c);
  // A broken stream stays ended; the seek's result is 0 as for every Vorbis seek.
  if (!VorbisSound(v)) return;
  if (sample > 0 && ov_streams(&v.vorbisFile) == 1) {
    if (v.pages == kPagesUnchecked) v.pages = PagesInOrder(c) ? kPagesInOrder : kPagesIrregular;
    if (v.pages == kPagesInOrder) {
      ov_pcm_seek(&v.vorbisFile, sample);
      VorbisSound(v);
      return;
    }
  }
  const int32_t pages = v.pages;
  ov_clear(&v.vorbisFile);
  v.opened = 0;
  if (Seek(c, 0, 0) != 0 || SetupVorbis(c) != 0) {
    v.broken = 1;
    return;
  }
  v.pages = pages;
  for (int64_t left = sample; left > 0 && VorbisSound(v);) {
    float** pcm;
    int bitstream;
    const long n = ov_read_float(&v.vorbisFile, &pcm, static_cast<int>(std::min<int64_t>(left, 4096)), &bitstream);
    if (n == OV_HOLE) continue;
    if (n <= 0) break;
    left -= n;
  }
}

int SetupOpus(SoundConvContext* c) {
  OpusState& o = StateOf<OpusState>(c);
  std::memset(&o, 0, sizeof o);
  const OpusFileCallbacks callbacks = {OpusRead, OggSeek, OpusTell, OggClose};
  o.opusFile = op_open_callbacks(c, &callbacks, nullptr, 0, nullptr);
  if (!o.opusFile) return -1;
  o.opened = 1;
  const OpusHead* head = op_head(o.opusFile, -1);
  if (!head || head->channel_count <= 0) {
    op_free(o.opusFile);
    o = {};
    return -1;
  }
  c->format = {};
  c->format.formatTag = 1;
  c->format.channels = static_cast<uint16_t>(head->channel_count);
  c->format.samplesPerSec = 48000;
  c->format.bitsPerSample = 16;
  c->format.blockAlign = static_cast<uint16_t>(head->channel_count * 2);
  c->format.avgBytesPerSec = c->format.blockAlign * 48000u;
  o.blockAlign = c->format.blockAlign;
  c->bufferSize = 4096;
  c->dataSize = Size_Mul(op_pcm_total(o.opusFile, -1), o.blockAlign);
  c->kind = SoundConvKind_Opus;
  return 0;
}

int RunOpus(SoundConvContext* c) {
  OpusState& o = StateOf<OpusState>(c);
  const int n = op_read(o.opusFile, reinterpret_cast<opus_int16*>(c->buffer), static_cast<int>(c->bufferSize / o.blockAlign),
                        nullptr);
  if (n <= 0) return kStepEnd;
  c->bufferValid = static_cast<int64_t>(n) * o.blockAlign;
  return 0;
}

// ---- dispatch by kind ----

int DecodeStep(SoundConvContext* c) {
  switch (c->kind) {
    case SoundConvKind_Wave: return RunWave(c);
    case SoundConvKind_Vorbis: return RunVorbis(c);
    case SoundConvKind_Opus: return RunOpus(c);
    default: return SoundConvWin_Run(c) == 0 ? 0 : kStepEnd;
  }
}

void CloseDecoder(SoundConvContext* c) {
  switch (c->kind) {
    case SoundConvKind_Wave: CloseWave(c); break;
    case SoundConvKind_Vorbis: {
      VorbisState& v = StateOf<VorbisState>(c);
      if (v.opened) ov_clear(&v.vorbisFile);
      v.opened = 0;
      break;
    }
    case SoundConvKind_Opus: {
      OpusState& o = StateOf<OpusState>(c);
      if (o.opened) op_free(o.opusFile);
      o.opened = 0;
      o.opusFile = nullptr;
      break;
    }
    default: SoundConvWin_Terminate(c); break;
  }
}

}  // namespace

int SoundConv_Setup(SoundConvContext* c, const StreamFunctionSet* functions, FileStreamId stream, int disableFlags,
                    int vorbisBytesPerSample, int useOldVorbisfile) {
  if (!c || !functions) return -1;
  c->vorbisBytesPerSample = vorbisBytesPerSample;
  c->useOldVorbisfile = useOldVorbisfile;
  c->streamFunctions = *functions;
  c->stream = stream;
  c->loopStartPos = 0;
  using Setup = int (*)(SoundConvContext*);
  const Setup setups[] = {SetupWave, SetupVorbis, SetupOpus};
  bool accepted = false;
  Seek(c, 0, 0);
  for (int i = 0; i < 3 && !accepted; ++i) {
    if (disableFlags & (1 << i)) continue;
    accepted = setups[i](c) == 0;
    if (!accepted) Seek(c, 0, 0);
  }
  if (!accepted && SoundConvWin_Setup(c, functions, stream, disableFlags) != 0) return -1;
  c->initialized = 0;
  c->endOfData = 0;
  c->buffer = static_cast<unsigned char*>(Memory_Alloc(static_cast<size_t>(c->bufferSize), __FILE__, __LINE__));
  if (!c->buffer) {
    CloseDecoder(c);
    return -1;
  }
  c->bufferValid = c->bufferPos = c->outputPos = 0;
  c->initialized = 1;
  return 0;
}

uint32_t SoundConv_Run(SoundConvContext* c, void* destination, uint32_t bytes) {
  if (!c || !c->initialized || c->endOfData || bytes == 0) return 0;
  auto* out = static_cast<unsigned char*>(destination);
  uint32_t written = 0;
  int emptySteps = 0;
  while (bytes > 0) {
    if (c->bufferValid == 0) {
      c->bufferPos = 0;
      if (DecodeStep(c) == kStepEnd || (c->bufferValid == 0 && ++emptySteps >= kMaxEmptySteps)) {
        c->bufferValid = 0;
        c->endOfData = 1;
        return written;
      }
      if (c->bufferValid == 0) continue;
      emptySteps = 0;
    }
    const uint32_t m = static_cast<uint32_t>(std::min<int64_t>(bytes, c->bufferValid));
    std::memcpy(out + written, c->buffer + c->bufferPos, m);
    c->bufferValid -= m;
    c->bufferPos += m;
    c->outputPos += m;
    written += m;
    bytes -= m;
  }
  return written;
}

int SoundConv_ConvertAll(SoundConvContext* c, SoundWaveFormat* formatOut, void** pcmOut, uint32_t* sizeOut) {
  if (!c || !c->initialized) return -1;
  const int64_t total = SoundConv_GetDestSize(c);
  if (total < 0 || total > 0x7FFF0000) return -1;
  uint32_t size = static_cast<uint32_t>(total);
  void* pcm = Memory_Alloc(size ? size : 1, __FILE__, __LINE__);
  if (!pcm) return -1;
  SoundConv_SetSampleTime(c, 0);
  if (c->kind == SoundConvKind_Wave && StateOf<WaveState>(c).sourceFormat.formatTag == 1 && c->bufferValid == 0) {
    // What the stream really holds: a data chunk may claim more.
    size = static_cast<uint32_t>(ReadBytes(c, pcm, size));
    c->outputPos += size;
  } else {
    size = SoundConv_Run(c, pcm, size);
  }
  if (formatOut) *formatOut = c->format;
  *pcmOut = pcm;
  *sizeOut = size;
  return 0;
}

int SoundConv_SetSampleTime(SoundConvContext* c, int64_t sample) {
  if (!c || !c->initialized) return -1;
  const int64_t target = sample * c->format.blockAlign;
  const int64_t distance = target - c->outputPos;
  if (distance > -16 && distance < 16) return 0;
  int result = 0;
  switch (c->kind) {
    case SoundConvKind_Wave: result = SeekWave(c, sample); break;
    case SoundConvKind_Vorbis: SeekVorbis(c, sample); break;
    case SoundConvKind_Opus: op_pcm_seek(StateOf<OpusState>(c).opusFile, sample); break;
    // The platform decoders keep their own buffer and output position.
    default: result = SoundConvWin_SetSampleTime(c, sample); break;
  }
  if (c->kind == SoundConvKind_Vorbis || c->kind == SoundConvKind_Opus) {
    c->bufferValid = c->bufferPos = 0;
    c->outputPos = target;
  }
  c->endOfData = 0;
  return result;
}

int SoundConv_SetLoopStartPos(SoundConvContext* c, int64_t sample) {
  c->loopStartPos = sample * c->format.blockAlign;
  return 0;
}

int SoundConv_GetLoopAreaInfo(SoundConvContext* c, int64_t* loopStart, int64_t* loopEnd) {
  if (loopStart) *loopStart = -1;
  if (loopEnd) *loopEnd = -1;
  if (!c || !c->initialized) return -1;
  int64_t start = -1, end = -1;
  if (c->kind == SoundConvKind_Wave) {
    start = StateOf<WaveState>(c).loopStart;
    end = StateOf<WaveState>(c).loopEnd;
  } else if (c->kind == SoundConvKind_Vorbis) {
    start = StateOf<VorbisState>(c).loopStart;
    end = StateOf<VorbisState>(c).loopEnd;
  }
  // A start at or beyond the end (a tag past the total) is no loop.
  if (start < 0 || end < 0 || start >= end) return -1;
  if (loopStart) *loopStart = start;
  if (loopEnd) *loopEnd = end;
  return 0;
}

int64_t SoundConv_GetDestSize(SoundConvContext* c) {
  switch (c->kind) {
    case SoundConvKind_Wave: return DestSizeWave(c);
    case SoundConvKind_Vorbis: return c->dataSize;
    case SoundConvKind_Opus: return c->dataSize;
    default: return SoundConvWin_GetDestSize(c);
  }
}

int SoundConv_GetFormat(SoundConvContext* c, SoundWaveFormat* formatOut) {
  *formatOut = c->format;
  return 0;
}

int SoundConv_IsEnd(SoundConvContext* c) { return c->endOfData; }

int SoundConv_Terminate(SoundConvContext* c) {
  if (!c || !c->initialized) return -1;
  Memory_Free(c->buffer);
  c->buffer = nullptr;
  CloseDecoder(c);
  c->initialized = 0;
  return 0;
}

int SoundConv_InitializePlatform() {
  if (g_platformStarted) return -1;
  if (SoundConvWin_InitializePlatform() < 0) return -1;
  g_platformStarted = 1;
  return 0;
}

int SoundConv_TerminatePlatform() {
  if (!g_platformStarted) return -1;
  SoundConvWin_TerminatePlatform();
  g_platformStarted = 0;
  return 0;
}
