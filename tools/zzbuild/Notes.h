#pragma once

#include <string>

// Synthesises a tune (".notes") into 22,050 Hz mono sound: a WAV file (16-bit
// PCM) when outputPath ends in ".wav", else Ogg Vorbis. The text holds
//   rate N              samples per second (22050 when absent)
//   tempo N             beats per minute
//   wave sine|square|triangle
//   volume X            0-1, the melody's amplitude
//   bed F A             optional: a steady tone of F Hz and amplitude A under all
//   loop                Ogg only: "LOOPSTART=0" and "LOOPLENGTH=<samples>" comments
//   notes N B ...       pairs of note name (A4, C#5, Bb3, r for rest) and beats
// Lines starting with '#' are comments. Throws std::runtime_error on bad input.
void ConvertNotes(const std::string& sourcePath, const std::string& outputPath);
