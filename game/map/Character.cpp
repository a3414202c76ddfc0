/*
 * Works out how characters look and face: the sheet column and pixel offset during a step, and the
 * page an event takes its look from. Positions already hold the destination of a step, so drawing
 * works backwards from there. Event pages depend on live variables, so Refresh has to run again
 * after those change.
 */
#include "map/Character.h"

#include "events/EventCommands.h"
#include "events/Variables.h"
#include "map/Map.h"

Game_Player Player;

void DirectionOffset(int direction, int& dx, int& dy) {
  dx = direction == 4 ? -1 : direction == 6 ? 1 : 0;
  dy = direction == 8 ? -1 : direction == 2 ? 1 : 0;
}

int Game_Character::WalkPattern() const {
  // With stepFrames 8 the foot shows while stepRemainder is 4 or more; from 3 down the standing
  // column returns.
  if (stepRemainder <= 0 || stepFrames <= 0 || 2 * stepRemainder < stepFrames) return pattern;
  return stepCount % 2 ? 0 : 2;
}

void Game_Character::StepOffset(int tileSize, int& dx, int& dy) const {
  DirectionOffset(lastDirection, dx, dy);
  // x and y already name the target cell, so the offset points back: direction 6, tile size 32 and
  // half a step left give dx -16.
  const int shift = static_cast<int>(fractionalPosition * tileSize);
  dx *= -shift;
  dy *= -shift;
}

void Game_Character::SetGraphicName(Game_Character& character, const std::string& fileName) {
  character.graphicName = fileName;
}

const Game_EventPage* Game_Event::Page() const {
  if (!data || activePage < 0 || static_cast<size_t>(activePage) >= data->pages.size()) return nullptr;
  return &data->pages[activePage];
}

void Game_Event::Refresh() {
  const int32_t before = activePage;
  activePage = -1;
  if (data && !erased)
    for (int page = static_cast<int>(data->pages.size()) - 1; page >= 0 && activePage < 0; --page) {
      bool holds = true;
      // A page without conditions holds at once.
      for (const Game_EventCondition& condition : data->pages[page].conditions)
        holds = holds && CompareValues(condition.op,
                                       GetIntegerVariable(VariableStore, condition.variableId, id, Map.currentMapId),
                                       condition.value);
      if (holds) activePage = page;
    }
  // A page keeps the facing and look it was given since it came into force.
  const Game_EventPage* page = Page();
  if (!page || activePage == before) return;
  graphicName = page->graphic;
  direction = page->direction;
  pattern = page->pattern;
  priority = page->priority;
  through = page->through;
}

Game_Player::Game_Player() {
  id = -1;
  for (int i = 0; i < FollowerCount; ++i) followers[i].id = -3 - i;
}

void Game_Player::GatherFollowers() {
  for (Game_Character& follower : followers) {
    follower.x = x;
    follower.y = y;
    follower.direction = direction;
  }
}
