// MIDI music through the outside player: the stand-in "GuruGuruSMF4.dll"
// built beside the tests is loaded from the executable's folder and logs
// every call the sound manager makes.
#include <windows.h>

#include <sstream>

#include "Support/SoundManagerFixture.h"
#include "base/GameFiles.h"
#include "sound/FileSounds.h"
#include "sound/MidiPlayer.h"
#include "sound/SoundManager.h"

using test_support::SoundManagerTest;
using Calls = std::vector<std::string>;

namespace {

// The export is looked up once and kept, so the DLL has to be loaded before the first call: a null
// found then would stay for the whole process. Reading empties the log, so a result holds just the
// calls since the read before.
Calls TakePlayerLog() {
  using TakeLog = const char*(WINAPI*)();
  static TakeLog take = reinterpret_cast<TakeLog>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"GuruGuruSMF4.dll"), "StandIn_TakeLog")));
  Calls calls;
  // Without the export the log reads as empty, so a test that expects calls fails on its
  // comparison instead of calling a null pointer.
  if (!take) return calls;
  std::istringstream lines(take());
  for (std::string line; std::getline(lines, line);) calls.push_back(line);
  return calls;
}

class MidiPlayerTest : public SoundManagerTest {
 protected:
  void SetUp() override {
    SoundManagerTest::SetUp();
    ASSERT_TRUE(LoadMidiPlayer(GetExecutableFolder()));
    MidiPlayerAvailable = true;
    // Drops what loading and earlier tests left in the log, so a test's first read starts with its
    // own calls.
    TakePlayerLog();
  }
  Calls UpdateMidi() {
    SoundManager.UpdateSounds();
    return TakePlayerLog();
  }
};

TEST(MidiPlayerLoad, AbsentPlayerTurnsMidiOff) {
  // A failed load clears the flag but leaves the player functions callable: the play below simply
  // answers 0.
  EXPECT_FALSE(LoadMidiPlayer(L"C:\\no such folder\\"));
  EXPECT_FALSE(MidiPlayerAvailable);
  EXPECT_EQ(Midi_GGS4Play(1, 1, 0, 0, 0), 0);
  ASSERT_TRUE(LoadMidiPlayer(GetExecutableFolder()));
  OpenMidiDevice(false);
  OpenMidiDevice(true);
  EXPECT_EQ(TakePlayerLog(), (Calls{"GGS4OpenDevice(-1,0)", "GGS4OpenDevice(-1100,0)"}));
  // Entry 2 of the status is the position and entry 1 of the information the length, the two
  // values ReadPlayTimes hands out in the next test.
  int32_t status[5] = {}, information[9] = {};
  EXPECT_EQ(Midi_GGS4GetPlayerStatus(status, sizeof status), 0);
  EXPECT_EQ(Midi_GGS4GetSmfInformation(information, sizeof information, 3), 0);
  EXPECT_EQ(status[2], 1234);
  EXPECT_EQ(information[1], 98765);
}

