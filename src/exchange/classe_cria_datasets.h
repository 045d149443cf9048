// The dataset loader: attaches one dataset of a run to the report. For a dataset name N it
// registers the client dataset "cds" + N and the report dataset N (appended to the report's
// DataSets), loads <folder>/N.xml into the client dataset, orders it as the configuration's
// ordenacao says when a configuration is given, and deletes the file.
//
// Both components are registered before the file is touched: a name that the report
// refuses (not an identifier, empty, or already the name of a layout object or an earlier
// dataset, in any letter case) fails with the report's own error and leaves the file where
// the host put it. A file that is then read is deleted only once it is loaded and ordered,
// so a file that fails either stays too.
#ifndef TOLMREPORTS_EXCHANGE_CLASSE_CRIA_DATASETS_H_
#define TOLMREPORTS_EXCHANGE_CLASSE_CRIA_DATASETS_H_

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "engine/report.h"
#include "exchange/configuracao.h"
#include "exchange/consumed_files.h"

namespace tolmreports::exchange {

class IClasseCriaDataSets {
 public:
  virtual ~IClasseCriaDataSets() = default;

  // Attaches the dataset `data_set_name` to `report`; `folder` is the exchange folder. The
  // report owns what is created. Every call that returns has appended exactly one report
  // dataset to report.data_sets(), also when the file does not exist: its client dataset
  // then stays closed, and opening it fails with "Missing data provider or data packet".
  // `configuracao` (may be null) supplies the index field names (ordenacao). The file, once
  // loaded and ordered, is deleted at once, or, when `consumed` is given, added to it for
  // the run to delete when it knows its outcome.
  // Returns this loader, so that calls may be chained.
  // Throws engine::ComponentError for a refused name ("Component name "cdsa-b" is not a valid
  // identifier", "A component named md already exists", "The user name of a report dataset
  // must not be empty") before the file is touched; DataError for a packet that cannot be
  // read or an index field that it lacks, leaving the file in place.
  virtual std::shared_ptr<IClasseCriaDataSets> Criar(const std::filesystem::path& folder,
                                                     const std::string& data_set_name, engine::Report& report,
                                                     const TConfiguracao* configuracao,
                                                     ConsumedFiles* consumed = nullptr) = 0;
};

// Holds nothing between calls; the run gets a fresh one for every dataset.
class TClasseCriaDataSets final : public IClasseCriaDataSets,
                                  public std::enable_shared_from_this<TClasseCriaDataSets> {
 public:
  static std::shared_ptr<IClasseCriaDataSets> New();

  std::shared_ptr<IClasseCriaDataSets> Criar(const std::filesystem::path& folder, const std::string& data_set_name,
                                             engine::Report& report, const TConfiguracao* configuracao,
                                             ConsumedFiles* consumed = nullptr) override;

 private:
  TClasseCriaDataSets() = default;

  // The IndexFieldNames of the first ordenacao entry whose DataSetName equals
  // `data_set_name` exactly (letter case included), or "".
  static std::string BuscarOrdenacao(std::string_view data_set_name, const TConfiguracao& configuracao);
};

}  // namespace tolmreports::exchange

#endif  // TOLMREPORTS_EXCHANGE_CLASSE_CRIA_DATASETS_H_
