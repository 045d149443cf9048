// The PDF writer. One pass: each page's content stream is built in memory, compressed and
// written with its page object; pictures are written the first time a page shows them; the
// fonts, the shared resources, the page tree and the cross-reference table come at the end.
//
// Coordinates: the content streams scale by 0.75 (a report unit is 0.75 pt) and keep PDF's
// y axis upwards, so a report y becomes height - y. Positions are written in hundredths of a
// unit; text moves are relative (Td) and computed on the rounded positions, so rounding never
// accumulates along a page.
#include "render/pdf_writer.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/font_subset.h"
#include "platform/paths.h"
#include "platform/system_error.h"
#include "platform/writable_file.h"
#include "render/output_error.h"
#include "platform/utf8.h"
#include "tolmreports_version.h"

namespace tolmreports::render {
namespace {

using engine::Color;
using engine::FilledRect;
using engine::Image;
using engine::LineSegment;
using engine::LineStyle;
using engine::Picture;
using engine::PreparedPage;
using engine::Rect;
using engine::TextRun;
using platform::FontId;
using platform::GlyphId;

constexpr double kPointsPerMm = 72.0 / 25.4;
// Synthetic bold strokes the outlines with a line of em/24, as FreeType and cairo embolden.
constexpr double kEmboldenPerEm = 1.0 / 24;


// Worker threads for compression: as asked, or a few when the machine has cores to spare.
int CompressionThreads(int asked) {
  if (asked >= 0) return std::min(asked, 16);
  const int cores = static_cast<int>(std::thread::hardware_concurrency());
  return std::clamp(cores - 1, 0, 3);
}

// ---- Number formatting ------------------------------------------------------------------

void AppendInt(std::string& out, long long value) {
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, static_cast<std::size_t>(result.ptr - buffer));
}

// A value held as an integer count of 10^-decimals (at most 8), written without trailing
// zeros. Its characters are made backwards in a buffer and appended at once.
void AppendScaled(std::string& out, long long scaled, int decimals) {
  unsigned long long rest = scaled < 0 ? 0ull - static_cast<unsigned long long>(scaled)
                                       : static_cast<unsigned long long>(scaled);
  char buffer[32];
  char* const end = buffer + sizeof buffer;
  char* p = end;
  int place = 0;
  while (place < decimals && rest % 10 == 0) {
    rest /= 10;
    ++place;
  }
  if (place < decimals) {
    for (; place < decimals; ++place) {
      *--p = static_cast<char>('0' + rest % 10);
      rest /= 10;
    }
    *--p = '.';
  }
  do {
    *--p = static_cast<char>('0' + rest % 10);
    rest /= 10;
  } while (rest != 0);
  if (scaled < 0) *--p = '-';
  out.append(p, static_cast<std::size_t>(end - p));  // not append(p, end): replace
}

void AppendNumber(std::string& out, double value, int decimals = 2) {
  double scale = 1;
  for (int i = 0; i < decimals; ++i) scale *= 10;
  AppendScaled(out, std::llround(value * scale), decimals);
}

// Hundredths of a unit. A value that is not a finite page coordinate (NaN, infinity) is 0,
// so that a broken position cannot make the file unreadable.
inline long long Hundredths(double value) {
  if (!(std::abs(value) < 1e9)) return 0;
  // std::llround, inline: below 2^52 the fraction left by truncation is exact.
  const double scaled = value * 100;
  auto whole = static_cast<long long>(scaled);
  const double fraction = scaled - static_cast<double>(whole);
  if (fraction >= 0.5) {
    ++whole;
  } else if (fraction <= -0.5) {
    --whole;
  }
  return whole;
}

// "0.5 0.5 0.5" for a colour, components with three decimals.
const std::array<std::string, 256>& ColorComponents() {
  static const std::array<std::string, 256> table = [] {
    std::array<std::string, 256> t;
    for (int i = 0; i < 256; ++i) AppendNumber(t[i], i / 255.0, 3);
    return t;
  }();
  return table;
}

void AppendColor(std::string& out, Color color) {
  const auto& c = ColorComponents();
  out += c[color.r];
  out += ' ';
  out += c[color.g];
  out += ' ';
  out += c[color.b];
}

// A PDF name from a font's PostScript name: only regular characters.
std::string NameToken(std::string_view name) {
  std::string out;
  for (char c : name) {
    const bool delimiter = std::strchr("()<>[]{}/%#", c) != nullptr;
    if (c > ' ' && c <= '~' && !delimiter) out += c;
  }
  return out.empty() ? "Font" : out;
}

// A PDF text string (UTF-16BE with a byte-order mark, hex) from UTF-8.
void AppendTextString(std::string& out, std::string_view utf8);


void AppendUtf16Hex(std::string& out, char32_t cp) {
  static const char kHex[] = "0123456789ABCDEF";
  auto unit = [&](unsigned u) {
    out += kHex[(u >> 12) & 15];
    out += kHex[(u >> 8) & 15];
    out += kHex[(u >> 4) & 15];
    out += kHex[u & 15];
  };
  if (cp >= 0x10000) {
    cp -= 0x10000;
    unit(0xD800 + (cp >> 10));
    unit(0xDC00 + (cp & 0x3FF));
  } else {
    unit(cp);
  }
}

void AppendTextString(std::string& out, std::string_view utf8) {
  out += "<FEFF";
  for (std::size_t i = 0; i < utf8.size();) AppendUtf16Hex(out, utf8::Decode(utf8, i));
  out += '>';
}

// ---- The file -----------------------------------------------------------------------------

class OutputFile {
 public:
  explicit OutputFile(const std::filesystem::path& path) : path_(path) {
    std::string error;
    file_ = platform::CreateWritableFile(path, platform::CreateMode::kReplace, error);
    if (file_ == nullptr) throw OutputError("Cannot create the PDF file '" + platform::PathToUtf8(path) + "': " + error);
    buffer_.reserve(kBufferSize + 65536);
  }
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  std::uint64_t offset() const { return flushed_ + buffer_.size(); }
  std::string& buffer() { return buffer_; }  // append, then call MaybeFlush

