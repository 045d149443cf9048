// PrintContasReceber and PrintContasPagar end to end, as a host calls them: the example
// folders and the failures of a run, read back from the PDF of the output folder with
// poppler (text, and the positions of words).
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "print_run_fixture.h"
#include "tolmreports.h"

namespace tolmreports::reports {
namespace {

namespace fs = std::filesystem;

using testing::Squeezed;
using testing::Word;

// Both entry points print into one fixture; PrintContasPagar's outputs are read by naming it.
class PrintContasTest : public testing::PrintRunTest {
 protected:
  PrintContasTest() : PrintRunTest("PrintContasReceber") {}
};

TEST_F(PrintContasTest, TheExampleFoldersPrintTheirReports) {
  struct Case {
    void(TOLMREPORTS_CALL* entry)();
    const char* name;
    const char* example;
    const char* title;
  };
  const Case kCases[] = {{PrintContasReceber, "PrintContasReceber", "contas_receber", "Contas a Receber"},
                         {PrintContasPagar, "PrintContasPagar", "contas_pagar", "Contas a Pagar"}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    CopyExample(c.example);
    c.entry();
    for (const char* consumed : {"report.json", "DataSetConsulta.xml", "DataSetCentrosCusto.xml",
                                 "DataSetImpostosResumo.xml"}) {
      EXPECT_FALSE(Exists(consumed)) << consumed;
    }
    EXPECT_TRUE(Exists("logo"));
    EXPECT_NE(Description(1, c.name).find("\"output\": \"preview\""), std::string::npos);
    const int pages = PdfPages(c.name);
    ASSERT_GE(pages, 4);

    const std::string first = Squeezed(PdfText(1, c.name));
    for (const char* text : {c.title, "Hospital São Lucas", "Data de Inclusão Data de Emissão Bandeira",
                             "Valor Original Desconto Juros Imposto Taxa Valor Total", "Bandeira: ELO",
                             "Tipo de Pagamento: Cartão de Crédito\n", "Total: ", "Usuário: MARIA.SOUZA"}) {
      EXPECT_NE(first.find(text), std::string::npos) << text << "\n" << first;
    }
    EXPECT_EQ(first.find("o título do relatório"), std::string::npos) << "titulo is not printed";
    for (int page = 2; page <= pages; ++page) {
      EXPECT_EQ(Squeezed(PdfText(page, c.name)).find("Data de Inclusão"), std::string::npos)
          << "column titles on page " << page;
    }
    const std::string last = Squeezed(PdfText(pages, c.name));
    for (const char* text : {"RESUMO DE IMPOSTOS", "1 - PIS 1.234,56", "5 - ISS 4.736,78", "Subtotal 20.764,69"}) {
      EXPECT_NE(last.find(text), std::string::npos) << text << "\n" << last;
    }

    // The amounts of the last column end where its title ends.
    const std::vector<Word> words = Words(1, c.name);
    double right = 0;
    for (const Word& w : words) {
      if (w.text == "Total" && w.x0 > 700) right = w.x1;
    }
    ASSERT_GT(right, 700);
    int amounts = 0;
    for (const Word& w : words) {
      if (w.x1 > right - 40 && w.text != "Total" && w.text != "Valor") {
        EXPECT_NEAR(w.x1, right, 0.6) << w.text;
        ++amounts;
      }
    }
    EXPECT_GT(amounts, 10);
    fs::remove(folder() / "logo");
  }
}

TEST_F(PrintContasTest, VisualizarFalsePrints) {
  CopyExample("contas_pagar");
  std::string json = Contents("report.json");
  json.replace(json.find("\"visualizar\": true"), 18, "\"visualizar\": false");
  Write("report.json", json);
  PrintContasPagar();
  EXPECT_NE(Description(1, "PrintContasPagar").find("\"output\": \"print\""), std::string::npos);
}

// A run that fails prints nothing, after it has consumed the configuration and the packets
// it loaded.
TEST_F(PrintContasTest, ARunThatFailsPrintsNothing) {
  struct Case {
    const char* from;
    const char* to;
    const char* error;
  };
  const Case kCases[] = {
      {R"("valor": "True")", R"("valor": "talvez")", "'talvez' is not a valid boolean value"},
      {R"(,
    {
      "datasetname": "DataSetImpostosResumo"
    })",
       "",
       "Argument out of range: mdImpostoResumo is bound to the dataset at position 2 and the configuration has 2 "
       "datasets"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.error);
    CopyExample("contas_receber");
    std::string json = Contents("report.json");
    std::erase(json, '\r');
    const std::size_t at = json.rfind(c.from);  // the last switch, or the last dataset
    ASSERT_NE(at, std::string::npos);
    json.replace(at, std::string(c.from).size(), c.to);
    Write("report.json", json);
    try {
      PrintContasReceber();
      FAIL() << "no error";
    } catch (const Error& e) {
      EXPECT_EQ(std::string(e.what()).rfind(c.error, 0), 0u) << e.what();
    }
    EXPECT_FALSE(fs::exists(Pdf()));
    EXPECT_FALSE(Exists("report.json"));
    EXPECT_FALSE(Exists("DataSetConsulta.xml"));
    EXPECT_TRUE(Exists("logo"));
  }
}

// An error quotes what came from outside, and a value of 100,000 characters is shortened
// with its length said, wherever the run meets it: in report.json, in a packet, or as the
// name of a dataset whose file is missing.
TEST_F(PrintContasTest, ErrorsQuoteALongValueShortenedWithItsLength) {
  const std::string kLong(100000, 'x');
  struct Edit {
    const char* file;
    std::string from, to;  // every `from` of the file becomes `to`
  };
  struct Case {
    const char* what;
    std::function<void()> entry;
    const char* example;
    std::vector<Edit> edits;
    const char* says;
  };
  const Case kCases[] = {
      {"resumo_imposto", PrintContasReceber, "contas_receber",
       {{"report.json", R"("filtro": "resumo_imposto",
      "valor": "True")", R"("filtro": "resumo_imposto",
      "valor": ")" + kLong + "\""}},
       "is not a valid boolean value"},
      {"dataset whose file is missing", PrintContasReceber, "contas_receber",
       {{"report.json", R"("datasetname": "DataSetConsulta")", R"("datasetname": ")" + kLong + "\""}},
       "Missing data provider or data packet"},
      {"packet encoding", PrintContasReceber, "contas_receber",
       {{"DataSetConsulta.xml", R"(standalone="yes")", R"(encoding=")" + kLong + "\""}},
       "unsupported encoding"},
      {"packet root element", PrintContasReceber, "contas_receber",
       {{"DataSetConsulta.xml", "DATAPACKET", kLong}},
       "not DATAPACKET"},
      {"ordering field", PrintContasReceber, "contas_receber",
       {{"DataSetConsulta.xml", "<FIELDS>", R"(<FIELDS><FIELD attrname=")" + kLong + R"(" fieldtype="bin.hex"/>)"},
        {"report.json", "bandeira;tipo_pagamento;data_vencimento", kLong}},
       "cannot be used to order records"},
      {"dynamic report field entry", [] { PrintReportDinamico(); }, "dinamico",
       {{"report.json", R"("fieldName": "paciente")", R"("fieldName": ")" + kLong + "\""},
        {"report.json", R"("width": 200)", R"("width": -5)"}},
       "a column cannot be narrower than 0 units"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    CopyExample(c.example);
    for (const Edit& edit : c.edits) {
      std::string bytes = Contents(edit.file);
      std::erase(bytes, '\r');
      std::size_t at = bytes.find(edit.from);
      ASSERT_NE(at, std::string::npos) << edit.from;
      for (; at != std::string::npos; at = bytes.find(edit.from, at + edit.to.size())) {
        bytes.replace(at, edit.from.size(), edit.to);
      }
      Write(edit.file, bytes);
    }
    try {
      c.entry();
      ADD_FAILURE() << "no error";
    } catch (const Error& e) {
      const std::string message = e.what();
      EXPECT_LT(message.size(), 1000u) << message.substr(0, 300);
      EXPECT_NE(message.find("(100000 characters)"), std::string::npos) << message.substr(0, 300);
      EXPECT_NE(message.find(c.says), std::string::npos) << message.substr(0, 300);
    }
    for (const auto& entry : fs::directory_iterator(folder())) fs::remove(entry.path());
  }
}

