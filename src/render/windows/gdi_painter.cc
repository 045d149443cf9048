// The GDI painter: prepared primitives to GDI calls in the device context's pixels. On a
// display's context (the preview window, the pictures of pages) text is the glyph
// rasterizer's coverage, blended in the run's colour into the context's pixels. On a
// printer's, and for a font the rasterizer cannot read, it is drawn by glyph id with
// ExtTextOutW, each glyph placed where preparation put it: the positions are rounded one by
// one from the run's start, never summed from rounded advances, so that a long line ends
// where it ends in the PDF.
#include "render/windows/gdi_painter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/paths.h"
#include "platform/windows/page_surface.h"
#include "platform/windows/wide_string.h"
#include "render/glyph_rasterizer.h"
#include "render/output_error.h"

namespace tolmreports::render {
namespace {

using engine::Color;
using engine::FilledRect;
using engine::LineSegment;
using engine::Picture;
using engine::PreparedPage;
using engine::Rect;
using engine::TextRun;

COLORREF ColorOf(Color color) { return RGB(color.r, color.g, color.b); }


// A GDI object deleted when this goes.
template <class Handle>
class GdiObject {
 public:
  explicit GdiObject(Handle handle = nullptr) : handle_(handle) {}
  ~GdiObject() {
    if (handle_ != nullptr) DeleteObject(handle_);
  }
  GdiObject(GdiObject&& other) noexcept : handle_(other.handle_) { other.handle_ = nullptr; }
  GdiObject& operator=(GdiObject&& other) noexcept {
    std::swap(handle_, other.handle_);
    return *this;
  }
  Handle get() const { return handle_; }

 private:
  Handle handle_;
};

}  // namespace

struct GdiPainter::Cache {
  // Fonts by (font id, em in pixels): a page uses few, and printing every page at one
  // resolution makes them once.
  std::unordered_map<std::uint64_t, GdiObject<HFONT>> fonts;
  // Pens by (width, style, colour), for the scale they were made at: a page of frames draws
  // thousands of lines with a handful of pens.
  std::unordered_map<std::uint64_t, GdiObject<HPEN>> pens;
  double pen_scale = 0;
  // Pictures as 32-bit top-down DIB pixels, composited over white (the paper's colour):
  // StretchDIBits draws no alpha, and printers take no alpha blending.
  struct CachedImage {
    std::shared_ptr<const engine::Image> image;  // held so that its address stays its own
    std::vector<std::uint8_t> bgra;
  };
  std::unordered_map<const engine::Image*, CachedImage> images;
  std::vector<int> dx;
  // Screen text: the rasterizer, a run's coverage, and a 32-bit DIB that a run's pixels are
  // read into, blended in and written back from (grown to the largest run).
  GlyphRasterizer rasterizer;
  CoverageImage coverage;
  std::vector<double> pen_x;
  HDC blend_dc = nullptr;
  GdiObject<HBITMAP> blend_bitmap;
  std::uint32_t* blend_bits = nullptr;
  int blend_width = 0, blend_height = 0;

  explicit Cache(const platform::FontService& fonts) : rasterizer(fonts) {}
  ~Cache() {
    if (blend_dc != nullptr) DeleteDC(blend_dc);  // first, so that the bitmap is no longer selected
  }
  Cache(const Cache&) = delete;
  Cache& operator=(const Cache&) = delete;

