// The output of a run: the engine's preparation with the platform's fonts and the run's
// regional settings, and the device that receives the prepared report. With
// TOLMREPORTS_OUTPUT=<dir> in the environment that is the output directory (a PDF and a JSON
// description per print or preview); without it, the desktop: the print dialog or the
// printer, and the preview window (render/desktop_device.h says which a host gets with and
// without a display). A long preparation shows its progress when there is a display;
// cancelling it ends the run normally, printing and showing nothing.
#ifndef TOLMREPORTS_ENTRY_RUN_OUTPUT_H_
#define TOLMREPORTS_ENTRY_RUN_OUTPUT_H_

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/page_store.h"
#include "engine/prepared_page.h"
#include "engine/regional_settings.h"
#include "platform/font_service.h"
#include "platform/printers.h"
#include "render/output_device.h"
#include "reports/report_output.h"

namespace tolmreports::entry {

// The printer that the print dialog opens on for the report's printer name `printer`: the
// installed printer whose name equals it without regard to letter case, else the system's
// default printer; empty when no printer is installed.
std::string PreselectedPrinter(std::string_view printer, const platform::InstalledPrinters& installed);

// The folder that TOLMREPORTS_OUTPUT names, where a run writes its reports as files instead
// of using a printer or a window; nullopt when the variable is unset or empty.
std::optional<std::filesystem::path> OutputFolder();

// What the report of `entry_point` does with its report, as far as is known before its
// configuration is read: kEither for the reports that decide by visualizar, and for names
// that are not an entry point's.
render::ExpectedOutput ExpectedOutputOf(std::string_view entry_point);

class RunOutput final : public reports::ReportOutput {
 public:
  // The output of a run of `entry_point`, chosen from the environment, preparing with
  // `regional`. Chosen before the run reads any file, so that a run that could not deliver
  // leaves the host's files alone: the output folder is made and checked here (its names,
  // its free space), or, on the desktop, a display and a printer (the device's
  // CheckCanDeliver). `delivered` is called once the report has reached its destination.
  // Throws OutputError when the folder of TOLMREPORTS_OUTPUT cannot be made or written or
  // there is no display for a preview, PrintError when nothing could print, OutputError
  // when TOLMREPORTS_OUTPUT is not set on a platform without a print dialog and a preview
  // window, FontError when the font system cannot start.
  RunOutput(std::string entry_point, engine::RegionalSettings regional, std::function<void()> delivered = {});
  ~RunOutput() override;

  // With an output folder the pages go into the PDF while they are prepared, and the Print
  // or ShowPreparedReport that follows gives that PDF its name: one of them per
  // PrepareReport, as every module's Imprimir calls them. On the desktop the pages are kept
  // in a page store (a scratch file) for the printer or the preview window, and a preparation that the user cancels in the
  // progress window leaves nothing to print or show: the Print or ShowPreparedReport that
  // follows does nothing, and the run ends normally.
  void PrepareReport(const engine::Report& report) override;
  void Print(const engine::Report& report) override;
  void ShowPreparedReport(const engine::Report& report) override;

  // The pages prepared so far by the last PrepareReport (for a message when memory runs out).
  int pages_prepared() const { return pages_prepared_; }

 private:
  void Output(const engine::Report& report, render::OutputKind kind);

  render::OutputRequest Request(const engine::Report& report);
  // Prepares `report` whole, with the progress window of the desktop; nullopt when the user
  // cancelled it.
  std::optional<engine::PreparedReport> Prepare(const engine::Report& report);
  // Prepares `report` into a page store, with the progress window of the desktop; nullptr
  // when the user cancelled it.
  std::unique_ptr<engine::PageSource> PrepareIntoStore(const engine::Report& report);
  std::string TitleOf(const engine::Report& report) const;

  std::string entry_point_;
  engine::RegionalSettings regional_;
  std::function<void()> delivered_;
  std::unique_ptr<platform::FontService> fonts_;  // serves preparation and the device
  std::unique_ptr<render::OutputDevice> device_;
  // What the last PrepareReport made: the pages already drawn into the device's stream, or,
  // for a device that needs the whole report, the pages themselves.
  std::unique_ptr<render::PageStream> stream_;
  std::optional<engine::PreparedReport> prepared_;
  int pages_prepared_ = 0;
  bool cancelled_ = false;  // the user cancelled the last preparation
  bool directory_ = false;  // the output goes to TOLMREPORTS_OUTPUT's folder
};

// The report's name in windows and print queues, the title of its line in entry_points.h
// ("Contas a Receber" for PrintContasReceber); an entry point not in the list is its own title.
std::string ReportTitle(std::string_view entry_point);

}  // namespace tolmreports::entry

#endif  // TOLMREPORTS_ENTRY_RUN_OUTPUT_H_
