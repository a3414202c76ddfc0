/*
 * Sizes the variable store and moves it to and from a save. The constructors fix the length of the
 * number and string arrays; reading then fills them in place, whatever lengths the save has,
 * because other code may hold pointers into them. Writing leaves out empty tails, and reading
 * makes up for it by resetting the arrays first. mapState and mapSelector are not saved.
 */
#include "data/VariableStore.h"

#include <algorithm>

#include "data/Database.h"

Game_VariableStore VariableStore;

namespace {

// System database types naming the variables of each kind.
constexpr int kStringVariableNames = 4;
constexpr int kSystemStringNames = 5;
constexpr int kSystemVariableNames = 6;
// One type for each set: 14 for set 0 up to 23 for set 9.
constexpr int kFirstSetNames = 14;
// Read-only system strings, rebuilt when read.
constexpr int kReadOnlySystemStrings[] = {55, 56};

// The number of names, held between least and SetLimit. With a least of 2000, 300 names give 2000
// and 2500 give 2500; without a database the -1 also ends at least.
size_t SizeFromNames(const Game_Database* names, int type, int least) {
  int count = names ? names->GetDataCount(type) : -1;
  return static_cast<size_t>(std::min(std::max(count, least), Game_VariableStore::SetLimit));
}

// Lists end at their last non-empty value, so saves stay small.
template <typename Value>
size_t UsedLength(const std::vector<Value>& values) {
  // Only the tail is cut: 5, 0, 7, 0, 0 has length 3, and an array of nothing but empty values has
  // length 0.
  size_t length = values.size();
  while (length > 0 && values[length - 1] == Value{}) --length;
  return length;
}

void WriteInts(Game_ByteWriter& out, const std::vector<int32_t>& values) {
  size_t length = UsedLength(values);
  out.WriteCount(length);
  for (size_t i = 0; i < length; ++i) out.WriteI32(values[i]);
}

void WriteTexts(Game_ByteWriter& out, const std::vector<std::string>& values) {
  size_t length = UsedLength(values);
  out.WriteCount(length);
  for (size_t i = 0; i < length; ++i) out.WriteText(values[i]);
}

// Resets the values and then stores those the save has, never changing the vector's size. An index
// for which skip is true is left alone in both steps.
template <typename Value, typename ReadOne>
void ReadInto(Game_SaveReader& reader, std::vector<Value>& values, size_t minItemBytes, ReadOne readOne,
              bool (*skip)(size_t) = nullptr) {
  uint32_t count = reader.ReadCount(minItemBytes);
  for (size_t i = 0; i < values.size(); ++i)
    if (!(skip && skip(i))) values[i] = Value{};
  for (uint32_t i = 0; i < count; ++i) {
    // Read even when it will be dropped, or the next list would start at the wrong byte: with 3
    // stored values and room for 2, the third is still consumed.
    Value value = readOne();
    if (i < values.size() && !(skip && skip(i))) values[i] = std::move(value);
  }
}

bool IsReadOnlySystemString(size_t index) {
  return std::find(std::begin(kReadOnlySystemStrings), std::end(kReadOnlySystemStrings), static_cast<int>(index)) !=
         std::end(kReadOnlySystemStrings);
}

}  // namespace

Game_VariableStore::Game_VariableStore() : Game_VariableStore(nullptr) {}

Game_VariableStore::Game_VariableStore(const Game_Database& names) : Game_VariableStore(&names) {}

Game_VariableStore::Game_VariableStore(const Game_Database* names) {
  normalSets.resize(SetCount);
  // Set 0 has at least 10000 variables; a spare set is as long as its name list and may be empty.
  for (int t = 0; t < SetCount; ++t)
    normalSets[t].assign(SizeFromNames(names, kFirstSetNames + t, t == 0 ? 10000 : 0), 0);
  stringVariables.assign(SizeFromNames(names, kStringVariableNames, 2000), std::string());
  systemVariables.assign(SizeFromNames(names, kSystemVariableNames, 1000), 0);
  systemStrings.assign(SizeFromNames(names, kSystemStringNames, 100), std::string());
}

