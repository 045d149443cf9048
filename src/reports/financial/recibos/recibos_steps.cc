// What the two receipts share.
#include "reports/financial/recibos/recibos_steps.h"

#include <string>

#include "engine/errors.h"

namespace tolmreports::reports::recibo {

void ExigirRegistroRecibo(const engine::Report& report) {
  const engine::ReportDataSet* data_set = report.FindDataSet(kDataSetRecibo);
  const std::string prefix = std::string(kDataSetRecibo) + ": ";
  if (data_set == nullptr || data_set->records() == nullptr) {
    throw DataError(prefix + "the configuration names no dataset DataSetRecibo, whose first record the receipt "
                             "prints; a receipt is never printed blank");
  }
  engine::RecordSet& records = *data_set->records();
  try {
    records.Open();
  } catch (const DataError& e) {
    throw DataError(prefix + e.what());
  }
  if (records.RecordCount() == 0) {
    throw DataError(prefix + "the dataset has no record to print; a receipt is never printed blank");
  }
}

}  // namespace tolmreports::reports::recibo
