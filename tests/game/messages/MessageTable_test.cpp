/*
 * Checks the two message row tables directly, for unique keys and matching printf conversions, and
 * then the lookups that serve their texts. GetMessageText gives UTF-8 and GetMessageTextW gives
 * wide text, and both follow the global UiLanguage, where 1 selects the English column and 0
 * returns the key's own text. Narrow results live in a ring of 30 slots, so several tests count
 * lookups exactly to show when a pointer is overwritten. The fixture sets the language back to 1,
 * and tests that never set it rely on that.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "messages/MessageRows.h"
#include "messages/MessageTable.h"

namespace {

std::vector<Game_MessageRow> AllRows() {
  std::vector<Game_MessageRow> rows(StartupMessageRows, StartupMessageRows + StartupMessageRowCount);
  rows.insert(rows.end(), DataMessageRows, DataMessageRows + DataMessageRowCount);
  return rows;
}

std::string ToUtf8(const std::wstring& text) {
  // The length of -1 makes the call count the terminator too, so an empty text gives 1 and
  // L"Error" gives 6. The resize below drops that extra byte again.
  int size = WideCharToMultiByte(65001, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string out(size, '\0');
  WideCharToMultiByte(65001, 0, text.c_str(), -1, out.data(), size, nullptr, nullptr);
  out.resize(size - 1);
  return out;
}

// The printf conversions of a text, each written out whole ("%5d", "%I64d").
std::vector<std::wstring> FormatConversions(const std::wstring& text) {
  std::vector<std::wstring> out;
  auto isDigit = [](wchar_t c) { return (c >= L'0' && c <= L'9') || c == L'*'; };
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != L'%') continue;
    std::size_t start = i++;
    // The index already stands on the second percent sign, so the loop's own step passes it and
    // "100%%" yields no conversion.
    if (i < text.size() && text[i] == L'%') continue;
    while (i < text.size() && std::wstring(L"-+ #0").find(text[i]) != std::wstring::npos) ++i;
    while (i < text.size() && isDigit(text[i])) ++i;
    if (i < text.size() && text[i] == L'.') {
      ++i;
      while (i < text.size() && isDigit(text[i])) ++i;
    }
    // The first match ends the search, so longer prefixes must come before their own beginnings.
    // With "I" ahead of "I64", "%I64d" would be cut to "%I6".
    for (const wchar_t* size : {L"I64", L"I32", L"hh", L"ll", L"h", L"l", L"L", L"I"}) {
      if (text.compare(i, std::wcslen(size), size) == 0) {
        i += std::wcslen(size);
        break;
      }
    }
    if (i < text.size()) ++i;
    out.push_back(text.substr(start, i - start));
    // The index is just past the conversion and the loop adds one more. Without this step back,
    // the second conversion of "%d%s" would be missed.
    --i;
  }
  return out;
}

// Restores the start-up language whatever a test leaves behind.
class MessageTable : public ::testing::Test {
 protected:
  void TearDown() override { UiLanguage = 1; }
};

}  // namespace

TEST(MessageRows, CountsAndUniqueKeys) {
  EXPECT_EQ(StartupMessageRowCount, 159u);
  EXPECT_EQ(DataMessageRowCount, 216u);
  std::set<std::wstring> keys;
  // Both tables go into one set, so a key that stands once in each is caught as well as a repeat
  // within one.
  for (const Game_MessageRow& row : AllRows()) EXPECT_TRUE(keys.insert(row.key).second) << ToUtf8(row.key);
}

TEST(MessageRows, ConversionParser) {
  EXPECT_EQ(FormatConversions(L"%5d %I64d.%I64dms %.2i %-08.3lf 100%% %s"),
            (std::vector<std::wstring>{L"%5d", L"%I64d", L"%I64d", L"%.2i", L"%-08.3lf", L"%s"}));
  // The full-width percent sign is a different character from '%', so only "%d" counts here.
  EXPECT_TRUE(FormatConversions(L"拡大率 横%d％").size() == 1);
}

TEST(MessageRows, EnglishKeepsTheKeysConversions) {
  // English texts that leave out trailing arguments.
  const std::set<std::wstring> shortened = {L"■ファイル %s (分割 %d,%d)が見つかりません\n"};
  for (const Game_MessageRow& row : AllRows()) {
    std::vector<std::wstring> key = FormatConversions(row.key);
    std::vector<std::wstring> english = FormatConversions(row.english);
    for (const std::wstring& conversion : key) {
      // A stray percent sign shows up here: "50% up" would parse as "% u", whose last letter is
      // not in the list.
      EXPECT_NE(std::wstring(L"dioscI").find(conversion.back()), std::wstring::npos) << ToUtf8(row.key);
    }
    if (shortened.count(row.key)) {
      ASSERT_LE(english.size(), key.size());
      // Only trailing conversions may be left out. The kept ones must still match from the front,
      // because printf takes its arguments by position.
      key.resize(english.size());
    }
    EXPECT_EQ(english, key) << ToUtf8(row.key) << " / " << ToUtf8(row.english);
  }
}

TEST_F(MessageTable, EveryKeyFoundInBothLanguages) {
  const std::vector<Game_MessageRow> rows = AllRows();
  for (int language : {1, 0}) {
    UiLanguage = language;
    for (const Game_MessageRow& row : rows) {
      const wchar_t* expected = language == 0 ? row.key : row.english;
      EXPECT_STREQ(GetMessageTextW(row.key), expected) << ToUtf8(row.key);
      EXPECT_EQ(GetMessageText(row.key), ToUtf8(expected)) << ToUtf8(row.key);
    }
  }
}

TEST_F(MessageTable, StatedEnglishTexts) {
  struct Case {
    const wchar_t* key;
    const wchar_t* english;
  };
  // The texts are written out here because the test above compares the lookup with the rows
  // themselves and would not notice a changed row.
  const Case cases[] = {
      {L"←", L"←"},
      {L"左Shift", L"Left Shift"},
      {L"Meiryo", L"MS Gothic"},
      {L"□ ", L"|"},
      {L"■ ", L"/"},
      {L"なし", L"No"},
      {L"×NoData", L"X NoData"},
      {L"Delay Reset", L"Reset Delay"},
      {L"ボタン15", L"Button 15"},
      {L"行 %d 】", L"Live %d] "},
      {L"【注意】テストプレイ時はShiftを押しながらF11で全画面化になります（【非テストプレイ時】ならF11だけで全画面化です！）",
       L"- Map File"},
      {L"公式サイトのURLには接続できません", L"公式サイトのURLには接続できません"},
      {L"エラー：\\v[の「]」が見つかりません", L"ERROR: Cannot find \\v[ of ]"},
      {L"データベースファイル\n%sが\n破損しているか、バージョンが古い可能性があります。",
       L"Database file \n%s is corrupted ot an older version."},
      {L"ｼｽﾃﾑDBﾀｲﾌﾟ%d-%d のファイル名を読み込もうとしましたが空欄です。ファイル名を設定してください。",
       L"Attempted to load empty file name for System DB Type ﾟ%d-%d. Check file name."},
      {L"コモンイベントファイル \"%s\"が破損しています。", L"Common event file \"%s\" is corrupted."},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(GetMessageTextW(c.key), c.english) << ToUtf8(c.key);
    EXPECT_EQ(GetMessageText(c.key), ToUtf8(c.english)) << ToUtf8(c.key);
  }
  EXPECT_STREQ(GetMessageText(L"エラー"), "Error");
}

TEST_F(MessageTable, MissingKeysGiveErrorString) {
  // One of these is a known key with a space added, so a match needs the whole text. A miss gives
  // a fixed text, not null.
  for (const wchar_t* key : {L"", L"no such text", L"エラー ", L"画面モード調整\n",
                             L"以下のゲームデータのフォルダが見つかりませんでした、起動を中止します。\n\n %s"}) {
    EXPECT_STREQ(GetMessageText(key), "<ERROR STRING>");
    EXPECT_STREQ(GetMessageTextW(key), L"<ERROR STRING>");
  }
}

TEST_F(MessageTable, OtherLanguageValuesFindNothing) {
  for (int language : {2, -1}) {
    UiLanguage = language;
    for (const Game_MessageRow& row : AllRows()) {
      EXPECT_STREQ(GetMessageText(row.key), "<ERROR STRING>");
      EXPECT_STREQ(GetMessageTextW(row.key), L"<ERROR STRING>");
    }
  }
  // Going back to a known language must bring the texts back after all those misses.
  UiLanguage = 1;
  EXPECT_STREQ(GetMessageTextW(L"エラー"), L"Error");
}

TEST_F(MessageTable, LanguageChangeRefillsBothTables) {
  // Each language is asked for through both functions, so a refill that served only the first
  // caller would show in the second.
  EXPECT_STREQ(GetMessageText(L"エラー"), "Error");
  const char* kept = GetMessageText(L"初期化失敗");
  EXPECT_STREQ(GetMessageTextW(L"エラー"), L"Error");
  UiLanguage = 0;
  EXPECT_STREQ(GetMessageText(L"エラー"), "エラー");
  EXPECT_STREQ(GetMessageTextW(L"エラー"), L"エラー");
  // Ring texts are copies and outlive the change.
  EXPECT_STREQ(kept, "Initialization Failed");
  UiLanguage = 1;
  EXPECT_STREQ(GetMessageText(L"エラー"), "Error");
  EXPECT_STREQ(GetMessageTextW(L"エラー"), L"Error");
}

TEST_F(MessageTable, RingHoldsThirtyResults) {
  UiLanguage = 0;
  const std::vector<Game_MessageRow> rows = AllRows();
  std::vector<const char*> results;
  // Earlier tests may have left the ring at any index. Thirty found texts in a row go once round
  // it from wherever it stands, so the next one lands on the first slot again.
  for (int i = 0; i < 30; ++i) results.push_back(GetMessageText(rows[i].key));
  for (int i = 0; i < 30; ++i) EXPECT_EQ(results[i], ToUtf8(rows[i].key)) << i;
  // The 31st found text takes the first one's slot.
  const char* next = GetMessageText(L"エラー");
  EXPECT_EQ(next, results[0]);
  EXPECT_STREQ(results[0], "エラー");
}

TEST_F(MessageTable, MissingKeyLeavesRingIndex) {
  const char* first = GetMessageText(L"エラー");
  EXPECT_STREQ(GetMessageText(L"missing"), "<ERROR STRING>");
  // The first lookup and these 29 fill the ring exactly. Had the miss between them taken a slot,
  // the last of these would have overwritten the first text.
  for (int i = 0; i < 29; ++i) GetMessageText(L"初期化失敗");
  EXPECT_STREQ(first, "Error");
  EXPECT_EQ(GetMessageText(L"初期化失敗"), first);
}

TEST_F(MessageTable, ConcurrentLookupsWhileLanguageFlips) {
  const std::string english = "Error";
  const std::string japanese = "エラー";
  std::atomic<int> lookups{0};
  std::atomic<int> bad{0};
  std::atomic<int> checked{0};
  std::atomic<int> running{2};
  auto hammer = [&] {
    for (int i = 0; i < 5000; ++i) {
      // Counting before the lookup means the total never lags behind the slots in use. The limit
      // of 29 leaves room for a lookup of the other thread that was counted before this one but
      // made after it.
      int before = lookups.fetch_add(1);
      std::string text = GetMessageText(L"エラー");
      // A result is only promised until 30 later lookups, from any thread.
      if (lookups.load() - before >= 29) continue;
      checked.fetch_add(1);
      // The language flips at any moment, so either text is right. Anything else would be a torn
      // or overwritten one.
      if (text != english && text != japanese) bad.fetch_add(1);
    }
    running.fetch_sub(1);
  };
  std::thread a(hammer);
  std::thread b(hammer);
  for (int i = 0; running.load() > 0; ++i) {
    UiLanguage = i % 2;
    std::this_thread::yield();
  }
  a.join();
  b.join();
  EXPECT_EQ(bad.load(), 0);
  // If every result had been skipped as too old, the check for bad texts would pass without having
  // tested anything.
  EXPECT_GT(checked.load(), 0);
}

TEST(UiLanguageChoice, FollowsSystemLanguageName) {
  char name[128] = {};
  // The expected value comes from the machine's own locale, so the test holds on any system. If
  // the call fails, the name stays empty and counts as not Japanese.
  GetLocaleInfoA(LOCALE_SYSTEM_DEFAULT, LOCALE_SENGLANGUAGE, name, sizeof(name));
  EXPECT_EQ(ChooseUiLanguageFromSystem(), std::strcmp(name, "Japanese") == 0 ? 0 : 1);
}
