#pragma once
// The Cubism core library, "Live2DCubismCore.dll", loaded at run time: its
// module and its 36 entry points.

constexpr int Live2D_CoreEntryCount = 36;

struct Live2DCoreState {
  void* module;  // null: not loaded
  void* entries[Live2D_CoreEntryCount];
};
extern Live2DCoreState Live2D_Core;

// 0 when loaded (also when it already was). -1 when the library cannot be
// loaded (no log line) or lacks an entry point (one log line naming the
// first missing one; the module stays loaded for the caller to free).
int Live2D_LoadCoreDll();
// Frees the module and clears the entry points; always 0.
int Live2D_FreeCoreDll();
// The entry point's export name, by its place in the table.
const char* Live2D_CoreEntryName(int index);
