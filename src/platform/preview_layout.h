// The geometry that the preview windows of both systems share: the pages on the desk in
// rows, kGap pixels apart, at a zoom (one page a row, centred, until pages small enough at
// the zoom leave room for two or more across the view, as in a document viewer); which page
// a view scrolled to a place shows; the zoom steps and fits; the thumbnails' panel; the
// window's title.
#ifndef TOLMREPORTS_PLATFORM_PREVIEW_LAYOUT_H_
#define TOLMREPORTS_PLATFORM_PREVIEW_LAYOUT_H_

#include <cstddef>
#include <list>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/preview_window.h"

namespace tolmreports::platform {

class PreviewLayout {
 public:
  static constexpr double kGap = 12;  // pixels around and between pages

  // Lays the model's pages out at `zoom` pixels per unit for a view `view_width` pixels
  // wide: as many pages to a row as cells as wide as the widest page fit across the view
  // (at least one), each row as tall as its tallest page; a page stands at the top of its
  // cell, centred across it. With `whole_pixels` each page is a whole number of pixels tall
  // and wide and stands at a whole pixel (GDI draws in them).
  void Layout(const PreviewModel& model, double zoom, bool whole_pixels, double view_width);

  int page_count() const { return static_cast<int>(widths_.size()); }
  double zoom() const { return zoom_; }
  // The pages of a row, and the row of a page (pages follow one another across the rows).
  int columns() const { return columns_; }
  int RowOf(int page) const { return page / columns_; }
  // The number of pages a row holds in a view `view_width` pixels wide at the zoom laid out.
  int ColumnsFor(double view_width) const;
  // The top of a page (of its row) on the desk, in pixels.
  double top(int page) const { return row_tops_[RowOf(page)]; }
  double desk_height() const { return row_tops_.back(); }
  double desk_width() const { return content_width_; }
  // A page's size in units, and in pixels at the zoom.
  double width_units(int page) const { return widths_[page]; }
  double height_units(int page) const { return heights_[page]; }
  double width_pixels(int page) const { return Pixels(widths_[page]); }
  double height_pixels(int page) const { return Pixels(heights_[page]); }
  // The left edge of a page in a view `view_width` pixels wide (the rows centred in it when
  // it is wider than the desk).
  double PageLeft(int page, double view_width) const;

  // The first page of the row that crosses the desk's line `y` (the last row below the
  // desk's end). REQUIRES: page_count() > 0.
  int PageAt(double y) const;
  // The page of that row whose cell is across from `x` (the row's nearest page, when `x`
  // falls beyond its last), in a view `view_width` pixels wide. REQUIRES: page_count() > 0.
  int PageAt(double x, double y, double view_width) const;
  // The current page of a view scrolled to `scroll_top`: the first page of the first row
  // whose lower half is still in view. REQUIRES: page_count() > 0.
  int CurrentPage(double scroll_top) const;

  // The zoom at which `page` fills a view's width, and at which it fits the view whole.
  double FitWidthZoom(int page, double view_width) const;
  double FitPageZoom(int page, double view_width, double view_height) const;

  // The height of the tallest of the pages' thumbnails (platform/preview_layout.h's
  // thumbnails), which every slot of the thumbnails' panel takes.
  double thumbnail_box_height() const { return thumbnail_box_height_; }

 private:
  double Pixels(double units) const;
  // The left edge of the first cell in a view `view_width` pixels wide.
  double RowsLeft(double view_width) const;

  double zoom_ = 1;
  bool whole_pixels_ = false;
  int columns_ = 1;
  std::vector<double> row_tops_{kGap}, widths_, heights_;
  double cell_width_ = 0;     // the widest page's width in pixels
  double content_width_ = 0;  // a full row's width with the gaps around and between its cells
  double thumbnail_box_height_ = 0;
};

// --- The thumbnails' panel: a column of small pages, a slot each (the page fitted into a
// box at most kBoxWidth x kBoxHeight, centred across the panel, its number under it; the
// slots as tall as the tallest small page needs), drawn only as they come into view.
struct ThumbnailPlace {
  double x = 0, y = 0, width = 0, height = 0;  // the small page, on the panel's desk
  double zoom = 0;                             // its pixels per unit
  double label_y = 0;                          // the top of its number's line
};
namespace thumbnails {
inline constexpr double kPanelWidth = 168;  // the panel's width, less its scroll bar
inline constexpr double kBoxWidth = 120, kBoxHeight = 150, kLabelHeight = 18;
// The zoom of a page's thumbnail, which fits it into the largest box.
double Zoom(double width_units, double height_units);
// A slot's height, from the top of its small page to the next one's.
inline double Slot(const PreviewLayout& layout) { return layout.thumbnail_box_height() + kLabelHeight + PreviewLayout::kGap; }
// The panel's desk: the slots of the pages and a gap at the top.
inline double DeskHeight(const PreviewLayout& layout) { return layout.page_count() * Slot(layout) + PreviewLayout::kGap; }
// The top of a page's slot (of its small page's box) on the panel's desk.
inline double SlotTop(const PreviewLayout& layout, int page) { return PreviewLayout::kGap + page * Slot(layout); }
// Where a page's thumbnail stands. REQUIRES: 0 <= page < layout.page_count().
ThumbnailPlace Place(const PreviewLayout& layout, int page);
// The first page whose slot reaches below the panel's desk line `top` (page_count() when
// none does): where drawing a view at `top` starts.
int FirstInView(const PreviewLayout& layout, double top);
// The page whose slot crosses the panel's desk line `y`, or -1 beyond the pages.
int PageAt(const PreviewLayout& layout, double y);
// Where the panel's view `view_height` pixels tall, now at `top`, stands so that `page`'s
// slot is wholly in it: `top` itself when it is already.
double TopShowing(const PreviewLayout& layout, int page, double top, double view_height);
}  // namespace thumbnails

// The small pages drawn, kept for the next frames so that a page's thumbnail is drawn once
// while it stays in view (marking another current page, scrolling back) and not for every
// frame: at most `capacity` of them, the one used longest ago dropped first. `Picture` is
// the toolkit's image (owned, movable).
template <class Picture>
class ThumbnailCache {
 public:
  explicit ThumbnailCache(std::size_t capacity) : capacity_(capacity) {}
  // The page's picture, or nullptr when it is not kept.
  const Picture* Find(int page) {
    const auto it = index_.find(page);
    if (it == index_.end()) return nullptr;
    used_.splice(used_.begin(), used_, it->second);
    return &it->second->second;
  }
  const Picture& Put(int page, Picture picture) {
    if (const auto it = index_.find(page); it != index_.end()) {
      used_.erase(it->second);
      index_.erase(it);
    }
    used_.emplace_front(page, std::move(picture));
    index_[page] = used_.begin();
    if (used_.size() > capacity_) {
      index_.erase(used_.back().first);
      used_.pop_back();
    }
    return used_.front().second;
  }
  void Clear() {
    index_.clear();
    used_.clear();
  }
  std::size_t size() const { return used_.size(); }

 private:
  std::size_t capacity_;
  std::list<std::pair<int, Picture>> used_;  // the most recently used first
  std::unordered_map<int, typename std::list<std::pair<int, Picture>>::iterator> index_;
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
