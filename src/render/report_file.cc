// Saved reports. Numbers are little-endian; texts and byte strings are a 32-bit length and
// their bytes. The body is compressed as it is written and read back as zlib gives it, a
// piece at a time. Every count read is checked against the most that the rest of the file
// can hold before anything is allocated for it, so that a damaged file gives an error and
// never a huge allocation.
#include "render/report_file.h"

#include <zlib.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "platform/utf8.h"
#include "render/output_error.h"

namespace tolmreports::render {
namespace {

// Turns a prepared report into one compressed file and back. SaveReport gathers the fonts and
// pictures the pages use, writes them as numbered tables through Writer, then the pages and the
// outline that refer to them by number, and puts the deflated result behind the eight plain bytes
// below. LoadReport checks those bytes, inflates the rest and reads the same fields through
// Reader, resolving the fonts again on this machine. Apart from a byte before each drawing, the
// fields carry no marks, so both functions must name them in the same order and with the same
// widths.
constexpr char kMagic[8] = {'T', 'O', 'L', 'M', 'R', 'E', 'P', 1};
constexpr std::uint32_t kEndMark = 0x21444E45;  // "END!"
// These values stand in the file before each drawing, so renumbering them would make existing
// files unreadable.
enum Tag : std::uint8_t { kTagText = 1, kTagLine = 2, kTagRect = 3, kTagPicture = 4 };

// Appends fields to one growing string with no padding, names or type marks between them. A reader
// finds a field only by having read everything before it.
class Writer {
 public:
  void U8(std::uint8_t v) { out_.push_back(static_cast<char>(v)); }
  void U16(std::uint16_t v) { Raw(&v, 2); }
  void U32(std::uint32_t v) { Raw(&v, 4); }
  void I32(std::int32_t v) { Raw(&v, 4); }
  void F32(float v) { Raw(&v, 4); }
  void F64(double v) { Raw(&v, 8); }
  void Bytes(std::string_view bytes) {
    U32(static_cast<std::uint32_t>(bytes.size()));
    out_.append(bytes);
  }
  void Color(const engine::Color& c) {
    U8(c.r);
    U8(c.g);
    U8(c.b);
  }
  std::string& out() { return out_; }

 private:
  void Raw(const void* p, std::size_t n) { out_.append(static_cast<const char*>(p), n); }
  std::string out_;
};

// Reads the body of a saved report as zlib gives it back, a piece at a time, so that a long
// report is never held whole in memory (neither its file nor its body).
class Reader {
 public:
  // `in` is open on the file, past its magic; `left` is the bytes after the magic.
  Reader(std::istream& in, std::uint64_t left, const std::filesystem::path& path)
      : in_(in), file_left_(left), path_(path) {
    if (inflateInit(&stream_) != Z_OK) Fail("cannot start zlib");
  }
  ~Reader() { inflateEnd(&stream_); }
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  [[noreturn]] void Fail(const std::string& what) const {
    throw ReportFileError("Cannot open the saved report '" + path_.string() + "': " + what);
  }
  void Need(std::size_t n) {
    while (data_.size() - pos_ < n) {
      if (!Refill()) Fail("the file is damaged (it ends too soon)");
    }
  }
  std::uint8_t U8() {
    Need(1);
    return static_cast<std::uint8_t>(data_[pos_++]);
  }
  std::uint16_t U16() { return Raw<std::uint16_t>(); }
  std::uint32_t U32() { return Raw<std::uint32_t>(); }
  std::int32_t I32() { return Raw<std::int32_t>(); }
  float F32() { return Raw<float>(); }
  double F64() { return Raw<double>(); }
  std::string Bytes() {
    const std::uint32_t n = U32();
    if (n > MostLeft()) Fail("the file is damaged (it ends too soon)");
    Need(n);
    std::string bytes = data_.substr(pos_, n);
    pos_ += n;
    return bytes;
  }
  engine::Color Color() {
    engine::Color c;
    c.r = U8();
    c.g = U8();
    c.b = U8();
    return c;
  }
  // A count of items of at least `item_size` bytes each, checked against the most bytes that
  // can be left (exactly those left once zlib has given the whole body back).
  std::uint32_t Count(std::size_t item_size) {
    const std::uint32_t n = U32();
    if (item_size > 0 && n > MostLeft() / item_size) Fail("the file is damaged (a count is too large)");
    return n;
  }
  bool AtEnd() {
    while (pos_ == data_.size()) {
      if (!Refill()) return true;
    }
    return false;
  }

