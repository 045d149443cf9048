// The printers installed on the machine, as the print dialog lists them, the system's
// default among them, and the spooler that takes print jobs.
#ifndef TOLMREPORTS_PLATFORM_PRINTERS_H_
#define TOLMREPORTS_PLATFORM_PRINTERS_H_

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tolmreports.h"

namespace tolmreports::platform {

struct InstalledPrinters {
  std::vector<std::string> names;  // UTF-8, in the order the system gives them
  std::string default_name;        // empty when the system names no default
};

// The installed printers (Linux: the destinations of CUPS). A machine without a print
// system, or whose print system does not answer, has none. Never throws.
InstalledPrinters ListInstalledPrinters();

// The spooler refused a job, or no printer could take it. The message names the printer.
class PrintError : public Error {
 public:
  using Error::Error;
};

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

#endif  // TOLMREPORTS_PLATFORM_PRINTERS_H_
