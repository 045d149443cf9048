// The paper, orientation and margins of a report's pages, as the preview's page set-up
// changes them.
#ifndef TOLMREPORTS_PLATFORM_PAGE_SETUP_H_
#define TOLMREPORTS_PLATFORM_PAGE_SETUP_H_

namespace tolmreports::platform {

// In millimetres.
struct PageSetup {
  double width_mm = 210, height_mm = 297;  // as the page is seen: landscape is wider than tall
  bool landscape = false;
  double margin_left = 10, margin_top = 10, margin_right = 10, margin_bottom = 10;
};

}  // namespace tolmreports::platform

#endif  // TOLMREPORTS_PLATFORM_PAGE_SETUP_H_
