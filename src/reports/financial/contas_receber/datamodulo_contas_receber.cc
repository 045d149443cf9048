// TDatamoduloContasReceber: the module and its run.
#include "reports/financial/contas_receber/datamodulo_contas_receber.h"

namespace tolmreports::reports {

TDatamoduloContasReceber::TDatamoduloContasReceber() : TDatamoduloContas(kLayout), frContasReceber(report()) {}

void TDatamoduloContasReceber::PrintContasReceber() {
  RunDataModule("PrintContasReceber", [] { return std::unique_ptr<DataModule>(new TDatamoduloContasReceber()); });
}

}  // namespace tolmreports::reports
