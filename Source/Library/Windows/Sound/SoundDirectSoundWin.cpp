/*
 * Plays sound buffers through DirectSound and turns the library's volume and pan values into the
 * ones DirectSound takes. SoundDirectSoundWin_Start creates the device and the primary buffer;
 * SoundDirectSoundWin_FinishStart then keeps a silent buffer looping and logs the devices. The
 * per-sound functions work on the IDirectSoundBuffer that SoundDirectSoundWin_CreateBuffer stores
 * in platformBuffer, so they need that call to have succeeded first. The device and the two
 * buffers of the module are shared in g_directSound until SoundDirectSoundWin_Terminate releases
 * them.
 */
#include "Windows/Sound/SoundDirectSoundWin.h"

#include <algorithm>
#include <cstring>

#include "Windows/WinAPI.h"

#include <dsound.h>

#include "Core/BaseFunc.h"
#include "Core/Log.h"
#include "Sound/SoundBuffer.h"
#include "Windows/DeviceWrappers.h"
#include "Windows/Sound/SoundWin.h"

namespace {

const GUID kClsidDirectSound = {0x47D4D946, 0x62E8, 0x11CF, {0x93, 0xBC, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const GUID kIidDirectSound = {0x279AFA83, 0x4981, 0x11CE, {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};

struct DirectSoundState {
  IDirectSound* device;
  IDirectSoundBuffer* primaryBuffer;
  IDirectSoundBuffer* silentBuffer;
  int32_t useSoftwareBuffers;
};
DirectSoundState g_directSound;

IDirectSound* DirectSoundObject() { return g_directSound.device; }
// Makes no null test; most callers use the result directly and so need a buffer that has been
// created.
IDirectSoundBuffer* BufferOf(SoundBuf* b) { return static_cast<IDirectSoundBuffer*>(b->platformBuffer); }

BOOL CALLBACK LogDirectSoundDevice(LPGUID, LPCWSTR description, LPCWSTR module, LPVOID) {
  Log_FormatUTF16(L"Module Name : %15s   Description : %s ", module, description);
  // TRUE asks for the next device; FALSE would end the enumeration.
  return TRUE;
}

int32_t ToHundredthsOfDecibel(float amplitude) {
  // DirectSound takes hundredths of a decibel from -10000 to 0, so -12.5 dB becomes -1250. The
  // limits are tested on the float, because converting one outside the integer's range is
  // undefined.
  const float decibels = SoundWin_AmplitudeToDecibels(amplitude) * 100.0f;
  return decibels < -10000.0f ? -10000 : decibels > 0.0f ? 0 : static_cast<int32_t>(decibels);
}

// A DirectSound 3D buffer of one or two channels: each side's level from its
// channel volume, the side away from the source lowered by the 3D pan, both
// by the distance and cone factor; the louder side gives the volume and
// the difference the pan, with the buffer's own pan added.
int RefreshDirectSound3DVolume(SoundBuf* b, int channels) {
  // Volumes are hundredths of a decibel, so dividing by 2000 gives the exponent of the amplitude:
  // -2000 becomes 10 to the -1, or 0.1.
  float left = BaseFunc_PowF(10.0f, static_cast<float>(b->volume[0]) / 2000.0f);
  float right = channels == 2 ? BaseFunc_PowF(10.0f, static_cast<float>(b->volume[1]) / 2000.0f) : left;
  // A negative pan3D means the source is on the left: -0.25 leaves the right side at 0.75 of its
  // level.
  if (b->pan3D < 0) right *= 1.0f + b->pan3D;
  if (b->pan3D > 0) left *= 1.0f - b->pan3D;
  const int32_t l = ToHundredthsOfDecibel(left * b->volume3D);
  const int32_t r = ToHundredthsOfDecibel(right * b->volume3D);
  // DirectSound's pan lowers one side only. With l = -600, r = -1000 and no pan of its own, the
  // buffer gets volume -600 and pan -400, which puts the right side at -1000 again.
  const int32_t pan = std::clamp(r - l + b->pan, -10000, 10000);
  BufferOf(b)->SetPan(pan);
  BufferOf(b)->SetVolume(std::max(l, r));
  return 0;
}

}  // namespace

int SoundDirectSoundWin_Start() {
  Log_AddUTF16(L"DirectSound の初期化を行います\n");
  Log_AddUTF16(L"DirectSound インターフェースの取得を行います....  ");
  void* object = nullptr;
  if (FAILED(WinAPI_FunctionTable.CoCreateInstanceFunc(kClsidDirectSound, nullptr, CLSCTX_ALL, kIidDirectSound, &object)) ||
      !object) {
    g_directSound.device = nullptr;
    Log_AddUTF16(L"DirectSoundインターフェースの取得に失敗しました\n");
    return -1;
  }
  g_directSound.device = static_cast<IDirectSound*>(object);
  Log_AddUTF16(L"成功\n");
  Log_AddUTF16(L"引き続きインターフェースの初期化処理...  ");
  // An object made through CoCreateInstance must be initialised before other use; null selects the
  // default device.
  const HRESULT result = DirectSoundObject()->Initialize(nullptr);
  if (FAILED(result)) {
    Log_AddUTF16(L"初期化に失敗しました\n");
    SoundWin_LogErrorCode(result);
    ReleaseCom(g_directSound.device);
    return -1;
  }
  Log_AddUTF16(L"成功\n");
  // The priority level is needed for the SetFormat call on the primary buffer below.
  if (FAILED(DirectSoundObject()->SetCooperativeLevel(WinAPI_FunctionTable.GetDesktopWindowFunc(), DSSCL_PRIORITY))) {
    Log_AddUTF16(L"DirectSoundの協調レベルの設定に失敗しました\n");
    ReleaseCom(g_directSound.device);
    return -1;
  }
  DSBUFFERDESC desc{};
  // A primary buffer must be described without a size or a format, so both stay zero; its format
  // is set afterwards.
  desc.dwSize = sizeof desc;
  desc.dwFlags = DSBCAPS_PRIMARYBUFFER | (g_directSound.useSoftwareBuffers ? DSBCAPS_LOCSOFTWARE : 0);
  if (FAILED(DirectSoundObject()->CreateSoundBuffer(&desc, &g_directSound.primaryBuffer, nullptr))) {
    Log_AddUTF16(L"DirectSoundのプライマリサウンドバッファの作成に失敗しました\n");
    g_directSound.primaryBuffer = nullptr;
    ReleaseCom(g_directSound.device);
    return -1;
  }
  DSCAPS caps{};
  caps.dwSize = sizeof caps;
  DirectSoundObject()->GetCaps(&caps);
  WAVEFORMATEX format{};
  format.wFormatTag = WAVE_FORMAT_PCM;
  // Picks the best the device reports, up to 44100 Hz. Stereo at 16 bits gives a block of 4 bytes
  // and, at 44100 Hz, 176400 bytes a second.
  format.nChannels = (caps.dwFlags & DSCAPS_PRIMARYSTEREO) ? 2 : 1;
  format.wBitsPerSample = (caps.dwFlags & DSCAPS_PRIMARY16BIT) ? 16 : 8;
  format.nSamplesPerSec = caps.dwMaxSecondarySampleRate < 44100 ? caps.dwMaxSecondarySampleRate : 44100;
  format.nBlockAlign = static_cast<WORD>(format.nChannels * format.wBitsPerSample / 8);
  format.nAvgBytesPerSec = format.nSamplesPerSec * format.nBlockAlign;
  // A refused format is logged and the start still succeeds; the primary buffer then keeps the
  // format it had.
  if (FAILED(g_directSound.primaryBuffer->SetFormat(&format))) {
    Log_AddUTF16(L"DirectSoundのプライマリサウンドバッファのフォーマット設定に失敗しました\n");
  }
  return 0;
}

void SoundDirectSoundWin_FinishStart() {
  // Mono, 22050 Hz, 16 bits: 2 bytes a sample, hence 44100 bytes a second. The 9000 samples below
  // take 18000 bytes, about 0.4 seconds.
  WAVEFORMATEX format{WAVE_FORMAT_PCM, 1, 22050, 44100, 2, 16, 0};
  DSBUFFERDESC desc{};
  desc.dwSize = sizeof desc;
  const DWORD placement = g_directSound.useSoftwareBuffers ? DSBCAPS_LOCSOFTWARE : DSBCAPS_STATIC;
  desc.dwFlags = 0x180E0 | placement;
  desc.dwBufferBytes = 9000 * format.nBlockAlign;
  desc.lpwfxFormat = &format;
  if (FAILED(DirectSoundObject()->CreateSoundBuffer(&desc, &g_directSound.silentBuffer, nullptr))) {
    // A second try that asks for volume and pan control alone, for devices that refuse the fuller
    // set of flags.
    desc.dwFlags = DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN | placement;
    if (FAILED(DirectSoundObject()->CreateSoundBuffer(&desc, &g_directSound.silentBuffer, nullptr))) {
      Log_AddUTF16(L"無音バッファの作成に失敗しました");
      g_directSound.silentBuffer = nullptr;
    }
  }
  // The silent buffer is optional: whichever step fails is logged, and the function goes on.
  if (g_directSound.silentBuffer) {
    void *a = nullptr, *b = nullptr;
    DWORD na = 0, nb = 0;
    if (FAILED(g_directSound.silentBuffer->Lock(0, desc.dwBufferBytes, &a, &na, &b, &nb, 0))) {
      Log_AddUTF16(L"無音バッファのロックに失敗しました");
      ReleaseCom(g_directSound.silentBuffer);
    } else {
      // Lock can hand back the range in two pieces; the second pointer is null when the range does
      // not wrap.
      if (a) std::memset(a, 0, na);
      if (b) std::memset(b, 0, nb);
      g_directSound.silentBuffer->Unlock(a, na, b, nb);
      g_directSound.silentBuffer->Play(0, 0, DSBPLAY_LOOPING);
    }
  }
  Log_Indent();
  DSCAPS caps{};
  caps.dwSize = sizeof caps;
  DirectSoundObject()->GetCaps(&caps);
  Log_AddUTF16(L"DirectSound デバイスを列挙します\n");
  // Two log levels are now open, so every return below has to close both.
  Log_Indent();
  // The flag limits the search to the system directory. Each path after a successful load has to
  // free the library again.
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

// A device passed in here is released by SoundDirectSoundWin_Terminate, just like one created by
// SoundDirectSoundWin_Start.
void SoundDirectSoundWin_Adopt(IDirectSound* device) { g_directSound.device = device; }

void SoundDirectSoundWin_Terminate() {
  // The buffers go before the device that made them. The null tests allow for a start that failed
  // or a silent buffer that was never made.
  if (g_directSound.primaryBuffer) g_directSound.primaryBuffer->Stop();
  ReleaseCom(g_directSound.primaryBuffer);
  if (g_directSound.silentBuffer) g_directSound.silentBuffer->Stop();
  ReleaseCom(g_directSound.silentBuffer);
  ReleaseCom(g_directSound.device);
}

int SoundDirectSoundWin_CreateBuffer(SoundBuf* b, uint32_t bytes, const SoundWaveFormat& f, SoundBuf* source) {
  if (source && source->platformBuffer) {
    // A duplicate plays the source's samples.
    IDirectSoundBuffer* copy = nullptr;
    // A failed duplication is no error; a separate buffer is created below instead.
    if (SUCCEEDED(DirectSoundObject()->DuplicateSoundBuffer(BufferOf(source), &copy)) && copy) {
      b->platformBuffer = copy;
      return 0;
    }
  }
  WAVEFORMATEX wf{};
  // Relies on SoundWaveFormat having the field order of WAVEFORMATEX and being no larger.
  std::memcpy(&wf, &f, sizeof f);
  DSBUFFERDESC desc{};
  desc.dwSize = sizeof desc;
  const DWORD placement = g_directSound.useSoftwareBuffers ? DSBCAPS_LOCSOFTWARE : DSBCAPS_STATIC;
  desc.dwFlags = 0x180E0 | placement;
  desc.dwBufferBytes = bytes;
  desc.lpwfxFormat = &wf;
  IDirectSoundBuffer* buffer = nullptr;
  if (DirectSoundObject()->CreateSoundBuffer(&desc, &buffer, nullptr) != DS_OK) {
    buffer = nullptr;
    // The retry gives up the other controls to get a buffer at all. If it fails too,
    // platformBuffer is left as it was.
    desc.dwFlags = DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN | placement;
    if (DirectSoundObject()->CreateSoundBuffer(&desc, &buffer, nullptr) != DS_OK) return -1;
  }
  b->platformBuffer = buffer;
  // Filling a fresh buffer from a source's samples is the caller's work.
  return 0;
}

// platformBuffer keeps its old value, so the caller must not use it again before a new buffer is
// created.
void SoundDirectSoundWin_ReleaseBuffer(SoundBuf* b) { BufferOf(b)->Release(); }

int SoundDirectSoundWin_Play(SoundBuf* b, int loop) {
  return BufferOf(b)->Play(0, 0, loop ? DSBPLAY_LOOPING : 0) == DS_OK ? 0 : -1;
}

void SoundDirectSoundWin_Stop(SoundBuf* b) { BufferOf(b)->Stop(); }

int SoundDirectSoundWin_CheckPlaying(SoundBuf* b) {
  DWORD status = 0;
  // -1 tells a failed query apart from a stopped buffer, so callers must not treat every nonzero
  // result as playing.
  if (FAILED(BufferOf(b)->GetStatus(&status))) return -1;
  return (status & DSBSTATUS_PLAYING) ? 1 : 0;
}

int SoundDirectSoundWin_Lock(SoundBuf* b, uint32_t offset, uint32_t bytes, void** first, uint32_t* firstBytes, void** second,
                             uint32_t* secondBytes) {
  DWORD na = 0, nb = 0;
  // A range that passes the end comes back in two pieces: 300 bytes at offset 900 of a 1000-byte
  // buffer give 100 and then 200. The same pointers go to SoundDirectSoundWin_Unlock when the
  // writing is done.
  const HRESULT result = BufferOf(b)->Lock(offset, bytes, first, &na, second, &nb, 0);
  *firstBytes = na;
  *secondBytes = nb;
  return result == DS_OK ? 0 : -1;
}

int SoundDirectSoundWin_Unlock(SoundBuf* b, void* first, uint32_t firstBytes, void* second, uint32_t secondBytes) {
  return BufferOf(b)->Unlock(first, firstBytes, second, secondBytes) == DS_OK ? 0 : -1;
}

void SoundDirectSoundWin_SetCurrentPosition(SoundBuf* b, uint32_t bytes) { BufferOf(b)->SetCurrentPosition(bytes); }

void SoundDirectSoundWin_GetCurrentPosition(SoundBuf* b, uint32_t* playOut, uint32_t* writeOut) {
  DWORD play = 0, write = 0;
  BufferOf(b)->GetCurrentPosition(&play, &write);
  // Either output may be null when the caller needs just one position.
  if (playOut) *playOut = play;
  if (writeOut) *writeOut = write;
}

void SoundDirectSoundWin_SetFrequency(SoundBuf* b, uint32_t hertz) { BufferOf(b)->SetFrequency(hertz); }

int SoundDirectSoundWin_GetFrequency(SoundBuf* b, int32_t* hertzOut) {
  DWORD hertz = 0;
  // On failure hertzOut is not written.
  if (BufferOf(b)->GetFrequency(&hertz) != DS_OK) return -1;
  *hertzOut = static_cast<int32_t>(hertz);
  return 0;
}

int SoundDirectSoundWin_RefreshVolume(SoundBuf* b) {
  const int n = b->format.channels < 8 ? b->format.channels : 8;
  if (!b->platformBuffer) return -1;
  // 3D sounds of one or two channels take their level from both channel volumes and the 3D
  // factors; the rest use volume[0] alone.
  if (b->is3D && n <= 2) return RefreshDirectSound3DVolume(b, n);
  const int32_t v = b->volume[0] < -10000 ? -10000 : b->volume[0] > 0 ? 0 : b->volume[0];
  // With three or more channels the volume and pan go to DirectSound as they are, without the
  // balancing below.
  if (n >= 3) {
    BufferOf(b)->SetVolume(v);
    BufferOf(b)->SetPan(b->pan);
    return 0;
  }
  // Moves the volume to a scale from 0 (silent) to 10000 (full), on which the pan lowers one side
  // in proportion. With v = -2000 and pan = 5000, w is 8000, left 5000 and right 10000, so l is
  // 4000 and r 8000.
  const int32_t w = v + 10000;
  const int32_t left = b->pan < 0 ? 10000 : 10000 - b->pan;
  const int32_t right = b->pan < 0 ? 10000 + b->pan : 10000;
  const int32_t l = w * left / 10000, r = w * right / 10000;
  int32_t pan = 0, volume = l - 10000;
  // The louder side sets the volume and the ratio of the sides the pan. For l = 4000 and r = 8000
  // the branch below gives pan 10000 - 1.25 * 4000 = 5000 and volume -2000. Dividing by the larger
  // side avoids a zero divisor for pans within -10000 to 10000; equal sides, both 0 included, skip
  // the division and keep pan 0.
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
