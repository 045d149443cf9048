// The print job on Windows: the pages chosen drawn with GDI (the painter that draws the
// preview's pages) on the printer's device context, in a document of the spooler.
#include <windows.h>
#include <winspool.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "platform/printers.h"
#include "platform/windows/wide_string.h"
#include "render/print_job.h"
#include "render/windows/gdi_painter.h"

namespace tolmreports::render {
namespace {

// The failure of a call of the spooler or of GDI on the printer's context.
[[noreturn]] void Refused(const std::string& printer, const char* call, DWORD error = GetLastError()) {
  throw platform::PrintError("The spooler refused the job for '" + printer + "': " + call + " failed (error " +
                             std::to_string(error) + "): " + platform::SystemMessage(error));
}

// The printer's DEVMODEW: the one the print dialog returned, else the printer's defaults.
std::vector<unsigned char> DeviceSettings(const std::string& printer, const std::wstring& name,
                                          const std::vector<unsigned char>& chosen) {
  // What is changed here (copies, orientation, paper) lies before dmFormName: every
  // DEVMODEW has it. The bytes are padded to a whole DEVMODEW, beyond what the system reads.
  constexpr std::size_t kLeast = offsetof(DEVMODEW, dmFormName);
  if (chosen.size() >= kLeast) {
    DEVMODEW header{};
    std::memcpy(&header, chosen.data(), std::min(chosen.size(), sizeof header));
    if (header.dmSize >= kLeast && std::size_t{header.dmSize} + header.dmDriverExtra <= chosen.size()) {
      std::vector<unsigned char> settings = chosen;
      settings.resize(std::max(settings.size(), sizeof(DEVMODEW)));
      return settings;
    }
  }
  HANDLE handle = nullptr;
  if (!OpenPrinterW(const_cast<wchar_t*>(name.c_str()), &handle, nullptr)) Refused(printer, "OpenPrinter");
  const LONG size = DocumentPropertiesW(nullptr, handle, const_cast<wchar_t*>(name.c_str()), nullptr, nullptr, 0);
  std::vector<unsigned char> settings(size > 0 ? static_cast<std::size_t>(size) : 0);
  const bool read = size > 0 && DocumentPropertiesW(nullptr, handle, const_cast<wchar_t*>(name.c_str()),
                                                    reinterpret_cast<DEVMODEW*>(settings.data()), nullptr,
                                                    DM_OUT_BUFFER) == IDOK;
  const DWORD error = GetLastError();
  ClosePrinter(handle);
  if (!read) Refused(printer, "DocumentProperties", error);
  settings.resize(std::max(settings.size(), sizeof(DEVMODEW)));
  return settings;
}

// The papers that the printer's driver knows, in tenths of a millimetre, portrait.
struct DriverPaper {
  WORD code;
  POINT size;
};

std::vector<DriverPaper> DriverPapers(const std::wstring& name) {
  const int count = DeviceCapabilitiesW(name.c_str(), nullptr, DC_PAPERS, nullptr, nullptr);
  if (count <= 0) return {};
  std::vector<WORD> codes(static_cast<std::size_t>(count));
  std::vector<POINT> sizes(static_cast<std::size_t>(count));
  if (DeviceCapabilitiesW(name.c_str(), nullptr, DC_PAPERS, reinterpret_cast<wchar_t*>(codes.data()), nullptr) != count ||
      DeviceCapabilitiesW(name.c_str(), nullptr, DC_PAPERSIZE, reinterpret_cast<wchar_t*>(sizes.data()), nullptr) !=
          count) {
    return {};
  }
  std::vector<DriverPaper> papers;
  for (int i = 0; i < count; ++i) papers.push_back({codes[i], sizes[i]});
  return papers;
}

// Sets the orientation and the paper of `page` in `settings`: the driver's paper of the page's
// size (within a millimetre), turned to the page as it is seen (landscape when it is wider
// than tall); else the paper that `settings` has (the one in the printer) when it holds the
// page, else the smallest paper of the driver's that does, upright unless only turned it
// does. The page is at the paper's top-left corner, as a PDF reader would print it. Drivers
// that list no paper, or none large enough, get a paper of the page's own size.
void SetPageSettings(DEVMODEW& settings, const engine::PreparedPage& page, const std::vector<DriverPaper>& papers) {
  const long width = std::lround(page.width_mm() * 10), length = std::lround(page.height_mm() * 10);
  const auto upright = [&](const DriverPaper& paper) { return paper.size.x >= width && paper.size.y >= length; };
  const auto turned = [&](const DriverPaper& paper) { return paper.size.x >= length && paper.size.y >= width; };
  const DriverPaper* same = nullptr;
  const DriverPaper* current = nullptr;
  const DriverPaper* smallest = nullptr;
  for (const DriverPaper& paper : papers) {
    if (std::abs(paper.size.x - std::min(width, length)) <= 10 && std::abs(paper.size.y - std::max(width, length)) <= 10) {
      same = &paper;
    }
    if ((settings.dmFields & DM_PAPERSIZE) && paper.code == static_cast<WORD>(settings.dmPaperSize)) current = &paper;
    if ((upright(paper) || turned(paper)) &&
        (smallest == nullptr || paper.size.x * paper.size.y < smallest->size.x * smallest->size.y)) {
      smallest = &paper;
    }
  }
  const DriverPaper* chosen = same;
  bool landscape = width > length;
  if (chosen == nullptr) {
    chosen = current != nullptr && (upright(*current) || turned(*current)) ? current : smallest;
    landscape = chosen != nullptr && !upright(*chosen);
  }
  settings.dmFields |= DM_ORIENTATION;
  if (chosen != nullptr) {
    settings.dmOrientation = landscape ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
    settings.dmPaperSize = static_cast<short>(chosen->code);
    settings.dmFields = (settings.dmFields | DM_PAPERSIZE) & ~(DM_PAPERWIDTH | DM_PAPERLENGTH);
    return;
  }
  settings.dmOrientation = DMORIENT_PORTRAIT;
  settings.dmPaperSize = DMPAPER_USER;
  settings.dmPaperWidth = static_cast<short>(width);
  settings.dmPaperLength = static_cast<short>(length);
  settings.dmFields |= DM_PAPERSIZE | DM_PAPERWIDTH | DM_PAPERLENGTH;
}

class PrinterContext {
 public:
  PrinterContext(const std::string& printer, const std::wstring& name, const DEVMODEW* settings)
      : dc_(CreateDCW(L"WINSPOOL", name.c_str(), nullptr, settings)) {
    if (dc_ == nullptr) Refused(printer, "CreateDC");
  }
  ~PrinterContext() { DeleteDC(dc_); }
  PrinterContext(const PrinterContext&) = delete;
  PrinterContext& operator=(const PrinterContext&) = delete;
  HDC get() const { return dc_; }

