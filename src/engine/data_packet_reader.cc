// The data-packet reader. The packet's bytes are brought to one 8-bit form (UTF-16 is
// converted to UTF-8; UTF-8, Windows-1252 and Latin-1 are kept as they are) and parsed by
// the XML reader with its own escaping and whitespace handling turned off; every attribute value is
// then decoded once, straight into the column that keeps it (packet_values.h).
#include "engine/data_packet_reader.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <functional>
#include <limits>
#include <mutex>
#include <system_error>
#include <thread>
#include "engine/xml_document.h"
#include <unordered_map>
#include <unordered_set>

#include "engine/errors.h"
#include "engine/packet_values.h"
#include "engine/text.h"
#include "platform/utf8.h"

namespace tolmreports::engine {
namespace {

using packet::AppendBase64;
using packet::AppendDecoded;
using packet::BadReference;
using packet::Encoding;
using packet::FindInvalidUtf8;
using packet::ParseDate;
using packet::ParseDateTime;
using packet::ParseShortDecimal;
using packet::ParseTime;
using packet::ScanValue;

// How a field's attribute values are read.
enum class Reading { kInteger, kFloat, kBoolean, kDate, kTime, kDateTime, kText, kBlob, kNested };

struct FieldType {
  const char* name;
  Reading reading;
  std::int64_t min;
  std::int64_t max;
};

constexpr std::int64_t kInt64Min = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kInt64Max = std::numeric_limits<std::int64_t>::max();

// ui8 values above the largest signed 64-bit integer cannot be held by a Value and are
// refused as out of range.
constexpr FieldType kFieldTypes[] = {
    {"i1", Reading::kInteger, -128, 127},
    {"ui1", Reading::kInteger, 0, 255},
    {"i2", Reading::kInteger, -32768, 32767},
    {"ui2", Reading::kInteger, 0, 65535},
    {"i4", Reading::kInteger, -2147483648LL, 2147483647LL},
    {"ui4", Reading::kInteger, 0, 4294967295LL},
    {"i8", Reading::kInteger, kInt64Min, kInt64Max},
    {"ui8", Reading::kInteger, 0, kInt64Max},
    {"r4", Reading::kFloat, 0, 0},
    {"r8", Reading::kFloat, 0, 0},
    {"fixed", Reading::kFloat, 0, 0},
    {"fixedFMT", Reading::kFloat, 0, 0},
    {"boolean", Reading::kBoolean, 0, 0},
    {"date", Reading::kDate, 0, 0},
    {"time", Reading::kTime, 0, 0},
    {"dateTime", Reading::kDateTime, 0, 0},
    {"SQLdateTime", Reading::kDateTime, 0, 0},
    {"SQLdateTimeOffset", Reading::kDateTime, 0, 0},
    {"string", Reading::kText, 0, 0},
    {"string.uni", Reading::kText, 0, 0},
    {"bin.hex", Reading::kBlob, 0, 0},
    {"nested", Reading::kNested, 0, 0},
};

bool EqualsAsciiIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
    if (x != y) return false;
  }
  return true;
}

// Whether the NUL-terminated `name` is `expected`.
bool NameIs(const char* name, const std::string& expected) {
  return name[0] == expected[0] && std::strcmp(name, expected.c_str()) == 0;
}

// ---- The reader --------------------------------------------------------------------------

struct FieldReading {
  Reading reading;
  std::int64_t min = 0;
  std::int64_t max = 0;
  std::string raw_name;  // the name as it stands in the packet's bytes, for matching ROW attributes
  bool has_raw_name = true;
};

// The packet's bytes: all in memory, or read from a file a window at a time into the reader's
// own buffer, so that a file of any size costs a few megabytes and a read that fails (or a
// file that is cut short while it is read) is an error naming the file.
class PacketBytes {
 public:
  static constexpr std::size_t kWindowBytes = 4u << 20;

  explicit PacketBytes(const std::string& bytes) : whole_(&bytes), size_(bytes.size()) {}
  PacketBytes(platform::FileBytes& file, std::string_view source_name) : file_(&file), source_name_(source_name) {
    if (file.size() > std::numeric_limits<std::size_t>::max() / 2) {
      throw DataError("Cannot read the file " + text::Quote(source_name_, "\"", "\"") + ": its " +
                      std::to_string(file.size()) + " bytes are more than this process can address");
    }
    size_ = static_cast<std::size_t>(file.size());
  }

  std::size_t size() const { return size_; }
  // Whether the bytes are all in memory (then every view is of them all).
  bool in_memory() const { return whole_ != nullptr; }
  // From now on the bytes are `bytes`, all in memory.
  void UseMemory(const std::string& bytes) {
    whole_ = &bytes;
    size_ = bytes.size();
    file_ = nullptr;
  }

  // The bytes [begin, end), cut at the end. A file's are valid until the next call, and at
  // most kWindowBytes long.
  std::string_view View(std::size_t begin, std::size_t end) {
    end = std::min(end, size_);
    if (begin >= end) return {};
    if (whole_ != nullptr) return std::string_view(*whole_).substr(begin, end - begin);
    if (begin < window_begin_ || end > window_begin_ + window_size_) {
      const std::size_t load_end = std::min(size_, begin + std::max(end - begin, kWindowBytes));
      if (window_.size() < load_end - begin) window_.resize(load_end - begin);
      Load(begin, window_.data(), load_end - begin);
      window_begin_ = begin;
      window_size_ = load_end - begin;
    }
    return std::string_view(window_.data() + (begin - window_begin_), end - begin);
  }

  // The bytes from `begin` on, as many as are at hand (at least one before the end): the rest
  // of the window when it holds `begin`, else a new window from there.
  std::string_view ViewFrom(std::size_t begin) {
    if (whole_ != nullptr || begin < window_begin_ || begin >= window_begin_ + window_size_) {
      return View(begin, begin + kWindowBytes);
    }
    return View(begin, window_begin_ + window_size_);
  }

  // Sets `out` to the bytes [begin, end), of any length.
  void CopyTo(std::size_t begin, std::size_t end, std::string& out) {
    end = std::min(end, size_);
    out.clear();
    if (begin >= end) return;
    if (whole_ != nullptr || (begin >= window_begin_ && end <= window_begin_ + window_size_)) {
      out.assign(View(begin, end));
      return;
    }
    out.resize(end - begin);
    Load(begin, out.data(), end - begin);
  }

  // Where `needle` first starts at or after `from`; npos when it does not.
  std::size_t Find(std::string_view needle, std::size_t from) {
    if (whole_ != nullptr) return std::string_view(*whole_).find(needle, from);
    while (from < size_) {
      const std::string_view view = ViewFrom(from);
      const std::size_t at = view.find(needle);
      if (at != std::string_view::npos) return from + at;
      const std::size_t end = from + view.size();
      if (end == size_) break;
      // A window too short to hold the needle whole: the next one starts here.
      from = view.size() >= needle.size() ? end - (needle.size() - 1) : from;
      if (view.size() < needle.size()) View(from, from + kWindowBytes);
    }
    return std::string_view::npos;
  }

  // Where `needle` last starts; npos when it does not.
  std::size_t RFind(std::string_view needle) {
    if (whole_ != nullptr) return std::string_view(*whole_).rfind(needle);
    for (std::size_t end = size_; end >= needle.size();) {
      const std::size_t begin = end > kWindowBytes ? end - kWindowBytes : 0;
      const std::size_t at = View(begin, end).rfind(needle);
      if (at != std::string_view::npos) return begin + at;
      if (begin == 0) break;
      end = begin + needle.size() - 1;
    }
    return std::string_view::npos;
  }

