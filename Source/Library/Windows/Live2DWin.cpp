/*
 * Loads the Cubism core library at run time and looks up its functions by name, so the program
 * starts without the library present. Loading fills the shared Live2D_Core record in the order of
 * kEntries, and an index therefore means the same function in the table, in the record and in the
 * log. Freeing empties the record, after which the library can be loaded again.
 */
#include "Windows/Live2DWin.h"

#include <windows.h>

#include <string>

#include "Core/Log.h"

Live2DCoreState Live2D_Core;

namespace {

struct CoreEntry {
  const char* name;
  int argumentBytes;  // of its decorated name
  int tabs;           // that line its log message up with the others
};

// The order is part of the interface: Live2D_Core.entries is filled by the same index, so moving a
// row moves its function for whoever reads that array. The byte counts and tabs serve the log line
// alone.
constexpr CoreEntry kEntries[Live2D_CoreEntryCount] = {
    {"csmGetVersion", 0, 5},
    {"csmGetLatestMocVersion", 0, 3},
    {"csmGetMocVersion", 8, 4},
    {"csmGetLogFunction", 0, 4},
    {"csmSetLogFunction", 4, 4},
    {"csmReviveMocInPlace", 8, 4},
    {"csmGetSizeofModel", 4, 4},
    {"csmInitializeModelInPlace", 12, 2},
    {"csmUpdateModel", 4, 5},
    {"csmReadCanvasInfo", 16, 4},
    {"csmGetParameterCount", 4, 3},
    {"csmGetParameterIds", 4, 4},
    {"csmGetParameterMinimumValues", 4, 1},
    {"csmGetParameterMaximumValues", 4, 1},
    {"csmGetParameterDefaultValues", 4, 1},
    {"csmGetParameterValues", 4, 3},
    {"csmGetPartCount", 4, 5},
    {"csmGetPartIds", 4, 5},
    {"csmGetPartOpacities", 4, 4},
    {"csmGetPartParentPartIndices", 4, 2},
    {"csmGetDrawableCount", 4, 4},
    {"csmGetDrawableIds", 4, 4},
    {"csmGetDrawableConstantFlags", 4, 2},
    {"csmGetDrawableDynamicFlags", 4, 2},
    {"csmGetDrawableTextureIndices", 4, 1},
    {"csmGetDrawableDrawOrders", 4, 2},
    {"csmGetDrawableRenderOrders", 4, 2},
    {"csmGetDrawableOpacities", 4, 3},
    {"csmGetDrawableMaskCounts", 4, 2},
    {"csmGetDrawableMasks", 4, 4},
    {"csmGetDrawableVertexCounts", 4, 2},
    {"csmGetDrawableVertexPositions", 4, 1},
    {"csmGetDrawableVertexUvs", 4, 3},
    {"csmGetDrawableIndexCounts", 4, 2},
    {"csmGetDrawableIndices", 4, 3},
    {"csmResetDrawableDynamicFlags", 4, 1}
};

// Builds the decorated name from the plain one, so {"csmGetMocVersion", 8, 4} is logged as
// _csmGetMocVersion@8 and four tabs. Widening by a cast is enough because the names are plain
// ASCII.
void LogMissing(int index) {
  const CoreEntry& entry = kEntries[index];
  std::wstring line = L"Error : Live2D API _";
  for (const char* c = entry.name; *c; ++c) line += static_cast<wchar_t>(*c);
  line += L"@" + std::to_wstring(entry.argumentBytes) + std::wstring(entry.tabs, L'\t');
  line += L"を取得できませんでした\n";
  Log_AddUTF16(line.c_str());
}

}  // namespace

// The index is not checked; it must lie from 0 to Live2D_CoreEntryCount - 1.
const char* Live2D_CoreEntryName(int index) { return kEntries[index].name; }

int Live2D_LoadCoreDll() {
  // Looks at the module alone. After a -1 for a missing entry point, call Live2D_FreeCoreDll
  // before loading again.
  if (Live2D_Core.module) return 0;
  // The core sits beside the program; the current folder is not searched.
  HMODULE module = LoadLibraryExW(L"Live2DCubismCore.dll", nullptr, LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
  if (!module) return -1;
  Live2D_Core.module = module;
  Log_AddUTF16(L"Live2DCubismCore.dll の読み込みに成功しました\n");
  // The whole table is filled before the checks, so after a failure later entries may be set and
  // others null.
  for (int i = 0; i < Live2D_CoreEntryCount; ++i) {
    Live2D_Core.entries[i] = reinterpret_cast<void*>(GetProcAddress(module, kEntries[i].name));
  }
  // The first two are checked together; the version's line comes first.
  if (!Live2D_Core.entries[0] || !Live2D_Core.entries[1]) {
    LogMissing(Live2D_Core.entries[0] ? 1 : 0);
    return -1;
  }
  for (int i = 2; i < Live2D_CoreEntryCount; ++i) {
    if (!Live2D_Core.entries[i]) {
      LogMissing(i);
      return -1;
    }
  }
  return 0;
}

int Live2D_FreeCoreDll() {
  if (Live2D_Core.module) FreeLibrary(static_cast<HMODULE>(Live2D_Core.module));
  Live2D_Core = {};
  return 0;
}
