// The cairo painter: prepared primitives to cairo calls. On a raster surface (the preview's
// window, the pictures of pages) text is the glyph rasterizer's coverage filled with the run's
// colour through cairo_mask_surface, at the device pixels the positions fall on; elsewhere,
// and for a font the rasterizer cannot read, cairo_show_glyphs draws it from FreeType faces
// of the font service's files.
#include "render/linux/cairo_painter.h"

#include <cairo-ft.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <cstring>
#include <fstream>
#include <unordered_map>

#include "platform/linux/page_surface.h"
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

// The FreeType library behind cairo's font faces. cairo keeps faces in caches of its own
// after their last user lets go and frees them when it chooses, so the library that made
// them must live as long as the process: it is made once and never freed.
FT_Library CairoFreeType() {
  static FT_Library library = [] {
    FT_Library made = nullptr;
    if (FT_Init_FreeType(&made) != 0) made = nullptr;
    return made;
  }();
  return library;
}

const cairo_user_data_key_t kFtFaceKey{};

void SetSource(cairo_t* cr, Color color) {
  cairo_set_source_rgb(cr, color.r / 255.0, color.g / 255.0, color.b / 255.0);
}

}  // namespace

struct CairoPainter::Cache {
  std::vector<cairo_font_face_t*> faces;  // by font id; null until first used
  struct CachedImage {
    std::shared_ptr<const engine::Image> image;  // held so that its address stays its own
    cairo_surface_t* surface = nullptr;
  };
  std::unordered_map<const engine::Image*, CachedImage> images;
  std::vector<cairo_glyph_t> glyphs;
  GlyphRasterizer rasterizer;
  CoverageImage coverage;
  std::vector<double> pen_x;

  explicit Cache(const platform::FontService& fonts) : rasterizer(fonts) {}
  ~Cache() {
    for (cairo_font_face_t* face : faces) {
      if (face != nullptr) cairo_font_face_destroy(face);
    }
    for (auto& entry : images) cairo_surface_destroy(entry.second.surface);
  }
};

CairoPainter::CairoPainter(const platform::FontService& fonts) : fonts_(fonts), cache_(std::make_unique<Cache>(fonts)) {}

CairoPainter::~CairoPainter() = default;

cairo_font_face_t* CairoPainter::FontFace(platform::FontId font) {
  if (font < cache_->faces.size() && cache_->faces[font] != nullptr) return cache_->faces[font];
  const platform::FontFace& info = fonts_.Face(font);
  FT_Library library = CairoFreeType();
  FT_Face ft_face = nullptr;
  if (library == nullptr || FT_New_Face(library, info.path.c_str(), info.face_index, &ft_face) != 0) {
    throw OutputError("Cannot load the font file '" + info.path + "' to draw '" + info.requested_name + "'");
  }
  // Outlines as they are, so that glyphs sit where preparation put them.
  cairo_font_face_t* face = cairo_ft_font_face_create_for_ft_face(ft_face, FT_LOAD_NO_HINTING);
  if (cairo_font_face_set_user_data(face, &kFtFaceKey, ft_face,
                                    [](void* p) { FT_Done_Face(static_cast<FT_Face>(p)); }) !=
      CAIRO_STATUS_SUCCESS) {
    cairo_font_face_destroy(face);
    FT_Done_Face(ft_face);
    throw OutputError("Cannot load the font file '" + info.path + "' to draw '" + info.requested_name + "'");
  }
  unsigned synthesize = 0;
  if (info.synthetic_bold) synthesize |= CAIRO_FT_SYNTHESIZE_BOLD;
  if (info.synthetic_italic) synthesize |= CAIRO_FT_SYNTHESIZE_OBLIQUE;
  if (synthesize != 0) cairo_ft_font_face_set_synthesize(face, synthesize);
  if (font >= cache_->faces.size()) cache_->faces.resize(font + 1u, nullptr);
  cache_->faces[font] = face;
  return face;
}

