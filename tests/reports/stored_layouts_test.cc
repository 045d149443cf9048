// Every stored layout as the report modules read it (the pictures it names decoded), compared with its golden dump
// (tests/reports/golden/<layout file>.txt): a reviewer reads the dump beside the layout's
// design, and a change to a layout or to the layout reader shows as a change of the dump.
// TOLMREPORTS_UPDATE_GOLDEN=1 writes the dumps anew (then read the difference before
// committing it).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "engine/layout_dump.h"
#include "engine/layout_reader.h"
#include "engine/stored_layouts.h"
#include "reports/data_module.h"
#include "testing/test_support.h"

namespace tolmreports::engine {
namespace {

TEST(StoredLayouts, EachReadsAsItsGoldenDump) {
  const std::filesystem::path golden = std::filesystem::path(TOLMREPORTS_SOURCE_DIR) / "tests/reports/golden";
  const bool update = std::getenv("TOLMREPORTS_UPDATE_GOLDEN") != nullptr;
  int layouts = 0;
  for (std::string_view name : StoredLayoutNames()) {
    if (!name.ends_with(".xml")) continue;  // the images that layouts name
    SCOPED_TRACE(name);
    ++layouts;
    const std::string dump = DumpLayout(*reports::LoadModuleLayout(name));
    const std::filesystem::path file = golden / (std::string(name) + ".txt");
    if (update) {
      std::ofstream(file, std::ios::binary) << dump;
      continue;
    }
    ASSERT_TRUE(std::filesystem::exists(file)) << file << " is missing: run the tests with TOLMREPORTS_UPDATE_GOLDEN=1";
    EXPECT_EQ(dump, test::Contents(file)) << "the layout no longer reads as " << file;
  }
  EXPECT_GE(layouts, 2);
}

}  // namespace
}  // namespace tolmreports::engine
