// A stand-in "GuruGuruSMF4.dll" for tests, built only with them: it plays
// nothing, writes every call it receives into a log the test takes
// (StandIn_TakeLog), and answers the status and song-information queries with
// fixed records. The calling convention is the game's: __stdcall, exported
// under plain names.
#include <windows.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

std::string g_log;
std::string g_taken;

void Log(const char* format, ...) {
  char line[160];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  g_log += line;
  g_log += '\n';
}

// The playing song's status (the position, 1234 ms, is the third value) and
// its information (the length, 98765 ms, is the second).
const int32_t kStatus[5] = {2, 120, 1234, 0, 0};
const int32_t kInformation[9] = {1, 98765, 480, 4, 0, 0, 0, 0, 0};

int32_t CopyRecord(void* record, int32_t bytes, const int32_t* fixed, int32_t fixedBytes) {
  if (!record || bytes < fixedBytes) return -1;
  std::memcpy(record, fixed, fixedBytes);
  return 0;
}

}  // namespace

extern "C" {

int32_t WINAPI GGS4OpenDevice(int32_t device, HWND window) {
  Log("GGS4OpenDevice(%d,%d)", device, static_cast<int>(reinterpret_cast<intptr_t>(window)));
  return 0;
}
int32_t WINAPI GGS4AddListFromMemory(const void* image, int32_t bytes, int32_t option, int32_t id) {
  // The first bytes show which file came: a Standard MIDI File begins "MThd".
  char head[5] = {};
  if (image && bytes >= 4) std::memcpy(head, image, 4);
  Log("GGS4AddListFromMemory(%s,%d,%d,%d)", head, bytes, option, id);
  return 0;
}
int32_t WINAPI GGS4DeleteListItem(int32_t id) { return Log("GGS4DeleteListItem(%d)", id), 0; }
int32_t WINAPI GGS4Play(int32_t option, int32_t id, int32_t startMs, int32_t fadeInMs, int32_t keyShift) {
  return Log("GGS4Play(%d,%d,%d,%d,%d)", option, id, startMs, fadeInMs, keyShift), 0;
}
int32_t WINAPI GGS4Stop(int32_t fadeOutMs) { return Log("GGS4Stop(%d)", fadeOutMs), 0; }
int32_t WINAPI GGS4Pause() { return Log("GGS4Pause()"), 0; }
int32_t WINAPI GGS4Restart() { return Log("GGS4Restart()"), 0; }
int32_t WINAPI GGS4SetMasterTempo(float tempo) { return Log("GGS4SetMasterTempo(%g)", tempo), 0; }
int32_t WINAPI GGS4SetMasterVolume(int32_t volume) { return Log("GGS4SetMasterVolume(%d)", volume), 0; }
int32_t WINAPI GGS4GetPlayerStatus(void* record, int32_t bytes) {
  Log("GGS4GetPlayerStatus(%d)", bytes);
  return CopyRecord(record, bytes, kStatus, sizeof kStatus);
}
int32_t WINAPI GGS4GetSmfInformation(void* record, int32_t bytes, int32_t id) {
  Log("GGS4GetSmfInformation(%d,%d)", bytes, id);
  return CopyRecord(record, bytes, kInformation, sizeof kInformation);
}
int32_t WINAPI GGS4ClearList() { return Log("GGS4ClearList()"), 0; }

// The calls since the last take, one per line.
const char* WINAPI StandIn_TakeLog() {
  g_taken.swap(g_log);
  g_log.clear();
  return g_taken.c_str();
}

}  // extern "C"
