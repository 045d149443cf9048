// The steps of the accounts reports (PrepararRelatorio and the bindings of Imprimir) on their
// stored layouts, with small packets attached as the run attaches them, checked on what the
// prepared pages print: the bands in order, and the texts and boxes of their objects.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/preparation.h"
#include "exchange/classe_cria_datasets.h"
#include "exchange/configuracao.h"
#include "reports/financial/contas/contas_steps.h"
#include "reports/financial/contas_pagar/contas_pagar_module.h"
#include "reports/financial/contas_receber/contas_receber_module.h"
#include "testing/fake_font_service.h"
#include "testing/test_support.h"

namespace tolmreports::reports {
namespace {

// One bill of DataSetConsulta; the values left out are null.
struct Bill {
  std::string tipo;
  std::string bandeira;
  std::string total = "10";
  std::string extra = {};  // further attributes, written as they stand: R"(codigo="12345")"
};

// A DataSetConsulta packet with every field the layouts print, of both twins.
std::string Consulta(const std::vector<Bill>& bills) {
  std::string packet =
      R"(<?xml version="1.0" encoding="UTF-8"?><DATAPACKET Version="2.0"><METADATA><FIELDS>)"
      R"(<FIELD attrname="data_inclusao" fieldtype="date"/><FIELD attrname="data_emissao" fieldtype="date"/>)"
      R"(<FIELD attrname="tipo_pagamento" fieldtype="string" WIDTH="40"/>)"
      R"(<FIELD attrname="bandeira" fieldtype="string" WIDTH="30"/><FIELD attrname="codigo" fieldtype="i4"/>)"
      R"(<FIELD attrname="cod_conta_receber" fieldtype="i4"/><FIELD attrname="cod_conta_pagar" fieldtype="i4"/>)"
      R"(<FIELD attrname="parcelas" fieldtype="string" WIDTH="10"/>)"
      R"(<FIELD attrname="competencia" fieldtype="string" WIDTH="7"/>)"
      R"(<FIELD attrname="data_vencimento" fieldtype="date"/>)";
  for (const char* money : {"deposito", "valor_original", "desconto", "juros", "valor_imposto", "taxas", "valor_total"}) {
    packet += std::string(R"(<FIELD attrname=")") + money + R"(" fieldtype="r8" SUBTYPE="Money"/>)";
  }
  packet += "</FIELDS><PARAMS/></METADATA><ROWDATA>";
  for (const Bill& bill : bills) {
    packet += R"(<ROW tipo_pagamento=")" + bill.tipo + R"(" valor_total=")" + bill.total + '"';
    if (!bill.bandeira.empty()) packet += R"( bandeira=")" + bill.bandeira + '"';
    packet += " " + bill.extra + "/>";
  }
  return packet + "</ROWDATA></DATAPACKET>";
}

// DataSetImpostosResumo with one row per (code, description, value).
std::string Impostos(const std::vector<std::vector<std::string>>& rows) {
  std::string packet =
      R"(<?xml version="1.0" encoding="UTF-8"?><DATAPACKET Version="2.0"><METADATA><FIELDS>)"
      R"(<FIELD attrname="cod_imposto" fieldtype="i4"/><FIELD attrname="descricao" fieldtype="string" WIDTH="40"/>)"
      R"(<FIELD attrname="valor" fieldtype="r8"/></FIELDS><PARAMS/></METADATA><ROWDATA>)";
  for (const auto& row : rows) {
    packet += R"(<ROW cod_imposto=")" + row[0] + R"(" descricao=")" + row[1] + R"(" valor=")" + row[2] + R"("/>)";
  }
  return packet + "</ROWDATA></DATAPACKET>";
}

// The filter list of the configuration: "filtros": [...] with one entry per (key, value).
std::string Filtros(const std::vector<std::pair<std::string, std::string>>& entries) {
  std::string json = R"("filtros": [)";
  for (std::size_t i = 0; i < entries.size(); ++i) {
    json += (i > 0 ? ", " : "") + std::string(R"({"filtro": ")") + entries[i].first + R"(", "valor": ")" +
            entries[i].second + R"("})";
  }
  return json + "]";
}

