// GIF through giflib: the first frame, drawn onto the logical screen, which is otherwise
// transparent. Later frames and extension blocks are not read. giflib reports failures
// as return codes, so no jump crosses our frames.
#include <gif_lib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/image_decoder.h"

namespace tolmreports::platform {
namespace {

struct MemoryInput {
  // `position` never passes `bytes.size()`, because ReadFromMemory advances it only by what it
  // copied; its subtraction therefore cannot wrap.
  std::span<const uint8_t> bytes;
  size_t position = 0;
};

// giflib calls this whenever it needs input, with `UserData` holding the pointer given to
// DGifOpen. At the end of the data it returns fewer bytes than asked, down to 0, which giflib
// takes as a failed read.
int ReadFromMemory(GifFileType* gif, GifByteType* buffer, int count) {
  auto* in = static_cast<MemoryInput*>(gif->UserData);
  // A negative count is raised to 0 before the cast, which would otherwise turn it into a huge
  // size.
  const size_t n = std::min(static_cast<size_t>(std::max(count, 0)), in->bytes.size() - in->position);
  std::copy_n(in->bytes.data() + in->position, n, buffer);
  in->position += n;
  return static_cast<int>(n);
}

// Owns the giflib handle and closes it on every exit, including the throws in DecodeGif. Copying
// is disabled because two owners would close one handle twice, and because giflib keeps the
// address of `input_`.
class GifFile {
 public:
  explicit GifFile(std::span<const uint8_t> bytes) : input_{bytes} {
    int error = 0;
    gif_ = DGifOpen(&input_, ReadFromMemory, &error);
    if (gif_ == nullptr) Fail(error);
  }
  ~GifFile() {
    if (gif_ != nullptr) DGifCloseFile(gif_, nullptr);
  }
  GifFile(const GifFile&) = delete;
  GifFile& operator=(const GifFile&) = delete;

  GifFileType* get() const { return gif_; }
  [[noreturn]] void Fail() const { Fail(gif_->Error); }
  [[noreturn]] static void Fail(int error) {
    const char* text = GifErrorString(error);
    throw ImageError(std::string("GIF: ") + (text != nullptr ? text : "unreadable file"));
  }

 private:
  MemoryInput input_;
  GifFileType* gif_ = nullptr;
};

// The colours of a file that has neither a global nor a local colour table: a grey ramp,
// so that 0 is black and the highest index white.
void FillDefaultColours(GifColorType* colours, int count) {
  for (int i = 0; i < count; ++i) {
    // Four colours give 0, 85, 170 and 255. A count of 1 is handled apart to avoid dividing by
    // zero.
    const auto v = static_cast<GifByteType>(count > 1 ? i * 255 / (count - 1) : 0);
    colours[i] = GifColorType{v, v, v};
  }
}

}  // namespace

DecodedImage DecodeGif(std::span<const uint8_t> bytes) {
  GifFile file(bytes);
  GifFileType* gif = file.get();
  CheckImageSize("GIF", gif->SWidth, gif->SHeight);

  // Pixel indices run from 0 to 255, so -1 matches none of them.
  int transparent = -1;
  while (true) {
    GifRecordType record;
    if (DGifGetRecordType(gif, &record) == GIF_ERROR) file.Fail();
    if (record == TERMINATE_RECORD_TYPE) throw ImageError("GIF: the file holds no image");
    if (record == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* block = nullptr;
      if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) file.Fail();
      bool first = true;
      // The sub-blocks have to be read through to the null that ends them before the next record
      // type can be asked for.
      while (block != nullptr) {
        // `block[0]` is the sub-block's length and the data starts at `block[1]`, so a length of 4
        // is needed to reach `block[4]`, the transparent index. Bit 0 of `block[1]` says whether
        // that index applies.
        if (first && code == GRAPHICS_EXT_FUNC_CODE && block[0] >= 4) {
          transparent = (block[1] & 1) ? block[4] : -1;
        }
        first = false;
        if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) file.Fail();
      }
      continue;
    }
    if (record != IMAGE_DESC_RECORD_TYPE) continue;

    if (DGifGetImageDesc(gif) == GIF_ERROR) file.Fail();
    const GifImageDesc& frame = gif->Image;
    if (frame.Width <= 0 || frame.Height <= 0) {
      throw ImageError("GIF: the first frame's size " + std::to_string(frame.Width) + "x" +
                       std::to_string(frame.Height) + " is invalid");
    }
    CheckImageSize("GIF", frame.Width, frame.Height);
    GifColorType fallback[256];
    // The frame's own table takes precedence over the global one.
    const ColorMapObject* map = frame.ColorMap != nullptr ? frame.ColorMap : gif->SColorMap;
    const GifColorType* colours = fallback;
    int colour_count = 256;
    if (map != nullptr && map->Colors != nullptr) {
      colours = map->Colors, colour_count = map->ColorCount;
    } else {
      // The clamp keeps the ramp between 2 and 256 entries, which fits `fallback`; a resolution of
      // 3 gives 8 greys.
      FillDefaultColours(fallback, 1 << std::clamp(gif->SColorResolution, 1, 8));
      colour_count = 1 << std::clamp(gif->SColorResolution, 1, 8);
    }

    DecodedImage image;
    image.width = gif->SWidth;
    image.height = gif->SHeight;
    image.rgba.assign(static_cast<size_t>(image.width) * image.height * 4, 0);
    std::vector<GifPixelType> line(static_cast<size_t>(frame.Width));
    // Interlaced rows arrive in four passes: every 8th row from 0, every 8th from 4,
    // every 4th from 2, every 2nd from 1.
    static constexpr int kStart[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
    const int passes = frame.Interlace ? 4 : 1;
    for (int pass = 0; pass < passes; ++pass) {
      const int start = frame.Interlace ? kStart[pass] : 0;
      const int step = frame.Interlace ? kStep[pass] : 1;
      // For 10 interlaced rows the passes visit 0 and 8, then 4, then 2 and 6, then 1, 3, 5, 7 and
      // 9.
      for (int row = start; row < frame.Height; row += step) {
        // Rows outside the screen are decoded too, since giflib delivers them in sequence and
        // skipping one would shift all that follow.
        if (DGifGetLine(gif, line.data(), frame.Width) == GIF_ERROR) file.Fail();
        const int64_t y = int64_t{frame.Top} + row;
        if (y < 0 || y >= image.height) continue;
        for (int x = 0; x < frame.Width; ++x) {
          const int64_t sx = int64_t{frame.Left} + x;
          const int index = line[x];
          if (sx < 0 || sx >= image.width || index == transparent) continue;
          uint8_t* p = image.rgba.data() + (y * image.width + sx) * 4;
          // An index beyond the colour table is drawn as opaque black instead of reading past the
          // table's end.
          if (index < colour_count) {
            p[0] = colours[index].Red, p[1] = colours[index].Green, p[2] = colours[index].Blue;
          } else {
            p[0] = p[1] = p[2] = 0;
          }
          p[3] = 255;
        }
      }
    }
    return image;
  }
}

}  // namespace tolmreports::platform
