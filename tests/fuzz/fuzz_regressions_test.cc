// The inputs that fuzzing found faults with, run through the fuzz targets' own bodies
// (fuzz/targets.h): tests/fuzz/fixtures/<target>/ holds one file per finding, named after
// the fault. Each must now end in a clear error or a normal result; a fault shows as a crash
// here, and as a sanitizer report in the sanitizer build.
#include "fuzz/targets.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace tolmreports::fuzz {
namespace {

TEST(FuzzRegressions, EveryKeptInputRunsCleanly) {
  struct Target { const char* name; int (*body)(const std::uint8_t*, std::size_t); };
  const Target kTargets[] = {
      {"configuracao", FuzzConfiguracao}, {"data_packet", FuzzDataPacket}, {"image", FuzzImage},
      {"metafile", FuzzMetafile},         {"expression", FuzzExpression},  {"layout", FuzzLayout},
  };
  const std::filesystem::path fixtures = std::filesystem::path(TOLMREPORTS_SOURCE_DIR) / "tests/fuzz/fixtures";
  int inputs = 0;
  for (const Target& target : kTargets) {
    const std::filesystem::path folder = fixtures / target.name;
    if (!std::filesystem::is_directory(folder)) continue;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      SCOPED_TRACE(entry.path().string());
      std::ifstream in(entry.path(), std::ios::binary);
      const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
      EXPECT_EQ(target.body(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), 0);
      ++inputs;
    }
  }
  EXPECT_GT(inputs, 0);
}

}  // namespace
}  // namespace tolmreports::fuzz
