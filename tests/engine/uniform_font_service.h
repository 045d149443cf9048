// A font service for engine tests whose measures are easy to work out by hand: every code
// point advances by half the size (a 10-unit font: 5 units a character, blanks included),
// the ascent is 0.8 of the size and the descent 0.2, so a line is as high as the size.
#ifndef TOLMREPORTS_TESTS_ENGINE_UNIFORM_FONT_SERVICE_H_
#define TOLMREPORTS_TESTS_ENGINE_UNIFORM_FONT_SERVICE_H_

#include <string>
#include <vector>

#include "platform/font_service.h"

namespace tolmreports::engine::testing {

class UniformFontService : public platform::FontService {
 public:
  platform::FontId Resolve(std::string_view face, platform::FontStyle style) override {
    for (std::size_t i = 0; i < faces_.size(); ++i) {
      if (faces_[i].requested_name == face && faces_[i].requested_style == style) {
        return static_cast<platform::FontId>(i);
      }
    }
    platform::FontFace& f = faces_.emplace_back();
    f.requested_name = std::string(face);
    f.requested_style = style;
    f.family = f.postscript_name = std::string(face);
    f.units_per_em = 1000;
    return static_cast<platform::FontId>(faces_.size() - 1);
  }
  const platform::FontFace& Face(platform::FontId font) const override { return faces_[font]; }
  platform::FontMetrics Metrics(platform::FontId, double size) const override {
    platform::FontMetrics m;
    m.ascent = 0.8 * size;
    m.descent = 0.2 * size;
    m.height = size;
    return m;
  }
  double TextWidth(platform::FontId, std::string_view utf8, double size) const override {
    return static_cast<double>(CodePoints(utf8)) * size / 2;
  }
  double CodePointAdvance(platform::FontId, char32_t, double size) const override { return size / 2; }
  std::size_t MapGlyphs(platform::FontId, std::string_view utf8, std::vector<platform::GlyphId>* glyphs) const override {
    const std::size_t n = CodePoints(utf8);
    glyphs->insert(glyphs->end(), n, 1);
    return n;
  }
  int GlyphAdvanceFontUnits(platform::FontId, platform::GlyphId) const override { return 500; }
  std::span<const std::uint8_t> FileBytes(platform::FontId) const override { return {}; }

 private:
  static std::size_t CodePoints(std::string_view utf8) {
    std::size_t n = 0;
    for (unsigned char c : utf8) n += (c & 0xC0) != 0x80;
    return n;
  }
  std::vector<platform::FontFace> faces_;
};

}  // namespace tolmreports::engine::testing

#endif  // TOLMREPORTS_TESTS_ENGINE_UNIFORM_FONT_SERVICE_H_
