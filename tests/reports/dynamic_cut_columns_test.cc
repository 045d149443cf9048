// The dynamic report in portrait with more columns than fit (the example's thirteen fields,
// laid out for landscape): the columns past the layout's edge are cut off, and their titles,
// values and totals are neither in the PDF's text nor found by the preview's find.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "dynamic_report_fixture.h"
#include "print_run_fixture.h"
#include "render/desktop_device.h"
#include "reports/dinamico/dinamico_module.h"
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

}  // namespace
}  // namespace tolmreports::reports
