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
// On Windows this is SubsetTrueType below (the system's font-subsetting API gives back the
// whole font under Wine); on Linux HarfBuzz's subsetter.
// Throws FontError saying what failed ("out of memory", "the subset failed").
std::string SubsetFont(std::span<const std::uint8_t> file, int face_index,
                       std::span<const GlyphId> glyphs, std::span<const char32_t> code_points);

// The library's own subsetter, the same on every system: the face `face_index` of a TrueType
// file (or collection) with the outlines of `glyphs`, of .notdef and of the glyphs their
// composites are made of, glyph ids kept (every other glyph up to the last one kept empty,
// the glyphs after it left out, and the dropped glyphs' metrics zero), without hinting, and
// with the tables that a PDF's TrueType font needs (head, hhea, maxp, hmtx, loca, glyf, an
// empty cmap, post without glyph names, OS/2 and name as they are).
// Throws FontError naming what is wrong: a file cut short or damaged, a face the collection
// lacks, a table missing, outlines that are not TrueType's.
std::string SubsetTrueType(std::span<const std::uint8_t> file, int face_index, std::span<const GlyphId> glyphs);

}  // namespace tolmreports::platform

#endif  // TOLMREPORTS_PLATFORM_FONT_SUBSET_H_