const std::vector<std::pair<std::string, std::string>> kFourSwitches = {
    {"agrupamento", "True"},
    {"agrupamento_field", "bandeira"},
    {"agrupamento_display_field", "Bandeira:"},
    {"resumo_imposto", "True"}};

constexpr char kThreeDataSets[] =
    R"("datasets": [{"datasetname": "DataSetConsulta"}, {"datasetname": "Qualquer"},
                    {"datasetname": "DataSetImpostosResumo"}])";

class ContasTest : public ::testing::Test {
 protected:
  ContasTest() { Use(std::make_unique<TDatamoduloContasReceber>()); }

  void Use(std::unique_ptr<DataModule> module) {
    module_ = std::move(module);
    report().ClearDataSets();
    context_.folder = folder_.path();
  }
  engine::Report& report() { return module_->report(); }

  void Write(const std::string& name, const std::string& bytes) {
    std::ofstream(folder_.path() / name, std::ios::binary) << bytes;
  }

  // Writes the three packets (the second one empty), reads `members` as the configuration
  // (with the three datasets unless it names its own), attaches its datasets as the run does
  // and runs PrepararRelatorio.
  void Preparar(const std::vector<Bill>& bills, const std::string& members) {
    Write("DataSetConsulta.xml", Consulta(bills));
    Write("Qualquer.xml", Impostos({}));
    if (!std::filesystem::exists(folder_.path() / "DataSetImpostosResumo.xml")) {
      Write("DataSetImpostosResumo.xml", Impostos({{"1", "PIS", "12.5"}, {"2", "COFINS", "30"}}));
    }
    const bool own = members.find("\"datasets\"") != std::string::npos;
    configuracao_ = exchange::TConfiguracao::FromJsonString(
        "{" + members + (own ? "" : (members.empty() ? "" : ", ") + std::string(kThreeDataSets)) + "}");
    for (const auto& data_set : configuracao_->datasets()) {
      exchange::TClasseCriaDataSets::New()->Criar(folder_.path(), data_set->datasetname(), report(),
                                                  configuracao_.get());
    }
    contas::PrepararRelatorio(report(), *configuracao_, context_);
  }

  // The bindings of Imprimir, then the preparation.
  void Prepare() {
    contas::VincularDataBands(report());
    engine::PrepareReport(report(), fonts_, engine::RegionalSettings::PtBr(), &trace_);
  }

  // The texts that `name` printed, in order, over every page, joined with "|".
  std::string Printed(const std::string& name) const {
    std::string out;
    for (const engine::PrintedPage& page : trace_.pages) {
      for (const engine::PrintedBand& band : page.bands) {
        for (const engine::PrintedObject& object : band.objects) {
          if (object.name == name) out += (out.empty() ? "" : "|") + object.text;
        }
      }
    }
    return out;
  }
  engine::Band& BandOf(const char* name) { return *report().Find<engine::Band>(name); }

  test::TempDir folder_;
  std::unique_ptr<DataModule> module_;
  RunContext context_;
  std::unique_ptr<exchange::TConfiguracao> configuracao_;
  test::FakeFontService fonts_{test::Advances::kUniform};
  engine::PreparationTrace trace_;
};

