// Reading a text file the way the host's platform reads one: a byte-order mark names the
// encoding (UTF-8, UTF-16 little-endian, UTF-16 big-endian); a file without a mark is in the
// ANSI code page (Windows-1252 on the hosts' machines and on Linux). The text comes back as
// UTF-8, without the mark. This is how report.json is read.
#ifndef TOLMREPORTS_EXCHANGE_TEXT_FILE_H_
#define TOLMREPORTS_EXCHANGE_TEXT_FILE_H_

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "engine/errors.h"

namespace tolmreports::exchange {

// A file could not be opened or read. The message names the file and the reason.
class FileError : public Error {
 public:
  using Error::Error;
};

// Decodes the whole content of a text file to UTF-8:
//   EF BB BF  UTF-8;
//   FF FE     UTF-16 little-endian;
//   FE FF     UTF-16 big-endian;
//   otherwise the system's ANSI code page: Windows-1252 (Cp1252ToUtf8, every byte one
//   character) unless a Windows machine is set to another.
// The mark is not part of the text. Bytes that do not form a character of the marked
// encoding (a broken UTF-8 sequence, an unpaired UTF-16 surrogate, an odd last byte of
// UTF-16) each become U+FFFD, as the platform's decoder does, so the result is always valid
// UTF-8. Line ends are kept as they are. Never throws.
std::string DecodeTextFile(std::string_view bytes);

// The largest report.json that a run reads: a configuration document is a few kilobytes
// (a dynamic report with a hundred columns stays under 20 KB); 16 MiB leaves room for any
// real one and bounds what a damaged or hostile file can make the run hold.
constexpr std::size_t kMaxConfigurationBytes = 16u << 20;

// Reads `file` whole and decodes it with DecodeTextFile.
// Throws FileError naming the file when it does not exist, is not a regular file (a
// folder, a pipe, a device: a link is followed to what it names), is larger than
// `max_bytes`, or cannot be opened or read.
std::string ReadTextFile(const std::filesystem::path& file, std::size_t max_bytes = kMaxConfigurationBytes);

}  // namespace tolmreports::exchange

#endif  // TOLMREPORTS_EXCHANGE_TEXT_FILE_H_