TEST_F(MidiPlayerTest, TheListStartTempoKeyAndFadeIn) {
  // Tempo 150 reaches the player as 1.5. The 30 is the key shift of a MIDI record and arrives as
  // 24, while the 3 of the file-named test below passes unchanged.
  Record(0, 0, "BGM/song.mid", 0, 150, 30, "MThd song");
  Record(0, 1, "BGM/missing.mid", 0, 0, 0, "");
  Record(0, 2, "BGM/song.mid2345", 0, 0, 0, "");
  // The records were written after set-up, so the list is marked as not loaded: the next play then
  // registers them, record 0 as song 1.
  SoundManager.midiListLoaded = false;
  SoundManager.PlayGameSound(0, 0, 2, 0, -1);
  EXPECT_EQ(TakePlayerLog(), (Calls{"GGS4AddListFromMemory(MThd,9,1,1)", "GGS4SetMasterVolume(-127)",
                                    "GGS4SetMasterTempo(1.5)", "GGS4Play(1,1,0,0,24)"}));
  // 1 is a registered song, -1 a MIDI name whose file is missing, 0 a name that does not count as
  // MIDI. Only the missing file is reported.
  EXPECT_EQ(SoundManager.isMidi[0], 1);
  EXPECT_EQ(SoundManager.isMidi[1], -1);
  EXPECT_EQ(SoundManager.isMidi[2], 0);
  ASSERT_EQ(test_support::ShownSoundErrors().size(), 1u);
  EXPECT_EQ(test_support::ShownSoundErrors()[0].title, "MIDI読み込みエラー");
  EXPECT_EQ(test_support::ShownSoundErrors()[0].text, "[初期化]MIDIファイル Type1-1:BGM/missing.mid が見つかりません\n");
  // Three steps and the last at 0, up to (100 - 110) x 1.27; below -110 the
  // rule halves the excess.
  EXPECT_EQ(UpdateMidi(), (Calls{"GGS4SetMasterVolume(-125)"}));
  // The thirds are whole percentages: (33 - 110) x 1.27 = -97.79 is cut to -97, and (66 - 110) x
  // 1.27 = -55.88 to -55.
  EXPECT_EQ(UpdateMidi(), (Calls{"GGS4SetMasterVolume(-97)"}));
  EXPECT_EQ(UpdateMidi(), (Calls{"GGS4SetMasterVolume(-55)"}));
  EXPECT_EQ(UpdateMidi(), (Calls{"GGS4SetMasterVolume(-12)"}));
  EXPECT_EQ(UpdateMidi(), Calls{});
  // A jump plays without the key shift; a MIDI record is never loaded as a library sound.
  SoundManager.PlayGameSound(0, 0, 0, 4000, -1);
  EXPECT_EQ(TakePlayerLog(), (Calls{"GGS4Stop(0)", "GGS4Play(1,1,4000,0,0)"}));
  EXPECT_FALSE(SoundManager.LoadSystemDbSound(0, 0));
  EXPECT_EQ(test_support::Recorded().Take(), Calls{});
  // Its position and length are the player's status and song records.
  int32_t position = 0, length = 0;
  EXPECT_TRUE(SoundManager.ReadPlayTimes(0, position, length));
  EXPECT_EQ(position, 1234);
  EXPECT_EQ(length, 98765);
  EXPECT_EQ(TakePlayerLog(), (Calls{"GGS4GetPlayerStatus(20)", "GGS4GetSmfInformation(36,1)"}));
}

// At version 230 values down to -110 pass unchanged, and -127, which lies 17 beyond, comes out as
// -119. At 210 every negative value is halved towards zero (-127 to -63) and a positive one is
// kept.
TEST_F(MidiPlayerTest, VolumeRuleOfOlderData) {
  struct Case {
    int16_t version;
    int volume, expected;
  } cases[] = {{230, -12, -12}, {230, -127, -119}, {230, -110, -110}, {210, -12, -6}, {210, -127, -63}, {210, 5, 5}};
  for (const Case& c : cases) {
    Game_DataVersion = c.version;
    EXPECT_EQ(Game_SoundManager::MidiVersionRule(c.volume), c.expected) << c.version << " " << c.volume;
  }
  Game_DataVersion = 210;
  Record(0, 0, "BGM/song.mid", 0, 0, 0, "MThd");
  SoundManager.midiListLoaded = false;
  SoundManager.PlayGameSound(0, 0, 0, 0, -1);
  TakePlayerLog();
  // Silence is (0 - 110) x 1.27, cut to -139 and halved to -69; full volume is -12, halved to -6.
  EXPECT_EQ(UpdateMidi(), (Calls{"GGS4SetMasterVolume(-69)"}));
  EXPECT_EQ(UpdateMidi(), (Calls{"GGS4SetMasterVolume(-6)"}));
}

