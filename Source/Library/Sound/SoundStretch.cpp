/*
 * Changes the length of PCM blocks without changing their pitch, resamples float blocks, and
 * converts integer samples to floats and back. SoundStretch_Run picks a sample kind from the
 * source's format and runs a separate ChannelStretch over each interleaved channel. A cycle there
 * finds the local pitch period by correlation, inserts or removes one such period under a
 * cross-fade, then copies enough plain source to hold the overall length ratio. SoundResample_Run
 * works apart from that, summing weighted taps around a position kept as an exact fraction.
 */
#include "Sound/SoundStretch.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The arithmetic of one sample kind: the correlation term, the cross-fade
// and the silence value, as the stretcher uses them.
struct FloatSamples {
  using Sample = float;
  using Sum = float;
  static constexpr float kSilence = 0.0f;
  static float Product(float a, float b) { return a * b; }
  static float Mix(float x, float y, int64_t i, int64_t length) {
    return (static_cast<float>(length - i) * x + static_cast<float>(i) * y) / static_cast<float>(length);
  }
};

struct Int16Samples {
  using Sample = int16_t;
  using Sum = int32_t;
  static constexpr int16_t kSilence = 0;
  // Dividing each term by 32768 keeps the 32-bit sum in range: a term is at most 32768 in size, so
  // a window of 441 frames stays below 14.5 million.
  static int32_t Product(int16_t a, int16_t b) { return a * b / 32768; }
  static int16_t Mix(int16_t x, int16_t y, int64_t i, int64_t length) {
    return static_cast<int16_t>(((length - i) * x + i * y) / length);
  }
};

struct UInt8Samples {
  using Sample = uint8_t;
  using Sum = int32_t;
  static constexpr uint8_t kSilence = 128;
  static int32_t Product(uint8_t a, uint8_t b) { return (a - 128) * (b - 128) / 128; }
  static uint8_t Mix(uint8_t x, uint8_t y, int64_t i, int64_t length) {
    return static_cast<uint8_t>(((length - i) * x + i * y) / length);
  }
};

// One channel of the stretch: frames `stride` samples apart.
template <typename Kind>
class ChannelStretch {
 public:
  using Sample = typename Kind::Sample;

  // The lags searched run from 5 to 20 ms and are compared over 10 ms: at 44100 Hz that is 220 to
  // 882 over 441 frames. ratio_ is source length over destination length with 512 as one, so 1000
  // frames into 500 give 1024.
  ChannelStretch(const Sample* source, int64_t sourceFrames, Sample* destination, int64_t destinationFrames, int stride,
                 int rate)
      : source_(source),
        destination_(destination),
        ns_(sourceFrames),
        nd_(destinationFrames),
        stride_(stride),
        // Below 200 Hz the shortest period would be 0 and nothing would advance.
        pMin_(std::max<int64_t>(1, static_cast<int64_t>(rate * 0.005))),
        pMax_(std::max<int64_t>(pMin_, static_cast<int64_t>(rate * 0.02))),
        window_(std::max<int64_t>(1, static_cast<int64_t>(rate * 0.01))),
        ratio_(static_cast<int32_t>(std::min(
            static_cast<double>(sourceFrames) / static_cast<double>(destinationFrames) * 512.0, 2147483647.0))) {}

  void Run() {
    for (int64_t f = 0; f < nd_; ++f) destination_[f * stride_] = Kind::kSilence;
    // A source under 1/512 longer has no overlap to remove: its start is kept.
    if (ns_ > nd_ && ratio_ <= 512) {
      // Returning here also keeps the shortening cycle from dividing by ratio_ - 512 when that is
      // zero.
      for (int64_t f = 0; f < nd_; ++f) destination_[f * stride_] = source_[f * stride_];
      return;
    }
    // Both loops run the same Cycle. The first leaves off within two longest periods of either
    // end, and the second finishes the tail, where Read and Write absorb any overshoot.
    if (2 * pMax_ < ns_) {
      while (d_ + 2 * pMax_ < nd_) {
        Cycle();
        if (s_ + 2 * pMax_ >= ns_) break;
      }
    }
    while (d_ < nd_ && s_ < ns_) Cycle();
  }

 private:
  Sample Read(int64_t f) const { return f < ns_ ? source_[f * stride_] : Kind::kSilence; }
  void Write(int64_t f, Sample v) {
    if (f < nd_) destination_[f * stride_] = v;
  }

