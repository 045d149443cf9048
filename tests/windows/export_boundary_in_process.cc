// The export boundary of the Windows test program: the tests of the core call the entry
// points inside their own process and expect the run's C++ exception, as on Linux. The
// structured exception that the DLL raises is tested through the DLL by the test host.
#include "platform/export_boundary.h"

namespace tolmreports::platform {

bool RunAtExportBoundary(const std::function<bool()>& run) { return run(); }

}  // namespace tolmreports::platform
