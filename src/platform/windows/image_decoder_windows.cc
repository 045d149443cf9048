// Image decoders on Windows: the Windows Imaging Component decodes PNG, JPEG, GIF and TIFF
// (the first frame) into RGBA; GDI plays enhanced and placeable metafiles onto a bitmap.
// Bitmaps and icons are the library's own decoders (bmp_decoder.cc, ico_decoder.cc).
#include <windows.h>
#include <wincodec.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <string>

#include "platform/byte_reader.h"
#include "platform/image_decoder.h"
#include "platform/placeable_metafile.h"
#include "platform/windows/fault_guard.h"

namespace tolmreports::platform {
namespace {

// Owns one reference of a COM interface.
template <typename T>
class ComPtr {
 public:
  ComPtr() = default;
  ~ComPtr() {
    if (p_) p_->Release();
  }
  ComPtr(const ComPtr&) = delete;
  ComPtr& operator=(const ComPtr&) = delete;
  T** out() { return &p_; }
  T* operator->() const { return p_; }
  T* get() const { return p_; }

 private:
  T* p_ = nullptr;
};

// COM for the calling thread, for the life of one decode; a thread that the host set up for
// COM already keeps its own model.
class ComScope {
 public:
  ComScope() : result_(CoInitializeEx(nullptr, COINIT_MULTITHREADED)) {}
  ~ComScope() {
    if (SUCCEEDED(result_)) CoUninitialize();
  }

 private:
  HRESULT result_;
};

std::string Hex(HRESULT hr) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(hr));
  return text;
}

uint32_t BigU32(std::span<const uint8_t> b, size_t at) {
  return static_cast<uint32_t>(b[at]) << 24 | static_cast<uint32_t>(b[at + 1]) << 16 |
         static_cast<uint32_t>(b[at + 2]) << 8 | b[at + 3];
}

// The size that a file's header declares, read before the imaging component sees the file, so
// that a picture too large for the library's bound is refused as on Linux, before any pixel
// memory is asked for. {0, 0} when the header does not say (the decoder then tells).
struct Declared {
  int64_t width = 0, height = 0;
  bool known = false;
};

Declared DeclaredSize(std::span<const uint8_t> b, const GUID& container) {
  Declared d;
  if (container == GUID_ContainerFormatPng) {
    if (InBounds(b.size(), 12, 12) && std::memcmp(&b[12], "IHDR", 4) == 0) d = {BigU32(b, 16), BigU32(b, 20), true};
  } else if (container == GUID_ContainerFormatGif) {
    if (InBounds(b.size(), 6, 4)) d = {ReadU16(b, 6), ReadU16(b, 8), true};
  } else if (container == GUID_ContainerFormatJpeg) {
    for (size_t at = 2; InBounds(b.size(), at, 4) && b[at] == 0xFF;) {
      const uint8_t marker = b[at + 1];
      const size_t length = static_cast<size_t>(b[at + 2] << 8 | b[at + 3]);
      if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
        if (InBounds(b.size(), at + 5, 4)) d = {b[at + 7] << 8 | b[at + 8], b[at + 5] << 8 | b[at + 6], true};
        break;
      }
      if (marker == 0xDA || length < 2) break;
      at += 2 + length;
    }
  } else if (container == GUID_ContainerFormatTiff && InBounds(b.size(), 0, 8)) {
    const bool big = b[0] == 'M';
    auto u16 = [&](size_t at) { return big ? static_cast<uint32_t>(b[at] << 8 | b[at + 1]) : ReadU16(b, at); };
    auto u32 = [&](size_t at) { return big ? BigU32(b, at) : ReadU32(b, at); };
    const size_t ifd = u32(4);
    if (InBounds(b.size(), ifd, 2)) {
      const uint32_t entries = u16(ifd);
      for (uint32_t i = 0; i < entries && InBounds(b.size(), ifd + 2 + i * 12, 12); ++i) {
        const size_t e = ifd + 2 + i * 12;
        const uint32_t tag = u16(e), type = u16(e + 2);
        const int64_t value = type == 3 ? u16(e + 8) : u32(e + 8);
        if (tag == 256) d.width = value;
        if (tag == 257) d.height = value;
      }
      d.known = d.width != 0 && d.height != 0;
    }
  }
  return d;
}

