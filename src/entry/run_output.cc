// The output of a run.
#include "entry/run_output.h"

#include <cassert>

#include "engine/preparation.h"
#include "engine/text.h"
#include "platform/environment.h"
#include "platform/paths.h"
#include "render/output_directory.h"

namespace tolmreports::entry {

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

RunOutput::RunOutput(std::string entry_point, engine::RegionalSettings regional)
    : entry_point_(std::move(entry_point)), regional_(std::move(regional)) {
  std::optional<std::filesystem::path> directory = OutputFolder();
  if (!directory) {
    throw Error(entry_point_ +
                ": there is no print dialog or preview window on this platform yet; set TOLMREPORTS_OUTPUT to a "
                "folder to receive the report as a PDF");
  }
  fonts_ = platform::NewFontService();
  auto device = std::make_unique<render::OutputDirectoryDevice>(*directory, *fonts_);
  device->CheckWritable();
  device_ = std::move(device);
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
  std::unique_ptr<render::PageStream> stream = device_->BeginPages(entry_point_);
  if (stream == nullptr) {
    prepared_ = engine::PrepareReport(report, *fonts_, regional_);
    pages_prepared_ = static_cast<int>(prepared_->pages.size());
    return;
  }
  engine::PrepareReport(report, *fonts_, regional_, [&](engine::PreparedPage&& page) {
    stream->AddPage(page);
    ++pages_prepared_;
  });
  stream_ = std::move(stream);
}

render::OutputRequest RunOutput::Request(const engine::Report& report) const {
  return render::OutputRequest{entry_point_, PreselectedPrinter(report.settings.printer,
                                                                platform::ListInstalledPrinters())};
}

void RunOutput::Output(const engine::Report& report, render::OutputKind kind) {
  if (stream_ != nullptr) {
    // The pages are in the stream already; it is finished once.
    const std::unique_ptr<render::PageStream> stream = std::move(stream_);
    stream->Finish(Request(report), kind);
    return;
  }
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
