// Enhanced metafiles (EMF) and placeable Windows metafiles (WMF), played record by record
// onto a GDI canvas and so rasterized. No library on this platform plays EMF, and the WMF
// one (libwmf) is an old C code base with a long record of memory-safety faults on crafted
// files, so both players are ours and share the canvas. They cover the records that
// drawings, logos and exported charts use: mapping modes and transforms, pens, brushes
// and fonts, lines, polygons, Bézier curves, rectangles, ellipses, arcs, paths, clipping,
// text, and bitmaps. EMF+ records (inside comments) are skipped; a dual file draws by its
// EMF records. Unknown records are skipped; a record too short for its kind, or one that
// runs past the file, is an error.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "platform/byte_reader.h"
#include "platform/image_decoder.h"
#include "platform/placeable_metafile.h"
#include "platform/linux/gdi_canvas.h"

namespace tolmreports::platform {
namespace {

using gdi::Brush;
using gdi::Canvas;
using gdi::Colour;
using gdi::Font;
using gdi::Object;
using gdi::Pen;
using gdi::Point;
using gdi::Rect;

constexpr uint32_t kSrcCopy = 0x00CC0020, kSrcPaint = 0x00EE0086, kMergeCopy = 0x00C000CA;
// A crafted file can ask for endless work in few bytes (huge dashed lines, big glyphs,
// many patterned fills); playing stops with an error once this much time has passed.
constexpr auto kPlayTimeLimit = std::chrono::seconds(2);

constexpr uint32_t kPatCopy = 0x00F00021, kBlackness = 0x00000042, kWhiteness = 0x00FF0062;

// The raster's size for a picture of natural size w x h pixels at 96 per inch.

// The pen, brush and font objects of a metafile, by their handle number.
class ObjectTable {
 public:
  explicit ObjectTable(size_t size) : slots_(size) {}

  void Put(size_t index, std::optional<Object> object) {
    if (index < slots_.size()) slots_[index] = Slot{true, std::move(object)};
  }
  // Windows metafiles name no handle: an object takes the lowest free slot. No slot below
  // first_free_ is free, so a full table costs nothing to search.
  void Add(std::optional<Object> object) {
    for (; first_free_ < slots_.size(); ++first_free_) {
      if (!slots_[first_free_].used) {
        slots_[first_free_++] = Slot{true, std::move(object)};
        return;
      }
    }
    if (slots_.size() < 65535) {
      slots_.push_back(Slot{true, std::move(object)});
      first_free_ = slots_.size();
    }
  }
  void Delete(size_t index) {
    if (index < slots_.size()) {
      slots_[index] = Slot{};
      first_free_ = std::min(first_free_, index);
    }
  }
  const Object* Get(size_t index) const {
    if (index >= slots_.size() || !slots_[index].object) return nullptr;
    return &*slots_[index].object;
  }

 private:
  struct Slot {
    bool used = false;
    std::optional<Object> object;  // empty for kinds the canvas does not use (palettes, regions)
  };
  std::vector<Slot> slots_;
  size_t first_free_ = 0;
};

// Decodes the bitmaps that records carry, within one budget for the whole picture.
class BitmapDecoder {
 public:
  explicit BitmapDecoder(const char* name) : name_(name) {}

  // Returns nothing for a colour table of palette indices, which needs the device palette.
  std::optional<DecodedImage> Decode(const DibSource& dib, bool palette_indices) {
    if (palette_indices) return std::nullopt;
    DibSource source = dib;
    source.format_name = name_;
    DecodedImage image = DecodeDib(source);
    used_ += image.rgba.size();
    if (used_ > kMaxImageBytes) {
      throw ImageError(std::string(name_) + ": the picture's bitmaps need more than 256 MiB");
    }
    return image;
  }

  // Whether the bitmap's rows are stored bottom-up, which turns a source rectangle's y.
  static bool BottomUp(std::span<const uint8_t> info) {
    if (info.size() >= 12 && ReadU32(info, 0) == 12) return true;
    return info.size() >= 12 && ReadS32(info, 8) > 0;
  }

 private:
  const char* name_;
  uint64_t used_ = 0;
};

bool DrawsSource(uint32_t rop) { return rop == kSrcCopy || rop == kSrcPaint || rop == kMergeCopy; }

// A raster operation without a source bitmap, as PatBlt does it.
void PatBlt(Canvas& canvas, const Rect& r, uint32_t rop) {
  if (rop == kPatCopy) canvas.FillRect(r, std::nullopt);
  if (rop == kBlackness) canvas.FillRect(r, Colour{0, 0, 0});
  if (rop == kWhiteness) canvas.FillRect(r, Colour{255, 255, 255});
}

Pen MakePen(uint32_t style, double width, uint32_t colour, bool cosmetic) {
  Pen pen;
  const uint32_t kind = style & 0xF;
  pen.style = kind <= 5 ? static_cast<int>(kind) : (kind == 6 ? Pen::kSolid : Pen::kDot);
  pen.width = cosmetic ? 0 : std::abs(width);
  pen.cosmetic = cosmetic;
  pen.end_cap = static_cast<int>(style >> 8 & 0xF);
  pen.join = static_cast<int>(style >> 12 & 0xF);
  pen.colour = gdi::ColourFromRef(colour);
  return pen;
}

Brush MakeBrush(uint32_t style, uint32_t colour, uint32_t hatch) {
  Brush brush;
  brush.style = style == 1 ? Brush::kNull : style == 2 ? Brush::kHatched : Brush::kSolid;
  brush.colour = gdi::ColourFromRef(colour);
  brush.hatch = static_cast<int>(std::min<uint32_t>(hatch, 5));
  return brush;
}

// ---------------------------------------------------------------------------------------
// Enhanced metafiles

class EmfRecord {
 public:
  EmfRecord(std::span<const uint8_t> bytes, uint32_t type, size_t offset)
      : bytes_(bytes), type_(type), offset_(offset) {}

