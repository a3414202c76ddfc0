/*
 * Defines the shared picture objects and the small helpers around them: clamped run settings, the
 * purge tables and the watch lines for debugging. During static initialization it also hooks the
 * picture codec and the capture and apply functions into LiveGameParts, through an initializer
 * whose comma expression exists for its assignments.
 */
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

// Held at 1 or more, whatever the setting says.
int PictureFrameStep() { return std::max(1, RunSettings.FrameFactor); }
int PicturePixelZoom() { return std::max(1, RunSettings.Zoom); }

// With -1 the name is still queued, and a releaser noted earlier stays.
void RegisterPurgeCandidate(const std::string& name, int32_t number) {
  PictureState.purgeCandidates[name] = 1;
  if (number != -1) PictureState.releasingPicture[name] = number;
}

// The entry in releasingPicture is left in place.
void RemovePurgeCandidate(const std::string& name) { PictureState.purgeCandidates.erase(name); }

std::string LogPictureWatch(const Game_Picture& picture, int action) {
  if (!Game_DebugWindowOpen || !Game_WatchedPictures.count(picture.pictureNumber)) return "";
  static const wchar_t* const kWords[] = {L"New", L"Move", L"Delete"};
  // An action outside 0 to 2 adds no word, so the tag starts with the slash.
  std::string tag = action >= 0 && action <= 2 ? GetMessageText(kWords[action]) : "";
  tag += "/";
  tag += GetMessageText(L"D");
  char buffer[512];
  std::snprintf(buffer, sizeof buffer, GetMessageText(L"# PictureWatch=> %d <%s>"), picture.pictureNumber, tag.c_str());
  std::string line = buffer;
  line += "\r\n    ";
  line += " -->[";
  const Game_EventLocation& at = Game_RunningEventLocation;
  // An id of -1 means no such event, and its part is left out of the line.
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

// Adds the test play condition to the checks LogPictureWatch makes itself.
std::string WatchLineForQueue(const Game_Picture& picture, int action) {
  return RunSettings.TestPlayFlag && Game_DebugWindowOpen ? LogPictureWatch(picture, action) : "";
}