  // The '\n' bytes before `end`.
  std::size_t CountLines(std::size_t end) {
    end = std::min(end, size_);
    std::size_t lines = 0;
    for (std::size_t begin = 0; begin < end;) {
      const std::string_view piece = ViewFrom(begin).substr(0, end - begin);
      lines += static_cast<std::size_t>(std::count(piece.begin(), piece.end(), '\n'));
      begin += piece.size();
    }
    return lines;
  }

 private:
  // Reads the file's bytes [offset, offset + count) into `into`, all of them.
  void Load(std::size_t offset, char* into, std::size_t count) {
    std::string error;
    const std::int64_t got = file_->ReadAt(offset, into, count, error);
    if (got < 0) throw DataError("Cannot read the file " + text::Quote(source_name_, "\"", "\"") + ": " + error);
    if (static_cast<std::uint64_t>(got) < count) {
      throw DataError("Cannot read the file " + text::Quote(source_name_, "\"", "\"") +
                      ": it was cut short while it was read (it had " + std::to_string(size_) +
                      " bytes when it was opened; byte " + std::to_string(offset + static_cast<std::uint64_t>(got)) +
                      " is no longer there)");
    }
  }

  const std::string* whole_ = nullptr;
  platform::FileBytes* file_ = nullptr;
  std::string_view source_name_;
  std::size_t size_ = 0;
  std::string window_;
  std::size_t window_begin_ = 0;
  std::size_t window_size_ = 0;
};

// The distinct texts of a text column while it is read: an open-addressing table of their ids
// (one more than the id; 0 for an empty slot), found by the text's bytes in the column.
class TextInterner {
 public:
  // The id of `text` in `column`, added to its distinct texts when it is new.
  // Returns false when the column's texts would pass 4 GB.
  bool Intern(Column& column, std::string_view text, std::uint32_t& id) {
    if (slots_.empty()) slots_.assign(256, 0);
    std::size_t mask = slots_.size() - 1;
    for (std::size_t at = Hash(text) & mask;; at = (at + 1) & mask) {
      const std::uint32_t slot = slots_[at];
      if (slot == 0) break;
      if (column.text_size[slot - 1] == text.size() &&
          std::memcmp(column.bytes.data() + column.text_begin[slot - 1], text.data(), text.size()) == 0) {
        id = slot - 1;
        return true;
      }
    }
    if (column.bytes.size() + text.size() > std::numeric_limits<std::uint32_t>::max()) return false;
    id = static_cast<std::uint32_t>(column.text_begin.size());
    column.text_begin.push_back(static_cast<std::uint32_t>(column.bytes.size()));
    column.text_size.push_back(static_cast<std::uint32_t>(text.size()));
    column.bytes.append(text);
    if ((column.text_begin.size()) * 2 > slots_.size()) {
      slots_.assign(slots_.size() * 2, 0);
      mask = slots_.size() - 1;
      for (std::uint32_t i = 0; i < column.text_begin.size(); ++i) {
        std::size_t at = Hash(std::string_view(column.bytes.data() + column.text_begin[i], column.text_size[i])) & mask;
        while (slots_[at] != 0) at = (at + 1) & mask;
        slots_[at] = i + 1;
      }
    } else {
      std::size_t at = Hash(text) & mask;
      while (slots_[at] != 0) at = (at + 1) & mask;
      slots_[at] = id + 1;
    }
    return true;
  }

 private:
  static std::size_t Hash(std::string_view text) {  // FNV-1a, 64 bits
    std::uint64_t h = 14695981039346656037ull;
    for (unsigned char c : text) h = (h ^ c) * 1099511628211ull;
    return static_cast<std::size_t>(h ^ (h >> 29));
  }

  std::vector<std::uint32_t> slots_;
};

// The elements of a packet around its rows.
struct Frame {
  xml::xml_node metadata;
  xml::xml_node rowdata;
};

// Reads one packet. The rows of a large packet are parsed a slice at a time, each slice
// copied into a small buffer and turned into columns while it is still in the processor's
// cache; the document around the rows (root, METADATA, the ROWDATA tags) is parsed on its
// own. Any slice that the XML reader cannot parse by itself (rows of nested datasets, a comment
// cut in two, a real error) makes the reader start again on the whole document at once,
// which is what decides the outcome and the error.
class PacketReader {
 public:
  PacketReader(std::string bytes, std::string_view source_name)
      : owned_(std::move(bytes)), bytes_(owned_), source_(owned_), source_name_(source_name) {}
  // Reads the bytes of `file`, which it borrows, a window at a time.
  PacketReader(platform::FileBytes& file, std::string_view source_name)
      : source_(file, source_name), file_(&file), source_name_(source_name) {}

  std::unique_ptr<PacketData> Read();
  std::unique_ptr<PacketData> ReadBytes();

 private:
  // A buffer given to the XML reader and where its first byte stands in the packet.
  struct Segment {
    const char* begin;
    const char* end;
    std::size_t offset;
  };

  [[noreturn]] void Fail(std::size_t offset, const std::string& what) const;
  std::size_t OffsetOf(const char* p) const;
  std::size_t OffsetOf(const xml::xml_node& node) const { return OffsetOf(node.name()); }
  std::size_t OffsetOf(const xml::xml_attribute& attr) const { return OffsetOf(attr.value()); }

  void PrepareEncoding();
  bool IsValidUtf8Throughout();
  void ConvertUtf16(bool big_endian, std::size_t bom);
  void CheckNotEmpty();
  void CheckBytes(std::string_view piece, std::size_t offset) const;
  void CheckWhole() const;
  void TakeWhole();
  [[noreturn]] void FailParse(const xml::xml_parse_result& result, std::size_t base) const;
  void Reset();
  void ReadRows();
  bool ReadInSlices();
  void ReadWhole();
  Frame ReadFrame(const xml::xml_document& doc);
  // The decoded value of `attr`, or "" when it is absent.
  std::string Attribute(const xml::xml_node& node, const char* name);
  void ReadFields(const xml::xml_node& fields);
  void ReadChangeLog(const xml::xml_node& params);
  void ReserveRows(std::size_t rows);
  void ReadRow(const xml::xml_node& row);
  void ReadValue(int field, std::uint32_t row, const xml::xml_attribute& attr);
  [[noreturn]] void FailValue(int field, const xml::xml_attribute& attr, std::string_view value,
                              const char* why) const;
  int MatchField(const char* name, int hint) const;
  void FinishRows();
  void BuildView();

