// The steps shared by the fixed reports.
#include "reports/report_steps.h"

#include <string>

#include "engine/display_format.h"
#include "engine/errors.h"
#include "engine/text.h"

namespace tolmreports::reports {

void PreencherCabecalho(engine::Report& report, const exchange::TConfiguracao& configuracao) {
  if (auto* hospital = report.Find<engine::TextObject>("memHospital")) hospital->text = configuracao.instituicao();
  if (auto* filtro = report.Find<engine::TextObject>("memFiltro")) filtro->text = configuracao.filtrosstr();
  if (auto* usuario = report.Find<engine::TextObject>("memUsuario")) usuario->text = configuracao.username();
}

void VincularDataBand(engine::Report& report, std::string_view band, std::size_t position) {
  engine::Band* data_band = report.FindBand(band, engine::BandKind::kMasterData);
  if (data_band == nullptr) return;
  const std::size_t count = report.data_sets().size();
  if (position >= count) {
    throw engine::ComponentError("Argument out of range: " + data_band->name() + " is bound to the dataset at position " +
                                 std::to_string(position) + " and the configuration has " + std::to_string(count) +
                                 (count == 1 ? " dataset" : " datasets"));
  }
  data_band->SetDataSet(report.DataSetAt(position));
}

bool LerBooleano(std::string_view value, const engine::RegionalSettings& regional, std::string_view what) {
  if (text::EqualsIgnoreCase(value, "True")) return true;
  if (text::EqualsIgnoreCase(value, "False")) return false;
  if (std::optional<double> number = engine::TextToFloat(value, regional)) return *number != 0;
  throw ConversionError("'" + std::string(value) + "' is not a valid boolean value: " + std::string(what));
}

}  // namespace tolmreports::reports
