// TDatamoduleContasPagar: the module.
#include "reports/financial/contas_pagar/datamodule_contas_pagar.h"

namespace tolmreports::reports {

// Gives the shared accounts run its payable layout: the factory builds the module, whose base
// receives kLayout and supplies the steps.
template <>
std::unique_ptr<DataModule> NewDataModule<TDatamoduleContasPagar>() {
  return std::make_unique<TDatamoduleContasPagar>();
}

TDatamoduleContasPagar::TDatamoduleContasPagar() : TDatamoduloContas(kLayout), frContasPagar(report()) {}

}  // namespace tolmreports::reports