  // The packet's bytes: owned_ (source_ reads them there), or a file's, which source_ reads
  // a window at a time. A whole document is parsed in place, in owned_ (a file's bytes are
  // read there first); bytes_ is owned_ whenever it holds the packet.
  std::string owned_;
  std::string_view bytes_;
  mutable PacketBytes source_;
  platform::FileBytes* file_ = nullptr;  // the file read, if any
  std::string_view source_name_;
  std::size_t start_ = 0;  // first byte of the document (after a byte-order mark)
  Encoding encoding_ = Encoding::kCp1252;
  // A packet that names no encoding is read as UTF-8 until a byte shows it is not, when it
  // is read again as Windows-1252 (CheckBytes throws NotUtf8); true until every byte of the
  // packet has been checked as UTF-8.
  bool utf8_unconfirmed_ = false;
  struct NotUtf8 {};
  std::vector<Segment> segments_;
  // Offsets of the '\n' bytes, taken before the whole document is parsed in place (which
  // overwrites some of them); until then bytes_ is intact and lines are counted in it.
  std::vector<std::size_t> line_ends_;
  bool lines_indexed_ = false;
  std::string frame_;
  std::string slice_;
  class SliceReader;
  // While the slices are read ahead on a thread of their own, the reader of the slices: the
  // source is read only by that thread then, until it is stopped (Fail stops it first).
  mutable SliceReader* slice_reader_ = nullptr;
  std::unique_ptr<PacketData> data_;
  std::vector<FieldReading> readings_;
  std::vector<TextInterner> interners_;  // one per field; used by text fields
  std::unordered_map<std::string_view, int> field_by_raw_name_;
  std::vector<std::uint32_t> change_log_;
  std::size_t change_log_offset_ = 0;
  std::vector<std::uint8_t> row_states_;
  std::uint32_t row_count_ = 0;
  std::size_t reserved_rows_ = 0;
  std::string scratch_;
};

// The size of the slices of rows parsed at once: a few hundred rows, small enough that
// the slice and its nodes stay in the cache while the values are converted.
constexpr std::size_t kSliceBytes = 128 * 1024;

// The most fields a packet may declare: far more than any real one has, few enough that
// declarations cannot make a packet cost more than a few megabytes before its first row.
constexpr std::size_t kMaxFields = 4096;

// The rows that every column makes room for at the first row: 1,024, fewer when the fields are
// many, so that the first reservation stays under a megabyte.
std::size_t FirstReservation(std::size_t fields) {
  return std::clamp<std::size_t>((std::size_t{64} << 10) / std::max<std::size_t>(fields, 1), 16, 1024);
}

// Reads the slices of rows one ahead of the rows being read into the columns: cuts each slice
// at a ROW, copies it out of the packet, checks its bytes and parses it, on a thread of its
// own (or, when no thread can be started, on the caller's, as the caller asks for each).
// Whatever a slice's reading throws is handed over with that slice, in order.
class PacketReader::SliceReader {
 public:
  struct Slice {
    std::string bytes;
    xml::xml_document doc;
    std::size_t pos = 0, cut = 0;
    bool parsed = false;
    std::exception_ptr error;
  };

  // The slices of the rows from rows_begin to rows_end; `prepare(slice)` reads the slice
  // from slice.pos, setting its cut (where it ends) before anything that may fail.
  SliceReader(std::size_t rows_begin, std::size_t rows_end, std::function<void(Slice&)> prepare)
      : rows_end_(rows_end), next_pos_(rows_begin), prepare_(std::move(prepare)) {}
  ~SliceReader() { Stop(); }
  SliceReader(const SliceReader&) = delete;
  SliceReader& operator=(const SliceReader&) = delete;

  // The next slice, read; valid until the next call. REQUIRES: the slice returned before did
  // not end the rows (its cut before rows_end), was parsed and had no error.
  Slice& Next() {
    if (!thread_.joinable()) {
      Slice& slice = slots_[taken_ % 2];
      ++taken_;
      slice.pos = next_pos_;
      prepare_(slice);
      next_pos_ = slice.cut;
      return slice;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    if (taken_ > 0) ++freed_;  // the slice returned before is done with
    changed_.notify_all();
    changed_.wait(lock, [this] { return ready_ > taken_; });
    return slots_[taken_++ % 2];
  }

  // Starts reading ahead on a thread; without one, Next reads each slice itself.
  void Start() {
    try {
      thread_ = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
    }
  }

  // Stops the thread (after the slice it is reading). Safe to call again.
  void Stop() {
    if (!thread_.joinable() || IsReaderThread()) return;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }
  bool IsReaderThread() const { return reader_id_.load() == std::this_thread::get_id(); }

 private:
  void Run() {
    reader_id_.store(std::this_thread::get_id());
    for (std::size_t k = 0;; ++k) {
      {
        std::unique_lock<std::mutex> lock(mutex_);
        // Two slots: the one the caller reads rows from, and the one filled here.
        changed_.wait(lock, [&] { return stopping_ || k < freed_ + 2; });
        if (stopping_) return;
      }
      Slice& slice = slots_[k % 2];
      slice.pos = next_pos_;
      prepare_(slice);
      next_pos_ = slice.cut;
      const bool last = slice.error != nullptr || !slice.parsed || slice.cut >= rows_end_;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        ++ready_;
      }
      changed_.notify_all();
      if (last) return;
    }
  }

  const std::size_t rows_end_;
  std::size_t next_pos_;
  std::function<void(Slice&)> prepare_;
  Slice slots_[2];
  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t ready_ = 0, taken_ = 0, freed_ = 0;  // slices read, handed out, done with
  bool stopping_ = false;
  std::atomic<std::thread::id> reader_id_{};  // the thread's, once it runs
  std::thread thread_;
};

void PacketReader::Fail(std::size_t offset, const std::string& what) const {
  // The source is the slice reader's while it runs.
  if (slice_reader_ != nullptr && !slice_reader_->IsReaderThread()) slice_reader_->Stop();
  std::size_t line = 1;
  if (lines_indexed_) {
    line += static_cast<std::size_t>(
        std::lower_bound(line_ends_.begin(), line_ends_.end(), offset) - line_ends_.begin());
  } else {
    line += source_.CountLines(offset);
  }
  throw DataError(std::string(source_name_) + ":" + std::to_string(line) + ": " + what);
}

std::size_t PacketReader::OffsetOf(const char* p) const {
  for (const Segment& s : segments_) {
    if (p >= s.begin && p < s.end) return s.offset + static_cast<std::size_t>(p - s.begin);
  }
  for (const Segment& s : segments_) {
    if (p == s.end && s.end != nullptr) return s.offset + static_cast<std::size_t>(p - s.begin);
  }
  return static_cast<std::size_t>(p - bytes_.data());  // bytes_ itself
}

void PacketReader::ConvertUtf16(bool big_endian, std::size_t bom) {
  TakeWhole();
  if ((bytes_.size() - bom) % 2 != 0) {
    Fail(bytes_.size(), "the UTF-16 text ends in the middle of a character");
  }
  std::string out;
  out.reserve((bytes_.size() - bom) / 2 * 3 / 2 + 16);
  auto unit = [&](std::size_t i) -> char16_t {
    auto b0 = static_cast<unsigned char>(bytes_[i]);
    auto b1 = static_cast<unsigned char>(bytes_[i + 1]);
    return static_cast<char16_t>(big_endian ? (b0 << 8) | b1 : (b1 << 8) | b0);
  };
  for (std::size_t i = bom; i < bytes_.size(); i += 2) {
    char32_t c = unit(i);
    if (c >= 0xD800 && c <= 0xDBFF && i + 3 < bytes_.size()) {
      char16_t low = unit(i + 2);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
        i += 2;
      }
    }
    if ((c >= 0xD800 && c <= 0xDFFF) || c == 0) {
      owned_ = std::move(out);
      bytes_ = owned_;
      source_.UseMemory(owned_);
      Fail(bytes_.size(), c == 0 ? "a NUL character" : "a UTF-16 surrogate without its pair");
    }
    utf8::Append(out, c);
  }
  owned_ = std::move(out);
  bytes_ = owned_;
  source_.UseMemory(owned_);
  start_ = 0;
  encoding_ = Encoding::kUtf8;
}

