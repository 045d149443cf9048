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
