#pragma once
// The platform present: the back end's, or the software present that copies
// the virtual screen into the window with a DIB blit, 1:1 or stretched.

int Graphics_Hardware_ScreenFlip_Platform();