  // Throws unless the record holds at least `size` bytes.
  void Need(uint64_t size) const {
    if (bytes_.size() < size) {
      throw ImageError("EMF: the record of type " + std::to_string(type_) + " at offset " +
                       std::to_string(offset_) + " is too short");
    }
  }
  uint32_t U32(size_t at) const { Need(at + 4); return ReadU32(bytes_, at); }
  int32_t S32(size_t at) const { Need(at + 4); return ReadS32(bytes_, at); }
  float F32(size_t at) const {
    const uint32_t bits = U32(at);
    float f;
    std::memcpy(&f, &bits, 4);
    return std::isfinite(f) ? f : 0.0f;
  }
  Point P32(size_t at) const { return Point{double(S32(at)), double(S32(at + 4))}; }
  Rect R32(size_t at) const {
    return Rect{double(S32(at)), double(S32(at + 4)), double(S32(at + 8)), double(S32(at + 12))};
  }
  // `count` points of 32-bit (or 16-bit) coordinates from `at`.
  std::vector<Point> Points(size_t at, uint64_t count, bool short_points) const {
    const uint64_t size = short_points ? 4 : 8;
    if (count > (bytes_.size() - std::min(bytes_.size(), at)) / size) Need(at + count * size);
    std::vector<Point> points(count);
    for (uint64_t i = 0; i < count; ++i) {
      const size_t p = at + i * size;
      points[i] = short_points ? Point{double(ReadS16(bytes_, p)), double(ReadS16(bytes_, p + 2))}
                               : Point{double(ReadS32(bytes_, p)), double(ReadS32(bytes_, p + 4))};
    }
    return points;
  }
  // A block given by an offset and a size from the record's start; empty when size is 0.
  std::span<const uint8_t> Block(uint32_t offset, uint32_t size) const {
    if (size == 0) return {};
    if (!InBounds(bytes_.size(), offset, size)) {
      throw ImageError("EMF: the record of type " + std::to_string(type_) + " at offset " +
                       std::to_string(offset_) + " points outside itself");
    }
    return bytes_.subspan(offset, size);
  }
  std::span<const uint8_t> bytes() const { return bytes_; }

 private:
  std::span<const uint8_t> bytes_;
  uint32_t type_;
  size_t offset_;
};

class EmfPlayer {
 public:
  EmfPlayer(Canvas& canvas, size_t handles) : canvas_(canvas), objects_(handles) {}

  // Plays one record. Returns false at the end-of-file record.
  bool Play(uint32_t type, const EmfRecord& r);

 private:
  void PolyRecord(uint32_t type, const EmfRecord& r, bool short_points);
  void PolyPolyRecord(const EmfRecord& r, bool polygon, bool short_points);
  void DrawBitmap(const EmfRecord& r, size_t bmi_at, size_t usage_at, double sx, double sy,
                  double sw, double sh, double dx, double dy, double dw, double dh,
                  double alpha, bool dib_source);
  std::vector<Rect> RegionRects(const EmfRecord& r, size_t at, uint32_t size);

