// The dataset loader. The order of its steps is what keeps the host's data safe: names are
// settled first (the report checks them as it registers the components), then the file is
// loaded and ordered, and only a file that went through both is deleted.
#include "exchange/classe_cria_datasets.h"

#include <system_error>

#include "engine/client_dataset_records.h"
#include "platform/paths.h"

namespace tolmreports::exchange {

std::shared_ptr<IClasseCriaDataSets> TClasseCriaDataSets::New() {
  return std::shared_ptr<TClasseCriaDataSets>(new TClasseCriaDataSets());
}

std::shared_ptr<IClasseCriaDataSets> TClasseCriaDataSets::Criar(const std::filesystem::path& folder,
                                                                const std::string& data_set_name,
                                                                engine::Report& report,
                                                                const TConfiguracao* configuracao,
                                                                ConsumedFiles* consumed) {
  // The client dataset's name is checked first, then the report dataset's user name and
  // name, so each refused name raises the error that names its first broken rule.
  engine::ClientDataSetRecords& records = engine::AddClientDataSet(report, "cds" + data_set_name);
  report.AddReportDataSet(data_set_name, data_set_name, &records);

  const std::filesystem::path file = folder / platform::PathFromUtf8(data_set_name + ".xml");
  std::error_code ec;
  if (std::filesystem::exists(file, ec)) {
    records.client().LoadFromFile(file);
    if (configuracao != nullptr) records.client().SetIndexFieldNames(BuscarOrdenacao(data_set_name, *configuracao));
    if (consumed != nullptr) {
      consumed->Add(file);
    } else {
      std::filesystem::remove(file, ec);  // a file that cannot be deleted does not stop the run
    }
  }
  return shared_from_this();
}

std::string TClasseCriaDataSets::BuscarOrdenacao(std::string_view data_set_name, const TConfiguracao& configuracao) {
  for (const auto& entry : configuracao.ordenacao()) {
    if (entry->DataSetName() == data_set_name) return entry->IndexFieldNames();
  }
  return std::string();
}

}  // namespace tolmreports::exchange
