// The daily cash report's steps (the page header, the user-grouping switch, the band
// bindings) and what its layout prints with them: the user and closing groups, the balances
// of each closing's last record, the wrapped rows, the summaries and their sums, the page
// footer's signature name, HideZeros.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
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
  // The file names are the `datasetname` values of CaixaConfiguracao plus ".xml", so Steps can
  // attach all three. Resumo({}) still declares its three fields and only has no ROW, which makes
  // it an empty dataset and not a missing one.
  run.Write("DataSetImpressao.xml", testing::Impressao({Movement("ANA", 1)}));
  run.Write("DataSetResumoAVista.xml", testing::Resumo({}));
  run.Write("DataSetResumoAPrazo.xml", testing::Resumo({}));
}

// The switch looks at the filter in position 0 only and matches its name with case. If that filter
// is agrupar_usuario, any value other than exactly "True" hides both user bands; if it is another
// filter, or there is none, the bands stay as the layout stores them.
TEST(CaixaDiario, TheUserGroupShowsOnlyForTrueAsTheFirstFilter) {
  struct Case {
    const char* filtros;
    bool shown;
  };
  // "true", "1" and "True " all hide the group, since the value is neither trimmed nor
  // case-folded, and a filter without `valor` counts as not "True". In the last case
  // agrupar_usuario says "False" but stands second, behind "periodo", so it has no effect.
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
    // The filter list is spliced in front of the datasets, giving {"filtros": [...], "datasets":
    // [...]}. No report is prepared here, because the steps alone set the visibility.
    run.Steps(CaixaConfiguracao(std::string(R"("filtros": )") + c.filtros));
    // Header and footer are checked separately: a group that lost only one of them would print an
    // opening without its close, or the reverse.
    EXPECT_EQ(run.BandNamed("gpUsuario").visible, c.shown);
    EXPECT_EQ(run.BandNamed("gfUsuario").visible, c.shown);
  }
}

