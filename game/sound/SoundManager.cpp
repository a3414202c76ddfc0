/*
 * Plays BGM, BGS and sound effects from database records through the SoundApi table, and MIDI
 * music through the outside player. PlayGameSound turns a request into channel state or a queue
 * entry; UpdateSounds then moves the fades on, starts due effects and frees what has ended. Each
 * music kind has a current and an outgoing sound, so one can fade in while the other fades out. A
 * deleted handle must also leave loadedSounds and FileSoundCache. SetTemporarySoundSlots has to
 * run before the first sound, because the loader and the MIDI list read its slot bases.
 */
#include "sound/SoundManager.h"

#include <algorithm>
#include <cstring>

#include "Core/Log.h"
#include "Windows/SystemWin.h"
#include "base/GameFiles.h"
#include "base/GameSettings.h"
#include "data/BasicData.h"
#include "data/DataErrors.h"
#include "data/DataFiles.h"
#include "data/Database.h"
#include "data/GameFileSource.h"
#include "data/MapState.h"
#include "sound/MidiPlayer.h"
#include "sound/SoundApi.h"

// The caches first: the manager's construction empties them.
std::array<std::map<std::string, int32_t>, 2> FileSoundCache;
Game_SoundManager SoundManager;
Game_SoundSlots SoundSlots;

namespace {

constexpr int kPlayOnce = 1;
constexpr int kPlayLoop = 3;
constexpr int kLoopTagScanBytes = 1000;

std::string ItemText(int type, int number, int item) { return ReadDatabaseString(type + 1, number, item); }
int32_t ItemInt(int type, int number, int item) { return ReadDatabaseInt(type + 1, number, item); }
// -1 when the type is missing or has no records.
int RecordCount(int type) { return GetDatabaseDataCount(type + 1); }
int PercentOr100(int value) { return value == 0 ? 100 : value; }
bool NamesMidi(const std::string& name) {
  return name.find(".mid") != std::string::npos || name.find(".MID") != std::string::npos;
}
// The 64-bit factor keeps the product from overflowing: 44100 Hz at tempo 150 gives 6615000 / 100
// = 66150 Hz.
int Scaled(int64_t hertz, int tempo) { return static_cast<int>(hertz * tempo / 100); }

// Until start-up points the sink at the error window, the texts reach the library's log.
void LogSoundError(const std::string& title, const std::string& text, bool) {
  Log_AddText((title + "\n" + text + "\n").c_str());
}

int Lookup(const std::map<int32_t, int32_t>& map, int32_t key) {
  auto found = map.find(key);
  return found == map.end() ? 0 : found->second;
}

}  // namespace

Game_SoundErrorSink ShowSoundError = LogSoundError;

// Mode 1 allows effects only, mode 2 music only, mode 3 both; with other values nothing sounds.
bool SoundModeAllows(int type) {
  const int mode = RunSettings.SEandBGM;
  return type == 2 ? mode == 1 || mode == 3 : mode == 2 || mode == 3;
}

int SoundFrameStep() { return std::max(1, RunSettings.FrameFactor); }

// Tries the four characters that start five and four from the end, so both "a.midi" and "a.mid"
// match. Mixed case such as ".Mid" does not.
bool IsMidiFileName(const std::string& name) {
  for (size_t back : {5, 4}) {
    if (name.size() < back) continue;
    const std::string part = name.substr(name.size() - back, 4);
    if (part == ".mid" || part == ".MID") return true;
  }
  return false;
}

// A tag must begin within the first 1000 bytes, though its digits may run past them. If a tag
// occurs twice the later one wins, and a tag without digits gives 0, the same as no tag.
void FindLoopTags(const std::vector<uint8_t>& data, int32_t& start, int32_t& length) {
  start = length = 0;
  const size_t scan = std::min<size_t>(data.size(), kLoopTagScanBytes);
  auto begins = [&](size_t at, const char* tag) {
    const size_t n = std::strlen(tag);
    return at + n <= data.size() && std::memcmp(&data[at], tag, n) == 0;
  };
  auto digits = [&](size_t at) {
    int64_t value = 0;
    for (; at < data.size() && data[at] >= '0' && data[at] <= '9'; ++at)
      value = std::min<int64_t>(value * 10 + (data[at] - '0'), INT32_MAX);
    return static_cast<int32_t>(value);
  };
  for (size_t i = 0; i < scan; ++i) {
    if (data[i] != 'L') continue;
    if (begins(i, "LOOPSTART=")) start = digits(i + 10);
    if (begins(i, "LOOPLENGTH=")) length = digits(i + 11);
  }
}

void ReportUndecodableSound(const std::string& path) {
  const std::string title = FormatMessageText(L"サウンドデータを正常に読み込めませんでした");
  if (RunSettings.TestPlayFlag) ShowSoundError(title, path, true);
  else AppendErrorLog((title + ": " + path).c_str());
}

Game_SoundManager::Game_SoundManager() {
  for (auto& cache : FileSoundCache) cache.clear();
}

// The library call deletes handles program-wide, not only this manager's, so even the end of a
// temporary manager silences everything.
Game_SoundManager::~Game_SoundManager() {
  SoundApi.deleteAllHandles();
  for (auto& cache : FileSoundCache) cache.clear();
}

int32_t Game_SoundManager::Loaded(int type, int number) const { return Lookup(loadedSounds[type], number); }

