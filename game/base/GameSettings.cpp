#include "base/GameSettings.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "Core/Handle.h"
#include "Files/File.h"
#include "base/WholeFile.h"
#include "messages/MessageTable.h"

Game_RunSettings RunSettings;
Game_MessageBoxFunction ShowGameIniErrorBox = ShowGameMessageBox;
Game_FrameSkip FrameSkip;
const char* const FrameSkipModeNames[3] = {"NoSkip", "Skipx2", "Skipx3"};

namespace {

// The draw credit each mode adds per frame.
constexpr float kFrameSkipSteps[3] = {1.0f, 0.5f, 0.25f};

// Enough for the 14 keys; the rest of a longer file is ignored.
constexpr int64_t kReadLimit = 5000;

const wchar_t kTemplateKey[] =
    L"Start=%d\nSoftModeFlag=%d\nWindowModeFlag=%d\nSEandBGM=%d  # 0:SE･BGMなし 1:SEのみ 2:BGMのみ 3:SE+BGMあり\n"
    L"FrameSkip=%d\nProxy=%s\nProxyPort=%s\nScreenShotFlag=%d\nF12_Reset=%d\nDisplay_Number=%d\n"
    L"Old_DirectX_Use=%d\nClipBoard_Use=%d\nMainText_to_ClipBoard=%d\nSelectedText_to_ClipBoard_F2=%d\n";

// True when the file holds exactly these bytes.
bool FileHolds(const std::wstring& path, const std::string& bytes) {
  std::ifstream file(std::filesystem::path(path), std::ios::binary);
  std::string held(bytes.size() + 1, '\0');
  file.read(held.data(), static_cast<std::streamsize>(held.size()));
  return static_cast<size_t>(file.gcount()) == bytes.size() && held.compare(0, bytes.size(), bytes) == 0;
}

std::string ReadFileStart(const std::string& path) {
  std::string text;
  const int handle = File_OpenRead(path.c_str(), 0);
  if (handle == 0) return text;
  const int64_t size = std::min(File_GetSizeByName(path.c_str()), kReadLimit);
  if (size > 0) {
    text.resize(static_cast<size_t>(size));
    const int64_t read = File_Read(text.data(), text.size(), handle);
    text.resize(static_cast<size_t>(std::max<int64_t>(read, 0)));
  }
  Handle_Delete(handle);
  return text;
}

// An optional sign and digits within `text`; anything else ends the number.
int ParseDecimal(const std::string& text) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = std::min<long long>(value * 10 + (text[i] - '0'), static_cast<long long>(INT_MAX) + 1);
  }
  if (negative) value = -value;
  return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

// The text after the first occurrence of `key`, at most `length` characters;
// false when the key does not occur.
bool FindValue(const std::string& text, const char* key, size_t length, std::string& value) {
  const size_t at = text.find(key);
  if (at == std::string::npos) return false;
  value = text.substr(at + std::char_traits<char>::length(key), length);
  return true;
}

int ReadNumber(const std::string& text, const char* key, size_t length, int fallback) {
  std::string value;
  return FindValue(text, key, length, value) ? ParseDecimal(value) : fallback;
}

// Up to the line end; a carriage return before it is not part of the value.
std::string ReadLineText(const std::string& text, const char* key) {
  std::string value;
  if (!FindValue(text, key, std::string::npos, value)) return value;
  value = value.substr(0, value.find('\n'));
  if (!value.empty() && value.back() == '\r') value.pop_back();
  return value;
}

