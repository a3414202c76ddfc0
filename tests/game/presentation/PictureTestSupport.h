#pragma once
// Shared set-up of the picture tests: the game's globals reset, image files
// written into "Data/", and show arguments built by field.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "Support/PngSupport.h"
#include "base/GameSettings.h"
#include "data/BasicData.h"
#include "data/DataErrors.h"
#include "data/DebugText.h"
#include "data/MapState.h"
#include "events/EventCommands.h"
#include "events/Interpreter.h"
#include "map/Map.h"
#include "messages/MessageTable.h"
#include "presentation/Picture.h"
#include "presentation/PictureImages.h"
#include "presentation/PictureShow.h"
#include "startup/SceneLoop.h"

namespace picture_test {

// A w x h image whose pixel (x, y) is colour(x, y) (0xRRGGBB).
template <typename Colour>
inline void WriteImage(const std::string& name, int w, int h, Colour colour) {
  std::vector<uint8_t> rgb;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint32_t c = colour(x, y);
      rgb.insert(rgb.end(), {static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c)});
    }
  std::filesystem::create_directories(std::filesystem::path("Data/" + name).parent_path());
  ASSERT_TRUE(test_support::WritePng("Data/" + name, w, h, rgb));
}

inline void WriteSolid(const std::string& name, int w, int h, uint32_t colour) {
  WriteImage(name, w, h, [colour](int, int) { return colour; });
}

// Four corners standing still at (x[i], y[i]).
inline void SetStillCorners(Game_Picture& p, const std::array<double, 4>& x, const std::array<double, 4>& y) {
  for (int i = 0; i < 4; ++i) p.cornerX[i] = {x[i], x[i]}, p.cornerY[i] = {y[i], y[i]};
}

// The globals every picture test starts from.
inline void ResetGame() {
  UiLanguage = 0;
  RunSettings = Game_RunSettings();
  MapState = Game_MapState();
  Map = Game_Map();
  ResetFrameState();
  BasicData = Game_BasicData();
  Game_DataVersion = 320;
  PictureList.Clear(true);
  PictureState = Game_PictureState();
  DataErrorTexts.clear();
  Game_RunningEventLocation = Game_EventLocation();
  Game_WatchedPictures.clear();
  Game_DebugWindowOpen = false;
}

// A show of an opaque image at (x, y) over `frames`, anchor top-left.
inline Game_PictureArgs At(int x, int y, int frames = 0) {
  Game_PictureArgs a;
  a.x = x, a.y = y, a.frames = frames;
  return a;
}

inline Game_Picture& Picture(int number) {
  Game_Picture* p = PictureList.Find(number);
  EXPECT_NE(p, nullptr) << number;
  static Game_Picture none;
  return p ? *p : none;
}

inline bool ErrorContains(const std::string& text) {
  for (const std::string& shown : DataErrorTexts)
    if (shown.find(text) != std::string::npos) return true;
  return false;
}

}  // namespace picture_test
