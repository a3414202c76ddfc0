/*
 * Plays sound buffers through XAudio2: version 2.8 from its system DLL or, when that DLL does not
 * load, 2.7 through COM. Whether xaudio2Module is set tells the two apart in all later calls. Each
 * buffer gets a source voice whose callback submits sample data in small chunks on XAudio2's own
 * thread, sharing the position fields with the threads that play and seek. A 3D buffer also gets a
 * submix voice with a reverb effect, and X3DAudio computes its placement. SoundXAudio2Win_Start
 * and then SoundXAudio2Win_FinishStart come before 3D placement, and the voices must be released
 * before SoundXAudio2Win_Terminate.
 */
#include "Windows/Sound/SoundXAudio2Win.h"

#include <cmath>
#include <cstring>
#include <new>

#include "Windows/WinAPI.h"

#include <dsound.h>
#include <xaudio2.h>

#include "Core/Log.h"
#include "Core/BaseFunc.h"
#include "Sound/Sound.h"
#include "Sound/Sound3D.h"
#include "Sound/SoundBuffer.h"
#include "Windows/DeviceWrappers.h"
#include "Windows/Sound/SoundWin.h"
#include "Windows/SystemWin.h"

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
// Added to the flags when the output's channel mask has a low-frequency speaker.
constexpr UINT32 kX3DAudioRedirectToLfe = 0x20000;
constexpr DWORD kSpeakerLowFrequency = 0x8;

// The I3DL2 reverb record and the native reverb layouts of both versions.
struct ReverbI3DL2 {
  // The field order is fixed by the preset macros, which expand to plain positional values.
  float wetDryMix;
  // Levels here are in hundredths of a decibel and delays in seconds; ConvertReverb turns them
  // into decibels and milliseconds.
  int32_t room, roomHF;
  float roomRolloffFactor, decayTime, decayHFRatio;
  int32_t reflections;
  float reflectionsDelay;
  int32_t reverb;
  float reverbDelay, diffusion, density, hfReference;
};

#pragma pack(push, 1)
// The parameter block the reverb effect reads. Version 2.7 takes the first 52 bytes (4 + 4 + 12
// single bytes + 8 floats of 4), and 2.8 takes all 56.
struct ReverbNative {
  float wetDryMix;
  uint32_t reflectionsDelay;
  uint8_t reverbDelay, rearDelay, positionLeft, positionRight, positionMatrixLeft, positionMatrixRight, earlyDiffusion,
      lateDiffusion, lowEQGain, lowEQCutoff, highEQGain, highEQCutoff;
  float roomFilterFreq, roomFilterMain, roomFilterHF, reflectionsGain, reverbGain, decayTime, density, roomSize;
  // Must stay last, so that cutting the record at 52 bytes drops just this field.
  int32_t disableLateField;  // 2.8 only
};
#pragma pack(pop)
static_assert(sizeof(ReverbNative) == 56, "the 2.8 reverb record is 56 bytes");

// The dsound.h presets begin with the room level, so the macro puts the wet/dry mix of 100 percent
// in front.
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

// Version 2.7 and its reverb are created through COM by these identifiers, while 2.8 exports plain
// functions for both.
const GUID kClsidXAudio27 = {0x5A508685, 0xA254, 0x4FBA, {0x9B, 0x82, 0x9A, 0x24, 0xB0, 0x03, 0x06, 0xAF}};
const GUID kIidXAudio27 = {0x8BCF1F58, 0x9FE7, 0x4583, {0x8A, 0xC6, 0xE2, 0xAD, 0xC4, 0x65, 0xC8, 0xBB}};
const GUID kClsidAudioReverb27 = {0x6A93130E, 0x1D53, 0x41D1, {0xA9, 0xCF, 0xE7, 0x58, 0x80, 0x0B, 0xB1, 0x79}};

// Zero-filled at program start. A null xaudio2Module stands for version 2.7, and the functions
// that differ between versions branch on it.
struct XAudio2State {
  HMODULE xaudio2Module;
  XAudio2CreateFunc xaudio2Create;
  FARPROC createAudioReverb;
  HMODULE x3dAudioModule;
  X3DAudioInitializeFunc x3dAudioInitialize;
  FARPROC x3dAudioCalculate;
  IUnknown* engine;  // either version
  // Filled by ConvertPresets during a successful start; entry 0 is what a new 3D buffer's reverb
  // gets.
  ReverbNative reverbPresets[30];
  IXAudio2MasteringVoice* masteringVoice;  // same slots in both versions, for what is called here
  uint32_t outputChannelMask;
  BYTE x3dAudioInstance[kX3DAudioHandleBytes];
};
XAudio2State g_xaudio2;

