// The installed printers on Linux: the destinations that CUPS knows (its queues and the
// user's lpoptions instances are left out: the dialog lists queues by name), and jobs handed
// to the CUPS scheduler as PDF, which its filters take as they come.
#include "platform/linux/cups_spooler.h"
#include "platform/printers.h"

#include <cups/cups.h>

#include <string>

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

int SubmitPdf(const std::string& printer, const std::filesystem::path& pdf, const PrintJob& job) {
  cups_option_t* options = nullptr;
  int count = 0;
  count = cupsAddOption("document-format", "application/pdf", count, &options);
  if (job.copies > 1) {
    count = cupsAddOption("copies", std::to_string(job.copies).c_str(), count, &options);
    count = cupsAddOption("multiple-document-handling",
                          job.collate ? "separate-documents-collated-copies" : "separate-documents-uncollated-copies",
                          count, &options);
  }
  for (const auto& [name, value] : job.options) count = cupsAddOption(name.c_str(), value.c_str(), count, &options);
  const int id = cupsPrintFile2(CUPS_HTTP_DEFAULT, printer.c_str(), pdf.c_str(), job.title.c_str(), count, options);
  cupsFreeOptions(count, options);
  if (id == 0) {
    throw PrintError("The printer '" + printer + "' did not take the job: " + cupsLastErrorString());
  }
  return id;
}

}  // namespace tolmreports::platform
