// The record layout after a load: the input is a script of writes into the
// cells (inside their slots and past them), copies of records and tables,
// new records, round trips through the file payload and records taken from
// another read of it, run on the read database and on a plain model beside
// it. Any difference traps; a cell left pointing into a freed block is the
// sanitizer's to find.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Support/GameDataSupport.h"

namespace {

struct ModelRecord {
  std::vector<int32_t> values;
  std::vector<std::string> texts;
};
using Model = std::vector<std::vector<ModelRecord>>;

const std::vector<uint8_t>& SamplePayload() {
  static const std::vector<uint8_t> payload = [] {
    const test_support::SampleGame game = test_support::MakeSampleGame();
    return WriteTwoPass([&](Game_ByteWriter& out) { WriteDatabaseValuesPayload(out, game.system); });
  }();
  return payload;
}

// A database of the sample's types, its records read from `payload`.
Game_Database Read(const Game_Database& shape, const std::vector<uint8_t>& payload) {
  Game_Database database(Game_SystemDatabase);
  database.types.resize(shape.types.size());
  for (size_t t = 0; t < shape.types.size(); ++t) database.types[t].items = shape.types[t].items;
  Game_SaveReader reader(payload);
  if (!ReadDatabaseValuesPayload(reader, database) || reader.Left() != 0) __builtin_trap();
  return database;
}

Model ModelOf(const Game_Database& database) {
  Model model;
  for (const Game_DatabaseType& type : database.types) {
    model.emplace_back();
    for (const Game_DatabaseData& record : type.data)
      model.back().push_back({{record.values.begin(), record.values.end()}, {record.texts.begin(), record.texts.end()}});
  }
  return model;
}

void Check(const Game_Database& database, const Model& model) {
  if (database.types.size() != model.size()) __builtin_trap();
  for (size_t t = 0; t < model.size(); ++t) {
    const std::vector<Game_DatabaseData>& data = database.types[t].data;
    if (data.size() != model[t].size()) __builtin_trap();
    for (size_t d = 0; d < data.size(); ++d) {
      const ModelRecord& expected = model[t][d];
      if (data[d].values.size() != expected.values.size() || data[d].texts.size() != expected.texts.size())
        __builtin_trap();
      for (size_t i = 0; i < expected.values.size(); ++i)
        if (data[d].values[i] != expected.values[i]) __builtin_trap();
      for (size_t i = 0; i < expected.texts.size(); ++i)
        if (!(data[d].texts[i] == expected.texts[i])) __builtin_trap();
    }
  }
}

class Script {
 public:
  Script(const uint8_t* bytes, size_t size) : bytes(bytes), size(size) {}
  bool More() const { return position < size; }
  size_t Next(size_t below) { return below ? (position < size ? bytes[position++] : 0) % below : 0; }
  std::string Text() {
    const size_t length = Next(48);
    return std::string(length, static_cast<char>('a' + Next(26)));
  }

 private:
  const uint8_t* bytes;
  size_t size;
  size_t position = 0;
};

}  // namespace

// With ZUZI_FUZZ_SEED=folder the target writes its seed there and stops.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (const char* folder = std::getenv("ZUZI_FUZZ_SEED")) {
    std::filesystem::create_directories(folder);
    std::string seed;
    for (int op = 0; op < 64; ++op) seed += {static_cast<char>(op * 7), static_cast<char>(op), static_cast<char>(op * 3),
                                             static_cast<char>(op * 5), static_cast<char>(op * 11)};
    std::ofstream(std::string(folder) + "/layout.seed", std::ios::binary) << seed;
    std::exit(0);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const test_support::SampleGame game = test_support::MakeSampleGame();
  Game_Database database = Read(game.system, SamplePayload());
  Model model = ModelOf(database);
  Script script(data, size);
  while (script.More()) {
    const size_t t = script.Next(database.types.size());
    Game_DatabaseType& type = database.types[t];
    std::vector<ModelRecord>& records = model[t];
    const size_t items = type.items.size();
    const size_t op = script.Next(10);
    if (op == 7) {
      type.data.push_back(type.NewData());
      records.push_back({std::vector<int32_t>(items), std::vector<std::string>(items)});
      continue;
    }
    if (op == 8 || op == 9) {
      // The payload holds of each item its number or its text. A save read
      // into the live game takes the records of one table, and the read
      // database goes.
      const std::vector<uint8_t> payload =
          WriteTwoPass([&](Game_ByteWriter& out) { WriteDatabaseValuesPayload(out, database); });
      if (op == 8) {
        database = Read(game.system, payload);
      } else {
        const Game_Database read = Read(game.system, payload);
        type.AssignRecords(read.types[t]);
      }
      for (size_t u = op == 8 ? 0 : t; u < (op == 8 ? model.size() : t + 1); ++u)
        for (ModelRecord& record : model[u]) {
          const std::vector<Game_DatabaseItem>& kinds = database.types[u].items;
          record.values.resize(kinds.size());
          record.texts.resize(kinds.size());
          for (size_t i = 0; i < kinds.size(); ++i) {
            if (kinds[i].valueKind == 0)
              record.texts[i].clear();
            else
              record.values[i] = 0;
          }
        }
      Check(database, model);
      continue;
    }
    if (op == 6) {
      // The old table and its blocks go; the copy's cells must not view them.
      const Game_DatabaseType copy = type;
      type = copy;
      continue;
    }
    if (type.data.empty()) continue;
    const size_t d = script.Next(type.data.size());
    Game_DatabaseData& record = type.data[d];
    ModelRecord& expected = records[d];
    switch (op) {
      case 0: {
        const size_t i = script.Next(record.values.size());
        if (i < record.values.size()) record.values[i] = expected.values[i] = static_cast<int32_t>(script.Next(256));
        break;
      }
      case 1: {
        const size_t i = script.Next(items);
        const std::string text = script.Text();
        if (i < items) {
          database.WriteString(static_cast<int>(t), static_cast<int>(d), static_cast<int>(i), text);
          expected.texts[i] = text;
        }
        break;
      }
      case 2: {
        const int32_t value = static_cast<int32_t>(script.Next(256));
        record.values.push_back(value);
        expected.values.push_back(value);
        break;
      }
      case 3: {
        const std::string text = script.Text();
        record.texts.push_back(text);
        expected.texts.push_back(text);
        break;
      }
      case 4: {
        // Never below the items, which the writer reads.
        const size_t count = items + script.Next(8);
        const std::string text = script.Text();
        record.values.resize(count, 5);
        record.texts.resize(count, text);
        expected.values.resize(count, 5);
        expected.texts.resize(count, text);
        break;
      }
      case 5: {
        const size_t from = script.Next(type.data.size());
        record = type.data[from];
        expected = records[from];
        break;
      }
    }
    Check(database, model);
  }
  Check(database, model);
  return 0;
}