void WriteVariableStoreToSave(Game_ByteWriter& out, const Game_VariableStore& store) {
  out.WriteU8(static_cast<uint8_t>(store.normalSets.size()));
  for (const std::vector<int32_t>& set : store.normalSets) WriteInts(out, set);
  WriteTexts(out, store.stringVariables);
  WriteInts(out, store.systemVariables);
  WriteTexts(out, store.systemStrings);
  out.WriteCount(store.mapSelfVariables.size());
  // The arrays in both maps have fixed sizes, so only the entries are counted. Changing
  // MapSelfCount or the self variable arrays changes the save layout.
  for (const auto& [key, values] : store.mapSelfVariables) {
    out.WriteI32(key.first);
    out.WriteI32(key.second);
    for (int32_t value : values) out.WriteI32(value);
  }
  out.WriteCount(store.commonSelfVariables.size());
  for (const auto& [number, self] : store.commonSelfVariables) {
    out.WriteI32(number);
    for (int32_t value : self.ints) out.WriteI32(value);
    for (const std::string& text : self.texts) out.WriteText(text);
  }
}

// On false the store is already partly overwritten.
bool ReadVariableStoreFromSave(Game_SaveReader& reader, Game_VariableStore& store) {
  uint8_t setCount = reader.ReadU8();
  for (uint8_t t = 0; t < setCount && !reader.overflow; ++t) {
    // A set the store lacks is read into this empty vector, which consumes its values and keeps
    // none.
    std::vector<int32_t> dropped;
    std::vector<int32_t>& set = t < store.normalSets.size() ? store.normalSets[t] : dropped;
    ReadInto(reader, set, 4, [&] { return reader.ReadI32(); });
  }
  // Sets the save does not have go back to 0 and do not keep values from before the load.
  for (size_t t = setCount; t < store.normalSets.size(); ++t)
    std::fill(store.normalSets[t].begin(), store.normalSets[t].end(), 0);
  ReadInto(reader, store.stringVariables, 4, [&] { return reader.ReadStoredText(); });
  ReadInto(reader, store.systemVariables, 4, [&] { return reader.ReadI32(); });
  // Strings 55 and 56 keep what the store holds; their saved texts are read and dropped.
  ReadInto(reader, store.systemStrings, 4, [&] { return reader.ReadStoredText(); }, IsReadOnlySystemString);

  store.mapSelfVariables.clear();
  // Map and event ids, 8 bytes, and ten values of 4 make 48 bytes an entry.
  uint32_t mapCount = reader.ReadCount(8 + 4 * Game_VariableStore::MapSelfCount);
  for (uint32_t i = 0; i < mapCount; ++i) {
    int32_t map = reader.ReadI32();
    int32_t event = reader.ReadI32();
    auto& values = store.mapSelfVariables[{map, event}];
    for (int32_t& value : values) value = reader.ReadI32();
  }
  // Common self variables are bound by pointer: clear them in place.
  for (auto& entry : store.commonSelfVariables) entry.second = Game_CommonSelfVariables{};
  // The number takes 4 bytes, the 100 ints 400, and the five texts count as 4 each: 424.
  uint32_t commonCount = reader.ReadCount(4 + 4 * 100 + 4 * 5);
  for (uint32_t i = 0; i < commonCount; ++i) {
    // Finds the entry cleared above or adds one. A std::map does not move its other entries on
    // insertion, so bound pointers hold; numbers the save lacks stay cleared.
    Game_CommonSelfVariables& self = store.commonSelfVariables[reader.ReadI32()];
    for (int32_t& value : self.ints) value = reader.ReadI32();
    for (std::string& text : self.texts) text = reader.ReadStoredText();
  }
  return !reader.overflow;
}
