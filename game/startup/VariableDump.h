#pragma once

#include <cstdint>
#include <vector>

#include "startup/FrozenScreen.h"

// The test-play variable dump (F9): every normal, string and system variable
// with its value and its name from the System database, in columns of 320
// pixels, page after page over the frozen game screen.

struct Game_DumpPage {
  std::vector<Game_ScreenText> texts;
  // Entries on the pages before this one, and up to the end of this one.
  int32_t entriesBefore = 0, entriesDrawn = 0;
  // A page after the first is darkened over the page before it (normal
  // variables) or over the backdrop (the other sections).
  bool overBackdrop = false;
};

// The pages for a window of width x height at the zoom, from the live
// variables, the common-event interpreter and the System database.
std::vector<Game_DumpPage> LayoutVariableDump(int32_t width, int32_t height, int32_t zoom);
// The entries of all sections: the scroll bar's whole.
int32_t VariableDumpEntryCount();

// Shows the pages until the author has gone through them; nothing outside
// test play.
void ShowVariableDump();
