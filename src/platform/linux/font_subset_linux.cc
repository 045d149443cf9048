// Font subsets through HarfBuzz's subsetter.
#include "platform/font_subset.h"

#include <hb-subset.h>
#include <hb.h>

namespace tolmreports::platform {

// Hands the glyphs and characters to HarfBuzz and returns the smaller font file as a string. The
// input bytes are borrowed, not copied, so they must stay valid during the call; HarfBuzz objects
// are released before a failure is thrown.
std::string SubsetFont(std::span<const std::uint8_t> file, int face_index,
                       std::span<const GlyphId> glyphs, std::span<const char32_t> code_points) {
  hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(file.data()), static_cast<unsigned>(file.size()),
                                   HB_MEMORY_MODE_READONLY, nullptr, nullptr);
  hb_face_t* source = hb_face_create(blob, static_cast<unsigned>(face_index));
  hb_blob_destroy(blob);
  hb_subset_input_t* input = hb_subset_input_create_or_fail();
  if (input == nullptr) {
    hb_face_destroy(source);
    throw FontError("out of memory");
  }
  hb_set_t* glyph_set = hb_subset_input_glyph_set(input);
  for (GlyphId g : glyphs) hb_set_add(glyph_set, g);
  hb_set_t* unicodes = hb_subset_input_unicode_set(input);
  for (char32_t c : code_points) hb_set_add(unicodes, c);
  // Kept glyphs retain their original numbers, so ids chosen from the full font still fit the
  // subset. Hinting instructions are dropped.
  hb_subset_input_set_flags(input, HB_SUBSET_FLAGS_RETAIN_GIDS | HB_SUBSET_FLAGS_NO_HINTING);
  hb_face_t* result = hb_subset_or_fail(source, input);
  hb_subset_input_destroy(input);
  hb_face_destroy(source);
  if (result == nullptr) throw FontError("its subset failed");
  hb_blob_t* subset_blob = hb_face_reference_blob(result);
  unsigned length = 0;
  const char* data = hb_blob_get_data(subset_blob, &length);
  // The copy must precede the release of the blob that owns the data.
  std::string subset(data, length);
  hb_blob_destroy(subset_blob);
  hb_face_destroy(result);
  return subset;
}

}  // namespace tolmreports::platform
