// Reads an XML data packet (the file form of a client dataset: DATAPACKET, METADATA with its
// FIELDS and PARAMS, ROWDATA with one ROW per record) into compact columns, applying the
// packet's change log so that the rows are the current view of the data.
#ifndef TOLMREPORTS_ENGINE_DATA_PACKET_READER_H_
#define TOLMREPORTS_ENGINE_DATA_PACKET_READER_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/value.h"
#include "platform/file_bytes.h"

namespace tolmreports::engine {

// One column of a packet, as its FIELD element declares it.
struct FieldDef {
  std::string name;          // attrname
  std::string packet_type;   // fieldtype as written ("i4", "r8", "string", ...)
  std::string subtype;       // SUBTYPE ("Money", "Text", ...) or empty
  ValueKind kind = ValueKind::kNull;  // from engine/value.h
  int width = 0;             // WIDTH or 0
};

// The values of one field for every row of a packet, stored compactly. Which vector holds them
// depends on `kind`:
//   - kInteger: `small` (4 bytes a row) when the field's type fits in 32 bits, else `integers`;
//   - kDate: `small`, the day number (a date has no time of day);
//   - kBoolean: `booleans`;
//   - kFloat, kCurrency, kTime, kDateTime: `numbers`;
//   - kText: `text_id` (4 bytes a row), an index into `text_begin`/`text_size`, which point
//     into `bytes` at one copy of each distinct text of the column;
//   - kBlob: `text_begin`/`text_size` per row, into `bytes`.
// A null cell has its bit clear in `present` and a zero value.
struct Column {
  ValueKind kind = ValueKind::kNull;
  std::vector<std::uint64_t> present;  // bit r set: row r has a value
  std::vector<std::int32_t> small;
  std::vector<std::int64_t> integers;
  std::vector<std::uint8_t> booleans;
  std::vector<double> numbers;
  std::vector<std::uint32_t> text_id;
  std::vector<std::uint32_t> text_begin;
  std::vector<std::uint32_t> text_size;
  std::string bytes;  // the distinct texts, or every row's blob, one after the other
  bool wide = false;  // kInteger: the values are in `integers`

  bool IsNull(std::uint32_t row) const { return ((present[row >> 6] >> (row & 63)) & 1) == 0; }

  // The text of a kText row that is not null: the distinct text `text_id[row]`.
  std::string_view TextOf(std::uint32_t row) const {
    const std::uint32_t id = text_id[row];
    return std::string_view(bytes.data() + text_begin[id], text_size[id]);
  }

  // The value of `row`; text and blobs are views into `bytes`.
  // REQUIRES: row < the packet's row count.
  Value At(std::uint32_t row) const {
    if (IsNull(row)) return Value::Null();
    switch (kind) {
      case ValueKind::kInteger:
        return Value::Integer(wide ? integers[row] : small[row]);
      case ValueKind::kBoolean:
        return Value::Boolean(booleans[row] != 0);
      case ValueKind::kDate:
        return Value::Number(static_cast<double>(small[row]), kind);
      case ValueKind::kText:
        return Value::Text(TextOf(row));
      case ValueKind::kBlob:
        return Value::Blob(std::string_view(bytes.data() + text_begin[row], text_size[row]));
      case ValueKind::kNull:
        return Value::Null();
      default:
        return Value::Number(numbers[row], kind);
    }
  }

  std::size_t MemoryUsage() const;
};

// A packet read into memory. `rows` is the current view: the rows (indexes into the
// columns) that the change log leaves, in record order. Rows that the change log replaced or
// deleted stay in the columns but not in `rows`.
struct PacketData {
  std::vector<FieldDef> fields;
  std::vector<Column> columns;  // one per field, in field order
  std::vector<std::uint32_t> rows;

  // Bytes held by the fields, columns and rows (capacities, not sizes).
  std::size_t MemoryUsage() const;
};

// Reads the data packet held in `bytes` (consumed: the reader parses it in place and frees
// it before returning). `source_name` names the packet in error messages.
// Throws DataError "<source_name>:<line>: <what was wrong>" when the bytes are not a packet
// this reader can take: not XML, no DATAPACKET root, no METADATA/FIELDS, rows before the
// fields, an unknown field type, a value its field's type cannot take, an undeclared or
// malformed encoding, a malformed change log.
std::unique_ptr<PacketData> ReadDataPacket(std::string bytes, std::string_view source_name);

// The same for the bytes of a file, borrowed and read a few megabytes at a time: the reader
// keeps no copy of them (except of a packet it must parse whole, such as one with nested
// datasets or in UTF-16). Also throws DataError "Cannot read the file "<source_name>": <reason>"
// when a read fails or the file is cut short while it is read, and "...: it was changed by
// another program while it was read" for damaged bytes of a file that changed meanwhile.
std::unique_ptr<PacketData> ReadDataPacket(platform::FileBytes& file, std::string_view source_name);

}  // namespace tolmreports::engine

#endif  // TOLMREPORTS_ENGINE_DATA_PACKET_READER_H_
