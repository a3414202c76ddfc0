// The input back ends: DirectInput 8 (keyboard, mouse, game controllers),
// XInput, the WinMM joysticks and the system keyboard state.
#define DIRECTINPUT_VERSION 0x0800
#include <initguid.h>

#include "Windows/WinAPI.h"

#include <dinput.h>
#include <wbemcli.h>
#include <xinput.h>

#include <cstring>
#include <cwchar>
#include <initializer_list>

#include "Core/Log.h"
#include "Input/Input.h"
#include "Text/Char.h"
#include "Windows/DeviceWrappers.h"
#include "Windows/LibraryWin.h"
#include "Windows/WindowInternal.h"

namespace {

using XInputGetStateType = DWORD(WINAPI*)(DWORD, XINPUT_STATE*);
using XInputSetStateType = DWORD(WINAPI*)(DWORD, XINPUT_VIBRATION*);

// XInput reports a user number and no name, so Input_SetupJoypadsPlatform writes this as both
// names of its pads.
constexpr const wchar_t* kXInputName = L"Controller (XBOX 360 For Windows)";

// Shares its index with InputState.pads. XInput and WinMM pads have no DirectInput device, so
// their slots stay empty. effects[0] is the sine wave for motor 0 and effects[1] the constant
// force for motor 1.
struct PadDevice {
  IDirectInputDevice8W* device;
  HANDLE event;
  IDirectInputEffect* effects[2];
};

// What the caller sets; kept across starts.
struct InputSwitches {
  int32_t xinputOff;
  int32_t directInputOff;
  // From Vista on, DirectInput serves mouse and keyboard reads only with this set; on older
  // systems it does so without the switch.
  int32_t useDirectInput;
  int32_t skipXInputCheck;
  int32_t mouseWhileInactive;
  int32_t keyboardExclusive;
  int32_t keyboardOff;
};

// One WMI answer per product: the query takes seconds.
struct XInputProductCache {
  // The first field of the product GUID, with the product id in the high 16 bits and the vendor id
  // in the low ones: VID_045E with PID_028E is 0x028E045E.
  uint32_t product[kInputMaxPads * 2];
  int32_t answer[kInputMaxPads * 2];
  int32_t count;
};

struct InputDevices {
  // Set while Input_InitializePlatform runs. It turns away a nested start and lets
  // Input_SetupJoypadsPlatform return 0 without DirectInput.
  int32_t starting;
  HMODULE xinputModule;
  XInputGetStateType getState;
  XInputSetStateType setState;
  IDirectInput8W* directInput;
  int32_t directInputNotUsed;
  // XInput pads hold the indices below this count, so it also serves to turn a pad index into a
  // WinMM joystick id.
  int32_t xinputPadCount;
  IDirectInputDevice8W* mouse;
  uint32_t mouseReadTime;  // the mouse is read once per millisecond
  int32_t mouseReadDone;
  int32_t mouseBits;
  IDirectInputDevice8W* keyboard;
  HANDLE keyboardEvent;
  PadDevice pads[kInputMaxPads];
};

struct InputWinState {
  InputSwitches switches;
  XInputProductCache productCache;
  InputDevices devices;  // cleared at each start
};
InputWinState g_inputWin;

InputDevices& Devices() { return g_inputWin.devices; }

// Milliseconds that wrap to 0 after about 49.7 days. Callers compare two values for equality or
// subtract them unsigned, and both work across the wrap.
uint32_t Now() { return WinAPI_Table().timeGetTimeFunc ? WinAPI_Table().timeGetTimeFunc() : 0; }

bool IsVistaOrLater() { return WindowState.system.osCode >= 264; }
bool IsWindows10OrLater() { return WindowState.system.osCode >= 268; }

void CloseEvent(HANDLE& event) {
  if (event) WinAPI_Table().CloseHandleFunc(event);
  event = nullptr;
}

// Manual reset and not signalled at first: testing the event does not clear it, so the readers
// call ResetEvent themselves after a successful read.
HANDLE NewEvent() { return WinAPI_Table().CreateEventAFunc(nullptr, TRUE, FALSE, nullptr); }

// A time-out of 0 only asks and does not wait. A null event counts as not signalled.
bool Signalled(HANDLE event) { return event && WinAPI_Table().WaitForSingleObjectFunc(event, 0) == WAIT_OBJECT_0; }

// ---- Data formats -------------------------------------------------------------------

struct DataFormats {
  DIOBJECTDATAFORMAT keyboardObjects[256];
  DIOBJECTDATAFORMAT mouseObjects[11];
  DIOBJECTDATAFORMAT joystickObjects[44];
  DIDATAFORMAT keyboard, mouse, joystick;
};

const DataFormats& Formats() {
  static const DataFormats formats = [] {
    DataFormats f{};
    // Byte i of the state belongs to key i, tied to it by the instance number. The keys are
    // optional, so a keyboard that lacks some of them is still accepted.
    for (DWORD i = 0; i < 256; i++)
      f.keyboardObjects[i] = {&GUID_Key, i, DIDFT_OPTIONAL | DIDFT_BUTTON | DIDFT_MAKEINSTANCE(i), 0};
    f.keyboard = {sizeof(DIDATAFORMAT), sizeof(DIOBJECTDATAFORMAT), DIDF_RELAXIS, 256, 256, f.keyboardObjects};

    const GUID* mouseAxes[3] = {&GUID_XAxis, &GUID_YAxis, &GUID_ZAxis};
    // X, Y and the first two buttons are required, the wheel and the other buttons optional. The
    // axes take bytes 0 to 11 and the buttons follow from byte 12, as in DIMOUSESTATE2.
    for (DWORD i = 0; i < 3; i++)
      f.mouseObjects[i] = {mouseAxes[i], i * 4, DIDFT_AXIS | DIDFT_ANYINSTANCE | (i == 2 ? DIDFT_OPTIONAL : 0u), 0};
    for (DWORD i = 0; i < 8; i++)
      f.mouseObjects[3 + i] = {nullptr, 12 + i, DIDFT_BUTTON | DIDFT_ANYINSTANCE | (i >= 2 ? DIDFT_OPTIONAL : 0u), 0};
    f.mouse = {sizeof(DIDATAFORMAT), sizeof(DIOBJECTDATAFORMAT), DIDF_RELAXIS, sizeof(DIMOUSESTATE2), 11,
               f.mouseObjects};

    const GUID* axes[8] = {&GUID_XAxis, &GUID_YAxis, &GUID_ZAxis,  &GUID_RxAxis,
                           &GUID_RyAxis, &GUID_RzAxis, &GUID_Slider, &GUID_Slider};
    const DWORD optionalAny = DIDFT_OPTIONAL | DIDFT_ANYINSTANCE;
    // The offsets follow DIJOYSTATE: eight axes in bytes 0 to 31, four hats in 32 to 47 and 32
    // buttons in 48 to 79, which makes 44 objects. All are optional, so a controller with few
    // parts passes too.
    for (DWORD i = 0; i < 8; i++)
      f.joystickObjects[i] = {axes[i], i * 4, DIDFT_AXIS | optionalAny, DIDOI_ASPECTPOSITION};
    for (DWORD i = 0; i < 4; i++) f.joystickObjects[8 + i] = {&GUID_POV, 32 + i * 4, DIDFT_POV | optionalAny, 0};
    for (DWORD i = 0; i < 32; i++) f.joystickObjects[12 + i] = {nullptr, 48 + i, DIDFT_BUTTON | optionalAny, 0};
    f.joystick = {sizeof(DIDATAFORMAT), sizeof(DIOBJECTDATAFORMAT), DIDF_ABSAXIS, sizeof(DIJOYSTATE), 44,
                  f.joystickObjects};
    return f;
  }();
  return formats;
}

// ---- Small DirectInput steps ----------------------------------------------------------

bool SetDwordProperty(IDirectInputDevice8W* device, REFGUID property, DWORD how, DWORD object, DWORD value) {
  DIPROPDWORD p{};
  // With DIPH_BYOFFSET the object is an offset into the data format, so the format has to be set
  // first; with DIPH_DEVICE it is 0.
  p.diph = {sizeof p, sizeof p.diph, object, how};
  p.dwData = value;
  return SUCCEEDED(device->SetProperty(property, &p.diph));
}

// Exclusive foreground access is refused while the window is not in front, and the device then
// goes on in shared background mode. It stays so until Input_ReacquireDevices asks for exclusive
// access again.
bool AcquireOrFallBack(IDirectInputDevice8W* device) {
  if (SUCCEEDED(device->Acquire())) return true;
  device->SetCooperativeLevel(WindowState.windowHandle, DISCL_BACKGROUND | DISCL_NONEXCLUSIVE);
  return SUCCEEDED(device->Acquire());
}

void LogGuid(const wchar_t* label, const GUID& g) {
  Log_FormatUTF16(L"%s%08x,%04x,%04x,%02x,%02x,%02x,%02x,%02x,%02x,%02x,%02x", label, static_cast<unsigned>(g.Data1),
                  g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6],
                  g.Data4[7]);
}