 private:
  // zlib gives back at most 1,032 bytes for each byte it is given.
  static constexpr std::uint64_t kMostInflation = 1032;

  std::uint64_t MostLeft() const {
    const std::uint64_t buffered = data_.size() - pos_;
    if (ended_) return buffered;
    return buffered + (file_left_ + stream_.avail_in + 1) * kMostInflation;
  }

  // Appends what zlib gives back of the next piece of the file; false at the body's end.
  bool Refill() {
    if (ended_) return false;
    if (pos_ > 0) {
      data_.erase(0, pos_);
      pos_ = 0;
    }
    while (true) {
      if (stream_.avail_in == 0) {
        if (file_left_ == 0) Fail("the file is damaged (its compressed data is broken)");
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(file_left_, input_.size()));
        in_.read(input_.data(), static_cast<std::streamsize>(n));
        if (static_cast<std::size_t>(in_.gcount()) != n) Fail("the file cannot be read");
        file_left_ -= n;
        stream_.next_in = reinterpret_cast<Bytef*>(input_.data());
        stream_.avail_in = static_cast<uInt>(n);
      }
      stream_.next_out = reinterpret_cast<Bytef*>(out_.data());
      stream_.avail_out = static_cast<uInt>(out_.size());
      const int status = inflate(&stream_, Z_NO_FLUSH);
      if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) {
        Fail("the file is damaged (its compressed data is broken)");
      }
      data_.append(out_.data(), out_.size() - stream_.avail_out);
      if (status == Z_STREAM_END) {
        ended_ = true;
        return data_.size() > pos_;
      }
      if (data_.size() > pos_) return true;
    }
  }

  template <class T>
  T Raw() {
    Need(sizeof(T));
    T v;
    std::memcpy(&v, data_.data() + pos_, sizeof(T));
    pos_ += sizeof(T);
    return v;
  }
  std::istream& in_;
  std::uint64_t file_left_;
  const std::filesystem::path& path_;
  z_stream stream_{};
  bool ended_ = false;
  std::vector<char> input_ = std::vector<char>(1 << 16), out_ = std::vector<char>(1 << 16);
  std::string data_;  // what zlib gave back and was not read yet, from pos_
  std::size_t pos_ = 0;
};

// A saved report's file being written: the magic, then the body compressed as it comes. The
// part file is removed unless Close succeeds.
class PackedFile {
 public:
  PackedFile(const std::filesystem::path& part, const std::filesystem::path& path)
      : part_(part), path_(path), out_(part, std::ios::binary | std::ios::trunc) {
    out_.write(kMagic, sizeof kMagic);
    Check();  // before zlib starts: a throw from here leaves nothing to end
    if (deflateInit(&stream_, Z_DEFAULT_COMPRESSION) != Z_OK) throw OutputError("Cannot compress the saved report");
  }
  ~PackedFile() {
    deflateEnd(&stream_);
    if (!closed_) {
      out_.close();
      std::error_code ec;
      std::filesystem::remove(part_, ec);
    }
  }

  enum class Part { kMore, kLast };
  // Compresses `body` and empties it; the last part ends the stream.
  void Deflate(std::string& body, Part part) {
    const bool last = part == Part::kLast;
    stream_.next_in = reinterpret_cast<Bytef*>(body.data());
    stream_.avail_in = static_cast<uInt>(body.size());
    char buffer[1 << 16];
    int status = Z_OK;
    do {
      stream_.next_out = reinterpret_cast<Bytef*>(buffer);
      stream_.avail_out = sizeof buffer;
      status = deflate(&stream_, last ? Z_FINISH : Z_NO_FLUSH);
      if (status == Z_STREAM_ERROR) throw OutputError("Cannot compress the saved report");
      out_.write(buffer, static_cast<std::streamsize>(sizeof buffer - stream_.avail_out));
    } while (stream_.avail_out == 0 || (last && status != Z_STREAM_END));
    body.clear();
    Check();
  }

  void Close() {
    out_.close();
    Check();
    closed_ = true;
  }

 private:
  void Check() {
    if (!out_) throw OutputError("Cannot write the file '" + path_.string() + "'");
  }
  std::filesystem::path part_, path_;
  std::ofstream out_;
  z_stream stream_{};
  bool closed_ = false;
};

}  // namespace

void SaveReport(const engine::PreparedReport& report, const platform::FontService& fonts,
                const std::filesystem::path& path) {
  SaveReport(engine::ReportPages(report), fonts, path);
}