TEST_F(ContasTest, TheFourSwitchesGroupByCardBrandAndThenByPaymentType) {
  Preparar({{"Crédito", "ELO", "10"}, {"Crédito", "ELO", "20.5"}, {"Débito", "ELO", "5"}, {"Crédito", "VISA", "7"}},
           "\"instituicao\": \"Hospital [1+1]\", \"filtrosstr\": \"Vencidas\", \"username\": \"maria\", " +
               Filtros(kFourSwitches));
  Prepare();
  EXPECT_EQ(trace_.BandTrace(),
            "Cabecalho Header1 gphAgrupamento gphTipoPagamento md md gpfTipoPagamento gphTipoPagamento md "
            "gpfTipoPagamento gpfAgrupamento gphAgrupamento gphTipoPagamento md gpfTipoPagamento gpfAgrupamento mf "
            "headerImpostoResumo mdImpostoResumo mdImpostoResumo footerImpostoResumo | PageFooter1");
  EXPECT_EQ(Printed("mmAgrupamento"), "Bandeira:|Bandeira:");
  EXPECT_EQ(Printed("memAgrupamento"), "ELO|VISA");
  EXPECT_EQ(Printed("Memo4"), "Crédito|Débito|Crédito");
  EXPECT_EQ(Printed("Memo51"), "30,50|5,00|7,00") << "each payment type's total starts from nothing";
  EXPECT_EQ(Printed("Memo55"), "1 - PIS|2 - COFINS");
  EXPECT_EQ(Printed("Memo68"), "42,50");
  // The page header, as the configuration gives it: an expression in it is evaluated.
  EXPECT_EQ(Printed("memHospital"), "Hospital 2");
  EXPECT_EQ(Printed("memFiltro"), "Vencidas");
  EXPECT_EQ(Printed("memUsuario"), "maria");
  EXPECT_EQ(Printed("memTitulo"), "Contas a Receber");
}

TEST_F(ContasTest, OnlyTheExactTextTrueShowsTheOuterGroup) {
  struct Case {
    const char* key;
    const char* value;
    bool visible;
  };
  const Case kCases[] = {
      {"agrupamento", "True", true},   {"agrupamento", "true", false}, {"agrupamento", "TRUE", false},
      {"agrupamento", "1", false},     {"agrupamento", "", false},     {"agrupamento", "False", false},
      {"Agrupamento", "False", true},  // another key at position 0 leaves the layout as stored
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.key) + " = '" + c.value + "'");
    Use(std::make_unique<TDatamoduloContasReceber>());
    Preparar({{"Crédito", "ELO"}}, Filtros({{c.key, c.value}}));
    EXPECT_EQ(BandOf("gphAgrupamento").visible, c.visible);
    EXPECT_EQ(BandOf("gpfAgrupamento").visible, c.visible);
  }
}

// "agrupamento" = "False" with a grouping field: neither outer band prints, but the hidden
// group still breaks on the brand, and with it the payment-type group.
TEST_F(ContasTest, AHiddenOuterGroupStillStartsThePaymentTypeGroupAnew) {
  Preparar({{"Crédito", "ELO", "1"}, {"Crédito", "VISA", "2"}, {"Crédito", "VISA", "3"}},
           Filtros({{"agrupamento", "False"}, {"agrupamento_field", "bandeira"}}));
  EXPECT_EQ(BandOf("gphAgrupamento").condition, "DataSetConsulta.\"bandeira\"");
  EXPECT_EQ(report().Find<engine::TextObject>("memAgrupamento")->text, "[DataSetConsulta.\"bandeira\"]");
  Prepare();
  EXPECT_EQ(trace_.BandTrace(),
            "Cabecalho Header1 gphTipoPagamento md gpfTipoPagamento gphTipoPagamento md md gpfTipoPagamento mf "
            "headerImpostoResumo mdImpostoResumo mdImpostoResumo footerImpostoResumo | PageFooter1");
  EXPECT_EQ(Printed("Memo47"), "Total:|Total:");
  EXPECT_EQ(Printed("Memo51"), "1,00|5,00");
}

