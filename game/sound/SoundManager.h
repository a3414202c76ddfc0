#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

// Sound types: 0 BGM, 1 BGS, 2 SE; type t is described by System database
// type t + 1, one sound per record (item 0 file, 1 volume %, 2 tempo %,
// 3 loop-back ms or, for MIDI, the key shift). Fades and delays count in
// 1/60-second units.
struct Game_QueuedEffect {
  // -1: a queued stop request.
  int32_t handle;
  // Frames before it starts; -1 once started.
  int32_t delay;
  // 0 plays the record's own handle, anything else a duplicate.
  int32_t tag;
};

// A looping sound, background music or ambient sound: the sound playing and
// the one fading out (library handles, 0 none), the fade's frames left (-1
// none) and in all, the volume and tempo in percent, the volume of the sound
// fading out and the one the new sound fades in from.
struct Game_SoundChannel {
  int32_t handle = 0;
  int32_t fading = 0;
  int32_t fadeLeft = -1;
  int32_t fadeTotal = 0;
  int32_t volume = 100;
  int32_t tempo = 100;
  int32_t fadingVolume = 0;
  int32_t fadeFromVolume = 0;
};

// The manager's fields, with their values at construction.
struct Game_SoundManagerState {
  std::array<std::map<int32_t, int32_t>, 3> loadedSounds;
  std::map<int32_t, int32_t> baseFrequency;
  std::map<int32_t, int32_t> loopBackSamples;
  std::map<int32_t, int32_t> loopEndSamples;
  Game_SoundChannel bgmChannel;
  Game_SoundChannel bgsChannel;
  std::vector<Game_QueuedEffect> effectQueue;
  // By BGM record: 1 MIDI registered with the player, -1 MIDI file missing, 0 not MIDI.
  std::vector<int32_t> isMidi;
  bool midiPlaying = false;
  bool midiWasPlaying = false;
  bool midiListLoaded = false;
  int32_t midiMusicId = 0;
  // Effects still sounding when their temporary record got a new sound.
  std::vector<int32_t> lingeringEffects;
  double volumeScale = 2.5;

  // Kind 0 the BGM's channel, 1 the BGS's.
  Game_SoundChannel& Channel(int kind) { return kind == 0 ? bgmChannel : bgsChannel; }
};

class Game_SoundManager : public Game_SoundManagerState {
 public:
  Game_SoundManager();
  Game_SoundManager(const Game_SoundManager&) = default;
  Game_SoundManager& operator=(const Game_SoundManager&) = default;
  // Deletes every library sound handle and empties the file-sound caches.
  ~Game_SoundManager();

  void AllocateSoundTables();
  void ResizeSoundTables();
  bool LoadSystemDbSound(int type, int number);
  void FreeSoundHandle(int type, int handle);
  bool FreeSoundById(int type, int number);
  bool FreeLoadedSounds(bool all);
  // number -1 stops; fade is the fade (BGM, BGS) or the start delay (SE);
  // position in ms; tag for SE only.
  void PlayGameSound(int type, int number, int fade, int position, int tag);
  // Tag -1 stops every queued effect; 0 and -1 also every record effect.
  void StopSoundEffects(int tag);
  void UpdateSounds();
  void PlaySystemSe(int number);
  void ReadLoopTags(int handle, const std::vector<uint8_t>& data);
  // Registers the System database's MIDI files with the MIDI player.
  void LoadMidiList();

  // 0 when not loaded; numbers outside the flag table read as 0.
  int32_t Loaded(int type, int number) const;
  int32_t BaseFrequency(int handle) const;
  int32_t MidiFlag(int number) const;
  void SetMidiFlag(int number, int32_t value);
  // The library volume of a percent: truncated, so 100 % is 250.
  int LibraryVolume(int percent) const;
  // The MIDI player's volume rule for the game data's version.
  static int MidiVersionRule(int volume);
  // A new BGM (kind 0) or BGS volume in percent of the record: a running fade
  // takes it as its target, otherwise a one-step fade applies it.
  void SetMusicVolume(int kind, int percent);
  // The sound's system values, BGM (kind 0) or BGS: the record volume (a
  // three-step fade to it), the tempo (at once), the master volume (-1 keeps
  // the present one and applies it again).
  void ApplyRecordVolume(int kind, int percent);
  void ApplyTempo(int kind, int tempo);
  void ApplyMasterVolume(int kind, int percent);
  // The current BGM's (kind 0) or BGS's play position and length in ms; false
  // while none is current.
  bool ReadPlayTimes(int kind, int32_t& position, int32_t& length) const;

 private:
  // A new BGM or BGS that did not load: the previous one plays on at its volume.
  void KeepAfterFailedLoad(int kind, int number, int fade);
  void PlayBgm(int number, int fade, int position);
  void PlayBgs(int number, int fade, int position);
  void PlaySe(int number, int fade, int tag);
  void UpdateBgm(int step);
  void UpdateBgs(int step);
  void UpdateEffects(int step);
  void StartMidi(int number, int fade, int position);
  void StepMidiFadeOut(int left, int total);
  void StepMidiCurrent(int left, int total);
  // Removes the first (or every) file-sound cache entry holding handle.
  void ForgetCachedHandle(int type, int handle, bool every);
};

extern Game_SoundManager SoundManager;

// The sound commands' state, made fresh by the title: per sound type the
// first temporary record and the next one a file-named sound takes; the
// current BGM's and BGS's record volume (by kind, 0 read as 100), the last
// sound command's volume; the MIDI player paused at volume 0.
struct Game_SoundSlots {
  std::array<int32_t, 3> temporarySlotBase{{-11, -11, -11}};
  std::array<int32_t, 3> nextTemporarySlot{};
  std::array<int32_t, 2> recordVolume{{100, 100}};
  int32_t lastSoundCommandVolume = 100;
  uint8_t midiPausedForSilence = 0;
};
extern Game_SoundSlots SoundSlots;
// File-named sounds: [0] BGM and BGS, [1] SE, keyed by data folder + name.
extern std::array<std::map<std::string, int32_t>, 2> FileSoundCache;

// Whether Game.ini's SEandBGM= lets a sound type through.
bool SoundModeAllows(int type);
// The game's frame step (60 / frame rate).
int SoundFrameStep();
// ".mid" or ".MID" beginning at the fifth- or fourth-last character.
bool IsMidiFileName(const std::string& name);
// "LOOPSTART=" and "LOOPLENGTH=" within the first 1,000 bytes; 0 when absent.
void FindLoopTags(const std::vector<uint8_t>& data, int32_t& start, int32_t& length);

// How the sound code shows a load error: title, text and whether the running
// event's location follows. Start-up points it at the in-game error window;
// before that the texts go to the library's log.
using Game_SoundErrorSink = void (*)(const std::string& title, const std::string& text, bool withLocation);
extern Game_SoundErrorSink ShowSoundError;

// The title loop's sound steps: everything stopped and a fresh manager; then,
// after the title's fresh frame state, the temporary slot bases.
void ResetGameSound();
void SetTemporarySoundSlots();
// Leaving the map scene.
void StopSceneSound();
// Game_ErrorLog.txt, or in test play the error window: the file could not be decoded.
void ReportUndecodableSound(const std::string& path);
