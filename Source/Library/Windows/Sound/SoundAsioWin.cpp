/*
 * Finds the ASIO drivers in the registry, opens the selected one and feeds it with sound mixed by
 * the library. SoundWin_StartASIO lists the drivers, loads one, settles buffer size, sample type
 * and rate, then creates the buffers and starts playback. From then on the driver calls
 * BufferSwitch whenever a half buffer is due, and Sound_Mix fills it. Everything the callbacks
 * need lives in the static A and in Sound_State, so both must be complete before the driver
 * starts. SoundWin_CloseASIO undoes the start in reverse order.
 */
#include "Windows/Sound/SoundAsioWin.h"

#include <cstring>

#include "Windows/WinAPI.h"

#include "Windows/Sound/SoundAsioDriver.h"

#include "Core/Log.h"
#include "Sound/Sound.h"
#include "Sound/SoundBuffer.h"
#include "Windows/DeviceWrappers.h"
#include "Windows/Window.h"

namespace {

// containerBits is the room a sample takes in the buffer and validBits the part that carries
// sound: ASIOSTInt32LSB18 takes 32 bits and uses 18.
struct SampleType {
  const wchar_t* name;
  uint8_t containerBits, validBits, isFloat;
};
// By ASIO sample type; unnamed slots are types the output refuses.
const SampleType kSampleTypes[41] = {
    {L"ASIOSTInt16MSB", 16, 16, 0},    {L"ASIOSTInt24MSB", 24, 24, 0},    {L"ASIOSTInt32MSB", 32, 32, 0},
    {L"ASIOSTFloat32MSB", 32, 32, 1},  {L"ASIOSTFloat64MSB", 64, 64, 1},  {},
    {},                                {},                                {L"ASIOSTInt32MSB16", 32, 16, 0},
    {L"ASIOSTInt32MSB18", 32, 18, 0},  {L"ASIOSTInt32MSB20", 32, 20, 0},  {L"ASIOSTInt32MSB24", 32, 24, 0},
    {},                                {},                                {},
    {},                                {L"ASIOSTInt16LSB", 16, 16, 0},    {L"ASIOSTInt24LSB", 24, 24, 0},
    {L"ASIOSTInt32LSB", 32, 32, 0},    {L"ASIOSTFloat32LSB", 32, 32, 1},  {L"ASIOSTFloat64LSB", 64, 64, 1},
    {},                                {},                                {},
    {L"ASIOSTInt32LSB16", 32, 16, 0},  {L"ASIOSTInt32LSB18", 32, 18, 0},  {L"ASIOSTInt32LSB20", 32, 20, 0},
    {L"ASIOSTInt32LSB24", 32, 24, 0},  {},                                {},
    {},                                {},                                {L"ASIOSTDSDInt8LSB1", 8, 8, 0},
    {L"ASIOSTDSDInt8MSB1", 8, 8, 0},   {},                                {},
    {},                                {},                                {},
    {},                                {L"ASIOSTDSDInt8NER8", 8, 8, 0},
};
// The mixer writes little-endian 16-bit, packed 24-bit and full 32-bit
// integers and 32-bit floats; the output refuses the other types
// (low-justified 32-bit ones among them).
bool Mixable(long type) { return type >= 16 && type <= 19; }

constexpr int kMaxDrivers = 32;

struct AsioState {
  CLSID driverClsids[kMaxDrivers];
  int driverCount;
  int driverIndex;
  // Null while no driver is loaded; BufferSwitch, Fail and SoundWin_CloseASIO test it.
  IAsio* driver;
  long bufferSizeMin, bufferSizeMax, bufferSizePreferred, bufferGranularity, bufferSize;
  int useUserSettings;
  // Used only when useUserSettings is 1; a negative value keeps the driver's preferred size.
  long userBufferSize;
  double userSampleRate;
  AsioBufferInfo bufferInfos[16];
  // Kept in static storage because the driver goes on using the table after createBuffers returns.
  AsioCallbacks callbacks;
  uint32_t bitsPerSample;
};
AsioState A;

// Called by the driver, with index 0 or 1 for the half to fill. The two channels are separate
// buffers, and the sample size is passed in bytes: 24 bits become 3. bufferSize counts samples per
// channel, not bytes.
void BufferSwitch(long index, AsioBool) {
  Sound_Mix(A.bufferInfos[0].buffers[index], A.bufferInfos[1].buffers[index], static_cast<int>(A.bitsPerSample / 8),
            static_cast<unsigned>(A.bufferSize));
  // Tells the driver that the half is filled. Support for this call is optional in ASIO, so its
  // result is ignored.
  if (A.driver) A.driver->outputReady();
}

void SampleRateDidChange(AsioSampleRate rate) {
  SoundWaveFormat& f = Sound_State.mixFormat;
  f.samplesPerSec = static_cast<uint32_t>(rate);
  // The byte rate must follow the sample rate: with 8 bytes per block, 48000 Hz gives 384000.
  f.avgBytesPerSec = f.blockAlign * f.samplesPerSec;
}

// Answering 0 to every selector tells the driver that no optional host message is supported.
long AsioMessage(long, long, void*, double*) { return 0; }

// Closes its key at the end of the scope, which lets ListDriver return from any step without
// closing keys by hand. Open each object once, since a second open would overwrite the first key.
struct RegistryKey {
  HKEY key = nullptr;
  ~RegistryKey() {
    if (key) RegCloseKey(key);
  }
};

// One driver of the list: 1 listed, 0 skipped, -1 ends the list.
int ListDriver(HKEY root, int j) {
  // Follows the driver's registry key to its clsid value, that id to its entry under
  // HKEY_CLASSES_ROOT, and the entry to the path of the DLL, which must exist for the driver to be
  // listed.
  WinAPIFunctions& api = WinAPI_FunctionTable;
  if (j == 0) Log_FormatUTF16(L"ASIOドライバのレジストリ階層を取得しました");
  wchar_t name[256];
  // Running past the last subkey fails here, which is the normal end of the list.
  if (WinAPI_RegEnumKeyW(root, static_cast<DWORD>(j), name, 256) != ERROR_SUCCESS) return -1;
  Log_FormatUTF16(L"ASIOドライバNo.%d のドライバキー名は %s です", j, name);
  RegistryKey driverKey;
  if (WinAPI_RegOpenKeyExW(root, name, 0, KEY_READ, &driverKey.key) != ERROR_SUCCESS) return -1;
  Log_FormatUTF16(L"ASIOドライバNo.%d のドライバキー階層の取得に成功しました", j);
  wchar_t clsid[128] = {};
  // The size given is one character short of the array, 254 of 256 bytes, so a registry value
  // stored without a terminator still ends at the zeroed last element.
  DWORD type = 0, size = sizeof clsid - sizeof(wchar_t);
  if (WinAPI_RegQueryValueExW(driverKey.key, L"clsid", nullptr, &type, reinterpret_cast<LPBYTE>(clsid), &size) !=
      ERROR_SUCCESS) {
    return -1;
  }
  // Both this id and the subkey names below are put in lower case, because wcscmp tells upper from
  // lower case.
  api.CharLowerBuffWFunc(clsid, static_cast<DWORD>(wcslen(clsid)));
  Log_FormatUTF16(L"ASIOドライバNo.%d のCLSIDは %s です", j, clsid);
  RegistryKey classes;
  if (WinAPI_RegOpenKeyW(HKEY_CLASSES_ROOT, L"clsid", &classes.key) != ERROR_SUCCESS) return -1;
  wchar_t path[256] = {};
  bool found = false;
  for (DWORD k = 0;; ++k) {
    wchar_t subKey[1024];
    if (WinAPI_RegEnumKeyW(classes.key, k, subKey, 1024) != ERROR_SUCCESS) break;
    api.CharLowerBuffWFunc(subKey, static_cast<DWORD>(wcslen(subKey)));
    if (wcscmp(subKey, clsid) != 0) continue;
    Log_FormatUTF16(L"ASIOドライバNo.%d のCLSIDの情報を発見しました", j);
    RegistryKey classKey, server;
    if (WinAPI_RegOpenKeyExW(classes.key, subKey, 0, KEY_READ, &classKey.key) != ERROR_SUCCESS) return -1;
    Log_FormatUTF16(L"ASIOドライバNo.%d のCLSIDの情報階層の取得に成功しました", j);
    if (WinAPI_RegOpenKeyExW(classKey.key, L"InprocServer32", 0, KEY_READ, &server.key) != ERROR_SUCCESS) return -1;
    Log_FormatUTF16(L"ASIOドライバNo.%d のドライバのパスキーの取得に成功しました", j);
    // The earlier query overwrote size with the length of the clsid, so it has to be set anew for
    // the path.
    size = sizeof path - sizeof(wchar_t);
    // A null value name reads the key's default value, which for InprocServer32 is the path of the
    // DLL.
    if (WinAPI_RegQueryValueExW(server.key, nullptr, nullptr, &type, reinterpret_cast<LPBYTE>(path), &size) !=
        ERROR_SUCCESS) {
      return -1;
    }
    Log_FormatUTF16(L"ASIOドライバNo.%d のドライバのパスは %s です", j, path);
    found = true;
    break;
  }
  // A class id that is not registered ends the list.
  if (!found) return -1;
  WIN32_FIND_DATAW data;
  // The search serves as an existence test. A missing file or a directory skips this driver alone,
  // whereas a registry step that fails ends the list.
  HANDLE search = WinAPI_FindFirstFileW(path, &data);
  if (search == INVALID_HANDLE_VALUE) {
    Log_FormatUTF16(L"ASIOドライバNo.%d のドライバDllの存在が確認できませんでした", j);
    return 0;
  }
  api.FindCloseFunc(search);
  if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return 0;
  Log_FormatUTF16(L"ASIOドライバNo.%d のドライバDllの存在が確認できました", j);
  // The count rises only after the id is converted, so a failed conversion leaves no entry behind.
  // The loop in ListDrivers keeps the index below kMaxDrivers.
  if (FAILED(api.CLSIDFromStringFunc(clsid, &A.driverClsids[A.driverCount]))) return -1;
  ++A.driverCount;
  Log_FormatUTF16(L"ASIOドライバNo.%d のドライバをリストに追加しました", j);
  return 1;
}

void ListDrivers() {
  Log_FormatUTF16(L"ASIOドライバの列挙を開始します");
  A.driverCount = 0;
  RegistryKey root;
  if (WinAPI_RegOpenKeyW(HKEY_LOCAL_MACHINE, L"software\\asio", &root.key) == ERROR_SUCCESS) {
    // j counts registry keys and driverCount the drivers accepted: of three keys whose second
    // names a missing DLL, two are listed, and the call with j = 3 ends the loop.
    for (int j = 0; A.driverCount < kMaxDrivers && ListDriver(root.key, j) >= 0; ++j) {
    }
  }
  Log_FormatUTF16(L"ASIOドライバの列挙が完了しました");
}

// Ends a failed start one log level back.
int Fail(const wchar_t* message, bool disposeBuffers) {
  // disposeBuffers may be true only once createBuffers has succeeded. The unindent below pairs
  // with the Log_Indent in SoundWin_StartASIO, so failures before that line return directly
  // instead of coming here.
  if (A.driver) {
    if (disposeBuffers) A.driver->disposeBuffers();
    ReleaseCom(A.driver);
  }
  Log_Unindent();
  Log_AddUTF16(message);
  return -1;
}

}  // namespace

