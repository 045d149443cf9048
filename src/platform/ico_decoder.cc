// Windows icons (and cursors, which share the layout): a directory of entries, each a
// device-independent bitmap with an AND mask or a PNG stream. The largest entry is the
// one decoded; among entries of one size, the deepest colour.
#include <algorithm>
#include <string>

#include "platform/byte_reader.h"
#include "platform/image_decoder.h"

namespace tolmreports::platform {
namespace {

constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

}  // namespace

DecodedImage DecodeIcon(std::span<const uint8_t> bytes) {
  if (bytes.size() < 6 || ReadU16(bytes, 0) != 0) {
    throw ImageError("ICO: the file is too short for an icon directory");
  }
  const unsigned type = ReadU16(bytes, 2);
  if (type != 1 && type != 2) {
    throw ImageError("ICO: the resource type " + std::to_string(type) + " is not an icon");
  }
  const unsigned count = ReadU16(bytes, 4);
  if (count == 0) throw ImageError("ICO: the icon has no images");
  if (!InBounds(bytes.size(), 6, uint64_t{count} * 16)) {
    throw ImageError("ICO: the file ends inside the directory of " + std::to_string(count) +
                     " images");
  }

  size_t best = 0;
  uint64_t best_area = 0;
  unsigned best_bits = 0;
  for (unsigned i = 0; i < count; ++i) {
    const size_t at = 6 + i * 16;
    const uint64_t width = bytes[at] == 0 ? 256 : bytes[at];
    const uint64_t height = bytes[at + 1] == 0 ? 256 : bytes[at + 1];
    // Cursors keep their hot spot where icons keep planes and bit count.
    const unsigned bits = type == 1 ? ReadU16(bytes, at + 6) : 0;
    if (i == 0 || width * height > best_area ||
        (width * height == best_area && bits > best_bits)) {
      best = at, best_area = width * height, best_bits = bits;
    }
  }

  const uint32_t size = ReadU32(bytes, best + 8);
  const uint32_t offset = ReadU32(bytes, best + 12);
  if (!InBounds(bytes.size(), offset, size)) {
    throw ImageError("ICO: the image at offset " + std::to_string(offset) + " of " +
                     std::to_string(size) + " bytes lies outside the file");
  }
  const std::span<const uint8_t> entry = bytes.subspan(offset, size);
  if (entry.size() >= 8 && std::equal(entry.begin(), entry.begin() + 8, kPngSignature)) {
    return DecodePng(entry);
  }
  DibSource dib = SplitPackedDib(entry, "ICO");
  dib.icon_with_mask = true;
  dib.format_name = "ICO";
  return DecodeDib(dib);
}

}  // namespace tolmreports::platform
