// The exchange folder: where the host leaves report.json, the data packets and the logo
// for a run, and where the run reads (and deletes) them.
#ifndef TOLMREPORTS_ENTRY_EXCHANGE_FOLDER_H_
#define TOLMREPORTS_ENTRY_EXCHANGE_FOLDER_H_

#include <filesystem>
#include <memory>
#include <string_view>

#include "platform/file_lock.h"

namespace tolmreports::entry {

// The folder named by TOLMREPORTS_FOLDER when it is set and not empty (for the command-line
// host, tests, and hosts whose executable lives elsewhere), else the folder of the host
// process's executable; always ending with a path separator.
// Throws Error when the executable's folder is needed and the system does not tell it.
std::filesystem::path ExchangeFolder();

// The name of the lock file that a run holds in its exchange folder.
inline constexpr const char* kExchangeLockName = ".tolmreports.lock";

// Takes the exchange folder `folder` for a run of `entry_point`, for the run's whole length:
// the exclusive lock of its lock file (kExchangeLockName, made when missing and removed when
// the lock is let go), so that runs of other processes on the same folder (copies of the
// host started from one shared folder) wait for it instead of taking its files. Waits at most
// 30 s for another process's run (TOLMREPORTS_FOLDER_WAIT_MS, in milliseconds, sets another
// bound). Returns nullptr when the folder cannot hold a lock file (it does not exist, or
// the user may not write in it): such a run goes on without the lock.
// Throws Error naming the folder when another process's run held it for longer than that;
// nothing of the folder is read or deleted then.
std::unique_ptr<platform::FileLock> LockExchangeFolder(const std::filesystem::path& folder,
                                                       std::string_view entry_point);

}  // namespace tolmreports::entry

#endif  // TOLMREPORTS_ENTRY_EXCHANGE_FOLDER_H_
