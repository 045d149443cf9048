// PrintContasReceber and PrintContasPagar end to end, as a host calls them: the example
// folders and the failures of a run, read back from the PDF of the output folder with
// poppler (text, and the positions of words).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tolmreports.h"
#include "testing/test_support.h"

namespace tolmreports::reports {
namespace {

namespace fs = std::filesystem;

// `text` with every run of blanks made one blank.
std::string Squeezed(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c != ' ' || out.empty() || out.back() != ' ') out += c;
  }
  return out;
}

struct Word {
  double x_min, x_max, y_min;
  std::string text;
};

class PrintContasTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TOLMREPORTS_FOLDER", folder_.path().c_str(), 1);
    setenv("TOLMREPORTS_OUTPUT", output_.path().c_str(), 1);
  }
  void TearDown() override {
    unsetenv("TOLMREPORTS_FOLDER");
    unsetenv("TOLMREPORTS_OUTPUT");
  }

  void CopyExample(const std::string& name) {
    for (const auto& entry : fs::directory_iterator(fs::path(TOLMREPORTS_SOURCE_DIR) / "examples" / name)) {
      fs::copy_file(entry.path(), folder_.path() / entry.path().filename(), fs::copy_options::overwrite_existing);
    }
  }
  bool Exists(const std::string& name) const { return fs::exists(folder_.path() / name); }
  fs::path Output(const std::string& entry_point, const char* extension) const {
    return output_.path() / (entry_point + "-1." + extension);
  }
  std::string PdfText(const std::string& entry_point, int page) const {
    return Squeezed(test::CommandOutput("pdftotext -layout -f " + std::to_string(page) + " -l " +
                                        std::to_string(page) + " '" + Output(entry_point, "pdf").string() + "' -"));
  }
  int PdfPages(const std::string& entry_point) const {
    std::istringstream info(test::CommandOutput("pdfinfo '" + Output(entry_point, "pdf").string() + "'"));
    for (std::string key, value; info >> key;) {
      if (key == "Pages:" && info >> value) return std::stoi(value);
    }
    return 0;
  }
  // The words of page `page` with their boxes, in points.
  std::vector<Word> Words(const std::string& entry_point, int page) const {
    const std::string html = test::CommandOutput("pdftotext -bbox -f " + std::to_string(page) + " -l " +
                                                 std::to_string(page) + " '" + Output(entry_point, "pdf").string() +
                                                 "' -");
    std::vector<Word> words;
    // <word xMin="37.8" yMin="20.1" xMax="70.2" yMax="31.0">Total</word>
    for (std::size_t at = html.find("<word "); at != std::string::npos; at = html.find("<word ", at + 1)) {
      const auto number = [&](const char* attribute) {
        return std::stod(html.substr(html.find(attribute, at) + std::string(attribute).size()));
      };
      const std::size_t start = html.find('>', at) + 1;
      words.push_back({number("xMin=\""), number("xMax=\""), number("yMin=\""),
                       html.substr(start, html.find("</word>", start) - start)});
    }
    return words;
  }

  test::TempDir folder_, output_;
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
    EXPECT_NE(test::Contents(Output(c.name, "json")).find("\"output\": \"preview\""), std::string::npos);
    const int pages = PdfPages(c.name);
    ASSERT_GE(pages, 4);

    const std::string first = PdfText(c.name, 1);
    for (const char* text : {c.title, "Hospital São Lucas", "Data de Inclusão Data de Emissão Bandeira",
                             "Valor Original Desconto Juros Imposto Taxa Valor Total", "Bandeira: ELO",
                             "Tipo de Pagamento: Cartão de Crédito\n", "Total: ", "Usuário: MARIA.SOUZA"}) {
      EXPECT_NE(first.find(text), std::string::npos) << text << "\n" << first;
    }
    EXPECT_EQ(first.find("o título do relatório"), std::string::npos) << "titulo is not printed";
    for (int page = 2; page <= pages; ++page) {
      EXPECT_EQ(PdfText(c.name, page).find("Data de Inclusão"), std::string::npos) << "column titles on page " << page;
    }
    const std::string last = PdfText(c.name, pages);
    for (const char* text : {"RESUMO DE IMPOSTOS", "1 - PIS 1.234,56", "5 - ISS 4.736,78", "Subtotal 20.764,69"}) {
      EXPECT_NE(last.find(text), std::string::npos) << text << "\n" << last;
    }

    // The amounts of the last column end where its title ends.
    const std::vector<Word> words = Words(c.name, 1);
    double right = 0;
    for (const Word& w : words) {
      if (w.text == "Total" && w.x_min > 700) right = w.x_max;
    }
    ASSERT_GT(right, 700);
    int amounts = 0;
    for (const Word& w : words) {
      if (w.x_max > right - 40 && w.text != "Total" && w.text != "Valor") {
        EXPECT_NEAR(w.x_max, right, 0.6) << w.text;
        ++amounts;
      }
    }
    EXPECT_GT(amounts, 10);
    fs::remove(folder_.path() / "logo");
  }
}

TEST_F(PrintContasTest, VisualizarFalsePrints) {
  CopyExample("contas_pagar");
  std::string json = test::Contents(folder_.path() / "report.json");
  json.replace(json.find("\"visualizar\": true"), 18, "\"visualizar\": false");
  std::ofstream(folder_.path() / "report.json", std::ios::binary) << json;
  PrintContasPagar();
  EXPECT_NE(test::Contents(Output("PrintContasPagar", "json")).find("\"output\": \"print\""), std::string::npos);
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
    std::string json = test::Contents(folder_.path() / "report.json");
    std::erase(json, '\r');
    const std::size_t at = json.rfind(c.from);  // the last switch, or the last dataset
    ASSERT_NE(at, std::string::npos);
    json.replace(at, std::string(c.from).size(), c.to);
    std::ofstream(folder_.path() / "report.json", std::ios::binary) << json;
    try {
      PrintContasReceber();
      FAIL() << "no error";
    } catch (const Error& e) {
      EXPECT_EQ(std::string(e.what()).rfind(c.error, 0), 0u) << e.what();
    }
    EXPECT_FALSE(fs::exists(Output("PrintContasReceber", "pdf")));
    EXPECT_FALSE(Exists("report.json"));
    EXPECT_FALSE(Exists("DataSetConsulta.xml"));
    EXPECT_TRUE(Exists("logo"));
  }
}

}  // namespace
}  // namespace tolmreports::reports
