// The image reader: the whole file into memory, then the platform's decoder that its first
// two bytes select.
#include "exchange/classe_le_imagem.h"

#include <fstream>
#include <system_error>
#include <vector>

#include "exchange/text_file.h"
#include "platform/image_decoder.h"
#include "platform/paths.h"

namespace tolmreports::exchange {
namespace {

// Each check ends in fail, which throws, so a later step can rely on the earlier ones. The error
// code overloads keep file system errors from escaping as another exception type than FileError.
std::vector<std::uint8_t> ReadWholeFile(const std::filesystem::path& file) {
  const auto fail = [&](const std::string& reason) {
    throw FileError("Cannot open the picture '" + platform::PathToUtf8(file) + "': " + reason);
  };
  std::error_code ec;
  const std::filesystem::file_status status = std::filesystem::status(file, ec);
  if (!std::filesystem::exists(status)) fail("the file does not exist");
  // The status is that of a link's target, so a link to a regular file passes, while a directory
  // is refused.
  if (!std::filesystem::is_regular_file(status)) fail("it is not a file");
  const std::uintmax_t size = std::filesystem::file_size(file, ec);
  if (ec) fail(ec.message());
  // Checked before the buffer is allocated. Exactly 536870912 bytes still pass; one more is
  // refused.
  if (size > kMaxImageFileBytes) {
    fail("the file holds " + std::to_string(size) + " bytes, more than the " + std::to_string(kMaxImageFileBytes) +
         " a picture may");
  }
  // Binary mode matters on Windows, where text mode would change line ends inside the picture.
  std::ifstream in(file, std::ios::binary);
  if (!in) fail("the file cannot be opened");
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // A file that shrank after its size was taken is refused here, not decoded with zeros at its
  // end. An empty file passes and gives an empty vector.
  if (in.bad() || static_cast<std::uintmax_t>(in.gcount()) != size) fail("the file cannot be read");
  return bytes;
}

}  // namespace

std::shared_ptr<const engine::Image> DecodePicture(std::span<const std::uint8_t> bytes) {
  auto image = std::make_shared<engine::Image>(platform::DecodeImage(bytes));
  // An empty image becomes null, so callers have one case to test.
  if (image->empty()) return nullptr;
  return image;
}

std::shared_ptr<IClasseLeImagem> TClasseLeImagem::New() {
  // The constructor is private, so std::make_shared could not call it.
  return std::shared_ptr<TClasseLeImagem>(new TClasseLeImagem());
}

std::shared_ptr<const engine::Image> TClasseLeImagem::LerImagem(const std::filesystem::path& folder,
                                                                const std::string& imagem) {
  return DecodePicture(ReadWholeFile(folder / platform::PathFromUtf8(imagem)));
}

}  // namespace tolmreports::exchange
