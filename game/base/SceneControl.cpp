/*
 * Defines the one scene state that the game parts share.
 */
#include "base/SceneControl.h"

Game_SceneControl SceneControl;
