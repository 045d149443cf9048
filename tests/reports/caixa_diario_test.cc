// The daily cash report's steps (the page header, the user-grouping switch, the band
// bindings) and what its layout prints with them: the user and closing groups, the balances
// of each closing's last record, the wrapped rows, the summaries and their sums, the page
// footer's signature name, HideZeros.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "caixa_diario_fixture.h"

namespace tolmreports::reports {
namespace {

using testing::CaixaConfiguracao;
using testing::CaixaDiarioRun;
using testing::Movement;
using testing::PacketRow;
using Texts = std::vector<std::string>;

// A run whose three packets hold one movement and empty summaries.
void WriteSmallPackets(CaixaDiarioRun& run) {
  run.Write("DataSetImpressao.xml", testing::Impressao({Movement("ANA", 1)}));
  run.Write("DataSetResumoAVista.xml", testing::Resumo({}));
  run.Write("DataSetResumoAPrazo.xml", testing::Resumo({}));
}

TEST(CaixaDiario, TheUserGroupShowsOnlyForTrueAsTheFirstFilter) {
  struct Case {
    const char* filtros;
    bool shown;
  };
  const Case kCases[] = {
      {R"([])", true},
      {R"(null)", true},
      {R"([{"filtro": "agrupar_usuario", "valor": "True"}])", true},
      {R"([{"filtro": "agrupar_usuario", "valor": "False"}])", false},
      {R"([{"filtro": "agrupar_usuario", "valor": "true"}])", false},
      {R"([{"filtro": "agrupar_usuario", "valor": "1"}])", false},
      {R"([{"filtro": "agrupar_usuario", "valor": ""}])", false},
      {R"([{"filtro": "agrupar_usuario", "valor": "True "}])", false},
      {R"([{"filtro": "agrupar_usuario"}])", false},
      {R"([{"filtro": "Agrupar_Usuario", "valor": "False"}])", true},
      {R"([{"filtro": "periodo", "valor": "x"}, {"filtro": "agrupar_usuario", "valor": "False"}])", true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.filtros);
    CaixaDiarioRun run;  // every run starts from the stored layout, both bands shown
    WriteSmallPackets(run);
    run.Steps(CaixaConfiguracao(std::string(R"("filtros": )") + c.filtros));
    EXPECT_EQ(run.BandNamed("gpUsuario").visible, c.shown);
    EXPECT_EQ(run.BandNamed("gfUsuario").visible, c.shown);
  }
}

TEST(CaixaDiario, TheHeaderTakesTheConfigurationsTextsAndKeepsItsOwnTitle) {
  CaixaDiarioRun run;
  WriteSmallPackets(run);
  run.Steps(CaixaConfiguracao(R"("instituicao": "Hospital [Page#]", "filtrosstr": "Período: 25/11/2022",
                                  "username": "Emitido por: MARIA", "titulo": "Outro título")"));
  run.Prepare();
  EXPECT_EQ(run.Printed(0, "memHospital"), Texts{"Hospital 1"});
  EXPECT_EQ(run.Printed(0, "memFiltro"), Texts{"Período: 25/11/2022"});
  EXPECT_EQ(run.Printed(0, "memUsuario"), Texts{"Emitido por: MARIA"});
  EXPECT_EQ(run.Printed(0, "memTitulo"), Texts{"Relatório de Caixa"});
  EXPECT_EQ(run.Printed(0, "memPeriodo"), Texts{""});
  EXPECT_EQ(run.Printed(0, "memRodape"), Texts{""});
  EXPECT_FALSE(run.report().Find<engine::PictureObject>("PictureLogo")->visible) << "there is no logo file";
}

TEST(CaixaDiario, TheDataBandsAreBoundByPositionWhateverTheNames) {
  CaixaDiarioRun run;
  WriteSmallPackets(run);
  run.Write("Movimentos.xml", testing::Impressao({Movement("ANA", 1)}));
  run.Steps(R"({"datasets": [{"datasetname": "Movimentos"}, {"datasetname": "DataSetResumoAPrazo"},
                             {"datasetname": "DataSetResumoAVista"}]})");
  EXPECT_EQ(run.BandNamed("md").data_set_name(), "Movimentos");
  EXPECT_EQ(run.BandNamed("ResumoAVista").data_set_name(), "DataSetResumoAPrazo");
  EXPECT_EQ(run.BandNamed("ResumoAPrazo").data_set_name(), "DataSetResumoAVista");
}

TEST(CaixaDiario, FewerThanThreeDatasetsStopAtTheFirstBandLeftWithout) {
  struct Case {
    const char* datasets;
    const char* error;
  };
  const Case kCases[] = {
      {R"([])", "Argument out of range: md is bound to the dataset at position 0 and the configuration has 0 datasets"},
      {R"([{"datasetname": "DataSetImpressao"}])",
       "Argument out of range: ResumoAVista is bound to the dataset at position 1 and the configuration has 1 dataset"},
      {R"([{"datasetname": "DataSetImpressao"}, {"datasetname": "DataSetResumoAVista"}])",
       "Argument out of range: ResumoAPrazo is bound to the dataset at position 2 and the configuration has 2 "
       "datasets"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.datasets);
    CaixaDiarioRun run;
    WriteSmallPackets(run);
    try {
      run.Steps(std::string(R"({"datasets": )") + c.datasets + "}");
      FAIL() << "the bands were bound";
    } catch (const engine::ComponentError& e) {
      EXPECT_STREQ(e.what(), c.error);
    }
  }
}

// Two users share closing 7. The user change closes ANA's closing block and opens CARLOS's,
// whether the user group shows or not; a group header prints its first record, a group
// footer the last record of its group, the page footer the record current at the page's end.
TEST(CaixaDiario, AUserChangeStartsANewClosingBlockEvenWithTheSameClosingCode) {
  const std::vector<PacketRow> movements = {
      Movement("ANA", 7, {{"data_movimentacao", "20221124"}, {"entradas", "1"}}),
      Movement("ANA", 7, {{"data_movimentacao", "20221125"}, {"entradas", "2"}}),
      Movement("CARLOS", 7, {{"data_movimentacao", "20221126"}, {"entradas", "3"}}),
      Movement("CARLOS", 8, {{"data_movimentacao", "20221127"}, {"entradas", "4"}}),
  };
  struct Case {
    const char* valor;
    const char* trace;
    Texts users;
  };
  const Case kCases[] = {
      {"True",
       "Cabecalho gpUsuario gpSaldoFechamento md md gfSaldoFechamento gfUsuario gpUsuario gpSaldoFechamento md "
       "gfSaldoFechamento gpSaldoFechamento md gfSaldoFechamento gfUsuario mf | PageFooter1",
       {"ANA", "CARLOS"}},
      {"False",
       "Cabecalho gpSaldoFechamento md md gfSaldoFechamento gpSaldoFechamento md gfSaldoFechamento "
       "gpSaldoFechamento md gfSaldoFechamento mf | PageFooter1",
       {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.valor);
    CaixaDiarioRun run;
    run.Print(movements, {}, {}, std::string(R"("filtros": [{"filtro": "agrupar_usuario", "valor": ")") + c.valor +
                                     "\"}]");
    EXPECT_EQ(run.trace().BandTrace(), c.trace);
    EXPECT_EQ(run.Printed(0, "memUnidade"), c.users);
    EXPECT_EQ(run.Printed(0, "Memo4"), (Texts{"24/11/2022", "26/11/2022", "27/11/2022"}));
    EXPECT_EQ(run.Printed(0, "Memo51"), (Texts{"R$ 2,00", "R$ 3,00", "R$ 4,00"}));
    EXPECT_EQ(run.Printed(0, "Memo42"), (Texts{"ANA", "ANA", "CARLOS", "CARLOS"}));
    EXPECT_EQ(run.Printed(0, "Memo23"), Texts{"CARLOS"});
  }
}

}  // namespace
}  // namespace tolmreports::reports
