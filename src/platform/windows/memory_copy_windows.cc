// Windows: memcpy and memmove of the DLL, in place of the C runtime's. msvcrt's start every
// copy with byte and word string instructions before its vector loop, so that the short
// copies that make most of a report's (a field's few bytes, a run's glyphs, a text run) cost
// several times what they cost on Linux: under Wine about a tenth of the preparing thread's
// time. Copies of up to 32 bytes load everything before they store; longer ones go in
// 16-byte steps in the direction that overlapping ranges need.
//
// This file is built without the compiler's own memcpy patterns (CMakeLists.txt), so that
// none of its loops turns into a call to itself.
#include <emmintrin.h>

#include <cstddef>
#include <cstdint>

namespace {

using U16 = std::uint16_t __attribute__((may_alias, aligned(1)));
using U32 = std::uint32_t __attribute__((may_alias, aligned(1)));

// Copies n <= 32 bytes; the ranges may overlap.
inline void CopySmall(unsigned char* d, const unsigned char* s, std::size_t n) {
  if (n >= 16) {
    const __m128i head = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    const __m128i tail = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + n - 16));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), head);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + n - 16), tail);
  } else if (n >= 8) {
    const __m128i head = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(s));
    const __m128i tail = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(s + n - 8));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(d), head);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(d + n - 8), tail);
  } else if (n >= 4) {
    const std::uint32_t head = *reinterpret_cast<const U32*>(s);
    const std::uint32_t tail = *reinterpret_cast<const U32*>(s + n - 4);
    *reinterpret_cast<U32*>(d) = head;
    *reinterpret_cast<U32*>(d + n - 4) = tail;
  } else if (n >= 2) {
    const std::uint16_t head = *reinterpret_cast<const U16*>(s);
    const std::uint16_t tail = *reinterpret_cast<const U16*>(s + n - 2);
    *reinterpret_cast<U16*>(d) = head;
    *reinterpret_cast<U16*>(d + n - 2) = tail;
  } else if (n == 1) {
    *d = *s;
  }
}

}  // namespace

extern "C" void* memmove(void* destination, const void* source, std::size_t n) {
  auto* d = static_cast<unsigned char*>(destination);
  const auto* s = static_cast<const unsigned char*>(source);
  if (n <= 32) {
    CopySmall(d, s, n);
    return destination;
  }
  if (static_cast<std::size_t>(reinterpret_cast<std::uintptr_t>(d) - reinterpret_cast<std::uintptr_t>(s)) >= n) {
    // The destination starts before the source or past its end: forwards, the last 16
    // bytes read first, before any store can reach them.
    const __m128i tail = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + n - 16));
    for (std::size_t i = 0; i + 16 < n; i += 16) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i)));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + n - 16), tail);
  } else {
    // The destination starts inside the source: backwards, the first 16 bytes read first.
    const __m128i head = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    for (std::size_t i = n; i > 16; i -= 16) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i - 16),
                       _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i - 16)));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), head);
  }
  return destination;
}

extern "C" void* memcpy(void* destination, const void* source, std::size_t n) {
  return memmove(destination, source, n);
}
