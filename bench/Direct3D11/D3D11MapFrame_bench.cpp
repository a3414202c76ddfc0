// One frame of the demo's field map at 640 x 480 (the map's update and the
// whole draw, finished by a one-pixel read so that the device's work counts,
// without the present) on Direct3D 11 and Direct3D 9 with Mesa's CPU
// rasteriser beside the software renderer. Each mode runs in a process of
// its own (the game's globals hold one library's handles); the parent starts
// them in turns.
#include <windows.h>

#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <string>

#include "Bench.h"
#include "game/startup/FieldMapScene.h"
#include "Core/BaseFunc.h"
#include "Graphics/Graphics.h"
#include "Graphics/GraphicsCapture.h"
#include "Graphics/GraphicsDispatch.h"
#include "Graphics/GraphicsDrawState.h"
#include "Image/BaseImage.h"
#include "Windows/LibraryWin.h"
#include "base/GameInput.h"

namespace {

constexpr int kFrames = 60;
constexpr int kFieldMap = 1;

// The modes by back-end selector, a child's argument: 0 software, 1 Direct3D 9, 2 Direct3D 11.
const wchar_t* const kModes[3] = {L"0", L"1", L"2"};
const char* const kModeNames[3] = {"software", "Direct3D 9", "Direct3D 11"};

// Seconds per frame in this process's mode, or a negative value when the
// library did not start in it.
double RunFieldMap(int selector) {
  FieldMapScene_PrepareSettings();
  SetMainScreenMode(640, 480, 32, 60);
  SetHardwareRenderingAllowed(selector != 0 ? 1 : 0);
  SetAllowDirect3D11(selector == 2 ? 1 : 0);
  if (Library_Initialize() != 0 || Graphics_GetBackendSelector() != selector) return -1;
  FieldMapScene_Show(kFieldMap);
  BASEIMAGE pixel{};
  BaseImage_CreateXRGB8(1, 1, &pixel);
  const double seconds = Bench_BestSeconds(2, [&] {
    for (int i = 0; i < kFrames; ++i) {
      GameInput.direction4 = (i / 60) % 2 ? 6 : 4;  // the player walks to and fro
      UpdateAndDrawFrame();
      GetDrawScreenBaseImage(0, 0, 1, 1, &pixel);
    }
  });
  BaseImage_Release(&pixel);
  Library_Terminate();
  return seconds / kFrames;
}

// This program again with the mode's argument; what it printed as a number.
double RunChild(const wchar_t* mode) {
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring command = L"\"" + std::wstring(self) + L"\" " + mode;
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return -1;
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = writeEnd;
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION process{};
  const BOOL started =
      CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process);
  CloseHandle(writeEnd);
  std::string output;
  char buffer[256];
  DWORD got = 0;
  while (started && ReadFile(readEnd, buffer, sizeof buffer, &got, nullptr) && got > 0) output.append(buffer, got);
  CloseHandle(readEnd);
  if (!started) return -1;
  WaitForSingleObject(process.hProcess, INFINITE);
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
  return output.empty() ? -1 : std::atof(output.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  if (GetFileAttributesA("out/demo") == INVALID_FILE_ATTRIBUTES) {
    std::printf("the demo is not built (ninja demo)\n");
    return 1;
  }
  // A child: one mode, its time per frame on the output. The parent stays
  // where it was started, so that each child finds the demo the same way.
  if (argc > 1) {
    SetCurrentDirectoryA("out/demo");
    std::printf("%.9f\n", RunFieldMap(std::atoi(argv[1])));
    return 0;
  }
  double best[3] = {1e300, 1e300, 1e300};
  for (int turn = 0; turn < 2; ++turn) {
    for (int m = 0; m < 3; ++m) {
      const double seconds = RunChild(kModes[m]);
      if (seconds <= 0) {
        std::printf("D3D11MapFrame: the demo's field map did not run on %s\n", kModeNames[m]);
        return 1;
      }
      best[m] = std::min(best[m], seconds);
    }
  }
  std::printf("D3D11MapFrame: field map frame 640x480: Direct3D 11 (Mesa's CPU rasteriser) %.3f ms, "
              "Direct3D 9 %.3f ms, software renderer %.3f ms; Direct3D 11/software %.2f, Direct3D 9/software %.2f\n",
              best[2] * 1e3, best[1] * 1e3, best[0] * 1e3, best[2] / best[0], best[1] / best[0]);
  return 0;
}
