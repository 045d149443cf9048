// The dynamic report's layout steps. The patterns below are the expressions the engine
// evaluates on each row; they are written character for character as the host's users know
// the report, blanks included.
#include "reports/dinamico/dinamico_steps.h"

#include <algorithm>
#include <cmath>

#include "engine/display_format.h"
#include "engine/errors.h"
#include "engine/text.h"
#include "reports/carregar_logo.h"
#include "reports/report_steps.h"

namespace tolmreports::reports::dinamico {
namespace {

using engine::Band;
using engine::BandKind;
using engine::HorizontalAlignment;
using engine::Report;
using engine::TextObject;
using exchange::TCamposClass;
using exchange::TConfiguracao;
using exchange::TDataSetsClass;

// The height of the title, total and record count objects, and of the page header band.
constexpr double kAlturaLinha = 16;
constexpr double kAlturaCabecalho = 80;
// Rows 2, 4, 6, ... of md are shaded, in a light grey.
constexpr char kCondicaoZebra[] = "(( <Line#> + 1 ) mod 2 > 0)";
constexpr engine::Color kCorZebra{200, 200, 200};

// Tahoma 8 pt: 11 px.
engine::Font Tahoma8() {
  engine::Font font;
  font.face = "Tahoma";
  font.size = 11;
  return font;
}

engine::Font Tahoma8Negrito() {
  engine::Font font = Tahoma8();
  font.bold = true;
  return font;
}

HorizontalAlignment AlinhamentoPorTipo(char tipo) {
  if (tipo == 'V') return HorizontalAlignment::kRight;
  if (tipo == 'B') return HorizontalAlignment::kCenter;
  return HorizontalAlignment::kLeft;
}

// A number of the configuration rounded as the platform's Round does. Throws
// ConversionError naming the field and the member when no whole number is near it.
std::int64_t Arredondar(long double value, const TCamposClass& campo, const char* member) {
  constexpr long double kLimit = 9.0e18L;  // well inside a 64-bit integer
  if (!std::isfinite(value) || value > kLimit || value < -kLimit) {
    throw ConversionError("The field entry " + text::Quote(campo.fieldName(), "\"", "\"") + " has the " + member + " " +
                          std::to_string(static_cast<double>(value)) + ", which is no usable whole number");
  }
  return engine::RoundHalfEven(static_cast<double>(value));
}

// The first dataset entry: its fields are the columns and md prints its records.
const TDataSetsClass& PrimeiroDataSet(const TConfiguracao& configuracao) {
  if (configuracao.datasets().empty()) {
    throw Error(
        "The dynamic report needs a dataset entry in report.json: its datasets list is empty, so there are no rows "
        "and no columns to print");
  }
  return *configuracao.datasets().front();
}

std::string CampoNaExpressao(const std::string& dataset, const std::string& field) {
  return "<" + dataset + ".\"" + field + "\">";
}

// [IIF(<ds."f">= True,'SIM','NÃO')] : one blank after the bracket, none before the '='.
std::string PadraoSimNao(const std::string& dataset, const std::string& field) {
  return "[IIF(" + CampoNaExpressao(dataset, field) + "= True,'SIM','NÃO')] ";
}

std::string PadraoSoma(const std::string& dataset, const std::string& field) {
  return "[SUM(" + CampoNaExpressao(dataset, field) + ", md)]";
}

// The observation: nothing but blanks when the field is empty or blank; else a run of blanks
// one longer than the layout width, " Obs. : " and the observation. The blanks alone are
// wider than the object, so the label and the observation wrap below the row's values.
std::string PadraoObservacao(const std::string& dataset, const std::string& obs, int largura) {
  std::string brancos;
  while (largura >= static_cast<int>(brancos.size())) brancos += ' ';
  const std::string campo = CampoNaExpressao(dataset, obs);
  return " [IIF( TRIM(" + campo + ") <> '' , '" + brancos + " Obs. : ' + " + campo + " , '')] ";
}

constexpr char kPadraoContagem[] = "Registros:  [COUNT(md)]";

}  // namespace

int LarguraPagina(const TConfiguracao& configuracao, const engine::RegionalSettings& regional) {
  const std::string orientacao = regional.ToLower(configuracao.orientacao());
  // The template's page is portrait: whatever is not "landscape" gets its width, so that a
  // host that leaves the member out still gets a header band as wide as the page.
  return orientacao == "landscape" ? kLarguraPaisagem : kLarguraRetrato;
}

std::uint8_t CodigoTipo(const TCamposClass& campo) {
  return static_cast<std::uint8_t>(static_cast<std::uint64_t>(Arredondar(campo.fieldtype(), campo, "fieldtype")) & 0xFF);
}

char TipoCampo(std::uint8_t codigo) {
  switch (codigo) {
    case 1: case 16: case 18: case 23: case 24: return 'C';
    case 2: case 3: case 4: case 14: return 'I';
    case 5: return 'B';
    case 6: case 7: return 'V';
    case 9: return 'D';
    case 10: return 'T';
    case 11: return 'M';
    case 25: return 'L';
    default: return 'O';
  }
}

std::string TextoRodape(const platform::LocalDateTime& data, const platform::LocalDateTime& hora,
                        std::string_view username, const engine::RegionalSettings& regional) {
  const double dia = engine::EncodeDateTime(data.year, data.month, data.day).value_or(0);
  const double instante = engine::EncodeDateTime(hora.year, hora.month, hora.day, hora.hour, hora.minute).value_or(0);
  std::string texto = "Emitido no TOLM (Módulo Financeiro) em ";
  texto += engine::FormatDateTime(regional.short_date_format, dia, regional);
  texto += " às ";
  texto += engine::FormatDateTime("hh:mm", instante, regional);
  texto += "h por ";
  texto += username;
  texto += " - Pág. [Page#] de [TOTALPAGES]";
  return texto;
}

void MontarLayout(Report& report, const TConfiguracao& configuracao, const RunContext& context) {
  PrimeiroDataSet(configuracao);  // before anything changes
  AjustarPagina(report, configuracao, context);
  AjustarCabecalho(report, configuracao, context);
  PreencherTitulo(report, configuracao);
  PrepararCabecalhoColunas(report);
  MontarColunas(report, configuracao, context);
  PreencherRodape(report, configuracao, context);
}

void AjustarPagina(Report& report, const TConfiguracao& configuracao, const RunContext& context) {
  if (LarguraPagina(configuracao, context.regional) != kLarguraPaisagem) return;
  engine::Page* pagina = report.Find<engine::Page>("Pagina");
  if (pagina == nullptr) return;
  // A landscape report prints across the page it announces: the same A4 sheet turned, its
  // bands as wide as the layout, so that its columns may reach the right margin.
  pagina->orientation = engine::PageOrientation::kLandscape;
  const double largo = std::max(pagina->paper_width, pagina->paper_height);
  const double estreito = std::min(pagina->paper_width, pagina->paper_height);
  pagina->paper_width = largo;
  pagina->paper_height = estreito;
  // The footer line is right-aligned at a fixed distance from its band's right edge; it keeps
  // that distance, so that it still ends where the page's text ends.
  if (Band* pf = report.FindBand("pf", BandKind::kPageFooter)) {
    if (TextObject* rodape = report.Find<TextObject>("memRodape")) {
      rodape->bounds.width = std::max(0.0, rodape->bounds.width + kLarguraPaisagem - pf->width);
    }
  }
  for (const auto& band : pagina->bands()) band->width = kLarguraPaisagem;
}

void AjustarCabecalho(Report& report, const TConfiguracao& configuracao, const RunContext& context) {
  Band* cabecalho = report.FindBand("Cabecalho", BandKind::kPageHeader);
  if (cabecalho == nullptr) return;
  cabecalho->left = 0;
  cabecalho->top = 0;
  cabecalho->width = LarguraPagina(configuracao, context.regional);
  cabecalho->height = kAlturaCabecalho;
}

void PreencherTitulo(Report& report, const TConfiguracao& configuracao) {
  if (TextObject* titulo = report.Find<TextObject>("memTitulo")) titulo->text = configuracao.titulo();
  report.settings.title = configuracao.titulo();
}

void PrepararCabecalhoColunas(Report& report) {
  Band* mh = report.FindBand("mh", BandKind::kHeader);
  if (mh == nullptr) return;
  report.ClearBand(*mh);
  mh->reprint_on_new_page = true;
  mh->stretched = true;
  // Wider than high, so a horizontal rule along its top: 1 unit above the band's bottom.
  AdicionarLinha(report, *mh, {0, mh->height - 1, mh->width, 1});
}

void MontarColunas(Report& report, const TConfiguracao& configuracao, const RunContext& context) {
  // Without md there is nothing to build: no logo, no institution, no columns.
  Band* md = report.FindBand("md", BandKind::kMasterData);
  if (md == nullptr) return;
  // "Total:" shows only when totals are asked for (below).
  if (TextObject* mem_total = report.Find<TextObject>("memTotal")) mem_total->visible = false;
  CarregarLogo(report, context.folder);
  report.Find<TextObject>("memHospital");  // one of another kind fails here, before md is emptied

  // md prints one row per record of the first dataset.
  const TDataSetsClass& data_set = PrimeiroDataSet(configuracao);
  const std::string& dataset = data_set.datasetname();
  report.ClearBand(*md);
  if (engine::ReportDataSet* registered = report.FindDataSet(dataset)) {
    md->SetDataSet(registered);
  } else {
    md->SetDataSetName(dataset);  // no such dataset: md prints no rows
  }
  const int largura = LarguraPagina(configuracao, context.regional);
  const double altura = md->height;

  // The shading, beneath the row's values.
  TextObject* zebra = nullptr;
  if (configuracao.zebrado()) {
    zebra = &report.AddTextObject(*md, "MemoZebra");
    zebra->auto_width = false;
    zebra->bounds = {0, 0, static_cast<double>(largura), altura};
    zebra->highlight.condition = kCondicaoZebra;
    zebra->highlight.fill = kCorZebra;
    md->MoveToFront(*zebra);
  }

  // With totals, the footer keeps only "Total:" of its texts, over the layout's width.
  Band* mf = report.FindBand("mf", BandKind::kFooter);
  const bool somar = configuracao.somarinteiros() || configuracao.somarfloats();
  TextObject* mem_total = report.Find<TextObject>("memTotal");
  if (mf != nullptr && somar) {
    for (std::size_t i = mf->objects().size(); i-- > 0;) {
      engine::ReportObject& object = *mf->objects()[i];
      if (object.component_kind() == engine::ComponentKind::kTextObject &&
          !text::EqualsIgnoreCase(object.name(), "memTotal")) {
        report.RemoveObject(object);
      }
    }
    if (mem_total != nullptr) {
      mem_total->visible = true;
      mem_total->bounds = {0, 0, static_cast<double>(largura), kAlturaLinha};
    }
  }

  // Without mh there are no columns.
  Band* mh = report.FindBand("mh", BandKind::kHeader);
  if (mh == nullptr) return;
  if (TextObject* mem_hospital = report.Find<TextObject>("memHospital")) mem_hospital->text = configuracao.instituicao();

  // One column per field, left to right, within the width of mh. A field that would start at
  // its right edge or beyond gets no column and is not counted.
  const auto& campos = data_set.campos();
  const std::string& obs = configuracao.campoobservacao();
  std::int64_t esquerda = 0;
  std::size_t dispostos = 0;
  for (const auto& entrada : campos) {
    const TCamposClass& campo = *entrada;
    if (!(static_cast<double>(esquerda) < mh->width)) continue;
    ++dispostos;
    const bool primeiro = dispostos == 1;
    const bool ultimo = dispostos == campos.size();
    std::int64_t w = Arredondar(campo.width(), campo, "width");
    if (w < 0) {
      throw ConversionError("The field entry " + text::Quote(campo.fieldName(), "\"", "\"") + " has the width " +
                            std::to_string(static_cast<double>(campo.width())) +
                            ": a column cannot be narrower than 0 units");
    }
    if (static_cast<double>(esquerda + w) > mh->width) {
      w = engine::RoundHalfEven(mh->width - static_cast<double>(esquerda));
    }
    const double x = static_cast<double>(esquerda), largura_coluna = static_cast<double>(w);
    const char tipo = TipoCampo(CodigoTipo(campo));
    const HorizontalAlignment alinhamento = AlinhamentoPorTipo(tipo);

    // The column title.
    TextObject& titulo = AdicionarTexto(report, *mh, {x, 0, largura_coluna, kAlturaLinha}, Tahoma8Negrito(),
                                        campo.display());
    titulo.word_wrap = false;
    titulo.stretch_mode = engine::StretchMode::smMaxHeight;
    titulo.horizontal_alignment = alinhamento;

    // Without width, a vertical line at the column's right edge less one unit.
    if (configuracao.tracejarcolunas() && !ultimo) {
      AdicionarLinha(report, *mh, {x + largura_coluna - 1, 0, 0, kAlturaLinha});
    }

    // The value: the field as its dataset presents it, or SIM / NÃO.
    TextObject& valor = AdicionarTexto(report, *md, {x, 0, largura_coluna, altura}, Tahoma8());
    valor.horizontal_alignment = alinhamento;
    if (tipo != 'B') {
      valor.data_set = md->data_set();
      if (valor.data_set == nullptr) valor.data_set_name = dataset;
      valor.data_field = campo.fieldName();
    } else {
      valor.text = PadraoSimNao(dataset, campo.fieldName());
    }
    valor.word_wrap = false;

    // The observation, once, across the layout's width.
    if (primeiro && !obs.empty()) {
      TextObject& observacao = report.AddTextObject(*md);
      report.Rename(observacao, "MemoOBS");
      observacao.bounds = {x, 0, static_cast<double>(largura), altura};
      observacao.horizontal_alignment = HorizontalAlignment::kRight;
      observacao.font.face = "Arial";
      observacao.font.size = 11;
      observacao.text = PadraoObservacao(dataset, obs, largura);
      observacao.word_wrap = true;
      observacao.stretch_mode = engine::StretchMode::smMaxHeight;
      // The observation wraps below the row's values, so md must grow with it: a row with
      // an observation takes its lines, a row without one keeps the height of md. The
      // shading then covers the whole row, observation included.
      md->stretched = true;
      if (zebra != nullptr) zebra->align = engine::Align::baClient;
    }

    if (configuracao.tracejarcolunas() && !ultimo) {
      AdicionarLinha(report, *md, {x + largura_coluna - 1, 0, 0, altura});
    }

    // The total, under integer and decimal columns; empty when only the other kind is summed.
    const bool inteiro = tipo == 'I' || tipo == 'L';
    if (mf != nullptr && (inteiro || tipo == 'V') && somar) {
      // In the column title's style, bold.
      TextObject& total = AdicionarTexto(report, *mf, {x, 0, largura_coluna, kAlturaLinha}, Tahoma8Negrito());
      total.horizontal_alignment = HorizontalAlignment::kRight;
      if (inteiro && configuracao.somarinteiros()) total.text = PadraoSoma(dataset, campo.fieldName());
      if (tipo == 'V' && configuracao.somarfloats()) {
        total.display_format.kind = engine::FormatKind::kNumeric;
        total.display_format.format = "%2.2f";
        total.text = PadraoSoma(dataset, campo.fieldName());
      }
      total.word_wrap = false;
    }

    // The record count, once, under "Total:" when that is shown.
    if (mf != nullptr && configuracao.contarregistros() && primeiro) {
      const bool abaixo_do_total = mem_total != nullptr && mem_total->visible;
      const double topo = abaixo_do_total ? mem_total->bounds.top + mem_total->bounds.height + 2 : 0;
      TextObject& contagem =
          AdicionarTexto(report, *mf, {0, topo, largura_coluna, kAlturaLinha}, Tahoma8Negrito(), kPadraoContagem);
      contagem.word_wrap = false;
      contagem.horizontal_alignment = HorizontalAlignment::kLeft;
      contagem.auto_width = true;
    }

    esquerda += w;
  }
}

void PreencherRodape(Report& report, const TConfiguracao& configuracao, const RunContext& context) {
  if (report.FindBand("pf", BandKind::kPageFooter) == nullptr) return;
  TextObject* rodape = report.Find<TextObject>("memRodape");
  if (rodape == nullptr) return;
  // The date and the time are read from the clock one after the other.
  const platform::LocalDateTime data = context.now();
  const platform::LocalDateTime hora = context.now();
  rodape->text = TextoRodape(data, hora, configuracao.username(), context.regional);
}

}  // namespace tolmreports::reports::dinamico
