#pragma once
// The software renderer's screen-level operations, beside the hardware back
// ends' records: the present of the platform, and the clear, pixel read and
// read lock over the software draw screen.
#include "Graphics/GraphicsDispatch.h"

extern const GraphicsScreenBackend Graphics_Software_Screen;
