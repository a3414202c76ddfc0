#pragma once
// The platform half of the back-end dispatch.

// Selector 0 and the front screen (-4): starts the 32 ms repaint timer;
// otherwise the selected back end's routine.
int Graphics_Hardware_SetDrawScreenPost_Platform(int screen);
// Waits while the window is inactive, unless called from inside the
// library's own message handling.
int Graphics_WaitWhileInactiveOutsidePump();
// The repaint timer that keeps the front screen (-4) shown while it is the
// draw screen, for the back ends' own post routines.
void Graphics_StartFrontScreenTimer();
