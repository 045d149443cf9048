// On Windows the run's error becomes a structured exception. The C++ exception is caught
// and destroyed first (the catch block is left before RaiseException), so the stack below
// the exported function is unwound and freed before the host sees anything; the message is
// kept in a buffer of the library until the next error.
#include <windows.h>

#include <exception>
#include <string>

#include "platform/export_boundary.h"

namespace tolmreports::platform {
namespace {

std::string& MessageBuffer() {
  static std::string message;
  return message;
}

const char kOutOfMemory[] = "Out of memory";
const char kUnknown[] = "The run ended with an error that gives no message";

}  // namespace

bool RunAtExportBoundary(const std::function<bool()>& run) {
  const char* message = nullptr;
  try {
    return run();
  } catch (const std::exception& e) {
    try {
      MessageBuffer() = e.what();
      message = MessageBuffer().c_str();
    } catch (...) {
      message = kOutOfMemory;
    }
  } catch (...) {
    message = kUnknown;
  }
  const ULONG_PTR arguments[1] = {reinterpret_cast<ULONG_PTR>(message)};
  RaiseException(kErrorExceptionCode, EXCEPTION_NONCONTINUABLE, 1, arguments);
  return false;  // not reached: the exception is non-continuable
}

}  // namespace tolmreports::platform
