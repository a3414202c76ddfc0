#pragma once
// The picture records of the native fuzzing builds' seeds, and the erase
// they read with (the live game's images are not linked there).
#include <memory>
#include <string>

#include "Support/GameDataSupport.h"
#include "presentation/Picture.h"

namespace fuzz_support {

// A record of each kind the block tells apart: an image with filter steps
// and a cut, a text with codes, an erased one and a capture.
inline std::shared_ptr<Game_PictureList> SamplePictures() {
  auto list = std::make_shared<Game_PictureList>();
  list->pictures.resize(4);
  Game_Picture& image = list->pictures[0];
  image.pictureNumber = 1;
  image.fileName = "Picture/face.png";
  image.filterSteps = {{1, 2, 3, 4, 5}, {6, 0, 0, 0, 0}};
  image.hasCut = 1;
  image.cutWidth = 8;
  Game_Picture& text = list->pictures[1];
  text.pictureNumber = 5;
  text.isStringPicture = true;
  text.textContext.sourceText = "a\x01\x03\x05" "b" + test_support::kTwoByteCodeHeads;
  list->pictures[2].pictureNumber = 7;
  list->pictures[2].fileName = "gone.png";
  list->pictures[2].isErased = true;
  list->pictures[3].pictureNumber = 9;
  list->pictures[3].fileName = "<capture>";
  list->pictures[3].captureKind = 1;
  list->RebuildIndex();
  return list;
}

// A record the save does not restore is only marked erased.
inline void MarkPictureErased(Game_Picture& picture) { picture.isErased = picture.isHidden = true; }

}  // namespace fuzz_support
