// Font subsets on Windows: the library's own subsetter. The system's font-subsetting API
// (fontsub.dll) gives back the whole font under Wine, some 400 KB in each PDF for Tahoma.
#include "platform/font_subset.h"

namespace tolmreports::platform {

std::string SubsetFont(std::span<const std::uint8_t> file, int face_index,
                       std::span<const GlyphId> glyphs, std::span<const char32_t> /*code_points*/) {
  return SubsetTrueType(file, face_index, glyphs);
}

}  // namespace tolmreports::platform
