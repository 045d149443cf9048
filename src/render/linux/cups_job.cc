// The print job on Linux: the PDF of the pages chosen, which the PDF device writes, handed to
// CUPS.
#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "platform/linux/cups_spooler.h"
#include "render/output_error.h"
#include "render/print_job.h"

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

void SendPrintJob(const engine::PageSource& report, const platform::PrintChoice& choice, const std::string& title,
                  const platform::FontService& fonts) {
  TemporaryPdf pdf;
  WritePdfPages(report, choice.pages, pdf.path(), fonts, title);
  platform::SubmitPdf(choice.printer, pdf.path(), platform::PrintJob{title, choice.copies, choice.collate, choice.job_options});
}

}  // namespace tolmreports::render
