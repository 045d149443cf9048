// What an expression reads from a dataset: its fields, found by name once when the
// expression is compiled, and the values of its current record, read on every evaluation.
// The client dataset implements it; tests use fakes.
#ifndef TOLMREPORTS_ENGINE_FIELD_SOURCE_H_
#define TOLMREPORTS_ENGINE_FIELD_SOURCE_H_

#include <optional>
#include <string_view>

#include "engine/value.h"

namespace tolmreports::engine {

class FieldSource {
 public:
  virtual ~FieldSource() = default;

  // The position of the field named `name`, compared without regard to letter case, or
  // nullopt when there is none. Throws DataError when the dataset cannot be opened
  // ("Missing data provider or data packet" for one that was never loaded).
  virtual std::optional<int> FindField(std::string_view name) const = 0;

  // The value of field `field` in the current record; null when there is no current record.
  // REQUIRES: `field` came from FindField of this source.
  virtual Value FieldValue(int field) const = 0;

  // The kind of value that field `field` is declared to hold, where the source declares one
  // (a data packet does, and kNull there is a nested dataset's field, whose rows are not
  // kept); nullopt where only the values tell.
  // REQUIRES: `field` came from FindField of this source.
  virtual std::optional<ValueKind> DeclaredKind(int /*field*/) const { return std::nullopt; }
};

}  // namespace tolmreports::engine

#endif  // TOLMREPORTS_ENGINE_FIELD_SOURCE_H_