// Reads a file's bytes whole into owned_, where the rest of the reader takes them.
void PacketReader::TakeWhole() {
  if (source_.in_memory()) return;
  source_.CopyTo(0, source_.size(), owned_);
  bytes_ = owned_;
  source_.UseMemory(owned_);
}

// Whether the packet is valid UTF-8 from its first byte to its last, looked at a window at a
// time, each cut before a character's first byte.
bool PacketReader::IsValidUtf8Throughout() {
  const std::size_t size = source_.size();
  for (std::size_t begin = 0; begin < size;) {
    std::size_t end = std::min(size, begin + PacketBytes::kWindowBytes - 1);
    const std::string_view view = source_.View(begin, end + 1);
    std::size_t n = end - begin;
    while (begin + n < size && n > 1 && (static_cast<unsigned char>(view[n]) & 0xC0) == 0x80) --n;
    if (FindInvalidUtf8(view.substr(0, n)) != std::string_view::npos) return false;
    begin += n;
  }
  return true;
}

// Decides how the bytes are encoded: a byte-order mark first, else the encoding that the
// XML declaration names, else Windows-1252 (the host's ANSI code page).
void PacketReader::PrepareEncoding() {
  const std::string first_bytes(source_.View(0, 5));
  auto starts = [&](std::string_view prefix) {
    return std::string_view(first_bytes).substr(0, prefix.size()) == prefix;
  };
  if (starts("\xFF\xFE") || starts(std::string_view("<\0?\0", 4))) {
    ConvertUtf16(false, starts("\xFF\xFE") ? 2 : 0);
    return;
  }
  if (starts("\xFE\xFF") || starts(std::string_view("\0<\0?", 4))) {
    ConvertUtf16(true, starts("\xFE\xFF") ? 2 : 0);
    return;
  }
  if (starts("\xEF\xBB\xBF")) {
    start_ = 3;
    encoding_ = Encoding::kUtf8;
    return;
  }
  // No encoding named: the client dataset writes the ANSI code page, Windows-1252. Tools
  // that write packets themselves often write UTF-8 without saying so; Portuguese text in
  // Windows-1252 (a lone byte such as 0xE7 for "ç") is never valid UTF-8 with multi-byte
  // sequences, so a file that is valid UTF-8 is read as UTF-8 (plain ASCII reads the same
  // either way).
  auto undeclared = [&] {
    encoding_ = Encoding::kUtf8;
    utf8_unconfirmed_ = true;
  };
  encoding_ = Encoding::kCp1252;
  if (!starts("<?xml")) return undeclared();
  // The declaration is looked for in the first window of the file, a few megabytes.
  const std::string_view head = source_.View(0, PacketBytes::kWindowBytes);
  std::size_t close = head.find("?>");
  if (close == std::string::npos) return;  // the parser reports the broken declaration
  const std::string declaration(head.substr(0, close));
  std::string_view decl = declaration;
  std::size_t at = decl.find("encoding");
  if (at == std::string_view::npos) return undeclared();
  std::size_t i = at + 8;
  while (i < decl.size() && (decl[i] == ' ' || decl[i] == '\t' || decl[i] == '\r' || decl[i] == '\n')) ++i;
  if (i < decl.size() && decl[i] == '=') ++i;
  while (i < decl.size() && (decl[i] == ' ' || decl[i] == '\t' || decl[i] == '\r' || decl[i] == '\n')) ++i;
  if (i >= decl.size() || (decl[i] != '"' && decl[i] != '\'')) return;
  std::size_t end = decl.find(decl[i], i + 1);
  if (end == std::string_view::npos) return;
  std::string_view name = decl.substr(i + 1, end - i - 1);
  for (const char* utf8 : {"UTF-8", "UTF8", "US-ASCII", "ASCII"}) {
    if (EqualsAsciiIgnoreCase(name, utf8)) {
      encoding_ = Encoding::kUtf8;
      return;
    }
  }
  for (const char* cp1252 : {"Windows-1252", "CP1252"}) {
    if (EqualsAsciiIgnoreCase(name, cp1252)) return;
  }
  for (const char* latin1 : {"ISO-8859-1", "ISO8859-1", "ISO_8859-1", "Latin1", "Latin-1"}) {
    if (EqualsAsciiIgnoreCase(name, latin1)) {
      encoding_ = Encoding::kLatin1;
      return;
    }
  }
  if (name.size() >= 6 && EqualsAsciiIgnoreCase(name.substr(0, 6), "UTF-16")) {
    Fail(i + 1, "the encoding is " + text::Quote(name, "", "") + " but the file has no byte-order mark");
  }
  Fail(i + 1, "unsupported encoding " + text::Quote(name));
}

// Refuses a file that holds no document (nothing but blanks), looking a window at a time.
void PacketReader::CheckNotEmpty() {
  for (std::size_t begin = start_; begin < source_.size(); begin += PacketBytes::kWindowBytes) {
    const std::string_view piece = source_.View(begin, begin + PacketBytes::kWindowBytes);
    if (piece.find_first_not_of(" \t\r\n") != std::string_view::npos) return;
  }
  Fail(source_.size(), "the file is empty");
}

// Refuses bytes that are not text before the XML reader sees them: `piece`, which stands at
// `offset` in the packet, begins and ends between characters.
void PacketReader::CheckBytes(std::string_view piece, std::size_t offset) const {
  if (const void* nul = std::memchr(piece.data(), 0, piece.size())) {
    Fail(offset + static_cast<std::size_t>(static_cast<const char*>(nul) - piece.data()), "a NUL byte");
  }
  if (encoding_ == Encoding::kUtf8) {
    std::size_t bad = FindInvalidUtf8(piece);
    if (bad != std::string_view::npos) {
      if (utf8_unconfirmed_) throw NotUtf8{};
      Fail(offset + bad, "invalid UTF-8");
    }
  }
}

// The same for the whole document in bytes_, in pieces that end before a character's first byte.
void PacketReader::CheckWhole() const {
  std::string_view content = bytes_.substr(start_);
  constexpr std::size_t kPiece = 16u << 20;
  for (std::size_t begin = 0; begin < content.size();) {
    std::size_t end = std::min(content.size(), begin + kPiece);
    while (end < content.size() && end > begin + 1 && (static_cast<unsigned char>(content[end]) & 0xC0) == 0x80) --end;
    CheckBytes(content.substr(begin, end - begin), start_ + begin);
    begin = end;
  }
}

// Reports a failed parse of the whole document, which starts at `base` in bytes_.
void PacketReader::FailParse(const xml::xml_parse_result& result, std::size_t base) const {
  const std::size_t offset = base + static_cast<std::size_t>(result.offset);
  if (result.status == xml::status_no_document_element) {
    Fail(offset, "not an XML document: no element found");
  }
  // The XML reader points at the start of the construct it could not finish, or at the last byte
  // when elements are left open; either way, when nothing closes after that point the bytes
  // simply stop.
  const std::size_t last = bytes_.find_last_not_of(" \t\r\n");
  if (offset >= last || (result.status != xml::status_end_element_mismatch &&
                         bytes_.find('>', offset) == std::string::npos)) {
    Fail(offset, "the file ends before the document does (truncated?)");
  }
  Fail(offset, std::string("not well-formed XML: ") + result.description());
}

