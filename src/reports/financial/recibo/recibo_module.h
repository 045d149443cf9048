// TDataModuleRecibos: the payment receipt, three identical copies on one A4 sheet, always
// printed. Its stored layout (layouts/recibo.xml) needs two things at run time:
// the logo and the place-and-date line; every other text comes from the first record of
// DataSetRecibo.
#ifndef TOLMREPORTS_REPORTS_FINANCIAL_RECIBO_RECIBO_MODULE_H_
#define TOLMREPORTS_REPORTS_FINANCIAL_RECIBO_RECIBO_MODULE_H_

#include "reports/data_module.h"

namespace tolmreports::reports {

class TDataModuleRecibos final : public DataModule {
 public:
  // The stored layout file of the module.
  static constexpr char kLayout[] = "recibo.xml";

  // Reads the stored layout. Throws engine::LayoutError when it cannot be read.
  TDataModuleRecibos();

  // The report component.
  engine::Report& frRecibo;

  // Datasets keep file order. Throws DataError when the configuration gives no DataSetRecibo
  // with a record to print: then nothing is prepared or printed.
  void RunSteps(const exchange::TConfiguracao& configuracao, const RunContext& context) override;

 private:
  // The logo and the place-and-date line, dated by the context's clock.
  void PrepararRelatorio(const RunContext& context);
  // The printer choice, preparation and printing, whatever visualizar says.
  void Imprimir(const exchange::TConfiguracao& configuracao, const RunContext& context);
};

}  // namespace tolmreports::reports

#endif  // TOLMREPORTS_REPORTS_FINANCIAL_RECIBO_RECIBO_MODULE_H_
