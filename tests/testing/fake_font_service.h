// A font service for tests whose measures can be worked out by hand. Every face is known,
// each code point is its own glyph, an em is 1000 font units, the ascent is 0.8 of the size
// and the descent 0.2, so a line is as high as the size. The advances follow one of two rules:
//
//   Advances::kUniform       every code point half an em (a 10-unit font: 5 units a
//                            character, blanks included), bold or not;
//   Advances::kProportional  digits and most letters half an em, 'i', 'l' and the blank a
//                            quarter, 'M' and 'W' a whole em; bold faces a tenth wider.
//
// Texts are decoded as the library decodes them (src/platform/utf8.h): an invalid byte is
// one U+FFFD.
#ifndef TOLMREPORTS_TESTS_TESTING_FAKE_FONT_SERVICE_H_
#define TOLMREPORTS_TESTS_TESTING_FAKE_FONT_SERVICE_H_

#include <string>
#include <vector>

#include "platform/font_service.h"
#include "platform/utf8.h"

namespace tolmreports::test {

enum class Advances { kUniform, kProportional };

class FakeFontService final : public platform::FontService {
 public:
  static constexpr int kUnitsPerEm = 1000;

  explicit FakeFontService(Advances advances) : advances_(advances) {}

  platform::FontId Resolve(std::string_view face, platform::FontStyle style) override {
    for (std::size_t i = 0; i < faces_.size(); ++i) {
      if (faces_[i].requested_name == face && faces_[i].requested_style == style) {
        return static_cast<platform::FontId>(i);
      }
    }
    platform::FontFace& f = faces_.emplace_back();
    f.requested_name = std::string(face);
    f.requested_style = style;
    f.family = f.postscript_name = f.requested_name;
    f.units_per_em = kUnitsPerEm;
    f.glyph_count = 0x10000;
    f.ascent = 800;
    f.descent = -200;
    return static_cast<platform::FontId>(faces_.size() - 1);
  }
  const platform::FontFace& Face(platform::FontId font) const override { return faces_[font]; }
  platform::FontMetrics Metrics(platform::FontId, double size) const override {
    platform::FontMetrics m;
    m.ascent = 0.8 * size;
    m.descent = 0.2 * size;
    m.height = size;
    m.underline_position = 0.1 * size;
    m.underline_thickness = 0.05 * size;
    m.strikeout_position = 0.3 * size;
    m.strikeout_thickness = 0.05 * size;
    return m;
  }
  double TextWidth(platform::FontId font, std::string_view utf8, double size) const override {
    std::vector<platform::GlyphId> glyphs;
    const std::size_t n = MapGlyphs(font, utf8, &glyphs);
    if (advances_ == Advances::kUniform) return static_cast<double>(n) * size / 2;
    long total = 0;
    for (platform::GlyphId g : glyphs) total += GlyphAdvanceFontUnits(font, g);
    return total * size / kUnitsPerEm;
  }
  double CodePointAdvance(platform::FontId font, char32_t code_point, double size) const override {
    if (advances_ == Advances::kUniform) return size / 2;
    return GlyphAdvanceFontUnits(font, static_cast<platform::GlyphId>(code_point)) * size / kUnitsPerEm;
  }
  std::size_t MapGlyphs(platform::FontId, std::string_view utf8,
                        std::vector<platform::GlyphId>* glyphs) const override {
    std::size_t n = 0;
    for (std::size_t i = 0; i < utf8.size(); ++n) {
      glyphs->push_back(static_cast<platform::GlyphId>(utf8::Decode(utf8, i)));
    }
    return n;
  }
  int GlyphAdvanceFontUnits(platform::FontId font, platform::GlyphId glyph) const override {
    if (advances_ == Advances::kUniform) return kUnitsPerEm / 2;
    int advance = 500;
    if (glyph == 'i' || glyph == 'l' || glyph == ' ') advance = 250;
    if (glyph == 'M' || glyph == 'W') advance = 1000;
    return platform::IsBold(faces_[font].requested_style) ? advance * 11 / 10 : advance;
  }
  std::span<const std::uint8_t> FileBytes(platform::FontId) const override { return {}; }

 private:
  Advances advances_;
  std::vector<platform::FontFace> faces_;
};

}  // namespace tolmreports::test

#endif  // TOLMREPORTS_TESTS_TESTING_FAKE_FONT_SERVICE_H_
