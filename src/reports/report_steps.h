// What the reports' steps share: filling the page header from the configuration, binding a
// data band to a dataset by its position in the report's list, and adding text objects and
// rules at run time. Objects are found by name without regard to case with
// engine::Report::Find<T> and FindBand: a missing object is null (the step does nothing for
// it), one of another kind raises ComponentError "Invalid class typecast". The logo step is
// CarregarLogo (reports/carregar_logo.h).
#ifndef TOLMREPORTS_REPORTS_REPORT_STEPS_H_
#define TOLMREPORTS_REPORTS_REPORT_STEPS_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "engine/report.h"
#include "exchange/configuracao.h"

namespace tolmreports::reports {

// The text of the text object `name` becomes `text` as its content (so a part in square
// brackets is an expression); nothing is done when there is no such object.
// Throws ComponentError "Invalid class typecast" when `name` is not a text object.
void PreencherTexto(engine::Report& report, std::string_view name, std::string text);

// The page header of the fixed reports: memHospital gets instituicao, memFiltro filtrosstr and
// memUsuario username, each whole and unchanged (an empty member leaves the object empty).
// Throws as PreencherTexto.
void PreencherCabecalho(engine::Report& report, const exchange::TConfiguracao& configuracao);

// Binds the master-data band `band` to the dataset at `position` of the report's dataset list
// (the order of the configuration's entries); nothing is done when the report has no such
// band. Throws ComponentError "Argument out of range: <band> is bound to the dataset at
// position <position> and the configuration has <n> datasets" when the list is shorter, and
// "Invalid class typecast" when `band` is not a master-data band.
void VincularDataBand(engine::Report& report, std::string_view band, std::size_t position);

// A new text object in `band` (named uniquely "MemoN" unless `name` is given) at `bounds`,
// with `font` and `text`; its other settings keep the engine's defaults.
engine::TextObject& AdicionarTexto(engine::Report& report, engine::Band& band, const engine::Bounds& bounds,
                                   const engine::Font& font, std::string text = {}, std::string_view name = {});

// A new line of width 1 in `band` at `bounds`: a rule when it is wider than high, a divider
// when it is higher than wide.
engine::LineObject& AdicionarLinha(engine::Report& report, engine::Band& band, const engine::Bounds& bounds);

}  // namespace tolmreports::reports

#endif  // TOLMREPORTS_REPORTS_REPORT_STEPS_H_
