// What a page of the preview is drawn on under Windows: a GDI device context with the page's
// place and scale in its device pixels. The preview window makes it; the page painter
// (render/windows/gdi_painter.h) draws on it.
#ifndef TOLMREPORTS_PLATFORM_WINDOWS_PAGE_SURFACE_H_
#define TOLMREPORTS_PLATFORM_WINDOWS_PAGE_SURFACE_H_

#include <windows.h>

#include "platform/page_surface.h"

namespace tolmreports::platform {

struct PageSurface {
  HDC dc = nullptr;
  double left = 0, top = 0;  // the page's top-left corner, in device pixels
  double scale = 1;          // device pixels per report unit
};

}  // namespace tolmreports::platform

#endif  // TOLMREPORTS_PLATFORM_WINDOWS_PAGE_SURFACE_H_
