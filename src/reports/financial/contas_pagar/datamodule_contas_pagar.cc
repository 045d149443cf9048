// TDatamoduleContasPagar: the module and its run.
#include "reports/financial/contas_pagar/datamodule_contas_pagar.h"

namespace tolmreports::reports {

TDatamoduleContasPagar::TDatamoduleContasPagar() : TDatamoduloContas(kLayout), frContasPagar(report()) {}

void TDatamoduleContasPagar::PrintContasPagar() {
  RunDataModule("PrintContasPagar", [] { return std::unique_ptr<DataModule>(new TDatamoduleContasPagar()); });
}

}  // namespace tolmreports::reports
