// The client dataset's cursor and ordering. Records are never moved: an ordering is a
// permutation of the packet's rows, so the text views handed out stay where they are. To
// order by index fields, every field is first turned into a dense rank per record (text
// through the collation's sort keys of its distinct values), then the records are ordered by those ranks
// with one stable counting sort per field, the last field first.
#include "engine/client_dataset.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>

#include "engine/errors.h"
#include "engine/text.h"
#include "platform/file_bytes.h"
#include "platform/paths.h"
#include "platform/unicode.h"

namespace tolmreports::engine {
namespace {

// Open() and FindField() share this text, so a closed dataset fails with the same message whether
// it is walked or asked for a field.
const char kMissingPacket[] = "Missing data provider or data packet";

// Rethrows the platform's failure as a DataError, so that ordering by a text field fails with the
// same error type as an unknown field name.
std::unique_ptr<platform::Collator> OpenCollator() {
  try {
    return platform::NewCollator("pt_BR");
  } catch (const Error& e) {
    throw DataError(e.what());
  }
}

std::string_view Trim(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

// Ranks per record: 0 for null, else 1 + the position of the value among the distinct
// values of the records, so that equal values share a rank.
using Ranks = std::vector<std::uint32_t>;

// Assigns dense ranks to the non-null records given as (key, position) pairs.
template <typename Key, typename Less>
std::uint32_t RankSorted(std::vector<std::pair<Key, std::uint32_t>>& keyed, Ranks& ranks, Less less) {
  std::sort(keyed.begin(), keyed.end(),
            [&](const auto& a, const auto& b) { return less(a.first, b.first); });
  std::uint32_t rank = 0;
  for (std::size_t i = 0; i < keyed.size(); ++i) {
    if (i == 0 || less(keyed[i - 1].first, keyed[i].first)) ++rank;
    ranks[keyed[i].second] = rank;
  }
  return rank;
}

// A date-time value as a point in time: before 30/12/1899 the platform counts the days
// backwards but the time of day forwards, so -1.25 (29/12/1899 06:00) comes after -1.0.
double Chronological(double v) {
  if (v >= 0) return v;
  const double days = std::trunc(v);
  return days + (days - v);
}

std::uint32_t RankText(const Column& column, const std::vector<std::uint32_t>& rows, Ranks& ranks,
                       const platform::Collator* collator) {
  // The column keeps each distinct text once: their sort keys are made once each, and a
  // record's rank is its text's.
  const std::size_t distinct = column.text_begin.size();
  std::string keys;
  std::vector<std::pair<std::size_t, std::size_t>> key_spans(distinct);
  for (std::size_t i = 0; i < distinct; ++i) {
    const std::size_t begin = keys.size();
    collator->AppendSortKey(std::string_view(column.bytes.data() + column.text_begin[i], column.text_size[i]), keys);
    key_spans[i] = {begin, keys.size() - begin};
  }
  std::vector<std::pair<std::string_view, std::uint32_t>> keyed(distinct);
  for (std::uint32_t i = 0; i < distinct; ++i) {
    keyed[i] = {std::string_view(keys).substr(key_spans[i].first, key_spans[i].second), i};
  }
  Ranks distinct_rank(distinct, 0);
  const std::uint32_t top = RankSorted(keyed, distinct_rank, std::less<std::string_view>());
  for (std::uint32_t pos = 0; pos < rows.size(); ++pos) {
    const std::uint32_t row = rows[pos];
    ranks[pos] = column.IsNull(row) ? 0 : distinct_rank[column.text_id[row]];
  }
  return top;
}

// Ranks the records of `rows` by `column`; returns the highest rank.
std::uint32_t RankField(const Column& column, const std::vector<std::uint32_t>& rows, Ranks& ranks,
                        const platform::Collator* collator) {
  ranks.assign(rows.size(), 0);
  switch (column.kind) {
    case ValueKind::kText:
      return RankText(column, rows, ranks, collator);
    case ValueKind::kBoolean:
      for (std::uint32_t pos = 0; pos < rows.size(); ++pos) {
        if (!column.IsNull(rows[pos])) ranks[pos] = 1 + column.booleans[rows[pos]];
      }
      return 2;
    case ValueKind::kInteger: {
      std::vector<std::pair<std::int64_t, std::uint32_t>> keyed;
      keyed.reserve(rows.size());
      for (std::uint32_t pos = 0; pos < rows.size(); ++pos) {
        const std::uint32_t row = rows[pos];
        if (!column.IsNull(row)) keyed.emplace_back(column.wide ? column.integers[row] : column.small[row], pos);
      }
      return RankSorted(keyed, ranks, std::less<std::int64_t>());
    }
    case ValueKind::kDate: {
      std::vector<std::pair<std::int32_t, std::uint32_t>> keyed;
      keyed.reserve(rows.size());
      for (std::uint32_t pos = 0; pos < rows.size(); ++pos) {
        if (!column.IsNull(rows[pos])) keyed.emplace_back(column.small[rows[pos]], pos);
      }
      return RankSorted(keyed, ranks, std::less<std::int32_t>());
    }
    default: {
      const bool date_time = column.kind == ValueKind::kDateTime;
      std::vector<std::pair<double, std::uint32_t>> keyed;
      keyed.reserve(rows.size());
      for (std::uint32_t pos = 0; pos < rows.size(); ++pos) {
        if (column.IsNull(rows[pos])) continue;
        const double v = column.numbers[rows[pos]];
        keyed.emplace_back(date_time ? Chronological(v) : v, pos);
      }
      return RankSorted(keyed, ranks, std::less<double>());
    }
  }
}

// Reorders `perm` (positions) stably by ranks[position].
void CountingSort(std::vector<std::uint32_t>& perm, const Ranks& ranks, std::uint32_t top) {
  std::vector<std::uint32_t> starts(static_cast<std::size_t>(top) + 2, 0);
  for (std::uint32_t pos : perm) ++starts[ranks[pos] + 1];
  for (std::size_t i = 1; i < starts.size(); ++i) starts[i] += starts[i - 1];
  std::vector<std::uint32_t> sorted(perm.size());
  for (std::uint32_t pos : perm) sorted[starts[ranks[pos]]++] = pos;
  perm.swap(sorted);
}

}  // namespace

ClientDataSet::ClientDataSet() = default;
ClientDataSet::~ClientDataSet() = default;

void ClientDataSet::LoadFromFile(const std::filesystem::path& file) {
  const std::string name = platform::PathToUtf8(file);
  std::string error;
  const std::unique_ptr<platform::FileBytes> bytes = platform::OpenFileBytes(file, error);
  if (bytes == nullptr) throw DataError(name + ": cannot be opened: " + error);
  LoadFromFile(*bytes, name);
}

void ClientDataSet::LoadFromFile(platform::FileBytes& file, std::string_view source_name) {
  Adopt(ReadDataPacket(file, source_name));
}

void ClientDataSet::LoadFromBuffer(std::string_view bytes, std::string_view source_name) {
  // The reader parses in place and overwrites its buffer, hence the copy of the caller's bytes.
  Adopt(ReadDataPacket(std::string(bytes), source_name));
}

void ClientDataSet::Adopt(std::unique_ptr<PacketData> data) {
  // Has to come before the move, which empties `data`.
  order_ = data->rows;
  data_ = std::move(data);
  index_field_names_.clear();
  cursor_ = 0;
}

void ClientDataSet::Open() {
  if (!data_) throw DataError(kMissingPacket);
}

const std::vector<FieldDef>& ClientDataSet::fields() const {
  // Static, so that the reference returned for a closed dataset stays valid.
  static const std::vector<FieldDef> kNone;
  return data_ ? data_->fields : kNone;
}

int ClientDataSet::RecordCount() const { return static_cast<int>(order_.size()); }

void ClientDataSet::SetIndexFieldNames(std::string_view names) {
  if (!data_) {
    index_field_names_ = std::string(names);
    return;
  }
  std::vector<int> keys;
  for (std::size_t begin = 0; begin <= names.size();) {
    std::size_t end = std::min(names.find(';', begin), names.size());
    std::string_view name = Trim(names.substr(begin, end - begin));
    begin = end + 1;
    if (name.empty()) continue;
    std::optional<int> field = FindField(name);
    if (!field) throw DataError("Field " + text::Quote(name) + " not found");
    const FieldDef& def = data_->fields[*field];
    if (def.kind == ValueKind::kBlob || def.kind == ValueKind::kNull || def.packet_type == "bin.hex") {
      throw DataError("Field " + text::Quote(def.name) + " (" + def.packet_type +
                      ") cannot be used to order records");
    }
    keys.push_back(*field);
  }

  const std::vector<std::uint32_t>& rows = data_->rows;
  std::vector<std::uint32_t> perm(rows.size());
  for (std::uint32_t i = 0; i < perm.size(); ++i) perm[i] = i;
  std::unique_ptr<platform::Collator> collator;
  Ranks ranks;
  for (auto it = keys.rbegin(); it != keys.rend(); ++it) {
    const Column& column = data_->columns[*it];
    if (column.kind == ValueKind::kText && !collator) collator = OpenCollator();
    const std::uint32_t top = RankField(column, rows, ranks, collator.get());
    CountingSort(perm, ranks, top);
  }
  std::vector<std::uint32_t> order(rows.size());
  for (std::size_t i = 0; i < perm.size(); ++i) order[i] = rows[perm[i]];

  order_.swap(order);
  index_field_names_ = std::string(names);
  cursor_ = 0;
}

void ClientDataSet::First() {
  Open();
  cursor_ = 0;
}

void ClientDataSet::Next() {
  Open();
  // The cursor stops at the record count, the one position past the last record, which is Eof.
  if (cursor_ < order_.size()) ++cursor_;
}

int ClientDataSet::RecNo() const {
  if (order_.empty()) return 0;
  // With 3 records, cursor 2 gives 3, and so does cursor 3 at Eof.
  return static_cast<int>(std::min(cursor_ + 1, order_.size()));
}

std::optional<int> ClientDataSet::FindField(std::string_view name) const {
  if (!data_) throw DataError(kMissingPacket);
  for (std::size_t i = 0; i < data_->fields.size(); ++i) {
    if (text::EqualsIgnoreCase(data_->fields[i].name, name)) return static_cast<int>(i);
  }
  return std::nullopt;
}

Value ClientDataSet::FieldValue(int field) const {
  // The cursor test must come first: a closed dataset has an empty order_, so it returns null
  // before data_ is dereferenced.
  if (cursor_ >= order_.size() || field < 0 || field >= static_cast<int>(data_->columns.size())) {
    return Value::Null();
  }
  return data_->columns[field].At(order_[cursor_]);
}

std::optional<ValueKind> ClientDataSet::DeclaredKind(int field) const {
  if (!data_ || field < 0 || field >= static_cast<int>(data_->fields.size())) return std::nullopt;
  return data_->fields[field].kind;
}

void ClientDataSet::FailValueAt(int record, int field) const {
  if (record < 0 || record >= static_cast<int>(order_.size())) {
    throw DataError("record " + std::to_string(record) + " out of range (" +
                    std::to_string(order_.size()) + " records)");
  }
  throw DataError("field " + std::to_string(field) + " out of range (" +
                  std::to_string(data_->columns.size()) + " fields)");
}

std::size_t ClientDataSet::MemoryUsage() const {
  // Counts capacity rather than size, since that is what is allocated; order_ is separate from the
  // packet's own row list.
  std::size_t total = sizeof(*this) + order_.capacity() * sizeof(std::uint32_t) +
                      index_field_names_.capacity();
  if (data_) total += data_->MemoryUsage();
  return total;
}

}  // namespace tolmreports::engine
