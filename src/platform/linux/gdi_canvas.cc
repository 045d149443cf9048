// The GDI device context that the metafile players draw on, implemented with cairo.
// cairo puts a context into a permanent error state on a bad matrix or an unbalanced
// restore, so every matrix is checked before use and saves are counted here.
#include "platform/linux/gdi_canvas.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/utf8.h"

namespace tolmreports::platform::gdi {
namespace {

// Keeps a GDI-style drawing state beside a cairo context and turns drawing calls into paths, fills
// and strokes on one raster. Calls in logical units first load their matrix through
// UseLogicalSpace and draw nothing when it cannot be inverted. Shapes are built between BeginShape
// and FinishShape, which paints them at once; after BeginPath they gather in cairo's current path
// until a call such as FillPath or SelectClipPath uses it. FillCurrent and StrokeCurrent paint
// with the selected brush and pen. Finish copies the raster out with straight alpha.
constexpr double kMmPerUnit[] = {0, 0, 0.1, 0.01, 0.254, 0.0254, 25.4 / 1440};

bool Finite(const cairo_matrix_t& m) {
  return std::isfinite(m.xx) && std::isfinite(m.yx) && std::isfinite(m.xy) &&
         std::isfinite(m.yy) && std::isfinite(m.x0) && std::isfinite(m.y0);
}

// The determinant is the area a unit square is mapped to. Zero cannot be inverted, and the limits
// also turn away scales so extreme that the inverse would be useless.
bool Invertible(const cairo_matrix_t& m) {
  if (!Finite(m)) return false;
  const double det = m.xx * m.yy - m.xy * m.yx;
  return std::isfinite(det) && std::abs(det) > 1e-12 && std::abs(det) < 1e24;
}

// Appends a code point of a metafile's text; control characters draw nothing.
void AppendUtf8(std::string& out, uint32_t c) {
  if (c < 0x20 || (c >= 0x7F && c < 0xA0)) return;
  utf8::Append(out, c);
}

// The upper half of Windows-1252 that differs from Latin-1 (0x80..0x9F); 0 where undefined.
constexpr uint16_t kCp1252High[32] = {
    0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0, 0x017D, 0, 0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013,
    0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178};

// Converts straight RGBA to cairo's premultiplied ARGB words. The pixel array must hold width
// times height times 4 bytes. On failure the surface comes back in its error state, and the caller
// destroys it either way.
cairo_surface_t* SurfaceFromImage(const DecodedImage& image) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, image.width, image.height);
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) return s;
  cairo_surface_flush(s);
  uint8_t* data = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  for (int y = 0; y < image.height; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * stride);
    const uint8_t* src = image.rgba.data() + static_cast<size_t>(y) * image.width * 4;
    for (int x = 0; x < image.width; ++x, src += 4) {
      const uint32_t a = src[3];
      // Adding 127 rounds to nearest: 200 at alpha 128 gives (25600 + 127) / 255 = 100.
      const auto pre = [a](uint32_t c) { return (c * a + 127) / 255; };
      row[x] = a << 24 | pre(src[0]) << 16 | pre(src[1]) << 8 | pre(src[2]);
    }
  }
  cairo_surface_mark_dirty(s);
  return s;
}

}  // namespace

// Red is in the lowest byte: 0x00336699 gives red 0x99, green 0x66 and blue 0x33.
Colour ColourFromRef(uint32_t colorref) {
  return Colour{static_cast<uint8_t>(colorref), static_cast<uint8_t>(colorref >> 8),
                static_cast<uint8_t>(colorref >> 16)};
}

// Reads little-endian pairs of bytes; an odd last byte is ignored. Zero units are dropped by
// AppendUtf8 as control characters and do not end the text.
std::string Utf16ToUtf8(std::span<const uint8_t> bytes) {
  std::string out;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    uint32_t c = bytes[i] | bytes[i + 1] << 8;
    if (c >= 0xD800 && c < 0xDC00 && i + 3 < bytes.size()) {
      const uint32_t low = bytes[i + 2] | bytes[i + 3] << 8;
      if (low >= 0xDC00 && low < 0xE000) {
        // The pair D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The extra step of two
        // skips the second half.
        c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
        i += 2;
      }
    }
    // A surrogate still here has no partner and becomes the replacement character, since UTF-8
    // cannot carry it.
    if (c >= 0xD800 && c < 0xE000) c = 0xFFFD;
    AppendUtf8(out, c);
  }
  return out;
}

// Unlike the UTF-16 reader, this stops at the first zero byte. Undefined bytes such as 0x81 map to
// 0 in the table, which AppendUtf8 drops.
std::string AnsiToUtf8(std::span<const uint8_t> bytes) {
  std::string out;
  for (uint8_t b : bytes) {
    if (b == 0) break;
    AppendUtf8(out, b >= 0x80 && b < 0xA0 ? kCp1252High[b - 0x80] : b);
  }
  return out;
}

Canvas::Canvas(int width, int height, const DeviceMapping& mapping, const char* format_name)
    : width_(width), height_(height), mapping_(mapping) {
  surface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  cr_ = cairo_create(surface_);
  // A context made on a failed surface is itself in error, so this one check covers both
  // allocations. Both are destroyed here because the destructor does not run after a throw.
  if (cairo_status(cr_) != CAIRO_STATUS_SUCCESS) {
    cairo_destroy(cr_);
    cairo_surface_destroy(surface_);
    throw ImageError(std::string(format_name) + ": the raster cannot be allocated");
  }
  state_.pen.colour = Colour{0, 0, 0};
}

Canvas::~Canvas() {
  cairo_destroy(cr_);
  cairo_surface_destroy(surface_);
}

