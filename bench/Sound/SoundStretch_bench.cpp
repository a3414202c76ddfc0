// The resampler of the pitch change (a semitone up: 46,722 frames onto
// 44,100, stereo floats) against a plain resampling loop that computes the
// same windowed sinc per tap in double precision; both as wall time per
// second of audio, timed in turns.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "Bench.h"
#include "Sound/SoundStretch.h"

namespace {

constexpr int kRate = 44100, kChannels = 2;
constexpr int64_t kSource = 46722, kDestination = 44100;

// The 128-tap windowed sinc at each destination frame, weights computed as it goes.
void PlainResample(const std::vector<float>& in, std::vector<float>& out) {
  const double pi = 3.14159265358979323846;
  for (int64_t k = 0; k < kDestination; ++k) {
    const double position = static_cast<double>(k) * kSource / kDestination;
    const int64_t whole = static_cast<int64_t>(position);
    double sum[kChannels] = {};
    for (int64_t u = whole - 64; u <= whole + 64; ++u) {
      if (u < 0 || u >= kSource) continue;
      const double d = position - static_cast<double>(u);
      const double sinc = d == 0 ? 1.0 : std::sin(pi * d) / (pi * d);
      const double weight = sinc * (1.0 + std::cos(2 * pi * d / 257.0)) * 0.5;
      for (int c = 0; c < kChannels; ++c) sum[c] += weight * in[u * kChannels + c];
    }
    for (int c = 0; c < kChannels; ++c) out[k * kChannels + c] = static_cast<float>(sum[c]);
  }
}

}  // namespace

int main() {
  std::vector<int16_t> sine(65536);
  for (int i = 0; i < 65536; ++i)
    sine[i] = static_cast<int16_t>(std::sin(2.0 * 3.14159265358979 * i / 65536.0) * 16384.0);
  std::vector<float> in(kSource * kChannels), ours(kDestination * kChannels), plain(ours.size());
  for (int64_t f = 0; f < kSource; ++f)
    for (int c = 0; c < kChannels; ++c)
      in[f * kChannels + c] = static_cast<float>(0.5 * std::sin(f * (0.0627 + c * 0.01)));
  const SoundPcmBlock source{3, kChannels, 32, kRate, kSource, in.data()};
  const SoundPcmBlock destination{3, kChannels, 32, kRate, kDestination, ours.data()};
  const auto [library, peer] = Bench_BestSecondsInTurns(
      5, [&] { SoundResample_Run(source, destination, sine.data()); }, [&] { PlainResample(in, plain); });
  const double seconds = static_cast<double>(kDestination) / kRate;
  std::printf("Resampling a semitone up, ms per second of audio: plain loop %.3f, library %.3f, ratio %.2f\n",
              peer * 1000 / seconds, library * 1000 / seconds, peer / library);
  return 0;
}