constexpr const wchar_t* kAxisNames[6] = {L"X軸", L"Y軸", L"Z軸", L"X回転軸", L"Y回転軸", L"Z回転軸"};
// In the same order as kAxisNames, since the loops use one index for both.
constexpr DWORD kAxisOffsets[6] = {DIJOFS_X, DIJOFS_Y, DIJOFS_Z, DIJOFS_RX, DIJOFS_RY, DIJOFS_RZ};

void ApplyDeadZone(IDirectInputDevice8W* device, int deadZone, bool log) {
  for (int i = 0; i < 6; i++) {
    if (log) Log_AddUTF16(L"DirectInputDevice の ");
    if (log) Log_AddUTF16(kAxisNames[i]);
    if (log) Log_AddUTF16(L" のデッドゾーンを設定... ");
    // The dead zone goes from parts of 65536 to DirectInput's parts of 10000: 16384 becomes 2500,
    // a quarter of the range. An axis that refuses does not stop the others.
    const bool ok = SetDwordProperty(device, DIPROP_DEADZONE, DIPH_BYOFFSET, kAxisOffsets[i],
                                     static_cast<DWORD>(static_cast<int64_t>(deadZone) * 10000 / 65536));
    if (log) Log_AddUTF16(ok ? L"成功\n" : L"失敗\n");
  }
}

// Makes the effect without starting it; SendEffectVibration does that. Number 0 is the sine, any
// other the constant force. Times are in microseconds, so the sine repeats every 1.5 seconds and
// swells over the first 0.5.
bool CreateEffect(IDirectInputDevice8W* device, int number, IDirectInputEffect** out) {
  DWORD axes[2] = {DIJOFS_X, DIJOFS_Y};
  LONG direction[2] = {0, 0};
  DIPERIODIC periodic{10000, 0, 0, 1500000};
  DIENVELOPE envelope{sizeof envelope, 0, 500000, 0, 1000000};
  DICONSTANTFORCE constant{10000};
  DIEFFECT effect{};
  effect.dwSize = sizeof effect;
  effect.dwFlags = DIEFF_CARTESIAN | DIEFF_OBJECTOFFSETS;
  effect.dwDuration = INFINITE;
  effect.dwGain = 10000;
  effect.dwTriggerButton = DIEB_NOTRIGGER;
  effect.cAxes = 2;
  effect.rgdwAxes = axes;
  effect.rglDirection = direction;
  if (number == 0) {
    effect.lpEnvelope = &envelope;
    effect.cbTypeSpecificParams = sizeof periodic;
    effect.lpvTypeSpecificParams = &periodic;
  } else {
    effect.cbTypeSpecificParams = sizeof constant;
    effect.lpvTypeSpecificParams = &constant;
  }
  return SUCCEEDED(device->CreateEffect(number == 0 ? GUID_Sine : GUID_ConstantForce, &effect, out, nullptr));
}

// Also takes a slot that is only partly filled, as EnumJoypad leaves it on failure. The device is
// unacquired first because its event cannot be changed while it is acquired, and the handle is
// closed only after the device has let go of it.
void ReleasePad(PadDevice& pad) {
  if (pad.device) {
    pad.device->Unacquire();
    pad.device->SetEventNotification(nullptr);
  }
  ReleaseCom(pad.effects[0]);
  ReleaseCom(pad.effects[1]);
  ReleaseCom(pad.device);
  CloseEvent(pad.event);
}

// ---- XInput controllers among the DirectInput devices --------------------------------

bool DeviceIdMatches(const wchar_t* id, uint32_t product) {
  // Windows puts IG_ into the device ids of controllers that XInput serves. An id with VID_045E,
  // PID_028E and IG_00 gives 0x028E045E, which is compared with the first field of the product
  // GUID.
  if (!std::wcsstr(id, L"IG_")) return false;
  const wchar_t* vid = std::wcsstr(id, L"VID_");
  const wchar_t* pid = std::wcsstr(id, L"PID_");
  if (!vid || !pid) return false;
  int vendor = 0, productId = 0;
  if (CharCode_ScanString(CharCode_Utf16LE, 1, CharCode_Utf8, CharCode_Utf16LE, vid, L"VID_%4X", &vendor) != 1 ||
      CharCode_ScanString(CharCode_Utf16LE, 1, CharCode_Utf8, CharCode_Utf16LE, pid, L"PID_%4X", &productId) != 1)
    return false;
  return (static_cast<uint32_t>(productId) << 16 | static_cast<uint32_t>(vendor)) == product;
}

