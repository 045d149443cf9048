// Fuzz target: the data-packet reader, through the client dataset as a run uses it: the
// packet loaded, ordered by its first two fields, every record walked and every value
// turned into its display text.
#include "fuzz/fuzz_support.h"
#include "fuzz/targets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) { return tolmreports::fuzz::FuzzDataPacket(data, size); }
