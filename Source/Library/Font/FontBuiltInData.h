#pragma once
// The built-in font's data, written by tools/fontdata.py: a font-data image
// with metrics and no glyphs, and the 128 x 128 picture of its ASCII
// characters (a one-bit BMP) as Base64 text of the library's LZ form.
extern const unsigned char Font_BuiltInImage[];
extern const int Font_BuiltInImageSize;
extern const char Font_BuiltInPictureText[];
