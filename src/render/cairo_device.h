// The cairo device: draws prepared pages onto any cairo surface, with the same font files,
// glyph ids and advances that preparation measured (no hinting, no rounding of positions).
// It serves PNG pictures of pages here, and the preview window and printing, which hand it
// their own cairo contexts.
#ifndef TOLMREPORTS_RENDER_CAIRO_DEVICE_H_
#define TOLMREPORTS_RENDER_CAIRO_DEVICE_H_

#include <cairo.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "engine/prepared_page.h"
#include "platform/font_service.h"

namespace tolmreports::render {

class CairoDevice {
 public:
  // `fonts` is the service that prepared the pages; it is borrowed and must outlive the device.
  explicit CairoDevice(const platform::FontService& fonts);
  ~CairoDevice();
  CairoDevice(const CairoDevice&) = delete;
  CairoDevice& operator=(const CairoDevice&) = delete;

  // Draws the page's primitives onto `cr`, whose user space must be report units with the
  // origin at the page's top-left corner (the caller scales and translates for its device).
  // Draws no background. Leaves the context's state as it found it.
  // Throws OutputError when a font cannot be loaded or a picture is malformed.
  void DrawPage(cairo_t* cr, const engine::PreparedPage& page);

 private:
  struct Cache;
  cairo_font_face_t* FontFace(platform::FontId font);
  cairo_surface_t* ImageSurface(const std::shared_ptr<const engine::Image>& image);

  const platform::FontService& fonts_;
  std::unique_ptr<Cache> cache_;
};

// A page drawn at `dpi` (96 gives one pixel per report unit) on white: cairo's ARGB32 pixels
// (0xAARRGGBB per 32-bit word, rows of `stride` bytes).
struct PageRaster {
  int width = 0, height = 0, stride = 0;
  std::vector<std::uint8_t> pixels;
  // The colour of a pixel. REQUIRES: 0 <= x < width, 0 <= y < height.
  engine::Color At(int x, int y) const;
};
PageRaster RasterizePage(const engine::PreparedPage& page, const platform::FontService& fonts, double dpi);

// Writes the page drawn at `dpi` on white as a PNG file. Throws OutputError naming the file.
void WritePagePng(const engine::PreparedPage& page, const platform::FontService& fonts, double dpi,
                  const std::filesystem::path& path);

}  // namespace tolmreports::render

#endif  // TOLMREPORTS_RENDER_CAIRO_DEVICE_H_