std::string PacketReader::Attribute(const xml::xml_node& node, const char* name) {
  xml::xml_attribute attr = node.attribute(name);
  std::string out;
  if (!attr) return out;
  std::string_view raw = attr.value();
  std::size_t bad = AppendDecoded(raw, encoding_, out);
  if (bad != std::string_view::npos) {
    Fail(OffsetOf(attr.value() + bad),
         "attribute " + std::string(name) + ": " + BadReference(raw.substr(bad)));
  }
  return out;
}

// The bytes that a field named `utf8` has as an attribute name in the packet, when the
// packet's encoding can write it.
bool EncodeName(std::string_view utf8, Encoding encoding, std::string& out) {
  if (encoding == Encoding::kUtf8) {
    out = utf8;
    return true;
  }
  if (encoding == Encoding::kCp1252) {
    out = text::Utf8ToCp1252(utf8);
    return text::Cp1252ToUtf8(out) == utf8;
  }
  out.clear();
  std::size_t i = 0;
  while (i < utf8.size()) {
    auto c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      ++i;
    } else if ((c == 0xC2 || c == 0xC3) && i + 1 < utf8.size()) {
      out.push_back(static_cast<char>(((c & 0x03) << 6) | (utf8[i + 1] & 0x3F)));
      i += 2;
    } else {
      return false;
    }
  }
  return true;
}

void PacketReader::ReadFields(const xml::xml_node& fields) {
  std::size_t declared = 0;
  for (xml::xml_node node = fields.first_child(); node; node = node.next_sibling()) {
    if (node.type() == xml::node_element && std::strcmp(node.name(), "FIELD") == 0) ++declared;
  }
  if (declared > kMaxFields) {
    Fail(OffsetOf(fields), "the packet declares " + std::to_string(declared) + " fields, more than the " +
                               std::to_string(kMaxFields) + " a packet may have");
  }
  data_->fields.reserve(declared);
  readings_.reserve(declared);
  std::unordered_set<std::string> folded_names;  // the names declared so far, case-folded
  folded_names.reserve(declared);
  for (xml::xml_node node = fields.first_child(); node; node = node.next_sibling()) {
    if (node.type() != xml::node_element || std::strcmp(node.name(), "FIELD") != 0) continue;
    FieldDef def;
    def.name = Attribute(node, "attrname");
    def.packet_type = Attribute(node, "fieldtype");
    def.subtype = Attribute(node, "SUBTYPE");
    if (def.name.empty()) Fail(OffsetOf(node), "a FIELD without attrname");
    if (def.packet_type.empty()) {
      Fail(OffsetOf(node), "field " + text::Quote(def.name) + " has no fieldtype");
    }
    if (!folded_names.insert(text::FoldCase(def.name)).second) {
      Fail(OffsetOf(node), "field " + text::Quote(def.name) + " is declared twice");
    }
    const FieldType* type = nullptr;
    for (const FieldType& t : kFieldTypes) {
      if (EqualsAsciiIgnoreCase(def.packet_type, t.name)) type = &t;
    }
    if (type == nullptr) {
      Fail(OffsetOf(node.attribute("fieldtype")),
           "field " + text::Quote(def.name) + " has the unknown fieldtype " + text::Quote(def.packet_type));
    }
    std::string width = Attribute(node, "WIDTH");
    if (!width.empty()) {
      auto [end, ec] = std::from_chars(width.data(), width.data() + width.size(), def.width);
      if (ec != std::errc() || end != width.data() + width.size() || def.width < 0) {
        Fail(OffsetOf(node.attribute("WIDTH")),
             "field " + text::Quote(def.name) + " has the invalid WIDTH " + text::Quote(width));
      }
    }
    FieldReading reading;
    reading.reading = type->reading;
    reading.min = type->min;
    reading.max = type->max;
    switch (type->reading) {
      case Reading::kInteger:
        def.kind = ValueKind::kInteger;
        break;
      case Reading::kFloat:
        def.kind = std::strcmp(type->name, "r8") == 0 && EqualsAsciiIgnoreCase(def.subtype, "Money")
                       ? ValueKind::kCurrency
                       : ValueKind::kFloat;
        break;
      case Reading::kBoolean:
        def.kind = ValueKind::kBoolean;
        break;
      case Reading::kDate:
        def.kind = ValueKind::kDate;
        break;
      case Reading::kTime:
        def.kind = ValueKind::kTime;
        break;
      case Reading::kDateTime:
        def.kind = ValueKind::kDateTime;
        break;
      case Reading::kText:
        def.kind = ValueKind::kText;
        break;
      case Reading::kBlob:
        if (EqualsAsciiIgnoreCase(def.subtype, "Text") || EqualsAsciiIgnoreCase(def.subtype, "WideText")) {
          reading.reading = Reading::kText;
          def.kind = ValueKind::kText;
        } else {
          def.kind = ValueKind::kBlob;
        }
        break;
      case Reading::kNested:
        def.kind = ValueKind::kNull;
        break;
    }
    reading.has_raw_name = EncodeName(def.name, encoding_, reading.raw_name);
    if (!reading.has_raw_name) reading.raw_name.clear();  // no attribute name is empty
    data_->fields.push_back(std::move(def));
    readings_.push_back(std::move(reading));
  }
  for (std::size_t i = 0; i < readings_.size(); ++i) {
    if (readings_[i].has_raw_name) field_by_raw_name_.emplace(readings_[i].raw_name, static_cast<int>(i));
  }
}

void PacketReader::ReadChangeLog(const xml::xml_node& params) {
  xml::xml_attribute attr = params.attribute("CHANGE_LOG");
  if (!attr) return;
  change_log_offset_ = OffsetOf(attr);
  std::string log = Attribute(params, "CHANGE_LOG");
  const char* p = log.data();
  const char* end = p + log.size();
  while (true) {
    while (p < end && *p == ' ') ++p;
    if (p == end) break;
    std::uint32_t v;
    auto [next, ec] = std::from_chars(p, end, v);
    if (ec != std::errc() || (next < end && *next != ' ')) {
      Fail(change_log_offset_, "CHANGE_LOG holds " + text::Quote(std::string_view(p, std::find(p, end, ' '))) +
                                   ", not a number");
    }
    change_log_.push_back(v);
    p = next;
  }
  if (change_log_.size() % 3 != 0) {
    Fail(change_log_offset_, "CHANGE_LOG is not a list of triples (" +
                                 std::to_string(change_log_.size()) + " numbers)");
  }
}

int PacketReader::MatchField(const char* name, int hint) const {
  // Rows list their attributes in field order, leaving out the nulls: look a few fields
  // ahead before hashing.
  const int end = std::min(hint + 4, static_cast<int>(readings_.size()));
  for (int f = hint; f < end; ++f) {
    if (NameIs(name, readings_[f].raw_name)) return f;
  }
  auto it = field_by_raw_name_.find(std::string_view(name));
  return it == field_by_raw_name_.end() ? -1 : it->second;
}

void PacketReader::FailValue(int field, const xml::xml_attribute& attr, std::string_view value,
                             const char* why) const {
  const FieldDef& def = data_->fields[field];
  Fail(OffsetOf(attr), "field " + text::Quote(def.name) + " (" + def.packet_type + "): " + text::Quote(value, "'", "'", 60) +
                           " " + why);
}

