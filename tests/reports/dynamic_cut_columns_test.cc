// The dynamic report in portrait with more columns than fit (the example's thirteen fields,
// laid out for landscape): the columns past the layout's edge are cut off, and their titles,
// values and totals are neither in the PDF's text nor found by the preview's find; and the
// landscape layout turned to portrait by the preview's page set-up tells what it cuts off.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "dynamic_report_fixture.h"
#include "print_run_fixture.h"
#include "render/desktop_device.h"
#include "reports/dinamico/dinamico_module.h"
#include "reports/dinamico/dinamico_steps.h"
#include "testing/test_support.h"

namespace tolmreports::reports {
namespace {

const std::filesystem::path kExample = std::filesystem::path(TOLMREPORTS_SOURCE_DIR) / "examples" / "dinamico";

// The example's configuration turned to portrait (without its byte-order mark).
std::string PortraitExample() {
  std::string json = test::Contents(kExample / "report.json");
  if (json.rfind("\xEF\xBB\xBF", 0) == 0) json.erase(0, 3);
  const std::size_t at = json.find("\"landscape\"");
  EXPECT_NE(at, std::string::npos);
  return json.replace(at, 11, "\"portrait\"");
}

// Words of the columns that portrait cuts off (Itens to Cód. TUSS: their titles, the SIM / NÃO
// of "Pago", the currency of "Valor"), and of the last column it shows in part.
constexpr const char* kCutOff[] = {"Itens", "Pago", "Valor", "Desconto", "TUSS", "SIM", "NÃO", "R$"};
constexpr const char* kShown[] = {"Paciente", "Convênio", "Atend.", "Exames", "Registros:"};

class CutColumnsPdfTest : public testing::PrintRunTest {
 protected:
  CutColumnsPdfTest() : PrintRunTest("PrintReportDinamico") {}
};

TEST_F(CutColumnsPdfTest, ThePdfHoldsNoTextOfTheColumnsThatThePageCutsOff) {
  CopyExample("dinamico");
  Write("report.json", PortraitExample());
  ASSERT_TRUE(PrintReportDinamico());
  const std::string text = PdfText();
  for (const char* word : kCutOff) EXPECT_EQ(text.find(word), std::string::npos) << word;
  for (const char* word : kShown) EXPECT_NE(text.find(word), std::string::npos) << word;
}

class CutColumnsFindTest : public testing::DynamicReportTest {};

TEST_F(CutColumnsFindTest, ThePreviewsFindFindsNoTextOfTheColumnsThatThePageCutsOff) {
  std::filesystem::copy_file(kExample / "Consulta.xml", folder_.path() / "Consulta.xml");
  Montar(PortraitExample());
  std::unique_ptr<platform::FontService> fonts = platform::NewFontService();
  const engine::PreparedReport prepared = Prepare(fonts.get());
  render::OutputRequest request;
  request.entry_point = "PrintReportDinamico";
  render::PreparedReportModel model(prepared, request, *fonts, nullptr);
  for (const char* word : kCutOff) {
    EXPECT_EQ(model.Find(word, std::nullopt, platform::SearchDirection::kForward), std::nullopt) << word;
  }
  for (const char* word : kShown) {
    EXPECT_NE(model.Find(word, std::nullopt, platform::SearchDirection::kForward), std::nullopt) << word;
  }
}

// The landscape example turned to portrait in the preview's page set-up: the layout stays the
// landscape one, and the preparation tells which of its columns the narrower page cuts off.
TEST_F(CutColumnsFindTest, TurningTheLandscapeReportToPortraitTellsWhichColumnsAreCutOff) {
  std::filesystem::copy_file(kExample / "Consulta.xml", folder_.path() / "Consulta.xml");
  std::string json = test::Contents(kExample / "report.json");
  if (json.rfind("\xEF\xBB\xBF", 0) == 0) json.erase(0, 3);
  Montar(json);
  std::unique_ptr<platform::FontService> fonts = platform::NewFontService();
  EXPECT_TRUE(Prepare(fonts.get()).cut_off.empty());
  for (const auto& page : report().pages()) {
    if (page->kind() != engine::PageKind::kReport) continue;
    page->paper_width = 210;
    page->paper_height = 297;
    page->orientation = engine::PageOrientation::kPortrait;
  }
  const engine::CutOff cut = Prepare(fonts.get()).cut_off;
  // The landscape layout's width less the 190 mm that portrait A4 prints on: the titles, the
  // rows' values and their observations past it.
  EXPECT_NEAR(cut.width_mm, dinamico::kLarguraPaisagem / (96 / 25.4) - 190, 0.01);
  EXPECT_EQ(cut.height_mm, 0);
  EXPECT_EQ(cut.whole_texts, (std::vector<std::string>{"Pago", "Valor", "Desconto", "Cód. TUSS"}));
  EXPECT_EQ(cut.part_texts, std::vector<std::string>{"Itens"});
}

}  // namespace
}  // namespace tolmreports::reports
