// The glyph rasterizer: TrueType outlines read from the font file, scaled without hinting,
// flattened to lines and accumulated as exact signed areas per pixel (each line adds the area
// it sweeps to the pixels it crosses; a running sum along each row gives the coverage).
#include "render/glyph_rasterizer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tolmreports::render {

double RunPens(const platform::FontService& fonts, const engine::PreparedPage& page, const engine::TextRun& run,
             std::vector<double>* pen_x) {
  const auto ids = page.Glyphs(run);
  const auto advances = page.Advances(run);
  pen_x->clear();
  double x = run.x;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    pen_x->push_back(x);
    x += advances.empty() ? fonts.GlyphAdvance(run.font, ids[i], run.size) : advances[i];
  }
  return x;
}
namespace {

using platform::FontId;
using platform::GlyphId;
using Bytes = std::span<const std::uint8_t>;

bool Has(Bytes b, std::size_t at, std::size_t count) { return at <= b.size() && count <= b.size() - at; }
std::uint16_t U16(Bytes b, std::size_t at) { return static_cast<std::uint16_t>(b[at] << 8 | b[at + 1]); }
std::int16_t S16(Bytes b, std::size_t at) { return static_cast<std::int16_t>(U16(b, at)); }
std::uint32_t U32(Bytes b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) << 24 | static_cast<std::uint32_t>(b[at + 1]) << 16 |
         static_cast<std::uint32_t>(b[at + 2]) << 8 | b[at + 3];
}
constexpr std::uint32_t Tag(const char (&t)[5]) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(t[0])) << 24 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(t[1])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(t[2])) << 8 | static_cast<unsigned char>(t[3]);
}

// The synthetic slant, as the PDF's text matrix has it (tan 12 degrees).
constexpr double kSlant = 0.2126;
// Each side of an emboldened glyph moves out by em/48 (a stroke of em/24).
constexpr double kEmboldenPerSide = 1.0 / 48;
// Flattening: a quadratic curve is cut into lines that stray from it by at most this (pixels).
constexpr double kFlatness = 0.05;
// Composites nest at most this deep (a loop of components in a damaged font stops here).
constexpr int kMaxComponentDepth = 8;
// A glyph's mask is at most this many pixels on a side; beyond, it is drawn cut to it.
constexpr int kMaxMaskSide = 2048;

}  // namespace

// ---- Outlines ---------------------------------------------------------------------------

std::unique_ptr<GlyphOutlines> GlyphOutlines::Open(Bytes file, int face_index) {
  if (!Has(file, 0, 12)) return nullptr;
  std::size_t base = 0;
  if (U32(file, 0) == Tag("ttcf")) {
    const std::uint32_t faces = Has(file, 8, 4) ? U32(file, 8) : 0;
    if (face_index < 0 || static_cast<std::uint32_t>(face_index) >= faces ||
        !Has(file, 12 + 4 * static_cast<std::size_t>(face_index), 4)) {
      return nullptr;
    }
    base = U32(file, 12 + 4 * static_cast<std::size_t>(face_index));
  }
  if (!Has(file, base, 12)) return nullptr;
  const std::uint16_t tables = U16(file, base + 4);
  if (!Has(file, base + 12, std::size_t{16} * tables)) return nullptr;
  Bytes glyf, loca, head, maxp;
  for (std::uint16_t i = 0; i < tables; ++i) {
    const std::size_t record = base + 12 + 16 * std::size_t{i};
    const std::uint32_t tag = U32(file, record), offset = U32(file, record + 8), length = U32(file, record + 12);
    if (!Has(file, offset, length)) continue;
    const Bytes table = file.subspan(offset, length);
    if (tag == Tag("glyf")) glyf = table;
    if (tag == Tag("loca")) loca = table;
    if (tag == Tag("head")) head = table;
    if (tag == Tag("maxp")) maxp = table;
  }
  if (glyf.empty() || loca.empty() || head.size() < 54 || maxp.size() < 6) return nullptr;
  std::unique_ptr<GlyphOutlines> outlines(new GlyphOutlines);
  outlines->file_ = file;
  outlines->glyf_ = glyf;
  outlines->loca_ = loca;
  outlines->units_per_em_ = U16(head, 18);
  outlines->long_loca_ = S16(head, 50) != 0;
  outlines->glyph_count_ = U16(maxp, 4);
  const std::size_t entry = outlines->long_loca_ ? 4 : 2;
  outlines->glyph_count_ = static_cast<int>(std::min<std::size_t>(outlines->glyph_count_, loca.size() / entry - 1));
  if (outlines->units_per_em_ < 16 || outlines->units_per_em_ > 16384 || outlines->glyph_count_ <= 0) return nullptr;
  return outlines;
}

