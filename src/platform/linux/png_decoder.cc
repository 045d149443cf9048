// PNG through libpng's simplified API, which converts every colour type and depth
// (palette, grey, 16-bit, tRNS, alpha, interlacing) to 8-bit RGBA and reports errors in
// its own structure instead of unwinding through our frames.
#include <png.h>

#include <string>

#include "platform/image_decoder.h"

namespace tolmreports::platform {
namespace {

// Frees libpng's state however the decoding ends.
class PngImage {
 public:
  PngImage() {
    image_.version = PNG_IMAGE_VERSION;
  }
  ~PngImage() { png_image_free(&image_); }
  PngImage(const PngImage&) = delete;
  PngImage& operator=(const PngImage&) = delete;

  png_image* get() { return &image_; }
  [[noreturn]] void Fail() const {
    throw ImageError(std::string("PNG: ") + (image_.message[0] ? image_.message : "unreadable"));
  }

 private:
  png_image image_{};
};

}  // namespace

DecodedImage DecodePng(std::span<const uint8_t> bytes) {
  PngImage png;
  if (!png_image_begin_read_from_memory(png.get(), bytes.data(), bytes.size())) png.Fail();
  CheckImageSize("PNG", png.get()->width, png.get()->height);

  DecodedImage image;
  png.get()->format = PNG_FORMAT_RGBA;
  image.width = static_cast<int>(png.get()->width);
  image.height = static_cast<int>(png.get()->height);
  image.rgba.resize(PNG_IMAGE_SIZE(*png.get()));
  if (!png_image_finish_read(png.get(), nullptr, image.rgba.data(), 0, nullptr)) png.Fail();
  return image;
}

}  // namespace tolmreports::platform
