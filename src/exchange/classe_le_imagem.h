// The image reader: loads a picture file that the host leaves in the exchange folder (the
// logo, the PIX QR code) and decodes it by its first two bytes alone, whatever the file is
// named. The decoders are the platform's (platform/image_decoder.h); metafiles come back
// rasterized, every other format as its own pixels (a JPEG keeps its bytes as well, so that
// a PDF can carry it as it is). The file is only read: never changed, never deleted.
#ifndef TOLMREPORTS_EXCHANGE_CLASSE_LE_IMAGEM_H_
#define TOLMREPORTS_EXCHANGE_CLASSE_LE_IMAGEM_H_

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>

#include "engine/image.h"

namespace tolmreports::exchange {

// The most bytes a picture file may hold. Far more than any logo or QR code, and more than
// the largest picture the decoders accept needs (256 MiB of pixels, 16 bits a channel in an
// uncompressed TIFF), so it only keeps a runaway file from being read into memory.
inline constexpr std::uintmax_t kMaxImageFileBytes = 512ull * 1024 * 1024;

// Decodes a picture file held in memory by its first two bytes, as LerImagem does: returns
// nullptr for fewer than two bytes or a start that names no known format; throws ImageError
// when the chosen decoder cannot read the content. Also decodes the pictures that stored
// layouts name.
std::shared_ptr<const engine::Image> DecodePicture(std::span<const std::uint8_t> bytes);

class IClasseLeImagem {
 public:
  virtual ~IClasseLeImagem() = default;

  // Reads folder / `imagem` ("logo", "pix.bmp") and decodes it by its first two bytes:
  //   00 00 icon, 01 00 enhanced metafile, "BM" bitmap, "GI" GIF, "II" little-endian TIFF,
  //   89 50 PNG, D7 CD placeable metafile, FF D8 JPEG.
  // Returns the picture, shared: callers keep it as long as they draw it. Returns nullptr,
  // the empty picture, for a file shorter than two bytes or one whose first two bytes are
  // none of the pairs above (a big-endian TIFF, a text file); that is no error.
  // Throws FileError naming the file when it does not exist, cannot be read or is larger
  // than kMaxImageFileBytes; ImageError, the chosen decoder's, when the content cannot be
  // decoded or declares more pixels than the decoders accept.
  virtual std::shared_ptr<const engine::Image> LerImagem(const std::filesystem::path& folder,
                                                         const std::string& imagem) = 0;
};

// Holds nothing: each use may take a fresh one.
class TClasseLeImagem final : public IClasseLeImagem {
 public:
  static std::shared_ptr<IClasseLeImagem> New();

  std::shared_ptr<const engine::Image> LerImagem(const std::filesystem::path& folder,
                                                 const std::string& imagem) override;

 private:
  TClasseLeImagem() = default;
};

}  // namespace tolmreports::exchange

#endif  // TOLMREPORTS_EXCHANGE_CLASSE_LE_IMAGEM_H_
