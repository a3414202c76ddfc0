/*
 * Defines the shared paint flag, which starts at 0: nothing painted yet.
 */
#include "Main/Windows/GraphicsD3D9.h"

int WindowPaintedSincePresent = 0;
