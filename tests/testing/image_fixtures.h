// Small picture files of every format the image decoders read, built here byte by byte (or,
// for JPEG, with libjpeg, or on Windows with the imaging component's encoder), so that a test needing "a PNG" or "a logo" has one without the
// shared corpora. Each builder gives a valid file of the size asked for; the pixels follow
// PatternColour (GIF: GifPaletteColour), so a test can also check where they land.
#ifndef TOLMREPORTS_TESTS_TESTING_IMAGE_FIXTURES_H_
#define TOLMREPORTS_TESTS_TESTING_IMAGE_FIXTURES_H_

#ifdef _WIN32
#include <windows.h>
#include <wincodec.h>
#else
#include <jpeglib.h>
#endif
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace tolmreports::test {

// Little-endian (or, with the Big* fields, big-endian) fields appended one after another.
class Bytes {
 public:
  Bytes& U8(uint32_t v) { data_.push_back(static_cast<uint8_t>(v)); return *this; }
  Bytes& U16(uint32_t v) { return U8(v).U8(v >> 8); }
  Bytes& U32(uint32_t v) { return U16(v).U16(v >> 16); }
  Bytes& BigU16(uint32_t v) { return U8(v >> 8).U8(v); }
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

inline std::string AsString(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// The CRC-32 of PNG chunks.
inline uint32_t Crc32(const uint8_t* p, size_t n) {
  uint32_t c = 0xFFFFFFFF;
  for (size_t i = 0; i < n; ++i) {
    c ^= p[i];
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320 & (0u - (c & 1)));
  }
  return ~c;
}

struct Rgb {
  uint8_t r, g, b;
};

// The colour of pixel (x, y) of a `width` x `height` picture built here: red grows to the
// right, green downwards.
inline Rgb PatternColour(int x, int y, int width, int height) {
  return Rgb{static_cast<uint8_t>(width > 1 ? x * 255 / (width - 1) : 0),
             static_cast<uint8_t>(height > 1 ? y * 255 / (height - 1) : 0), 96};
}

// --- Bitmaps and icons ------------------------------------------------------------------

// A BITMAPINFOHEADER; a negative height is a top-down bitmap.
inline std::vector<uint8_t> BmpInfoHeader(int32_t width, int32_t height, int bits) {
  Bytes h;
  h.U32(40).U32(static_cast<uint32_t>(width)).U32(static_cast<uint32_t>(height)).U16(1).U16(bits);
  h.U32(0).U32(0).U32(2835).U32(2835).U32(0).U32(0);
  return h.data();
}

// A 24-bit bottom-up bitmap file.
inline std::vector<uint8_t> BitmapFile(int width, int height) {
  const int stride = (width * 3 + 3) / 4 * 4;
  Bytes bmp;
  bmp.Text("BM").U32(54 + stride * height).U32(0).U32(54).Append(BmpInfoHeader(width, height, 24));
  for (int y = height - 1; y >= 0; --y) {
    for (int x = 0; x < width; ++x) {
      const Rgb c = PatternColour(x, y, width, height);
      bmp.U8(c.b).U8(c.g).U8(c.r);
    }
    for (int pad = width * 3; pad < stride; ++pad) bmp.U8(0);
  }
  return bmp.data();
}

// An icon file of one entry, `image` (a bitmap without its file header, or a PNG), that the
// directory describes as dir_width x dir_height at `bits` per pixel.
inline std::vector<uint8_t> IconWithEntry(int dir_width, int dir_height, int bits,
                                          const std::vector<uint8_t>& image) {
  Bytes ico;
  ico.U16(0).U16(1).U16(1);
  ico.U8(dir_width).U8(dir_height).U8(0).U8(0).U16(1).U16(bits);
  ico.U32(static_cast<uint32_t>(image.size())).U32(22);
  ico.Append(image);
  return ico.data();
}

// A square icon of `size` pixels (at most 255), 32 bits with every pixel opaque.
inline std::vector<uint8_t> IconFile(int size) {
  Bytes entry;
  entry.Append(BmpInfoHeader(size, size * 2, 32));  // colour rows and mask rows
  for (int y = size - 1; y >= 0; --y) {
    for (int x = 0; x < size; ++x) {
      const Rgb c = PatternColour(x, y, size, size);
      entry.U8(c.b).U8(c.g).U8(c.r).U8(255);
    }
  }
  const int mask_stride = (size + 31) / 32 * 4;
  for (int i = 0; i < mask_stride * size; ++i) entry.U8(0);
  return IconWithEntry(size, size, 32, entry.data());
}

// --- PNG and JPEG -----------------------------------------------------------------------

// An 8-bit RGB PNG, not interlaced.
inline std::vector<uint8_t> PngFile(int width, int height) {
  std::vector<uint8_t> raw;
  for (int y = 0; y < height; ++y) {
    raw.push_back(0);  // filter: none
    for (int x = 0; x < width; ++x) {
      const Rgb c = PatternColour(x, y, width, height);
      raw.insert(raw.end(), {c.r, c.g, c.b});
    }
  }
  uLongf packed_size = compressBound(static_cast<uLong>(raw.size()));
  std::vector<uint8_t> packed(packed_size);
  compress(packed.data(), &packed_size, raw.data(), static_cast<uLong>(raw.size()));
  packed.resize(packed_size);

  Bytes png;
  png.Raw({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A});
  const auto chunk = [&png](const char* type, const std::vector<uint8_t>& body) {
    Bytes typed;
    typed.Text(type).Append(body);
    png.BigU32(static_cast<uint32_t>(body.size())).Append(typed.data());
    png.BigU32(Crc32(typed.data().data(), typed.size()));
  };
  chunk("IHDR", Bytes().BigU32(width).BigU32(height).Raw({8, 2, 0, 0, 0}).data());
  chunk("IDAT", packed);
  chunk("IEND", {});
  return png.data();
}

#ifdef _WIN32
// A baseline RGB JPEG, made by the Windows Imaging Component's encoder.
inline std::vector<uint8_t> JpegFile(int width, int height) {
  std::vector<uint8_t> jpeg;
  const HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  IWICImagingFactory* factory = nullptr;
  IStream* stream = nullptr;
  IWICBitmapEncoder* encoder = nullptr;
  IWICBitmapFrameEncode* frame = nullptr;
  IPropertyBag2* options = nullptr;
  std::vector<uint8_t> bgr(static_cast<size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const Rgb c = PatternColour(x, y, width, height);
      uint8_t* p = &bgr[(static_cast<size_t>(y) * width + x) * 3];
      p[0] = c.b, p[1] = c.g, p[2] = c.r;
    }
  }
  WICPixelFormatGUID format = GUID_WICPixelFormat24bppBGR;
  if (SUCCEEDED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                 reinterpret_cast<void**>(&factory))) &&
      SUCCEEDED(CreateStreamOnHGlobal(nullptr, TRUE, &stream)) &&
      SUCCEEDED(factory->CreateEncoder(GUID_ContainerFormatJpeg, nullptr, &encoder)) &&
      SUCCEEDED(encoder->Initialize(stream, WICBitmapEncoderNoCache)) &&
      SUCCEEDED(encoder->CreateNewFrame(&frame, &options)) && SUCCEEDED(frame->Initialize(options)) &&
      SUCCEEDED(frame->SetSize(static_cast<UINT>(width), static_cast<UINT>(height))) &&
      SUCCEEDED(frame->SetPixelFormat(&format)) && format == GUID_WICPixelFormat24bppBGR &&
      SUCCEEDED(frame->WritePixels(static_cast<UINT>(height), static_cast<UINT>(width) * 3,
                                   static_cast<UINT>(bgr.size()), bgr.data())) &&
      SUCCEEDED(frame->Commit()) && SUCCEEDED(encoder->Commit())) {
    HGLOBAL memory = nullptr;
    STATSTG stat{};
    if (SUCCEEDED(GetHGlobalFromStream(stream, &memory)) && SUCCEEDED(stream->Stat(&stat, STATFLAG_NONAME))) {
      const auto* bytes = static_cast<const uint8_t*>(GlobalLock(memory));
      jpeg.assign(bytes, bytes + stat.cbSize.QuadPart);
      GlobalUnlock(memory);
    }
  }
  if (options) options->Release();
  if (frame) frame->Release();
  if (encoder) encoder->Release();
  if (stream) stream->Release();
  if (factory) factory->Release();
  if (SUCCEEDED(com)) CoUninitialize();
  return jpeg;
}
#else
// A baseline (SOF0) RGB JPEG, made by libjpeg.
inline std::vector<uint8_t> JpegFile(int width, int height) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr error;
  cinfo.err = jpeg_std_error(&error);
  jpeg_create_compress(&cinfo);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = static_cast<JDIMENSION>(width);
  cinfo.image_height = static_cast<JDIMENSION>(height);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 90, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  std::vector<uint8_t> row(static_cast<size_t>(width) * 3);
  while (cinfo.next_scanline < cinfo.image_height) {
    const int y = static_cast<int>(cinfo.next_scanline);
    for (int x = 0; x < width; ++x) {
      const Rgb c = PatternColour(x, y, width, height);
      row[x * 3] = c.r, row[x * 3 + 1] = c.g, row[x * 3 + 2] = c.b;
    }
    JSAMPROW rows[] = {row.data()};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  std::vector<uint8_t> jpeg(buffer, buffer + size);
  std::free(buffer);
  return jpeg;
}
#endif

