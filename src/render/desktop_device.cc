// The desktop device, its preview model and the progress of a preparation. How a page is
// drawn and how a job reaches the printer are each system's: the painter and the sender
// (render/linux/, render/windows/).
#include "render/desktop_device.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "platform/environment.h"
#include "platform/printers.h"
#include "platform/utf8.h"
#include "render/output_error.h"
#include "render/report_file.h"

namespace tolmreports::render {
namespace {

// The report's entry point stands in when the request has no title, so print jobs, PDFs and the
// preview window get their name by the same rule.
std::string TitleOf(const OutputRequest& request) {
  return request.title.empty() ? request.entry_point : request.title;
}

// ASCII letters and the Latin-1 capitals of UTF-8 (À to Þ, but ×) in lower case, each
// keeping its length, so that offsets in the folded text are offsets in the text.
void FoldCase(std::string_view text, std::string& out) {
  // Replaces whatever `out` held, which lets Find reuse one string for run after run.
  out.assign(text.begin(), text.end());
  for (std::size_t i = 0; i < out.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(out[i]);
    if (c >= 'A' && c <= 'Z') {
      out[i] = static_cast<char>(c + 32);
    } else if (c == 0xC3 && i + 1 < out.size()) {
      // In UTF-8 these capitals are C3 80 to C3 9E and their small letters lie 0x20 higher in the
      // second byte: À (C3 80) becomes à (C3 A0). 97 is ×, which the same step would turn into ÷.
      // The second byte is then skipped, as it has been dealt with.
      const unsigned char d = static_cast<unsigned char>(out[i + 1]);
      if (d >= 0x80 && d <= 0x9E && d != 0x97) out[i + 1] = static_cast<char>(d + 0x20);
      ++i;
    }
  }
}

// The loop has no step of its own for `at`: Decode moves it past each code point, while `n` counts
// the calls.
std::size_t CodePoints(std::string_view text) {
  std::size_t n = 0;
  for (std::size_t at = 0; at < text.size(); ++n) utf8::Decode(text, at);
  return n;
}

OutputError NoDisplayError(const std::string& entry_point) {
  return OutputError(entry_point + ": the preview window cannot open: there is no display (set DISPLAY, or "
                                   "TOLMREPORTS_OUTPUT to a folder to receive the report as a PDF)");
}

platform::PrintError NoPrinterError(const std::string& entry_point) {
  return platform::PrintError("No printer is installed: " + entry_point +
                              " printed nothing (and there is no display to say so)");
}

}  // namespace

// --- The device.

DesktopDevice::DesktopDevice(platform::FontService& fonts) : fonts_(fonts) {}

void DesktopDevice::Print(const engine::PreparedReport& report, const OutputRequest& request) {
  PrintFrom(engine::ReportPages(report), request, 0);
}

platform::PrintOutcome DesktopDevice::PrintFrom(const engine::PageSource& report, const OutputRequest& request,
                                                int current_page) {
  const std::string title = TitleOf(request);
  const platform::InstalledPrinters installed = platform::ListInstalledPrinters();
  platform::PrintChoice choice;
  if (platform::HasDisplay()) {
    if (installed.names.empty()) {
      platform::ShowMessage("Imprimir", kNoPrinterMessage);
      return {};
    }
    std::optional<platform::PrintChoice> chosen =
        platform::RunPrintDialog(request.printer, report.page_count(), current_page);
    if (!chosen) return {};
    choice = std::move(*chosen);
  } else {
    // Nobody would see a message box or a dialog: the job goes to the preselected printer,
    // and a job that cannot go anywhere is an error, not a run that seems to have printed.
    if (installed.names.empty()) throw NoPrinterError(request.entry_point);
    if (request.printer.empty()) {
      throw platform::PrintError("No printer is chosen: the system names no default printer and there is no display "
                                 "for the print dialog; " + request.entry_point + " printed nothing");
    }
    choice.printer = request.printer;
  }
  if (!choice.file.empty()) {
    WritePdfPages(report, choice.pages, choice.file, fonts_, title);
  } else {
    SendPrintJob(report, choice, title, fonts_);
  }
  if (request.delivered) request.delivered();
  return platform::PrintOutcome{true, choice.file.empty() ? choice.printer : "", choice.file,
                                static_cast<int>(ChosenPageNumbers(report.page_count(), choice.pages).size()),
                                choice.copies};
}

void DesktopDevice::Preview(const engine::PreparedReport& report, const OutputRequest& request) {
  PreviewPages(std::make_unique<engine::ReportPages>(report), request);
}

void DesktopDevice::PreviewPages(std::unique_ptr<engine::PageSource> pages, const OutputRequest& request) {
  if (!platform::HasDisplay()) throw NoDisplayError(request.entry_point);
  // The preview's own print button prints without delivering anew.
  OutputRequest own = request;
  own.delivered = nullptr;
  PreparedReportModel model(std::move(pages), own, fonts_, this);
  platform::PreviewOptions options;
  options.buttons = request.preview_buttons;
  options.zoom_percent = request.preview_zoom;
  if (std::optional<std::string> folder = platform::EnvironmentVariable("TOLMREPORTS_QUICK_EXPORT")) {
    options.quick_export_folder = *folder;
  }
  // The report is delivered once the window is on screen.
  platform::PreviewHooks hooks;
  if (hooks_ != nullptr) hooks = *hooks_;
  hooks.shown = [&](platform::PreviewControl& control) {
    if (request.delivered) request.delivered();
    if (hooks_ != nullptr && hooks_->shown) hooks_->shown(control);
  };
  platform::RunPreviewWindow(model, options, &hooks);
}

// The pages go into a page store as they are prepared; Finish hands the store on.
class DesktopPageStream final : public PageStream {
 public:
  DesktopPageStream(DesktopDevice& device, platform::FontService& fonts)
      : device_(device), store_(std::make_unique<engine::PageStore>(fonts)) {}