  // The first lag with the largest positive correlation, else the shortest.
  int64_t Period() const {
    typename Kind::Sum best = 0;
    int64_t period = pMin_;
    const bool inside = s_ + pMax_ + window_ <= ns_;
    for (int64_t lag = pMin_; lag <= pMax_; ++lag) {
      typename Kind::Sum sum = 0;
      if (inside) {
        const Sample* a = source_ + s_ * stride_;
        const Sample* b = source_ + (s_ + lag) * stride_;
        for (int64_t k = 0; k < window_; ++k) sum += Kind::Product(a[k * stride_], b[k * stride_]);
      } else {
        // Beyond the end the search reads zeros.
        for (int64_t k = 0; k < window_; ++k) {
          const int64_t x = s_ + k, y = s_ + lag + k;
          sum += Kind::Product(x < ns_ ? source_[x * stride_] : Sample{}, y < ns_ ? source_[y * stride_] : Sample{});
        }
      }
      // Strictly greater: ties keep the shorter lag, and silence, whose sums are zero, keeps
      // pMin_.
      if (sum > best) {
        best = sum;
        period = lag;
      }
    }
    return period;
  }

  void Copy(int64_t to, int64_t from, int64_t count) {
    for (int64_t k = 0; k < count; ++k) Write(to + k, Read(from + k));
  }

  // Moves s_ and d_ on by amounts whose quotient approximates the length ratio. Without room for a
  // plain copy, copy_ keeps its value from an earlier cycle and the advance still uses it.
  void Cycle() {
    const int64_t length = Period();
    if (ns_ < nd_) {
      // Lengthening: the first period is written as it is, then the second fades back into the
      // first, so the source can go on from s_ + length as if that period had just been played.
      for (int64_t i = 0; i < length; ++i) {
        Write(d_ + i, Read(s_ + i));
        Write(d_ + length + i, Kind::Mix(Read(s_ + length + i), Read(s_ + i), i, length));
      }
      if (d_ + 2 * length < nd_ && s_ + length < ns_) {
        // Solves copy / (length + copy) = ratio / 512 for copy, rounded. With ratio_ 384 and
        // length 200 it gives 600: the source moves 600 frames while the output moves 800.
        copy_ = (int64_t{ratio_} * length * 512 / (512 - ratio_) + 256) / 512;
        if (s_ + copy_ > ns_) copy_ = ns_ - s_;
        int64_t count = copy_ - length;
        if (d_ + 2 * length + count > nd_) {
          count = nd_ - 2 * length - d_;
          copy_ = count + length;
        }
        Copy(d_ + 2 * length, s_ + length, count);
      }
      s_ += copy_;
      d_ += length + copy_;
    } else {
      // Shortening: two periods merge into one as the first fades into the second, and the copy
      // resumes after both.
      for (int64_t i = 0; i < length; ++i) Write(d_ + i, Kind::Mix(Read(s_ + i), Read(s_ + length + i), i, length));
      if (d_ + length < nd_ && s_ + 2 * length < ns_) {
        // Solves (length + copy) / copy = ratio / 512; 262144 is 512 squared. With ratio_ 768 and
        // length 200 it gives 400, so 600 source frames become 400.
        copy_ = (length * 262144 / (ratio_ - 512) + 256) / 512;
        int64_t count = copy_ - length;
        if (s_ + 2 * length + count > ns_) {
          count = ns_ - 2 * length - s_;
          copy_ = length + count;
        }
        if (d_ + length + count > nd_) {
          count = nd_ - length - d_;
          copy_ = length + count;
        }
        Copy(d_ + length, s_ + 2 * length, count);
      }
      s_ += length + copy_;
      d_ += copy_;
    }
  }

  const Sample* source_;
  Sample* destination_;
  const int64_t ns_, nd_;
  const int stride_;
  const int64_t pMin_, pMax_, window_;
  const int32_t ratio_;
  int64_t s_ = 0, d_ = 0;
  int64_t copy_ = 0;  // the most recent copy length
};

template <typename Kind>
void StretchChannels(const SoundPcmBlock& source, const SoundPcmBlock& destination) {
  for (int channel = 0; channel < source.channels; ++channel) {
    ChannelStretch<Kind>(static_cast<const typename Kind::Sample*>(source.data) + channel, source.frames,
                         static_cast<typename Kind::Sample*>(destination.data) + channel, destination.frames,
                         source.channels, source.samplesPerSec)
        .Run();
  }
}

// The tap weight at x/128 frames from the position: a sinc under a raised
// cosine over 257 frames, in the integer steps the table gives.
int32_t TapWeight(int32_t x, const int16_t* sine) {
  // A full turn is 65536 entries, so x = 128, one whole frame, lands on the half turn where a sine
  // is zero. 402 is close to pi * 16384 / 128; at x = 64 the peak entry gives 16384 * 16384 /
  // 25728 = 10433, near 2/pi of 16384.
  const int32_t sinc = x == 0 ? 16384 : sine[(x * 256) & 0xFFFF] * 16384 / (x * 402);
  const int32_t cosine = sine[(static_cast<int64_t>(x) * 65536 / 32896 + 16384) & 0xFFFF];
  const int32_t window = cosine * 8192 / 16384 + 8192;
  return window * sinc / 16384;
}

