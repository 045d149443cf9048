// Pictures of pages as PNG files, written with zlib alone: the chunks, their CRCs and the
// deflated rows of an 8-bit RGB picture.
#include <zlib.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/paths.h"
#include "render/output_error.h"
#include "render/page_painter.h"

namespace tolmreports::render {
namespace {

void PutBig32(std::string& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

void PutChunk(std::string& out, const char* type, const unsigned char* data, std::size_t size) {
  PutBig32(out, static_cast<std::uint32_t>(size));
  const std::size_t start = out.size();
  out.append(type, 4);
  out.append(reinterpret_cast<const char*>(data), size);
  const uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(out.data() + start), static_cast<uInt>(size + 4));
  PutBig32(out, static_cast<std::uint32_t>(crc));
}

}  // namespace

void WriteRasterPng(const PageRaster& raster, const std::filesystem::path& file) {
  const std::string name = platform::PathToUtf8(file);
  std::string png("\x89PNG\r\n\x1A\n", 8);
  const unsigned char header[13] = {
      static_cast<unsigned char>(raster.width >> 24),  static_cast<unsigned char>(raster.width >> 16),
      static_cast<unsigned char>(raster.width >> 8),   static_cast<unsigned char>(raster.width),
      static_cast<unsigned char>(raster.height >> 24), static_cast<unsigned char>(raster.height >> 16),
      static_cast<unsigned char>(raster.height >> 8),  static_cast<unsigned char>(raster.height),
      8, 2, 0, 0, 0};  // 8 bits a sample, RGB, deflate, no filter method, no interlace
  PutChunk(png, "IHDR", header, sizeof header);
  // Each row: the filter byte (none), then red, green, blue of each pixel.
  std::vector<unsigned char> rows(static_cast<std::size_t>(raster.height) * (1 + std::size_t{3} * raster.width));
  unsigned char* out = rows.data();
  for (int y = 0; y < raster.height; ++y) {
    *out++ = 0;
    for (int x = 0; x < raster.width; ++x) {
      const engine::Color color = raster.At(x, y);
      *out++ = color.r;
      *out++ = color.g;
      *out++ = color.b;
    }
  }
  uLongf packed_size = compressBound(static_cast<uLong>(rows.size()));
  std::vector<unsigned char> packed(packed_size);
  if (compress2(packed.data(), &packed_size, rows.data(), static_cast<uLong>(rows.size()), 6) != Z_OK) {
    throw OutputError("Cannot write the picture '" + name + "': the pixels cannot be compressed");
  }
  PutChunk(png, "IDAT", packed.data(), packed_size);
  PutChunk(png, "IEND", reinterpret_cast<const unsigned char*>(""), 0);
  std::ofstream stream(file, std::ios::binary | std::ios::trunc);
  if (!stream) throw OutputError("Cannot write the picture '" + name + "': the file cannot be created");
  stream.write(png.data(), static_cast<std::streamsize>(png.size()));
  stream.close();
  if (!stream) throw OutputError("Cannot write the picture '" + name + "': the disk did not take it all");
}

}  // namespace tolmreports::render
