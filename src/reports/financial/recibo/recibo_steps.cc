// The receipt's steps.
#include "reports/financial/recibo/recibo_steps.h"

#include "engine/display_format.h"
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

}  // namespace tolmreports::reports::recibo
