// The accounts reports, receivable (TDatamoduloContasReceber) and payable
// (TDatamoduleContasPagar): twins whose layouts differ only in a few texts and positions, and
// whose steps are the same. This file holds those steps, once for both; the module class that
// both derive from is contas_module.h.
//
// The layouts print every bill of the first dataset (DataSetConsulta) in md, grouped by
// payment type (gphTipoPagamento, gpfTipoPagamento with its total) inside an outer group
// (gphAgrupamento, gpfAgrupamento), then the tax summary of the third dataset
// (headerImpostoResumo, mdImpostoResumo, footerImpostoResumo). The host sets the outer group
// and the summary with four switches of the filter list, each at its fixed position:
//   0 "agrupamento"               "True" shows the outer group, any other value hides it
//   1 "agrupamento_field"         the field of DataSetConsulta the outer group breaks on
//   2 "agrupamento_display_field" the label of the outer group ("Agrupamento:")
//   3 "resumo_imposto"            a Boolean: the title and subtotal of the tax summary
// Keys are compared exactly, letter case included; a key at another position does nothing,
// and a position past the end of a short list is no switch.
#ifndef TOLMREPORTS_REPORTS_FINANCIAL_CONTAS_CONTAS_STEPS_H_
#define TOLMREPORTS_REPORTS_FINANCIAL_CONTAS_CONTAS_STEPS_H_

#include <string>
#include <string_view>

#include "engine/report.h"
#include "exchange/configuracao.h"
#include "reports/run_context.h"

namespace tolmreports::reports {
namespace contas {

// The dataset that the outer group's condition and value name, whatever the configuration
// calls its first dataset.
inline constexpr char kDataSetConsulta[] = "DataSetConsulta";

// "[DataSetConsulta."tipo_pagamento"]": a text that prints the field's value. The parts are
// joined as they are, neither trimmed nor escaped.
std::string MontarExpressaoCampo(std::string_view data_set, std::string_view field);
// "DataSetConsulta."tipo_pagamento"": the same field as an expression without brackets.
std::string MontarReferenciaCampo(std::string_view data_set, std::string_view field);

// PrepararRelatorio: the page-header texts, the grouping switches, the tax-summary switch
// and the logo of the run's folder, on the layout of `report`; a numeric resumo_imposto is
// read by the run's regional settings. Objects missing from the layout are left out.
// Throws ConversionError "'<value>' is not a valid boolean value: ..." for a resumo_imposto
// that is neither Boolean nor a number, and engine::ComponentError "Invalid class typecast"
// for a layout object of another kind than its step takes it as.
void PrepararRelatorio(engine::Report& report, const exchange::TConfiguracao& configuracao,
                       const RunContext& context);

// The bindings of Imprimir: md to the dataset at position 0 of the report's list and
// mdImpostoResumo to the one at position 2.
// Throws engine::ComponentError "Argument out of range: ..." at the first binding whose
// dataset is missing.
void VincularDataBands(engine::Report& report);

}  // namespace contas
}  // namespace tolmreports::reports

#endif  // TOLMREPORTS_REPORTS_FINANCIAL_CONTAS_CONTAS_STEPS_H_
