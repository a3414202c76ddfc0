/*
 * Checks the log byte for byte through the text that ReadLog returns. The tests share one log and
 * depend on their order: the first matches everything from the byte order mark on, so nothing may
 * be logged before it, and the last restarts the log to get a file holding just its own line.
 */
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "Support/TestSupport.h"
#include "Core/BaseFunc.h"
#include "Core/Log.h"

using namespace test_support;

namespace {

TEST(Log, WritesItsLineFormat) {
  BaseFunc_SetCharCodeFormat(65001);
  Log_AddText("first\n");
  Log_Indent();
  Log_AddText("open ");
  Log_AddText("continued\n");
  Log_AddText("lf\nonly\n");
  Log_AddText("crlf\r\nkept\n");
  Log_Unindent();
  Log_Unindent();  // never below 0
  Log_FormatUTF16(L"%d-%s", 5, L"\u3042");
  Log_AddErrorUTF16(3, L"error\n");

  // The number and tabs come once per entry, so "continued" gets neither. Bare LFs become CRLF,
  // but text already holding a CRLF stays unchanged.
  const std::string expected =
      "\xEF\xBB\xBF"
      "\\d+:first\r\n"
      "\\d+:\topen continued\r\n"
      "\\d+:\tlf\r\nonly\r\n"
      "\\d+:\tcrlf\r\nkept\n"
      "\\d+:5-\xE3\x81\x82\r\n"
      "\\d+:error\r\n";
  std::string log = ReadLog();
  EXPECT_TRUE(std::regex_match(log, std::regex(expected))) << log;
  EXPECT_EQ(Log_AddAndFail("fail\n"), -1);
  EXPECT_EQ(Log_AddErrorUTF16(1, L"e\n"), -1);
}

TEST(Log, NothingIsWrittenWhileOutputIsOff) {
  std::string before = ReadLog();
  Log_SetOutputFlag(0);
  EXPECT_EQ(Log_AddText("hidden\n"), 0);
  EXPECT_EQ(Log_AddErrorUTF16(1, L"hidden\n"), -1);
  Log_SetOutputFlag(1);
  EXPECT_EQ(ReadLog(), before);
}

TEST(Log, RestartRecreatesTheFile) {
  Log_Terminate();
  Log_AddText("again\n");
  EXPECT_TRUE(std::regex_match(ReadLog(), std::regex("\xEF\xBB\xBF\\d+:again\r\n")));
}

}  // namespace
