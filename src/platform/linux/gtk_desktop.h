// What the GTK parts of the platform layer share: starting GTK once per process and
// running a window's events until it closes.
#ifndef TOLMREPORTS_PLATFORM_LINUX_GTK_DESKTOP_H_
#define TOLMREPORTS_PLATFORM_LINUX_GTK_DESKTOP_H_

#include <gtk/gtk.h>

namespace tolmreports::platform::gtk {

// Starts GTK on the calling thread unless it runs already (the host's own GTK); true when a
// display is open.
bool Start();

// Runs the events of every window until `window` is destroyed.
void RunUntilDestroyed(GtkWidget* window);

// Handles the events that are pending, without waiting, and sends what GTK has for the
// display (a window destroyed goes from the screen at once).
void HandlePendingEvents();

}  // namespace tolmreports::platform::gtk

#endif  // TOLMREPORTS_PLATFORM_LINUX_GTK_DESKTOP_H_
