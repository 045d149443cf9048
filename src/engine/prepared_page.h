// The prepared report: what preparation produces and devices draw. A page is its paper size
// and an ordered list of positioned drawing primitives (text runs already mapped to glyphs and
// measured, lines, filled rectangles, pictures), in report units (1/96 inch) with y growing
// down from the page's top-left corner. Primitives draw in the order they were added.
//
// A report of 100,000 rows holds millions of primitives, so they are small plain structs in
// per-kind vectors, and the glyphs and texts of a page's runs live in per-page arenas that
// the runs index.
#ifndef TOLMREPORTS_ENGINE_PREPARED_PAGE_H_
#define TOLMREPORTS_ENGINE_PREPARED_PAGE_H_

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/image.h"
#include "platform/font_service.h"

namespace tolmreports::engine {

struct Color {
  std::uint8_t r = 0, g = 0, b = 0;
  friend bool operator==(const Color&, const Color&) = default;
};
inline constexpr Color kBlack{0, 0, 0};
inline constexpr Color kWhite{255, 255, 255};

struct Rect {
  float x = 0, y = 0, width = 0, height = 0;
};

enum class PageOrientation : std::uint8_t { kPortrait, kLandscape };
enum class LineStyle : std::uint8_t { kSolid, kDash, kDot, kDashDot, kDashDotDot };
enum class ImageScaling : std::uint8_t { kNearest, kSmooth };

// Bits of TextRun::decoration.
enum TextDecoration : std::uint8_t { kTextPlain = 0, kTextUnderline = 1, kTextStrikeout = 2 };

// A clip rectangle of a page, by its index in PreparedPage::clips().
using ClipId = std::uint16_t;
inline constexpr ClipId kNoClip = std::numeric_limits<ClipId>::max();
inline constexpr std::uint32_t kNaturalAdvances = std::numeric_limits<std::uint32_t>::max();

// One line of text in one font: glyphs placed one after another from (x, y), the start of
// the baseline. There is one glyph per code point of the text. Each glyph advances by its
// font's own advance at `size` unless the run carries advances of its own (justified text).
struct TextRun {
  float x = 0, y = 0;
  float size = 0;  // the em, in units
  platform::FontId font = 0;
  std::uint8_t decoration = kTextPlain;
  Color color;
  ClipId clip = kNoClip;  // text outside the clip rectangle is cut off
  std::uint32_t glyph_begin = 0, glyph_count = 0;  // into the page's glyph arena
  std::uint32_t text_begin = 0, text_length = 0;   // UTF-8 bytes in the page's text arena
  std::uint32_t advance_begin = kNaturalAdvances;  // into the page's advance arena
};

static_assert(sizeof(TextRun) <= 40, "a report holds millions of runs");

// A straight line of `width` units, centred on the segment, with butt ends.
struct LineSegment {
  float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  float width = 1;
  LineStyle style = LineStyle::kSolid;
  Color color;
};

struct FilledRect {
  Rect box;
  Color color;
};

// An image drawn into a box (already fitted by preparation: the box is where the pixels go).
struct Picture {
  Rect box;
  std::uint32_t image = 0;       // index into PreparedPage::images()
  ClipId clip = kNoClip;
  ImageScaling scaling = ImageScaling::kSmooth;
};

// The dash pattern of a line style as on/off lengths in units for a line of `width`; empty
// for a solid line. Every device draws dashes from this, so they agree.
std::vector<float> DashPattern(LineStyle style, float width);

class PreparedPage {
 public:
  // `width_mm` and `height_mm` are the page as it is seen: a landscape A4 page is 297 x 210.
  PreparedPage(double width_mm, double height_mm, PageOrientation orientation);

  double width_mm() const { return width_mm_; }
  double height_mm() const { return height_mm_; }
  PageOrientation orientation() const { return orientation_; }
  double width_units() const { return width_mm_ * 96.0 / 25.4; }
  double height_units() const { return height_mm_ * 96.0 / 25.4; }

  // Adds a clip rectangle for runs and pictures to refer to and returns it; kNoClip (no
  // clipping) once a page has 65,535 of them.
  ClipId AddClip(const Rect& box);

