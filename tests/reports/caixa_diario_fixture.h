// What the daily cash report's tests share: data packets of its three datasets written as the
// client dataset writes them, and one run of the module on them (the datasets attached as the
// run attaches them, its steps, and what the preparation printed (uniform test fonts: a 9-unit font advances
// 4.5 units a character, and its lines follow each other 11 units apart).
#ifndef TOLMREPORTS_TESTS_REPORTS_CAIXA_DIARIO_FIXTURE_H_
#define TOLMREPORTS_TESTS_REPORTS_CAIXA_DIARIO_FIXTURE_H_

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/preparation.h"
#include "exchange/classe_cria_datasets.h"
#include "exchange/configuracao.h"
#include "reports/financial/caixa_diario/caixa_diario_module.h"
#include "reports/financial/caixa_diario/caixa_diario_steps.h"
#include "testing/fake_font_service.h"
#include "testing/test_support.h"

namespace tolmreports::reports::testing {

// One record of a packet: attribute values by field name; a field left out is null.
using PacketRow = std::map<std::string, std::string>;

// A data packet of `fields` (name and fieldtype, with " SUBTYPE=..." or " WIDTH=..." after the
// type when needed) and `rows`, in the ANSI code page like the client dataset's own files.
inline std::string Packet(const std::vector<std::pair<std::string, std::string>>& fields,
                          const std::vector<PacketRow>& rows) {
  std::string packet = "<?xml version=\"1.0\" standalone=\"yes\"?>  <DATAPACKET Version=\"2.0\"><METADATA><FIELDS>";
  for (const auto& [name, type] : fields) {
    const std::size_t blank = type.find(' ');
    packet += "<FIELD attrname=\"" + name + "\" fieldtype=\"" + type.substr(0, blank) + "\"" +
              (blank == std::string::npos ? "" : type.substr(blank)) + "/>";
  }
  packet += "</FIELDS><PARAMS/></METADATA><ROWDATA>";
  for (const PacketRow& row : rows) {
    packet += "<ROW";
    for (const auto& [name, value] : row) packet += " " + name + "=\"" + value + "\"";
    packet += "/>";
  }
  return packet + "</ROWDATA></DATAPACKET>";
}

// The fields of DataSetImpressao; fechamento_parcial takes `fechamento_parcial_type`.
inline std::vector<std::pair<std::string, std::string>> ImpressaoFields(
    const std::string& fechamento_parcial_type = "string WIDTH=\"30\"") {
  return {{"usuario", "string WIDTH=\"60\""},
          {"cod_saldo_fechamento", "i4"},
          {"data_movimentacao", "date"},
          {"descricao", "string WIDTH=\"200\""},
          {"historico", "string WIDTH=\"400\""},
          {"tipo_caixa", "string WIDTH=\"20\""},
          {"tipo_pagamento", "string WIDTH=\"30\""},
          {"bandeira", "string WIDTH=\"30\""},
          {"forma_pagamento", "string WIDTH=\"30\""},
          {"valor", "r8 SUBTYPE=\"Money\""},
          {"tipo_movimento", "string WIDTH=\"1\""},
          {"hora", "time"},
          {"data_hora_fechamento", "dateTime"},
          {"fechamento_parcial", fechamento_parcial_type},
          {"usuario_fechamento", "string WIDTH=\"60\""},
          {"entradas", "r8 SUBTYPE=\"Money\""},
          {"saidas", "r8 SUBTYPE=\"Money\""},
          {"saldo_anterior", "r8 SUBTYPE=\"Money\""},
          {"saldo_atual", "r8 SUBTYPE=\"Money\""}};
}

// A movement of `usuario` in closing `closing`, with `more` over the defaults.
inline PacketRow Movement(const std::string& usuario, int closing, PacketRow more = {}) {
  PacketRow row = {{"usuario", usuario},
                   {"cod_saldo_fechamento", std::to_string(closing)},
                   {"data_movimentacao", "20221125"},
                   {"descricao", "Consulta"},
                   {"tipo_caixa", "Recebimento"},
                   {"tipo_pagamento", "A vista"},
                   {"forma_pagamento", "PIX"},
                   {"valor", "100"},
                   {"tipo_movimento", "E"},
                   {"hora", "08:15:00000"},
                   {"data_hora_fechamento", "20221125T18:02:00000"},
                   {"usuario_fechamento", "MARIA"},
                   {"entradas", "100"},
                   {"saidas", "0"},
                   {"saldo_anterior", "0"},
                   {"saldo_atual", "100"}};
  for (auto& [name, value] : more) row[name] = std::move(value);
  return row;
}

inline std::string Impressao(const std::vector<PacketRow>& rows) { return Packet(ImpressaoFields(), rows); }

// A summary packet (descricao, valor_parcela, valor) of `lines`.
inline std::string Resumo(const std::vector<PacketRow>& lines) {
  return Packet({{"descricao", "string WIDTH=\"60\""},
                 {"valor_parcela", "r8 SUBTYPE=\"Money\""},
                 {"valor", "r8 SUBTYPE=\"Money\""}},
                lines);
}

// The configuration of the three datasets under the names the layout uses, with `members`.
inline std::string CaixaConfiguracao(const std::string& members = "") {
  return "{" + members + (members.empty() ? "" : ", ") +
         R"("datasets": [{"datasetname": "DataSetImpressao"}, {"datasetname": "DataSetResumoAVista"},
                         {"datasetname": "DataSetResumoAPrazo"}]})";
}

