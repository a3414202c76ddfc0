/*
 * Loads sounds named by file and makes them playable through numbered database records.
 * RunSoundCommand reads a file name and settings from event text, loads the file, and either
 * adjusts the sound already playing or parks the new one in one of ten temporary records, whose
 * number the caller hands to PlayGameSound. PlayMapSound takes that path for map sounds, and
 * ResumeMapMusic rebuilds a record from MapState. Type 0 is music, 1 background sound and 2
 * effects; types 0 and 1 share one cache of handles, and the database type is one higher.
 */
#include "sound/FileSounds.h"

#include <algorithm>
#include <climits>
#include <vector>

#include "base/GameFiles.h"
#include "base/GameSettings.h"
#include "data/DataErrors.h"
#include "data/DataFiles.h"
#include "data/Database.h"
#include "data/GameFileSource.h"
#include "data/MapState.h"
#include "sound/MidiPlayer.h"
#include "sound/SoundApi.h"
#include "sound/SoundManager.h"

namespace {

// Tells the caller not to play: the command failed, or the running sound was adjusted instead. It
// is distinct from -1, which PlayMapSound passes on to PlayGameSound.
constexpr int kNothingMore = -10;
constexpr int kTemporaryRecords = 10;

// Leading blanks and a sign, then decimal digits up to the first other character.
int32_t ParseNumber(const std::string& text) {
  size_t at = text.find_first_not_of(" \t");
  if (at == std::string::npos) return 0;
  bool negative = false;
  if (text[at] == '+' || text[at] == '-') negative = text[at++] == '-';
  int64_t value = 0;
  // Held at INT32_MAX after each digit, so a long number cannot overflow: "99999999999" gives
  // 2147483647. "-12abc" gives -12 and "abc" gives 0.
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at)
    value = std::min<int64_t>(value * 10 + (text[at] - '0'), INT32_MAX);
  return static_cast<int32_t>(negative ? -value : value);
}

bool NamesImage(const std::string& key) {
  for (const char* extension : {".png", ".PNG", ".jpg", ".JPG"})
    if (key.find(extension) != std::string::npos) return true;
  return false;
}

std::string CacheKey(const std::string& name) { return RunSettings.DataFolder + name; }

// The same sound already plays: only volume, tempo (and for MIDI the position) change.
void Adjust(int type, int fade, int volume, int tempo, int position) {
  Game_SoundManager& m = SoundManager;
  Game_SoundChannel& channel = m.Channel(type);
  const bool music = type == 0;
  // Takes the old volume as the start of the fade, so it has to come before the new one is stored.
  channel.fadeFromVolume = channel.fadingVolume = channel.volume;
  channel.fadeLeft = channel.fadeTotal = std::max(1, fade + 1);
  channel.volume = volume * (music ? MapState.masterBgmVolume : MapState.masterBgsVolume) / 100;
  channel.tempo = tempo;
  if (music && m.midiPlaying) {
    Midi_GGS4SetMasterTempo(static_cast<float>(tempo * 0.01));
    if (position != 0) {
      Midi_GGS4Stop(0);
      Midi_GGS4Play(1, m.midiMusicId, position, 0, 0);
    }
  } else {
    // Only the music starts again at a position.
    if (music && position != 0) {
      SoundApi.stop(channel.handle);
      SoundApi.setCurrentTime(position, channel.handle);
      SoundApi.play(channel.handle, 3, 0);
    }
    // Works from the stored base frequency, so repeated tempo changes do not build on each other:
    // 44100 at tempo 150 gives 66150. The product is 64 bits wide against overflow.
    SoundApi.setFrequency(static_cast<int>(int64_t{m.BaseFrequency(channel.handle)} * tempo / 100), channel.handle);
  }
  (music ? MapState.bgmVolume : MapState.bgsVolume) = channel.volume;
  (music ? MapState.bgmTempo : MapState.bgsTempo) = channel.tempo;
}

int Park(int type, int slot, int handle, const std::string& name, int volume, int tempo, int loopPosition) {
  // Handle 0 means a MIDI file or a failed load; the entry is erased so that the slot does not
  // keep the sound parked there earlier.
  if (handle != 0) SoundManager.loadedSounds[type][slot] = handle;
  else SoundManager.loadedSounds[type].erase(slot);
  const int dbType = type + 1;
  WriteDatabaseString(dbType, slot, 0, name);
  WriteDatabaseInt(dbType, slot, 1, volume);
  WriteDatabaseInt(dbType, slot, 2, tempo);
  if (type != 2) WriteDatabaseInt(dbType, slot, 3, loopPosition);
  int32_t& next = SoundSlots.nextTemporarySlot[type];
  const int base = SoundSlots.temporarySlotBase[type];
  // Clears the name in the record before this one in the ring of ten: with next at 3 that is base
  // + 2, with next at 0 it is base + 9.
  WriteDatabaseString(dbType, base + (next + kTemporaryRecords - 1) % kTemporaryRecords, 0, "");
  next = (next + 1) % kTemporaryRecords;
  return slot;
}

}  // namespace