  void Write(std::string_view bytes) {
    if (bytes.size() >= kBufferSize) {
      Flush();
      WriteRaw(bytes.data(), bytes.size());
      return;
    }
    buffer_.append(bytes);
    MaybeFlush();
  }
  void Write(const std::uint8_t* data, std::size_t size) {
    Write(std::string_view(reinterpret_cast<const char*>(data), size));
  }
  void MaybeFlush() {
    if (buffer_.size() >= kBufferSize) Flush();
  }
  void Flush() {
    if (!buffer_.empty()) WriteRaw(buffer_.data(), buffer_.size());
    buffer_.clear();
  }
  void Close() {
    Flush();
    std::string error;
    if (!file_->Close(error)) Failed(error);
  }
  // Closes the file without writing what is buffered, before it is removed: Windows removes
  // no file that is open. Never throws.
  void Abandon() noexcept {
    buffer_.clear();
    file_.reset();
  }

 private:
  static constexpr std::size_t kBufferSize = 1 << 20;

  // The system's reason: "No space left on device" for a full disk.
  [[noreturn]] void Failed(const std::string& error) {
    throw OutputError("Cannot write the PDF file '" + platform::PathToUtf8(path_) + "': " + error);
  }

  void WriteRaw(const char* data, std::size_t size) {
    std::string error;
    if (!file_->Write(data, size, error)) Failed(error);
    flushed_ += size;
  }

  std::filesystem::path path_;
  std::unique_ptr<platform::WritableFile> file_;
  std::string buffer_;
  std::uint64_t flushed_ = 0;
};

// zlib's deflate, kept between streams so that each stream costs a reset, not an allocation.
class Deflater {
 public:
  explicit Deflater(int level) {
    std::memset(&stream_, 0, sizeof stream_);
    if (deflateInit(&stream_, level) != Z_OK) throw OutputError("The compressor (zlib) could not start");
  }
  ~Deflater() { deflateEnd(&stream_); }
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;

  // Compresses `data` into `out` (replacing its contents).
  void Compress(const void* data, std::size_t size, std::string& out) {
    deflateReset(&stream_);
    out.resize(deflateBound(&stream_, static_cast<uLong>(size)) + 16);
    stream_.next_in = static_cast<Bytef*>(const_cast<void*>(data));
    stream_.avail_in = static_cast<uInt>(size);
    stream_.next_out = reinterpret_cast<Bytef*>(out.data());
    stream_.avail_out = static_cast<uInt>(out.size());
    const int result = deflate(&stream_, Z_FINISH);
    if (result != Z_STREAM_END) throw OutputError("The compressor (zlib) failed");
    out.resize(stream_.total_out);
  }

 private:
  z_stream stream_;
};

// ---- Fonts ----------------------------------------------------------------------------------

// One embedded font: a font file (and face) of the service, however many ids refer to it.
struct PdfFont {
  FontId font = 0;                  // an id with this file, to ask the service about it
  std::vector<std::uint8_t> used;   // per glyph: shown somewhere
  std::vector<char32_t> unicode;    // per glyph: the character it shows, 0 when unknown
  std::size_t used_count = 0;
};

// How a page's content shows a font id: the embedded font it draws with, and whether the
// face lacks the weight or slant asked for.
struct FontUse {
  int pdf_font = -1;
  bool synthetic_bold = false;
  bool synthetic_italic = false;
};

// What a text run's content takes from the font service: its glyphs' own advances (a run with
// advances of its own is written with adjustments) and, for an underline or a strike-out,
// the font's metrics at the run's size and the run's width.
struct RunFontFacts {
  std::uint32_t run = 0;            // the run's index in the page's texts()
  int units_per_em = 1000;
  std::size_t advance_begin = 0;    // into PageFontFacts::glyph_advances, one per glyph
  platform::FontMetrics metrics{};
  double width = 0;
};

// Everything a page's content takes from the fonts, gathered by the writing thread: the
// content is then built on a compressor thread, which never calls the font service (a
// service is used from one thread at a time).
struct PageFontFacts {
  std::vector<FontUse> font_uses;   // by font id
  std::vector<RunFontFacts> runs;   // by run index, for the runs that need them
  std::vector<int> glyph_advances;  // font units

  // Whether the content of `run` takes facts of its own.
  static bool Needed(const PreparedPage& page, const TextRun& run) {
    return run.glyph_count > 0 && (run.decoration != engine::kTextPlain || !page.Advances(run).empty());
  }
  void Clear() {
    font_uses.clear();
    runs.clear();
    glyph_advances.clear();
  }
};

// The content stream of one page, and the state it leaves the page's graphics in, so that
// operators are written only when something changes.
class ContentBuilder {
 public:
  ContentBuilder(const PreparedPage& page, const PageFontFacts& facts, const std::vector<int>& image_names,
                 std::string& out)
      : page_(page), facts_(facts), font_uses_(facts.font_uses), image_names_(image_names), out_(out) {
    height_ = Hundredths(page.height_units());
    out_ += "0.75 0 0 0.75 0 0 cm\n";
  }

  void Finish() {
    EndText();
    SetClip(engine::kNoClip);
  }

