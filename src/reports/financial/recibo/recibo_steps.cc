// The receipt's steps.
#include "reports/financial/recibo/recibo_steps.h"

#include "engine/display_format.h"
#include "engine/errors.h"
#include "reports/carregar_logo.h"

namespace tolmreports::reports::recibo {

std::string LocalDataExtenso(const platform::LocalDateTime& now, const engine::RegionalSettings& regional) {
  const std::optional<double> date = engine::EncodeDateTime(now.year, now.month, now.day);
  const std::string extenso =
      date ? engine::FormatDateTime("dd \"de\" mmmm \"de\" yyyy", *date, regional) : std::string();
  // Only the date is upper-cased. Upper-casing the expression too changes nothing where the
  // engine matches names without regard to case, but under a Turkish locale "municipio"
  // would become "MUNİCİPİO", a field that no packet holds, and the receipt would not print.
  return std::string("[") + kDataSetRecibo + ".\"municipio\"], " + regional.ToUpper(extenso);
}

void PrepararRelatorio(engine::Report& report, const RunContext& context) {
  CarregarLogo(report, context.folder);
  if (engine::TextObject* line = report.Find<engine::TextObject>("memLocalDataExtenso")) {
    line->text = LocalDataExtenso(context.now(), context.regional);
  }
}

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
