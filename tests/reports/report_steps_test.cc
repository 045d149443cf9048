// The steps that the reports share: the page-header texts and the binding of a data band by
// its position in the report's dataset list.
#include "reports/report_steps.h"

#include <gtest/gtest.h>

#include "engine/layout_reader.h"
#include "../engine/table_record_set.h"

namespace tolmreports::reports {
namespace {

class ReportStepsTest : public ::testing::Test {
 protected:
  // The layout with its dataset list emptied, as the run leaves it before the loader.
  ReportStepsTest() : report_(engine::LoadStoredLayout("test_all_bands.xml")) { report_->ClearDataSets(); }

  // Appends a report dataset named `name` to the dataset list.
  void AddDataSet(const std::string& name) {
    engine::RecordSet& records = report_->AdoptDataSet(
        "cds" + name, std::make_unique<engine::testing::TableRecordSet>(std::vector<std::string>{"f"},
                                                               std::vector<std::vector<engine::Value>>{}));
    report_->AddReportDataSet(name, name, &records);
  }
  std::string BindError(std::string_view band, std::size_t position) {
    try {
      VincularDataBand(*report_, band, position);
    } catch (const engine::ComponentError& e) {
      return e.what();
    }
    return "(bound)";
  }

  std::unique_ptr<engine::Report> report_;
};

TEST_F(ReportStepsTest, BindsADataBandByPositionOrSaysWhatIsOutOfRange) {
  EXPECT_EQ(BindError("md", 0), "Argument out of range: md is bound to the dataset at position 0 and the "
                                "configuration has 0 datasets");
  AddDataSet("Primeiro");
  AddDataSet("Segundo");
  EXPECT_EQ(BindError("MD", 1), "(bound)");
  EXPECT_EQ(report_->FindBand("md", engine::BandKind::kMasterData)->data_set()->user_name(), "Segundo");
  EXPECT_EQ(BindError("md", 2), "Argument out of range: md is bound to the dataset at position 2 and the "
                                "configuration has 2 datasets");
  // A band the layout does not have is not bound; one of another kind is an invalid cast.
  EXPECT_EQ(BindError("mdNotThere", 5), "(bound)");
  EXPECT_EQ(BindError("Header1", 0), "Invalid class typecast");
}

TEST_F(ReportStepsTest, PreencherTextoFillsAnExistingTextObjectOnly) {
  PreencherTexto(*report_, "MEMTITLE", "Hospital [Page#]");
  EXPECT_EQ(report_->Find<engine::TextObject>("memTitle")->text, "Hospital [Page#]");
  EXPECT_NO_THROW(PreencherTexto(*report_, "memHospital", "not there"));
  EXPECT_THROW(PreencherTexto(*report_, "md", "a band"), engine::ComponentError);
}

}  // namespace
}  // namespace tolmreports::reports
