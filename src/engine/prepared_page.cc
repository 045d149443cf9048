// Building prepared pages, and their readable listing.
#include "engine/prepared_page.h"

#include <algorithm>
#include <cassert>
#include <cstdio>

namespace tolmreports::engine {

// Builds a page by pushing drawing primitives into per-kind vectors, while run-length segments
// record their order for Visit to replay. AddText and AddGlyphRun put glyphs and advances into
// shared arenas, then PushText copies the text and stores a run of offsets into them. Runs and
// pictures refer to clips and images by index, so those are added first. GetMark saves vector
// sizes, which let Rollback cut off and Translate move whatever came later. The dump functions
// turn the same primitives into text.
std::vector<float> DashPattern(LineStyle style, float width) {
  // Lengths follow the width so that thick dashed frames keep their look; a hairline still
  // gets visible dashes.
  const float w = std::max(width, 1.0f);
  switch (style) {
    case LineStyle::kSolid:
      return {};
    case LineStyle::kDash:
      return {6 * w, 3 * w};
    case LineStyle::kDot:
      return {w, 2 * w};
    case LineStyle::kDashDot:
      return {6 * w, 2 * w, w, 2 * w};
    case LineStyle::kDashDotDot:
      return {6 * w, 2 * w, w, 2 * w, w, 2 * w};
  }
  return {};
}

PreparedPage::PreparedPage(double width_mm, double height_mm, PageOrientation orientation)
    : width_mm_(width_mm), height_mm_(height_mm), orientation_(orientation) {}

// Extends the last segment when the kind repeats, else opens a new one. Three texts, a line and a
// text give {text, 3}, {line, 1}, {text, 1}. Visit takes that many items from each kind's vector,
// so every primitive pushed needs exactly one call here.
void PreparedPage::Append(Kind kind) {
  if (!segments_.empty() && segments_.back().kind == kind) {
    ++segments_.back().count;
  } else {
    segments_.push_back({kind, 1});
  }
}

ClipId PreparedPage::AddClip(const Rect& box) {
  // The last id handed out is 65,534, because 65,535 is kNoClip itself and must not become an
  // index.
  if (clips_.size() >= kNoClip) return kNoClip;
  clips_.push_back(box);
  return static_cast<ClipId>(clips_.size() - 1);
}

// The returned reference points into texts_, so finish with it before adding another run, which
// may reallocate the vector.
TextRun& PreparedPage::AddText(const platform::FontService& fonts, platform::FontId font, float size,
                               Color color, float x, float y, std::string_view utf8,
                               std::uint8_t decoration, ClipId clip) {
  // Taken before MapGlyphs writes to the arena, so that it is the index of this run's first glyph.
  const auto glyph_begin = static_cast<std::uint32_t>(glyphs_.size());
  const auto glyph_count = static_cast<std::uint32_t>(fonts.MapGlyphs(font, utf8, &glyphs_));
  return PushText(font, size, color, x, y, utf8, glyph_begin, glyph_count, kNaturalAdvances, decoration, clip);
}

TextRun& PreparedPage::AddGlyphRun(platform::FontId font, float size, Color color, float x, float y,
                                   std::string_view utf8, std::span<const platform::GlyphId> glyphs,
                                   std::span<const float> advances, std::uint8_t decoration,
                                   ClipId clip) {
  // Advances() reads glyph_count floats from advance_begin, so a shorter list would run on into
  // the advances of another run.
  assert(advances.empty() || advances.size() == glyphs.size());
  const auto glyph_begin = static_cast<std::uint32_t>(glyphs_.size());
  glyphs_.insert(glyphs_.end(), glyphs.begin(), glyphs.end());
  std::uint32_t advance_begin = kNaturalAdvances;
  if (!advances.empty()) {
    advance_begin = static_cast<std::uint32_t>(advances_.size());
    advances_.insert(advances_.end(), advances.begin(), advances.end());
  }
  return PushText(font, size, color, x, y, utf8, glyph_begin, static_cast<std::uint32_t>(glyphs.size()),
                  advance_begin, decoration, clip);
}

TextRun& PreparedPage::PushText(platform::FontId font, float size, Color color, float x, float y,
                                std::string_view utf8, std::uint32_t glyph_begin, std::uint32_t glyph_count,
                                std::uint32_t advance_begin, std::uint8_t decoration, ClipId clip) {
  TextRun run;
  run.x = x;
  run.y = y;
  run.size = size;
  run.font = font;
  run.decoration = decoration;
  run.color = color;
  run.clip = clip;
  run.glyph_begin = glyph_begin;
  run.glyph_count = glyph_count;
  run.advance_begin = advance_begin;
  // Read before the append below moves the end. Runs hold offsets, not pointers, because the
  // arenas may be reallocated as they grow.
  run.text_begin = static_cast<std::uint32_t>(text_.size());
  run.text_length = static_cast<std::uint32_t>(utf8.size());
  text_.append(utf8);
  texts_.push_back(run);
  Append(Kind::kText);
  return texts_.back();
}

void PreparedPage::AddLine(float x1, float y1, float x2, float y2, float width, LineStyle style,
                           Color color) {
  lines_.push_back({x1, y1, x2, y2, width, style, color});
  Append(Kind::kLine);
}

void PreparedPage::AddRect(const Rect& box, Color color) {
  rects_.push_back({box, color});
  Append(Kind::kRect);
}

std::uint32_t PreparedPage::AddImage(std::shared_ptr<const Image> image) {
  // Compares pointers, not pixels: one Image object used by many pictures is listed once, while
  // two equal images loaded separately get two entries.
  for (std::size_t i = 0; i < images_.size(); ++i) {
    if (images_[i] == image) return static_cast<std::uint32_t>(i);
  }
  images_.push_back(std::move(image));
  return static_cast<std::uint32_t>(images_.size() - 1);
}

void PreparedPage::AddPicture(const Rect& box, std::uint32_t image, ImageScaling scaling,
                              ClipId clip) {
  assert(image < images_.size());
  pictures_.push_back({box, image, clip, scaling});
  Append(Kind::kPicture);
}

double PreparedPage::RunWidth(const platform::FontService& fonts, const TextRun& run) const {
  double width = 0;
  if (run.advance_begin != kNaturalAdvances) {
    for (float advance : Advances(run)) width += advance;
    return width;
  }
  const int units_per_em = fonts.Face(run.font).units_per_em;
  // Summed as integers and scaled once, so rounding does not build up glyph by glyph. With 2048
  // units per em, 3072 font units at size 16 give 24.
  long long font_units = 0;
  for (platform::GlyphId glyph : Glyphs(run)) font_units += fonts.GlyphAdvanceFontUnits(run.font, glyph);
  return static_cast<double>(font_units) * run.size / units_per_em;
}

// Copies sizes, not content, so a mark is cheap however full the page is. Images are left out, so
// an index from AddImage stays valid after a rollback.
PreparedPage::Mark PreparedPage::GetMark() const {
  Mark mark;
  mark.texts = texts_.size();
  mark.lines = lines_.size();
  mark.rects = rects_.size();
  mark.pictures = pictures_.size();
  mark.clips = clips_.size();
  mark.glyphs = glyphs_.size();
  mark.text_bytes = text_.size();
  mark.advances = advances_.size();
  mark.segments = segments_.size();
  // The last segment can grow after the mark without changing the number of segments, so its count
  // is saved too.
  mark.last_segment_count = segments_.empty() ? 0 : segments_.back().count;
  return mark;
}

// Cuts the arenas back together with the runs that index them. The offsets of the remaining runs
// stay valid, since they all lie before the cut.
void PreparedPage::Rollback(const Mark& mark) {
  texts_.resize(mark.texts);
  lines_.resize(mark.lines);
  rects_.resize(mark.rects);
  pictures_.resize(mark.pictures);
  clips_.resize(mark.clips);
  glyphs_.resize(mark.glyphs);
  text_.resize(mark.text_bytes);
  advances_.resize(mark.advances);
  segments_.resize(mark.segments);
  // Resizing drops later segments but leaves this one's count as it has grown. With {text, 2} at
  // the mark and three texts added since, it reads 5 and returns to 2.
  if (!segments_.empty()) segments_.back().count = static_cast<std::uint32_t>(mark.last_segment_count);
}

void PreparedPage::Translate(const Mark& mark, float dx, float dy) {
  for (std::size_t i = mark.texts; i < texts_.size(); ++i) {
    texts_[i].x += dx;
    texts_[i].y += dy;
  }
  for (std::size_t i = mark.lines; i < lines_.size(); ++i) {
    LineSegment& line = lines_[i];
    line.x1 += dx;
    line.x2 += dx;
    line.y1 += dy;
    line.y2 += dy;
  }
  for (std::size_t i = mark.rects; i < rects_.size(); ++i) {
    rects_[i].box.x += dx;
    rects_[i].box.y += dy;
  }
  for (std::size_t i = mark.pictures; i < pictures_.size(); ++i) {
    pictures_[i].box.x += dx;
    pictures_[i].box.y += dy;
  }
  // Clips made after the mark move along with the primitives that use them. A clip made before it
  // stays put, even if later primitives refer to it.
  for (std::size_t i = mark.clips; i < clips_.size(); ++i) {
    clips_[i].x += dx;
    clips_[i].y += dy;
  }
}

void PreparedPage::Reserve(const Mark& like) {
  texts_.reserve(like.texts);
  lines_.reserve(like.lines);
  rects_.reserve(like.rects);
  pictures_.reserve(like.pictures);
  clips_.reserve(like.clips);
  glyphs_.reserve(like.glyphs);
  text_.reserve(like.text_bytes);
  advances_.reserve(like.advances);
  segments_.reserve(like.segments);
}

// Shrinking may reallocate, so references, spans and string views taken from the page earlier must
// not be used after this call.
void PreparedPage::ShrinkToFit() {
  texts_.shrink_to_fit();
  lines_.shrink_to_fit();
  rects_.shrink_to_fit();
  pictures_.shrink_to_fit();
  segments_.shrink_to_fit();
  clips_.shrink_to_fit();
  images_.shrink_to_fit();
  glyphs_.shrink_to_fit();
  advances_.shrink_to_fit();
  text_.shrink_to_fit();
}

// Counts capacity rather than size, so spare room shows until ShrinkToFit drops it. Images count
// as pointers only, without their shared pixels.
std::size_t PreparedPage::MemoryUsage() const {
  return sizeof(*this) + texts_.capacity() * sizeof(TextRun) + lines_.capacity() * sizeof(LineSegment) +
         rects_.capacity() * sizeof(FilledRect) + pictures_.capacity() * sizeof(Picture) +
         segments_.capacity() * sizeof(Segment) + clips_.capacity() * sizeof(Rect) +
         images_.capacity() * sizeof(images_[0]) + glyphs_.capacity() * sizeof(platform::GlyphId) +
         advances_.capacity() * sizeof(float) + text_.capacity();
}

namespace {

// A coordinate with one or two decimals: 12.0, 40.5, 40.25.
void AppendNumber(std::string& out, double value) {
  char buffer[32];
  const int n = std::snprintf(buffer, sizeof buffer, "%.2f", value);
  std::string_view text(buffer, n > 0 ? static_cast<std::size_t>(n) : 0);
  if (text.size() > 3 && text.back() == '0') text.remove_suffix(1);
  // A tiny negative such as -0.001 prints as -0.00 and would otherwise be listed as -0.0.
  if (text == "-0.0") text = "0.0";
  out.append(text);
}

void AppendPoint(std::string& out, double x, double y) {
  AppendNumber(out, x);
  out += ',';
  AppendNumber(out, y);
}

void AppendSize(std::string& out, double width, double height) {
  AppendNumber(out, width);
  out += 'x';
  AppendNumber(out, height);
}

void AppendColor(std::string& out, Color color) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "#%02x%02x%02x", color.r, color.g, color.b);
  out += buffer;
}

