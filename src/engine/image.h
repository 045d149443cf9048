// A decoded picture: what the image decoders produce and the devices draw. Pixels are RGBA,
// 8 bits per channel, not premultiplied, rows top to bottom without padding. A JPEG keeps its
// original bytes as well, so that a PDF can carry them as they are.
#ifndef TOLMREPORTS_ENGINE_IMAGE_H_
#define TOLMREPORTS_ENGINE_IMAGE_H_

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tolmreports::engine {

struct Image {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;  // width * height * 4 bytes

  // The file the pixels came from when it was a baseline or progressive JPEG; empty
  // otherwise. jpeg_components is its colour components: 1 grey, 3 RGB/YCbCr, 4 CMYK.
  std::vector<std::uint8_t> jpeg;
  int jpeg_components = 0;
  bool jpeg_inverted_cmyk = false;  // Adobe CMYK JPEGs store inverted components

  bool HasAlpha() const {
    for (std::size_t i = 3; i < rgba.size(); i += 4) {
      if (rgba[i] != 255) return true;
    }
    return false;
  }
};

}  // namespace tolmreports::engine

#endif  // TOLMREPORTS_ENGINE_IMAGE_H_