// Without switches the layout prints as stored: the outer group breaks on the payment type
// like the inner one, with its label and an empty value, and the tax summary is whole.
TEST_F(ContasTest, WithoutSwitchesTheStoredLayoutPrints) {
  for (const std::string& filtros :
       {std::string(), std::string(R"("filtros": [])"), std::string(R"("filtros": null)"),
        // keys away from their positions, or in another letter case, are no switches
        Filtros({{"resumo_imposto", "False"}, {"agrupamento", "False"}, {"Agrupamento_Field", "bandeira"},
                 {"agrupamento_display_field", "Bandeira:"}})}) {
    SCOPED_TRACE(filtros);
    Use(std::make_unique<TDatamoduloContasReceber>());
    trace_ = {};
    Preparar({{"Crédito", "ELO"}, {"Débito", "VISA"}}, filtros);
    Prepare();
    EXPECT_EQ(trace_.BandTrace(),
              "Cabecalho Header1 gphAgrupamento gphTipoPagamento md gpfTipoPagamento gpfAgrupamento gphAgrupamento "
              "gphTipoPagamento md gpfTipoPagamento gpfAgrupamento mf headerImpostoResumo mdImpostoResumo "
              "mdImpostoResumo footerImpostoResumo | PageFooter1");
    EXPECT_EQ(Printed("mmAgrupamento"), "Agrupamento:|Agrupamento:");
    EXPECT_EQ(Printed("memAgrupamento"), "") << "an empty value beside the label";
    EXPECT_EQ(Printed("Memo57"), "RESUMO DE IMPOSTOS");
  }
}

// A list shorter than four entries has no switch past its end.
TEST_F(ContasTest, AShortFilterListReadsItsMissingPositionsAsNoSwitch) {
  Preparar({{"Crédito", "ELO"}, {"Crédito", "VISA"}}, Filtros({{"agrupamento", "True"}, {"agrupamento_field", "bandeira"}}));
  Prepare();
  EXPECT_EQ(Printed("memAgrupamento"), "ELO|VISA");
  EXPECT_EQ(Printed("mmAgrupamento"), "Agrupamento:|Agrupamento:");
  EXPECT_TRUE(BandOf("headerImpostoResumo").visible);
  EXPECT_TRUE(BandOf("footerImpostoResumo").visible);
}

TEST_F(ContasTest, ResumoImpostoIsReadAsABoolean) {
  struct Case {
    const char* value;
    bool visible;
  };
  const Case kCases[] = {{"True", true},  {"true", true}, {"FALSE", false}, {"false", false},
                         {"0", false},    {"2", true},    {"1,5", true},    {" 0 ", false},
                         {"-0,0", false}, {"1E3", true}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string("'") + c.value + "'");
    Use(std::make_unique<TDatamoduloContasReceber>());
    trace_ = {};
    Preparar({{"Crédito", "ELO"}},
             Filtros({{"agrupamento", "True"}, {"x", ""}, {"y", ""}, {"resumo_imposto", c.value}}));
    EXPECT_EQ(BandOf("headerImpostoResumo").visible, c.visible);
    EXPECT_EQ(BandOf("footerImpostoResumo").visible, c.visible);
    Prepare();
    // The rows of the summary print either way.
    EXPECT_EQ(Printed("Memo55"), "1 - PIS|2 - COFINS");
    EXPECT_EQ(Printed("Memo68"), c.visible ? "42,50" : "");
  }
}

TEST_F(ContasTest, AResumoImpostoThatIsNeitherBooleanNorANumberEndsTheStep) {
  // "1.5" is no number where the decimal separator is the comma.
  for (const char* value : {"", "talvez", "1.5", "sim", "1,5x"}) {
    SCOPED_TRACE(value);
    Use(std::make_unique<TDatamoduloContasReceber>());
    try {
      Preparar({{"Crédito", "ELO"}}, Filtros({{"a", ""}, {"b", ""}, {"c", ""}, {"resumo_imposto", value}}));
      FAIL() << "no error";
    } catch (const ConversionError& e) {
      EXPECT_EQ(std::string(e.what()), "'" + std::string(value) +
                                           "' is not a valid boolean value: the switch resumo_imposto (filtros entry 3)");
    }
  }
}