// The two versions order their engine methods differently, so each cast is valid only while that
// version's engine is loaded.
IXAudio2* Engine28() { return reinterpret_cast<IXAudio2*>(g_xaudio2.engine); }
IXAudio27* Engine27() { return reinterpret_cast<IXAudio27*>(g_xaudio2.engine); }

// Maps one I3DL2 record to the native layout. The native fields are small integers for delays,
// diffusion and equaliser steps, so values are clamped and their fractions cut.
void ConvertReverb(const ReverbI3DL2& in, ReverbNative& out) {
  out = {};
  // The I3DL2 record has no counterpart for these fields, so they are the same in every preset.
  out.rearDelay = 5;
  out.positionLeft = out.positionRight = 6;
  out.positionMatrixLeft = out.positionMatrixRight = 27;
  out.roomSize = 100.0f;
  out.lowEQCutoff = 4;
  out.highEQCutoff = 6;
  // From hundredths of a decibel to decibels: -1000 becomes -10.
  out.roomFilterMain = static_cast<float>(in.room) / 100.0f;
  out.roomFilterHF = static_cast<float>(in.roomHF) / 100.0f;
  // A ratio of 1 or more means high frequencies decay more slowly than low ones. The longer time
  // becomes the decay time and the low band is turned down. With ratio 2 and 1.5 seconds, k is
  // -1.2 cut to -1, giving lowEQGain 7 and a decay of 3 seconds.
  if (in.decayHFRatio >= 1.0f) {
    int k = static_cast<int>(-4.0 * std::log10(static_cast<double>(in.decayHFRatio)));
    // Gain step 8 is neutral, so the limit of -8 keeps the result from going below step 0.
    if (k < -8) k = -8;
    out.lowEQGain = static_cast<uint8_t>(k < 0 ? k + 8 : 8);
    out.highEQGain = 8;
    out.decayTime = in.decayTime * in.decayHFRatio;
  } else {
    // The mirror case turns the high band down: ratio 0.5 gives -1.2, cut to -1, so highEQGain is
    // 7. The ratio must be above 0 for the logarithm.
    int k = static_cast<int>(4.0 * std::log10(static_cast<double>(in.decayHFRatio)));
    if (k < -8) k = -8;
    out.lowEQGain = 8;
    out.highEQGain = static_cast<uint8_t>(k < 0 ? k + 8 : 8);
    out.decayTime = in.decayTime;
  }
  float d = in.reflectionsDelay * 1000.0f;
  // Kept within 1 to 299 ms: a delay of 0 becomes 1, and 0.3 seconds becomes 299.
  out.reflectionsDelay = static_cast<uint32_t>(d >= 300.0f ? 299.0f : d < 1.0f ? 1.0f : d);
  d = in.reverbDelay * 1000.0f;
  // Limited to 84 ms, so 0.088 seconds becomes 84; a delay of 0 stays 0.
  out.reverbDelay = static_cast<uint8_t>(d >= 85.0f ? 84.0f : d);
  out.reflectionsGain = static_cast<float>(in.reflections) / 100.0f;
  out.reverbGain = static_cast<float>(in.reverb) / 100.0f;
  // Percent to the range 0 to 15, rounded down: 100 gives 15 and 50 gives 7.
  out.earlyDiffusion = out.lateDiffusion = static_cast<uint8_t>(in.diffusion * 15.0f / 100.0f);
  out.density = in.density;
  out.roomFilterFreq = in.hfReference;
  out.wetDryMix = in.wetDryMix;
}

void ConvertPresets() {
  for (int i = 0; i < 30; ++i) ConvertReverb(kReverbPresets[i], g_xaudio2.reverbPresets[i]);
}

