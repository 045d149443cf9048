// TDatamoduleCaixaDiario: the module and its steps.
#include "reports/financial/caixa_diario/datamodulo_caixa_diario.h"

#include <cassert>

#include "reports/carregar_logo.h"
#include "reports/report_steps.h"

namespace tolmreports::reports {

namespace caixa_diario {

// Fits the stored daily cash layout to the configuration and then sends it to preview or print.
// The free functions change only the report they are given, while the module supplies its own
// report and the run's folder. RunSteps prepares the texts, user group and logo first; Imprimir
// then hands the band bindings to ImprimirRelatorio as a callback, so that routine decides when
// they happen.
void PrepararRelatorio(engine::Report& report, const exchange::TConfiguracao& configuracao,
                       const std::filesystem::path& folder) {
  PreencherCabecalho(report, configuracao);

  engine::Band* header = report.FindBand("gpUsuario", engine::BandKind::kGroupHeader);
  engine::Band* footer = report.FindBand("gfUsuario", engine::BandKind::kGroupFooter);
  const auto& filtros = configuracao.filtros();
  // The empty test has to come before filtros[0], which must not be read on an empty list. Both
  // bands are required together because both are dereferenced below.
  if (header != nullptr && footer != nullptr && !filtros.empty() && filtros[0]->filtro() == "agrupar_usuario") {
    // Hidden, the user group still breaks: a new user starts a new closing block.
    const bool shown = filtros[0]->valor() == "True";
    header->visible = shown;
    footer->visible = shown;
  }

  CarregarLogo(report, folder);
}

void VincularBandas(engine::Report& report) {
  VincularDataBand(report, "md", 0);
  VincularDataBand(report, "ResumoAVista", 1);
  VincularDataBand(report, "ResumoAPrazo", 2);
}

}  // namespace caixa_diario

template <>
std::unique_ptr<DataModule> NewDataModule<TDatamoduleCaixaDiario>() {
  return std::make_unique<TDatamoduleCaixaDiario>();
}

TDatamoduleCaixaDiario::TDatamoduleCaixaDiario()
    : ConfiguredDataModule(kLayout, DataSetOrder::kFileOrder), frCaixaDiario(report()) {}

void TDatamoduleCaixaDiario::RunSteps(const exchange::TConfiguracao& configuracao, const RunContext& context) {
  // The steps below read the member Configuracao, not the parameter, so it must be set before this
  // call.
  assert(Configuracao != nullptr);
  PrepararRelatorio(*Configuracao, context);
  Imprimir(*Configuracao, frCaixaDiario, context);
}

void TDatamoduleCaixaDiario::PrepararRelatorio(const exchange::TConfiguracao& configuracao,
                                               const RunContext& context) {
  caixa_diario::PrepararRelatorio(frCaixaDiario, configuracao, context.folder);
}

void TDatamoduleCaixaDiario::Imprimir(const exchange::TConfiguracao& configuracao, engine::Report& report,
                                      const RunContext& context) {
  // The lambda holds the report by reference and binds nothing until ImprimirRelatorio calls it.
  ImprimirRelatorio(configuracao, context, OutputRule::kPreviewWhenVisualizar,
                    [&report] { caixa_diario::VincularBandas(report); });
}

}  // namespace tolmreports::reports
