// The library's reports, one line each: the exported entry point, the data-module class of
// its report (in tolmreports::reports; NotBuiltYet while the report is not built), the
// report's folder (its example under examples/<folder>/, its module and steps under
// src/reports/.../<folder>/) and the title it is printed and previewed under. Everything that
// names the reports is made from this list: the exports (exports.cc), the linker's list of
// exported symbols (CMakeLists.txt reads the first column), the run's titles, the
// command-line host (`tolmreports list` prints the list for scripts) and its demo, and the
// test hosts' expectations. Whether an entry point returns an outcome is what the public
// header declares for it.
//
// Adding a report: see "Adding a report" in README.md.
#ifndef TOLMREPORTS_ENTRY_ENTRY_POINTS_H_
#define TOLMREPORTS_ENTRY_ENTRY_POINTS_H_

#include <string_view>

// X(entry point, module class, folder, title, output). `output` is what the report's Imprimir
// does with it: `preview` (it always shows the preview), `print` (it always prints) or
// `either` (the host's configuration decides); the run checks before it reads the host's
// files that the report can be delivered that way.
#define TOLMREPORTS_ENTRY_POINTS(X)                                                                                     \
  X(PrintReportDinamico, TDataModuloReport, "dinamico", "Relatório", preview)                                           \
  X(PrintContasReceber, TDatamoduloContasReceber, "contas_receber", "Contas a Receber", either)                         \
  X(PrintContasPagar, TDatamoduleContasPagar, "contas_pagar", "Contas a Pagar", either)                                 \
  X(PrintCaixaDiario, TDatamoduleCaixaDiario, "caixa_diario", "Caixa Diário", either)                                   \
  X(PrintRecibo, TDataModuleRecibos, "recibo", "Recibo", print)                                                         \
  X(PrintReciboTransferencia, TDataModuleReciboTransferencia, "recibo_transferencia", "Recibo de Transferência", print) \
  X(PrintQRCodePIX, TDataModuleQRCodePIX, "qrcode_pix", "QR Code PIX", print)

namespace tolmreports::entry {

// One line of the list, as text.
struct ReportLine {
  std::string_view entry_point;
  std::string_view module;  // "NotBuiltYet" while the report is not built
  std::string_view folder;
  std::string_view title;
  std::string_view output;  // "preview", "print" or "either"
};

#define TOLMREPORTS_REPORT_LINE(entry_point, Module, folder, title, output) \
  ReportLine{#entry_point, #Module, folder, title, #output},
inline constexpr ReportLine kReportLines[] = {TOLMREPORTS_ENTRY_POINTS(TOLMREPORTS_REPORT_LINE)};
#undef TOLMREPORTS_REPORT_LINE

// The line of `entry_point`, or nullptr when the list has none.
constexpr const ReportLine* FindReportLine(std::string_view entry_point) {
  for (const ReportLine& line : kReportLines) {
    if (line.entry_point == entry_point) return &line;
  }
  return nullptr;
}

static_assert(
    [] {
      for (const ReportLine& line : kReportLines) {
        if (line.output != "preview" && line.output != "print" && line.output != "either") return false;
      }
      return true;
    }(),
    "the output column of TOLMREPORTS_ENTRY_POINTS holds preview, print or either");

}  // namespace tolmreports::entry

#endif  // TOLMREPORTS_ENTRY_ENTRY_POINTS_H_
