// The DLL's memcpy and memmove: every length up to past the 16-byte steps, at every
// alignment, and ranges that overlap in either direction, against a byte-by-byte copy.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <vector>

namespace {

// Called through pointers, so that the compiler cannot inline copies of its own.
void* (*volatile move_bytes)(void*, const void*, std::size_t) = std::memmove;
void* (*volatile copy_bytes)(void*, const void*, std::size_t) = std::memcpy;

std::vector<unsigned char> Pattern(std::size_t size) {
  std::vector<unsigned char> bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<unsigned char>(i * 7 + 1);
  return bytes;
}

TEST(MemoryCopy, MovesOverlappingRangesEitherWay) {
  const std::vector<unsigned char> original = Pattern(256);
  for (std::size_t length = 0; length <= 100; ++length) {
    for (std::size_t from = 60; from < 80; ++from) {
      for (std::size_t to = 20; to < 140; ++to) {
        std::vector<unsigned char> got = original;
        std::vector<unsigned char> want = original;
        const std::vector<unsigned char> source(original.begin() + from, original.begin() + from + length);
        for (std::size_t i = 0; i < length; ++i) want[to + i] = source[i];
        EXPECT_EQ(move_bytes(got.data() + to, got.data() + from, length), got.data() + to);
        ASSERT_EQ(got, want) << "length " << length << " from " << from << " to " << to;
      }
    }
  }
}

TEST(MemoryCopy, CopiesLongBuffersAtEveryAlignment) {
  const std::vector<unsigned char> source = Pattern(5000);
  for (std::size_t offset = 0; offset < 16; ++offset) {
    for (std::size_t length : {31u, 32u, 33u, 4000u, 4096u - offset}) {
      std::vector<unsigned char> target(5000, 0xEE);
      EXPECT_EQ(copy_bytes(target.data() + offset, source.data() + 15 - offset, length), target.data() + offset);
      for (std::size_t i = 0; i < target.size(); ++i) {
        const unsigned char want = i >= offset && i < offset + length ? source[i - offset + 15 - offset] : 0xEE;
        ASSERT_EQ(target[i], want) << "offset " << offset << " length " << length << " byte " << i;
      }
    }
  }
}

}  // namespace
