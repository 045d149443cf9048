// JPEG through libjpeg-turbo: baseline, extended and progressive, grey, YCbCr, CMYK and
// YCCK. The original bytes are kept beside the pixels so that a PDF can embed the file as
// it is. libjpeg reports a fatal error by calling error_exit, which must not return; ours
// jumps back to the one frame that holds the setjmp, and that frame owns no C++ object,
// so the jump skips no destructor.
#include <csetjmp>
#include <cstdio>
#include <string>
#include <vector>

// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>
#include <jerror.h>

#include "platform/image_decoder.h"

namespace tolmreports::platform {
namespace {

// A progressive file can hold any number of scans, each of which costs a pass over the
// whole picture; real files have about ten.
constexpr int kMaxScans = 1000;

struct ErrorManager {
  jpeg_error_mgr base;  // first, so that the library's pointer is also ours
  std::jmp_buf jump;
  bool data_ended = false;
  char message[JMSG_LENGTH_MAX] = {};
};

void ExitWithError(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, err->message);
  std::longjmp(err->jump, 1);
}

// Warnings are silent; the one that matters, data ending before the picture does, is noted.
void EmitMessage(j_common_ptr cinfo, int level) {
  auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
  if (level < 0 && cinfo->err->msg_code == JWRN_JPEG_EOF) err->data_ended = true;
}

void CheckProgress(j_common_ptr cinfo) {
  auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
  if (d->input_scan_number > kMaxScans) {
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    std::snprintf(err->message, sizeof err->message, "the file has more than %d scans",
                  kMaxScans);
    std::longjmp(err->jump, 1);
  }
}

// Everything the decoding frame touches lives here, in the caller's frame, so that its
// values are defined after a jump back.
struct JpegJob {
  std::span<const uint8_t> bytes;
  jpeg_decompress_struct cinfo{};
  ErrorManager err;
  jpeg_progress_mgr progress{};
  bool created = false;
  std::string failure;  // set when the frame refuses the picture on its own account
  DecodedImage image;
  std::vector<JSAMPLE> cmyk_row;

  ~JpegJob() {
    if (created) jpeg_destroy_decompress(&cinfo);
  }
};

// Converts one row of CMYK samples to RGBA. Adobe's files store the inks inverted.
void CmykToRgba(const JSAMPLE* cmyk, uint8_t* rgba, JDIMENSION width, bool inverted) {
  for (JDIMENSION x = 0; x < width; ++x, cmyk += 4, rgba += 4) {
    const unsigned c = inverted ? cmyk[0] : 255 - cmyk[0];
    const unsigned m = inverted ? cmyk[1] : 255 - cmyk[1];
    const unsigned y = inverted ? cmyk[2] : 255 - cmyk[2];
    const unsigned k = inverted ? cmyk[3] : 255 - cmyk[3];
    rgba[0] = static_cast<uint8_t>((c * k + 127) / 255);
    rgba[1] = static_cast<uint8_t>((m * k + 127) / 255);
    rgba[2] = static_cast<uint8_t>((y * k + 127) / 255);
    rgba[3] = 255;
  }
}

// Returns false when libjpeg raised an error (err.message says which) or job.failure is set;
// throws ImageError when the picture is too large. Owns no object with a destructor: see
// the file comment.
bool RunDecoder(JpegJob& job) {
  job.cinfo.err = jpeg_std_error(&job.err.base);
  job.err.base.error_exit = ExitWithError;
  job.err.base.emit_message = EmitMessage;
  if (setjmp(job.err.jump)) return false;

  jpeg_create_decompress(&job.cinfo);
  job.created = true;
  job.progress.progress_monitor = CheckProgress;
  job.cinfo.progress = &job.progress;
  jpeg_mem_src(&job.cinfo, job.bytes.data(), job.bytes.size());
  jpeg_read_header(&job.cinfo, TRUE);

  const bool cmyk = job.cinfo.num_components == 4;
  job.cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
  const int64_t width = job.cinfo.image_width, height = job.cinfo.image_height;
  // Throwing from this frame is safe: no library frame lies between it and the throw.
  CheckImageSize("JPEG", width, height);
  jpeg_start_decompress(&job.cinfo);

  DecodedImage& image = job.image;
  image.width = static_cast<int>(width);
  image.height = static_cast<int>(height);
  image.rgba.resize(static_cast<size_t>(width * height * 4));
  image.jpeg_components = job.cinfo.num_components;
  image.jpeg_inverted_cmyk = cmyk && job.cinfo.saw_Adobe_marker;
  if (cmyk) job.cmyk_row.resize(static_cast<size_t>(width) * 4);
  while (job.cinfo.output_scanline < job.cinfo.output_height) {
    uint8_t* row = image.rgba.data() + static_cast<size_t>(job.cinfo.output_scanline) * width * 4;
    JSAMPROW target = cmyk ? job.cmyk_row.data() : row;
    jpeg_read_scanlines(&job.cinfo, &target, 1);
    if (cmyk) CmykToRgba(job.cmyk_row.data(), row, job.cinfo.output_width, image.jpeg_inverted_cmyk);
    if (job.err.data_ended) {
      job.failure = "the file ends before the picture's data does";
      return false;
    }
  }
  // A file cut after its last scan, before the end marker, is whole enough to show.
  jpeg_finish_decompress(&job.cinfo);
  return true;
}

}  // namespace

DecodedImage DecodeJpeg(std::span<const uint8_t> bytes) {
  JpegJob job;
  job.bytes = bytes;
  if (!RunDecoder(job)) {
    throw ImageError("JPEG: " + (job.failure.empty() ? std::string(job.err.message) : job.failure));
  }
  job.image.jpeg.assign(bytes.begin(), bytes.end());
  return std::move(job.image);
}

}  // namespace tolmreports::platform
