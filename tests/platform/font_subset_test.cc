// The library's own TrueType subsetter, on the layouts' fonts as this system serves them
// (Wine's Tahoma, Liberation Sans for Arial): the glyphs shown and their composites' parts
// keep their outlines under their own ids, every other glyph is empty, hinting is gone, and
// a damaged file is an error that says so.
#include "platform/font_subset.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tolmreports::platform {
namespace {

std::uint32_t U16(const std::string& s, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(s.at(at)) << 8 | static_cast<unsigned char>(s.at(at + 1)));
}
std::uint32_t U32(const std::string& s, std::size_t at) { return U16(s, at) << 16 | U16(s, at + 2); }

// A TrueType file's tables by tag, and its glyphs' outlines through loca.
struct Parsed {
  std::map<std::string, std::string> tables;
  std::vector<std::string> glyphs;
};
Parsed Parse(const std::string& font) {
  Parsed parsed;
  for (std::size_t i = 0, n = U16(font, 4); i < n; ++i) {
    const std::size_t record = 12 + 16 * i;
    parsed.tables[font.substr(record, 4)] = font.substr(U32(font, record + 8), U32(font, record + 12));
  }
  const std::string& loca = parsed.tables.at("loca");
  const bool long_loca = U16(parsed.tables.at("head"), 50) != 0;
  const std::size_t count = U16(parsed.tables.at("maxp"), 4);
  for (std::size_t g = 0; g < count; ++g) {
    const std::size_t begin = long_loca ? U32(loca, g * 4) : U16(loca, g * 2) * 2;
    const std::size_t end = long_loca ? U32(loca, g * 4 + 4) : U16(loca, g * 2 + 2) * 2;
    parsed.glyphs.push_back(parsed.tables.at("glyf").substr(begin, end - begin));
  }
  return parsed;
}

// A glyph's advance and left side bearing from hhea and hmtx.
std::pair<std::uint32_t, std::uint32_t> Metrics(const Parsed& font, std::size_t glyph) {
  const std::size_t long_metrics = U16(font.tables.at("hhea"), 34);
  const std::string& hmtx = font.tables.at("hmtx");
  if (glyph < long_metrics) return {U16(hmtx, glyph * 4), U16(hmtx, glyph * 4 + 2)};
  return {U16(hmtx, (long_metrics - 1) * 4), U16(hmtx, long_metrics * 4 + (glyph - long_metrics) * 2)};
}

// The glyph ids a composite glyph is made of.
std::vector<std::uint32_t> Components(const std::string& glyph) {
  std::vector<std::uint32_t> ids;
  for (std::size_t at = 10;;) {
    const std::uint32_t flags = U16(glyph, at);
    ids.push_back(U16(glyph, at + 2));
    at += 4 + ((flags & 1) ? 4 : 2) + ((flags & 8) ? 2 : (flags & 0x40) ? 4 : (flags & 0x80) ? 8 : 0);
    if (!(flags & 0x20)) return ids;
  }
}

class FontSubsetTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { fonts_ = NewFontService().release(); }
  static void TearDownTestSuite() {
    delete fonts_;
    fonts_ = nullptr;
  }
  static std::string FileOf(FontId font) {
    const auto bytes = fonts_->FileBytes(font);
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }
  static FontService* fonts_;
};
FontService* FontSubsetTest::fonts_ = nullptr;

