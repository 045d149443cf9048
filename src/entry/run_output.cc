// The output of a run.
#include "entry/run_output.h"

#include <cassert>

#include "engine/preparation.h"
#include "engine/text.h"
#include "render/output_directory.h"

namespace tolmreports::entry {

std::string PreselectedPrinter(std::string_view printer, const platform::InstalledPrinters& installed) {
  for (const std::string& name : installed.names) {
    if (text::EqualsIgnoreCase(name, printer)) return name;
  }
  return installed.default_name;
}

RunOutput::RunOutput(std::string entry_point)
    : entry_point_(std::move(entry_point)), regional_(engine::RegionalSettings::FromEnvironment()) {
  std::optional<std::filesystem::path> directory = render::OutputDirectoryFromEnvironment();
  if (!directory) {
    throw Error(entry_point_ +
                ": there is no print dialog or preview window on this platform yet; set TOLMREPORTS_OUTPUT to a "
                "folder to receive the report as a PDF");
  }
  fonts_ = platform::NewFontService();
  device_ = std::make_unique<render::OutputDirectoryDevice>(*directory, *fonts_);
}

// Members go in reverse order: the prepared pages and the device before the font service
// they borrow.
RunOutput::~RunOutput() = default;

void RunOutput::PrepareReport(const engine::Report& report) {
  prepared_.reset();
  prepared_ = engine::PrepareReport(report, *fonts_, regional_);
}

render::OutputRequest RunOutput::Request(const engine::Report& report) const {
  return render::OutputRequest{entry_point_, PreselectedPrinter(report.settings.printer,
                                                                platform::ListInstalledPrinters())};
}

void RunOutput::Print(const engine::Report& report) {
  assert(prepared_.has_value());
  device_->Print(*prepared_, Request(report));
}

void RunOutput::ShowPreparedReport(const engine::Report& report) {
  assert(prepared_.has_value());
  device_->Preview(*prepared_, Request(report));
}

}  // namespace tolmreports::entry
