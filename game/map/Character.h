#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "data/MapData.h"
#include "events/Interpreter.h"

// Anything that stands on the map. Positions are in half cells.
class Game_Character {
 public:
  virtual ~Game_Character() = default;
  // Empty for characters, the opacity reset for the player, the page choice for events.
  virtual void Refresh() {}

  int32_t id = 0;
  int32_t x = 0;
  int32_t y = 0;
  // 2 down, 4 left, 6 right, 8 up.
  int32_t direction = 2;
  std::string graphicName;
  int32_t opacity = 255;
  uint8_t priority = Game_EventPage::Same;
  uint8_t through = 0;
  int16_t speed = 2;
  int16_t baseSpeed = 2;
  // Dash and slide modes.
  uint8_t movementModeA = 0;
  uint8_t movementModeB = 0;
  // Frames left of the step under way and its length in frames.
  int32_t stepRemainder = 0;
  int32_t stepFrames = 0;
  // The part of the step still to go, 1 to 0; 0 when standing.
  double fractionalPosition = 0;
  // The direction of the last step (-1 none since the transfer).
  int16_t lastDirection = -1;
  // Steps taken: the feet alternate by it.
  int32_t stepCount = 0;
  // The sheet column while standing.
  uint8_t pattern = 1;

  // A move route under way.
  Game_MoveRoute route;
  size_t routeLine = 0;
  int32_t routeWait = 0;
  bool routeActive = false;

  // The sheet column: the standing one, or a foot forward in the first half of a step.
  int WalkPattern() const;
  // The drawing offset in pixels of the step under way.
  void StepOffset(int tileSize, int& dx, int& dy) const;

  static void SetGraphicName(Game_Character& character, const std::string& fileName);
};

class Game_Event : public Game_Character {
 public:
  // The event as the map file holds it.
  const Game_MapEvent* data = nullptr;
  // The page in force (-1 none).
  int32_t activePage = -1;
  uint8_t erased = 0;
  // Its parallel page runs here.
  std::unique_ptr<Game_Interpreter> interpreter;

  // Chooses the page: the last one whose conditions all hold.
  void Refresh() override;
  const Game_EventPage* Page() const;
};

class Game_Player : public Game_Character {
 public:
  static constexpr int FollowerCount = 5;
  Game_Player();
  Game_Player(Game_Player&&) = default;
  Game_Player& operator=(Game_Player&&) = default;

  void Refresh() override { opacity = 255; }
  // Puts every follower on the player's cell.
  void GatherFollowers();

  // Ids -3 to -7.
  std::array<Game_Character, FollowerCount> followers;
  std::array<uint8_t, FollowerCount> followerShown{};
  uint8_t flagA = 0;
  int16_t modeWord = 1;
};

extern Game_Player Player;

// The cell step of a direction (2 down, 4 left, 6 right, 8 up; others none).
void DirectionOffset(int direction, int& dx, int& dy);