int32_t Game_SoundManager::BaseFrequency(int handle) const { return Lookup(baseFrequency, handle); }

// 1 marks a MIDI record, -1 a MIDI file that could not be read, 0 anything else, numbers outside
// the table included.
int32_t Game_SoundManager::MidiFlag(int number) const {
  return number >= 0 && number < static_cast<int>(isMidi.size()) ? isMidi[number] : 0;
}

void Game_SoundManager::SetMidiFlag(int number, int32_t value) {
  if (number >= 0 && number < static_cast<int>(isMidi.size())) isMidi[number] = value;
}

int Game_SoundManager::LibraryVolume(int percent) const { return static_cast<int>(percent * volumeScale); }

// Bends the quiet end of the MIDI scale by data version. Up to 210, values of 0 or less are
// halved, -100 giving -50; later only the part below -110 is, -120 giving -115.
int Game_SoundManager::MidiVersionRule(int volume) {
  if (Game_DataVersion <= 210) return volume <= 0 ? volume / 2 : volume;
  return volume < -110 ? volume - (volume + 110) / 2 : volume;
}

void Game_SoundManager::AllocateSoundTables() {
  isMidi.assign(RecordCount(0) + 20, 0);
  volumeScale = 2.5;
}

void Game_SoundManager::ResizeSoundTables() {
  std::vector<int32_t> flags(RecordCount(0) + 20, 0);
  FreeLoadedSounds(true);
  static_cast<Game_SoundManagerState&>(*this) = Game_SoundManagerState();
  isMidi = std::move(flags);
  for (auto& cache : FileSoundCache) cache.clear();
  // Every handle went: nothing plays now, so the same music can start again.
  MapState.bgmNumber = MapState.bgsNumber = -1;
}

// True means no error, not that a sound is ready: -1, a type switched off and the temporary slots
// pass without loading. Callers that need the handle must check Loaded for 0 afterwards, as
// PlayBgm does. Records flagged as MIDI return false, since they go through the outside player.
bool Game_SoundManager::LoadSystemDbSound(int type, int number) {
  if (number == -1) return true;
  if (!SoundModeAllows(type)) return true;
  if (type == 0 && MidiFlag(number) == 1) return false;
  if (number >= SoundSlots.temporarySlotBase[type]) return true;
  const bool music = type != 2;
  // Neither setting names a handle, so both must be in place before the load. Music keeps the loop
  // information in its file, effects ignore it.
  SoundApi.setIgnoreFileLoopInfo(music ? 0 : 1);
  SoundApi.setCreateDataType(music ? 2 : 0);
  if (Loaded(type, number) != 0) return true;

  const std::string name = ItemText(type, number, 0);
  const std::string path = RunSettings.ExecutableFolder + RunSettings.DataFolder + name;
  std::vector<uint8_t> image;
  bool inArchive = false;
  Game_FileReadResult why;
  if (!ReadGameFile(path, image, inArchive, &why)) {
    const std::string text =
        name.empty() ? FormatMessageText(L"ｼｽﾃﾑDBﾀｲﾌﾟ%d-%d のファイル名を読み込もうとしましたが空欄です。ファイル名を設定してください。",
                                         type + 1, number)
                     : UnreadFileText(why, path, inArchive,
                                      FormatMessageText(L"ｼｽﾃﾑDBﾀｲﾌﾟ%d-%d:%s が見つかりません", type + 1, number, path.c_str()));
    ShowSoundError(FormatMessageText(L"音声ファイル読み込みエラー"), text, true);
    return false;
  }
  if (type != 0 && NamesMidi(name)) {
    ShowSoundError(FormatMessageText(type == 1 ? L"音声ファイル読み込みエラー  BGSにMIDIが設定されています"
                                               : L"音声ファイル読み込みエラー　SEにMIDIが設定されています"),
                   name, true);
    return false;
  }
  const int handle = SoundApi.loadFromMemoryImage(image.data(), static_cast<int64_t>(image.size()), 3, -1);
  if (handle == -1) {
    ReportUndecodableSound(path);
    return false;
  }
  loadedSounds[type][number] = handle;
  // The original rate is kept because each tempo is worked out from it; scaling the current rate
  // would compound.
  baseFrequency[handle] = SoundApi.getFrequency(handle);
  if (music) ReadLoopTags(handle, image);
  return true;
}

// Turns a start and a length into a start and an end: 1000 and 5000 samples give a jump from 6000
// back to 1000. Zeros are not stored, so a lookup of 0 means no tag.
void Game_SoundManager::ReadLoopTags(int handle, const std::vector<uint8_t>& data) {
  int32_t start, length;
  FindLoopTags(data, start, length);
  if (start != 0) loopBackSamples[handle] = start;
  if (length != 0) loopEndSamples[handle] = start + length;
}

// BGM and BGS share cache 0 and effects use cache 1, which is what type / 2 selects. With `every`
// set the search goes on after a match, in case several names hold the handle.
void Game_SoundManager::ForgetCachedHandle(int type, int handle, bool every) {
  auto& cache = FileSoundCache[type / 2];
  for (auto entry = cache.begin(); entry != cache.end();) {
    if (entry->second != handle) {
      ++entry;
      continue;
    }
    entry = cache.erase(entry);
    if (!every) return;
  }
}

