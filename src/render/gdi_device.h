// The GDI device (Windows): draws prepared pages onto any GDI device context, a printer's or
// a window's, with the same fonts, glyph ids and advances that preparation measured, so that
// what the preview shows is what the printer prints. Glyphs go by their ids with ExtTextOutW
// and the run's advances; pictures keep their stored smoothing.
#ifndef TOLMREPORTS_RENDER_GDI_DEVICE_H_
#define TOLMREPORTS_RENDER_GDI_DEVICE_H_

#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "engine/prepared_page.h"
#include "platform/font_service.h"

namespace tolmreports::render {

class GdiDevice {
 public:
  // `fonts` is the service that prepared the pages; it is borrowed and must outlive the device.
  explicit GdiDevice(const platform::FontService& fonts);
  ~GdiDevice();
  GdiDevice(const GdiDevice&) = delete;
  GdiDevice& operator=(const GdiDevice&) = delete;

  // Draws the page's primitives onto `dc`, in its device pixels: the page's top-left corner
  // at (left, top) and `scale` pixels per report unit (a 600 dpi printer: 6.25). Draws no
  // background. Leaves the context's state as it found it.
  // Throws OutputError when a font cannot be made or a picture is malformed.
  void DrawPage(HDC dc, const engine::PreparedPage& page, double left, double top, double scale);

 private:
  struct Cache;
  const platform::FontService& fonts_;
  std::unique_ptr<Cache> cache_;
};

// A page drawn by the GDI device at `dpi` (96 gives one pixel per report unit) on white, in a
// memory bitmap: 0x00RRGGBB per pixel, rows top to bottom.
struct GdiPageRaster {
  int width = 0, height = 0;
  std::vector<std::uint32_t> pixels;
  // The colour of a pixel. REQUIRES: 0 <= x < width, 0 <= y < height.
  engine::Color At(int x, int y) const {
    const std::uint32_t p = pixels[static_cast<std::size_t>(y) * width + x];
    return {static_cast<std::uint8_t>(p >> 16), static_cast<std::uint8_t>(p >> 8), static_cast<std::uint8_t>(p)};
  }
};
// Throws OutputError when the bitmap cannot be made, and what DrawPage throws.
GdiPageRaster RasterizePageGdi(const engine::PreparedPage& page, const platform::FontService& fonts, double dpi);

// Writes `raster` as an 8-bit RGB PNG file. Throws OutputError naming the file.
void WriteRasterPng(const GdiPageRaster& raster, const std::filesystem::path& file);

}  // namespace tolmreports::render

#endif  // TOLMREPORTS_RENDER_GDI_DEVICE_H_