// Walks the plug-and-play devices that WMI lists until one has a matching id. A step that fails
// ends in 0, the same answer as no match.
int QueryXInputDevice(uint32_t product) {
  WinAPIFunctions& t = WinAPI_Table();
  // This fails when the thread already runs COM in another mode. The query can still go on, but
  // the CoUninitialize below may only answer a start that succeeded.
  const bool comStarted = SUCCEEDED(t.CoInitializeExFunc(nullptr, COINIT_APARTMENTTHREADED));
  int found = 0;
  IWbemLocator* locator = nullptr;
  IWbemServices* services = nullptr;
  IEnumWbemClassObject* devices = nullptr;
  BSTR space = t.SysAllocStringFunc(L"\\\\.\\root\\cimv2");
  BSTR className = t.SysAllocStringFunc(L"Win32_PNPEntity");
  BSTR field = t.SysAllocStringFunc(L"DeviceID");
  if (space && className && field &&
      SUCCEEDED(t.CoCreateInstanceFunc(__uuidof(WbemLocator), nullptr, CLSCTX_INPROC_SERVER, __uuidof(IWbemLocator),
                                       reinterpret_cast<void**>(&locator))) &&
      SUCCEEDED(locator->ConnectServer(space, nullptr, nullptr, nullptr, 0, nullptr, nullptr, &services))) {
    if (t.CoSetProxyBlanketFunc)
      t.CoSetProxyBlanketFunc(services, RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_NONE, nullptr, RPC_C_AUTHN_LEVEL_CALL,
                              RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE);
    if (SUCCEEDED(services->CreateInstanceEnum(className, 0, nullptr, &devices))) {
      IWbemClassObject* batch[20] = {};
      ULONG returned = 0;
      // Waits up to 10 seconds for up to 20 objects. A short last batch still counts as success,
      // so the end of the list shows as zero returned.
      while (!found && SUCCEEDED(devices->Next(10000, 20, batch, &returned)) && returned > 0) {
        // A match does not leave this loop early, because each object of the batch has to be
        // released.
        for (ULONG i = 0; i < returned; i++) {
          VARIANT value;
          // Done before Get, since VariantClear runs even when Get failed.
          t.VariantInitFunc(&value);
          if (SUCCEEDED(batch[i]->Get(field, 0, &value, nullptr, nullptr)) && value.vt == VT_BSTR && value.bstrVal &&
              DeviceIdMatches(value.bstrVal, product))
            found = 1;
          t.VariantClearFunc(&value);
          ReleaseCom(batch[i]);
        }
      }
    }
  }
  ReleaseCom(devices);
  ReleaseCom(services);
  ReleaseCom(locator);
  if (space) t.SysFreeStringFunc(space);
  if (className) t.SysFreeStringFunc(className);
  if (field) t.SysFreeStringFunc(field);
  if (comStarted) t.CoUninitializeFunc();
  return found;
}

int IsXInputDevice(const GUID& productGuid) {
  XInputProductCache& cache = g_inputWin.productCache;
  for (int i = 0; i < cache.count; i++)
    if (cache.product[i] == productGuid.Data1) return cache.answer[i];
  const int answer = QueryXInputDevice(productGuid.Data1);
  // With the table full the answer is still returned but not kept, so the same product is queried
  // again next time.
  if (cache.count < static_cast<int>(sizeof cache.product / sizeof cache.product[0])) {
    cache.product[cache.count] = productGuid.Data1;
    cache.answer[cache.count++] = answer;
  }
  return answer;
}

// Decides whether EnumJoypad leaves a device to XInput. Names are compared in ASCII capitals, so
// "Controller (XBOX 360 For Windows)" matches. The WMI query is slow, so it comes last and only
// from Windows 10 on.
bool IsServedByXInput(const wchar_t* instanceName, const GUID& productGuid) {
  if (g_inputWin.switches.skipXInputCheck) return false;
  wchar_t upper[260];
  WinAPI_lstrcpynW(upper, instanceName, 260);
  for (wchar_t& c : upper)
    if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - 32);
  Log_AddUTF16(L"検出した DirectInput 対応入力装置が Xbox360コントローラーか確認... ");
  bool xbox = std::wcsstr(upper, L"XBOX 360 FOR WINDOWS") != nullptr;
  Log_AddUTF16(xbox ? L"Xbox360コントローラーでした\n" : L"違いました\n");
  if (!xbox) {
    Log_AddUTF16(L"検出した DirectInput 対応入力装置が XboxOneコントローラーか確認... ");
    xbox = std::wcsstr(upper, L"XBOX ONE FOR WINDOWS") != nullptr;
    Log_AddUTF16(xbox ? L"XboxOneコントローラーでした\n" : L"違いました\n");
  }
  if (!xbox && IsWindows10OrLater()) {
    Log_AddUTF16(L"検出した DirectInput 対応入力装置が XInput 対応コントローラーか確認... ");
    xbox = IsXInputDevice(productGuid) != 0;
    Log_AddUTF16(xbox ? L"XInput 対応コントローラーでした\n" : L"違いました\n");
  }
  // Without a connected XInput pad the device is kept for DirectInput, or it would be reachable
  // through neither. The XInput pads therefore have to be counted before the enumeration starts.
  return xbox && Devices().xinputPadCount > 0;
}

// ---- Joypad enumeration ----------------------------------------------------------------

bool LogStep(const wchar_t* text, HRESULT result) {
  // The step itself has already run when its text is logged, because it is made as the argument.
  // Its outcome comes back as a bool so that set-up steps can be chained.
  Log_AddUTF16(text);
  if (SUCCEEDED(result)) {
    Log_AddUTF16(L"成功\n");
    return true;
  }
  Log_FormatUTF16(L"失敗 Error Code :0x%08x", static_cast<unsigned>(result));
  return false;
}

