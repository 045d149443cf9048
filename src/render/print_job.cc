// The pages of a print job, and their PDF: what both systems' senders share.
#include "render/print_job.h"

#include <algorithm>

#include "render/pdf_writer.h"

namespace tolmreports::render {

std::vector<int> ChosenPageNumbers(int page_count, const std::vector<platform::PageRange>& ranges) {
  std::vector<int> pages;
  if (ranges.empty()) {
    for (int p = 0; p < page_count; ++p) pages.push_back(p);
  }
  for (const platform::PageRange& range : ranges) {
    for (int p = std::max(0, range.first); p <= range.last && p < page_count; ++p) pages.push_back(p);
  }
  return pages;
}

std::vector<const engine::PreparedPage*> ChosenPages(const engine::PreparedReport& report,
                                                     const std::vector<platform::PageRange>& ranges) {
  std::vector<const engine::PreparedPage*> pages;
  for (int p : ChosenPageNumbers(static_cast<int>(report.pages.size()), ranges)) pages.push_back(&report.pages[p]);
  return pages;
}

void WritePdfPages(const engine::PageSource& report, const std::vector<platform::PageRange>& pages,
                   const std::filesystem::path& path, const platform::FontService& fonts, const std::string& title) {
  PdfOptions options;
  options.title = title;
  PdfWriter writer(path, fonts, options);
  for (int p : ChosenPageNumbers(report.page_count(), pages)) writer.AddPage(*report.Page(p));
  writer.Finish();
}

void WritePdfPages(const engine::PreparedReport& report, const std::vector<platform::PageRange>& pages,
                   const std::filesystem::path& path, const platform::FontService& fonts, const std::string& title) {
  WritePdfPages(engine::ReportPages(report), pages, path, fonts, title);
}

}  // namespace tolmreports::render
