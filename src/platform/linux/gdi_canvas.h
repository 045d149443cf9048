// A drawing surface with the state of a Windows device context (pens, brushes, fonts, the
// mapping of logical to device units, the current position, paths, clipping), drawn with
// cairo onto a raster. The enhanced and the Windows metafile players both play their
// records onto it; it is their common half, so its operations follow GDI's, not cairo's.
#ifndef TOLMREPORTS_PLATFORM_LINUX_GDI_CANVAS_H_
#define TOLMREPORTS_PLATFORM_LINUX_GDI_CANVAS_H_

#include <cairo.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "platform/image_decoder.h"

namespace tolmreports::platform::gdi {

struct Colour {
  uint8_t r = 0, g = 0, b = 0;
};

// A COLORREF as stored: red, green, blue, flags.
Colour ColourFromRef(uint32_t colorref);

struct Point {
  double x = 0, y = 0;
};

struct Rect {
  double left = 0, top = 0, right = 0, bottom = 0;
};

struct Pen {
  enum Style { kSolid = 0, kDash = 1, kDot = 2, kDashDot = 3, kDashDotDot = 4, kNull = 5 };
  int style = kSolid;
  double width = 0;  // logical units; 0 draws one device pixel wide
  bool cosmetic = true;
  int end_cap = 0;   // PS_ENDCAP_* >> 8: 0 round, 1 square, 2 flat
  int join = 0;      // PS_JOIN_* >> 12: 0 round, 1 bevel, 2 miter
  Colour colour;
};

struct Brush {
  enum Style { kSolid = 0, kNull = 1, kHatched = 2, kPattern = 3 };
  int style = kSolid;
  int hatch = 0;
  Colour colour{255, 255, 255};
  std::shared_ptr<DecodedImage> pattern;  // kPattern: the tile
};

struct Font {
  double height = 0;  // logical units; < 0 the em size, > 0 the cell height, 0 the default
  double escapement = 0;  // tenths of a degree, counterclockwise
  int weight = 400;
  bool italic = false;
  std::string face = "Arial";
};

using Object = std::variant<Pen, Brush, Font>;

enum class MapMode { kText = 1, kLoMetric, kHiMetric, kLoEnglish, kHiEnglish, kTwips,
                     kIsotropic, kAnisotropic };

// Where the picture lands: the device (for an enhanced metafile its reference device, for
// a Windows metafile the raster itself) is mapped to the raster by an offset and a scale.
struct DeviceMapping {
  double origin_x = 0, origin_y = 0;  // the device point drawn at the raster's corner
  double scale_x = 1, scale_y = 1;    // raster pixels per device unit
  double device_pixels_per_mm = 96 / 25.4;  // for the fixed mapping modes
  double hairline = 1;  // raster pixels of a cosmetic pen: one pixel at 96 per inch
};

class Canvas {
 public:
  // Allocates a transparent raster of width x height pixels. Throws ImageError prefixed
  // by `format_name` when cairo cannot.
  // REQUIRES: 0 < width, height <= kMetafileMaxSide.
  Canvas(int width, int height, const DeviceMapping& mapping, const char* format_name);
  ~Canvas();
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  // The raster drawn so far, as straight (not premultiplied) RGBA.
  DecodedImage Finish();

  // Object table. Selecting copies the object into the state, as a device context would.
  void SelectObject(const Object& object);
  // Stock objects by number (WHITE_BRUSH 0 ... DC_PEN 19); unknown numbers are ignored.
  void SelectStockObject(uint32_t number);

  // Device context state.
  void SetMapMode(int mode);
  void SetWindowOrg(double x, double y);
  void SetWindowExt(double x, double y);
  void SetViewportOrg(double x, double y);
  void SetViewportExt(double x, double y);
  void OffsetWindowOrg(double dx, double dy);
  void OffsetViewportOrg(double dx, double dy);
  void ScaleWindowExt(double x_num, double x_den, double y_num, double y_den);
  void ScaleViewportExt(double x_num, double x_den, double y_num, double y_den);
  Point WindowOrg() const { return state_.window_org; }
  Point WindowExt() const { return state_.window_ext; }
  // The world transform: x' = m11 x + m21 y + dx, y' = m12 x + m22 y + dy.
  void SetWorldTransform(const cairo_matrix_t& m);
  // GDI's MWT_IDENTITY (1), MWT_LEFTMULTIPLY (2), MWT_RIGHTMULTIPLY (3).
  void ModifyWorldTransform(const cairo_matrix_t& m, int mode);
  void SetBkMode(int mode) { state_.bk_opaque = mode == 2; }
  void SetBkColour(Colour c) { state_.bk_colour = c; }
  void SetTextColour(Colour c) { state_.text_colour = c; }
  void SetTextAlign(unsigned align) { state_.text_align = align; }
  void SetPolyFillMode(int mode) { state_.winding = mode == 2; }
  void SetArcDirection(int direction) { state_.arc_clockwise = direction == 2; }
  void Save();
  // A negative level counts back from the newest saved state; a positive one names it.
  void Restore(int level);