void SaveReport(const engine::PageSource& report, const platform::FontService& fonts,
                const std::filesystem::path& path) {
  // The fonts and the pictures used anywhere, each once.
  std::map<platform::FontId, std::uint16_t> font_index;
  std::map<const engine::Image*, std::uint32_t> image_index;
  std::vector<platform::FontId> font_list;
  std::vector<const engine::Image*> image_list;
  const int page_count = report.page_count();
  for (int p = 0; p < page_count; ++p) {
    const std::shared_ptr<const engine::PreparedPage> held = report.Page(p);
    const engine::PreparedPage& page = *held;
    for (const engine::TextRun& run : page.texts()) {
      if (font_index.emplace(run.font, static_cast<std::uint16_t>(font_list.size())).second) font_list.push_back(run.font);
    }
    for (const auto& image : page.images()) {
      if (image_index.emplace(image.get(), static_cast<std::uint32_t>(image_list.size())).second) {
        image_list.push_back(image.get());
      }
    }
  }

  // The body goes through zlib as it is written, a page or so at a time, into "<path>.part".
  const std::filesystem::path part = path.string() + ".part";
  PackedFile out(part, path);
  Writer w;
  w.U32(static_cast<std::uint32_t>(font_list.size()));
  for (platform::FontId font : font_list) {
    const platform::FontFace& face = fonts.Face(font);
    w.Bytes(face.requested_name);
    w.U8(static_cast<std::uint8_t>(face.requested_style));
    w.Bytes(face.postscript_name);
  }
  w.U32(static_cast<std::uint32_t>(image_list.size()));
  for (const engine::Image* image : image_list) {
    w.I32(image->width);
    w.I32(image->height);
    w.Bytes({reinterpret_cast<const char*>(image->rgba.data()), image->rgba.size()});
    w.Bytes({reinterpret_cast<const char*>(image->jpeg.data()), image->jpeg.size()});
    w.I32(image->jpeg_components);
    w.U8(image->jpeg_inverted_cmyk ? 1 : 0);
  }
  w.U32(static_cast<std::uint32_t>(page_count));
  for (int p = 0; p < page_count; ++p) {
    if (w.out().size() >= (1u << 20)) out.Deflate(w.out(), PackedFile::Part::kMore);
    const std::shared_ptr<const engine::PreparedPage> held = report.Page(p);
    const engine::PreparedPage& page = *held;
    w.F64(page.width_mm());
    w.F64(page.height_mm());
    w.U8(static_cast<std::uint8_t>(page.orientation()));
    w.U32(static_cast<std::uint32_t>(page.clips().size()));
    for (const engine::Rect& clip : page.clips()) {
      w.F32(clip.x);
      w.F32(clip.y);
      w.F32(clip.width);
      w.F32(clip.height);
    }
    w.U32(static_cast<std::uint32_t>(page.images().size()));
    for (const auto& image : page.images()) w.U32(image_index.at(image.get()));
    w.U32(static_cast<std::uint32_t>(page.primitive_count()));
    page.Visit([&](const auto& primitive) {
      using T = std::decay_t<decltype(primitive)>;
      if constexpr (std::is_same_v<T, engine::TextRun>) {
        w.U8(kTagText);
        w.F32(primitive.x);
        w.F32(primitive.y);
        w.F32(primitive.size);
        w.U16(font_index.at(primitive.font));
        w.U8(primitive.decoration);
        w.Color(primitive.color);
        w.U16(primitive.clip);
        w.Bytes(page.Text(primitive));
        const auto glyphs = page.Glyphs(primitive);
        w.U32(static_cast<std::uint32_t>(glyphs.size()));
        for (platform::GlyphId glyph : glyphs) w.U16(glyph);
        const auto advances = page.Advances(primitive);
        w.U8(advances.empty() ? 0 : 1);
        for (float advance : advances) w.F32(advance);
      } else if constexpr (std::is_same_v<T, engine::LineSegment>) {
        w.U8(kTagLine);
        w.F32(primitive.x1);
        w.F32(primitive.y1);
        w.F32(primitive.x2);
        w.F32(primitive.y2);
        w.F32(primitive.width);
        w.U8(static_cast<std::uint8_t>(primitive.style));
        w.Color(primitive.color);
      } else if constexpr (std::is_same_v<T, engine::FilledRect>) {
        w.U8(kTagRect);
        w.F32(primitive.box.x);
        w.F32(primitive.box.y);
        w.F32(primitive.box.width);
        w.F32(primitive.box.height);
        w.Color(primitive.color);
      } else {
        w.U8(kTagPicture);
        w.F32(primitive.box.x);
        w.F32(primitive.box.y);
        w.F32(primitive.box.width);
        w.F32(primitive.box.height);
        w.U32(primitive.image);
        w.U16(primitive.clip);
        w.U8(static_cast<std::uint8_t>(primitive.scaling));
      }
    });
  }
  w.U32(static_cast<std::uint32_t>(report.outline().size()));
  for (const engine::OutlineEntry& entry : report.outline()) {
    w.Bytes(entry.text);
    w.I32(entry.level);
    w.I32(entry.page);
    w.F32(entry.y);
  }
  w.U32(kEndMark);

  out.Deflate(w.out(), PackedFile::Part::kLast);
  out.Close();
  std::error_code ec;
  std::filesystem::rename(part, path, ec);
  if (ec) {
    std::filesystem::remove(part, ec);
    throw OutputError("Cannot write the file '" + path.string() + "': " + ec.message());
  }
}

