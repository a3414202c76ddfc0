#pragma once
// Recording what the machine plays: the PulseAudio null sink's monitor is the
// default capture device here.
#include <gtest/gtest.h>

#include <windows.h>

#include <mmsystem.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "Windows/LibraryWin.h"

namespace sound_test {

// Records 16-bit stereo at 44.1 kHz from the default capture device.
class Capture {
 public:
  explicit Capture(int milliseconds) : samples_(44100 * 2 * milliseconds / 1000), milliseconds_(milliseconds) {
    WAVEFORMATEX format{WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};
    ok_ = waveInOpen(&device_, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL) == MMSYSERR_NOERROR;
    if (!ok_) return;
    header_.lpData = reinterpret_cast<LPSTR>(samples_.data());
    header_.dwBufferLength = static_cast<DWORD>(samples_.size() * 2);
    waveInPrepareHeader(device_, &header_, sizeof header_);
    waveInAddBuffer(device_, &header_, sizeof header_);
    waveInStart(device_);
  }
  // Waits until the recording really runs: the device starts late, later
  // still on a loaded machine.
  void WaitRunning() {
    for (const DWORD start = GetTickCount(); ok_ && GetTickCount() - start < 30000;) {
      MMTIME time{};
      time.wType = TIME_BYTES;
      waveInGetPosition(device_, &time, sizeof time);
      if (time.u.cb >= 176400 / 10) return;
      Sleep(5);
    }
  }
  // Frames recorded so far.
  size_t Position() {
    MMTIME time{};
    time.wType = TIME_BYTES;
    if (ok_) waveInGetPosition(device_, &time, sizeof time);
    return time.u.cb / 4;
  }
  // The recorded frames once the buffer is full.
  const std::vector<int16_t>& Wait() {
    // Bounded: a recording that stalls fails the measurement, not the run.
    const DWORD start = GetTickCount();
    const DWORD bound = static_cast<DWORD>(milliseconds_) + 15000;
    while (ok_ && !(header_.dwFlags & WHDR_DONE) && GetTickCount() - start < bound) {
      Library_PumpMessages();
      Sleep(5);
    }
    EXPECT_TRUE(header_.dwFlags & WHDR_DONE);
    return samples_;
  }
  ~Capture() {
    if (!ok_) return;
    waveInReset(device_);
    waveInUnprepareHeader(device_, &header_, sizeof header_);
    waveInClose(device_);
  }
  bool ok() const { return ok_; }

 private:
  std::vector<int16_t> samples_;
  int milliseconds_;
  HWAVEIN device_{};
  WAVEHDR header_{};
  bool ok_ = false;
};

// The magnitude of one frequency in the left channel of `count` stereo
// frames (Goertzel).
inline double LeftMagnitude(const int16_t* frames, size_t count, double hertz) {
  const double k = 2 * std::cos(2 * 3.14159265358979 * hertz / 44100);
  double s1 = 0, s2 = 0;
  for (size_t i = 0; i < count; ++i) {
    const double s0 = frames[2 * i] + k * s1 - s2;
    s2 = s1, s1 = s0;
  }
  return std::sqrt(std::max(0.0, s1 * s1 + s2 * s2 - k * s1 * s2)) / count;
}

}  // namespace sound_test
