// A picture as the engine holds and the devices draw it: the platform's decoded image
// (RGBA pixels, and a JPEG's original bytes so that a PDF can carry them as they are).
#ifndef TOLMREPORTS_ENGINE_IMAGE_H_
#define TOLMREPORTS_ENGINE_IMAGE_H_

#include "platform/image_decoder.h"

namespace tolmreports::engine {

using Image = platform::DecodedImage;

}  // namespace tolmreports::engine

#endif  // TOLMREPORTS_ENGINE_IMAGE_H_
