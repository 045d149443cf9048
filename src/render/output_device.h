// The output devices: where a prepared report goes when a run prints or previews it. The
// run asks one device, chosen once per run: the output directory (TOLMREPORTS_OUTPUT), or the
// print dialog and the preview window of the platform.
#ifndef TOLMREPORTS_RENDER_OUTPUT_DEVICE_H_
#define TOLMREPORTS_RENDER_OUTPUT_DEVICE_H_

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/page_store.h"
#include "engine/prepared_page.h"
#include "platform/page_setup.h"

namespace tolmreports::render {

// What a run tells the device besides the pages. The members after the first two have
// default initializers, so that {entry point, printer} stays a whole request.
struct OutputRequest {
  std::string entry_point;  // "PrintContasReceber"
  std::string printer;      // the printer to preselect; empty for the system's default
  std::string title{};      // the report's name in windows and print queues; the entry point when empty
  // The preview window's tool-bar buttons ("pbPrint", ...) and its zoom at start, per cent.
  std::vector<std::string> preview_buttons{};
  int preview_zoom = 100;
  // The report's page set-up, and what prepares the report anew with another one (the
  // preview's page set-up button); empty when the report cannot be prepared anew. It
  // returns the new pages, or nullptr when the user cancelled that preparation.
  platform::PageSetup page_setup{};
  std::function<std::unique_ptr<engine::PageSource>(const platform::PageSetup&)> prepare_again{};
  // Called once the report has reached its destination: the PDF and its JSON under their
  // final names, the job taken by the spooler (or the PDF file the print dialog asked for),
  // the preview window on screen. The run deletes the host's exchange files then. May be
  // empty; not called when the output fails or the user cancels the print dialog.
  std::function<void()> delivered{};
};

enum class OutputKind { kPrint, kPreview };

// What a run will ask of its device, as far as is known before it reads any file: the
// reports that always print or always preview say so; the others decide by their
// configuration.
enum class ExpectedOutput { kPrint, kPreview, kEither };

// A report drawn page by page while it is prepared (into a PDF, or into a page store for the
// print dialog and the preview window), so that no more than one page is held in memory at
// a time. Destroying a stream that was not finished leaves nothing behind.
class PageStream {
 public:
  virtual ~PageStream() = default;

  // Draws or stores the next page; the object given is not kept. Throws tolmreports::Error
  // naming what failed.
  virtual void AddPage(const engine::PreparedPage& page) = 0;
  // The same for a page the caller gives up, which a stream may draw on after this returns
  // (on another thread) without copying it.
  virtual void AddPage(engine::PreparedPage&& page) { AddPage(static_cast<const engine::PreparedPage&>(page)); }

  // The report's outline, once every page is added (a preview leads to its groups).
  virtual void set_outline(std::vector<engine::OutlineEntry> outline) {}

  // Completes the report as a print or a preview for `request`.
  // Throws tolmreports::Error naming what failed. REQUIRES: called once.
  virtual void Finish(const OutputRequest& request, OutputKind kind) = 0;

  virtual int page_count() const = 0;
};

class OutputDevice {
 public:
  virtual ~OutputDevice() = default;

  // A stream for the pages of a report of `entry_point` as they are prepared, or nullptr
  // when the device needs the whole report in memory at once.
  virtual std::unique_ptr<PageStream> BeginPages(std::string_view entry_point) { return nullptr; }

  // Checks what can be checked before a run of `entry_point` reads the host's files, so that
  // a run whose report could not come out fails before it touches them: the output folder
  // (its names, its free space), a display and a printer.
  // Throws OutputError or PrintError naming what is missing.
  virtual void CheckCanDeliver(std::string_view entry_point, ExpectedOutput expected) {}

  // Prints the report (the print dialog, a printer, or a file standing in for them).
  // Throws tolmreports::Error naming what failed.
  virtual void Print(const engine::PreparedReport& report, const OutputRequest& request) = 0;

  // Shows the report for the user to look at; returns when the preview is closed.
  // Throws tolmreports::Error naming what failed.
  virtual void Preview(const engine::PreparedReport& report, const OutputRequest& request) = 0;
};

}  // namespace tolmreports::render

#endif  // TOLMREPORTS_RENDER_OUTPUT_DEVICE_H_