  void operator()(const TextRun& run) {
    if (run.glyph_count == 0) return;
    SetClip(run.clip);
    const FontUse& use = font_uses_[run.font];
    if (!in_text_) {
      out_ += "BT\n";
      in_text_ = true;
      line_set_ = false;
    }
    if (use.pdf_font != state_.font || run.size != state_.font_size) {
      out_ += "/F";
      AppendInt(out_, use.pdf_font);
      out_ += ' ';
      AppendNumber(out_, run.size);
      out_ += " Tf\n";
      state_.font = use.pdf_font;
      state_.font_size = run.size;
    }
    SetFill(run.color);
    const int mode = use.synthetic_bold ? 2 : 0;
    if (mode == 2) {
      SetStroke(run.color);
      SetLineWidth(run.size * kEmboldenPerEm);
      SetDash(LineStyle::kSolid, 0);
    }
    if (mode != state_.render_mode) {
      AppendInt(out_, mode);
      out_ += " Tr\n";
      state_.render_mode = mode;
    }
    const long long x = Hundredths(run.x);
    const long long y = height_ - Hundredths(run.y);
    if (use.synthetic_italic || line_skewed_ || !line_set_) {
      // Synthetic italic slants by 12 degrees.
      out_ += use.synthetic_italic ? "1 0 0.2126 1 " : "1 0 0 1 ";
      AppendScaled(out_, x, 2);
      out_ += ' ';
      AppendScaled(out_, y, 2);
      out_ += " Tm ";
      line_skewed_ = use.synthetic_italic;
    } else {
      AppendScaled(out_, x - line_x_, 2);
      out_ += ' ';
      AppendScaled(out_, y - line_y_, 2);
      out_ += " Td ";
    }
    line_set_ = true;
    line_x_ = x;
    line_y_ = y;

    const auto glyphs = page_.Glyphs(run);
    const auto advances = page_.Advances(run);
    if (advances.empty()) {
      out_ += '(';
      AppendGlyphs(glyphs);
      out_ += ")Tj\n";
    } else {
      AppendAdjustedGlyphs(run, glyphs, advances);
    }
    if (run.decoration != engine::kTextPlain) Decorate(run);
  }

  void operator()(const LineSegment& line) {
    EndText();
    SetClip(engine::kNoClip);
    SetStroke(line.color);
    SetLineWidth(line.width);
    SetDash(line.style, line.width);
    AppendPoint(line.x1, line.y1);
    out_ += " m ";
    AppendPoint(line.x2, line.y2);
    out_ += " l S\n";
  }

  void operator()(const FilledRect& rect) {
    EndText();
    SetClip(engine::kNoClip);
    SetFill(rect.color);
    AppendRect(rect.box);
    out_ += " re f\n";
  }

  void operator()(const Picture& picture) {
    EndText();
    SetClip(picture.clip);
    const Rect& box = picture.box;
    out_ += "q ";
    AppendNumber(out_, box.width);
    out_ += " 0 0 ";
    AppendNumber(out_, box.height);
    out_ += ' ';
    AppendNumber(out_, box.x);
    out_ += ' ';
    AppendScaled(out_, height_ - Hundredths(box.y + box.height), 2);
    out_ += " cm /Im";
    AppendInt(out_, image_names_[picture_index_++]);
    out_ += " Do Q\n";
  }

 private:
  struct State {
    int font = -1;
    float font_size = 0;
    bool fill_set = true;
    Color fill = engine::kBlack;
    Color stroke = engine::kBlack;
    double line_width = 1;
    LineStyle dash = LineStyle::kSolid;
    double dash_width = 1;
    int render_mode = 0;
  };

  void EndText() {
    if (in_text_) {
      out_ += "ET\n";
      in_text_ = false;
    }
  }

  // Clipping paths cannot be set inside a text object, and a clip is taken back only by
  // restoring the graphics state, which also restores the state tracked here.
  void SetClip(engine::ClipId clip) {
    if (clip == clip_) return;
    EndText();
    if (clip_ != engine::kNoClip) {
      out_ += "Q\n";
      state_ = saved_state_;
    }
    clip_ = clip;
    if (clip != engine::kNoClip) {
      saved_state_ = state_;
      out_ += "q ";
      AppendRect(page_.clips()[clip]);
      out_ += " re W n\n";
    }
  }

  void SetFill(Color color) {
    if (color == state_.fill) return;
    AppendColor(out_, color);
    out_ += " rg\n";
    state_.fill = color;
  }
  void SetStroke(Color color) {
    if (color == state_.stroke) return;
    AppendColor(out_, color);
    out_ += " RG\n";
    state_.stroke = color;
  }
  void SetLineWidth(double width) {
    if (width == state_.line_width) return;
    AppendNumber(out_, width, 3);
    out_ += " w\n";
    state_.line_width = width;
  }
  void SetDash(LineStyle style, double width) {
    if (style == state_.dash && (style == LineStyle::kSolid || width == state_.dash_width)) return;
    out_ += '[';
    bool first = true;
    for (float length : engine::DashPattern(style, static_cast<float>(width))) {
      if (!first) out_ += ' ';
      AppendNumber(out_, length);
      first = false;
    }
    out_ += "] 0 d\n";
    state_.dash = style;
    state_.dash_width = width;
  }

  void AppendPoint(double x, double y) {
    AppendScaled(out_, Hundredths(x), 2);
    out_ += ' ';
    AppendScaled(out_, height_ - Hundredths(y), 2);
  }
  void AppendRect(const Rect& box) {
    const long long left = Hundredths(box.x);
    const long long right = Hundredths(box.x + box.width);
    const long long top = height_ - Hundredths(box.y);
    const long long bottom = height_ - Hundredths(box.y + box.height);
    AppendScaled(out_, left, 2);
    out_ += ' ';
    AppendScaled(out_, bottom, 2);
    out_ += ' ';
    AppendScaled(out_, right - left, 2);
    out_ += ' ';
    AppendScaled(out_, top - bottom, 2);
  }

  static bool NeedsEscape(char byte) { return byte == '(' || byte == ')' || byte == '\\' || byte == '\r'; }

  // Glyph ids as two bytes each of a literal string, escaped where the string syntax needs it.
  void AppendGlyphs(std::span<const GlyphId> glyphs) {
    const std::size_t start = out_.size();
    out_.resize(start + glyphs.size() * 4);
    char* p = out_.data() + start;
    for (GlyphId glyph : glyphs) {
      const char high = static_cast<char>(glyph >> 8), low = static_cast<char>(glyph & 0xFF);
      if (!NeedsEscape(high) && !NeedsEscape(low)) {  // nearly every glyph
        p[0] = high;
        p[1] = low;
        p += 2;
        continue;
      }
      for (const char byte : {high, low}) {
        switch (byte) {
          case '(':
          case ')':
          case '\\':
            *p++ = '\\';
            *p++ = byte;
            break;
          case '\r':
            *p++ = '\\';
            *p++ = 'r';
            break;
          default:
            *p++ = byte;
        }
      }
    }
    out_.resize(static_cast<std::size_t>(p - out_.data()));
  }

