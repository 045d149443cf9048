// The cairo painter (Linux): draws prepared pages onto any cairo context, with the same font
// files, glyph ids and advances that preparation measured (no hinting, no rounding of
// positions). On a surface of pixels whose context only scales and moves, text is drawn by
// the glyph rasterizer (render/glyph_rasterizer.h), as on Windows; otherwise, and for a font
// it cannot read, by cairo. It serves the preview window, which hands it its own cairo context
// (platform/linux/page_surface.h), and the pictures of pages.
#ifndef TOLMREPORTS_RENDER_LINUX_CAIRO_PAINTER_H_
#define TOLMREPORTS_RENDER_LINUX_CAIRO_PAINTER_H_

#include <cairo.h>

#include <memory>

#include "engine/prepared_page.h"
#include "platform/font_service.h"
#include "render/page_painter.h"

namespace tolmreports::render {

class CairoPainter final : public PagePainter {
 public:
  // `fonts` is the service that prepared the pages; it is borrowed and must outlive the painter.
  explicit CairoPainter(const platform::FontService& fonts);
  ~CairoPainter() override;
  CairoPainter(const CairoPainter&) = delete;
  CairoPainter& operator=(const CairoPainter&) = delete;

  // Draws onto the surface's cairo context, as the overload below.
  void DrawPage(platform::PageSurface& surface, const engine::PreparedPage& page) override;

  // Draws the page's primitives onto `cr`, whose user space must be report units with the
  // origin at the page's top-left corner (the caller scales and translates for its device).
  // Draws no background. Leaves the context's state as it found it.
  // Throws OutputError when a font cannot be loaded or a picture is malformed.
  void DrawPage(cairo_t* cr, const engine::PreparedPage& page);

 private:
  struct Cache;
  class Drawer;  // one page's primitives onto one context
  cairo_font_face_t* FontFace(platform::FontId font);
  cairo_surface_t* ImageSurface(const std::shared_ptr<const engine::Image>& image);

  const platform::FontService& fonts_;
  std::unique_ptr<Cache> cache_;
};

}  // namespace tolmreports::render

#endif  // TOLMREPORTS_RENDER_LINUX_CAIRO_PAINTER_H_