// The keys read into the run settings: numbers with the characters read after
// the key and the value of a missing key, texts up to the line end.
struct GameIniNumber {
  const char* key;
  size_t length;
  int fallback;
  int Game_RunSettings::*field;
};
constexpr GameIniNumber kNumberKeys[] = {
    {"SoftModeFlag=", 1, 0, &Game_RunSettings::SoftModeFlag},
    // Two characters, so that -1 can be given.
    {"WindowModeFlag=", 2, 1, &Game_RunSettings::WindowModeFlag},
    {"SEandBGM=", 1, 3, &Game_RunSettings::SEandBGM},
    {"FrameSkip=", 1, 0, &Game_RunSettings::FrameSkip},
    {"ScreenShotFlag=", 1, 1, &Game_RunSettings::ScreenShotFlag},
    {"F12_Reset=", 1, 1, &Game_RunSettings::F12_Reset},
    {"Display_Number=", 1, 0, &Game_RunSettings::Display_Number},
    {"Old_DirectX_Use=", 1, 0, &Game_RunSettings::Old_DirectX_Use},
    {"ClipBoard_Use=", 1, 1, &Game_RunSettings::ClipBoard_Use},
    {"MainText_to_ClipBoard=", 1, 0, &Game_RunSettings::MainText_to_ClipBoard},
    {"SelectedText_to_ClipBoard_F2=", 1, 0, &Game_RunSettings::SelectedText_to_ClipBoard_F2},
};
struct GameIniText {
  const char* key;
  std::string Game_RunSettings::*field;
};
constexpr GameIniText kTextKeys[] = {
    {"Proxy=", &Game_RunSettings::Proxy},
    {"ProxyPort=", &Game_RunSettings::ProxyPort},
};

std::wstring WidenUtf8(const std::string& text) {
  const int size = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
  std::vector<wchar_t> wide(std::max(size, 1));
  MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, wide.data(), size);
  return wide.data();
}

std::string FormatGameIni(int start, int frameSkip) {
  const Game_RunSettings& s = RunSettings;
  const char* format = GetMessageText(kTemplateKey);
  const auto print = [&](char* buffer, size_t size) {
    return std::snprintf(buffer, size, format, start, s.SoftModeFlag, s.WindowModeFlag, s.SEandBGM, frameSkip,
                         s.Proxy.c_str(), s.ProxyPort.c_str(), s.ScreenShotFlag, s.F12_Reset, s.Display_Number,
                         s.Old_DirectX_Use, s.ClipBoard_Use, s.MainText_to_ClipBoard,
                         s.SelectedText_to_ClipBoard_F2);
  };
  std::string text(static_cast<size_t>(std::max(print(nullptr, 0), 0)) + 1, '\0');
  print(text.data(), text.size());
  text.pop_back();
  return text;
}

}  // namespace

int ReadGameIni() {
  std::string text = ReadFileStart(RunSettings.ExecutableFolder + "Game.ini");
  text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
  for (const GameIniNumber& key : kNumberKeys) {
    RunSettings.*key.field = ReadNumber(text, key.key, key.length, key.fallback);
  }
  for (const GameIniText& key : kTextKeys) RunSettings.*key.field = ReadLineText(text, key.key);
  return ReadNumber(text, "Start=", std::string::npos, 0);
}

bool WriteGameIni(int start, int frameSkip) {
  const std::string text = FormatGameIni(start, frameSkip);
  const std::wstring path = WidenUtf8(RunSettings.ExecutableFolder) + L"Game.ini";
  // Every line ends with CR LF on disk; a full disk fails like a file that
  // cannot be opened, and leaves the old settings.
  const std::string bytes = WithCrLf(text);
  // Settings that are on the disk already are not written again: the write
  // through to the disk took up to 1.6 s of the shut-down under load.
  if (FileHolds(path, bytes)) return true;
  const bool written = WriteWholeFile(path, bytes.data(), bytes.size());
  if (!written) {
    ShowGameIniErrorBox(nullptr, GetMessageTextW(L"Game.iniに書き込めませんでした。\r\nアクセス権限などをご確認下さい。"),
                        GetMessageTextW(L"書き込みエラー"), MB_OK);
  }
  return written;
}

void Game_ScreenSize(int& width, int& height) {
  const int zoom = std::max(1, RunSettings.Zoom);
  width = RunSettings.WindowWidth / zoom;
  height = RunSettings.WindowHeight / zoom;
}

void SetFrameSkipMode(int mode) {
  FrameSkip.Mode = std::clamp(mode, 0, 2);
  FrameSkip.Step = kFrameSkipSteps[FrameSkip.Mode];
}
