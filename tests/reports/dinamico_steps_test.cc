// The dynamic report's layout steps: the worked examples, the layout width and type letters,
// the column widths, totals and record count, the observation row, the landscape page, and
// what each step does when the frame lacks one of its objects.
#include "reports/dinamico/dinamico_steps.h"

#include <gtest/gtest.h>

#include "engine/layout_reader.h"
#include "engine/stored_layouts.h"
#include "dynamic_report_fixture.h"

namespace tolmreports::reports {
namespace {

using dinamico::CodigoTipo;
using dinamico::LarguraPagina;
using dinamico::TipoCampo;
using engine::BandKind;
using engine::TextObject;
using testing::Configuracao;
using testing::Describe;
using testing::DynamicReportTest;

// Every text of `page` (from 0) of the last preparation printed by `name`, in print order.
std::vector<std::string> Printed(const engine::PreparationTrace& trace, std::size_t page, const char* name) {
  std::vector<std::string> texts;
  for (int i = 0; const engine::PrintedObject* o = trace.Find(page, name, i); ++i) texts.push_back(o->text);
  return texts;
}

TEST_F(DynamicReportTest, BuildsTheColumnBuildersWorkedExample) {
  Montar(testing::kExemploColunas);

  const engine::Band& md = BandOf("md");
  ASSERT_NE(md.data_set(), nullptr);
  EXPECT_EQ(md.data_set()->user_name(), "Consulta");
  EXPECT_TRUE(md.stretched);  // it grows with the observation
  EXPECT_EQ(Describe(md),
            "MemoZebra 0,0 718x16 aligned Arial 13 left highlight \"(( <Line#> + 1 ) mod 2 > 0)\" fill 200,200,200\n"
            "text 0,0 300x16 Tahoma 11 left nowrap =Consulta.nome\n"
            "MemoOBS 0,0 718x16 Arial 11 right max \" [IIF( TRIM(<Consulta.\"obs\">) <> '' , '<720 blanks>Obs. : ' + "
            "<Consulta.\"obs\"> , '')] \"\n"
            "line 299,0 0x16 w1\n"
            "text 300,0 100x16 Tahoma 11 right nowrap =Consulta.valor\n");
  // The run of blanks is one longer than the layout width; the label's own blank follows it.
  EXPECT_EQ(Object<TextObject>("MemoOBS").text, " [IIF( TRIM(<Consulta.\"obs\">) <> '' , '" + std::string(719, ' ') +
                                                    " Obs. : ' + <Consulta.\"obs\"> , '')] ");

  const engine::Band& mh = BandOf("mh");
  EXPECT_TRUE(mh.stretched);
  EXPECT_TRUE(mh.reprint_on_new_page);
  EXPECT_EQ(Describe(mh),
            "line 0,21.67 718.11x1 w1\n"
            "text 0,0 300x16 Tahoma 11 bold left nowrap max \"Paciente\"\n"
            "line 299,0 0x16 w1\n"
            "text 300,0 100x16 Tahoma 11 bold right nowrap max \"Valor\"\n");

  EXPECT_EQ(Describe(BandOf("mf")),
            "memTotal 0,0 718x16 Arial 11 bold left nowrap max autowidth \"Total:\"\n"
            "text 0,18 300x16 Tahoma 11 bold left nowrap autowidth \"Registros:  [COUNT(md)]\"\n"
            "text 300,0 100x16 Tahoma 11 bold right nowrap format %2.2f \"[SUM(<Consulta.\"valor\">, md)]\"\n");

  const engine::Band& cabecalho = BandOf("Cabecalho");
  EXPECT_EQ(cabecalho.left, 0);
  EXPECT_EQ(cabecalho.top, 0);
  EXPECT_EQ(cabecalho.width, 718);
  EXPECT_EQ(cabecalho.height, 80);
  EXPECT_EQ(Object<engine::Page>("Pagina").orientation, engine::PageOrientation::kPortrait);
}

TEST_F(DynamicReportTest, TheWorkedExamplePrintsItsRowsTotalAndCount) {
  Montar(testing::kExemploColunas);
  const engine::PreparedReport prepared = Prepare();
  ASSERT_EQ(prepared.pages.size(), 1u);
  EXPECT_EQ(trace_.BandTrace(), "Cabecalho mh md md md mf | pf");
  EXPECT_EQ(Printed(trace_, 0, "Memo2"), (std::vector<std::string>{"Maria", "José", "Ana"}));
  EXPECT_EQ(Printed(trace_, 0, "Memo5"), (std::vector<std::string>{"350", "180,5", "1240,75"}));
  // Blanks only for an empty or blank observation; the label and the observation on the
  // object's second line, below the row's values.
  EXPECT_EQ(Printed(trace_, 0, "MemoOBS"), (std::vector<std::string>{"  ", "\nObs. : Retorno em 30 dias ", "  "}));
  EXPECT_EQ(Printed(trace_, 0, "memTotal"), (std::vector<std::string>{"Total:"}));
  EXPECT_EQ(Printed(trace_, 0, "Memo6"), (std::vector<std::string>{"1771,25"}));
  EXPECT_EQ(Printed(trace_, 0, "Memo3"), (std::vector<std::string>{"Registros:  3"}));
}

// With the platform's fonts: a row with an observation grows by its lines, the others keep
// the height of md, and the shading covers the whole of each even row.
TEST_F(DynamicReportTest, ARowGrowsByItsObservationAndTheOthersKeepTheHeightOfMd) {
  Montar(testing::kExemploColunas);
  const std::unique_ptr<platform::FontService> fonts = platform::NewFontService();
  const engine::PreparedReport prepared = Prepare(fonts.get());

  std::vector<const engine::PrintedBand*> rows;
  for (const engine::PrintedBand& band : trace_.pages.at(0).bands) {
    if (band.name == "md") rows.push_back(&band);
  }
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_DOUBLE_EQ(rows[0]->height, 16);
  EXPECT_DOUBLE_EQ(rows[1]->height, 30);  // 16 and one more line of 14
  EXPECT_DOUBLE_EQ(rows[2]->height, 16);
  EXPECT_DOUBLE_EQ(rows[1]->top, rows[0]->top + 16);
  EXPECT_DOUBLE_EQ(rows[2]->top, rows[1]->top + 30);

  const engine::PreparedPage& page = prepared.pages.at(0);
  std::vector<engine::Rect> shaded;
  for (const engine::FilledRect& rect : page.rects()) {
    if (rect.color == engine::Color{200, 200, 200}) shaded.push_back(rect.box);
  }
  ASSERT_EQ(shaded.size(), 1u);  // row 2 of 3
  EXPECT_NEAR(shaded[0].y, rows[1]->top, 0.01);
  EXPECT_NEAR(shaded[0].height, 30, 0.01);

  // The observation is right-aligned on the second line, below the baseline of the values.
  const engine::TextRun* name = nullptr;
  const engine::TextRun* observation = nullptr;
  for (const engine::TextRun& run : page.texts()) {
    if (page.Text(run) == "José") name = &run;
    if (page.Text(run).starts_with("Obs. : Retorno")) observation = &run;
  }
  ASSERT_NE(name, nullptr);
  ASSERT_NE(observation, nullptr);
  const engine::PrintedObject& memo = *trace_.Find(0, "MemoOBS", 1);
  EXPECT_GT(observation->y, name->y + 10);
  EXPECT_GT(observation->y, memo.top + 16);
  EXPECT_LT(observation->y, memo.top + 30);
  EXPECT_NEAR(observation->x + page.RunWidth(*fonts, *observation), memo.left + memo.width - 2, 0.01);
}

TEST_F(DynamicReportTest, AllRowsShowTheirZebraRowsTwoFourAndSix) {
  Write("Consulta.xml", testing::ConsultaOfRows(6));
  Montar(Configuracao(R"("zebrado": true)", R"({"display": "Paciente", "fieldName": "nome", "width": 200, "fieldtype": 1})"));
  const engine::PreparedReport prepared = Prepare();
  std::vector<float> shaded_tops, row_tops;
  for (const engine::FilledRect& rect : prepared.pages.at(0).rects()) {
    if (rect.color == engine::Color{200, 200, 200}) shaded_tops.push_back(rect.box.y);
  }
  for (const engine::PrintedBand& band : trace_.pages.at(0).bands) {
    if (band.name == "md") row_tops.push_back(static_cast<float>(band.top));
  }
  ASSERT_EQ(row_tops.size(), 6u);
  EXPECT_EQ(shaded_tops, (std::vector<float>{row_tops[1], row_tops[3], row_tops[5]}));
  EXPECT_FALSE(BandOf("md").stretched);  // without an observation md keeps its height
}

TEST(LarguraPagina, LandscapeIsWideAndEveryOtherValueTakesThePortraitWidth) {
  struct Case {
    const char* orientacao;
    int largura;
  };
  const Case kCases[] = {
      {"portrait", 718},  {"PORTRAIT", 718}, {"Portrait", 718},   {"landscape", 1047}, {"LANDSCAPE", 1047},
      {"LandScape", 1047}, {"", 718},        {" landscape", 718}, {"landscape ", 718}, {"paisagem", 718},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.orientacao);
    const auto configuracao =
        exchange::TConfiguracao::FromJsonString(std::string(R"({"orientacao": ")") + c.orientacao + "\"}");
    EXPECT_EQ(LarguraPagina(*configuracao, engine::RegionalSettings::PtBr()), c.largura);
  }
}

// A host that leaves orientacao out gets a header as wide as the page: the title and the
// institution centred on it, not on the band's left edge.
TEST_F(DynamicReportTest, WithoutAnOrientationTheHeaderIsCentredOnThePortraitWidth) {
  Montar(Configuracao(R"("titulo": "Consultas", "instituicao": "Hospital São Lucas", "campoobservacao": "obs")",
                      R"({"display": "Paciente", "fieldName": "nome", "width": 200, "fieldtype": 1})"));
  EXPECT_EQ(BandOf("Cabecalho").width, 718);
  Prepare();
  const double margin = 10 * 96 / 25.4;
  for (const char* name : {"memTitulo", "memHospital"}) {
    const engine::PrintedObject& printed = *trace_.Find(0, name);
    EXPECT_NEAR(printed.left - margin + printed.width / 2, 359, 0.01) << name;
  }
  EXPECT_EQ(trace_.Find(0, "memTitulo")->text, "Consultas");
  EXPECT_EQ(report().settings.title, "Consultas");  // the preview's, the print job's and the PDF's
  EXPECT_EQ(trace_.Find(0, "memHospital")->text, "Hospital São Lucas");
  // The observation still wraps below the row: its run of blanks is wider than the page.
  EXPECT_EQ(Object<TextObject>("MemoOBS").bounds.width, 718);
  EXPECT_NE(Object<TextObject>("MemoOBS").text.find("'" + std::string(719, ' ') + " Obs. : '"), std::string::npos);
  EXPECT_EQ(Printed(trace_, 0, "MemoOBS")[1], "\nObs. : Retorno em 30 dias ");
}

TEST(TipoCampo, EveryTypeCodeHasItsLetter) {
  const std::string kLetters[] = {
      "O", "C", "I", "I", "I", "B", "V", "V", "O", "D", "T", "M", "O", "O",  // 0 to 13
      "I", "O", "C", "O", "C", "O", "O", "O", "O", "C", "C", "L", "O", "O",  // 14 to 27
  };
  for (int code = 0; code < 28; ++code) {
    EXPECT_EQ(std::string(1, TipoCampo(static_cast<std::uint8_t>(code))), kLetters[code]) << code;
  }
  EXPECT_EQ(TipoCampo(255), 'O');
}

TEST(TipoCampo, TheFieldtypeIsRoundedToItsLowestByte) {
  struct Case {
    const char* fieldtype;
    int code;
    char letter;
  };
  const Case kCases[] = {
      {"5.4", 5, 'B'}, {"6.5", 6, 'V'}, {"7.5", 8, 'O'}, {"261", 5, 'B'}, {"-1", 255, 'O'}, {"\"3\"", 3, 'I'},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.fieldtype);
    const auto campo = exchange::TCamposClass::FromJsonString(std::string(R"({"fieldtype": )") + c.fieldtype + "}");
    EXPECT_EQ(CodigoTipo(*campo), c.code);
    EXPECT_EQ(TipoCampo(CodigoTipo(*campo)), c.letter);
  }
  const auto huge = exchange::TCamposClass::FromJsonString(R"({"fieldName": "valor", "fieldtype": 1e300})");
  try {
    CodigoTipo(*huge);
    FAIL() << "1e300 was taken as a type code";
  } catch (const ConversionError& e) {
    EXPECT_NE(std::string(e.what()).find("\"valor\""), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("fieldtype"), std::string::npos) << e.what();
  }
}