void LoadSoundFileToCache(int type, int slot, const std::string& name) {
  const std::string key = CacheKey(name);
  auto& cache = FileSoundCache[type / 2];
  const bool midi = type == 0 && IsMidiFileName(key);
  // Set before the early return below, because slots are reused and this one may have held the
  // other kind of file.
  if (type == 0) SoundManager.SetMidiFlag(slot, midi ? 1 : 0);
  // MIDI files bypass the cache: they go into the player's list under slot + 1, so a new slot
  // needs its own load.
  if (!midi && cache.count(key)) return;
  if (NamesImage(key))
    ShowSoundError(FormatMessageText(L"音声ファイル読み込みエラー　強制終了の可能性があります"),
                   FormatMessageText(L"ｻｳﾝﾄﾞ:ﾌｧｲﾙ「%s」は画像ファイルの可能性があります", key.c_str()), true);
  std::vector<uint8_t> image;
  bool inArchive = false;
  Game_FileReadResult why;
  // On failure nothing enters the cache, so RunSoundCommand finds no entry and goes on with handle
  // 0.
  if (!ReadGameFile(key, image, inArchive, &why)) {
    if (!key.empty())
      ShowSoundError(FormatMessageText(L"音声ファイル読み込みエラー"),
                     UnreadFileText(why, key, inArchive, FormatMessageText(L"ｻｳﾝﾄﾞ:ﾌｧｲﾙ「%s」が見つかりません\n", key.c_str())),
                     false);
    return;
  }
  const bool music = type != 2;
  SoundApi.setIgnoreFileLoopInfo(music ? 0 : 1);
  SoundApi.setCreateDataType(music ? 2 : 0);
  const int32_t size = static_cast<int32_t>(image.size());
  if (midi) {
    Midi_GGS4AddListFromMemory(image.data(), size, 1, slot + 1);
    return;
  }
  if (type == 0) Midi_GGS4DeleteListItem(slot + 1);
  const int handle = SoundApi.loadFromMemoryImage(image.data(), size, 3, -1);
  if (handle == -1) return ReportUndecodableSound(key);
  cache[key] = handle;
  SoundManager.baseFrequency[handle] = SoundApi.getFrequency(handle);
  if (type == 0) SoundManager.ReadLoopTags(handle, image);
}

// Returns the slot to play, -1 for an empty text or a first line break at index 0 or 1, or
// kNothingMore. The lines are name, volume, tempo and loop position; lines left out keep the
// values passed in.
int RunSoundCommand(int type, int fade, int loopPosition, int volume, int tempo, int position, const std::string& text) {
  Game_SoundManager& m = SoundManager;
  if (text == "INITIALIZE") {
    m.PlayGameSound(0, -1, 0, 0, -1);
    m.PlayGameSound(1, -1, 0, 0, -1);
    m.ResizeSoundTables();
    return kNothingMore;
  }
  if (type < 0 || type > 2) return kNothingMore;
  // PlayMapSound reads this back after the call to set the channel's volume.
  SoundSlots.lastSoundCommandVolume = volume;
  const int base = SoundSlots.temporarySlotBase[type];
  // Fewer than ten records: the temporary ones would overlap real records or
  // fall below record 0, so nothing is parked.
  if (base < 0) return kNothingMore;
  const int slot = base + SoundSlots.nextTemporarySlot[type];
  if (GetDatabaseDataCount(type + 1) <= slot) EnsureDatabaseDataCount(type + 1, slot + 1);

  std::string lines;
  for (char c : text)
    if (c != '\r') lines += c;
  const size_t first = lines.find('\n');
  if (lines.empty() || first == 0 || first == 1) return -1;
  std::vector<std::string> parts;
  size_t at = 0;
  for (int i = 0; i < 3; ++i) {
    const size_t end = lines.find('\n', at);
    parts.push_back(lines.substr(at, end == std::string::npos ? std::string::npos : end - at));
    if (end == std::string::npos) break;
    at = end + 1;
    if (i == 2) parts.push_back(lines.substr(at));
  }
  const std::string name = parts[0];
  if (parts.size() >= 2) volume = ParseNumber(parts[1]);
  if (parts.size() >= 3) {
    SoundSlots.lastSoundCommandVolume = volume;
    tempo = ParseNumber(parts[2]);
  }
  if (parts.size() >= 4) loopPosition = ParseNumber(parts[3]);

  // Event text names the file: it may not reach outside the game folder.
  if (!IsPathInsideGameFolder(name)) {
    ShowSoundError(FormatMessageText(L"エラー：ゲームフォルダ外部にはファイル出力/読込はできません([./]も使えません)"), name,
                   true);
    return kNothingMore;
  }
  const std::string key = CacheKey(name);
  // Starting at a position drops the file from both caches, so that the load below reads it
  // afresh.
  if (position != 0) {
    for (auto& cache : FileSoundCache) {
      auto cached = cache.find(key);
      if (cached == cache.end()) continue;
      SoundApi.deleteHandle(cached->second);
      cache.erase(cached);
    }
  }
  LoadSoundFileToCache(type, slot, name);
  auto& cache = FileSoundCache[type / 2];
  auto cached = cache.find(key);
  const int handle = cached == cache.end() ? 0 : cached->second;

  if (type == 0) {
    // MIDI has no handle here, so the file name decides; otherwise the handles do, and a failed
    // load, 0, does not count as the same sound.
    const bool same = m.midiPlaying ? MapState.bgmFile == name : handle != 0 && handle == m.bgmChannel.handle;
    if (same) {
      Adjust(0, fade, volume, tempo, position);
      return kNothingMore;
    }
  } else if (type == 1) {
    if (handle != 0 && handle == m.bgsChannel.handle) {
      Adjust(1, fade, volume, tempo, position);
      return kNothingMore;
    }
  } else {
    // Park replaces this slot's handle, so an effect still playing there is noted in
    // lingeringEffects first, and not twice.
    const int displaced = m.Loaded(2, slot);
    if (displaced != 0 && SoundApi.checkPlaying(displaced) != 0 &&
        std::find(m.lingeringEffects.begin(), m.lingeringEffects.end(), displaced) == m.lingeringEffects.end())
      m.lingeringEffects.push_back(displaced);
  }
  return Park(type, slot, handle, name, volume, tempo, loopPosition);
}

