// The running game behind the save-file layer, for its native fuzzing
// build: a save is read into the cache only, so of the live game only the
// scene control a load writes is there; the map, events and pictures
// register no parts.
#include "base/SceneControl.h"

Game_SceneControl SceneControl;
