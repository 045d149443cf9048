// What a page of the preview is drawn on, in the drawing system of each platform: opaque
// here, so that the interfaces that pass it on (the preview model, the page painter) hold no
// drawing library. Each system defines it: platform/linux/page_surface.h (a cairo context),
// platform/windows/page_surface.h (a GDI device context with the page's place and scale);
// only what makes or draws on a surface includes those.
#ifndef TOLMREPORTS_PLATFORM_PAGE_SURFACE_H_
#define TOLMREPORTS_PLATFORM_PAGE_SURFACE_H_

namespace tolmreports::platform {

struct PageSurface;

}  // namespace tolmreports::platform

#endif  // TOLMREPORTS_PLATFORM_PAGE_SURFACE_H_