  Canvas& canvas_;
  ObjectTable objects_;
  BitmapDecoder bitmaps_{"EMF"};
};

void EmfPlayer::PolyRecord(uint32_t type, const EmfRecord& r, bool short_points) {
  const std::vector<Point> points = r.Points(28, r.U32(24), short_points);
  switch (type) {
    case 2: case 85: canvas_.PolyBezier(points); break;
    case 3: case 86: canvas_.Polygon(points); break;
    case 4: case 87: canvas_.Polyline(points); break;
    case 5: case 88: canvas_.PolyBezierTo(points); break;
    case 6: case 89: canvas_.PolylineTo(points); break;
  }
}

void EmfPlayer::PolyPolyRecord(const EmfRecord& r, bool polygon, bool short_points) {
  const uint32_t polys = r.U32(24), total = r.U32(28);
  r.Need(32 + uint64_t{polys} * 4);
  std::vector<uint32_t> counts(polys);
  for (uint32_t i = 0; i < polys; ++i) counts[i] = r.U32(32 + i * 4);
  const std::vector<Point> points = r.Points(32 + size_t{polys} * 4, total, short_points);
  polygon ? canvas_.PolyPolygon(points, counts) : canvas_.PolyPolyline(points, counts);
}

void EmfPlayer::DrawBitmap(const EmfRecord& r, size_t bmi_at, size_t usage_at, double sx,
                           double sy, double sw, double sh, double dx, double dy, double dw,
                           double dh, double alpha, bool dib_source) {
  const std::span<const uint8_t> info = r.Block(r.U32(bmi_at), r.U32(bmi_at + 4));
  const std::span<const uint8_t> bits = r.Block(r.U32(bmi_at + 8), r.U32(bmi_at + 12));
  if (info.empty()) return;
  DibSource dib;
  dib.header_and_colors = info;
  dib.pixels = bits;
  const std::optional<DecodedImage> image = bitmaps_.Decode(dib, r.U32(usage_at) == 1);
  if (!image) return;
  // A DIB's source rectangle counts rows from the bottom when the rows are stored so.
  if (dib_source && BitmapDecoder::BottomUp(info)) sy = image->height - sy - sh;
  canvas_.DrawImage(*image, sx, sy, sw, sh, dx, dy, dw, dh, alpha);
}

std::vector<Rect> EmfPlayer::RegionRects(const EmfRecord& r, size_t at, uint32_t size) {
  // RGNDATAHEADER: size, type, count, region size, bounds; then the rectangles.
  std::vector<Rect> rects;
  if (size < 32) return rects;
  const uint32_t count = r.U32(at + 8);
  r.Need(at + 32 + uint64_t{count} * 16);
  for (uint32_t i = 0; i < count; ++i) rects.push_back(r.R32(at + 32 + size_t{i} * 16));
  return rects;
}

bool EmfPlayer::Play(uint32_t type, const EmfRecord& r) {
  switch (type) {
    case 14: return false;  // EOF
    case 2: case 3: case 4: case 5: case 6: PolyRecord(type, r, false); break;
    case 85: case 86: case 87: case 88: case 89: PolyRecord(type, r, true); break;
    case 7: PolyPolyRecord(r, false, false); break;
    case 8: PolyPolyRecord(r, true, false); break;
    case 90: PolyPolyRecord(r, false, true); break;
    case 91: PolyPolyRecord(r, true, true); break;
    case 9: canvas_.SetWindowExt(r.S32(8), r.S32(12)); break;
    case 10: canvas_.SetWindowOrg(r.S32(8), r.S32(12)); break;
    case 11: canvas_.SetViewportExt(r.S32(8), r.S32(12)); break;
    case 12: canvas_.SetViewportOrg(r.S32(8), r.S32(12)); break;
    case 15: canvas_.SetPixel(r.P32(8), gdi::ColourFromRef(r.U32(16))); break;
    case 17: canvas_.SetMapMode(static_cast<int>(r.U32(8))); break;
    case 18: canvas_.SetBkMode(static_cast<int>(r.U32(8))); break;
    case 19: canvas_.SetPolyFillMode(static_cast<int>(r.U32(8))); break;
    case 22: canvas_.SetTextAlign(r.U32(8)); break;
    case 24: canvas_.SetTextColour(gdi::ColourFromRef(r.U32(8))); break;
    case 25: canvas_.SetBkColour(gdi::ColourFromRef(r.U32(8))); break;
    case 27: canvas_.MoveTo(r.P32(8)); break;
    case 29: canvas_.ExcludeClipRect(r.R32(8)); break;
    case 30: canvas_.IntersectClipRect(r.R32(8)); break;
    case 31: canvas_.ScaleViewportExt(r.S32(8), r.S32(12), r.S32(16), r.S32(20)); break;
    case 32: canvas_.ScaleWindowExt(r.S32(8), r.S32(12), r.S32(16), r.S32(20)); break;
    case 33: canvas_.Save(); break;
    case 34: canvas_.Restore(r.S32(8)); break;
    case 35: case 36: {
      const cairo_matrix_t m{r.F32(8), r.F32(12), r.F32(16), r.F32(20), r.F32(24), r.F32(28)};
      type == 35 ? canvas_.SetWorldTransform(m)
                 : canvas_.ModifyWorldTransform(m, static_cast<int>(r.U32(32)));
      break;
    }
    case 37: {  // SELECTOBJECT
      const uint32_t handle = r.U32(8);
      if (handle & 0x80000000u) {
        canvas_.SelectStockObject(handle & 0x7FFFFFFFu);
      } else if (const Object* object = objects_.Get(handle)) {
        canvas_.SelectObject(*object);
      }
      break;
    }
    case 38:  // CREATEPEN: LOGPEN
      objects_.Put(r.U32(8), MakePen(r.U32(12), r.S32(16), r.U32(24), false));
      break;
    case 95: {  // EXTCREATEPEN: LOGPENEX
      const uint32_t style = r.U32(28);
      objects_.Put(r.U32(8), MakePen(style, r.U32(32), r.U32(40), (style & 0xF0000) == 0));
      break;
    }
    case 39:  // CREATEBRUSHINDIRECT
      objects_.Put(r.U32(8), MakeBrush(r.U32(12), r.U32(16), r.U32(20)));
      break;
    case 93: case 94: {  // CREATEMONOBRUSH, CREATEDIBPATTERNBRUSHPT
      DibSource dib;
      dib.header_and_colors = r.Block(r.U32(16), r.U32(20));
      dib.pixels = r.Block(r.U32(24), r.U32(28));
      Brush brush;
      if (!dib.header_and_colors.empty()) {
        if (std::optional<DecodedImage> tile = bitmaps_.Decode(dib, r.U32(12) == 1)) {
          brush.style = Brush::kPattern;
          brush.pattern = std::make_shared<DecodedImage>(std::move(*tile));
        }
      }
      objects_.Put(r.U32(8), brush);
      break;
    }
    case 82: {  // EXTCREATEFONTINDIRECTW: LOGFONTW from 12
      r.Need(12 + 92);
      Font font;
      font.height = r.S32(12);
      font.escapement = r.S32(20);
      font.weight = r.S32(28);
      font.italic = r.bytes()[32] != 0;
      std::span<const uint8_t> face = r.bytes().subspan(40, 64);
      for (size_t i = 0; i + 1 < face.size(); i += 2) {
        if (face[i] == 0 && face[i + 1] == 0) {
          face = face.first(i);
          break;
        }
      }
      const std::string name = gdi::Utf16ToUtf8(face);
      if (!name.empty()) font.face = name;
      objects_.Put(r.U32(8), font);
      break;
    }
    case 40: objects_.Delete(r.U32(8)); break;
    case 42: canvas_.Ellipse(r.R32(8)); break;
    case 43: canvas_.Rectangle(r.R32(8)); break;
    case 44: canvas_.RoundRect(r.R32(8), r.S32(24), r.S32(28)); break;
    case 45: case 46: case 47: case 55: {
      const Canvas::ArcKind kind = type == 45   ? Canvas::ArcKind::kArc
                                   : type == 46 ? Canvas::ArcKind::kChord
                                   : type == 47 ? Canvas::ArcKind::kPie
                                                : Canvas::ArcKind::kArcTo;
      canvas_.Arc(r.R32(8), r.P32(24), r.P32(32), kind);
      break;
    }
    case 41: {  // ANGLEARC: a line to the arc's start, then the arc
      const Point centre = r.P32(8);
      const double radius = r.U32(16);
      const double start = r.F32(20) * std::numbers::pi / 180, sweep = r.F32(24) * std::numbers::pi / 180;
      const Rect box{centre.x - radius, centre.y - radius, centre.x + radius, centre.y + radius};
      const Point from{centre.x + radius * std::cos(start), centre.y - radius * std::sin(start)};
      const Point to{centre.x + radius * std::cos(start + sweep),
                     centre.y - radius * std::sin(start + sweep)};
      canvas_.LineTo(from);
      if (sweep != 0) canvas_.Arc(box, from, to, Canvas::ArcKind::kArcTo);
      break;
    }
    case 54: canvas_.LineTo(r.P32(8)); break;
    case 57: canvas_.SetArcDirection(static_cast<int>(r.U32(8))); break;
    case 59: canvas_.BeginPath(); break;
    case 60: canvas_.EndPath(); break;
    case 61: canvas_.CloseFigure(); break;
    case 62: canvas_.FillPath(); break;
    case 63: canvas_.StrokeAndFillPath(); break;
    case 64: canvas_.StrokePath(); break;
    case 67: canvas_.SelectClipPath(); break;
    case 68: canvas_.AbortPath(); break;
    case 71: {  // FILLRGN: bounds, data size, brush, data
      const uint32_t size = r.U32(24);
      if (const Object* object = objects_.Get(r.U32(28))) {
        if (const auto* brush = std::get_if<Brush>(object)) {
          canvas_.FillDeviceRects(RegionRects(r, 32, size), *brush);
        }
      }
      break;
    }
    case 75: {  // EXTSELECTCLIPRGN: data size, mode, data
      const uint32_t size = r.U32(8), mode = r.U32(12);
      constexpr uint32_t kAnd = 1, kCopy = 5;
      if (mode == kCopy) canvas_.ResetClip();
      if ((mode == kCopy || mode == kAnd) && size >= 32) {
        canvas_.ClipToDeviceRects(RegionRects(r, 16, size));
      }
      break;
    }
    case 76: case 77: case 114: {  // BITBLT, STRETCHBLT, ALPHABLEND
      const Rect dest{double(r.S32(24)), double(r.S32(28)), 0, 0};
      const double dw = r.S32(32), dh = r.S32(36);
      const uint32_t rop = r.U32(40);
      const bool has_bitmap = r.U32(88) != 0;
      if (!has_bitmap) {
        if (type != 114) PatBlt(canvas_, Rect{dest.left, dest.top, dest.left + dw, dest.top + dh}, rop);
        break;
      }
      double sw = dw, sh = dh;
      if (type != 76) sw = r.S32(100), sh = r.S32(104);
      double alpha = 1;
      if (type == 114) {
        alpha = (rop >> 16 & 0xFF) / 255.0;  // BLENDFUNCTION's constant alpha
      } else if (!DrawsSource(rop)) {
        break;
      }
      DrawBitmap(r, 84, 80, r.S32(44), r.S32(48), sw, sh, dest.left, dest.top, dw, dh, alpha,
                 false);
      break;
    }
    case 80: {  // SETDIBITSTODEVICE: one to one
      const double w = r.S32(40), h = r.S32(44);
      DrawBitmap(r, 48, 64, r.S32(32), r.S32(36), w, h, r.S32(24), r.S32(28), w, h, 1, true);
      break;
    }
    case 81: {  // STRETCHDIBITS
      if (!DrawsSource(r.U32(68))) break;
      DrawBitmap(r, 48, 64, r.S32(32), r.S32(36), r.S32(40), r.S32(44), r.S32(24), r.S32(28),
                 r.S32(72), r.S32(76), 1, true);
      break;
    }
    case 118: {  // GRADIENTFILL: vertices, then rectangles or triangles of vertex numbers
      const uint32_t vertices = r.U32(24), shapes = r.U32(28), mode = r.U32(32);
      r.Need(36 + uint64_t{vertices} * 16);
      const auto vertex = [&](uint32_t i, Point& at, Canvas::GradientColour& c) {
        if (i >= vertices) return false;
        const size_t v = 36 + size_t{i} * 16;
        at = r.P32(v);
        // TRIVERTEX keeps 16-bit channels; their high bytes are the colour.
        c.colour = Colour{static_cast<uint8_t>(r.U32(v + 8) >> 8),
                          static_cast<uint8_t>(r.U32(v + 8) >> 24),
                          static_cast<uint8_t>(r.U32(v + 12) >> 8)};
        c.alpha = 255;  // GDI fills opaque: the vertices' alpha is for AlphaBlend
        return true;
      };
      const size_t shapes_at = 36 + size_t{vertices} * 16;
      const size_t per_shape = mode == 2 ? 3 : 2;
      r.Need(shapes_at + uint64_t{shapes} * per_shape * 4);
      for (uint32_t s = 0; s < shapes; ++s) {
        Point p[3];
        Canvas::GradientColour c[3];
        bool ok = true;
        for (size_t k = 0; k < per_shape; ++k) {
          ok = ok && vertex(r.U32(shapes_at + (s * per_shape + k) * 4), p[k], c[k]);
        }
        if (!ok) continue;
        if (mode == 2) {
          canvas_.GradientTriangle(p, c);
        } else if (mode == 0 || mode == 1) {
          canvas_.GradientRect(Rect{p[0].x, p[0].y, p[1].x, p[1].y}, c[0], c[1], mode == 1);
        }
      }
      break;
    }
    case 83: case 84: {  // EXTTEXTOUTA, EXTTEXTOUTW: EMRTEXT from 36
      const Point reference = r.P32(36);
      const uint32_t chars = r.U32(44), offset = r.U32(48), options = r.U32(52);
      constexpr uint32_t kOpaque = 2, kClipped = 4, kNoRect = 0x100;
      std::optional<Rect> rect;
      if (!(options & kNoRect)) rect = r.R32(56);
      const bool wide = type == 84;
      const uint64_t bytes = uint64_t{chars} * (wide ? 2 : 1);
      if (bytes > UINT32_MAX) r.Need(bytes);
      const std::span<const uint8_t> text = r.Block(offset, static_cast<uint32_t>(bytes));
      const std::string utf8 = wide ? gdi::Utf16ToUtf8(text) : gdi::AnsiToUtf8(text);
      const bool opaque = rect && (options & kOpaque);
      const bool clipped = rect && (options & kClipped);
      canvas_.Text(reference, utf8, opaque ? rect : std::nullopt, clipped ? rect : std::nullopt);
      break;
    }
    default: break;  // records that do not draw, or that are not covered
  }
  return true;
}

// ---------------------------------------------------------------------------------------
// Windows metafiles

class WmfRecord {
 public:
  WmfRecord(std::span<const uint8_t> params, unsigned function, size_t offset)
      : params_(params), function_(function), offset_(offset) {}

