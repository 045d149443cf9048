// The preview's shared geometry.
#include "platform/preview_layout.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace tolmreports::platform {

// Turns page sizes in units into pixel positions at one zoom, then answers where a page stands and
// which one is in view. Layout must run before the queries, and again when the pages or the zoom
// change, because tops are stored in pixels but sizes in units. The zoom functions only compute a
// value, which takes effect once it is given to Layout.
double PreviewLayout::Pixels(double units) const {
  const double pixels = units * zoom_;
  return whole_pixels_ ? std::round(pixels) : pixels;
}

void PreviewLayout::Layout(const PreviewModel& model, double zoom, bool whole_pixels) {
  zoom_ = zoom;
  whole_pixels_ = whole_pixels;
  const int count = model.page_count();
  // The extra entry holds the desk's height; without pages it is just kGap.
  offsets_.assign(count + 1, 0);
  widths_.assign(count, 0);
  heights_.assign(count, 0);
  double y = kGap;
  content_width_ = 0;
  for (int i = 0; i < count; ++i) {
    model.PageSize(i, &widths_[i], &heights_[i]);
    offsets_[i] = y;
    // Adding the rounded height keeps the tops whole too: heights of 100 at zoom 1 give tops 12
    // and 124.
    y += Pixels(heights_[i]) + kGap;
    content_width_ = std::max(content_width_, Pixels(widths_[i]) + 2 * kGap);
  }
  offsets_[count] = y;
}

double PreviewLayout::PageLeft(int page, double view_width) const {
  const double left = (std::max(content_width_, view_width) - Pixels(widths_[page])) / 2;
  return whole_pixels_ ? std::round(left) : left;
}

int PreviewLayout::PageAt(double y) const {
  // The search leaves out the desk's height at the end. The gap below a page counts as that page,
  // and a y above the first top gives -1, clamped to 0.
  const int page = static_cast<int>(std::upper_bound(offsets_.begin(), offsets_.end() - 1, y) - offsets_.begin()) - 1;
  return std::clamp(page, 0, page_count() - 1);
}

int PreviewLayout::CurrentPage(double scroll_top) const {
  const double top = scroll_top + kGap;
  int page = PageAt(top);
  // A page 100 pixels tall with its top at 12 gives way to the next once top passes 62.
  if (page + 1 < page_count() && top > offsets_[page] + heights_[page] * zoom_ / 2) ++page;
  return page;
}

double PreviewLayout::FitWidthZoom(int page, double view_width) const {
  return (view_width - 2 * kGap) / widths_[page];
}

double PreviewLayout::FitPageZoom(int page, double view_width, double view_height) const {
  return std::min(FitWidthZoom(page, view_width), (view_height - 2 * kGap) / heights_[page]);
}

double ClampZoom(double zoom) { return std::clamp(zoom, 0.1, 4.0); }

double StepZoom(double zoom, int direction) {
  static constexpr double kZoomSteps[] = {10, 25, 50, 75, 100, 125, 150, 200, 300, 400};
  const double percent = zoom * 100;
  double next = percent;
  if (direction > 0) {
    for (double step : kZoomSteps) {
      // The half percent of tolerance stops a zoom just short of a step from landing on it: 99.7
      // goes to 125, not 100.
      if (step > percent + 0.5) {
        next = step;
        break;
      }
    }
  } else {
    for (double step : kZoomSteps) {
      // The steps ascend, so without a break the last match is the nearest one below: 110 goes to
      // 100.
      if (step < percent - 0.5) next = step;
    }
  }
  return next / 100;
}

std::string PreviewTitle(const std::string& report, int page, int page_count, double zoom) {
  char percent[16];
  std::snprintf(percent, sizeof percent, "%d%%", static_cast<int>(std::lround(zoom * 100)));
  return report + " - página " + std::to_string(page_count == 0 ? 0 : page + 1) + " de " + std::to_string(page_count) +
         " - " + percent;
}

}  // namespace tolmreports::platform