BOOL CALLBACK EnumJoypad(const DIDEVICEINSTANCEW* instance, void*) {
  InputDevices& d = Devices();
  // The new pad takes the next index in both tables. padCount is raised only at the end, so a
  // device given up half way leaves its index to the next one.
  const int index = InputState.padCount;
  if (index >= kInputMaxPads) return DIENUM_STOP;
  Log_FormatUTF16(L"DirectInput 対応入力装置を検出しました");
  LogGuid(L"Device Product GUID  : ", instance->guidProduct);
  LogGuid(L"Device Instance GUID : ", instance->guidInstance);

  IDirectInputDevice8W* device = nullptr;
  if (!LogStep(L"DirectInputDevice8 の作成... ", d.directInput->CreateDevice(instance->guidInstance, &device, nullptr))) {
    Log_FormatUTF16(L"検出した DirectInput 対応入力装置の初期化を中断します");
    return DIENUM_CONTINUE;
  }
  JoypadRecord* pad = Input_AddJoypadRecord();
  PadDevice& platform = d.pads[index];
  platform = PadDevice{};
  std::memcpy(pad->instanceGuid, &instance->guidInstance, 16);
  std::memcpy(pad->productGuid, &instance->guidProduct, 16);

  bool ok = false;
  Log_AddUTF16(L"DirectInputDevice の情報を取得します... ");
  DIDEVICEINSTANCEW info{};
  info.dwSize = sizeof info;
  const HRESULT infoResult = device->GetDeviceInfo(&info);
  if (FAILED(infoResult)) {
    Log_FormatUTF16(L"失敗 ErrorCode :%08x", static_cast<unsigned>(infoResult));
    Log_FormatUTF16(L"検出した DirectInput 対応入力装置の初期化を中断します");
  } else {
    Log_AddUTF16(L"成功\n");
    WinAPI_lstrcpynW(pad->instanceName, info.tszInstanceName, 260);
    WinAPI_lstrcpynW(pad->productName, info.tszProductName, 260);
    Log_FormatUTF16(L"Device Product Name  : %s", pad->productName);
    Log_FormatUTF16(L"Device Instance Name : %s", pad->instanceName);
    // No event or effect exists yet, so releasing the device and clearing the record is enough.
    if (IsServedByXInput(pad->instanceName, instance->guidProduct)) {
      device->Release();
      std::memset(pad, 0, sizeof *pad);
      return DIENUM_CONTINUE;
    }
    ok = LogStep(L"DirectInputDevice のデータ形式に JOYSTICK 形式を設定... ",
                 device->SetDataFormat(&Formats().joystick));
  }
  const HWND window = WindowState.windowHandle;
  // Force feedback needs exclusive access, so effects are tried only when it is allowed. If the
  // exclusive level is refused, the pad is still used in shared mode.
  const bool exclusive = !InputState.joypadExclusiveOff;
  if (ok) {
    bool levelSet = exclusive && LogStep(L"DirectInputDevice の協調レベルに DISCL_FOREGROUND | DISCL_EXCLUSIVE を設定... ",
                                         device->SetCooperativeLevel(window, DISCL_FOREGROUND | DISCL_EXCLUSIVE));
    if (!levelSet)
      levelSet = LogStep(L"DirectInputDevice の協調レベルに DISCL_BACKGROUND | DISCL_NONEXCLUSIVE を設定... ",
                         device->SetCooperativeLevel(window, DISCL_BACKGROUND | DISCL_NONEXCLUSIVE));
    ok = levelSet;
  }
  for (int i = 0; ok && i < 6; i++) {
    Log_AddUTF16(L"DirectInputDevice から取得する ");
    Log_AddUTF16(kAxisNames[i]);
    DIPROPRANGE range{};
    range.diph = {sizeof range, sizeof range.diph, kAxisOffsets[i], DIPH_BYOFFSET};
    // Axes report -1000 to 1000. A controller without the axis refuses the setting, so a failure
    // is logged and does not end the set-up.
    range.lMin = -1000;
    range.lMax = 1000;
    LogStep(L" の値の範囲を設定... ", device->SetProperty(DIPROP_RANGE, &range.diph));
  }
  if (ok) {
    DIDEVCAPS caps{};
    caps.dwSize = sizeof caps;
    Log_AddUTF16(L"DirectInputDevice のボタンの数を取得... ");
    if (SUCCEEDED(device->GetCapabilities(&caps))) {
      pad->buttonCount = static_cast<int32_t>(caps.dwButtons);
      Log_FormatUTF16(L"成功　ボタンの数は %d 個です", pad->buttonCount);
    } else {
      Log_AddUTF16(L"失敗\n");
    }
    ApplyDeadZone(device, pad->deadZone, true);
    if (exclusive) {
      for (int e = 0; e < 2; e++) {
        Log_FormatUTF16(L"DirectInputDevice の DirectInputEffect No.%d を作成... ", e);
        Log_AddUTF16(CreateEffect(device, e, &platform.effects[e]) ? L"成功\n" : L"失敗\n");
      }
    }
    // The event has to be set before Acquire. A handle that could not be made is turned into
    // E_FAIL, which gives up this device.
    platform.event = NewEvent();
    ok = LogStep(L"DirectInputDevice の通知処理用の Event を作成... ",
                 platform.event ? device->SetEventNotification(platform.event) : E_FAIL);
  }
  if (ok) {
    ok = LogStep(L"DirectInputDevice のアクセス権を取得... ", device->Acquire());
    if (!ok) {
      LogStep(L"DirectInputDevice の協調レベルを DISCL_BACKGROUND | DISCL_NONEXCLUSIVE に変更... ",
              device->SetCooperativeLevel(window, DISCL_BACKGROUND | DISCL_NONEXCLUSIVE));
      ok = LogStep(L"DirectInputDevice のアクセス権を取得... ", device->Acquire());
    }
  }
  if (!ok) {
    // Stored so that ReleasePad finds the device together with its effects and event.
    platform.device = device;
    ReleasePad(platform);
    std::memset(pad, 0, sizeof *pad);
    return DIENUM_CONTINUE;
  }
  platform.device = device;
  std::memset(&pad->direct, 0, sizeof pad->direct);
  InputState.padCount++;
  Log_FormatUTF16(L"検出した DirectInput 対応入力装置を入力ナンバー %d で登録します", index);
  Log_AddUTF16(L"検出した DirectInput 対応入力装置の初期化は正常に終了しました\n");
  return InputState.padCount >= kInputMaxPads ? DIENUM_STOP : DIENUM_CONTINUE;
}

// ---- Device set-up --------------------------------------------------------------------

void LoadXInput() {
  InputDevices& d = Devices();
  Log_AddUTF16(L"XInput DLL の読み込み中... ");
  // The first name that loads is kept. The search is limited to the system folder, so a DLL of the
  // same name beside the program is not picked up.
  for (const wchar_t* name : {L"xinput1_4.dll", L"xinput1_3.dll", L"xinput9_1_0.dll"}) {
    d.xinputModule = LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (d.xinputModule) break;
  }
  if (!d.xinputModule) {
    Log_AddUTF16(L"失敗、XInputは使用しません\n");
    return;
  }
  Log_AddUTF16(L"成功\n");
  d.getState = reinterpret_cast<XInputGetStateType>(reinterpret_cast<void*>(GetProcAddress(d.xinputModule, "XInputGetState")));
  d.setState = reinterpret_cast<XInputSetStateType>(reinterpret_cast<void*>(GetProcAddress(d.xinputModule, "XInputSetState")));
}

bool CreateDirectInput() {
  InputDevices& d = Devices();
  WinAPIFunctions& t = WinAPI_Table();
  Log_AddUTF16(L"DirectInput関係初期化処理\n");
  Log_AddUTF16(L"DirectInput8 の取得を試みます...");
  // An object made by CoCreateInstance has to be initialised before use. Either failure leaves
  // directInput null, which is how the other functions know that there is no DirectInput.
  if (FAILED(t.CoCreateInstanceFunc(CLSID_DirectInput8, nullptr, CLSCTX_INPROC_SERVER, IID_IDirectInput8W,
                                    reinterpret_cast<void**>(&d.directInput)))) {
    d.directInput = nullptr;
    Log_AddUTF16(L"取得に失敗。");
  } else if (FAILED(d.directInput->Initialize(WindowState.moduleHandle, 0x0800))) {
    Log_AddUTF16(L"初期化に失敗。");
    ReleaseCom(d.directInput);
  }
  if (!d.directInput) {
    Log_AddUTF16(L"DirectInput を使用しません。\n");
    return false;
  }
  Log_AddUTF16(L"\n");
  return true;
}