  void AddPage(const engine::PreparedPage& page) override { store_->Add(page); }
  void set_outline(std::vector<engine::OutlineEntry> outline) override { store_->set_outline(std::move(outline)); }

  void Finish(const OutputRequest& request, OutputKind kind) override {
    if (kind == OutputKind::kPrint) {
      device_.PrintFrom(*store_, request, 0);
    } else {
      device_.PreviewPages(std::move(store_), request);
    }
  }

  int page_count() const override { return store_ != nullptr ? store_->page_count() : 0; }

 private:
  DesktopDevice& device_;
  std::unique_ptr<engine::PageStore> store_;
};

std::unique_ptr<PageStream> DesktopDevice::BeginPages(std::string_view entry_point) {
  return std::make_unique<DesktopPageStream>(*this, fonts_);
}

void DesktopDevice::CheckCanDeliver(std::string_view entry_point, ExpectedOutput expected) {
  if (platform::HasDisplay()) return;
  // Without a display nothing can be previewed, and a print run needs a printer to send
  // the job to straight away.
  const std::string name(entry_point);
  if (expected == ExpectedOutput::kPreview) throw NoDisplayError(name);
  if (platform::ListInstalledPrinters().names.empty()) throw NoPrinterError(name);
}

std::unique_ptr<OutputDevice> NewDesktopDevice(platform::FontService& fonts) {
  return std::make_unique<DesktopDevice>(fonts);
}

std::unique_ptr<PreparationProgress> NewPreparationProgress(std::string title) {
  return std::make_unique<PreparationProgressWindow>(std::move(title));
}

// --- The progress window.

PreparationProgressWindow::PreparationProgressWindow(std::string title, std::chrono::milliseconds delay)
    : title_(std::move(title)), start_(std::chrono::steady_clock::now()), delay_(delay) {
  // The callback holds `this`, so the object must stay where it was built. The unique_ptr member
  // rules out copying, and the declared destructor keeps a move from being generated.
  callback_ = [this](int pass, int passes, int pages, int total_pages) {
    return Update(pass, passes, pages, total_pages);
  };
}

PreparationProgressWindow::~PreparationProgressWindow() = default;

// Returning true lets the preparation go on. Until the window exists, calls do nothing but check
// the delay and the display; afterwards they refresh it and pass its answer back.
bool PreparationProgressWindow::Update(int pass, int passes, int pages, int total_pages) {
  const auto now = std::chrono::steady_clock::now();
  if (window_ == nullptr) {
    if (now - start_ < delay_) return true;
    // The display is looked up once, after the delay has passed, so short preparations skip the
    // check and long ones don't repeat it for each page.
    if (!display_checked_) {
      display_checked_ = true;
      display_ = platform::HasDisplay();
    }
    if (!display_) return true;
    window_ = platform::NewProgressWindow("Preparando: " + title_);
  } else if (now - last_update_ < std::chrono::milliseconds(50)) {
    // Refreshes are at least 50 ms apart, so drawing doesn't slow the preparation. A call skipped
    // here reports no cancellation; that waits for the next call that reaches the window. A window
    // just created skips this test and is filled at once.
    return true;
  }
  last_update_ = now;
  std::string text;
  // Stays negative while there is no known total to measure against.
  double fraction = -1;
  // Passes before the last one just count pages. In the last, page 3 with a total of 12 gives
  // "Página 3 de 12" and a fraction of 0.25.
  if (pass < passes) {
    text = "Contando as páginas: " + std::to_string(pages);
  } else if (total_pages > 0) {
    text = "Página " + std::to_string(pages) + " de " + std::to_string(total_pages);
    fraction = static_cast<double>(pages) / total_pages;
  } else {
    text = "Página " + std::to_string(pages);
  }
  return window_->Update(text, fraction);
}

// --- The preview model.

PreparedReportModel::PreparedReportModel(const engine::PreparedReport& report, const OutputRequest& request,
                                         platform::FontService& fonts, DesktopDevice* printer)
    : PreparedReportModel(std::make_unique<engine::ReportPages>(report), request, fonts, printer) {}

PreparedReportModel::PreparedReportModel(std::unique_ptr<engine::PageSource> pages, const OutputRequest& request,
                                         platform::FontService& fonts, DesktopDevice* printer)
    : pages_(std::move(pages)), request_(request), fonts_(fonts), printer_(printer), painter_(NewPagePainter(fonts)) {}

PreparedReportModel::~PreparedReportModel() = default;

void PreparedReportModel::DrawPage(platform::PageSurface& surface, int page) {
  if (page < 0 || page >= pages_->page_count()) throw std::out_of_range("no such page");
  painter_->DrawPage(surface, *pages_->Page(page));
}

// The page at 96 dpi on white.
void PreparedReportModel::ExportPng(const std::filesystem::path& file, int page) {
  if (page < 0 || page >= pages_->page_count()) throw std::out_of_range("no such page");
  WritePagePng(*pages_->Page(page), fonts_, 96, file);
}

std::string PreparedReportModel::title() const { return TitleOf(request_); }

int PreparedReportModel::page_count() const { return pages_->page_count(); }

void PreparedReportModel::PageSize(int page, double* width, double* height) const {
  if (page < 0 || page >= pages_->page_count()) throw std::out_of_range("no such page");
  const engine::PageFormat format = pages_->Format(page);
  *width = format.width_units();
  *height = format.height_units();
}

platform::PageArea PreparedReportModel::AreaOf(const Hit& hit, std::size_t length) const {
  const std::shared_ptr<const engine::PreparedPage> held = pages_->Page(hit.page);
  const engine::PreparedPage& page = *held;
  const engine::TextRun& run = page.texts()[hit.run];
  const std::string_view text = page.Text(run);
  const std::size_t first = CodePoints(text.substr(0, hit.offset));
  const std::size_t count = CodePoints(text.substr(hit.offset, length));
  const auto glyphs = page.Glyphs(run);
  const auto advances = page.Advances(run);
  auto advance = [&](std::size_t i) {
    return advances.empty() ? fonts_.GlyphAdvance(run.font, glyphs[i], run.size) : advances[i];
  };
  double x = run.x, width = 0;
  for (std::size_t i = 0; i < first && i < glyphs.size(); ++i) x += advance(i);
  for (std::size_t i = first; i < first + count && i < glyphs.size(); ++i) width += advance(i);
  const platform::FontMetrics metrics = fonts_.Metrics(run.font, run.size);
  return platform::PageArea{hit.page, x, run.y - metrics.ascent, width, metrics.height};
}

std::optional<platform::PageArea> PreparedReportModel::Find(std::string_view text,
                                                             const std::optional<platform::PageArea>& from,
                                                             platform::SearchDirection direction) {
  const int pages = page_count();
  if (text.empty() || pages == 0) return std::nullopt;
  std::string needle, folded;
  FoldCase(text, needle);
  const bool forward = direction == platform::SearchDirection::kForward;

  // Where the search starts: just past the last hit when `from` is it, else the edge of the
  // page `from` names (its top going forwards, its end going backwards).
  Hit cursor;
  bool after_cursor = false;  // the cursor is a hit: skip it
  if (from && last_hit_ && last_hit_->first == *from) {
    cursor = last_hit_->second;
    after_cursor = true;
  } else {
    cursor.page = from ? std::clamp(from->page, 0, pages - 1) : (forward ? 0 : pages - 1);
    cursor.run = forward ? 0 : pages_->Page(cursor.page)->texts().size();
    cursor.offset = 0;
  }

  // Every page once, and the cursor's page a second time for the part before the cursor.
  for (int step = 0; step <= pages; ++step) {
    const int p = ((forward ? cursor.page + step : cursor.page - step) % pages + pages) % pages;
    const std::shared_ptr<const engine::PreparedPage> held = pages_->Page(p);
    const engine::PreparedPage& page = *held;
    const std::size_t runs = page.texts().size();
    if (forward) {
      for (std::size_t r = step == 0 ? cursor.run : 0; r < runs; ++r) {
        FoldCase(page.Text(page.texts()[r]), folded);
        std::size_t start = 0;
        if (step == 0 && r == cursor.run && after_cursor) start = cursor.offset + 1;
        const std::size_t at = start <= folded.size() ? folded.find(needle, start) : std::string::npos;
        if (at != std::string::npos) {
          const Hit hit{p, r, at};
          const platform::PageArea area = AreaOf(hit, needle.size());
          last_hit_ = {area, hit};
          return area;
        }
      }
    } else {
      const std::size_t top = step == 0 ? std::min(cursor.run + (after_cursor ? 1 : 0), runs) : runs;
      for (std::size_t r = top; r-- > 0;) {
        FoldCase(page.Text(page.texts()[r]), folded);
        std::size_t at = std::string::npos;
        if (step == 0 && r == cursor.run && after_cursor) {
          at = cursor.offset == 0 ? std::string::npos : folded.rfind(needle, cursor.offset - 1);
        } else {
          at = folded.rfind(needle);
        }
        if (at != std::string::npos) {
          const Hit hit{p, r, at};
          const platform::PageArea area = AreaOf(hit, needle.size());
          last_hit_ = {area, hit};
          return area;
        }
      }
    }
    // Back on the cursor's page after a whole round: the part not yet searched is done.
    if (step > 0 && p == cursor.page) break;
  }
  last_hit_.reset();
  return std::nullopt;
}

// The same matches as Find's forwards: each from the byte after the last one's start.
template <class Found>
void PreparedReportModel::ForEachHitOnPage(std::string_view text, int page, Found&& found) const {
  if (text.empty() || page < 0 || page >= page_count()) return;
  std::string needle, folded;
  FoldCase(text, needle);
  const std::shared_ptr<const engine::PreparedPage> held = pages_->Page(page);
  const engine::PreparedPage& p = *held;
  const std::size_t runs = p.texts().size();
  for (std::size_t r = 0; r < runs; ++r) {
    FoldCase(p.Text(p.texts()[r]), folded);
    for (std::size_t at = folded.find(needle); at != std::string::npos; at = folded.find(needle, at + 1)) {
      found(Hit{page, r, at}, needle.size());
    }
  }
}

std::vector<platform::PageArea> PreparedReportModel::HitsOnPage(std::string_view text, int page) {
  std::vector<platform::PageArea> areas;
  ForEachHitOnPage(text, page, [&](const Hit& hit, std::size_t length) { areas.push_back(AreaOf(hit, length)); });
  return areas;
}

int PreparedReportModel::HitCountOnPage(std::string_view text, int page) {
  int count = 0;
  ForEachHitOnPage(text, page, [&](const Hit&, std::size_t) { ++count; });
  return count;
}

std::vector<platform::OutlineItem> PreparedReportModel::Outline() const {
  std::vector<platform::OutlineItem> items;
  for (const engine::OutlineEntry& entry : pages_->outline()) {
    items.push_back(platform::OutlineItem{entry.text, entry.level, entry.page, entry.y});
  }
  return items;
}

platform::PrintOutcome PreparedReportModel::Print(int current_page) {
  if (printer_ == nullptr) return {};
  return printer_->PrintFrom(*pages_, request_, current_page);
}

void PreparedReportModel::Save(const std::filesystem::path& file) { SaveReport(*pages_, fonts_, file); }

void PreparedReportModel::Open(const std::filesystem::path& file) {
  pages_ = LoadReportPages(file, fonts_);
  last_hit_.reset();
  opened_ = true;
}

void PreparedReportModel::ExportPdf(const std::filesystem::path& file) {
  WritePdfPages(*pages_, {}, file, fonts_, title());
}

std::optional<platform::PageSetup> PreparedReportModel::CurrentPageSetup() const {
  // An opened report has no preparation behind it, and a request without `prepare_again` can't
  // repeat its own; both give no set-up.
  if (opened_ || !request_.prepare_again) return std::nullopt;
  return request_.page_setup;
}

platform::PageSetupOutcome PreparedReportModel::ApplyPageSetup(
    const platform::PageSetup& setup, const std::function<bool(const platform::PageCut&)>& go_on) {
  using platform::PageSetupOutcome;
  if (opened_ || !request_.prepare_again) return PageSetupOutcome::kKept;
  std::unique_ptr<engine::PageSource> prepared = request_.prepare_again(setup);
  if (prepared == nullptr) return PageSetupOutcome::kKept;  // the user cancelled the preparation: the pages shown stay
  if (const engine::CutOff cut = prepared->cut_off(); !cut.empty() && go_on &&
      !go_on(platform::PageCut{cut.width_mm, cut.height_mm, cut.whole_texts, cut.part_texts})) {
    return PageSetupOutcome::kKept;
  }
  pages_ = std::move(prepared);
  request_.page_setup = setup;
  last_hit_.reset();
  return PageSetupOutcome::kApplied;
}

}  // namespace tolmreports::render
