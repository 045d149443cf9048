// The engine's test layout (layouts/test_all_bands.xml) with a small sales table: two
// regions, three kinds, four rows, and a one-row summary. Prepared, it gives three pages.
#ifndef TOLMREPORTS_TESTS_ENGINE_SAMPLE_SALES_H_
#define TOLMREPORTS_TESTS_ENGINE_SAMPLE_SALES_H_

#include <memory>

#include "engine/layout_reader.h"
#include "engine/report.h"
#include "table_record_set.h"

namespace tolmreports::engine::testing {

// Loads the layout, then swaps its dataset list for two tables held in memory. The report returned
// owns both tables, and its dataset entries point at them, so the caller has only the report to
// keep alive.
inline std::unique_ptr<Report> SampleSalesReport() {
  std::unique_ptr<Report> report = LoadStoredLayout("test_all_bands.xml");
  // This has to come before the additions below, or it would drop them as well.
  report->ClearDataSets();
  // Rows with the same region and kind are adjacent. Kind B ends North and begins South, so the
  // region changes there while the kind does not. The values add up to 1246.5.
  auto sales = std::make_unique<TableRecordSet>(
      std::vector<std::string>{"region", "kind", "name", "note", "value"},
      std::vector<std::vector<Value>>{
          {Value::Text("North"), Value::Text("A"), Value::Text("Jos\xC3\xA9 da Silva"), Value(), Value::Number(1234.5)},
          {Value::Text("North"), Value::Text("A"), Value::Text("Maria"), Value::Text("paid in two parts"), Value::Number(0)},
          {Value::Text("North"), Value::Text("B"), Value::Text("Ana"), Value(), Value::Number(5)},
          {Value::Text("South"), Value::Text("B"), Value::Text("Pedro"), Value(), Value::Number(7)}});
  // The pointer is empty after the move, so the entry is linked through the returned reference.
  RecordSet& records = report->AdoptDataSet("cdsSales", std::move(sales));
  report->AddReportDataSet("Sales", "Sales", &records);
  auto summary = std::make_unique<TableRecordSet>(
      std::vector<std::string>{"label", "amount"},
      std::vector<std::vector<Value>>{{Value::Text("ISS"), Value::Number(12.5, ValueKind::kCurrency)}});
  RecordSet& summary_records = report->AdoptDataSet("cdsSummary", std::move(summary));
  report->AddReportDataSet("Summary", "Summary", &summary_records);
  return report;
}

}  // namespace tolmreports::engine::testing

#endif  // TOLMREPORTS_TESTS_ENGINE_SAMPLE_SALES_H_
