// Image decoding for the pictures that the host leaves in the exchange folder (the logo, the
// PIX QR code). The format is chosen by the first two bytes of the file alone; every decoder
// turns its format into one raster picture of RGBA8 pixels. Nothing here depends on an
// operating-system type: the decoders that need an OS library are chosen by the build.
#ifndef TOLMREPORTS_PLATFORM_IMAGE_DECODER_H_
#define TOLMREPORTS_PLATFORM_IMAGE_DECODER_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "tolmreports.h"

namespace tolmreports {

// A picture could not be decoded. The message names the format and what was wrong,
// such as "BMP: the palette index 7 is outside the 4-colour palette".
class ImageError : public Error {
 public:
  using Error::Error;
};

}  // namespace tolmreports

namespace tolmreports::platform {

// A decoded picture. Empty (width and height 0, no pixels) when the file's start names no
// format that the reader knows.
struct DecodedImage {
  int width = 0;
  int height = 0;
  // width * height * 4 bytes: R, G, B, A per pixel, alpha not premultiplied, rows top to bottom.
  std::vector<uint8_t> rgba;
  // The whole original file when it was a JPEG, so that a PDF can embed it as it is; empty
  // for every other format.
  std::vector<uint8_t> jpeg;
  // For a JPEG: 1 (grey), 3 (colour) or 4 (CMYK or YCCK); 0 otherwise.
  int jpeg_components = 0;
  // For a four-component JPEG written by Adobe software, whose CMYK values are stored
  // inverted (0 = full ink); a PDF then needs the decode array [1 0 1 0 1 0 1 0].
  bool jpeg_inverted_cmyk = false;

  bool empty() const { return width == 0 || height == 0; }
  // Whether any pixel is less than opaque.
  bool HasAlpha() const {
    for (std::size_t i = 3; i < rgba.size(); i += 4) {
      if (rgba[i] != 255) return true;
    }
    return false;
  }
};

// The most pixel memory that one picture may declare: width * height * 4 bytes.
inline constexpr uint64_t kMaxImageBytes = 256ull * 1024 * 1024;

// The format that the first two bytes of a file select.
enum class ImageFormat {
  kNone,  // fewer than two bytes, or a pair that no row names
  kIcon,                     // 00 00
  kEnhancedMetafile,         // 01 00
  kBitmap,                   // "BM"
  kGif,                      // "GI"
  kTiff,                     // "II" (little-endian TIFF only)
  kPng,                      // 89 50
  kPlaceableMetafile,        // D7 CD
  kJpeg,                     // FF D8
};

// Returns the format that the first two bytes of `bytes` select; kNone for anything else,
// including fewer than two bytes. Looks at nothing beyond those two bytes.
ImageFormat SniffImageFormat(std::span<const uint8_t> bytes);

// Decodes a whole image file held in memory. Returns an empty picture when
// SniffImageFormat gives kNone. Throws ImageError, naming the format and the fault, when
// the selected decoder cannot read the content, or when the picture declares more than
// kMaxImageBytes of pixels (refused before any pixel memory is allocated), or when memory
// runs out. Never reads outside `bytes`. Metafiles come back rasterized (see
// DecodeEnhancedMetafile).
DecodedImage DecodeImage(std::span<const uint8_t> bytes);

// The decoders by format, for DecodeImage and for tests; each has DecodeImage's contract
// for its own format (except that running out of memory is std::bad_alloc) and assumes
// nothing about the first bytes (it checks them itself).
DecodedImage DecodeBmp(std::span<const uint8_t> bytes);
DecodedImage DecodeIcon(std::span<const uint8_t> bytes);
DecodedImage DecodePng(std::span<const uint8_t> bytes);
DecodedImage DecodeJpeg(std::span<const uint8_t> bytes);
DecodedImage DecodeGif(std::span<const uint8_t> bytes);
// Little-endian and big-endian TIFF alike; DecodeImage routes only "II" here. Decodes the
// first page.
DecodedImage DecodeTiff(std::span<const uint8_t> bytes);
// Metafiles are played onto a raster: the picture's bounds at 96 pixels per inch, scaled
// up so that the longer side has at least kMetafileMinLongSide pixels (at most 4 times)
// and down so that neither side exceeds kMetafileMaxSide. Untouched pixels are transparent.
inline constexpr int kMetafileMinLongSide = 1024;
inline constexpr int kMetafileMaxSide = 4096;

// The raster that a metafile of natural size w x h pixels (96 per inch) is played onto, by
// the rule above. Throws ImageError "<name>: the picture's bounds are empty" for a size that
// is not positive and finite.
struct MetafileRaster {
  int width, height;
  double scale;  // raster pixels per natural pixel
};
MetafileRaster ChooseMetafileRaster(const char* name, double w, double h);
DecodedImage DecodeEnhancedMetafile(std::span<const uint8_t> bytes);
DecodedImage DecodePlaceableMetafile(std::span<const uint8_t> bytes);

// A device-independent bitmap as it is stored inside an icon or a metafile record: the
// BITMAPINFO header, its colour table, then the pixels (no file header).
struct DibSource {
  std::span<const uint8_t> header_and_colors;  // the BITMAPINFO: header then colour table
  std::span<const uint8_t> pixels;              // the pixel rows as stored
  // Icons store twice the height (the colour rows, then a 1-bit AND mask); when set, the
  // mask rows follow the colour rows in `pixels` and clear the alpha of the pixels they mark.
  // A 32-bit icon keeps alpha in the fourth byte of each pixel; a 32-bit bitmap ignores it.
  bool icon_with_mask = false;
  const char* format_name = "BMP";
};

// Decodes a device-independent bitmap. Throws ImageError prefixed by `format_name`.
DecodedImage DecodeDib(const DibSource& dib);

// Splits a packed DIB (BITMAPINFO, colour table and pixels in one block, as icons and
// Windows metafiles store it) where its header says the colour table ends. Throws
// ImageError prefixed by `format_name` when the header or the table runs past the block.
DibSource SplitPackedDib(std::span<const uint8_t> packed, const char* format_name);

// Throws ImageError ("<format>: the picture's size WxH is too large") when width*height*4
// exceeds kMaxImageBytes, or ("<format>: the picture's size WxH is invalid") when a side is
// not positive.
void CheckImageSize(const char* format_name, int64_t width, int64_t height);

}  // namespace tolmreports::platform

#endif  // TOLMREPORTS_PLATFORM_IMAGE_DECODER_H_
