// The run: one call of an entry point, on a data module created for that call. What the run
// acquires is held by objects declared in the order of the steps, so that on every path,
// an error included, they are freed in the reverse order: the configuration, then the text
// it was read from, then the output, then the data module with its report and everything
// attached to it.
#include "entry/run.h"

#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "entry/exchange_folder.h"
#include "entry/run_output.h"
#include "exchange/classe_cria_datasets.h"
#include "exchange/configuracao.h"
#include "exchange/text_file.h"
#include "platform/clock.h"
#include "platform/regional_settings.h"

namespace tolmreports::entry {

bool Run(std::string_view entry_point, DataModuleFactory create) {
  bool outcome = false;
  std::unique_ptr<reports::DataModule> module = create();
  if (module == nullptr) {
    throw Error(std::string(entry_point) +
                ": this report is not built yet in this version of the library; no file of the exchange folder was "
                "read or deleted");
  }

  const std::filesystem::path folder = ExchangeFolder();
  const std::filesystem::path document = folder / "report.json";
  std::error_code ec;
  if (!std::filesystem::exists(document, ec)) return outcome;

  reports::RunContext context;
  context.folder = folder;
  context.regional = platform::ProcessRegionalSettings();
  context.now = platform::LocalNow;
  RunOutput output(std::string(entry_point), context.regional);
  context.output = &output;
  module->report().ClearDataSets();

  // The text is read as the host's platform reads a text file. Its line ends are left as
  // they are: between JSON tokens they are blanks, and inside a string they are invalid in
  // any form, so joining the lines anew would not change what the document says.
  const std::string text = exchange::ReadTextFile(document);
  std::filesystem::remove(document, ec);  // a document that cannot be deleted does not stop the run

  const std::unique_ptr<exchange::TConfiguracao> configuracao = exchange::TConfiguracao::FromJsonString(text);
  module->SetConfiguracao(configuracao.get());

  const exchange::TConfiguracao* ordenacao =
      module->data_set_order() == reports::DataSetOrder::kOrdenacao ? configuracao.get() : nullptr;
  for (const auto& data_set : configuracao->datasets()) {
    exchange::TClasseCriaDataSets::New()->Criar(folder, data_set->datasetname(), module->report(), ordenacao);
  }

  module->RunSteps(*configuracao, context);
  outcome = true;
  return outcome;
}

}  // namespace tolmreports::entry
