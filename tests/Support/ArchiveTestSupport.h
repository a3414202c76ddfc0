#pragma once
// Fixtures of the archive reader's tests: archives packed at build time by
// tools/quovpack.py (tests/data/archive/make_fixtures.py) from source trees
// beside them.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "Support/TestSupport.h"
#include "Text/Char.h"

namespace archive_test {

using Bytes = std::vector<uint8_t>;

inline std::string Fixture(const std::string& name) { return std::string(ZUZI_BUILD_DIR) + "/archive/" + name; }
inline std::wstring Wide(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

inline Bytes ReadFile(const std::string& path) {
  Bytes data;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    ADD_FAILURE() << "cannot open " << path;
    return data;
  }
  uint8_t chunk[65536];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) data.insert(data.end(), chunk, chunk + n);
  std::fclose(f);
  return data;
}

inline void WriteFile(const std::string& path, const Bytes& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr) << path;
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

using test_support::ReadLog;

// The files of the "tree" fixture, as written by make_fixtures.py.
inline std::vector<std::string> TreeFiles() {
  std::vector<std::string> files;
  for (int size : {0, 1, 2, 3, 8, 100, 1023, 1024, 1025, 2047, 2048, 2049, 3000, 4095, 4096, 4097, 20000, 70000})
    files.push_back("size" + std::to_string(size) + ".bin");
  for (const char* name : {"abcd", "abcde", "MixedCase.Txt", "sub/File.txt", "sub/deeper/Run.dat"})
    files.push_back(name);
  return files;
}

// Every archive of the tree with the key string it was packed with (null:
// none given, so the default key string).
struct PackedTree {
  const char* name;
  const char* keyString;
  CharCodeFormat codePage;
};
inline const std::vector<PackedTree>& PackedTrees() {
  static const std::vector<PackedTree> trees = {
      {"plain", "secret", CharCode_ShiftJis},
      {"lz", "secret", CharCode_ShiftJis},
      {"huffman", "secret", CharCode_ShiftJis},
      {"huffman1", nullptr, CharCode_ShiftJis},
      {"huffman2", "", CharCode_ShiftJis},
      {"huffman0", "abc", CharCode_ShiftJis},
      {"lzhuffman1", "a rather longer key text", CharCode_ShiftJis},
      {"unkeyed", nullptr, CharCode_ShiftJis},
      {"tableuncoded", "secret", CharCode_ShiftJis},
      {"utf16", "secret", CharCode_Utf16LE},
  };
  return trees;
}

constexpr const char kGameKey[] = "game key text";

// An ASCII path in an archive's code page, terminated.
inline Bytes EncodePath(const std::string& path, CharCodeFormat codePage) {
  Bytes out;
  for (char c : path) {
    out.push_back(static_cast<uint8_t>(c));
    if (codePage == CharCode_Utf16LE) out.push_back(0);
  }
  out.insert(out.end(), codePage == CharCode_Utf16LE ? 2 : 1, 0);
  return out;
}

}  // namespace archive_test
