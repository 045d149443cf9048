// A fixture for the dynamic report's layout steps: an exchange folder with a data packet, a
// configuration, the module with its datasets attached as the run attaches them, the layout
// steps on a fixed clock, and readable listings of what they built and what printed.
#ifndef TOLMREPORTS_TESTS_REPORTS_DYNAMIC_REPORT_FIXTURE_H_
#define TOLMREPORTS_TESTS_REPORTS_DYNAMIC_REPORT_FIXTURE_H_

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "engine/preparation.h"
#include "exchange/classe_cria_datasets.h"
#include "exchange/configuracao.h"
#include "reports/dinamico/dinamico_module.h"
#include "reports/dinamico/dinamico_steps.h"
#include "testing/fake_font_service.h"
#include "testing/test_support.h"

namespace tolmreports::reports::testing {

// Consulta: nome, valor (r8), pago (boolean), qtd (i4), obs; three rows, the second with an
// observation and the third with a blank one.
inline constexpr char kConsulta[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
    "<FIELD attrname=\"nome\" fieldtype=\"string\" WIDTH=\"60\"/><FIELD attrname=\"valor\" fieldtype=\"r8\"/>"
    "<FIELD attrname=\"pago\" fieldtype=\"boolean\"/><FIELD attrname=\"qtd\" fieldtype=\"i4\"/>"
    "<FIELD attrname=\"obs\" fieldtype=\"string\" WIDTH=\"200\"/></FIELDS><PARAMS/></METADATA><ROWDATA>"
    "<ROW nome=\"Maria\" valor=\"350\" pago=\"TRUE\" qtd=\"2\" obs=\"\"/>"
    "<ROW nome=\"José\" valor=\"180.5\" pago=\"FALSE\" qtd=\"1\" obs=\"Retorno em 30 dias\"/>"
    "<ROW nome=\"Ana\" valor=\"1240.75\" pago=\"TRUE\" qtd=\"3\" obs=\"   \"/>"
    "</ROWDATA></DATAPACKET>";

// A packet of Consulta with `rows` rows named "Paciente 1", "Paciente 2", ..., each valor 1.
inline std::string ConsultaOfRows(int rows) {
  std::string packet =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
      "<FIELD attrname=\"nome\" fieldtype=\"string\" WIDTH=\"60\"/><FIELD attrname=\"valor\" fieldtype=\"r8\"/>"
      "<FIELD attrname=\"obs\" fieldtype=\"string\" WIDTH=\"200\"/></FIELDS><PARAMS/></METADATA><ROWDATA>";
  for (int i = 1; i <= rows; ++i) packet += "<ROW nome=\"Paciente " + std::to_string(i) + "\" valor=\"1\"/>";
  return packet + "</ROWDATA></DATAPACKET>";
}

// The configuration of the column builder's worked example: portrait, zebra, dividers,
// decimal totals and the record count, the observation field obs, and two fields.
inline constexpr char kExemploColunas[] = R"({
  "orientacao": "portrait", "zebrado": true, "tracejarcolunas": true, "somarfloats": true,
  "contarregistros": true, "campoobservacao": "obs",
  "datasets": [{"datasetname": "Consulta", "campos": [
    {"display": "Paciente", "fieldName": "nome", "width": 300, "fieldtype": 1},
    {"display": "Valor", "fieldName": "valor", "width": 100, "fieldtype": 6}]}]
})";

// A configuration of dataset Consulta with the given members and field entries (JSON text).
inline std::string Configuracao(const std::string& members, const std::string& campos) {
  return "{" + members + (members.empty() ? "" : ", ") + R"("datasets": [{"datasetname": "Consulta", "campos": [)" +
         campos + "]}]}";
}

inline std::string Number(double value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%g", value);
  return buffer;
}

// "Memo12" and "Line3" are names the engine handed out: they print as the object's kind.
inline std::string NameOrKind(const engine::ReportObject& object) {
  const std::string& name = object.name();
  for (const char* prefix : {"Memo", "Line"}) {
    const std::string p(prefix);
    if (name.size() > p.size() && name.compare(0, p.size(), p) == 0 &&
        name.find_first_not_of("0123456789", p.size()) == std::string::npos) {
      return p == "Memo" ? "text" : "line";
    }
  }
  return name;
}

// A text with every run of four or more blanks written as "<N blanks>".
inline std::string Abbreviated(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t end = text.find_first_not_of(' ', i);
    if (end == std::string::npos) end = text.size();
    if (text[i] == ' ' && end - i >= 4) {
      out += "<" + std::to_string(end - i) + " blanks>";
      i = end;
    } else {
      out += text[i++];
    }
  }
  return out;
}

