// The page sources: a prepared report in memory, and the page store with its encoding.
#include "engine/page_store.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace tolmreports::engine {

PageFormat ReportPages::Format(int index) const {
  const PreparedPage& page = report_->pages[index];
  return PageFormat{page.width_mm(), page.height_mm(), page.orientation()};
}

std::shared_ptr<const PreparedPage> ReportPages::Page(int index) const {
  // The report keeps its pages: the pointer shares no ownership.
  return std::shared_ptr<const PreparedPage>(std::shared_ptr<const PreparedPage>(), &report_->pages[index]);
}

namespace {

// Bytes of a page written larger than this go to the scratch file.
constexpr std::size_t kBufferBytes = 1 << 20;

// The first byte of a primitive: its kind in the low bits, then what a text run carries.
enum : std::uint8_t {
  kText = 0,
  kLine = 1,
  kRect = 2,
  kPicture = 3,
  kKindMask = 3,
  kNewY = 1 << 2,       // the run's y differs from the run's before it
  kNewStyle = 1 << 3,   // its font, size, decoration, colour or clip differ
  kOwnAdvances = 1 << 4,
  kOwnGlyphs = 1 << 5,  // its glyphs are not those that its font gives its text
};

class Encoder {
 public:
  explicit Encoder(std::string& out) : out_(out) {}
  void U8(std::uint8_t v) { out_.push_back(static_cast<char>(v)); }
  void U16(std::uint16_t v) { Raw(&v, 2); }
  void F32(float v) { Raw(&v, 4); }
  void Varint(std::uint32_t v) {
    while (v >= 0x80) {
      U8(static_cast<std::uint8_t>(v | 0x80));
      v >>= 7;
    }
    U8(static_cast<std::uint8_t>(v));
  }
  void Box(const Rect& box) {
    F32(box.x);
    F32(box.y);
    F32(box.width);
    F32(box.height);
  }
  void Color(const engine::Color& c) {
    U8(c.r);
    U8(c.g);
    U8(c.b);
  }
  void Raw(const void* p, std::size_t n) { out_.append(static_cast<const char*>(p), n); }

 private:
  std::string& out_;
};

// Reads what Encoder wrote. The bytes are the store's own, read back whole: a short read is
// caught before decoding, so only the bounds of the buffer are checked, not the values.
class Decoder {
 public:
  explicit Decoder(const std::string& in) : in_(in) {}
  bool ok() const { return ok_; }
  std::uint8_t U8() {
    std::uint8_t v = 0;
    Raw(&v, 1);
    return v;
  }
  std::uint16_t U16() {
    std::uint16_t v = 0;
    Raw(&v, 2);
    return v;
  }
  float F32() {
    float v = 0;
    Raw(&v, 4);
    return v;
  }
  std::uint32_t Varint() {
    std::uint32_t v = 0;
    for (int shift = 0; shift < 35; shift += 7) {
      const std::uint8_t b = U8();
      v |= static_cast<std::uint32_t>(b & 0x7F) << shift;
      if ((b & 0x80) == 0) break;
    }
    return v;
  }
  Rect Box() {
    Rect box;
    box.x = F32();
    box.y = F32();
    box.width = F32();
    box.height = F32();
    return box;
  }
  engine::Color Color() {
    engine::Color c;
    c.r = U8();
    c.g = U8();
    c.b = U8();
    return c;
  }
  std::string_view Bytes(std::size_t n) {
    if (in_.size() - pos_ < n) {
      ok_ = false;
      pos_ = in_.size();
      return {};
    }
    const std::string_view bytes(in_.data() + pos_, n);
    pos_ += n;
    return bytes;
  }
  void Raw(void* p, std::size_t n) {
    const std::string_view bytes = Bytes(n);
    if (!bytes.empty()) std::memcpy(p, bytes.data(), n);
  }

 private:
  const std::string& in_;
  std::size_t pos_ = 0;
  bool ok_ = true;
};

bool SameBits(float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); }

bool SameStyle(const TextRun& a, const TextRun& b) {
  return a.font == b.font && SameBits(a.size, b.size) && a.decoration == b.decoration && a.color == b.color &&
         a.clip == b.clip;
}

}  // namespace

PageStore::PageStore(const platform::FontService& fonts, int cached_pages)
    : fonts_(fonts), cached_pages_(std::max(1, cached_pages)) {}

PageStore::~PageStore() = default;

void PageStore::Fail(const std::string& what, const std::string& reason) const {
  throw PageStoreError(what + " (the scratch file in '" + folder_.string() + "'): " + reason);
}

