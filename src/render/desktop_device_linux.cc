// The desktop device on Linux: jobs go to CUPS as the PDF that the PDF device writes, and the
// preview draws its pages with cairo.
#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "platform/printers.h"
#include "render/cairo_device.h"
#include "render/desktop_device.h"
#include "render/output_error.h"

namespace tolmreports::render {
namespace {

// A PDF file in the temporary folder, removed when this goes.
class TemporaryPdf {
 public:
  TemporaryPdf() {
    std::error_code ec;
    std::filesystem::path folder = std::filesystem::temp_directory_path(ec);
    if (ec) folder = "/tmp";
    std::string pattern = (folder / "tolmreports-XXXXXX.pdf").string();
    const int fd = mkstemps(pattern.data(), 4);
    if (fd < 0) throw OutputError("Cannot create a temporary file in '" + folder.string() + "' for the print job");
    close(fd);
    path_ = pattern;
  }
  ~TemporaryPdf() {
    std::error_code ec;
    std::filesystem::remove(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace

// The job reaches CUPS as the PDF of the pages chosen.
void DesktopDevice::Send(const engine::PreparedReport& report, const platform::PrintChoice& choice,
                         const std::string& title) {
  TemporaryPdf pdf;
  WritePdfPages(report, choice.pages, pdf.path(), fonts_, title);
  platform::SubmitPdf(choice.printer, pdf.path(), platform::PrintJob{title, choice.copies, choice.collate, choice.job_options});
}

class PreparedReportModel::Painter {
 public:
  explicit Painter(const platform::FontService& fonts) : device(fonts) {}
  CairoDevice device;
};

PreparedReportModel::PreparedReportModel(const engine::PreparedReport& report, const OutputRequest& request,
                                         platform::FontService& fonts, DesktopDevice* printer)
    : report_(report), request_(request), fonts_(fonts), printer_(printer), painter_(std::make_unique<Painter>(fonts)) {}

PreparedReportModel::~PreparedReportModel() = default;


void PreparedReportModel::DrawPage(platform::PageSurface& surface, int page) {
  painter_->device.DrawPage(surface.cr, report().pages.at(page));
}

void PreparedReportModel::ExportPng(const std::filesystem::path& file, int page) {
  WritePagePng(report().pages.at(page), fonts_, 96, file);
}

}  // namespace tolmreports::render