DecodedImage DecodeWithWicUnguarded(std::span<const uint8_t> bytes, const char* name, const GUID& container) {
  ComScope com;
  ComPtr<IWICImagingFactory> factory;
  HRESULT hr = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                reinterpret_cast<void**>(factory.out()));
  if (FAILED(hr)) throw ImageError(std::string(name) + ": the imaging component is not available (" + Hex(hr) + ")");
  ComPtr<IWICStream> stream;
  hr = factory->CreateStream(stream.out());
  if (SUCCEEDED(hr)) {
    hr = stream->InitializeFromMemory(const_cast<BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size()));
  }
  if (FAILED(hr)) throw ImageError(std::string(name) + ": the file cannot be read (" + Hex(hr) + ")");
  ComPtr<IWICBitmapDecoder> decoder;
  hr = factory->CreateDecoder(container, nullptr, decoder.out());
  if (SUCCEEDED(hr)) hr = decoder->Initialize(stream.get(), WICDecodeMetadataCacheOnDemand);
  if (FAILED(hr)) throw ImageError(std::string(name) + ": the file is damaged or not of its format (" + Hex(hr) + ")");
  ComPtr<IWICBitmapFrameDecode> frame;
  hr = decoder->GetFrame(0, frame.out());
  if (FAILED(hr)) throw ImageError(std::string(name) + ": the file holds no picture (" + Hex(hr) + ")");
  UINT width = 0, height = 0;
  hr = frame->GetSize(&width, &height);
  if (FAILED(hr)) throw ImageError(std::string(name) + ": the picture's size cannot be read (" + Hex(hr) + ")");
  CheckImageSize(name, width, height);
  // RGBA straight; a source format that the converter cannot turn into RGBA (Wine's lacks
  // some, such as 16-bit samples with alpha) goes through BGRA or 64-bit RGBA.
  enum class Through { kRgba, kBgra, kRgba64 } through = Through::kRgba;
  const std::pair<Through, const GUID*> kTargets[] = {{Through::kRgba, &GUID_WICPixelFormat32bppRGBA},
                                                      {Through::kBgra, &GUID_WICPixelFormat32bppBGRA},
                                                      {Through::kRgba64, &GUID_WICPixelFormat64bppRGBA}};
  ComPtr<IWICFormatConverter> converter;
  hr = factory->CreateFormatConverter(converter.out());
  if (SUCCEEDED(hr)) {
    for (const auto& [kind, target] : kTargets) {
      hr = converter->Initialize(frame.get(), *target, WICBitmapDitherTypeNone, nullptr, 0, WICBitmapPaletteTypeCustom);
      if (SUCCEEDED(hr)) {
        through = kind;
        break;
      }
    }
  }
  if (FAILED(hr)) throw ImageError(std::string(name) + ": the pixels cannot be converted (" + Hex(hr) + ")");
  DecodedImage image;
  image.width = static_cast<int>(width);
  image.height = static_cast<int>(height);
  image.rgba.resize(static_cast<size_t>(width) * height * 4);
  if (through == Through::kRgba64) {
    std::vector<uint16_t> wide(static_cast<size_t>(width) * height * 4);
    hr = converter->CopyPixels(nullptr, width * 8, static_cast<UINT>(wide.size() * 2), reinterpret_cast<BYTE*>(wide.data()));
    for (size_t i = 0; SUCCEEDED(hr) && i < wide.size(); ++i) image.rgba[i] = static_cast<uint8_t>(wide[i] >> 8);
  } else {
    hr = converter->CopyPixels(nullptr, width * 4, static_cast<UINT>(image.rgba.size()), image.rgba.data());
  }
  if (FAILED(hr)) throw ImageError(std::string(name) + ": the picture's data is damaged (" + Hex(hr) + ")");
  if (through == Through::kBgra) {
    for (size_t i = 0; i < image.rgba.size(); i += 4) std::swap(image.rgba[i], image.rgba[i + 2]);
  }
  return image;
}

DecodedImage DecodeWithWic(std::span<const uint8_t> bytes, const char* name, const GUID& container) {
  if (const Declared declared = DeclaredSize(bytes, container); declared.known) {
    CheckImageSize(name, declared.width, declared.height);
  }
  DecodedImage image;
  if (!CallGuardedAgainstFaults([&] { image = DecodeWithWicUnguarded(bytes, name, container); })) {
    throw ImageError(std::string(name) + ": the file is damaged (the decoder faulted on it)");
  }
  return image;
}

// The raster's size for a picture of natural size w x h pixels at 96 per inch, by the rule
// of image_decoder.h.
SIZE RasterSize(const char* name, double w, double h) {
  const MetafileRaster raster = ChooseMetafileRaster(name, w, h);
  return SIZE{raster.width, raster.height};
}

