// The table-driven measures shared by the platforms' font services.
#include "platform/font_tables.h"

#include <algorithm>

#include "platform/utf8.h"

namespace tolmreports::platform {
namespace {

// Answers font measurements from tables loaded once per font. Resolve turns a face name and style
// into an id that is an index into fonts_, and the other methods index with it unchecked, so an id
// must come from Resolve of the same service. Widths are added up in whole font units and scaled
// to the requested size only at the end.
std::string LowerAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::uint16_t BigU16(std::span<const std::uint8_t> table, std::size_t at) {
  return at + 2 <= table.size() ? static_cast<std::uint16_t>(table[at] << 8 | table[at + 1]) : 0;
}

}  // namespace

bool TablesSayBold(std::span<const std::uint8_t> os2, std::span<const std::uint8_t> head) {
  constexpr std::size_t kWeightClass = 4, kSelection = 62;  // OS/2 offsets
  constexpr std::size_t kMacStyle = 44;                     // head offset
  constexpr std::uint16_t kSelectionBold = 1 << 5, kMacStyleBold = 1 << 0;
  if (BigU16(os2, kWeightClass) >= 600) return true;
  if (os2.size() >= kSelection + 2 && (BigU16(os2, kSelection) & kSelectionBold) != 0) return true;
  return head.size() >= kMacStyle + 2 && (BigU16(head, kMacStyle) & kMacStyleBold) != 0;
}

FontId TableFontService::Resolve(std::string_view face_name, FontStyle style) {
  std::string key = LowerAscii(face_name);
  key += '\0';
  // The style is one digit from 0 to 3: bold "Arial" gives "arial", a NUL, then "1".
  key += static_cast<char>('0' + static_cast<int>(style));
  if (auto it = by_name_.find(key); it != by_name_.end()) return it->second;
  // Load gets the caller's own spelling, not the lowered key. If it throws, nothing has been
  // recorded, so the next request tries again.
  std::unique_ptr<FontTables> font = Load(face_name, style);
  if (fonts_.size() >= 0xFFFF) throw FontError("Too many fonts in one report");
  const FontId id = static_cast<FontId>(fonts_.size());
  // The id was taken from the size before this push, so it is the new font's index.
  fonts_.push_back(std::move(font));
  by_name_.emplace(std::move(key), id);
  return id;
}

FontMetrics TableFontService::Metrics(FontId id, double size) const {
  const FontTables& font = *fonts_[id];
  const double scale = size / font.face.units_per_em;
  FontMetrics m;
  m.ascent = font.line_ascent * scale;
  m.descent = font.line_descent * scale;
  m.height = m.ascent + m.descent;
  m.leading = font.leading * scale;
  m.underline_position = font.underline_position * scale;
  m.underline_thickness = font.underline_thickness * scale;
  m.strikeout_position = font.strikeout_position * scale;
  m.strikeout_thickness = font.strikeout_thickness * scale;
  return m;
}

double TableFontService::TextWidth(FontId id, std::string_view utf8, double size) const {
  const FontTables& font = *fonts_[id];
  long long total = 0;
  const std::int32_t* advances = font.advances.data();
  for (std::size_t i = 0; i < utf8.size();) {
    const unsigned char c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x80) {
      total += advances[font.bmp[c]];
      ++i;
    } else {
      // Decode must move i past the bytes it read, since this branch has no increment of its own.
      total += advances[font.GlyphFor(utf8::Decode(utf8, i))];
    }
  }
  // A total of 1000 units at size 13 with 2000 units per em gives 6.5.
  return static_cast<double>(total) * size / font.face.units_per_em;
}

double TableFontService::CodePointAdvance(FontId id, char32_t code_point, double size) const {
  const FontTables& font = *fonts_[id];
  return static_cast<double>(font.advances[font.GlyphFor(code_point)]) * size / font.face.units_per_em;
}

std::size_t TableFontService::MapGlyphs(FontId id, std::string_view utf8, std::vector<GlyphId>* glyphs) const {
  const FontTables& font = *fonts_[id];
  // At most one glyph per byte: room for that (growing as push_back does, without filling it),
  // then one push_back per code point.
  const std::size_t before = glyphs->size();
  if (glyphs->capacity() - before < utf8.size()) glyphs->reserve(std::max(before + utf8.size(), 2 * glyphs->capacity()));
  for (std::size_t i = 0; i < utf8.size();) {
    const unsigned char c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x80) {
      glyphs->push_back(font.bmp[c]);
      ++i;
    } else {
      glyphs->push_back(font.GlyphFor(utf8::Decode(utf8, i)));
    }
  }
  return glyphs->size() - before;
}

int TableFontService::GlyphAdvanceFontUnits(FontId id, GlyphId glyph) const {
  const FontTables& font = *fonts_[id];
  // A glyph id beyond the table has advance 0 instead of reading past its end.
  return glyph < font.advances.size() ? font.advances[glyph] : 0;
}

}  // namespace tolmreports::platform
