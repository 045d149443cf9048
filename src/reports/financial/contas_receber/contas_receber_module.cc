// TDatamoduloContasReceber: the module.
#include "reports/financial/contas_receber/contas_receber_module.h"

namespace tolmreports::reports {

template <>
std::unique_ptr<DataModule> NewDataModule<TDatamoduloContasReceber>() {
  return std::make_unique<TDatamoduloContasReceber>();
}

TDatamoduloContasReceber::TDatamoduloContasReceber() : TDatamoduloContas(kLayout), frContasReceber(report()) {}

}  // namespace tolmreports::reports
