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
  EXPECT_EQ(Utf8ToCp1252("\u4E2D"), "?");
}

TEST(Text, ComparesNamesWithoutRegardToCase) {
  EXPECT_TRUE(EqualsIgnoreCase("Data", "DATA"));
  EXPECT_TRUE(EqualsIgnoreCase("C\u00F3digo", "C\u00D3DIGO"));
  EXPECT_FALSE(EqualsIgnoreCase("md", "mdx"));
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

}  // namespace
}  // namespace tolmreports::text
