// Screen text the same on every system: glyphs drawn as document viewers draw them, from the
// TrueType outlines of the font file as they are (no hinting), at fractional horizontal
// positions, with grey antialiasing. A run's glyphs become one coverage image in device
// pixels, which each system's painter fills with the run's colour (cairo on Linux, GDI on
// Windows), so that the preview and the PNG export show the same pixels on both.
//
// Outlines come from FontService::FileBytes (glyf and loca, composite glyphs, collections).
// A font whose outlines cannot be read here (CFF outlines, a file that cannot be read or is
// damaged) is refused once, and the painter draws its runs its own way. A face that stands in
// for a bold one is emboldened by em/24 (em/48 outwards on each side, as the PDF strokes it);
// one that stands in for an italic one is slanted by 12 degrees, as in the PDF.
#ifndef TOLMREPORTS_RENDER_GLYPH_RASTERIZER_H_
#define TOLMREPORTS_RENDER_GLYPH_RASTERIZER_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <unordered_map>
#include <vector>

#include "engine/prepared_page.h"
#include "platform/font_service.h"

namespace tolmreports::render {

// Coverage in device pixels: 0 (none) to 255 (whole) per pixel, `width` bytes a row, rows top
// to bottom; its top-left pixel is device pixel (left, top). Empty when width or height is 0.
struct CoverageImage {
  int left = 0, top = 0, width = 0, height = 0;
  std::vector<std::uint8_t> alpha;
  bool empty() const { return width <= 0 || height <= 0; }
  std::uint8_t At(int x, int y) const { return alpha[static_cast<std::size_t>(y) * width + x]; }
};

// One glyph's coverage at one pixel size and horizontal phase; (left, top) is its top-left
// pixel from the pixel of the pen (the whole-pixel x of the pen, the baseline's row).
struct GlyphMask {
  int left = 0, top = 0, width = 0, height = 0;
  std::vector<std::uint8_t> alpha;
};

// The outlines of one TrueType font file: the tables found once, each glyph read when asked.
class GlyphOutlines {
 public:
  // A point of an outline in font units, y upwards; `on` for a point on the curve, else the
  // control point of a quadratic curve.
  struct Point {
    float x, y;
    bool on;
  };
  struct Outline {
    std::vector<Point> points;
    std::vector<std::size_t> ends;  // one past each contour's last point
  };

  // The face `face_index` of `file` (a font or a collection). Returns null when the file does
  // not hold TrueType outlines that can be read (no glyf table, tables cut short).
  static std::unique_ptr<GlyphOutlines> Open(std::span<const std::uint8_t> file, int face_index);

  int units_per_em() const { return units_per_em_; }

  // The outline of `glyph`, composites resolved. A glyph out of range, empty or damaged has
  // no contours.
  Outline Glyph(platform::GlyphId glyph) const;

 private:
  GlyphOutlines() = default;
  std::span<const std::uint8_t> GlyphBytes(platform::GlyphId glyph) const;
  void Append(platform::GlyphId glyph, const float transform[6], int depth, Outline& out) const;

  std::span<const std::uint8_t> file_, glyf_, loca_;
  bool long_loca_ = false;
  int glyph_count_ = 0, units_per_em_ = 1000;
};

// Above this em (device pixels) a painter leaves a run to the system's text: whole-pixel
// positions no longer show, and masks that large are not worth keeping.
inline constexpr double kMaxRasterizedEm = 600;

// The pens of `run`'s glyphs on its page, in units: from run.x, each glyph advancing by the
// run's own advance or its font's at the run's size; into `pen_x` (its buffer reused).
// Returns the pen after the last glyph (run.x plus the run's width).
double RunPens(const platform::FontService& fonts, const engine::PreparedPage& page, const engine::TextRun& run,
             std::vector<double>* pen_x);

// Draws runs' glyphs into coverage images, keeping each glyph's mask per (font, glyph, pixel
// size, quarter-pixel phase) for the next page.
class GlyphRasterizer {
 public:
  // `fonts` is borrowed and must outlive the rasterizer.
  explicit GlyphRasterizer(const platform::FontService& fonts);
  ~GlyphRasterizer();
  GlyphRasterizer(const GlyphRasterizer&) = delete;
  GlyphRasterizer& operator=(const GlyphRasterizer&) = delete;

  // Whether the outlines of `font` can be read here; asked of the file once.
  bool CanDraw(platform::FontId font);

  // Device pixels [left, right) x [top, bottom) that drawing can reach (the context's clip).
  struct Visible {
    double left, top, right, bottom;
  };

  // The coverage of `glyphs` of `font` with an em of `em` device pixels, the pen of glyph i at
  // device x `pen_x[i]` and the baseline at device y `baseline`, into `out` (its buffer reused).
  // Glyphs that cannot reach `visible` are left out (a page at a high zoom shows a part).
  // A pen is kept to the quarter of a pixel it falls in (as document viewers keep it) and the
  // baseline to its nearest row.
  // REQUIRES: CanDraw(font); pen_x.size() == glyphs.size().
  void DrawRun(platform::FontId font, double em, std::span<const platform::GlyphId> glyphs,
               std::span<const double> pen_x, double baseline, const Visible& visible, CoverageImage* out);

  // The mask of one glyph at `phase` quarters of a pixel right of the pen. REQUIRES: CanDraw.
  const GlyphMask& Mask(platform::FontId font, platform::GlyphId glyph, double em, int phase);

  // Bytes the kept masks hold; they are let go when they pass kCacheBytes.
  std::size_t cached_bytes() const { return cached_bytes_; }
  static constexpr std::size_t kCacheBytes = 24u << 20;

 private:
  struct FontEntry;
  const platform::FontService& fonts_;
  std::vector<std::unique_ptr<FontEntry>> entries_;  // by font id
  std::unordered_map<std::uint64_t, GlyphMask> masks_;
  std::size_t cached_bytes_ = 0;
  std::vector<float> accumulator_;
};

}  // namespace tolmreports::render

#endif  // TOLMREPORTS_RENDER_GLYPH_RASTERIZER_H_
