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
  directory_ = device.get();
  device_ = std::move(device);
}

// Members go in reverse order: the prepared pages and the device before the font service
// they borrow.
RunOutput::~RunOutput() = default;

void RunOutput::PrepareReport(const engine::Report& report) {
  prepared_.reset();
  streamed_.reset();
  if (directory_ != nullptr) {
    // A file needs no page kept: each goes into the PDF as soon as it is prepared, as a print
    // to a file does, so that a report of thousands of pages takes the memory of one.
    std::unique_ptr<render::OutputDirectoryDevice::PdfStream> stream = directory_->StartPdf(entry_point_);
    engine::PrepareReport(report, *fonts_, regional_,
                          [&stream](engine::PreparedPage&& page) { stream->AddPage(page); });
    streamed_ = std::move(stream);
    return;
  }
  prepared_ = engine::PrepareReport(report, *fonts_, regional_);
}

render::OutputRequest RunOutput::Request(const engine::Report& report) const {
  return render::OutputRequest{entry_point_, PreselectedPrinter(report.settings.printer,
                                                                platform::ListInstalledPrinters())};
}

void RunOutput::Print(const engine::Report& report) {
  if (streamed_) {
    directory_->Print(*streamed_, Request(report));
    streamed_.reset();
    return;
  }
  assert(prepared_.has_value() && "one Print or ShowPreparedReport per PrepareReport");
  device_->Print(*prepared_, Request(report));
}

void RunOutput::ShowPreparedReport(const engine::Report& report) {
  if (streamed_) {
    directory_->Preview(*streamed_, Request(report));
    streamed_.reset();
    return;
  }
  assert(prepared_.has_value() && "one Print or ShowPreparedReport per PrepareReport");
  device_->Preview(*prepared_, Request(report));
}

}  // namespace tolmreports::entry
