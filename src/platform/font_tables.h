// What every platform's font service shares: a font's character map, advances and vertical
// metrics read once when the font is first asked for, and every measure after that made by
// table lookups, so that preparation and drawing measure alike and fast. A platform's service
// derives from TableFontService and only opens fonts (Load) and hands out their files.
#ifndef TOLMREPORTS_PLATFORM_FONT_TABLES_H_
#define TOLMREPORTS_PLATFORM_FONT_TABLES_H_

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/font_service.h"

namespace tolmreports::platform {

// One opened font: its character map and advances, read once. A platform derives from it to
// keep what it needs to reach the font again (a file path, a logical font).
struct FontTables {
  virtual ~FontTables() = default;

  FontFace face;
  std::vector<GlyphId> bmp;                      // code point < 0x10000 -> glyph, 0 = none
  std::unordered_map<char32_t, GlyphId> astral;  // the rest
  std::vector<std::int32_t> advances;            // per glyph, font units
  // Vertical metrics in font units (positive distances).
  int line_ascent = 0, line_descent = 0, leading = 0;
  int underline_position = 0, underline_thickness = 0;
  int strikeout_position = 0, strikeout_thickness = 0;
  mutable std::vector<std::uint8_t> bytes;  // the font file, read on first use

  GlyphId GlyphFor(char32_t cp) const {
    if (cp < 0x10000) return bmp[cp];
    auto it = astral.find(cp);
    return it == astral.end() ? 0 : it->second;
  }
};

// Whether a face is bold by its own tables: an OS/2 weight class of 600 or more, or the bold
// bit of the OS/2 selection flags or of the head table's style. Such a face is drawn as it is
// on every system; only a face that is not bold, standing in for a bold style, is emboldened.
// `os2` and `head` are the raw tables, either of which may be missing (empty) or short.
bool TablesSayBold(std::span<const std::uint8_t> os2, std::span<const std::uint8_t> head);

class TableFontService : public FontService {
 public:
  // The font of `face_name` (without regard to ASCII letter case) and `style`, opened by Load
  // the first time it is asked for. Throws FontError as Load does, or when a report asks for
  // more fonts than a FontId can number.
  FontId Resolve(std::string_view face_name, FontStyle style) final;
  const FontFace& Face(FontId font) const final { return fonts_[font]->face; }
  FontMetrics Metrics(FontId font, double size) const final;
  double TextWidth(FontId font, std::string_view utf8, double size) const final;
  double CodePointAdvance(FontId font, char32_t code_point, double size) const final;
  std::size_t MapGlyphs(FontId font, std::string_view utf8, std::vector<GlyphId>* glyphs) const final;
  int GlyphAdvanceFontUnits(FontId font, GlyphId glyph) const final;

 protected:
  // Opens the font that the platform gives for the face name and style and reads its tables.
  // Throws FontError when there is none that can be read.
  virtual std::unique_ptr<FontTables> Load(std::string_view face_name, FontStyle style) = 0;

  // The tables of a font that Resolve returned.
  const FontTables& Tables(FontId font) const { return *fonts_[font]; }

 private:
  std::vector<std::unique_ptr<FontTables>> fonts_;
  std::unordered_map<std::string, FontId> by_name_;  // lower-case name, NUL, style
};

}  // namespace tolmreports::platform

#endif  // TOLMREPORTS_PLATFORM_FONT_TABLES_H_