  // Adds a text run, mapping `utf8` to the font's glyphs, and returns it (its x may still be
  // moved, to align it once its width is known: RunWidth).
  TextRun& AddText(const platform::FontService& fonts, platform::FontId font, float size,
                   Color color, float x, float y, std::string_view utf8,
                   std::uint8_t decoration = kTextPlain, ClipId clip = kNoClip);

  // Adds a text run whose glyphs are given. `advances` is empty for the glyphs' own advances,
  // else one advance in units per glyph. REQUIRES: one glyph per code point of `utf8`.
  TextRun& AddGlyphRun(platform::FontId font, float size, Color color, float x, float y,
                       std::string_view utf8, std::span<const platform::GlyphId> glyphs,
                       std::span<const float> advances = {}, std::uint8_t decoration = kTextPlain,
                       ClipId clip = kNoClip);

  void AddLine(float x1, float y1, float x2, float y2, float width, LineStyle style = LineStyle::kSolid,
               Color color = kBlack);
  void AddRect(const Rect& box, Color color);

  // Adds an image to the page's image list (once per image: an image already listed gives its
  // old index) and returns its index for pictures.
  std::uint32_t AddImage(std::shared_ptr<const Image> image);
  void AddPicture(const Rect& box, std::uint32_t image, ImageScaling scaling = ImageScaling::kSmooth,
                  ClipId clip = kNoClip);

  // Calls visitor(const TextRun&), visitor(const LineSegment&), visitor(const FilledRect&) or
  // visitor(const Picture&) for every primitive, in drawing order.
  template <class Visitor>
  void Visit(Visitor&& visitor) const;

  std::span<const platform::GlyphId> Glyphs(const TextRun& run) const {
    return {glyphs_.data() + run.glyph_begin, run.glyph_count};
  }
  std::string_view Text(const TextRun& run) const { return {text_.data() + run.text_begin, run.text_length}; }
  // The run's own advances, or empty when its glyphs advance by their fonts' advances.
  std::span<const float> Advances(const TextRun& run) const {
    if (run.advance_begin == kNaturalAdvances) return {};
    return {advances_.data() + run.advance_begin, run.glyph_count};
  }
  // The width of a run: the sum of its advances.
  double RunWidth(const platform::FontService& fonts, const TextRun& run) const;

  const std::vector<TextRun>& texts() const { return texts_; }
  std::vector<TextRun>& texts() { return texts_; }
  const std::vector<LineSegment>& lines() const { return lines_; }
  std::vector<LineSegment>& lines() { return lines_; }
  const std::vector<FilledRect>& rects() const { return rects_; }
  std::vector<FilledRect>& rects() { return rects_; }
  const std::vector<Picture>& pictures() const { return pictures_; }
  const std::vector<Rect>& clips() const { return clips_; }
  const std::vector<std::shared_ptr<const Image>>& images() const { return images_; }
  std::size_t primitive_count() const {
    return texts_.size() + lines_.size() + rects_.size() + pictures_.size();
  }

  // A point in the page's list of primitives, to move or take back what was added after it
  // (a band laid out and then moved down, or carried over to the next page).
  struct Mark {
    std::size_t texts = 0, lines = 0, rects = 0, pictures = 0, clips = 0;
    std::size_t glyphs = 0, text_bytes = 0, advances = 0, segments = 0, last_segment_count = 0;
  };
  Mark GetMark() const;
  // Removes every primitive and clip added after `mark`. REQUIRES: no rollback past it since.
  void Rollback(const Mark& mark);
  // Moves every primitive and clip added after `mark` by (dx, dy).
  void Translate(const Mark& mark, float dx, float dy);

  // Gives back the spare capacity of the page's vectors, for a page that is complete.
  void ShrinkToFit();
  // Makes room for as much as `like` counts (another page's GetMark(), or the counts of a page
  // read back), so that a page filled much as that one was grows without reallocating.
  void Reserve(const Mark& like);

  // Bytes the page holds, for the benchmarks' accounting.
  std::size_t MemoryUsage() const;