  // Glyphs with advances of their own: the difference to each glyph's width in the font is
  // written as a TJ adjustment, computed on the running total so that it never drifts.
  void AppendAdjustedGlyphs(const TextRun& run, std::span<const GlyphId> glyphs, std::span<const float> advances) {
    const RunFontFacts& facts = FactsOf(run);
    const double per_em = facts.units_per_em;
    const int* const glyph_advances = facts_.glyph_advances.data() + facts.advance_begin;
    double wanted = 0, shown = 0;  // positions after each glyph, units
    out_ += "[(";
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
      AppendGlyphs(glyphs.subspan(i, 1));
      shown += glyph_advances[i] * run.size / per_em;
      wanted += advances[i];
      const double difference = wanted - shown;
      if (i + 1 < glyphs.size() && std::abs(difference) > 0.005) {
        // An adjustment moves the next glyph left by adjustment/1000 em.
        const long long adjustment = std::llround(-difference * 1000 / run.size * 100);
        out_ += ')';
        AppendScaled(out_, adjustment, 2);
        out_ += '(';
        shown -= adjustment / 100.0 * run.size / 1000;
      }
    }
    out_ += ")]TJ\n";
  }

  // Underline and strike-out: filled bars under the run's whole width.
  void Decorate(const TextRun& run) {
    const RunFontFacts& facts = FactsOf(run);
    const platform::FontMetrics& metrics = facts.metrics;
    const double width = facts.width;
    EndText();
    SetFill(run.color);
    if (run.decoration & engine::kTextUnderline) {
      const double top = run.y + metrics.underline_position - metrics.underline_thickness / 2;
      AppendRect(Rect{run.x, static_cast<float>(top), static_cast<float>(width),
                      static_cast<float>(metrics.underline_thickness)});
      out_ += " re f\n";
    }
    if (run.decoration & engine::kTextStrikeout) {
      const double top = run.y - metrics.strikeout_position - metrics.strikeout_thickness / 2;
      AppendRect(Rect{run.x, static_cast<float>(top), static_cast<float>(width),
                      static_cast<float>(metrics.strikeout_thickness)});
      out_ += " re f\n";
    }
  }

  // The facts of a run that needs them. Runs are visited in the order of their indices, as
  // the facts are gathered.
  const RunFontFacts& FactsOf(const TextRun& run) {
    const auto index = static_cast<std::uint32_t>(&run - page_.texts().data());
    while (facts_.runs[next_facts_].run < index) ++next_facts_;
    return facts_.runs[next_facts_];
  }

  const PreparedPage& page_;
  const PageFontFacts& facts_;
  const std::vector<FontUse>& font_uses_;
  const std::vector<int>& image_names_;
  std::string& out_;
  long long height_ = 0;
  State state_;
  State saved_state_;
  engine::ClipId clip_ = engine::kNoClip;
  bool in_text_ = false;
  bool line_set_ = false;
  bool line_skewed_ = false;
  long long line_x_ = 0, line_y_ = 0;
  std::size_t picture_index_ = 0;  // pictures are visited in the order of pictures()
  std::size_t next_facts_ = 0;
};

// Builds and compresses page contents on worker threads while the calling thread prepares
// the next pages; finished pages come back in the order they were given, so the file is the
// same whatever the number of threads. With no threads it works on the calling thread.
class PageCompressor {
 public:
  struct Job {
    // The page, its fonts' facts and its pictures' names, to build the content from; the
    // page is freed once the page is written.
    std::optional<PreparedPage> page;
    PageFontFacts facts;
    std::vector<int> image_names;    // by the page's image index
    std::string content;             // the page's content stream, uncompressed
    std::string compressed;
    double width_pt = 0, height_pt = 0;
    std::exception_ptr build_error;  // what building the content threw (running out of memory)
    bool failed = false;             // compression failed
    bool done = false;
  };

  PageCompressor(int level, int threads) : level_(level), inline_deflater_(level) {
    // A thread that cannot be started leaves fewer workers, never a half-built compressor
    // whose running threads would end the host's process when the vector is destroyed.
    for (int i = 0; i < threads; ++i) {
      try {
        workers_.emplace_back([this] { Work(); });
      } catch (const std::system_error&) {
        break;
      }
    }
  }

  ~PageCompressor() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    work_ready_.notify_all();
    for (std::thread& worker : workers_) worker.join();
  }
  PageCompressor(const PageCompressor&) = delete;
  PageCompressor& operator=(const PageCompressor&) = delete;

  // A job to fill, recycled from an earlier page where possible.
  std::unique_ptr<Job> NewJob() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (free_.empty()) return std::make_unique<Job>();
    std::unique_ptr<Job> job = std::move(free_.back());
    free_.pop_back();
    job->facts.Clear();
    job->image_names.clear();
    job->content.clear();
    job->build_error = nullptr;
    job->failed = job->done = false;
    return job;
  }

  void Submit(std::unique_ptr<Job> job) {
    if (workers_.empty()) {
      Compress(inline_deflater_, *job);
      job->done = true;
      order_.push_back(std::move(job));
      return;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back(job.get());
    order_.push_back(std::move(job));
    // A worker is woken for every second page, which it takes with the one before: waking a
    // thread costs the system a call. A page left alone is taken by a worker still busy, or
    // by the one woken when the writer waits.
    if (queue_.size() >= 2) work_ready_.notify_one();
  }

  // The oldest page when it is compressed; with `wait`, waits for it. Null when there is none
  // (or, without `wait`, when it is not done yet).
  std::unique_ptr<Job> TakeFinished(bool wait) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (order_.empty()) return nullptr;
    if (wait) {
      if (!queue_.empty()) work_ready_.notify_all();
      job_done_.wait(lock, [this] { return order_.front()->done; });
    } else if (!order_.front()->done) {
      return nullptr;
    }
    std::unique_ptr<Job> job = std::move(order_.front());
    order_.pop_front();
    return job;
  }

  std::size_t in_flight() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return order_.size();
  }
  std::size_t max_in_flight() const { return workers_.empty() ? 1 : workers_.size() * 4; }

  void Recycle(std::unique_ptr<Job> job) {
    std::lock_guard<std::mutex> lock(mutex_);
    free_.push_back(std::move(job));
  }

 private:
  static void Compress(Deflater& deflater, Job& job) {
    // Nothing may leave a worker thread (that would end the process): any failure, running
    // out of memory included, marks the page, and the writing thread reports it.
    if (job.page) {
      try {
        ContentBuilder builder(*job.page, job.facts, job.image_names, job.content);
        job.page->Visit(builder);
        builder.Finish();
      } catch (...) {
        job.build_error = std::current_exception();
      }
      if (job.build_error) return;
    }
    try {
      deflater.Compress(job.content.data(), job.content.size(), job.compressed);
    } catch (...) {
      job.failed = true;
    }
  }

  void Work() {
    Deflater deflater(level_);
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      work_ready_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;
      Job* job = queue_.front();
      queue_.pop_front();
      lock.unlock();
      Compress(deflater, *job);
      lock.lock();
      job->done = true;
      job_done_.notify_all();
    }
  }

  const int level_;
  Deflater inline_deflater_;
  mutable std::mutex mutex_;
  std::condition_variable work_ready_, job_done_;
  std::deque<Job*> queue_;                     // waiting for a worker
  std::deque<std::unique_ptr<Job>> order_;     // every page not yet written, in order
  std::vector<std::unique_ptr<Job>> free_;
  std::vector<std::thread> workers_;
  bool stopping_ = false;
};

