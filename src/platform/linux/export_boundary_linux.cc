// On Linux the run's C++ exception is the error the host receives.
#include "platform/export_boundary.h"

namespace tolmreports::platform {

bool RunAtExportBoundary(const std::function<bool()>& run) { return run(); }

}  // namespace tolmreports::platform