// Leaves the mouse unacquired; the first read in Input_GetMouseButtonsPlatform fails for that
// reason and acquires it.
void SetUpMouse() {
  InputDevices& d = Devices();
  Log_AddUTF16(L"マウスデバイスの初期化... ");
  bool ok = SUCCEEDED(d.directInput->CreateDevice(GUID_SysMouse, &d.mouse, nullptr));
  ok = ok && SUCCEEDED(d.mouse->SetDataFormat(&Formats().mouse));
  ok = ok && SUCCEEDED(d.mouse->SetCooperativeLevel(WindowState.windowHandle, DISCL_BACKGROUND | DISCL_NONEXCLUSIVE));
  if (!ok) {
    ReleaseCom(d.mouse);
    Log_AddUTF16(L"マウスデバイスの取得に失敗しました\n");
    return;
  }
  Log_AddUTF16(L"成功\n");
}

void SetUpKeyboard() {
  InputDevices& d = Devices();
  const HWND window = WindowState.windowHandle;
  Log_AddUTF16(L"キーボードデバイスの初期化... ");
  bool ok = SUCCEEDED(d.directInput->CreateDevice(GUID_SysKeyboard, &d.keyboard, nullptr));
  ok = ok && SUCCEEDED(d.keyboard->SetDataFormat(&Formats().keyboard));
  if (ok) {
    const bool exclusive = g_inputWin.switches.keyboardExclusive &&
                           SUCCEEDED(d.keyboard->SetCooperativeLevel(window, DISCL_FOREGROUND | DISCL_EXCLUSIVE));
    ok = exclusive || SUCCEEDED(d.keyboard->SetCooperativeLevel(window, DISCL_BACKGROUND | DISCL_NONEXCLUSIVE));
  }
  if (ok) {
    // Neither the buffer nor the event is essential, because the keyboard is also read once per
    // tick, so their failures are only logged.
    if (!SetDwordProperty(d.keyboard, DIPROP_BUFFERSIZE, DIPH_DEVICE, 0, 100))
      Log_AddUTF16(L"キーボードのプロパティ設定に失敗しました\n");
    d.keyboardEvent = NewEvent();
    if (!d.keyboardEvent || FAILED(d.keyboard->SetEventNotification(d.keyboardEvent)))
      Log_AddUTF16(L"キーボードイベントのセットアップが失敗しました\n");
    ok = SUCCEEDED(d.keyboard->Acquire()) || SUCCEEDED(d.keyboard->Acquire());
  }
  if (!ok) {
    if (d.keyboard) d.keyboard->SetEventNotification(nullptr);
    ReleaseCom(d.keyboard);
    CloseEvent(d.keyboardEvent);
    Log_AddUTF16(L"キーボードデバイスの取得に失敗しました\n");
  } else {
    Log_AddUTF16(L"成功\n");
  }
  // Counts as a read, so within this millisecond only a signalled keyboard event brings another
  // one.
  InputState.lastKeyboardReadTime = Now();
}

void AddWinMMJoysticks() {
  WinAPIFunctions& t = WinAPI_Table();
  if (!t.joyGetDevCapsWFunc) return;
  for (UINT id = 0; id < 16 && InputState.padCount < kInputMaxPads; id++) {
    JOYCAPSW caps{};
    // Stops at the first id that does not answer, so ids and pads run on together without gaps.
    // UpdateWinMMPad computes the id from the pad index and relies on this.
    if (t.joyGetDevCapsWFunc(id, &caps, sizeof caps) != JOYERR_NOERROR) break;
    JoypadRecord* pad = Input_AddJoypadRecord();
    pad->hasZ = (caps.wCaps & JOYCAPS_HASZ) != 0;
    pad->hasR = (caps.wCaps & JOYCAPS_HASR) != 0;
    pad->hasU = (caps.wCaps & JOYCAPS_HASU) != 0;
    pad->hasV = (caps.wCaps & JOYCAPS_HASV) != 0;
    pad->hasPov = (caps.wCaps & JOYCAPS_HASPOV) != 0;
    pad->buttonCount = static_cast<int32_t>(caps.wNumButtons);
    WinAPI_lstrcpynW(pad->productName, caps.szPname, 260);
    InputState.padCount++;
  }
}

// ---- Reads ----------------------------------------------------------------------------

bool OnMainThread() {
  // GetKeyboardState answers from the calling thread's own input, so the keys have to be read on
  // the thread that owns the window. With no owner recorded, any thread may read.
  const uint32_t owner = WindowState.windowThreadId;
  return owner == 0 || WinAPI_Table().GetCurrentThreadIdFunc() == owner;
}

bool UsingDirectInputMouse() {
  const InputDevices& d = Devices();
  return d.directInput && d.mouse && (g_inputWin.switches.useDirectInput || !IsVistaOrLater());
}

bool UsingSystemKeyboard() {
  const InputDevices& d = Devices();
  return !d.directInput || !d.keyboard || g_inputWin.switches.keyboardOff ||
         (IsVistaOrLater() && !g_inputWin.switches.useDirectInput);
}

// Takes the buttons from the same snapshot as the keys; bit 0x80 of a byte means down. Systems
// before Vista get 0 for the two side buttons.
void KeepMouseButtons(const BYTE state[256]) {
  InputState.mouseButtons[0] = state[VK_LBUTTON];
  InputState.mouseButtons[1] = state[VK_RBUTTON];
  InputState.mouseButtons[2] = state[VK_MBUTTON];
  InputState.mouseButtons[3] = IsVistaOrLater() ? state[VK_XBUTTON1] : 0;
  InputState.mouseButtons[4] = IsVistaOrLater() ? state[VK_XBUTTON2] : 0;
  InputState.mouseButtonsValid = 1;
}

void UpdateXInputPad(JoypadRecord& pad) {
  XINPUT_STATE state{};
  if (!Devices().getState || Devices().getState(static_cast<DWORD>(pad.xinputIndex), &state) != ERROR_SUCCESS) {
    std::memset(&pad.xinput, 0, sizeof pad.xinput);
    // A hat value of 0 means pushed up, so a hat at rest or without data is -1.
    for (int32_t& pov : pad.direct.pov) pov = -1;
    return;
  }
  const XINPUT_GAMEPAD& g = state.Gamepad;
  const JoypadXInputReport report{g.wButtons, g.bLeftTrigger, g.bRightTrigger, g.sThumbLX, g.sThumbLY, g.sThumbRX,
                                  g.sThumbRY};
  Input_ConvertXInputReport(report, pad.deadZone, &pad.direct, &pad.xinput);
}