// The titles show each column's bounds; the band mh is 718.11 wide.
TEST_F(DynamicReportTest, ColumnsAreCutAtTheBandAndRoundedHalvesToEven) {
  Montar(Configuracao("", R"({"display": "A", "width": 500, "fieldtype": 1},
                             {"display": "B", "width": 300, "fieldtype": 1},
                             {"display": "C", "width": 100, "fieldtype": 1},
                             {"display": "D", "width": 20, "fieldtype": 1})"));
  EXPECT_EQ(Describe(BandOf("mh")),
            "line 0,21.67 718.11x1 w1\n"
            "text 0,0 500x16 Tahoma 11 bold left nowrap max \"A\"\n"
            "text 500,0 218x16 Tahoma 11 bold left nowrap max \"B\"\n"
            "text 718,0 0x16 Tahoma 11 bold left nowrap max \"C\"\n"
            "text 718,0 0x16 Tahoma 11 bold left nowrap max \"D\"\n");
}

TEST_F(DynamicReportTest, HalfUnitsOfWidthGoToTheEvenNeighbour) {
  Montar(Configuracao("", R"({"display": "A", "width": 100.5, "fieldtype": 1},
                             {"display": "B", "width": 101.5, "fieldtype": 1},
                             {"display": "C", "width": "49.5", "fieldtype": 1})"));
  EXPECT_EQ(Describe(BandOf("mh")),
            "line 0,21.67 718.11x1 w1\n"
            "text 0,0 100x16 Tahoma 11 bold left nowrap max \"A\"\n"
            "text 100,0 102x16 Tahoma 11 bold left nowrap max \"B\"\n"
            "text 202,0 50x16 Tahoma 11 bold left nowrap max \"C\"\n");
}

TEST_F(DynamicReportTest, ANegativeWidthIsAnErrorNamingTheField) {
  try {
    Montar(Configuracao("", R"({"display": "A", "fieldName": "nome", "width": -40, "fieldtype": 1})"));
    FAIL() << "a negative width was laid out";
  } catch (const ConversionError& e) {
    EXPECT_NE(std::string(e.what()).find("\"nome\""), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("-40"), std::string::npos) << e.what();
  }
}

// Integer, 64-bit, decimal and text columns under each choice of totals and record count.
TEST_F(DynamicReportTest, TotalsFollowTheTypeLetterAndTheirSwitch) {
  const char kCampos[] = R"({"display": "Qtd", "fieldName": "qtd", "width": 50, "fieldtype": 3},
                            {"display": "Lote", "fieldName": "qtd", "width": 50, "fieldtype": 25},
                            {"display": "Valor", "fieldName": "valor", "width": 80, "fieldtype": 7},
                            {"display": "Nome", "fieldName": "nome", "width": 80, "fieldtype": 1},
                            {"display": "Pago", "fieldName": "pago", "width": 40, "fieldtype": 5})";
  struct Case {
    const char* members;
    const char* mf;
  };
  const Case kCases[] = {
      {R"("somarinteiros": true)",
       "memTotal 0,0 718x16 Arial 11 bold left nowrap max autowidth \"Total:\"\n"
       "text 0,0 50x16 Tahoma 11 bold right nowrap \"[SUM(<Consulta.\"qtd\">, md)]\"\n"
       "text 50,0 50x16 Tahoma 11 bold right nowrap \"[SUM(<Consulta.\"qtd\">, md)]\"\n"
       "text 100,0 80x16 Tahoma 11 bold right nowrap\n"},
      {R"("somarfloats": true, "contarregistros": true)",
       "memTotal 0,0 718x16 Arial 11 bold left nowrap max autowidth \"Total:\"\n"
       "text 0,0 50x16 Tahoma 11 bold right nowrap\n"
       "text 0,18 50x16 Tahoma 11 bold left nowrap autowidth \"Registros:  [COUNT(md)]\"\n"
       "text 50,0 50x16 Tahoma 11 bold right nowrap\n"
       "text 100,0 80x16 Tahoma 11 bold right nowrap format %2.2f \"[SUM(<Consulta.\"valor\">, md)]\"\n"},
      {R"("contarregistros": true)",
       "memTotal 0,1 686x16 hidden Arial 11 bold left nowrap max autowidth \"Total:\"\n"
       "text 0,0 50x16 Tahoma 11 bold left nowrap autowidth \"Registros:  [COUNT(md)]\"\n"},
      {"", "memTotal 0,1 686x16 hidden Arial 11 bold left nowrap max autowidth \"Total:\"\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.members);
    TDataModuloReport module;
    module.frReport.ClearDataSets();
    Write("Consulta.xml", testing::kConsulta);
    const auto configuracao = exchange::TConfiguracao::FromJsonString(Configuracao(c.members, kCampos));
    exchange::TClasseCriaDataSets::New()->Criar(folder_.path(), "Consulta", module.frReport, nullptr);
    dinamico::MontarLayout(module.frReport, *configuracao, context_);
    EXPECT_EQ(Describe(*module.frReport.FindBand("mf", BandKind::kFooter)), c.mf);
  }
}

TEST_F(DynamicReportTest, TotalsAndCountPrintOnTwoLinesOfTheFooter) {
  Montar(Configuracao(R"("somarinteiros": true, "somarfloats": true, "contarregistros": true)",
                      R"({"display": "Qtd", "fieldName": "qtd", "width": 100, "fieldtype": 2},
                         {"display": "Valor", "fieldName": "valor", "width": 100, "fieldtype": 6})"));
  Prepare();
  const engine::PrintedBand& mf = trace_.pages.at(0).bands.at(5);
  ASSERT_EQ(mf.name, "mf");
  ASSERT_EQ(mf.objects.size(), 4u);  // "Total:", the first column's total, the count, the second total
  EXPECT_EQ(mf.objects[0].text, "Total:");
  EXPECT_EQ(mf.objects[1].text, "6");
  EXPECT_EQ(mf.objects[2].text, "Registros:  3");
  EXPECT_EQ(mf.objects[3].text, "1771,25");
  EXPECT_DOUBLE_EQ(mf.objects[1].top, mf.objects[0].top);
  EXPECT_DOUBLE_EQ(mf.objects[3].top, mf.objects[0].top);
  EXPECT_DOUBLE_EQ(mf.objects[2].top - mf.objects[0].top, 18);
}

TEST_F(DynamicReportTest, ABooleanColumnPrintsSimOrNaoCentredAndIsNeverSummed) {
  Montar(Configuracao(R"("somarinteiros": true, "somarfloats": true)",
                      R"({"display": "Pago", "fieldName": "pago", "width": 60, "fieldtype": 5})"));
  EXPECT_EQ(Describe(BandOf("md")),
            "text 0,0 60x16 Tahoma 11 center nowrap \"[IIF(<Consulta.\"pago\">= True,'SIM','NÃO')] \"\n");
  EXPECT_EQ(BandOf("mf").objects().size(), 1u);  // memTotal alone
  Prepare();
  EXPECT_EQ(Printed(trace_, 0, "Memo2"), (std::vector<std::string>{"SIM ", "NÃO ", "SIM "}));
}

TEST_F(DynamicReportTest, OneFieldHasNoDividersAndNoFieldsOnlyTheFrame) {
  Montar(Configuracao(R"("tracejarcolunas": true, "zebrado": true, "somarinteiros": true, "contarregistros": true,
                         "campoobservacao": "obs")",
                      R"({"display": "Nome", "fieldName": "nome", "width": 200, "fieldtype": 1})"));
  EXPECT_EQ(Describe(BandOf("mh")),
            "line 0,21.67 718.11x1 w1\n"
            "text 0,0 200x16 Tahoma 11 bold left nowrap max \"Nome\"\n");

  TDataModuloReport empty;
  empty.frReport.ClearDataSets();
  const auto configuracao = exchange::TConfiguracao::FromJsonString(
      Configuracao(R"("tracejarcolunas": true, "zebrado": true, "somarinteiros": true, "contarregistros": true,
                      "campoobservacao": "obs")",
                   ""));
  exchange::TClasseCriaDataSets::New()->Criar(folder_.path(), "Consulta", empty.frReport, nullptr);
  dinamico::MontarLayout(empty.frReport, *configuracao, context_);
  EXPECT_EQ(Describe(*empty.frReport.FindBand("mh", BandKind::kHeader)), "line 0,21.67 718.11x1 w1\n");
  EXPECT_EQ(Describe(*empty.frReport.FindBand("md", BandKind::kMasterData)),
            "MemoZebra 0,0 718x16 Arial 13 left highlight \"(( <Line#> + 1 ) mod 2 > 0)\" fill 200,200,200\n");
  EXPECT_EQ(Describe(*empty.frReport.FindBand("mf", BandKind::kFooter)),
            "memTotal 0,0 718x16 Arial 11 bold left nowrap max autowidth \"Total:\"\n");
}

// A landscape report turns its page and widens its bands, so its columns reach 1047 units;
// a field that would start there gets no column.
TEST_F(DynamicReportTest, ALandscapeReportPrintsAcrossTheTurnedPage) {
  Montar(Configuracao(R"("orientacao": "Landscape", "zebrado": true, "somarinteiros": true, "campoobservacao": "obs")",
                      R"({"display": "A", "fieldName": "nome", "width": 600, "fieldtype": 1},
                         {"display": "B", "fieldName": "nome", "width": 600, "fieldtype": 1},
                         {"display": "C", "fieldName": "nome", "width": 100, "fieldtype": 1})"));
  const engine::Page& pagina = Object<engine::Page>("Pagina");
  EXPECT_EQ(pagina.orientation, engine::PageOrientation::kLandscape);
  EXPECT_EQ(pagina.paper_width, 297);
  EXPECT_EQ(pagina.paper_height, 210);
  for (const auto& band : pagina.bands()) EXPECT_EQ(band->width, 1047) << band->name();
  EXPECT_EQ(BandOf("Cabecalho").width, 1047);
  EXPECT_EQ(Describe(BandOf("mh")),
            "line 0,21.67 1047x1 w1\n"
            "text 0,0 600x16 Tahoma 11 bold left nowrap max \"A\"\n"
            "text 600,0 447x16 Tahoma 11 bold left nowrap max \"B\"\n");
  EXPECT_EQ(Object<TextObject>("MemoZebra").bounds.width, 1047);
  EXPECT_EQ(Object<TextObject>("MemoOBS").bounds.width, 1047);
  EXPECT_EQ(Object<TextObject>("memTotal").bounds.width, 1047);
  // The footer line keeps its stored distance from the band's right edge (686 of 718.11).
  EXPECT_NEAR(Object<TextObject>("memRodape").bounds.width, 686 + 1047 - 718.11, 1e-9);
  EXPECT_NE(Object<TextObject>("MemoOBS").text.find("'" + std::string(1048, ' ') + " Obs. : '"), std::string::npos);

  const engine::PreparedReport prepared = Prepare();
  EXPECT_NEAR(prepared.pages.at(0).width_mm(), 297, 1e-9);
  EXPECT_EQ(prepared.pages.at(0).orientation(), engine::PageOrientation::kLandscape);
}

TEST_F(DynamicReportTest, AConfigurationWithoutADatasetStopsBeforeAnythingChanges) {
  const auto configuracao = exchange::TConfiguracao::FromJsonString(R"({"titulo": "Consultas", "zebrado": true})");
  try {
    dinamico::MontarLayout(report(), *configuracao, context_);
    FAIL() << "a report without a dataset was laid out";
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find("datasets"), std::string::npos) << e.what();
  }
  EXPECT_EQ(BandOf("Cabecalho").height, 99.55);
  EXPECT_EQ(Object<TextObject>("memTitulo").text, "");
  EXPECT_TRUE(BandOf("md").objects().empty());
}

TEST_F(DynamicReportTest, TheFooterLineOfTheWorkedExample) {
  const platform::LocalDateTime when{2022, 11, 25, 14, 7, 0, 0};
  EXPECT_EQ(dinamico::TextoRodape(when, when, "operador", engine::RegionalSettings::PtBr()),
            "Emitido no TOLM (Módulo Financeiro) em 25/11/2022 às 14:07h por operador - Pág. [Page#] de [TOTALPAGES]");
  EXPECT_EQ(dinamico::TextoRodape(when, when, "", engine::RegionalSettings::PtBr()),
            "Emitido no TOLM (Módulo Financeiro) em 25/11/2022 às 14:07h por  - Pág. [Page#] de [TOTALPAGES]");

  // Three pages of rows: each page shows its number and the count.
  Write("Consulta.xml", testing::ConsultaOfRows(120));
  Montar(Configuracao(R"("username": "operador")",
                      R"({"display": "Paciente", "fieldName": "nome", "width": 300, "fieldtype": 1})"));
  const engine::PreparedReport prepared = Prepare();
  ASSERT_EQ(prepared.pages.size(), 3u);
  for (std::size_t page = 0; page < 3; ++page) {
    EXPECT_EQ(trace_.Find(page, "memRodape")->text,
              "Emitido no TOLM (Módulo Financeiro) em 25/11/2022 às 14:07h por operador - Pág. " +
                  std::to_string(page + 1) + " de 3");
    EXPECT_NE(trace_.Find(page, "Memo1"), nullptr) << "the column titles on every page";
  }
}

// The frame without one of its objects: each step does what it still can.
class MissingObjectTest : public DynamicReportTest {
 protected:
  // Reads the stored frame without the band or object `name` into a fresh report, attaches
  // Consulta and lays it out as the worked example, with a logo in the folder.
  engine::Report& MontarSem(const std::string& name) {
    frame_ = engine::ReadLayout(FrameWithout(name), "frame.xml");
    frame_->ClearDataSets();
    Write("Consulta.xml", testing::kConsulta);
    Write("logo", std::string(reinterpret_cast<const char*>(kPixel), sizeof kPixel));
    configuracao_ = exchange::TConfiguracao::FromJsonString(
        Configuracao(R"("zebrado": true, "tracejarcolunas": true, "somarfloats": true, "contarregistros": true,
                        "instituicao": "Hospital", "titulo": "Consultas")",
                     R"({"display": "Paciente", "fieldName": "nome", "width": 300, "fieldtype": 1},
                        {"display": "Valor", "fieldName": "valor", "width": 100, "fieldtype": 6})"));
    exchange::TClasseCriaDataSets::New()->Criar(folder_.path(), "Consulta", *frame_, nullptr);
    dinamico::MontarLayout(*frame_, *configuracao_, context_);
    return *frame_;
  }
  // The stored frame's text without the element named `name` (with what it holds).
  static std::string FrameWithout(const std::string& name) {
    std::string xml(*engine::FindStoredLayout(TDataModuloReport::kLayout));
    const std::size_t begin = xml.rfind('<', xml.find(" name=\"" + name + "\""));
    const std::string kind = xml.substr(begin + 1, xml.find(' ', begin) - begin - 1);
    const std::size_t start_end = xml.find('>', begin);
    const std::size_t end = xml[start_end - 1] == '/' ? start_end + 1
                                                       : xml.find("</" + kind + ">", begin) + kind.size() + 3;
    xml.erase(begin, end - begin);
    EXPECT_EQ(xml.find("\"" + name + "\""), std::string::npos) << name;
    return xml;
  }
  std::string DescribeBand(const char* name) {
    const engine::Component* band = frame_->FindComponent(name);
    return band != nullptr ? Describe(static_cast<const engine::Band&>(*band)) : "(none)";
  }

  // A 1 x 1 BMP, 24 bits a pixel.
  static constexpr unsigned char kPixel[] = {
      'B', 'M', 58, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,                              // file header
      40,  0,   0,  0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 24, 0, 0, 0, 0, 0, 4, 0, 0, 0,  // info header
      0,   0,   0,  0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,                          //
      0,   0,   255, 0};                                                            // one red pixel
  std::unique_ptr<engine::Report> frame_;
};

TEST_F(MissingObjectTest, WithoutMdNothingIsBuilt) {
  engine::Report& frame = MontarSem("md");
  EXPECT_EQ(frame.Find<engine::PictureObject>("PictureLogo")->picture, nullptr);  // no logo step
  EXPECT_EQ(frame.Find<TextObject>("memHospital")->text, "");
  EXPECT_TRUE(frame.Find<TextObject>("memTotal")->visible);
  EXPECT_EQ(DescribeBand("mh"), "line 0,21.67 718.11x1 w1\n");  // emptied by its own step
  EXPECT_EQ(frame.Find<TextObject>("memTitulo")->text, "Consultas");
  EXPECT_NE(frame.Find<TextObject>("memRodape")->text, "");
}

TEST_F(MissingObjectTest, WithoutMhTheRowsAreBoundButGetNoColumns) {
  engine::Report& frame = MontarSem("mh");
  EXPECT_NE(frame.Find<engine::PictureObject>("PictureLogo")->picture, nullptr);
  EXPECT_EQ(frame.FindBand("md", BandKind::kMasterData)->data_set()->user_name(), "Consulta");
  EXPECT_EQ(DescribeBand("md"),
            "MemoZebra 0,0 718x16 Arial 13 left highlight \"(( <Line#> + 1 ) mod 2 > 0)\" fill 200,200,200\n");
  EXPECT_EQ(DescribeBand("mf"), "memTotal 0,0 718x16 Arial 11 bold left nowrap max autowidth \"Total:\"\n");
  EXPECT_EQ(frame.Find<TextObject>("memHospital")->text, "");
}

TEST_F(MissingObjectTest, WithoutMfTheColumnsHaveNoTotalsAndNoCount) {
  engine::Report& frame = MontarSem("mf");
  EXPECT_EQ(frame.Find<TextObject>("memHospital")->text, "Hospital");
  EXPECT_EQ(frame.FindBand("md", BandKind::kMasterData)->objects().size(), 4u);  // zebra, two values, divider
}

TEST_F(MissingObjectTest, WithoutMemTotalTheCountStandsAtTheTop) {
  MontarSem("memTotal");
  EXPECT_EQ(DescribeBand("mf"),
            "text 0,0 300x16 Tahoma 11 bold left nowrap autowidth \"Registros:  [COUNT(md)]\"\n"
            "text 300,0 100x16 Tahoma 11 bold right nowrap format %2.2f \"[SUM(<Consulta.\"valor\">, md)]\"\n");
}

TEST_F(MissingObjectTest, WithoutTheHeaderObjectsTheirStepsDoNothing) {
  for (const char* name : {"memHospital", "memTitulo", "PictureLogo", "Cabecalho", "memRodape", "pf"}) {
    SCOPED_TRACE(name);
    engine::Report& frame = MontarSem(name);
    EXPECT_EQ(frame.FindBand("mh", BandKind::kHeader)->objects().size(), 4u);  // rule, title, divider, title
  }
}

TEST_F(DynamicReportTest, ADatasetThatWasNotRegisteredPrintsNoRows) {
  const auto configuracao = exchange::TConfiguracao::FromJsonString(
      Configuracao("", R"({"display": "Paciente", "fieldName": "nome", "width": 300, "fieldtype": 1})"));
  dinamico::MontarLayout(report(), *configuracao, context_);  // Consulta was never attached
  EXPECT_EQ(BandOf("md").data_set(), nullptr);
  EXPECT_EQ(BandOf("md").data_set_name(), "Consulta");
  Prepare();
  EXPECT_EQ(trace_.BandTrace(), "Cabecalho | pf");
}

TEST_F(MissingObjectTest, AnObjectOfAnotherKindIsAnInvalidCast) {
  // memHospital as a picture instead of a text.
  std::string xml = FrameWithout("memHospital");
  xml.insert(xml.find("<text name=\"memTitulo\""),
             "<picture name=\"memHospital\" left=\"125\" top=\"4\" width=\"100\" height=\"28\"/>");
  frame_ = engine::ReadLayout(xml, "frame.xml");
  frame_->ClearDataSets();
  Write("Consulta.xml", testing::kConsulta);
  exchange::TClasseCriaDataSets::New()->Criar(folder_.path(), "Consulta", *frame_, nullptr);
  configuracao_ = exchange::TConfiguracao::FromJsonString(
      Configuracao("", R"({"display": "Paciente", "fieldName": "nome", "width": 300, "fieldtype": 1})"));
  EXPECT_THROW(dinamico::MontarLayout(*frame_, *configuracao_, context_), engine::ComponentError);
}

}  // namespace
}  // namespace tolmreports::reports