TEST_F(ContasTest, TheBindingsNeedTheFirstAndTheThirdDataset) {
  struct Case {
    const char* datasets;
    const char* error;
  };
  const Case kCases[] = {
      {R"("datasets": [{"datasetname": "DataSetConsulta"}, {"datasetname": "Qualquer"}])",
       "Argument out of range: mdImpostoResumo is bound to the dataset at position 2 and the configuration has 2 "
       "datasets"},
      {R"("datasets": [])",
       "Argument out of range: md is bound to the dataset at position 0 and the configuration has 0 datasets"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.datasets);
    Use(std::make_unique<TDatamoduloContasReceber>());
    trace_ = {};
    Preparar({{"Crédito", "ELO"}}, c.datasets);
    try {
      Prepare();
      FAIL() << "no error";
    } catch (const engine::ComponentError& e) {
      EXPECT_EQ(std::string(e.what()), c.error);
    }
    EXPECT_TRUE(trace_.pages.empty()) << "nothing is prepared";
  }
  // With three, md and mdImpostoResumo are named by the datasets they walk.
  Use(std::make_unique<TDatamoduloContasReceber>());
  Preparar({{"Crédito", "ELO"}}, "");
  Prepare();
  EXPECT_EQ(BandOf("md").data_set_name(), "DataSetConsulta");
  EXPECT_EQ(BandOf("mdImpostoResumo").data_set_name(), "DataSetImpostosResumo");
}

TEST(ContasFieldBuilders, JoinTheirPartsAsTheyAre) {
  EXPECT_EQ(contas::MontarExpressaoCampo("DataSetConsulta", "tipo_pagamento"), "[DataSetConsulta.\"tipo_pagamento\"]");
  EXPECT_EQ(contas::MontarReferenciaCampo("DataSetConsulta", "tipo_pagamento"), "DataSetConsulta.\"tipo_pagamento\"");
  EXPECT_EQ(contas::MontarReferenciaCampo("DataSetConsulta", " a\"b "), "DataSetConsulta.\" a\"b \"");
  EXPECT_EQ(contas::MontarExpressaoCampo("", ""), "[.\"\"]");
}

// The twins print one row alike but for the title, the bill's number and codigo, which the
// payable report formats as a number.
TEST_F(ContasTest, EachTwinPrintsItsTitleAndItsColumns) {
  struct Case {
    std::function<std::unique_ptr<DataModule>()> module;
    const char* titulo;
    const char* codigo;
    const char* numero;
  };
  const Case kCases[] = {
      {[] { return std::make_unique<TDatamoduloContasReceber>(); }, "Contas a Receber", "12345", "48.208"},
      {[] { return std::make_unique<TDatamoduleContasPagar>(); }, "Contas a Pagar", "12.345", "1.048.208"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.titulo);
    Use(c.module());
    trace_ = {};
    Preparar({{"Boleto", "", "1234.5",
               R"(codigo="12345" cod_conta_receber="48208" cod_conta_pagar="1048208" data_inclusao="20221125" )"
               R"(data_emissao="18991230" valor_original="0" parcelas="1/3" competencia="11/2022")"}},
             R"("titulo": "Outro título")");
    Prepare();
    EXPECT_EQ(Printed("memTitulo"), c.titulo);
    EXPECT_EQ(Printed("Memo45"), c.codigo);
    EXPECT_EQ(Printed("Memo46"), c.numero);
    EXPECT_EQ(Printed("Memo6"), "25/11/2022");
    EXPECT_EQ(Printed("Memo7"), "") << "the zero date is hidden";
    EXPECT_EQ(Printed("Memo31"), "") << "a null date prints nothing";
    EXPECT_EQ(Printed("Memo27"), "1/3");
    EXPECT_EQ(Printed("Memo29"), "11/2022");
    EXPECT_EQ(Printed("Memo37"), "0,00") << "a zero amount is not hidden";
    EXPECT_EQ(Printed("Memo40"), "1.234,50");
    EXPECT_EQ(Printed("Memo24"), "");
  }
}

