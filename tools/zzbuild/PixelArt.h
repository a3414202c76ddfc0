#pragma once

#include <string>

// Turns a text picture (".pix") into an RGBA PNG. The text holds
//   size W H            the picture's size in pixels
//   scale N             optional: every character becomes N x N pixels
//   <c> R G B [A]       a palette entry; "<c> transparent" for alpha 0
//   fill <c>            optional: the whole picture in one entry
//   rows of W characters, top to bottom (after the fill, if any)
// Lines starting with '#' are comments. Throws std::runtime_error on bad input.
void ConvertPixelArt(const std::string& sourcePath, const std::string& pngPath);