  // A DIB of at least width x height pixels selected into blend_dc; false when none can be made.
  bool BlendBuffer(int width, int height) {
    if (blend_dc != nullptr && width <= blend_width && height <= blend_height) return true;
    if (blend_dc == nullptr) blend_dc = CreateCompatibleDC(nullptr);
    if (blend_dc == nullptr) return false;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = std::max(width, blend_width);
    info.bmiHeader.biHeight = -std::max(height, blend_height);  // rows top to bottom
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP made = CreateDIBSection(blend_dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (made == nullptr) return false;
    SelectObject(blend_dc, made);
    blend_bitmap = GdiObject<HBITMAP>(made);
    blend_bits = static_cast<std::uint32_t*>(bits);
    blend_width = static_cast<int>(info.bmiHeader.biWidth);
    blend_height = static_cast<int>(-info.bmiHeader.biHeight);
    return true;
  }
};

GdiPainter::GdiPainter(const platform::FontService& fonts) : fonts_(fonts), cache_(std::make_unique<Cache>(fonts)) {}

GdiPainter::~GdiPainter() = default;

namespace {

// The font of `face` with an em of `em` pixels, as the font service found it: the face the
// layout names, in its style, TrueType outlines only, so that the glyph ids are the file's.
HFONT MakeFont(const platform::FontFace& face, int em) {
  LOGFONTW lf{};
  lf.lfHeight = -em;
  lf.lfWeight = platform::IsBold(face.requested_style) ? FW_BOLD : FW_NORMAL;
  lf.lfItalic = platform::IsItalic(face.requested_style) ? TRUE : FALSE;
  lf.lfCharSet = DEFAULT_CHARSET;
  lf.lfOutPrecision = OUT_TT_ONLY_PRECIS;
  lf.lfQuality = ANTIALIASED_QUALITY;
  const std::wstring name = platform::Utf8ToWide(face.requested_name);
  wcsncpy(lf.lfFaceName, name.c_str(), LF_FACESIZE - 1);
  return CreateFontIndirectW(&lf);
}

}  // namespace

// One page's primitives onto one context, in its device pixels: the page's top-left corner
// at (left, top) and `scale` pixels per report unit. It selects fonts and sets the text
// colour only when they change from the last run's.
class GdiPainter::Drawer {
 public:
  Drawer(GdiPainter& painter, const PreparedPage& page, HDC dc, double left, double top, double scale)
      : painter_(painter), cache_(*painter.cache_), page_(page), dc_(dc), left_(left), top_(top), scale_(scale),
        screen_(GetDeviceCaps(dc, TECHNOLOGY) == DT_RASDISPLAY) {
    // What the context's clip lets through (all when it cannot say).
    RECT box{};
    visible_ = GetClipBox(dc, &box) != ERROR
                   ? GlyphRasterizer::Visible{static_cast<double>(box.left), static_cast<double>(box.top),
                                              static_cast<double>(box.right), static_cast<double>(box.bottom)}
                   : GlyphRasterizer::Visible{-1e9, -1e9, 1e9, 1e9};
  }

  void operator()(const TextRun& run) {
    if (run.glyph_count == 0) return;
    const double em = run.size * scale_;
    if (screen_ && em > 0 && em <= kMaxRasterizedEm && cache_.rasterizer.CanDraw(run.font)) {
      ScreenText(run);
      return;
    }
    HFONT font = Font(run.font, run.size);
    if (font != current_font_) {
      SelectObject(dc_, font);
      current_font_ = font;
    }
    const COLORREF color = ColorOf(run.color);
    if (color != text_color_) {
      SetTextColor(dc_, color);
      text_color_ = color;
    }
    const auto ids = page_.Glyphs(run);
    const auto advances = page_.Advances(run);
    std::vector<int>& dx = cache_.dx;
    dx.resize(ids.size());
    double x = run.x;
    int at = X(x);
    const int start = at;
    for (std::size_t i = 0; i < ids.size(); ++i) {
      x += advances.empty() ? painter_.fonts_.GlyphAdvance(run.font, ids[i], run.size) : advances[i];
      const int next = X(x);
      dx[i] = next - at;
      at = next;
    }
    UINT options = ETO_GLYPH_INDEX;
    RECT clip{};
    if (run.clip != engine::kNoClip) {
      clip = Box(page_.clips()[run.clip]);
      options |= ETO_CLIPPED;
    }
    const RECT* clip_rect = run.clip != engine::kNoClip ? &clip : nullptr;
    const LPCWSTR glyphs = reinterpret_cast<LPCWSTR>(ids.data());
    ExtTextOutW(dc_, start, Y(run.y), options, clip_rect, glyphs, static_cast<UINT>(ids.size()), dx.data());
    if (run.decoration != engine::kTextPlain) Decorate(run, x - run.x, clip_rect);
  }

  void operator()(const LineSegment& line) {
    HPEN pen = Pen(line);
    if (pen == nullptr) return;
    HGDIOBJ old = SelectObject(dc_, pen);
    MoveToEx(dc_, X(line.x1), Y(line.y1), nullptr);
    LineTo(dc_, X(line.x2), Y(line.y2));
    SelectObject(dc_, old);
  }