// Plays a picture (`play` draws it onto the device context) over a raster of `size` on white
// and on black; a pixel that comes out alike on both is opaque, one that the picture left
// alone is transparent.
template <typename Play>
DecodedImage PlayOntoRaster(SIZE size, const char* name, Play play) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = size.cx;
  info.bmiHeader.biHeight = -size.cy;  // top-down rows
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  std::vector<uint8_t> planes[2];
  for (int pass = 0; pass < 2; ++pass) {
    HDC dc = CreateCompatibleDC(nullptr);
    void* bits = nullptr;
    HBITMAP bitmap = dc ? CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0) : nullptr;
    if (!bitmap || !bits) {
      if (dc) DeleteDC(dc);
      throw ImageError(std::string(name) + ": no memory for the picture's raster");
    }
    HGDIOBJ previous = SelectObject(dc, bitmap);
    std::memset(bits, pass == 0 ? 0xFF : 0x00, static_cast<size_t>(size.cx) * size.cy * 4);
    bool played = false;
    const bool survived = CallGuardedAgainstFaults([&] { played = play(dc); });
    GdiFlush();
    planes[pass].assign(static_cast<const uint8_t*>(bits), static_cast<const uint8_t*>(bits) + static_cast<size_t>(size.cx) * size.cy * 4);
    SelectObject(dc, previous);
    DeleteObject(bitmap);
    DeleteDC(dc);
    if (!survived) throw ImageError(std::string(name) + ": the file is damaged (drawing it faulted)");
    if (!played) throw ImageError(std::string(name) + ": the picture cannot be drawn");
  }
  DecodedImage image;
  image.width = size.cx;
  image.height = size.cy;
  image.rgba.resize(planes[0].size());
  for (size_t i = 0; i < planes[0].size(); i += 4) {
    const uint8_t* on_white = &planes[0][i];
    const uint8_t* on_black = &planes[1][i];
    // alpha = 1 - (white - black) per channel; colour = black / alpha.
    const int coverage = 255 - std::max({on_white[0] - on_black[0], on_white[1] - on_black[1], on_white[2] - on_black[2], 0});
    uint8_t* out = &image.rgba[i];
    out[3] = static_cast<uint8_t>(coverage);
    for (int c = 0; c < 3; ++c) {
      const int value = coverage == 0 ? 0 : std::min(255, on_black[2 - c] * 255 / coverage);  // BGR to RGB
      out[c] = static_cast<uint8_t>(value);
    }
  }
  return image;
}

std::string HexWord(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "%04X", value);
  return text;
}

// The smallest size, header included, of the EMF records of fixed layout that pictures use;
// 0 for the others (variable or not drawn).
uint32_t EmfMinimumSize(uint32_t type) {
  switch (type) {
    case 2: case 3: case 4: case 5: case 6: return 28;  // polylines and polygons: bounds, count
    case 7: case 8: return 32;                          // polypolylines and polypolygons
    case 9: case 10: case 11: case 12: case 13: case 27: case 54: return 16;  // extents, origins, moves, lines
    case 14: case 15: return 20;                        // end of file, pixel
    case 16: case 17: case 18: case 19: case 20: case 21: case 22: case 24: case 25: case 34: case 37: case 40:
      return 12;                                        // modes, colours, restore, select, delete
    case 26: return 16;
    case 29: case 30: case 31: case 32: case 39: case 42: case 43: return 24;  // clips, scales, brush, ellipse, rectangle
    case 35: return 32;
    case 36: return 36;
    case 38: case 41: return 28;                        // pen, angle arc
    case 44: return 32;                                 // round rectangle
    case 45: case 46: case 47: return 40;               // arc, chord, pie
    default: return 0;
  }
}

// The smallest number of parameter words of the WMF records of fixed layout; 0 for others.
unsigned WmfMinimumWords(unsigned function) {
  switch (function) {
    case 0x0102: case 0x0103: case 0x0104: case 0x0106: case 0x0107: case 0x0127: case 0x012D: case 0x01F0: return 1;
    case 0x0201: case 0x0209: case 0x020B: case 0x020C: case 0x020D: case 0x020E: case 0x0211: case 0x0213: case 0x0214:
      return 2;
    case 0x02FC: case 0x0416: case 0x0418: case 0x041B: return 4;
    case 0x02FA: return 5;
    case 0x061C: return 6;
    case 0x0817: case 0x081A: case 0x0830: return 8;
    default: return 0;
  }
}

