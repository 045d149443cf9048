// tolmreports: the report library of the TOLM hospital application's financial module.
//
// A host writes report.json, the XML data packets and an optional logo into its exchange
// folder (the folder of its executable, or the one TOLMREPORTS_FOLDER names) and calls one
// of the entry points below; the library reads (and deletes) those files, builds the report
// and prints or previews it. A run's error leaves the entry point as a tolmreports::Error (on
// Linux) after the run has freed everything it created.
//
// The entry points take no argument, keep nothing from one call to the next and are called
// from one thread, one at a time: every run uses the same file names in the same folder.
#ifndef TOLMREPORTS_H_
#define TOLMREPORTS_H_

#include <stdint.h>

#if defined(_WIN32)
#if defined(TOLMREPORTS_BUILDING_LIBRARY)
#define TOLMREPORTS_API __declspec(dllexport)
#else
#define TOLMREPORTS_API __declspec(dllimport)
#endif
#else
#define TOLMREPORTS_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
#include <stdexcept>

namespace tolmreports {

// The root of every error a run can raise. The message is the text the host shows.
class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace tolmreports

extern "C" {
#endif

// The dynamic report: a table whose columns, totals and options come from report.json,
// always shown in the preview. Returns 1 when the run went through to its output (also when
// the preview was only closed), 0 when the folder holds no report.json: then nothing was
// read, deleted or shown.
TOLMREPORTS_API int32_t PrintReportDinamico(void);

// Accounts receivable and accounts payable: the bills of the first dataset grouped by payment
// type, with an outer grouping and a tax summary that report.json switches, previewed when
// visualizar is true, else printed. Return nothing; with no report.json they do nothing.
TOLMREPORTS_API void PrintContasReceber(void);
TOLMREPORTS_API void PrintContasPagar(void);

#ifdef __cplusplus
}  // extern "C"
#endif

#endif  // TOLMREPORTS_H_
