// The library's entry points, one line each: the exported name, the data-module class of its
// report (in tolmreports::reports; NotBuiltYet while the report is not built) and the folder of
// its example under examples/. Everything that names the entry points is made from this list:
// the exports (exports.cc), the linker's list of exported symbols (CMakeLists.txt reads the
// lines below), the command-line host's list and its demo, and the test host's expectations.
// Whether an entry point returns an outcome is what the public header declares for it.
//
// Adding a report: its stored layout under layouts/, its module folder under src/reports/,
// and its class in place of NotBuiltYet on its line here.
#ifndef TOLMREPORTS_ENTRY_ENTRY_POINTS_H_
#define TOLMREPORTS_ENTRY_ENTRY_POINTS_H_

// X(entry point, module class, example folder)
#define TOLMREPORTS_ENTRY_POINTS(X)                                                   \
  X(PrintReportDinamico, TDataModuloReport, "dinamico")                               \
  X(PrintContasReceber, TDatamoduloContasReceber, "contas_receber")                   \
  X(PrintContasPagar, TDatamoduleContasPagar, "contas_pagar")                         \
  X(PrintCaixaDiario, TDatamoduleCaixaDiario, "caixa_diario")                         \
  X(PrintRecibo, TDataModuleRecibos, "recibo")                                        \
  X(PrintReciboTransferencia, TDataModuleReciboTransferencia, "recibo_transferencia") \
  X(PrintQRCodePIX, TDataModuleQRCodePIX, "qrcode_pix")

#endif  // TOLMREPORTS_ENTRY_ENTRY_POINTS_H_
