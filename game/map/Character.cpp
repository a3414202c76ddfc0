#include "map/Character.h"

#include "events/EventCommands.h"
#include "events/Variables.h"
#include "map/Map.h"

Game_Player Player;

void Game_Character::SetGraphicName(Game_Character& character, const std::string& fileName) {
  character.graphicName = fileName;
}

const Game_EventPage* Game_Event::Page() const {
  if (!data || activePage < 0 || static_cast<size_t>(activePage) >= data->pages.size()) return nullptr;
  return &data->pages[activePage];
}

void Game_Event::Refresh() {
  activePage = -1;
  if (!data || erased) return;
  for (int page = static_cast<int>(data->pages.size()) - 1; page >= 0 && activePage < 0; --page) {
    bool holds = true;
    for (const Game_EventCondition& condition : data->pages[page].conditions)
      holds = holds && CompareValues(condition.op, GetIntegerVariable(VariableStore, condition.variableId, id, Map.currentMapId),
                                     condition.value);
    if (holds) activePage = page;
  }
  if (const Game_EventPage* page = Page()) {
    graphicName = page->graphic;
    direction = page->direction;
    priority = page->priority;
    through = page->through;
  }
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