// Undoes the premultiplication; the drawing state and the raster are left as they are.
DecodedImage Canvas::Finish() {
  cairo_surface_flush(surface_);
  DecodedImage image;
  image.width = width_;
  image.height = height_;
  image.rgba.resize(static_cast<size_t>(width_) * height_ * 4);
  const uint8_t* data = cairo_image_surface_get_data(surface_);
  const int stride = cairo_image_surface_get_stride(surface_);
  for (int y = 0; y < height_; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride);
    uint8_t* out = image.rgba.data() + static_cast<size_t>(y) * width_ * 4;
    for (int x = 0; x < width_; ++x, out += 4) {
      const uint32_t p = row[x], a = p >> 24;
      const auto straight = [a](uint32_t c) {
        // Rounds to nearest and avoids dividing by zero for clear pixels. A stored 100 at alpha
        // 128 gives (25500 + 64) / 128 = 199, so an original 200 can come back one lower.
        return static_cast<uint8_t>(a == 0 ? 0 : std::min<uint32_t>(255, (c * 255 + a / 2) / a));
      };
      out[0] = straight(p >> 16 & 0xFF);
      out[1] = straight(p >> 8 & 0xFF);
      out[2] = straight(p & 0xFF);
      out[3] = static_cast<uint8_t>(a);
    }
  }
  return image;
}

// The object's type decides which slot it replaces; the other two keep their selection.
void Canvas::SelectObject(const Object& object) {
  if (const auto* pen = std::get_if<Pen>(&object)) state_.pen = *pen;
  if (const auto* brush = std::get_if<Brush>(&object)) state_.brush = *brush;
  if (const auto* font = std::get_if<Font>(&object)) state_.font = *font;
}

// Numbers 0 to 4 are brushes from white to black, 5 is the null brush, 6 to 8 are the white, black
// and null pens, and the accepted numbers from 10 to 17 share one default font. Other numbers,
// such as the palette at 15, change nothing.
void Canvas::SelectStockObject(uint32_t number) {
  static constexpr uint8_t kGreys[] = {255, 192, 128, 64, 0};
  if (number <= 4) {
    Brush b;
    b.colour = Colour{kGreys[number], kGreys[number], kGreys[number]};
    state_.brush = b;
  } else if (number == 5) {
    state_.brush.style = Brush::kNull;
  } else if (number == 6 || number == 7 || number == 8) {
    Pen p;
    p.colour = number == 6 ? Colour{255, 255, 255} : Colour{0, 0, 0};
    if (number == 8) p.style = Pen::kNull;
    state_.pen = p;
  } else if (number >= 10 && number <= 17 && number != 15) {
    state_.font = Font{};
  }
}

void Canvas::SetMapMode(int mode) {
  // The mode later serves as an index into kMmPerUnit, so a number outside the range is ignored
  // and the old mode stays.
  if (mode >= 1 && mode <= 8) state_.map_mode = static_cast<MapMode>(mode);
}
void Canvas::SetWindowOrg(double x, double y) { state_.window_org = {x, y}; }
void Canvas::SetWindowExt(double x, double y) {
  // UseLogicalSpace divides by the window extent, so a zero in either direction leaves both
  // unchanged.
  if (x != 0 && y != 0) state_.window_ext = {x, y};
}
void Canvas::SetViewportOrg(double x, double y) { state_.viewport_org = {x, y}; }
void Canvas::SetViewportExt(double x, double y) {
  if (x != 0 && y != 0) state_.viewport_ext = {x, y};
}
void Canvas::OffsetWindowOrg(double dx, double dy) {
  state_.window_org.x += dx, state_.window_org.y += dy;
}
void Canvas::OffsetViewportOrg(double dx, double dy) {
  state_.viewport_org.x += dx, state_.viewport_org.y += dy;
}
void Canvas::ScaleWindowExt(double xn, double xd, double yn, double yd) {
  // An extent of 100 scaled by 3/2 becomes 150. Passing through SetWindowExt also rejects a zero
  // result, such as one from a zero numerator.
  if (xd != 0 && yd != 0) SetWindowExt(state_.window_ext.x * xn / xd, state_.window_ext.y * yn / yd);
}
void Canvas::ScaleViewportExt(double xn, double xd, double yn, double yd) {
  if (xd != 0 && yd != 0) {
    SetViewportExt(state_.viewport_ext.x * xn / xd, state_.viewport_ext.y * yn / yd);
  }
}

void Canvas::SetWorldTransform(const cairo_matrix_t& m) {
  if (Invertible(m)) state_.world = m;
}

// Mode 1 resets to the identity, 2 puts m before the current transform, 3 puts it after, and 4
// replaces it. A result that cannot be inverted leaves the old transform in force.
void Canvas::ModifyWorldTransform(const cairo_matrix_t& m, int mode) {
  cairo_matrix_t result;
  if (mode == 1) {
    cairo_matrix_init_identity(&result);
  } else if (mode == 2) {
    cairo_matrix_multiply(&result, &m, &state_.world);  // m first, then the old transform
  } else if (mode == 3) {
    cairo_matrix_multiply(&result, &state_.world, &m);
  } else if (mode == 4) {
    result = m;
  } else {
    return;
  }
  if (Invertible(result)) state_.world = result;
}

// The canvas state and cairo's are saved side by side and must stay equally deep. Cairo's half
// holds the clip, which state_ does not.
void Canvas::Save() {
  // Each saved state costs memory; real pictures nest a few levels, not thousands.
  constexpr size_t kMaxSaved = 256;
  if (saved_.size() >= kMaxSaved) return;
  saved_.push_back(state_);
  cairo_save(cr_);
}

