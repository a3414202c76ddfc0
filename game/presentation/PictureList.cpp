// The picture list's number index, apart from the live game's pictures.
#include <algorithm>

#include "presentation/Picture.h"

// Gives the position of the first picture whose number is not below the wanted one, so it serves
// both as lookup and as insertion point. The list has to be sorted by number: the index skips
// whole parts, the loop walks the rest.
int32_t Game_PictureList::FindIndex(int32_t number) const {
  int32_t position = 0;
  for (int j = 0; j < IndexSlots - 1 && numberIndex[j] < number;) {
    ++j;
    position = static_cast<int32_t>(static_cast<int64_t>(indexedCount) * j / IndexSlots);
  }
  // The index may be older than the list; never start past its end.
  position = std::min<int32_t>(position, static_cast<int32_t>(pictures.size()));
  while (position < static_cast<int32_t>(pictures.size()) && pictures[position].pictureNumber < number) ++position;
  return position;
}

void Game_PictureList::RebuildIndex() {
  indexedCount = static_cast<int32_t>(pictures.size());
  // With a count of 0 FindIndex arrives at position 0 whatever the slots hold, so old numbers may
  // stay in them.
  if (indexedCount == 0) return;
  for (int i = 0; i < IndexSlots - 1; ++i)
    numberIndex[i] = pictures[static_cast<size_t>(static_cast<int64_t>(indexedCount) * (i + 1) / IndexSlots)].pictureNumber;
}

// The position has to come from FindIndex for the same number, or the insertion breaks the
// sorting. The reference lasts until the list next grows or shrinks.
Game_Picture& Game_PictureList::EnsureAt(size_t position, int32_t number) {
  if (position >= pictures.size() || pictures[position].pictureNumber != number) {
    pictures.insert(pictures.begin() + static_cast<std::ptrdiff_t>(std::min(position, pictures.size())), Game_Picture());
    pictures[position].pictureNumber = number;
  }
  return pictures[position];
}

Game_Picture* Game_PictureList::Find(int32_t number) {
  const size_t i = static_cast<size_t>(FindIndex(number));
  return i < pictures.size() && pictures[i].pictureNumber == number ? &pictures[i] : nullptr;
}