// Checks the records of an enhanced metafile before GDI plays them, so that a damaged file is
// the error it is on every platform rather than whatever GDI makes of it.
void CheckEmfRecords(std::span<const uint8_t> bytes) {
  const uint32_t header_size = ReadU32(bytes, 4);
  if (header_size < 88 || header_size > bytes.size()) {
    throw ImageError("EMF: the header size " + std::to_string(header_size) + " is invalid");
  }
  const size_t end = static_cast<size_t>(std::min<uint64_t>(ReadU32(bytes, 48), bytes.size()));
  for (size_t at = header_size;;) {
    if (!InBounds(end, at, 8)) {
      if (at == end) return;
      throw ImageError("EMF: the file ends inside a record");
    }
    const uint32_t type = ReadU32(bytes, at), size = ReadU32(bytes, at + 4);
    if (size < 8 || size % 4 != 0 || !InBounds(end, at, size)) {
      throw ImageError("EMF: the record at offset " + std::to_string(at) + " has the invalid size " + std::to_string(size));
    }
    if (size < EmfMinimumSize(type)) {
      throw ImageError("EMF: the record of type " + std::to_string(type) + " at offset " + std::to_string(at) + " is too short");
    }
    if (type == 14) return;  // EMR_EOF
    at += size;
  }
}

void CheckWmfRecords(std::span<const uint8_t> bytes, size_t first) {
  for (size_t at = first;;) {
    if (!InBounds(bytes.size(), at, 6)) {
      if (at == bytes.size()) return;
      throw ImageError("WMF: the file ends inside a record");
    }
    const uint64_t size = uint64_t{ReadU32(bytes, at)} * 2;
    const unsigned function = ReadU16(bytes, at + 4);
    if (size < 6 || !InBounds(bytes.size(), at, size)) {
      throw ImageError("WMF: the record at offset " + std::to_string(at) + " has the invalid size " +
                       std::to_string(size / 2) + " words");
    }
    if ((size - 6) / 2 < WmfMinimumWords(function)) {
      throw ImageError("WMF: the record of function 0x" + HexWord(function) + " at offset " + std::to_string(at) +
                       " is too short");
    }
    if (function == 0) return;  // the end record
    at += size;
  }
}

// Playing stops when a picture takes longer than this, as the library's own player does.
constexpr DWORD kPlayTimeLimitMs = 2000;

struct Deadline {
  DWORD start = GetTickCount();
  bool passed = false;
  bool Check() {
    passed = passed || GetTickCount() - start > kPlayTimeLimitMs;
    return !passed;
  }
};

int CALLBACK PlayEmfRecord(HDC dc, HANDLETABLE* handles, const ENHMETARECORD* record, int count, LPARAM data) {
  if (!reinterpret_cast<Deadline*>(data)->Check()) return 0;
  PlayEnhMetaFileRecord(dc, handles, record, static_cast<UINT>(count));
  return 1;  // a record that GDI cannot play is passed over, as the library's player does
}

int CALLBACK PlayWmfRecord(HDC dc, HANDLETABLE* handles, METARECORD* record, int count, LPARAM data) {
  if (!reinterpret_cast<Deadline*>(data)->Check()) return 0;
  PlayMetaFileRecord(dc, handles, record, static_cast<UINT>(count));
  return 1;
}

class EnhMetafile {
 public:
  explicit EnhMetafile(HENHMETAFILE h) : h_(h) {}
  ~EnhMetafile() {
    if (h_) DeleteEnhMetaFile(h_);
  }
  EnhMetafile(const EnhMetafile&) = delete;
  EnhMetafile& operator=(const EnhMetafile&) = delete;
  HENHMETAFILE get() const { return h_; }

 private:
  HENHMETAFILE h_;
};

}  // namespace

// A PNG's chunks are checked before the imaging component reads the file, as libpng checks
// them: Wine's decoder takes a chunk whose CRC does not match.
DecodedImage DecodePng(std::span<const uint8_t> bytes) {
  static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (bytes.size() < 8 || std::memcmp(bytes.data(), kSignature, 8) != 0) throw ImageError("PNG: the signature is invalid");
  for (size_t at = 8; InBounds(bytes.size(), at, 12);) {
    const uint32_t length = BigU32(bytes, at);
    if (!InBounds(bytes.size(), at + 8, uint64_t{length} + 4)) break;  // a cut file: the decoder says so
    const std::string type(reinterpret_cast<const char*>(&bytes[at + 4]), 4);
    const uint32_t crc = static_cast<uint32_t>(crc32(0, &bytes[at + 4], length + 4));
    if (crc != BigU32(bytes, at + 8 + length)) {
      throw ImageError("PNG: the chunk " + type + " at offset " + std::to_string(at) + " is damaged (its CRC does not match)");
    }
    if (type == "IEND") break;
    at += 12 + length;
  }
  return DecodeWithWic(bytes, "PNG", GUID_ContainerFormatPng);
}

