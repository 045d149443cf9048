// The printers installed on the machine, as the print dialog lists them, the system's
// default among them, and the error of a print job on every system. How a job reaches the
// spooler is each system's (Linux: platform/linux/cups_spooler.h; Windows:
// render/windows/winspool_job.cc).
#ifndef TOLMREPORTS_PLATFORM_PRINTERS_H_
#define TOLMREPORTS_PLATFORM_PRINTERS_H_

#include <string>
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

}  // namespace tolmreports::platform

#endif  // TOLMREPORTS_PLATFORM_PRINTERS_H_
