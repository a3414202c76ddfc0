#pragma once
// Pitch and speed work on whole PCM blocks in memory: the time stretcher
// (pitch-period overlap-add), the windowed-sinc resampler and the sample
// conversions between integer PCM and floats. Pure code over plain buffers;
// the soft-sound entry points validate the sounds and call these.
#include <cstdint>

// Interleaved frames: format tag 1 (8-bit unsigned or 16-bit signed) or 3
// (32-bit float).
struct SoundPcmBlock {
  int formatTag;
  int channels;
  int bitsPerSample;
  int samplesPerSec;
  int64_t frames;
  void* data;
};

// The source's frames stretched or shrunk to fill the destination's, the
// pitch kept. Both blocks have the same format and different frame counts.
// Unsupported data (other tags or widths, more than two channels) is left
// alone; the destination is otherwise written whole.
void SoundStretch_Run(const SoundPcmBlock& source, const SoundPcmBlock& destination);

// Float blocks of one format: the destination's frames resampled from the
// source's by a 128-tap windowed sinc over the 65,536-entry sine table
// (16384 at the peak). One or two channels; more leave silence.
void SoundResample_Run(const SoundPcmBlock& source, const SoundPcmBlock& destination, const int16_t* sineTable);

// frames x channels samples of 8 or 16 bits to floats and back; other
// widths convert nothing.
void SoundPcm_ToFloat(const SoundPcmBlock& pcm, float* out);
void SoundPcm_FromFloat(const float* in, const SoundPcmBlock& pcm);
