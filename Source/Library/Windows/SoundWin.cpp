/*
 * Opens one sound output out of several, keeps the device objects it needs, and gives each sound
 * buffer its platform voice or DirectSound buffer. The settings and device pointers sit in W, so
 * an output has to be chosen before SoundWin_Initialize, which tries the chosen outputs in turn
 * and falls back when one fails. SoundWin_StartThread then runs the periodic stream, buffer and
 * player work, and SoundWin_StopThread has to end it before SoundWin_Terminate takes the device
 * away. The buffer functions branch on W.useXAudio2: DirectSound plays from memory of its own,
 * while an XAudio2 voice is fed chunk by chunk by VoiceCallback on the engine's thread. MIDI
 * playback goes through MCI or through a DirectMusic performance, which then also supplies the
 * DirectSound device.
 */
#include "Windows/SoundWin.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <new>

#include "Windows/WinAPI.h"

#include <dmusici.h>
#include <dsound.h>
#include <xaudio2.h>

#include "Core/BaseFunc.h"
#include "Core/Log.h"
#include "Sound/Music.h"
#include "Sound/SoftSound.h"
#include "Sound/Sound.h"
#include "Sound/Sound3D.h"
#include "Sound/SoundBuffer.h"
#include "Windows/DeviceWrappers.h"
#include "Windows/LibraryWin.h"
#include "Windows/SoundAsioWin.h"
#include "Windows/SoundOutputWin.h"
#include "Windows/SystemWin.h"
#include "Windows/Window.h"