  size_t words() const { return params_.size() / 2; }
  void Need(uint64_t words) const {
    if (params_.size() / 2 < words) {
      throw ImageError("WMF: the record of function 0x" + Hex(function_) + " at offset " +
                       std::to_string(offset_) + " is too short");
    }
  }
  int16_t S(size_t word) const { Need(word + 1); return ReadS16(params_, word * 2); }
  uint16_t U(size_t word) const { Need(word + 1); return ReadU16(params_, word * 2); }
  uint32_t U32(size_t word) const { Need(word + 2); return ReadU32(params_, word * 2); }
  // The rectangle stored as bottom, right, top, left from `word`.
  Rect ReversedRect(size_t word) const {
    return Rect{double(S(word + 3)), double(S(word + 2)), double(S(word + 1)), double(S(word))};
  }
  std::vector<Point> Points(size_t word, size_t count) const {
    Need(word + uint64_t{count} * 2);
    std::vector<Point> points(count);
    for (size_t i = 0; i < count; ++i) points[i] = Point{double(S(word + i * 2)), double(S(word + i * 2 + 1))};
    return points;
  }
  std::span<const uint8_t> From(size_t word) const {
    Need(word);
    return params_.subspan(word * 2);
  }
  std::span<const uint8_t> Bytes(size_t word, uint64_t count) const {
    Need(word + (count + 1) / 2);
    return params_.subspan(word * 2, count);
  }

