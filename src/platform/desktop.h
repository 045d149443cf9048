// The desktop of the user who runs a report: whether windows can be shown at all, a message
// box, the print dialog and the progress window. Declared without any type of the operating
// system; Linux implements them with GTK 3 (src/platform/linux/gtk_desktop.cc), Windows with
// the Windows API (src/platform/windows/desktop_windows.cc).
//
// Every call runs on the host's calling thread and returns when its window has closed. The
// library starts the toolkit itself, once per process, when the host has not; a host that
// is a program of the same toolkit has its own started already, and that one is used.
#ifndef TOLMREPORTS_PLATFORM_DESKTOP_H_
#define TOLMREPORTS_PLATFORM_DESKTOP_H_

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <string_view>
#include <vector>

namespace tolmreports::platform {

// Whether windows can be shown: a display is named and the toolkit could open it. A server
// without one gets false, and no window is ever tried. Never throws.
bool HasDisplay();

// A modal message box with an OK button. REQUIRES: HasDisplay().
void ShowMessage(std::string_view title, std::string_view text);

// Pages of a print job, from 0, both ends included.
struct PageRange {
  int first = 0, last = 0;
  friend bool operator==(const PageRange&, const PageRange&) = default;
};

// What the user chose in the print dialog.
struct PrintChoice {
  std::string printer;            // the queue; empty when `file` is set
  std::filesystem::path file;     // the user printed to a PDF file instead of a printer
  int copies = 1;
  bool collate = true;
  std::vector<PageRange> pages;   // empty for every page
  // Linux: the job attributes that the dialog's other choices give CUPS (pages per side,
  // the Job tab's, the printer's own options of its Colour and quality tabs), by name.
  std::vector<std::pair<std::string, std::string>> job_options;
  // The printer's settings as the user left them in the dialog, in the system's own form
  // (Windows: the DEVMODEW the dialog returned, which the printer's device context is made
  // from); empty where the system keeps them itself (CUPS) or for the printer's defaults.
  std::vector<unsigned char> device_settings;
};

// The modal print dialog, opened on the installed printer named `preselected` (its own
// spelling; empty for the system's default), for a report of `page_count` pages shown at
// `current_page` (from 0). Returns what the user chose, or nullopt when the dialog was
// cancelled or closed. REQUIRES: HasDisplay().
std::optional<PrintChoice> RunPrintDialog(const std::string& preselected, int page_count, int current_page);

// A small window with a progress bar and a cancel button, shown while a long preparation
// runs; it goes away when destroyed.
class ProgressWindow {
 public:
  virtual ~ProgressWindow() = default;
  // Shows `text` and `fraction` (0 to 1; negative for a bar that only shows activity) and
  // handles the window's pending events. Returns false once the user has cancelled.
  virtual bool Update(std::string_view text, double fraction) = 0;
};

// REQUIRES: HasDisplay().
std::unique_ptr<ProgressWindow> NewProgressWindow(std::string_view title);

}  // namespace tolmreports::platform

#endif  // TOLMREPORTS_PLATFORM_DESKTOP_H_