// One line per object of `band`, in drawing order:
//   text 0,0 300x16 Tahoma 11 bold center nowrap max "Paciente"
//   text 0,0 300x16 Tahoma 11 left nowrap =Consulta.nome
//   line 299,0 0x16 w1
inline std::string Describe(const engine::Band& band) {
  std::string out;
  for (const auto& object : band.objects()) {
    const engine::Bounds& b = object->bounds;
    out += NameOrKind(*object) + " " + Number(b.left) + "," + Number(b.top) + " " + Number(b.width) + "x" +
           Number(b.height);
    if (!object->visible) out += " hidden";
    if (object->align != engine::Align::baNone) out += " aligned";
    if (object->component_kind() == engine::ComponentKind::kTextObject) {
      const auto& text = static_cast<const engine::TextObject&>(*object);
      out += " " + text.font.face + " " + Number(text.font.size) + (text.font.bold ? " bold" : "");
      switch (text.horizontal_alignment) {
        case engine::HorizontalAlignment::kLeft: out += " left"; break;
        case engine::HorizontalAlignment::kCenter: out += " center"; break;
        case engine::HorizontalAlignment::kRight: out += " right"; break;
      }
      if (!text.word_wrap) out += " nowrap";
      if (text.stretch_mode == engine::StretchMode::smMaxHeight) out += " max";
      if (text.auto_width) out += " autowidth";
      if (!text.display_format.empty()) out += " format " + text.display_format.format;
      if (!text.highlight.condition.empty()) {
        out += " highlight \"" + text.highlight.condition + "\"";
        if (text.highlight.fill) {
          out += " fill " + Number(text.highlight.fill->r) + "," + Number(text.highlight.fill->g) + "," +
                 Number(text.highlight.fill->b);
        }
      }
      if (!text.data_field.empty()) {
        out += " =" + (text.data_set ? text.data_set->user_name() : text.data_set_name) + "." + text.data_field;
      } else if (!text.text.empty()) {
        out += " \"" + Abbreviated(text.text) + "\"";
      }
    } else if (object->component_kind() == engine::ComponentKind::kLineObject) {
      out += " w" + Number(static_cast<const engine::LineObject&>(*object).line_width);
    }
    out += "\n";
  }
  return out;
}

class DynamicReportTest : public ::testing::Test {
 protected:
  DynamicReportTest() {
    context_.folder = folder_.path();
    // 25 November 2022, 14:07.
    context_.now = [] { return platform::LocalDateTime{2022, 11, 25, 14, 7, 30, 0}; };
    report().ClearDataSets();
  }

  engine::Report& report() { return module_.frReport; }
  engine::Band& BandOf(const char* name) {
    engine::Component* component = report().FindComponent(name);
    EXPECT_NE(component, nullptr) << name;
    return *static_cast<engine::Band*>(component);
  }
  template <class T>
  T& Object(const char* name) {
    T* object = report().Find<T>(name);
    EXPECT_NE(object, nullptr) << name;
    return *object;
  }

  void Write(const std::string& name, const std::string& bytes) {
    std::ofstream(folder_.path() / name, std::ios::binary) << bytes;
  }

  // Reads `json`, attaches its datasets from the folder (Consulta.xml is kConsulta unless
  // written before) and runs MontarLayout.
  void Montar(const std::string& json) {
    if (!std::filesystem::exists(folder_.path() / "Consulta.xml")) Write("Consulta.xml", kConsulta);
    configuracao_ = exchange::TConfiguracao::FromJsonString(json);
    for (const auto& data_set : configuracao_->datasets()) {
      exchange::TClasseCriaDataSets::New()->Criar(folder_.path(), data_set->datasetname(), report(), nullptr);
    }
    dinamico::MontarLayout(report(), *configuracao_, context_);
  }

  // Prepares the report with `fonts` (the uniform test fonts unless given).
  engine::PreparedReport Prepare(platform::FontService* fonts = nullptr) {
    return engine::PrepareReport(report(), fonts != nullptr ? *fonts : fonts_, engine::RegionalSettings::PtBr(),
                                 &trace_);
  }

  test::TempDir folder_;
  TDataModuloReport module_;
  RunContext context_;
  std::unique_ptr<exchange::TConfiguracao> configuracao_;
  test::FakeFontService fonts_{test::Advances::kUniform};
  engine::PreparationTrace trace_;
};

}  // namespace tolmreports::reports::testing

#endif  // TOLMREPORTS_TESTS_REPORTS_DYNAMIC_REPORT_FIXTURE_H_
