#pragma once

#include "presentation/GraphicCache.h"

// Reloads the windows' images, the graphics cache and the icons.
void RestorePresentationGraphics(Game_GraphicsRestoreMode mode);
