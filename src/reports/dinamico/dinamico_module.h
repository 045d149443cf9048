// TDataModuloReport: the dynamic report, a table whose columns, totals and options come
// from the configuration. Its stored layout (layouts/data_modulo_report.xml) is a frame: a
// page header with places for the logo, the institution and the title, an empty column
// header band mh and data band md, a footer band mf with "Total:" and a page footer line;
// MontarLayout fits it to the configuration before the report is previewed.
#ifndef TOLMREPORTS_REPORTS_DINAMICO_DINAMICO_MODULE_H_
#define TOLMREPORTS_REPORTS_DINAMICO_DINAMICO_MODULE_H_

#include "reports/data_module.h"

namespace tolmreports::reports {

class TDataModuloReport final : public DataModule {
 public:
  // The stored layout file of the module.
  static constexpr char kLayout[] = "data_modulo_report.xml";

  // Reads the stored layout. Throws engine::LayoutError when it cannot be read.
  TDataModuloReport();

  // The report component.
  engine::Report& frReport;

  // The configuration is not kept: it is passed to the steps. Datasets keep file order.
  void RunSteps(const exchange::TConfiguracao& configuracao, const RunContext& context) override;

 private:
  // The printer choice, preparation and the preview, whatever visualizar says.
  void Imprimir(const exchange::TConfiguracao& configuracao, const RunContext& context);
};

}  // namespace tolmreports::reports

#endif  // TOLMREPORTS_REPORTS_DINAMICO_DINAMICO_MODULE_H_
