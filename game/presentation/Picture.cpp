#include "presentation/Picture.h"

#include <algorithm>
#include <cstdio>

#include "base/EventLocation.h"
#include "base/GameSettings.h"
#include "data/DebugText.h"
#include "data/SaveFiles.h"
#include "messages/MessageTable.h"
#include "presentation/PictureSave.h"

Game_PictureList PictureList;
Game_PictureState PictureState;
Game_PictureMapView PictureMapView = {[] { return -1; }, [](bool) { return false; }, [](bool) { return 0; },
                                      [](bool) { return 0; }};

namespace {

// The saves hold the live pictures.
const bool kPicturesSaved = (LiveGameParts.pictureCodec = &PictureSaveCodec,
                             LiveGameParts.capturePictures = CaptureLivePictures,
                             LiveGameParts.applyPictures = ApplyPicturesToLiveGame, true);

}  // namespace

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
  if (indexedCount == 0) return;
  for (int i = 0; i < IndexSlots - 1; ++i)
    numberIndex[i] = pictures[static_cast<size_t>(static_cast<int64_t>(indexedCount) * (i + 1) / IndexSlots)].pictureNumber;
}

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

int PictureFrameStep() { return std::max(1, RunSettings.FrameFactor); }
int PicturePixelZoom() { return std::max(1, RunSettings.Zoom); }

void RegisterPurgeCandidate(const std::string& name, int32_t number) {
  PictureState.purgeCandidates[name] = 1;
  if (number != -1) PictureState.releasingPicture[name] = number;
}

void RemovePurgeCandidate(const std::string& name) { PictureState.purgeCandidates.erase(name); }

std::string LogPictureWatch(const Game_Picture& picture, int action) {
  if (!Game_DebugWindowOpen || !Game_WatchedPictures.count(picture.pictureNumber)) return "";
  static const wchar_t* const kWords[] = {L"New", L"Move", L"Delete"};
  std::string tag = action >= 0 && action <= 2 ? GetMessageText(kWords[action]) : "";
  tag += "/";
  tag += GetMessageText(L"D");
  char buffer[512];
  std::snprintf(buffer, sizeof buffer, GetMessageText(L"# PictureWatch=> %d <%s>"), picture.pictureNumber, tag.c_str());
  std::string line = buffer;
  line += "\r\n    ";
  line += " -->[";
  const Game_EventLocation& at = Game_RunningEventLocation;
  if (at.mapEventId != -1) {
    std::snprintf(buffer, sizeof buffer, "MapEv%d/", at.mapEventId);
    line += buffer;
  }
  if (at.commonEventId != -1) {
    std::snprintf(buffer, sizeof buffer, GetMessageText(L"ｺﾓﾝ%d/"), at.commonEventId);
    line += buffer;
  }
  std::snprintf(buffer, sizeof buffer, GetMessageText(L"%d行]"), at.line);
  return line + buffer;
}

std::string WatchLineForQueue(const Game_Picture& picture, int action) {
  return RunSettings.TestPlayFlag && Game_DebugWindowOpen ? LogPictureWatch(picture, action) : "";
}
