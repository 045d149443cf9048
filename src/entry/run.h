// The run: one call of an entry point, on a data module created for that call, with the
// context (exchange folder, regional settings, clock, output) taken from the operating system
// once per call.
#ifndef TOLMREPORTS_ENTRY_RUN_H_
#define TOLMREPORTS_ENTRY_RUN_H_

#include <memory>
#include <string_view>

#include "reports/data_module.h"

namespace tolmreports::entry {

// Creates the module of a report, or returns null when the report is not built yet.
using DataModuleFactory = std::unique_ptr<reports::DataModule> (*)();

// The run of the entry point `entry_point`:
//   - a report that is not built yet (the factory returns null) ends the call with Error
//     "<entry point>: this report is not built yet ..." and touches no file;
//   - creates the module; when the exchange folder holds no report.json, frees it and returns
//     false: nothing is read, deleted or shown;
//   - otherwise chooses the output (before any file is read), empties the report's dataset
//     list, reads report.json (by its byte-order mark, else Windows-1252) and deletes it,
//     parses it into a configuration, attaches one dataset per entry of its datasets, runs
//     the module's steps with the run's context, frees the configuration and the module, and
//     returns true.
// `entry_point` names the run's output ("PrintReportDinamico-1.pdf").
// Throws whatever a step throws, after the configuration and the module are freed: the
// configuration's ConversionError, the loader's ComponentError and DataError, the module's
// and the engine's errors, and Error when no output is available. Any other exception
// becomes an Error: memory that runs out says what the run was doing ("PrintReportDinamico:
// not enough memory to go on loading the dataset 'Consulta' ..."). A call while another run
// is in progress in the process throws Error naming that run at once, without waiting.
bool Run(std::string_view entry_point, DataModuleFactory create);

}  // namespace tolmreports::entry

#endif  // TOLMREPORTS_ENTRY_RUN_H_