// One run of the module, from its stored layout, on an exchange folder of its own.
class CaixaDiarioRun {
 public:
  engine::Report& report() { return module_.frCaixaDiario; }
  engine::Band& BandNamed(const char* name) { return *report().Find<engine::Band>(name); }

  void Write(const std::string& name, const std::string& bytes) {
    std::ofstream(folder_.path() / name, std::ios::binary) << bytes;
  }

  // Reads `json`, attaches its datasets from the folder as the run does (file order), and runs
  // PrepararRelatorio and the band bindings of Imprimir.
  void Steps(const std::string& json) {
    configuracao_ = exchange::TConfiguracao::FromJsonString(json);
    report().ClearDataSets();
    for (const auto& data_set : configuracao_->datasets()) {
      exchange::TClasseCriaDataSets::New()->Criar(folder_.path(), data_set->datasetname(), report(), nullptr);
    }
    caixa_diario::PrepararRelatorio(report(), *configuracao_, folder_.path());
    caixa_diario::VincularBandas(report());
  }

  // Writes the three packets, runs the steps with `members` in the configuration and prepares.
  void Print(const std::vector<PacketRow>& movements, const std::vector<PacketRow>& a_vista,
             const std::vector<PacketRow>& a_prazo, const std::string& members = "") {
    Write("DataSetImpressao.xml", Impressao(movements));
    Write("DataSetResumoAVista.xml", Resumo(a_vista));
    Write("DataSetResumoAPrazo.xml", Resumo(a_prazo));
    Steps(CaixaConfiguracao(members));
    Prepare();
  }

  void Prepare() { prepared_ = engine::PrepareReport(report(), fonts_, engine::RegionalSettings::PtBr(), &trace_); }

  // The texts that object `name` printed on `page` (from 0), in order.
  std::vector<std::string> Printed(std::size_t page, const char* name) const {
    std::vector<std::string> texts;
    for (int i = 0; const engine::PrintedObject* o = trace_.Find(page, name, i); ++i) texts.push_back(o->text);
    return texts;
  }

  engine::PreparationTrace& trace() { return trace_; }
  const engine::PreparedReport& prepared() const { return prepared_; }

 private:
  test::TempDir folder_;
  TDatamoduleCaixaDiario module_;
  std::unique_ptr<exchange::TConfiguracao> configuracao_;
  test::FakeFontService fonts_{test::Advances::kUniform};
  engine::PreparationTrace trace_;
  engine::PreparedReport prepared_;
};

}  // namespace tolmreports::reports::testing

#endif  // TOLMREPORTS_TESTS_REPORTS_CAIXA_DIARIO_FIXTURE_H_
