#pragma once
// Reading what was drawn: clearing the draw screen, reading a pixel, making a
// rectangle of a draw screen or graph readable as a BASEIMAGE view, copying
// it into a caller's image, and saving it as BMP, JPEG, PNG or DDS.
#include <cstdint>

#include "Core/Memory.h"
#include "Graphics/Graphics.h"

struct BASEIMAGE;

// Null, or a left or top below 0, clears the whole draw screen to the
// background colour.
int ClearDrawScreenRect(const GraphicsRect* rect);
int ClearDrawScreenWhole();
// The pixel as stored; -1 outside the draw target.
int GetDrawScreenPixel(int x, int y);

// Handle -1: the draw screen with its own surface and mip level. The view is
// valid until the unlock.
int Graphics_Screen_LockForRead(const GraphicsRect* rect, BASEIMAGE* view, int handle, int surface, int mipLevel,
                                int option1, int option2);
int Graphics_Screen_UnlockForRead();
// Copies the rectangle of the draw screen (handle -1) or a graph into a graph
// that cannot be drawn into, by reading it and uploading the pixels.
int Graphics_Screen_BltThroughReadLock(const GraphicsRect* rect, int handle, int surface, int mipLevel, int destX,
                                       int destY, int destination);

int GetDrawScreenBaseImage(int x1, int y1, int x2, int y2, BASEIMAGE* image);
int GetDrawScreenBaseImageAt(int x1, int y1, int x2, int y2, BASEIMAGE* image, int destX, int destY);
// Into a graph of exactly the rectangle's size.
int CaptureDrawScreenToGraph(int x1, int y1, int x2, int y2, int graph);

// File kinds: 0 BMP, 1 JPEG (quality, sampling), 2 PNG (level), 3 DDS. A failed
// write gives -1 and leaves no file.
int SaveDrawScreenToJpeg(int x1, int y1, int x2, int y2, const char* fileName, int quality, int sampling);
int Graphics_SaveDrawScreen(int x1, int y1, int x2, int y2, const char* fileName, int kind, int quality,
                            int sampling, int level);
int Graphics_SaveDrawScreenW(int x1, int y1, int x2, int y2, const wchar_t* fileName, int kind, int quality,
                             int sampling, int level);
int SaveGraphToPng(int graph, int x1, int y1, int x2, int y2, const char* fileName, int level);
// A whole graph with textures saved as DDS keeps every mip level and cube face.
int Graphics_SaveGraph(int graph, int x1, int y1, int x2, int y2, const char* fileName, int kind, int quality,
                       int sampling, int level);
int Graphics_SaveGraphW(int graph, int x1, int y1, int x2, int y2, const wchar_t* fileName, int kind, int quality,
                        int sampling, int level);

// A file name in the library's narrow code, converted whole to the wide
// code; empty when it cannot be.
MemoryBuffer Graphics_WideFileName(const char* fileName);
