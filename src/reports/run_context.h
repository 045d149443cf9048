// What a run hands to its report module besides the configuration: everything a module would
// otherwise take from the operating system. The run (src/entry/) builds it once per call; no
// module reads the environment, the locale or the clock on its own.
#ifndef TOLMREPORTS_REPORTS_RUN_CONTEXT_H_
#define TOLMREPORTS_REPORTS_RUN_CONTEXT_H_

#include <filesystem>
#include <functional>

#include "engine/regional_settings.h"
#include "platform/clock.h"
#include "reports/report_output.h"

namespace tolmreports::reports {

struct RunContext {
  // The exchange folder, ending with a path separator: the logo, pix.bmp and the data files.
  std::filesystem::path folder;
  // The regional settings that the report prints with.
  engine::RegionalSettings regional = engine::RegionalSettings::PtBr();
  // The clock: the local date and time, read when a step needs it.
  std::function<platform::LocalDateTime()> now = platform::LocalNow;
  // Where Imprimir sends the report; borrowed from the run. Null in tests of the steps that
  // come before Imprimir.
  ReportOutput* output = nullptr;
};

}  // namespace tolmreports::reports

#endif  // TOLMREPORTS_REPORTS_RUN_CONTEXT_H_
