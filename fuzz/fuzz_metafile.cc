// Fuzz target: the metafile player. An input that starts as a placeable Windows metafile
// (D7 CD) is played as one, any other as an enhanced metafile, so that the player's records
// are reached without the picture reader's choice of format in the way.
#include "fuzz/fuzz_support.h"
#include "fuzz/targets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) { return tolmreports::fuzz::FuzzMetafile(data, size); }