  void operator()(const FilledRect& rect) { Fill(Box(rect.box), rect.color); }

  void operator()(const Picture& picture) {
    const auto& image = page_.images()[picture.image];
    const std::vector<std::uint8_t>& pixels = Pixels(image);
    RECT target = Box(picture.box);
    if (target.right <= target.left || target.bottom <= target.top) return;
    const int saved_clip = SaveDC(dc_);
    IntersectClipRect(dc_, target.left, target.top, target.right, target.bottom);
    if (picture.clip != engine::kNoClip) {
      const RECT clip = Box(page_.clips()[picture.clip]);
      IntersectClipRect(dc_, clip.left, clip.top, clip.right, clip.bottom);
    }
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = image->width;
    info.bmiHeader.biHeight = -image->height;  // rows top to bottom
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    if (picture.scaling == engine::ImageScaling::kSmooth) {
      SetStretchBltMode(dc_, HALFTONE);
      SetBrushOrgEx(dc_, 0, 0, nullptr);
    } else {
      SetStretchBltMode(dc_, COLORONCOLOR);
    }
    StretchDIBits(dc_, target.left, target.top, target.right - target.left, target.bottom - target.top, 0, 0,
                  image->width, image->height, pixels.data(), &info, DIB_RGB_COLORS, SRCCOPY);
    RestoreDC(dc_, saved_clip);
    // RestoreDC selected the font of before the save again: the same one.
  }

 private:
  // The run as the rasterizer draws it, blended into the context's pixels in its colour, cut
  // to its clip; then its underline and strike-out.
  void ScreenText(const TextRun& run) {
    const auto ids = page_.Glyphs(run);
    std::vector<double>& pen_x = cache_.pen_x;
    const double end = RunPens(painter_.fonts_, page_, run, &pen_x);
    for (double& pen : pen_x) pen = left_ + pen * scale_;
    CoverageImage& coverage = cache_.coverage;
    cache_.rasterizer.DrawRun(run.font, run.size * scale_, ids, pen_x, top_ + run.y * scale_, visible_, &coverage);
    RECT area{coverage.left, coverage.top, coverage.left + coverage.width, coverage.top + coverage.height};
    RECT clip{};
    if (run.clip != engine::kNoClip) {
      clip = Box(page_.clips()[run.clip]);
      IntersectRect(&area, &area, &clip);
    }
    if (!coverage.empty() && area.right > area.left && area.bottom > area.top) {
      const int w = area.right - area.left, h = area.bottom - area.top;
      if (!cache_.BlendBuffer(w, h)) {
        throw OutputError("Cannot draw a line of text of " + std::to_string(w) + "x" + std::to_string(h) +
                          " pixels: out of memory");
      }
      BitBlt(cache_.blend_dc, 0, 0, w, h, dc_, area.left, area.top, SRCCOPY);
      GdiFlush();
      const unsigned r = run.color.r, g = run.color.g, b = run.color.b;
      for (int y = 0; y < h; ++y) {
        std::uint32_t* row = cache_.blend_bits + static_cast<std::size_t>(y) * cache_.blend_width;
        const std::uint8_t* alpha = coverage.alpha.data() +
                                    static_cast<std::size_t>(area.top - coverage.top + y) * coverage.width +
                                    (area.left - coverage.left);
        for (int i = 0; i < w; ++i) {
          const unsigned a = alpha[i];
          if (a == 0) continue;
          const std::uint32_t p = row[i];
          const auto mix = [a](unsigned over, unsigned under) { return (over * a + under * (255 - a) + 127) / 255; };
          row[i] = mix(r, (p >> 16) & 0xFF) << 16 | mix(g, (p >> 8) & 0xFF) << 8 | mix(b, p & 0xFF);
        }
      }
      BitBlt(dc_, area.left, area.top, w, h, cache_.blend_dc, 0, 0, SRCCOPY);
    }
    if (run.decoration != engine::kTextPlain) Decorate(run, end - run.x, run.clip != engine::kNoClip ? &clip : nullptr);
  }

