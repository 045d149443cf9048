// The engine walking client datasets loaded from data packets, as the dataset loader attaches
// them: records in index order, money values formatted, a never-loaded dataset refused.
#include "engine/client_dataset_records.h"

#include <gtest/gtest.h>

#include "engine/layout_reader.h"
#include "engine/preparation.h"
#include "testing/fake_font_service.h"

namespace tolmreports::engine {
namespace {

// The rows are stored out of index order: South comes first and n2 before n1, so a walk in file
// order cannot pass for one ordered by region and name. No row has a note, which leaves that field
// null in all three.
constexpr const char* kSalesPacket = R"(<?xml version="1.0" encoding="UTF-8"?>
<DATAPACKET Version="2.0"><METADATA><FIELDS>
<FIELD attrname="region" fieldtype="string" WIDTH="10"/><FIELD attrname="kind" fieldtype="string" WIDTH="10"/>
<FIELD attrname="name" fieldtype="string" WIDTH="20"/><FIELD attrname="note" fieldtype="string" WIDTH="20"/>
<FIELD attrname="value" fieldtype="r8" SUBTYPE="Money"/>
</FIELDS></METADATA><ROWDATA>
<ROW region="South" kind="B" name="s1" value="7"/>
<ROW region="North" kind="A" name="n2" value="0"/>
<ROW region="North" kind="A" name="n1" value="1234.5"/>
</ROWDATA></DATAPACKET>)";

class ClientDataSetRecordsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    report_ = LoadStoredLayout("test_all_bands.xml");
    // Attach reuses plain names such as Sales, so whatever datasets the layout brought along are
    // cleared first.
    report_->ClearDataSets();
  }
  // The component gets the prefix and the report dataset does not: Attach("Sales") gives cdsSales
  // and Sales. The dataset stays closed until the test loads a packet into it.
  ClientDataSetRecords& Attach(const char* name) {
    ClientDataSetRecords& records = AddClientDataSet(*report_, std::string("cds") + name);
    report_->AddReportDataSet(name, name, &records);
    return records;
  }

  test::FakeFontService fonts_{test::Advances::kUniform};
  std::unique_ptr<Report> report_;
};

TEST_F(ClientDataSetRecordsTest, DataBandWalksTheDataSetInItsIndexOrder) {
  ClientDataSetRecords& sales = Attach("Sales");
  sales.client().LoadFromBuffer(kSalesPacket, "Sales.xml");
  sales.client().SetIndexFieldNames("region;name");
  // Summary has two fields and no rows, so it counts as loaded but has no records, unlike a
  // dataset that was never loaded.
  Attach("Summary").client().LoadFromBuffer(
      R"(<DATAPACKET Version="2.0"><METADATA><FIELDS><FIELD attrname="label" fieldtype="string" WIDTH="9"/>)"
      R"(<FIELD attrname="amount" fieldtype="r8"/></FIELDS></METADATA><ROWDATA/></DATAPACKET>)",
      "Summary.xml");
  PreparationTrace trace;
  PrepareReport(*report_, fonts_, RegionalSettings::PtBr(), &trace);
  // The South group's headers go to page 2 with its row.
  EXPECT_EQ(trace.BandTrace(),
            "PageHeader1 Header1 gphOuter gphInner md md gpfInner gpfOuter | PageFooter1\n"
            "PageHeader1 gphOuter gphInner md gpfInner gpfOuter mf | PageFooter1");
  EXPECT_EQ(trace.Find(0, "memName", 0)->text, "n1");
  EXPECT_EQ(trace.Find(0, "memName", 1)->text, "n2");
  EXPECT_EQ(trace.Find(1, "memName", 0)->text, "s1");
  EXPECT_EQ(trace.Find(0, "memValue", 0)->text, "1.234,50");
  EXPECT_EQ(trace.Find(0, "memValue", 1)->text, "");  // HideZeros
  // The sum is 1234.5 + 0 + 7, and the row whose zero is hidden in memValue still counts as one of
  // the three.
  EXPECT_EQ(trace.Find(1, "memTotal")->text, "Total: R$ 1.241,50 in 3 rows");
}

TEST_F(ClientDataSetRecordsTest, ReadingADataSetThatWasNeverLoadedIsAnError) {
  Attach("Sales");  // its packet file was missing
  Attach("Summary");
  try {
    PrepareReport(*report_, fonts_, RegionalSettings::PtBr());
    ADD_FAILURE() << "no error";
  } catch (const DataError& e) {
    // The dataset's own error comes last, behind the band name and the report dataset name.
    EXPECT_STREQ(e.what(), "md: Sales: Missing data provider or data packet");
  }
  // A report that never reads it prints.
  report_->FindBand("md", BandKind::kMasterData)->SetDataSetName("");
  report_->FindBand("mdSummary", BandKind::kMasterData)->visible = false;
  report_->Find<TextObject>("memFooter")->text = "no data";
  EXPECT_NO_THROW(PrepareReport(*report_, fonts_, RegionalSettings::PtBr()));
}

TEST_F(ClientDataSetRecordsTest, NamesTheClientDataSetsLikeEveryComponent) {
  Attach("Sales");
  // Names are compared without regard to letter case, so this one collides with cdsSales.
  EXPECT_THROW(AddClientDataSet(*report_, "CDSSALES"), ComponentError);
  EXPECT_THROW(AddClientDataSet(*report_, "cds-x"), ComponentError);
  // The layout already has a band called md, and bands and report datasets share one set of names.
  EXPECT_THROW(report_->AddReportDataSet("md", "md", nullptr), ComponentError);
}

}  // namespace
}  // namespace tolmreports::engine
