// The report component: names (validity, uniqueness without regard to case, run-time names),
// lookups by kind, ownership changes, and the dataset list.
#include "engine/report.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "table_record_set.h"

namespace tolmreports::engine {
namespace {

// Each test starts with a report holding one page and one master data band. The report owns both;
// page_ and md_ only point into it, so they are good as long as the components stay in report_.
class ReportTest : public ::testing::Test {
 protected:
  ReportTest() {
    page_ = &report_.AddPage("Pagina", PageKind::kReport);
    md_ = &report_.AddBand(*page_, "md", BandKind::kMasterData);
  }

  // Runs the step and returns the message of the ComponentError it throws. A step that throws
  // nothing yields "no error", which makes the comparison fail visibly; an exception of another
  // type is not caught and fails the test by itself.
  static std::string ErrorOf(const std::function<void()>& step) {
    try {
      step();
    } catch (const ComponentError& e) {
      return e.what();
    }
    return "no error";
  }

  Report report_;
  Page* page_;
  Band* md_;
};

TEST_F(ReportTest, RefusesInvalidAndRepeatedNamesWithThePlatformsMessages) {
  report_.AddTextObject(*md_, "memTotal");
  struct Case {
    const char* name;
    const char* message;
  };
  // The first two break the identifier rules: a leading digit and a hyphen. The last two clash
  // with an object, in another case, and with a page, so names are shared across kinds of
  // component. The message repeats the name as asked for, not as it is stored.
  const Case kCases[] = {
      {"1abc", "Component name \"1abc\" is not a valid identifier"},
      {"a-b", "Component name \"a-b\" is not a valid identifier"},
      {"MEMTOTAL", "A component named MEMTOTAL already exists"},
      {"Pagina", "A component named Pagina already exists"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ErrorOf([&] { report_.AddTextObject(*md_, c.name); }), c.message);
    EXPECT_EQ(ErrorOf([&] { report_.AddReportDataSet(c.name, c.name, nullptr); }), c.message);
  }
  // A refused name adds nothing.
  EXPECT_EQ(md_->objects().size(), 1u);
  EXPECT_TRUE(report_.data_sets().empty());
  // The component name "x" is valid and free, so only the empty user name can cause this error.
  EXPECT_EQ(ErrorOf([&] { report_.AddReportDataSet("x", "", nullptr); }),
            "The user name of a report dataset must not be empty");
}

TEST_F(ReportTest, HandsOutTheFirstFreeNumberedName) {
  report_.AddTextObject(*md_, "Memo1");
  report_.AddTextObject(*md_, "memo3");
  // Numbers 1 and 3 are taken, the latter in lower case, so the gap at 2 is filled first and the
  // next name skips to 4. Lines are numbered apart from memos and start at 1.
  EXPECT_EQ(report_.AddTextObject(*md_).name(), "Memo2");
  EXPECT_EQ(report_.AddTextObject(*md_).name(), "Memo4");
  EXPECT_EQ(report_.AddLineObject(*md_).name(), "Line1");
  TextObject& removed = *report_.Find<TextObject>("memo2");
  // Removing the object frees its name, so the next unnamed memo gets number 2 again instead of 5.
  report_.RemoveObject(removed);
  EXPECT_EQ(report_.AddTextObject(*md_).name(), "Memo2");
}

TEST_F(ReportTest, FindsByNameWithoutRegardToCaseAndChecksTheKind) {
  TextObject& memo = report_.AddTextObject(*md_, "memHospital");
  EXPECT_EQ(report_.Find<TextObject>("MEMHOSPITAL"), &memo);
  EXPECT_EQ(report_.Find<TextObject>("nothing"), nullptr);
  EXPECT_EQ(report_.FindBand("MD", BandKind::kMasterData), md_);
  // An unknown name gives null, but a name that exists with another kind throws. For bands the
  // band kind counts too: "md" is a band, yet asking for it as a header fails.
  EXPECT_EQ(ErrorOf([&] { report_.Find<PictureObject>("memHospital"); }), "Invalid class typecast");
  EXPECT_EQ(ErrorOf([&] { report_.FindBand("md", BandKind::kHeader); }), "Invalid class typecast");
  EXPECT_EQ(ErrorOf([&] { report_.FindBand("memHospital", BandKind::kMasterData); }), "Invalid class typecast");
}

TEST_F(ReportTest, RenamesKeepingNamesUnique) {
  TextObject& memo = report_.AddTextObject(*md_);
  report_.AddTextObject(*md_, "MemoOBS2");
  report_.Rename(memo, "MemoOBS");
  EXPECT_EQ(report_.Find<TextObject>("memoobs"), &memo);
  // The unnamed memo was given Memo1; after the rename that name no longer finds anything.
  EXPECT_EQ(report_.FindComponent("Memo1"), nullptr);
  report_.Rename(memo, "MEMOOBS");  // its own name in another case
  EXPECT_EQ(memo.name(), "MEMOOBS");
  // The clash is found before anything changes, so the memo keeps its current name.
  EXPECT_EQ(ErrorOf([&] { report_.Rename(memo, "memoobs2"); }), "A component named memoobs2 already exists");
  EXPECT_EQ(memo.name(), "MEMOOBS");
}

TEST_F(ReportTest, ClearsBandsAndMovesObjectsToTheFront) {
  TextObject& a = report_.AddTextObject(*md_, "a");
  report_.AddTextObject(*md_, "b");
  TextObject& zebra = report_.AddTextObject(*md_, "MemoZebra");
  // The other objects keep their relative order behind the moved one: a, b, MemoZebra becomes
  // MemoZebra, a, b.
  md_->MoveToFront(zebra);
  ASSERT_EQ(md_->objects().size(), 3u);
  EXPECT_EQ(md_->objects()[0].get(), &zebra);
  EXPECT_EQ(md_->objects()[1].get(), &a);
  // Clearing also takes the objects out of the name lookup. The references a and zebra must not be
  // used after this.
  report_.ClearBand(*md_);
  EXPECT_TRUE(md_->objects().empty());
  EXPECT_EQ(report_.FindComponent("a"), nullptr);
  report_.AddTextObject(*md_, "a");  // the name is free again
}

TEST_F(ReportTest, KeepsTheDataSetListInOrderOfAddition) {
  report_.AddEmptyDataSetEntry();
  // The empty entry goes too, so the entries added below start at index 0.
  report_.ClearDataSets();
  // The report takes ownership and returns a reference to the dataset. Adopting adds no entry to
  // data_sets(): the size checked below counts only the two AddReportDataSet calls.
  auto& consulta = report_.AdoptDataSet("cdsConsulta", std::make_unique<testing::TableRecordSet>(
                                                            std::vector<std::string>{}, std::vector<std::vector<Value>>{}));
  ReportDataSet& first = report_.AddReportDataSet("Consulta", "Consulta", &consulta);
  ReportDataSet& second = report_.AddReportDataSet("Impostos", "Impostos", nullptr);
  ASSERT_EQ(report_.data_sets().size(), 2u);
  EXPECT_EQ(report_.DataSetAt(0), &first);
  EXPECT_EQ(report_.DataSetAt(1), &second);
  // With two entries the valid indexes are 0 and 1; an index equal to the size already throws.
  EXPECT_EQ(ErrorOf([&] { report_.DataSetAt(2); }), "Argument out of range");
  EXPECT_EQ(report_.FindDataSet("CONSULTA"), &first);
  EXPECT_EQ(first.records(), &consulta);
  // The owned dataset's name is taken like any other.
  EXPECT_EQ(ErrorOf([&] { report_.AddReportDataSet("cdsconsulta", "x", nullptr); }),
            "A component named cdsconsulta already exists");
  // Setting the dataset by pointer also updates the name. Setting only the name drops the pointer
  // and does not look the name up, even though a dataset called Consulta exists.
  md_->SetDataSet(&second);
  EXPECT_EQ(md_->data_set_name(), "Impostos");
  md_->SetDataSetName("Consulta");
  EXPECT_EQ(md_->data_set(), nullptr);
}

}  // namespace
}  // namespace tolmreports::engine