Bytes GlyphOutlines::GlyphBytes(GlyphId glyph) const {
  if (glyph >= glyph_count_) return {};
  std::size_t start, end;
  if (long_loca_) {
    start = U32(loca_, 4 * std::size_t{glyph});
    end = U32(loca_, 4 * std::size_t{glyph} + 4);
  } else {
    start = 2 * std::size_t{U16(loca_, 2 * std::size_t{glyph})};
    end = 2 * std::size_t{U16(loca_, 2 * std::size_t{glyph} + 2)};
  }
  if (end <= start || !Has(glyf_, start, end - start) || end - start < 10) return {};
  return glyf_.subspan(start, end - start);
}

GlyphOutlines::Outline GlyphOutlines::Glyph(GlyphId glyph) const {
  Outline out;
  const float identity[6] = {1, 0, 0, 1, 0, 0};
  Append(glyph, identity, 0, out);
  return out;
}

// Appends the contours of `glyph`, each point (x, y) taken to (a x + c y + e, b x + d y + f).
void GlyphOutlines::Append(GlyphId glyph, const float m[6], int depth, Outline& out) const {
  const Bytes g = GlyphBytes(glyph);
  if (g.empty()) return;
  const int contours = S16(g, 0);
  if (contours >= 0) {
    std::size_t at = 10;
    if (!Has(g, at, 2 * std::size_t(contours) + 2)) return;
    std::vector<std::size_t> ends(static_cast<std::size_t>(contours));
    std::size_t count = 0;
    for (int i = 0; i < contours; ++i) {
      const std::size_t end = std::size_t{U16(g, at + 2 * std::size_t(i))} + 1;
      if (end <= count && i > 0) return;  // contours out of order: damaged
      ends[static_cast<std::size_t>(i)] = count = end;
    }
    at += 2 * std::size_t(contours);
    const std::size_t instructions = U16(g, at);
    at += 2 + instructions;
    // Flags, with their repeats.
    std::vector<std::uint8_t> flags;
    flags.reserve(count);
    while (flags.size() < count) {
      if (!Has(g, at, 1)) return;
      const std::uint8_t flag = g[at++];
      std::size_t repeat = 1;
      if (flag & 8) {
        if (!Has(g, at, 1)) return;
        repeat += g[at++];
      }
      for (std::size_t r = 0; r < repeat && flags.size() < count; ++r) flags.push_back(flag);
    }
    std::vector<int> xs(count), ys(count);
    for (int axis = 0; axis < 2; ++axis) {
      const std::uint8_t short_bit = axis == 0 ? 2 : 4, same_bit = axis == 0 ? 16 : 32;
      std::vector<int>& values = axis == 0 ? xs : ys;
      int value = 0;
      for (std::size_t i = 0; i < count; ++i) {
        if (flags[i] & short_bit) {
          if (!Has(g, at, 1)) return;
          value += (flags[i] & same_bit) ? g[at] : -g[at];
          ++at;
        } else if (!(flags[i] & same_bit)) {
          if (!Has(g, at, 2)) return;
          value += S16(g, at);
          at += 2;
        }
        values[i] = value;
      }
    }
    const std::size_t first = out.points.size();
    for (std::size_t i = 0; i < count; ++i) {
      const float x = static_cast<float>(xs[i]), y = static_cast<float>(ys[i]);
      out.points.push_back({m[0] * x + m[2] * y + m[4], m[1] * x + m[3] * y + m[5], (flags[i] & 1) != 0});
    }
    for (std::size_t end : ends) out.ends.push_back(first + end);
    return;
  }
  // A composite: components, each a glyph moved (and perhaps scaled).
  if (depth >= kMaxComponentDepth) return;
  std::size_t at = 10;
  for (;;) {
    if (!Has(g, at, 4)) return;
    const std::uint16_t flags = U16(g, at);
    const GlyphId component = U16(g, at + 2);
    at += 4;
    float dx = 0, dy = 0;
    if (flags & 1) {  // ARG_1_AND_2_ARE_WORDS
      if (!Has(g, at, 4)) return;
      dx = S16(g, at);
      dy = S16(g, at + 2);
      at += 4;
    } else {
      if (!Has(g, at, 2)) return;
      dx = static_cast<std::int8_t>(g[at]);
      dy = static_cast<std::int8_t>(g[at + 1]);
      at += 2;
    }
    if (!(flags & 2)) dx = dy = 0;  // points matched rather than offsets: taken as unmoved
    float a = 1, b = 0, c = 0, d = 1;
    auto f2dot14 = [&](std::size_t p) { return S16(g, p) / 16384.0f; };
    if (flags & 8) {  // WE_HAVE_A_SCALE
      if (!Has(g, at, 2)) return;
      a = d = f2dot14(at);
      at += 2;
    } else if (flags & 0x40) {  // WE_HAVE_AN_X_AND_Y_SCALE
      if (!Has(g, at, 4)) return;
      a = f2dot14(at);
      d = f2dot14(at + 2);
      at += 4;
    } else if (flags & 0x80) {  // WE_HAVE_A_TWO_BY_TWO
      if (!Has(g, at, 8)) return;
      a = f2dot14(at);
      b = f2dot14(at + 2);
      c = f2dot14(at + 4);
      d = f2dot14(at + 6);
      at += 8;
    }
    // The component's matrix, then the composite's.
    const float inner[6] = {m[0] * a + m[2] * b, m[1] * a + m[3] * b, m[0] * c + m[2] * d,
                            m[1] * c + m[3] * d, m[0] * dx + m[2] * dy + m[4], m[1] * dx + m[3] * dy + m[5]};
    Append(component, inner, depth + 1, out);
    if (!(flags & 0x20)) return;  // MORE_COMPONENTS
  }
}