void UpdateWinMMPad(int index, JoypadRecord& pad) {
  JOYINFOEX info{};
  info.dwSize = sizeof info;
  info.dwFlags = JOY_RETURNALL;
  // WinMM pads follow the XInput ones: with two XInput pads, index 3 is joystick id 1.
  const UINT id = static_cast<UINT>(index - Devices().xinputPadCount);
  JoypadDirectState& s = pad.direct;
  if (!WinAPI_Table().joyGetPosExFunc || WinAPI_Table().joyGetPosExFunc(id, &info) != JOYERR_NOERROR) {
    std::memset(&s, 0, sizeof s);
    for (int32_t& pov : s.pov) pov = -1;
    return;
  }
  const int dz = pad.deadZone;
  s.x = Input_ConvertWinMMAxis(info.dwXpos, dz);
  s.y = Input_ConvertWinMMAxis(info.dwYpos, dz);
  s.z = pad.hasZ ? Input_ConvertWinMMAxis(info.dwZpos, dz) : 0;
  s.rz = pad.hasR ? Input_ConvertWinMMAxis(info.dwRpos, dz) : 0;
  // U and V become the x and y rotation as R becomes the z rotation. An axis that the driver did
  // not announce stays 0.
  s.rx = pad.hasU ? Input_ConvertWinMMAxis(info.dwUpos, dz) : 0;
  s.ry = pad.hasV ? Input_ConvertWinMMAxis(info.dwVpos, dz) : 0;
  // Each bit becomes a byte in DirectInput's form: dwButtons 5 sets buttons 0 and 2 to 0x80.
  for (int b = 0; b < 24; b++) s.buttons[b] = (info.dwButtons & (1u << b)) ? 0x80 : 0;
  // WinMM gives 65535 for a centred hat and otherwise hundredths of a degree, the unit that
  // DirectInput uses as well.
  s.pov[0] = pad.hasPov ? (info.dwPOV == 65535 ? -1 : static_cast<int32_t>(info.dwPOV)) : -1;
  s.pov[1] = s.pov[2] = s.pov[3] = -1;
}

void UpdateDirectInputPad(PadDevice& platform, JoypadRecord& pad, bool ticked) {
  const bool signalled = Signalled(platform.event);
  // Within one millisecond the pad is read again only when its event tells of a change.
  if (!platform.device || (!ticked && !signalled)) return;
  DIJOYSTATE state{};
  platform.device->Poll();
  if (FAILED(platform.device->GetDeviceState(sizeof state, &state))) {
    // A read fails when access was lost, for example to another window. The pad is acquired and
    // read once more; if that fails too, pad.direct keeps its last state and a signalled event
    // stays set for the next try.
    if (SystemState.endRequest || !Devices().directInput || !platform.device) return;
    if (!AcquireOrFallBack(platform.device)) return;
    if (FAILED(platform.device->GetDeviceState(sizeof state, &state))) return;
  }
  static_assert(sizeof state == sizeof pad.direct, "joystick state layout");
  std::memcpy(&pad.direct, &state, sizeof state);
  if (signalled) WinAPI_Table().ResetEventFunc(platform.event);
}

// While running, a changed speed is sent at once and an unchanged one once a second. With the
// window inactive and alwaysRun off, both speeds count as 0, so motors that were on are stopped at
// the next call.
void SendXInputVibration(JoypadRecord& pad, uint32_t now) {
  if (!Devices().setState) return;
  const bool running = WindowState.active || WindowState.settings.alwaysRun;
  int32_t speed[2];
  // Power 0 to 10000 becomes motor speed 0 to 65535, so 5000 gives 32767. sentPower holds the
  // scaled speed for these pads.
  for (int m = 0; m < 2; m++)
    speed[m] = running && pad.motors[m].playing ? static_cast<int32_t>(pad.motors[m].power * 65535 / 10000) : 0;
  // The unsigned difference stays right when the tick wraps: from 0xFFFFFF00 to 0x2E8 is 1000.
  const bool due = now - pad.lastVibrationSendTime >= 1000;
  const bool changed = speed[0] != pad.motors[0].sentPower || speed[1] != pad.motors[1].sentPower;
  const bool wasOn = pad.motors[0].sentPower > 0 || pad.motors[1].sentPower > 0;
  if (!(running ? changed || due : wasOn || due)) return;
  XINPUT_VIBRATION v{static_cast<WORD>(speed[0]), static_cast<WORD>(speed[1])};
  Devices().setState(static_cast<DWORD>(pad.xinputIndex), &v);
  pad.motors[0].sentPower = speed[0];
  pad.motors[1].sentPower = speed[1];
  pad.lastVibrationSendTime = now;
}

// Treats each motor by itself and skips one whose effect could not be made. sentPower is on the 0
// to 10000 scale here, unlike for XInput pads.
void SendEffectVibration(PadDevice& platform, JoypadRecord& pad, uint32_t now) {
  const bool due = now - pad.lastVibrationSendTime >= 1000;
  bool sent = false;
  for (int m = 0; m < 2; m++) {
    IDirectInputEffect* effect = platform.effects[m];
    if (!effect) continue;
    const JoypadMotor& motor = pad.motors[m];
    const int32_t value = motor.playing ? motor.power : 0;
    if (value == motor.sentPower && !due) continue;
    if (motor.playing) {
      DICONSTANTFORCE constant{motor.power};
      DIPERIODIC periodic{static_cast<DWORD>(motor.power), 0, 0, 1500000};
      DIEFFECT params{};
      params.dwSize = sizeof params;
      params.cbTypeSpecificParams = m == 0 ? sizeof periodic : sizeof constant;
      params.lpvTypeSpecificParams = m == 0 ? static_cast<void*>(&periodic) : static_cast<void*>(&constant);
      // Only the type-specific part is replaced, so envelope, direction and duration stay as
      // CreateEffect set them. DIEP_START starts the effect in the same call.
      effect->SetParameters(&params, DIEP_TYPESPECIFICPARAMS | DIEP_START);
    } else {
      effect->Stop();
    }
    pad.motors[m].sentPower = value;
    sent = true;
  }
  if (sent) pad.lastVibrationSendTime = now;
}

}  // namespace

// ---- Platform entries ----------------------------------------------------------------------

int Input_SetUseDirectInput(int use) {
  // Turning it on also lifts an earlier off. directInputOff decides whether the next start creates
  // DirectInput, while useDirectInput is looked at on each mouse or keyboard read.
  if (use) {
    g_inputWin.switches.useDirectInput = 1;
    g_inputWin.switches.directInputOff = 0;
  } else {
    g_inputWin.switches.directInputOff = 1;
  }
  return 0;
}

