// The desktop device on Windows: jobs are the pages drawn with GDI on the printer's device
// context, and the preview draws its pages with the same routine on the window's.
#include "render/desktop_device.h"

#include "platform/printers.h"
#include "render/gdi_device.h"

namespace tolmreports::render {

void DesktopDevice::Send(const engine::PreparedReport&, const platform::PrintChoice& choice, const std::string&) {
  throw platform::PrintError("Printing on Windows is not built yet: nothing was sent to '" + choice.printer + "'");
}

class PreparedReportModel::Painter {
 public:
  explicit Painter(const platform::FontService& fonts) : device(fonts) {}
  GdiDevice device;
};

PreparedReportModel::PreparedReportModel(const engine::PreparedReport& report, const OutputRequest& request,
                                         platform::FontService& fonts, DesktopDevice* printer)
    : report_(report), request_(request), fonts_(fonts), printer_(printer), painter_(std::make_unique<Painter>(fonts)) {}

PreparedReportModel::~PreparedReportModel() = default;


void PreparedReportModel::DrawPage(platform::PageSurface& surface, int page) {
  painter_->device.DrawPage(surface.dc, report().pages.at(page), surface.left, surface.top, surface.scale);
}

void PreparedReportModel::ExportPng(const std::filesystem::path&, int) {
  throw Error("Exporting a page as PNG is not built yet on Windows");
}

}  // namespace tolmreports::render