void PacketReader::ReadValue(int field, std::uint32_t row, const xml::xml_attribute& attr) {
  Column& column = data_->columns[field];
  const FieldReading& reading = readings_[field];
  if (reading.reading == Reading::kNested) return;  // the nested rows are not kept
  bool needs_decoding;
  const std::string_view raw(attr.value(), ScanValue(attr.value(), encoding_, needs_decoding));

  if (reading.reading == Reading::kText) {
    std::string_view text = raw;
    if (needs_decoding) {
      scratch_.clear();
      const std::size_t bad = AppendDecoded(raw, encoding_, scratch_);
      if (bad != std::string_view::npos) {
        Fail(OffsetOf(attr.value() + bad),
             "field " + text::Quote(data_->fields[field].name) + ": " + BadReference(raw.substr(bad)));
      }
      text = scratch_;
    }
    if (!interners_[field].Intern(column, text, column.text_id[row])) {
      Fail(OffsetOf(attr), "field " + text::Quote(data_->fields[field].name) + " holds more than 4 GB of text");
    }
    column.present[row >> 6] |= std::uint64_t{1} << (row & 63);
    return;
  }

  std::string_view value = raw;
  if (needs_decoding) {
    scratch_.clear();
    std::size_t bad = AppendDecoded(raw, encoding_, scratch_);
    if (bad != std::string_view::npos) {
      Fail(OffsetOf(attr.value() + bad),
           "field " + text::Quote(data_->fields[field].name) + ": " + BadReference(raw.substr(bad)));
    }
    value = scratch_;
  }
  if (value.empty() && reading.reading != Reading::kBlob) FailValue(field, attr, value, "is empty");

  switch (reading.reading) {
    case Reading::kInteger: {
      std::int64_t v = 0;
      auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), v);
      if (end != value.data() + value.size() || (ec != std::errc() && ec != std::errc::result_out_of_range)) {
        FailValue(field, attr, value, "is not a whole number");
      }
      if (ec == std::errc::result_out_of_range || v < reading.min || v > reading.max) {
        FailValue(field, attr, value, "is out of range");
      }
      if (column.wide) {
        column.integers[row] = v;
      } else {
        column.small[row] = static_cast<std::int32_t>(v);
      }
      break;
    }
    case Reading::kFloat: {
      if (ParseShortDecimal(value, column.numbers[row])) break;
      double v = 0;
      auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), v);
      if (end != value.data() + value.size() || ec == std::errc::invalid_argument) {
        FailValue(field, attr, value, "is not a number");
      }
      if (ec != std::errc() || !std::isfinite(v)) FailValue(field, attr, value, "is out of range");
      column.numbers[row] = v;
      break;
    }
    case Reading::kBoolean:
      if (EqualsAsciiIgnoreCase(value, "TRUE")) {
        column.booleans[row] = 1;
      } else if (!EqualsAsciiIgnoreCase(value, "FALSE")) {
        FailValue(field, attr, value, "is neither TRUE nor FALSE");
      }
      break;
    case Reading::kDate: {
      double days = 0;
      if (!ParseDate(value, days)) FailValue(field, attr, value, "is not a date (yyyymmdd)");
      column.small[row] = static_cast<std::int32_t>(days);
      break;
    }
    case Reading::kTime:
      if (!ParseTime(value, column.numbers[row])) {
        FailValue(field, attr, value, "is not a time (hh:nn:ss and milliseconds)");
      }
      break;
    case Reading::kDateTime:
      if (!ParseDateTime(value, column.numbers[row])) {
        FailValue(field, attr, value, "is not a date-time (yyyymmddThh:nn:ss and milliseconds)");
      }
      break;
    case Reading::kBlob: {
      const std::size_t begin = column.bytes.size();
      if (!AppendBase64(value, column.bytes)) FailValue(field, attr, value, "is not Base64");
      if (column.bytes.size() > std::numeric_limits<std::uint32_t>::max()) {
        Fail(OffsetOf(attr), "field " + text::Quote(data_->fields[field].name) + " holds more than 4 GB");
      }
      column.text_begin[row] = static_cast<std::uint32_t>(begin);
      column.text_size[row] = static_cast<std::uint32_t>(column.bytes.size() - begin);
      break;
    }
    case Reading::kText:
    case Reading::kNested:
      break;
  }
  column.present[row >> 6] |= std::uint64_t{1} << (row & 63);
}

// Makes room in every column for `rows` rows.
void PacketReader::ReserveRows(std::size_t rows) {
  if (rows <= reserved_rows_) return;
  if (rows > std::numeric_limits<std::uint32_t>::max() / 2) {
    throw DataError(std::string(source_name_) + ": too many rows");
  }
  const std::size_t words = (rows + 63) / 64;
  for (Column& column : data_->columns) {
    column.present.resize(words, 0);
    switch (column.kind) {
      case ValueKind::kInteger:
        if (column.wide) {
          column.integers.resize(rows, 0);
        } else {
          column.small.resize(rows, 0);
        }
        break;
      case ValueKind::kDate:
        column.small.resize(rows, 0);
        break;
      case ValueKind::kBoolean:
        column.booleans.resize(rows, 0);
        break;
      case ValueKind::kText:
        column.text_id.resize(rows, 0);
        break;
      case ValueKind::kBlob:
        column.text_begin.resize(rows, 0);
        column.text_size.resize(rows, 0);
        break;
      case ValueKind::kNull:
        break;
      default:
        column.numbers.resize(rows, 0.0);
        break;
    }
  }
  if (!row_states_.empty()) row_states_.resize(rows, 0);
  reserved_rows_ = rows;
}

void PacketReader::ReadRow(const xml::xml_node& row) {
  if (row_count_ == reserved_rows_) {
    ReserveRows(std::max<std::size_t>(FirstReservation(data_->fields.size()), reserved_rows_ * 2));
  }
  const std::uint32_t r = row_count_++;
  const int field_count = static_cast<int>(data_->fields.size());
  int hint = 0;
  for (xml::xml_attribute attr = row.first_attribute(); attr; attr = attr.next_attribute()) {
    const char* name = attr.name();
    int field = MatchField(name, hint);
    if (field < 0) {
      if (std::strcmp(name, "RowState") == 0) {
        std::string_view value = attr.value();
        unsigned state = 0;
        auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), state);
        if (value.empty() || ec != std::errc() || end != value.data() + value.size() || state > 255) {
          Fail(OffsetOf(attr), "RowState " + text::Quote(value) + " is not a row state");
        }
        if (row_states_.empty()) row_states_.assign(reserved_rows_, 0);
        row_states_[r] = static_cast<std::uint8_t>(state);
      }
      continue;  // an attribute that names no field is not data
    }
    if (!data_->columns[field].IsNull(r)) {
      Fail(OffsetOf(attr), "attribute " + text::Quote(data_->fields[field].name) + " repeated in a ROW");
    }
    ReadValue(field, r, attr);
    hint = field + 1 < field_count ? field + 1 : 0;
  }
}

