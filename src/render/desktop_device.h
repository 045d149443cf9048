// The desktop device: printing and previewing as a person uses them. Printing goes through
// the print dialog with the request's printer preselected when there is a display, and
// straight to that printer when there is none; the job reaches the spooler through the
// system's sender (render/print_job.h): on Linux the PDF that the PDF device writes, on
// Windows the pages drawn with GDI on the printer. Previewing opens the preview window on the
// prepared pages, which the system's painter draws (render/page_painter.h). Written once for
// both systems.
//
//   display   printers   Print                                 Preview
//   yes       some       the dialog; cancelling prints nothing  the window
//   yes       none       a message box says so; nothing printed the window
//   no        some       the preselected printer, no dialog     Error: no display
//   no        none       PrintError: nobody would see a message Error: no display
#ifndef TOLMREPORTS_RENDER_DESKTOP_DEVICE_H_
#define TOLMREPORTS_RENDER_DESKTOP_DEVICE_H_

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/page_store.h"
#include "engine/preparation.h"
#include "engine/prepared_page.h"
#include "platform/desktop.h"
#include "platform/font_service.h"
#include "platform/preview_window.h"
#include "render/desktop_output.h"
#include "render/output_device.h"
#include "render/page_painter.h"
#include "render/print_job.h"

namespace tolmreports::render {

// The message that the print dialog's place shows on a machine without printers.
inline constexpr const char* kNoPrinterMessage =
    "Nenhuma impressora está instalada neste computador. O relatório não foi impresso.";

class DesktopDevice final : public OutputDevice {
 public:
  // `fonts` is the service that prepared the reports; borrowed, it must outlive the device.
  explicit DesktopDevice(platform::FontService& fonts);

  // Throws PrintError when the spooler refuses the job or, without a display, when there
  // is no printer to send it to; OutputError when the PDF cannot be written.
  void Print(const engine::PreparedReport& report, const OutputRequest& request) override;
  // Throws OutputError when there is no display, and what drawing a page throws.
  void Preview(const engine::PreparedReport& report, const OutputRequest& request) override;

  // The pages of a report go into a page store as they are prepared (a scratch file: the
  // preview of a million rows holds a few pages in memory), and the stream's Finish prints
  // or previews them from there. Throws engine::PageStoreError when the store cannot keep a
  // page (no scratch file, a full disk).
  std::unique_ptr<PageStream> BeginPages(std::string_view entry_point) override;
  // Previews `pages` as Preview does.
  void PreviewPages(std::unique_ptr<engine::PageSource> pages, const OutputRequest& request);

  // Without a display: OutputError for a run that previews, PrintError when no printer is
  // installed (the errors that Preview and Print would raise after the host's files were
  // read). With a display every run can deliver.
  void CheckCanDeliver(std::string_view entry_point, ExpectedOutput expected) override;

  // For tests and benchmarks: hooks into the preview window that Preview opens.
  void set_preview_hooks(const platform::PreviewHooks* hooks) { hooks_ = hooks; }

  // Prints `pages` as Print does, from the preview's page `current_page`; returns what went
  // where.
  platform::PrintOutcome PrintFrom(const engine::PageSource& pages, const OutputRequest& request, int current_page);

 private:
  platform::FontService& fonts_;
  const platform::PreviewHooks* hooks_ = nullptr;
};

// The progress of a long preparation, shown in a progress window once it has taken longer
// than `delay` and there is a display. Cancelling the window makes the callback return false.
class PreparationProgressWindow final : public PreparationProgress {
 public:
  explicit PreparationProgressWindow(std::string title,
                                     std::chrono::milliseconds delay = std::chrono::milliseconds(500));
  ~PreparationProgressWindow() override;
  // The callback for engine::PrepareReport; valid while this object lives.
  const engine::PreparationProgress& callback() const override { return callback_; }
  // Whether the window was shown.
  bool shown() const { return window_ != nullptr; }

 private:
  bool Update(int pass, int passes, int pages, int total_pages);

  std::string title_;
  std::chrono::steady_clock::time_point start_;
  std::chrono::milliseconds delay_;
  std::chrono::steady_clock::time_point last_update_;
  std::unique_ptr<platform::ProgressWindow> window_;
  bool display_checked_ = false;
  bool display_ = false;
  engine::PreparationProgress callback_;
};

// The preview's view of a prepared report: it draws pages with the system's painter, finds
// text, saves and opens, exports and prints; page set-up prepares anew through the request.
// The pages come from a page source, one at a time (a page store for a long report).
// Tested without a window.
class PreparedReportModel final : public platform::PreviewModel {
 public:
  // `report` is borrowed: it must outlive the model.
  PreparedReportModel(const engine::PreparedReport& report, const OutputRequest& request,
                      platform::FontService& fonts, DesktopDevice* printer);
  PreparedReportModel(std::unique_ptr<engine::PageSource> pages, const OutputRequest& request,
                      platform::FontService& fonts, DesktopDevice* printer);
  ~PreparedReportModel() override;

  std::string title() const override;
  int page_count() const override;
  void PageSize(int page, double* width, double* height) const override;
  void DrawPage(platform::PageSurface& surface, int page) override;
  std::optional<platform::PageArea> Find(std::string_view text, const std::optional<platform::PageArea>& from,
                                         platform::SearchDirection direction) override;
  std::vector<platform::PageArea> HitsOnPage(std::string_view text, int page) override;
  int HitCountOnPage(std::string_view text, int page) override;
  std::vector<platform::OutlineItem> Outline() const override;
  platform::PrintOutcome Print(int current_page) override;
  void Save(const std::filesystem::path& file) override;
  void Open(const std::filesystem::path& file) override;
  void ExportPdf(const std::filesystem::path& file) override;
  void ExportPng(const std::filesystem::path& file, int page) override;
  std::optional<platform::PageSetup> CurrentPageSetup() const override;
  platform::PageSetupOutcome ApplyPageSetup(const platform::PageSetup& setup,
                                            const std::function<bool(const platform::PageCut&)>& go_on) override;

  const engine::PageSource& pages() const { return *pages_; }

 private:
  struct Hit {
    int page = 0;
    std::size_t run = 0, offset = 0;  // the run of the page and the byte in its text
  };
  platform::PageArea AreaOf(const Hit& hit, std::size_t length) const;
  // Calls `found(hit)` for each occurrence of `text` on `page`, in reading order.
  template <class Found>
  void ForEachHitOnPage(std::string_view text, int page, Found&& found) const;

  std::unique_ptr<engine::PageSource> pages_;  // a report opened or prepared anew replaces them
  OutputRequest request_;
  platform::FontService& fonts_;
  DesktopDevice* printer_;
  std::unique_ptr<PagePainter> painter_;
  std::optional<std::pair<platform::PageArea, Hit>> last_hit_;
  bool opened_ = false;  // pages from a saved report, which cannot be prepared anew
};

}  // namespace tolmreports::render

#endif  // TOLMREPORTS_RENDER_DESKTOP_DEVICE_H_