 private:
  static std::string Hex(unsigned v) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string s;
    for (int shift = 12; shift >= 0; shift -= 4) s += kDigits[v >> shift & 0xF];
    return s;
  }
  std::span<const uint8_t> params_;
  unsigned function_;
  size_t offset_;
};

class WmfPlayer {
 public:
  WmfPlayer(Canvas& canvas, size_t objects) : canvas_(canvas), objects_(objects) {}

  // Plays one record. Returns false at the end-of-file record.
  bool Play(unsigned function, const WmfRecord& r);

 private:
  void DrawDib(std::span<const uint8_t> packed, bool palette_indices, double sx, double sy,
               double sw, double sh, double dx, double dy, double dw, double dh);

  Canvas& canvas_;
  ObjectTable objects_;
  BitmapDecoder bitmaps_{"WMF"};
};

void WmfPlayer::DrawDib(std::span<const uint8_t> packed, bool palette_indices, double sx,
                        double sy, double sw, double sh, double dx, double dy, double dw,
                        double dh) {
  const DibSource dib = SplitPackedDib(packed, "WMF");
  const std::optional<DecodedImage> image = bitmaps_.Decode(dib, palette_indices);
  if (!image) return;
  if (BitmapDecoder::BottomUp(dib.header_and_colors)) sy = image->height - sy - sh;
  canvas_.DrawImage(*image, sx, sy, sw, sh, dx, dy, dw, dh, 1);
}

bool WmfPlayer::Play(unsigned function, const WmfRecord& r) {
  switch (function) {
    case 0x0000: return false;  // EOF
    case 0x0102: canvas_.SetBkMode(r.S(0)); break;
    case 0x0106: canvas_.SetPolyFillMode(r.S(0)); break;
    case 0x012E: canvas_.SetTextAlign(r.U(0)); break;
    case 0x0201: canvas_.SetBkColour(gdi::ColourFromRef(r.U32(0))); break;
    case 0x0209: canvas_.SetTextColour(gdi::ColourFromRef(r.U32(0))); break;
    case 0x020B: canvas_.SetWindowOrg(r.S(1), r.S(0)); break;
    case 0x020C: canvas_.SetWindowExt(r.S(1), r.S(0)); break;
    case 0x020F: canvas_.OffsetWindowOrg(r.S(1), r.S(0)); break;
    case 0x0410: canvas_.ScaleWindowExt(r.S(3), r.S(2), r.S(1), r.S(0)); break;
    // The viewport and the mapping mode belong to the player: the picture's bounding box
    // is mapped onto the raster, whatever the file asks.
    case 0x0103: case 0x020D: case 0x020E: case 0x0211: case 0x0412: break;
    case 0x0213: canvas_.LineTo(Point{double(r.S(1)), double(r.S(0))}); break;
    case 0x0214: canvas_.MoveTo(Point{double(r.S(1)), double(r.S(0))}); break;
    case 0x0415: canvas_.ExcludeClipRect(r.ReversedRect(0)); break;
    case 0x0416: canvas_.IntersectClipRect(r.ReversedRect(0)); break;
    case 0x0418: canvas_.Ellipse(r.ReversedRect(0)); break;
    case 0x041B: canvas_.Rectangle(r.ReversedRect(0)); break;
    case 0x061C: canvas_.RoundRect(r.ReversedRect(2), r.S(1), r.S(0)); break;
    case 0x0817: case 0x081A: case 0x0830: {
      const Canvas::ArcKind kind = function == 0x0817   ? Canvas::ArcKind::kArc
                                   : function == 0x081A ? Canvas::ArcKind::kPie
                                                        : Canvas::ArcKind::kChord;
      canvas_.Arc(r.ReversedRect(4), Point{double(r.S(3)), double(r.S(2))},
                  Point{double(r.S(1)), double(r.S(0))}, kind);
      break;
    }
    case 0x0324: canvas_.Polygon(r.Points(1, r.U(0))); break;
    case 0x0325: canvas_.Polyline(r.Points(1, r.U(0))); break;
    case 0x0538: {  // POLYPOLYGON: count, counts, points
      const unsigned polys = r.U(0);
      std::vector<uint32_t> counts(polys);
      size_t total = 0;
      for (unsigned i = 0; i < polys; ++i) total += counts[i] = r.U(1 + i);
      canvas_.PolyPolygon(r.Points(1 + polys, total), counts);
      break;
    }
    case 0x001E: canvas_.Save(); break;
    case 0x0127: canvas_.Restore(r.S(0)); break;
    case 0x012D: {
      if (const Object* object = objects_.Get(r.U(0))) canvas_.SelectObject(*object);
      break;
    }
    case 0x01F0: objects_.Delete(r.U(0)); break;
    case 0x02FA:  // CREATEPENINDIRECT: style, width (x, y), colour
      objects_.Add(MakePen(r.U(0), r.S(1), r.U32(3), false));
      break;
    case 0x02FC:  // CREATEBRUSHINDIRECT: style, colour, hatch
      objects_.Add(MakeBrush(r.U(0), r.U32(1), r.U(3)));
      break;
    case 0x02FB: {  // CREATEFONTINDIRECT
      Font font;
      font.height = r.S(0);
      font.escapement = r.S(2);
      font.weight = r.S(4);
      font.italic = r.Bytes(5, 1)[0] != 0;
      std::span<const uint8_t> face = r.From(9);
      face = face.first(std::min<size_t>(face.size(), 32));
      const std::string name = gdi::AnsiToUtf8(face);
      if (!name.empty()) font.face = name;
      objects_.Add(font);
      break;
    }
    case 0x0142: {  // DIBCREATEPATTERNBRUSH: style, usage, packed DIB
      Brush brush;
      const unsigned style = r.U(0);
      if (style == 5 || style == 6) {
        if (std::optional<DecodedImage> tile =
                bitmaps_.Decode(SplitPackedDib(r.From(2), "WMF"), r.U(1) == 1)) {
          brush.style = Brush::kPattern;
          brush.pattern = std::make_shared<DecodedImage>(std::move(*tile));
        }
      }
      objects_.Add(brush);
      break;
    }
    // Palettes, regions and old bitmap brushes take a slot but draw nothing here.
    case 0x00F7: case 0x06FF: case 0x01F9: objects_.Add(std::nullopt); break;
    case 0x0521: {  // TEXTOUT: length, string, y, x
      const unsigned length = r.U(0);
      const size_t after = 1 + (length + 1) / 2;
      const std::string text = gdi::AnsiToUtf8(r.Bytes(1, length));
      canvas_.Text(Point{double(r.S(after + 1)), double(r.S(after))}, text, std::nullopt,
                   std::nullopt);
      break;
    }
    case 0x0A32: {  // EXTTEXTOUT: y, x, length, options, [rectangle], string
      const Point at{double(r.S(1)), double(r.S(0))};
      const unsigned length = r.U(2), options = r.U(3);
      constexpr unsigned kOpaque = 2, kClipped = 4;
      std::optional<Rect> rect;
      size_t string_at = 4;
      if (options & (kOpaque | kClipped)) {
        rect = Rect{double(r.S(4)), double(r.S(5)), double(r.S(6)), double(r.S(7))};
        string_at = 8;
      }
      const std::string text = gdi::AnsiToUtf8(r.Bytes(string_at, length));
      canvas_.Text(at, text, (options & kOpaque) ? rect : std::nullopt,
                   (options & kClipped) ? rect : std::nullopt);
      break;
    }
    case 0x0F43: {  // STRETCHDIB
      if (!DrawsSource(r.U32(0))) break;
      DrawDib(r.From(11), r.U(2) == 1, r.S(6), r.S(5), r.S(4), r.S(3), r.S(10), r.S(9), r.S(8),
              r.S(7));
      break;
    }
    case 0x0B41: {  // DIBSTRETCHBLT; without a bitmap it has 11 words and acts as PatBlt
      const uint32_t rop = r.U32(0);
      if (r.words() == 11) {
        PatBlt(canvas_, Rect{double(r.S(10)), double(r.S(9)), double(r.S(10)) + r.S(8),
                             double(r.S(9)) + r.S(7)}, rop);
      } else if (DrawsSource(rop)) {
        DrawDib(r.From(10), false, r.S(5), r.S(4), r.S(3), r.S(2), r.S(9), r.S(8), r.S(7), r.S(6));
      }
      break;
    }
    case 0x0940: {  // DIBBITBLT; without a bitmap it has 9 words
      const uint32_t rop = r.U32(0);
      if (r.words() == 9) {
        PatBlt(canvas_, Rect{double(r.S(8)), double(r.S(7)), double(r.S(8)) + r.S(6),
                             double(r.S(7)) + r.S(5)}, rop);
      } else if (DrawsSource(rop)) {
        const double w = r.S(5), h = r.S(4);
        DrawDib(r.From(8), false, r.S(3), r.S(2), w, h, r.S(7), r.S(6), w, h);
      }
      break;
    }
    case 0x0D33: {  // SETDIBTODEV
      const double w = r.S(6), h = r.S(5);
      DrawDib(r.From(9), r.U(0) == 1, r.S(4), r.S(3), w, h, r.S(8), r.S(7), w, h);
      break;
    }
    case 0x061D: {  // PATBLT: rop, height, width, y, x
      PatBlt(canvas_, Rect{double(r.S(5)), double(r.S(4)), double(r.S(5)) + r.S(3),
                           double(r.S(4)) + r.S(2)}, r.U32(0));
      break;
    }
    case 0x041F: canvas_.SetPixel(Point{double(r.S(3)), double(r.S(2))},
                                  gdi::ColourFromRef(r.U32(0))); break;
    default: break;  // records that do not draw, or that are not covered
  }
  return true;
}

}  // namespace