  // The run's underline and strike-out over `width` units, cut to `clip` when it has one.
  void Decorate(const TextRun& run, double width, const RECT* clip) {
    const platform::FontMetrics m = painter_.fonts_.Metrics(run.font, run.size);
    auto stripe = [&](double middle, double thickness) {
      RECT r = Box(Rect{run.x, static_cast<float>(middle - thickness / 2), static_cast<float>(width),
                        static_cast<float>(thickness)});
      if (r.bottom == r.top) ++r.bottom;  // a stripe thinner than a pixel still shows
      if (clip != nullptr) IntersectRect(&r, &r, clip);
      Fill(r, run.color);
    };
    if (run.decoration & engine::kTextUnderline) stripe(run.y + m.underline_position, m.underline_thickness);
    if (run.decoration & engine::kTextStrikeout) stripe(run.y - m.strikeout_position, m.strikeout_thickness);
  }

  int X(double x) const { return static_cast<int>(std::lround(left_ + x * scale_)); }
  int Y(double y) const { return static_cast<int>(std::lround(top_ + y * scale_)); }
  RECT Box(const Rect& r) const { return RECT{X(r.x), Y(r.y), X(r.x + r.width), Y(r.y + r.height)}; }

  void Fill(const RECT& r, Color color) {
    if (r.right <= r.left || r.bottom <= r.top) return;
    // A solid fill without a brush object: ExtTextOut's opaque rectangle.
    SetBkColor(dc_, ColorOf(color));
    ExtTextOutW(dc_, 0, 0, ETO_OPAQUE, &r, nullptr, 0, nullptr);
  }

  HFONT Font(platform::FontId font, float size) {
    const int em = std::max(1, static_cast<int>(std::lround(size * scale_)));
    const std::uint64_t key = (static_cast<std::uint64_t>(font) << 32) | static_cast<std::uint32_t>(em);
    auto it = cache_.fonts.find(key);
    if (it != cache_.fonts.end()) return it->second.get();
    const platform::FontFace& face = painter_.fonts_.Face(font);
    HFONT made = MakeFont(face, em);
    if (made == nullptr) throw OutputError("Cannot make the font '" + face.requested_name + "' to draw a page");
    return cache_.fonts.emplace(key, GdiObject<HFONT>(made)).first->second.get();
  }

  HPEN Pen(const LineSegment& line) {
    if (scale_ != cache_.pen_scale) {
      cache_.pens.clear();
      cache_.pen_scale = scale_;
    }
    std::uint32_t width_bits;
    std::memcpy(&width_bits, &line.width, sizeof width_bits);
    const std::uint64_t key = (static_cast<std::uint64_t>(width_bits) << 32) |
                              (static_cast<std::uint64_t>(line.style) << 24) | ColorOf(line.color);
    auto it = cache_.pens.find(key);
    if (it != cache_.pens.end()) return it->second.get();
    const int width = std::max(1, static_cast<int>(std::lround(line.width * scale_)));
    LOGBRUSH brush{BS_SOLID, ColorOf(line.color), 0};
    std::vector<DWORD> dashes;
    for (float length : engine::DashPattern(line.style, line.width)) {
      dashes.push_back(static_cast<DWORD>(std::max(1L, std::lround(length * scale_))));
    }
    const DWORD style = PS_GEOMETRIC | PS_ENDCAP_FLAT | PS_JOIN_MITER | (dashes.empty() ? PS_SOLID : PS_USERSTYLE);
    HPEN made = ExtCreatePen(style, static_cast<DWORD>(width), &brush, static_cast<DWORD>(dashes.size()),
                             dashes.empty() ? nullptr : dashes.data());
    if (made == nullptr) return nullptr;
    return cache_.pens.emplace(key, GdiObject<HPEN>(made)).first->second.get();
  }

