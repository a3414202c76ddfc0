#pragma once
// The software renderer's present: the virtual screen copied into the window
// with a DIB blit, 1:1 or stretched. A 1:1 copy sends only the rows that
// changed since the last one.

int Graphics_Software_Present_Platform();
// The window's contents were painted over: the next present copies the
// whole frame.
int Graphics_Software_ForgetShownFrame();
