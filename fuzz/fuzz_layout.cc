// Fuzz target: the stored-layout reader, on any text.
#include "fuzz/fuzz_support.h"
#include "fuzz/targets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) { return tolmreports::fuzz::FuzzLayout(data, size); }