cairo_surface_t* CairoPainter::ImageSurface(const std::shared_ptr<const engine::Image>& image) {
  auto it = cache_->images.find(image.get());
  if (it != cache_->images.end()) return it->second.surface;
  const int width = image->width, height = image->height;
  if (width <= 0 || height <= 0 || image->rgba.size() != static_cast<std::size_t>(width) * height * 4) {
    throw OutputError("A picture of " + std::to_string(width) + "x" + std::to_string(height) + " pixels has " +
                      std::to_string(image->rgba.size()) + " bytes of pixels");
  }
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    throw OutputError("Cannot draw a picture of " + std::to_string(width) + "x" + std::to_string(height) +
                      " pixels: out of memory");
  }
  cairo_surface_flush(surface);
  unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  const std::uint8_t* source = image->rgba.data();
  for (int y = 0; y < height; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::size_t>(y) * stride);
    for (int x = 0; x < width; ++x, source += 4) {
      // cairo wants premultiplied alpha.
      const unsigned a = source[3];
      const unsigned r = (source[0] * a + 127) / 255, g = (source[1] * a + 127) / 255, b = (source[2] * a + 127) / 255;
      row[x] = (a << 24) | (r << 16) | (g << 8) | b;
    }
  }
  cairo_surface_mark_dirty(surface);
  cache_->images.emplace(image.get(), Cache::CachedImage{image, surface});
  return surface;
}

// One page's primitives onto one context, in the page's order. The clip of a run or a
// picture is set on the context only when it changes from the last primitive's.
class CairoPainter::Drawer {
 public:
  Drawer(CairoPainter& painter, const PreparedPage& page, cairo_t* cr) : painter_(painter), page_(page), cr_(cr) {
    // Text is rasterized here on a surface of pixels, when the context only scales (alike
    // across and down) and moves.
    cairo_matrix_t m;
    cairo_get_matrix(cr_, &m);
    cairo_surface_t* target = cairo_get_target(cr_);
    double sx = 1, sy = 1;
    cairo_surface_get_device_scale(target, &sx, &sy);
    switch (cairo_surface_get_type(target)) {
      case CAIRO_SURFACE_TYPE_PDF:
      case CAIRO_SURFACE_TYPE_PS:
      case CAIRO_SURFACE_TYPE_SVG:
      case CAIRO_SURFACE_TYPE_RECORDING:
      case CAIRO_SURFACE_TYPE_SCRIPT:
        break;
      default:
        raster_ = m.xy == 0 && m.yx == 0 && m.xx > 0 && std::fabs(m.yy - m.xx) <= 1e-9 * m.xx && sx > 0 &&
                  sx == sy;
    }
    scale_ = m.xx;
    surface_scale_ = sx > 0 ? sx : 1;
    // What the context's clip lets through, in the backend's pixels.
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    cairo_clip_extents(cr_, &x1, &y1, &x2, &y2);
    cairo_user_to_device(cr_, &x1, &y1);
    cairo_user_to_device(cr_, &x2, &y2);
    visible_ = {x1 * surface_scale_, y1 * surface_scale_, x2 * surface_scale_, y2 * surface_scale_};
  }
  // Restores the context from the last clip.
  ~Drawer() { SetClip(engine::kNoClip); }
  Drawer(const Drawer&) = delete;
  Drawer& operator=(const Drawer&) = delete;

  void operator()(const TextRun& run) {
    if (run.glyph_count == 0) return;
    SetClip(run.clip);
    SetSource(cr_, run.color);
    const auto ids = page_.Glyphs(run);
    const auto advances = page_.Advances(run);
    double x = run.x;
    if (OnScreen(run)) {
      // Device pixels of the backend: the context's matrix (a scale and a move), then the
      // surface's own scale (a window on a screen of two pixels a point).
      std::vector<double>& pen_x = painter_.cache_->pen_x;
      double base_x = run.x, base_y = run.y;
      cairo_user_to_device(cr_, &base_x, &base_y);
      x = RunPens(painter_.fonts_, page_, run, &pen_x);
      for (double& pen : pen_x) pen = (base_x + (pen - run.x) * scale_) * surface_scale_;
      CoverageImage& coverage = painter_.cache_->coverage;
      painter_.cache_->rasterizer.DrawRun(run.font, run.size * scale_ * surface_scale_, ids, pen_x,
                                          base_y * surface_scale_, visible_, &coverage);
      FillCoverage(coverage);
    } else {
      cairo_set_font_face(cr_, painter_.FontFace(run.font));
      cairo_set_font_size(cr_, run.size);
      std::vector<cairo_glyph_t>& glyphs = painter_.cache_->glyphs;
      glyphs.clear();
      for (std::size_t i = 0; i < ids.size(); ++i) {
        glyphs.push_back({ids[i], x, run.y});
        x += advances.empty() ? painter_.fonts_.GlyphAdvance(run.font, ids[i], run.size) : advances[i];
      }
      cairo_show_glyphs(cr_, glyphs.data(), static_cast<int>(glyphs.size()));
    }
    if (run.decoration != engine::kTextPlain) {
      const platform::FontMetrics m = painter_.fonts_.Metrics(run.font, run.size);
      const double width = x - run.x;
      if (run.decoration & engine::kTextUnderline) {
        cairo_rectangle(cr_, run.x, run.y + m.underline_position - m.underline_thickness / 2, width,
                        m.underline_thickness);
      }
      if (run.decoration & engine::kTextStrikeout) {
        cairo_rectangle(cr_, run.x, run.y - m.strikeout_position - m.strikeout_thickness / 2, width,
                        m.strikeout_thickness);
      }
      cairo_fill(cr_);
    }
  }

