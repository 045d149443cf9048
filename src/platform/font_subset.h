// Cuts a font file down to the glyphs that a document shows, for embedding in a PDF.
#ifndef TOLMREPORTS_PLATFORM_FONT_SUBSET_H_
#define TOLMREPORTS_PLATFORM_FONT_SUBSET_H_

#include <cstdint>
#include <span>
#include <string>

#include "platform/font_service.h"

namespace tolmreports::platform {

// The face `face_index` of the TrueType or OpenType file `file`, holding the outlines of
// `glyphs` and no others, glyph ids kept (a dropped glyph stays as an empty one) and hinting
// dropped; `code_points` are the characters those glyphs show (for the subset's cmap).
// A system whose subsetter gives back the whole font is allowed to.
// Throws FontError saying what failed ("out of memory", "the subset failed").
std::string SubsetFont(std::span<const std::uint8_t> file, int face_index,
                       std::span<const GlyphId> glyphs, std::span<const char32_t> code_points);

}  // namespace tolmreports::platform

#endif  // TOLMREPORTS_PLATFORM_FONT_SUBSET_H_
