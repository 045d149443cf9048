// The pages of a print job, and their PDF: what both systems' senders share.
#include "render/print_job.h"

#include <algorithm>

#include "render/pdf_writer.h"

namespace tolmreports::render {

std::vector<const engine::PreparedPage*> ChosenPages(const engine::PreparedReport& report,
                                                     const std::vector<platform::PageRange>& ranges) {
  std::vector<const engine::PreparedPage*> pages;
  const int count = static_cast<int>(report.pages.size());
  if (ranges.empty()) {
    for (const engine::PreparedPage& page : report.pages) pages.push_back(&page);
  }
  for (const platform::PageRange& range : ranges) {
    for (int p = std::max(0, range.first); p <= range.last && p < count; ++p) pages.push_back(&report.pages[p]);
  }
  return pages;
}

void WritePdfPages(const engine::PreparedReport& report, const std::vector<platform::PageRange>& pages,
                   const std::filesystem::path& path, const platform::FontService& fonts, const std::string& title) {
  PdfOptions options;
  options.title = title;
  PdfWriter writer(path, fonts, options);
  for (const engine::PreparedPage* page : ChosenPages(report, pages)) writer.AddPage(*page);
  writer.Finish();
}

}  // namespace tolmreports::render
