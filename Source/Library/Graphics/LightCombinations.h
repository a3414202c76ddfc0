#pragma once
// The numbering of light combinations that both back ends' model shaders are
// chosen by: the non-increasing tuples of `Lights` light kinds 0 .. Kinds-1
// are numbered one after another in lexicographic order, the first kind
// outermost. table[tuple] = number, the tuple read as base-Kinds digits;
// kinds[number] (when given) holds the tuple back. Other entries of the table
// are left as they are. Returns the count of numbers.
#include <cstdint>

template <int Lights, int Kinds>
int NumberLightCombinations(uint16_t* table, uint8_t (*kinds)[Lights] = nullptr) {
  int total = 1;
  for (int i = 0; i < Lights; ++i) total *= Kinds;
  int number = 0;
  for (int tuple = 0; tuple < total; ++tuple) {
    int digits[Lights];
    int rest = tuple;
    for (int i = Lights - 1; i >= 0; --i) {
      digits[i] = rest % Kinds;
      rest /= Kinds;
    }
    bool ordered = true;
    for (int i = 1; i < Lights; ++i) ordered = ordered && digits[i] <= digits[i - 1];
    if (!ordered) continue;
    if (kinds) {
      for (int i = 0; i < Lights; ++i) kinds[number][i] = static_cast<uint8_t>(digits[i]);
    }
    table[tuple] = static_cast<uint16_t>(number++);
  }
  return number;
}