  void operator()(const LineSegment& line) {
    SetClip(engine::kNoClip);
    SetSource(cr_, line.color);
    cairo_set_line_width(cr_, line.width);
    const std::vector<float> pattern = engine::DashPattern(line.style, line.width);
    std::vector<double> dashes(pattern.begin(), pattern.end());
    cairo_set_dash(cr_, dashes.data(), static_cast<int>(dashes.size()), 0);
    cairo_move_to(cr_, line.x1, line.y1);
    cairo_line_to(cr_, line.x2, line.y2);
    cairo_stroke(cr_);
  }

  void operator()(const FilledRect& rect) {
    SetClip(engine::kNoClip);
    SetSource(cr_, rect.color);
    cairo_rectangle(cr_, rect.box.x, rect.box.y, rect.box.width, rect.box.height);
    cairo_fill(cr_);
  }

  void operator()(const Picture& picture) {
    SetClip(picture.clip);
    const auto& image = page_.images()[picture.image];
    cairo_surface_t* surface = painter_.ImageSurface(image);
    const Rect& box = picture.box;
    if (box.width <= 0 || box.height <= 0) return;
    cairo_save(cr_);
    cairo_rectangle(cr_, box.x, box.y, box.width, box.height);
    cairo_clip(cr_);
    cairo_translate(cr_, box.x, box.y);
    cairo_scale(cr_, box.width / image->width, box.height / image->height);
    cairo_set_source_surface(cr_, surface, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr_), picture.scaling == engine::ImageScaling::kSmooth
                                                        ? CAIRO_FILTER_GOOD
                                                        : CAIRO_FILTER_NEAREST);
    cairo_pattern_set_extend(cairo_get_source(cr_), CAIRO_EXTEND_PAD);
    cairo_paint(cr_);
    cairo_restore(cr_);
  }

 private:
  // Whether the run's glyphs go through the rasterizer: a raster surface, a context that
  // only scales and moves, a font it reads, and an em it keeps masks of.
  bool OnScreen(const TextRun& run) {
    if (!raster_) return false;
    const double em = run.size * scale_ * surface_scale_;
    return em > 0 && em <= kMaxRasterizedEm && painter_.cache_->rasterizer.CanDraw(run.font);
  }

  // Fills `coverage` (in the backend's pixels) with the context's source, through its clip.
  void FillCoverage(const CoverageImage& coverage) {
    if (coverage.empty()) return;
    cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, coverage.width, coverage.height);
    if (cairo_surface_status(mask) != CAIRO_STATUS_SUCCESS) {
      cairo_surface_destroy(mask);
      throw OutputError("Cannot draw a line of text of " + std::to_string(coverage.width) + "x" +
                        std::to_string(coverage.height) + " pixels: out of memory");
    }
    cairo_surface_flush(mask);
    unsigned char* data = cairo_image_surface_get_data(mask);
    const int stride = cairo_image_surface_get_stride(mask);
    for (int y = 0; y < coverage.height; ++y) {
      std::memcpy(data + static_cast<std::size_t>(y) * stride,
                  coverage.alpha.data() + static_cast<std::size_t>(y) * coverage.width, coverage.width);
    }
    cairo_surface_mark_dirty(mask);
    cairo_save(cr_);
    cairo_identity_matrix(cr_);
    cairo_scale(cr_, 1 / surface_scale_, 1 / surface_scale_);
    cairo_mask_surface(cr_, mask, coverage.left, coverage.top);
    cairo_restore(cr_);
    cairo_surface_destroy(mask);
  }

  void SetClip(engine::ClipId wanted) {
    if (wanted == clip_) return;
    if (clip_ != engine::kNoClip) cairo_restore(cr_);
    clip_ = wanted;
    if (clip_ != engine::kNoClip) {
      const Rect& box = page_.clips()[clip_];
      cairo_save(cr_);
      cairo_rectangle(cr_, box.x, box.y, box.width, box.height);
      cairo_clip(cr_);
    }
  }

  CairoPainter& painter_;
  const PreparedPage& page_;
  cairo_t* cr_;
  engine::ClipId clip_ = engine::kNoClip;
  bool raster_ = false;
  double scale_ = 1, surface_scale_ = 1;
  GlyphRasterizer::Visible visible_{};
};