// ---- Rasterizing ------------------------------------------------------------------------

namespace {

struct Vec {
  double x, y;
};

// Moves every point of each contour out by `r` along the bisector of its two edges' normals,
// as outline emboldening does, whichever way the outer contours run.
void Embolden(GlyphOutlines::Outline& outline, double r) {
  double area = 0;
  std::size_t start = 0;
  for (std::size_t end : outline.ends) {
    for (std::size_t i = start; i < end; ++i) {
      const auto& p = outline.points[i];
      const auto& q = outline.points[i + 1 < end ? i + 1 : start];
      area += static_cast<double>(p.x) * q.y - static_cast<double>(q.x) * p.y;
    }
    start = end;
  }
  // TrueType's outer contours run clockwise (negative area, y up): the outward normal of a
  // direction (dx, dy) is (-dy, dx) then, and (dy, -dx) for the other way round.
  const double sign = area <= 0 ? 1 : -1;
  std::vector<GlyphOutlines::Point> moved = outline.points;
  start = 0;
  for (std::size_t end : outline.ends) {
    const std::size_t n = end - start;
    for (std::size_t k = 0; k < n && n >= 2; ++k) {
      const auto& p = outline.points[start + k];
      const auto& prev = outline.points[start + (k + n - 1) % n];
      const auto& next = outline.points[start + (k + 1) % n];
      auto normal = [&](double dx, double dy, Vec* out) {
        const double length = std::hypot(dx, dy);
        if (length < 1e-6) return false;
        *out = {-dy / length * sign, dx / length * sign};
        return true;
      };
      Vec n1{}, n2{};
      const bool has1 = normal(p.x - prev.x, p.y - prev.y, &n1), has2 = normal(next.x - p.x, next.y - p.y, &n2);
      if (!has1 && !has2) continue;
      if (!has1) n1 = n2;
      if (!has2) n2 = n1;
      const double dot = n1.x * n2.x + n1.y * n2.y;
      const double d = std::max(1 + dot, 0.25);  // a sharp spike moves at most twice r
      moved[start + k].x = static_cast<float>(p.x + r * (n1.x + n2.x) / d);
      moved[start + k].y = static_cast<float>(p.y + r * (n1.y + n2.y) / d);
    }
    start = end;
  }
  outline.points = std::move(moved);
}

// Adds the signed area that the line from (x0, y0) to (x1, y1) sweeps to the pixels of a
// `width` x `height` accumulator (a row has width + 2 cells, the last ones catching what
// spills right).
void AccumulateLine(std::vector<float>& acc, int width, int height, double x0, double y0, double x1, double y1) {
  if (y0 == y1) return;
  double dir = 1;
  if (y0 > y1) {
    std::swap(x0, x1);
    std::swap(y0, y1);
    dir = -1;
  }
  const double dxdy = (x1 - x0) / (y1 - y0);
  double x = x0;
  if (y0 < 0) {
    x -= y0 * dxdy;
    y0 = 0;
  }
  y1 = std::min<double>(y1, height);
  const int stride = width + 2;
  for (int y = static_cast<int>(std::floor(y0)); y < y1; ++y) {
    float* row = acc.data() + static_cast<std::size_t>(y) * stride;
    const double dy = std::min<double>(y + 1, y1) - std::max<double>(y, y0);
    const double xnext = x + dxdy * dy;
    const double d = dy * dir;
    double xa = std::min(x, xnext), xb = std::max(x, xnext);
    xa = std::clamp(xa, 0.0, static_cast<double>(width));
    xb = std::clamp(xb, 0.0, static_cast<double>(width));
    const double xa_floor = std::floor(xa);
    const int xai = static_cast<int>(xa_floor);
    const double xb_ceil = std::ceil(xb);
    const int xbi = static_cast<int>(xb_ceil);
    if (xbi <= xai + 1) {
      const double xmf = 0.5 * (xa + xb) - xa_floor;
      row[xai] += static_cast<float>(d - d * xmf);
      row[xai + 1] += static_cast<float>(d * xmf);
    } else {
      const double s = 1 / (xb - xa);
      const double xaf = xa - xa_floor;
      const double a0 = 0.5 * s * (1 - xaf) * (1 - xaf);
      const double xbf = xb - xb_ceil + 1;
      const double am = 0.5 * s * xbf * xbf;
      row[xai] += static_cast<float>(d * a0);
      if (xbi == xai + 2) {
        row[xai + 1] += static_cast<float>(d * (1 - a0 - am));
      } else {
        const double a1 = s * (1.5 - xaf);
        row[xai + 1] += static_cast<float>(d * (a1 - a0));
        for (int xi = xai + 2; xi < xbi - 1; ++xi) row[xi] += static_cast<float>(d * s);
        const double a2 = a1 + (xbi - xai - 3) * s;
        row[xbi - 1] += static_cast<float>(d * (1 - a2 - am));
      }
      row[xbi] += static_cast<float>(d * am);
    }
    x = xnext;
  }
}

}  // namespace

