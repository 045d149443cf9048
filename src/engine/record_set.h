// What a data band walks: the records of a dataset, in the dataset's order, one of them the
// current record that expressions read through FieldSource. The client dataset is adapted to
// it (client_dataset_records.h); tests use tables in memory.
#ifndef TOLMREPORTS_ENGINE_RECORD_SET_H_
#define TOLMREPORTS_ENGINE_RECORD_SET_H_

#include "engine/field_source.h"

namespace tolmreports::engine {

class RecordSet : public FieldSource {
 public:
  // Makes the fields and records readable; does nothing when they already are.
  // Throws DataError when the dataset cannot be opened ("Missing data provider or data
  // packet" for a client dataset that was never loaded).
  virtual void Open() = 0;

  // The number of records. REQUIRES: Open() succeeded.
  virtual int RecordCount() const = 0;

  // Makes record `index` (from 0) the current one; FieldValue then reads it. Moving to 0 in
  // a dataset without records leaves it without a current record.
  // REQUIRES: Open() succeeded and 0 <= index < RecordCount(), or index == 0.
  virtual void MoveTo(int index) = 0;
};

}  // namespace tolmreports::engine

#endif  // TOLMREPORTS_ENGINE_RECORD_SET_H_
