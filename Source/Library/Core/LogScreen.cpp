/*
 * Holds one drawer callback for the process; set, query and draw share it without a lock.
 */
#include "Core/LogScreen.h"

namespace {

struct LogScreenState {
  LogScreenDrawer drawer;
} g_logScreen;

}  // namespace

int LogScreen_SetDrawer(LogScreenDrawer drawer) {
  g_logScreen.drawer = drawer;
  return 0;
}

int LogScreen_IsActive() { return g_logScreen.drawer ? 1 : 0; }

int LogScreen_Draw() { return g_logScreen.drawer ? g_logScreen.drawer() : 0; }
