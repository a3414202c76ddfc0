#pragma once
// The bracket of a draw while drawing goes through the mask screen or the
// subtract blend is emulated: the rectangle the draw may touch, clamped into
// the draw area when it reaches past it (unless the caller says not to), is
// saved before and applied after.
#include <type_traits>

#include "Graphics/Graphics.h"
#include "Graphics/GraphicsDrawState.h"
#include "Graphics/Mask.h"

// Free quadrangles hand their bounding box on as it is; the mask layer
// clips what it is given.
enum class GraphicsBoundsClamp { ToDrawArea, None };

// draw() gives the result; onHardware: the draw goes to a hardware back end.
// bounds: the rectangle, or a function that makes it, called only when a
// bracket is needed.
template <typename Bounds = GraphicsRect, typename Draw>
int Graphics_DrawBracketed(const Bounds& rectangle, bool onHardware, const Draw& draw,
                           GraphicsBoundsClamp clamp = GraphicsBoundsClamp::ToDrawArea) {
  const GraphicsDrawState& ds = Graphics_DrawState;
  const bool emulate = ds.blendMode == GraphicsBlend_Subtract && !ds.blendOperationsAvailable && onHardware;
  const bool masked = Mask_IsInEffect() != 0;
  if (!emulate && !masked) return draw();
  GraphicsRect bounds;
  if constexpr (std::is_invocable_v<const Bounds&>) bounds = rectangle();
  else bounds = rectangle;
  const GraphicsRect& area = ds.drawArea;
  if (clamp == GraphicsBoundsClamp::ToDrawArea &&
      (bounds.left < area.left || bounds.top < area.top || bounds.right > area.right || bounds.bottom > area.bottom))
    Graphics_ClipRect(&bounds, &area);
  if (masked) Mask_SaveBeforeDraw(bounds);
  int result;
  if (emulate) {
    Graphics_DrawSetting_SubtractBlendBefore(bounds.left, bounds.top, bounds.right, bounds.bottom);
    result = draw();
    Graphics_DrawSetting_SubtractBlendAfter(bounds.left, bounds.top, bounds.right, bounds.bottom);
  } else {
    result = draw();
  }
  if (masked) Mask_ApplyAfterDraw(bounds);
  return result;
}
