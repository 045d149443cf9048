// A font service for engine tests: every face is known, each code point is its own glyph,
// and advances are simple fractions of the em (digits and most letters half an em, 'i', 'l'
// and the blank a quarter, 'M' and 'W' a whole em), so expected widths can be worked out by
// hand. Bold faces are a tenth wider.
#ifndef TOLMREPORTS_TESTS_ENGINE_FAKE_FONT_SERVICE_H_
#define TOLMREPORTS_TESTS_ENGINE_FAKE_FONT_SERVICE_H_

#include <string>
#include <vector>

#include "platform/font_service.h"

namespace tolmreports::platform {

class FakeFontService final : public FontService {
 public:
  static constexpr int kUnitsPerEm = 1000;

  FontId Resolve(std::string_view face, FontStyle style) override {
    for (std::size_t i = 0; i < faces_.size(); ++i) {
      if (faces_[i].requested_name == face && faces_[i].requested_style == style) return static_cast<FontId>(i);
    }
    FontFace info;
    info.requested_name = std::string(face);
    info.requested_style = style;
    info.family = info.postscript_name = info.requested_name;
    info.units_per_em = kUnitsPerEm;
    info.glyph_count = 0x10000;
    info.ascent = 800;
    info.descent = -200;
    faces_.push_back(info);
    return static_cast<FontId>(faces_.size() - 1);
  }
  const FontFace& Face(FontId font) const override { return faces_[font]; }
  FontMetrics Metrics(FontId, double size) const override {
    FontMetrics m;
    m.ascent = 0.8 * size;
    m.descent = 0.2 * size;
    m.height = size;
    m.underline_position = 0.1 * size;
    m.underline_thickness = 0.05 * size;
    m.strikeout_position = 0.3 * size;
    m.strikeout_thickness = 0.05 * size;
    return m;
  }
  double TextWidth(FontId font, std::string_view utf8, double size) const override {
    std::vector<GlyphId> glyphs;
    MapGlyphs(font, utf8, &glyphs);
    long total = 0;
    for (GlyphId g : glyphs) total += GlyphAdvanceFontUnits(font, g);
    return total * size / kUnitsPerEm;
  }
  double CodePointAdvance(FontId font, char32_t cp, double size) const override {
    return GlyphAdvanceFontUnits(font, static_cast<GlyphId>(cp)) * size / kUnitsPerEm;
  }
  std::size_t MapGlyphs(FontId, std::string_view utf8, std::vector<GlyphId>* glyphs) const override {
    std::size_t n = 0;
    for (std::size_t i = 0; i < utf8.size(); ++n) {
      const unsigned char c = static_cast<unsigned char>(utf8[i]);
      char32_t cp = c;
      std::size_t length = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
      if (length > 1) {
        cp = c & (0x3F >> (length - 1));
        for (std::size_t k = 1; k < length && i + k < utf8.size(); ++k) cp = (cp << 6) | (utf8[i + k] & 0x3F);
      }
      i += length;
      glyphs->push_back(static_cast<GlyphId>(cp));
    }
    return n;
  }
  int GlyphAdvanceFontUnits(FontId font, GlyphId glyph) const override {
    int advance = 500;
    if (glyph == 'i' || glyph == 'l' || glyph == ' ') advance = 250;
    if (glyph == 'M' || glyph == 'W') advance = 1000;
    return IsBold(faces_[font].requested_style) ? advance * 11 / 10 : advance;
  }
  std::span<const std::uint8_t> FileBytes(FontId) const override { return {}; }

 private:
  std::vector<FontFace> faces_;
};

}  // namespace tolmreports::platform

#endif  // TOLMREPORTS_TESTS_ENGINE_FAKE_FONT_SERVICE_H_