// A size without a needless fraction, to two decimals: 13, 10.5, 13.33.
void AppendFontSize(std::string& out, double size) {
  char buffer[32];
  const int n = std::snprintf(buffer, sizeof buffer, "%.2f", size);
  std::string_view text(buffer, n > 0 ? static_cast<std::size_t>(n) : 0);
  while (!text.empty() && text.back() == '0') text.remove_suffix(1);
  // The point stops the loop above, so 100.00 loses its decimals but keeps the zeros of 100; then
  // the point goes too.
  if (!text.empty() && text.back() == '.') text.remove_suffix(1);
  out.append(text);
}

const char* StyleName(LineStyle style) {
  switch (style) {
    case LineStyle::kSolid: return "solid";
    case LineStyle::kDash: return "dash";
    case LineStyle::kDot: return "dot";
    case LineStyle::kDashDot: return "dashdot";
    case LineStyle::kDashDotDot: return "dashdotdot";
  }
  return "?";
}

void AppendClip(std::string& out, const PreparedPage& page, ClipId clip) {
  // Must come before the lookup, since kNoClip is not an index. An unclipped primitive adds
  // nothing to its line.
  if (clip == kNoClip) return;
  const Rect& box = page.clips()[clip];
  out += " clip ";
  AppendPoint(out, box.x, box.y);
  out += ' ';
  AppendSize(out, box.width, box.height);
}

}  // namespace