// A six-letter tag for a subset's font name, from its glyphs, as the PDF format asks.
std::string SubsetTag(const PdfFont& font, int index) {
  std::uint32_t hash = 2166136261u ^ static_cast<std::uint32_t>(index);
  for (std::size_t g = 0; g < font.used.size(); ++g) {
    if (font.used[g]) hash = (hash ^ static_cast<std::uint32_t>(g)) * 16777619u;
  }
  std::string tag;
  for (int i = 0; i < 6; ++i) {
    tag += static_cast<char>('A' + hash % 26);
    hash /= 26;
    hash = hash * 2654435761u + 12345u;
  }
  return tag;
}

}  // namespace

// ---- The writer -----------------------------------------------------------------------------

class PdfWriter::Impl {
 public:
  Impl(const std::filesystem::path& path, const platform::FontService& fonts, const PdfOptions& options)
      : path_(path),
        part_path_(platform::WithSuffix(path, ".part")),
        fonts_(fonts),
        options_(options),
        file_(part_path_),
        compressor_(std::clamp(options.compression_level, 0, 9), CompressionThreads(options.threads)) {
    offsets_.assign(4, 0);  // 0 unused; 1 catalogue, 2 page tree, 3 resources
    file_.Write("%PDF-1.7\n%\xE2\xE3\xCF\xD3\n");
  }

  ~Impl() {
    if (!finished_) {
      file_.Abandon();
      std::error_code ec;
      std::filesystem::remove(part_path_, ec);
    }
  }

  void AddPage(PreparedPage&& page) {
    if (!(page.width_mm() > 0 && page.height_mm() > 0 && page.width_mm() < 1e5 && page.height_mm() < 1e5)) {
      throw OutputError("Cannot write a page of " + std::to_string(page.width_mm()) + " x " +
                        std::to_string(page.height_mm()) + " mm to '" + platform::PathToUtf8(path_) + "'");
    }
    // Fonts and pictures first: the content refers to them by name.
    std::unique_ptr<PageCompressor::Job> job = compressor_.NewJob();
    PageFontFacts& facts = job->facts;
    const std::vector<TextRun>& texts = page.texts();
    for (std::size_t i = 0; i < texts.size(); ++i) {
      NoteGlyphs(page, texts[i]);
      if (PageFontFacts::Needed(page, texts[i])) NoteFontFacts(page, static_cast<std::uint32_t>(i), facts);
    }
    facts.font_uses = font_uses_;
    for (const Picture& picture : page.pictures()) {
      job->image_names.push_back(ImageName(page.images()[picture.image], picture.scaling));
    }
    job->width_pt = page.width_mm() * kPointsPerMm;
    job->height_pt = page.height_mm() * kPointsPerMm;
    job->page.emplace(std::move(page));
    compressor_.Submit(std::move(job));
    ++pages_added_;
    // Write what is done; wait only when too many pages are in flight.
    while (auto done = compressor_.TakeFinished(compressor_.in_flight() > compressor_.max_in_flight())) {
      WritePage(std::move(done));
    }
  }

  void WritePage(std::unique_ptr<PageCompressor::Job> job) {
    if (job->build_error) std::rethrow_exception(job->build_error);
    if (job->failed) throw OutputError("Cannot write the PDF file '" + platform::PathToUtf8(path_) + "': compression failed");
    const int content_object = NewObject();
    std::string& out = file_.buffer();
    out += "<</Length ";
    AppendInt(out, static_cast<long long>(job->compressed.size()));
    out += "/Filter/FlateDecode>>stream\n";
    file_.Write(job->compressed);
    file_.Write("\nendstream\nendobj\n");

    const int page_object = NewObject();
    out += "<</Type/Page/Parent 2 0 R/Resources 3 0 R/MediaBox[0 0 ";
    AppendNumber(out, job->width_pt, 3);
    out += ' ';
    AppendNumber(out, job->height_pt, 3);
    out += "]/Contents ";
    AppendInt(out, content_object);
    out += " 0 R>>\nendobj\n";
    file_.MaybeFlush();
    page_objects_.push_back(page_object);
    // The page is freed by the thread that made it: a heap shared by the threads (as on
    // Windows) then takes no frees from the compressor threads while this one allocates.
    job->page.reset();
    compressor_.Recycle(std::move(job));
  }

