// Fuzz target: the configuration document, as a run reads report.json: the file's bytes
// decoded by their byte-order mark (else Windows-1252), then TConfiguracao::FromJsonString.
// Each input is read as it is and again behind a UTF-8 mark. A configuration that reads
// must write a document that reads back into the same configuration.
#include "fuzz/fuzz_support.h"
#include "fuzz/targets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) { return tolmreports::fuzz::FuzzConfiguracao(data, size); }