// Trims the columns to the rows read and lists them in file order.
void PacketReader::FinishRows() {
  const std::size_t rows = row_count_;
  const bool trim = reserved_rows_ - rows > rows / 8;
  const std::size_t words = (rows + 63) / 64;
  for (Column& column : data_->columns) {
    column.present.resize(words);
    if (!column.small.empty()) column.small.resize(rows);
    if (!column.integers.empty()) column.integers.resize(rows);
    if (!column.booleans.empty()) column.booleans.resize(rows);
    if (!column.numbers.empty()) column.numbers.resize(rows);
    if (!column.text_id.empty()) column.text_id.resize(rows);
    if (column.kind == ValueKind::kBlob && !column.text_begin.empty()) {
      column.text_begin.resize(rows);
      column.text_size.resize(rows);
    }
    if (trim) {
      column.present.shrink_to_fit();
      column.small.shrink_to_fit();
      column.integers.shrink_to_fit();
      column.booleans.shrink_to_fit();
      column.numbers.shrink_to_fit();
      column.text_id.shrink_to_fit();
    }
    if (column.kind == ValueKind::kText || trim) {
      column.text_begin.shrink_to_fit();
      column.text_size.shrink_to_fit();
    }
    if (column.bytes.capacity() - column.bytes.size() > column.bytes.size() / 8) {
      column.bytes.shrink_to_fit();
    }
  }
  interners_.clear();
  interners_.shrink_to_fit();
  if (!row_states_.empty()) row_states_.resize(rows);
  data_->rows.resize(rows);
  for (std::uint32_t i = 0; i < rows; ++i) data_->rows[i] = i;
}

// Applies the change log: a row that a later one replaces (RowState bit 1) or that was
// deleted (bit 2) is not part of the current view; every other row takes the place of the
// oldest image in its chain of replacements.
void PacketReader::BuildView() {
  if (row_states_.empty() && change_log_.empty()) return;  // every row, in file order
  const std::size_t rows = data_->rows.size();
  if (row_states_.empty()) row_states_.assign(rows, 0);

  std::vector<std::uint32_t> replaces(rows, 0);  // 1-based record replaced, 0 for none
  for (std::size_t i = 0; i < change_log_.size(); i += 3) {
    const std::uint32_t record = change_log_[i];
    const std::uint32_t previous = change_log_[i + 1];
    if (record == 0 || record > rows || previous > rows || previous == record) {
      Fail(change_log_offset_, "CHANGE_LOG names the record " +
                                   std::to_string(record == 0 || record > rows ? record : previous) +
                                   " of " + std::to_string(rows) + " (or a record replacing itself)");
    }
    replaces[record - 1] = previous;
  }
  std::vector<std::pair<std::uint32_t, std::uint32_t>> view;  // (place, row)
  for (std::uint32_t row = 0; row < rows; ++row) {
    if ((row_states_[row] & 3) != 0) continue;
    std::uint32_t place = row;
    std::size_t steps = 0;
    while (replaces[place] != 0) {
      place = replaces[place] - 1;
      if (++steps > rows) Fail(change_log_offset_, "CHANGE_LOG replaces records in a circle");
    }
    view.emplace_back(place, row);
  }
  std::stable_sort(view.begin(), view.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  data_->rows.clear();
  for (const auto& [place, row] : view) data_->rows.push_back(row);
  data_->rows.shrink_to_fit();
}

// Checks the elements around the rows and reads the fields and the change log.
Frame PacketReader::ReadFrame(const xml::xml_document& doc) {
  xml::xml_node root = doc.document_element();
  if (std::strcmp(root.name(), "DATAPACKET") != 0) {
    Fail(OffsetOf(root), "the root element is " + text::Quote(root.name()) + ", not DATAPACKET");
  }
  Frame frame;
  for (xml::xml_node node = root.first_child(); node; node = node.next_sibling()) {
    if (node.type() != xml::node_element) continue;
    if (std::strcmp(node.name(), "METADATA") == 0) {
      if (frame.metadata) Fail(OffsetOf(node), "a second METADATA");
      frame.metadata = node;
    } else if (std::strcmp(node.name(), "ROWDATA") == 0) {
      if (frame.rowdata) Fail(OffsetOf(node), "a second ROWDATA");
      if (!frame.metadata) Fail(OffsetOf(node), "ROWDATA comes before METADATA and its FIELDS");
      frame.rowdata = node;
    } else if (std::strcmp(node.name(), "ROW") == 0 && !frame.metadata) {
      Fail(OffsetOf(node), "a ROW before METADATA and its FIELDS");
    }
  }
  if (!frame.metadata) Fail(OffsetOf(root), "DATAPACKET has no METADATA");
  xml::xml_node fields = frame.metadata.child("FIELDS");
  if (!fields) Fail(OffsetOf(frame.metadata), "METADATA has no FIELDS");
  ReadFields(fields);
  if (xml::xml_node params = frame.metadata.child("PARAMS")) ReadChangeLog(params);
  data_->columns.resize(data_->fields.size());
  interners_.assign(data_->fields.size(), TextInterner());
  for (std::size_t f = 0; f < data_->fields.size(); ++f) {
    Column& column = data_->columns[f];
    column.kind = data_->fields[f].kind;
    column.wide = column.kind == ValueKind::kInteger &&
                  (readings_[f].min < std::numeric_limits<std::int32_t>::min() ||
                   readings_[f].max > std::numeric_limits<std::int32_t>::max());
  }
  return frame;
}

void PacketReader::Reset() {
  segments_.clear();
  data_ = std::make_unique<PacketData>();
  readings_.clear();
  interners_.clear();
  field_by_raw_name_.clear();
  change_log_.clear();
  change_log_offset_ = 0;
  row_states_.clear();
  row_count_ = 0;
  reserved_rows_ = 0;
}

// Reads the packet a slice of rows at a time; false when it has to be read whole instead.
// Each part is checked (CheckBytes) as it is taken from the packet, before it is parsed.
bool PacketReader::ReadInSlices() {
  const std::size_t size = source_.size();
  auto find_tag = [&](std::string_view tag, std::size_t from) {
    for (std::size_t at = source_.Find(tag, from); at != std::string_view::npos; at = source_.Find(tag, at + 1)) {
      const std::string_view after = source_.View(at + tag.size(), at + tag.size() + 1);
      const char next = after.empty() ? '\0' : after[0];
      if (next == ' ' || next == '\t' || next == '\r' || next == '\n' || next == '>' || next == '/') {
        return at;
      }
    }
    return std::string_view::npos;
  };
  const std::size_t open = find_tag("<ROWDATA", start_);
  if (open == std::string_view::npos) return false;
  const std::size_t open_end = source_.Find(">", open);
  if (open_end == std::string_view::npos || source_.View(open_end - 1, open_end) == "/") return false;
  const std::size_t rows_begin = open_end + 1;
  const std::size_t rows_end = source_.RFind("</ROWDATA");
  if (rows_end == std::string_view::npos || rows_end < rows_begin) return false;

  // The document without its rows.
  const std::size_t head = rows_begin - start_;
  source_.CopyTo(start_, rows_begin, frame_);
  source_.CopyTo(rows_end, size, slice_);
  frame_.append(slice_);
  CheckBytes(std::string_view(frame_).substr(0, head), start_);
  CheckBytes(std::string_view(frame_).substr(head), rows_end);
  segments_.push_back({frame_.data(), frame_.data() + head, start_});
  segments_.push_back({frame_.data() + head, frame_.data() + frame_.size(), rows_end});
  xml::xml_document frame_doc;
  if (!frame_doc.load_buffer_inplace(frame_.data(), frame_.size(), xml::parse_minimal,
                                     xml::encoding_utf8)) {
    return false;
  }
  const Frame frame = ReadFrame(frame_doc);
  // The cut must have been made at this very ROWDATA (not at text that looks like it).
  if (frame.rowdata.name() != frame_.data() + (open + 1 - start_) || frame.rowdata.first_child()) {
    return false;
  }
  for (const FieldReading& reading : readings_) {
    if (reading.reading == Reading::kNested) return false;  // nested rows hold ROW elements too
  }

  segments_.push_back({nullptr, nullptr, 0});
  if (rows_begin < rows_end) {
    // Each slice is cut, copied out, checked and parsed while the rows of the one before it
    // are read into the columns.
    SliceReader reader(rows_begin, rows_end, [&](SliceReader::Slice& slice) {
      slice.parsed = false;
      slice.error = nullptr;
      try {
        const std::size_t pos = slice.pos;
        slice.cut = rows_end;
        if (rows_end - pos > kSliceBytes) {
          const std::size_t cut = find_tag("<ROW", pos + kSliceBytes);
          if (cut != std::string_view::npos && cut < rows_end) slice.cut = cut;
        }
        slice.bytes.reserve(kSliceBytes + 4096);
        source_.CopyTo(pos, slice.cut, slice.bytes);
        CheckBytes(slice.bytes, pos);
        slice.parsed = static_cast<bool>(slice.doc.load_buffer_inplace(
            slice.bytes.data(), slice.bytes.size(), xml::parse_minimal | xml::parse_fragment, xml::encoding_utf8));
      } catch (...) {
        slice.error = std::current_exception();
      }
    });
    struct Attached {
      PacketReader& packet;
      ~Attached() {
        packet.slice_reader_ = nullptr;
        packet.segments_.back() = {nullptr, nullptr, 0};
      }
    } attached{*this};
    slice_reader_ = &reader;
    if (rows_end - rows_begin > kSliceBytes) reader.Start();  // rows of one slice are read at once
    for (;;) {
      SliceReader::Slice& slice = reader.Next();
      if (slice.error) {
        reader.Stop();
        std::rethrow_exception(slice.error);
      }
      if (!slice.parsed) return false;
      segments_.back() = {slice.bytes.data(), slice.bytes.data() + slice.bytes.size(), slice.pos};
      for (xml::xml_node row = slice.doc.first_child(); row; row = row.next_sibling()) {
        if (row.type() == xml::node_element && std::strcmp(row.name(), "ROW") == 0) ReadRow(row);
      }
      if (slice.pos == rows_begin && slice.cut < rows_end) {
        // From the first slice, the rows that the whole packet will have, and a little more.
        const double per_byte = static_cast<double>(row_count_) / static_cast<double>(slice.cut - slice.pos);
        ReserveRows(static_cast<std::size_t>(per_byte * static_cast<double>(rows_end - rows_begin) * 1.03) + 16);
      }
      if (slice.cut >= rows_end) break;
    }
  }
  utf8_unconfirmed_ = false;  // every byte has been through CheckBytes
  return true;
}

// Reads the packet parsed as one document, in place.
void PacketReader::ReadWhole() {
  TakeWhole();
  CheckWhole();
  // Checked whole before it is parsed in place, which keeps the bytes intact for a reading
  // as Windows-1252 until here.
  utf8_unconfirmed_ = false;
  line_ends_.clear();
  for (const char* p = bytes_.data(), *end = p + bytes_.size();
       (p = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)))); ++p) {
    line_ends_.push_back(static_cast<std::size_t>(p - bytes_.data()));
  }
  lines_indexed_ = true;
  xml::xml_document doc;
  xml::xml_parse_result result = doc.load_buffer_inplace(
      owned_.data() + start_, owned_.size() - start_, xml::parse_minimal, xml::encoding_utf8);
  if (!result) FailParse(result, start_);
  const Frame frame = ReadFrame(doc);
  std::size_t count = 0;
  for (xml::xml_node row = frame.rowdata.first_child(); row; row = row.next_sibling()) {
    if (row.type() == xml::node_element && std::strcmp(row.name(), "ROW") == 0) ++count;
  }
  ReserveRows(count);
  for (xml::xml_node row = frame.rowdata.first_child(); row; row = row.next_sibling()) {
    if (row.type() == xml::node_element && std::strcmp(row.name(), "ROW") == 0) ReadRow(row);
  }
}

