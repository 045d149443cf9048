// The data module base: the stored layout read into the module's report, and the common
// part of Imprimir.
#include "reports/data_module.h"

#include "engine/layout_reader.h"
#include "exchange/classe_le_imagem.h"

namespace tolmreports::reports {

namespace {

// Stored layouts name their pictures (the PIX brand mark) as files of layouts/, decoded as
// the image reader decodes the host's pictures.
engine::LayoutReadOptions StoredLayoutOptions() {
  engine::LayoutReadOptions options;
  options.decode_image = [](std::span<const std::uint8_t> bytes) { return exchange::DecodePicture(bytes); };
  return options;
}

}  // namespace

DataModule::DataModule(std::string_view layout_file, DataSetOrder data_set_order)
    : report_(engine::LoadStoredLayout(layout_file, StoredLayoutOptions())), data_set_order_(data_set_order) {}

DataModule::~DataModule() = default;

void DataModule::ImprimirRelatorio(const exchange::TConfiguracao& configuracao, ReportOutput& output,
                                   OutputRule rule, const std::function<void()>& own_work) {
  engine::ReportSettings& settings = report_->settings;
  if (!configuracao.printer().empty()) {
    settings.printer = configuracao.printer();
  } else {
    // The layout's printer name ("Padrão", "Default") matches no installed printer, so the
    // dialog opens on the system's default printer.
    settings.show_dialog = true;
  }
  if (own_work) own_work();
  output.PrepareReport(*report_);
  const bool preview =
      rule == OutputRule::kPreview || (rule == OutputRule::kPreviewWhenVisualizar && configuracao.visualizar());
  if (preview) {
    output.ShowPreparedReport(*report_);
  } else {
    output.Print(*report_);
  }
}

}  // namespace tolmreports::reports
