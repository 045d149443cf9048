// Fuzz target: the expression compiler and evaluator with display formats, against a small
// dataset. The input's first line is a display format, its first character the format's
// kind (n numeric, d date-time, b Boolean, anything else text) and the rest the format
// ("n%2.2m"); what follows is a text object's text with bracketed expressions
// ("Total: [SUM(<DS."valor">, md)]"). Every expression is evaluated on each record, as a
// value with the format and as a condition.
#include "fuzz/fuzz_support.h"
#include "fuzz/targets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) { return tolmreports::fuzz::FuzzExpression(data, size); }
