// A file read piece by piece into the caller's own buffers (a data packet, which may be larger
// than a 32-bit process can hold at once). Ordinary reads, never a mapping: a read that fails,
// a file that another program cuts short while it is read, a network share that drops, all come
// back as a reason the caller reports, never as a fault of the process.
#ifndef TOLMREPORTS_PLATFORM_FILE_BYTES_H_
#define TOLMREPORTS_PLATFORM_FILE_BYTES_H_

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace tolmreports::platform {

class FileBytes {
 public:
  virtual ~FileBytes() = default;

  // The file's size when it was opened: what a reader reads, even when the file grows later.
  virtual std::uint64_t size() const = 0;

  // Reads up to `count` bytes at `offset` into `buffer` and returns how many it read: `count`
  // unless the file now ends before offset + count (0 past its end). Returns -1 and sets
  // `error` to the system's reason when the read fails.
  virtual std::int64_t ReadAt(std::uint64_t offset, char* buffer, std::size_t count, std::string& error) = 0;

  // Whether the file now differs in size or time of last change from when it was opened: a
  // reader that found its bytes damaged asks, since a read racing with another program's
  // rewrite may see that program's bytes, or zeros, instead of a short read.
  virtual bool ChangedSinceOpened() const { return false; }
};

// Opens `file` for reading. Returns nullptr and sets `error` to the reason when it cannot be
// opened or is not a regular file.
std::unique_ptr<FileBytes> OpenFileBytes(const std::filesystem::path& file, std::string& error);

}  // namespace tolmreports::platform

#endif  // TOLMREPORTS_PLATFORM_FILE_BYTES_H_