 private:
  enum class Kind : std::uint8_t { kText, kLine, kRect, kPicture };
  // Consecutive primitives of one kind, in drawing order.
  struct Segment {
    Kind kind;
    std::uint32_t count;
  };
  void Append(Kind kind);
  // Appends a text run whose glyphs (and advances, unless kNaturalAdvances) are already in the
  // arenas at the given places, copying its text into the text arena.
  TextRun& PushText(platform::FontId font, float size, Color color, float x, float y, std::string_view utf8,
                    std::uint32_t glyph_begin, std::uint32_t glyph_count, std::uint32_t advance_begin,
                    std::uint8_t decoration, ClipId clip);

  double width_mm_, height_mm_;
  PageOrientation orientation_;
  std::vector<TextRun> texts_;
  std::vector<LineSegment> lines_;
  std::vector<FilledRect> rects_;
  std::vector<Picture> pictures_;
  std::vector<Segment> segments_;
  std::vector<Rect> clips_;
  std::vector<std::shared_ptr<const Image>> images_;
  std::vector<platform::GlyphId> glyphs_;
  std::vector<float> advances_;
  std::string text_;
};

// A group header as it printed: the report's outline, which leads a reader to the page
// where each group starts.
struct OutlineEntry {
  // The header's text as the page shows it, its texts whole and in reading order (lines from
  // the top, each from the left), joined with blanks; without the lines of fixed texts alone
  // (column titles) when another line holds a value.
  std::string text;
  int level = 0;     // 0 for the outermost group of its data band
  int page = 0;      // from 0
  float y = 0;       // the header's top on its page, units
  friend bool operator==(const OutlineEntry&, const OutlineEntry&) = default;
};

// What the pages cut off: the objects whose boxes reach past the printable width (the
// paper less its right margin) or past the paper's bottom edge. Empty when the layout fits
// its pages, as every stored layout fits its own paper; a page set-up that makes the paper
// narrower or the margins wider than the layout was made for fills it.
struct CutOff {
  double width_mm = 0;   // how far the farthest box reaches past the printable width
  double height_mm = 0;  // how far the lowest box reaches past the paper's bottom edge
  int objects = 0;       // the layout's objects cut off, each counted once
  // The fixed texts (column titles, labels) of the text objects cut off, each once, in print
  // order: those wholly past the edge and those past it in part.
  std::vector<std::string> whole_texts{}, part_texts{};
  bool empty() const { return objects == 0; }
  friend bool operator==(const CutOff&, const CutOff&) = default;
};

struct PreparedReport {
  std::vector<PreparedPage> pages;
  std::vector<OutlineEntry> outline{};  // in print order
  CutOff cut_off{};
};

// A readable listing, one line per page and per primitive, for tests and debugging:
//   page 1 297x210mm landscape
//   text 12.0,40.5 Arial 13 "Total:"
//   text 12.0,60.0 Tahoma bold 11 "x" #ff0000 underline clip 10.0,50.0 80.0x14.0
//   line 10.0,20.0 110.0,20.0 1.0 solid
//   rect 10.0,20.0 100.0x15.0 #f0f0f0
//   picture 10.0,20.0 100.0x50.0 image 0 200x80 smooth
// Faces print as the layout named them; without a font service a font prints as "font#N".
std::string DumpPreparedPage(const PreparedPage& page, const platform::FontService* fonts);
std::string DumpPreparedReport(const PreparedReport& report, const platform::FontService* fonts);

template <class Visitor>
void PreparedPage::Visit(Visitor&& visitor) const {
  std::size_t next[4] = {0, 0, 0, 0};
  for (const Segment& segment : segments_) {
    std::size_t& i = next[static_cast<int>(segment.kind)];
    const std::size_t end = i + segment.count;
    switch (segment.kind) {
      case Kind::kText:
        for (; i < end; ++i) visitor(texts_[i]);
        break;
      case Kind::kLine:
        for (; i < end; ++i) visitor(lines_[i]);
        break;
      case Kind::kRect:
        for (; i < end; ++i) visitor(rects_[i]);
        break;
      case Kind::kPicture:
        for (; i < end; ++i) visitor(pictures_[i]);
        break;
    }
  }
}

}  // namespace tolmreports::engine

#endif  // TOLMREPORTS_ENGINE_PREPARED_PAGE_H_
