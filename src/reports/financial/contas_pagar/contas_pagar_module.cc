// TDatamoduleContasPagar: the module.
#include "reports/financial/contas_pagar/contas_pagar_module.h"

namespace tolmreports::reports {

template <>
std::unique_ptr<DataModule> NewDataModule<TDatamoduleContasPagar>() {
  return std::make_unique<TDatamoduleContasPagar>();
}

TDatamoduleContasPagar::TDatamoduleContasPagar() : TDatamoduloContas(kLayout), frContasPagar(report()) {}

}  // namespace tolmreports::reports
