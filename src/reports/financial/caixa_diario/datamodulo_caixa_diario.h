// TDatamoduleCaixaDiario: the daily cash report, which a cashier prints at the end of the day
// and signs. Its stored layout (layouts/caixa_diario.xml) lists the cash movements of the
// first dataset by user and by cash closing, each closing with its boxed closing line and its
// four balances, then the summaries of receipts in cash and on credit with their subtotals
// and grand total; every page ends with two signature places.
//
// The steps are free functions over the report component so that tests reach them without a
// run; the module calls them in the order of its run.
#ifndef TOLMREPORTS_REPORTS_FINANCIAL_CAIXA_DIARIO_DATAMODULO_CAIXA_DIARIO_H_
#define TOLMREPORTS_REPORTS_FINANCIAL_CAIXA_DIARIO_DATAMODULO_CAIXA_DIARIO_H_

#include <filesystem>

#include "reports/data_module.h"

namespace tolmreports::reports {

namespace caixa_diario {

// PrepararRelatorio on `report`, in this order:
//   1. memHospital, memFiltro and memUsuario get instituicao, filtrosstr and username as
//      their content;
//   2. the user grouping: when the report has both gpUsuario and gfUsuario and the first
//      filter entry's key is exactly "agrupar_usuario", both bands are shown when its value
//      is exactly "True" and hidden for any other value; an empty filter list, another key
//      at the first position, or the key further down the list leave both as stored (shown);
//   3. the logo from `folder` (CarregarLogo).
// Throws engine::ComponentError "Invalid class typecast" when one of those names is another
// kind of object or band.
void PrepararRelatorio(engine::Report& report, const exchange::TConfiguracao& configuracao,
                       const std::filesystem::path& folder);

// Binds the data bands by position: md to the first dataset of the report's list,
// ResumoAVista to the second and ResumoAPrazo to the third (a band the report lacks is
// skipped). Throws engine::ComponentError "Argument out of range: ..." naming the first band
// whose dataset is missing, before any later band is bound.
void VincularBandas(engine::Report& report);

}  // namespace caixa_diario

class TDatamoduleCaixaDiario final : public ConfiguredDataModule {
 public:
  // The stored layout file of the module.
  static constexpr char kLayout[] = "caixa_diario.xml";

  // Reads the stored layout. Throws engine::LayoutError when it cannot be read.
  TDatamoduleCaixaDiario();

  // The report component.
  engine::Report& frCaixaDiario;

  // PrepararRelatorio, then Imprimir, with Configuracao. Every dataset keeps the record order
  // of its file: the report does not sort, the host sends the movements by user and closing.
  // REQUIRES: Configuracao is set.
  void RunSteps(const exchange::TConfiguracao& configuracao, const RunContext& context) override;

 private:
  void PrepararRelatorio(const exchange::TConfiguracao& configuracao, const RunContext& context);
  // The printer choice, the band bindings, preparation, and the preview when visualizar is
  // true, else the print.
  void Imprimir(const exchange::TConfiguracao& configuracao, engine::Report& report, const RunContext& context);
};

}  // namespace tolmreports::reports

#endif  // TOLMREPORTS_REPORTS_FINANCIAL_CAIXA_DIARIO_DATAMODULO_CAIXA_DIARIO_H_