void PageStore::Add(const PreparedPage& page) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (file_ == nullptr) {
    std::string error;
    file_ = platform::CreateScratchFile(error, &folder_);
    if (file_ == nullptr) Fail("The report's pages cannot be kept: the scratch file cannot be made", error);
  }
  const std::size_t start = buffer_.size();
  Encode(page);
  const std::size_t size = buffer_.size() - start;
  index_.push_back(Entry{end_, static_cast<std::uint32_t>(size),
                         PageFormat{page.width_mm(), page.height_mm(), page.orientation()}});
  end_ += size;
  if (buffer_.size() < kBufferBytes) return;
  try {
    FlushLocked();
  } catch (const PageStoreError&) {
    // The page is not kept; those before it are, in the buffer and the file.
    index_.pop_back();
    end_ -= size;
    buffer_.resize(start);
    throw;
  }
}

void PageStore::FlushLocked() const {
  if (buffer_.empty()) return;
  std::string error;
  if (!file_->Write(written_, buffer_.data(), buffer_.size(), error)) {
    Fail("The report's pages cannot be kept: writing them failed", error);
  }
  written_ += buffer_.size();
  buffer_.clear();
}

void PageStore::Encode(const PreparedPage& page) {
  Encoder e(buffer_);
  e.Varint(static_cast<std::uint32_t>(page.clips().size()));
  for (const Rect& clip : page.clips()) {
    e.Box(clip);
  }
  e.Varint(static_cast<std::uint32_t>(page.images().size()));
  for (const auto& image : page.images()) {
    const auto [at, added] = image_index_.emplace(image.get(), static_cast<std::uint32_t>(images_.size()));
    if (added) images_.push_back(image);
    e.Varint(at->second);
  }
  e.Varint(static_cast<std::uint32_t>(page.primitive_count()));
  // What the page holds, for the decoder to make room for at once.
  std::size_t text_bytes = 0;
  for (const TextRun& run : page.texts()) text_bytes += run.text_length;
  e.Varint(static_cast<std::uint32_t>(page.texts().size()));
  e.Varint(static_cast<std::uint32_t>(page.lines().size()));
  e.Varint(static_cast<std::uint32_t>(page.rects().size()));
  e.Varint(static_cast<std::uint32_t>(text_bytes));
  const TextRun* previous = nullptr;
  page.Visit([&](const auto& primitive) {
    using T = std::decay_t<decltype(primitive)>;
    if constexpr (std::is_same_v<T, TextRun>) {
      const std::string_view text = page.Text(primitive);
      const auto glyphs = page.Glyphs(primitive);
      const auto advances = page.Advances(primitive);
      glyphs_.clear();
      fonts_.MapGlyphs(primitive.font, text, &glyphs_);
      const bool own_glyphs = !std::equal(glyphs.begin(), glyphs.end(), glyphs_.begin(), glyphs_.end());
      std::uint8_t tag = kText;
      if (previous == nullptr || !SameBits(previous->y, primitive.y)) tag |= kNewY;
      if (previous == nullptr || !SameStyle(*previous, primitive)) tag |= kNewStyle;
      if (!advances.empty()) tag |= kOwnAdvances;
      if (own_glyphs) tag |= kOwnGlyphs;
      e.U8(tag);
      e.F32(primitive.x);
      if (tag & kNewY) e.F32(primitive.y);
      if (tag & kNewStyle) {
        e.U16(primitive.font);
        e.F32(primitive.size);
        e.U8(primitive.decoration);
        e.Color(primitive.color);
        e.U16(primitive.clip);
      }
      e.Varint(static_cast<std::uint32_t>(text.size()));
      e.Raw(text.data(), text.size());
      if (own_glyphs) {
        e.Varint(static_cast<std::uint32_t>(glyphs.size()));
        e.Raw(glyphs.data(), glyphs.size() * sizeof(platform::GlyphId));
      }
      if (!advances.empty()) e.Raw(advances.data(), advances.size() * sizeof(float));
      previous = &primitive;
    } else if constexpr (std::is_same_v<T, LineSegment>) {
      e.U8(kLine);
      e.F32(primitive.x1);
      e.F32(primitive.y1);
      e.F32(primitive.x2);
      e.F32(primitive.y2);
      e.F32(primitive.width);
      e.U8(static_cast<std::uint8_t>(primitive.style));
      e.Color(primitive.color);
    } else if constexpr (std::is_same_v<T, FilledRect>) {
      e.U8(kRect);
      e.Box(primitive.box);
      e.Color(primitive.color);
    } else {
      e.U8(kPicture);
      e.Box(primitive.box);
      e.Varint(primitive.image);
      e.U16(primitive.clip);
      e.U8(static_cast<std::uint8_t>(primitive.scaling));
    }
  });
}

