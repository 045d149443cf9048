// The steps of the accounts reports.
#include "reports/financial/contas/contas_steps.h"

#include "reports/carregar_logo.h"
#include "reports/ler_booleano.h"
#include "reports/report_steps.h"

namespace tolmreports::reports {
namespace contas {
namespace {

// The filter entry at `position` when it carries the key `filtro` (compared exactly), else
// nullptr; a position past the end of the list is no switch.
const exchange::TFiltrosClass* Switch(const exchange::TConfiguracao& configuracao, std::size_t position,
                                      std::string_view filtro) {
  const auto& filtros = configuracao.filtros();
  if (position >= filtros.size() || filtros[position]->filtro() != filtro) return nullptr;
  return filtros[position].get();
}

void AplicarAgrupamento(engine::Report& report, const exchange::TConfiguracao& configuracao) {
  engine::Band* header = report.FindBand("gphAgrupamento", engine::BandKind::kGroupHeader);
  engine::Band* footer = report.FindBand("gpfAgrupamento", engine::BandKind::kGroupFooter);
  if (header == nullptr || footer == nullptr || configuracao.filtros().empty()) return;

  if (const auto* agrupamento = Switch(configuracao, 0, "agrupamento")) {
    // Only the exact text shows the group: "true", "1" and "" hide it.
    header->visible = footer->visible = agrupamento->valor() == "True";
  }
  if (const auto* campo = Switch(configuracao, 1, "agrupamento_field")) {
    // A hidden outer group still breaks on this field, and with it the payment-type group.
    header->condition = MontarReferenciaCampo(kDataSetConsulta, campo->valor());
    if (auto* valor = report.Find<engine::TextObject>("memAgrupamento")) {
      valor->text = MontarExpressaoCampo(kDataSetConsulta, campo->valor());
    }
  }
  if (const auto* rotulo = Switch(configuracao, 2, "agrupamento_display_field")) {
    if (auto* label = report.Find<engine::TextObject>("mmAgrupamento")) label->text = rotulo->valor();
  }
}

void AplicarResumoImposto(engine::Report& report, const exchange::TConfiguracao& configuracao,
                          const engine::RegionalSettings& regional) {
  const auto* resumo = Switch(configuracao, 3, "resumo_imposto");
  if (resumo == nullptr) return;
  engine::Band* header = report.FindBand("headerImpostoResumo", engine::BandKind::kHeader);
  engine::Band* footer = report.FindBand("footerImpostoResumo", engine::BandKind::kFooter);
  if (header == nullptr || footer == nullptr) return;
  constexpr std::string_view kWhat = "the switch resumo_imposto (filtros entry 3)";
  header->visible = LerBooleano(resumo->valor(), regional, kWhat);
  footer->visible = LerBooleano(resumo->valor(), regional, kWhat);
}

}  // namespace

std::string MontarExpressaoCampo(std::string_view data_set, std::string_view field) {
  return "[" + MontarReferenciaCampo(data_set, field) + "]";
}

std::string MontarReferenciaCampo(std::string_view data_set, std::string_view field) {
  std::string reference(data_set);
  reference += ".\"";
  reference += field;
  reference += '"';
  return reference;
}

void PrepararRelatorio(engine::Report& report, const exchange::TConfiguracao& configuracao,
                       const RunContext& context) {
  PreencherCabecalho(report, configuracao);
  AplicarAgrupamento(report, configuracao);
  AplicarResumoImposto(report, configuracao, context.regional);
  CarregarLogo(report, context.folder);
}

void VincularDataBands(engine::Report& report) {
  VincularDataBand(report, "md", 0);
  VincularDataBand(report, "mdImpostoResumo", 2);
}

}  // namespace contas
}  // namespace tolmreports::reports
