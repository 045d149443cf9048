// What the dynamic report's stored frame prints before the layout steps fill it (the frame
// itself is checked by its golden dump, stored_layouts_test.cc).
#include "reports/dinamico/dinamico_module.h"

#include <gtest/gtest.h>

#include "engine/preparation.h"
#include "testing/fake_font_service.h"

namespace tolmreports::reports {
namespace {

// Until the layout steps bind md and fill the texts, the frame prints its page header and
// page footer on one page; md has no rows, so neither it nor its header and footer print.
TEST(DataModuloReport, TheStoredFramePrintsOnePageWithTheHeaderAndFooterBands) {
  TDataModuloReport module;
  test::FakeFontService fonts{test::Advances::kUniform};
  engine::PreparationTrace trace;
  const engine::PreparedReport prepared =
      engine::PrepareReport(module.frReport, fonts, engine::RegionalSettings::PtBr(), &trace);
  ASSERT_EQ(prepared.pages.size(), 1u);
  EXPECT_EQ(trace.BandTrace(), "Cabecalho | pf");
}

}  // namespace
}  // namespace tolmreports::reports