void Canvas::Restore(int level) {
  const int64_t count = static_cast<int64_t>(saved_.size());
  // A negative level counts back from the newest save, a positive one is the number of a save from
  // the oldest. With three saved, -1 keeps two and undoes one; 1 keeps none and returns to the
  // first save.
  const int64_t target = level < 0 ? count + level : int64_t{level} - 1;  // states to keep
  // Level 0 or a level not yet saved is ignored as a whole, so cairo_restore cannot outrun
  // cairo_save.
  if (target < 0 || target >= count) return;
  while (static_cast<int64_t>(saved_.size()) > target) {
    state_ = saved_.back();
    saved_.pop_back();
    cairo_restore(cr_);
  }
}

// Builds the matrix from logical units to raster pixels: world transform, then window to viewport,
// then device to raster. It is rebuilt for each use because the state or a raster-space step may
// have changed it. On false, cairo's old matrix is still loaded and the caller must not draw in
// logical units.
bool Canvas::UseLogicalSpace() {
  const State& s = state_;
  double sx = 1, sy = 1;
  switch (s.map_mode) {
    case MapMode::kText: break;
    case MapMode::kIsotropic:
    case MapMode::kAnisotropic:
      sx = s.viewport_ext.x / s.window_ext.x;
      sy = s.viewport_ext.y / s.window_ext.y;
      if (s.map_mode == MapMode::kIsotropic) {
        const double m = std::min(std::abs(sx), std::abs(sy));
        // Both axes take the smaller scale but keep their own direction: 2 and -0.5 become 0.5 and
        // -0.5.
        sx = std::copysign(m, sx), sy = std::copysign(m, sy);
      }
      break;
    default: {
      // The other modes have a fixed physical unit. Mode 2 is 0.1 mm, so at 4 device pixels per mm
      // one unit is 0.4 pixels. The y scale is negative because these modes grow upwards.
      const double k = kMmPerUnit[static_cast<int>(s.map_mode)] * mapping_.device_pixels_per_mm;
      sx = k, sy = -k;
    }
  }
  // The offset sends the window origin to the viewport origin: with a scale of 2, origins 10 and
  // 50 give 50 - 20 = 30, and logical 10 lands on 50.
  const cairo_matrix_t page{sx, 0, 0, sy, s.viewport_org.x - s.window_org.x * sx,
                            s.viewport_org.y - s.window_org.y * sy};
  const cairo_matrix_t device{mapping_.scale_x, 0, 0, mapping_.scale_y,
                              -mapping_.origin_x * mapping_.scale_x,
                              -mapping_.origin_y * mapping_.scale_y};
  cairo_matrix_t world_page, m;
  // cairo_matrix_multiply applies its first matrix first, so this order must not be swapped.
  cairo_matrix_multiply(&world_page, &s.world, &page);
  cairo_matrix_multiply(&m, &world_page, &device);
  if (!Invertible(m)) return false;
  cairo_set_matrix(cr_, &m);
  return true;
}

void Canvas::UseRasterSpace() { cairo_identity_matrix(cr_); }

// Makes `tile` (taken over) the source, repeated; the tile is in raster pixels, whatever the
// logical mapping.
void Canvas::SetTileSource(cairo_surface_t* tile) {
  cairo_pattern_t* p = cairo_pattern_create_for_surface(tile);
  cairo_surface_destroy(tile);
  cairo_pattern_set_extend(p, CAIRO_EXTEND_REPEAT);
  cairo_matrix_t ctm;
  cairo_get_matrix(cr_, &ctm);
  // A pattern's matrix leads from user space to the tile. Using the current matrix makes that the
  // same as raster pixels, so tiles are not stretched or turned with the drawing.
  cairo_pattern_set_matrix(p, &ctm);
  cairo_set_source(cr_, p);
  cairo_pattern_destroy(p);
}

// A solid colour is the fallback, also for a pattern brush whose image is absent or empty. The
// matrix for the coming fill must already be loaded, since SetTileSource reads it.
void Canvas::SetBrushSource(const Brush& brush) {
  const Colour& c = brush.colour;
  if (brush.style == Brush::kHatched) {
    // An 8x8 raster tile of the hatch, on the background when it is opaque.
    cairo_surface_t* tile = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 8, 8);
    cairo_t* t = cairo_create(tile);
    if (state_.bk_opaque) {
      const Colour& bk = state_.bk_colour;
      cairo_set_source_rgb(t, bk.r / 255.0, bk.g / 255.0, bk.b / 255.0);
      cairo_paint(t);
    }
    cairo_set_source_rgb(t, c.r / 255.0, c.g / 255.0, c.b / 255.0);
    cairo_set_line_width(t, 1);
    const int h = brush.hatch;
    // The half-pixel position puts a line one pixel wide exactly on one row of the tile instead of
    // greying two. Styles 4 and 5 combine the two straight and the two diagonal lines.
    if (h == 0 || h == 4) cairo_move_to(t, 0, 3.5), cairo_line_to(t, 8, 3.5);
    if (h == 1 || h == 4) cairo_move_to(t, 3.5, 0), cairo_line_to(t, 3.5, 8);
    if (h == 2 || h == 5) cairo_move_to(t, 0, 0), cairo_line_to(t, 8, 8);
    if (h == 3 || h == 5) cairo_move_to(t, 0, 8), cairo_line_to(t, 8, 0);
    cairo_stroke(t);
    cairo_destroy(t);
    SetTileSource(tile);
    return;
  }
  if (brush.style == Brush::kPattern && brush.pattern != nullptr && !brush.pattern->empty()) {
    SetTileSource(SurfaceFromImage(*brush.pattern));
    return;
  }
  cairo_set_source_rgb(cr_, c.r / 255.0, c.g / 255.0, c.b / 255.0);
}

