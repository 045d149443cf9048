// Helpers for the image decoder tests: reading corpus files, building small binary
// fixtures field by field (tests/testing/image_fixtures.h), and comparing decoded pixels.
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
#include "testing/image_fixtures.h"
#include "testing/test_support.h"

namespace tolmreports::platform::testing {

// The image corpus: the shared corpora's images folder. A test reading it starts with
// TOLMREPORTS_SKIP_WITHOUT_CORPUS("images").
inline std::filesystem::path CorpusDir() { return test::SharedCorpus("images"); }

inline std::vector<uint8_t> ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Throws std::runtime_error naming the file when it cannot be read.
inline std::vector<uint8_t> ReadCorpus(const std::string& relative) {
  const std::string bytes = test::CorpusContents(std::filesystem::path("images") / relative);
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

using test::Bytes;
using test::Crc32;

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
