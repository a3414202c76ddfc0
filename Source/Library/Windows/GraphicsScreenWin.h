#pragma once
// The software renderer's present: the virtual screen copied into the window
// with a DIB blit, 1:1 or stretched.

int Graphics_Software_Present_Platform();
