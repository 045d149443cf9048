// A client dataset as the report engine walks it: the RecordSet that a report owns under
// the client dataset's component name ("cds" + the dataset name). Bands move through its
// records by position in the dataset's current order (its index field names).
#ifndef TOLMREPORTS_EXCHANGE_CLIENT_DATASET_RECORDS_H_
#define TOLMREPORTS_EXCHANGE_CLIENT_DATASET_RECORDS_H_

#include "engine/client_dataset.h"
#include "engine/record_set.h"

namespace tolmreports::exchange {

class ClientDataSetRecords final : public engine::RecordSet {
 public:
  // The client dataset itself, to load and order it.
  engine::ClientDataSet& data_set() { return data_set_; }
  const engine::ClientDataSet& data_set() const { return data_set_; }

  // Throws DataError "Missing data provider or data packet" when no packet was loaded.
  void Open() override { data_set_.Open(); }
  int RecordCount() const override { return data_set_.RecordCount(); }
  void MoveTo(int index) override { current_ = index; }
  std::optional<int> FindField(std::string_view name) const override { return data_set_.FindField(name); }
  // Null past the last record, so a dataset without records reads as null values.
  engine::Value FieldValue(int field) const override {
    if (current_ < 0 || current_ >= data_set_.RecordCount()) return engine::Value();
    return data_set_.ValueAt(current_, field);
  }

 private:
  engine::ClientDataSet data_set_;
  int current_ = 0;
};

}  // namespace tolmreports::exchange

#endif  // TOLMREPORTS_EXCHANGE_CLIENT_DATASET_RECORDS_H_
