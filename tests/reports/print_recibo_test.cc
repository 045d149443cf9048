// PrintRecibo and PrintReciboTransferencia end to end, as a host calls them: the example
// folders, and the runs that must print anyway or must not print at all, read back from
// the PDF they write.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "engine/display_format.h"
#include "platform/clock.h"
#include "reports/financial/recibo/recibo_steps.h"
#include "print_run_fixture.h"
#include "recibo_fixture.h"
#include "tolmreports.h"

namespace tolmreports::reports {
namespace {

using testing::Occurrences;
using testing::Recibo;
using testing::ReciboPacket;

constexpr char kReportJson[] =
    R"({"printer": "", "visualizar": false, "datasets": [{"datasetname": "DataSetRecibo"}]})";

class PrintReciboTest : public testing::PrintRunTest {
 protected:
  PrintReciboTest() : PrintRunTest("PrintRecibo") {}
};

class PrintReciboTransferenciaTest : public testing::PrintRunTest {
 protected:
  PrintReciboTransferenciaTest() : PrintRunTest("PrintReciboTransferencia") {}
};

// The place-and-date line of the day of `now`, as it prints with the city São Paulo.
std::string SaoPauloOn(const platform::LocalDateTime& now) {
  const std::string line = recibo::LocalDataExtenso(now, engine::RegionalSettings::PtBr());
  return "São Paulo" + line.substr(line.find(']') + 1);
}

TEST_F(PrintReciboTest, TheExamplePrintsThreeCopiesOfTheReceiptOnOneA4Sheet) {
  CopyExample("recibo");
  const std::string logo = Contents("logo");
  const platform::LocalDateTime before = platform::LocalNow();
  PrintRecibo();
  const platform::LocalDateTime after = platform::LocalNow();

  EXPECT_EQ(PdfPageSizes(), std::vector<std::string>{"595.276 x 841.89"});
  EXPECT_NE(Description().find("\"output\": \"print\""), std::string::npos) << Description();
  const std::string text = PdfText();
  for (const char* part : {"Recebemos de", "o valor de", "RECIBO", "Nº 000123/2026", "R$ 1.250,50",
                           "Maria Aparecida dos Santos", "um mil, duzentos e cinquenta reais e cinquenta centavos",
                           "Pagamento da conta hospitalar", "Paciente / Responsável", "Hospital São Lucas"}) {
    EXPECT_EQ(Occurrences(text, part), 3) << part;
  }
  const int dated = std::max(Occurrences(text, SaoPauloOn(before)), Occurrences(text, SaoPauloOn(after)));
  EXPECT_EQ(dated, 3) << text;
  // The logo in each copy, one picture (with its alpha mask) for the three.
  const std::vector<std::string> images = PdfImages();
  ASSERT_EQ(images.size(), 6u);
  EXPECT_EQ(images[0].substr(0, images[0].rfind(' ')), "1 image 104 60 image");
  EXPECT_EQ(images[2], images[0]);
  EXPECT_EQ(images[4], images[0]);

  EXPECT_FALSE(Exists("report.json"));
  EXPECT_FALSE(Exists("DataSetRecibo.xml"));
  EXPECT_EQ(Contents("logo"), logo);
}

TEST_F(PrintReciboTransferenciaTest, TheExamplePrintsTwoCopiesEachOnAnEightyMillimetrePage) {
  CopyExample("recibo_transferencia");
  PrintReciboTransferencia();
  // 80 x 160 mm, so that a receipt printer's driver gets the paper it expects.
  EXPECT_EQ(PdfPageSizes(), (std::vector<std::string>{"226.772 x 453.543", "226.772 x 453.543"}));
  for (int page = 1; page <= 2; ++page) {
    SCOPED_TRACE(page);
    const std::string text = PdfText(page);
    for (const char* part : {"RECIBO DE TRANSFERÊNCIA", "Transferido de", "Caixa 01 - Recepção", "Transferido para",
                             "Tesouraria", "O valor de", "3.480,75", "Sangria do caixa", "Responsável", "Operador",
                             "Caixa 01 - 05/03/2026 12:00"}) {
      EXPECT_EQ(Occurrences(text, part), 1) << part;
    }
    EXPECT_EQ(text.find("R$"), std::string::npos);
  }
  EXPECT_EQ(PdfImages().size(), 4u) << "the logo and its mask on each page";
  EXPECT_FALSE(Exists("report.json"));
  EXPECT_FALSE(Exists("DataSetRecibo.xml"));
  EXPECT_TRUE(Exists("logo"));
}

// With the platform's fonts: what a copy's box does not hold is not on the sheet, and the
// three copies still share it.
TEST_F(PrintReciboTest, ALongReferenteIsCutAtItsBoxOnThePrintedSheet) {
  Recibo recibo;
  recibo.referente.clear();
  for (int i = 1; i <= 300; ++i) recibo.referente += (i > 1 ? " w" : "w") + std::to_string(1000 + i);
  Write("report.json", kReportJson);
  Write("DataSetRecibo.xml", ReciboPacket({recibo}));
  PrintRecibo();
  ASSERT_EQ(PdfPages(), 1);
  const std::string text = PdfText();
  EXPECT_EQ(Occurrences(text, "w1001 w1002"), 3) << text;
  EXPECT_EQ(text.find("w1200"), std::string::npos) << text;
  EXPECT_EQ(text.find("w1300"), std::string::npos) << text;
  EXPECT_EQ(Occurrences(text, "Paciente / Responsável"), 3);
}

// Both receipts print, never preview; under regional settings with a decimal point the
// receipt still puts a comma before the decimals, the transfer receipt the point.
TEST_F(PrintReciboTest, BothReceiptsAlwaysPrintWithTheirOwnDecimalMark) {
  struct Case {
    bool transfer;
    const char* locale;
    const char* amount;
  };
  const Case kCases[] = {
      {false, "pt_BR.UTF-8", "R$ 1.250,50"},
      {false, "en_US.UTF-8", "R$ 1,250,50"},
      {true, "pt_BR.UTF-8", "1.250,50"},
      {true, "en_US.UTF-8", "1,250.50"},
  };
  const char* kept = std::getenv("LC_ALL");
  const std::string saved = kept != nullptr ? kept : "";
  int runs[2] = {0, 0};
  for (const Case& c : kCases) {
    SCOPED_TRACE(::testing::Message() << (c.transfer ? "transfer receipt " : "receipt ") << c.locale);
#ifdef _WIN32
    // Windows takes the regional settings from the user's locale, not from LC_ALL.
    if (std::string_view(c.locale) != "pt_BR.UTF-8") continue;
#endif
    setenv("LC_ALL", c.locale, 1);
    Write("report.json", R"({"printer": "", "visualizar": true, "datasets": [{"datasetname": "DataSetRecibo"}]})");
    Write("DataSetRecibo.xml", ReciboPacket({Recibo{}}));
    const int n = ++runs[c.transfer ? 1 : 0];
    const std::string entry = c.transfer ? "PrintReciboTransferencia" : "PrintRecibo";
    c.transfer ? PrintReciboTransferencia() : PrintRecibo();
    const std::string text = test::CommandOutput("pdftotext -layout '" + Pdf(n, entry).string() + "' -");
    EXPECT_EQ(Occurrences(text, c.amount), c.transfer ? 2 : 3) << text;
    const std::string description = Description(n, entry);
    EXPECT_NE(description.find("\"output\": \"print\""), std::string::npos) << description;
  }
  if (kept != nullptr) {
    setenv("LC_ALL", saved.c_str(), 1);
  } else {
    unsetenv("LC_ALL");
  }
}

// A receipt is a document someone signs: a run that has no record to print ends with an error
// that says so, and prints nothing.
TEST_F(PrintReciboTest, NeitherReceiptPrintsWithoutARecordOfDataSetRecibo) {
  struct Case {
    const char* report_json;
    std::string packet;  // written as DataSetRecibo.xml unless empty
    const char* message;
  };
  const Case kCases[] = {
      {R"({"datasets": []})", "", "DataSetRecibo: the configuration names no dataset DataSetRecibo"},
      {R"({"datasets": [{"datasetname": "Recibos"}]})", "", "DataSetRecibo: the configuration names no dataset"},
      {kReportJson, "", "DataSetRecibo: Missing data provider or data packet"},
      {kReportJson, ReciboPacket({}), "DataSetRecibo: the dataset has no record to print"},
  };
  for (const bool transfer : {false, true}) {
    for (const Case& c : kCases) {
      SCOPED_TRACE(::testing::Message() << (transfer ? "transfer receipt: " : "receipt: ") << c.message);
      Write("report.json", c.report_json);
      if (!c.packet.empty()) Write("DataSetRecibo.xml", c.packet);
      try {
        transfer ? PrintReciboTransferencia() : PrintRecibo();
        ADD_FAILURE() << "a receipt without a record was printed";
      } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << e.what();
      }
      EXPECT_FALSE(Exists("report.json"));
      EXPECT_FALSE(Exists("DataSetRecibo.xml"));
    }
  }
  EXPECT_TRUE(std::filesystem::is_empty(Pdf().parent_path())) << "something was printed";
}

}  // namespace
}  // namespace tolmreports::reports