// XInput is loaded before the joypads are listed, and mouse and keyboard need the DirectInput
// object first. It returns 0 on every path, so a back end that is not there only means fewer
// devices.
int Input_InitializePlatform() {
  WinAPI_Prepare();
  InputDevices& d = Devices();
  if (d.directInput || d.starting) return 0;
  Input_ResetState();
  // Comes after the test above, because it forgets the old pointers without releasing anything.
  d = InputDevices{};
  d.starting = 1;
  if (!g_inputWin.switches.xinputOff) LoadXInput();
  const bool useDirectInput = !g_inputWin.switches.directInputOff && CreateDirectInput();
  if (useDirectInput) {
    Input_SetupJoypadsPlatform();
    SetUpMouse();
    if (!g_inputWin.switches.keyboardOff) SetUpKeyboard();
    Log_AddUTF16(L"DirectInput 関連の初期化は正常に終了しました\n");
  } else {
    // Without a DirectInput object this finds only XInput pads. The WinMM joysticks have to be
    // added after them, since their ids are counted from the end of the XInput pads.
    Input_SetupJoypadsPlatform();
    AddWinMMJoysticks();
    Log_FormatUTF16(L"パッドの数は %d 個です", InputState.padCount);
    d.directInputNotUsed = 1;
    Log_AddUTF16(L"入力関連の初期化をしました\n");
  }
  if (!InputState.keyToPadSet) Input_SetDefaultKeyToPad();
  d.starting = 0;
  return 0;
}

// Releases what was there and numbers the pads from 0 again, so an index can stand for another
// controller afterwards. XInput pads come first because IsServedByXInput and the WinMM ids depend
// on their count.
int Input_SetupJoypadsPlatform() {
  InputDevices& d = Devices();
  Input_ReleaseJoypads();
  Log_AddUTF16(L"ジョイパッドの初期化... \n");
  InputState.padCount = 0;
  d.xinputPadCount = 0;
  Log_FormatUTF16(L"XInput 対応コントローラーのチェックを開始します");
  for (int user = 0; d.getState && user < 4; user++) {
    Log_FormatUTF16(L"XInput 対応コントローラー No.%d をチェック", user);
    XINPUT_STATE state{};
    if (d.getState(static_cast<DWORD>(user), &state) != ERROR_SUCCESS) {
      Log_FormatUTF16(L"XInput 対応コントローラー No.%d の接続は確認できませんでした", user);
      continue;
    }
    Log_FormatUTF16(L"XInput 対応コントローラー No.%d の接続を確認しました", user);
    JoypadRecord* pad = Input_AddJoypadRecord();
    if (!pad) break;
    // User numbers can have gaps: controllers at 0 and 2 become pads 0 and 1 with xinputIndex 0
    // and 2.
    pad->xinputIndex = user;
    pad->buttonCount = 16;
    WinAPI_lstrcpynW(pad->instanceName, kXInputName, 260);
    WinAPI_lstrcpynW(pad->productName, kXInputName, 260);
    Log_FormatUTF16(L"XInput 対応コントローラー No.%d を入力ナンバー %d で登録します", user, InputState.padCount);
    InputState.padCount++;
    d.xinputPadCount++;
  }
  Log_FormatUTF16(L"XInput 対応コントローラーのチェック完了");
  // The lack of DirectInput is an error only when nothing accounts for it, as when input was not
  // started.
  if (!d.directInput) return d.directInputNotUsed || g_inputWin.switches.directInputOff || d.starting ? 0 : -1;
  Log_FormatUTF16(L"DirectInput 対応ジョイパッドの列挙を開始します");
  d.directInput->EnumDevices(DI8DEVCLASS_GAMECTRL, EnumJoypad, nullptr, DIEDFL_ATTACHEDONLY);
  Log_FormatUTF16(L"DirectInput 対応ジョイパッドの列挙終了");
  return 0;
}

int Input_ReleaseJoypadsPlatform() {
  for (PadDevice& pad : Devices().pads) ReleasePad(pad);
  for (JoypadRecord& pad : InputState.pads) std::memset(&pad, 0, sizeof pad);
  InputState.padCount = 0;
  return 0;
}

// The devices are released before the DirectInput object that made them. The switches and the WMI
// answers lie outside InputDevices and last into the next start.
int Input_TerminatePlatform() {
  WinAPI_Prepare();
  InputDevices& d = Devices();
  Log_AddUTF16(d.directInput ? L"DirectInput 関連の終了処理... 完了\n" : L"入力関連の終了処理... 完了\n");
  Input_ReleaseJoypadsPlatform();
  if (d.directInput) {
    if (d.keyboard) {
      d.keyboard->SetEventNotification(nullptr);
      d.keyboard->Unacquire();
    }
    ReleaseCom(d.keyboard);
    CloseEvent(d.keyboardEvent);
    if (d.mouse) d.mouse->Unacquire();
    ReleaseCom(d.mouse);
    ReleaseCom(d.directInput);
  }
  // The XInput library stays loaded until the process ends: Wine's keeps a
  // thread of its own that runs on after FreeLibrary and faults in the
  // unloaded code. A later start loads it again, which only counts it.
  d = InputDevices{};
  return 0;
}

int Input_UpdateJoypadState(int index) {
  if (index < 0 || index >= InputState.padCount || index >= kInputMaxPads) return -1;
  JoypadRecord& pad = InputState.pads[index];
  const uint32_t now = Now();
  // everRead makes the first read count even if the tick happens to equal lastReadTime.
  const bool ticked = !pad.everRead || pad.lastReadTime != now;
  pad.everRead = 1;
  pad.lastReadTime = now;
  if (pad.xinputIndex >= 0) {
    if (ticked) UpdateXInputPad(pad);
  } else if (Devices().directInput) {
    // Called without a new tick too, since a signalled event can ask for a read within the same
    // millisecond.
    UpdateDirectInputPad(Devices().pads[index], pad, ticked);
  } else if (ticked) {
    UpdateWinMMPad(index, pad);
  }
  return 0;
}

// Returns 1 when new keys were stored and 0 when the old ones stand. The system's key state
// follows the messages a thread has taken, so pumpFirst brings it up to date before the read.
int Input_UpdateKeyboardState(bool pumpFirst) {
  WinAPIFunctions& t = WinAPI_Table();
  InputDevices& d = Devices();
  const uint32_t now = Now();
  const bool ticked = InputState.lastKeyboardReadTime != now;
  BYTE system[256];
  if (UsingSystemKeyboard()) {
    if (!OnMainThread() || !ticked) return 0;
    if (pumpFirst && Library_PumpMessagesCore() != 0) return 0;
    if (!t.GetKeyboardStateFunc(system)) return 0;
    Input_MapVirtualKeys(system, InputState.keys);
    KeepMouseButtons(system);
    InputState.lastKeyboardReadTime = now;
    return 1;
  }
  const bool signalled = Signalled(d.keyboardEvent);
  if (!ticked && !signalled) return 0;
  if (pumpFirst && Library_PumpMessagesCore() != 0) return 0;
  if (!d.keyboard) return 0;
  // A local buffer, so that a failed read leaves InputState.keys as it was.
  BYTE keys[256];
  if (FAILED(d.keyboard->GetDeviceState(sizeof keys, keys))) {
    d.keyboard->Acquire();
    if (FAILED(d.keyboard->GetDeviceState(sizeof keys, keys))) return 0;
  }
  std::memcpy(InputState.keys, keys, sizeof keys);
  if (signalled) t.ResetEventFunc(d.keyboardEvent);
  // The device mixes the right Shift up with the left one.
  if (t.GetKeyboardStateFunc(system)) InputState.keys[0x36] = system[VK_RSHIFT];
  InputState.lastKeyboardReadTime = now;
  return 1;
}