TEST_F(MidiPlayerTest, SilencePausesAndARaiseRestarts) {
  Record(0, 0, "BGM/song.mid", 0, 0, 0, "MThd");
  MapState.masterBgmVolume = 0;
  SoundManager.midiListLoaded = false;
  SoundManager.PlayGameSound(0, 0, 0, 0, -1);
  EXPECT_EQ(TakePlayerLog(), (Calls{"GGS4AddListFromMemory(MThd,4,1,1)", "GGS4SetMasterVolume(-127)",
                                    "GGS4SetMasterTempo(1)", "GGS4Play(1,1,0,0,0)", "GGS4Pause()"}));
  EXPECT_EQ(UpdateMidi(), (Calls{"GGS4SetMasterVolume(-125)"}));
  EXPECT_EQ(UpdateMidi(), Calls{});
  EXPECT_EQ(SoundSlots.midiPausedForSilence, 1);
  MapState.masterBgmVolume = 100;
  // The raise resumes the paused song and fades it in from silence over two updates instead of
  // jumping to -12.
  SoundManager.SetMusicVolume(0, 100);
  EXPECT_EQ(UpdateMidi(), (Calls{"GGS4Restart()", "GGS4SetMasterVolume(-125)"}));
  EXPECT_EQ(UpdateMidi(), (Calls{"GGS4SetMasterVolume(-12)"}));
  // A library BGM replaces it: the player fades out and stops.
  Record(0, 1, "BGM/b.ogg");
  SoundManager.PlayGameSound(0, 1, 1, 0, -1);
  EXPECT_EQ(TakePlayerLog(), Calls{});
  EXPECT_EQ(UpdateMidi(), (Calls{"GGS4SetMasterVolume(-12)"}));
  // Half way through a fade of 1: (50 - 110) x 1.27 = -76.2, cut to -76. The stop follows in the
  // same update as the last step.
  EXPECT_EQ(UpdateMidi(), (Calls{"GGS4SetMasterVolume(-76)"}));
  EXPECT_EQ(UpdateMidi(), (Calls{"GGS4SetMasterVolume(-125)", "GGS4Stop(0)"}));
}

TEST_F(MidiPlayerTest, FileNamedMidiRegistersUnderItsSlot) {
  test_support::WriteFile("Data/theme.mid", "MThd named");
  const int slot = RunSoundCommand(0, 0, 0, 100, 100, 0, "theme.mid\n100\n100\n3");
  EXPECT_EQ(slot, test_support::kSoundRealRecords);
  // The song is numbered one above its slot, as record 0 is song 1.
  EXPECT_EQ(TakePlayerLog(), (Calls{"GGS4AddListFromMemory(MThd,10,1,4)"}));
  SoundManager.PlayGameSound(0, slot, 0, 0, -1);
  EXPECT_EQ(TakePlayerLog(), (Calls{"GGS4SetMasterVolume(-127)", "GGS4SetMasterTempo(1)", "GGS4Play(1,4,0,0,3)"}));
  // The same file again changes tempo only (registered under the next slot, not played).
  EXPECT_EQ(RunSoundCommand(0, 0, 0, 100, 120, 0, "theme.mid"), -10);
  EXPECT_EQ(TakePlayerLog(), (Calls{"GGS4AddListFromMemory(MThd,10,1,5)", "GGS4SetMasterTempo(1.2)"}));
  // The slot gets an Ogg file: its MIDI song goes.
  test_support::WriteFile("Data/b.ogg", "OggS");
  // Two slots are used by now. Rewinding puts the Ogg file into the first one, whose song 4 then
  // has to leave the player's list.
  SoundSlots.nextTemporarySlot[0] = 0;
  RunSoundCommand(0, 0, 0, 100, 100, 0, "b.ogg");
  EXPECT_EQ(TakePlayerLog(), (Calls{"GGS4DeleteListItem(4)"}));
}

}  // namespace