// The institution's name is as wide as its text and centred in the band; the right-aligned
// amounts keep their right edge.
TEST_F(ContasTest, AutomaticWidthKeepsTheTextWhereTheLayoutAnchorsIt) {
  Preparar({{"Crédito", "ELO", "1234.5"}}, R"("instituicao": "Hospital São Lucas")");
  Prepare();
  const engine::Page& page = *report().Find<engine::Page>("pagina");
  const double margin = page.margin_left * 96 / 25.4;
  const engine::PrintedObject* hospital = trace_.Find(0, "memHospital");
  ASSERT_NE(hospital, nullptr);
  const double width = 18 * 16 / 2.0 + 4;  // 18 characters of the 16-unit test font, and the gaps
  EXPECT_DOUBLE_EQ(hospital->width, width);
  EXPECT_NEAR(hospital->left - margin, (1046.92 - width) / 2, 1e-6);

  const engine::TextObject& total = *report().Find<engine::TextObject>("Memo40");
  const engine::PrintedObject* printed = trace_.Find(0, "Memo40");
  ASSERT_NE(printed, nullptr);
  EXPECT_NEAR(printed->left + printed->width - margin, total.bounds.left + total.bounds.width, 1e-6);
  EXPECT_LT(printed->width, total.bounds.width);
}

// Over many pages: the column titles print once, on the first page; the page footer, empty,
// takes its place at the bottom of each page; the tax summary's title stays with its first
// row and its subtotal with its last row, wherever the page ends.
TEST_F(ContasTest, ColumnTitlesPrintOnceAndTheTaxSummaryKeepsItsTitleAndSubtotal) {
  std::vector<std::vector<std::string>> taxes;
  for (int i = 1; i <= 6; ++i) taxes.push_back({std::to_string(i), "Imposto", "1"});
  Write("DataSetImpostosResumo.xml", Impostos(taxes));
  int summaries_on_a_new_page = 0;
  for (int rows = 20; rows <= 50; ++rows) {
    SCOPED_TRACE(rows);
    Use(std::make_unique<TDatamoduloContasReceber>());
    trace_ = {};
    std::vector<Bill> bills(static_cast<std::size_t>(rows), Bill{"Crédito", "ELO"});
    Preparar(bills, Filtros({{"agrupamento", "False"}}));
    Prepare();
    ASSERT_GE(trace_.pages.size(), 2u);
    int header_page = -1, first_row_page = -1, last_row_page = -1, footer_page = -1, titles = 0;
    for (std::size_t p = 0; p < trace_.pages.size(); ++p) {
      for (const engine::PrintedBand& band : trace_.pages[p].bands) {
        const int page = static_cast<int>(p);
        if (band.name == "Header1") {
          ++titles;
          EXPECT_EQ(page, 0);
        }
        if (band.name == "headerImpostoResumo") header_page = page;
        if (band.name == "mdImpostoResumo") {
          if (first_row_page < 0) first_row_page = page;
          last_row_page = page;
        }
        if (band.name == "footerImpostoResumo") footer_page = page;
      }
    }
    EXPECT_EQ(titles, 1);
    // The empty page footer still takes its height at the bottom of every page.
    const engine::Page& pagina = *report().Find<engine::Page>("pagina");
    const double bottom = (pagina.paper_height - pagina.margin_bottom) * 96 / 25.4;
    for (const engine::PrintedPage& page : trace_.pages) {
      const engine::PrintedBand& footer = page.bands.back();
      EXPECT_EQ(footer.name, "PageFooter1");
      EXPECT_NEAR(footer.top + footer.height, bottom, 1e-6);
      EXPECT_DOUBLE_EQ(footer.height, report().Find<engine::Band>("PageFooter1")->height);
    }
    EXPECT_EQ(header_page, first_row_page);
    EXPECT_EQ(footer_page, last_row_page);
    const auto& first_bands = trace_.pages[static_cast<std::size_t>(header_page)].bands;
    if (first_bands.size() > 1 && first_bands[1].name == "headerImpostoResumo") ++summaries_on_a_new_page;
  }
  EXPECT_GT(summaries_on_a_new_page, 0) << "no row count moved the summary to a page of its own";
}

}  // namespace
}  // namespace tolmreports::reports
