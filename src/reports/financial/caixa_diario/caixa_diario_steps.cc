// The steps of the daily cash report.
#include "reports/financial/caixa_diario/caixa_diario_steps.h"

#include "reports/carregar_logo.h"
#include "reports/report_steps.h"

namespace tolmreports::reports::caixa_diario {

void PrepararRelatorio(engine::Report& report, const exchange::TConfiguracao& configuracao,
                       const std::filesystem::path& folder) {
  PreencherCabecalho(report, configuracao);

  engine::Band* header = report.FindBand("gpUsuario", engine::BandKind::kGroupHeader);
  engine::Band* footer = report.FindBand("gfUsuario", engine::BandKind::kGroupFooter);
  const auto& filtros = configuracao.filtros();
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

}  // namespace tolmreports::reports::caixa_diario