DecodedImage DecodeJpeg(std::span<const uint8_t> bytes) {
  // The imaging component fills in what a cut file lacks, or fails without saying why; the
  // library refuses it as libjpeg's reader does on Linux: the data must reach the end-of-image
  // marker. The size the header declares is checked first.
  if (const Declared declared = DeclaredSize(bytes, GUID_ContainerFormatJpeg); declared.known) {
    CheckImageSize("JPEG", declared.width, declared.height);
  }
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  const size_t scan = text.find("\xFF\xDA");
  if (scan == std::string_view::npos || text.find("\xFF\xD9", scan) == std::string_view::npos) {
    throw ImageError("JPEG: the file ends before the picture's data does");
  }
  DecodedImage image = DecodeWithWic(bytes, "JPEG", GUID_ContainerFormatJpeg);
  // The start-of-frame marker tells the components, for embedding the file as it is; an
  // Adobe marker (APP14) on a four-component file means inverted CMYK.
  bool adobe = false;
  for (size_t at = 2; InBounds(bytes.size(), at, 4) && bytes[at] == 0xFF;) {
    const uint8_t marker = bytes[at + 1];
    const size_t length = static_cast<size_t>(bytes[at + 2] << 8 | bytes[at + 3]);
    if (marker == 0xEE && InBounds(bytes.size(), at + 4, 5) && std::memcmp(&bytes[at + 4], "Adobe", 5) == 0) adobe = true;
    if ((marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) &&
        InBounds(bytes.size(), at + 9, 1)) {
      image.jpeg_components = bytes[at + 9];
      break;
    }
    if (marker == 0xDA || length < 2) break;
    at += 2 + length;
  }
  if (image.jpeg_components == 1 || image.jpeg_components == 3 || image.jpeg_components == 4) {
    image.jpeg.assign(bytes.begin(), bytes.end());
    image.jpeg_inverted_cmyk = image.jpeg_components == 4 && adobe;
  } else {
    image.jpeg_components = 0;
  }
  return image;
}

// A GIF is its first frame on the logical screen: the frame where its descriptor places it,
// the rest of the screen transparent.
DecodedImage DecodeGif(std::span<const uint8_t> bytes) {
  if (InBounds(bytes.size(), 6, 4)) CheckImageSize("GIF", ReadU16(bytes, 6), ReadU16(bytes, 8));
  if (!InBounds(bytes.size(), 0, 13)) throw ImageError("GIF: the file is too short for a header");
  // A file with no colour table at all (its first image has no local one either) gets a
  // black-and-white global table: Wine's decoder reads through a missing one.
  std::vector<uint8_t> patched;
  if (!(bytes[10] & 0x80)) {
    size_t at = 13;
    while (InBounds(bytes.size(), at, 3) && bytes[at] == 0x21) {
      at += 2;
      while (InBounds(bytes.size(), at, 1) && bytes[at] != 0) at += 1 + bytes[at];
      ++at;
    }
    if (InBounds(bytes.size(), at, 10) && bytes[at] == 0x2C && !(bytes[at + 9] & 0x80)) {
      patched.assign(bytes.begin(), bytes.end());
      patched[10] = static_cast<uint8_t>((patched[10] & 0x70) | 0x80);  // a table of 2 entries
      const uint8_t table[6] = {0, 0, 0, 255, 255, 255};
      patched.insert(patched.begin() + 13, table, table + 6);
      bytes = patched;
    }
  }
  DecodedImage frame = DecodeWithWic(bytes, "GIF", GUID_ContainerFormatGif);
  const int screen_w = ReadU16(bytes, 6), screen_h = ReadU16(bytes, 8);
  if (frame.width == screen_w && frame.height == screen_h) return frame;
  // The first image descriptor, past the colour table and the extensions.
  size_t at = 13;
  if (bytes[10] & 0x80) at += 3u << ((bytes[10] & 7) + 1);
  int left = 0, top = 0;
  while (InBounds(bytes.size(), at, 1)) {
    if (bytes[at] == 0x2C && InBounds(bytes.size(), at, 5)) {
      left = ReadU16(bytes, at + 1);
      top = ReadU16(bytes, at + 3);
      break;
    }
    if (bytes[at] != 0x21 || !InBounds(bytes.size(), at, 3)) break;
    at += 2;
    while (InBounds(bytes.size(), at, 1) && bytes[at] != 0) at += 1 + bytes[at];
    ++at;
  }
  DecodedImage image;
  image.width = screen_w;
  image.height = screen_h;
  image.rgba.assign(static_cast<size_t>(screen_w) * screen_h * 4, 0);
  for (int y = 0; y < frame.height && top + y < screen_h; ++y) {
    for (int x = 0; x < frame.width && left + x < screen_w; ++x) {
      std::memcpy(&image.rgba[(static_cast<size_t>(top + y) * screen_w + left + x) * 4],
                  &frame.rgba[(static_cast<size_t>(y) * frame.width + x) * 4], 4);
    }
  }
  return image;
}
DecodedImage DecodeTiff(std::span<const uint8_t> bytes) { return DecodeWithWic(bytes, "TIFF", GUID_ContainerFormatTiff); }