// Expects xaudio2Module to be loaded. On failure it leaves the engine and voice it made to
// SoundXAudio2Win_Start, which releases them.
bool StartXAudio28() {
  Log_AddUTF16(L"XAudio2_8.dll を使用します\n");
  g_xaudio2.xaudio2Create = reinterpret_cast<XAudio2CreateFunc>(reinterpret_cast<void*>(GetProcAddress(g_xaudio2.xaudio2Module, "XAudio2Create")));
  g_xaudio2.createAudioReverb = GetProcAddress(g_xaudio2.xaudio2Module, "CreateAudioReverb");
  g_xaudio2.x3dAudioInitialize =
      reinterpret_cast<X3DAudioInitializeFunc>(reinterpret_cast<void*>(GetProcAddress(g_xaudio2.xaudio2Module, "X3DAudioInitialize")));
  // The X3DAudio pointers may stay null without failing the start, because their users test them
  // first.
  g_xaudio2.x3dAudioCalculate = GetProcAddress(g_xaudio2.xaudio2Module, "X3DAudioCalculate");
  Log_AddUTF16(L"XAudio2 インターフェースの取得と初期化を行います....  ");
  IXAudio2* engine = nullptr;
  // A library without the entry point fails like a failed creation.
  const HRESULT result = g_xaudio2.xaudio2Create ? g_xaudio2.xaudio2Create(&engine, 0, XAUDIO2_DEFAULT_PROCESSOR) : E_NOINTERFACE;
  if (FAILED(result) || !engine) {
    Log_AddUTF16(L"初期化に失敗しました\n");
    SoundWin_LogErrorCode(result);
    return false;
  }
  g_xaudio2.engine = engine;
  Log_AddUTF16(L"成功 Ver2.8\n");
  // A channel count of 0 and a null device let XAudio2 take the default device with its own
  // channel count.
  if (FAILED(engine->CreateMasteringVoice(&g_xaudio2.masteringVoice, 0, static_cast<UINT32>(Sound_State.outputFrequency), 0, nullptr,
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
  // Stored before the steps that can still fail, so the cleanup in SoundXAudio2Win_Start finds it.
  g_xaudio2.engine = static_cast<IUnknown*>(engine);
  Log_FormatUTF16(L"成功 Ver2.%d", 7);
  Log_AddUTF16(L"引き続きインターフェースの初期化処理...  ");
  // Unlike the 2.8 create function, COM hands out an engine that must still be initialised.
  const HRESULT result = Engine27()->Initialize(0, XAUDIO2_DEFAULT_PROCESSOR);
  if (FAILED(result)) {
    Log_AddUTF16(L"初期化に失敗しました\n");
    SoundWin_LogErrorCode(result);
    return 1;
  }
  Log_AddUTF16(L"成功\n");
  Log_AddUTF16(L"X3DAudio.DLL の読み込み中... ");
  // With 2.7, X3DAudio lives in a DLL of its own. The flag limits the search to the system
  // directory.
  g_xaudio2.x3dAudioModule = LoadLibraryExW(L"X3DAudio1_7.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (!g_xaudio2.x3dAudioModule) {
    Log_AddUTF16(L"失敗、X3DAudio、XAudio2は使用しません\n");
    return 1;
  }
  Log_AddUTF16(L"成功\n");
  g_xaudio2.x3dAudioInitialize =
      reinterpret_cast<X3DAudioInitializeFunc>(reinterpret_cast<void*>(GetProcAddress(g_xaudio2.x3dAudioModule, "X3DAudioInitialize")));
  g_xaudio2.x3dAudioCalculate = GetProcAddress(g_xaudio2.x3dAudioModule, "X3DAudioCalculate");
  IXAudio27MasteringVoice* voice = nullptr;
  // The 2.7 method takes a device index where 2.8 takes a device name, so the last arguments
  // differ.
  if (FAILED(Engine27()->CreateMasteringVoice(reinterpret_cast<IXAudio2MasteringVoice**>(&voice), 0,
                                              static_cast<UINT32>(Sound_State.outputFrequency), 0, 0, nullptr))) {
    Log_AddUTF16(L"XAudio2MasteringVoiceの作成に失敗しました\n");
    FreeLibrary(g_xaudio2.x3dAudioModule);
    // The pointers into the freed DLL are cleared with it, because later code takes a non-null
    // pointer as callable.
    g_xaudio2.x3dAudioModule = nullptr;
    g_xaudio2.x3dAudioInitialize = nullptr;
    g_xaudio2.x3dAudioCalculate = nullptr;
    return 1;
  }
  g_xaudio2.masteringVoice = reinterpret_cast<IXAudio2MasteringVoice*>(voice);
  ConvertPresets();
  Sound_State.xaudio2Active = 1;
  return 0;
}

// Must run before the engine is released, as the voice belongs to it.
void DestroyMasteringVoice() {
  if (g_xaudio2.masteringVoice) g_xaudio2.masteringVoice->DestroyVoice();
  g_xaudio2.masteringVoice = nullptr;
}

// ---- the voice callback ----

class VoiceCallback final : public IXAudio2VoiceCallback {
 public:
  explicit VoiceCallback(SoundBuf* owner) : owner_(owner) {}
  void STDMETHODCALLTYPE OnVoiceProcessingPassStart(UINT32 bytesRequired) override;
  // The interface declares all its events pure virtual, so the ones without work still need an
  // empty body.
  void STDMETHODCALLTYPE OnVoiceProcessingPassEnd() override {}
  void STDMETHODCALLTYPE OnStreamEnd() override {}
  void STDMETHODCALLTYPE OnBufferStart(void*) override {}
  // The context is the buffer that the submit step stored there. The play position jumps to the
  // end of what has been submitted so far, so it moves in chunks and not sample by sample.
  void STDMETHODCALLTYPE OnBufferEnd(void* context) override {
    auto* b = static_cast<SoundBuf*>(context);
    b->playPosition = b->submitPosition.load();
  }
  void STDMETHODCALLTYPE OnLoopEnd(void*) override {}
  void STDMETHODCALLTYPE OnVoiceError(void*, HRESULT) override {}

 private:
  // Not owned. ReleasePlatformVoices destroys the voice before this object, so no event arrives
  // after that.
  SoundBuf* owner_;
};

IXAudio2SourceVoice* VoiceOf(SoundBuf* b) { return static_cast<IXAudio2SourceVoice*>(b->platformBuffer); }

// XAudio2 calls this before each processing pass with the bytes it still needs, and the method
// submits chunks until that is covered. A chunk is at most 1/60 second: at 44100 Hz that is 735
// frames, or 2940 bytes in 16-bit stereo. If 1764 bytes are asked for, the chunk shrinks to 441
// frames. It runs on XAudio2's thread, so it should stay short.
void VoiceCallback::OnVoiceProcessingPassStart(UINT32 bytesRequired) {
  SoundBuf* b = owner_;
  // A restart asked for by the main thread replaces the position in flight.
  const int32_t seek = b->seekRequest.exchange(-1);
  int32_t pos = seek >= 0 ? seek : b->submitPosition.load();
  const int32_t chunkLimit = static_cast<int32_t>(b->format.samplesPerSec / 60);
  // When a stereo copy exists the voice was made with two channels and must read the copy, not the
  // mono data.
  const unsigned char* base = b->waveData->stereoData ? b->waveData->stereoData : b->waveData->data;
  // Counts the voice's channels, not the format's: a 16-bit mono buffer on a stereo voice has 4
  // bytes per frame.
  const uint32_t frameBytes = b->format.bitsPerSample * b->voiceChannels / 8;
  uint32_t submitted = 0;
  if (bytesRequired > 0 && frameBytes > 0 && chunkLimit > 0) {
    for (;;) {
      // At the end, a looping buffer goes on from frame 0 within the same pass, while any other is
      // stopped. An empty looping buffer gets a count of 0 below and leaves the loop.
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
      if (bytes > bytesRequired) {
        // Rounded down to whole frames, since XAudio2 rejects a buffer that ends inside one.
        n = static_cast<int32_t>(bytesRequired / frameBytes);
        bytes = n * frameBytes;
      }
      // Less than one frame asked: this pass is done.
      if (n == 0) break;
      XAUDIO2_BUFFER buffer{};
      buffer.AudioBytes = bytes;
      // XAudio2 plays straight from this memory without copying it, so the sample data must stay
      // in place until the chunk has been played. The size_t keeps the product from overflowing 32
      // bits.
      buffer.pAudioData = base + static_cast<size_t>(frameBytes) * pos;
      buffer.pContext = b;
      VoiceOf(b)->SubmitSourceBuffer(&buffer, nullptr);
      submitted += bytes;
      pos += n;
      if (submitted >= bytesRequired) break;
    }
  }
  // OnBufferEnd and the next pass both read this value.
  b->submitPosition = pos;
}

// The limit of 2.0 caps later frequency ratios, so a 44100 Hz buffer plays at 88200 Hz at most. A
// null send list routes the voice to the mastering voice.
HRESULT CreateSourceVoice(IXAudio2SourceVoice** voice, const WAVEFORMATEX* format, IXAudio2VoiceCallback* callback,
                          const XAUDIO2_VOICE_SENDS* sends) {
  if (g_xaudio2.xaudio2Module) return Engine28()->CreateSourceVoice(voice, format, 0, 2.0f, callback, sends, nullptr);
  return Engine27()->CreateSourceVoice(voice, format, 0, 2.0f, callback, sends, nullptr);
}

IXAudio2SubmixVoice* SubmixOf(SoundBuf* b) { return static_cast<IXAudio2SubmixVoice*>(b->submixVoice); }

// A 3D buffer's reverb: an effect in a submix voice of its own, sent its
// parameters and left off until the buffer plays.
int CreateReverbSubmix(SoundBuf* b, uint32_t channels) {
  IUnknown* effect = nullptr;
  if (g_xaudio2.xaudio2Module) {
    auto create = reinterpret_cast<CreateAudioReverbFunc>(reinterpret_cast<void*>(g_xaudio2.createAudioReverb));
    if (!create || FAILED(create(&effect))) return -1;
  } else if (FAILED(WinAPI_FunctionTable.CoCreateInstanceFunc(kClsidAudioReverb27, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                            reinterpret_cast<void**>(&effect)))) {
    return -1;
  }
  // Kept in the buffer at once, so that the caller's ReleasePlatformVoices frees it if a later
  // step fails.
  b->reverbEffect = effect;
  XAUDIO2_EFFECT_DESCRIPTOR descriptor = {effect, TRUE, channels};
  XAUDIO2_EFFECT_CHAIN chain = {1, &descriptor};
  IXAudio2SubmixVoice* submix = nullptr;
  const UINT32 rate = static_cast<UINT32>(Sound_State.outputFrequency);
  const HRESULT made =
      g_xaudio2.xaudio2Module
          ? Engine28()->CreateSubmixVoice(&submix, channels, rate, 0, 0, nullptr, &chain)
          : Engine27()->CreateSubmixVoice(&submix, channels, rate, 0, 0,
                                          nullptr, &chain);
  if (FAILED(made) || !submix) return -1;
  b->submixVoice = submix;
  // The size must match the version's own record, 56 bytes for 2.8 and 52 for 2.7.
  const UINT32 size = g_xaudio2.xaudio2Module ? sizeof(ReverbNative) : 52;
  std::memcpy(b->reverbParams, &g_xaudio2.reverbPresets[0], size);
  submix->SetEffectParameters(0, b->reverbParams, size, 0);
  submix->DisableEffect(0, 0);
  return 0;
}

// The order matters. The source voice goes first because it sends to the submix, and XAudio2 does
// not destroy a voice that others still send to. DestroyVoice also waits for running callbacks, so
// the callback object can be deleted afterwards. Null parts are skipped, which lets a half-made
// buffer pass through here; the sample memory is left alone.
void ReleasePlatformVoices(SoundBuf* b) {
  if (b->platformBuffer) VoiceOf(b)->DestroyVoice();
  if (b->submixVoice) SubmixOf(b)->DestroyVoice();
  if (b->reverbEffect) static_cast<IUnknown*>(b->reverbEffect)->Release();
  delete static_cast<VoiceCallback*>(b->voiceCallback);
  b->platformBuffer = b->submixVoice = b->reverbEffect = b->voiceCallback = nullptr;
}

// Repeats a changed range of the mono data in both channels of the stereo copy. Does nothing for
// buffers without a copy or for an empty part.
void CopyToStereo(SoundBuf* b, const void* part, uint32_t bytes) {
  SoundWaveData* w = b->waveData;
  if (!w->stereoData || !part || bytes == 0) return;
  // The part must point into w->data, as its place in the copy is derived from this distance.
  const size_t offset = static_cast<const unsigned char*>(part) - w->data;
  if (b->format.bitsPerSample == 8) {
    for (uint32_t i = 0; i < bytes; ++i) {
      // A mono byte at offset 100 goes to bytes 200 and 201.
      w->stereoData[2 * (offset + i)] = w->stereoData[2 * (offset + i) + 1] = w->data[offset + i];
    }
    return;
  }
  const auto* mono = reinterpret_cast<const int16_t*>(w->data) + offset / 2;
  // Counts in 16-bit samples: byte offset 100 is mono sample 50, which belongs at stereo samples
  // 100 and 101, so the byte offset itself is the right index.
  auto* stereo = reinterpret_cast<int16_t*>(w->stereoData) + offset;
  for (uint32_t i = 0; i < bytes / 2; ++i) stereo[2 * i] = stereo[2 * i + 1] = mono[i];
}

}  // namespace

// Version 2.7 is tried only when the 2.8 DLL does not load, not when 2.8 fails to start. On
// success the log stays one level deeper until SoundWin_StartThread closes it.
bool SoundXAudio2Win_Start() {
  Log_AddUTF16(L"XAudio2 の初期化を行います\n");
  Log_Indent();
  g_xaudio2.xaudio2Module = LoadLibraryExW(L"XAudio2_8.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  bool ok;
  if (g_xaudio2.xaudio2Module) {
    ok = StartXAudio28();
  } else {
    ok = StartXAudio27() == 0;
  }
  if (ok) return true;
  // The voice goes before its engine; both calls accept that nothing was made.
  DestroyMasteringVoice();
  ReleaseCom(g_xaudio2.engine);
  Sound_State.xaudio2Active = 0;
  // The failed start took the log one level deeper.
  Log_Unindent();
  return false;
}

// Finds the speaker mask and channel count of the output, which X3DAudio and the 3D matrices
// depend on. It needs the engine and mastering voice of a successful start.
void SoundXAudio2Win_FinishStart() {
  if (!g_xaudio2.xaudio2Module) {
    XAUDIO2_DEVICE_DETAILS details{};
    Engine27()->GetDeviceDetails(0, &details);
    Log_Indent();
    Log_FormatWide(L"Device Name : %s", details.DisplayName);
    Log_FormatUTF16(L"チャンネル数:%d", details.OutputFormat.Format.nChannels);
    Log_FormatUTF16(L"ビット精度:%dbit", details.OutputFormat.Format.wBitsPerSample);
    Log_FormatUTF16(L"サンプリングレート:%dHz", details.OutputFormat.Format.nSamplesPerSec);
    Log_Unindent();
    g_xaudio2.outputChannelMask = details.OutputFormat.dwChannelMask;
    Sound_State.outputChannels = details.OutputFormat.Format.nChannels;
  } else {
    DWORD mask = 0;
    // Version 2.8 has no device details call, so the mastering voice gives the mask and its set
    // bits give the channel count: 0x3F has six, for 5.1 output.
    g_xaudio2.masteringVoice->GetChannelMask(&mask);
    g_xaudio2.outputChannelMask = mask;
    int bits = 0;
    for (int i = 0; i < 32; ++i) bits += (mask >> i) & 1;
    Sound_State.outputChannels = bits;
  }
  // The speed of sound is in metres per second, so 3D distances count as metres.
  if (g_xaudio2.x3dAudioInitialize) g_xaudio2.x3dAudioInitialize(g_xaudio2.outputChannelMask, 343.5f, g_xaudio2.x3dAudioInstance);
}

// Voice, engine, then DLLs: the engine's code lives in the DLL, so it must be released before the
// DLL is freed. The function pointers are cleared because they point into unloaded code.
void SoundXAudio2Win_Terminate() {
  DestroyMasteringVoice();
  ReleaseCom(g_xaudio2.engine);
  if (g_xaudio2.xaudio2Module) FreeLibrary(g_xaudio2.xaudio2Module);
  g_xaudio2.xaudio2Module = nullptr;
  g_xaudio2.xaudio2Create = nullptr;
  g_xaudio2.createAudioReverb = nullptr;
  g_xaudio2.x3dAudioInitialize = nullptr;
  g_xaudio2.x3dAudioCalculate = nullptr;
  if (g_xaudio2.x3dAudioModule) FreeLibrary(g_xaudio2.x3dAudioModule);
  g_xaudio2.x3dAudioModule = nullptr;
  Sound_State.xaudio2Active = 0;
}

// Accepts presets 0 to 29. The 52 bytes are the part both versions share; a null record just
// checks the number.
int SoundXAudio2Win_GetPresetReverbParam(void* record, int preset) {
  if (preset < 0 || preset >= 30) return -1;
  if (record) std::memcpy(record, &g_xaudio2.reverbPresets[preset], 52);
  return 0;
}

// Builds the sample memory, the callback, the reverb for 3D and last the source voice, which needs
// all of them. A failure in the last two steps releases the platform parts made so far.
int SoundXAudio2Win_CreateVoice(SoundBuf* b, uint32_t bytes, const SoundWaveFormat& f, SoundBuf* source, int is3D) {
  // Mono 8/16-bit data without 3D plays on a stereo voice from a stereo copy.
  const bool stereoCopy = !is3D && f.channels == 1 && (f.bitsPerSample == 8 || f.bitsPerSample == 16);
  WAVEFORMATEX voiceFormat{};
  // Relies on SoundWaveFormat having the same leading layout as WAVEFORMATEX.
  std::memcpy(&voiceFormat, &f, sizeof f);
  voiceFormat.cbSize = 0;
  if (stereoCopy) {
    voiceFormat.nChannels = 2;
    // For 16-bit data at 44100 Hz this gives 4 bytes per frame and 176400 bytes per second.
    voiceFormat.nBlockAlign = static_cast<WORD>(f.bitsPerSample * 2 / 8);
    voiceFormat.nAvgBytesPerSec = voiceFormat.nBlockAlign * voiceFormat.nSamplesPerSec;
  }
  b->voiceChannels = voiceFormat.nChannels;
  // A copied buffer shares the source's sample memory, including its stereo copy, and does not use
  // bytes.
  b->waveData = source ? SoundBuf_RetainSampleMemory(source->waveData) : SoundBuf_AllocSampleMemory(bytes, stereoCopy);
  if (!b->waveData) return -1;
  auto* callback = new (std::nothrow) VoiceCallback(b);
  if (!callback) return -1;
  b->voiceCallback = callback;
  // A 3D voice goes to the device and to its reverb, both through filters.
  XAUDIO2_SEND_DESCRIPTOR sends[2] = {};
  XAUDIO2_VOICE_SENDS sendList = {2, sends};
  if (is3D) {
    if (CreateReverbSubmix(b, f.channels) != 0) {
      ReleasePlatformVoices(b);
      return -1;
    }
    // The filter flag is needed on each send, or the filter settings made in
    // SoundXAudio2Win_Refresh3DParams would be refused.
    sends[0] = {XAUDIO2_SEND_USEFILTER, reinterpret_cast<IXAudio2Voice*>(g_xaudio2.masteringVoice)};
    sends[1] = {XAUDIO2_SEND_USEFILTER, SubmixOf(b)};
  }
  IXAudio2SourceVoice* voice = nullptr;
  if (FAILED(CreateSourceVoice(&voice, &voiceFormat, callback, is3D ? &sendList : nullptr)) || !voice) {
    ReleasePlatformVoices(b);
    return -1;
  }
  // Set once everything has worked, because other functions take a non-null platformBuffer as a
  // usable voice.
  b->platformBuffer = voice;
  b->playing = 0;
  b->playPosition = 0;
  b->submitPosition = 0;
  return 0;
}

void SoundXAudio2Win_ReleaseVoice(SoundBuf* b) { ReleasePlatformVoices(b); }

void SoundXAudio2Win_Play(SoundBuf* b) {
  // Set before the voice starts: the callback may stop the buffer right away, and setting it later
  // would overwrite that.
  b->playing = 1;
  VoiceOf(b)->Start(0, 0);
  if (b->submixVoice) SubmixOf(b)->EnableEffect(0, 0);
  b->reverbState = 1;
  b->reverbStopTime = 0;
}

// With reverbOff at 0 the reverb rings on, and SoundXAudio2Win_ProcessCycle turns it off later.
// Stopping keeps the chunks already queued.
void SoundXAudio2Win_Stop(SoundBuf* b, int reverbOff) {
  VoiceOf(b)->Stop(0, 0);
  if (b->submixVoice && reverbOff) SubmixOf(b)->DisableEffect(0, 0);
  b->playing = 0;
}

void SoundXAudio2Win_Unlock(SoundBuf* b, void* first, uint32_t firstBytes, void* second, uint32_t secondBytes) {
  CopyToStereo(b, first, firstBytes);
  CopyToStereo(b, second, secondBytes);
}

void SoundXAudio2Win_SetCurrentPosition(SoundBuf* b, uint32_t bytes) {
  // Uses the buffer's own frame size, not that of a stereo voice: byte 88200 of 16-bit mono is
  // frame 44100.
  const int32_t frame = static_cast<int32_t>(bytes / b->format.blockAlign);
  b->playPosition = frame;
  b->submitPosition = frame;
  // A pass already running ends by writing its own submitPosition; the request survives that and
  // is taken up by the next pass.
  b->seekRequest = frame;
  // Drops queued chunks from the old position.
  VoiceOf(b)->FlushSourceBuffers();
}

void SoundXAudio2Win_SetFrequency(SoundBuf* b, uint32_t hertz) {
  // 22050 Hz on a 44100 Hz buffer gives 0.5, and 0 returns to the original rate.
  const float ratio = hertz == 0 ? 1.0f : static_cast<float>(hertz) / static_cast<float>(b->format.samplesPerSec);
  VoiceOf(b)->SetFrequencyRatio(ratio, 0);
}

int SoundXAudio2Win_RefreshVolume(SoundBuf* b) {
  if (!b->platformBuffer) return -1;
  const int n = b->format.channels < 8 ? b->format.channels : 8;
  float level[8];
  // Volumes are in hundredths of a decibel: 0 gives a factor of 1 and -2000 gives 0.1.
  for (int i = 0; i < 8; ++i) level[i] = BaseFunc_PowF(10.0f, static_cast<float>(b->volume[i]) / 100.0f / 20.0f);
  if (n <= 2) {
    // A mono buffer may run on a stereo voice, so its one volume serves both sides.
    if (n == 1) level[1] = level[0];
    // Pan only turns the far side down: -2000 scales the right channel by 0.1, and +2000 does the
    // same to the left.
    if (b->pan < 0) level[1] *= BaseFunc_PowF(10.0f, static_cast<float>(b->pan) / 100.0f / 20.0f);
    if (b->pan > 0) level[0] *= BaseFunc_PowF(10.0f, static_cast<float>(-b->pan) / 100.0f / 20.0f);
  }
  VoiceOf(b)->SetChannelVolumes(b->voiceChannels < 8 ? b->voiceChannels : 8, level, 0);
  return 0;
}

// Lets X3DAudio compute levels, filters and Doppler from the emitter, then applies them to the two
// sends of the voice. Buffers without a reverb submix are not 3D and return 0 unchanged.
int SoundXAudio2Win_Refresh3DParams(SoundBuf* b) {
  auto calculate = reinterpret_cast<X3DAudioCalculateFunc>(reinterpret_cast<void*>(g_xaudio2.x3dAudioCalculate));
  if (!b->platformBuffer || !b->submixVoice || !calculate) return 0;
  const UINT32 sources = b->format.channels;
  const UINT32 outputs = static_cast<UINT32>(Sound_State.outputChannels);
  // Up to 8 x 8 entries, and a row of reverb levels per source channel.
  float matrix[256] = {};
  Sound3DDspSettings settings{};
  settings.matrix = matrix;
  settings.sourceChannels = sources;
  settings.destinationChannels = outputs;
  const UINT32 flags = kX3DAudioFlags | (g_xaudio2.outputChannelMask & kSpeakerLowFrequency ? kX3DAudioRedirectToLfe : 0);
  calculate(g_xaudio2.x3dAudioInstance, Sound3D_DefaultListener(), &b->emitter3D.emitter, flags, &settings);
  const XAUDIO2_FILTER_PARAMETERS direct = {LowPassFilter, Sound3D_LowPassFrequency(settings.lowPassDirect), 1.0f};
  const XAUDIO2_FILTER_PARAMETERS reverb = {LowPassFilter, Sound3D_LowPassFrequency(settings.lowPassReverb), 1.0f};
  IXAudio2SourceVoice* voice = VoiceOf(b);
  IXAudio2Voice* device = reinterpret_cast<IXAudio2Voice*>(g_xaudio2.masteringVoice);
  // Sets the same ratio as SoundXAudio2Win_SetFrequency, so the later of the two calls decides the
  // pitch.
  voice->SetFrequencyRatio(settings.dopplerFactor, 0);
  voice->SetOutputMatrix(device, sources, outputs, matrix, 0);
  // The array is reused for the second send: each source channel feeds each reverb channel at the
  // same level.
  for (UINT32 i = 0; i < sources * sources; ++i) matrix[i] = settings.reverbLevel;
  voice->SetOutputMatrix(SubmixOf(b), sources, sources, matrix, 0);
  voice->SetOutputFilterParameters(device, &direct, 0);
  voice->SetOutputFilterParameters(SubmixOf(b), &reverb, 0);
  return 0;
}

// Only 3D buffers have a reverb tail to time.
int SoundXAudio2Win_ProcessCycle(SoundBuf* b) {
  // Here -1 means there is no tail to time, and 0 means the buffer is playing or its tail is still
  // running.
  if (!b->submixVoice || b->reverbState == 0) return -1;
  if (b->playing) return 0;
  const uint32_t now = static_cast<uint32_t>(Time_GetNowMilliSeconds());
  // The first call after the buffer stops starts the clock, so the tail is timed from here and not
  // from the stop itself.
  if (b->reverbState == 1) {
    b->reverbState = 2;
    b->reverbStopTime = now;
    return 0;
  }
  uint32_t elapsed = now - b->reverbStopTime;
  // Covers a millisecond clock that has gone back to low values: with a stop at 0x7FFFFFF0 and now
  // at 16, the sum wraps to 31 ms.
  if (now < b->reverbStopTime) elapsed = now - b->reverbStopTime + 0x7FFFFFFF;
  if (elapsed < 3000) return 0;
  // Until the next play sets it to 1, further calls return at the first test.
  b->reverbState = 0;
  SubmixOf(b)->DisableEffect(0, 0);
  return -1;
}