// Finds the record by its handle and deletes the sound, unless the type's channel is playing it.
// Only handles listed in loadedSounds are stopped and deleted; copies made by duplicate are not
// listed, so whoever made them must delete them.
void Game_SoundManager::FreeSoundHandle(int type, int handle) {
  if (handle == 0 || (type == 0 && handle == bgmChannel.handle) || (type == 1 && handle == bgsChannel.handle)) return;
  const int count = RecordCount(type);
  auto& loaded = loadedSounds[type];
  for (auto entry = loaded.begin(); entry != loaded.end() && entry->first < count; ++entry) {
    if (entry->first < 0 || entry->second != handle) continue;
    baseFrequency.erase(handle);
    loaded.erase(entry);
    SoundApi.stop(handle);
    SoundApi.deleteHandle(handle);
    break;
  }
  ForgetCachedHandle(type, handle, false);
}

bool Game_SoundManager::FreeSoundById(int type, int number) {
  const int handle = Loaded(type, number);
  if (number < 0 || handle == 0 || handle == bgmChannel.handle || handle == bgsChannel.handle) return false;
  SoundApi.stop(handle);
  SoundApi.deleteHandle(handle);
  baseFrequency.erase(handle);
  loadedSounds[type].erase(number);
  if (number >= SoundSlots.temporarySlotBase[type]) {
    auto& cache = FileSoundCache[type / 2];
    auto cached = cache.find(RunSettings.DataFolder + ItemText(type, number, 0));
    if (cached != cache.end()) {
      SoundApi.stop(cached->second);
      SoundApi.deleteHandle(cached->second);
      cache.erase(cached);
    }
  }
  return true;
}

// With `all` false it spares what still plays and effects waiting in the queue, which would
// otherwise be deleted before their start. Records at or beyond the count go only when `all` is
// set.
bool Game_SoundManager::FreeLoadedSounds(bool all) {
  for (int type = 0; type < 3; ++type) {
    const int count = RecordCount(type);
    auto& loaded = loadedSounds[type];
    for (auto entry = loaded.begin(); entry != loaded.end();) {
      const int handle = entry->second;
      bool keep = entry->first >= count || handle == 0;
      if (!keep && !all) {
        keep = SoundApi.checkPlaying(handle) != 0 ||
               (type == 2 && std::any_of(effectQueue.begin(), effectQueue.end(),
                                         [handle](const Game_QueuedEffect& e) { return e.handle == handle; }));
      }
      if (keep) {
        ++entry;
        continue;
      }
      SoundApi.deleteHandle(handle);
      baseFrequency.erase(handle);
      entry = loaded.erase(entry);
      ForgetCachedHandle(type, handle, true);
    }
  }
  if (all) {
    SoundApi.deleteAllHandles();
    // Every handle is gone, so no entry may name one.
    for (auto& loaded : loadedSounds) loaded.clear();
    baseFrequency.clear();
    for (auto& cache : FileSoundCache) cache.clear();
  }
  return true;
}

// With the type switched off, a music number is still noted in the map state, but nothing plays.
void Game_SoundManager::PlayGameSound(int type, int number, int fade, int position, int tag) {
  if (!SoundModeAllows(type)) {
    if (type != 2 && number >= -1) (type == 0 ? MapState.bgmNumber : MapState.bgsNumber) = number;
    return;
  }
  // 65535 is what -1 becomes in an unsigned 16-bit field, so it stops the type too.
  if (number == 65535) number = -1;
  // A negative fade would divide by zero in the fade steps.
  fade = std::max(0, fade);
  // Done before the first play because PlayBgm tells MIDI from other sounds by the flags this
  // sets.
  if (!midiListLoaded) LoadMidiList();
  switch (type) {
    case 0: return PlayBgm(number, fade, position);
    case 1: return PlayBgs(number, fade, position);
    case 2: return PlaySe(number, fade, tag);
    default: return;
  }
}

// The channel's handle is left alone, so an ordinary sound already on goes on, now at the failed
// record's volume. For BGM the map state already holds the new number, so asking again does not
// retry; PlayBgs has not stored it yet and will try again.
void Game_SoundManager::KeepAfterFailedLoad(int kind, int number, int fade) {
  const bool music = kind == 0;
  Game_SoundChannel& channel = Channel(kind);
  channel.fadeLeft = channel.fadeTotal = fade + 1;
  // 0 means 100 % here as everywhere.
  channel.volume = PercentOr100(ItemInt(kind, number, 1));
  (music ? MapState.bgmVolume : MapState.bgsVolume) = channel.volume;
  (music ? MapState.bgmTempo : MapState.bgsTempo) = channel.tempo;
  (music ? MapState.bgmItem3 : MapState.bgsItem3) = ItemInt(kind, number, 3);
}

