#pragma once
// The loop-point text beside a sound file ("song_loop.txt"): a byte-order
// mark chooses UTF-16 or UTF-8, else the text is Shift-JIS;
// "LOOPSTART=n" then "LOOPEND=n" or "LOOPLENGTH=n".
#include <cstdint>

// 0 with the loop in samples, or -1 when the text holds no loop.
int SoundLoopText_Parse(const void* bytes, int64_t size, int64_t* loopStart, int64_t* loopEnd);
