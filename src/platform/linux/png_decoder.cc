// PNG through libpng: every colour type and depth is turned into 8-bit RGBA (palettes and
// low depths expanded, tRNS made alpha, 16 bits scaled, grey made RGB, Adam7 undone).
// Samples are taken as stored: no gamma correction, so a picture prints as it was drawn.
// libpng reports a fatal error through a callback that must not return; ours jumps back
// to the one frame that holds the setjmp, and that frame owns no C++ object, so the jump
// skips no destructor.
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/image_decoder.h"

namespace tolmreports::platform {
namespace {

// Everything the decoding frame touches lives here, in the caller's frame, so that its
// values are defined after a jump back.
struct PngJob {
  std::span<const uint8_t> bytes;
  size_t position = 0;
  png_structp png = nullptr;
  png_infop info = nullptr;
  char message[256] = {};
  DecodedImage image;
  std::vector<png_bytep> rows;

  ~PngJob() {
    if (png != nullptr) png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr);
  }
};

void OnError(png_structp png, png_const_charp message) {
  auto* job = static_cast<PngJob*>(png_get_error_ptr(png));
  std::snprintf(job->message, sizeof job->message, "%s", message);
  png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {}

void ReadFromMemory(png_structp png, png_bytep data, size_t count) {
  auto* job = static_cast<PngJob*>(png_get_io_ptr(png));
  if (count > job->bytes.size() - job->position) png_error(png, "the file ends inside a chunk");
  std::memcpy(data, job->bytes.data() + job->position, count);
  job->position += count;
}

// Returns false when libpng raised an error (job.message says which); throws ImageError
// when the picture is too large, which is safe here: no library frame lies between this
// frame and the throw. Owns no object with a destructor: see the file comment.
bool RunDecoder(PngJob& job) {
  job.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &job, OnError, OnWarning);
  if (job.png == nullptr) {
    std::snprintf(job.message, sizeof job.message, "out of memory");
    return false;
  }
  job.info = png_create_info_struct(job.png);
  if (job.info == nullptr) {
    std::snprintf(job.message, sizeof job.message, "out of memory");
    return false;
  }
  if (setjmp(png_jmpbuf(job.png))) return false;

  png_set_read_fn(job.png, &job, ReadFromMemory);
  // Only the pixels matter: every ancillary chunk but tRNS is skipped unread, so that a
  // damaged text or profile chunk costs neither memory nor time.
  static const png_byte kSkipped[] =
      "bKGD\0cHRM\0eXIf\0gAMA\0hIST\0iCCP\0iTXt\0oFFs\0pCAL\0pHYs\0sBIT\0sCAL\0sPLT\0"
      "sRGB\0tEXt\0tIME\0zTXt";
  png_set_keep_unknown_chunks(job.png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
  png_set_keep_unknown_chunks(job.png, PNG_HANDLE_CHUNK_NEVER, kSkipped,
                              static_cast<int>(sizeof kSkipped / 5));
  png_read_info(job.png, job.info);
  const png_uint_32 width = png_get_image_width(job.png, job.info);
  const png_uint_32 height = png_get_image_height(job.png, job.info);
  CheckImageSize("PNG", width, height);

  const int colour_type = png_get_color_type(job.png, job.info);
  png_set_expand(job.png);  // palette to RGB, grey below 8 bits to 8, tRNS to alpha
  png_set_scale_16(job.png);
  if (!(colour_type & PNG_COLOR_MASK_COLOR)) png_set_gray_to_rgb(job.png);
  if (!(colour_type & PNG_COLOR_MASK_ALPHA) && !png_get_valid(job.png, job.info, PNG_INFO_tRNS)) {
    png_set_add_alpha(job.png, 0xFF, PNG_FILLER_AFTER);
  }
  png_set_interlace_handling(job.png);
  png_read_update_info(job.png, job.info);
  if (png_get_rowbytes(job.png, job.info) != static_cast<size_t>(width) * 4) {
    png_error(job.png, "the pixel format cannot be converted to RGBA");
  }

  job.image.width = static_cast<int>(width);
  job.image.height = static_cast<int>(height);
  job.image.rgba.resize(static_cast<size_t>(width) * height * 4);
  job.rows.resize(height);
  for (png_uint_32 y = 0; y < height; ++y) {
    job.rows[y] = job.image.rgba.data() + static_cast<size_t>(y) * width * 4;
  }
  // The chunks after the pixels (text, time, the end) are not read: a file cut after its
  // image data still shows.
  png_read_image(job.png, job.rows.data());
  return true;
}

}  // namespace

DecodedImage DecodePng(std::span<const uint8_t> bytes) {
  PngJob job;
  job.bytes = bytes;
  if (!RunDecoder(job)) throw ImageError(std::string("PNG: ") + job.message);
  return std::move(job.image);
}

}  // namespace tolmreports::platform