// Asking for the number already on only refreshes the record volume, or jumps to `position` when
// one is given. A new number moves the current sound to `fading` and starts the other at volume 0;
// UpdateBgm then crosses them over.
void Game_SoundManager::PlayBgm(int number, int fade, int position) {
  if (number == MapState.bgmNumber) {
    if (number < 0) return;
    if (position != 0) {
      if (midiPlaying) {
        Midi_GGS4Stop(0);
        Midi_GGS4Play(1, midiMusicId, position, 0, 0);
      } else {
        SoundApi.stop(bgmChannel.handle);
        SoundApi.setCurrentTime(position, bgmChannel.handle);
        SoundApi.play(bgmChannel.handle, kPlayLoop, 0);
      }
    }
    SoundSlots.recordVolume[0] = PercentOr100(ItemInt(0, number, 1));
    return;
  }
  // A channel has room for one outgoing sound. One still fading from an earlier change is cut off
  // before the current sound takes its place, unless it is the very sound now asked for.
  if (bgmChannel.fading != 0 && bgmChannel.fading != Loaded(0, number)) {
    SoundApi.setVolume255(0, bgmChannel.fading);
    FreeSoundHandle(0, bgmChannel.fading);
  }
  // A MIDI track still fading out is stopped at once, since the fade counter it runs on is about
  // to be reused.
  if (midiWasPlaying && !midiPlaying) {
    Midi_GGS4Stop(0);
    System_WaitMilliSeconds(1);
  }
  midiWasPlaying = midiPlaying;
  bgmChannel.fading = bgmChannel.handle;

  if (number == -1) {
    bgmChannel.fadingVolume = bgmChannel.volume;
    midiPlaying = false;
    bgmChannel.volume = 0;
    // Without a fade the record is dropped at once; otherwise its entry stays, so that
    // FreeSoundHandle can find it when UpdateBgm reaches the last step. A temporary slot loses its
    // entry here, but its handle is not deleted.
    if (fade == 0) {
      const int current = MapState.bgmNumber;
      if (current < SoundSlots.temporarySlotBase[0]) SoundApi.deleteHandle(bgmChannel.handle);
      baseFrequency.erase(bgmChannel.handle);
      loadedSounds[0].erase(current);
    }
    MapState.bgmNumber = -1;
    bgmChannel.handle = 0;
    // One more than the fade, so the total is never 0. Fade 0 gives 1, and with a step of 1 two
    // updates finish it, one at 1 and one at 0.
    bgmChannel.fadeLeft = bgmChannel.fadeTotal = fade + 1;
    bgmChannel.fadeFromVolume = 0;
    MapState.bgmFile.clear();
    return;
  }
  MapState.bgmNumber = number;
  if (number < 0) return;
  if (MidiFlag(number) == 1) return StartMidi(number, fade, position);
  if (MidiFlag(number) == -1) return;
  midiPlaying = false;
  if (bgmChannel.fading != 0) FreeSoundHandle(1, bgmChannel.fading);
  if (!LoadSystemDbSound(0, number)) return KeepAfterFailedLoad(0, number, fade);
  const int handle = Loaded(0, number);
  if (handle == 0) {
    ShowSoundError(FormatMessageText(L"サウンドデータを正常に読み込めませんでした"), ItemText(0, number, 0), false);
    MapState.bgmNumber = -1;
    bgmChannel.fadingVolume = bgmChannel.volume;
    bgmChannel.volume = 0;
    bgmChannel.handle = 0;
    bgmChannel.fadeFromVolume = 0;
    SoundSlots.recordVolume[0] = 0;
    MapState.bgmFile.clear();
    return;
  }
  bgmChannel.handle = handle;
  bgmChannel.fadingVolume = bgmChannel.volume;
  const int volume = PercentOr100(ItemInt(0, number, 1));
  // The channel gets record times master, 80 at a master of 50 giving 40, while recordVolume keeps
  // the 80 so that a later master change can start from it.
  bgmChannel.volume = volume * MapState.masterBgmVolume / 100;
  SoundSlots.recordVolume[0] = volume;
  bgmChannel.fadeFromVolume = 0;
  bgmChannel.fadeLeft = bgmChannel.fadeTotal = fade + 1;

  const int item3 = ItemInt(0, number, 3);
  // A loop position in the record is in milliseconds and wins over the sample positions from the
  // file's tags.
  if (item3 != 0) {
    SoundApi.setLoopPosTime(item3, bgmChannel.handle);
  } else {
    const int back = Lookup(loopBackSamples, bgmChannel.handle);
    if (back != 0) SoundApi.setLoopPosSamples(back, bgmChannel.handle);
    else SoundApi.setLoopPosTime(0, bgmChannel.handle);
    // The library's loop start is the point where playback jumps back, so it takes the end of the
    // loop.
    const int end = Lookup(loopEndSamples, bgmChannel.handle);
    if (end != 0) SoundApi.setLoopStartSamples(end, bgmChannel.handle);
  }
  int tempo = ItemInt(0, number, 2);
  int frequency = -1;
  if (tempo > 0) frequency = Scaled(BaseFrequency(bgmChannel.handle), tempo);
  else tempo = 100;
  bgmChannel.tempo = tempo;
  SoundApi.setFrequency(frequency, bgmChannel.handle);
  // If the outgoing and the new handle are the same, the sound plays on: it is neither muted nor
  // restarted, unless a position is given.
  if (bgmChannel.fading != bgmChannel.handle) SoundApi.setVolume255(0, bgmChannel.handle);
  if (position >= 1) {
    SoundApi.setCurrentTime(position, bgmChannel.handle);
    SoundApi.play(bgmChannel.handle, kPlayLoop, 0);
  } else if (bgmChannel.fading != bgmChannel.handle) {
    SoundApi.play(bgmChannel.handle, kPlayLoop, 1);
  }
  MapState.bgmFile = ItemText(0, number, 0);
  MapState.bgmVolume = volume;
  MapState.bgmTempo = bgmChannel.tempo;
  MapState.bgmItem3 = item3;
}

