// TDataModuleReciboTransferencia: the transfer receipt, two identical copies, each on an
// 80 x 160 mm page of its own, always printed. Its stored layout
// (layouts/recibo_transferencia.xml) needs only the logo at run time; every
// other text comes from the first record of DataSetRecibo.
#ifndef TOLMREPORTS_REPORTS_FINANCIAL_RECIBO_TRANSFERENCIA_RECIBO_TRANSFERENCIA_MODULE_H_
#define TOLMREPORTS_REPORTS_FINANCIAL_RECIBO_TRANSFERENCIA_RECIBO_TRANSFERENCIA_MODULE_H_

#include "reports/data_module.h"

namespace tolmreports::reports {

class TDataModuleReciboTransferencia final : public DataModule {
 public:
  // The stored layout file of the module.
  static constexpr char kLayout[] = "recibo_transferencia.xml";

  // Reads the stored layout. Throws engine::LayoutError when it cannot be read.
  TDataModuleReciboTransferencia();

  // The report component.
  engine::Report& frReciboTransferencia;

  // Datasets keep file order. Throws DataError when the configuration gives no DataSetRecibo
  // with a record to print: then nothing is prepared or printed.
  void RunSteps(const exchange::TConfiguracao& configuracao, const RunContext& context) override;

 private:
  // The module's whole preparation (recibo_transferencia_steps.h).
  void CarregarLogo(const RunContext& context);
  // The printer choice, preparation and printing, whatever visualizar says.
  void Imprimir(const exchange::TConfiguracao& configuracao, const RunContext& context);
};

}  // namespace tolmreports::reports

#endif  // TOLMREPORTS_REPORTS_FINANCIAL_RECIBO_TRANSFERENCIA_RECIBO_TRANSFERENCIA_MODULE_H_
