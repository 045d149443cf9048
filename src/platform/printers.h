// The printers installed on the machine, as the print dialog lists them, and the system's
// default among them.
#ifndef TOLMREPORTS_PLATFORM_PRINTERS_H_
#define TOLMREPORTS_PLATFORM_PRINTERS_H_

#include <string>
#include <vector>

namespace tolmreports::platform {

struct InstalledPrinters {
  std::vector<std::string> names;  // UTF-8, in the order the system gives them
  std::string default_name;        // empty when the system names no default
};

// The installed printers (Linux: the destinations of CUPS). A machine without a print
// system, or whose print system does not answer, has none. Never throws.
InstalledPrinters ListInstalledPrinters();

}  // namespace tolmreports::platform

#endif  // TOLMREPORTS_PLATFORM_PRINTERS_H_
