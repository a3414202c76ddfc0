// The sound manager and the file-named sound worker against a recording
// stand-in of the library's sound calls: the call sequences of plays, fades,
// effect queues, loop tags and temporary records.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "Support/SoundManagerFixture.h"
#include "events/SoundCommands.h"
#include "events/Variables.h"
#include "sound/FileSounds.h"
#include "sound/SoundManager.h"

using test_support::Recorded;
using test_support::SoundManagerTest;
using test_support::WriteFile;
using Calls = std::vector<std::string>;
namespace fs = std::filesystem;

namespace {

constexpr int kBase = test_support::kSoundRealRecords;  // ten temporary records follow the real ones
// A reference to the fixture's list, so errors reported during a test show up here without
// fetching it again.
auto& Shown = test_support::ShownSoundErrors();

// Full volume is 250 on the library's scale. A record volume of 0 counts as 100 % from the newer
// versions on, but peaks at 100 with version 210. The last case multiplies record and master: 80 %
// of 50 % is 40 %, and 40 x 2.5 = 100.
TEST_F(SoundManagerTest, BgmVolumeFollowsTheDataVersion) {
  struct Case {
    int16_t version;
    int recordVolume, master;
    std::string full;
  } cases[] = {{230, 0, 100, "SetVolume255(250,100)"},
               {211, 100, 100, "SetVolume255(250,100)"},
               {210, 0, 100, "SetVolume255(100,100)"},
               {230, 80, 50, "SetVolume255(100,100)"}};
  for (const Case& c : cases) {
    // Starts each case afresh, so that its file is loaded anew and gets handle 100 again;
    // otherwise the BGM of the case before would still be current.
    SetUp();
    Game_DataVersion = c.version;
    MapState.masterBgmVolume = c.master;
    Record(0, 0, "BGM/theme.ogg", c.recordVolume);
    SoundManager.PlayGameSound(0, 0, 0, 0, -1);
    const Calls play = Recorded().Take();
    // The volume goes to 0 before Play, so nothing is heard at full level ahead of the fade. A
    // record without a tempo sends frequency -1.
    EXPECT_EQ(play, (Calls{"SetIgnoreFileLoopInfo(0)", "SetCreateDataType(2)", "Load(10,3,-1)=100",
                           "SetLoopPosTime(0,100)", "SetFrequency(-1,100)", "SetVolume255(0,100)", "Play(100,3,1)"}));
    // Even a fade of 0 takes two updates, one silent and one at full volume. After that fadeLeft
    // is -1, which means no fade is running, and updates send nothing more.
    EXPECT_EQ(Update(), (Calls{"SetVolume255(0,100)"}));
    EXPECT_EQ(Update(), (Calls{c.full})) << c.version;
    EXPECT_EQ(SoundManager.bgmChannel.fadeLeft, -1);
    EXPECT_EQ(Update(), Calls{});
  }
}

// Mode 1 lets effects through but keeps music silent; mode 0 silences both. In mode 1 the BGM
// request still stores its number in MapState, although no library call is made.
TEST_F(SoundManagerTest, SoundModeGate) {
  Record(0, 0, "BGM/theme.ogg");
  Record(2, 1, "SE/decide.wav");
  RunSettings.SEandBGM = 1;
  SoundManager.PlayGameSound(0, 0, 0, 0, -1);
  EXPECT_EQ(MapState.bgmNumber, 0);
  EXPECT_EQ(Recorded().Take(), Calls{});
  SoundManager.PlayGameSound(2, 1, 0, 0, 0);
  EXPECT_EQ(SoundManager.effectQueue.size(), 1u);

  RunSettings.SEandBGM = 0;
  SoundManager.effectQueue.clear();
  // Drops the calls of the effect just queued, so the last comparison covers mode 0 alone.
  Recorded().Take();
  SoundManager.PlayGameSound(2, 1, 0, 0, 0);
  SoundManager.PlayGameSound(1, 0, 0, 0, -1);
  EXPECT_TRUE(SoundManager.effectQueue.empty());
  EXPECT_EQ(Recorded().Take(), Calls{});
}

TEST_F(SoundManagerTest, BgsWithFadeZeroIsSilentOnceThenFull) {
  // Tempo is a percentage of 44,100 Hz: 150 gives 66150. Unlike the BGM, a BGS is started first
  // and silenced right after.
  Record(1, 2, "BGS/rain.ogg", 0, 150);
  SoundManager.PlayGameSound(1, 2, 0, 0, -1);
  EXPECT_EQ(Recorded().Take(),
            (Calls{"SetIgnoreFileLoopInfo(0)", "SetCreateDataType(2)", "Load(10,3,-1)=100", "SetLoopPosTime(0,100)",
                   "SetFrequency(66150,100)", "Play(100,3,1)", "SetVolume255(0,100)"}));
  EXPECT_EQ(Update(), (Calls{"SetVolume255(0,100)"}));
  EXPECT_EQ(Update(), (Calls{"SetVolume255(250,100)"}));
  EXPECT_EQ(Update(), Calls{});
  EXPECT_EQ(MapState.bgsNumber, 2);
  EXPECT_EQ(SoundManager.bgsChannel.tempo, 150);
}

// An update starts an effect whose delay has run out and otherwise takes the frame factor off it.
// Delay 5 with factor 4 goes 5, 1, -3, so the third update plays it; delay 0 plays at the first.
TEST_F(SoundManagerTest, EffectDelayCountsInSixtiethsOfASecond) {
  struct Case {
    int frameFactor, delay, startsAtUpdate;
  } cases[] = {{1, 3, 4}, {2, 3, 3}, {1, 0, 1}, {4, 5, 3}};
  for (const Case& c : cases) {
    SetUp();
    RunSettings.FrameFactor = c.frameFactor;
    Record(2, 0, "SE/cursor.ogg", 50);
    SoundManager.PlayGameSound(2, 0, c.delay, 0, 0);
    // The request itself loads the sound and sets volume and frequency; Play waits for an update.
    // Volume 50 gives 50 x 2.5 = 125.
    EXPECT_EQ(Recorded().Take(), (Calls{"SetIgnoreFileLoopInfo(1)", "SetCreateDataType(0)", "Load(10,3,-1)=100",
                                        "SetVolume255(125,100)", "SetFrequency(-1,100)"}));
    // Stays 0 if no update plays the sound, so a start that never comes fails the comparison too.
    int started = 0;
    for (int update = 1; update <= 8 && !started; ++update)
      for (const std::string& call : Update())
        if (call == "Play(100,1,1)") started = update;
    EXPECT_EQ(started, c.startsAtUpdate) << c.frameFactor << " " << c.delay;
    // It ends: the record sound is unloaded again.
    Recorded().playing[100] = 0;
    EXPECT_EQ(Update(), (Calls{"Stop(100)", "Stop(100)", "Delete(100)"}));
    EXPECT_TRUE(SoundManager.effectQueue.empty());
    EXPECT_EQ(SoundManager.Loaded(2, 0), 0);
  }
}

// An effect with a tag plays on a duplicate, so two requests for one record can be stopped apart.
// The file is loaded once as 100; tags 7 and 8 get 101 and 102. Master 40 % gives volume 100,
// tempo 200 gives 88200.
TEST_F(SoundManagerTest, TaggedEffectsAreDuplicatesAndAStopRequestWaits) {
  Record(2, 0, "SE/cursor.ogg", 0, 200);
  MapState.masterSeVolume = 40;
  SoundManager.PlayGameSound(2, 0, 0, 0, 7);
  SoundManager.PlayGameSound(2, 0, 0, 0, 8);
  EXPECT_EQ(Recorded().Take(),
            (Calls{"SetIgnoreFileLoopInfo(1)", "SetCreateDataType(0)", "Load(10,3,-1)=100", "Duplicate(100,1)=101",
                   "SetVolume255(100,101)", "SetFrequency(88200,101)", "SetIgnoreFileLoopInfo(1)",
                   "SetCreateDataType(0)", "Duplicate(100,1)=102", "SetVolume255(100,102)",
                   "SetFrequency(88200,102)"}));
  Update();
  // Number -1 asks for a stop, here of tag 7 after a delay of 5. The delay counts down as for a
  // play, so the sixth update deletes the duplicate and tag 8 is left in the queue.
  SoundManager.PlayGameSound(2, -1, 5, 0, 7);
  int stoppedAt = 0;
  for (int update = 1; update <= 8 && !stoppedAt; ++update)
    for (const std::string& call : Update())
      if (call == "Delete(101)") stoppedAt = update;
  EXPECT_EQ(stoppedAt, 6);
  ASSERT_EQ(SoundManager.effectQueue.size(), 1u);
  EXPECT_EQ(SoundManager.effectQueue[0].handle, 102);
  // Tag -1 also stops the record sounds themselves.
  SoundManager.StopSoundEffects(-1);
  EXPECT_EQ(Recorded().Take(), (Calls{"Stop(102)", "Delete(102)", "Stop(100)"}));
  // Master SE volume 0 mutes every request.
  MapState.masterSeVolume = 0;
  SoundManager.PlayGameSound(2, 0, 0, 0, 7);
  EXPECT_TRUE(SoundManager.effectQueue.empty());
  EXPECT_EQ(Recorded().Take(), Calls{});
}

TEST_F(SoundManagerTest, LoopTagsOfTheFileUnlessTheRecordGivesALoop) {
  // The closing x ends the digits of the length, which shows that the number stops at the first
  // other character.
  std::string ogg = "OggS....vorbis...LOOPSTART=44100....LOOPLENGTH=88200x";
  Record(0, 0, "BGM/a.ogg", 0, 0, 0, ogg);
  Record(0, 1, "BGM/b.ogg", 0, 0, 5000, ogg);
  SoundManager.PlayGameSound(0, 0, 0, 0, -1);
  Calls calls = Recorded().Take();
  EXPECT_NE(std::find(calls.begin(), calls.end(), "SetLoopPosSamples(44100,100)"), calls.end());
  // The file gives a start and a length, but the library wants the sample at which to jump back:
  // 44100 + 88200 = 132300.
  EXPECT_NE(std::find(calls.begin(), calls.end(), "SetLoopStartSamples(132300,100)"), calls.end());
  SoundManager.PlayGameSound(0, 1, 0, 0, -1);
  calls = Recorded().Take();
  EXPECT_NE(std::find(calls.begin(), calls.end(), "SetLoopPosTime(5000,101)"), calls.end());
  // The record's own loop of 5000 is set by time, and the same tags in the file then lead to no
  // sample call at all.
  for (const std::string& call : calls) EXPECT_EQ(call.find("Samples"), std::string::npos) << call;
}

// A tag counts if its first letter lies within the first 1,000 bytes, even when its digits run
// past them: at offset 990 it is found, at 1000 it is not.
TEST(SoundLoopTags, FoundWithinTheFirstThousandBytes) {
  struct Case {
    std::string bytes;
    int32_t start, length;
  } cases[] = {
      {"LOOPSTART=44100\nLOOPLENGTH=88200", 44100, 88200},
      {std::string(990, 'x') + "LOOPSTART=12345", 12345, 0},        // the L inside, digits beyond
      {std::string(1000, 'x') + "LOOPSTART=12345", 0, 0},           // the L past the scan
      {"LOOPSTART=1 LOOPSTART=2x3 LOOPLENGTH=", 2, 0},              // later wins; no digits, 0
      {"LOOPSTART=99999999999999", INT32_MAX, 0},                   // saturates
      {"LOOPSTAR", 0, 0},                                           // cut at the end of the file
  };
  for (const Case& c : cases) {
    // Both start at -1 because a missing tag must be written as 0, not left untouched.
    int32_t start = -1, length = -1;
    FindLoopTags(std::vector<uint8_t>(c.bytes.begin(), c.bytes.end()), start, length);
    EXPECT_EQ(start, c.start) << c.bytes.substr(0, 40);
    EXPECT_EQ(length, c.length) << c.bytes.substr(0, 40);
  }
}

// The ending may be all lower or all upper case but not mixed, and one further character is
// accepted (midi, mid2) while four are not. A name without the dot is no MIDI file.
TEST(SoundFileNames, MidiDetection) {
  for (const char* name : {"song.mid", "song.MID", "song.midi", "a.mid2"}) EXPECT_TRUE(IsMidiFileName(name)) << name;
  for (const char* name : {"song.mid2345", "song.ogg", "mid", ".mi", "x.Mid"}) EXPECT_FALSE(IsMidiFileName(name)) << name;
}

// Empty contents in Record leave the file missing. A missing file, an empty name and a MIDI file
// set as BGS are each reported on screen; a file that is there but cannot be decoded takes another
// path, tested in the second half.
TEST_F(SoundManagerTest, LoadErrorsAreShownAndUndecodableSoundsLogged) {
  Record(0, 0, "BGM/missing.ogg", 0, 0, 0, "");
  Record(1, 0, "BGS/rain.mid");
  Record(2, 0, "SE/bad.ogg", 0, 0, 0, "BAD data");
  EXPECT_FALSE(SoundManager.LoadSystemDbSound(0, 0));
  EXPECT_FALSE(SoundManager.LoadSystemDbSound(0, 1));  // empty name
  EXPECT_FALSE(SoundManager.LoadSystemDbSound(1, 0));
  ASSERT_EQ(Shown.size(), 3u);
  EXPECT_EQ(Shown[0].title, "音声ファイル読み込みエラー");
  EXPECT_EQ(Shown[0].text, "ｼｽﾃﾑDBﾀｲﾌﾟ1-0:Data/BGM/missing.ogg が見つかりません");
  EXPECT_EQ(Shown[1].text, "ｼｽﾃﾑDBﾀｲﾌﾟ1-1 のファイル名を読み込もうとしましたが空欄です。ファイル名を設定してください。");
  EXPECT_EQ(Shown[2].title, "音声ファイル読み込みエラー  BGSにMIDIが設定されています");
  EXPECT_EQ(Shown[2].text, "BGS/rain.mid");

  // Removes earlier entries, so the text found below can only come from this load.
  fs::remove("Game_ErrorLog.txt");
  EXPECT_FALSE(SoundManager.LoadSystemDbSound(2, 0));
  std::ifstream log("Game_ErrorLog.txt", std::ios::binary);
  const std::string text(std::istreambuf_iterator<char>(log), {});
  EXPECT_NE(text.find("サウンドデータを正常に読み込めませんでした: Data/SE/bad.ogg"), std::string::npos) << text;
  // In normal play the undecodable file goes to the log alone and the count stays at 3. With
  // TestPlayFlag set it is shown as well, with its location.
  EXPECT_EQ(Shown.size(), 3u);
  RunSettings.TestPlayFlag = 1;
  EXPECT_FALSE(SoundManager.LoadSystemDbSound(2, 0));
  ASSERT_EQ(Shown.size(), 4u);
  EXPECT_EQ(Shown[3].title, "サウンドデータを正常に読み込めませんでした");
  EXPECT_EQ(Shown[3].text, "Data/SE/bad.ogg");
  EXPECT_TRUE(Shown[3].withLocation);
}

TEST_F(SoundManagerTest, BgmFadeOutAndSwitchingBack) {
  Record(0, 0, "BGM/a.ogg");
  Record(0, 1, "BGM/b.ogg");
  SoundManager.PlayGameSound(0, 0, 0, 0, -1);
  // Two updates finish the fade-in, so a stands at 250 when b is asked for.
  Update();
  Update();
  Recorded().Take();
  // b replaces a over four steps: a goes 250 -> 0 while b comes in.
  SoundManager.PlayGameSound(0, 1, 3, 0, -1);
  Recorded().Take();
  EXPECT_EQ(Update(), (Calls{"SetVolume255(250,100)", "SetVolume255(0,101)"}));
  // A fade of 3 is split into quarters: 250 x 3/4 = 187.5 is cut to 187 and 250 / 4 = 62.5 to 62.
  EXPECT_EQ(Update(), (Calls{"SetVolume255(187,100)", "SetVolume255(62,101)"}));
  // Back to a while it still fades: a starts again from silence, b fades out.
  SoundManager.PlayGameSound(0, 0, 1, 0, -1);
  EXPECT_EQ(Recorded().Take(),
            (Calls{"SetIgnoreFileLoopInfo(0)", "SetCreateDataType(2)", "SetLoopPosTime(0,100)", "SetFrequency(-1,100)", "SetVolume255(0,100)", "Play(100,3,1)"}));
  // The two handles have changed places: b, current a moment ago, is now the one fading out. Its
  // fade begins at 250, not at the 62 it had reached.
  EXPECT_EQ(SoundManager.bgmChannel.fading, 101);
  EXPECT_EQ(Update(), (Calls{"SetVolume255(250,101)", "SetVolume255(0,100)"}));
  EXPECT_EQ(Update(), (Calls{"SetVolume255(125,101)", "SetVolume255(125,100)"}));
  // The old sound is stopped and deleted in the update that brings it to 0, not before.
  EXPECT_EQ(Update(), (Calls{"SetVolume255(0,101)", "SetVolume255(250,100)", "Stop(101)", "Delete(101)"}));
  // The sound already current asked for under another number plays on.
  MapState.bgmNumber = -100;
  SoundManager.PlayGameSound(0, 0, 0, 0, -1);
  EXPECT_EQ(Recorded().Take(), (Calls{"SetIgnoreFileLoopInfo(0)", "SetCreateDataType(2)", "SetLoopPosTime(0,100)",
                                      "SetFrequency(-1,100)"}));
  // A stop with fade 0 deletes the record sound at once.
  SoundManager.PlayGameSound(0, -1, 0, 0, -1);
  EXPECT_EQ(Recorded().Take(), (Calls{"SetVolume255(0,100)", "Delete(100)"}));
  EXPECT_EQ(MapState.bgmNumber, -1);
}

// The lines of the text are name, volume, tempo and loop, and they win over the arguments: 80 and
// 120 replace the two 100s. Database type 1 holds the BGM records, one above the sound type 0.
TEST_F(SoundManagerTest, FileNamedSoundsParkInTemporaryRecords) {
  WriteFile("Data/a.ogg", "OggS a");
  EXPECT_EQ(RunSoundCommand(0, 0, 0, 100, 100, 0, "a.ogg\n80\n120\n5000"), kBase);
  EXPECT_EQ(ReadDatabaseString(1, kBase, 0), "a.ogg");
  EXPECT_EQ(ReadDatabaseInt(1, kBase, 1), 80);
  EXPECT_EQ(ReadDatabaseInt(1, kBase, 2), 120);
  EXPECT_EQ(ReadDatabaseInt(1, kBase, 3), 5000);
  EXPECT_EQ(SoundSlots.lastSoundCommandVolume, 80);
  EXPECT_EQ(SoundManager.Loaded(0, kBase), 100);
  // The cache is keyed by the path including the Data folder, not by the name as written in the
  // command.
  EXPECT_EQ(FileSoundCache[0].at("Data/a.ogg"), 100);

  // Played, then asked for again with another volume: no restart, 31 steps.
  SoundManager.PlayGameSound(0, kBase, 0, 0, -1);
  Update();
  Update();
  Recorded().Take();
  // The answer -10 tells the caller that there is no slot to play. The running sound only changes:
  // its volume fades from 80 to 50, its tempo is set at once.
  EXPECT_EQ(RunSoundCommand(0, 30, 0, 50, 100, 0, "a.ogg"), -10);
  EXPECT_EQ(SoundManager.bgmChannel.fadeLeft, 31);
  EXPECT_EQ(SoundManager.bgmChannel.fadeFromVolume, 80);
  EXPECT_EQ(SoundManager.bgmChannel.volume, 50);
  EXPECT_EQ(Recorded().Take(), (Calls{"SetFrequency(44100,100)"}));
  // The first update of a fade still sends the old level, 80 x 2.5 = 200.
  EXPECT_EQ(Update(), (Calls{"SetVolume255(200,100)"}));

  // Carriage returns go; two lines are name and volume.
  WriteFile("Data/b.ogg", "OggS b");
  // With two lines, tempo 90 and loop 7 come from the arguments.
  EXPECT_EQ(RunSoundCommand(1, 0, 7, 100, 90, 0, "b.ogg\r\n60"), kBase);
  EXPECT_EQ(ReadDatabaseInt(2, kBase, 1), 60);
  EXPECT_EQ(ReadDatabaseInt(2, kBase, 2), 90);
  EXPECT_EQ(ReadDatabaseInt(2, kBase, 3), 7);
  // Such texts are refused with -1, which differs from the -10 of a request that was handled
  // without a slot.
  for (const char* text : {"", "a\nb", "\nx"}) EXPECT_EQ(RunSoundCommand(2, 0, 0, 100, 100, 0, text), -1) << text;
}

TEST_F(SoundManagerTest, TheEleventhEffectReusesTheFirstSlotAndTheOldOneLingers) {
  for (int i = 0; i < 11; ++i) {
    const std::string name = "se" + std::to_string(i) + ".wav";
    WriteFile("Data/" + name, "RIFF");
    const int slot = RunSoundCommand(2, 0, 0, 100, 100, 0, name);
    // The ten temporary records are used in turn, so i = 10 lands on kBase again.
    EXPECT_EQ(slot, kBase + i % 10);
    // Marks the first effect as still sounding. When its slot is taken over, its handle must not
    // be cut off and moves to lingeringEffects instead.
    if (i == 0) Recorded().playing[100] = 1;
  }
  EXPECT_EQ(SoundManager.lingeringEffects, (std::vector<int32_t>{100}));
  EXPECT_EQ(ReadDatabaseString(3, kBase + 9, 0), "");
  EXPECT_EQ(ReadDatabaseString(3, kBase, 0), "se10.wav");
  Recorded().Take();
  // A stop without a tag has to reach the lingering sounds too, although no record refers to them
  // any more.
  SoundManager.StopSoundEffects(0);
  const Calls calls = Recorded().Take();
  EXPECT_NE(std::find(calls.begin(), calls.end(), "Stop(100)"), calls.end());
  EXPECT_TRUE(SoundManager.lingeringEffects.empty());
}

TEST_F(SoundManagerTest, FileNamesAreCheckedAndImagesWarned) {
  // The file exists outside Data, so the refusal below comes from the name and not from a missing
  // file.
  WriteFile("x.ogg", "OggS outside");
  EXPECT_EQ(RunSoundCommand(2, 0, 0, 100, 100, 0, "../x.ogg"), -10);
  EXPECT_EQ(RunSoundCommand(2, 0, 0, 100, 100, 0, "../../x"), -10);
  // A refused name leaves no trace: nothing is cached, the library is not called and no slot is
  // used up, as the kBase returned for the next file shows.
  EXPECT_TRUE(FileSoundCache[1].empty());
  ASSERT_EQ(Shown.size(), 2u);
  EXPECT_EQ(Shown[1].text, "../../x");
  EXPECT_EQ(Recorded().Take(), Calls{});

  WriteFile("Data/x.png", "OggS but named like a picture");
  // A picture's ending brings a warning only; the file is loaded and cached all the same.
  EXPECT_EQ(RunSoundCommand(2, 0, 0, 100, 100, 0, "x.png"), kBase);
  ASSERT_EQ(Shown.size(), 3u);
  EXPECT_EQ(Shown[2].title, "音声ファイル読み込みエラー　強制終了の可能性があります");
  EXPECT_EQ(Shown[2].text, "ｻｳﾝﾄﾞ:ﾌｧｲﾙ「Data/x.png」は画像ファイルの可能性があります");
  EXPECT_EQ(FileSoundCache[1].count("Data/x.png"), 1u);

  // A missing file still takes the next slot, but with handle 0.
  EXPECT_EQ(RunSoundCommand(2, 0, 0, 100, 100, 0, "none.ogg"), kBase + 1);
  EXPECT_EQ(Shown.back().text, "ｻｳﾝﾄﾞ:ﾌｧｲﾙ「Data/none.ogg」が見つかりません\n");
  EXPECT_EQ(SoundManager.Loaded(2, kBase + 1), 0);
}

TEST_F(SoundManagerTest, FewerThanTenRecordsParkNothing) {
  SystemDatabase.types[3].data.resize(4);
  // The base is worked out from the record count, so it has to be set again after the resize: 4
  // records less ten gives -6. A negative base means there is no room, and the command then adds
  // no records.
  SetTemporarySoundSlots();
  EXPECT_EQ(SoundSlots.temporarySlotBase[2], -6);
  WriteFile("Data/a.wav", "RIFF");
  EXPECT_EQ(RunSoundCommand(2, 0, 0, 100, 100, 0, "a.wav"), -10);
  EXPECT_EQ(SystemDatabase.types[3].data.size(), 4u);
  EXPECT_EQ(Recorded().Take(), Calls{});
}

TEST_F(SoundManagerTest, InitializeResetsEverything) {
  WriteFile("Data/a.ogg", "OggS a");
  SoundManager.PlayGameSound(0, RunSoundCommand(0, 0, 0, 100, 100, 0, "a.ogg"), 0, 0, -1);
  // INITIALIZE in place of a file name resets all sound. Clearing midiListLoaded makes the next
  // play register the MIDI songs again.
  EXPECT_EQ(RunSoundCommand(0, 0, 0, 100, 100, 0, "INITIALIZE"), -10);
  EXPECT_TRUE(FileSoundCache[0].empty());
  EXPECT_EQ(SoundManager.bgmChannel.handle, 0);
  EXPECT_EQ(MapState.bgmNumber, -1);
  EXPECT_FALSE(SoundManager.midiListLoaded);
  const Calls calls = Recorded().Take();
  EXPECT_EQ(calls.back(), "DeleteAll()");
  // After a reset the same record plays again, loaded anew.
  Record(0, 0, "BGM/a.ogg");
  SoundManager.PlayGameSound(0, 0, 0, 0, -1);
  // Resizing forgets the current BGM number. Without that, the second request for record 0 would
  // count as already playing and send no Play.
  SoundManager.ResizeSoundTables();
  EXPECT_EQ(MapState.bgmNumber, -1);
  Recorded().Take();
  SoundManager.PlayGameSound(0, 0, 0, 0, -1);
  const Calls again = Recorded().Take();
  // The handle is read from the channel because it depends on how many sounds were loaded before.
  EXPECT_NE(std::find(again.begin(), again.end(), "Play(" + std::to_string(SoundManager.bgmChannel.handle) + ",3,1)"), again.end());
}

TEST_F(SoundManagerTest, TheSoundCommandPlaysByNumberOrByFileName) {
  Record(2, 1, "SE/decide.wav");
  Game_Interpreter interpreter;
  // After the command code come the sound type and the number, and the fourth value is the fade.
  // An empty string plays by number; a name, as in the second command, goes through a temporary
  // record.
  RunSoundEventCommand(interpreter, test_support::MakeCommand({140, 2, 1, 0, 0, 0, 0, 0, 0}, 0, {""}));
  ASSERT_EQ(SoundManager.effectQueue.size(), 1u);
  WriteFile("Data/BGM/t.ogg", "OggS");
  RunSoundEventCommand(interpreter, test_support::MakeCommand({140, 0, 0, 30, 0, 0, 0, 0, 0}, 0, {"BGM/t.ogg"}));
  EXPECT_EQ(MapState.bgmNumber, kBase);
  EXPECT_EQ(SoundManager.bgmChannel.fadeLeft, 31);
  EXPECT_EQ(SoundManager.bgmChannel.volume, 100);
  EXPECT_EQ(MapState.bgmFile, "BGM/t.ogg");
}

}  // namespace

