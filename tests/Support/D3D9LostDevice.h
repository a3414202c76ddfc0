#pragma once
// A Direct3D 9 device lost inside a running program, as under Windows: the
// stand-in library (D3D9LostDeviceStandIn.cpp, its path ZUZI_D3D9_LOST_DEVICE)
// is loaded into the process by a thread of ours, and its LoseDevice run by
// another.
#include <windows.h>

#include <functional>
#include <string>

#include "Support/ZuziProcess.h"

namespace test_support {

// Runs `start` with `argument` as a thread of the process; its exit code,
// or ~0u when it could not run.
inline DWORD RunInProcess(HANDLE process, LPTHREAD_START_ROUTINE start, void* argument) {
  HANDLE thread = CreateRemoteThread(process, nullptr, 0, start, argument, 0, nullptr);
  if (!thread) return ~0u;
  DWORD code = ~0u;
  if (WaitForSingleObject(thread, 30000) != WAIT_OBJECT_0 || !GetExitCodeThread(thread, &code)) code = ~0u;
  CloseHandle(thread);
  return code;
}

// Loses the process's Direct3D 9 device, runs `meanwhile` and waits up to
// the time for the program to make a new one; false when it did not.
inline bool LoseDirect3D9Device(DWORD processId, int seconds, const std::function<void()>& meanwhile = {}) {
  const std::wstring path = Slashes(L"" ZUZI_D3D9_LOST_DEVICE);
  const std::wstring name = L"ZuziLostDeviceRecreated-" + std::to_wstring(processId);
  HANDLE recreated = CreateEventW(nullptr, FALSE, FALSE, name.c_str());
  HANDLE process = OpenProcess(PROCESS_ALL_ACCESS, FALSE, processId);
  HMODULE local = LoadLibraryW(path.c_str());
  bool lost = false;
  if (recreated && process && local) {
    // The library's name in the process's memory, for its LoadLibraryW (at
    // the same address in every process).
    const size_t bytes = (path.size() + 1) * sizeof(wchar_t);
    void* remoteName = VirtualAllocEx(process, nullptr, bytes, MEM_COMMIT, PAGE_READWRITE);
    const auto loadLibrary =
        reinterpret_cast<LPTHREAD_START_ROUTINE>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "LoadLibraryW")));
    if (remoteName && WriteProcessMemory(process, remoteName, path.c_str(), bytes, nullptr)) {
      const DWORD remoteBase = RunInProcess(process, loadLibrary, remoteName);
      const auto offset = reinterpret_cast<uintptr_t>(reinterpret_cast<void*>(GetProcAddress(local, "LoseDevice"))) -
                          reinterpret_cast<uintptr_t>(local);
      if (remoteBase && remoteBase != ~0u)
        lost = RunInProcess(process, reinterpret_cast<LPTHREAD_START_ROUTINE>(remoteBase + offset), nullptr) == 0;
    }
    if (remoteName) VirtualFreeEx(process, remoteName, 0, MEM_RELEASE);
  }
  if (lost && meanwhile) meanwhile();
  const bool remade = lost && WaitForSingleObject(recreated, seconds * 1000) == WAIT_OBJECT_0;
  if (local) FreeLibrary(local);
  if (process) CloseHandle(process);
  if (recreated) CloseHandle(recreated);
  return remade;
}

}  // namespace test_support