// --- GIF ----------------------------------------------------------------------------------

// The colours of the 16-entry palette of GifFile; no two alike.
inline Rgb GifPaletteColour(int index) {
  return Rgb{static_cast<uint8_t>(index * 16), static_cast<uint8_t>(255 - index * 16),
             static_cast<uint8_t>(index * 37 % 256)};
}

enum class GifRows { kInOrder, kInterlaced };

// A GIF89a of one frame filling its logical screen, pixel (x, y) being palette entry
// (x + y) % 16. The LZW data uses 8-bit codes and starts afresh every hundred pixels, so that
// every code is a byte and no code grows wider.
inline std::vector<uint8_t> GifFile(int width, int height, GifRows rows = GifRows::kInOrder) {
  Bytes gif;
  gif.Text("GIF89a").U16(width).U16(height).U8(0x80 | 0x30 | 3).U8(0).U8(0);  // 16 colours
  for (int i = 0; i < 16; ++i) {
    const Rgb c = GifPaletteColour(i);
    gif.U8(c.r).U8(c.g).U8(c.b);
  }
  gif.U8(0x2C).U16(0).U16(0).U16(width).U16(height).U8(rows == GifRows::kInterlaced ? 0x40 : 0);

  std::vector<int> order;  // the rows in the order the file stores them
  if (rows == GifRows::kInterlaced) {
    for (const auto& [start, step] : {std::pair{0, 8}, {4, 8}, {2, 4}, {1, 2}}) {
      for (int y = start; y < height; y += step) order.push_back(y);
    }
  } else {
    for (int y = 0; y < height; ++y) order.push_back(y);
  }
  constexpr uint8_t kClear = 128, kEnd = 129;
  std::vector<uint8_t> codes{kClear};
  int since_clear = 0;
  for (int y : order) {
    for (int x = 0; x < width; ++x) {
      if (since_clear == 100) codes.push_back(kClear), since_clear = 0;
      codes.push_back(static_cast<uint8_t>((x + y) % 16));
      ++since_clear;
    }
  }
  codes.push_back(kEnd);
  gif.U8(7);  // LZW minimum code size: codes start 8 bits wide
  for (size_t at = 0; at < codes.size(); at += 255) {
    const size_t n = std::min<size_t>(255, codes.size() - at);
    gif.U8(static_cast<uint32_t>(n)).Append(std::vector<uint8_t>(codes.begin() + at, codes.begin() + at + n));
  }
  gif.U8(0).U8(0x3B);
  return gif.data();
}