void Game_SoundManager::PlayBgs(int number, int fade, int position) {
  if (number == MapState.bgsNumber) return;
  if (bgsChannel.fading != 0 &&
      ((number >= 0 && Loaded(1, number) != 0 && Loaded(1, number) != bgsChannel.fading) || number == -1)) {
    SoundApi.setVolume255(0, bgsChannel.fading);
    FreeSoundHandle(1, bgsChannel.fading);
  }
  bgsChannel.fading = bgsChannel.handle;
  if (number == -1) {
    bgsChannel.fadingVolume = bgsChannel.volume;
    bgsChannel.volume = 0;
    const int current = MapState.bgsNumber;
    if (fade == 0 && current < SoundSlots.temporarySlotBase[1]) SoundApi.deleteHandle(bgsChannel.handle);
    if (fade == 0) loadedSounds[1].erase(current);
    MapState.bgsNumber = -1;
    bgsChannel.handle = 0;
    bgsChannel.fadeLeft = bgsChannel.fadeTotal = fade + 1;
    bgsChannel.fadeFromVolume = 0;
    MapState.bgsFile.clear();
    return;
  }
  if (number >= 0 && !LoadSystemDbSound(1, number)) return KeepAfterFailedLoad(1, number, fade);
  // A negative number other than -1, or an empty temporary slot, ends here: the current sound
  // fades out and the channel stays empty.
  if (number < 0 || Loaded(1, number) == 0) {
    MapState.bgsNumber = -1;
    bgsChannel.fadingVolume = bgsChannel.volume;
    bgsChannel.volume = 0;
    bgsChannel.handle = 0;
    bgsChannel.fadeLeft = bgsChannel.fadeTotal = fade + 1;
    bgsChannel.fadeFromVolume = 0;
    SoundSlots.recordVolume[1] = MapState.bgsVolume;
    MapState.bgsFile.clear();
    return;
  }
  MapState.bgsNumber = number;
  bgsChannel.handle = Loaded(1, number);
  bgsChannel.fadingVolume = bgsChannel.volume;
  const int stored = ItemInt(1, number, 1);
  const int volume = PercentOr100(stored);
  // Held to at least 1, so a BGS does not start out silent: 50 at a master of 1 gives 0, raised to
  // 1.
  bgsChannel.volume = std::max(1, volume * MapState.masterBgsVolume / 100);
  SoundSlots.recordVolume[1] = volume;
  bgsChannel.fadeFromVolume = 0;
  bgsChannel.fadeLeft = bgsChannel.fadeTotal = fade + 1;

  const int item3 = ItemInt(1, number, 3);
  const int back = Lookup(loopBackSamples, bgsChannel.handle);
  if (item3 != 0) SoundApi.setLoopPosTime(item3, bgsChannel.handle);
  else if (back != 0) SoundApi.setLoopPosSamples(back, bgsChannel.handle);
  else SoundApi.setLoopPosTime(0, bgsChannel.handle);
  const int tempo = ItemInt(1, number, 2);
  bgsChannel.tempo = tempo != 0 ? tempo : 100;
  SoundApi.setFrequency(tempo != 0 ? Scaled(BaseFrequency(bgsChannel.handle), tempo) : -1, bgsChannel.handle);
  if (position >= 1) {
    SoundApi.setCurrentTime(position, bgsChannel.handle);
    SoundApi.play(bgsChannel.handle, kPlayLoop, 0);
  } else {
    SoundApi.play(bgsChannel.handle, kPlayLoop, 1);
  }
  SoundApi.setVolume255(0, bgsChannel.handle);
  MapState.bgsFile = ItemText(1, number, 0);
  MapState.bgsVolume = stored;
  MapState.bgsTempo = bgsChannel.tempo;
  MapState.bgsItem3 = item3;
}

// Only queues the effect; UpdateEffects starts it once `fade`, here a delay, has run out. At a
// master volume of 0 or less requests are dropped, stops included.
void Game_SoundManager::PlaySe(int number, int fade, int tag) {
  if (MapState.masterSeVolume <= 0) return;
  if (number >= 0) LoadSystemDbSound(2, number);
  if (number == -1) {
    if (fade == 0) StopSoundEffects(tag);
    else effectQueue.push_back({-1, fade, tag});
    return;
  }
  const int source = Loaded(2, number);
  int handle = source;
  // A tagged effect plays on its own copy, so the same record can sound several times at once and
  // be stopped by tag. Tag 0 uses the loaded handle itself.
  if (tag != 0) {
    handle = SoundApi.duplicate(source, 1);
    if (handle == -1) return;
  }
  effectQueue.push_back({handle, fade, tag});
  const int volume = ItemInt(2, number, 1);
  const int percent = volume != 0 ? std::max(1, volume * MapState.masterSeVolume / 100) : MapState.masterSeVolume;
  SoundApi.setVolume255(LibraryVolume(percent), handle);
  const int tempo = ItemInt(2, number, 2);
  // The rate comes from the source, since a copy has no entry in baseFrequency.
  SoundApi.setFrequency(tempo != 0 ? Scaled(BaseFrequency(source), tempo) : -1, handle);
}

