// The GDI device.
#include "render/gdi_device.h"

namespace tolmreports::render {

struct GdiDevice::Cache {};

GdiDevice::GdiDevice(const platform::FontService& fonts) : fonts_(fonts), cache_(std::make_unique<Cache>()) {}

GdiDevice::~GdiDevice() = default;

void GdiDevice::DrawPage(HDC, const engine::PreparedPage&, double, double, double) {}

}  // namespace tolmreports::render
