#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Every data file and save file is one container: an unscrambled 22-byte
// header ("ZZDF", container version, kind, payload version, flags, key,
// payload size, CRC-32 of the header's first 18 bytes and the plain payload)
// and the payload.
enum class Game_DataKind : uint16_t {
  BasicData = 1,
  DatabaseProject = 2,
  DatabaseValues = 3,
  CommonEvents = 4,
  TileSets = 5,
  Map = 6,
  Save = 7,
};

constexpr size_t Game_DataHeaderBytes = 22;
constexpr uint16_t Game_ContainerVersion = 1;
// Versions our own writers stamp: the data version of the game data and the
// save format version (137 or more carries every picture field).
constexpr uint16_t Game_CurrentDataVersion = 320;
constexpr uint16_t Game_CurrentSaveVersion = 200;
// The oldest save layout the readers know: the picture block's first.
constexpr uint16_t Game_OldestSaveVersion = 104;

// The scrambling generator; stored files depend on this exact sequence.
class Game_ScrambleGenerator {
 public:
  explicit Game_ScrambleGenerator(uint32_t seed) : state_(seed) {}
  int Next() { return static_cast<int>((Step() >> 16) & 0x7fff); }
  // Advances the state and returns it.
  uint32_t Step() {
    state_ = state_ * 214013u + 2531011u;
    return state_;
  }

 private:
  uint32_t state_;
};

// XORs the generator's stream (seeded by the 3-byte key) over the bytes: the
// same call scrambles and descrambles.
void ScrambleData(uint8_t* bytes, size_t count, const uint8_t key[3]);
// zlib's CRC-32, continued from start.
uint32_t ComputeCrc32(const uint8_t* bytes, size_t count, uint32_t start = 0);
// The reproducible key of a data file: the low three bytes of the CRC-32 of its path.
void MakeDataFileKey(const std::string& relativePath, uint8_t key[3]);

// The whole file; a null key leaves the payload plain.
// In place: the file holds room for the header, then the payload, whose
// texts are UTF-8 or, with textIsUtf8 clear, in the basic data's code page.
void PackDataFileInPlace(Game_DataKind kind, uint16_t version, std::vector<uint8_t>& file, const uint8_t* key,
                         bool textIsUtf8 = true);
std::vector<uint8_t> PackDataFile(Game_DataKind kind, uint16_t version, const std::vector<uint8_t>& payload,
                                  const uint8_t* key);

// True with the plain payload and its version when the bytes are a whole, unchanged
// container of this kind; false for anything short, foreign or damaged.
bool UnpackDataFile(const uint8_t* bytes, size_t count, Game_DataKind kind, std::vector<uint8_t>& payload,
                    uint16_t& version);
// The same where the file lies: its payload, after the header, is left plain.
// A file whose texts are in the code page is refused unless textIsUtf8 is
// given to report how its texts are stored.
bool UnpackDataFileInPlace(std::vector<uint8_t>& file, Game_DataKind kind, uint16_t& version,
                           bool* textIsUtf8 = nullptr);