// Tag -1 matches each entry, other tags only their own. Only 0 and -1 go on to stop the loaded
// handles and the lingering ones, which carry no tag.
void Game_SoundManager::StopSoundEffects(int tag) {
  for (size_t i = 0; i < effectQueue.size();) {
    const Game_QueuedEffect entry = effectQueue[i];
    if (tag != -1 && entry.tag != tag) {
      ++i;
      continue;
    }
    // A stop request has no sound of its own.
    if (entry.handle != -1) {
      SoundApi.stop(entry.handle);
      if (entry.tag != 0) SoundApi.deleteHandle(entry.handle);
    }
    effectQueue.erase(effectQueue.begin() + static_cast<std::ptrdiff_t>(i));
  }
  if (tag != 0 && tag != -1) return;
  const int count = RecordCount(2);
  for (const auto& [number, handle] : loadedSounds[2])
    if (number < count && handle != 0) SoundApi.stop(handle);
  for (int handle : lingeringEffects)
    if (SoundApi.checkPlaying(handle) == 1) SoundApi.stop(handle);
  lingeringEffects.clear();
}

// Tag -1 gives the sound a copy of its own, so it can overlap itself. An empty name is skipped
// before the loader would report it as an error.
void Game_SoundManager::PlaySystemSe(int number) {
  if (number >= 0 && !ItemText(2, number, 0).empty()) PlayGameSound(2, number, 0, 0, -1);
}

// The play methods only prepare; fades and effect starts happen here. A counter of -1 marks a
// channel at rest, whose volume is left alone.
void Game_SoundManager::UpdateSounds() {
  volumeScale = Game_DataVersion > 210 ? 2.5 : 1.0;
  const int step = SoundFrameStep();
  if (bgmChannel.fadeLeft != -1) UpdateBgm(step);
  if (bgsChannel.fadeLeft != -1) UpdateBgs(step);
  UpdateEffects(step);
}

namespace {

// The fade's counter after a step: the last step is always taken at 0.
int StepFade(int left, int step) { return left > 0 ? std::max(0, left - step) : -1; }

}  // namespace

// `left` counts down to 0: the outgoing sound gets left / total of its volume, while the current
// one rises by the rest. MIDI and ordinary sounds share this counter, so either can hand over to
// the other.
void Game_SoundManager::UpdateBgm(int step) {
  const int left = bgmChannel.fadeLeft;
  const int total = std::max(1, bgmChannel.fadeTotal);
  auto fadeOut = [&] {
    if (bgmChannel.fading == 0) return;
    const int percent = static_cast<int>(static_cast<double>(left) / total * bgmChannel.fadingVolume);
    SoundApi.setVolume255(LibraryVolume(percent), bgmChannel.fading);
  };
  if (MapState.bgmNumber == -1) {
    if (midiWasPlaying) {
      StepMidiFadeOut(left, total);
    } else if (bgmChannel.fading != 0) {
      fadeOut();
      if (left == 0) SoundApi.stop(bgmChannel.fading);
    }
  } else {
    if (midiWasPlaying && !midiPlaying) StepMidiFadeOut(left, total);
    if (!midiWasPlaying) {
      // The same handle on both sides means the sound carries on, so it must not be faded out as
      // well.
      if (bgmChannel.fading == bgmChannel.handle) bgmChannel.fading = 0;
      fadeOut();
    }
    if (midiPlaying) {
      StepMidiCurrent(left, total);
    } else if (bgmChannel.handle != 0) {
      // The new volume comes in as the start volume goes out: at 5 of 10, going from 50 to 80
      // gives 40 + 25 = 65.
      const int percent = static_cast<int>(static_cast<double>(total - left) / total * bgmChannel.volume) +
                          bgmChannel.fadeFromVolume * left / total;
      SoundApi.setVolume255(LibraryVolume(percent), bgmChannel.handle);
    }
  }
  if (bgmChannel.fading != 0 && left == 0) {
    FreeSoundHandle(0, bgmChannel.fading);
    bgmChannel.fading = 0;
  }
  // With a step of 4, a counter of 6 goes 2, 0, -1, so the step at 0, which sets the full volume,
  // is not jumped over.
  bgmChannel.fadeLeft = StepFade(left, step);
}

void Game_SoundManager::UpdateBgs(int step) {
  const int left = bgsChannel.fadeLeft;
  const int total = std::max(1, bgsChannel.fadeTotal);
  // Cleared before the volumes are set, so a sound that stayed on is not faded out as its own
  // predecessor.
  if (bgsChannel.fading == bgsChannel.handle) bgsChannel.fading = 0;
  if (bgsChannel.fading != 0) {
    const int percent = static_cast<int>(static_cast<double>(left) / total * bgsChannel.fadingVolume);
    SoundApi.setVolume255(LibraryVolume(percent), bgsChannel.fading);
  }
  if (bgsChannel.handle != 0) {
    const int percent = static_cast<int>(static_cast<double>(total - left) / total * bgsChannel.volume +
                                         bgsChannel.fadeFromVolume * left / total);
    SoundApi.setVolume255(LibraryVolume(percent), bgsChannel.handle);
  }
  if (left == 0) {
    FreeSoundHandle(1, bgsChannel.fading);
    bgsChannel.fading = 0;
  }
  bgsChannel.fadeLeft = StepFade(left, step);
}

