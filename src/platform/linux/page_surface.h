// What a page of the preview is drawn on under Linux: a cairo context whose user space is
// report units from the page's top-left corner. The preview window makes it; the page
// painter (render/linux/cairo_painter.h) draws on it.
#ifndef TOLMREPORTS_PLATFORM_LINUX_PAGE_SURFACE_H_
#define TOLMREPORTS_PLATFORM_LINUX_PAGE_SURFACE_H_

#include <cairo.h>

#include "platform/page_surface.h"

namespace tolmreports::platform {

struct PageSurface {
  cairo_t* cr = nullptr;
};

}  // namespace tolmreports::platform

#endif  // TOLMREPORTS_PLATFORM_LINUX_PAGE_SURFACE_H_