  const std::vector<std::uint8_t>& Pixels(const std::shared_ptr<const engine::Image>& image) {
    auto it = cache_.images.find(image.get());
    if (it != cache_.images.end()) return it->second.bgra;
    const int width = image->width, height = image->height;
    if (width <= 0 || height <= 0 || image->rgba.size() != static_cast<std::size_t>(width) * height * 4) {
      throw OutputError("A picture of " + std::to_string(width) + "x" + std::to_string(height) + " pixels has " +
                        std::to_string(image->rgba.size()) + " bytes of pixels");
    }
    std::vector<std::uint8_t> bgra(image->rgba.size());
    const std::uint8_t* source = image->rgba.data();
    for (std::size_t i = 0; i < bgra.size(); i += 4) {
      const unsigned a = source[i + 3];
      auto over_white = [a](unsigned c) { return static_cast<std::uint8_t>((c * a + 255 * (255 - a) + 127) / 255); };
      bgra[i] = over_white(source[i + 2]);
      bgra[i + 1] = over_white(source[i + 1]);
      bgra[i + 2] = over_white(source[i]);
      bgra[i + 3] = 255;
    }
    return cache_.images.emplace(image.get(), Cache::CachedImage{image, std::move(bgra)}).first->second.bgra;
  }

  GdiPainter& painter_;
  Cache& cache_;
  const PreparedPage& page_;
  HDC dc_;
  double left_, top_, scale_;
  bool screen_;
  GlyphRasterizer::Visible visible_;
  COLORREF text_color_ = CLR_INVALID;
  HFONT current_font_ = nullptr;
};

void GdiPainter::DrawPage(platform::PageSurface& surface, const PreparedPage& page) {
  DrawPage(surface.dc, page, surface.left, surface.top, surface.scale);
}

void GdiPainter::DrawPage(HDC dc, const PreparedPage& page, double left, double top, double scale) {
  const int saved = SaveDC(dc);
  SetMapMode(dc, MM_TEXT);
  SetBkMode(dc, TRANSPARENT);
  SetTextAlign(dc, TA_BASELINE | TA_LEFT | TA_NOUPDATECP);
  HGDIOBJ original_font = GetCurrentObject(dc, OBJ_FONT);
  try {
    Drawer drawer(*this, page, dc, left, top, scale);
    page.Visit(drawer);
  } catch (...) {
    SelectObject(dc, original_font);
    RestoreDC(dc, saved);
    throw;
  }
  // The context lets go of this painter's font before the font can be deleted.
  SelectObject(dc, original_font);
  RestoreDC(dc, saved);
}

std::unique_ptr<PagePainter> NewPagePainter(const platform::FontService& fonts) {
  return std::make_unique<GdiPainter>(fonts);
}

PageRaster RasterizePage(const PreparedPage& page, const platform::FontService& fonts, double dpi) {
  const double scale = dpi / 96.0;
  PageRaster raster;
  raster.width = std::max(1, static_cast<int>(std::lround(page.width_units() * scale)));
  raster.height = std::max(1, static_cast<int>(std::lround(page.height_units() * scale)));
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = raster.width;
  info.bmiHeader.biHeight = -raster.height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bitmap = dc != nullptr ? CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0) : nullptr;
  if (bitmap == nullptr) {
    if (dc != nullptr) DeleteDC(dc);
    throw OutputError("Cannot draw a page of " + std::to_string(raster.width) + "x" + std::to_string(raster.height) +
                      " pixels: out of memory");
  }
  HGDIOBJ old = SelectObject(dc, bitmap);
  const std::size_t count = static_cast<std::size_t>(raster.width) * raster.height;
  std::fill_n(static_cast<std::uint32_t*>(bits), count, 0x00FFFFFFu);
  try {
    GdiPainter painter(fonts);
    painter.DrawPage(dc, page, 0, 0, scale);
    GdiFlush();
    raster.pixels.assign(static_cast<const std::uint32_t*>(bits), static_cast<const std::uint32_t*>(bits) + count);
  } catch (...) {
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    throw;
  }
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
  for (std::uint32_t& p : raster.pixels) p &= 0x00FFFFFFu;
  return raster;
}

// The page at `dpi` on white, as an 8-bit RGB PNG; an error of drawing names the file too.
void WritePagePng(const PreparedPage& page, const platform::FontService& fonts, double dpi,
                  const std::filesystem::path& file) {
  PageRaster raster;
  try {
    raster = RasterizePage(page, fonts, dpi);
  } catch (const OutputError& e) {
    throw OutputError("Cannot write the picture '" + platform::PathToUtf8(file) + "': " + e.what());
  }
  WriteRasterPng(raster, file);
}

}  // namespace tolmreports::render
