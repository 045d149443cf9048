// The error of the devices: an output file that cannot be written, a picture or a font that
// cannot be embedded. The message names the file or the object.
#ifndef TOLMREPORTS_RENDER_OUTPUT_ERROR_H_
#define TOLMREPORTS_RENDER_OUTPUT_ERROR_H_

#include "tolmreports.h"

namespace tolmreports::render {

class OutputError : public Error {
 public:
  using Error::Error;
};

}  // namespace tolmreports::render

#endif  // TOLMREPORTS_RENDER_OUTPUT_ERROR_H_
