// Which faces are emboldened: a face's own tables say whether it is bold, and the font service
// of either system draws a bold face as it is and emboldens only a regular face that stands in
// for a bold one.
#include "platform/font_tables.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tolmreports::platform {
namespace {

// An OS/2 table of 96 bytes (version 4) with the weight class and selection flags given, and
// a head table of 54 bytes with the style given.
std::vector<std::uint8_t> Os2(int weight_class, int selection) {
  std::vector<std::uint8_t> table(96, 0);
  table[1] = 4;
  table[4] = static_cast<std::uint8_t>(weight_class >> 8);
  table[5] = static_cast<std::uint8_t>(weight_class);
  table[62] = static_cast<std::uint8_t>(selection >> 8);
  table[63] = static_cast<std::uint8_t>(selection);
  return table;
}
std::vector<std::uint8_t> Head(int mac_style) {
  std::vector<std::uint8_t> table(54, 0);
  table[44] = static_cast<std::uint8_t>(mac_style >> 8);
  table[45] = static_cast<std::uint8_t>(mac_style);
  return table;
}

std::vector<std::uint8_t> Cut(std::vector<std::uint8_t> table, std::size_t size) {
  table.resize(size);
  return table;
}

TEST(FontTables, AFaceIsBoldByItsWeightClassOrItsBoldBits) {
  constexpr int kRegularBit = 1 << 6, kBoldBit = 1 << 5, kItalicBit = 1 << 0;
  struct Case {
    const char* what;
    std::vector<std::uint8_t> os2, head;
    bool bold;
  };
  const Case kCases[] = {
      {"regular", Os2(400, kRegularBit), Head(0), false},
      {"bold (Tahoma Bold, Liberation Sans Bold)", Os2(700, kBoldBit), Head(1), true},
      {"semibold by weight alone", Os2(600, 0), Head(0), true},
      {"medium", Os2(500, 0), Head(0), false},
      {"weight 400 but the selection's bold bit", Os2(400, kBoldBit), Head(0), true},
      {"weight 400 but the head's bold bit", Os2(400, 0), Head(1), true},
      {"italic is not bold", Os2(400, kItalicBit), Head(2), false},
      {"no OS/2 table, bold head", {}, Head(1), true},
      {"no OS/2 table, regular head", {}, Head(0), false},
      {"an OS/2 table cut before the selection", Cut(Os2(400, kBoldBit), 20), Head(0), false},
      {"no tables", {}, {}, false},
  };
  for (const Case& c : kCases) EXPECT_EQ(TablesSayBold(c.os2, c.head), c.bold) << c.what;
}

TEST(FontTables, TheLayoutsBoldFacesAreDrawnAsTheyAreAndAStandInIsEmboldened) {
  // The same on Linux (fontconfig with Wine's fonts added) and on Windows (the font mapper;
  // under Wine with its Tahoma and Arial served by Liberation Sans).
  std::unique_ptr<FontService> fonts = NewFontService();
  struct Case {
    const char* face;
    FontStyle style;
    bool synthetic_bold;
  };
  const Case kCases[] = {
      {"Tahoma", FontStyle::kBold, false},    // Wine's tahomabd.ttf: weight 700
      {"Tahoma", FontStyle::kRegular, false},
      {"Arial", FontStyle::kBold, false},     // Liberation Sans Bold
      {"Symbol", FontStyle::kBold, true},     // Wine's Symbol has no bold face
  };
  for (const Case& c : kCases) {
    const FontFace& face = fonts->Face(fonts->Resolve(c.face, c.style));
    EXPECT_EQ(face.synthetic_bold, c.synthetic_bold) << c.face << " " << static_cast<int>(c.style) << ": "
                                                     << face.postscript_name;
  }
}

}  // namespace
}  // namespace tolmreports::platform
