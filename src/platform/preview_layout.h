// The geometry that the preview windows of both systems share: the pages one under another
// on the desk, centred, kGap pixels apart, at a zoom; which page a view scrolled to a place
// shows; the zoom steps and fits; the window's title.
#ifndef TOLMREPORTS_PLATFORM_PREVIEW_LAYOUT_H_
#define TOLMREPORTS_PLATFORM_PREVIEW_LAYOUT_H_

#include <string>
#include <vector>

#include "platform/preview_window.h"

namespace tolmreports::platform {

class PreviewLayout {
 public:
  static constexpr double kGap = 12;  // pixels around and between pages

  // Lays the model's pages out at `zoom` pixels per unit. With `whole_pixels` each page is a
  // whole number of pixels tall and wide and stands at a whole pixel (GDI draws in them).
  void Layout(const PreviewModel& model, double zoom, bool whole_pixels);

  int page_count() const { return static_cast<int>(widths_.size()); }
  double zoom() const { return zoom_; }
  // The top of a page on the desk, in pixels; top(page_count()) is the desk's height.
  double top(int page) const { return offsets_[page]; }
  double desk_height() const { return offsets_.back(); }
  double desk_width() const { return content_width_; }
  // A page's size in units, and in pixels at the zoom.
  double width_units(int page) const { return widths_[page]; }
  double height_units(int page) const { return heights_[page]; }
  double width_pixels(int page) const { return Pixels(widths_[page]); }
  double height_pixels(int page) const { return Pixels(heights_[page]); }
  // The left edge of a page in a view `view_width` pixels wide.
  double PageLeft(int page, double view_width) const;

  // The page that crosses the desk's line `y` (the last page below the desk's end).
  // REQUIRES: page_count() > 0.
  int PageAt(double y) const;
  // The current page of a view scrolled to `scroll_top`: the first page whose lower half is
  // still in view. REQUIRES: page_count() > 0.
  int CurrentPage(double scroll_top) const;

  // The zoom at which `page` fills a view's width, and at which it fits the view whole.
  double FitWidthZoom(int page, double view_width) const;
  double FitPageZoom(int page, double view_width, double view_height) const;

 private:
  double Pixels(double units) const;

  double zoom_ = 1;
  bool whole_pixels_ = false;
  std::vector<double> offsets_{kGap}, widths_, heights_;
  double content_width_ = 0;
};

// A zoom within the preview's bounds, 10 % to 400 %.
double ClampZoom(double zoom);
// The next of the zoom steps (10, 25, 50, 75, 100, 125, 150, 200, 300, 400 %) in `direction`
// (> 0 in, < 0 out) from `zoom`; `zoom` itself past the last step.
double StepZoom(double zoom, int direction);
// "Contas a Receber - página 3 de 12 - 100%": the window's title at `page` (from 0).
std::string PreviewTitle(const std::string& report, int page, int page_count, double zoom);

}  // namespace tolmreports::platform

#endif  // TOLMREPORTS_PLATFORM_PREVIEW_LAYOUT_H_
