// The preview window: a modal, maximised window that shows a report's pages for the user to
// look at, with a tool bar whose buttons print, open and save, export, zoom, find, show the
// outline, set the page up and move between pages. The window knows nothing of reports: it
// shows a PreviewModel, which draws the pages on the platform's surface (platform/
// page_surface.h) and carries out what the buttons ask. Linux implements the window with
// GTK 3 (src/platform/linux/gtk_preview_window.cc), Windows with the Windows API and its
// common controls (src/platform/windows/preview_window_windows.cc); what both windows do apart
// from their toolkits is the controller's (platform/preview_controller.h).
//
// Pages are drawn when they come into view, never all at once, so that a report of
// thousands of pages opens at once and pages smoothly.
#ifndef TOLMREPORTS_PLATFORM_PREVIEW_WINDOW_H_
#define TOLMREPORTS_PLATFORM_PREVIEW_WINDOW_H_

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/page_setup.h"
#include "platform/page_surface.h"

namespace tolmreports::platform {

// A place on a page, in report units (1/96 inch) from its top-left corner.
struct PageArea {
  int page = 0;  // from 0
  double x = 0, y = 0, width = 0, height = 0;
  friend bool operator==(const PageArea&, const PageArea&) = default;
};

enum class SearchDirection { kForward, kBackward };

// Whether a page set-up replaced the pages shown.
enum class PageSetupOutcome { kApplied, kKept };

// What a print from the preview did: nothing (the dialog cancelled), or the pages that went
// to a printer or to a PDF file.
struct PrintOutcome {
  bool printed = false;
  std::string printer;         // the queue, or empty for a file
  std::filesystem::path file;  // the PDF file printed to, or empty
  int pages = 0;               // the pages of one copy
  int copies = 1;
};

struct OutlineItem {
  std::string text;
  int level = 0;
  int page = 0;
  double y = 0;
};

// What the window shows and what its buttons do. The actions throw tolmreports::Error
// naming what failed; the window shows the message and stays open.
class PreviewModel {
 public:
  virtual ~PreviewModel() = default;

  virtual std::string title() const = 0;
  virtual int page_count() const = 0;
  // The size of a page in units. REQUIRES: 0 <= page < page_count().
  virtual void PageSize(int page, double* width, double* height) const = 0;
  // Draws the page onto `surface`, without a background.
  virtual void DrawPage(PageSurface& surface, int page) = 0;

  // The next occurrence of `text` (without regard to case) after `from`, or before it
  // backwards, wrapping around the report; from the start (or the end) without `from`.
  virtual std::optional<PageArea> Find(std::string_view text, const std::optional<PageArea>& from,
                                       SearchDirection direction) = 0;
  // Every occurrence of `text` on `page` (without regard to case), in the order that Find
  // goes through them forwards; HitCountOnPage only counts them. The window asks for the
  // pages it draws and counts page by page: nothing holds the hits of a whole report, which
  // may be millions. REQUIRES: 0 <= page < page_count().
  virtual std::vector<PageArea> HitsOnPage(std::string_view text, int page) = 0;
  virtual int HitCountOnPage(std::string_view text, int page) = 0;
  virtual std::vector<OutlineItem> Outline() const = 0;

  // Prints through the print dialog (or straight to the printer); `current_page` for a
  // dialog that offers it. Returns what went where.
  virtual PrintOutcome Print(int current_page) = 0;
  // Saves the pages to a file of this program's own format, and opens one, whose pages then
  // replace those shown.
  virtual void Save(const std::filesystem::path& file) = 0;
  virtual void Open(const std::filesystem::path& file) = 0;
  virtual void ExportPdf(const std::filesystem::path& file) = 0;
  virtual void ExportPng(const std::filesystem::path& file, int page) = 0;
  // The pages' set-up, or nullopt when the pages cannot be prepared anew (a saved report
  // that was opened).
  virtual std::optional<PageSetup> CurrentPageSetup() const = 0;
  // Prepares the report anew with `setup`. When the new pages cut some of the report off,
  // `go_on` is asked with what they cut before they replace the pages shown; when it says
  // no, or the user cancelled the preparation, the pages and the set-up stay (kKept).
  virtual PageSetupOutcome ApplyPageSetup(const PageSetup& setup, const std::function<bool(const PageCut&)>& go_on) = 0;
};

struct PreviewOptions {
  // The tool-bar buttons, by the names that layouts store: "pbPrint", "pbLoad", "pbSave",
  // "pbExport", "pbZoom", "pbFind", "pbOutline", "pbPageSetup", "pbNavigator",
  // "pbExportQuick". Others are left out.
  std::vector<std::string> buttons;
  int zoom_percent = 100;
  // The folder that the quick export writes into; the user's documents folder when empty.
  std::filesystem::path quick_export_folder;
};

// What a benchmark or a test may ask of an open window from its own callbacks.
class PreviewControl {
 public:
  virtual ~PreviewControl() = default;
  virtual void GoToPage(int page) = 0;
  virtual int current_page() const = 0;
  virtual void Close() = 0;
};
struct PreviewHooks {
  std::function<void(PreviewControl&)> shown;            // once the window is on screen
  std::function<void(PreviewControl&, int page)> drawn;  // after each page drawn on screen
};

// Shows the window and returns when the user has closed it. REQUIRES: HasDisplay().
// Throws what the model throws while drawing (an error of a font or a picture).
void RunPreviewWindow(PreviewModel& model, const PreviewOptions& options, const PreviewHooks* hooks = nullptr);

}  // namespace tolmreports::platform

#endif  // TOLMREPORTS_PLATFORM_PREVIEW_WINDOW_H_
