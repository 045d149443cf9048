// Metafiles (placeholder until the player lands).
#include "platform/image_decoder.h"

namespace tolmreports::platform {

DecodedImage DecodeEnhancedMetafile(std::span<const uint8_t> bytes) {
  throw ImageError("EMF: not supported yet");
}
DecodedImage DecodePlaceableMetafile(std::span<const uint8_t> bytes) {
  throw ImageError("WMF: not supported yet");
}

}  // namespace tolmreports::platform
