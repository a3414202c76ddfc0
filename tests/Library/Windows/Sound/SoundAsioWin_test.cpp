// ASIO output through a stand-in driver of our own, registered in this Wine
// prefix as an installed driver is: the library lists the drivers, skips one
// whose DLL is missing, loads the stand-in and mixes into its two channels;
// what the driver received is the tone's PCM, sample for sample.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <tuple>
#include <vector>

#include "Sound/Sound.h"
#include "Support/SoundTestSupport.h"
#include "Support/TestSupport.h"
#include "Windows/LibraryWin.h"
#include "Windows/Sound/SoundWin.h"

namespace {

const test_support::Watchdog g_watchdog;

const wchar_t kStandInClsid[] = L"{5A0E5D3C-7E1B-4B7A-9C0D-2E6F1A3B4C5D}";
const wchar_t kMissingClsid[] = L"{5A0E5D3C-7E1B-4B7A-9C0D-2E6F1A3B4C5E}";

void SetText(HKEY root, const std::wstring& key, const wchar_t* name, const std::wstring& value) {
  HKEY k = nullptr;
  ASSERT_EQ(RegCreateKeyExW(root, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &k, nullptr), ERROR_SUCCESS)
      << key.size();
  RegSetValueExW(k, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                 static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(k);
}

// Two drivers as an installer leaves them: one whose DLL is gone, then the
// stand-in beside this program.
struct Registration {
  Registration() {
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring dll = self;
    dll = dll.substr(0, dll.find_last_of(L"\\/") + 1) + L"AsioStandIn.dll";
    for (const auto& [name, clsid, path] :
         {std::tuple{L"A Missing Driver", kMissingClsid, std::wstring(L"C:\\nowhere\\missing.dll")},
          std::tuple{L"Zuzi Stand-In", kStandInClsid, dll}}) {
      SetText(HKEY_LOCAL_MACHINE, std::wstring(L"Software\\ASIO\\") + name, L"CLSID", clsid);
      SetText(HKEY_CLASSES_ROOT, std::wstring(L"CLSID\\") + clsid + L"\\InprocServer32", nullptr, path);
      SetText(HKEY_CLASSES_ROOT, std::wstring(L"CLSID\\") + clsid + L"\\InprocServer32", L"ThreadingModel", L"Both");
    }
  }
  ~Registration() {
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, L"Software\\ASIO");
    for (const wchar_t* clsid : {kStandInClsid, kMissingClsid}) {
      RegDeleteTreeW(HKEY_CLASSES_ROOT, (std::wstring(L"CLSID\\") + clsid).c_str());
    }
  }
};

using TakeCapture = int (*)(int16_t*, int);
using ReadyCount = int (*)();

std::string LogText() {
  std::ifstream file("Log.txt", std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The sample types the mixer writes: full 32-bit and packed 24-bit
// little-endian integers, each heard sample for sample.
TEST(SoundAsio, ListsTheDriversAndMixesIntoTheStandIn) {
  Registration registration;
  struct Case {
    const char* type;
    const char* name;
    uint16_t bits;
  } cases[] = {{"18", "ASIOSTInt32LSB", 32}, {"17", "ASIOSTInt24LSB", 24}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetEnvironmentVariableA("ZUZI_ASIO_SAMPLE_TYPE", c.type);
    ASSERT_EQ(SoundWin_SetUseXAudio2(1),
              0);  // as the player does; ASIO goes first
    ASSERT_EQ(SoundWin_SetUseASIO(1), 0);
    ASSERT_EQ(Library_Initialize(), 0);
    EXPECT_EQ(SoundWin_SetUseASIO(0), -1);
    EXPECT_EQ(Sound_State.selfMixing, 1);
    EXPECT_EQ(Sound_State.xaudio2Active, 0);
    EXPECT_EQ(Sound_State.mixFormat.channels, 2);
    EXPECT_EQ(Sound_State.mixFormat.bitsPerSample, c.bits);
    EXPECT_EQ(Sound_State.mixFormat.samplesPerSec, 44100u);
    // Each start writes the log afresh.
    const std::string log = LogText();
    size_t at = 0;
    const std::string typeLine = "\t\tフォーマットタイプ : " + std::string(c.name);
    for (const char* line : {"ASIO の初期化を行います", "\tASIOドライバの列挙を開始します",
                             "\tASIOドライバNo.0 のドライバDllの存在が確認できませんでした",
                             "\tASIOドライバNo.1 のドライバDllの存在が確認できました",
                             "\tASIOドライバNo.1 のドライバをリストに追加しました", "\t\t使用するバッファサイズ : 441",
                             typeLine.c_str(), "\t\tサンプルレート : 44100.000", "ASIO の初期化に成功しました"}) {
      at = log.find(line, at);
      EXPECT_NE(at, std::string::npos) << line;
      if (at == std::string::npos) at = 0;
    }
    HMODULE standIn = GetModuleHandleW(L"AsioStandIn.dll");
    ASSERT_NE(standIn, nullptr);
    auto take = reinterpret_cast<TakeCapture>(reinterpret_cast<void*>(GetProcAddress(standIn, "StandIn_TakeCapture")));
    auto ready = reinterpret_cast<ReadyCount>(reinterpret_cast<void*>(GetProcAddress(standIn, "StandIn_ReadyCount")));
    ASSERT_TRUE(take && ready);

    const auto wave = sound_test::ReadFixture("tone440.wav");
    const auto pcm = sound_test::Decoder(wave).All();
    const int tone = Sound_LoadFromMemoryImage(wave.data(), wave.size(), 1, -1);
    ASSERT_GE(tone, 0);
    std::vector<int16_t> heard(2 * 44100 * 3);
    take(heard.data(), 0);
    ASSERT_EQ(Sound_Play(tone, 1, 1), 0);
    EXPECT_TRUE(test_support::PumpUntil([tone] { return Sound_CheckPlaying(tone) == 0; }));
    const auto* samples = reinterpret_cast<const int16_t*>(pcm.data());
    // sox's sine starts at 0: the first heard frame is the tone's first nonzero
    // one.
    size_t skip = 0;
    while (samples[2 * skip] == 0 && samples[2 * skip + 1] == 0) ++skip;
    // What the driver has played so far, until the tone and a tenth of a
    // second after it are in: the driver's thread may run late on a busy
    // machine.
    int frames = 0;
    size_t first = 0;
    test_support::PollUntil(
        [&] {
          first = 0;
          while (first < static_cast<size_t>(frames) && heard[2 * first] == 0 && heard[2 * first + 1] == 0) ++first;
          return first < static_cast<size_t>(frames) &&
                 static_cast<size_t>(frames) >= first + pcm.size() / 4 - skip + 4410;
        },
        [&] { frames += take(heard.data() + 2 * frames, 44100 * 3 - frames); });
    ASSERT_GE(static_cast<size_t>(frames), first + pcm.size() / 4 - skip);
    EXPECT_EQ(std::memcmp(&heard[2 * first], samples + 2 * skip, pcm.size() - skip * 4), 0);
    const size_t end = first + pcm.size() / 4 - skip;
    EXPECT_TRUE(std::all_of(heard.begin() + 2 * end, heard.begin() + 2 * frames, [](int16_t v) { return v == 0; }));
    EXPECT_GT(ready(), 100);

    EXPECT_EQ(Library_Terminate(), 0);
    EXPECT_EQ(SoundWin_IsInitialized(), 0);
  }
}

// Types the mixer does not write: ASIO is given up for the next output.
TEST(SoundAsio, TypesTheMixerDoesNotWriteAreRefused) {
  Registration registration;
  for (const char* type : {"11", "27", "20", "0"}) {
    SCOPED_TRACE(type);
    SetEnvironmentVariableA("ZUZI_ASIO_SAMPLE_TYPE", type);
    ASSERT_EQ(SoundWin_SetUseXAudio2(1), 0);
    ASSERT_EQ(SoundWin_SetUseASIO(1), 0);
    ASSERT_EQ(Library_Initialize(), 0);
    EXPECT_NE(LogText().find("ASIOのチャンネル情報の取得に失敗しました"), std::string::npos);
    EXPECT_EQ(Sound_State.selfMixing, 0);
    EXPECT_EQ(Library_Terminate(), 0);
  }
}

}  // namespace
