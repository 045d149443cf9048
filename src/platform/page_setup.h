// The paper, orientation and margins of a report's pages, as the preview's page set-up
// changes them.
#ifndef TOLMREPORTS_PLATFORM_PAGE_SETUP_H_
#define TOLMREPORTS_PLATFORM_PAGE_SETUP_H_

#include <string>
#include <vector>

namespace tolmreports::platform {

// In millimetres.
struct PageSetup {
  double width_mm = 210, height_mm = 297;  // as the page is seen: landscape is wider than tall
  bool landscape = false;
  double margin_left = 10, margin_top = 10, margin_right = 10, margin_bottom = 10;
};

// What the pages of a set-up cut off of the report: how far, in millimetres, it reaches past
// the printable width (the paper less its right margin) and past the paper's bottom edge,
// and the fixed texts (column titles, labels) of what is cut off, wholly and in part.
struct PageCut {
  double width_mm = 0, height_mm = 0;
  std::vector<std::string> whole_texts, part_texts;
};

}  // namespace tolmreports::platform

#endif  // TOLMREPORTS_PLATFORM_PAGE_SETUP_H_
