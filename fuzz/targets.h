// The fuzz targets' bodies: each takes one input, runs it through its reader as a run would,
// catches the library's own errors (a clear error is a right answer) and lets anything else
// through: a crash, a sanitizer report, another exception or an abort() on a broken
// property is a finding. Each returns 0.
#ifndef TOLMREPORTS_FUZZ_TARGETS_H_
#define TOLMREPORTS_FUZZ_TARGETS_H_

#include <cstddef>
#include <cstdint>

namespace tolmreports::fuzz {

int FuzzConfiguracao(const std::uint8_t* data, std::size_t size);  // fuzz_configuracao
int FuzzDataPacket(const std::uint8_t* data, std::size_t size);  // fuzz_data_packet
int FuzzImage(const std::uint8_t* data, std::size_t size);  // fuzz_image
int FuzzMetafile(const std::uint8_t* data, std::size_t size);  // fuzz_metafile
int FuzzExpression(const std::uint8_t* data, std::size_t size);  // fuzz_expression
int FuzzLayout(const std::uint8_t* data, std::size_t size);  // fuzz_layout

}  // namespace tolmreports::fuzz

#endif  // TOLMREPORTS_FUZZ_TARGETS_H_
