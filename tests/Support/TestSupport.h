#pragma once
// Helpers shared by the library's tests: files in the test's working folder,
// its log, the loader threads' requests, and a guard against hanging runs.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <initializer_list>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "Core/ASyncLoad.h"
#include "Windows/LibraryWin.h"

namespace test_support {

inline std::vector<unsigned char> RandomBytes(size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<unsigned char> bytes(size);
  for (auto& b : bytes) b = static_cast<unsigned char>(random());
  return bytes;
}

inline void PutFile(const std::wstring& path, const std::vector<unsigned char>& bytes) {
  FILE* file = _wfopen(path.c_str(), L"wb");
  ASSERT_NE(file, nullptr);
  fwrite(bytes.data(), 1, bytes.size(), file);
  fclose(file);
}

// The whole file, empty when it cannot be opened.
inline std::string GetFile(const std::wstring& path) {
  std::string bytes;
  if (FILE* file = _wfopen(path.c_str(), L"rb")) {
    for (int c; (c = fgetc(file)) != EOF;) bytes += static_cast<char>(c);
    fclose(file);
  }
  return bytes;
}

inline std::string ReadLog() { return GetFile(L"Log.txt"); }

// The log lines from `from` on, each expected after the one before.
inline void ExpectInOrder(const std::string& log, size_t from, std::initializer_list<const char*> lines) {
  size_t at = from;
  for (const char* line : lines) {
    const size_t found = log.find(line, at);
    ASSERT_NE(found, std::string::npos) << "missing after offset " << at << ": " << line << "\n" << log.substr(from);
    at = found + 1;
  }
}

// The log holds each of `present` and none of `absent`.
inline void ExpectLogLines(const std::string& log, std::initializer_list<const char*> present,
                           std::initializer_list<const char*> absent) {
  for (const char* line : present) EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
  for (const char* line : absent) EXPECT_EQ(log.find(line), std::string::npos) << line << "\n" << log;
}

// UTF-8 text in another code page, through the system's own conversion.
inline std::string InCodePage(const std::string& utf8, unsigned codePage) {
  std::wstring wide(MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, wide.data(), static_cast<int>(wide.size()));
  std::string out(WideCharToMultiByte(codePage, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr), '\0');
  WideCharToMultiByte(codePage, 0, wide.c_str(), -1, out.data(), static_cast<int>(out.size()), nullptr, nullptr);
  out.pop_back();
  return out;
}

inline std::wstring CurrentDirectory() {
  wchar_t buffer[1024];
  GetCurrentDirectoryW(1024, buffer);
  return buffer;
}

// Runs `step` (a pump, a request server) until `condition` holds or the
// deadline has passed. A quiet machine returns at once; the deadline only
// leaves a slow, busy one time to get there.
template <class Condition, class Step>
bool PollUntil(Condition condition, Step step, int seconds = 30) {
  const DWORD start = GetTickCount();
  while (!condition()) {
    if (GetTickCount() - start > static_cast<DWORD>(seconds) * 1000) return condition();
    step();
    Sleep(1);
  }
  return true;
}

// Serves requests, as the message pump does, until `condition` holds.
template <class Condition>
bool ServeUntil(Condition condition) {
  return PollUntil(condition, ASyncLoad_ProcessMainThreadRequests);
}

// Pumps the library's window until `condition` holds: what the desktop sends
// reaches the window after a time that depends on how busy the machine is.
template <class Condition>
bool PumpUntil(Condition condition) {
  return PollUntil(condition, [] { Library_PumpMessages(); });
}

// Ends the whole run when a case hangs, so that the failure shows at once:
// two minutes for any one case, however many cases ran before it.
struct Watchdog {
  Watchdog() {
    struct CaseClock : testing::EmptyTestEventListener {
      void OnTestStart(const testing::TestInfo&) override { Started() = GetTickCount(); }
    };
    Started() = GetTickCount();
    testing::UnitTest::GetInstance()->listeners().Append(new CaseClock);
    std::thread([] {
      while (GetTickCount() - Started() < 120000) Sleep(500);
      std::fprintf(stderr, "watchdog: the test hangs\n");
      ExitProcess(3);
    }).detach();
  }
  static std::atomic<DWORD>& Started() {
    static std::atomic<DWORD> started{0};
    return started;
  }
};

}  // namespace test_support
