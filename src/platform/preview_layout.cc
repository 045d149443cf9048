// The preview's shared geometry: the pages' rows, the thumbnails' panel, the zoom steps.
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

void PreviewLayout::Layout(const PreviewModel& model, double zoom, bool whole_pixels, double view_width) {
  zoom_ = zoom;
  whole_pixels_ = whole_pixels;
  const int count = model.page_count();
  widths_.assign(count, 0);
  heights_.assign(count, 0);
  cell_width_ = 0;
  thumbnail_box_height_ = 0;
  for (int i = 0; i < count; ++i) {
    model.PageSize(i, &widths_[i], &heights_[i]);
    cell_width_ = std::max(cell_width_, Pixels(widths_[i]));
    thumbnail_box_height_ = std::max(thumbnail_box_height_, std::round(heights_[i] * thumbnails::Zoom(widths_[i], heights_[i])));
  }
  columns_ = 1;
  columns_ = ColumnsFor(view_width);
  const int rows = (count + columns_ - 1) / columns_;
  row_tops_.assign(rows + 1, 0);
  double y = kGap;
  for (int row = 0; row < rows; ++row) {
    row_tops_[row] = y;
    double height = 0;
    for (int page = row * columns_; page < std::min(count, (row + 1) * columns_); ++page) {
      height = std::max(height, Pixels(heights_[page]));
    }
    y += height + kGap;
  }
  row_tops_[rows] = y;
  content_width_ = count == 0 ? 0 : columns_ * (cell_width_ + kGap) + kGap;
}

int PreviewLayout::ColumnsFor(double view_width) const {
  if (cell_width_ <= 0) return 1;
  const double across = std::floor((view_width - kGap) / (cell_width_ + kGap));
  // No more cells than pages, so that a short report stays centred.
  return static_cast<int>(std::clamp(across, 1.0, std::max(1.0, static_cast<double>(page_count()))));
}

double PreviewLayout::RowsLeft(double view_width) const { return (std::max(content_width_, view_width) - content_width_) / 2; }

double PreviewLayout::PageLeft(int page, double view_width) const {
  const double left = RowsLeft(view_width) + kGap + (page % columns_) * (cell_width_ + kGap) +
                      (cell_width_ - Pixels(widths_[page])) / 2;
  return whole_pixels_ ? std::round(left) : left;
}

int PreviewLayout::PageAt(double y) const {
  const int row = static_cast<int>(std::upper_bound(row_tops_.begin(), row_tops_.end() - 1, y) - row_tops_.begin()) - 1;
  return std::clamp(row * columns_, 0, page_count() - 1);
}

int PreviewLayout::PageAt(double x, double y, double view_width) const {
  const double cell = std::floor((x - RowsLeft(view_width) - kGap / 2) / (cell_width_ + kGap));
  const int column = static_cast<int>(std::clamp(cell, 0.0, static_cast<double>(columns_ - 1)));
  return std::min(PageAt(y) + column, page_count() - 1);
}

int PreviewLayout::CurrentPage(double scroll_top) const {
  const double top = scroll_top + kGap;
  const int row = RowOf(PageAt(top));
  const double lower_half = row_tops_[row] + (row_tops_[row + 1] - row_tops_[row] - kGap) / 2;
  return row + 1 < static_cast<int>(row_tops_.size()) - 1 && top > lower_half ? (row + 1) * columns_ : row * columns_;
}

double PreviewLayout::FitWidthZoom(int page, double view_width) const {
  return (view_width - 2 * kGap) / widths_[page];
}

double PreviewLayout::FitPageZoom(int page, double view_width, double view_height) const {
  return std::min(FitWidthZoom(page, view_width), (view_height - 2 * kGap) / heights_[page]);
}

namespace thumbnails {

double Zoom(double width_units, double height_units) {
  return width_units > 0 && height_units > 0 ? std::min(kBoxWidth / width_units, kBoxHeight / height_units) : 0;
}

ThumbnailPlace Place(const PreviewLayout& layout, int page) {
  const double width = layout.width_units(page), height = layout.height_units(page);
  ThumbnailPlace place;
  place.zoom = Zoom(width, height);
  place.width = std::max(1.0, std::round(width * place.zoom));
  place.height = std::max(1.0, std::round(height * place.zoom));
  place.x = std::round((kPanelWidth - place.width) / 2);
  // A page lower than the box stands at its foot, just above its number.
  const double box = layout.thumbnail_box_height();
  place.y = SlotTop(layout, page) + box - place.height;
  place.label_y = SlotTop(layout, page) + box + 2;
  return place;
}

int FirstInView(const PreviewLayout& layout, double top) {
  const double slot = std::floor((top - PreviewLayout::kGap) / Slot(layout));
  return static_cast<int>(std::clamp(slot, 0.0, static_cast<double>(layout.page_count())));
}

int PageAt(const PreviewLayout& layout, double y) {
  const double slot = std::floor((y - PreviewLayout::kGap / 2) / Slot(layout));
  return slot >= 0 && slot < layout.page_count() ? static_cast<int>(slot) : -1;
}

double TopShowing(const PreviewLayout& layout, int page, double top, double view_height) {
  const double height = Slot(layout);
  const double first = SlotTop(layout, page) - PreviewLayout::kGap / 2, last = first + height;
  if (first < top || height > view_height) return first;
  if (last > top + view_height) return last - view_height;
  return top;
}

}  // namespace thumbnails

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
