#pragma once
// The library colour formats of a device's pixel formats, each built once
// from its masks or its channels.
#include <cstddef>
#include <cstdint>

#include "Image/BaseImage.h"

template <typename Format>
struct ColorFormatTableEntry {
  Format format;
  int bitDepth;
  uint32_t red, green, blue, alpha;
  int channels, channelBits, isFloat;
};

template <typename Format, size_t Count>
class ColorFormatTable {
 public:
  explicit ColorFormatTable(const ColorFormatTableEntry<Format> (&entries)[Count]) {
    for (size_t i = 0; i < Count; ++i) {
      const ColorFormatTableEntry<Format>& e = entries[i];
      formats_[i] = e.format;
      ColorFormat_Setup(&built_[i], e.bitDepth, e.red, e.green, e.blue, e.alpha, e.channels, e.channelBits,
                        e.isFloat);
    }
  }
  // Null for a format the table does not hold.
  const ColorFormat* Find(Format format) const {
    for (size_t i = 0; i < Count; ++i)
      if (formats_[i] == format) return &built_[i];
    return nullptr;
  }

 private:
  Format formats_[Count];
  ColorFormat built_[Count];
};
