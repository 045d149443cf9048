// A file's bytes for a reader that goes through a large file once, front to back (a data
// packet): mapped into memory where the system can, so that the bytes cost no memory of the
// process's own and parts already read can be given back while the rest is read.
#ifndef TOLMREPORTS_PLATFORM_FILE_BYTES_H_
#define TOLMREPORTS_PLATFORM_FILE_BYTES_H_

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace tolmreports::platform {

class FileBytes {
 public:
  virtual ~FileBytes() = default;

  // The whole file as it was when it was opened; valid while this object lives.
  virtual std::string_view bytes() const = 0;

  // Says that the bytes before `offset` will not be read again soon, so that the system may
  // drop them from memory; reading them again still gives the same bytes.
  virtual void Release(std::size_t offset) {}
};

// Opens `file` for reading. Returns nullptr and sets `error` to the reason when it cannot be
// opened or read.
std::unique_ptr<FileBytes> OpenFileBytes(const std::filesystem::path& file, std::string& error);

}  // namespace tolmreports::platform

#endif  // TOLMREPORTS_PLATFORM_FILE_BYTES_H_