std::unique_ptr<PacketData> PacketReader::Read() {
  if (file_ == nullptr) return ReadBytes();
  try {
    return ReadBytes();
  } catch (const DataError& e) {
    // Damaged bytes of a file that another program rewrote meanwhile are that rewrite's doing.
    if (std::string_view(e.what()).starts_with("Cannot read the file ") || !file_->ChangedSinceOpened()) throw;
    throw DataError("Cannot read the file " + text::Quote(source_name_, "\"", "\"") +
                    ": it was changed by another program while it was read");
  }
}

void PacketReader::ReadRows() {
  Reset();
  if (!ReadInSlices()) {
    Reset();
    ReadWhole();
  }
  FinishRows();
  BuildView();
}

std::unique_ptr<PacketData> PacketReader::ReadBytes() {
  PrepareEncoding();
  CheckNotEmpty();
  // A packet without a declared encoding that is not UTF-8 throughout reads as Windows-1252,
  // with the outcome and the error of that reading: an error met while it was read as UTF-8
  // counts only when the whole packet is valid UTF-8. The bytes are intact for the second
  // reading: only a packet confirmed as UTF-8 is parsed in place.
  bool as_cp1252 = false;
  try {
    ReadRows();
  } catch (const NotUtf8&) {
    as_cp1252 = true;
  } catch (const DataError&) {
    if (!utf8_unconfirmed_ || IsValidUtf8Throughout()) throw;
    as_cp1252 = true;
  }
  if (as_cp1252) {
    encoding_ = Encoding::kCp1252;
    utf8_unconfirmed_ = false;
    lines_indexed_ = false;
    line_ends_.clear();
    ReadRows();
  }
  return std::move(data_);
}

}  // namespace

std::size_t Column::MemoryUsage() const {
  return sizeof(Column) + present.capacity() * sizeof(std::uint64_t) + small.capacity() * sizeof(std::int32_t) +
         text_id.capacity() * sizeof(std::uint32_t) + integers.capacity() * sizeof(std::int64_t) + booleans.capacity() +
         numbers.capacity() * sizeof(double) + text_begin.capacity() * sizeof(std::uint32_t) +
         text_size.capacity() * sizeof(std::uint32_t) + bytes.capacity();
}

std::size_t PacketData::MemoryUsage() const {
  std::size_t total = sizeof(PacketData) + rows.capacity() * sizeof(std::uint32_t);
  for (const FieldDef& f : fields) {
    total += sizeof(FieldDef) + f.name.capacity() + f.packet_type.capacity() + f.subtype.capacity();
  }
  for (const Column& c : columns) total += c.MemoryUsage();
  return total;
}

std::unique_ptr<PacketData> ReadDataPacket(std::string bytes, std::string_view source_name) {
  return PacketReader(std::move(bytes), source_name).Read();
}

std::unique_ptr<PacketData> ReadDataPacket(platform::FileBytes& file, std::string_view source_name) {
  return PacketReader(file, source_name).Read();
}

}  // namespace tolmreports::engine
