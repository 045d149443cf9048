// The exported entry points, made from the list of entry_points.h: each runs its report's
// module. An error leaves the entry point after the run's clean-up as the platform makes it
// (platform/export_boundary.h): on Linux the C++ exception that ended the run (a
// tolmreports::Error), on Windows a structured exception carrying its message.
#define TOLMREPORTS_BUILDING_LIBRARY
#include "tolmreports.h"

#include <cstdint>
#include <type_traits>

#include "entry/entry_points.h"
#include "entry/run.h"
#include "platform/export_boundary.h"
#include "reports/data_module.h"

// The module classes and their factories, which each module's .cc defines.
namespace tolmreports::reports {
#define TOLMREPORTS_DECLARE_MODULE(entry_point, Module, ...) \
  class Module;                                                   \
  template <>                                                     \
  std::unique_ptr<DataModule> NewDataModule<Module>();
TOLMREPORTS_ENTRY_POINTS(TOLMREPORTS_DECLARE_MODULE)
#undef TOLMREPORTS_DECLARE_MODULE
}  // namespace tolmreports::reports

// An entry point returns what the public header declares for it: the run's outcome as 1 or 0
// (int32_t), or nothing.
#define TOLMREPORTS_DEFINE_EXPORT(entry_point, Module, ...)                                              \
  static_assert(std::is_same_v<decltype(entry_point()), void> ||                                        \
                std::is_same_v<decltype(entry_point()), std::int32_t>);                                 \
  extern "C" TOLMREPORTS_API decltype(entry_point()) TOLMREPORTS_CALL entry_point(void) {              \
    const bool outcome = ::tolmreports::platform::RunAtExportBoundary([] {                             \
      return ::tolmreports::entry::Run(#entry_point, &::tolmreports::reports::NewDataModule<            \
                                                         ::tolmreports::reports::Module>);               \
    });                                                                                                 \
    return static_cast<decltype(entry_point())>(outcome ? 1 : 0);                                       \
  }
TOLMREPORTS_ENTRY_POINTS(TOLMREPORTS_DEFINE_EXPORT)
#undef TOLMREPORTS_DEFINE_EXPORT
