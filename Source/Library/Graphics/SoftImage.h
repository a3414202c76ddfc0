#pragma once
// Soft images: handles (kind 2) that own a CPU-side BASEIMAGE, used to keep
// a copy of the screen.
int SoftImage_InitializeHandleKind();
int SoftImage_TerminateHandleKind();
// The handle, or -1 (nothing left behind).
int MakeSoftImageXRGB8(int width, int height);
int DeleteSoftImageHandle(int handle);
int DeleteAllSoftImages();
// The draw screen's rectangle into the image at (0, 0).
int CaptureDrawScreenToSoftImage(int x1, int y1, int x2, int y2, int handle);

struct BASEIMAGE;
// The image a soft-image handle owns, or null.
BASEIMAGE* SoftImage_GetImage(int handle);
