// The error kinds of the engine. Each kind adds the context that makes its message useful
// (the file and line of a data packet, the expression and the position in it); all derive
// from tolmreports::Error, which the host catches.
#ifndef TOLMREPORTS_ENGINE_ERRORS_H_
#define TOLMREPORTS_ENGINE_ERRORS_H_

#include "tolmreports.h"

namespace tolmreports {

// A data packet could not be read, or a dataset could not do what was asked of it.
class DataError : public Error {
 public:
  using Error::Error;
};

// An expression could not be compiled or evaluated.
class ExpressionError : public Error {
 public:
  using Error::Error;
};

// A display format could not be applied to a value.
class FormatError : public Error {
 public:
  using Error::Error;
};

}  // namespace tolmreports

#endif  // TOLMREPORTS_ENGINE_ERRORS_H_