// With preserve the path survives for a following stroke; otherwise it is cleared, even when a
// null brush paints nothing.
void Canvas::FillCurrent(const Brush& brush, bool preserve) {
  if (brush.style == Brush::kNull) {
    if (!preserve) cairo_new_path(cr_);
    return;
  }
  SetBrushSource(brush);
  cairo_set_fill_rule(cr_, state_.winding ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
  preserve ? cairo_fill_preserve(cr_) : cairo_fill(cr_);
}

void Canvas::StrokeCurrent(bool preserve) {
  const Pen& pen = state_.pen;
  if (pen.style == Pen::kNull) {
    if (!preserve) cairo_new_path(cr_);
    return;
  }
  const Colour& c = pen.colour;
  cairo_set_source_rgb(cr_, c.r / 255.0, c.g / 255.0, c.b / 255.0);
  cairo_matrix_t m;
  cairo_get_matrix(cr_, &m);
  // The square root of the area scale stands for the average scale of a matrix that may stretch
  // unevenly: 4 across and 1 down gives 2.
  const double scale = std::sqrt(std::abs(m.xx * m.yy - m.xy * m.yx));
  const double device_pixel = std::max(1.0, mapping_.hairline);
  double width;  // in the units of the matrix used for stroking
  // A pen of width 0, or one thinner than a device pixel, is drawn one device pixel wide so that
  // it cannot fade out. At a scale of 0.1, a width of 5 would be half a pixel.
  const bool hairline = pen.width <= 0 || pen.width * scale < device_pixel;
  if (hairline) {
    // The path was converted to raster coordinates when its points were added, so changing the
    // matrix now affects the pen alone.
    cairo_identity_matrix(cr_);
    width = device_pixel;
  } else {
    width = pen.width;
  }
  cairo_set_line_width(cr_, width);
  static constexpr cairo_line_cap_t kCaps[] = {CAIRO_LINE_CAP_ROUND, CAIRO_LINE_CAP_SQUARE,
                                               CAIRO_LINE_CAP_BUTT};
  static constexpr cairo_line_join_t kJoins[] = {CAIRO_LINE_JOIN_ROUND, CAIRO_LINE_JOIN_BEVEL,
                                                 CAIRO_LINE_JOIN_MITER};
  cairo_set_line_cap(cr_, hairline ? CAIRO_LINE_CAP_BUTT : kCaps[std::clamp(pen.end_cap, 0, 2)]);
  cairo_set_line_join(cr_, kJoins[std::clamp(pen.join, 0, 2)]);
  const double u = std::max(width, hairline ? 1.0 : width);
  // Dash lengths follow the pen: a width of 2 gives dashes of 6 with gaps of 2.
  const double dash[] = {3 * u, u}, dot[] = {u, u}, dash_dot[] = {3 * u, u, u, u},
               dash_dot_dot[] = {3 * u, u, u, u, u, u};
  switch (pen.style) {
    case Pen::kDash: cairo_set_dash(cr_, dash, 2, 0); break;
    case Pen::kDot: cairo_set_dash(cr_, dot, 2, 0); break;
    case Pen::kDashDot: cairo_set_dash(cr_, dash_dot, 4, 0); break;
    case Pen::kDashDotDot: cairo_set_dash(cr_, dash_dot_dot, 6, 0); break;
    // The dash pattern persists in the context, so a solid pen has to clear the previous one.
    default: cairo_set_dash(cr_, nullptr, 0, 0);
  }
  preserve ? cairo_stroke_preserve(cr_) : cairo_stroke(cr_);
  // Gives back the matrix that a hairline replaced, so later points are still taken in the
  // caller's units.
  cairo_set_matrix(cr_, &m);
}

// Outside a path bracket, leftovers must not join the new shape; inside one, the earlier figures
// have to stay.
void Canvas::BeginShape() {
  if (!in_path_) cairo_new_path(cr_);
}

void Canvas::FinishShape(bool fill, bool stroke) {
  if (in_path_) return;
  // The fill comes first and keeps the path if an outline follows, so the pen is drawn over the
  // edge of the fill.
  if (fill) FillCurrent(state_.brush, stroke);
  if (stroke) StrokeCurrent(false);
  cairo_new_path(cr_);
}

void Canvas::IntersectClipRect(const Rect& r) {
  if (!UseLogicalSpace()) return;
  cairo_new_path(cr_);
  cairo_rectangle(cr_, r.left, r.top, r.right - r.left, r.bottom - r.top);
  cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
  cairo_clip(cr_);
}

void Canvas::ExcludeClipRect(const Rect& r) {
  if (!UseLogicalSpace()) return;
  cairo_new_path(cr_);
  cairo_rectangle(cr_, r.left, r.top, r.right - r.left, r.bottom - r.top);
  UseRasterSpace();
  // Under the even-odd rule the rectangle is a hole in a frame slightly larger than the raster, so
  // clipping to both keeps everything outside the rectangle. The frame is added in raster space to
  // cover the picture under any mapping.
  cairo_rectangle(cr_, -1, -1, width_ + 2.0, height_ + 2.0);
  cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_EVEN_ODD);
  cairo_clip(cr_);
}

void Canvas::ResetClip() { cairo_reset_clip(cr_); }

// The rectangles are in device units, so the world transform and the window mapping are left out.
// The winding rule makes overlapping rectangles a union, where even-odd would cut holes. An empty
// list clips everything away.
void Canvas::ClipToDeviceRects(std::span<const Rect> rects) {
  const cairo_matrix_t device{mapping_.scale_x, 0, 0, mapping_.scale_y,
                              -mapping_.origin_x * mapping_.scale_x,
                              -mapping_.origin_y * mapping_.scale_y};
  if (!Invertible(device)) return;
  cairo_set_matrix(cr_, &device);
  cairo_new_path(cr_);
  for (const Rect& r : rects) cairo_rectangle(cr_, r.left, r.top, r.right - r.left, r.bottom - r.top);
  cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
  cairo_clip(cr_);
}

