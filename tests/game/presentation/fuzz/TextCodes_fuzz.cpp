// libFuzzer driver of the message text codes: the first byte chooses the
// parser's modes, the rest is a source text. It is parsed into the internal
// form (value codes, display codes, the message frame and the "@n" line),
// the result is turned back into source codes, and the text is also
// upgraded as a text stored by an old version.
#include <cstdint>
#include <string>

#include "data/DataErrors.h"
#include "base/TextCodeUpgrade.h"
#include "presentation/StoredTextCodes.h"
#include "presentation/TextCodes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  // The native error sink keeps every report: one input's only.
  DataErrorTexts.clear();
  const uint8_t modes = data[0];
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::string prefix = "\\c[2]", suffix = "\\E";
  const bool messageMode = modes & 2;
  const std::string parsed = ParseTextCodes(text, modes >> 4, 3, 1, modes & 1, messageMode,
                                            messageMode ? &prefix : nullptr, messageMode ? &suffix : nullptr, modes & 4);
  RestoreTextCodes(parsed);
  RestoreTextCodes(UpgradeStoredTextCodes(text));
  return 0;
}
