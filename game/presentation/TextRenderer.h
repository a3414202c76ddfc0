#pragma once

#include <cstdint>

#include "presentation/TextDrawContext.h"

// Lays the context's text out (draw false: line metrics only) or draws it,
// typed out as far as shownUnits. Angle in radians.
void RenderText(Game_TextDrawContext& context, bool draw, double scaleX, double scaleY, double angle);
// Layout-unit size of the text: widest line, lowest line bottom.
void MeasureText(Game_TextDrawContext& context, int& outWidth, int& outHeight);

// System values of the game: the typing speed "\sp[0]" falls back to, the
// ruby text size and the drop-shadow offset in pixels (0 = none).
extern int32_t Game_DefaultTextSpeed;
extern int32_t Game_RubyFontSize;
extern int32_t Game_TextShadowOffset;
