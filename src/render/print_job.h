// Print jobs: the pages that a print choice names, and the job that hands them to the
// system's spooler. The sender is each system's (render/linux/cups_job.cc: the PDF of the
// pages to CUPS; render/windows/winspool_job.cc: the pages drawn with GDI on the printer's
// device context), chosen by the build.
#ifndef TOLMREPORTS_RENDER_PRINT_JOB_H_
#define TOLMREPORTS_RENDER_PRINT_JOB_H_

#include <filesystem>
#include <string>
#include <vector>

#include "engine/page_store.h"
#include "engine/preparation.h"
#include "engine/prepared_page.h"
#include "platform/desktop.h"
#include "platform/font_service.h"

namespace tolmreports::render {

// The pages of `report` that `ranges` name, in their order (every page when empty); pages
// beyond the report are left out.
std::vector<const engine::PreparedPage*> ChosenPages(const engine::PreparedReport& report,
                                                     const std::vector<platform::PageRange>& ranges);

// The numbers (from 0) of the pages of a report of `page_count` pages that `ranges` name, as
// ChosenPages.
std::vector<int> ChosenPageNumbers(int page_count, const std::vector<platform::PageRange>& ranges);

// Writes the pages of `pages` (all when empty) of `report` as a PDF. Throws as WritePdf, and
// as the source when a page cannot be read.
void WritePdfPages(const engine::PageSource& report, const std::vector<platform::PageRange>& pages,
                   const std::filesystem::path& path, const platform::FontService& fonts, const std::string& title);
void WritePdfPages(const engine::PreparedReport& report, const std::vector<platform::PageRange>& pages,
                   const std::filesystem::path& path, const platform::FontService& fonts, const std::string& title);

// Hands the pages that `choice` names to its printer as one job named `title`, with the
// choice's copies and collation. `fonts` is the service that prepared the report.
// Throws platform::PrintError naming the printer when the spooler refuses the job, and
// OutputError when the job cannot be made.
void SendPrintJob(const engine::PageSource& report, const platform::PrintChoice& choice, const std::string& title,
                  const platform::FontService& fonts);

}  // namespace tolmreports::render

#endif  // TOLMREPORTS_RENDER_PRINT_JOB_H_