std::string DumpPreparedPage(const PreparedPage& page, const platform::FontService* fonts) {
  std::string out;
  out += "page ";
  AppendFontSize(out, page.width_mm());
  out += 'x';
  AppendFontSize(out, page.height_mm());
  out += page.orientation() == PageOrientation::kLandscape ? "mm landscape\n" : "mm portrait\n";
  // Visit picks the overload by the primitive's type, so a new kind needs an operator() here as
  // well as a case in Visit.
  struct Printer {
    const PreparedPage& page;
    const platform::FontService* fonts;
    std::string& out;
    void operator()(const TextRun& run) {
      out += "text ";
      AppendPoint(out, run.x, run.y);
      out += ' ';
      if (fonts != nullptr) {
        const platform::FontFace& face = fonts->Face(run.font);
        out += face.requested_name;
        if (platform::IsBold(face.requested_style)) out += " bold";
        if (platform::IsItalic(face.requested_style)) out += " italic";
      } else {
        out += "font#" + std::to_string(run.font);
      }
      out += ' ';
      AppendFontSize(out, run.size);
      out += " \"";
      out += page.Text(run);
      out += '"';
      if (run.color != kBlack) {
        out += ' ';
        AppendColor(out, run.color);
      }
      if (run.decoration & kTextUnderline) out += " underline";
      if (run.decoration & kTextStrikeout) out += " strikeout";
      if (run.advance_begin != kNaturalAdvances) out += " spaced";
      AppendClip(out, page, run.clip);
      out += '\n';
    }
    void operator()(const LineSegment& line) {
      out += "line ";
      AppendPoint(out, line.x1, line.y1);
      out += ' ';
      AppendPoint(out, line.x2, line.y2);
      out += ' ';
      AppendNumber(out, line.width);
      out += ' ';
      out += StyleName(line.style);
      if (line.color != kBlack) {
        out += ' ';
        AppendColor(out, line.color);
      }
      out += '\n';
    }
    void operator()(const FilledRect& rect) {
      out += "rect ";
      AppendPoint(out, rect.box.x, rect.box.y);
      out += ' ';
      AppendSize(out, rect.box.width, rect.box.height);
      out += ' ';
      AppendColor(out, rect.color);
      out += '\n';
    }
    void operator()(const Picture& picture) {
      // The index outlives rollbacks because the image list only grows; AddPicture asserts that it
      // was in range.
      const Image& image = *page.images()[picture.image];
      out += "picture ";
      AppendPoint(out, picture.box.x, picture.box.y);
      out += ' ';
      AppendSize(out, picture.box.width, picture.box.height);
      out += " image " + std::to_string(picture.image) + ' ' + std::to_string(image.width) + 'x' +
             std::to_string(image.height);
      out += picture.scaling == ImageScaling::kSmooth ? " smooth" : " nearest";
      AppendClip(out, page, picture.clip);
      out += '\n';
    }
  };
  page.Visit(Printer{page, fonts, out});
  return out;
}

std::string DumpPreparedReport(const PreparedReport& report, const platform::FontService* fonts) {
  std::string out;
  for (std::size_t i = 0; i < report.pages.size(); ++i) {
    std::string page = DumpPreparedPage(report.pages[i], fonts);
    // "page 297x210mm ..." becomes "page 1 297x210mm ...".
    page.insert(5, std::to_string(i + 1) + ' ');
    out += page;
  }
  return out;
}

}  // namespace tolmreports::engine
