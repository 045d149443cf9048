// The GDI painter (Windows): draws prepared pages onto any GDI device context, a printer's or
// a window's, with the same fonts, glyph ids and advances that preparation measured, so that
// what the preview shows is what the printer prints. On a printer's context glyphs go by their
// ids with ExtTextOutW and the run's advances; on a display's (the preview, the pictures of
// pages) the glyph rasterizer (render/glyph_rasterizer.h) draws them, unhinted at their
// fractional positions and smoothed, as on Linux. Pictures keep their stored smoothing. The preview window hands it
// its device context (platform/windows/page_surface.h); the print job (winspool_job.cc)
// draws with it on the printer's.
#ifndef TOLMREPORTS_RENDER_WINDOWS_GDI_PAINTER_H_
#define TOLMREPORTS_RENDER_WINDOWS_GDI_PAINTER_H_

#include <windows.h>

#include <memory>

#include "engine/prepared_page.h"
#include "platform/font_service.h"
#include "render/page_painter.h"

namespace tolmreports::render {

class GdiPainter final : public PagePainter {
 public:
  // `fonts` is the service that prepared the pages; it is borrowed and must outlive the painter.
  explicit GdiPainter(const platform::FontService& fonts);
  ~GdiPainter() override;
  GdiPainter(const GdiPainter&) = delete;
  GdiPainter& operator=(const GdiPainter&) = delete;

  // Draws onto the surface's device context at its place and scale, as the overload below.
  void DrawPage(platform::PageSurface& surface, const engine::PreparedPage& page) override;

  // Draws the page's primitives onto `dc`, in its device pixels: the page's top-left corner
  // at (left, top) and `scale` pixels per report unit (a 600 dpi printer: 6.25). Draws no
  // background. Leaves the context's state as it found it.
  // Throws OutputError when a font cannot be made or a picture is malformed.
  void DrawPage(HDC dc, const engine::PreparedPage& page, double left, double top, double scale);

 private:
  struct Cache;
  class Drawer;  // one page's primitives onto one context
  const platform::FontService& fonts_;
  std::unique_ptr<Cache> cache_;
};

}  // namespace tolmreports::render

#endif  // TOLMREPORTS_RENDER_WINDOWS_GDI_PAINTER_H_
