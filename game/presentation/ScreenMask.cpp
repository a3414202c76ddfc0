#include "presentation/ScreenMask.h"

#include <algorithm>
#include <cstdint>

#include "Core/Handle.h"
#include "Graphics/Mask.h"
#include "base/GameFiles.h"
#include "data/DataErrors.h"
#include "data/GameFileSource.h"
#include "data/SaveFiles.h"
#include "messages/MessageTable.h"
#include "presentation/Picture.h"

Game_ScreenMaskList ScreenMaskList;

namespace {

// The mask handle of name, loaded on first use. A failure is reported once
// and kept as -1; during a replay it is only logged, since a window would
// pump messages and flip inside the device restore.
int32_t MaskOf(const std::string& name) {
  Game_ScreenMaskList& list = ScreenMaskList;
  const auto found = list.maskByName.find(name);
  if (found != list.maskByName.end()) return found->second;
  const int32_t handle = LoadMaskFromFile(DataFolderPath(name).c_str());
  list.maskByName[name] = handle;
  if (handle == -1) {
    const std::string text =
        JoinErrorTexts(GetMessageText(L"■LoadGraphic error:以下のファイルが見つかりません"), name,
                       GetMessageText(L"ファイル読み込みエラー　※このままプレイを続行すると強制終了の恐れがあります"));
    if (list.recording > 0) {
      // The game may not survive what follows: the cached saves go first.
      FlushCachedSaves();
      ShowDataError(text);
    } else {
      AppendErrorLog(text.c_str());
    }
  }
  return handle;
}

void RecordClear() { ScreenMaskList.SetMask(-1, 0, 0, 0, ""); }

}  // namespace

void Game_ScreenMaskList::SetMask(int op, int32_t x, int32_t y, int32_t value, const std::string& name) {
  if (recording <= 0) return;
  if (op == -1) {
    entries.assign(1, {kClearMark, -1, value});
    entryNames.assign(1, std::string());
  } else if (op == 1) {
    // Drawing the same mask at the same place again changes no byte (AND and
    // OR repeat to the same result), so an event drawing it every frame does
    // not grow the record; a cap bounds the rest.
    const std::array<int32_t, 3> entry{x, y, value};
    if (!entries.empty() && entries.back() == entry && entryNames.back() == name) return;
    if (entries.size() >= kMaxEntries) return;
    entries.push_back(entry);
    entryNames.push_back(name);
  }
}

void LoadScreenMask(int32_t x, int32_t y, int32_t mode, int32_t centred, const std::string& name) {
  Game_ScreenMaskList& list = ScreenMaskList;
  if (!list.maskScreenCreated) {
    SetupMaskScreen();
    list.maskScreenCreated = 1;
    RecordClear();
  }
  const int32_t handle = MaskOf(name);
  const int zoom = PicturePixelZoom();
  int64_t left = int64_t{x} * zoom, top = int64_t{y} * zoom;
  if (centred == 1) {
    int width = 0, height = 0;
    if (handle != -1) GetMaskHandleSize(&width, &height, handle);
    left -= width / 2;
    top -= height / 2;
  }
  const auto narrow = [](int64_t v) { return static_cast<int32_t>(std::min<int64_t>(v, INT32_MAX)); };
  const int32_t drawX = std::max<int32_t>(narrow(std::max<int64_t>(left, INT32_MIN)), Game_ScreenMaskList::kLeftmost);
  const int32_t drawY = narrow(std::max<int64_t>(top, INT32_MIN));
  if (mode != 0 && mode != 1) return;
  DrawMaskAt(drawX, drawY, handle, mode);
  list.SetMask(1, drawX, drawY, mode, name);
}

void ClearScreenMasks() {
  Game_ScreenMaskList& list = ScreenMaskList;
  for (const auto& named : list.maskByName)
    if (named.second != -1) Handle_Delete(named.second);
  list.maskByName.clear();
  if (list.maskScreenCreated) {
    ClearMaskScreenTo(0);
    RecordClear();
  }
}

void ReloadScreenMasks() {
  Game_ScreenMaskList& list = ScreenMaskList;
  // Without masks so far there is nothing to rebuild; a new mask screen
  // would only put every later draw through it.
  if (!list.maskScreenCreated) return;
  list.recording = 0;
  list.maskByName.clear();
  ReleaseMaskScreen();
  DeleteAllMaskHandles();
  SetupMaskScreen();
  list.maskScreenCreated = 1;
  for (size_t i = 0; i < list.entries.size(); ++i) {
    const std::array<int32_t, 3>& entry = list.entries[i];
    if (entry[0] == Game_ScreenMaskList::kClearMark)
      ClearMaskScreenTo(entry[2]);
    else
      DrawMaskAt(entry[0], entry[1], MaskOf(list.entryNames[i]), entry[2]);
  }
  list.recording = 1;
}
