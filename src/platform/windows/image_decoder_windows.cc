// Image decoders on Windows: the Windows Imaging Component decodes PNG, JPEG, GIF and TIFF
// (the first frame) into RGBA; GDI plays enhanced and placeable metafiles onto a bitmap.
// Bitmaps and icons are the library's own decoders (bmp_decoder.cc, ico_decoder.cc).
#include <windows.h>
#include <wincodec.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <string>

#include "platform/byte_reader.h"
#include "platform/image_decoder.h"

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

DecodedImage DecodeWithWic(std::span<const uint8_t> bytes, const char* name, const GUID& container) {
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
  ComPtr<IWICFormatConverter> converter;
  hr = factory->CreateFormatConverter(converter.out());
  if (SUCCEEDED(hr)) {
    hr = converter->Initialize(frame.get(), GUID_WICPixelFormat32bppRGBA, WICBitmapDitherTypeNone, nullptr, 0,
                               WICBitmapPaletteTypeCustom);
  }
  if (FAILED(hr)) throw ImageError(std::string(name) + ": the pixels cannot be converted (" + Hex(hr) + ")");
  DecodedImage image;
  image.width = static_cast<int>(width);
  image.height = static_cast<int>(height);
  image.rgba.resize(static_cast<size_t>(width) * height * 4);
  hr = converter->CopyPixels(nullptr, width * 4, static_cast<UINT>(image.rgba.size()), image.rgba.data());
  if (FAILED(hr)) throw ImageError(std::string(name) + ": the picture's data is damaged (" + Hex(hr) + ")");
  return image;
}

// The raster's size for a picture of natural size w x h pixels at 96 per inch, by the rule
// of image_decoder.h.
SIZE RasterSize(const char* name, double w, double h) {
  if (!std::isfinite(w) || !std::isfinite(h) || w <= 0 || h <= 0) {
    throw ImageError(std::string(name) + ": the picture's bounds are empty");
  }
  const double longer = std::max(w, h);
  double scale = longer < kMetafileMinLongSide ? std::min(4.0, kMetafileMinLongSide / longer) : 1;
  if (longer * scale > kMetafileMaxSide) scale = kMetafileMaxSide / longer;
  const auto side = [&](double v) {
    return static_cast<LONG>(std::clamp(std::lround(v * scale), 1L, long{kMetafileMaxSide}));
  };
  return SIZE{side(w), side(h)};
}

// Plays `metafile` over a raster of `size` on white and on black; a pixel that comes out
// alike on both is opaque, one that the picture left alone is transparent.
DecodedImage PlayOntoRaster(HENHMETAFILE metafile, SIZE size, const char* name) {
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
    RECT bounds{0, 0, size.cx, size.cy};
    const BOOL played = PlayEnhMetaFile(dc, metafile, &bounds);
    GdiFlush();
    planes[pass].assign(static_cast<const uint8_t*>(bits), static_cast<const uint8_t*>(bits) + static_cast<size_t>(size.cx) * size.cy * 4);
    SelectObject(dc, previous);
    DeleteObject(bitmap);
    DeleteDC(dc);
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

DecodedImage DecodePng(std::span<const uint8_t> bytes) { return DecodeWithWic(bytes, "PNG", GUID_ContainerFormatPng); }

DecodedImage DecodeJpeg(std::span<const uint8_t> bytes) {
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

DecodedImage DecodeGif(std::span<const uint8_t> bytes) { return DecodeWithWic(bytes, "GIF", GUID_ContainerFormatGif); }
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
  return PlayOntoRaster(metafile.get(), RasterSize("EMF", w, h), "EMF");
}

DecodedImage DecodePlaceableMetafile(std::span<const uint8_t> bytes) {
  constexpr size_t kPlaceable = 22, kHeader = 18;
  if (bytes.size() < kPlaceable + kHeader || ReadU32(bytes, 0) != 0x9AC6CDD7) {
    throw ImageError("WMF: the file is too short for a placeable header");
  }
  const double left = ReadS16(bytes, 6), top = ReadS16(bytes, 8);
  const double right = ReadS16(bytes, 10), bottom = ReadS16(bytes, 12);
  const unsigned inch = ReadU16(bytes, 14);
  if (inch == 0) throw ImageError("WMF: the header gives 0 units per inch");
  const unsigned type = ReadU16(bytes, kPlaceable), header_words = ReadU16(bytes, kPlaceable + 2);
  if ((type != 1 && type != 2) || header_words != 9) throw ImageError("WMF: the metafile header is invalid");
  CheckWmfRecords(bytes, kPlaceable + kHeader);
  const double w = std::abs(right - left) / inch * 96, h = std::abs(bottom - top) / inch * 96;
  const SIZE size = RasterSize("WMF", w, h);
  // The picture's extent in 0.01 mm, for GDI's conversion into an enhanced metafile.
  METAFILEPICT picture{};
  picture.mm = MM_ANISOTROPIC;
  picture.xExt = static_cast<LONG>(std::lround(std::abs(right - left) / inch * 2540));
  picture.yExt = static_cast<LONG>(std::lround(std::abs(bottom - top) / inch * 2540));
  const std::span<const uint8_t> records = bytes.subspan(kPlaceable);
  EnhMetafile metafile(SetWinMetaFileBits(static_cast<UINT>(records.size()), records.data(), nullptr, &picture));
  if (!metafile.get()) throw ImageError("WMF: the file is damaged");
  return PlayOntoRaster(metafile.get(), size, "WMF");
}

}  // namespace tolmreports::platform
