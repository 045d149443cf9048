// Client datasets owned by a report.
#include "engine/client_dataset_records.h"

#include <memory>

namespace tolmreports::engine {

ClientDataSetRecords& AddClientDataSet(Report& report, std::string_view name) {
  auto records = std::make_unique<ClientDataSetRecords>();
  ClientDataSetRecords* result = records.get();
  report.AdoptDataSet(name, std::move(records));
  return *result;
}

}  // namespace tolmreports::engine
