// The list of reports (src/entry/entry_points.h) against what each line names: a report that
// is built has its folder under src/reports/ with its module unit (<folder>_module.{h,cc}),
// a module whose stored layout reads and has its golden dump, an example folder with its
// report.json, and a title of its own.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "entry/entry_points.h"
#include "reports/data_module.h"

namespace tolmreports::reports {
#define TOLMREPORTS_DECLARE_MODULE(entry_point, Module, ...) \
  class Module;                                               \
  template <>                                                 \
  std::unique_ptr<DataModule> NewDataModule<Module>();
TOLMREPORTS_ENTRY_POINTS(TOLMREPORTS_DECLARE_MODULE)
#undef TOLMREPORTS_DECLARE_MODULE

namespace {

namespace fs = std::filesystem;

struct Line {
  entry::ReportLine text;
  std::unique_ptr<DataModule> (*create)();
};
#define TOLMREPORTS_LINE(entry_point, Module, folder, title, output) \
  Line{{#entry_point, #Module, folder, title, #output}, &NewDataModule<Module>},
const Line kLines[] = {TOLMREPORTS_ENTRY_POINTS(TOLMREPORTS_LINE)};
#undef TOLMREPORTS_LINE

// The folders named `name` under src/reports/.
std::vector<fs::path> ReportFolders(const fs::path& source, std::string_view name) {
  std::vector<fs::path> found;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(source / "src/reports")) {
    if (entry.is_directory() && entry.path().filename() == name) found.push_back(entry.path());
  }
  return found;
}

TEST(ReportList, EachLineHasItsLayoutGoldenDumpExampleAndTitle) {
  const fs::path source(TOLMREPORTS_SOURCE_DIR);
  std::set<std::string_view> folders, titles;
  for (const Line& line : kLines) {
    const entry::ReportLine& report = line.text;
    SCOPED_TRACE(report.entry_point);
    EXPECT_TRUE(report.entry_point.starts_with("Print"));
    EXPECT_TRUE(folders.insert(report.folder).second) << "the folder is another line's too";
    EXPECT_FALSE(report.title.empty());
    EXPECT_NE(report.title, report.entry_point);
    EXPECT_TRUE(titles.insert(report.title).second) << "the title is another line's too";
    EXPECT_EQ(entry::FindReportLine(report.entry_point), &entry::kReportLines[&line - kLines]);
    if (report.module == "NotBuiltYet") {
      EXPECT_EQ(line.create(), nullptr);
      continue;
    }
    const std::vector<fs::path> units = ReportFolders(source, report.folder);
    ASSERT_EQ(units.size(), 1u) << "src/reports/ holds " << units.size() << " folders named " << report.folder;
    const std::string stem(report.folder);
    EXPECT_TRUE(fs::is_regular_file(units[0] / (stem + "_module.h"))) << units[0];
    EXPECT_TRUE(fs::is_regular_file(units[0] / (stem + "_module.cc"))) << units[0];
    const std::unique_ptr<DataModule> module = line.create();
    ASSERT_NE(module, nullptr);
    const std::string& layout = module->layout_file();
    EXPECT_TRUE(fs::is_regular_file(source / "layouts" / layout)) << layout;
    EXPECT_TRUE(fs::is_regular_file(source / "tests/reports/golden" / (layout + ".txt")))
        << layout << " has no golden dump: run the tests with TOLMREPORTS_UPDATE_GOLDEN=1";
    EXPECT_TRUE(fs::is_regular_file(source / "examples" / report.folder / "report.json"))
        << "examples/" << report.folder << " holds no report.json";
  }
  EXPECT_FALSE(folders.empty());
}

}  // namespace
}  // namespace tolmreports::reports
