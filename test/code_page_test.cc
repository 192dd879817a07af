// Text in a Windows code page as a program that reads it narrow takes it:
// every character that the code page holds exactly stays, every other one,
// best-fit characters included, becomes '?'.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "util/code_page.h"

namespace korvat::test {
namespace {

std::string Hex(const std::wstring& text) {
  std::string hex;
  char unit[8];
  for (const wchar_t c : text) {
    snprintf(unit, sizeof(unit), "%04X ", static_cast<unsigned>(c));
    hex += unit;
  }
  return hex;
}

TEST(CodePage, TurnsWhatItCannotHoldExactlyIntoQuestionMarks) {
  const struct {
    UINT code_page;
    std::wstring text;
    std::wstring read;
    bool held;
  } kCases[] = {
      // Best fits: '"' and '\' in Western European, which would end a
      // quoted argument or escape a quote.
      {1252, L"a\uFF02b", L"a?b", false},
      {1252, L"a\uFF3Cb", L"a?b", false},
      {1252, L"\u00A5", L"\u00A5", true},
      // The yen sign's best fit in Japanese is '\'; the fullwidth marks
      // are that code page's own characters.
      {932, L"\u00A5", L"?", false},
      {932, L"\uFF02\uFF3C", L"\uFF02\uFF3C", true},
      // No counterpart at all.
      {1252, L"C:\\\u5F20\u4F1F\\a.jar", L"C:\\??\\a.jar", false},
      {932, L"\u4E2D", L"\u4E2D", true},
      {1252, L"caf\u00E9 #$%'", L"caf\u00E9 #$%'", true},
      {932, L"plain C:\\x \"y\"", L"plain C:\\x \"y\"", true},
      {1252, L"", L"", true},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(Hex(tessel_util::ThroughCodePage(c.text, c.code_page)), Hex(c.read))
        << c.code_page << " " << Hex(c.text);
    EXPECT_EQ(tessel_util::HeldInCodePage(c.text, c.code_page), c.held)
        << c.code_page << " " << Hex(c.text);
  }
}

TEST(CodePage, WritesTheCodePagesOwnBytes) {
  std::string bytes;
  EXPECT_TRUE(tessel_util::ToCodePage(L"\u00E9\u00A5", 1252, &bytes));
  EXPECT_EQ(bytes, "\xE9\xA5");
  // The fullwidth reverse solidus is 0x81 0x5F in code page 932; the
  // katakana SO ends in 0x5C, a backslash's byte.
  EXPECT_TRUE(tessel_util::ToCodePage(L"\uFF3C\u30BD", 932, &bytes));
  EXPECT_EQ(bytes, "\x81\x5F\x83\x5C");
  // UTF-8 holds everything.
  EXPECT_TRUE(tessel_util::ToCodePage(L"\u5F20", CP_UTF8, &bytes));
  EXPECT_EQ(bytes, "\xE5\xBC\xA0");
}

}  // namespace
}  // namespace korvat::test
