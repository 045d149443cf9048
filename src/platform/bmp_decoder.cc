// Windows bitmaps: the BMP file and the device-independent bitmap (DIB) inside icons and
// metafile records. Written by hand because no library covers the format's variants:
// OS/2 1.x and 2.x headers, the Windows headers of 40, 52, 56, 108 and 124 bytes, 1, 2, 4,
// 8, 16, 24 and 32 bits per pixel, bit-field masks, RLE4/RLE8, bottom-up and top-down rows,
// and the JPEG and PNG streams that a bitmap may carry in place of its pixels.
#include <algorithm>
#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "platform/byte_reader.h"
#include "platform/image_decoder.h"

namespace tolmreports::platform {
namespace {

enum class Compression { kRgb, kRle8, kRle4, kBitFields, kJpeg, kPng };

struct Rgba {
  uint8_t r = 0, g = 0, b = 0, a = 255;
};

// One channel's bit-field mask, ready to scale its value to 8 bits.
struct Channel {
  uint32_t mask = 0;
  int shift = 0;
  uint64_t max = 0;  // the largest value of the field; 0 when the mask is empty

  explicit Channel(uint32_t m = 0) : mask(m) {
    if (mask == 0) return;
    shift = std::countr_zero(mask);
    max = static_cast<uint64_t>(mask >> shift);
  }
  uint8_t Scale(uint32_t pixel) const {
    const uint64_t value = (pixel & mask) >> shift;
    return static_cast<uint8_t>((value * 255 + max / 2) / max);
  }
};

struct DibHeader {
  int64_t width = 0;
  int64_t height = 0;  // always positive; see top_down
  bool top_down = false;
  int bits = 0;
  Compression compression = Compression::kRgb;
  uint32_t masks[4] = {0, 0, 0, 0};  // red, green, blue, alpha
  bool use_alpha_mask = false;
  std::vector<Rgba> palette;
};

[[noreturn]] void Fail(const char* format_name, const std::string& what) {
  throw ImageError(std::string(format_name) + ": " + what);
}

DibHeader ParseHeader(std::span<const uint8_t> info, const char* name) {
  if (info.size() < 4) Fail(name, "the bitmap header is missing");
  const uint32_t header_size = ReadU32(info, 0);
  const bool core = header_size == 12;
  const bool windows = header_size == 40 || header_size == 52 || header_size == 56 ||
                       header_size == 108 || header_size == 124;
  const bool os2v2 = !windows && header_size >= 16 && header_size <= 64;
  if (!core && !windows && !os2v2) {
    Fail(name, "the bitmap header size " + std::to_string(header_size) + " is not supported");
  }
  if (!InBounds(info.size(), 0, header_size)) Fail(name, "the file ends inside the bitmap header");

  DibHeader h;
  int planes;
  uint32_t compression = 0;
  uint32_t colors_used = 0;
  if (core) {
    h.width = ReadU16(info, 4);
    h.height = ReadU16(info, 6);
    planes = ReadU16(info, 8);
    h.bits = ReadU16(info, 10);
  } else {
    h.width = ReadS32(info, 4);
    const int32_t height = ReadS32(info, 8);
    if (height == INT32_MIN) Fail(name, "the height is invalid");
    h.top_down = height < 0;
    h.height = height < 0 ? -static_cast<int64_t>(height) : height;
    planes = ReadU16(info, 12);
    h.bits = ReadU16(info, 14);
    if (header_size >= 20) compression = ReadU32(info, 16);
    if (header_size >= 36) colors_used = ReadU32(info, 32);
  }
  if (planes != 1) Fail(name, "the number of planes " + std::to_string(planes) + " is not 1");
  if (h.width <= 0) Fail(name, "the width " + std::to_string(h.width) + " is not positive");
  if (h.height == 0) Fail(name, "the height is 0");

  // OS/2 2.x numbers its compressions differently from 3 on (Huffman 1D, RLE24).
  if (os2v2 && compression >= 3) {
    Fail(name, "the OS/2 compression " + std::to_string(compression) + " is not supported");
  }
  size_t colors_offset = header_size;
  switch (compression) {
    case 0: h.compression = Compression::kRgb; break;
    case 1: h.compression = Compression::kRle8; break;
    case 2: h.compression = Compression::kRle4; break;
    case 3:
    case 6: {
      h.compression = Compression::kBitFields;
      // A 40-byte header is followed by the masks; larger headers hold them.
      const size_t count = compression == 6 ? 4 : 3;
      if (header_size == 40) {
        if (!InBounds(info.size(), 40, count * 4)) Fail(name, "the bit-field masks are missing");
        for (size_t i = 0; i < count; ++i) h.masks[i] = ReadU32(info, 40 + i * 4);
        colors_offset += count * 4;
      } else {
        for (size_t i = 0; i < 3; ++i) h.masks[i] = ReadU32(info, 40 + i * 4);
        if (header_size >= 56) h.masks[3] = ReadU32(info, 52);
      }
      h.use_alpha_mask = h.masks[3] != 0;
      break;
    }
    case 4: h.compression = Compression::kJpeg; break;
    case 5: h.compression = Compression::kPng; break;
    default: Fail(name, "the compression " + std::to_string(compression) + " is not supported");
  }

  const bool embedded = h.compression == Compression::kJpeg || h.compression == Compression::kPng;
  const bool bits_ok = h.bits == 1 || h.bits == 2 || h.bits == 4 || h.bits == 8 ||
                       h.bits == 16 || h.bits == 24 || h.bits == 32 || (embedded && h.bits == 0);
  if (!bits_ok) Fail(name, "the bit count " + std::to_string(h.bits) + " is not supported");
  if ((h.compression == Compression::kRle8 && h.bits != 8) ||
      (h.compression == Compression::kRle4 && h.bits != 4) ||
      (h.compression == Compression::kBitFields && h.bits != 16 && h.bits != 32)) {
    Fail(name, "the compression " + std::to_string(compression) + " does not fit " +
                   std::to_string(h.bits) + " bits per pixel");
  }
  if (h.top_down && (h.compression == Compression::kRle8 || h.compression == Compression::kRle4)) {
    Fail(name, "an RLE-compressed bitmap cannot be top-down");
  }
  if (h.compression == Compression::kRgb) {
    if (h.bits == 16) {
      h.masks[0] = 0x7C00, h.masks[1] = 0x03E0, h.masks[2] = 0x001F;
    } else if (h.bits == 32) {
      h.masks[0] = 0xFF0000, h.masks[1] = 0xFF00, h.masks[2] = 0xFF;
    }
  }

  if (h.bits >= 1 && h.bits <= 8) {
    const size_t entry = core ? 3 : 4;
    const uint64_t available = (info.size() - std::min(info.size(), colors_offset)) / entry;
    const uint64_t full = uint64_t{1} << h.bits;
    uint64_t count;
    if (colors_used != 0) {
      if (colors_used > available) {
        Fail(name, "the colour table of " + std::to_string(colors_used) +
                       " colours runs past the pixel data");
      }
      count = std::min<uint64_t>(colors_used, full);
    } else {
      // Without a count the table is full size, but old writers leave it short.
      count = std::min(full, available);
    }
    h.palette.resize(count);
    for (size_t i = 0; i < count; ++i) {
      const size_t at = colors_offset + i * entry;
      h.palette[i] = Rgba{info[at + 2], info[at + 1], info[at], 255};
    }
  }
  return h;
}

class PixelWriter {
 public:
  PixelWriter(DecodedImage& image, const DibHeader& h) : image_(image), h_(h) {}

