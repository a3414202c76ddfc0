#pragma once
// Sizes, counts and offsets computed from what a file says. Every step is
// checked before it multiplies or adds: a negative operand or a result past
// 64 bits gives -1, and -1 carries through the later steps, so one check of
// the end result against the bytes present covers the whole computation.
#include <cstdint>

inline int64_t Size_Mul(int64_t a, int64_t b) {
  int64_t product;
  return a < 0 || b < 0 || __builtin_mul_overflow(a, b, &product) ? -1 : product;
}
template <typename... More>
int64_t Size_Mul(int64_t a, int64_t b, int64_t c, More... more) {
  return Size_Mul(Size_Mul(a, b), c, more...);
}

inline int64_t Size_Add(int64_t a, int64_t b) {
  int64_t sum;
  return a < 0 || b < 0 || __builtin_add_overflow(a, b, &sum) ? -1 : sum;
}

// True when `size` is a size at all and no more than `limit` (the bytes
// present, or the most a buffer may take).
inline bool Size_Fits(int64_t size, int64_t limit) { return size >= 0 && size <= limit; }