void Canvas::BeginPath() {
  in_path_ = true;
  cairo_new_path(cr_);
}
void Canvas::AbortPath() {
  in_path_ = false;
  cairo_new_path(cr_);
}
void Canvas::CloseFigure() {
  if (cairo_has_current_point(cr_)) cairo_close_path(cr_);
}
// The points are already in raster coordinates; the logical matrix is loaded for the brush and, in
// the stroking variants, for the pen's width. The path is discarded even if nothing could be
// drawn.
void Canvas::FillPath() {
  in_path_ = false;
  if (UseLogicalSpace()) FillCurrent(state_.brush, false);
  cairo_new_path(cr_);
}
void Canvas::StrokePath() {
  in_path_ = false;
  if (UseLogicalSpace()) StrokeCurrent(false);
  cairo_new_path(cr_);
}
void Canvas::StrokeAndFillPath() {
  in_path_ = false;
  if (UseLogicalSpace()) {
    FillCurrent(state_.brush, true);
    StrokeCurrent(false);
  }
  cairo_new_path(cr_);
}
// No matrix is needed: the stored path is already in raster coordinates. The result intersects the
// clip in force, and cairo_clip also clears the path.
void Canvas::SelectClipPath() {
  in_path_ = false;
  cairo_set_fill_rule(cr_, state_.winding ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
  cairo_clip(cr_);
}

// The position is kept in logical units and updated even when the mapping is unusable, so later
// relative drawing starts from the right place.
void Canvas::MoveTo(Point p) {
  state_.position = p;
  if (in_path_ && UseLogicalSpace()) cairo_move_to(cr_, p.x, p.y);
}

void Canvas::LineTo(Point p) {
  if (UseLogicalSpace()) {
    if (in_path_) {
      // BeginPath leaves cairo without a current point, so the first line starts from the position
      // remembered before the bracket.
      if (!cairo_has_current_point(cr_)) cairo_move_to(cr_, state_.position.x, state_.position.y);
      cairo_line_to(cr_, p.x, p.y);
    } else {
      cairo_new_path(cr_);
      cairo_move_to(cr_, state_.position.x, state_.position.y);
      cairo_line_to(cr_, p.x, p.y);
      FinishShape(false, true);
    }
  }
  state_.position = p;
}

void Canvas::AddPolyline(std::span<const Point> points, bool close) {
  if (points.empty()) return;
  cairo_move_to(cr_, points[0].x, points[0].y);
  for (size_t i = 1; i < points.size(); ++i) cairo_line_to(cr_, points[i].x, points[i].y);
  if (close) cairo_close_path(cr_);
}

void Canvas::Polyline(std::span<const Point> points) {
  if (points.size() < 2 || !UseLogicalSpace()) return;
  BeginShape();
  AddPolyline(points, false);
  FinishShape(false, true);
}

void Canvas::PolylineTo(std::span<const Point> points) {
  if (points.empty()) return;
  if (UseLogicalSpace()) {
    BeginShape();
    // Inside a bracket the line continues from cairo's point, which joins it to the figure;
    // elsewhere it begins at the remembered position.
    if (!in_path_ || !cairo_has_current_point(cr_)) {
      cairo_move_to(cr_, state_.position.x, state_.position.y);
    }
    for (const Point& p : points) cairo_line_to(cr_, p.x, p.y);
    FinishShape(false, true);
  }
  state_.position = points.back();
}

void Canvas::PolyBezier(std::span<const Point> points) {
  if (points.size() < 4 || !UseLogicalSpace()) return;
  BeginShape();
  cairo_move_to(cr_, points[0].x, points[0].y);
  // One start point is followed by groups of three, two controls and an end. Of 8 points, 1 to 3
  // and 4 to 6 make curves and point 7 is ignored.
  for (size_t i = 1; i + 2 < points.size(); i += 3) {
    cairo_curve_to(cr_, points[i].x, points[i].y, points[i + 1].x, points[i + 1].y,
                   points[i + 2].x, points[i + 2].y);
  }
  FinishShape(false, true);
}

void Canvas::PolyBezierTo(std::span<const Point> points) {
  if (points.size() < 3) return;
  if (UseLogicalSpace()) {
    BeginShape();
    if (!in_path_ || !cairo_has_current_point(cr_)) {
      cairo_move_to(cr_, state_.position.x, state_.position.y);
    }
    for (size_t i = 0; i + 2 < points.size(); i += 3) {
      cairo_curve_to(cr_, points[i].x, points[i].y, points[i + 1].x, points[i + 1].y,
                     points[i + 2].x, points[i + 2].y);
    }
    FinishShape(false, true);
  }
  // The position moves to the end of the last complete curve: for 8 points that is index 8 - 2 - 1
  // = 5.
  state_.position = points[points.size() - points.size() % 3 - 1];
}

void Canvas::Polygon(std::span<const Point> points) {
  if (points.size() < 2 || !UseLogicalSpace()) return;
  BeginShape();
  AddPolyline(points, true);
  FinishShape(true, true);
}

void Canvas::PolyPolygon(std::span<const Point> points, std::span<const uint32_t> counts) {
  PolyShapes(points, counts, true);
}

void Canvas::PolyPolyline(std::span<const Point> points, std::span<const uint32_t> counts) {
  PolyShapes(points, counts, false);
}

// Polygons (closed and filled) or polylines (open, stroked only) of `counts` points each, one
// shape; a count running past the points ends the list.
void Canvas::PolyShapes(std::span<const Point> points, std::span<const uint32_t> counts, bool closed) {
  if (!UseLogicalSpace()) return;
  BeginShape();
  size_t at = 0;
  for (uint32_t n : counts) {
    // The running index never passes the number of points, so the subtraction cannot wrap. Figures
    // accepted before the break are still drawn.
    if (n > points.size() - at) break;
    AddPolyline(points.subspan(at, n), closed);
    at += n;
  }
  // The figures are painted together, so under the even-odd rule a polygon inside another becomes
  // a hole.
  FinishShape(closed, true);
}

void Canvas::Rectangle(const Rect& r) {
  if (!UseLogicalSpace()) return;
  BeginShape();
  cairo_rectangle(cr_, r.left, r.top, r.right - r.left, r.bottom - r.top);
  FinishShape(true, true);
}

void Canvas::RoundRect(const Rect& r, double cw, double ch) {
  if (!UseLogicalSpace()) return;
  const double left = std::min(r.left, r.right), right = std::max(r.left, r.right);
  const double top = std::min(r.top, r.bottom), bottom = std::max(r.top, r.bottom);
  // The arguments are full corner diameters. Half is used, but at most half the side: a diameter
  // of 20 on a side of 12 gives a radius of 6, so opposite corners just meet.
  const double rx = std::min(std::abs(cw) / 2, (right - left) / 2);
  const double ry = std::min(std::abs(ch) / 2, (bottom - top) / 2);
  BeginShape();
  // Scaling by a zero radius would make a matrix that cairo cannot invert, so square corners take
  // the plain rectangle.
  if (rx <= 0 || ry <= 0) {
    cairo_rectangle(cr_, left, top, right - left, bottom - top);
  } else {
    cairo_matrix_t saved;
    cairo_get_matrix(cr_, &saved);
    const double corners[4][3] = {{right - rx, top + ry, -std::numbers::pi / 2},
                                  {right - rx, bottom - ry, 0},
                                  {left + rx, bottom - ry, std::numbers::pi / 2},
                                  {left + rx, top + ry, std::numbers::pi}};
    cairo_new_sub_path(cr_);
    for (const auto& c : corners) {
      cairo_translate(cr_, c[0], c[1]);
      cairo_scale(cr_, rx, ry);
      // Each corner is a quarter of a unit circle under a scaled matrix. cairo_arc first draws a
      // line from the previous corner's end, which supplies the straight sides.
      cairo_arc(cr_, 0, 0, 1, c[2], c[2] + std::numbers::pi / 2);
      // Besides preparing the next corner, this keeps the radii from distorting the pen when the
      // outline is stroked.
      cairo_set_matrix(cr_, &saved);
    }
    cairo_close_path(cr_);
  }
  FinishShape(true, true);
}

void Canvas::Ellipse(const Rect& r) {
  if (!UseLogicalSpace()) return;
  const double rx = std::abs(r.right - r.left) / 2, ry = std::abs(r.bottom - r.top) / 2;
  // A box with no width or height draws nothing; its zero scale would put the context into error.
  if (rx <= 0 || ry <= 0) return;
  BeginShape();
  cairo_matrix_t saved;
  cairo_get_matrix(cr_, &saved);
  cairo_translate(cr_, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
  cairo_scale(cr_, rx, ry);
  cairo_new_sub_path(cr_);
  cairo_arc(cr_, 0, 0, 1, 0, 2 * std::numbers::pi);
  cairo_close_path(cr_);
  cairo_set_matrix(cr_, &saved);
  FinishShape(true, true);
}

void Canvas::Arc(const Rect& box, Point start, Point end, ArcKind kind) {
  if (!UseLogicalSpace()) return;
  const double cx = (box.left + box.right) / 2, cy = (box.top + box.bottom) / 2;
  const double rx = std::abs(box.right - box.left) / 2, ry = std::abs(box.bottom - box.top) / 2;
  if (rx <= 0 || ry <= 0) return;
  // The start and end points give directions, not places on the curve. Dividing by the radii turns
  // the ellipse into a unit circle, where the angles match those given to cairo below.
  const double a0 = std::atan2((start.y - cy) / ry, (start.x - cx) / rx);
  const double a1 = std::atan2((end.y - cy) / ry, (end.x - cx) / rx);
  BeginShape();
  cairo_matrix_t saved;
  cairo_get_matrix(cr_, &saved);
  if (kind == ArcKind::kPie) {
    cairo_move_to(cr_, cx, cy);
  } else if (kind == ArcKind::kArcTo) {
    if (!in_path_ || !cairo_has_current_point(cr_)) {
      // An arc of this kind is joined to the drawing by a line, from cairo's point inside a
      // bracket or else from the remembered position.
      cairo_move_to(cr_, state_.position.x, state_.position.y);
    }
  } else {
    cairo_new_sub_path(cr_);
  }
  cairo_translate(cr_, cx, cy);
  cairo_scale(cr_, rx, ry);
  // GDI draws arcs counterclockwise as seen with y growing downwards: decreasing angles.
  if (state_.arc_clockwise) {
    cairo_arc(cr_, 0, 0, 1, a0, a1 <= a0 ? a1 + 2 * std::numbers::pi : a1);
  } else {
    // Start right of the centre and end above it gives angles 0 and -90 degrees, a quarter turn
    // through the upper right. Equal angles lose a full turn here and so draw the whole ellipse
    // instead of nothing.
    cairo_arc_negative(cr_, 0, 0, 1, a0, a1 >= a0 ? a1 - 2 * std::numbers::pi : a1);
  }
  cairo_set_matrix(cr_, &saved);
  if (kind == ArcKind::kArcTo) {
    // The new position is the true end on the ellipse, not the end point passed in, which may lie
    // elsewhere on the same ray.
    state_.position = Point{cx + rx * std::cos(a1), cy + ry * std::sin(a1)};
  }
  if (kind == ArcKind::kChord || kind == ArcKind::kPie) cairo_close_path(cr_);
  const bool closed = kind == ArcKind::kChord || kind == ArcKind::kPie;
  FinishShape(closed, true);
}

void Canvas::SetPixel(Point p, Colour c) {
  if (!UseLogicalSpace()) return;
  double x = p.x, y = p.y;
  cairo_user_to_device(cr_, &x, &y);
  // Only the position goes through the logical mapping. The square is drawn in raster space on
  // whole coordinates, so it covers exactly one raster pixel at any scale.
  UseRasterSpace();
  cairo_new_path(cr_);
  cairo_rectangle(cr_, std::floor(x), std::floor(y), 1, 1);
  cairo_set_source_rgb(cr_, c.r / 255.0, c.g / 255.0, c.b / 255.0);
  cairo_fill(cr_);
}

void Canvas::FillDeviceRects(std::span<const Rect> rects, const Brush& brush) {
  const cairo_matrix_t device{mapping_.scale_x, 0, 0, mapping_.scale_y,
                              -mapping_.origin_x * mapping_.scale_x,
                              -mapping_.origin_y * mapping_.scale_y};
  if (!Invertible(device) || brush.style == Brush::kNull) return;
  cairo_set_matrix(cr_, &device);
  cairo_new_path(cr_);
  for (const Rect& r : rects) cairo_rectangle(cr_, r.left, r.top, r.right - r.left, r.bottom - r.top);
  const bool winding = state_.winding;
  // FillCurrent takes the rule from the state, so it is set for this call and put back after:
  // overlapping rectangles must not cancel out.
  state_.winding = true;
  FillCurrent(brush, false);
  state_.winding = winding;
}

// A given colour replaces the selected brush for this one fill; without one, the selected brush is
// used. No outline is drawn.
void Canvas::FillRect(const Rect& r, const std::optional<Colour>& colour) {
  if (!UseLogicalSpace()) return;
  cairo_new_path(cr_);
  cairo_rectangle(cr_, r.left, r.top, r.right - r.left, r.bottom - r.top);
  if (colour) {
    Brush b;
    b.colour = *colour;
    FillCurrent(b, false);
  } else {
    FillCurrent(state_.brush, false);
  }
}

void Canvas::GradientRect(const Rect& r, const GradientColour& from, const GradientColour& to,
                          bool vertical) {
  if (!UseLogicalSpace()) return;
  // The axis runs along one side in logical units, so reversed edges also reverse the direction of
  // the gradient.
  cairo_pattern_t* p = vertical ? cairo_pattern_create_linear(0, r.top, 0, r.bottom)
                                : cairo_pattern_create_linear(r.left, 0, r.right, 0);
  for (const auto& [offset, c] : {std::pair{0.0, from}, std::pair{1.0, to}}) {
    cairo_pattern_add_color_stop_rgba(p, offset, c.colour.r / 255.0, c.colour.g / 255.0,
                                      c.colour.b / 255.0, c.alpha / 255.0);
  }
  cairo_new_path(cr_);
  cairo_rectangle(cr_, r.left, r.top, r.right - r.left, r.bottom - r.top);
  cairo_set_source(cr_, p);
  cairo_fill(cr_);
  // The context holds its own reference to the source, so this drops just the local one.
  cairo_pattern_destroy(p);
}

void Canvas::GradientTriangle(const Point (&corners)[3], const GradientColour (&colours)[3]) {
  if (!UseLogicalSpace()) return;
  cairo_pattern_t* p = cairo_pattern_create_mesh();
  cairo_mesh_pattern_begin_patch(p);
  cairo_mesh_pattern_move_to(p, corners[0].x, corners[0].y);
  cairo_mesh_pattern_line_to(p, corners[1].x, corners[1].y);
  cairo_mesh_pattern_line_to(p, corners[2].x, corners[2].y);
  for (unsigned i = 0; i < 3; ++i) {
    const GradientColour& c = colours[i];
    cairo_mesh_pattern_set_corner_color_rgba(p, i, c.colour.r / 255.0, c.colour.g / 255.0,
                                             c.colour.b / 255.0, c.alpha / 255.0);
  }
  // Two lines leave the patch open, and ending it closes it back to the first corner. The colours
  // then blend across the triangle between its three corners.
  cairo_mesh_pattern_end_patch(p);
  cairo_new_path(cr_);
  cairo_move_to(cr_, corners[0].x, corners[0].y);
  cairo_line_to(cr_, corners[1].x, corners[1].y);
  cairo_line_to(cr_, corners[2].x, corners[2].y);
  cairo_close_path(cr_);
  cairo_set_source(cr_, p);
  cairo_fill(cr_);
  cairo_pattern_destroy(p);
}

void Canvas::Text(Point p, const std::string& whole, const std::optional<Rect>& opaque,
                  const std::optional<Rect>& clip) {
  // The centre value contains the right bit and the baseline value the bottom bit, so those two
  // are tested below as full masks and before their parts.
  constexpr unsigned kUpdateCp = 1, kRight = 2, kCenter = 6, kBottom = 8, kBaseline = 24;
  if (!UseLogicalSpace()) return;
  // One record's text fits on a picture in far fewer characters; the rest is not laid out.
  constexpr size_t kMaxTextBytes = 4096;
  std::string utf8 = whole.substr(0, kMaxTextBytes);
  // Steps back while the first byte left out continues a character. A three-byte character
  // starting at 4095 is cut after one byte; removing that byte ends the text cleanly, as broken
  // UTF-8 would put the context into error.
  while (utf8.size() < whole.size() && !utf8.empty() && (whole[utf8.size()] & 0xC0) == 0x80) {
    utf8.pop_back();
  }
  // The clip, font, rotation and raster matrix set below apply to this text only.
  cairo_save(cr_);
  if (opaque) {
    cairo_new_path(cr_);
    cairo_rectangle(cr_, opaque->left, opaque->top, opaque->right - opaque->left,
                    opaque->bottom - opaque->top);
    const Colour& bk = state_.bk_colour;
    cairo_set_source_rgb(cr_, bk.r / 255.0, bk.g / 255.0, bk.b / 255.0);
    cairo_fill(cr_);
  }
  if (clip) {
    cairo_new_path(cr_);
    cairo_rectangle(cr_, clip->left, clip->top, clip->right - clip->left,
                    clip->bottom - clip->top);
    cairo_clip(cr_);
  }
  const unsigned align = state_.text_align;
  const Point at = (align & kUpdateCp) ? state_.position : p;
  double x = at.x, y = at.y;
  cairo_user_to_device(cr_, &x, &y);
  cairo_matrix_t m;
  cairo_get_matrix(cr_, &m);
  // The length in raster pixels of one logical unit along y, which holds even when the mapping is
  // rotated or flipped.
  const double vertical_scale = std::hypot(m.xy, m.yy);
  const Font& font = state_.font;
  double size = font.height == 0 ? 16 * mapping_.hairline
                                 : std::abs(font.height) * vertical_scale;
  // A negative height is the character size itself. At a scale of 2, -20 gives 40 pixels and 20
  // gives 34.
  if (font.height > 0) size *= 0.85;  // a cell height includes the internal leading
  // FreeType renders each glyph as a bitmap of the font's size: a glyph larger than half
  // the largest raster is drawn at that size.
  size = std::clamp(size, 0.5, kMetafileMaxSide / 2.0);

  // Drawing in raster space keeps glyphs upright when the logical y axis points upwards; the
  // anchor was converted above.
  UseRasterSpace();
  cairo_select_font_face(cr_, font.face.c_str(),
                         font.italic ? CAIRO_FONT_SLANT_ITALIC : CAIRO_FONT_SLANT_NORMAL,
                         font.weight >= 600 ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr_, size);
  cairo_translate(cr_, x, y);
  // The angle counts counterclockwise, while cairo turns clockwise with y downwards, hence the
  // minus.
  if (font.escapement != 0) cairo_rotate(cr_, -font.escapement / 10 * std::numbers::pi / 180);
  cairo_text_extents_t text;
  cairo_font_extents_t metrics;
  cairo_text_extents(cr_, utf8.c_str(), &text);
  cairo_font_extents(cr_, &metrics);
  double dx = 0, dy = 0;
  if ((align & kCenter) == kCenter) {
    dx = -text.x_advance / 2;
  } else if (align & kRight) {
    dx = -text.x_advance;
  }
  if ((align & kBaseline) == kBaseline) {
    dy = 0;
  } else if (align & kBottom) {
    dy = -metrics.descent;
  } else {
    // By default the anchor is the top of the cell, so the baseline lies one ascent below it;
    // bottom alignment lifts it by the descent instead.
    dy = metrics.ascent;
  }
  // A given rectangle has already painted the background, so the text's own cell is filled only
  // without one.
  if (state_.bk_opaque && !opaque) {
    const Colour& bk = state_.bk_colour;
    cairo_new_path(cr_);
    cairo_rectangle(cr_, dx, dy - metrics.ascent, text.x_advance, metrics.ascent + metrics.descent);
    cairo_set_source_rgb(cr_, bk.r / 255.0, bk.g / 255.0, bk.b / 255.0);
    cairo_fill(cr_);
  }
  const Colour& c = state_.text_colour;
  cairo_set_source_rgb(cr_, c.r / 255.0, c.g / 255.0, c.b / 255.0);
  cairo_move_to(cr_, dx, dy);
  cairo_show_text(cr_, utf8.c_str());
  cairo_new_path(cr_);
  cairo_restore(cr_);
  if (align & kUpdateCp) {
    // Advance the current position by the text's width, back in logical units.
    double ax = text.x_advance * std::cos(font.escapement / 10 * std::numbers::pi / 180);
    double ay = -text.x_advance * std::sin(font.escapement / 10 * std::numbers::pi / 180);
    // This is the logical matrix captured before the switch to raster space. Only its scale and
    // rotation apply to a distance, not its offset.
    cairo_matrix_t inverse = m;
    if (cairo_matrix_invert(&inverse) == CAIRO_STATUS_SUCCESS) {
      cairo_matrix_transform_distance(&inverse, &ax, &ay);
      state_.position.x += ax, state_.position.y += ay;
    }
  }
}

void Canvas::DrawImage(const DecodedImage& source, double sx, double sy, double sw, double sh,
                       double dx, double dy, double dw, double dh, double alpha) {
  // Zero sizes would divide by zero or collapse the matrix. Negative ones are allowed and mirror
  // the picture.
  if (source.empty() || sw == 0 || sh == 0 || dw == 0 || dh == 0) return;
  if (!UseLogicalSpace()) return;
  cairo_surface_t* surface = SurfaceFromImage(source);
  if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) {
    cairo_save(cr_);
    cairo_translate(cr_, dx, dy);
    // After this one unit is one source pixel: a source width of 50 drawn 100 wide gives a scale
    // of 2.
    cairo_scale(cr_, dw / sw, dh / sh);
    cairo_matrix_t m;
    cairo_get_matrix(cr_, &m);
    if (Invertible(m)) {
      cairo_new_path(cr_);
      cairo_rectangle(cr_, 0, 0, sw, sh);
      cairo_clip(cr_);
      // Shifting the image by the source offset brings the wanted part to the origin, where the
      // clip cuts it to sw by sh.
      cairo_set_source_surface(cr_, surface, -sx, -sy);
      // Repeats the border pixels outwards, so a scaled picture does not blend with transparency
      // at its edges. It has to follow the call that makes the pattern.
      cairo_pattern_set_extend(cairo_get_source(cr_), CAIRO_EXTEND_PAD);
      cairo_paint_with_alpha(cr_, std::clamp(alpha, 0.0, 1.0));
    }
    cairo_restore(cr_);
  }
  cairo_surface_destroy(surface);
}

}  // namespace tolmreports::platform::gdi