namespace {

TEST_F(SoundManagerTest, SystemValuesFadeTheMusicAndSetItsTempo) {
  Record(0, 0, "BGM/a.ogg");
  SoundManager.PlayGameSound(0, 0, 0, 0, -1);
  Update();
  Update();
  Recorded().Take();
  ApplySystemVariable(5, 50);
  EXPECT_EQ(MapState.bgmVolume, 50);
  EXPECT_EQ(Update(), (Calls{"SetVolume255(250,100)"}));
  // Old and new level are weighted and cut separately: 100 x 2/3 gives 66 and 50 / 3 gives 16, so
  // 82 x 2.5 = 205. The next step is 33 + 33 = 66, which makes 165.
  EXPECT_EQ(Update(), (Calls{"SetVolume255(205,100)"}));
  EXPECT_EQ(Update(), (Calls{"SetVolume255(165,100)"}));
  EXPECT_EQ(Update(), (Calls{"SetVolume255(125,100)"}));
  ApplySystemVariable(6, 150);
  EXPECT_EQ(Recorded().Take(), (Calls{"SetFrequency(66150,100)"}));
  EXPECT_EQ(MapState.bgmTempo, 150);
  // The master volume scales the record's: 50 % of 40 % in one step.
  ApplySystemVariable(2, 40);
  EXPECT_EQ(MapState.masterBgmVolume, 40);
  // A change of the master volume also needs two updates, the first repeating the level reached so
  // far.
  EXPECT_EQ(Update(), (Calls{"SetVolume255(125,100)"}));
  EXPECT_EQ(Update(), (Calls{"SetVolume255(50,100)"}));
  // A negative master volume is raised to 0, and the channel's target volume follows at once,
  // before any update.
  ApplySystemVariable(2, -5);
  EXPECT_EQ(MapState.masterBgmVolume, 0);
  EXPECT_EQ(SoundManager.bgmChannel.volume, 0);
}

TEST_F(SoundManagerTest, PlayTimesOfTheCurrentMusic) {
  int32_t position = -1, length = -1;
  // With no music playing there is nothing to read, and the result is false.
  EXPECT_FALSE(SoundManager.ReadPlayTimes(0, position, length));
  Record(1, 1, "BGS/rain.ogg");
  SoundManager.PlayGameSound(1, 1, 0, 0, -1);
  EXPECT_TRUE(SoundManager.ReadPlayTimes(1, position, length));
  EXPECT_EQ(position, 1000);
  EXPECT_EQ(length, 100000);
}

}  // namespace
