// Helpers for the image decoder tests: reading corpus files, building small binary
// fixtures field by field, and comparing decoded pixels.
#ifndef TOLMREPORTS_TESTS_PLATFORM_IMAGE_TEST_UTIL_H_
#define TOLMREPORTS_TESTS_PLATFORM_IMAGE_TEST_UTIL_H_

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include "platform/image_decoder.h"

namespace tolmreports::platform::testing {

inline std::filesystem::path CorpusDir() {
  return std::filesystem::path(TOLMREPORTS_SHARED_DIR) / "corpora" / "images";
}

inline std::vector<uint8_t> ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline std::vector<uint8_t> ReadCorpus(const std::string& relative) {
  return ReadFile(CorpusDir() / relative);
}

// Little-endian (or, for PNG, big-endian) fields appended one after another.
class Bytes {
 public:
  Bytes& U8(uint32_t v) { data_.push_back(static_cast<uint8_t>(v)); return *this; }
  Bytes& U16(uint32_t v) { return U8(v).U8(v >> 8); }
  Bytes& U32(uint32_t v) { return U16(v).U16(v >> 16); }
  Bytes& BigU32(uint32_t v) { return U8(v >> 24).U8(v >> 16).U8(v >> 8).U8(v); }
  Bytes& Raw(std::initializer_list<uint8_t> v) { data_.insert(data_.end(), v); return *this; }
  Bytes& Append(const std::vector<uint8_t>& v) { data_.insert(data_.end(), v.begin(), v.end()); return *this; }
  Bytes& Text(const std::string& s) { data_.insert(data_.end(), s.begin(), s.end()); return *this; }
  size_t size() const { return data_.size(); }
  void PatchU32(size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) data_[at + i] = static_cast<uint8_t>(v >> (8 * i));
  }
  const std::vector<uint8_t>& data() const { return data_; }

 private:
  std::vector<uint8_t> data_;
};

// The CRC-32 of PNG chunks.
inline uint32_t Crc32(const uint8_t* p, size_t n) {
  uint32_t c = 0xFFFFFFFF;
  for (size_t i = 0; i < n; ++i) {
    c ^= p[i];
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320 & (0u - (c & 1)));
  }
  return ~c;
}

struct Rgba {
  int r, g, b, a;
  bool operator==(const Rgba&) const = default;
};

inline Rgba PixelAt(const DecodedImage& image, int x, int y) {
  const uint8_t* p = image.rgba.data() + (static_cast<size_t>(y) * image.width + x) * 4;
  return Rgba{p[0], p[1], p[2], p[3]};
}

inline std::ostream& operator<<(std::ostream& os, const Rgba& c) {
  return os << "(" << c.r << "," << c.g << "," << c.b << "," << c.a << ")";
}

}  // namespace tolmreports::platform::testing

#endif  // TOLMREPORTS_TESTS_PLATFORM_IMAGE_TEST_UTIL_H_
