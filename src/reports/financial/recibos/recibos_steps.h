// What the two receipts share, the payment receipt (TDataModuleRecibos, recibo/) and the
// transfer receipt (TDataModuleReciboTransferencia, recibo_transferencia/): both print the
// first record of one dataset, and a document that someone signs is never printed blank.
#ifndef TOLMREPORTS_REPORTS_FINANCIAL_RECIBOS_RECIBOS_STEPS_H_
#define TOLMREPORTS_REPORTS_FINANCIAL_RECIBOS_RECIBOS_STEPS_H_

#include "engine/report.h"

namespace tolmreports::reports::recibo {

// The dataset whose first record every copy of both receipts prints.
inline constexpr char kDataSetRecibo[] = "DataSetRecibo";

// Checks that `report`'s dataset list holds DataSetRecibo (its user name compared without
// regard to case) with at least one record, opening it as the band's expressions would.
// Throws DataError "DataSetRecibo: ..." saying which of the two is missing, or with the
// dataset's own error when it cannot be opened (its data file was missing: "Missing data
// provider or data packet"); then nothing is to be printed.
void ExigirRegistroRecibo(const engine::Report& report);

}  // namespace tolmreports::reports::recibo

#endif  // TOLMREPORTS_REPORTS_FINANCIAL_RECIBOS_RECIBOS_STEPS_H_