int SoundWin_StartASIO() {
  WinAPIFunctions& api = WinAPI_Table();
  Sound_State.selfMixing = 1;
  Log_AddUTF16(L"ASIO の初期化を行います\n");
  if (!api.CharLowerBuffWFunc || !api.RegOpenKeyWFunc || !api.RegEnumKeyWFunc || !api.RegOpenKeyExWFunc ||
      !api.RegQueryValueExWFunc || !api.FindFirstFileWFunc || !api.FindCloseFunc || !api.CLSIDFromStringFunc) {
    Log_AddUTF16(L"ASIO の使用に必要な API が使用できませんでした\n");
    return -1;
  }
  Log_Indent();
  ListDrivers();
  if (A.driverCount == 0) return Fail(L"ASIOドライバがみつかりませんでした\n", false);
  // Brings the stored choice into the list just built: with three drivers, -1 becomes 0 and 5
  // becomes 2.
  A.driverIndex = A.driverIndex < 0 ? 0 : A.driverIndex >= A.driverCount ? A.driverCount - 1 : A.driverIndex;
  Log_FormatUTF16(L"ASIOドライバをロードします");
  const CLSID& clsid = A.driverClsids[A.driverIndex];
  // The class id is passed as the interface id too, because ASIO drivers have no common interface
  // id and answer to their own class id.
  if (FAILED(api.CoCreateInstanceFunc(clsid, nullptr, CLSCTX_INPROC_SERVER, clsid, reinterpret_cast<void**>(&A.driver))) ||
      !A.driver) {
    A.driver = nullptr;
    return Fail(L"ASIOドライバのロードに失敗しました\n", false);
  }
  Log_FormatUTF16(L"ASIOドライバをロードに成功しました");
  Log_FormatUTF16(L"ASIOを初期化します");
  // init returns a boolean, so 0 is failure here, while for the other driver calls tested below 0
  // is success.
  if (A.driver->init(Window_GetMainWindowHandle()) == 0) return Fail(L"ASIOの初期化に失敗しました\n", false);
  Log_FormatUTF16(L"ASIOを初期化に成功しました");
  Log_FormatUTF16(L"ASIOのバッファサイズを取得します");
  if (A.driver->getBufferSize(&A.bufferSizeMin, &A.bufferSizeMax, &A.bufferSizePreferred, &A.bufferGranularity) != 0) {
    return Fail(L"ASIOの作成可能なバッファサイズの取得に失敗しました\n", false);
  }
  A.bufferSize = A.bufferSizePreferred;
  // A user size is held to the driver's limits: with 64 to 1024 allowed, 2000 becomes 1024.
  if (A.useUserSettings == 1 && A.userBufferSize >= 0) {
    A.bufferSize = A.userBufferSize < A.bufferSizeMin   ? A.bufferSizeMin
                   : A.userBufferSize > A.bufferSizeMax ? A.bufferSizeMax
                                                        : A.userBufferSize;
  }
  Log_FormatUTF16(L"ASIOのバッファサイズの取得に成功しました");
  Log_FormatUTF16(L"\t最小バッファサイズ   : %d", static_cast<int>(A.bufferSizeMin));
  Log_FormatUTF16(L"\t最大バッファサイズ   : %d", static_cast<int>(A.bufferSizeMax));
  Log_FormatUTF16(L"\t優先バッファサイズ   : %d", static_cast<int>(A.bufferSizePreferred));
  Log_FormatUTF16(L"\tバッファサイズの粒度 : %d", static_cast<int>(A.bufferGranularity));
  Log_FormatUTF16(L"\t使用するバッファサイズ : %d", static_cast<int>(A.bufferSize));
  // Zeroing also leaves isInput at 0, which makes the two entries set below output channels.
  std::memset(A.bufferInfos, 0, sizeof A.bufferInfos);
  A.bufferInfos[0].channelNumber = 0;
  A.bufferInfos[1].channelNumber = 1;
  Log_FormatUTF16(L"ASIOのチャンネル情報を取得します");
  // isInput stays 0, so this asks about an output channel; the type of channel 0 is then used for
  // both channels.
  AsioChannelInfo channel{};
  channel.channel = 0;
  if (A.driver->getChannelInfo(&channel) != 0) return Fail(L"ASIOのチャンネル情報の取得に失敗しました\n", false);
  Log_FormatUTF16(L"ASIOのチャンネル情報の取得に成功しました");
  // The range test has to come before the table is indexed.
  if (channel.type < 0 || channel.type > 40 || !kSampleTypes[channel.type].name || !Mixable(channel.type)) {
    return Fail(L"ASIOのチャンネル情報の取得に失敗しました\n", false);
  }
  const SampleType& sample = kSampleTypes[channel.type];
  Log_FormatUTF16(L"\tフォーマットタイプ : %s", sample.name);
  const double rate = A.useUserSettings == 1 ? A.userSampleRate : 44100.0;
  Log_FormatUTF16(L"ASIOのサンプルレートを %dHz に設定します", static_cast<int>(rate));
  // A refused rate does not end the start; the rate read back next is the one the mixer will use.
  Log_FormatUTF16(A.driver->setSampleRate(rate) != 0 ? L"ASIOのサンプルレートの設定に失敗しました"
                                                     : L"ASIOのサンプルレートの設定に成功しました");
  Log_FormatUTF16(L"ASIOのサンプルレートを取得します");
  double actual = 0;
  // A rate below 1 would turn into 0 in the whole-number format fields.
  if (A.driver->getSampleRate(&actual) != 0 || actual < 1.0) return Fail(L"ASIOのサンプルレートの取得に失敗しました\n", false);
  Log_FormatUTF16(L"ASIOのサンプルレートの取得に成功しました");
  Log_FormatUTF16(L"\tサンプルレート : %.3f", actual);
  A.bitsPerSample = sample.containerBits;
  SoundSystemState& s = Sound_State;
  // Bytes for one sample of both channels: 24-bit samples give 24 * 2 / 8 = 6, and at 44100 Hz a
  // byte rate of 264600.
  const uint16_t block = static_cast<uint16_t>(sample.containerBits * 2 / 8);
  s.mixFormat = {0xFFFE, 2, static_cast<uint32_t>(actual), block * static_cast<uint32_t>(actual), block,
                 sample.containerBits, 22};
  s.mixValidBits = sample.validBits;
  s.mixIsFloat = sample.isFloat;
  Log_FormatUTF16(L"ASIOのバッファを作成します");
  // The last callback stays null; AsioMessage never announces support for it.
  A.callbacks = {BufferSwitch, SampleRateDidChange, AsioMessage, nullptr};
  if (A.driver->createBuffers(A.bufferInfos, 2, A.bufferSize, &A.callbacks) != 0) {
    return Fail(L"ASIOのバッファー作成に失敗しました\n", false);
  }
  Log_FormatUTF16(L"ASIOのバッファの作成に成功しました");
  // Must succeed before start, since the driver may ask for sound as soon as it runs. From here on
  // a failure has buffers to dispose of.
  if (Sound_AllocSelfMixBuffer(s.mixIsFloat, static_cast<int>(A.bufferSize)) < 0) {
    return Fail(L"自前ミキシング作業用バッファの確保に失敗しました\n", true);
  }
  Log_FormatUTF16(L"ASIOのサウンドの再生を開始します");
  if (A.driver->start() != 0) return Fail(L"ASIOのサウンドの再生の開始に失敗しました\n", true);
  Log_Unindent();
  Log_AddUTF16(L"ASIO の初期化に成功しました\n");
  return 0;
}

int SoundWin_CloseASIO() {
  if (!A.driver) return 0;
  // Stopping comes first, so that the driver no longer asks for sound when its buffers and then
  // the driver itself go.
  A.driver->stop();
  A.driver->disposeBuffers();
  ReleaseCom(A.driver);
  return 0;
}
