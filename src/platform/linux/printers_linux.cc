// The installed printers on Linux: the destinations that CUPS knows (its queues and the
// user's lpoptions instances are left out: the dialog lists queues by name).
#include "platform/printers.h"

#include <cups/cups.h>

namespace tolmreports::platform {

InstalledPrinters ListInstalledPrinters() {
  InstalledPrinters printers;
  cups_dest_t* dests = nullptr;
  const int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
  for (int i = 0; i < count; ++i) {
    if (dests[i].instance != nullptr) continue;
    printers.names.emplace_back(dests[i].name);
    if (dests[i].is_default) printers.default_name = dests[i].name;
  }
  cupsFreeDests(count, dests);
  return printers;
}

}  // namespace tolmreports::platform
