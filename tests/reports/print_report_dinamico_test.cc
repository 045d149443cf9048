// PrintReportDinamico end to end, as a host calls it: the example folder and the worked
// examples, read from the exchange folder and written as PDF, whose text and pictures are
// read back with poppler.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

#include "reports/dinamico/dinamico_module.h"
#include "dynamic_report_fixture.h"
#include "print_run_fixture.h"
#include "testing/image_fixtures.h"
#include "testing/test_support.h"

namespace tolmreports::reports {
namespace {

namespace fs = std::filesystem;
using testing::Squeezed;

// Whether `text` holds `shape` somewhere, each '9' of it standing for any digit.
bool HoldsShape(const std::string& text, const std::string& shape) {
  // Adding to `at` instead of subtracting the sizes keeps the unsigned arithmetic from wrapping
  // when the shape is longer than the text; the loop then never starts and the result is false. An
  // empty shape matches at once.
  for (std::size_t at = 0; at + shape.size() <= text.size(); ++at) {
    std::size_t i = 0;
    // The cast is needed because std::isdigit is undefined for negative values, which the bytes of
    // UTF-8 letters such as "ó" can be where char is signed. A '9' in the shape cannot insist on a
    // literal 9: "99:99h" matches "08:05h" as well as "19:59h".
    while (i < shape.size() && (shape[i] == '9' ? std::isdigit(static_cast<unsigned char>(text[at + i])) != 0
                                                : text[at + i] == shape[i])) {
      ++i;
    }
    if (i == shape.size()) return true;
  }
  return false;
}

// The name handed to the base is the entry point whose outputs Pdf, PdfText and PdfImages read
// when a test passes no name.
class PrintReportDinamicoTest : public testing::PrintRunTest {
 protected:
  PrintReportDinamicoTest() : PrintRunTest("PrintReportDinamico") {}
};

TEST_F(PrintReportDinamicoTest, TheExampleFolderPrintsThreeLandscapePagesWithEveryFeature) {
  CopyExample("dinamico");
  // Read before the run, so that the comparison below shows the run left the file's bytes
  // unchanged.
  const std::string logo = Contents("logo");

  ASSERT_TRUE(PrintReportDinamico());
  // Fatal on a mismatch, because the checks below read pages 2 and 3.
  ASSERT_EQ(PdfPages(), 3);
  EXPECT_FALSE(Exists("report.json"));
  EXPECT_FALSE(Exists("Consulta.xml"));
  EXPECT_EQ(Contents("logo"), logo);

  const std::string first = PdfText(1);
  for (const char* text : {"Hospital São Lucas", "Atendimentos do período de 01/11/2022 a 20/11/2022", "Data", "Hora",
                           "Registrado em", "Protocolo", "Paciente", "Convênio", "Atend.", "Exames", "Itens", "Pago",
                           "Valor", "Desconto", "Cód. TUSS", "01/11/2022 11:13:00", "SIM", "NÃO", "R$ ",
                           "Obs. : ", "por operador - Pág. 1 de 3"}) {
    EXPECT_NE(first.find(text), std::string::npos) << text;
  }
  const std::string last = Squeezed(PdfText(3));
  EXPECT_NE(last.find("Pág. 3 de 3"), std::string::npos);
  EXPECT_NE(last.find("Total:"), std::string::npos);
  EXPECT_NE(last.find("Registros: 80"), std::string::npos);
  EXPECT_EQ(first.find("Total:"), std::string::npos) << "the totals print once, after the last row";
  // The column titles head every page.
  EXPECT_NE(PdfText(2).find("Cód. TUSS"), std::string::npos);

  // The logo at its own resolution, one picture written once for the three pages.
  const std::vector<std::string> images = PdfImages();
  ASSERT_EQ(images.size(), 6u);  // the picture and its alpha mask on each page
  // The last field is copied from the line itself, so only the page, kind, size and encoding are
  // pinned here.
  EXPECT_EQ(images[0], "1 image 104 60 image " + images[0].substr(images[0].rfind(' ') + 1));
  // Dropping the first character removes the one-digit page number and keeps the last field. A
  // line "1 image 104 60 image 12" would require "2 image 104 60 image 12" here, so a second copy
  // of the picture under another number would fail.
  EXPECT_EQ(images[2], "2" + images[0].substr(1));
  EXPECT_EQ(images[4], "3" + images[0].substr(1));
}

// The worked examples of the header, footer and column builder, over three portrait pages.
TEST_F(PrintReportDinamicoTest, TheWorkedExamplesPrintAsTheyAreGiven) {
  Write("report.json", testing::Configuracao(
                           R"("orientacao": "portrait", "zebrado": true, "tracejarcolunas": true, "somarfloats": true,
                              "contarregistros": true, "campoobservacao": "obs", "username": "operador",
                              "titulo": "Consultas", "instituicao": "Hospital Santa Clara")",
                           R"({"display": "Paciente", "fieldName": "nome", "width": 300, "fieldtype": 1},
                              {"display": "Valor", "fieldName": "valor", "width": 100, "fieldtype": 6})"));
  Write("Consulta.xml", testing::ConsultaOfRows(120));
  ASSERT_TRUE(PrintReportDinamico());
  ASSERT_EQ(PdfPages(), 3);
  for (int page = 1; page <= 3; ++page) {
    SCOPED_TRACE(page);
    const std::string text = Squeezed(PdfText(page));
    // The moment of printing is not known in advance, so date and time are matched by shape, while
    // the page number is compared literally, being 1 to 3.
    EXPECT_TRUE(HoldsShape(text, "Emitido no TOLM (Módulo Financeiro) em 99/99/9999 às 99:99h por operador - Pág. " +
                                     std::to_string(page) + " de 3"))
        << text;
    EXPECT_NE(text.find("Paciente Valor"), std::string::npos);
    EXPECT_NE(text.find("Hospital Santa Clara"), std::string::npos);
    EXPECT_NE(text.find("Consultas"), std::string::npos);
  }
  const std::string last = Squeezed(PdfText(3));
  // The line break pins the end of the row: the amount prints as a bare 1, and "1,00" would fail,
  // although the total below carries two decimals.
  EXPECT_NE(last.find("Paciente 120 1\n"), std::string::npos);
  EXPECT_NE(last.find("Total: 120,00"), std::string::npos);
  EXPECT_NE(last.find("Registros: 120"), std::string::npos);
}

TEST_F(PrintReportDinamicoTest, AJpegLogoIsEmbeddedAsItIs) {
  Write("report.json", testing::Configuracao("", R"({"display": "Paciente", "fieldName": "nome", "width": 300,
                                                     "fieldtype": 1})"));
  Write("Consulta.xml", testing::kConsulta);
  const std::string jpeg = test::AsString(test::JpegFile(96, 64));
  Write("logo", jpeg);
  ASSERT_TRUE(PrintReportDinamico());
  const std::vector<std::string> images = PdfImages();
  // JPEG has no transparency, so a single entry is expected, with no mask beside it.
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(images[0].substr(0, images[0].rfind(' ')), "1 image 96 64 jpeg");
  // Finding the file's whole byte sequence inside the PDF shows that the picture was neither
  // decoded and encoded again nor wrapped in a further compression.
  EXPECT_NE(test::Contents(Pdf()).find(jpeg), std::string::npos);
  EXPECT_EQ(Contents("logo"), jpeg);
}

TEST_F(PrintReportDinamicoTest, AConfigurationWithoutADatasetEndsTheRunBeforeAnythingIsPrinted) {
  Write("report.json", R"({"titulo": "Consultas", "zebrado": true})");
  // Two bytes suffice, since the test only asks whether the file is still there after the failed
  // run.
  Write("logo", "BM");
  try {
    PrintReportDinamico();
    // FAIL leaves the test at once, so the checks after the catch block run only when the expected
    // error was thrown.
    FAIL() << "a report without a dataset was printed";
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find("datasets"), std::string::npos) << e.what();
  }
  EXPECT_FALSE(fs::exists(Pdf()));
  EXPECT_TRUE(Exists("logo"));
}

}  // namespace
}  // namespace tolmreports::reports
