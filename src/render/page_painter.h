// The page painter: draws prepared pages with the system's drawing library, with the same
// fonts, glyph ids and advances that preparation measured, so that what the preview shows is
// what the printer prints. Each system has its own (render/linux/cairo_painter.h: cairo;
// render/windows/gdi_painter.h: GDI), chosen by the build; this interface holds no drawing
// library, so that what draws pages (the preview model, the tests) is written once.
#ifndef TOLMREPORTS_RENDER_PAGE_PAINTER_H_
#define TOLMREPORTS_RENDER_PAGE_PAINTER_H_

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "engine/prepared_page.h"
#include "platform/font_service.h"
#include "platform/page_surface.h"

namespace tolmreports::render {

class PagePainter {
 public:
  virtual ~PagePainter() = default;

  // Draws the page's primitives onto `surface` (what the system's preview window draws on,
  // platform/page_surface.h), without a background. Leaves the surface's state as it found it.
  // Throws OutputError when a font cannot be made or a picture is malformed.
  virtual void DrawPage(platform::PageSurface& surface, const engine::PreparedPage& page) = 0;
};

// The system's painter. `fonts` is the service that prepared the pages; it is borrowed and
// must outlive the painter.
std::unique_ptr<PagePainter> NewPagePainter(const platform::FontService& fonts);

// A page drawn at `dpi` (96 gives one pixel per report unit) on white: 0x00RRGGBB per pixel,
// rows top to bottom.
struct PageRaster {
  int width = 0, height = 0;
  std::vector<std::uint32_t> pixels;
  // The colour of a pixel. REQUIRES: 0 <= x < width, 0 <= y < height.
  engine::Color At(int x, int y) const {
    const std::uint32_t p = pixels[static_cast<std::size_t>(y) * width + x];
    return {static_cast<std::uint8_t>(p >> 16), static_cast<std::uint8_t>(p >> 8), static_cast<std::uint8_t>(p)};
  }
};

// The page drawn by the system's painter at `dpi`. Throws OutputError when the picture of the
// page cannot be made, and what DrawPage throws.
PageRaster RasterizePage(const engine::PreparedPage& page, const platform::FontService& fonts, double dpi);

// Writes the page drawn at `dpi` on white as a PNG file. Throws OutputError naming the file.
void WritePagePng(const engine::PreparedPage& page, const platform::FontService& fonts, double dpi,
                  const std::filesystem::path& file);

// Writes `raster` as an 8-bit RGB PNG file. Throws OutputError naming the file.
void WriteRasterPng(const PageRaster& raster, const std::filesystem::path& file);

}  // namespace tolmreports::render

#endif  // TOLMREPORTS_RENDER_PAGE_PAINTER_H_
