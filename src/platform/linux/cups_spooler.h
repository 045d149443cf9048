// The spooler of Linux, CUPS: it takes a print job as a PDF file.
#ifndef TOLMREPORTS_PLATFORM_LINUX_CUPS_SPOOLER_H_
#define TOLMREPORTS_PLATFORM_LINUX_CUPS_SPOOLER_H_

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/printers.h"

namespace tolmreports::platform {

struct PrintJob {
  std::string title;  // the job's name in the printer's queue
  int copies = 1;
  bool collate = true;
  std::vector<std::pair<std::string, std::string>> options;  // further job attributes, by name
};

// Hands the PDF file `pdf` to the spooler as one job for `printer` and returns the job's id
// once the spooler has a copy of it (the file may be removed then).
// Throws PrintError naming the printer and the spooler's reason when it refuses the job.
int SubmitPdf(const std::string& printer, const std::filesystem::path& pdf, const PrintJob& job);

}  // namespace tolmreports::platform

#endif  // TOLMREPORTS_PLATFORM_LINUX_CUPS_SPOOLER_H_
