#pragma once

#include <stdexcept>
#include <string>
#include <vector>

// One line of a source file, split into words: runs of non-blanks, or texts
// in double quotes (with \" and \\ inside).
struct SourceLine {
  std::string file;
  int number = 0;
  int indent = 0;  // leading spaces
  std::string text;
  std::vector<std::string> words;

  [[noreturn]] void Fail(const std::string& what) const {
    throw std::runtime_error(file + ":" + std::to_string(number) + ": " + what);
  }
  int Int(size_t word) const;
  const std::string& Word(size_t word) const;
};

// The file's lines without blank lines and "#" comments.
std::vector<SourceLine> ReadSourceLines(const std::string& path);
// "key=value" words: the value of key, or fallback.
std::string Option(const SourceLine& line, const std::string& key, const std::string& fallback);
