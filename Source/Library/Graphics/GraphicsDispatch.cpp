/*
 * Defines the dispatchers that carry each routed operation to the back end chosen by
 * GraphicsBackendSelector, and picks the screen operations of either that back end or the software
 * renderer. The selector is read again on each call, so a change takes effect at once.
 */
#include "Graphics/GraphicsDispatch.h"

#include "Graphics/GraphicsSoftwareScreen.h"
#include "Windows/GraphicsBackendsWin.h"

int32_t GraphicsBackendSelector = 0;
GraphicsBackendObserver Graphics_BackendObserver = nullptr;

// One compare and one load; any selector but 1 and 2 means no back end.
GraphicsBackend* Graphics_SelectedBackend() {
  // The unsigned cast lets one compare reject negative selectors too: -1 becomes 4294967295, which
  // is not below 3.
  const auto selector = static_cast<uint32_t>(GraphicsBackendSelector);
  return selector < 3 ? Graphics_BackendsBySelector[selector] : nullptr;
}

#define ZAZUZ_GRAPHICS_DISPATCHER(result, operation, parameters, arguments) \
  result Graphics_Hardware_##operation##_Platform parameters {              \
    return Graphics_Route<&GraphicsBackend::operation> arguments;           \
  }
ZAZUZ_GRAPHICS_ROUTED_OPERATIONS(ZAZUZ_GRAPHICS_DISPATCHER)
#undef ZAZUZ_GRAPHICS_DISPATCHER

int Graphics_GetBackendSelector() { return GraphicsBackendSelector; }

namespace {

// The hardware back ends' screen operations, through their records.
constexpr GraphicsScreenBackend kHardwareScreen = {
#define ZAZUZ_GRAPHICS_HARDWARE_SCREEN(result, operation, parameters, arguments) \
  &Graphics_Hardware_##operation##_Platform,
    ZAZUZ_GRAPHICS_SCREEN_OPERATIONS(ZAZUZ_GRAPHICS_HARDWARE_SCREEN)
#undef ZAZUZ_GRAPHICS_HARDWARE_SCREEN
};

}  // namespace

const GraphicsScreenBackend& Graphics_SelectedScreen() {
  return Graphics_SelectedBackend() ? kHardwareScreen : Graphics_Software_Screen;
}

// The 0 says the call is not from the loader thread, so the flush is not queued.
int Graphics_FlushPending() { return Graphics_Hardware_FlushVertices_Platform(0); }