 private:
  HDC dc_;
};

// The document of a job: begun, and aborted unless it was ended, so that a failure halfway
// leaves no half a job in the queue.
class PrinterDocument {
 public:
  PrinterDocument(HDC dc, const std::string& printer, const std::string& title) : dc_(dc) {
    const std::wstring name = platform::Utf8ToWide(title);
    DOCINFOW info{};
    info.cbSize = sizeof info;
    info.lpszDocName = name.c_str();
    if (StartDocW(dc_, &info) <= 0) Refused(printer, "StartDoc");
  }
  ~PrinterDocument() {
    if (!ended_) AbortDoc(dc_);
  }
  PrinterDocument(const PrinterDocument&) = delete;
  PrinterDocument& operator=(const PrinterDocument&) = delete;
  void End(const std::string& printer) {
    ended_ = true;
    if (EndDoc(dc_) <= 0) Refused(printer, "EndDoc");
  }

 private:
  HDC dc_;
  bool ended_ = false;
};

// Draws `page` with its origin at the paper's corner, at the printer's resolution.
void DrawOnPrinter(GdiPainter& device, HDC dc, const engine::PreparedPage& page) {
  const int dpi_x = GetDeviceCaps(dc, LOGPIXELSX), dpi_y = GetDeviceCaps(dc, LOGPIXELSY);
  const double left = -GetDeviceCaps(dc, PHYSICALOFFSETX), top = -GetDeviceCaps(dc, PHYSICALOFFSETY);
  if (dpi_x == dpi_y || dpi_x <= 0 || dpi_y <= 0) {
    device.DrawPage(dc, page, left, top, std::max(dpi_x, 1) / 96.0);
    return;
  }
  // A printer of another vertical resolution (600 x 300 dpi): the page is drawn at the
  // horizontal one and stretched to the vertical one.
  const int mode = SetGraphicsMode(dc, GM_ADVANCED);
  const XFORM stretch{1, 0, 0, static_cast<float>(dpi_y) / dpi_x, 0, 0};
  SetWorldTransform(dc, &stretch);
  device.DrawPage(dc, page, left, top * dpi_x / dpi_y, dpi_x / 96.0);
  ModifyWorldTransform(dc, nullptr, MWT_IDENTITY);
  SetGraphicsMode(dc, mode);
}

}  // namespace

void SendPrintJob(const engine::PageSource& report, const platform::PrintChoice& choice, const std::string& title,
                  const platform::FontService& fonts) {
  const std::string& printer = choice.printer;
  const std::wstring name = platform::Utf8ToWide(printer);

  const std::vector<int> pages = ChosenPageNumbers(report.page_count(), choice.pages);
  if (pages.empty()) return;

  std::vector<unsigned char> bytes = DeviceSettings(printer, name, choice.device_settings);
  auto& settings = *reinterpret_cast<DEVMODEW*>(bytes.data());
  const std::vector<DriverPaper> papers = DriverPapers(name);

  // The copies are drawn here, each a page of the job, rather than asked of the driver: Wine's
  // PostScript driver, for one, takes dmCopies and sends a single copy.
  const int copies = std::max(1, choice.copies);
  settings.dmCopies = 1;
  settings.dmFields |= DM_COPIES;
  if (settings.dmFields & DM_COLLATE) settings.dmCollate = DMCOLLATE_FALSE;
  std::vector<int> sequence;
  if (choice.collate) {
    for (int c = 0; c < copies; ++c) sequence.insert(sequence.end(), pages.begin(), pages.end());
  } else {
    for (int page : pages) sequence.insert(sequence.end(), copies, page);
  }

  // The orientation and paper of each page, set anew between pages whose differ.
  auto same_setup = [](const engine::PreparedPage& a, const engine::PreparedPage& b) {
    return std::abs(a.width_mm() - b.width_mm()) < 0.05 && std::abs(a.height_mm() - b.height_mm()) < 0.05;
  };
  SetPageSettings(settings, *report.Page(sequence.front()), papers);
  PrinterContext dc(printer, name, &settings);
  PrinterDocument document(dc.get(), printer, title);
  GdiPainter device(fonts);
  std::shared_ptr<const engine::PreparedPage> previous;
  for (int number : sequence) {
    const std::shared_ptr<const engine::PreparedPage> page = report.Page(number);
    if (previous != nullptr && !same_setup(*previous, *page)) {
      SetPageSettings(settings, *page, papers);
      if (ResetDCW(dc.get(), &settings) == nullptr) Refused(printer, "ResetDC");
    }
    previous = page;
    if (StartPage(dc.get()) <= 0) Refused(printer, "StartPage");
    DrawOnPrinter(device, dc.get(), *page);
    if (EndPage(dc.get()) <= 0) Refused(printer, "EndPage");
  }
  document.End(printer);
}

}  // namespace tolmreports::render