// --- TIFF -----------------------------------------------------------------------------------

enum class ByteOrder { kLittleEndian, kBigEndian };

// An uncompressed 8-bit greyscale TIFF of one strip, the grey being the pattern's red.
inline std::vector<uint8_t> TiffFile(int width, int height, ByteOrder order = ByteOrder::kLittleEndian) {
  const bool big = order == ByteOrder::kBigEndian;
  Bytes tiff;
  const auto u16 = [&](uint32_t v) { big ? tiff.BigU16(v) : tiff.U16(v); };
  const auto u32 = [&](uint32_t v) { big ? tiff.BigU32(v) : tiff.U32(v); };
  const uint32_t pixels = static_cast<uint32_t>(width * height);
  const uint32_t directory = 8 + (pixels + 1) / 2 * 2;
  tiff.Text(big ? "MM" : "II");
  u16(42);
  u32(directory);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) tiff.U8(PatternColour(x, y, width, height).r);
  }
  if (pixels % 2 != 0) tiff.U8(0);
  const auto short_entry = [&](uint16_t tag, uint16_t value) { u16(tag), u16(3), u32(1), u16(value), u16(0); };
  const auto long_entry = [&](uint16_t tag, uint32_t value) { u16(tag), u16(4), u32(1), u32(value); };
  u16(9);
  long_entry(256, width);    // ImageWidth
  long_entry(257, height);   // ImageLength
  short_entry(258, 8);       // BitsPerSample
  short_entry(259, 1);       // no compression
  short_entry(262, 1);       // BlackIsZero
  long_entry(273, 8);        // StripOffsets
  short_entry(277, 1);       // SamplesPerPixel
  long_entry(278, height);   // RowsPerStrip
  long_entry(279, pixels);   // StripByteCounts
  u32(0);
  return tiff.data();
}