DecodedImage DecodeEnhancedMetafile(std::span<const uint8_t> bytes) {
  // EMR_HEADER: type, size, bounds (device units), frame (0.01 mm), signature, version,
  // file size, records, handles, reserved, description, palette, device size (pixels and
  // millimetres).
  if (bytes.size() < 88 || ReadU32(bytes, 0) != 1) {
    throw ImageError("EMF: the file is too short for a header");
  }
  if (ReadU32(bytes, 40) != 0x464D4520) throw ImageError("EMF: the header's signature is missing");
  const uint32_t header_size = ReadU32(bytes, 4);
  if (header_size < 88 || header_size > bytes.size()) {
    throw ImageError("EMF: the header size " + std::to_string(header_size) + " is invalid");
  }
  const uint64_t declared = ReadU32(bytes, 48);
  const size_t end = static_cast<size_t>(std::min<uint64_t>(declared, bytes.size()));
  const size_t handles = ReadU16(bytes, 56);
  const double device_w = ReadS32(bytes, 72), device_h = ReadS32(bytes, 76);
  const double mm_w = ReadS32(bytes, 80), mm_h = ReadS32(bytes, 84);
  double px_per_mm_x = 96 / 25.4, px_per_mm_y = 96 / 25.4;
  if (device_w > 0 && device_h > 0 && mm_w > 0 && mm_h > 0) {
    px_per_mm_x = device_w / mm_w, px_per_mm_y = device_h / mm_h;
  }

  // The frame is the picture's extent; old writers leave it empty, and then the bounds are.
  double left = ReadS32(bytes, 24) / 100.0 * px_per_mm_x;
  double top = ReadS32(bytes, 28) / 100.0 * px_per_mm_y;
  double right = ReadS32(bytes, 32) / 100.0 * px_per_mm_x;
  double bottom = ReadS32(bytes, 36) / 100.0 * px_per_mm_y;
  if (right <= left || bottom <= top) {
    left = ReadS32(bytes, 8), top = ReadS32(bytes, 12);
    right = ReadS32(bytes, 16) + 1.0, bottom = ReadS32(bytes, 20) + 1.0;
  }
  const double natural_w = (right - left) / px_per_mm_x / 25.4 * 96;
  const double natural_h = (bottom - top) / px_per_mm_y / 25.4 * 96;
  const MetafileRaster size = ChooseMetafileRaster("EMF", natural_w, natural_h);

  gdi::DeviceMapping mapping;
  mapping.origin_x = left, mapping.origin_y = top;
  mapping.scale_x = size.width / (right - left);
  mapping.scale_y = size.height / (bottom - top);
  mapping.device_pixels_per_mm = px_per_mm_x;
  mapping.hairline = size.scale;
  Canvas canvas(size.width, size.height, mapping, "EMF");
  EmfPlayer player(canvas, std::max<size_t>(handles, 1));

  const auto deadline = std::chrono::steady_clock::now() + kPlayTimeLimit;
  size_t at = header_size;
  while (true) {
    if (std::chrono::steady_clock::now() > deadline) {
      throw ImageError("EMF: the picture takes too long to draw");
    }
    // A file cut after its last drawing record, without the end record, still draws.
    if (!InBounds(end, at, 8)) {
      if (at == end) break;
      throw ImageError("EMF: the file ends inside a record");
    }
    const uint32_t type = ReadU32(bytes, at), record_size = ReadU32(bytes, at + 4);
    if (record_size < 8 || record_size % 4 != 0 || !InBounds(end, at, record_size)) {
      throw ImageError("EMF: the record at offset " + std::to_string(at) + " has the invalid size " +
                       std::to_string(record_size));
    }
    if (!player.Play(type, EmfRecord(bytes.subspan(at, record_size), type, at))) break;
    at += record_size;
  }
  return canvas.Finish();
}

