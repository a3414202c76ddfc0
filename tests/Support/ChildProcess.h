#pragma once
// Child processes for tests: this test executable re-run on one test (fatal
// errors, a second instance), the player, or a host tool.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

namespace test_support {

// The path of the running executable.
inline std::wstring SelfPath() {
  wchar_t path[1024] = {};
  GetModuleFileNameW(nullptr, path, 1024);
  return path;
}

// The command line that runs this executable on the tests `filter` names,
// disabled ones included (children are kept out of the normal run that way).
inline std::wstring SelfCommand(const wchar_t* filter) {
  return L"\"" + SelfPath() + L"\" --gtest_filter=" + filter + L" --gtest_also_run_disabled_tests";
}

// Sets an environment variable for the children started while it lives.
class ChildEnvironment {
 public:
  ChildEnvironment(const wchar_t* name, const std::wstring& value) : name_(name) {
    SetEnvironmentVariableW(name, value.c_str());
  }
  ~ChildEnvironment() { SetEnvironmentVariableW(name_, nullptr); }
  ChildEnvironment(const ChildEnvironment&) = delete;
  ChildEnvironment& operator=(const ChildEnvironment&) = delete;

 private:
  const wchar_t* name_;
};

// A started process. A child still running when this goes is stopped (exit
// code kStoppedCode), so that no test leaves one behind.
class ChildProcess {
 public:
  static constexpr DWORD kStoppedCode = 99;

  // folder: the child's working folder, empty for this one's.
  explicit ChildProcess(std::wstring commandLine, const std::wstring& folder = L"", DWORD flags = 0) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    started_ = CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, flags, nullptr,
                              folder.empty() ? nullptr : folder.c_str(), &startup, &process_) != 0;
    EXPECT_TRUE(started_) << "could not start: " << testing::PrintToString(commandLine);
  }
  ~ChildProcess() {
    if (!started_) return;
    if (WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(process_.hProcess, kStoppedCode);
    CloseHandle(process_.hThread);
    CloseHandle(process_.hProcess);
  }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool Started() const { return started_; }
  DWORD Id() const { return process_.dwProcessId; }

  // Whether the child ended within `milliseconds`; `meanwhile` runs every
  // `step` milliseconds while it waits (e.g. a message pump).
  template <class Meanwhile>
  bool Wait(DWORD milliseconds, Meanwhile meanwhile, DWORD step = 100) {
    if (!started_) return false;
    for (DWORD waited = 0;; waited += step) {
      DWORD slice = milliseconds - waited < step ? milliseconds - waited : step;
      if (WaitForSingleObject(process_.hProcess, slice) == WAIT_OBJECT_0) return true;
      if (waited + slice >= milliseconds) return false;
      meanwhile();
    }
  }
  bool Wait(DWORD milliseconds) {
    return started_ && WaitForSingleObject(process_.hProcess, milliseconds) == WAIT_OBJECT_0;
  }

  // The exit code once ended within `milliseconds`; a child still running
  // then is stopped and gives kStoppedCode.
  DWORD Finish(DWORD milliseconds) {
    if (!started_) return kStoppedCode;
    if (!Wait(milliseconds)) TerminateProcess(process_.hProcess, kStoppedCode);
    WaitForSingleObject(process_.hProcess, INFINITE);
    DWORD code = kStoppedCode;
    GetExitCodeProcess(process_.hProcess, &code);
    return code;
  }

 private:
  PROCESS_INFORMATION process_{};
  bool started_ = false;
};

}  // namespace test_support
