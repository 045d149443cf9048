// Files that the library writes (the PDF, its JSON description, the check of the output
// folder, the scratch file that holds a preview's pages) through the system's own calls, so that a write that fails says the system's
// reason ("No space left on device"; on Windows "There is not enough space on the disk"),
// and the free space of a folder. Tests make writes fail as a full disk does through
// SimulateFullDisk, since a file system of a few kilobytes is not at hand in a test.
#ifndef TOLMREPORTS_PLATFORM_WRITABLE_FILE_H_
#define TOLMREPORTS_PLATFORM_WRITABLE_FILE_H_

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace tolmreports::platform {

class WritableFile {
 public:
  // Closes the file if Close was not called; what could not be written is lost. Never throws.
  virtual ~WritableFile() = default;

  // Writes all `size` bytes at the end. Returns false with the system's reason in `error`.
  virtual bool Write(const void* data, std::size_t size, std::string& error) = 0;

  // Writes what the system holds back and closes the file. Returns false with the reason.
  virtual bool Close(std::string& error) = 0;
};

enum class CreateMode {
  kReplace,    // a file of that name is replaced
  kExclusive,  // a file of that name makes the call fail (its reason: "File exists")
};

// Creates `path` for writing. Returns nullptr with the system's reason in `error`; with
// kExclusive, `exists` (when given) says whether it failed because the name was taken.
std::unique_ptr<WritableFile> CreateWritableFile(const std::filesystem::path& path, CreateMode mode,
                                                 std::string& error, bool* exists = nullptr);

// A file of the system's temporary folder for this process alone, written and read at any
// place: no name keeps it, so it is gone once it is closed, or once the process ends however
// it ends (on Linux it is unlinked as it is made; on Windows it is opened to be deleted on
// close).
class ScratchFile {
 public:
  virtual ~ScratchFile() = default;  // closes, and so removes, the file. Never throws.

  // Writes all `size` bytes at `offset`. Returns false with the system's reason in `error`.
  virtual bool Write(std::uint64_t offset, const void* data, std::size_t size, std::string& error) = 0;

  // Reads all `size` bytes at `offset`. Returns false with the reason (the file is shorter
  // than that, or the system's).
  virtual bool Read(std::uint64_t offset, void* data, std::size_t size, std::string& error) = 0;
};

// Creates a scratch file in the system's temporary folder (TMPDIR or /tmp on Linux,
// GetTempPath on Windows), whose name goes to `folder`. Returns nullptr with the system's
// reason in `error`. Its writes count against a simulated full disk (SimulateFullDisk).
std::unique_ptr<ScratchFile> CreateScratchFile(std::string& error, std::filesystem::path* folder = nullptr);

// The bytes that an unprivileged process may still write on the file system of `folder`, or
// nullopt when the system does not say.
std::optional<std::uint64_t> FreeSpace(const std::filesystem::path& folder);

// The system's text for its error of a full disk, as a failed write gives it.
std::string FullDiskMessage();

// For tests: from now on in this process, files of CreateWritableFile and CreateScratchFile take `bytes` bytes more
// in all, and then every write fails as on a full disk; FreeSpace says `free_space` (nullopt:
// the system does not say, as a network share may not). nullopt for `bytes` ends it. Not for
// concurrent use with writes in flight.
void SimulateFullDisk(std::optional<std::uint64_t> bytes, std::optional<std::uint64_t> free_space = std::nullopt);

namespace internal {
// What each system implements (src/platform/<system>/writable_file_<system>.cc); the
// functions above add the simulated full disk to them.
std::unique_ptr<WritableFile> CreateSystemFile(const std::filesystem::path& path, CreateMode mode,
                                               std::string& error, bool* exists);
std::optional<std::uint64_t> SystemFreeSpace(const std::filesystem::path& folder);
std::unique_ptr<ScratchFile> CreateSystemScratchFile(std::string& error, std::filesystem::path& folder);
}  // namespace internal

}  // namespace tolmreports::platform

#endif  // TOLMREPORTS_PLATFORM_WRITABLE_FILE_H_
