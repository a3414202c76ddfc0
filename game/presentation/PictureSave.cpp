#include "presentation/PictureSave.h"

#include <algorithm>

#include "presentation/PictureEffects.h"
#include "presentation/PictureImages.h"
#include "presentation/PictureMove.h"
#include "presentation/PictureSaveRecords.h"
#include "presentation/TextRenderer.h"

namespace {

// What a record read into the running game needs besides its fields.
void LoadSavedImage(Game_Picture& p) {
  if (p.isStringPicture) {
    p.isHidden = false;
    p.textContext.speed = Game_DefaultTextSpeed;
    int w = 0, h = 0;
    MeasureText(p.textContext, w, h);
    p.partWidth = p.previousPartWidth = w;
    p.partHeight = p.previousPartHeight = h;
  } else if (p.isWindowPicture && !p.fileName.empty()) {
    if (p.fileName[0] != '<') LoadPictureImageAgain(p);
    if (p.fileName[0] == '<' || p.graphHandle != 0) p.isHidden = false;
  } else if (!p.fileName.empty()) {
    LoadPictureImage(p, p.fileName, p.divisionsX, p.divisionsY);
    if (p.graphHandle != 0) {
      p.isHidden = false;
      // Stored divisions of 0 have no parts to size.
      p.previousPartWidth = p.imageWidth / std::max(1, p.divisionsX);
      p.previousPartHeight = p.imageHeight / std::max(1, p.divisionsY);
    }
  }
}

// The cut limits the part once the image is known; the anchors start equal.
void FinishSavedRecord(Game_Picture& p) {
  if (p.hasCut) {
    p.partWidth = p.previousPartWidth = std::min(p.cutWidth, p.partWidth);
    p.partHeight = p.previousPartHeight = std::min(p.cutHeight, p.partHeight);
  }
  p.previousAnchor = p.anchor;
}

bool ReadList(Game_SaveReader& reader, std::shared_ptr<Game_PictureList>& list) {
  list = std::make_shared<Game_PictureList>();
  return ReadPictureListFromSave(reader, *list, ErasePictureNow);
}

}  // namespace

const Game_PictureBlockCodec PictureSaveCodec = {WritePictureList, ReadList};

std::shared_ptr<Game_PictureList> CaptureLivePictures() { return std::make_shared<Game_PictureList>(PictureList); }

void ApplyPicturesToLiveGame(const Game_PictureList* saved) {
  PictureList.Clear(true);
  if (!saved) return;
  PictureList.pictures = saved->pictures;
  for (Game_Picture& p : PictureList.pictures) {
    // The handles of the saved copy belong to no image any more.
    p.graphHandle = p.previousGraphHandle = 0;
    p.partHandles.clear();
    p.filterImage = p.sharedGraphHandle = -1;
    LoadSavedImage(p);
    for (const std::vector<int32_t>& step : p.filterSteps) ApplyPictureFilter(p, step);
    FinishSavedRecord(p);
  }
  PictureList.RebuildIndex();
}