void CairoPainter::DrawPage(platform::PageSurface& surface, const PreparedPage& page) { DrawPage(surface.cr, page); }

void CairoPainter::DrawPage(cairo_t* cr, const PreparedPage& page) {
  cairo_save(cr);
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  cairo_set_font_options(cr, options);
  cairo_font_options_destroy(options);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
  {
    Drawer drawer(*this, page, cr);
    page.Visit(drawer);
  }
  cairo_restore(cr);
}

std::unique_ptr<PagePainter> NewPagePainter(const platform::FontService& fonts) {
  return std::make_unique<CairoPainter>(fonts);
}

namespace {

// A white page at `dpi` with the prepared page drawn on it. The caller owns the surface.
cairo_surface_t* DrawOnWhite(const PreparedPage& page, const platform::FontService& fonts, double dpi) {
  const double scale = dpi / 96.0;
  const int width = std::max(1, static_cast<int>(std::lround(page.width_units() * scale)));
  const int height = std::max(1, static_cast<int>(std::lround(page.height_units() * scale)));
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    throw OutputError("Cannot draw a page of " + std::to_string(width) + "x" + std::to_string(height) +
                      " pixels: out of memory");
  }
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_scale(cr, scale, scale);
  try {
    CairoPainter painter(fonts);
    painter.DrawPage(cr, page);
  } catch (...) {
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    throw;
  }
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  return surface;
}

}  // namespace

PageRaster RasterizePage(const PreparedPage& page, const platform::FontService& fonts, double dpi) {
  cairo_surface_t* surface = DrawOnWhite(page, fonts, dpi);
  PageRaster raster;
  raster.width = cairo_image_surface_get_width(surface);
  raster.height = cairo_image_surface_get_height(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  // cairo's RGB24: a 32-bit word of 0x--RRGGBB per pixel, rows of `stride` bytes.
  raster.pixels.resize(static_cast<std::size_t>(raster.width) * raster.height);
  for (int y = 0; y < raster.height; ++y) {
    std::memcpy(raster.pixels.data() + static_cast<std::size_t>(y) * raster.width,
                data + static_cast<std::size_t>(y) * stride, static_cast<std::size_t>(raster.width) * 4);
  }
  for (std::uint32_t& p : raster.pixels) p &= 0x00FFFFFFu;
  cairo_surface_destroy(surface);
  return raster;
}

void WritePagePng(const PreparedPage& page, const platform::FontService& fonts, double dpi,
                  const std::filesystem::path& path) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw OutputError("Cannot write the picture '" + path.string() + "': the file cannot be created");
  cairo_surface_t* surface = DrawOnWhite(page, fonts, dpi);
  const cairo_status_t status = cairo_surface_write_to_png_stream(
      surface,
      [](void* closure, const unsigned char* data, unsigned int length) {
        auto* stream = static_cast<std::ofstream*>(closure);
        stream->write(reinterpret_cast<const char*>(data), length);
        return *stream ? CAIRO_STATUS_SUCCESS : CAIRO_STATUS_WRITE_ERROR;
      },
      &out);
  cairo_surface_destroy(surface);
  out.close();
  if (status != CAIRO_STATUS_SUCCESS || !out) {
    throw OutputError("Cannot write the picture '" + path.string() + "': " + cairo_status_to_string(status));
  }
}

}  // namespace tolmreports::render
