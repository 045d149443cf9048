// What a page of the preview is drawn on, in the drawing system of each platform: on Linux a
// cairo context whose user space is report units from the page's top-left corner; on
// Windows a GDI device context with the page's place and scale in its device pixels.
#ifndef TOLMREPORTS_PLATFORM_PAGE_SURFACE_H_
#define TOLMREPORTS_PLATFORM_PAGE_SURFACE_H_

#if defined(_WIN32)
#include <windows.h>
#else
#include <cairo.h>
#endif

namespace tolmreports::platform {

#if defined(_WIN32)
struct PageSurface {
  HDC dc = nullptr;
  double left = 0, top = 0;  // the page's top-left corner, in device pixels
  double scale = 1;          // device pixels per report unit
};
#else
struct PageSurface {
  cairo_t* cr = nullptr;
};
#endif

}  // namespace tolmreports::platform

#endif  // TOLMREPORTS_PLATFORM_PAGE_SURFACE_H_
