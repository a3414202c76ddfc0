/*
 * Reads a text file into lines split into words, each keeping its file name and number so that
 * later errors can point to the source. Callers then fetch words by position, as text or as a
 * whole number, or look up key=value words. Bad input surfaces as std::runtime_error.
 */
#include "SourceText.h"

#include <fstream>

int SourceLine::Int(size_t word) const {
  const std::string& text = Word(word);
  size_t used = 0;
  int value = 0;
  try {
    value = std::stoi(text, &used);
  } catch (const std::exception&) {
    used = 0;
  }
  // The whole word must be consumed: "12x" stops after 2 of 3 characters and fails, as do
  // out-of-range values.
  if (used != text.size() || text.empty()) Fail("not a number: " + text);
  return value;
}

const std::string& SourceLine::Word(size_t word) const {
  if (word >= words.size()) Fail("missing value");
  return words[word];
}

std::vector<SourceLine> ReadSourceLines(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::vector<SourceLine> lines;
  int number = 0;
  for (std::string text; std::getline(in, text);) {
    ++number;
    if (!text.empty() && text.back() == '\r') text.pop_back();
    SourceLine line{path, number, 0, text, {}};
    while (line.indent < static_cast<int>(text.size()) && text[line.indent] == ' ') ++line.indent;
    // '#' starts a comment only as the first non-blank; later in a line it is ordinary text.
    if (line.indent == static_cast<int>(text.size()) || text[line.indent] == '#') continue;
    for (size_t at = line.indent; at < text.size();) {
      if (text[at] == ' ') {
        ++at;
      } else if (text[at] == '"') {
        std::string word;
        for (++at; at < text.size() && text[at] != '"'; ++at) {
          // \" and \\ stand for themselves, \n for a line break; other codes stay.
          if (text[at] == '\\' && at + 1 < text.size() && text[at + 1] == 'n') {
            word += '\n', ++at;
            continue;
          }
          if (text[at] == '\\' && at + 1 < text.size() && (text[at + 1] == '"' || text[at + 1] == '\\')) ++at;
          word += text[at];
        }
        if (at >= text.size()) line.Fail("unterminated text");
        ++at;
        // Pushed even when empty, so "" still counts as a word.
        line.words.push_back(word);
      } else {
        size_t end = text.find(' ', at);
        if (end == std::string::npos) end = text.size();
        // key="text with blanks" stays one word.
        size_t quote = text.find('"', at);
        // With no quote left, npos is never below end. Backslashes get no special treatment in
        // this form.
        if (quote < end) {
          size_t close = text.find('"', quote + 1);
          if (close == std::string::npos) line.Fail("unterminated text");
          line.words.push_back(text.substr(at, quote - at) + text.substr(quote + 1, close - quote - 1));
          at = close + 1;
          continue;
        }
        line.words.push_back(text.substr(at, end - at));
        at = end;
      }
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

std::string Option(const SourceLine& line, const std::string& key, const std::string& fallback) {
  // The first match wins. Including '=' in the comparison keeps key "w" from matching "width=5",
  // and "w=" yields an empty value, not the fallback.
  for (const std::string& word : line.words)
    if (word.compare(0, key.size() + 1, key + "=") == 0) return word.substr(key.size() + 1);
  return fallback;
}
