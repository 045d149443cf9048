// Bounds-checked little-endian reads from a byte span, for the decoders that parse binary
// headers and records by hand (bitmaps, icons, metafiles).
#ifndef TOLMREPORTS_PLATFORM_BYTE_READER_H_
#define TOLMREPORTS_PLATFORM_BYTE_READER_H_

#include <cstddef>
#include <cstdint>
#include <span>

namespace tolmreports::platform {

// True when [offset, offset + count) lies inside a span of `size` bytes; no overflow.
inline bool InBounds(size_t size, uint64_t offset, uint64_t count) {
  return offset <= size && count <= size - offset;
}

// REQUIRES: InBounds(bytes.size(), offset, 2 or 4).
inline uint16_t ReadU16(std::span<const uint8_t> bytes, size_t offset) {
  return static_cast<uint16_t>(bytes[offset] | bytes[offset + 1] << 8);
}
inline int16_t ReadS16(std::span<const uint8_t> bytes, size_t offset) {
  return static_cast<int16_t>(ReadU16(bytes, offset));
}
inline uint32_t ReadU32(std::span<const uint8_t> bytes, size_t offset) {
  return static_cast<uint32_t>(bytes[offset]) | static_cast<uint32_t>(bytes[offset + 1]) << 8 |
         static_cast<uint32_t>(bytes[offset + 2]) << 16 |
         static_cast<uint32_t>(bytes[offset + 3]) << 24;
}
inline int32_t ReadS32(std::span<const uint8_t> bytes, size_t offset) {
  return static_cast<int32_t>(ReadU32(bytes, offset));
}

}  // namespace tolmreports::platform

#endif  // TOLMREPORTS_PLATFORM_BYTE_READER_H_