// Returns one bit per button, with bit 0 for left, 1 for right, 2 for middle and the side buttons
// after them: left and middle together give 5.
int Input_GetMouseButtonsPlatform() {
  InputDevices& d = Devices();
  if (UsingDirectInputMouse() && (WindowState.active || g_inputWin.switches.mouseWhileInactive)) {
    // The wheel delta stays in the device until the next read, so reading
    // once per tick loses nothing.
    const uint32_t now = Now();
    if (d.mouseReadDone && d.mouseReadTime == now) return d.mouseBits;
    DIMOUSESTATE2 state{};
    if (FAILED(d.mouse->GetDeviceState(sizeof state, &state))) {
      d.mouse->Acquire();
      if (FAILED(d.mouse->GetDeviceState(sizeof state, &state))) return 0;
    }
    // The device reports the movement since its last read, so the amounts are added up here.
    InputState.mouseWheel += state.lZ;
    int bits = 0;
    for (int i = 0; i < 8; i++)
      if (state.rgbButtons[i] & 0x80) bits |= 1 << i;
    d.mouseReadDone = 1;
    d.mouseReadTime = now;
    d.mouseBits = bits;
    return bits;
  }
  // Refreshes the kept buttons without handling messages. If no system read has stored any yet,
  // for example because DirectInput serves the keyboard, the state is read below for this call
  // only.
  Input_UpdateKeyboardState(false);
  BYTE fresh[5];
  const uint8_t* bytes = InputState.mouseButtons;
  if (!InputState.mouseButtonsValid) {
    BYTE system[256];
    if (!WinAPI_Table().GetKeyboardStateFunc(system)) return 0;
    const BYTE values[5] = {system[VK_LBUTTON], system[VK_RBUTTON], system[VK_MBUTTON], system[VK_XBUTTON1],
                            system[VK_XBUTTON2]};
    std::memcpy(fresh, values, 5);
    bytes = fresh;
  }
  const int count = IsVistaOrLater() ? 5 : 3;
  int bits = 0;
  for (int i = 0; i < count; i++)
    if (bytes[i] & 0x80) bits |= 1 << i;
  return bits;
}

// Hands out the address of the running total, not a copy. With DirectInput a read comes first, to
// add what the wheel did since the last one.
int32_t* Input_GetMouseWheelPlatform() {
  if (!UsingDirectInputMouse()) return &WindowState.input.wheelVertical;
  Input_GetMouseButtonsPlatform();
  return &InputState.mouseWheel;
}

int Input_ApplyJoypadDeadZone(int index) {
  if (index < 0 || index >= kInputMaxPads) return -1;
  // XInput and WinMM pads have no device here; they get their dead zone at each read instead.
  if (IDirectInputDevice8W* device = Devices().pads[index].device)
    ApplyDeadZone(device, InputState.pads[index].deadZone, false);
  return 0;
}

// WinMM pads have neither an XInput number nor a DirectInput device, so they are passed over.
int Input_UpdateJoypadVibrationPlatform() {
  const uint32_t now = Now();
  for (int i = 0; i < InputState.padCount; i++) {
    JoypadRecord& pad = InputState.pads[i];
    if (pad.xinputIndex >= 0) {
      SendXInputVibration(pad, now);
    } else if (Devices().pads[i].device) {
      SendEffectVibration(Devices().pads[i], pad, now);
    }
  }
  return 0;
}

// The access level cannot be changed while a device is acquired, so each pad is let go first.
// Exclusive access is asked for only while the window is active, which also ends an earlier
// fall-back to shared mode.
int Input_ReacquireDevices() {
  InputDevices& d = Devices();
  const HWND window = WindowState.windowHandle;
  for (int i = 0; i < InputState.padCount; i++) {
    IDirectInputDevice8W* device = d.pads[i].device;
    if (!device) continue;
    device->Unacquire();
    const bool exclusive = WindowState.active && !InputState.joypadExclusiveOff &&
                           SUCCEEDED(device->SetCooperativeLevel(window, DISCL_FOREGROUND | DISCL_EXCLUSIVE));
    if (!exclusive) device->SetCooperativeLevel(window, DISCL_BACKGROUND | DISCL_NONEXCLUSIVE);
    AcquireOrFallBack(device);
  }
  if (d.keyboard) {
    d.keyboard->Unacquire();
    d.keyboard->Acquire();
  }
  return 0;
}

int Input_SetMousePointPlatform(int x, int y) {
  WinAPIFunctions& t = WinAPI_Table();
  POINT at{x, y};
  if (Window_IsWindowedOrDesktop()) {
    double scaleX, scaleY;
    Window_GetDisplayScale(&scaleX, &scaleY);
    const SIZE scaled = Window_GetScaledScreenSize();
    // From picture to screen: at scale 1.5, x = 100 becomes 150, and a client area that starts at
    // 200 puts the cursor at 350. The clamp holds the point to the scaled picture.
    int px = static_cast<int>(x * scaleX);
    int py = static_cast<int>(y * scaleY);
    px = px < 0 ? 0 : px > scaled.cx ? scaled.cx : px;
    py = py < 0 ? 0 : py > scaled.cy ? scaled.cy : py;
    const RECT& client = WindowState.clientRect;
    at = {client.left + px, client.top + py};
    if (Window_IsPictureFittedToMaximised()) {
      // A picture narrower than the maximised client area is centred in it: 1440 within 1920 adds
      // 240.
      at.x += (client.right - client.left - scaled.cx) / 2;
      at.y += (client.bottom - client.top - scaled.cy) / 2;
    }
  }
  return t.SetCursorPosFunc(at.x, at.y) ? 0 : -1;
}

int Input_WaitForActiveWindowPlatform() {
  if (WindowState.windowHandle && !WindowState.active && !WindowState.inActivation) Window_WaitWhileInactive();
  return 0;
}

int Input_IsClosePostedPlatform() { return WindowState.closePosted; }
int Input_HasWindowPlatform() { return WindowState.windowHandle != nullptr; }

int Input_IsMouseOverActiveClientPlatform() {
  POINT at{};
  if (!WindowState.active || !WinAPI_Table().GetCursorPosFunc(&at)) return 0;
  // clientRect is in screen coordinates like the cursor position, so the difference is the place
  // within the client area.
  const RECT& r = WindowState.clientRect;
  const int x = at.x - r.left, y = at.y - r.top;
  return x >= 0 && x <= r.right - r.left && y >= 0 && y <= r.bottom - r.top;
}

uint32_t Input_GetTickPlatform() { return Now(); }

// The window part computes the position.
int Input_GetMousePoint(int* x, int* y) { return Window_GetMousePoint(x, y); }