// An entry's delay tells its stage: above 0 it waits, 0 is due now, -1 has started. The first pass
// acts on what is due, the second removes finished effects and counts down the rest, so an effect
// just started is first checked for its end on the next call.
void Game_SoundManager::UpdateEffects(int step) {
  for (size_t i = 0; i < effectQueue.size(); ++i) {
    const Game_QueuedEffect entry = effectQueue[i];
    if (entry.handle != -1 && SoundApi.checkPlaying(entry.handle) <= 0) SoundApi.stop(entry.handle);
    if (entry.delay != 0) continue;
    if (entry.handle == -1) {
      StopSoundEffects(entry.tag);
      // StopSoundEffects has erased entries, this request among them, so the index no longer
      // holds.
      break;
    }
    SoundApi.play(entry.handle, kPlayOnce, 1);
  }
  for (size_t i = 0; i < effectQueue.size();) {
    Game_QueuedEffect& entry = effectQueue[i];
    if (entry.delay == -1 && SoundApi.checkPlaying(entry.handle) <= 0) {
      const Game_QueuedEffect finished = entry;
      effectQueue.erase(effectQueue.begin() + static_cast<std::ptrdiff_t>(i));
      FreeSoundHandle(2, finished.handle);
      // FreeSoundHandle knows only loaded handles, so a tagged copy is deleted here.
      if (finished.tag != 0) SoundApi.deleteHandle(finished.handle);
      continue;
    }
    entry.delay = StepFade(entry.delay, step);
    ++i;
  }
}

// A channel at rest gets a short ramp from its old volume. During a fade only the goal changes, so
// the fade keeps its pace.
void Game_SoundManager::SetMusicVolume(int kind, int percent) {
  Game_SoundChannel& channel = Channel(kind);
  const int master = kind == 0 ? MapState.masterBgmVolume : MapState.masterBgsVolume;
  if (channel.fadeLeft == -1) {
    channel.fadeFromVolume = channel.volume;
    channel.fadeLeft = channel.fadeTotal = 1;
  }
  channel.volume = percent * master / 100;
}

// Unlike SetMusicVolume it takes the former goal as the start volume even in the middle of a fade,
// and a channel at rest gets a ramp of 3.
void Game_SoundManager::ApplyRecordVolume(int kind, int percent) {
  SoundSlots.recordVolume[kind] = percent;
  (kind == 0 ? MapState.bgmVolume : MapState.bgsVolume) = percent;
  Game_SoundChannel& channel = Channel(kind);
  channel.fadeFromVolume = channel.volume;
  channel.volume = percent * (kind == 0 ? MapState.masterBgmVolume : MapState.masterBgsVolume) / 100;
  if (channel.fadeLeft == -1) channel.fadeLeft = channel.fadeTotal = 3;
}

// The MIDI player takes a factor, so 150 becomes 1.5. An ordinary sound is scaled from its base
// rate, so repeated calls do not add up.
void Game_SoundManager::ApplyTempo(int kind, int tempo) {
  Channel(kind).tempo = tempo;
  (kind == 0 ? MapState.bgmTempo : MapState.bgsTempo) = tempo;
  if (kind == 0 && midiPlaying) {
    Midi_GGS4SetMasterTempo(static_cast<float>(tempo * 0.01));
    return;
  }
  const int handle = Channel(kind).handle;
  SoundApi.setFrequency(Scaled(BaseFrequency(handle), tempo), handle);
}

// -1 keeps the master and only applies it again. Working from the record's volume keeps changes
// from compounding: a record of 80 goes to 40 at a master of 50 and back to 80 at 100.
void Game_SoundManager::ApplyMasterVolume(int kind, int percent) {
  int32_t& master = kind == 0 ? MapState.masterBgmVolume : MapState.masterBgsVolume;
  if (percent != -1) master = std::max(0, percent);
  SetMusicVolume(kind, SoundSlots.recordVolume[kind]);
}

bool Game_SoundManager::ReadPlayTimes(int kind, int32_t& position, int32_t& length) const {
  const int number = kind == 0 ? MapState.bgmNumber : MapState.bgsNumber;
  if (number == -1) return false;
  if (kind == 0 && midiPlaying) {
    // Zeroed first, so both times read 0 when the player is not loaded and the calls do nothing.
    int32_t status[5] = {}, information[9] = {};
    Midi_GGS4GetPlayerStatus(status, sizeof status);
    Midi_GGS4GetSmfInformation(information, sizeof information, midiMusicId);
    position = status[2];
    length = information[1];
    return true;
  }
  const int handle = Loaded(kind, number);
  position = static_cast<int32_t>(SoundApi.getCurrentTime(handle));
  length = static_cast<int32_t>(SoundApi.getTotalTime(handle));
  return true;
}

// --- MIDI through the outside player ---