  // Clipping, in logical units, or (device rectangles) in device units.
  void IntersectClipRect(const Rect& r);
  void ExcludeClipRect(const Rect& r);
  void ResetClip();
  void ClipToDeviceRects(std::span<const Rect> rects);

  // Paths: between BeginPath and EndPath the drawing operations only add to the path.
  void BeginPath();
  void EndPath() { in_path_ = false; }
  void AbortPath();
  void CloseFigure();
  void FillPath();
  void StrokePath();
  void StrokeAndFillPath();
  void SelectClipPath();

  // Drawing, in logical units.
  void MoveTo(Point p);
  void LineTo(Point p);
  void Polyline(std::span<const Point> points);
  void PolylineTo(std::span<const Point> points);
  void PolyBezier(std::span<const Point> points);    // start point, then triples
  void PolyBezierTo(std::span<const Point> points);  // triples from the current position
  void Polygon(std::span<const Point> points);
  // The polygons follow each other in `points`; `counts` says how many points each has.
  void PolyPolygon(std::span<const Point> points, std::span<const uint32_t> counts);
  void PolyPolyline(std::span<const Point> points, std::span<const uint32_t> counts);
  void Rectangle(const Rect& r);
  void RoundRect(const Rect& r, double corner_width, double corner_height);
  void Ellipse(const Rect& r);
  enum class ArcKind { kArc, kChord, kPie, kArcTo };
  void Arc(const Rect& box, Point start, Point end, ArcKind kind);
  void SetPixel(Point p, Colour c);
  // Fills rectangles given in device units with the brush, as a region is filled.
  void FillDeviceRects(std::span<const Rect> rects, const Brush& brush);
  // Fills a logical rectangle with the current brush, or with black or white: PatBlt.
  void FillRect(const Rect& r, const std::optional<Colour>& colour);

  // GradientFill: a rectangle shaded from `from` (left or top) to `to`, or a triangle
  // shaded between its corners' colours. Colours carry 8-bit alpha.
  struct GradientColour {
    Colour colour;
    uint8_t alpha = 255;
  };
  void GradientRect(const Rect& r, const GradientColour& from, const GradientColour& to,
                    bool vertical);
  void GradientTriangle(const Point (&corners)[3], const GradientColour (&colours)[3]);

  // Text at a logical point, UTF-8, per the current font, colour, alignment and background.
  // `opaque` is filled with the background colour first; `clip` bounds the text.
  void Text(Point p, const std::string& utf8, const std::optional<Rect>& opaque,
            const std::optional<Rect>& clip);

  // Draws `source` (its pixels from (sx, sy), sw x sh, top-down) into the logical
  // rectangle at (dx, dy) of dw x dh; a negative size mirrors. `alpha` scales the opacity.
  void DrawImage(const DecodedImage& source, double sx, double sy, double sw, double sh,
                 double dx, double dy, double dw, double dh, double alpha);

 private:
  struct State {
    Pen pen;
    Brush brush;
    Font font;
    Colour text_colour{0, 0, 0};
    Colour bk_colour{255, 255, 255};
    bool bk_opaque = true;
    bool winding = false;
    bool arc_clockwise = false;
    unsigned text_align = 0;
    MapMode map_mode = MapMode::kText;
    Point window_org, viewport_org;
    Point window_ext{1, 1}, viewport_ext{1, 1};
    cairo_matrix_t world{1, 0, 0, 1, 0, 0};
    Point position;
  };

  // Sets cairo's matrix to logical -> raster. False when the mapping is degenerate (a zero
  // extent, a singular or non-finite transform): nothing is drawn then.
  bool UseLogicalSpace();
  void UseRasterSpace();
  void BeginShape();
  // Fills and/or strokes the current path unless a path is being recorded.
  void FinishShape(bool fill, bool stroke);
  void FillCurrent(const Brush& brush, bool preserve);
  void StrokeCurrent(bool preserve);
  void SetBrushSource(const Brush& brush);
  void SetTileSource(cairo_surface_t* tile);
  void AddPolyline(std::span<const Point> points, bool close);
  void PolyShapes(std::span<const Point> points, std::span<const uint32_t> counts, bool closed);

  cairo_surface_t* surface_ = nullptr;
  cairo_t* cr_ = nullptr;
  int width_, height_;
  DeviceMapping mapping_;
  State state_;
  std::vector<State> saved_;
  bool in_path_ = false;
};

// UTF-16LE or Windows-1252 text to UTF-8, with control characters dropped.
std::string Utf16ToUtf8(std::span<const uint8_t> bytes);
std::string AnsiToUtf8(std::span<const uint8_t> bytes);

}  // namespace tolmreports::platform::gdi

#endif  // TOLMREPORTS_PLATFORM_LINUX_GDI_CANVAS_H_
