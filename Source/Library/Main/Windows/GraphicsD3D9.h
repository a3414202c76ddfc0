#pragma once
// The Direct3D 9 back end.

// Set by the window's paint handling; the present reads and clears it.
extern int WindowPaintedSincePresent;