void PlayMapSound(int kind, int number, const std::string& file) {
  Game_SoundManager& m = SoundManager;
  if (number == -3) {
    const int slot = RunSoundCommand(kind, 5, 0, 100, 100, 0, file);
    if (slot != kNothingMore) m.PlayGameSound(kind, slot, 5, 0, -1);
  } else if (number >= -1) {
    m.PlayGameSound(kind, number, 5, 0, -1);
  }
  const int volume = number == -3 ? SoundSlots.lastSoundCommandVolume : SoundSlots.recordVolume[kind];
  (kind == 0 ? MapState.bgmVolume : MapState.bgsVolume) = volume;
  m.SetMusicVolume(kind, volume);
}

void ResumeMapMusic() {
  int numbers[2];
  for (int kind = 0; kind < 2; ++kind) {
    int32_t& current = kind == 0 ? MapState.bgmNumber : MapState.bgsNumber;
    int taken = current;
    current = -100;
    const std::string file = kind == 0 ? MapState.bgmFile : MapState.bgsFile;
    const int base = SoundSlots.temporarySlotBase[kind];
    // A temporary record is rebuilt from the values in MapState instead of being taken as it
    // stands. Without a file name, or with base below 0, the number becomes -1.
    if (taken == -3 || taken >= base) {
      if (file.empty() || base < 0) {
        taken = -1;
      } else {
        taken = base;
        const int dbType = kind + 1;
        if (GetDatabaseDataCount(dbType) <= base) EnsureDatabaseDataCount(dbType, base + 1);
        WriteDatabaseString(dbType, base, 0, file);
        WriteDatabaseInt(dbType, base, 1, kind == 0 ? MapState.bgmVolume : MapState.bgsVolume);
        WriteDatabaseInt(dbType, base, 2, kind == 0 ? MapState.bgmTempo : MapState.bgsTempo);
        WriteDatabaseInt(dbType, base, 3, kind == 0 ? MapState.bgmItem3 : MapState.bgsItem3);
        LoadSoundFileToCache(kind, base, file);
        // Index 0 serves both kinds, as 0 / 2 and 1 / 2 are both 0. A MIDI file or failed load has
        // no entry and leaves loadedSounds as it was.
        auto& cache = FileSoundCache[0];
        auto cached = cache.find(CacheKey(file));
        if (cached != cache.end()) SoundManager.loadedSounds[kind][base] = cached->second;
        // Steps the ring on: with next at 0, the following command parks in base + 1 instead of
        // over the resumed sound.
        SoundSlots.nextTemporarySlot[kind] = (SoundSlots.nextTemporarySlot[kind] + 1) % kTemporaryRecords;
      }
    }
    numbers[kind] = taken;
  }
  SoundManager.PlayGameSound(0, numbers[0], 20, 0, -1);
  SoundManager.PlayGameSound(1, numbers[1], 20, 0, -1);
}