namespace {

// Reads a saved report, handing each page to `add_page` as soon as it is read, and returns its
// outline. Throws as LoadReport.
std::vector<engine::OutlineEntry> ReadReport(const std::filesystem::path& path, platform::FontService& fonts,
                                             const std::function<void(engine::PreparedPage&&)>& add_page) {
  const auto fail = [&](const std::string& what) {
    throw ReportFileError("Cannot open the saved report '" + path.string() + "': " + what);
  };
  std::ifstream in(path, std::ios::binary);
  std::error_code ec;
  const std::uint64_t size = std::filesystem::file_size(path, ec);
  if (!in || ec) fail("the file cannot be read");
  char magic[sizeof kMagic] = {};
  in.read(magic, sizeof magic);
  if (static_cast<std::size_t>(in.gcount()) != sizeof magic || std::memcmp(magic, kMagic, 7) != 0) {
    fail("it is not a saved report of this program");
  }
  if (magic[7] != kMagic[7]) fail("it was saved by a newer version of this program");
  Reader r(in, size - sizeof kMagic, path);

  struct SavedFont {
    platform::FontId id;
    bool same_glyphs;  // the face resolved to the font it had when the file was written
  };
  std::vector<SavedFont> font_list(r.Count(6));
  for (SavedFont& font : font_list) {
    const std::string name(r.Bytes());
    const std::uint8_t style = r.U8();
    const std::string postscript = r.Bytes();
    if (style > 3) r.Fail("the file is damaged (a font style is unknown)");
    font.id = fonts.Resolve(name, static_cast<platform::FontStyle>(style));
    font.same_glyphs = fonts.Face(font.id).postscript_name == postscript;
  }
  std::vector<std::shared_ptr<const engine::Image>> image_list(r.Count(17));
  for (auto& slot : image_list) {
    auto image = std::make_shared<engine::Image>();
    image->width = r.I32();
    image->height = r.I32();
    const std::string rgba = r.Bytes();
    const std::string jpeg = r.Bytes();
    image->jpeg_components = r.I32();
    image->jpeg_inverted_cmyk = r.U8() != 0;
    if (image->width < 0 || image->height < 0 ||
        rgba.size() != static_cast<std::uint64_t>(image->width) * static_cast<std::uint64_t>(image->height) * 4) {
      r.Fail("the file is damaged (a picture's size does not match its pixels)");
    }
    image->rgba.assign(rgba.begin(), rgba.end());
    image->jpeg.assign(jpeg.begin(), jpeg.end());
    slot = std::move(image);
  }

  const std::uint32_t page_count = r.Count(21);
  std::vector<platform::GlyphId> glyphs;
  std::vector<float> advances;
  for (std::uint32_t p = 0; p < page_count; ++p) {
    const double width = r.F64(), height = r.F64();
    const std::uint8_t orientation = r.U8();
    if (orientation > 1 || !(width > 0 && width < 10000) || !(height > 0 && height < 10000)) {
      r.Fail("the file is damaged (page " + std::to_string(p + 1) + " has no valid size)");
    }
    engine::PreparedPage page(width, height, static_cast<engine::PageOrientation>(orientation));
    const std::uint32_t clips = r.Count(16);
    for (std::uint32_t i = 0; i < clips; ++i) {
      engine::Rect clip;
      clip.x = r.F32();
      clip.y = r.F32();
      clip.width = r.F32();
      clip.height = r.F32();
      page.AddClip(clip);
    }
    const std::uint32_t images = r.Count(4);
    for (std::uint32_t i = 0; i < images; ++i) {
      const std::uint32_t index = r.U32();
      if (index >= image_list.size()) r.Fail("the file is damaged (a page names a picture it does not hold)");
      page.AddImage(image_list[index]);
    }
    const auto check_clip = [&](engine::ClipId clip) {
      if (clip != engine::kNoClip && clip >= page.clips().size()) r.Fail("the file is damaged (a clip is unknown)");
    };
    const std::uint32_t primitives = r.Count(1);
    for (std::uint32_t i = 0; i < primitives; ++i) {
      switch (r.U8()) {
        case kTagText: {
          const float x = r.F32(), y = r.F32(), size = r.F32();
          const std::uint16_t font = r.U16();
          const std::uint8_t decoration = r.U8();
          const engine::Color color = r.Color();
          const engine::ClipId clip = r.U16();
          const std::string text = r.Bytes();
          if (font >= font_list.size()) r.Fail("the file is damaged (a text names a font it does not hold)");
          check_clip(clip);
          glyphs.resize(r.Count(2));
          for (platform::GlyphId& glyph : glyphs) glyph = r.U16();
          std::size_t code_points = 0;
          for (std::size_t at = 0; at < text.size(); ++code_points) utf8::Decode(text, at);
          if (glyphs.size() != code_points) r.Fail("the file is damaged (a text's glyphs do not match its letters)");
          advances.clear();
          if (r.U8() != 0) {
            advances.resize(glyphs.size());
            for (float& advance : advances) advance = r.F32();
          }
          const SavedFont& saved = font_list[font];
          if (!saved.same_glyphs) {
            glyphs.clear();
            fonts.MapGlyphs(saved.id, text, &glyphs);
          }
          page.AddGlyphRun(saved.id, size, color, x, y, text, glyphs, advances, decoration, clip);
          break;
        }
        case kTagLine: {
          const float x1 = r.F32(), y1 = r.F32(), x2 = r.F32(), y2 = r.F32(), width = r.F32();
          const std::uint8_t style = r.U8();
          const engine::Color color = r.Color();
          if (style > static_cast<int>(engine::LineStyle::kDashDotDot)) r.Fail("the file is damaged (a line style is unknown)");
          page.AddLine(x1, y1, x2, y2, width, static_cast<engine::LineStyle>(style), color);
          break;
        }
        case kTagRect: {
          engine::Rect box;
          box.x = r.F32();
          box.y = r.F32();
          box.width = r.F32();
          box.height = r.F32();
          page.AddRect(box, r.Color());
          break;
        }
        case kTagPicture: {
          engine::Rect box;
          box.x = r.F32();
          box.y = r.F32();
          box.width = r.F32();
          box.height = r.F32();
          const std::uint32_t image = r.U32();
          const engine::ClipId clip = r.U16();
          const std::uint8_t scaling = r.U8();
          if (image >= page.images().size()) r.Fail("the file is damaged (a picture is unknown)");
          check_clip(clip);
          if (scaling > 1) r.Fail("the file is damaged (a picture's scaling is unknown)");
          page.AddPicture(box, image, static_cast<engine::ImageScaling>(scaling), clip);
          break;
        }
        default: r.Fail("the file is damaged (a drawing of an unknown kind on page " + std::to_string(p + 1) + ")");
      }
    }
    page.ShrinkToFit();
    add_page(std::move(page));
  }
  std::vector<engine::OutlineEntry> outline_entries;
  const std::uint32_t outline = r.Count(16);
  for (std::uint32_t i = 0; i < outline; ++i) {
    engine::OutlineEntry entry;
    entry.text = r.Bytes();
    entry.level = r.I32();
    entry.page = r.I32();
    entry.y = r.F32();
    if (entry.page < 0 || entry.page >= static_cast<int>(page_count) || entry.level < 0) {
      r.Fail("the file is damaged (an outline entry leads to no page)");
    }
    outline_entries.push_back(std::move(entry));
  }
  if (r.U32() != kEndMark || !r.AtEnd()) r.Fail("the file is damaged (it does not end where it should)");
  return outline_entries;
}

}  // namespace

engine::PreparedReport LoadReport(const std::filesystem::path& path, platform::FontService& fonts) {
  engine::PreparedReport report;
  report.outline = ReadReport(path, fonts, [&](engine::PreparedPage&& page) { report.pages.push_back(std::move(page)); });
  return report;
}

std::unique_ptr<engine::PageStore> LoadReportPages(const std::filesystem::path& path, platform::FontService& fonts) {
  auto store = std::make_unique<engine::PageStore>(fonts);
  store->set_outline(ReadReport(path, fonts, [&](engine::PreparedPage&& page) { store->Add(page); }));
  return store;
}

}  // namespace tolmreports::render