  // `row` counts as stored: 0 is the bottom row of a bottom-up bitmap.
  uint8_t* Pixel(int64_t stored_row, int64_t x) {
    const int64_t y = h_.top_down ? stored_row : h_.height - 1 - stored_row;
    return image_.rgba.data() + (y * h_.width + x) * 4;
  }
  void PutIndex(int64_t stored_row, int64_t x, unsigned index) {
    Rgba c = index < h_.palette.size() ? h_.palette[index] : Rgba{};  // unknown: black
    uint8_t* p = Pixel(stored_row, x);
    p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = c.a;
  }

 private:
  DecodedImage& image_;
  const DibHeader& h_;
};

void DecodeRows(std::span<const uint8_t> pixels, const DibHeader& h, const DibSource& dib,
                DecodedImage& image) {
  const char* name = dib.format_name;
  const uint64_t stride = (static_cast<uint64_t>(h.width) * h.bits + 31) / 32 * 4;
  const uint64_t last_row = (static_cast<uint64_t>(h.width) * h.bits + 7) / 8;
  if (pixels.size() < stride * (h.height - 1) + last_row) {
    Fail(name, "the file ends inside the pixel data");
  }
  PixelWriter out(image, h);
  const Channel r(h.masks[0]), g(h.masks[1]), b(h.masks[2]), a(h.masks[3]);
  bool any_alpha = false;
  for (int64_t row = 0; row < h.height; ++row) {
    const uint8_t* src = pixels.data() + row * stride;
    for (int64_t x = 0; x < h.width; ++x) {
      switch (h.bits) {
        case 1: case 2: case 4: case 8: {
          const uint64_t bit = static_cast<uint64_t>(x) * h.bits;
          const unsigned byte = src[bit / 8];
          const unsigned index = (byte >> (8 - h.bits - bit % 8)) & ((1u << h.bits) - 1);
          out.PutIndex(row, x, index);
          break;
        }
        case 24: {
          uint8_t* p = out.Pixel(row, x);
          p[0] = src[x * 3 + 2], p[1] = src[x * 3 + 1], p[2] = src[x * 3], p[3] = 255;
          break;
        }
        case 16: case 32: {
          const uint32_t v = h.bits == 16 ? ReadU16(pixels, row * stride + x * 2)
                                          : ReadU32(pixels, row * stride + x * 4);
          uint8_t* p = out.Pixel(row, x);
          p[0] = r.max ? r.Scale(v) : 0;
          p[1] = g.max ? g.Scale(v) : 0;
          p[2] = b.max ? b.Scale(v) : 0;
          if (h.use_alpha_mask) {
            p[3] = a.Scale(v);
          } else if (dib.icon_with_mask && h.bits == 32) {
            p[3] = static_cast<uint8_t>(v >> 24);
          } else {
            p[3] = 255;
          }
          any_alpha = any_alpha || p[3] != 0;
          break;
        }
      }
    }
  }
  // A 32-bit picture whose alpha is zero everywhere was written by software that left the
  // byte unused; shown transparent it would vanish, so it is opaque.
  const bool alpha_pixels = h.use_alpha_mask || (dib.icon_with_mask && h.bits == 32);
  if (alpha_pixels && !any_alpha) {
    for (size_t i = 3; i < image.rgba.size(); i += 4) image.rgba[i] = 255;
  }
}

// RLE8 and RLE4: runs and literal groups of palette indices. Pixels that the stream skips
// (by a delta or an early end of line) stay transparent.
void DecodeRle(std::span<const uint8_t> pixels, const DibHeader& h, const char* name,
               DecodedImage& image) {
  const bool four = h.compression == Compression::kRle4;
  PixelWriter out(image, h);
  int64_t x = 0, y = 0;
  size_t at = 0;
  auto put = [&](unsigned index) {
    if (y >= h.height) Fail(name, "the RLE data runs past the last row");
    if (x >= h.width) Fail(name, "the RLE data runs past the end of a row");
    out.PutIndex(y, x++, index);
  };
  while (true) {
    if (!InBounds(pixels.size(), at, 2)) return;  // a stream without its end marker
    const unsigned count = pixels[at], value = pixels[at + 1];
    at += 2;
    if (count > 0) {
      for (unsigned i = 0; i < count; ++i) {
        put(four ? (i % 2 == 0 ? value >> 4 : value & 15) : value);
      }
      continue;
    }
    if (value == 0) {  // end of line
      x = 0, ++y;
    } else if (value == 1) {  // end of bitmap
      return;
    } else if (value == 2) {  // delta
      if (!InBounds(pixels.size(), at, 2)) Fail(name, "the RLE data ends inside a delta");
      x += pixels[at], y += pixels[at + 1];
      at += 2;
      if (x > h.width || y > h.height) Fail(name, "an RLE delta moves outside the bitmap");
    } else {  // a literal group of `value` pixels, padded to a 16-bit boundary
      const size_t bytes = four ? (value + 1) / 2 : value;
      if (!InBounds(pixels.size(), at, bytes)) Fail(name, "the RLE data ends inside a literal run");
      for (unsigned i = 0; i < value; ++i) {
        put(four ? (i % 2 == 0 ? pixels[at + i / 2] >> 4 : pixels[at + i / 2] & 15)
                 : pixels[at + i]);
      }
      at += bytes + bytes % 2;
    }
  }
}

void ApplyIconMask(std::span<const uint8_t> mask, const DibHeader& h, DecodedImage& image) {
  const uint64_t stride = (static_cast<uint64_t>(h.width) + 31) / 32 * 4;
  if (mask.size() < stride * h.height) return;  // no mask stored: the colour pixels stand
  for (int64_t row = 0; row < h.height; ++row) {
    const int64_t y = h.top_down ? row : h.height - 1 - row;
    for (int64_t x = 0; x < h.width; ++x) {
      if (mask[row * stride + x / 8] & (0x80 >> (x % 8))) {
        image.rgba[(y * h.width + x) * 4 + 3] = 0;
      }
    }
  }
}

}  // namespace

DecodedImage DecodeDib(const DibSource& dib) {
  const char* name = dib.format_name;
  DibHeader h = ParseHeader(dib.header_and_colors, name);
  if (h.compression == Compression::kJpeg) return DecodeJpeg(dib.pixels);
  if (h.compression == Compression::kPng) return DecodePng(dib.pixels);
  if (dib.icon_with_mask) {
    // The stored height covers the colour rows and the mask rows.
    h.height /= 2;
    if (h.height == 0) Fail(name, "the icon's bitmap height is 0");
  }
  CheckImageSize(name, h.width, h.height);

  DecodedImage image;
  image.width = static_cast<int>(h.width);
  image.height = static_cast<int>(h.height);
  image.rgba.assign(static_cast<size_t>(h.width * h.height * 4), 0);
  if (h.compression == Compression::kRle8 || h.compression == Compression::kRle4) {
    DecodeRle(dib.pixels, h, name, image);
  } else {
    DecodeRows(dib.pixels, h, dib, image);
  }
  if (dib.icon_with_mask) {
    // An icon with an alpha channel draws by it; any other by its AND mask.
    bool alpha_used = false;
    if (h.bits == 32) {
      for (size_t i = 3; i < image.rgba.size() && !alpha_used; i += 4) {
        alpha_used = image.rgba[i] != 255;
      }
    }
    if (!alpha_used) {
      const uint64_t stride = (static_cast<uint64_t>(h.width) * h.bits + 31) / 32 * 4;
      const uint64_t colour_bytes = stride * h.height;
      if (dib.pixels.size() > colour_bytes) {
        ApplyIconMask(dib.pixels.subspan(colour_bytes), h, image);
      }
    }
  }
  return image;
}

DibSource SplitPackedDib(std::span<const uint8_t> packed, const char* format_name) {
  const std::string name = format_name;
  if (packed.size() < 4) throw ImageError(name + ": the bitmap header is missing");
  // The header is followed by its masks and colour table, then the pixels; the header's
  // own fields say how long the first two are.
  const uint32_t header_size = ReadU32(packed, 0);
  uint64_t colors_end = header_size;
  if (header_size == 12 && InBounds(packed.size(), 0, 12)) {
    const unsigned bits = ReadU16(packed, 10);
    if (bits >= 1 && bits <= 8) colors_end += (uint64_t{1} << bits) * 3;
  } else if (header_size >= 16 && InBounds(packed.size(), 0, std::min<uint32_t>(header_size, 40))) {
    const unsigned bits = ReadU16(packed, 14);
    const uint32_t compression = header_size >= 20 ? ReadU32(packed, 16) : 0;
    const uint32_t used = header_size >= 36 ? ReadU32(packed, 32) : 0;
    if (header_size == 40 && compression == 3) colors_end += 12;
    if (header_size == 40 && compression == 6) colors_end += 16;
    if (bits >= 1 && bits <= 8) colors_end += uint64_t{used != 0 ? used : 1u << bits} * 4;
  }
  if (colors_end > packed.size()) {
    throw ImageError(name + ": the bitmap's header and colour table run past its data");
  }
  DibSource dib;
  dib.header_and_colors = packed.first(colors_end);
  dib.pixels = packed.subspan(colors_end);
  dib.format_name = format_name;
  return dib;
}

DecodedImage DecodeBmp(std::span<const uint8_t> bytes) {
  if (bytes.size() < 18 || bytes[0] != 'B' || bytes[1] != 'M') {
    throw ImageError("BMP: the file is too short for a bitmap header");
  }
  const uint32_t pixel_offset = ReadU32(bytes, 10);
  const uint32_t header_size = ReadU32(bytes, 14);
  if (pixel_offset > bytes.size()) {
    throw ImageError("BMP: the pixel data offset " + std::to_string(pixel_offset) +
                     " lies outside the file");
  }
  if (header_size < 12 || pixel_offset < 14 + uint64_t{header_size}) {
    // Let the header parser name a bad header size; an offset inside a good header is bad.
    if (header_size < 12 || !InBounds(bytes.size(), 14, header_size)) {
      ParseHeader(bytes.subspan(14), "BMP");
    }
    throw ImageError("BMP: the pixel data offset " + std::to_string(pixel_offset) +
                     " lies inside the bitmap header");
  }
  DibSource dib;
  dib.header_and_colors = bytes.subspan(14, pixel_offset - 14);
  dib.pixels = bytes.subspan(pixel_offset);
  dib.format_name = "BMP";
  return DecodeDib(dib);
}

}  // namespace tolmreports::platform