void Game_SoundManager::LoadMidiList() {
  // SetMidiFlag drops writes outside the table, so the table must be sized before the loop.
  if (isMidi.empty()) AllocateSoundTables();
  const int end = std::min(SoundSlots.temporarySlotBase[0], RecordCount(0));
  for (int i = 0; i < end; ++i) {
    const std::string name = ItemText(0, i, 0);
    const std::string path = RunSettings.DataFolder + name;
    if (!IsMidiFileName(path)) continue;
    std::vector<uint8_t> image;
    bool inArchive = false;
    Game_FileReadResult why;
    if (!ReadGameFile(path, image, inArchive, &why)) {
      ShowSoundError(FormatMessageText(L"MIDI読み込みエラー"),
                     UnreadFileText(why, path, inArchive,
                                    FormatMessageText(L"[初期化]MIDIファイル Type%d-%d:%s が見つかりません\n", 1, i, name.c_str())),
                     false);
      SetMidiFlag(i, -1);
      continue;
    }
    // Record 0 gets id 1, and StartMidi uses the same shift. The flag is set even without the
    // player, which keeps LoadSystemDbSound from handing the MIDI file to the library.
    if (MidiPlayerAvailable)
      Midi_GGS4AddListFromMemory(image.data(), static_cast<int32_t>(image.size()), 1, i + 1);
    SetMidiFlag(i, 1);
  }
  midiListLoaded = true;
}

// Starts at the volume -127 and leaves the rise to StepMidiCurrent. The channel's handle becomes 0
// because the player, not the library, makes the sound.
void Game_SoundManager::StartMidi(int number, int fade, int position) {
  if (!MidiPlayerAvailable) return;
  midiPlaying = true;
  bgmChannel.handle = 0;
  bgmChannel.fadingVolume = bgmChannel.volume;
  Midi_GGS4SetMasterVolume(-127);
  const int tempo = PercentOr100(ItemInt(0, number, 2));
  bgmChannel.tempo = tempo;
  Midi_GGS4SetMasterTempo(static_cast<float>(tempo * 0.01));
  const int volume = PercentOr100(ItemInt(0, number, 1));
  bgmChannel.volume = volume * MapState.masterBgmVolume / 100;
  SoundSlots.recordVolume[0] = volume;
  bgmChannel.fadeFromVolume = 0;
  bgmChannel.fadeLeft = bgmChannel.fadeTotal = fade + 1;
  // For MIDI, item 3 is a key shift and not a loop position; 30 is cut to 24.
  const int key = std::clamp(ItemInt(0, number, 3), -24, 24);
  midiMusicId = number + 1;
  Midi_GGS4Play(1, number + 1, position, 0, key);
  // At volume 0 the track is held at its start until StepMidiCurrent sees the volume rise. The
  // flag keeps pause and restart paired.
  if (bgmChannel.volume > 0) {
    SoundSlots.midiPausedForSilence = 0;
  } else {
    Midi_GGS4Pause();
    SoundSlots.midiPausedForSilence = 1;
  }
  MapState.bgmFile = ItemText(0, number, 0);
  MapState.bgmVolume = volume;
  MapState.bgmTempo = tempo;
  MapState.bgmItem3 = 0;
}

// A track at 100 starts from -12.7, and the fade takes off up to 127 more. At the end that is
// -139, which MidiVersionRule turns into -125, or into -69 for data up to 210.
void Game_SoundManager::StepMidiFadeOut(int left, int total) {
  const int volume =
      static_cast<int>((bgmChannel.fadingVolume - 110) * 1.27 - static_cast<double>(total - left) * 127 / total);
  Midi_GGS4SetMasterVolume(MidiVersionRule(volume));
  if (left == 0) Midi_GGS4Stop(0);
}

void Game_SoundManager::StepMidiCurrent(int left, int total) {
  // Only at the last step, so a fade down to 0 runs to its end before the pause.
  if ((bgmChannel.volume == 0 || MapState.masterBgmVolume == 0) && left == 0) {
    if (!SoundSlots.midiPausedForSilence) Midi_GGS4Pause();
    SoundSlots.midiPausedForSilence = 1;
    return;
  }
  if (SoundSlots.midiPausedForSilence && bgmChannel.volume > 0) {
    Midi_GGS4Restart();
    SoundSlots.midiPausedForSilence = 0;
  }
  const Game_SoundChannel& music = bgmChannel;
  // 110 % maps to 0 and each percent below costs 1.27, so 100 gives -12 and 0 gives -139 before
  // the version rule.
  const int volume = static_cast<int>(
      (static_cast<double>(total - left) / total * music.volume + music.fadeFromVolume * left / total - 110) * 1.27);
  Midi_GGS4SetMasterVolume(MidiVersionRule(volume));
}

// --- The title loop and the map scene ---

void ResetGameSound() {
  // Fade 0 sets the counter to 1, and the updates carry it through 0 to -1, so the stops are
  // finished before the handles are deleted.
  for (int type = 0; type < 3; ++type) SoundManager.PlayGameSound(type, -1, 0, 0, -1);
  for (int i = 0; i < 3; ++i) SoundManager.UpdateSounds();
  SoundApi.deleteAllHandles();
  SoundManager = Game_SoundManager();
  SoundManager.AllocateSoundTables();
  SoundManager.UpdateSounds();
}

// The last ten records of each type are the temporary slots: with 100 records they are 90 to 99.
// The database must be loaded first, since the bases come from its counts.
void SetTemporarySoundSlots() {
  for (int type = 0; type < 3; ++type) {
    SoundSlots.temporarySlotBase[type] = RecordCount(type) - 10;
    SoundSlots.nextTemporarySlot[type] = 0;
  }
}

// The map state's music numbers are left as they are, so it still tells what was playing.
void StopSceneSound() {
  Midi_GGS4Stop(0);
  SoundManager.StopSoundEffects(0);
  SoundManager.FreeLoadedSounds(true);
}
