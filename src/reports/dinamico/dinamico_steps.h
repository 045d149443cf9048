// The layout steps of the dynamic report: they fit its stored frame (the template of
// layouts/data_modulo_report.xml) to the configuration before it is prepared. MontarLayout
// runs them in their fixed order:
//   AjustarPagina             the page turned for "landscape", the bands widened with it;
//   AjustarCabecalho          the page header band as wide as the layout, 80 units high;
//   PreencherTitulo           the title, on the page and as the report's own (the preview's,
//                             the print job's and the PDF's title);
//   PrepararCabecalhoColunas  the column header band emptied, with a rule along its bottom;
//   MontarColunas             md bound to the first dataset, the logo, the institution, and
//                             per field its title, value, dividers, total and the record count;
//   PreencherRodape           the page footer line with date, time, user and page numbers.
// Each step finds the template's objects by name (without regard to case) and does nothing
// for an object that is not there; an object of another kind than the step takes it for
// raises engine::ComponentError "Invalid class typecast".
#ifndef TOLMREPORTS_REPORTS_DINAMICO_DINAMICO_STEPS_H_
#define TOLMREPORTS_REPORTS_DINAMICO_DINAMICO_STEPS_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/regional_settings.h"
#include "engine/report.h"
#include "exchange/configuracao.h"
#include "platform/clock.h"
#include "reports/run_context.h"

namespace tolmreports::reports::dinamico {

// The layout widths, in units: the printable width of the template's A4 page with its 10 mm
// side margins, in portrait (190 mm) and turned to landscape (277 mm).
inline constexpr int kLarguraRetrato = 718;
inline constexpr int kLarguraPaisagem = 1047;

// The layout width of the configured orientation: orientacao lower-cased by the regional
// rules and nothing trimmed; "landscape" gives kLarguraPaisagem; "portrait", and every other
// value (the empty text of a host that leaves the member out, a word with blanks around
// it), kLarguraRetrato, the width of the template's portrait page.
int LarguraPagina(const exchange::TConfiguracao& configuracao, const engine::RegionalSettings& regional);

// A field entry's fieldtype as the type code TipoCampo takes: rounded to a whole number,
// halves to the even neighbour, and kept to its lowest byte (261 gives 5, -1 gives 255).
// Throws ConversionError naming the field when the value is beyond any whole number.
std::uint8_t CodigoTipo(const exchange::TCamposClass& campo);

// The column kind of a type code: 'C' text (1, 16, 18, 23, 24), 'I' integer (2, 3, 4, 14),
// 'B' Boolean (5), 'V' decimal and money (6, 7), 'D' date (9), 'T' time (10), 'M' date and
// time (11), 'L' 64-bit integer (25), 'O' every other code.
char TipoCampo(std::uint8_t codigo);

// The page footer line, without the page numbers' expressions resolved:
//   "Emitido no TOLM (Módulo Financeiro) em 25/11/2022 às 14:07h por operador - Pág. [Page#] de [TOTALPAGES]"
// with the date of `data` in the regional short date format and the time of `hora` as
// "hh:mm" with the regional time separator.
std::string TextoRodape(const platform::LocalDateTime& data, const platform::LocalDateTime& hora,
                        std::string_view username, const engine::RegionalSettings& regional);

// The steps, in the order MontarLayout runs them. MontarLayout first makes sure that the
// configuration has a dataset entry, whose fields are the columns: without one it throws
// Error before any step has changed the report.
void MontarLayout(engine::Report& report, const exchange::TConfiguracao& configuracao,
                  const RunContext& context);
void AjustarPagina(engine::Report& report, const exchange::TConfiguracao& configuracao,
                   const RunContext& context);
void AjustarCabecalho(engine::Report& report, const exchange::TConfiguracao& configuracao,
                      const RunContext& context);
void PreencherTitulo(engine::Report& report, const exchange::TConfiguracao& configuracao);
void PrepararCabecalhoColunas(engine::Report& report);
// Throws Error when the configuration has no dataset entry (once md is found), and
// ConversionError naming the field for a width or fieldtype that is no usable number.
void MontarColunas(engine::Report& report, const exchange::TConfiguracao& configuracao,
                   const RunContext& context);
void PreencherRodape(engine::Report& report, const exchange::TConfiguracao& configuracao,
                     const RunContext& context);

}  // namespace tolmreports::reports::dinamico

#endif  // TOLMREPORTS_REPORTS_DINAMICO_DINAMICO_STEPS_H_
