// Where a data module's Imprimir sends its report: the engine's preparation and the output
// of the run (the print dialog and a printer, the preview window, or the files that stand in
// for them). The run sequence gives each module one (src/entry/run_output.h).
#ifndef TOLMREPORTS_REPORTS_REPORT_OUTPUT_H_
#define TOLMREPORTS_REPORTS_REPORT_OUTPUT_H_

#include "engine/report.h"

namespace tolmreports::reports {

class ReportOutput {
 public:
  virtual ~ReportOutput() = default;

  // Prepares `report` anew, discarding any result of an earlier call, so that what is
  // printed is the report as it stands now.
  // Throws the engine's errors (ExpressionError, DataError, FormatError, FontError).
  virtual void PrepareReport(const engine::Report& report) = 0;

  // Prints, or shows the preview of, what PrepareReport prepared last; the preview returns
  // when it is closed. The printer is the one `report`'s print options name.
  // REQUIRES: PrepareReport succeeded. Throws Error naming what failed.
  virtual void Print(const engine::Report& report) = 0;
  virtual void ShowPreparedReport(const engine::Report& report) = 0;
};

}  // namespace tolmreports::reports

#endif  // TOLMREPORTS_REPORTS_REPORT_OUTPUT_H_
