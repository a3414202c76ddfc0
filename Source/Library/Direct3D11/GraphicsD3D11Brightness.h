#pragma once
// The colour of the same hue and saturation at full brightness (value 255);
// both back ends fill their brightness lookup volume with it.

// Inputs outside 0-255 are clamped first.
void Graphics_RGBToMaxBrightnessRGB(int red, int green, int blue, unsigned char* outRed, unsigned char* outGreen,
                                    unsigned char* outBlue);
