// The exchange folder: where the host leaves report.json, the data packets and the logo
// for a run, and where the run reads (and deletes) them.
#ifndef TOLMREPORTS_ENTRY_EXCHANGE_FOLDER_H_
#define TOLMREPORTS_ENTRY_EXCHANGE_FOLDER_H_

#include <filesystem>

namespace tolmreports::entry {

// The folder named by TOLMREPORTS_FOLDER when it is set and not empty (for the command-line
// host, tests, and hosts whose executable lives elsewhere), else the folder of the host
// process's executable; always ending with a path separator.
// Throws Error when the executable's folder is needed and the system does not tell it.
std::filesystem::path ExchangeFolder();

}  // namespace tolmreports::entry

#endif  // TOLMREPORTS_ENTRY_EXCHANGE_FOLDER_H_