DecodedImage DecodeEnhancedMetafile(std::span<const uint8_t> bytes) {
  if (bytes.size() < 88 || ReadU32(bytes, 0) != 1) throw ImageError("EMF: the file is too short for a header");
  if (ReadU32(bytes, 40) != 0x464D4520) throw ImageError("EMF: the header's signature is missing");
  CheckEmfRecords(bytes);
  EnhMetafile metafile(SetEnhMetaFileBits(static_cast<UINT>(bytes.size()), bytes.data()));
  if (!metafile.get()) throw ImageError("EMF: the file is damaged");
  ENHMETAHEADER header{};
  GetEnhMetaFileHeader(metafile.get(), sizeof header, &header);
  // The frame is in 0.01 mm.
  double w = (header.rclFrame.right - header.rclFrame.left) / 2540.0 * 96;
  double h = (header.rclFrame.bottom - header.rclFrame.top) / 2540.0 * 96;
  if (w <= 0 || h <= 0) {
    w = header.rclBounds.right - header.rclBounds.left + 1.0;
    h = header.rclBounds.bottom - header.rclBounds.top + 1.0;
  }
  const SIZE size = RasterSize("EMF", w, h);
  return PlayOntoRaster(size, "EMF", [&](HDC dc) {
    RECT bounds{0, 0, size.cx, size.cy};
    Deadline deadline;
    const BOOL played = EnumEnhMetaFile(dc, metafile.get(), &PlayEmfRecord, &deadline, &bounds);
    if (deadline.passed) throw ImageError("EMF: the picture takes too long to draw");
    return played != FALSE;
  });
}

DecodedImage DecodePlaceableMetafile(std::span<const uint8_t> bytes) {
  const PlaceableMetafileHeader header = ReadPlaceableMetafileHeader(bytes);
  const double left = header.left, top = header.top, right = header.right, bottom = header.bottom;
  CheckWmfRecords(bytes, PlaceableMetafileHeader::kRecordsAt);
  const SIZE size = RasterSize("WMF", header.NaturalWidth(), header.NaturalHeight());
  const std::span<const uint8_t> records = bytes.subspan(PlaceableMetafileHeader::kMetafileAt);
  const HMETAFILE metafile = SetMetaFileBitsEx(static_cast<UINT>(records.size()), records.data());
  if (!metafile) throw ImageError("WMF: the file is damaged");
  // The placeable header's box is the picture's window, mapped onto the whole raster.
  DecodedImage image;
  try {
    image = PlayOntoRaster(size, "WMF", [&](HDC dc) {
      SetMapMode(dc, MM_ANISOTROPIC);
      SetWindowOrgEx(dc, static_cast<int>(left), static_cast<int>(top), nullptr);
      SetWindowExtEx(dc, static_cast<int>(right - left), static_cast<int>(bottom - top), nullptr);
      SetViewportOrgEx(dc, 0, 0, nullptr);
      SetViewportExtEx(dc, size.cx, size.cy, nullptr);
      Deadline deadline;
      const BOOL played = EnumMetaFile(dc, metafile, &PlayWmfRecord, reinterpret_cast<LPARAM>(&deadline));
      if (deadline.passed) throw ImageError("WMF: the picture takes too long to draw");
      return played != FALSE;
    });
  } catch (...) {
    DeleteMetaFile(metafile);
    throw;
  }
  DeleteMetaFile(metafile);
  return image;
}

}  // namespace tolmreports::platform