// --- Metafiles ------------------------------------------------------------------------------

// An enhanced metafile of one inch square (`frame_hundredths_mm` a side) on a 96-dpi
// reference device, with `records` after the header and an EOF record at the end.
inline std::vector<uint8_t> Emf(const std::vector<uint8_t>& records, int frame_hundredths_mm = 2540) {
  Bytes emf;
  emf.U32(1).U32(88);
  emf.U32(0).U32(0).U32(95).U32(95);                                     // bounds
  emf.U32(0).U32(0).U32(frame_hundredths_mm).U32(frame_hundredths_mm);  // frame
  emf.U32(0x464D4520).U32(0x10000).U32(0).U32(0).U16(4).U16(0);
  emf.U32(0).U32(0).U32(0);
  emf.U32(960).U32(960).U32(254).U32(254);  // device: 960 px in 254 mm
  emf.Append(records);
  emf.U32(14).U32(20).U32(0).U32(0).U32(20);  // EOF
  emf.PatchU32(48, static_cast<uint32_t>(emf.size()));
  return emf.data();
}

inline Bytes EmfRecord(uint32_t type, std::initializer_list<uint32_t> params) {
  Bytes r;
  r.U32(type).U32(static_cast<uint32_t>(8 + params.size() * 4));
  for (uint32_t p : params) r.U32(p);
  return r;
}

// A placeable metafile of `right` x `bottom` twips (1440 an inch) with `records` and an
// EOF record.
inline std::vector<uint8_t> Wmf(const std::vector<uint8_t>& records, uint16_t right = 1440,
                                uint16_t bottom = 720) {
  Bytes wmf;
  wmf.U32(0x9AC6CDD7).U16(0).U16(0).U16(0).U16(right).U16(bottom).U16(1440).U32(0).U16(0);
  wmf.U16(1).U16(9).U16(0x300).U32(0).U16(4).U32(0).U16(0);
  wmf.Append(records);
  wmf.U32(3).U16(0);  // EOF
  return wmf.data();
}

inline Bytes WmfRecord(uint16_t function, std::initializer_list<uint16_t> params) {
  Bytes r;
  r.U32(static_cast<uint32_t>(3 + params.size())).U16(function);
  for (uint16_t p : params) r.U16(p);
  return r;
}

inline std::vector<uint8_t> Join(std::initializer_list<Bytes> records) {
  Bytes all;
  for (const Bytes& r : records) all.Append(r.data());
  return all.data();
}

// One inch square, its left half red: a whole drawing in each metafile format.
inline std::vector<uint8_t> EnhancedMetafileFile() {
  return Emf(Join({
      EmfRecord(39, {1, 0, 0x0000FF, 0}),  // CREATEBRUSHINDIRECT 1: solid red
      EmfRecord(37, {1}),                  // SELECTOBJECT 1
      EmfRecord(37, {0x80000008}),         // SELECTOBJECT NULL_PEN
      EmfRecord(43, {0, 0, 48, 96}),       // RECTANGLE: the left half
  }));
}
inline std::vector<uint8_t> PlaceableMetafileFile() {
  return Wmf(Join({
                 WmfRecord(0x02FC, {0, 0x00FF, 0x0000, 0}),  // CREATEBRUSHINDIRECT: solid red (slot 0)
                 WmfRecord(0x012D, {0}),                     // SELECTOBJECT 0
                 WmfRecord(0x02FA, {5, 0, 0, 0, 0}),         // CREATEPENINDIRECT: null pen (slot 1)
                 WmfRecord(0x012D, {1}),
                 WmfRecord(0x041B, {1440, 720, 0, 0}),       // RECTANGLE bottom, right, top, left
             }),
             1440, 1440);
}

}  // namespace tolmreports::test

#endif  // TOLMREPORTS_TESTS_TESTING_IMAGE_FIXTURES_H_
