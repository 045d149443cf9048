// TIFF through libtiff's RGBA interface, which converts every photometric kind, depth and
// codec that the library was built with (none, LZW, Deflate, PackBits, CCITT, ...) to 8-bit
// RGBA. The first page is decoded. Errors and warnings go to handlers of this file only:
// the first error becomes the exception's message, warnings are dropped, nothing reaches
// stderr and the process-wide handlers are left alone.
#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/image_decoder.h"

namespace tolmreports::platform {
namespace {

struct MemoryFile {
  std::span<const uint8_t> bytes;
  uint64_t position = 0;
  std::string error;  // the first error libtiff reported
};

tmsize_t Read(thandle_t handle, void* buffer, tmsize_t count) {
  auto* file = static_cast<MemoryFile*>(handle);
  if (count <= 0 || file->position >= file->bytes.size()) return 0;
  const uint64_t n = std::min<uint64_t>(static_cast<uint64_t>(count),
                                        file->bytes.size() - file->position);
  std::copy_n(file->bytes.data() + file->position, n, static_cast<uint8_t*>(buffer));
  file->position += n;
  return static_cast<tmsize_t>(n);
}

tmsize_t Write(thandle_t, void*, tmsize_t) { return 0; }

toff_t Seek(thandle_t handle, toff_t offset, int whence) {
  auto* file = static_cast<MemoryFile*>(handle);
  uint64_t base = 0;
  if (whence == SEEK_CUR) base = file->position;
  if (whence == SEEK_END) base = file->bytes.size();
  // Offsets are unsigned here; a seek before the start wraps and is refused.
  const uint64_t target = base + offset;
  if (whence != SEEK_SET && target < base) return static_cast<toff_t>(-1);
  file->position = target;
  return target;
}

int Close(thandle_t) { return 0; }
toff_t Size(thandle_t handle) { return static_cast<MemoryFile*>(handle)->bytes.size(); }
int Map(thandle_t, void**, toff_t*) { return 0; }
void Unmap(thandle_t, void*, toff_t) {}

int OnError(TIFF*, void* user_data, const char* module, const char* format, va_list args) {
  auto* file = static_cast<MemoryFile*>(user_data);
  if (file->error.empty()) {
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    file->error = text;
  }
  return 1;  // handled: the process-wide handler is not called
}

int OnWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

class TiffFile {
 public:
  explicit TiffFile(std::span<const uint8_t> bytes) { file_.bytes = bytes;
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (options == nullptr) throw ImageError("TIFF: out of memory");
    TIFFOpenOptionsSetErrorHandlerExtR(options, OnError, &file_);
    TIFFOpenOptionsSetWarningHandlerExtR(options, OnWarning, &file_);
    // One buffer never needs more than the largest picture we accept, plus slack.
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, static_cast<tmsize_t>(kMaxImageBytes + 65536));
    // "m": no memory mapping, so libtiff reads through Read() only.
    tiff_ = TIFFClientOpenExt("logo", "rm", &file_, Read, Write, Seek, Close, Size, Map, Unmap,
                              options);
    TIFFOpenOptionsFree(options);
    if (tiff_ == nullptr) Fail("the file is not a readable TIFF");
  }
  ~TiffFile() {
    if (tiff_ != nullptr) TIFFClose(tiff_);
  }
  TiffFile(const TiffFile&) = delete;
  TiffFile& operator=(const TiffFile&) = delete;

  TIFF* get() const { return tiff_; }
  [[noreturn]] void Fail(const std::string& fallback) const {
    throw ImageError("TIFF: " + (file_.error.empty() ? fallback : file_.error));
  }

 private:
  MemoryFile file_;  // read by libtiff through the handle
  TIFF* tiff_ = nullptr;
};

}  // namespace

DecodedImage DecodeTiff(std::span<const uint8_t> bytes) {
  TiffFile file(bytes);
  TIFF* tiff = file.get();
  uint32_t width = 0, height = 0;
  if (!TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width) ||
      !TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height)) {
    file.Fail("the picture's size is missing");
  }
  CheckImageSize("TIFF", width, height);
  char message[1024] = {};
  if (!TIFFRGBAImageOK(tiff, message)) file.Fail(message);

  std::vector<uint32_t> raster(static_cast<size_t>(width) * height);
  if (!TIFFReadRGBAImageOriented(tiff, width, height, raster.data(), ORIENTATION_TOPLEFT, 1)) {
    file.Fail("the picture's data cannot be read");
  }
  DecodedImage image;
  image.width = static_cast<int>(width);
  image.height = static_cast<int>(height);
  image.rgba.resize(raster.size() * 4);
  for (size_t i = 0; i < raster.size(); ++i) {
    const uint32_t p = raster[i];
    const unsigned a = TIFFGetA(p);
    uint8_t* out = image.rgba.data() + i * 4;
    // libtiff hands back premultiplied colour; the picture keeps it straight.
    const auto straight = [a](unsigned c) {
      return static_cast<uint8_t>(a == 0 ? 0 : std::min(255u, (c * 255 + a / 2) / a));
    };
    out[0] = straight(TIFFGetR(p));
    out[1] = straight(TIFFGetG(p));
    out[2] = straight(TIFFGetB(p));
    out[3] = static_cast<uint8_t>(a);
  }
  return image;
}

}  // namespace tolmreports::platform