std::shared_ptr<PreparedPage> PageStore::Decode(int index, const std::string& bytes) const {
  const PageFormat& format = index_[index].format;
  auto page = std::make_shared<PreparedPage>(format.width_mm, format.height_mm, format.orientation);
  Decoder d(bytes);
  const std::uint32_t clips = d.Varint();
  for (std::uint32_t i = 0; i < clips && d.ok(); ++i) {
    page->AddClip(d.Box());
  }
  const std::uint32_t images = d.Varint();
  for (std::uint32_t i = 0; i < images && d.ok(); ++i) {
    const std::uint32_t image = d.Varint();
    if (image >= images_.size()) return nullptr;
    page->AddImage(images_[image]);
  }
  const std::uint32_t primitives = d.Varint();
  const std::uint32_t texts = d.Varint(), lines = d.Varint(), rects = d.Varint(), text_bytes = d.Varint();
  if (!d.ok() || texts > primitives || lines > primitives || rects > primitives || text_bytes > bytes.size()) {
    return nullptr;
  }
  // At most one glyph per byte of text.
  page->Reserve({.texts = texts, .lines = lines, .rects = rects, .glyphs = text_bytes, .text_bytes = text_bytes});
  TextRun style;
  float y = 0;
  std::vector<platform::GlyphId> glyphs;
  std::vector<float> advances;
  for (std::uint32_t i = 0; i < primitives && d.ok(); ++i) {
    const std::uint8_t tag = d.U8();
    switch (tag & kKindMask) {
      case kText: {
        const float x = d.F32();
        if (tag & kNewY) y = d.F32();
        if (tag & kNewStyle) {
          style.font = d.U16();
          style.size = d.F32();
          style.decoration = d.U8();
          style.color = d.Color();
          style.clip = d.U16();
        }
        const std::string_view text = d.Bytes(d.Varint());
        if (!(tag & (kOwnGlyphs | kOwnAdvances))) {
          page->AddText(fonts_, style.font, style.size, style.color, x, y, text, style.decoration, style.clip);
          break;
        }
        glyphs.clear();
        if (tag & kOwnGlyphs) {
          glyphs.resize(d.Varint());
          d.Raw(glyphs.data(), glyphs.size() * sizeof(platform::GlyphId));
        } else {
          fonts_.MapGlyphs(style.font, text, &glyphs);
        }
        advances.clear();
        if (tag & kOwnAdvances) {
          advances.resize(glyphs.size());
          d.Raw(advances.data(), advances.size() * sizeof(float));
        }
        page->AddGlyphRun(style.font, style.size, style.color, x, y, text, glyphs, advances, style.decoration,
                          style.clip);
        break;
      }
      case kLine: {
        const float x1 = d.F32(), y1 = d.F32(), x2 = d.F32(), y2 = d.F32(), width = d.F32();
        const auto line_style = static_cast<LineStyle>(d.U8());
        page->AddLine(x1, y1, x2, y2, width, line_style, d.Color());
        break;
      }
      case kRect: {
        const Rect box = d.Box();
        page->AddRect(box, d.Color());
        break;
      }
      case kPicture: {
        const Rect box = d.Box();
        const std::uint32_t image = d.Varint();
        const ClipId clip = d.U16();
        const auto scaling = static_cast<ImageScaling>(d.U8());
        if (image >= page->images().size()) return nullptr;
        page->AddPicture(box, image, scaling, clip);
        break;
      }
    }
  }
  if (!d.ok()) return nullptr;
  return page;
}

std::shared_ptr<const PreparedPage> PageStore::Page(int index) const {
  std::lock_guard<std::mutex> lock(mutex_);
  ++uses_;
  for (Cached& cached : cache_) {
    if (cached.index == index) {
      cached.used = uses_;
      return cached.page;
    }
  }
  const Entry& entry = index_[index];
  std::string bytes;
  if (entry.offset >= written_) {
    // Still in the buffer: the pages of a store that is being filled.
    bytes.assign(buffer_, entry.offset - written_, entry.size);
  } else {
    bytes.resize(entry.size);
    std::string error;
    if (!file_->Read(entry.offset, bytes.data(), bytes.size(), error)) {
      Fail("Page " + std::to_string(index + 1) + " of the report cannot be read back", error);
    }
  }
  std::shared_ptr<const PreparedPage> page = Decode(index, bytes);
  if (page == nullptr) Fail("Page " + std::to_string(index + 1) + " of the report cannot be read back", "it is damaged");
  if (static_cast<int>(cache_.size()) < cached_pages_) {
    cache_.push_back(Cached{index, uses_, page});
  } else {
    auto oldest = std::min_element(cache_.begin(), cache_.end(),
                                   [](const Cached& a, const Cached& b) { return a.used < b.used; });
    *oldest = Cached{index, uses_, page};
  }
  return page;
}

}  // namespace tolmreports::engine
