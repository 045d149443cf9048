// tolmreports: the report library of the TOLM hospital application's financial module.
//
// A host writes report.json, the XML data packets and an optional logo into its exchange
// folder (the folder of its executable, or the one TOLMREPORTS_FOLDER names) and calls one
// of the entry points below; the library reads (and deletes) those files, builds the report
// and prints or previews it. A run's error leaves the entry point as a tolmreports::Error (on
// Linux) after the run has freed everything it created; on Windows as the structured
// exception TOLMREPORTS_ERROR_EXCEPTION (below).
//
// The entry points take no argument, keep nothing from one call to the next and are called
// from one thread, one at a time: every run uses the same file names in the same folder.
#ifndef TOLMREPORTS_H_
#define TOLMREPORTS_H_

#include <stdint.h>

#if defined(_WIN32)
#if defined(TOLMREPORTS_BUILDING_LIBRARY)
#define TOLMREPORTS_API  // the DLL's .def file names the exports, undecorated
#else
#define TOLMREPORTS_API __declspec(dllimport)
#endif
#define TOLMREPORTS_CALL __stdcall
// The code of the structured exception that a run's error raises on Windows: non-continuable,
// with one parameter (ExceptionInformation[0]), the address of the error's message as
// NUL-terminated UTF-8, valid until the next call of an entry point.
#define TOLMREPORTS_ERROR_EXCEPTION 0xE0524550u
#else
#define TOLMREPORTS_API __attribute__((visibility("default")))
#define TOLMREPORTS_CALL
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

// Each entry point runs one report on the files of the exchange folder. When the folder holds
// no report.json, nothing is read, deleted, printed or shown. An entry point whose report is
// not built into this version of the library raises an error naming it and touches no file.

// The dynamic report: a table whose columns, totals and options come from report.json,
// always shown in the preview. Returns 1 when the run went through to its output (also when
// the preview was only closed), 0 when the folder holds no report.json.
TOLMREPORTS_API int32_t TOLMREPORTS_CALL PrintReportDinamico(void);

// Accounts receivable and accounts payable: bills grouped by payment type, with an optional
// outer grouping and a tax summary; previewed when report.json asks for it, else printed.
TOLMREPORTS_API void TOLMREPORTS_CALL PrintContasReceber(void);
TOLMREPORTS_API void TOLMREPORTS_CALL PrintContasPagar(void);

// The daily cash report: cash movements by cash closing, optionally by user, with the
// summaries of receipts in cash and on credit; previewed when report.json asks, else printed.
TOLMREPORTS_API void TOLMREPORTS_CALL PrintCaixaDiario(void);

// The payment receipt (three copies on an A4 sheet) and the transfer receipt (two copies,
// each on an 80 x 160 mm page); always printed, from the first record of the dataset
// DataSetRecibo. A receipt is never printed blank: a configuration without DataSetRecibo, or
// a DataSetRecibo without a record, raises an error that says so, and nothing is printed.
TOLMREPORTS_API void TOLMREPORTS_CALL PrintRecibo(void);
TOLMREPORTS_API void TOLMREPORTS_CALL PrintReciboTransferencia(void);

// The voucher with the PIX payment QR code (pix.bmp, never changed or deleted; one that
// cannot be read leaves the code's place empty); always printed. Returns 1 when the run
// went through to its output (also when the print dialog was cancelled), 0 when the folder
// holds no report.json.
TOLMREPORTS_API int32_t TOLMREPORTS_CALL PrintQRCodePIX(void);

#ifdef __cplusplus
}  // extern "C"
#endif

#endif  // TOLMREPORTS_H_