  void Finish() {
    while (auto done = compressor_.TakeFinished(true)) WritePage(std::move(done));
    std::vector<int> font_objects;
    for (std::size_t i = 0; i < pdf_fonts_.size(); ++i) font_objects.push_back(WriteFont(i));

    BeginObject(3);
    std::string& out = file_.buffer();
    out += "<</ProcSet[/PDF/Text/ImageB/ImageC]";
    if (!font_objects.empty()) {
      out += "/Font<<";
      for (std::size_t i = 0; i < font_objects.size(); ++i) {
        out += "/F";
        AppendInt(out, static_cast<long long>(i));
        out += ' ';
        AppendInt(out, font_objects[i]);
        out += " 0 R";
      }
      out += ">>";
    }
    if (!images_.empty()) {
      out += "/XObject<<";
      for (const WrittenImage& image : images_) {
        out += "/Im";
        AppendInt(out, image.name);
        out += ' ';
        AppendInt(out, image.object);
        out += " 0 R";
      }
      out += ">>";
    }
    out += ">>\nendobj\n";

    BeginObject(2);
    out += "<</Type/Pages/Count ";
    AppendInt(out, static_cast<long long>(page_objects_.size()));
    out += "/Kids[";
    for (std::size_t i = 0; i < page_objects_.size(); ++i) {
      if (i > 0) out += ' ';
      AppendInt(out, page_objects_[i]);
      out += " 0 R";
      file_.MaybeFlush();
    }
    out += "]>>\nendobj\n";

    BeginObject(1);
    out += "<</Type/Catalog/Pages 2 0 R>>\nendobj\n";

    const int info = NewObject();
    out += "<</Producer(tolmreports " TOLMREPORTS_VERSION ")";
    if (!options_.title.empty()) {
      out += "/Title";
      AppendTextString(out, options_.title);
    }
    out += ">>\nendobj\n";

    const std::uint64_t xref = file_.offset();
    out += "xref\n0 ";
    AppendInt(out, static_cast<long long>(offsets_.size()));
    out += "\n0000000000 65535 f \n";
    char entry[21];
    for (std::size_t i = 1; i < offsets_.size(); ++i) {
      std::snprintf(entry, sizeof entry, "%010llu 00000 n \n", static_cast<unsigned long long>(offsets_[i]));
      out.append(entry, 20);
      file_.MaybeFlush();
    }
    out += "trailer\n<</Size ";
    AppendInt(out, static_cast<long long>(offsets_.size()));
    out += "/Root 1 0 R/Info ";
    AppendInt(out, info);
    out += " 0 R>>\nstartxref\n";
    AppendInt(out, static_cast<long long>(xref));
    out += "\n%%EOF\n";
    file_.Close();

    std::string reason;
    if (!platform::RenameFile(part_path_, path_, reason)) {
      throw OutputError("Cannot create the PDF file '" + platform::PathToUtf8(path_) + "': " + reason);
    }
    finished_ = true;
  }

  int page_count() const { return pages_added_; }
  std::uint64_t bytes_written() const { return file_.offset(); }

 private:
  struct WrittenImage {
    std::shared_ptr<const Image> image;  // held so that its address stays its own
    engine::ImageScaling scaling = engine::ImageScaling::kSmooth;
    int object = 0;
    int name = 0;
  };

  int NewObject() {
    offsets_.push_back(file_.offset());
    const int number = static_cast<int>(offsets_.size() - 1);
    std::string& out = file_.buffer();
    AppendInt(out, number);
    out += " 0 obj\n";
    return number;
  }
  void BeginObject(int number) {
    offsets_[number] = file_.offset();
    std::string& out = file_.buffer();
    AppendInt(out, number);
    out += " 0 obj\n";
  }
  int ReserveObject() {
    offsets_.push_back(0);
    return static_cast<int>(offsets_.size() - 1);
  }

  // Records the run's glyphs as used by its font, with the characters they show.
  void NoteGlyphs(const PreparedPage& page, const TextRun& run) {
    if (run.font >= font_uses_.size()) font_uses_.resize(run.font + 1);
    FontUse& use = font_uses_[run.font];
    if (use.pdf_font < 0) use = NewFontUse(run.font);
    PdfFont& font = pdf_fonts_[use.pdf_font];
    const auto glyphs = page.Glyphs(run);
    bool all_known = true;
    for (GlyphId glyph : glyphs) {
      if (glyph >= font.used.size() || !font.used[glyph]) {
        all_known = false;
        break;
      }
    }
    if (all_known) return;
    const std::string_view text = page.Text(run);
    std::size_t at = 0;
    for (GlyphId glyph : glyphs) {
      const char32_t cp = at < text.size() ? utf8::Decode(text, at) : 0;
      if (glyph >= font.used.size()) {
        font.used.resize(glyph + 1u, 0);
        font.unicode.resize(glyph + 1u, 0);
      }
      if (!font.used[glyph]) {
        font.used[glyph] = 1;
        ++font.used_count;
      }
      if (font.unicode[glyph] == 0 && cp != 0xFFFD) font.unicode[glyph] = cp;
    }
  }

  // Takes what the content of the run `index` needs of the font service (PageFontFacts::Needed).
  void NoteFontFacts(const PreparedPage& page, std::uint32_t index, PageFontFacts& facts) {
    const TextRun& run = page.texts()[index];
    RunFontFacts& run_facts = facts.runs.emplace_back();
    run_facts.run = index;
    run_facts.units_per_em = fonts_.Face(run.font).units_per_em;
    if (!page.Advances(run).empty()) {
      run_facts.advance_begin = facts.glyph_advances.size();
      for (GlyphId glyph : page.Glyphs(run)) facts.glyph_advances.push_back(fonts_.GlyphAdvanceFontUnits(run.font, glyph));
    }
    if (run.decoration != engine::kTextPlain) {
      run_facts.metrics = fonts_.Metrics(run.font, run.size);
      run_facts.width = page.RunWidth(fonts_, run);
    }
  }