struct GlyphRasterizer::FontEntry {
  bool tried = false;
  std::unique_ptr<GlyphOutlines> outlines;
};

GlyphRasterizer::GlyphRasterizer(const platform::FontService& fonts) : fonts_(fonts) {}

GlyphRasterizer::~GlyphRasterizer() = default;

bool GlyphRasterizer::CanDraw(FontId font) {
  if (font >= entries_.size()) entries_.resize(font + 1u);
  std::unique_ptr<FontEntry>& entry = entries_[font];
  if (entry == nullptr) entry = std::make_unique<FontEntry>();
  if (!entry->tried) {
    entry->tried = true;
    try {
      entry->outlines = GlyphOutlines::Open(fonts_.FileBytes(font), fonts_.Face(font).face_index);
    } catch (const platform::FontError&) {
      entry->outlines = nullptr;
    }
  }
  return entry->outlines != nullptr;
}

const GlyphMask& GlyphRasterizer::Mask(FontId font, GlyphId glyph, double em, int phase) {
  const std::uint64_t em64 = static_cast<std::uint64_t>(std::clamp(std::lround(em * 64), 1L, (1L << 30) - 1));
  const std::uint64_t key = static_cast<std::uint64_t>(font) << 48 | static_cast<std::uint64_t>(glyph) << 32 |
                            em64 << 2 | static_cast<std::uint64_t>(phase & 3);
  auto it = masks_.find(key);
  if (it != masks_.end()) return it->second;
  if (cached_bytes_ > kCacheBytes) {
    masks_.clear();
    cached_bytes_ = 0;
  }
  const GlyphOutlines& outlines = *entries_[font]->outlines;
  const platform::FontFace& face = fonts_.Face(font);
  GlyphOutlines::Outline outline = outlines.Glyph(glyph);
  const double upem = outlines.units_per_em();
  if (face.synthetic_bold) Embolden(outline, upem * kEmboldenPerSide);
  // Font units to pixels from the pen: y downwards, slanted for a synthetic italic.
  const double scale = static_cast<double>(em64) / 64 / upem;
  const double slant = face.synthetic_italic ? kSlant : 0;
  const double shift = phase / 4.0;
  std::vector<Vec> points(outline.points.size());
  double min_x = 1e30, min_y = 1e30, max_x = -1e30, max_y = -1e30;
  for (std::size_t i = 0; i < points.size(); ++i) {
    const auto& p = outline.points[i];
    points[i] = {(p.x + slant * p.y) * scale + shift, -p.y * scale};
    min_x = std::min(min_x, points[i].x);
    max_x = std::max(max_x, points[i].x);
    min_y = std::min(min_y, points[i].y);
    max_y = std::max(max_y, points[i].y);
  }
  GlyphMask mask;
  if (!points.empty() && std::isfinite(min_x) && std::isfinite(max_x) && std::isfinite(min_y) &&
      std::isfinite(max_y) && max_x - min_x < kMaxMaskSide && max_y - min_y < kMaxMaskSide) {
    mask.left = static_cast<int>(std::floor(min_x));
    mask.top = static_cast<int>(std::floor(min_y));
    mask.width = static_cast<int>(std::ceil(max_x)) - mask.left + 1;
    mask.height = static_cast<int>(std::ceil(max_y)) - mask.top + 1;
    const int w = mask.width, h = mask.height;
    accumulator_.assign(static_cast<std::size_t>(w + 2) * h, 0.0f);
    auto line = [&](Vec a, Vec b) {
      AccumulateLine(accumulator_, w, h, a.x - mask.left, a.y - mask.top, b.x - mask.left, b.y - mask.top);
    };
    auto curve = [&](Vec a, Vec c, Vec b) {
      const double dx = a.x - 2 * c.x + b.x, dy = a.y - 2 * c.y + b.y;
      const double deviation = std::hypot(dx, dy) / 4;
      const int n = std::clamp(static_cast<int>(std::ceil(std::sqrt(deviation / kFlatness))), 1, 32);
      Vec from = a;
      for (int k = 1; k <= n; ++k) {
        const double t = static_cast<double>(k) / n, u = 1 - t;
        const Vec to{u * u * a.x + 2 * u * t * c.x + t * t * b.x, u * u * a.y + 2 * u * t * c.y + t * t * b.y};
        line(from, to);
        from = to;
      }
    };
    std::size_t start = 0;
    for (std::size_t end : outline.ends) {
      const std::size_t n = end - start;
      if (n >= 2) {
        auto at = [&](std::size_t k) { return points[start + k]; };
        auto on = [&](std::size_t k) { return outline.points[start + k].on; };
        auto mid = [](Vec a, Vec b) { return Vec{(a.x + b.x) / 2, (a.y + b.y) / 2}; };
        // The contour starts on a point of the curve: its first point, else its last, else
        // the middle of those two; the points after it follow in order.
        Vec begin;
        std::size_t from = 0, to = n;
        if (on(0)) {
          begin = at(0);
          from = 1;
        } else if (on(n - 1)) {
          begin = at(n - 1);
          to = n - 1;
        } else {
          begin = mid(at(n - 1), at(0));
        }
        Vec pen = begin, control{};
        bool pending = false;
        for (std::size_t k = from; k < to; ++k) {
          const Vec p = at(k);
          if (on(k)) {
            if (pending) curve(pen, control, p);
            else line(pen, p);
            pen = p;
            pending = false;
          } else {
            if (pending) {
              const Vec m = mid(control, p);
              curve(pen, control, m);
              pen = m;
            }
            control = p;
            pending = true;
          }
        }
        if (pending) curve(pen, control, begin);
        else line(pen, begin);
      }
      start = end;
    }
    mask.alpha.resize(static_cast<std::size_t>(w) * h);
    for (int y = 0; y < h; ++y) {
      const float* row = accumulator_.data() + static_cast<std::size_t>(y) * (w + 2);
      std::uint8_t* out = mask.alpha.data() + static_cast<std::size_t>(y) * w;
      float sum = 0;
      for (int x = 0; x < w; ++x) {
        sum += row[x];
        const float coverage = std::min(1.0f, std::fabs(sum));
        out[x] = static_cast<std::uint8_t>(coverage * 255 + 0.5f);
      }
    }
  }
  cached_bytes_ += mask.alpha.size() + sizeof(GlyphMask) + 32;
  return masks_.emplace(key, std::move(mask)).first->second;
}

