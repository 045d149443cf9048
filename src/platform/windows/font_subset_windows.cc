// Font subsets through the Windows font-subsetting API (fontsub.dll). The subset keeps glyph
// ids (a dropped glyph is left empty), as the PDF writer's glyph codes need. Wine's fontsub
// hands back the whole font, which is a valid, only larger, embedding.
#include <windows.h>
#include <fontsub.h>

#include <cstdlib>
#include <vector>

#include "platform/font_subset.h"

namespace tolmreports::platform {
namespace {

void* __cdecl Allocate(size_t size) { return std::malloc(size); }
void* __cdecl Reallocate(void* p, size_t size) { return std::realloc(p, size); }
void __cdecl Free(void* p) { std::free(p); }

}  // namespace

std::string SubsetFont(std::span<const std::uint8_t> file, int face_index,
                       std::span<const GlyphId> glyphs, std::span<const char32_t> code_points) {
  // Glyph 0 (the missing glyph) is always kept; the list is of glyph ids.
  std::vector<unsigned short> keep(glyphs.begin(), glyphs.end());
  if (keep.empty() || keep.front() != 0) keep.insert(keep.begin(), 0);
  unsigned char* package = nullptr;
  ULONG package_size = 0, written = 0;
  const unsigned short flags = TTFCFP_FLAGS_SUBSET | TTFCFP_FLAGS_GLYPHLIST | (face_index > 0 ? TTFCFP_FLAGS_TTC : 0);
  const ULONG status = CreateFontPackage(file.data(), static_cast<ULONG>(file.size()), &package, &package_size,
                                         &written, flags, static_cast<unsigned short>(face_index), TTFCFP_SUBSET,
                                         TTFCFP_LANG_KEEP_ALL, TTFCFP_MS_PLATFORMID, TTFCFP_UNICODE_CHAR_SET,
                                         keep.data(), static_cast<unsigned short>(keep.size()), Allocate,
                                         Reallocate, Free, nullptr);
  if (status != 0 || package == nullptr || written == 0) {
    Free(package);
    if (status == 0 || package == nullptr) throw FontError("its subset failed");
    throw FontError("its subset failed (fontsub error " + std::to_string(status) + ")");
  }
  std::string subset(reinterpret_cast<const char*>(package), written);
  Free(package);
  return subset;
}

}  // namespace tolmreports::platform