DecodedImage DecodePlaceableMetafile(std::span<const uint8_t> bytes) {
  const PlaceableMetafileHeader header = ReadPlaceableMetafileHeader(bytes);
  const double left = header.left, top = header.top, right = header.right, bottom = header.bottom;
  const size_t objects = header.objects;
  const MetafileRaster size = ChooseMetafileRaster("WMF", header.NaturalWidth(), header.NaturalHeight());
  // The device is the picture at its natural size; the raster is that, scaled.
  gdi::DeviceMapping mapping;
  mapping.scale_x = mapping.scale_y = size.scale;
  mapping.hairline = size.scale;
  Canvas canvas(size.width, size.height, mapping, "WMF");
  canvas.SetMapMode(static_cast<int>(gdi::MapMode::kAnisotropic));
  canvas.SetWindowOrg(left, top);
  canvas.SetWindowExt(right - left, bottom - top);
  canvas.SetViewportExt(size.width / size.scale, size.height / size.scale);
  WmfPlayer player(canvas, objects);

  const auto deadline = std::chrono::steady_clock::now() + kPlayTimeLimit;
  size_t at = PlaceableMetafileHeader::kRecordsAt;
  while (true) {
    if (std::chrono::steady_clock::now() > deadline) {
      throw ImageError("WMF: the picture takes too long to draw");
    }
    // A file cut after its last drawing record, without the end record, still draws.
    if (!InBounds(bytes.size(), at, 6)) {
      if (at == bytes.size()) break;
      throw ImageError("WMF: the file ends inside a record");
    }
    const uint64_t record_size = uint64_t{ReadU32(bytes, at)} * 2;
    const unsigned function = ReadU16(bytes, at + 4);
    if (record_size < 6 || !InBounds(bytes.size(), at, record_size)) {
      throw ImageError("WMF: the record at offset " + std::to_string(at) +
                       " has the invalid size " + std::to_string(record_size / 2) + " words");
    }
    const WmfRecord record(bytes.subspan(at + 6, record_size - 6), function, at);
    if (!player.Play(function, record)) break;
    at += record_size;
  }
  return canvas.Finish();
}

}  // namespace tolmreports::platform
