#pragma once
// The text draw and width entry points. In software mode a string is drawn
// straight into the draw screen's image, or into a font scratch image of the
// screen's size that is then blitted (plain, stretched or rotated) with the
// current blend mode. Colours are colour codes of the screen format; narrow
// text is read in the font's code format; handle -2 is the default font.
#include <cstdint>

int Font_DrawStringWithHandle(int x, int y, const char* text, uint32_t colour, int handle, uint32_t edgeColour,
                              int vertical);
int Font_DrawNStringWithHandleW(int x, int y, const wchar_t* text, int length, uint32_t colour, int handle,
                                uint32_t edgeColour, int vertical);
int Font_DrawString(int x, int y, const char* text, uint32_t colour, uint32_t edgeColour);
// The format is the caller's own text: never pass outside text as the format.
int Font_DrawFormatString(int x, int y, uint32_t colour, const char* format, ...);
int Font_DrawExtendStringFWithHandle(float x, float y, double scaleX, double scaleY, const char* text, uint32_t colour,
                                     int handle, uint32_t edgeColour, int vertical);
int Font_DrawExtendNStringFWithHandleW(float x, float y, double scaleX, double scaleY, const wchar_t* text, int length,
                                       uint32_t colour, int handle, uint32_t edgeColour, int vertical);
int Font_DrawExtendNStringWithHandleW(int x, int y, double scaleX, double scaleY, const wchar_t* text, int length,
                                      uint32_t colour, int handle, uint32_t edgeColour, int vertical);
int Font_DrawRotaStringWithHandle(int x, int y, double scaleX, double scaleY, double centreX, double centreY,
                                  double angle, uint32_t colour, int handle, uint32_t edgeColour, int vertical,
                                  const char* text);
int Font_DrawRotaNStringWithHandleW(int x, int y, double scaleX, double scaleY, double centreX, double centreY,
                                    double angle, uint32_t colour, int handle, uint32_t edgeColour, int vertical,
                                    const wchar_t* text, int length);

int Font_GetStringWidthWithHandle(const char* text, int length, int handle, int vertical);
int Font_GetStringWidth(const char* text, int length, int vertical);
int Font_GetNStringWidthW(const wchar_t* text, int length, int limit, int handle, int vertical);
int Font_GetExtendNStringWidthW(double scaleX, const wchar_t* text, int length, int limit, int handle, int vertical);

// Frees the font scratch images (graphics shutdown).
void Font_ReleaseScratchImages();
