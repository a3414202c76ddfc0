// libFuzzer driver of the player's own start-up texts: the input holds, cut
// at its first three NUL bytes, "Game.ini", "ArchiveKeys.txt", a command
// line and the head of an archive. The settings are read, the key of each
// archive type looked up, the command line split and applied, and the
// archive's type told from its head.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/GameSettings.h"
#include "game/fuzz/StartupStandIns.h"
#include "startup/GameDataProbe.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  std::string parts[4];
  size_t at = 0;
  for (int i = 0; i < 4; ++i) {
    const size_t end = i < 3 ? input.find('\0', at) : std::string::npos;
    parts[i] = input.substr(std::min(at, input.size()), end == std::string::npos ? std::string::npos : end - at);
    at = end == std::string::npos ? input.size() : end + 1;
  }
  RunSettings = Game_RunSettings{};
  RunSettings.ExecutableFolder = "game/";
  Fuzz_Files = {{"game/Game.ini", parts[0]}, {"game/ArchiveKeys.txt", parts[1]}, {"Data.quov", parts[3]}};
  ReadGameIni();
  for (int type : {10, 11, 12}) {
    if (ReadArchiveKey(type).size() > 63) abort();
  }
  const std::vector<std::string> tokens = SplitCommandLine(parts[2].c_str());
  if (tokens.size() > 50) abort();
  ApplyCommandLine(tokens);
  CommandLineAsksForDebugWindow(tokens);
  const int type = static_cast<int>(CheckArchiveFile("Data.quov"));
  if (type < -3 || type > 12) abort();
  return 0;
}
