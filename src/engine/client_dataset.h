// The client dataset: an in-memory table loaded from an XML data packet, with a cursor over
// its records and an optional ordering by index field names. It is what a report's data
// bands walk and what its expressions read fields from.
#ifndef TOLMREPORTS_ENGINE_CLIENT_DATASET_H_
#define TOLMREPORTS_ENGINE_CLIENT_DATASET_H_

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/data_packet_reader.h"
#include "engine/field_source.h"
#include "engine/value.h"

namespace tolmreports::engine {

class ClientDataSet : public FieldSource {
 public:
  // A closed dataset: never loaded, no fields, no records.
  ClientDataSet();
  ~ClientDataSet() override;
  ClientDataSet(const ClientDataSet&) = delete;
  ClientDataSet& operator=(const ClientDataSet&) = delete;

  // Loads the packet in `file`, replacing what the dataset held, and leaves it open in file
  // order (index field names cleared) with the cursor on the first record.
  // Throws DataError "<file>:<line>: <what was wrong>" (the file name as given; no line when
  // the file cannot be read); on failure the dataset keeps what it had.
  void LoadFromFile(const std::filesystem::path& file);
  // The same for a file already open, read through `file`; `source_name` stands for it in
  // errors. A read that fails or a file cut short while it is read throws DataError
  // "Cannot read the file "<source_name>": <reason>".
  void LoadFromFile(platform::FileBytes& file, std::string_view source_name);
  // The same for a packet already in memory; `source_name` stands for the file in errors.
  void LoadFromBuffer(std::string_view bytes, std::string_view source_name);

  // Whether a packet is loaded.
  bool active() const { return data_ != nullptr; }
  // Does nothing when a packet is loaded; else throws DataError
  // "Missing data provider or data packet".
  void Open();

  // The packet's fields in file order; empty when closed.
  const std::vector<FieldDef>& fields() const;
  // The records of the current view; 0 when closed.
  int RecordCount() const;

  // Orders the records by the ";"-separated field names (found without regard to case,
  // blanks around a name ignored): ascending by the first, then the next; stable, so equal
  // records keep file order. Text compares by Brazilian Portuguese collation (letters, then
  // accents, then case), numbers and date-times by value, false before true, nulls first.
  // "" restores file order. Moves the cursor to the first record.
  // Throws DataError "Field 'x' not found" for a name the dataset lacks, and a DataError
  // naming the field for a blob, memo or nested field; the order is then unchanged.
  // On a closed dataset the names are only kept (a later load clears them).
  void SetIndexFieldNames(std::string_view names);
  const std::string& index_field_names() const { return index_field_names_; }

  // Cursor. First() and Next() throw like Open() when closed; Next() at Eof does nothing.
  void First();
  void Next();
  // True past the last record, on an empty dataset and on a closed one.
  bool Eof() const { return cursor_ >= order_.size(); }
  // 1-based position of the current record in the current order; at Eof the last record's
  // (the cursor stays on it, as the platform's does); 0 when empty or closed.
  int RecNo() const;

  // The position of the field named `name` (without regard to case), or nullopt.
  // Throws DataError "Missing data provider or data packet" when closed.
  std::optional<int> FindField(std::string_view name) const override;
  // The value of `field` in the current record; null at Eof (and for a field out of range).
  // Text and blobs are views into the dataset's storage, valid until the next load.
  Value FieldValue(int field) const override;
  // The kind of the packet's declaration of `field`: kNull for a nested dataset's field.
  std::optional<ValueKind> DeclaredKind(int field) const override;
  // The value of `field` in record `record` (0-based in the current order).
  // Throws DataError when either is out of range.
  Value ValueAt(int record, int field) const {
    if (record < 0 || static_cast<std::size_t>(record) >= order_.size() || field < 0 ||
        static_cast<std::size_t>(field) >= data_->columns.size()) {
      FailValueAt(record, field);
    }
    return data_->columns[field].At(order_[record]);
  }

  // Bytes the dataset holds for its packet (columns, text, orderings).
  std::size_t MemoryUsage() const;

 private:
  void Adopt(std::unique_ptr<PacketData> data);
  [[noreturn]] void FailValueAt(int record, int field) const;

  std::unique_ptr<PacketData> data_;
  std::vector<std::uint32_t> order_;  // rows of data_ in the current order
  std::string index_field_names_;
  std::size_t cursor_ = 0;
};

}  // namespace tolmreports::engine

#endif  // TOLMREPORTS_ENGINE_CLIENT_DATASET_H_
