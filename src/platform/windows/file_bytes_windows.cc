// File bytes on Windows: the file read whole into memory. (A mapping with
// CreateFileMappingW would spare the copy as the Linux mapping does.)
#include "platform/file_bytes.h"

#include <fstream>

namespace tolmreports::platform {
namespace {

class ReadFile final : public FileBytes {
 public:
  explicit ReadFile(std::string bytes) : bytes_(std::move(bytes)) {}
  std::string_view bytes() const override { return bytes_; }

 private:
  std::string bytes_;
};

}  // namespace

std::unique_ptr<FileBytes> OpenFileBytes(const std::filesystem::path& file, std::string& error) {
  std::error_code ec;
  if (std::filesystem::is_directory(file, ec)) {
    error = "it is a folder";
    return nullptr;
  }
  std::ifstream in(file, std::ios::binary | std::ios::ate);
  if (!in) {
    error = "it cannot be opened";
    return nullptr;
  }
  const std::streamoff size = in.tellg();
  std::string bytes;
  if (size > 0) {
    bytes.resize(static_cast<std::size_t>(size));
    in.seekg(0);
    in.read(bytes.data(), size);
  }
  if (size < 0 || !in) {
    error = "it cannot be read";
    return nullptr;
  }
  return std::make_unique<ReadFile>(std::move(bytes));
}

}  // namespace tolmreports::platform
