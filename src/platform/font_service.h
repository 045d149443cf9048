// The font service: resolves a layout's face names to installed fonts, measures text and
// supplies the glyphs that devices draw. One service serves preparation and drawing, so what
// is paginated is what is drawn.
//
// Text is measured from cached glyph advances: each font maps a code point to its glyph and
// advance once, and a text's width is the sum of its code points' advances. There is no
// shaping, kerning, hinting or rounding: every glyph is placed at its font's linear advance,
// scaled by the size. Sizes and results are in report units (1/96 inch); a font's size is its
// em in units (Arial 13 px has an em of 13 units).
//
// The interface holds no type of the operating system; each platform implements it
// (src/platform/linux: fontconfig and FreeType).
#ifndef TOLMREPORTS_PLATFORM_FONT_SERVICE_H_
#define TOLMREPORTS_PLATFORM_FONT_SERVICE_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tolmreports.h"

namespace tolmreports::platform {

// A resolved font, valid for the life of the service that returned it. Ids are small and
// dense (0, 1, 2, ...), so devices may index arrays by them.
using FontId = std::uint16_t;

// A glyph of a font: the glyph index of the font file (TrueType glyph ids fit 16 bits).
using GlyphId = std::uint16_t;

enum class FontStyle : std::uint8_t { kRegular = 0, kBold = 1, kItalic = 2, kBoldItalic = 3 };

inline bool IsBold(FontStyle style) { return (static_cast<int>(style) & 1) != 0; }
inline bool IsItalic(FontStyle style) { return (static_cast<int>(style) & 2) != 0; }
inline FontStyle MakeFontStyle(bool bold, bool italic) {
  return static_cast<FontStyle>((bold ? 1 : 0) | (italic ? 2 : 0));
}

// No font could be found or read. The message names the face and the file.
class FontError : public Error {
 public:
  using Error::Error;
};

// Vertical metrics of a font at one size, in report units, linear and unrounded. Distances
// below the baseline are positive.
struct FontMetrics {
  double ascent = 0;               // top of the line box above the baseline
  double descent = 0;              // bottom of the line box below the baseline
  double height = 0;               // ascent + descent: the height of one line of text
  double leading = 0;              // external leading the face recommends between lines
  double underline_position = 0;   // centre of the underline below the baseline
  double underline_thickness = 0;
  double strikeout_position = 0;   // centre of the strike-out line above the baseline
  double strikeout_thickness = 0;
};

// What a device needs to draw or embed a font. Font-unit values are those of the font file
// (units_per_em per em); y grows upwards as in the font, so descent is negative.
struct FontFace {
  std::string requested_name;      // as the layout names it: "Arial"
  FontStyle requested_style = FontStyle::kRegular;
  std::string family;              // the installed family it resolved to: "Liberation Sans"
  std::string postscript_name;     // "LiberationSans-Bold"; never empty
  std::string path;                // the font file
  int face_index = 0;              // the face within the file (collections)
  // The face lacks the requested weight or slant: devices embolden the outlines or slant
  // them. A face is bold when its own tables say so (TablesSayBold in font_tables.h), the
  // same on every system; only a regular face standing in for a bold one is emboldened.
  bool synthetic_bold = false;
  bool synthetic_italic = false;
  bool fixed_pitch = false;
  bool serif = false;
  int units_per_em = 1000;
  int glyph_count = 0;
  int ascent = 0;                  // typographic ascender, font units
  int descent = 0;                 // typographic descender, font units, negative
  int cap_height = 0;
  double italic_angle = 0;         // degrees, counter-clockwise from vertical (negative leans right)
  int bbox[4] = {0, 0, 0, 0};      // x min, y min, x max, y max, font units
};

// A service is used from one thread at a time (the run's).
class FontService {
 public:
  virtual ~FontService() = default;

  // The font for a face name and style. A face that is not installed resolves to the
  // system's nearest substitute, so this gives a font whenever any font is installed; the
  // same name (without regard to case) and style always give the same id.
  // Throws FontError when no font can be found or its file cannot be read.
  virtual FontId Resolve(std::string_view face, FontStyle style) = 0;

  // REQUIRES for all below: `font` came from Resolve of this service.
  virtual const FontFace& Face(FontId font) const = 0;
  virtual FontMetrics Metrics(FontId font, double size) const = 0;

  // The advance width of a UTF-8 text at `size`: the sum of its code points' advances.
  // Invalid bytes count as U+FFFD; a code point the font lacks has the advance of glyph 0.
  virtual double TextWidth(FontId font, std::string_view utf8, double size) const = 0;
  virtual double CodePointAdvance(FontId font, char32_t code_point, double size) const = 0;

  // Appends one glyph per code point of `utf8` to `glyphs` (glyph 0 for a code point the font
  // lacks, one U+FFFD per invalid byte) and returns the number appended.
  virtual std::size_t MapGlyphs(FontId font, std::string_view utf8,
                                std::vector<GlyphId>* glyphs) const = 0;

  // A glyph's advance: in font units, and in report units at `size`.
  virtual int GlyphAdvanceFontUnits(FontId font, GlyphId glyph) const = 0;
  double GlyphAdvance(FontId font, GlyphId glyph, double size) const {
    return GlyphAdvanceFontUnits(font, glyph) * size / Face(font).units_per_em;
  }

  // The bytes of the font's file, read on first use and owned by the service (valid for its
  // life). Throws FontError when the file cannot be read.
  virtual std::span<const std::uint8_t> FileBytes(FontId font) const = 0;
};

// The font service of this platform (Linux: fontconfig and FreeType, Wine's fonts folder
// added so that Tahoma resolves). Throws FontError when the font system cannot start.
std::unique_ptr<FontService> NewFontService();

}  // namespace tolmreports::platform

#endif  // TOLMREPORTS_PLATFORM_FONT_SERVICE_H_