TEST(CaixaDiario, TheHeaderTakesTheConfigurationsTextsAndKeepsItsOwnTitle) {
  CaixaDiarioRun run;
  WriteSmallPackets(run);
  // "[Page#]" inside the institution's name is an expression that is evaluated as the page prints,
  // so "Hospital [Page#]" comes out as "Hospital 1". `titulo` is given a different text to show
  // that it does not reach memTitulo.
  run.Steps(CaixaConfiguracao(R"("instituicao": "Hospital [Page#]", "filtrosstr": "Período: 25/11/2022",
                                  "username": "Emitido por: MARIA", "titulo": "Outro título")"));
  run.Prepare();
  EXPECT_EQ(run.Printed(0, "memHospital"), Texts{"Hospital 1"});
  EXPECT_EQ(run.Printed(0, "memFiltro"), Texts{"Período: 25/11/2022"});
  EXPECT_EQ(run.Printed(0, "memUsuario"), Texts{"Emitido por: MARIA"});
  EXPECT_EQ(run.Printed(0, "memTitulo"), Texts{"Relatório de Caixa"});
  // Texts{""} means that the object printed once with an empty text. An object that did not print
  // at all would give an empty list, Texts{}, and fail here.
  EXPECT_EQ(run.Printed(0, "memPeriodo"), Texts{""});
  EXPECT_EQ(run.Printed(0, "memRodape"), Texts{""});
  EXPECT_FALSE(run.report().Find<engine::PictureObject>("PictureLogo")->visible) << "there is no logo file";
}

TEST(CaixaDiario, TheDataBandsAreBoundByPositionWhateverTheNames) {
  CaixaDiarioRun run;
  WriteSmallPackets(run);
  // Steps attaches each dataset by the name in the configuration, so "Movimentos" needs a packet
  // of its own. DataSetImpressao.xml is also in the folder but is not listed, and so takes no
  // position.
  run.Write("Movimentos.xml", testing::Impressao({Movement("ANA", 1)}));
  // The two summaries are listed in swapped order. Position 1 goes to ResumoAVista and position 2
  // to ResumoAPrazo, so each band ends up with the dataset named after the other.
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
  // The bands are bound in the order md, ResumoAVista, ResumoAPrazo at positions 0, 1 and 2, so
  // the error names the band whose position equals the number of datasets. With one dataset, md is
  // bound and ResumoAVista fails at position 1; the message then says "1 dataset" in the singular.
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
      // FAIL returns from the test function, so if a short list is accepted, the remaining cases
      // do not run.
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
  // Every record has its own date and its own `entradas`, so a printed value tells which record it
  // was read from. The four records form three closing blocks: ANA 7 (two records), CARLOS 7 and
  // CARLOS 8.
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
  // Hiding the user group removes only gpUsuario and gfUsuario from the trace. The three
  // gpSaldoFechamento blocks remain, so the hidden group still breaks the closing group nested in
  // it.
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
    // Memo4 shows the first record of each block and Memo51 the last. ANA's block runs from 24/11
    // with 1 to 25/11 with 2, so it prints "24/11/2022" and "R$ 2,00"; neither 25/11/2022 nor R$
    // 1,00 may appear.
    EXPECT_EQ(run.Printed(0, "Memo4"), (Texts{"24/11/2022", "26/11/2022", "27/11/2022"}));
    EXPECT_EQ(run.Printed(0, "Memo51"), (Texts{"R$ 2,00", "R$ 3,00", "R$ 4,00"}));
    EXPECT_EQ(run.Printed(0, "Memo42"), (Texts{"ANA", "ANA", "CARLOS", "CARLOS"}));
    EXPECT_EQ(run.Printed(0, "Memo23"), Texts{"CARLOS"});
  }
}

// A long description and history wrap in their columns; the row grows to the taller of them,
// every smMaxHeight object reaches the row's new bottom, the others keep their height, and
// the next row starts under the tallest text.
TEST(CaixaDiario, AWrappedRowGrowsToItsTallestTextAndStretchesItsColumnsToItsBottom) {
  CaixaDiarioRun run;
  // The history wraps to four lines and the description to two, so the history sets the row's
  // height. The second movement has only short texts and no history, to show that the growth does
  // not carry over to the next row.
  run.Print({Movement("ANA", 1, {{"descricao", "Recebimento de conta de JULIANA CASTRO"},
                                 {"historico", "Pagamento parcial da conta hospitalar; saldo negociado para o "
                                               "proximo atendimento da paciente"}}),
             Movement("ANA", 1)},
            {}, {});
  const engine::PrintedBand* rows[2] = {};
  for (const engine::PrintedBand& band : run.trace().pages.at(0).bands) {
    // The conditional picks the slot to assign: the first md goes to rows[0] and a later one to
    // rows[1]. A non-null rows[1] therefore proves that both were found.
    if (band.name == "md") (rows[0] == nullptr ? rows[0] : rows[1]) = &band;
  }
  ASSERT_NE(rows[1], nullptr);
  const engine::PrintedBand& row = *rows[0];
  const auto object = [&](const char* name) -> const engine::PrintedObject& {
    for (const engine::PrintedObject& o : row.objects) {
      if (o.name == name) return o;
    }
    // An ASSERT cannot be used in a lambda that returns a value, so a missing object is recorded
    // as a failure and the row's first object is returned to let the test go on.
    ADD_FAILURE() << name << " did not print";
    return row.objects.front();
  };
  // The printed text keeps its wrapping as '\n', so the number of lines is one more than the
  // number of breaks.
  const int history_lines = 1 + static_cast<int>(std::count(object("Memo37").text.begin(),
                                                            object("Memo37").text.end(), '\n'));
  EXPECT_EQ(history_lines, 4) << object("Memo37").text;
  EXPECT_EQ(object("Memo15").text, "Recebimento de conta\nde JULIANA CASTRO");
  const double line = 9 + engine::kLineSpacing;
  EXPECT_DOUBLE_EQ(row.height, 1 + history_lines * line + 2 * engine::kTextGapY);
  const double bottom = row.top + row.height;
  // Memo15 has only two lines of text, yet its bottom must match that of the four-line Memo37: the
  // objects are stretched after the row's final height is known.
  for (const char* name : {"Memo15", "Memo37", "Memo29", "Memo38", "Memo39", "Memo40", "Memo41", "Memo42"}) {
    SCOPED_TRACE(name);
    EXPECT_DOUBLE_EQ(object(name).top + object(name).height, bottom);
  }
  for (const char* name : {"Memo31", "Memo16"}) {
    SCOPED_TRACE(name);
    EXPECT_DOUBLE_EQ(object(name).height, run.report().Find<engine::TextObject>(name)->bounds.height);
  }
  EXPECT_DOUBLE_EQ(rows[1]->top, bottom);
  EXPECT_DOUBLE_EQ(rows[1]->height, run.BandNamed("md").height) << "a row of short texts keeps the stored height";
}

// A summary without records prints neither its title, nor rows, nor footer: without credit
// receipts there is no "Total". The subtotals add up their summary's rows, and the total adds
// both summaries, column by column.
TEST(CaixaDiario, TheSummariesPrintWhenTheyHaveRecordsWithSubtotalsAndTheirTotal) {
  // The cash rows add up to 10.5 + 20 = 30.50 and 100 + 200.25 = 300.25. The description "0" is
  // there to show that a text which reads as zero still prints.
  const std::vector<PacketRow> a_vista = {{{"descricao", "Dinheiro"}, {"valor_parcela", "10.5"}, {"valor", "100"}},
                                          {{"descricao", "0"}, {"valor_parcela", "20"}, {"valor", "200.25"}}};
  const std::vector<PacketRow> a_prazo = {{{"descricao", "Credito 2x"}, {"valor_parcela", "1.25"}, {"valor", "2.5"}}};
  struct Case {
    bool cash, credit;
    const char* trace;
    Texts subtotals, totals;
  };
  // With both summaries the totals are 30.50 + 1.25 = 31.75 and 300.25 + 2.50 = 302.75. The total
  // prints only when Footer2 does, so cash alone gives subtotals without a total, and credit alone
  // gives a total equal to its subtotals.
  const Case kCases[] = {
      {true, true, "mf Header1 ResumoAVista ResumoAVista Footer1 Header2 ResumoAPrazo Footer2",
       {"R$ 30,50", "R$ 300,25", "R$ 1,25", "R$ 2,50"}, {"R$ 31,75", "R$ 302,75"}},
      {true, false, "mf Header1 ResumoAVista ResumoAVista Footer1", {"R$ 30,50", "R$ 300,25"}, {}},
      {false, true, "mf Header2 ResumoAPrazo Footer2", {"R$ 1,25", "R$ 2,50"}, {"R$ 1,25", "R$ 2,50"}},
      {false, false, "mf", {}, {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.trace);
    CaixaDiarioRun run;
    run.Print({Movement("ANA", 1)}, c.cash ? a_vista : std::vector<PacketRow>{},
              c.credit ? a_prazo : std::vector<PacketRow>{});
    const std::string trace = run.trace().BandTrace();
    // The trace is cut at "mf", leaving out the page header and the movement bands. If " mf" is
    // missing, npos + 1 wraps to 0 and the whole trace is compared, which fails and shows it in
    // full.
    EXPECT_EQ(trace.substr(trace.find(" mf") + 1), std::string(c.trace) + " | PageFooter1");
    Texts subtotals;
    // The order is that of the expected list: the two cash subtotals, then the two credit ones,
    // each pair with the `valor_parcela` sum first. A footer that did not print adds nothing.
    for (const char* name : {"Memo68", "Memo61", "Memo74", "Memo62"}) {
      for (const std::string& text : run.Printed(0, name)) subtotals.push_back(text);
    }
    EXPECT_EQ(subtotals, c.subtotals);
    Texts totals = run.Printed(0, "Memo59");
    for (const std::string& text : run.Printed(0, "Memo63")) totals.push_back(text);
    EXPECT_EQ(totals, c.totals);
    EXPECT_EQ(run.Printed(0, "Memo58"), c.totals.empty() ? Texts{} : Texts{"Total"});
    if (c.cash) {
      EXPECT_EQ(run.Printed(0, "Memo55"), (Texts{"Dinheiro", "0"})) << "a text is never hidden";
    }
  }
}

// HideZeros drops a zero date, a zero date and time, a Boolean false and a numeric zero, and
// never a text.
TEST(CaixaDiario, HideZerosDropsZeroDatesBooleansAndNumbersButNoTexts) {
  struct Case {
    const char* fechamento_parcial_type;
    PacketRow values;
    const char *data, *fechamento, *parcial, *usuario_fechamento;
  };
  // 18991230 is day zero of the date type, so it counts as a zero value. The same "0" is hidden
  // when the field is an i4 and printed when it is a string: the field's type decides, not the
  // text. A closing time given as a date alone prints without a time.
  const Case kCases[] = {
      {"boolean",
       {{"fechamento_parcial", "FALSE"}, {"data_movimentacao", "18991230"},
        {"data_hora_fechamento", "18991230T00:00:00000"}},
       "", "", "", "MARIA"},
      {"boolean", {{"fechamento_parcial", "TRUE"}}, "25/11/2022", "25/11/2022 18:02:00", "True", "MARIA"},
      {"i4", {{"fechamento_parcial", "0"}, {"data_hora_fechamento", "20221125"}}, "25/11/2022", "25/11/2022", "",
       "MARIA"},
      {"r8", {{"fechamento_parcial", "0.0"}}, "25/11/2022", "25/11/2022 18:02:00", "", "MARIA"},
      {"string WIDTH=\"20\"", {{"fechamento_parcial", "0"}, {"usuario_fechamento", "0"}}, "25/11/2022",
       "25/11/2022 18:02:00", "0", "0"},
      {"string WIDTH=\"20\"", {{"fechamento_parcial", "Parcial"}}, "25/11/2022", "25/11/2022 18:02:00", "Parcial",
       "MARIA"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.fechamento_parcial_type);
    CaixaDiarioRun run;
    // The packet is built by hand because the type of `fechamento_parcial` changes from case to
    // case, while Impressao, and with it Print, uses the default string type.
    run.Write("DataSetImpressao.xml",
              testing::Packet(testing::ImpressaoFields(c.fechamento_parcial_type), {Movement("ANA", 1, c.values)}));
    run.Write("DataSetResumoAVista.xml", testing::Resumo({}));
    run.Write("DataSetResumoAPrazo.xml", testing::Resumo({}));
    run.Steps(CaixaConfiguracao());
    run.Prepare();
    // A hidden zero leaves its object in place with an empty text, so the expected value is one
    // empty string and not an empty list.
    EXPECT_EQ(run.Printed(0, "Memo4"), Texts{c.data});
    EXPECT_EQ(run.Printed(0, "Memo44"), Texts{c.fechamento});
    EXPECT_EQ(run.Printed(0, "Memo46"), Texts{c.parcial});
    EXPECT_EQ(run.Printed(0, "Memo45"), Texts{c.usuario_fechamento});
  }
}

// Wherever the page ends, a summary's title stays with its first row and its footer with its
// last row; the sums cover rows on either page; and a page that holds only summaries still
// signs with the user of the last movement.
TEST(CaixaDiario, TheSummariesKeepTheirTitlesAndFootersWithTheirRowsAcrossPages) {
  std::vector<PacketRow> lines;
  for (int i = 1; i <= 4; ++i) lines.push_back({{"descricao", "Linha " + std::to_string(i)}, {"valor_parcela", "1"},
                                                {"valor", "2"}});
  int split = 0, summary_pages = 0;
  // Each run adds one movement row, which pushes the summaries further down, so the page end falls
  // at a different place among their bands. The last movement belongs to CARLOS and the others to
  // ANA, which makes a wrong signature visible.
  for (int movements = 1; movements <= 50; ++movements) {
    SCOPED_TRACE(movements);
    std::vector<PacketRow> rows(movements - 1, Movement("ANA", 1));
    rows.push_back(Movement("CARLOS", 2));
    CaixaDiarioRun run;
    run.Print(rows, lines, lines);
    const auto& pages = run.trace().pages;
    int header_page = -1, footer_page = -1;
    for (std::size_t p = 0; p < pages.size(); ++p) {
      const auto& bands = pages[p].bands;
      bool movement_bands = false;
      for (std::size_t b = 0; b < bands.size(); ++b) {
        const std::string& name = bands[b].name;
        if (name == "Header1" || name == "Header2") {
          // A title that is the last band of its page has no band after it, so this is checked
          // before b + 1 is read.
          ASSERT_LT(b + 1, bands.size());
          EXPECT_EQ(bands[b + 1].name, name == "Header1" ? "ResumoAVista" : "ResumoAPrazo") << "a title left alone";
        }
        if (name == "Footer1" || name == "Footer2") {
          EXPECT_EQ(bands[b - 1].name, name == "Footer1" ? "ResumoAVista" : "ResumoAPrazo") << "a footer left alone";
        }
        if (name == "Header1") header_page = static_cast<int>(p);
        if (name == "Footer2") footer_page = static_cast<int>(p);
        if (name.starts_with("gp") || name.starts_with("gf") || name == "md" || name == "mf") movement_bands = true;
      }
      // A page without group bands, md or mf holds no movement of its own, so its signature can
      // only come from a record read for an earlier page.
      if (!movement_bands) {
        ++summary_pages;
        EXPECT_EQ(run.Printed(p, "Memo23"), Texts{"CARLOS"});
      }
    }
    if (header_page != footer_page) ++split;
    // Both summaries have four rows of 1 and 2, so the totals are 8 x 1 and 8 x 2 wherever the
    // page breaks. A sum restarted on a new page would come out smaller.
    EXPECT_EQ(run.Printed(footer_page, "Memo59"), Texts{"R$ 8,00"});
    EXPECT_EQ(run.Printed(footer_page, "Memo63"), Texts{"R$ 16,00"});
  }
  // These two checks keep the loop meaningful: if the layout's heights changed so that no page
  // ended inside the summaries, the checks above would pass without testing a break. At least four
  // of the fifty runs must split them.
  EXPECT_GT(split, 3) << "the page ends never fell inside the summaries";
  EXPECT_GT(summary_pages, 0);
}

// The closing line is boxed on its four sides; the rules of the closing's foot and of the
// summaries, and the two signature lines, are each drawn along their object's top. No other
// line is drawn.
TEST(CaixaDiario, FramesDrawTheSidesTheirObjectsName) {
  CaixaDiarioRun run;
  const PacketRow line = {{"descricao", "PIX"}, {"valor_parcela", "1"}, {"valor", "1"}};
  // Both summaries get a row because the rules on their footers print only with records.
  run.Print({Movement("ANA", 1)}, {line}, {line});
  struct Case {
    const char* name;
    int sides;  // engine::FrameSide bits
  };
  const Case kCases[] = {{"Memo43", engine::kFrameAll}, {"Memo66", engine::kFrameTop}, {"Memo69", engine::kFrameTop},
                         {"Memo76", engine::kFrameTop}, {"Memo75", engine::kFrameTop}, {"Memo23", engine::kFrameTop},
                         {"Memo24", engine::kFrameTop}};
  const std::vector<engine::LineSegment>& lines = run.prepared().pages.at(0).lines();
  std::size_t expected_lines = 0;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const engine::PrintedObject* object = run.trace().Find(0, c.name);
    ASSERT_NE(object, nullptr);
    const double left = object->left, top = object->top, right = left + object->width,
                 bottom = top + object->height;
    // The ends of a segment are compared in order, so lines must run from left to right and from
    // top to bottom; the same line drawn backwards does not match. The 0.01 tolerance absorbs
    // rounding of the coordinates.
    const auto drawn = [&](double x1, double y1, double x2, double y2) {
      for (const engine::LineSegment& s : lines) {
        if (std::abs(s.x1 - x1) < 0.01 && std::abs(s.y1 - y1) < 0.01 && std::abs(s.x2 - x2) < 0.01 &&
            std::abs(s.y2 - y2) < 0.01 && s.width == 1 && s.style == engine::LineStyle::kSolid &&
            s.color == engine::kBlack) {
          return true;
        }
      }
      return false;
    };
    // Each side is compared with its bit in both directions, so a missing side fails and so does a
    // side that was not asked for.
    EXPECT_EQ(drawn(left, top, right, top), (c.sides & engine::kFrameTop) != 0);
    EXPECT_EQ(drawn(left, bottom, right, bottom), (c.sides & engine::kFrameBottom) != 0);
    EXPECT_EQ(drawn(left, top, left, bottom), (c.sides & engine::kFrameLeft) != 0);
    EXPECT_EQ(drawn(right, top, right, bottom), (c.sides & engine::kFrameRight) != 0);
    // Each set bit stands for one line: four for Memo43 and one for each of the six others, ten in
    // all. std::popcount accepts only unsigned types, hence the cast.
    expected_lines += std::popcount(static_cast<unsigned>(c.sides));
  }
  // The count catches what the loop cannot see: a line that belongs to no listed object, or a side
  // drawn twice.
  EXPECT_EQ(lines.size(), expected_lines);
}

}  // namespace
}  // namespace tolmreports::reports