  FontUse NewFontUse(FontId id) {
    const platform::FontFace& face = fonts_.Face(id);
    FontUse use;
    use.synthetic_bold = face.synthetic_bold;
    use.synthetic_italic = face.synthetic_italic;
    for (std::size_t i = 0; i < pdf_fonts_.size(); ++i) {
      const platform::FontFace& other = fonts_.Face(pdf_fonts_[i].font);
      if (other.path == face.path && other.face_index == face.face_index) {
        use.pdf_font = static_cast<int>(i);
        return use;
      }
    }
    PdfFont font;
    font.font = id;
    font.used.assign(static_cast<std::size_t>(std::max(face.glyph_count, 1)), 0);
    font.unicode.assign(font.used.size(), 0);
    font.used[0] = 1;  // .notdef is always in a subset
    font.used_count = 1;
    pdf_fonts_.push_back(std::move(font));
    use.pdf_font = static_cast<int>(pdf_fonts_.size() - 1);
    return use;
  }

  int ImageName(const std::shared_ptr<const Image>& image, engine::ImageScaling scaling) {
    for (const WrittenImage& written : images_) {
      if (written.image == image && written.scaling == scaling) return written.name;
    }
    WrittenImage written;
    written.image = image;
    written.scaling = scaling;
    written.name = static_cast<int>(images_.size());
    written.object = WriteImage(*image, scaling == engine::ImageScaling::kSmooth);
    images_.push_back(std::move(written));
    return images_.back().name;
  }

  int WriteImage(const Image& image, bool smooth) {
    if (image.width <= 0 || image.height <= 0 ||
        image.rgba.size() != static_cast<std::size_t>(image.width) * image.height * 4) {
      throw OutputError("A picture of " + std::to_string(image.width) + "x" + std::to_string(image.height) +
                        " pixels has " + std::to_string(image.rgba.size()) + " bytes of pixels");
    }
    std::string& out = file_.buffer();
    if (!image.jpeg.empty() && (image.jpeg_components == 1 || image.jpeg_components == 3 ||
                                image.jpeg_components == 4)) {
      // Transparency is not carried in a JPEG, so its bytes stand for the picture as they are.
      const int object = NewObject();
      AppendImageHeader(out, image, smooth,
                        image.jpeg_components == 1   ? "/DeviceGray"
                        : image.jpeg_components == 3 ? "/DeviceRGB"
                                                     : "/DeviceCMYK");
      if (image.jpeg_components == 4 && image.jpeg_inverted_cmyk) out += "/Decode[1 0 1 0 1 0 1 0]";
      out += "/Filter/DCTDecode/Length ";
      AppendInt(out, static_cast<long long>(image.jpeg.size()));
      out += ">>stream\n";
      file_.Write(image.jpeg.data(), image.jpeg.size());
      file_.Write("\nendstream\nendobj\n");
      return object;
    }
    const std::size_t pixels = static_cast<std::size_t>(image.width) * image.height;
    int mask_object = 0;
    if (image.HasAlpha()) {
      std::string alpha(pixels, '\0');
      for (std::size_t i = 0; i < pixels; ++i) alpha[i] = static_cast<char>(image.rgba[i * 4 + 3]);
      mask_object = NewObject();
      AppendImageHeader(out, image, smooth, "/DeviceGray");
      WriteCompressedStream(alpha);
    }
    std::string rgb(pixels * 3, '\0');
    for (std::size_t i = 0; i < pixels; ++i) {
      rgb[i * 3] = static_cast<char>(image.rgba[i * 4]);
      rgb[i * 3 + 1] = static_cast<char>(image.rgba[i * 4 + 1]);
      rgb[i * 3 + 2] = static_cast<char>(image.rgba[i * 4 + 2]);
    }
    const int object = NewObject();
    AppendImageHeader(out, image, smooth, "/DeviceRGB");
    if (mask_object != 0) {
      out += "/SMask ";
      AppendInt(out, mask_object);
      out += " 0 R";
    }
    WriteCompressedStream(rgb);
    return object;
  }

  // The image dictionary up to its filter. Smooth pictures are interpolated when scaled.
  static void AppendImageHeader(std::string& out, const Image& image, bool smooth, const char* color_space) {
    out += "<</Type/XObject/Subtype/Image/Width ";
    AppendInt(out, image.width);
    out += "/Height ";
    AppendInt(out, image.height);
    out += "/ColorSpace";
    out += color_space;
    out += "/BitsPerComponent 8";
    if (smooth) out += "/Interpolate true";
  }

  // Ends a dictionary begun by the caller with the Flate filter and the stream.
  void WriteCompressedStream(std::string_view data, std::string_view extra = {}) {
    std::string compressed;
    Deflater deflater(6);
    deflater.Compress(data.data(), data.size(), compressed);
    std::string& out = file_.buffer();
    out += extra;
    out += "/Filter/FlateDecode/Length ";
    AppendInt(out, static_cast<long long>(compressed.size()));
    out += ">>stream\n";
    file_.Write(compressed);
    file_.Write("\nendstream\nendobj\n");
  }