TEST_F(FontSubsetTest, KeepsTheOutlinesOfTheGlyphsShownAndOfTheirPartsUnderTheirIds) {
  for (const char* face : {"Tahoma", "Arial"}) {
    SCOPED_TRACE(face);
    const FontId font = fonts_->Resolve(face, FontStyle::kBold);
    const std::string file = FileOf(font);
    std::vector<GlyphId> shown;
    fonts_->MapGlyphs(font, "R$ 1.234,50 Situação SÃO PAULO", &shown);
    const std::string subset = SubsetTrueType(fonts_->FileBytes(font), fonts_->Face(font).face_index, shown);
    EXPECT_LT(subset.size(), file.size() / 5);

    const Parsed original = Parse(file), cut = Parse(subset);
    GlyphId last = 0;
    for (GlyphId g : shown) last = std::max(last, g);
    // Glyph ids are kept, up to the last one shown or a part of one.
    ASSERT_GE(cut.glyphs.size(), last + 1u);
    ASSERT_LE(cut.glyphs.size(), original.glyphs.size());
    EXPECT_EQ(cut.tables.count("fpgm") + cut.tables.count("prep") + cut.tables.count("cvt "), 0u);
    for (const char* tag : {"head", "hhea", "maxp", "hmtx", "loca", "glyf", "cmap", "post"}) {
      EXPECT_EQ(cut.tables.count(tag), 1u) << tag;
    }
    // The file's checksum: its 32-bit words add up to the magic number.
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < subset.size(); i += 4) sum += U32(subset, i);
    EXPECT_EQ(sum, 0xB1B0AFBAu);

    std::vector<bool> kept(cut.glyphs.size(), false);
    kept[0] = true;
    for (GlyphId g : shown) kept[g] = true;
    bool composite_seen = false;
    for (std::size_t g = 0; g < kept.size(); ++g) {
      if (!kept[g] || original.glyphs[g].empty()) continue;
      const std::string& glyph = cut.glyphs[g];
      ASSERT_GE(glyph.size(), 10u) << "glyph " << g;
      EXPECT_EQ(Metrics(cut, g), Metrics(original, g)) << "the advance and side bearing of glyph " << g;
      // The same contours and bounding box.
      EXPECT_EQ(glyph.substr(0, 10), original.glyphs[g].substr(0, 10)) << "glyph " << g;
      const auto contours = static_cast<std::int16_t>(U16(glyph, 0));
      if (contours >= 0) {
        EXPECT_EQ(U16(glyph, 10 + 2 * contours), 0u) << "instructions of glyph " << g;
      } else {
        composite_seen = true;
        for (std::uint32_t part : Components(glyph)) {
          EXPECT_EQ(cut.glyphs.at(part).empty(), original.glyphs.at(part).empty()) << "part " << part << " of " << g;
        }
      }
    }
    // Glyphs not shown are empty.
    std::size_t empty = 0;
    for (const std::string& glyph : cut.glyphs) empty += glyph.empty() ? 1 : 0;
    EXPECT_GT(empty, cut.glyphs.size() - 60);
    if (std::string(face) == "Arial") {
      EXPECT_TRUE(composite_seen) << "Liberation Sans makes its accented capitals of parts";
    }
  }
}

TEST_F(FontSubsetTest, ADamagedFileOrAMissingFaceIsAnErrorThatSaysSo) {
  const FontId font = fonts_->Resolve("Tahoma", FontStyle::kRegular);
  const std::string file = FileOf(font);
  const GlyphId glyphs[] = {36, 37};
  auto error_of = [&](const std::string& bytes, int face_index) -> std::string {
    try {
      SubsetTrueType({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}, face_index, glyphs);
    } catch (const FontError& e) {
      return e.what();
    }
    return "no error";
  };
  EXPECT_EQ(error_of(file.substr(0, 200), 0), "the font file is cut short or damaged");
  EXPECT_EQ(error_of(file.substr(0, file.size() / 2), 0), "the font file is cut short or damaged");
  EXPECT_EQ(error_of("", 0), "the font file is cut short or damaged");
  std::string collection = "ttcf";
  collection += std::string("\x00\x01\x00\x00\x00\x00\x00\x01\x00\x00\x00\x10", 12);
  EXPECT_EQ(error_of(collection + file, 1), "the collection has no face 1");
  std::string cff = file;
  cff.replace(0, 4, "OTTO");
  EXPECT_EQ(error_of(cff, 0), "its outlines are not TrueType outlines");
}

}  // namespace
}  // namespace tolmreports::platform
