// The dynamic report's frame as stored, and what it prints before the layout steps fill it.
#include "reports/dynamic/data_modulo_report.h"

#include <gtest/gtest.h>

#include "engine/preparation.h"
#include "../engine/uniform_font_service.h"

namespace tolmreports::reports {
namespace {

using engine::BandKind;
using engine::HorizontalAlignment;

TEST(DataModuloReport, StoresTheReportSettingsAndTheA4Page) {
  TDataModuloReport module;
  const engine::Report& report = module.frReport;
  EXPECT_EQ(&report, &module.report());
  EXPECT_EQ(report.name(), "frReport");
  EXPECT_TRUE(report.settings.double_pass);
  EXPECT_EQ(report.settings.printer, "Default");
  EXPECT_TRUE(report.settings.show_dialog);
  EXPECT_EQ(report.settings.preview_buttons,
            (std::vector<std::string>{"pbPrint", "pbLoad", "pbSave", "pbExport", "pbZoom", "pbFind", "pbOutline",
                                      "pbPageSetup", "pbTools", "pbEdit", "pbNavigator", "pbExportQuick"}));
  EXPECT_EQ(report.settings.preview_zoom, 100);
  ASSERT_EQ(report.data_sets().size(), 1u);
  EXPECT_EQ(report.data_sets()[0], nullptr);
  EXPECT_EQ(module.data_set_order(), DataSetOrder::kFileOrder);

  ASSERT_NE(report.Find<engine::Page>("Data"), nullptr);
  EXPECT_EQ(report.Find<engine::Page>("Data")->kind(), engine::PageKind::kData);
  const engine::Page& page = *report.Find<engine::Page>("Pagina");
  EXPECT_EQ(page.paper_size, 9);
  EXPECT_EQ(page.paper_width, 210);
  EXPECT_EQ(page.paper_height, 297);
  EXPECT_EQ(page.orientation, engine::PageOrientation::kPortrait);
  EXPECT_EQ(page.margin_left, 10);
  EXPECT_EQ(page.margin_right, 10);
  EXPECT_EQ(page.margin_top, 16);
  EXPECT_EQ(page.margin_bottom, 16);
}

TEST(DataModuloReport, StoresTheBandsOfTheFrameInPrintOrder) {
  TDataModuloReport module;
  struct Case {
    const char* name;
    BandKind kind;
    double top, height;
  };
  const Case kCases[] = {
      {"Cabecalho", BandKind::kPageHeader, 18.89, 99.55}, {"mh", BandKind::kHeader, 177.63, 22.67},
      {"md", BandKind::kMasterData, 222.99, 16},          {"mf", BandKind::kFooter, 260.78, 20},
      {"pf", BandKind::kPageFooter, 340.15, 20},
  };
  const auto& bands = module.frReport.Find<engine::Page>("Pagina")->bands();
  ASSERT_EQ(bands.size(), std::size(kCases));
  for (std::size_t i = 0; i < bands.size(); ++i) {
    const Case& c = kCases[i];
    SCOPED_TRACE(c.name);
    EXPECT_EQ(bands[i]->name(), c.name);
    EXPECT_EQ(bands[i]->kind(), c.kind);
    EXPECT_DOUBLE_EQ(bands[i]->left, 0);
    EXPECT_DOUBLE_EQ(bands[i]->top, c.top);
    EXPECT_DOUBLE_EQ(bands[i]->width, 718.11);
    EXPECT_DOUBLE_EQ(bands[i]->height, c.height);
  }
  const engine::Band& md = *module.frReport.FindBand("MD", BandKind::kMasterData);
  EXPECT_EQ(md.row_count, 0);
  EXPECT_EQ(md.data_set(), nullptr);
  EXPECT_EQ(md.data_set_name(), "");
  EXPECT_TRUE(md.objects().empty());
  EXPECT_TRUE(module.frReport.FindBand("mh", BandKind::kHeader)->objects().empty());
}

TEST(DataModuloReport, StoresTheObjectsOfTheFrame) {
  TDataModuloReport module;
  const engine::Report& report = module.frReport;

  const engine::PictureObject& logo = *report.Find<engine::PictureObject>("picturelogo");
  EXPECT_EQ(logo.band().name(), "Cabecalho");
  EXPECT_EQ(logo.picture, nullptr);
  EXPECT_DOUBLE_EQ(logo.bounds.width, 104);
  EXPECT_DOUBLE_EQ(logo.bounds.height, 60);

  struct Case {
    const char* name;
    const char* band;
    engine::Bounds bounds;
    double font_size;
    bool bold;
    HorizontalAlignment alignment;
    const char* text;
  };
  const Case kCases[] = {
      {"memHospital", "Cabecalho", {125.05, 4, 468, 28}, 16, true, HorizontalAlignment::kCenter, ""},
      {"memTitulo", "Cabecalho", {125.05, 36, 468, 20}, 13, true, HorizontalAlignment::kCenter, ""},
      {"mmFiltrosAplicados", "Cabecalho", {4.77, 78.19, 684, 20}, 13, false, HorizontalAlignment::kLeft, ""},
      {"memTotal", "mf", {0, 1, 686, 16}, 11, true, HorizontalAlignment::kLeft, "Total:"},
      {"memRodape", "pf", {0, 1, 686, 16}, 11, false, HorizontalAlignment::kRight, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const engine::TextObject& text = *report.Find<engine::TextObject>(c.name);
    EXPECT_EQ(text.band().name(), c.band);
    EXPECT_DOUBLE_EQ(text.bounds.left, c.bounds.left);
    EXPECT_DOUBLE_EQ(text.bounds.top, c.bounds.top);
    EXPECT_DOUBLE_EQ(text.bounds.width, c.bounds.width);
    EXPECT_DOUBLE_EQ(text.bounds.height, c.bounds.height);
    EXPECT_EQ(text.font.face, "Arial");
    EXPECT_DOUBLE_EQ(text.font.size, c.font_size);
    EXPECT_EQ(text.font.bold, c.bold);
    EXPECT_EQ(text.font.color, engine::kBlack);
    EXPECT_EQ(text.horizontal_alignment, c.alignment);
    EXPECT_EQ(text.text, c.text);
    EXPECT_EQ(text.frame.sides, engine::kFrameNone);
  }
  for (const char* centred : {"memHospital", "memTitulo"}) {
    const engine::TextObject& text = *report.Find<engine::TextObject>(centred);
    EXPECT_EQ(text.align, engine::Align::baCenter) << centred;
    EXPECT_TRUE(text.auto_width) << centred;
    EXPECT_EQ(text.vertical_alignment, engine::VerticalAlignment::kCenter) << centred;
  }
  const engine::TextObject& total = *report.Find<engine::TextObject>("memTotal");
  EXPECT_TRUE(total.auto_width);
  EXPECT_FALSE(total.word_wrap);
  EXPECT_EQ(total.stretch_mode, engine::StretchMode::smMaxHeight);
  EXPECT_EQ(report.Find<engine::TextObject>("mmFiltrosAplicados")->stretch_mode, engine::StretchMode::smMaxHeight);
  const engine::TextObject& rodape = *report.Find<engine::TextObject>("memRodape");
  EXPECT_EQ(rodape.frame.style, engine::LineStyle::kDash);
  EXPECT_EQ(rodape.fill, engine::kWhite);
}

// Until the layout steps bind md and fill the texts, the frame prints its page header and
// page footer on one page; md has no rows, so neither it nor its header and footer print.
TEST(DataModuloReport, TheStoredFramePrintsOnePageWithTheHeaderAndFooterBands) {
  TDataModuloReport module;
  engine::testing::UniformFontService fonts;
  engine::PreparationTrace trace;
  const engine::PreparedReport prepared =
      engine::PrepareReport(module.frReport, fonts, engine::RegionalSettings::PtBr(), &trace);
  ASSERT_EQ(prepared.pages.size(), 1u);
  EXPECT_EQ(trace.BandTrace(), "Cabecalho | pf");
}

}  // namespace
}  // namespace tolmreports::reports
