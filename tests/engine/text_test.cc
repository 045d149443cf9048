/*
 * Checks the text helpers by value: conversion between Windows-1252 and UTF-8, name comparison and
 * folding, the identifier rule, and the quoting of texts for messages. Each test calls free
 * functions on literals, so the tests share no state and can run in any order. Expected texts are
 * spelled out as bytes or code points, which keeps them independent of the helpers under test.
 */
#include "engine/text.h"

#include <gtest/gtest.h>

namespace tolmreports::text {
namespace {

TEST(Text, Cp1252RoundTripsItsPrintableCharacters) {
  // ç, ã, curly quotes and the euro sign: bytes that differ between Windows-1252 and Latin-1.
  const std::string bytes = "\xE7\xE3\x93x\x94\x80";
  const std::string utf8 = Cp1252ToUtf8(bytes);
  EXPECT_EQ(utf8, "\u00E7\u00E3\u201Cx\u201D\u20AC");
  EXPECT_EQ(Utf8ToCp1252(utf8), bytes);
  // U+4E2D has no place in Windows-1252, so the conversion puts a question mark there instead of
  // failing.
  EXPECT_EQ(Utf8ToCp1252("\u4E2D"), "?");
}

TEST(Text, ComparesNamesWithoutRegardToCase) {
  EXPECT_TRUE(EqualsIgnoreCase("Data", "DATA"));
  EXPECT_TRUE(EqualsIgnoreCase("C\u00F3digo", "C\u00D3DIGO"));
  EXPECT_FALSE(EqualsIgnoreCase("md", "mdx"));
  // These two characters differ only in bit 0x20, just as A and a do, so a fold that flipped that
  // bit without checking for a letter would call them equal.
  EXPECT_FALSE(EqualsIgnoreCase("@", "`"));
  EXPECT_EQ(FoldCase("C\u00D3DIGO"), "c\u00F3digo");
}

TEST(Text, AcceptsIdentifiersWithUnicodeLetters) {
  struct Case { const char* name; bool valid; };
  const Case kCases[] = {{"DataSetConsulta", true}, {"_x1", true},  {"Situa\u00E7\u00E3o", true},
                         {"1abc", false},           {"", false},    {"a b", false},
                         {"a-b", false},            {"cds1", true}, {"\xFF", false}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IsValidIdentifier(c.name), c.valid);
  }
}

TEST(Text, QuotesTextsForMessagesVisiblyAndBriefly) {
  struct Case { std::string text; std::string expected; };
  const std::string long_text = std::string(150, 'a') + std::string(150, 'b');
  const Case kCases[] = {
      {"Conta", "'Conta'"},
      {std::string("a\0b", 3), "'a\\0b'"},  // the NUL shows, and so does what follows it
      {"linha\r\n\x1F\x7F", "'linha\\r\\n\\x1F\\x7F'"},
      {"\xFF\xC3", "'\\xFF\\xC3'"},  // bytes that are not UTF-8
      {"S\u00E3o", "'S\u00E3o'"},
      {long_text, "'" + std::string(150, 'a') + "..." + std::string(50, 'b') + "' (300 characters)"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(Quote(c.text), c.expected);
  }
}

TEST(Text, QuotesALongTextAroundItsFault) {
  const std::string text = std::string(1000, 'x') + "!" + std::string(1000, 'y');
  // The 30 characters start 10 before position 1000: 10 x, the mark itself and 19 y.
  const std::string quoted = QuoteAround(text, 1000, "[", "]", 30);
  EXPECT_EQ(quoted, "[..." + std::string(10, 'x') + "!" + std::string(19, 'y') + "...] (2001 characters)");
  // Near an end the quote keeps its full width.
  EXPECT_EQ(QuoteAround(text, 0, "[", "]", 30), "[" + std::string(30, 'x') + "...] (2001 characters)");
  // Position 2001 equals the length, one past the last character, and is accepted.
  EXPECT_EQ(QuoteAround(text, 2001, "[", "]", 30), "[..." + std::string(30, 'y') + "] (2001 characters)");
  EXPECT_EQ(QuoteAround("short", 2, "[", "]", 30), "[short]");
}

}  // namespace
}  // namespace tolmreports::text
