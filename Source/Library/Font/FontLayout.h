#pragma once
// String layout: one walk over a string's characters with a pen (spacing,
// kerning, line feeds, scale factors, vertical writing) that measures the
// string and, when asked, draws each glyph from the glyph cache.
#include <cstdint>

#include "Font/Font.h"
#include "Graphics/Graphics.h"

struct MEMIMG;

struct FontDrawRequest {
  int draw = 0;  // 0: measure only
  int x = 0, y = 0;
  float xf = 0, yf = 0;
  int integerPosition = 1;
  int scaled = 0;
  double scaleX = 1, scaleY = 1;
  int rotated = 0;
  float centreX = 0, centreY = 0;
  double angle = 0;
  const wchar_t* text = nullptr;
  int length = -1;  // wide units; -1: up to the terminator
  uint32_t colour = 0, edgeColour = 0;  // colour codes of the destination's format
  MEMIMG* destination = nullptr;        // software image to draw into; null: the hardware path
  GraphicsRect clip{};
  FontHandleEntry* font = nullptr;
  int vertical = 0;
};

// The text's extent along the writing direction; the laid-out width and
// height in *width and *height (either may be null). -1 for a request the
// path cannot take or a failed allocation, 0 for an empty text.
int Font_DrawStringCore(const FontDrawRequest& request, int* width, int* height);
