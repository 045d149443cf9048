// A dataset in memory for engine tests: named fields and rows of values. Texts are borrowed
// (Value::Text), so tests give them as literals or strings that outlive the table.
#ifndef TOLMREPORTS_TESTS_ENGINE_TABLE_RECORD_SET_H_
#define TOLMREPORTS_TESTS_ENGINE_TABLE_RECORD_SET_H_

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/errors.h"
#include "engine/record_set.h"
#include "engine/text.h"

namespace tolmreports::engine::testing {

class TableRecordSet : public RecordSet {
 public:
  TableRecordSet(std::vector<std::string> fields, std::vector<std::vector<Value>> rows)
      : fields_(std::move(fields)), rows_(std::move(rows)) {}

  // A dataset that was never loaded: opening it fails as the client dataset's does.
  static TableRecordSet NeverLoaded() {
    TableRecordSet table({}, {});
    table.loaded_ = false;
    return table;
  }

  void Open() override {
    if (!loaded_) throw DataError("Missing data provider or data packet");
    opened_ = true;
  }
  int RecordCount() const override { return static_cast<int>(rows_.size()); }
  void MoveTo(int index) override { current_ = index; }
  std::optional<int> FindField(std::string_view name) const override {
    if (!loaded_) throw DataError("Missing data provider or data packet");
    for (std::size_t i = 0; i < fields_.size(); ++i) {
      if (text::EqualsIgnoreCase(fields_[i], name)) return static_cast<int>(i);
    }
    return std::nullopt;
  }
  Value FieldValue(int field) const override {
    if (current_ < 0 || current_ >= static_cast<int>(rows_.size())) return Value();
    return rows_[current_][field];
  }

  // Declares the kinds of the fields in their order, as a data packet does (kNull: a nested
  // dataset's field); without it the values alone tell.
  TableRecordSet& Declare(std::vector<ValueKind> kinds) {
    kinds_ = std::move(kinds);
    return *this;
  }
  std::optional<ValueKind> DeclaredKind(int field) const override {
    if (field < 0 || field >= static_cast<int>(kinds_.size())) return std::nullopt;
    return kinds_[field];
  }

  bool opened() const { return opened_; }

 private:
  std::vector<std::string> fields_;
  std::vector<std::vector<Value>> rows_;
  std::vector<ValueKind> kinds_;
  int current_ = 0;
  bool loaded_ = true;
  bool opened_ = false;
};

}  // namespace tolmreports::engine::testing

#endif  // TOLMREPORTS_TESTS_ENGINE_TABLE_RECORD_SET_H_
