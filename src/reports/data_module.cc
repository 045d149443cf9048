// The data module base: the stored layout read into the module's report, and the common
// part of Imprimir.
#include "reports/data_module.h"

#include <cassert>

#include "engine/layout_reader.h"
#include "exchange/classe_le_imagem.h"

namespace tolmreports::reports {

std::unique_ptr<engine::Report> LoadModuleLayout(std::string_view layout_file) {
  engine::LayoutReadOptions options;
  options.decode_image = [](std::span<const std::uint8_t> bytes) { return exchange::DecodePicture(bytes); };
  return engine::LoadStoredLayout(layout_file, options);
}

DataModule::DataModule(std::string_view layout_file, DataSetOrder data_set_order)
    : layout_file_(layout_file), report_(LoadModuleLayout(layout_file)), data_set_order_(data_set_order) {}

DataModule::~DataModule() = default;

void DataModule::ImprimirRelatorio(const exchange::TConfiguracao& configuracao, const RunContext& context,
                                   OutputRule rule, const std::function<void()>& own_work) {
  assert(context.output != nullptr);
  engine::ReportSettings& settings = report_->settings;
  if (!configuracao.printer().empty()) {
    settings.printer = configuracao.printer();
  } else {
    // The layout's printer name ("Padrão", "Default") matches no installed printer, so the
    // dialog opens on the system's default printer.
    settings.show_dialog = true;
  }
  if (own_work) own_work();
  ReportOutput& output = *context.output;
  output.PrepareReport(*report_);
  const bool preview =
      rule == OutputRule::kPreview || (rule == OutputRule::kPreviewWhenVisualizar && configuracao.visualizar());
  if (preview) {
    output.ShowPreparedReport(*report_);
  } else {
    output.Print(*report_);
  }
}

template <>
std::unique_ptr<DataModule> NewDataModule<NotBuiltYet>() {
  return nullptr;
}

}  // namespace tolmreports::reports
