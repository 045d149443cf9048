// The steps the reports share.
#include "reports/report_steps.h"

#include <utility>

namespace tolmreports::reports {

// Holds the small edits that report modules make to a loaded report before it is prepared.
// Existing objects are looked up by name and changed in place, and a layout that lacks one is left
// as it is. New objects are added to a band the caller already holds and returned by reference for
// further settings.
void PreencherTexto(engine::Report& report, std::string_view name, std::string text) {
  if (engine::TextObject* object = report.Find<engine::TextObject>(name)) object->text = std::move(text);
}

void PreencherCabecalho(engine::Report& report, const exchange::TConfiguracao& configuracao) {
  PreencherTexto(report, "memHospital", configuracao.instituicao());
  PreencherTexto(report, "memFiltro", configuracao.filtrosstr());
  PreencherTexto(report, "memUsuario", configuracao.username());
}

void VincularDataBand(engine::Report& report, std::string_view band, std::size_t position) {
  engine::Band* data_band = report.FindBand(band, engine::BandKind::kMasterData);
  // Tested before the position, so a layout without the band accepts even a position past the end
  // of the list.
  if (data_band == nullptr) return;
  const std::size_t count = report.data_sets().size();
  // Positions count from 0: with one dataset only 0 passes, and position 1 throws.
  if (position >= count) {
    throw engine::ComponentError("Argument out of range: " + data_band->name() +
                                 " is bound to the dataset at position " + std::to_string(position) +
                                 " and the configuration has " + std::to_string(count) +
                                 (count == 1 ? " dataset" : " datasets"));
  }
  data_band->SetDataSet(report.DataSetAt(position));
}

engine::TextObject& AdicionarTexto(engine::Report& report, engine::Band& band, const engine::Bounds& bounds,
                                   const engine::Font& font, std::string text, std::string_view name) {
  engine::TextObject& object = report.AddTextObject(band, name);
  object.bounds = bounds;
  object.font = font;
  object.text = std::move(text);
  return object;
}

engine::LineObject& AdicionarLinha(engine::Report& report, engine::Band& band, const engine::Bounds& bounds) {
  engine::LineObject& line = report.AddLineObject(band);
  line.bounds = bounds;
  line.line_width = 1;
  return line;
}

}  // namespace tolmreports::reports