  // Writes a font's subset, descriptor, CID font, ToUnicode map and Type 0 font; returns the
  // Type 0 font's object.
  int WriteFont(std::size_t index) {
    const PdfFont& font = pdf_fonts_[index];
    const platform::FontFace& face = fonts_.Face(font.font);
    const std::string subset = Subset(font, face);
    const double scale = 1000.0 / face.units_per_em;
    const std::string base_name = SubsetTag(font, static_cast<int>(index)) + "+" + NameToken(face.postscript_name);
    std::string& out = file_.buffer();

    const int file_object = NewObject();
    std::string length1 = "/Length1 ";
    AppendInt(length1, static_cast<long long>(subset.size()));
    out += "<<";
    WriteCompressedStream(subset, length1);

    const int descriptor = NewObject();
    int flags = 32;  // non-symbolic
    if (face.fixed_pitch) flags |= 1;
    if (face.serif) flags |= 2;
    if (face.italic_angle != 0 || platform::IsItalic(face.requested_style)) flags |= 64;
    out += "<</Type/FontDescriptor/FontName/";
    out += base_name;
    out += "/Flags ";
    AppendInt(out, flags);
    out += "/FontBBox[";
    for (int i = 0; i < 4; ++i) {
      if (i > 0) out += ' ';
      AppendInt(out, std::lround(face.bbox[i] * scale));
    }
    out += "]/ItalicAngle ";
    AppendNumber(out, face.italic_angle);
    out += "/Ascent ";
    AppendInt(out, std::lround(face.ascent * scale));
    out += "/Descent ";
    AppendInt(out, std::lround(face.descent * scale));
    out += "/CapHeight ";
    AppendInt(out, std::lround(face.cap_height * scale));
    out += "/StemV ";
    AppendInt(out, platform::IsBold(face.requested_style) ? 120 : 80);
    out += "/FontFile2 ";
    AppendInt(out, file_object);
    out += " 0 R>>\nendobj\n";

    const int cid_font = NewObject();
    out += "<</Type/Font/Subtype/CIDFontType2/BaseFont/";
    out += base_name;
    out += "/CIDSystemInfo<</Registry(Adobe)/Ordering(Identity)/Supplement 0>>/FontDescriptor ";
    AppendInt(out, descriptor);
    out += " 0 R/CIDToGIDMap/Identity/DW 0/W[";
    // Runs of consecutive glyphs: first [w1 w2 ...].
    std::size_t g = 0;
    while (g < font.used.size()) {
      if (!font.used[g]) {
        ++g;
        continue;
      }
      AppendInt(out, static_cast<long long>(g));
      out += '[';
      bool first = true;
      for (; g < font.used.size() && font.used[g]; ++g) {
        if (!first) out += ' ';
        first = false;
        AppendNumber(out, fonts_.GlyphAdvanceFontUnits(font.font, static_cast<GlyphId>(g)) * scale, 3);
      }
      out += ']';
      file_.MaybeFlush();
    }
    out += "]>>\nendobj\n";

    const int to_unicode = NewObject();
    out += "<<";
    WriteCompressedStream(ToUnicodeMap(font));

    const int type0 = NewObject();
    out += "<</Type/Font/Subtype/Type0/BaseFont/";
    out += base_name;
    out += "/Encoding/Identity-H/DescendantFonts[";
    AppendInt(out, cid_font);
    out += " 0 R]/ToUnicode ";
    AppendInt(out, to_unicode);
    out += " 0 R>>\nendobj\n";
    return type0;
  }

  // The font file cut down to the glyphs shown, glyph ids kept, hinting dropped.
  std::string Subset(const PdfFont& font, const platform::FontFace& face) {
    std::vector<platform::GlyphId> glyphs;
    std::vector<char32_t> code_points;
    for (std::size_t g = 0; g < font.used.size(); ++g) {
      if (!font.used[g]) continue;
      glyphs.push_back(static_cast<platform::GlyphId>(g));
      if (font.unicode[g] != 0) code_points.push_back(font.unicode[g]);
    }
    std::string subset;
    try {
      subset = platform::SubsetFont(fonts_.FileBytes(font.font), face.face_index, glyphs, code_points);
    } catch (const platform::FontError& e) {
      throw OutputError("Cannot embed the font '" + face.path + "': " + e.what());
    }
    if (subset.empty()) throw OutputError("Cannot embed the font '" + face.path + "': its subset is empty");
    return subset;
  }

  static std::string ToUnicodeMap(const PdfFont& font) {
    std::string map =
        "/CIDInit/ProcSet findresource begin\n12 dict begin\nbegincmap\n"
        "/CIDSystemInfo<</Registry(Adobe)/Ordering(UCS)/Supplement 0>>def\n"
        "/CMapName/Adobe-Identity-UCS def\n/CMapType 2 def\n"
        "1 begincodespacerange\n<0000><FFFF>\nendcodespacerange\n";
    std::vector<std::size_t> mapped;
    for (std::size_t g = 0; g < font.unicode.size(); ++g) {
      if (font.used[g] && font.unicode[g] != 0) mapped.push_back(g);
    }
    for (std::size_t begin = 0; begin < mapped.size(); begin += 100) {
      const std::size_t end = std::min(mapped.size(), begin + 100);
      AppendInt(map, static_cast<long long>(end - begin));
      map += " beginbfchar\n";
      for (std::size_t i = begin; i < end; ++i) {
        map += '<';
        AppendUtf16Hex(map, static_cast<char32_t>(mapped[i]));
        map += "><";
        AppendUtf16Hex(map, font.unicode[mapped[i]]);
        map += ">\n";
      }
      map += "endbfchar\n";
    }
    map += "endcmap\nCMapName currentdict/CMap defineresource pop\nend\nend\n";
    return map;
  }

  std::filesystem::path path_;
  std::filesystem::path part_path_;
  const platform::FontService& fonts_;
  PdfOptions options_;
  OutputFile file_;
  PageCompressor compressor_;
  bool finished_ = false;
  int pages_added_ = 0;
  std::vector<std::uint64_t> offsets_;
  std::vector<int> page_objects_;
  std::vector<PdfFont> pdf_fonts_;
  std::vector<FontUse> font_uses_;  // by font id
  std::vector<WrittenImage> images_;
};

PdfWriter::PdfWriter(const std::filesystem::path& path, const platform::FontService& fonts,
                     const PdfOptions& options)
    : impl_(std::make_unique<Impl>(path, fonts, options)) {}

PdfWriter::~PdfWriter() = default;

void PdfWriter::AddPage(const engine::PreparedPage& page) { impl_->AddPage(engine::PreparedPage(page)); }
void PdfWriter::AddPage(engine::PreparedPage&& page) { impl_->AddPage(std::move(page)); }
void PdfWriter::Finish() { impl_->Finish(); }
int PdfWriter::page_count() const { return impl_->page_count(); }
std::uint64_t PdfWriter::bytes_written() const { return impl_->bytes_written(); }

void WritePdf(const engine::PreparedReport& report, const std::filesystem::path& path,
              const platform::FontService& fonts, const PdfOptions& options) {
  PdfWriter writer(path, fonts, options);
  for (const engine::PreparedPage& page : report.pages) writer.AddPage(page);
  writer.Finish();
}

}  // namespace tolmreports::render
