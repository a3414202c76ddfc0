/*
 * Routes error texts from the data code to two replaceable sinks and builds those texts. Until
 * other sinks are set, both kinds of message end up in one list, in the order they came.
 */
#include "data/DataErrors.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <initializer_list>

#include "messages/MessageTable.h"

namespace {

void KeepMessageBoxText(const std::string& text, const std::string& caption) { DataErrorTexts.push_back(text); }
void KeepErrorText(const std::string& text, const std::string& detail) {
  DataErrorTexts.push_back(JoinErrorTexts(text, detail, ""));
}

}  // namespace

std::vector<std::string> DataErrorTexts;
std::string LastErrorText;
Game_MessageBoxSink ShowDataMessageBox = KeepMessageBoxText;
Game_ErrorWindowSink ShowDataErrorSink = KeepErrorText;

void ShowDataError(const std::string& text, const std::string& detail) { ShowDataErrorSink(text, detail); }

std::string PathInMessage(std::string path) {
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

// The arguments are C varargs, so strings have to be passed as c_str() and must agree with the
// conversions in the text found for the key.
std::string FormatMessageText(const wchar_t* key, ...) {
  std::string format = GetMessageText(key);
  va_list arguments;
  va_start(arguments, key);
  va_list copy;
  // Measuring uses up an argument list, so it runs on a copy and the original serves the second
  // pass.
  va_copy(copy, arguments);
  int length = std::vsnprintf(nullptr, 0, format.c_str(), copy);
  va_end(copy);
  std::string text;
  if (length > 0) {
    // One byte more for the terminator, cut off again below: a 5-byte text is written into 6. An
    // empty result or a formatting error leaves the text empty.
    text.resize(static_cast<size_t>(length) + 1);
    std::vsnprintf(text.data(), text.size(), format.c_str(), arguments);
    text.resize(static_cast<size_t>(length));
  }
  va_end(arguments);
  return text;
}

std::string JoinErrorTexts(const std::string& first, const std::string& second, const std::string& third) {
  // The first text is taken even when empty: "a", "", "c" gives "a\nc", while "", "b", "" gives
  // "\nb".
  std::string text = first;
  for (const std::string* part : {&second, &third})
    if (!part->empty()) text += "\n" + *part;
  return text;
}
