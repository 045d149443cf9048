// The exported entry points: each calls the static routine of its data module. On Linux an
// error leaves the entry point as the C++ exception that ended the run (a tolmreports::Error),
// after the run's clean-up.
#define TOLMREPORTS_BUILDING_LIBRARY
#include "tolmreports.h"

#include "reports/dynamic/data_modulo_report.h"
#include "reports/financial/contas_pagar/datamodule_contas_pagar.h"
#include "reports/financial/contas_receber/datamodulo_contas_receber.h"

extern "C" TOLMREPORTS_API int32_t PrintReportDinamico(void) {
  return tolmreports::reports::TDataModuloReport::PrintReportDinamico() ? 1 : 0;
}

extern "C" TOLMREPORTS_API void PrintContasReceber(void) {
  tolmreports::reports::TDatamoduloContasReceber::PrintContasReceber();
}

extern "C" TOLMREPORTS_API void PrintContasPagar(void) {
  tolmreports::reports::TDatamoduleContasPagar::PrintContasPagar();
}
