// Fuzz target: the picture reader's decoding of a logo's bytes: the decoder chosen by the
// first two bytes (icon, metafiles, bitmap, GIF, TIFF, PNG, JPEG), as LerImagem does.
#include "fuzz/fuzz_support.h"
#include "fuzz/targets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) { return tolmreports::fuzz::FuzzImage(data, size); }