float Clamp(float v, float low, float high) {
  // A NaN becomes the low end instead of reaching the conversion.
  if (!(v >= low)) return low;
  return v > high ? high : v;
}

}  // namespace

void SoundStretch_Run(const SoundPcmBlock& source, const SoundPcmBlock& destination) {
  if (source.channels < 1 || source.channels > 2 || source.frames < 1 || destination.frames < 1) return;
  if (source.formatTag == 3) {
    StretchChannels<FloatSamples>(source, destination);
  } else if (source.formatTag == 1 && source.bitsPerSample == 16) {
    StretchChannels<Int16Samples>(source, destination);
  } else if (source.formatTag == 1 && source.bitsPerSample == 8) {
    StretchChannels<UInt8Samples>(source, destination);
  }
}

void SoundResample_Run(const SoundPcmBlock& source, const SoundPcmBlock& destination, const int16_t* sineTable) {
  const int64_t ns = source.frames, nd = destination.frames;
  const int channels = destination.channels;
  auto* out = static_cast<float*>(destination.data);
  if (nd < 1) return;
  std::fill(out, out + nd * channels, 0.0f);
  if (ns < 1 || (channels != 1 && channels != 2) || source.channels != channels) return;
  // weights[f][64 + (i - u)]: one row per position fraction, one column per tap.
  std::vector<int32_t> weights(128 * 129);
  for (int32_t f = 0; f < 128; ++f)
    for (int32_t offset = -64; offset <= 64; ++offset)
      weights[f * 129 + 64 + offset] = TapWeight(offset * 128 + f, sineTable);
  const auto* in = static_cast<const float*>(source.data);
  int64_t whole = 0, remainder = 0;
  for (int64_t k = 0; k < nd; ++k) {
    // The position is whole + remainder / nd, carried in integers so that it cannot drift. From 3
    // frames to 2, output frame 1 sits at 1 + 1/2 and uses weight row 64.
    const int32_t fraction = static_cast<int32_t>(remainder * 128 / nd);
    // A whole position takes 129 symmetric taps; otherwise the one 64 frames back is dropped,
    // leaving 128. whole stays below ns, so whole - u stays within the row's -64 to 64.
    const int64_t first = std::clamp<int64_t>((remainder > 0 ? whole + 1 : whole) - 64, 0, ns - 1);
    const int64_t last = std::clamp<int64_t>(whole + 64, 0, ns - 1);
    const int32_t* row = &weights[fraction * 129 + 64];
    float* frame = out + k * channels;
    for (int64_t u = first; u <= last; ++u) {
      const float weight = static_cast<float>(row[whole - u]);
      for (int c = 0; c < channels; ++c) frame[c] += weight * in[u * channels + c] * (1.0f / 16384.0f);
    }
    remainder += ns;
    while (remainder >= nd) {
      remainder -= nd;
      ++whole;
    }
  }
}

void SoundPcm_ToFloat(const SoundPcmBlock& pcm, float* out) {
  const int64_t count = pcm.frames * pcm.channels;
  if (pcm.bitsPerSample == 8) {
    const auto* in = static_cast<const uint8_t*>(pcm.data);
    // 127 is the zero level here, in step with SoundPcm_FromFloat: byte 200 becomes 73/128 and
    // comes back as 200.
    for (int64_t i = 0; i < count; ++i) out[i] = static_cast<float>(in[i] - 127) * 0.0078125f;
  } else if (pcm.bitsPerSample == 16) {
    const auto* in = static_cast<const int16_t*>(pcm.data);
    for (int64_t i = 0; i < count; ++i) out[i] = static_cast<float>(in[i]) * (1.0f / 32768.0f);
  }
}

void SoundPcm_FromFloat(const float* in, const SoundPcmBlock& pcm) {
  const int64_t count = pcm.frames * pcm.channels;
  if (pcm.bitsPerSample == 8) {
    auto* out = static_cast<uint8_t*>(pcm.data);
    for (int64_t i = 0; i < count; ++i)
      out[i] = static_cast<uint8_t>(Clamp(std::trunc(in[i] * 128.0f + 127.0f), 0, 255));
  } else if (pcm.bitsPerSample == 16) {
    auto* out = static_cast<int16_t*>(pcm.data);
    for (int64_t i = 0; i < count; ++i)
      out[i] = static_cast<int16_t>(Clamp(std::trunc(in[i] * 32768.0f), -32768.0f, 32767.0f));
  }
}
