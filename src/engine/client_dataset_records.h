// The client dataset as the report engine walks it: a RecordSet over a ClientDataSet that
// the report owns. The dataset loader creates one per configured dataset with
// AddClientDataSet, loads its packet into client(), and links a report dataset to it.
#ifndef TOLMREPORTS_ENGINE_CLIENT_DATASET_RECORDS_H_
#define TOLMREPORTS_ENGINE_CLIENT_DATASET_RECORDS_H_

#include <string_view>

#include "engine/client_dataset.h"
#include "engine/record_set.h"
#include "engine/report.h"

namespace tolmreports::engine {

class ClientDataSetRecords : public RecordSet {
 public:
  // The client dataset, closed until a packet is loaded into it.
  ClientDataSet& client() { return client_; }
  const ClientDataSet& client() const { return client_; }

  // Throws DataError "Missing data provider or data packet" when no packet was loaded.
  void Open() override { client_.Open(); }
  int RecordCount() const override { return client_.RecordCount(); }
  // Moves the engine's current record; the client dataset's own cursor is left alone.
  void MoveTo(int index) override { current_ = index; }
  std::optional<int> FindField(std::string_view name) const override { return client_.FindField(name); }
  // Null when there is no current record (an empty dataset).
  Value FieldValue(int field) const override {
    return current_ < client_.RecordCount() ? client_.ValueAt(current_, field) : Value();
  }
  std::optional<ValueKind> DeclaredKind(int field) const override { return client_.DeclaredKind(field); }

 private:
  ClientDataSet client_;
  int current_ = 0;
};

// Creates a closed client dataset owned by `report` under the component name `name`
// ("cdsDataSetConsulta") and returns it. Throws ComponentError for an invalid or taken name,
// before anything is created.
ClientDataSetRecords& AddClientDataSet(Report& report, std::string_view name);

}  // namespace tolmreports::engine

#endif  // TOLMREPORTS_ENGINE_CLIENT_DATASET_RECORDS_H_
