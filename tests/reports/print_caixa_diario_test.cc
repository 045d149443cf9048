// PrintCaixaDiario end to end, as a host calls it: the example folder and small folders of
// edge cases, read from the exchange folder and written as PDF, whose words and their
// positions are read back with poppler.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "tolmreports.h"
#include "caixa_diario_fixture.h"
#include "print_run_fixture.h"
#include "testing/test_support.h"

namespace tolmreports::reports {
namespace {

namespace fs = std::filesystem;
using testing::CaixaConfiguracao;
using testing::Movement;
using testing::PacketRow;
using testing::Word;

class PrintCaixaDiarioTest : public testing::PrintRunTest {
 protected:
  PrintCaixaDiarioTest() : PrintRunTest("PrintCaixaDiario") {}

  // The text of page `page`, one line per line of words.
  std::string Text(int page) const {
    std::string text;
    double y = -1;
    for (const Word& w : Words(page)) {
      if (!text.empty()) text += std::abs(w.y0 - y) < 3 ? " " : "\n";
      text += w.text;
      y = w.y0;
    }
    return text;
  }

  // Writes the three packets and the configuration with `members`, then runs the entry point.
  void Run(const std::vector<PacketRow>& movements, const std::string& members = "") {
    Write("DataSetImpressao.xml", testing::Impressao(movements));
    Write("DataSetResumoAVista.xml", testing::Resumo({{{"descricao", "PIX"}, {"valor_parcela", "1"}, {"valor", "1"}}}));
    Write("DataSetResumoAPrazo.xml", testing::Resumo({}));
    Write("report.json", CaixaConfiguracao(members));
    PrintCaixaDiario();
  }
};

// The words `caption` and `value`, in this order on one line, the value to the right.
::testing::AssertionResult OnOneLine(const std::vector<Word>& words, const std::string& caption,
                                     const std::string& value, int occurrence = 0) {
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (words[i].text != caption || occurrence-- > 0) continue;
    for (const Word& w : words) {
      if (w.text == value && std::abs(w.y0 - words[i].y0) < 3 && w.x0 > words[i].x1) {
        return ::testing::AssertionSuccess();
      }
    }
    return ::testing::AssertionFailure() << value << " is not on the line of " << caption;
  }
  return ::testing::AssertionFailure() << caption << " did not print";
}

const Word* FindWord(const std::vector<Word>& words, const std::string& text) {
  for (const Word& w : words) {
    if (w.text == text) return &w;
  }
  return nullptr;
}

TEST_F(PrintCaixaDiarioTest, TheExamplePrintsAsACashierReadsIt) {
  CopyExample("caixa_diario");
  PrintCaixaDiario();
  ASSERT_EQ(PdfPages(), 3);
  EXPECT_NE(Description().find("\"output\": \"preview\""), std::string::npos) << Description();
  for (const char* consumed : {"report.json", "DataSetImpressao.xml", "DataSetResumoAVista.xml",
                               "DataSetResumoAPrazo.xml"}) {
    EXPECT_FALSE(Exists(consumed)) << consumed;
  }
  EXPECT_EQ(Contents("logo"), test::Contents(Example("caixa_diario") / "logo"));

  for (int page = 1; page <= 3; ++page) {
    SCOPED_TRACE(page);
    const std::string text = Text(page);
    for (const char* header : {"Hospital São Lucas", "Relatório de Caixa", "Emitido por: MARIA LUIZA REIS",
                               "Período: 25/11/2022 a 25/11/2022 - Caixa: Recepção central - Usuários: todos"}) {
      EXPECT_NE(text.find(header), std::string::npos) << header;
    }
    // The signatures at the foot: the user current at the page's end beside "Recebido por".
    const std::vector<Word> words = Words(page);
    const Word* received = FindWord(words, "Recebido");
    ASSERT_NE(received, nullptr);
    EXPECT_GT(received->y0, 841.89 * 0.9);
    std::string signed_by;
    for (const Word& w : words) {
      if (std::abs(w.y0 - received->y0) < 3 && w.x1 < received->x0) signed_by += (signed_by.empty() ? "" : " ") + w.text;
    }
    EXPECT_EQ(signed_by, "CARLOS MENDES");
  }

  const std::string first = Text(1);
  EXPECT_NE(first.find("Usuário: ANA SOUZA"), std::string::npos);
  EXPECT_NE(first.find("Usuário: CARLOS MENDES"), std::string::npos);
  EXPECT_NE(first.find("Descrição Histórico Tp. Mov. Tp. pag. Bandeira Forma Valor Mov. Usuário Hora"),
            std::string::npos);
  EXPECT_NE(first.find("25/11/2022 14:00:00 Fechamento parcial MARIA LUIZA REIS"), std::string::npos);
  // The balances of closing 101 stand on the lines of their captions, in both users' blocks.
  const std::vector<Word> words = Words(1);
  EXPECT_TRUE(OnOneLine(words, "Entradas", "4.707,15"));
  EXPECT_TRUE(OnOneLine(words, "Saídas", "607,90"));
  EXPECT_TRUE(OnOneLine(words, "Anterior", "500,00"));
  EXPECT_TRUE(OnOneLine(words, "Atual", "4.599,25"));
  EXPECT_TRUE(OnOneLine(Words(2), "Atual", "4.599,25"));
  EXPECT_TRUE(OnOneLine(Words(2), "Atual", "6.594,05", 1));
  // A wrapped row is whole, and the next row starts under its tallest text.
  const Word* description_end = FindWord(words, "2022110017)");
  const Word* history_end = FindWord(words, "atendimento");
  const Word* next = FindWord(words, "ortopedia");
  ASSERT_TRUE(description_end && history_end && next);
  EXPECT_GT(next->y0, std::max(description_end->y1, history_end->y1));

  // The last page holds only summaries, signed by the last movement's user: the cash summary's
  // last row came with its subtotal.
  const std::vector<Word> last = Words(3);
  EXPECT_EQ(Text(3).find("Descrição"), std::string::npos);
  EXPECT_TRUE(OnOneLine(last, "Subtotal", "2.564,20"));
  EXPECT_TRUE(OnOneLine(last, "PIX", "1.038,70"));
  EXPECT_TRUE(OnOneLine(last, "Total", "5.372,45"));
  EXPECT_TRUE(OnOneLine(last, "Total", "7.039,95"));
  EXPECT_NE(Text(2).find("RESUMO DE RECEITAS À VISTA"), std::string::npos);
  EXPECT_NE(Text(3).find("RESUMO DE RECEITAS A PRAZO"), std::string::npos);
}

TEST_F(PrintCaixaDiarioTest, VisualizarChoosesThePreviewElseThePrinter) {
  for (const bool visualizar : {true, false}) {
    SCOPED_TRACE(visualizar);
    fs::remove_all(Pdf());
    Run({Movement("ANA", 1)}, std::string(R"("visualizar": )") + (visualizar ? "true" : "false"));
    EXPECT_NE(Description().find(visualizar ? "\"output\": \"preview\"" : "\"output\": \"print\""),
              std::string::npos)
        << Description();
    fs::remove(output() / "PrintCaixaDiario-1.json");
  }
}

TEST_F(PrintCaixaDiarioTest, TheRowsKeepTheOrderOfTheFileWhateverOrdenacaoSays) {
  Run({Movement("ANA", 1, {{"descricao", "Zeta"}}), Movement("ANA", 1, {{"descricao", "Alfa"}})},
      R"("ordenacao": [{"DataSetName": "DataSetImpressao", "IndexFieldNames": "descricao"}])");
  const std::string text = Text(1);
  ASSERT_NE(text.find("Alfa"), std::string::npos);
  EXPECT_LT(text.find("Zeta"), text.find("Alfa"));
}

// Each of these ends the run before anything is printed: report.json is gone, no PDF exists.
TEST_F(PrintCaixaDiarioTest, ErrorsEndTheRunBeforeAnythingIsPrinted) {
  struct Case {
    const char* what;
    const char* report_json;
    std::vector<std::string> error_parts;
  };
  const std::string movements = testing::Impressao({Movement("ANA", 1)});
  const Case kCases[] = {
      {"datasets under other names",
       R"({"datasets": [{"datasetname": "Movimentos"}, {"datasetname": "AVista"}, {"datasetname": "APrazo"}]})",
       {"gpUsuario", "unknown dataset 'DataSetImpressao'", "usuario"}},
      {"a field the packet lacks", nullptr, {"Memo54", "unknown field 'saldo_atual' of dataset 'DataSetImpressao'"}},
      {"a summary without its file",
       R"({"datasets": [{"datasetname": "DataSetImpressao"}, {"datasetname": "DataSetResumoAVista"},
                        {"datasetname": "SemArquivo"}]})",
       {"ResumoAPrazo: SemArquivo: Missing data provider or data packet"}},
      {"two datasets",
       R"({"datasets": [{"datasetname": "DataSetImpressao"}, {"datasetname": "DataSetResumoAVista"}]})",
       {"Argument out of range: ResumoAPrazo is bound to the dataset at position 2 and the configuration has 2 "
        "datasets"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    for (const char* name : {"DataSetImpressao", "Movimentos"}) Write(std::string(name) + ".xml", movements);
    for (const char* name : {"DataSetResumoAVista", "DataSetResumoAPrazo", "AVista", "APrazo"}) {
      Write(std::string(name) + ".xml", testing::Resumo({}));
    }
    if (c.report_json == nullptr) {
      std::vector<std::pair<std::string, std::string>> fields = testing::ImpressaoFields();
      fields.pop_back();  // saldo_atual
      Write("DataSetImpressao.xml", testing::Packet(fields, {Movement("ANA", 1)}));
    }
    Write("report.json", c.report_json != nullptr ? c.report_json : CaixaConfiguracao());
    try {
      PrintCaixaDiario();
      ADD_FAILURE() << "the run went through";
    } catch (const Error& e) {
      for (const std::string& part : c.error_parts) EXPECT_NE(std::string(e.what()).find(part), std::string::npos) << e.what();
    }
    EXPECT_FALSE(Exists("report.json"));
    EXPECT_FALSE(fs::exists(Pdf()));
  }
}

}  // namespace
}  // namespace tolmreports::reports