// A total that would print wrong ("Total: 0,00" for a nested field, "Total: INF" past the
// largest number) ends the run with an error naming the object, the field and the band.
TEST_F(PrintContasTest, ATotalThatCannotBeRightEndsTheRun) {
  struct Case {
    const char* pattern;
    const char* replacement;
    const char* error;
  };
  const Case kCases[] = {
      {R"(<FIELD attrname="valor_total" fieldtype="r8" SUBTYPE="Money"/>)",
       R"(<FIELD attrname="valor_total" fieldtype="nested"><FIELDS/></FIELD>)",
       R"(Memo51: "[SUM(<DataSetConsulta."valor_total">,md)]": the field 'valor_total' of dataset )"
       R"('DataSetConsulta' holds no number to sum (it is a nested dataset))"},
      {R"(valor_total="[^"]*")", R"(valor_total="1.7e308")",
       R"(Memo51: [<DataSetConsulta."valor_total">]: the sum over the rows of md goes beyond the range of numbers)"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.pattern);
    CopyExample("contas_receber");
    const std::string packet = Contents("DataSetConsulta.xml");
    const std::string changed = std::regex_replace(packet, std::regex(c.pattern), c.replacement);
    ASSERT_NE(changed, packet);
    Write("DataSetConsulta.xml", changed);
    try {
      PrintContasReceber();
      ADD_FAILURE() << "no error";
    } catch (const Error& e) {
      EXPECT_EQ(std::string(e.what()).rfind(c.error, 0), 0u) << e.what();
    }
    EXPECT_FALSE(fs::exists(Pdf()));
  }
}

}  // namespace
}  // namespace tolmreports::reports
