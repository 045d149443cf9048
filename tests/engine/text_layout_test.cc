// Line breaking, measured with the fake font service: at size 10 every character is 5 units.
#include "engine/text_layout.h"

#include <gtest/gtest.h>

#include "testing/fake_font_service.h"

namespace tolmreports::engine {
namespace {

struct Case {
  const char* text;
  double width;
  Wrapping wrapping;
  const char* lines;  // the lines joined with '|', each followed by its width in brackets
};

std::string Lines(const char* text, double width, Wrapping wrapping) {
  test::FakeFontService fonts{test::Advances::kUniform};
  const platform::FontId font = fonts.Resolve("Arial", platform::FontStyle::kRegular);
  std::vector<TextLine> lines;
  BreakLines(fonts, font, 10, text, width, wrapping, lines);
  std::string out;
  const std::string_view all = text;
  for (const TextLine& line : lines) {
    if (!out.empty()) out += '|';
    out += std::string(all.substr(line.begin, line.end - line.begin)) + "(" + std::to_string(static_cast<int>(line.width)) + ")";
  }
  return out;
}

TEST(TextLayout, BreaksLinesAsTheWrappingSays) {
  const Case kCases[] = {
      {"", 100, Wrapping::kWords, "(0)"},
      {"alpha beta gamma", 50, Wrapping::kWords, "alpha beta(50)|gamma(25)"},
      {"alpha beta gamma", 10, Wrapping::kNone, "alpha beta gamma(80)"},
      // Blanks at a wrap hang past the edge; blanks ending a paragraph count while they fit.
      {"ab   cd", 20, Wrapping::kWords, "ab(10)|cd(10)"},
      {"ab  ", 100, Wrapping::kWords, "ab  (20)"},
      {"ab  ", 15, Wrapping::kWords, "ab  (15)"},
      // Blanks alone before a word that does not fit stay on a line of their own.
      {"      Obs. x", 20, Wrapping::kWords, "(0)|Obs.(20)|x(5)"},
      // Line breaks end lines whatever the wrapping.
      {"a\r\nb\nc\rd", 100, Wrapping::kNone, "a(5)|b(5)|c(5)|d(5)"},
      {"a\n", 100, Wrapping::kWords, "a(5)|(0)"},
      // A word longer than a line overflows, or is broken with WordBreak.
      {"abcdefghij", 20, Wrapping::kWords, "abcdefghij(50)"},
      {"abcdefghij", 20, Wrapping::kWordsAndLongWords, "abcd(20)|efgh(20)|ij(10)"},
      {"ab abcdefghij cd", 20, Wrapping::kWordsAndLongWords, "ab(10)|abcd(20)|efgh(20)|ij(10)|cd(10)"},
      {"abc", 2, Wrapping::kWordsAndLongWords, "a(5)|b(5)|c(5)"},
      {"ab abcdefgh", 20, Wrapping::kWordsAndLongWords, "ab(10)|abcd(20)|efgh(20)"},
      // Characters, not bytes, are measured.
      {"\xC3\xA7\xC3\xA3o \xC3\xA7\xC3\xA3o", 15, Wrapping::kWords, "\xC3\xA7\xC3\xA3o(15)|\xC3\xA7\xC3\xA3o(15)"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Lines(c.text, c.width, c.wrapping), c.lines);
  }
}

}  // namespace
}  // namespace tolmreports::engine
