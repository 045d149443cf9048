// The image reader's format selection (the first two bytes pick the decoder, nothing else)
// and the raster size that metafiles are played onto.
#include "platform/image_decoder.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <string>

namespace tolmreports::platform {

// Routes a picture to the decoder that its first two bytes select, and holds the size rules for
// rasters. DecodeImage sniffs the format, dispatches on it and turns exhausted memory into an
// ImageError that names the format. Two further functions work on sizes alone: one refuses a
// picture that is too large, the other scales a metafile to fit its limits.
ImageFormat SniffImageFormat(std::span<const uint8_t> bytes) {
  if (bytes.size() < 2) return ImageFormat::kNone;
  // The second byte is the high one, so the constants read backwards: "BM" is 42 4D in the file
  // and 0x4D42 here.
  switch (bytes[0] | bytes[1] << 8) {
    // Two zero bytes are enough to select the icon decoder, which then throws if the rest is no
    // icon, whereas an unknown pair gives an empty picture.
    case 0x0000: return ImageFormat::kIcon;
    case 0x0001: return ImageFormat::kEnhancedMetafile;
    case 0x4D42: return ImageFormat::kBitmap;
    case 0x4947: return ImageFormat::kGif;
    case 0x4949: return ImageFormat::kTiff;
    case 0x5089: return ImageFormat::kPng;
    case 0xCDD7: return ImageFormat::kPlaceableMetafile;
    case 0xD8FF: return ImageFormat::kJpeg;
    default: return ImageFormat::kNone;
  }
}

namespace {

DecodedImage DecodeByFormat(ImageFormat format, std::span<const uint8_t> bytes) {
  switch (format) {
    case ImageFormat::kNone: return {};
    case ImageFormat::kIcon: return DecodeIcon(bytes);
    case ImageFormat::kEnhancedMetafile: return DecodeEnhancedMetafile(bytes);
    case ImageFormat::kBitmap: return DecodeBmp(bytes);
    case ImageFormat::kGif: return DecodeGif(bytes);
    case ImageFormat::kTiff: return DecodeTiff(bytes);
    case ImageFormat::kPng: return DecodePng(bytes);
    case ImageFormat::kPlaceableMetafile: return DecodePlaceableMetafile(bytes);
    case ImageFormat::kJpeg: return DecodeJpeg(bytes);
  }
  return {};
}

const char* FormatName(ImageFormat format) {
  switch (format) {
    case ImageFormat::kIcon: return "ICO";
    case ImageFormat::kEnhancedMetafile: return "EMF";
    case ImageFormat::kBitmap: return "BMP";
    case ImageFormat::kGif: return "GIF";
    case ImageFormat::kTiff: return "TIFF";
    case ImageFormat::kPng: return "PNG";
    case ImageFormat::kPlaceableMetafile: return "WMF";
    case ImageFormat::kJpeg: return "JPEG";
    case ImageFormat::kNone: break;
  }
  return "image";
}

}  // namespace

DecodedImage DecodeImage(std::span<const uint8_t> bytes) {
  // Sniffed outside the try block so that the handler can still name the format.
  const ImageFormat format = SniffImageFormat(bytes);
  try {
    return DecodeByFormat(format, bytes);
  } catch (const std::bad_alloc&) {
    // A picture within the size limit can still find the memory taken; that too is the
    // decoder's failure, for the caller that guards the logo.
    throw ImageError(std::string(FormatName(format)) + ": out of memory for the picture");
  }
}

void CheckImageSize(const char* format_name, int64_t width, int64_t height) {
  const std::string size = std::to_string(width) + "x" + std::to_string(height);
  if (width <= 0 || height <= 0) {
    throw ImageError(std::string(format_name) + ": the picture's size " + size + " is invalid");
  }
  // Each side alone is bounded first, so the product cannot overflow.
  constexpr int64_t kMaxPixels = static_cast<int64_t>(kMaxImageBytes / 4);
  // The limit is 67108864 pixels: 8192x8192 just passes and 8193x8192 is refused. With both sides
  // within it, the product is at most 2^52.
  if (width > kMaxPixels || height > kMaxPixels || width * height > kMaxPixels) {
    throw ImageError(std::string(format_name) + ": the picture's size " + size +
                     " is too large");
  }
}

MetafileRaster ChooseMetafileRaster(const char* name, double w, double h) {
  // NaN fails every ordered comparison, so the finite test is what catches it.
  if (!std::isfinite(w) || !std::isfinite(h) || w <= 0 || h <= 0) {
    throw ImageError(std::string(name) + ": the picture's bounds are empty");
  }
  const double longer = std::max(w, h);
  // 512x256 is doubled to 1024x512, while 100x50 would need 10.24 times and stops at 4, giving
  // 400x200.
  double scale = longer < kMetafileMinLongSide ? std::min(4.0, kMetafileMinLongSide / longer) : 1;
  // Only a picture that was not enlarged can get here, as enlarging stops at the minimum long
  // side: 8192x100 gets scale 0.5 and becomes 4096x50.
  if (longer * scale > kMetafileMaxSide) scale = kMetafileMaxSide / longer;
  const auto side = [&](double v) {
    // The lower bound keeps a thin picture drawable: 10000x1 has scale 0.4096, and its height
    // would round to 0.
    return static_cast<int>(std::clamp(std::lround(v * scale), 1L, long{kMetafileMaxSide}));
  };
  return MetafileRaster{side(w), side(h), scale};
}

}  // namespace tolmreports::platform
