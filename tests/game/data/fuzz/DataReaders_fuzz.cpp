// One libFuzzer target per data reader, chosen by ZUZI_FUZZ_READER (the index
// into Readers). Inputs are plain payloads, so the fuzzer reaches the readers
// without having to forge the container's check value; the container itself
// is the last target.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "Support/GameDataSupport.h"
#include "data/Snapshot.h"

namespace {

const test_support::SampleGame& Sample() {
  static const test_support::SampleGame game = test_support::MakeSampleGame();
  return game;
}

struct Reader {
  const char* name;
  // Reads the input; the result is not judged, only the absence of faults.
  void (*read)(Game_SaveReader& reader);
  // The payload the seed corpus starts from.
  std::vector<uint8_t> (*seed)();
};

constexpr uint16_t kOldVersion = 124;
// Ending with a head that has no code after it.
const std::string kOldCodes = test_support::kTwoByteCodeHeads + "\x01";

// The sample game with the old codes in a text cell of each database.
const test_support::SampleGame& OldTexts() {
  static const test_support::SampleGame game = [] {
    test_support::SampleGame old = Sample();
    old.system.WriteString(0, 0, 1, kOldCodes);
    old.variable.WriteString(0, 1, 1, kOldCodes);
    return old;
  }();
  return game;
}

Game_Snapshot SampleSnapshot() {
  Game_Snapshot snapshot;
  snapshot.variables = Game_VariableStore(Sample().system);
  snapshot.variableDatabase = Sample().variable;
  snapshot.hasVariableDatabase = true;
  snapshot.variables.normalSets[0][3] = 9;
  snapshot.variables.mapSelfVariables[{1, 2}][3] = 4;
  snapshot.variables.commonSelfVariables[0].texts[1] = "x";
  snapshot.placement.events = {{1, 2, 3, 4, 0}};
  return snapshot;
}

const Reader Readers[] = {
    {"basic",
     [](Game_SaveReader& r) {
       Game_BasicData data;
       ReadBasicDataPayload(r, Game_CurrentDataVersion, data);
     },
     [] { return WriteTwoPass([](Game_ByteWriter& out) { WriteBasicDataPayload(out, Sample().basic); }); }},
    {"project",
     [](Game_SaveReader& r) {
       Game_Database database;
       ReadDatabaseProjectPayload(r, database);
     },
     [] { return WriteTwoPass([](Game_ByteWriter& out) { WriteDatabaseProjectPayload(out, Sample().system); }); }},
    {"values",
     [](Game_SaveReader& r) {
       Game_Database database = Sample().system;
       ReadDatabaseValuesPayload(r, database);
     },
     [] { return WriteTwoPass([](Game_ByteWriter& out) { WriteDatabaseValuesPayload(out, Sample().system); }); }},
    {"common",
     [](Game_SaveReader& r) {
       std::vector<Game_CommonEvent> events;
       ReadCommonEventPayload(r, events);
     },
     [] { return WriteTwoPass([](Game_ByteWriter& out) { WriteCommonEventPayload(out, Sample().commonEvents); }); }},
    {"tiles",
     [](Game_SaveReader& r) {
       std::vector<Game_TileSet> sets;
       ReadTileSetPayload(r, sets);
     },
     [] { return WriteTwoPass([](Game_ByteWriter& out) { WriteTileSetPayload(out, Sample().tileSets); }); }},
    {"map",
     [](Game_SaveReader& r) {
       Game_MapData map;
       ReadMapPayload(r, map);
     },
     [] { return WriteTwoPass([](Game_ByteWriter& out) { WriteMapPayload(out, Sample().map); }); }},
    {"save",
     [](Game_SaveReader& r) {
       Game_Snapshot snapshot = SampleSnapshot();
       ReadSaveBlocks(r, snapshot, snapshot.replayLog);
     },
     [] {
       Game_Snapshot snapshot = SampleSnapshot();
       return WriteTwoPass([&](Game_ByteWriter& out) { WriteSaveBlocks(out, snapshot); });
     }},
    {"container",
     [](Game_SaveReader& r) {
       std::vector<uint8_t> payload;
       uint16_t version;
       UnpackDataFile(r.buffer, r.size, Game_DataKind::Map, payload, version);
     },
     [] {
       const uint8_t key[3] = {1, 2, 3};
       return PackDataFile(Game_DataKind::Map, Game_CurrentDataVersion,
                           WriteTwoPass([](Game_ByteWriter& out) { WriteMapPayload(out, Sample().map); }), key);
     }},
    // The readers of files older than the three-byte code heads, which upgrade every stored text.
    {"oldvalues",
     [](Game_SaveReader& r) {
       Game_Database database = Sample().system;
       r.version = kOldVersion;
       ReadDatabaseValuesPayload(r, database);
     },
     [] { return WriteTwoPass([](Game_ByteWriter& out) { WriteDatabaseValuesPayload(out, OldTexts().system); }); }},
    {"oldsave",
     [](Game_SaveReader& r) {
       Game_Snapshot snapshot = SampleSnapshot();
       r.version = kOldVersion;
       ReadSaveBlocks(r, snapshot, snapshot.replayLog);
     },
     [] {
       Game_Snapshot snapshot = SampleSnapshot();
       snapshot.variables.stringVariables[1] = kOldCodes;
       snapshot.variables.commonSelfVariables[0].texts[2] = kOldCodes;
       snapshot.mapState.bgmFile = kOldCodes;
       snapshot.variableDatabase = OldTexts().variable;
       return WriteTwoPass([&](Game_ByteWriter& out) {
         out.version = kOldVersion;
         WriteSaveBlocks(out, snapshot);
       });
     }},
};

const Reader& Chosen() { return Readers[ZUZI_FUZZ_READER]; }

}  // namespace

// With ZUZI_FUZZ_SEED=folder the target writes its seed there and stops.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (const char* folder = std::getenv("ZUZI_FUZZ_SEED")) {
    std::filesystem::create_directories(folder);
    std::vector<uint8_t> seed = Chosen().seed();
    std::ofstream(std::string(folder) + "/" + Chosen().name + ".seed", std::ios::binary)
        .write(reinterpret_cast<const char*>(seed.data()), static_cast<std::streamsize>(seed.size()));
    std::exit(0);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An exact-size copy, so the sanitizer sees any read past the input.
  std::vector<uint8_t> input(data, data + size);
  Game_SaveReader reader(input.data(), input.size());
  Chosen().read(reader);
  return 0;
}
