// The placeable header that stands before a Windows metafile ("D7 CD C6 9A"): the picture's
// box in logical units and their number per inch, followed by the metafile's own header. Both
// systems' metafile decoders read it here.
#ifndef TOLMREPORTS_PLATFORM_PLACEABLE_METAFILE_H_
#define TOLMREPORTS_PLATFORM_PLACEABLE_METAFILE_H_

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/byte_reader.h"
#include "platform/image_decoder.h"

namespace tolmreports::platform {

struct PlaceableMetafileHeader {
  // The placeable header's size: the metafile (its header, then its records) starts here.
  static constexpr std::size_t kMetafileAt = 22;
  // The metafile header's size: the first record starts after it.
  static constexpr std::size_t kRecordsAt = kMetafileAt + 18;

  double left = 0, top = 0, right = 0, bottom = 0;  // the picture's box, logical units
  unsigned units_per_inch = 0;                      // never 0
  std::size_t objects = 0;                          // the metafile header's count of objects

  // The picture's natural size in report units (96 per inch).
  double NaturalWidth() const { return std::abs(right - left) / units_per_inch * 96; }
  double NaturalHeight() const { return std::abs(bottom - top) / units_per_inch * 96; }
};

// Reads the placeable header and checks the metafile header after it.
// Throws ImageError "WMF: ..." naming what is wrong.
inline PlaceableMetafileHeader ReadPlaceableMetafileHeader(std::span<const uint8_t> bytes) {
  using Header = PlaceableMetafileHeader;
  // The placeable header: key, handle, bounding box, units per inch, reserved, checksum.
  if (bytes.size() < Header::kRecordsAt || ReadU32(bytes, 0) != 0x9AC6CDD7) {
    throw ImageError("WMF: the file is too short for a placeable header");
  }
  Header header;
  header.left = ReadS16(bytes, 6);
  header.top = ReadS16(bytes, 8);
  header.right = ReadS16(bytes, 10);
  header.bottom = ReadS16(bytes, 12);
  header.units_per_inch = ReadU16(bytes, 14);
  if (header.units_per_inch == 0) throw ImageError("WMF: the header gives 0 units per inch");
  const unsigned type = ReadU16(bytes, Header::kMetafileAt);
  const unsigned header_words = ReadU16(bytes, Header::kMetafileAt + 2);
  if ((type != 1 && type != 2) || header_words != 9) throw ImageError("WMF: the metafile header is invalid");
  header.objects = ReadU16(bytes, Header::kMetafileAt + 10);
  return header;
}

}  // namespace tolmreports::platform

#endif  // TOLMREPORTS_PLATFORM_PLACEABLE_METAFILE_H_