namespace {

// X3DAudio is not in the platform headers: its instance is 20 opaque bytes.
constexpr int kX3DAudioHandleBytes = 20;
using X3DAudioInitializeFunc = HRESULT(__cdecl*)(UINT32 speakerMask, float speedOfSound, BYTE* instance);
using XAudio2CreateFunc = HRESULT(WINAPI*)(IXAudio2** engine, UINT32 flags, XAUDIO2_PROCESSOR processor);
using X3DAudioCalculateFunc = void(__cdecl*)(const BYTE* instance, const Sound3DListener* listener,
                                             const Sound3DEmitter* emitter, UINT32 flags, Sound3DDspSettings* settings);
using CreateAudioReverbFunc = HRESULT(WINAPI*)(IUnknown** effect);
// Matrix, low-pass direct and reverb, reverb level, Doppler; the LFE redirect.
constexpr UINT32 kX3DAudioFlags = 0x3D;
// Added to the flags by SoundBufWin_Refresh3DParams when the device's speaker mask holds the
// low-frequency bit below.
constexpr UINT32 kX3DAudioRedirectToLfe = 0x20000;
constexpr DWORD kSpeakerLowFrequency = 0x8;

// The I3DL2 reverb record and the native reverb layouts of both versions.
struct ReverbI3DL2 {
  // Rooms, reflections and reverb levels are in hundredths of a decibel and the delays in seconds,
  // which is why ConvertReverb divides the former by 100 and multiplies the latter by 1000. The
  // field order has to match the preset rows of kReverbPresets, which are filled by position.
  float wetDryMix;
  int32_t room, roomHF;
  float roomRolloffFactor, decayTime, decayHFRatio;
  int32_t reflections;
  float reflectionsDelay;
  int32_t reverb;
  float reverbDelay, diffusion, density, hfReference;
};

#pragma pack(push, 1)
// Handed to the reverb effect as raw bytes, so order, widths and one-byte packing are part of the
// contract. The sizes are 4 + 4 + 12 + 32 + 4 = 56 bytes; 2.7 knows the record without its last
// field, 52 bytes, so nothing may be added before disableLateField.
struct ReverbNative {
  float wetDryMix;
  uint32_t reflectionsDelay;
  uint8_t reverbDelay, rearDelay, positionLeft, positionRight, positionMatrixLeft, positionMatrixRight, earlyDiffusion,
      lateDiffusion, lowEQGain, lowEQCutoff, highEQGain, highEQCutoff;
  float roomFilterFreq, roomFilterMain, roomFilterHF, reflectionsGain, reverbGain, decayTime, density, roomSize;
  int32_t disableLateField;  // 2.8 only
};
#pragma pack(pop)
static_assert(sizeof(ReverbNative) == 56, "the 2.8 reverb record is 56 bytes");

// The header's preset macros begin at the room level, so this puts the wet/dry mix of 100 percent
// in front of them to fill a whole ReverbI3DL2. The position of a row is the preset number callers
// pass, and row 0 is what every new reverb submix starts with.
#define ZAZUZ_PRESET(...) \
  { 100.0f, __VA_ARGS__ }
// Forest first; the rest in the order the effect headers publish them.
const ReverbI3DL2 kReverbPresets[30] = {
    ZAZUZ_PRESET(I3DL2_ENVIRONMENT_PRESET_FOREST),
    {100.0f, -10000, 0, 0.0f, 1.0f, 0.5f, -10000, 0.020f, -10000, 0.040f, 100.0f, 100.0f, 5000.0f},
    ZAZUZ_PRESET(I3DL2_ENVIRONMENT_PRESET_GENERIC),       ZAZUZ_PRESET(I3DL2_ENVIRONMENT_PRESET_PADDEDCELL),
    ZAZUZ_PRESET(I3DL2_ENVIRONMENT_PRESET_ROOM),          ZAZUZ_PRESET(I3DL2_ENVIRONMENT_PRESET_BATHROOM),
    ZAZUZ_PRESET(I3DL2_ENVIRONMENT_PRESET_LIVINGROOM),    ZAZUZ_PRESET(I3DL2_ENVIRONMENT_PRESET_STONEROOM),
    ZAZUZ_PRESET(I3DL2_ENVIRONMENT_PRESET_AUDITORIUM),    ZAZUZ_PRESET(I3DL2_ENVIRONMENT_PRESET_CONCERTHALL),
    ZAZUZ_PRESET(I3DL2_ENVIRONMENT_PRESET_CAVE),          ZAZUZ_PRESET(I3DL2_ENVIRONMENT_PRESET_ARENA),
    ZAZUZ_PRESET(I3DL2_ENVIRONMENT_PRESET_HANGAR),        ZAZUZ_PRESET(I3DL2_ENVIRONMENT_PRESET_CARPETEDHALLWAY),
    ZAZUZ_PRESET(I3DL2_ENVIRONMENT_PRESET_HALLWAY),       ZAZUZ_PRESET(I3DL2_ENVIRONMENT_PRESET_STONECORRIDOR),
    ZAZUZ_PRESET(I3DL2_ENVIRONMENT_PRESET_ALLEY),         ZAZUZ_PRESET(I3DL2_ENVIRONMENT_PRESET_CITY),
    ZAZUZ_PRESET(I3DL2_ENVIRONMENT_PRESET_MOUNTAINS),     ZAZUZ_PRESET(I3DL2_ENVIRONMENT_PRESET_QUARRY),
    ZAZUZ_PRESET(I3DL2_ENVIRONMENT_PRESET_PLAIN),         ZAZUZ_PRESET(I3DL2_ENVIRONMENT_PRESET_PARKINGLOT),
    ZAZUZ_PRESET(I3DL2_ENVIRONMENT_PRESET_SEWERPIPE),     ZAZUZ_PRESET(I3DL2_ENVIRONMENT_PRESET_UNDERWATER),
    ZAZUZ_PRESET(I3DL2_ENVIRONMENT_PRESET_SMALLROOM),     ZAZUZ_PRESET(I3DL2_ENVIRONMENT_PRESET_MEDIUMROOM),
    ZAZUZ_PRESET(I3DL2_ENVIRONMENT_PRESET_LARGEROOM),     ZAZUZ_PRESET(I3DL2_ENVIRONMENT_PRESET_MEDIUMHALL),
    ZAZUZ_PRESET(I3DL2_ENVIRONMENT_PRESET_LARGEHALL),     ZAZUZ_PRESET(I3DL2_ENVIRONMENT_PRESET_PLATE),
};
#undef ZAZUZ_PRESET

const GUID kClsidDirectSound = {0x47D4D946, 0x62E8, 0x11CF, {0x93, 0xBC, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const GUID kIidDirectSound = {0x279AFA83, 0x4981, 0x11CE, {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};
const GUID kClsidXAudio27 = {0x5A508685, 0xA254, 0x4FBA, {0x9B, 0x82, 0x9A, 0x24, 0xB0, 0x03, 0x06, 0xAF}};
const GUID kIidXAudio27 = {0x8BCF1F58, 0x9FE7, 0x4583, {0x8A, 0xC6, 0xE2, 0xAD, 0xC4, 0x65, 0xC8, 0xBB}};
const GUID kClsidAudioReverb27 = {0x6A93130E, 0x1D53, 0x41D1, {0xA9, 0xCF, 0xE7, 0x58, 0x80, 0x0B, 0xB1, 0x79}};

// Everything the outputs share. W has static storage, so all members begin as zero: with no setter
// called, ASIO, waveOut and XAudio2 are off, WASAPI is tried first and DirectSound is what
// remains.
struct SoundWinState {
  // Non-null means the 2.8 library is loaded, and the rest of the code uses exactly this to tell
  // the 2.8 interfaces from the 2.7 ones.
  HMODULE xaudio2Module;
  XAudio2CreateFunc xaudio2Create;
  FARPROC createAudioReverb;
  HMODULE x3dAudioModule;
  X3DAudioInitializeFunc x3dAudioInitialize;
  FARPROC x3dAudioCalculate;
  // Doubles as the flag that the layer is open: SoundWin_Initialize refuses to run while it is
  // set, and SoundWin_IsInitialized tests it. Self-mixed outputs store kPlaceholderDevice here,
  // which must not be called through or released.
  IUnknown* deviceObject;  // IXAudio2 (either version) or IDirectSound
  ReverbNative reverbPresets[30];
  IXAudio2MasteringVoice* masteringVoice;  // same slots in both versions, for what is called here
  uint32_t outputChannelMask;
  BYTE x3dAudioInstance[kX3DAudioHandleBytes];
  IDirectSoundBuffer* primaryBuffer;
  IDirectSoundBuffer* silentBuffer;
  // Mind the sense of disableWASAPI: zero means WASAPI is to be tried, while the other settings
  // are switched on by 1. SoundWin_Initialize rewrites them when an output fails, so afterwards
  // they describe what is left, not what was asked for.
  int32_t useXAudio2, disableWASAPI, useASIO, useMMEWaveOut, useSoftwareBuffers;
  HANDLE soundThread;
  DWORD soundThreadId;
  // Written from both sides: SoundWin_StopThread sets 1 and the thread answers with 2 as its last
  // act, hence the atomic.
  std::atomic<int32_t> soundThreadState;  // 0 running, 1 stop asked, 2 ended
  int processorCountOverride;
  // MIDI output: the MCI sequencer's play flag and temporary file, the
  // DirectMusic objects.
  int32_t midiMciPlaying;
  wchar_t midiTempFilePath[MAX_PATH];
  IDirectMusicPerformance8* musicPerformance;
  IDirectMusicLoader8* musicLoader;
};
SoundWinState W;

// The object behind W.deviceObject depends on the output that opened, and these casts do not check
// it. Engine28 is valid when W.xaudio2Module is set, Engine27 when XAudio2 runs without that
// module, and DirectSoundObject when neither XAudio2 nor a self-mixed output is in use.
IXAudio2* Engine28() { return reinterpret_cast<IXAudio2*>(W.deviceObject); }
IXAudio27* Engine27() { return reinterpret_cast<IXAudio27*>(W.deviceObject); }
IDirectSound* DirectSoundObject() { return reinterpret_cast<IDirectSound*>(W.deviceObject); }
bool XAudio2() { return W.useXAudio2 != 0; }

// Turns an I3DL2 record into the parameters the XAudio2 reverb takes. Fields not assigned below
// stay zero from the clearing line, and the room rolloff factor is not carried over.
void ConvertReverb(const ReverbI3DL2& in, ReverbNative& out) {
  out = {};
  out.rearDelay = 5;
  out.positionLeft = out.positionRight = 6;
  out.positionMatrixLeft = out.positionMatrixRight = 27;
  out.roomSize = 100.0f;
  out.lowEQCutoff = 4;
  out.highEQCutoff = 6;
  out.roomFilterMain = static_cast<float>(in.room) / 100.0f;
  out.roomFilterHF = static_cast<float>(in.roomHF) / 100.0f;
  // The high-frequency decay ratio becomes an equaliser gain, where 8 is no change and each step
  // down is a cut. A ratio of 2.0 gives -4 * log10(2) = -1.2, cut to -1, so the low gain is 7 and
  // the decay time is doubled, since the longer high-frequency decay is now the reference. The
  // limit of -8 keeps the gain from going below 0.
  if (in.decayHFRatio >= 1.0f) {
    int k = static_cast<int>(-4.0 * std::log10(static_cast<double>(in.decayHFRatio)));
    if (k < -8) k = -8;
    out.lowEQGain = static_cast<uint8_t>(k < 0 ? k + 8 : 8);
    out.highEQGain = 8;
    out.decayTime = in.decayTime * in.decayHFRatio;
  } else {
    // The mirrored case for highs that die sooner: a ratio of 0.5 gives 4 * log10(0.5) = -1.2, cut
    // to -1, so the high gain is 7 while the low gain and the decay time stay as they are.
    int k = static_cast<int>(4.0 * std::log10(static_cast<double>(in.decayHFRatio)));
    if (k < -8) k = -8;
    out.lowEQGain = 8;
    out.highEQGain = static_cast<uint8_t>(k < 0 ? k + 8 : 8);
    out.decayTime = in.decayTime;
  }
  // Seconds become milliseconds, held to 1 to 299 for the reflections and to at most 84 for the
  // reverb. The second row of the table, 0.020 and 0.040 seconds, gives 20 and 40. The limit is
  // also what lets the reverb delay fit its single byte.
  float d = in.reflectionsDelay * 1000.0f;
  out.reflectionsDelay = static_cast<uint32_t>(d >= 300.0f ? 299.0f : d < 1.0f ? 1.0f : d);
  d = in.reverbDelay * 1000.0f;
  out.reverbDelay = static_cast<uint8_t>(d >= 85.0f ? 84.0f : d);
  out.reflectionsGain = static_cast<float>(in.reflections) / 100.0f;
  out.reverbGain = static_cast<float>(in.reverb) / 100.0f;
  // Percent is scaled to the 0 to 15 steps of the effect and cut to a whole step, so 100 gives 15
  // and 50 gives 7.
  out.earlyDiffusion = out.lateDiffusion = static_cast<uint8_t>(in.diffusion * 15.0f / 100.0f);
  out.density = in.density;
  out.roomFilterFreq = in.hfReference;
  out.wetDryMix = in.wetDryMix;
}

// Has to run before a 3D buffer is created or a preset is asked for, because both copy from
// W.reverbPresets. Both XAudio2 start paths call it once their mastering voice exists.
void ConvertPresets() {
  for (int i = 0; i < 30; ++i) ConvertReverb(kReverbPresets[i], W.reverbPresets[i]);
}

void LogErrorCode(HRESULT result) { Log_FormatShiftJIS("\x83\x47\x83\x89\x81\x5b\x83\x52\x81\x5b\x83\x68 %x", result); }

// ---- XAudio2 ----

bool StartXAudio28() {
  Log_AddUTF16(L"XAudio2_8.dll を使用します\n");
  // The 2.8 library exports the engine, the reverb and the X3DAudio functions alike, so all four
  // come from one module. A missing one is stored as null; the users of the last three test for
  // that before they call.
  W.xaudio2Create = reinterpret_cast<XAudio2CreateFunc>(reinterpret_cast<void*>(GetProcAddress(W.xaudio2Module, "XAudio2Create")));
  W.createAudioReverb = GetProcAddress(W.xaudio2Module, "CreateAudioReverb");
  W.x3dAudioInitialize =
      reinterpret_cast<X3DAudioInitializeFunc>(reinterpret_cast<void*>(GetProcAddress(W.xaudio2Module, "X3DAudioInitialize")));
  W.x3dAudioCalculate = GetProcAddress(W.xaudio2Module, "X3DAudioCalculate");
  Log_AddUTF16(L"XAudio2 インターフェースの取得と初期化を行います....  ");
  IXAudio2* engine = nullptr;
  // A library without the entry point fails like a failed creation.
  const HRESULT result = W.xaudio2Create ? W.xaudio2Create(&engine, 0, XAUDIO2_DEFAULT_PROCESSOR) : E_NOINTERFACE;
  if (FAILED(result) || !engine) {
    Log_AddUTF16(L"初期化に失敗しました\n");
    LogErrorCode(result);
    return false;
  }
  // Stored before the mastering voice is made, so that when this function fails from here on,
  // StartXAudio2 finds the engine and releases it.
  W.deviceObject = engine;
  Log_AddUTF16(L"成功 Ver2.8\n");
  if (FAILED(engine->CreateMasteringVoice(&W.masteringVoice, 0, static_cast<UINT32>(Sound_State.outputFrequency), 0, nullptr,
                                          nullptr, AudioCategory_GameEffects))) {
    Log_AddUTF16(L"XAudio2MasteringVoiceの作成に失敗しました\n");
    return false;
  }
  ConvertPresets();
  Sound_State.xaudio2Active = 1;
  return true;
}

// 0 success, 1 failed (fall back), 2 no 2.7 class: try the next output.
int StartXAudio27() {
  Log_AddUTF16(L"XAudio2 インターフェースの取得を行います....  ");
  void* engine = nullptr;
  if (FAILED(WinAPI_FunctionTable.CoCreateInstanceFunc(kClsidXAudio27, nullptr, CLSCTX_ALL, kIidXAudio27, &engine)) || !engine) {
    Log_AddUTF16(L"XAudio2インターフェースの取得に失敗しました\n");
    return 2;
  }
  // From here on a failure leaves the engine in W.deviceObject, and StartXAudio2 releases it. The
  // caller treats 1 and 2 alike, as anything but 0.
  W.deviceObject = static_cast<IUnknown*>(engine);
  Log_FormatUTF16(L"成功 Ver2.%d", 7);
  Log_AddUTF16(L"引き続きインターフェースの初期化処理...  ");
  // The 2.7 engine comes from COM uninitialised, unlike the 2.8 one, whose create function does
  // both steps. No voice can be made before this call.
  const HRESULT result = Engine27()->Initialize(0, XAUDIO2_DEFAULT_PROCESSOR);
  if (FAILED(result)) {
    Log_AddUTF16(L"初期化に失敗しました\n");
    LogErrorCode(result);
    return 1;
  }
  Log_AddUTF16(L"成功\n");
  Log_AddUTF16(L"X3DAudio.DLL の読み込み中... ");
  // X3DAudio is a library of its own here. Without it the 2.7 engine is given up altogether,
  // although 3D placement is all it serves.
  W.x3dAudioModule = LoadLibraryExW(L"X3DAudio1_7.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (!W.x3dAudioModule) {
    Log_AddUTF16(L"失敗、X3DAudio、XAudio2は使用しません\n");
    return 1;
  }
  Log_AddUTF16(L"成功\n");
  W.x3dAudioInitialize =
      reinterpret_cast<X3DAudioInitializeFunc>(reinterpret_cast<void*>(GetProcAddress(W.x3dAudioModule, "X3DAudioInitialize")));
  W.x3dAudioCalculate = GetProcAddress(W.x3dAudioModule, "X3DAudioCalculate");
  IXAudio27MasteringVoice* voice = nullptr;
  // The argument list differs from the 2.8 call: a device index stands before the effect chain and
  // there is no stream category. That is why the voice is made through the 2.7 interface and cast
  // afterwards.
  if (FAILED(Engine27()->CreateMasteringVoice(reinterpret_cast<IXAudio2MasteringVoice**>(&voice), 0,
                                              static_cast<UINT32>(Sound_State.outputFrequency), 0, 0, nullptr))) {
    Log_AddUTF16(L"XAudio2MasteringVoiceの作成に失敗しました\n");
    FreeLibrary(W.x3dAudioModule);
    W.x3dAudioModule = nullptr;
    W.x3dAudioInitialize = nullptr;
    W.x3dAudioCalculate = nullptr;
    return 1;
  }
  W.masteringVoice = reinterpret_cast<IXAudio2MasteringVoice*>(voice);
  ConvertPresets();
  Sound_State.xaudio2Active = 1;
  return 0;
}

// Must run before the engine is released, since the voice belongs to the engine. Clearing the
// pointer makes a second call harmless.
void DestroyMasteringVoice() {
  if (W.masteringVoice) W.masteringVoice->DestroyVoice();
  W.masteringVoice = nullptr;
}

// True when XAudio2 opened; otherwise the engine is gone and XAudio2 is off.
bool StartXAudio2() {
  // The log indent opened here stays open on success; SoundWin_StartThread closes it with the
  // final message. On failure it is closed below, so each path is balanced once.
  Log_AddUTF16(L"XAudio2 の初期化を行います\n");
  Log_Indent();
  W.xaudio2Module = LoadLibraryExW(L"XAudio2_8.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  bool ok;
  // The choice between the versions rests on whether the 2.8 library loads. If it loads but its
  // engine fails, 2.7 is not tried and the whole of XAudio2 counts as failed.
  if (W.xaudio2Module) {
    ok = StartXAudio28();
  } else {
    ok = StartXAudio27() == 0;
  }
  if (ok) return true;
  DestroyMasteringVoice();
  ReleaseCom(W.deviceObject);
  // Clearing the setting is what makes the loop in SoundWin_Initialize move on to DirectSound
  // instead of trying XAudio2 again.
  W.useXAudio2 = 0;
  Sound_State.xaudio2Active = 0;
  // The failed start took the log one level deeper.
  Log_Unindent();
  return false;
}

void AfterXAudio2Start() {
  if (!W.xaudio2Module) {
    XAUDIO2_DEVICE_DETAILS details{};
    Engine27()->GetDeviceDetails(0, &details);
    Log_Indent();
    Log_FormatWide(L"Device Name : %s", details.DisplayName);
    Log_FormatUTF16(L"チャンネル数:%d", details.OutputFormat.Format.nChannels);
    Log_FormatUTF16(L"ビット精度:%dbit", details.OutputFormat.Format.wBitsPerSample);
    Log_FormatUTF16(L"サンプリングレート:%dHz", details.OutputFormat.Format.nSamplesPerSec);
    Log_Unindent();
    W.outputChannelMask = details.OutputFormat.dwChannelMask;
    Sound_State.outputChannels = details.OutputFormat.Format.nChannels;
  } else {
    DWORD mask = 0;
    W.masteringVoice->GetChannelMask(&mask);
    W.outputChannelMask = mask;
    int bits = 0;
    // The 2.8 voice gives a mask with one bit per speaker, so the channel count is the number of
    // bits set: 0x3 gives 2 and 0x3F gives 6.
    for (int i = 0; i < 32; ++i) bits += (mask >> i) & 1;
    Sound_State.outputChannels = bits;
  }
  // The instance depends on the speaker mask, so this has to come after the mask is known and
  // before the first SoundBufWin_Refresh3DParams. The speed of sound, in metres per second, scales
  // the Doppler shift.
  if (W.x3dAudioInitialize) W.x3dAudioInitialize(W.outputChannelMask, 343.5f, W.x3dAudioInstance);
}

// ---- DirectSound ----

int StartDirectSound() {
  // Creates the device, takes priority level and sets the primary buffer's format. Every failure
  // up to the primary buffer releases the device and returns -1, so W.deviceObject is null again
  // and SoundWin_Initialize can be called anew.
  Log_AddUTF16(L"DirectSound の初期化を行います\n");
  Log_AddUTF16(L"DirectSound インターフェースの取得を行います....  ");
  void* object = nullptr;
  if (FAILED(WinAPI_FunctionTable.CoCreateInstanceFunc(kClsidDirectSound, nullptr, CLSCTX_ALL, kIidDirectSound, &object)) ||
      !object) {
    W.deviceObject = nullptr;
    Log_AddUTF16(L"DirectSoundインターフェースの取得に失敗しました\n");
    return -1;
  }
  W.deviceObject = static_cast<IUnknown*>(object);
  Log_AddUTF16(L"成功\n");
  Log_AddUTF16(L"引き続きインターフェースの初期化処理...  ");
  const HRESULT result = DirectSoundObject()->Initialize(nullptr);
  if (FAILED(result)) {
    Log_AddUTF16(L"初期化に失敗しました\n");
    LogErrorCode(result);
    ReleaseCom(W.deviceObject);
    return -1;
  }
  Log_AddUTF16(L"成功\n");
  // Priority level is needed for the SetFormat call on the primary buffer further down;
  // DirectSound refuses that call at the normal level.
  if (FAILED(DirectSoundObject()->SetCooperativeLevel(WinAPI_FunctionTable.GetDesktopWindowFunc(), DSSCL_PRIORITY))) {
    Log_AddUTF16(L"DirectSoundの協調レベルの設定に失敗しました\n");
    ReleaseCom(W.deviceObject);
    return -1;
  }
  DSBUFFERDESC desc{};
  desc.dwSize = sizeof desc;
  desc.dwFlags = DSBCAPS_PRIMARYBUFFER | (W.useSoftwareBuffers ? DSBCAPS_LOCSOFTWARE : 0);
  if (FAILED(DirectSoundObject()->CreateSoundBuffer(&desc, &W.primaryBuffer, nullptr))) {
    Log_AddUTF16(L"DirectSoundのプライマリサウンドバッファの作成に失敗しました\n");
    W.primaryBuffer = nullptr;
    ReleaseCom(W.deviceObject);
    return -1;
  }
  DSCAPS caps{};
  caps.dwSize = sizeof caps;
  DirectSoundObject()->GetCaps(&caps);
  // The mixing format is the best the device claims, up to 16-bit stereo at 44100 Hz. That full
  // case gives a block of 2 * 16 / 8 = 4 bytes and 176400 bytes per second.
  WAVEFORMATEX format{};
  format.wFormatTag = WAVE_FORMAT_PCM;
  format.nChannels = (caps.dwFlags & DSCAPS_PRIMARYSTEREO) ? 2 : 1;
  format.wBitsPerSample = (caps.dwFlags & DSCAPS_PRIMARY16BIT) ? 16 : 8;
  format.nSamplesPerSec = caps.dwMaxSecondarySampleRate < 44100 ? caps.dwMaxSecondarySampleRate : 44100;
  format.nBlockAlign = static_cast<WORD>(format.nChannels * format.wBitsPerSample / 8);
  format.nAvgBytesPerSec = format.nSamplesPerSec * format.nBlockAlign;
  // A refused format is logged and the start still succeeds, with the primary buffer left in the
  // format it had.
  if (FAILED(W.primaryBuffer->SetFormat(&format))) {
    Log_AddUTF16(L"DirectSoundのプライマリサウンドバッファのフォーマット設定に失敗しました\n");
  }
  return 0;
}

BOOL CALLBACK LogDirectSoundDevice(LPGUID, LPCWSTR description, LPCWSTR module, LPVOID) {
  Log_FormatUTF16(L"Module Name : %15s   Description : %s ", module, description);
  return TRUE;
}

const GUID kClsidMusicLoader = {0xD2AC2892, 0xB39B, 0x11D1, {0x87, 0x04, 0x00, 0x60, 0x08, 0x93, 0xB1, 0xBD}};
const GUID kIidMusicLoader8 = {0x19E7C08C, 0x0A44, 0x4E6A, {0xA1, 0x16, 0x59, 0x5A, 0x7C, 0xD5, 0xDE, 0x8C}};
const GUID kClsidMusicPerformance = {0xD2AC2881, 0xB39B, 0x11D1, {0x87, 0x04, 0x00, 0x60, 0x08, 0x93, 0xB1, 0xBD}};
const GUID kIidMusicPerformance8 = {0x679C4137, 0xC62E, 0x4147, {0xB2, 0xB4, 0x9D, 0x56, 0x9A, 0xCB, 0x25, 0x4C}};
const GUID kClsidDirectMusic = {0x636B9F10, 0x0C7D, 0x11D1, {0x95, 0xB2, 0x00, 0x20, 0xAF, 0xDC, 0x74, 0x21}};
const GUID kIidDirectMusic = {0x6536115A, 0x7B2D, 0x11D2, {0xBA, 0x18, 0x00, 0x00, 0xF8, 0x75, 0xAC, 0x12}};
const GUID kIidDirectMusic8 = {0x2D3629F7, 0x813D, 0x4939, {0x85, 0x08, 0xF0, 0x5C, 0x6B, 0x75, 0xFD, 0x97}};

static_assert(sizeof(DMUS_PORTCAPS) == 308 && sizeof(DMUS_AUDIOPARAMS) == 40, "the records DirectMusic is handed");

// The DirectSound device made through a DirectMusic performance, so that
// MIDI plays on it too. 1 open, 0 back to MCI (the choice runs again), -1
// the start fails.
int StartDirectMusic() {
  // XAudio2 is switched off first because the performance brings a DirectSound device, and the
  // buffer functions decide by that setting. It stays off even when this start falls back to MCI.
  WinAPIFunctions& api = WinAPI_FunctionTable;
  W.useXAudio2 = 0;
  Log_AddUTF16(L"DirectSound8 の初期化を行います\n");
  if (FAILED(api.CoCreateInstanceFunc(kClsidMusicLoader, nullptr, CLSCTX_INPROC, kIidMusicLoader8,
                                      reinterpret_cast<void**>(&W.musicLoader)))) {
    W.musicLoader = nullptr;
    Log_AddUTF16(L"DirectMusicLoader8 オブジェクトの作成に失敗しました\n");
    Log_AddUTF16(L"前バージョンでの初期化処理に移ります\n");
    // Setting the mode to 0 is what ends the retry: the loop in SoundWin_Initialize tests midiMode
    // first and would otherwise come straight back here.
    Sound_State.midiMode = 0;
    return 0;
  }
  if (FAILED(api.CoCreateInstanceFunc(kClsidMusicPerformance, nullptr, CLSCTX_INPROC, kIidMusicPerformance8,
                                      reinterpret_cast<void**>(&W.musicPerformance)))) {
    W.musicPerformance = nullptr;
    ReleaseCom(W.musicLoader);
    Log_AddUTF16(L"DirectMusicPerformance オブジェクトの作成に失敗しました\n");
    Sound_State.midiMode = 0;
    return 0;
  }
  IDirectMusic* music = nullptr;
  IDirectMusic8* music8 = nullptr;
  if (FAILED(api.CoCreateInstanceFunc(kClsidDirectMusic, nullptr, CLSCTX_INPROC_SERVER, kIidDirectMusic,
                                      reinterpret_cast<void**>(&music))) ||
      !music) {
    Log_AddUTF16(L"DirectMusic オブジェクトの取得に失敗しました\n");
    return -1;
  }
  if (FAILED(music->QueryInterface(kIidDirectMusic8, reinterpret_cast<void**>(&music8))) || !music8) {
    music->Release();
    Log_AddUTF16(L"DirectMusic8 オブジェクトの取得に失敗しました\n");
    return -1;
  }
  // Lists the ports in the log and changes nothing else. The loop has no count to go by and ends
  // at the first index EnumPort does not answer with S_OK.
  for (DWORD i = 0;; ++i) {
    DMUS_PORTCAPS caps{};
    caps.dwSize = sizeof caps;
    if (music8->EnumPort(i, &caps) != S_OK) break;
    caps.wszDescription[DMUS_MAX_DESCRIPTION - 1] = 0;
    Log_FormatWide(L"%s  Device%d:%s ", caps.dwClass == DMUS_PC_OUTPUTCLASS ? L"Output port" : L"Input port",
                   static_cast<int>(i), caps.wszDescription);
  }
  music8->Release();
  music->Release();
  DMUS_AUDIOPARAMS params{};
  params.dwSize = sizeof params;
  params.fInitNow = TRUE;
  params.dwValidData = DMUS_AUDIOPARAMS_FEATURES | DMUS_AUDIOPARAMS_SAMPLERATE;
  params.dwFeatures = DMUS_AUDIOF_ALL;
  params.dwSampleRate = 44100;
  W.deviceObject = nullptr;
  IDirectSound* sound = nullptr;
  const DWORD path = Sound_State.midiMode == 2 ? DMUS_APATH_DYNAMIC_STEREO : DMUS_APATH_SHARED_STEREOPLUSREVERB;
  // InitAudio creates the DirectSound object itself and hands it out through sound, and that
  // object becomes the device every later buffer is made on. The mode picks the default audio
  // path, plain stereo for 2 and stereo plus reverb for 1.
  if (FAILED(W.musicPerformance->InitAudio(nullptr, &sound, nullptr, path, 64, DMUS_AUDIOF_ALL, &params)) || !sound) {
    Log_AddUTF16(L"DirectMusicPerformanceオブジェクトの初期化に失敗しました\n");
    return -1;
  }
  W.deviceObject = sound;
  return 1;
}

// Starts a looping buffer of silence, then writes the device's capabilities to the log. None of
// its failures stop the start: without the silent buffer W.silentBuffer stays null, and
// SoundWin_Terminate allows for that.
void AfterDirectSoundStart() {
  WAVEFORMATEX format{WAVE_FORMAT_PCM, 1, 22050, 44100, 2, 16, 0};
  DSBUFFERDESC desc{};
  desc.dwSize = sizeof desc;
  const DWORD placement = W.useSoftwareBuffers ? DSBCAPS_LOCSOFTWARE : DSBCAPS_STATIC;
  desc.dwFlags = 0x180E0 | placement;
  // 9000 mono 16-bit frames are 18000 bytes, about 0.4 seconds at 22050 Hz, which the looping play
  // repeats until SoundWin_Terminate.
  desc.dwBufferBytes = 9000 * format.nBlockAlign;
  desc.lpwfxFormat = &format;
  // A driver may refuse the full set of controls, so a second attempt asks for volume and pan
  // alone. SoundBufWin_Create falls back in the same way.
  if (FAILED(DirectSoundObject()->CreateSoundBuffer(&desc, &W.silentBuffer, nullptr))) {
    desc.dwFlags = DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN | placement;
    if (FAILED(DirectSoundObject()->CreateSoundBuffer(&desc, &W.silentBuffer, nullptr))) {
      Log_AddUTF16(L"無音バッファの作成に失敗しました");
      W.silentBuffer = nullptr;
    }
  }
  if (W.silentBuffer) {
    void *a = nullptr, *b = nullptr;
    DWORD na = 0, nb = 0;
    if (FAILED(W.silentBuffer->Lock(0, desc.dwBufferBytes, &a, &na, &b, &nb, 0))) {
      Log_AddUTF16(L"無音バッファのロックに失敗しました");
      ReleaseCom(W.silentBuffer);
    } else {
      // A lock can come back in two parts when it wraps round the end of the buffer, so both are
      // cleared when present. A new buffer's contents are not guaranteed to be silent.
      if (a) std::memset(a, 0, na);
      if (b) std::memset(b, 0, nb);
      W.silentBuffer->Unlock(a, na, b, nb);
      W.silentBuffer->Play(0, 0, DSBPLAY_LOOPING);
    }
  }
  Log_Indent();
  DSCAPS caps{};
  caps.dwSize = sizeof caps;
  DirectSoundObject()->GetCaps(&caps);
  Log_AddUTF16(L"DirectSound デバイスを列挙します\n");
  // Two indent levels are open from here, so each early return below has to unindent twice.
  Log_Indent();
  HMODULE dsound = LoadLibraryExA("DSound.DLL", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (!dsound) {
    Log_AddUTF16(L"DSOUND.DLL のロードに失敗しました\n");
    Log_Unindent();
    Log_Unindent();
    return;
  }
  using Enumerate = HRESULT(WINAPI*)(LPDSENUMCALLBACKW, LPVOID);
  auto enumerate = reinterpret_cast<Enumerate>(reinterpret_cast<void*>(GetProcAddress(dsound, "DirectSoundEnumerateW")));
  if (!enumerate) {
    FreeLibrary(dsound);
    Log_AddUTF16(L"DirectSound デバイスの列挙用関数のポインタ取得に失敗しました\n");
    Log_Unindent();
    Log_Unindent();
    return;
  }
  enumerate(LogDirectSoundDevice, nullptr);
  Log_Unindent();
  auto ok = [&](DWORD flag) { return (caps.dwFlags & flag) ? L"OK" : L"NO"; };
  Log_FormatUTF16(L"最大サンプリングレート:%.2fKHz 最小サンプリングレート:%.2fKHz ", caps.dwMaxSecondarySampleRate / 1000.0,
                  caps.dwMinSecondarySampleRate / 1000.0);
  Log_FormatUTF16(L"総サウンドメモリ領域:%.2fKB 空きサウンドメモリ領域:%.2fKB ", caps.dwTotalHwMemBytes / 1024.0,
                  caps.dwFreeHwMemBytes / 1024.0);
  Log_AddUTF16(L"利用可能サンプリング精度\n");
  Log_FormatWide(L"  Primary    16bit = %s  8bit = %s ", ok(0x8), ok(0x4));
  Log_FormatWide(L"  Secondary  16bit = %s  8bit = %s ", ok(0x800), ok(0x400));
  Log_AddUTF16(L"利用可能チャンネル\n");
  Log_FormatWide(L"  Primary    MONO = %s   STEREO = %s ", ok(0x1), ok(0x2));
  Log_FormatWide(L"  Secondary  MONO = %s   STEREO = %s ", ok(0x100), ok(0x200));
  Log_Unindent();
  FreeLibrary(dsound);
}

// The listener starts at the origin, looking along +z with +x to the right. The front and right
// vectors have to stay unit length and at right angles to each other to describe a plain rotation.
void SetListenerDefaults() {
  SoundSystemState& s = Sound_State;
  const float position[3] = {0, 0, 0}, front[3] = {0, 0, 1}, right[3] = {1, 0, 0};
  const float cone[4] = {2.6179941f, 5.7595868f, 1.0f, 0.75f};
  std::memcpy(s.listenerPosition, position, sizeof position);
  std::memcpy(s.listenerFront, front, sizeof front);
  std::memcpy(s.listenerRight, right, sizeof right);
  std::memcpy(s.listenerCone, cone, sizeof cone);
}

// One round about every 10 ms until a stop is asked or the library is no longer initialised.
// Sound_State.initialised must therefore be set before the thread starts, or it ends at once. The
// two locks are taken one after the other and not nested, so this thread cannot hold one while
// waiting for the other.
DWORD WINAPI SoundThread(LPVOID) {
  WinAPI_Prepare();
  while (W.soundThreadState != 1 && Sound_State.initialised) {
    CriticalSection_Enter(Sound_Lock(), __FILE__, __LINE__);
    Sound_ProcessStreams();
    Sound_ProcessBufferCycles();
    Sound_ProcessPlayFinish();
    CriticalSection_Leave(Sound_Lock());
    CriticalSection_Enter(SoftSound_Lock(), __FILE__, __LINE__);
    SoftSound_ProcessPlayers();
    CriticalSection_Leave(SoftSound_Lock());
    Sleep(10);
  }
  W.soundThreadState = 2;
  return 0;
}

// ---- the voice callback ----

class VoiceCallback final : public IXAudio2VoiceCallback {
 public:
  // Keeps a bare pointer to its buffer, so the SoundBuf must stay at its address for as long as
  // the voice exists.
  explicit VoiceCallback(SoundBuf* owner) : owner_(owner) {}
  void STDMETHODCALLTYPE OnVoiceProcessingPassStart(UINT32 bytesRequired) override;
  void STDMETHODCALLTYPE OnVoiceProcessingPassEnd() override {}
  void STDMETHODCALLTYPE OnStreamEnd() override {}
  void STDMETHODCALLTYPE OnBufferStart(void*) override {}
  // Runs on the engine's thread when a queued chunk has been played. The play position moves to
  // everything submitted so far, so it advances in steps of a chunk rather than smoothly. The
  // context is the buffer that OnVoiceProcessingPassStart put into pContext.
  void STDMETHODCALLTYPE OnBufferEnd(void* context) override {
    auto* b = static_cast<SoundBuf*>(context);
    b->playPosition = b->submitPosition.load();
  }
  void STDMETHODCALLTYPE OnLoopEnd(void*) override {}
  void STDMETHODCALLTYPE OnVoiceError(void*, HRESULT) override {}

 private:
  SoundBuf* owner_;
};

IXAudio2SourceVoice* VoiceOf(SoundBuf* b) { return static_cast<IXAudio2SourceVoice*>(b->platformBuffer); }
IDirectSoundBuffer* BufferOf(SoundBuf* b) { return static_cast<IDirectSoundBuffer*>(b->platformBuffer); }

// Called by the engine before each processing pass with the number of bytes it still needs; this
// is where an XAudio2 voice gets its samples. It runs on the engine's thread, so it must stay
// short, and it shares the position fields with the main thread.
void VoiceCallback::OnVoiceProcessingPassStart(UINT32 bytesRequired) {
  SoundBuf* b = owner_;
  // A restart asked for by the main thread replaces the position in flight.
  const int32_t seek = b->seekRequest.exchange(-1);
  // The exchange takes the request and clears it to -1 in one step, so a seek is carried out once
  // and one that arrives during this pass waits for the next.
  int32_t pos = seek >= 0 ? seek : b->submitPosition.load();
  // A chunk is at most a sixtieth of a second, 735 frames at 44100 Hz. Smaller chunks make the
  // play position finer and leave less queued sound to drop on a seek.
  const int32_t chunkLimit = static_cast<int32_t>(b->format.samplesPerSec / 60);
  // When a stereo copy exists it is what plays, so the frame size comes from voiceChannels and not
  // from the buffer's own channel count. Positions stay in frames, which are the same in both.
  const unsigned char* base = b->waveData->stereoData ? b->waveData->stereoData : b->waveData->data;
  const uint32_t frameBytes = b->format.bitsPerSample * b->voiceChannels / 8;
  uint32_t submitted = 0;
  if (bytesRequired > 0 && frameBytes > 0 && chunkLimit > 0) {
    for (;;) {
      // At the end a looping buffer goes back to frame 0, and any other stores its position and
      // stops itself. An empty looping buffer gets n = 0 below and leaves by the break, so it does
      // not spin here.
      if (pos >= b->sampleCount) {
        if (!b->loop) {
          b->submitPosition = pos;
          SoundBuf_Stop(b, 0);
          return;
        }
        pos = 0;
      }
      int32_t n = b->sampleCount - pos < chunkLimit ? b->sampleCount - pos : chunkLimit;
      uint32_t bytes = n * frameBytes;
      // With 4-byte frames at 44100 Hz and 1764 bytes asked, the chunk of 735 frames is cut to
      // 441. With 4000 asked, two chunks of 2940 bytes go out, because the first does not cover
      // the request; a pass may thus queue more than was asked.
      if (bytes > bytesRequired) {
        n = static_cast<int32_t>(bytesRequired / frameBytes);
        bytes = n * frameBytes;
      }
      // Less than one frame asked: this pass is done.
      if (n == 0) break;
      XAUDIO2_BUFFER buffer{};
      // The samples are not copied: the engine reads them from base while the chunk plays, so the
      // sample memory has to outlive every queued chunk.
      buffer.AudioBytes = bytes;
      buffer.pAudioData = base + static_cast<size_t>(frameBytes) * pos;
      buffer.pContext = b;
      VoiceOf(b)->SubmitSourceBuffer(&buffer, nullptr);
      submitted += bytes;
      pos += n;
      if (submitted >= bytesRequired) break;
    }
  }
  b->submitPosition = pos;
}

// Both versions take the same arguments but through different interfaces. The 2.0 is the highest
// frequency ratio the voice accepts, so a 44100 Hz buffer can be played at up to 88200 Hz. A null
// send list routes the voice to the mastering voice.
HRESULT CreateSourceVoice(IXAudio2SourceVoice** voice, const WAVEFORMATEX* format, IXAudio2VoiceCallback* callback,
                          const XAUDIO2_VOICE_SENDS* sends) {
  if (W.xaudio2Module) return Engine28()->CreateSourceVoice(voice, format, 0, 2.0f, callback, sends, nullptr);
  return Engine27()->CreateSourceVoice(voice, format, 0, 2.0f, callback, sends, nullptr);
}

IXAudio2SubmixVoice* SubmixOf(SoundBuf* b) { return static_cast<IXAudio2SubmixVoice*>(b->submixVoice); }

// A 3D buffer's reverb: an effect in a submix voice of its own, sent its
// parameters and left off until the buffer plays.
int CreateReverbSubmix(SoundBuf* b, uint32_t channels) {
  IUnknown* effect = nullptr;
  if (W.xaudio2Module) {
    auto create = reinterpret_cast<CreateAudioReverbFunc>(reinterpret_cast<void*>(W.createAudioReverb));
    if (!create || FAILED(create(&effect))) return -1;
  } else if (FAILED(WinAPI_FunctionTable.CoCreateInstanceFunc(kClsidAudioReverb27, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                            reinterpret_cast<void**>(&effect)))) {
    return -1;
  }
  // Stored straight away, before the submix exists, so that ReleasePlatformVoices can release it
  // when a later step fails.
  b->reverbEffect = effect;
  XAUDIO2_EFFECT_DESCRIPTOR descriptor = {effect, TRUE, channels};
  XAUDIO2_EFFECT_CHAIN chain = {1, &descriptor};
  IXAudio2SubmixVoice* submix = nullptr;
  const UINT32 rate = static_cast<UINT32>(Sound_State.outputFrequency);
  const HRESULT made =
      W.xaudio2Module
          ? Engine28()->CreateSubmixVoice(&submix, channels, rate, 0, 0, nullptr, &chain)
          : Engine27()->CreateSubmixVoice(&submix, channels, rate, 0, 0,
                                          nullptr, &chain);
  if (FAILED(made) || !submix) return -1;
  b->submixVoice = submix;
  // The 2.7 effect takes the record without its last field, hence 52 bytes instead of 56, and
  // checks the size it is given. Preset 0 is the starting room.
  const UINT32 size = W.xaudio2Module ? sizeof(ReverbNative) : 52;
  std::memcpy(b->reverbParams, &W.reverbPresets[0], size);
  submix->SetEffectParameters(0, b->reverbParams, size, 0);
  // The descriptor switches the effect on at creation; it is turned off here and on again by
  // SoundBufWin_Play, so a silent buffer costs no reverb work.
  submix->DisableEffect(0, 0);
  return 0;
}

// The order matters. The source voice goes first because it sends to the submix, and a voice that
// still receives sends cannot be destroyed. The effect and the callback follow, since DestroyVoice
// returns once the engine no longer uses them. It copes with a half-built buffer; the shared
// sample memory is not touched here.
void ReleasePlatformVoices(SoundBuf* b) {
  if (b->platformBuffer) VoiceOf(b)->DestroyVoice();
  if (b->submixVoice) SubmixOf(b)->DestroyVoice();
  if (b->reverbEffect) static_cast<IUnknown*>(b->reverbEffect)->Release();
  delete static_cast<VoiceCallback*>(b->voiceCallback);
  b->platformBuffer = b->submixVoice = b->reverbEffect = b->voiceCallback = nullptr;
}

// Rewrites the part of the stereo copy that matches bytes just written to the mono data, each
// sample going to both sides. The part must point into w->data, because its offset is taken from
// there. Nothing happens when the buffer has no stereo copy.
void CopyToStereo(SoundBuf* b, const void* part, uint32_t bytes) {
  SoundWaveData* w = b->waveData;
  if (!w->stereoData || !part || bytes == 0) return;
  const size_t offset = static_cast<const unsigned char*>(part) - w->data;
  if (b->format.bitsPerSample == 8) {
    for (uint32_t i = 0; i < bytes; ++i) {
      w->stereoData[2 * (offset + i)] = w->stereoData[2 * (offset + i) + 1] = w->data[offset + i];
    }
    return;
  }
  // The offset counts bytes, so the mono sample is offset / 2, and its stereo pair begins at
  // sample 2 * (offset / 2), which is offset itself. Byte offset 100 is mono sample 50 and goes to
  // stereo samples 100 and 101.
  const auto* mono = reinterpret_cast<const int16_t*>(w->data) + offset / 2;
  auto* stereo = reinterpret_cast<int16_t*>(w->stereoData) + offset;
  for (uint32_t i = 0; i < bytes / 2; ++i) stereo[2 * i] = stereo[2 * i + 1] = mono[i];
}

// Outputs without a device object of their own mark the layer open with this.
IUnknown* const kPlaceholderDevice = reinterpret_cast<IUnknown*>(1);

}  // namespace

int SoundWin_Initialize() {
  WinAPI_Prepare();
  if (W.deviceObject) return -1;
  // The outputs the library mixes itself, in the order of the choice: each
  // is tried while its setting has the value given, and a failed one flips it.
  const struct {
    // The flip on failure works for both senses: a failed ASIO start turns 1 into 0, and a failed
    // WASAPI start turns disableWASAPI from 0 into 1.
    int32_t* setting;
    int32_t tryWhen;
    int (*start)();
  } selfMixed[] = {{&W.useASIO, 1, SoundWin_StartASIO},
                   {&W.useMMEWaveOut, 1, SoundWin_StartWaveOut},
                   {&W.disableWASAPI, 0, SoundWin_InitializeWASAPI}};
  // A failed output clears its setting, and the choice runs again.
  for (;;) {
    // MIDI through DirectMusic comes before every other output, because it brings its own device.
    // A return of 0 has set midiMode to 0, so the next round passes this block.
    if (Sound_State.midiMode == 1 || Sound_State.midiMode == 2) {
      const int started = StartDirectMusic();
      if (started < 0) return -1;
      if (started > 0) break;
      continue;
    }
    // One self-mixed output is tried per round. With WASAPI failing, tried sends the loop round
    // again, this time past all three to XAudio2 or DirectSound. Each failure switches one choice
    // off, so the loop comes to an end.
    bool opened = false, tried = false;
    for (const auto& output : selfMixed) {
      if (*output.setting != output.tryWhen) continue;
      tried = true;
      opened = output.start() == 0;
      if (!opened) {
        *output.setting = !output.tryWhen;
        Sound_State.selfMixing = 0;
      }
      break;
    }
    if (opened) {
      W.deviceObject = kPlaceholderDevice;
      break;
    }
    if (tried) continue;
    if (W.useXAudio2) {
      if (StartXAudio2()) break;
      continue;
    }
    // The last resort: nothing is left to fall back to, so its failure is the failure of the whole
    // start.
    if (StartDirectSound() != 0) return -1;
    break;
  }
  // Self-mixed outputs need none of this. For the others the device details are read now, before
  // any buffer is made.
  if (!W.useMMEWaveOut && !W.useASIO && W.disableWASAPI) {
    if (W.useXAudio2) {
      AfterXAudio2Start();
    } else {
      AfterDirectSoundStart();
    }
  }
  SetListenerDefaults();
  return 0;
}

int SoundWin_StopThread() {
  // No thread is normal on a single processor or after an earlier stop, and counts as success.
  if (!W.soundThread) return 0;
  W.soundThreadState = 1;
  // The thread must be gone before handles and the device go, whatever the
  // pump reports; a bounded wait keeps a stuck thread from hanging the exit.
  const int start = Time_GetNowMilliSeconds();
  // Messages are pumped while waiting, so that the thread can finish if its current round depends
  // on this thread's window. The limit is 5000 ms.
  while (W.soundThreadState == 1 && Time_GetNowMilliSeconds() - start < 5000) {
    Library_PumpMessagesCore();
    Sleep(2);
  }
  if (W.soundThreadState == 1) Log_AddUTF16(L"サウンドスレッドの終了待ちがタイムアウトしました\n");
  // The thread reports 2 just before it returns, so this covers the short stretch until it has
  // really gone. It also gives a late thread one more second before its handle is closed.
  WaitForSingleObject(W.soundThread, 1000);
  CloseHandle(W.soundThread);
  W.soundThread = nullptr;
  return 0;
}

int SoundWin_Terminate() {
  // The music objects go first, while the device they play on still exists. After that the
  // settings pick the one output to close, and each branch leaves W.deviceObject null so that
  // SoundWin_Initialize can run again.
  if (W.midiTempFilePath[0]) WinAPI_DeleteFileW(W.midiTempFilePath);
  if (Sound_State.midiMode == 1 || Sound_State.midiMode == 2) {
    if (W.musicPerformance) {
      W.musicPerformance->Stop(nullptr, nullptr, 0, 0);
      W.musicPerformance->CloseDown();
    }
    ReleaseCom(W.musicPerformance);
    ReleaseCom(W.musicLoader);
  }
  if (W.useMMEWaveOut) {
    SoundWin_CloseWaveOut();
    W.deviceObject = nullptr;
    return 0;
  }
  if (W.useASIO) {
    SoundWin_CloseASIO();
    W.deviceObject = nullptr;
    return 0;
  }
  if (W.disableWASAPI == 0) {
    SoundWin_TerminateWASAPI();
    W.deviceObject = nullptr;
    return 0;
  }
  if (W.useXAudio2) {
    // Voice, engine, library, in that order: releasing the engine runs code inside the library, so
    // the library has to be unloaded last. The function pointers into it are cleared with it.
    DestroyMasteringVoice();
    ReleaseCom(W.deviceObject);
    if (W.xaudio2Module) FreeLibrary(W.xaudio2Module);
    W.xaudio2Module = nullptr;
    W.xaudio2Create = nullptr;
    W.createAudioReverb = nullptr;
    W.x3dAudioInitialize = nullptr;
    W.x3dAudioCalculate = nullptr;
    if (W.x3dAudioModule) FreeLibrary(W.x3dAudioModule);
    W.x3dAudioModule = nullptr;
    Sound_State.xaudio2Active = 0;
    return 0;
  }
  if (W.primaryBuffer) W.primaryBuffer->Stop();
  ReleaseCom(W.primaryBuffer);
  if (W.silentBuffer) W.silentBuffer->Stop();
  ReleaseCom(W.silentBuffer);
  // The placeholder is the number 1 in a pointer's clothing, and calling Release through it would
  // crash.
  if (W.deviceObject != kPlaceholderDevice) ReleaseCom(W.deviceObject);
  W.deviceObject = nullptr;
  Log_AddUTF16(L"DirectSound の終了処理は正常に終了しました\n");
  return 0;
}

int SoundWin_IsInitialized() { return W.deviceObject ? 1 : 0; }

int SoundWin_StartThread() {
  WinAPI_Prepare();
  W.soundThread = nullptr;
  W.soundThreadState = 0;
  // An override of 0 means the system's own count. With one processor no thread is made;
  // SoundWin_HasSoundThread then reports 0 and the work falls to whoever asks.
  const int processors = W.processorCountOverride ? W.processorCountOverride : WindowState.system.logicalProcessorCount;
  if (processors > 1) {
    // Created suspended so that the priority is in place before its first round.
    W.soundThread = CreateThread(nullptr, 0, SoundThread, nullptr, CREATE_SUSPENDED, &W.soundThreadId);
    if (W.soundThread) {
      SetThreadPriority(W.soundThread, THREAD_PRIORITY_TIME_CRITICAL);
      ResumeThread(W.soundThread);
    }
  }
  if (!W.useMMEWaveOut && !W.useASIO && W.disableWASAPI) {
    if (W.useXAudio2) {
      // Closes the log indent that StartXAudio2 left open when it succeeded.
      Log_Unindent();
      Log_AddUTF16(L"XAudio2 の初期化は正常に終了しました\n");
    } else {
      Log_AddUTF16(L"DirectSound の初期化は正常に終了しました\n");
    }
  }
  return 0;
}

int SoundWin_SetUseXAudio2(int flag) {
  // The output cannot change under open buffers, so the call is refused once the library is
  // initialised; the ASIO and waveOut setters keep the same rule. Switching on also clears the
  // outputs that come earlier in the choice, while switching off leaves them as they are.
  if (Sound_State.initialised) return -1;
  if (flag) {
    W.useXAudio2 = 1;
    W.disableWASAPI = 1;
    W.useASIO = 0;
    W.useMMEWaveOut = 0;
  } else {
    W.useXAudio2 = 0;
  }
  return 0;
}

// ---- music (MIDI) ----

int SoundWin_CheckMidiPlaying(MusicEntry* entry) {
  // MCI has a single play flag for the whole library, whereas DirectMusic keeps one per entry,
  // refreshed by SoundWin_UpdateMusicPlayState. An unknown mode gives -1.
  switch (Sound_State.midiMode) {
    case 0: return W.midiMciPlaying;
    case 1:
    case 2: return entry->playing;
    default: return -1;
  }
}

int SoundWin_ProcessMidiNotify() {
  WinAPIFunctions& api = WinAPI_Table();
  if (!api.mciSendCommandWFunc) return 0;
  // While looping, the song is started again from 0 and asks for another notice at its end, which
  // keeps the loop going. Otherwise the device is closed, and the flag makes sure this happens
  // once. SoundWin_StopMusic relies on the closing branch, so midiLoopPlay must not be 1 by then.
  if (Sound_State.midiLoopPlay == 1) {
    MCI_PLAY_PARMS play{};
    play.dwCallback = reinterpret_cast<DWORD_PTR>(Window_GetMainWindowHandle());
    play.dwFrom = 0;
    api.mciSendCommandWFunc(Sound_State.mciDeviceId, MCI_PLAY, MCI_NOTIFY | MCI_FROM, reinterpret_cast<DWORD_PTR>(&play));
    W.midiMciPlaying = 1;
  } else if (W.midiMciPlaying == 1) {
    api.mciSendCommandWFunc(Sound_State.mciDeviceId, MCI_CLOSE, 0, 0);
    W.midiMciPlaying = 0;
  }
  return 0;
}

int SoundWin_UpdateMusicPlayState(MusicEntry* entry) {
  if (Sound_State.midiMode != 1 && Sound_State.midiMode != 2) return 0;
  auto* segment = static_cast<IDirectMusicSegment8*>(entry->segment);
  // Errors count as playing.
  const int playing = W.musicPerformance && W.musicPerformance->IsPlaying(segment, nullptr) == S_FALSE ? 0 : 1;
  // A segment does not sound the moment it is started, so an early "not playing" must not count as
  // the end. Until it has been seen playing once, entry->playing keeps its value; from the next
  // call on it follows the performance.
  if (entry->started) {
    entry->playing = playing;
  } else if (playing) {
    entry->started = 1;
  }
  return 0;
}

int SoundWin_StopMusic(MusicEntry* entry) {
  if (Sound_State.midiMode == 0) {
    SoundWin_ProcessMidiNotify();
    for (int i = 0; i < 5; ++i) Library_PumpMessagesCore();
  } else if (W.musicPerformance) {
    W.musicPerformance->StopEx(static_cast<IDirectMusicSegment8*>(entry->segment), 0, 0);
  }
  // Deleted after the stop above, since a file still open for playback could not be removed. The
  // flag is cleared so that it is deleted once.
  if (Sound_State.midiTempFileWritten == 1) {
    WinAPI_DeleteFileW(W.midiTempFilePath);
    Sound_State.midiTempFileWritten = 0;
  }
  return 0;
}

int SoundWin_ReleaseMusicSegment(MusicEntry* entry) {
  auto* segment = static_cast<IDirectMusicSegment8*>(entry->segment);
  if (!segment) return 0;
  // The performance drops its instruments and the loader its cached reference before our own
  // reference goes. Clearing entry->segment makes a repeated call return at the first test.
  if (W.musicPerformance) segment->Unload(W.musicPerformance);
  if (W.musicLoader) W.musicLoader->ReleaseObjectByUnknown(segment);
  segment->Release();
  entry->segment = nullptr;
  return 0;
}

int SoundWin_IsXAudio2() { return W.useXAudio2 && W.deviceObject ? 1 : 0; }

int SoundWin_SetUseASIO(int flag) {
  if (Sound_State.initialised) return -1;
  W.useASIO = flag ? 1 : 0;
  // Switching ASIO on gives up XAudio2, because the buffer functions would otherwise look for
  // voices. Switching it off again does not bring XAudio2 back.
  if (flag) W.useXAudio2 = 0;
  return 0;
}

int SoundWin_SetUseMMEWaveOut(int flag) {
  if (Sound_State.initialised) return -1;
  W.useMMEWaveOut = flag ? 1 : 0;
  // The buffers then live on the library's mixer, not on XAudio2 voices.
  if (flag) W.useXAudio2 = 0;
  return 0;
}

int SoundWin_GetPresetReverbParam(void* record, int preset) {
  // The record must have room for 52 bytes, the part both versions share. A null record merely
  // checks the number. The values are there once XAudio2 has started, since that is when
  // ConvertPresets fills them.
  if (!W.useXAudio2 || preset < 0 || preset >= 30) return -1;
  if (record) std::memcpy(record, &W.reverbPresets[preset], 52);
  return 0;
}

float SoundWin_AmplitudeToDecibels(float amplitude) {
  // The logarithm of 0 would be minus infinity, so silence becomes the lowest finite float.
  // Otherwise 1.0 gives 0 and 0.5 gives about -6.02. Negative amplitudes have no logarithm and
  // must not be passed.
  if (amplitude == 0.0f) return -3.4028235e38f;
  return 20.0f * static_cast<float>(std::log10(static_cast<double>(amplitude)));
}

void SoundWin_SetProcessorCountOverride(int count) { W.processorCountOverride = count; }
// Reports 0 as soon as a stop is asked, not just when the thread has ended.
int SoundWin_HasSoundThread() { return W.soundThread && W.soundThreadState == 0 ? 1 : 0; }

// ---- platform buffers ----

int SoundBufWin_Create(SoundBuf* b, uint32_t bytes, const SoundWaveFormat* format, SoundBuf* source, int is3D) {
  // Cleared first, so that ReleasePlatformVoices can be called from every failure below and frees
  // what was made so far.
  b->platformBuffer = b->submixVoice = b->reverbEffect = b->voiceCallback = nullptr;
  // With a source, its format and length are used and the format and bytes arguments are ignored,
  // so format may then be null; without one it must be set.
  SoundWaveFormat f = source ? source->format : *format;
  if (source) bytes = static_cast<uint32_t>(source->sampleCount) * source->format.blockAlign;
  if (!XAudio2()) {
    if (source && source->platformBuffer) {
      // A duplicate plays the source's samples.
      IDirectSoundBuffer* copy = nullptr;
      if (SUCCEEDED(DirectSoundObject()->DuplicateSoundBuffer(BufferOf(source), &copy)) && copy) {
        b->platformBuffer = copy;
        return 0;
      }
    }
    WAVEFORMATEX wf{};
    // Copies the format as raw bytes, which relies on SoundWaveFormat being laid out like the
    // start of WAVEFORMATEX.
    std::memcpy(&wf, &f, sizeof f);
    DSBUFFERDESC desc{};
    desc.dwSize = sizeof desc;
    const DWORD placement = W.useSoftwareBuffers ? DSBCAPS_LOCSOFTWARE : DSBCAPS_STATIC;
    desc.dwFlags = 0x180E0 | placement;
    desc.dwBufferBytes = bytes;
    desc.lpwfxFormat = &wf;
    IDirectSoundBuffer* buffer = nullptr;
    if (DirectSoundObject()->CreateSoundBuffer(&desc, &buffer, nullptr) != DS_OK) {
      buffer = nullptr;
      // The second attempt asks for volume and pan alone, for devices that refuse the full set of
      // controls.
      desc.dwFlags = DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN | placement;
      if (DirectSoundObject()->CreateSoundBuffer(&desc, &buffer, nullptr) != DS_OK) return -1;
    }
    b->platformBuffer = buffer;
    // Filling a fresh buffer from a source's samples is the caller's work.
    return 0;
  }
  // Mono 8/16-bit data without 3D plays on a stereo voice from a stereo copy.
  const bool stereoCopy = !is3D && f.channels == 1 && (f.bitsPerSample == 8 || f.bitsPerSample == 16);
  WAVEFORMATEX voiceFormat{};
  std::memcpy(&voiceFormat, &f, sizeof f);
  voiceFormat.cbSize = 0;
  // Panning is done by setting the two channel volumes, which a mono voice does not have. For
  // 16-bit mono at 44100 Hz the voice format becomes 2 channels, 4 bytes per frame and 176400
  // bytes per second. A 3D buffer stays mono, as its placement comes from the output matrix.
  if (stereoCopy) {
    voiceFormat.nChannels = 2;
    voiceFormat.nBlockAlign = static_cast<WORD>(f.bitsPerSample * 2 / 8);
    voiceFormat.nAvgBytesPerSec = voiceFormat.nBlockAlign * voiceFormat.nSamplesPerSec;
  }
  b->voiceChannels = voiceFormat.nChannels;
  // A copy shares the source's sample memory by taking a reference; any other buffer gets memory
  // of its own, with the stereo part when it is needed.
  b->waveData = source ? SoundBuf_RetainSampleMemory(source->waveData) : SoundBuf_AllocSampleMemory(bytes, stereoCopy);
  if (!b->waveData) return -1;
  auto* callback = new (std::nothrow) VoiceCallback(b);
  if (!callback) return -1;
  // Handed to the buffer before any voice exists, so that a failure below deletes it through
  // ReleasePlatformVoices.
  b->voiceCallback = callback;
  // A 3D voice goes to the device and to its reverb, both through filters.
  XAUDIO2_SEND_DESCRIPTOR sends[2] = {};
  XAUDIO2_VOICE_SENDS sendList = {2, sends};
  if (is3D) {
    // The submix has to exist before the source voice, whose send list points at it. The filter
    // flag on both sends is what allows SoundBufWin_Refresh3DParams to set a filter for each.
    if (CreateReverbSubmix(b, f.channels) != 0) {
      ReleasePlatformVoices(b);
      return -1;
    }
    sends[0] = {XAUDIO2_SEND_USEFILTER, reinterpret_cast<IXAudio2Voice*>(W.masteringVoice)};
    sends[1] = {XAUDIO2_SEND_USEFILTER, SubmixOf(b)};
  }
  IXAudio2SourceVoice* voice = nullptr;
  if (FAILED(CreateSourceVoice(&voice, &voiceFormat, callback, is3D ? &sendList : nullptr)) || !voice) {
    ReleasePlatformVoices(b);
    return -1;
  }
  b->platformBuffer = voice;
  b->playing = 0;
  b->playPosition = 0;
  b->submitPosition = 0;
  return 0;
}

int SoundBufWin_Terminate(SoundBuf* b) {
  if (XAudio2()) {
    ReleasePlatformVoices(b);
  } else if (b->platformBuffer) {
    BufferOf(b)->Release();
  }
  b->platformBuffer = b->submixVoice = b->reverbEffect = b->voiceCallback = nullptr;
  return 0;
}

int SoundBufWin_HasPlatformBuffer(SoundBuf* b) { return b->platformBuffer ? 1 : 0; }

// The loop argument serves DirectSound alone; on XAudio2 the callback reads b->loop when it
// reaches the end.
int SoundBufWin_Play(SoundBuf* b, int loop) {
  if (!b->platformBuffer) return -1;
  if (XAudio2()) {
    // Set before the voice starts, because the callback then runs on another thread and may stop a
    // short sound at once; set afterwards, it would overwrite that stop.
    b->playing = 1;
    VoiceOf(b)->Start(0, 0);
    if (b->submixVoice) SubmixOf(b)->EnableEffect(0, 0);
    // State 1 means the sound has played and its reverb tail is not being timed yet.
    // SoundBufWin_ProcessCycle carries on from here.
    b->reverbState = 1;
    b->reverbStopTime = 0;
    return 0;
  }
  return BufferOf(b)->Play(0, 0, loop ? DSBPLAY_LOOPING : 0) == DS_OK ? 0 : -1;
}

int SoundBufWin_Stop(SoundBuf* b, int reverbOff) {
  if (!b->platformBuffer) return -1;
  if (XAudio2()) {
    VoiceOf(b)->Stop(0, 0);
    // Without reverbOff the effect stays on and the tail rings out until SoundBufWin_ProcessCycle
    // switches it off. Chunks already queued stay queued, so a later start goes on from them
    // unless SoundBufWin_SetCurrentPosition flushes them.
    if (b->submixVoice && reverbOff) SubmixOf(b)->DisableEffect(0, 0);
    b->playing = 0;
    return 0;
  }
  BufferOf(b)->Stop();
  return 0;
}

int SoundBufWin_CheckPlaying(SoundBuf* b) {
  if (!b->platformBuffer) return -1;
  if (XAudio2()) return b->playing ? 1 : 0;
  DWORD status = 0;
  if (FAILED(BufferOf(b)->GetStatus(&status))) return -1;
  return (status & DSBSTATUS_PLAYING) ? 1 : 0;
}

int SoundBufWin_Lock(SoundBuf* b, uint32_t offset, uint32_t bytes, void** first, uint32_t* firstBytes, void** second,
                     uint32_t* secondBytes) {
  // The value 2 tells the caller that there is nothing to lock and that it has to work on the
  // buffer's own sample memory. SoundBufWin_GetCurrentPosition and SoundBufWin_GetFrequency answer
  // in the same way.
  if (XAudio2()) return 2;
  if (!b->platformBuffer) return -1;
  DWORD na = 0, nb = 0;
  // A range that runs past the end of the buffer comes back in two parts, the second from the
  // start of the buffer. Both sizes are handed out even on failure, and both parts go back to
  // SoundBufWin_Unlock.
  const HRESULT result = BufferOf(b)->Lock(offset, bytes, first, &na, second, &nb, 0);
  *firstBytes = na;
  *secondBytes = nb;
  return result == DS_OK ? 0 : -1;
}

int SoundBufWin_Unlock(SoundBuf* b, void* first, uint32_t firstBytes, void* second, uint32_t secondBytes) {
  // Sample memory needs no unlocking here, but the voice may be playing the stereo copy, so what
  // was written to the mono data has to be carried over or it will not be heard.
  if (XAudio2()) {
    CopyToStereo(b, first, firstBytes);
    CopyToStereo(b, second, secondBytes);
    return 0;
  }
  if (!b->platformBuffer) return -1;
  return BufferOf(b)->Unlock(first, firstBytes, second, secondBytes) == DS_OK ? 0 : -1;
}

int SoundBufWin_SetCurrentPosition(SoundBuf* b, uint32_t bytes) {
  if (XAudio2()) {
    // Bytes are counted in the buffer's own format, not the voice's: 44100 bytes at 4 bytes per
    // frame are frame 11025.
    const int32_t frame = static_cast<int32_t>(bytes / b->format.blockAlign);
    b->playPosition = frame;
    b->submitPosition = frame;
    // A pass already under way may still overwrite submitPosition when it ends. The request
    // survives that and wins in the next pass. The flush then drops the queued chunks from the old
    // place.
    b->seekRequest = frame;
    VoiceOf(b)->FlushSourceBuffers();
    return 0;
  }
  if (!b->platformBuffer) return -1;
  BufferOf(b)->SetCurrentPosition(bytes);
  return 0;
}

int SoundBufWin_GetCurrentPosition(SoundBuf* b, uint32_t* playOut, uint32_t* writeOut) {
  if (XAudio2()) return 2;
  if (!b->platformBuffer) return -1;
  DWORD play = 0, write = 0;
  BufferOf(b)->GetCurrentPosition(&play, &write);
  if (playOut) *playOut = play;
  if (writeOut) *writeOut = write;
  return 0;
}

int SoundBufWin_SetFrequency(SoundBuf* b, uint32_t hertz) {
  if (XAudio2()) {
    // Zero means the buffer's own rate on both outputs, a ratio of 1 here. Otherwise 22050 on a
    // 44100 Hz buffer gives 0.5, half the speed.
    const float ratio = hertz == 0 ? 1.0f : static_cast<float>(hertz) / static_cast<float>(b->format.samplesPerSec);
    VoiceOf(b)->SetFrequencyRatio(ratio, 0);
    return 0;
  }
  if (!b->platformBuffer) return -1;
  BufferOf(b)->SetFrequency(hertz);
  return 0;
}

int SoundBufWin_GetFrequency(SoundBuf* b, int32_t* hertzOut) {
  if (XAudio2()) return 2;
  if (!b->platformBuffer) return -1;
  DWORD hertz = 0;
  if (BufferOf(b)->GetFrequency(&hertz) != DS_OK) return -1;
  *hertzOut = static_cast<int32_t>(hertz);
  return 0;
}

namespace {

int32_t ToHundredthsOfDecibel(float amplitude) {
  // DirectSound takes levels from -10000 to 0 in hundredths of a decibel. An amplitude of 0.5
  // gives -602, 0 ends at -10000, and anything above 1 is held at 0, since a buffer cannot be
  // amplified.
  const float decibels = SoundWin_AmplitudeToDecibels(amplitude) * 100.0f;
  return decibels < -10000.0f ? -10000 : decibels > 0.0f ? 0 : static_cast<int32_t>(decibels);
}

// A DirectSound 3D buffer of one or two channels: each side's level from its
// channel volume, the side away from the source lowered by the 3D pan, both
// by the distance and cone factor; the louder side gives the volume and
// the difference the pan, with the buffer's own pan added.
int RefreshDirectSound3DVolume(SoundBuf* b, int channels) {
  // Volumes are in hundredths of a decibel, so dividing by 2000 gives the power of ten: -2000
  // becomes 0.1. A mono buffer uses its one volume for both sides.
  float left = BaseFunc_PowF(10.0f, static_cast<float>(b->volume[0]) / 2000.0f);
  float right = channels == 2 ? BaseFunc_PowF(10.0f, static_cast<float>(b->volume[1]) / 2000.0f) : left;
  if (b->pan3D < 0) right *= 1.0f + b->pan3D;
  if (b->pan3D > 0) left *= 1.0f - b->pan3D;
  const int32_t l = ToHundredthsOfDecibel(left * b->volume3D);
  const int32_t r = ToHundredthsOfDecibel(right * b->volume3D);
  // With full volumes, no distance loss and pan3D at 0.5, left is -602 and right 0. The pan
  // becomes 602, which lowers the left side by that much, and the volume is 0. The clamp holds the
  // sum to the range DirectSound accepts.
  const int32_t pan = std::clamp(r - l + b->pan, -10000, 10000);
  BufferOf(b)->SetPan(pan);
  BufferOf(b)->SetVolume(std::max(l, r));
  return 0;
}

}  // namespace

int SoundBufWin_RefreshVolume(SoundBuf* b) {
  const int n = b->format.channels < 8 ? b->format.channels : 8;
  if (XAudio2()) {
    if (!b->platformBuffer) return -1;
    float level[8];
    // Hundredths of a decibel to amplitude: -600 gives about 0.5. All eight levels are worked out,
    // and SetChannelVolumes reads as many as the voice has channels.
    for (int i = 0; i < 8; ++i) level[i] = BaseFunc_PowF(10.0f, static_cast<float>(b->volume[i]) / 100.0f / 20.0f);
    if (n <= 2) {
      // A mono buffer has a single volume but usually a stereo voice, so it is copied to the
      // right. The pan then lowers the far side alone: -600 halves the right and leaves the left
      // as it is.
      if (n == 1) level[1] = level[0];
      if (b->pan < 0) level[1] *= BaseFunc_PowF(10.0f, static_cast<float>(b->pan) / 100.0f / 20.0f);
      if (b->pan > 0) level[0] *= BaseFunc_PowF(10.0f, static_cast<float>(-b->pan) / 100.0f / 20.0f);
    }
    VoiceOf(b)->SetChannelVolumes(b->voiceChannels < 8 ? b->voiceChannels : 8, level, 0);
    return 0;
  }
  if (!b->platformBuffer) return -1;
  if (b->is3D && n <= 2) return RefreshDirectSound3DVolume(b, n);
  const int32_t v = b->volume[0] < -10000 ? -10000 : b->volume[0] > 0 ? 0 : b->volume[0];
  if (n >= 3) {
    BufferOf(b)->SetVolume(v);
    BufferOf(b)->SetPan(b->pan);
    return 0;
  }
  // DirectSound has one volume and one pan, so the two side levels are worked out on a scale of 0
  // to 10000 and turned back. With volume -1000 and pan 2500, w is 9000, l is 6750 and r is 9000;
  // the pan comes out as 10000 - 7500 = 2500 and the volume as -1000.
  const int32_t w = v + 10000;
  const int32_t left = b->pan < 0 ? 10000 : 10000 - b->pan;
  const int32_t right = b->pan < 0 ? 10000 + b->pan : 10000;
  const int32_t l = w * left / 10000, r = w * right / 10000;
  int32_t pan = 0, volume = l - 10000;
  // The louder side sets the volume and is the divisor, so it is above zero whenever the pan is in
  // range. Equal sides, silence on both among them, skip the division and keep pan 0.
  if (l > r) {
    pan = -10000 - static_cast<int32_t>((-10000.0f / static_cast<float>(l)) * static_cast<float>(r));
    volume = l - 10000;
  } else if (l < r) {
    pan = 10000 - static_cast<int32_t>((10000.0f / static_cast<float>(r)) * static_cast<float>(l));
    volume = r - 10000;
  }
  BufferOf(b)->SetPan(pan);
  BufferOf(b)->SetVolume(volume);
  return 0;
}

int SoundBufWin_Initialize3D(SoundBuf* b, SoundBuf* source, int is3D) {
  if (!is3D) return 0;
  // A copy takes over its source's emitter. The cone is then repeated in cone3D as four plain
  // floats, in the order inner angle, outer angle, inner volume, outer volume.
  Sound3D_InitializeEmitter(&b->emitter3D, source ? &source->emitter3D : nullptr, b->format.channels);
  const Sound3DCone& cone = b->emitter3D.cone;
  const float values[4] = {cone.innerAngle, cone.outerAngle, cone.innerVolume, cone.outerVolume};
  std::memcpy(b->cone3D, values, sizeof values);
  return 0;
}

int SoundBufWin_Set3DPosition(SoundBuf* b, const float* position) {
  // Stored for the next SoundBufWin_Refresh3DParams; nothing is heard before that call. The
  // velocity and radius setters work the same way. The DirectSound path does not read the emitter
  // but position3D and radius3D.
  b->emitter3D.emitter.position = {position[0], position[1], position[2]};
  return 0;
}

int SoundBufWin_Set3DVelocity(SoundBuf* b, const float* velocity) {
  b->emitter3D.emitter.velocity = {velocity[0], velocity[1], velocity[2]};
  return 0;
}

int SoundBufWin_Set3DRadius(SoundBuf* b, const float* radius) {
  b->emitter3D.emitter.curveDistanceScaler = *radius;
  return 0;
}

int SoundBufWin_Refresh3DParams(SoundBuf* b) {
  if (!XAudio2()) {
    const SoundSystemState& s = Sound_State;
    // Without X3DAudio the placement is boiled down to one distance and cone factor and one pan,
    // which the volume refresh then combines with the buffer's own settings.
    Sound3D_Place(s.listenerPosition, s.listenerFront, s.listenerRight, s.listenerCone, b->position3D, b->radius3D,
                  &b->volume3D, &b->pan3D);
    return SoundBuf_RefreshVolume(b);
  }
  auto calculate = reinterpret_cast<X3DAudioCalculateFunc>(reinterpret_cast<void*>(W.x3dAudioCalculate));
  // A buffer without a reverb submix is not a 3D one, so there is nothing to place, and that
  // counts as success.
  if (!b->platformBuffer || !b->submixVoice || !calculate) return 0;
  const UINT32 sources = b->format.channels;
  const UINT32 outputs = static_cast<UINT32>(Sound_State.outputChannels);
  // Up to 8 x 8 entries, and a row of reverb levels per source channel.
  float matrix[256] = {};
  Sound3DDspSettings settings{};
  settings.matrix = matrix;
  settings.sourceChannels = sources;
  settings.destinationChannels = outputs;
  const UINT32 flags = kX3DAudioFlags | (W.outputChannelMask & kSpeakerLowFrequency ? kX3DAudioRedirectToLfe : 0);
  calculate(W.x3dAudioInstance, Sound3D_DefaultListener(), &b->emitter3D.emitter, flags, &settings);
  const XAUDIO2_FILTER_PARAMETERS direct = {LowPassFilter, Sound3D_LowPassFrequency(settings.lowPassDirect), 1.0f};
  const XAUDIO2_FILTER_PARAMETERS reverb = {LowPassFilter, Sound3D_LowPassFrequency(settings.lowPassReverb), 1.0f};
  IXAudio2SourceVoice* voice = VoiceOf(b);
  IXAudio2Voice* device = reinterpret_cast<IXAudio2Voice*>(W.masteringVoice);
  // The Doppler factor goes into the same ratio SoundBufWin_SetFrequency sets, so whichever of the
  // two is called last decides the pitch.
  voice->SetFrequencyRatio(settings.dopplerFactor, 0);
  voice->SetOutputMatrix(device, sources, outputs, matrix, 0);
  // The matrix is used a second time, so the device levels have to be applied before this loop
  // overwrites them. Every source channel feeds every reverb channel at one level; a stereo buffer
  // fills 2 * 2 = 4 entries.
  for (UINT32 i = 0; i < sources * sources; ++i) matrix[i] = settings.reverbLevel;
  voice->SetOutputMatrix(SubmixOf(b), sources, sources, matrix, 0);
  // The direct path and the reverb get separate cutoffs, so a sound can be muffled on one path and
  // clear on the other.
  voice->SetOutputFilterParameters(device, &direct, 0);
  voice->SetOutputFilterParameters(SubmixOf(b), &reverb, 0);
  return 0;
}

// Only 3D buffers have a reverb tail to time.
int SoundBufWin_ProcessCycle(SoundBuf* b) {
  // Returns 0 as long as the buffer still needs cycles and -1 when there is nothing left to time.
  // The state goes from 1, set by a play, to 2, timing the tail, to 0, reverb off.
  if (!XAudio2() || !b->submixVoice || b->reverbState == 0) return -1;
  if (b->playing) return 0;
  const uint32_t now = static_cast<uint32_t>(Time_GetNowMilliSeconds());
  // The tail is timed from the first cycle that finds the buffer stopped, not from the stop
  // itself. A new play puts the state back to 1 and starts the timing afresh.
  if (b->reverbState == 1) {
    b->reverbState = 2;
    b->reverbStopTime = now;
    return 0;
  }
  uint32_t elapsed = now - b->reverbStopTime;
  // The millisecond clock may start again below the stored time. With a stop at 0x7FFFFF00 and now
  // at 0x10, the sum comes to 0x10F, or 271 ms, so the tail is not cut short.
  if (now < b->reverbStopTime) elapsed = now - b->reverbStopTime + 0x7FFFFFFF;
  // Three seconds are given to the tail; after that the effect is disabled so that it takes no
  // more processing until the next play.
  if (elapsed < 3000) return 0;
  b->reverbState = 0;
  SubmixOf(b)->DisableEffect(0, 0);
  return -1;
}
