// The output of a run.
#include "entry/run_output.h"

#include <cassert>

#include "engine/page_store.h"
#include "engine/preparation.h"
#include "engine/text.h"
#include "entry/entry_points.h"
#include "platform/environment.h"
#include "platform/paths.h"
#include "render/desktop_output.h"
#include "render/output_directory.h"
#include "render/output_error.h"

namespace tolmreports::entry {

// The name comes back in the installed spelling, not the report's: a report that asks for "office"
// gets "Office" when that is what is installed. If two installed names differ only in case, the
// first in the list wins.
std::string PreselectedPrinter(std::string_view printer, const platform::InstalledPrinters& installed) {
  for (const std::string& name : installed.names) {
    if (text::EqualsIgnoreCase(name, printer)) return name;
  }
  return installed.default_name;
}

std::optional<std::filesystem::path> OutputFolder() {
  std::optional<std::string> named = platform::EnvironmentVariable("TOLMREPORTS_OUTPUT");
  if (!named) return std::nullopt;
  return platform::PathFromUtf8(*named);
}

std::string ReportTitle(std::string_view entry_point) {
  const ReportLine* line = FindReportLine(entry_point);
  return std::string(line != nullptr ? line->title : entry_point);
}

render::ExpectedOutput ExpectedOutputOf(std::string_view entry_point) {
  const ReportLine* line = FindReportLine(entry_point);
  if (line == nullptr || line->output == "either") return render::ExpectedOutput::kEither;
  return line->output == "preview" ? render::ExpectedOutput::kPreview : render::ExpectedOutput::kPrint;
}

RunOutput::RunOutput(std::string entry_point, engine::RegionalSettings regional, std::function<void()> delivered)
    : entry_point_(std::move(entry_point)), regional_(std::move(regional)), delivered_(std::move(delivered)) {
  std::optional<std::filesystem::path> directory = OutputFolder();
  fonts_ = platform::NewFontService();
  directory_ = directory.has_value();
  if (directory) {
    device_ = std::make_unique<render::OutputDirectoryDevice>(*directory, *fonts_);
  } else {
    device_ = render::NewDesktopDevice(*fonts_);
    if (device_ == nullptr) {
      throw render::OutputError(entry_point_ +
                                ": there is no print dialog or preview window on this platform yet; set "
                                "TOLMREPORTS_OUTPUT to a folder to receive the report as a PDF");
    }
  }
  device_->CheckCanDeliver(entry_point_, ExpectedOutputOf(entry_point_));
}

// The report's own title (the dynamic report's "titulo"), else the entry point's.
std::string RunOutput::TitleOf(const engine::Report& report) const {
  return report.settings.title.empty() ? ReportTitle(entry_point_) : report.settings.title;
}

// Members go in reverse order: the prepared pages and the device before the font service
// they borrow.
RunOutput::~RunOutput() = default;

// A device that takes pages one at a time gets each page as soon as preparation completes
// it, so that a run holds one page, not the whole report: a million rows make tens of
// thousands of pages.
void RunOutput::PrepareReport(const engine::Report& report) {
  stream_.reset();
  prepared_.reset();
  pages_prepared_ = 0;
  cancelled_ = false;
  std::unique_ptr<render::PageStream> stream = device_->BeginPages(entry_point_);
  if (stream == nullptr) {
    prepared_ = Prepare(report);
    cancelled_ = !prepared_.has_value();
    pages_prepared_ = prepared_ ? static_cast<int>(prepared_->pages.size()) : 0;
    return;
  }
  // The desktop's stream keeps the pages for a window or a dialog, after a preparation that
  // shows its progress and can be cancelled; the output folder's writes them as they come.
  std::unique_ptr<render::PreparationProgress> progress;
  if (!directory_) progress = render::NewPreparationProgress(TitleOf(report));
  std::vector<engine::OutlineEntry> outline;
  try {
    engine::PrepareReport(
        report, *fonts_, regional_,
        [&](engine::PreparedPage&& page) {
          stream->AddPage(std::move(page));
          ++pages_prepared_;
        },
        nullptr, progress ? &progress->callback() : nullptr, &outline);
  } catch (const engine::PreparationCancelled&) {
    cancelled_ = true;
    return;
  }
  stream->set_outline(std::move(outline));
  stream_ = std::move(stream);
}

std::unique_ptr<engine::PageSource> RunOutput::PrepareIntoStore(const engine::Report& report) {
  const std::unique_ptr<render::PreparationProgress> progress = render::NewPreparationProgress(TitleOf(report));
  auto store = std::make_unique<engine::PageStore>(*fonts_);
  std::vector<engine::OutlineEntry> outline;
  engine::CutOff cut_off;
  try {
    engine::PrepareReport(
        report, *fonts_, regional_, [&](engine::PreparedPage&& page) { store->Add(page); }, nullptr,
        progress ? &progress->callback() : nullptr, &outline, &cut_off);
  } catch (const engine::PreparationCancelled&) {
    return nullptr;
  }
  store->set_outline(std::move(outline));
  store->set_cut_off(std::move(cut_off));
  return store;
}

std::optional<engine::PreparedReport> RunOutput::Prepare(const engine::Report& report) {
  const std::unique_ptr<render::PreparationProgress> progress = render::NewPreparationProgress(TitleOf(report));
  try {
    return engine::PrepareReport(report, *fonts_, regional_, nullptr, progress ? &progress->callback() : nullptr);
  } catch (const engine::PreparationCancelled&) {
    return std::nullopt;
  }
}

render::OutputRequest RunOutput::Request(const engine::Report& report) {
  render::OutputRequest request;
  request.entry_point = entry_point_;
  request.printer = PreselectedPrinter(report.settings.printer, platform::ListInstalledPrinters());
  request.title = TitleOf(report);
  request.preview_buttons = report.settings.preview_buttons;
  request.preview_zoom = report.settings.preview_zoom;
  request.delivered = delivered_;
  // The page set-up of the preview changes the report pages of this run's layout (which the
  // run frees when it ends) and prepares them anew.
  std::vector<engine::Page*> pages;
  for (const auto& page : report.pages()) {
    if (page->kind() == engine::PageKind::kReport) pages.push_back(page.get());
  }
  if (!pages.empty()) {
    const engine::Page& first = *pages.front();
    request.page_setup = platform::PageSetup{first.paper_width,
                                             first.paper_height,
                                             first.orientation == engine::PageOrientation::kLandscape,
                                             first.margin_left,
                                             first.margin_top,
                                             first.margin_right,
                                             first.margin_bottom};
    request.prepare_again = [this, &report, pages](const platform::PageSetup& setup) {
      for (engine::Page* page : pages) {
        page->paper_width = setup.width_mm;
        page->paper_height = setup.height_mm;
        page->orientation = setup.landscape ? engine::PageOrientation::kLandscape : engine::PageOrientation::kPortrait;
        page->paper_size = engine::kPaperCustom;
        page->margin_left = setup.margin_left;
        page->margin_top = setup.margin_top;
        page->margin_right = setup.margin_right;
        page->margin_bottom = setup.margin_bottom;
      }
      return PrepareIntoStore(report);
    };
  }
  return request;
}

void RunOutput::Output(const engine::Report& report, render::OutputKind kind) {
  if (stream_ != nullptr) {
    // The pages are in the stream already; it is finished once.
    const std::unique_ptr<render::PageStream> stream = std::move(stream_);
    stream->Finish(Request(report), kind);
    return;
  }
  // Tested before the assertion, because a cancelled preparation leaves prepared_ empty and would
  // trip it.
  if (cancelled_) return;
  assert(prepared_.has_value() && "one Print or ShowPreparedReport per PrepareReport");
  if (kind == render::OutputKind::kPrint) {
    device_->Print(*prepared_, Request(report));
  } else {
    device_->Preview(*prepared_, Request(report));
  }
}

void RunOutput::Print(const engine::Report& report) { Output(report, render::OutputKind::kPrint); }

void RunOutput::ShowPreparedReport(const engine::Report& report) { Output(report, render::OutputKind::kPreview); }

}  // namespace tolmreports::entry