void GlyphRasterizer::DrawRun(FontId font, double em, std::span<const GlyphId> glyphs, std::span<const double> pen_x,
                              double baseline, const Visible& visible, CoverageImage* out) {
  const int row = static_cast<int>(std::lround(baseline));
  // A glyph reaches at most an em and a half above its baseline, an em below and two ems
  // from its pen (slanted or emboldened, accents of capitals included).
  const bool row_visible = baseline + em >= visible.top && baseline - 1.5 * em <= visible.bottom;
  // The masks first (a cache let go while a run is drawn would leave none behind), with
  // each glyph's whole pixel.
  struct Placed {
    int x;
    int phase;
  };
  std::vector<Placed> placed(glyphs.size());
  int left = 0, top = 0, right = 0, bottom = 0;
  bool any = false;
  for (std::size_t i = 0; i < glyphs.size(); ++i) {
    if (!row_visible || pen_x[i] + 2 * em < visible.left || pen_x[i] - 2 * em > visible.right) {
      placed[i] = {0, -1};
      continue;
    }
    const long quarters = static_cast<long>(std::floor(pen_x[i] * 4));
    placed[i] = {static_cast<int>(quarters >> 2), static_cast<int>(quarters & 3)};
    const GlyphMask& m = Mask(font, glyphs[i], em, placed[i].phase);
    if (m.width <= 0 || m.height <= 0) continue;
    const int l = placed[i].x + m.left, t = row + m.top;
    if (!any) {
      left = l, top = t, right = l + m.width, bottom = t + m.height;
      any = true;
    } else {
      left = std::min(left, l), top = std::min(top, t);
      right = std::max(right, l + m.width), bottom = std::max(bottom, t + m.height);
    }
  }
  out->left = left;
  out->top = top;
  out->width = any ? right - left : 0;
  out->height = any ? bottom - top : 0;
  out->alpha.assign(static_cast<std::size_t>(out->width) * out->height, 0);
  if (!any) return;
  for (std::size_t i = 0; i < glyphs.size(); ++i) {
    if (placed[i].phase < 0) continue;
    const GlyphMask& m = Mask(font, glyphs[i], em, placed[i].phase);
    if (m.width <= 0 || m.height <= 0) continue;
    const int ox = placed[i].x + m.left - left, oy = row + m.top - top;
    for (int y = 0; y < m.height; ++y) {
      const std::uint8_t* source = m.alpha.data() + static_cast<std::size_t>(y) * m.width;
      std::uint8_t* target = out->alpha.data() + static_cast<std::size_t>(oy + y) * out->width + ox;
      for (int x = 0; x < m.width; ++x) {
        const unsigned sum = target[x] + source[x];
        target[x] = static_cast<std::uint8_t>(sum > 255 ? 255 : sum);
      }
    }
  }
}

}  // namespace tolmreports::render
