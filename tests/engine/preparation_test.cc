// Preparation of the engine's test layout (layouts/test_all_bands.xml): which bands print on
// which page, where objects go and what they print. The fake font service makes every
// character of a 10-unit font 5 units wide and every line 12 units high (10 + spacing).
#include "engine/preparation.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/display_format.h"
#include "engine/layout_reader.h"
#include "testing/fake_font_service.h"
#include "table_record_set.h"

namespace tolmreports::engine {
namespace {

using testing::TableRecordSet;

// Runs the stored test layout through PrepareReport with small in-memory tables and checks the
// order of bands, the page breaks, the printed texts and the positions. A test builds its rows
// from Sale records, attaches them as the data sets Sales and Summary, adjusts bands or texts of
// the model, and only then calls Prepare. The results land in two places: the prepared pages hold
// what is drawn, and the trace records which band and object printed where. The arithmetic rests
// on a page 384 wide and 240 high, with bands 20 high unless they stretch.
struct Sale {
  const char* region;
  const char* kind;
  const char* name;
  const char* note;  // nullptr: null
  double value;
};

TableRecordSet SalesTable(const std::vector<Sale>& sales) {
  std::vector<std::vector<Value>> rows;
  for (const Sale& s : sales) {
    // The cells are matched to the column names by position, so their order must follow the list
    // given to TableRecordSet below. A null note becomes a default Value, which differs from an
    // empty text.
    rows.push_back({Value::Text(s.region), Value::Text(s.kind), Value::Text(s.name),
                    s.note ? Value::Text(s.note) : Value(), Value::Number(s.value)});
  }
  return TableRecordSet({"region", "kind", "name", "note", "value"}, std::move(rows));
}

// The amounts run from 1 to `rows`, so two rows add up to 3. At most nine rows are possible, one
// for each label; zero gives a table without records, which keeps the summary bands from printing.
TableRecordSet SummaryTable(int rows) {
  static const char* const kLabels[] = {"tax1", "tax2", "tax3", "tax4", "tax5", "tax6", "tax7", "tax8", "tax9"};
  std::vector<std::vector<Value>> values;
  for (int i = 0; i < rows; ++i) values.push_back({Value::Text(kLabels[i]), Value::Number(i + 1, ValueKind::kCurrency)});
  return TableRecordSet({"label", "amount"}, std::move(values));
}

// Holds a freshly loaded report, the fonts and the results of the latest preparation. The helpers
// hand out references into the live model, so changes made through them count only for a later
// Prepare.
class PreparationTest : public ::testing::Test {
 protected:
  // Also called from inside tests that loop over cases, to drop the data sets and changes of the
  // case before. The layout brings its own dataset entry, which is cleared so that the attached
  // tables are the only ones.
  void SetUp() override {
    report_ = LoadStoredLayout("test_all_bands.xml");
    report_->ClearDataSets();
  }

  // The table gets two registrations: the report owns it under "cds" plus the name, and
  // expressions and bands reach it under the plain name. The raw pointer is taken before the move,
  // because `owned` is empty afterwards.
  TableRecordSet& Attach(const std::string& name, TableRecordSet table) {
    auto owned = std::make_unique<TableRecordSet>(std::move(table));
    TableRecordSet* records = owned.get();
    report_->AdoptDataSet("cds" + name, std::move(owned));
    report_->AddReportDataSet(name, name, records);
    return *records;
  }

  // May be called repeatedly on one report. The results are replaced, not added to, so a test can
  // change a setting and compare the new trace by itself.
  void Prepare() { prepared_ = PrepareReport(*report_, fonts_, RegionalSettings::PtBr(), &trace_); }

  std::string BandTrace() const { return trace_.BandTrace(); }
  // The text that object `name` printed on `page` (from 0), its `occurrence`-th time.
  std::string Printed(std::size_t page, const char* name, int occurrence = 0) const {
    // A missing object gives a marker instead of an empty string, because an object can print with
    // empty text, as hidden zeros do.
    const PrintedObject* object = trace_.Find(page, name, occurrence);
    return object ? object->text : "<not printed>";
  }
  TextObject& Text(const char* name) { return *report_->Find<TextObject>(name); }
  Band& BandNamed(const char* name) { return *report_->Find<Band>(name); }

  test::FakeFontService fonts_{test::Advances::kUniform};
  std::unique_ptr<Report> report_;
  PreparedReport prepared_;
  PreparationTrace trace_;
};

TEST_F(PreparationTest, PrintsGroupsHeadersAndFootersInOrderAcrossPages) {
  Attach("Sales", SalesTable({{"North", "A", "n1", nullptr, 10},
                              {"North", "A", "n2", nullptr, 0},
                              {"North", "B", "n3", nullptr, 5},
                              {"South", "B", "s1", nullptr, 7}}));
  // Page 2 already holds seven bands. Header2 and mdSummary would bring it to nine and leave
  // Footer2 no room; as the layout has mdSummary keep both its header and its footer, all three
  // move to page 3.
  Attach("Summary", SummaryTable(1));
  Prepare();
  // 190 units between the page header (30) and the page footer (20) hold nine 20-unit bands.
  EXPECT_EQ(BandTrace(),
            "PageHeader1 Header1 gphOuter gphInner md md gpfInner gphInner md gpfInner | PageFooter1\n"
            "PageHeader1 gpfOuter gphOuter gphInner md gpfInner gpfOuter mf | PageFooter1\n"
            "PageHeader1 Header2 mdSummary Footer2 | PageFooter1");
  ASSERT_EQ(prepared_.pages.size(), 3u);
  EXPECT_EQ(Printed(0, "memPage"), "Page 1 of 3");
  EXPECT_EQ(Printed(2, "memPage"), "Page 3 of 3");
  EXPECT_EQ(Printed(0, "memRegion"), "North");
  EXPECT_EQ(Printed(1, "memRegion"), "South");
}

// Kind B ends North and also begins South. The inner group must therefore break because the region
// changes, although its own condition gives the same value for n3 and s1.
const std::vector<Sale> kFourSales = {{"North", "A", "n1", nullptr, 10},
                                      {"North", "A", "n2", nullptr, 0},
                                      {"North", "B", "n3", nullptr, 5},
                                      {"South", "B", "s1", nullptr, 7}};

TEST_F(PreparationTest, GroupFootersCloseWithTheirGroupsLastRecordAndSums) {
  Attach("Sales", SalesTable(kFourSales));
  Attach("Summary", SummaryTable(2));
  Prepare();
  // Each footer's SUM and COUNT cover its own group: they start again after it prints.
  EXPECT_EQ(Printed(0, "memInnerSum", 0), "10,00");
  // The zero sale n2 adds nothing to the sum of 10 but is still counted, so SUM and COUNT cannot
  // stand in for each other here.
  EXPECT_EQ(Printed(0, "memInnerCount", 0), "2");
  EXPECT_EQ(Printed(0, "memInnerSum", 1), "5,00");
  EXPECT_EQ(Printed(0, "memInnerCount", 1), "1");
  // North's outer footer did not fit on page 1 and opens page 2 with 10 + 0 + 5. Occurrences are
  // counted per page, so South's outer sum is number 1 on this page.
  EXPECT_EQ(Printed(1, "memOuterSum", 0), "15,00");
  EXPECT_EQ(Printed(1, "memInnerSum", 0), "7,00");
  EXPECT_EQ(Printed(1, "memOuterSum", 1), "7,00");
  EXPECT_EQ(Printed(1, "memTotal"), "Total: 22 in 4 rows");
  EXPECT_EQ(Printed(2, "memSummaryTotal"), "R$ 3,00");
  // Line# counts the rows of md; the page footer shows the record current when its page ends
  // (page 1 ends while North's footers close, on its last record).
  EXPECT_EQ(Printed(0, "memLine", 2), "3");
  EXPECT_EQ(Printed(1, "memLine"), "4");
  EXPECT_EQ(Printed(0, "memFooter"), "n3");
  EXPECT_EQ(Printed(1, "memFooter"), "s1");
}

// The kind is A in all three rows, so only the hidden outer group can separate n1 from s1. Without
// that break, a single inner group would print with a sum of 6,00.
TEST_F(PreparationTest, HiddenOuterGroupStillStartsTheInnerGroupAnew) {
  Attach("Sales", SalesTable({{"North", "A", "n1", nullptr, 1},
                              {"South", "A", "s1", nullptr, 2},
                              {"South", "A", "s2", nullptr, 3}}));
  Attach("Summary", SummaryTable(0));
  BandNamed("gphOuter").visible = false;
  BandNamed("gpfOuter").visible = false;
  Prepare();
  EXPECT_EQ(BandTrace(), "PageHeader1 Header1 gphInner md gpfInner gphInner md md gpfInner mf | PageFooter1");
  EXPECT_EQ(Printed(0, "memInnerSum", 1), "5,00");
}

TEST_F(PreparationTest, DataBandWithoutRowsPrintsNeitherHeadersNorFooters) {
  Attach("Sales", SalesTable({}));
  Attach("Summary", SummaryTable(1));
  Prepare();
  EXPECT_EQ(BandTrace(), "PageHeader1 Header2 mdSummary Footer2 | PageFooter1");
}

TEST_F(PreparationTest, DataBandWithoutDataSetPrintsItsRowCountOnTheCurrentRecord) {
  Attach("Sales", SalesTable({}));
  Attach("Summary", SummaryTable(2));
  Band& summary = BandNamed("mdSummary");
  // Without a data set the band repeats by row_count and moves no cursor. Summary has two records,
  // yet the third repetition still prints the first one's label, tax1.
  summary.SetDataSetName("");
  summary.row_count = 3;
  Prepare();
  EXPECT_EQ(BandTrace(), "PageHeader1 Header2 mdSummary mdSummary mdSummary Footer2 | PageFooter1");
  EXPECT_EQ(Printed(0, "memLabel", 2), "tax1");
}

TEST_F(PreparationTest, KeepHeaderAndKeepFooterAtThePageEnd) {
  // Page 1 holds nine bands; md's part takes 7 bands for one sale, 8 for two, so the summary
  // meets the page end after its header (two sales) or after its first row (one sale).
  struct Case {
    int sales, summary_rows;
    bool keep_header, keep_footer;
    const char* expected;
  };
  // With two sales, Header2 would be band nine and the row would not fit: KeepHeader moves both,
  // otherwise the header stays behind alone. With one sale, the row is band nine and Footer2 does
  // not fit: KeepFooter takes the row along to page 2, and KeepHeader together with it takes
  // Header2 too.
  const Case kCases[] = {
      {2, 1, true, false, "mf | PageFooter1\nPageHeader1 Header2 mdSummary Footer2 | PageFooter1"},
      {2, 1, false, false, "mf Header2 | PageFooter1\nPageHeader1 mdSummary Footer2 | PageFooter1"},
      {1, 1, false, true, "mf Header2 | PageFooter1\nPageHeader1 mdSummary Footer2 | PageFooter1"},
      {1, 1, false, false, "mf Header2 mdSummary | PageFooter1\nPageHeader1 Footer2 | PageFooter1"},
      {1, 1, true, true, "mf | PageFooter1\nPageHeader1 Header2 mdSummary Footer2 | PageFooter1"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(::testing::Message() << c.sales << " sales, KeepHeader " << c.keep_header << ", KeepFooter "
                                    << c.keep_footer);
    // The framework calls SetUp once per test, not per case, so a fresh report is loaded here
    // before data sets of the same names are attached again.
    SetUp();
    std::vector<Sale> sales(kFourSales.begin(), kFourSales.begin() + c.sales);
    Attach("Sales", SalesTable(sales));
    Attach("Summary", SummaryTable(c.summary_rows));
    BandNamed("mdSummary").keep_header = c.keep_header;
    BandNamed("mdSummary").keep_footer = c.keep_footer;
    Prepare();
    const std::string trace = BandTrace();
    // Cuts the trace at mf, the last band of md's part, so that the expected strings need not
    // repeat what prints before the summary. The 1 skips the blank in front of mf.
    EXPECT_EQ(trace.substr(trace.rfind(" mf ") + 1), c.expected);
  }
}

TEST_F(PreparationTest, ReprintOnNewPageRepeatsTheHeaderAboveContinuingRows) {
  Attach("Sales", SalesTable(kFourSales));
  Attach("Summary", SummaryTable(0));
  // The repeated header takes room on page 2, which then holds eight bands; repeating gphOuter as
  // well makes nine, just what fits, so the report stays at two pages.
  BandNamed("Header1").reprint_on_new_page = true;
  Prepare();
  EXPECT_EQ(BandTrace(),
            "PageHeader1 Header1 gphOuter gphInner md md gpfInner gphInner md gpfInner | PageFooter1\n"
            "PageHeader1 Header1 gpfOuter gphOuter gphInner md gpfInner gpfOuter mf | PageFooter1");
  // An open group's header with ReprintOnNewPage repeats too, above its own footer here.
  BandNamed("gphOuter").reprint_on_new_page = true;
  Prepare();
  EXPECT_EQ(BandTrace(),
            "PageHeader1 Header1 gphOuter gphInner md md gpfInner gphInner md gpfInner | PageFooter1\n"
            "PageHeader1 Header1 gphOuter gpfOuter gphOuter gphInner md gpfInner gpfOuter mf | PageFooter1");
  // The repeated header shows the group that is still open, not the next one; South's own header
  // is the second memRegion on this page.
  EXPECT_EQ(Printed(1, "memRegion", 0), "North");
}

TEST_F(PreparationTest, StretchedBandGrowsToItsTallestStretchedObject) {
  Attach("Sales", SalesTable({{"North", "A", "alpha beta gamma delta epsilon", "abcdefghijklmnopqrstuvwxyz", 1}}));
  Attach("Summary", SummaryTable(0));
  Prepare();
  // memName (96 units inside: 19 characters a line) takes 2 lines: 2 * 12 + 2 = 26 high;
  // memNote (56 inside: 11 characters) breaks its long word into 3 lines: 38, the band's
  // new height, which the smMaxHeight memNote then reaches and the others keep.
  EXPECT_NE(trace_.Dump().find("  md 90.00 +38.00\n"
                               "    memZebra 0.00,90.00 384.00x20.00\n"
                               "    memName 0.00,90.00 100.00x26.00 \"alpha beta gamma|delta epsilon\"\n"
                               "    memNote 100.00,90.00 60.00x38.00 \"abcdefghijk|lmnopqrstuv|wxyz\"\n"
                               "    memValue 160.00,90.00 80.00x20.00 \"1,00\"\n"),
            std::string::npos)
      << trace_.Dump();
  // Band 5 follows the page header, Header1, the two group headers and md. It starts at 90 + 38 =
  // 128, which shows that the stretched height pushes later bands down.
  EXPECT_EQ(trace_.pages[0].bands[5].name, "gpfInner");
  EXPECT_DOUBLE_EQ(trace_.pages[0].bands[5].top, 128);
}

TEST_F(PreparationTest, TextThatDoesNotFitABoxThatDoesNotGrowIsCutOff) {
  Attach("Sales", SalesTable({{"North", "A", "n1", "abcdefghijklmnopqrstuvwxyz", 1}}));
  Attach("Summary", SummaryTable(0));
  BandNamed("md").stretched = false;
  Prepare();
  const PrintedObject* note = trace_.Find(0, "memNote");
  ASSERT_NE(note, nullptr);
  EXPECT_DOUBLE_EQ(note->height, 20);
  // Only the lines that start inside the 20-unit box are drawn, clipped to the box.
  const PreparedPage& page = prepared_.pages[0];
  int note_runs = 0;
  for (const TextRun& run : page.texts()) {
    // Picks memNote's runs by its column, 100 to 160. The range of y reaches past the box's bottom
    // at 110, so a third line drawn below it would be counted and break the expected two.
    if (run.x >= 100 && run.x < 160 && run.y > 90 && run.y < 130) {
      ++note_runs;
      // A run without a clip carries kNoClip, which is no index; this check has to end the test
      // before the clip list is read.
      ASSERT_NE(run.clip, kNoClip);
      const Rect& clip = page.clips()[run.clip];
      EXPECT_FLOAT_EQ(clip.x, 100);
      EXPECT_FLOAT_EQ(clip.y, 90);
      EXPECT_FLOAT_EQ(clip.height, 20);
    }
  }
  EXPECT_EQ(note_runs, 2);
}

TEST_F(PreparationTest, TextWhollyOutsideItsClipOrThePaperIsNotWrittenAndTextPartlyInsideStays) {
  // memValue prints "10,00" (25 units) right-aligned, 2 units in from its box's right edge.
  // What a page does not show is not in its text (a PDF's, the preview's find); what it shows
  // in part stays, cut off by its clip or the paper's edge.
  Attach("Sales", SalesTable({{"North", "A", "n1", nullptr, 10}}));
  Attach("Summary", SummaryTable(0));
  Prepare();
  const double paper = prepared_.pages[0].width_units();
  struct Case {
    const char* what;
    double left, width;
    bool written, clipped;
  };
  const Case kCases[] = {
      {"inside", 160, 80, true, false},
      {"past the paper's right edge", paper + 1, 80, false, false},
      {"across the paper's edge", paper - 70, 80, true, false},  // its line from paper - 17 to paper + 8
      {"left of the paper", -100, 80, false, false},
      {"wider than its box, partly inside it", 160, 10, true, true},
      {"in a box without width: wholly outside its clip", 160, 0, false, false},
      {"right of the 1-unit box it is cut to", 160, 1, false, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    Text("memValue").bounds.left = c.left;
    Text("memValue").bounds.width = c.width;
    Prepare();
    const PreparedPage& page = prepared_.pages[0];
    const PrintedObject* printed = trace_.Find(0, "memValue");
    ASSERT_NE(printed, nullptr);
    EXPECT_EQ(printed->text, "10,00") << "what printed is still traced";
    const TextRun* value = nullptr;  // the run of memValue's line (a footer sums "10,00" too)
    for (const TextRun& run : page.texts()) {
      if (page.Text(run) == "10,00" && run.y > printed->top && run.y < printed->top + printed->height) value = &run;
    }
    EXPECT_EQ(value != nullptr, c.written);
    if (value != nullptr) {
      EXPECT_EQ(value->clip != kNoClip, c.clipped);
    }
    EXPECT_EQ(Printed(0, "memName"), "n1");
  }
}

TEST_F(PreparationTest, AutoWidthKeepsTheEdgeOfItsAlignmentThenAlignPlacesTheObject) {
  Attach("Sales", SalesTable({}));
  Attach("Summary", SummaryTable(0));
  // "All bands": 9 characters of 5 units and the two 2-unit gaps: 49 units wide.
  struct Case {
    HorizontalAlignment alignment;
    Align align;
    double left;
  };
  // The layout gives memTitle a box 300 wide at 0. Shrunk to 49 it keeps the left edge at 0, the
  // centre at (300 - 49) / 2 = 125.5 or the right edge at 251. Align then overrides that within
  // the 384-unit band: the centre gives 167.5, the right 335, and baWidth stretches the box to the
  // full width.
  const Case kCases[] = {
      {HorizontalAlignment::kLeft, Align::baNone, 0},        {HorizontalAlignment::kCenter, Align::baNone, 125.5},
      {HorizontalAlignment::kRight, Align::baNone, 251},     {HorizontalAlignment::kCenter, Align::baCenter, 167.5},
      {HorizontalAlignment::kLeft, Align::baRight, 335},     {HorizontalAlignment::kLeft, Align::baWidth, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(::testing::Message() << static_cast<int>(c.alignment) << " " << static_cast<int>(c.align));
    Text("memTitle").horizontal_alignment = c.alignment;
    Text("memTitle").align = c.align;
    // The same report serves all cases, which works because preparation leaves the object's box in
    // the model as it was: a stored width of 49 would spoil the next case.
    Prepare();
    const PrintedObject* title = trace_.Find(0, "memTitle");
    ASSERT_NE(title, nullptr);
    EXPECT_DOUBLE_EQ(title->left, c.left);
    EXPECT_DOUBLE_EQ(title->width, c.align == Align::baWidth ? 384 : 49);
  }
}

TEST_F(PreparationTest, PlacesTextInItsBoxByItsAlignment) {
  Attach("Sales", SalesTable({{"North", "A", "n1", nullptr, 10}}));
  Attach("Summary", SummaryTable(0));
  Prepare();
  // md prints at 90. memValue "10,00" (25 units) right-aligned in 160..240, vertically
  // centred: its line (10 high) from 95, baseline 8 lower. memLine "1" centred in 240..280,
  // at the bottom: line top 90 + 20 - 1 - 10. memFooter at the page footer's bottom
  // (baBottom): 240 - 20 + (20 - 14).
  auto run_at = [&](std::string_view text) -> const TextRun* {
    // Returns the first run whose whole text matches, or null. The pointer leads into prepared_
    // and must not be used after another Prepare.
    for (const TextRun& run : prepared_.pages[0].texts()) {
      if (prepared_.pages[0].Text(run) == text) return &run;
    }
    return nullptr;
  };
  const TextRun* value = run_at("10,00");
  ASSERT_NE(value, nullptr);
  EXPECT_FLOAT_EQ(value->x, 240 - 2 - 25);
  EXPECT_FLOAT_EQ(value->y, 95 + 8);
  // The inner group's count is "1" as well, so the match depends on memLine's run coming first;
  // the blue checked below confirms which one was found.
  const TextRun* line = run_at("1");
  ASSERT_NE(line, nullptr);
  EXPECT_FLOAT_EQ(line->x, 240 + 2 + (36 - 5) / 2.0);
  EXPECT_FLOAT_EQ(line->y, 99 + 8);
  EXPECT_EQ(line->color, (Color{0, 0, 255}));
  const PrintedObject* footer = trace_.Find(0, "memFooter");
  ASSERT_NE(footer, nullptr);
  EXPECT_DOUBLE_EQ(footer->top, 226);
  const TextRun* total = run_at("Total: 10 in 1 rows");
  ASSERT_NE(total, nullptr);
  EXPECT_EQ(total->decoration, kTextUnderline);
}

TEST_F(PreparationTest, HideZerosDropsZeroNumbersBooleansAndDatesButNoTexts) {
  struct Case {
    Value value;
    const char* expected;
  };
  // Zero is judged by the kind of value: a number, a false Boolean and a zero date-time vanish,
  // while the text "0" is kept. 44890 counts days from 30 December 1899, which gives 25/11/2022.
  const Case kCases[] = {
      {Value::Integer(0), ""},         {Value::Number(0), ""},
      {Value::Boolean(false), ""},     {Value::Number(0, ValueKind::kDateTime), ""},
      {Value::Text("0"), "0"},         {Value::Integer(12), "12"},
      {Value::Boolean(true), "True"},  {Value::Number(44890, ValueKind::kDate), "25/11/2022"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.expected);
    SetUp();
    Attach("Sales", TableRecordSet({"region", "kind", "name", "note", "value"},
                                   {{Value::Text("N"), Value::Text("A"), Value::Text("n"), Value(), c.value}}));
    Attach("Summary", SummaryTable(0));
    // Removes the layout's numeric format, with which 12 would print as "12,00", so that each kind
    // of value appears in its default form.
    Text("memValue").display_format = ValueFormat{};
    // These texts sum the same column, and SUM raises an error for a text that is not a number.
    // Emptying them keeps the cases about memValue alone.
    for (const char* sum : {"memInnerSum", "memOuterSum", "memTotal"}) Text(sum).text.clear();
    Prepare();
    EXPECT_EQ(Printed(0, "memValue"), c.expected);
  }
}

// A text object printed row after row prints each row's own value, when one row repeats the
// last, when a value of another kind holds the same number, and when the value comes back.
TEST_F(PreparationTest, EachRowPrintsItsOwnValueWhenRowsRepeatOrChangeKind) {
  const std::vector<Value> kValues = {
      Value::Integer(5),          Value::Integer(5),
      Value::Number(5),           Value::Number(5, ValueKind::kCurrency),
      Value::Number(44890),       Value::Number(44890, ValueKind::kDate),
      Value::Number(44890, ValueKind::kDate), Value::Number(44891, ValueKind::kDate),
      Value::Number(0),           Value::Number(-0.0),
      Value::Boolean(true),       Value::Integer(1),
      Value::Text("1,5"),         Value::Integer(5),
  };
  const ValueFormat kFormats[] = {{}, {FormatKind::kNumeric, "%2.2n", ""}};
  for (const ValueFormat& format : kFormats) {
    SCOPED_TRACE(format.format);
    SetUp();
    std::vector<std::vector<Value>> rows;
    for (const Value& value : kValues) rows.push_back({Value::Text("N"), Value::Text("A"), Value::Text("n"), Value(), value});
    Attach("Sales", TableRecordSet({"region", "kind", "name", "note", "value"}, std::move(rows)));
    Attach("Summary", SummaryTable(0));
    Text("memValue").display_format = format;
    Text("memValue").hide_zeros = false;
    for (const char* sum : {"memInnerSum", "memOuterSum", "memTotal"}) Text(sum).text.clear();
    Prepare();
    std::vector<std::string> printed;
    for (std::size_t page = 0; page < trace_.pages.size(); ++page) {
      for (int i = 0; trace_.Find(page, "memValue", i) != nullptr; ++i) printed.push_back(Printed(page, "memValue", i));
    }
    DisplayFormat df;
    df.kind = format.empty() ? DisplayFormat::Kind::kText : DisplayFormat::Kind::kNumeric;
    df.format = format.format;
    std::vector<std::string> expected;
    for (const Value& value : kValues) expected.push_back(ApplyDisplayFormat(df, value, RegionalSettings::PtBr()));
    EXPECT_EQ(printed, expected);
  }
}

TEST_F(PreparationTest, HighlightFillsEveryOtherRowWhileItsConditionHolds) {
  Attach("Sales", SalesTable({{"N", "A", "r1", nullptr, 1}, {"N", "A", "r2", nullptr, 1},
                              {"N", "A", "r3", nullptr, 1}, {"N", "A", "r4", nullptr, 1}}));
  Attach("Summary", SummaryTable(0));
  Prepare();
  // The condition (Line# + 1) mod 2 > 0 gives 2 mod 2 = 0 for row 1 and 3 mod 2 = 1 for row 2, so
  // the even rows are filled. Their rectangles are told apart from others by colour.
  std::vector<float> shaded;
  for (const FilledRect& rect : prepared_.pages[0].rects()) {
    if (rect.color == (Color{200, 200, 200})) shaded.push_back(rect.box.y);
  }
  // Rows 2 and 4 of md, which prints from 90 in 20-unit rows.
  EXPECT_EQ(shaded, (std::vector<float>{110, 150}));
}

TEST_F(PreparationTest, SinglePassLeavesTotalPagesAtZero) {
  Attach("Sales", SalesTable({}));
  Attach("Summary", SummaryTable(0));
  // The number of pages is known only once a whole pass is done. A single pass has no earlier
  // count to print, so the total stays 0.
  report_->settings.double_pass = false;
  Prepare();
  EXPECT_EQ(Printed(0, "memPage"), "Page 1 of 0");
}

TEST_F(PreparationTest, HandsOutThePagesOfTheLastPassAsTheyAreDone) {
  Attach("Sales", SalesTable(kFourSales));
  Attach("Summary", SummaryTable(2));
  Prepare();
  std::vector<PreparedPage> streamed;
  // This overload passes each finished page to the callback and returns how many there were. The
  // layout uses two passes; if the first one handed out pages too, there would be more than three
  // here.
  const int count = PrepareReport(*report_, fonts_, RegionalSettings::PtBr(),
                                  [&](PreparedPage&& page) { streamed.push_back(std::move(page)); });
  EXPECT_EQ(count, 3);
  PreparedReport report{std::move(streamed)};
  // Comparing the dumps shows that both ways of preparing give the same pages, and that a second
  // run over the same report starts again from its first record.
  EXPECT_EQ(DumpPreparedReport(report, &fonts_), DumpPreparedReport(prepared_, &fonts_));
}

TEST_F(PreparationTest, OutlineListsEachGroupHeaderWithItsLevelAndPage) {
  Attach("Sales", SalesTable(kFourSales));
  Attach("Summary", SummaryTable(1));
  Prepare();
  std::string outline;
  for (const OutlineEntry& entry : prepared_.outline) {
    outline += std::string(entry.level * 2, ' ') + entry.text + " p" + std::to_string(entry.page + 1) + "\n";
  }
  EXPECT_EQ(outline, "North p1\n  A p1\n  B p1\nSouth p2\n  B p2\n");
  // Each entry is where its header printed: South opens page 2 under the page header (30
  // units) and the footer of North (20 units).
  EXPECT_FLOAT_EQ(prepared_.outline[3].y, 30 + 20);
}

// As the daily cash report's closing header: a label left of its value but added after it,
// and under them a line of column titles in the same band.
TEST_F(PreparationTest, OutlineEntryReadsTheHeadersLabelAndValueWithoutItsColumnTitles) {
  Band& header = BandNamed("gphOuter");
  header.height = 40;
  auto add = [&](const char* text, double left, double top) {
    TextObject& object = report_->AddTextObject(header);
    object.bounds = {left, top, 60, 20};
    object.font.size = 10;
    object.text = text;
  };
  Text("memRegion").bounds.left = 60;
  add("Region:", 0, 0);
  add("Value", 120, 22);  // the titles' line, a little lower than its first title
  add("Name", 0, 20);
  Attach("Sales", SalesTable(kFourSales));
  Attach("Summary", SummaryTable(1));
  Prepare();
  ASSERT_EQ(prepared_.outline.size(), 5u);
  EXPECT_EQ(prepared_.outline[0].text, "Region: North");
  EXPECT_EQ(prepared_.outline[1].text, "A");
  // A value that prints empty leaves its label, not the titles.
  Text("memRegion").text = "[Sales.\"note\"]";
  Prepare();
  EXPECT_EQ(prepared_.outline[0].text, "Region:");
  // A header of fixed texts alone keeps them all, in reading order.
  Text("memKind").text = "Kind";
  add("Total", 0, 20);
  Prepare();
  EXPECT_EQ(prepared_.outline[1].text, "Kind");
}

// The objects that a page set-up leaves out: wider margins than the layout was made for cut
// off the right of the rows, the titles over them and the footers' lines.
TEST_F(PreparationTest, TellsWhatThePagesCutOffPastThePrintableWidthAndTheBottomEdge) {
  Attach("Sales", SalesTable(kFourSales));
  Attach("Summary", SummaryTable(1));
  Prepare();
  EXPECT_TRUE(prepared_.cut_off.empty());

  Band& titles = BandNamed("Header1");
  auto title = [&](const char* text, double left) {
    TextObject& object = report_->AddTextObject(titles);
    object.bounds = {left, 0, 40, 20};
    object.text = text;
  };
  title("Line", 240);   // past the edge in part
  title("Value", 300);  // wholly past it
  title("Value", 340);  // a second title of the same text, listed once
  Page& page = *report_->pages()[1];
  page.margin_right = 30;  // the printable width ends at 384 - 113.4 units
  Prepare();
  const CutOff& cut = prepared_.cut_off;
  EXPECT_NEAR(cut.width_mm, 30, 1e-3);  // the zebra and the footer's line reach the paper's edge
  EXPECT_EQ(cut.height_mm, 0);
  EXPECT_EQ(cut.whole_texts, std::vector<std::string>{"Value"});
  EXPECT_EQ(cut.part_texts, std::vector<std::string>{"Line"});
  // Each object once, however often it printed: the three titles, md's zebra, line number
  // and divider, the inner footer's count, the total, and the page footer's line, logo and
  // text.
  EXPECT_EQ(cut.objects, 11);

  // A band taller than the paper is cut off at its bottom edge, and so are the inner header
  // and the first row that go with it: on a fresh page under the page header, the row ends
  // at 30 + 300 + 20 + 20 units.
  page.margin_right = 0;
  BandNamed("gphOuter").height = 300;
  Text("memRegion").bounds.height = 300;
  Prepare();
  EXPECT_EQ(prepared_.cut_off.width_mm, 0);
  EXPECT_NEAR(prepared_.cut_off.height_mm, (30 + 300 + 20 + 20 - 240) / (96 / 25.4), 1e-3);
}

TEST_F(PreparationTest, ProgressFollowsBothPassesAndCanStopThePreparation) {
  Attach("Sales", SalesTable(kFourSales));
  Attach("Summary", SummaryTable(1));
  std::vector<std::string> calls;
  PreparationProgress progress = [&](int pass, int passes, int pages, int total) {
    calls.push_back(std::to_string(pass) + "/" + std::to_string(passes) + ":" + std::to_string(pages) + "/" +
                    std::to_string(total));
    return true;
  };
  PrepareReport(*report_, fonts_, RegionalSettings::PtBr(), nullptr, &progress);
  EXPECT_EQ(calls, (std::vector<std::string>{"1/2:1/0", "1/2:2/0", "1/2:3/0", "2/2:1/3", "2/2:2/3", "2/2:3/3"}));

  int seen = 0;
  PreparationProgress stop_at_second = [&](int, int, int, int) { return ++seen < 2; };
  EXPECT_THROW(PrepareReport(*report_, fonts_, RegionalSettings::PtBr(), nullptr, &stop_at_second),
               PreparationCancelled);
  EXPECT_EQ(seen, 2);

  // A cancel is no error: a handler of errors lets it through to the code that gave the callback.
  seen = 0;
  EXPECT_THROW(
      try { PrepareReport(*report_, fonts_, RegionalSettings::PtBr(), nullptr, &stop_at_second); } catch (
          const std::exception& e) { ADD_FAILURE() << "a handler of errors took the cancel: " << e.what(); },
      PreparationCancelled);
}

TEST_F(PreparationTest, ErrorsNameTheObjectAndTheExpression) {
  struct Case {
    const char* object;  // a text of md, or "gphInner" for its condition
    const char* text;
    const char* message_start;
  };
  const Case kCases[] = {
      // Compile errors name the text as written, evaluation errors the expression.
      {"memName", "[Sales.\"nosuch\"]", "memName: \"[Sales.\"nosuch\"]\": unknown field 'nosuch'"},
      {"memName", "[1 +]", "memName: \"[1 +]\": value expected at 5"},
      {"memName", "[<Sales.\"name\"> * 2]", "memName: [<Sales.\"name\"> * 2]: 'n1' is not a number"},
      {"memName", "[Nope.\"x\"]", "memName: \"[Nope.\"x\"]\": unknown dataset 'Nope'"},
      {"memInnerSum", "[SUM(<Sales.\"value\">, nope)]", "memInnerSum: \"[SUM(<Sales.\"value\">, nope)]\": unknown band"},
      {"memInnerSum", "[SUM(<Sales.\"name\">, md)]", "memInnerSum: [<Sales.\"name\">]: 'n1' cannot be summed"},
      {"gphInner", "Sales.\"nosuch\"", "gphInner: [Sales.\"nosuch\"]"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    SetUp();
    Attach("Sales", SalesTable({{"North", "A", "n1", nullptr, 10}}));
    Attach("Summary", SummaryTable(0));
    // A group's condition belongs to the band and not to a text object, so this case needs its own
    // branch. The condition is written without brackets, but the error shows it in brackets like
    // other expressions.
    if (std::string_view(c.object) == "gphInner") {
      BandNamed("gphInner").condition = c.text;
    } else {
      Text(c.object).text = c.text;
    }
    try {
      Prepare();
      ADD_FAILURE() << "no error";
    } catch (const Error& e) {
      EXPECT_EQ(std::string(e.what()).rfind(c.message_start, 0), 0u) << e.what();
    }
  }
}

// A total that cannot be right ends the run: a field that holds no number would print 0, a
// sum past the largest number INF. Nulls are left out, as the platform's SUM does.
TEST_F(PreparationTest, SumsAreNumbersOrTheRunEndsNamingTheFieldAndTheBand) {
  constexpr double kLarge = 1.7e308;
  const std::int64_t kWhole = std::numeric_limits<std::int64_t>::max();
  struct Case {
    const char* name;
    std::optional<ValueKind> declared;  // of the summed field, as its packet declares it
    std::vector<Value> values;
    const char* total;  // memTotal's text, or a part of the error
  };
  const Case kCases[] = {
      {"nulls are left out", ValueKind::kFloat, {Value::Number(1.5), Value(), Value::Number(2)}, "Total: 3,5 in 3 rows"},
      {"whole numbers past 64 bits go on as reals", ValueKind::kInteger,
       {Value::Integer(kWhole), Value::Integer(kWhole)}, "Total: 1,84467440737096E19 in 2 rows"},
      {"back within the range", ValueKind::kFloat, {Value::Number(kLarge), Value::Number(-kLarge), Value::Number(kLarge)},
       "Total: 1,7E308 in 3 rows"},
      {"nested", ValueKind::kNull, {Value(), Value()},
       "\"[SUM(<Sales.\"value\">, md)]\": the field 'value' of dataset 'Sales' holds no number to sum (it is a "
       "nested dataset) at 6"},
      {"binary", ValueKind::kBlob, {Value()}, "holds no number to sum (it is binary data)"},
      {"past the largest number", ValueKind::kFloat, {Value::Number(kLarge), Value::Number(kLarge)},
       ": [<Sales.\"value\">]: the sum over the rows of md goes beyond the range of numbers"},
      {"past the smallest number", ValueKind::kCurrency,
       {Value::Number(-kLarge, ValueKind::kCurrency), Value::Number(-kLarge, ValueKind::kCurrency)},
       "the sum over the rows of md goes beyond the range of numbers"},
      {"a text, even of a number", ValueKind::kText, {Value::Text("12,5")}, "'12,5' cannot be summed"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    SetUp();
    std::vector<std::vector<Value>> rows;
    for (const Value& v : c.values) rows.push_back({Value::Text("North"), Value::Text("A"), Value::Text("n"), Value(), v});
    TableRecordSet table({"region", "kind", "name", "note", "value"}, std::move(rows));
    if (c.declared) table.Declare({ValueKind::kText, ValueKind::kText, ValueKind::kText, ValueKind::kText, *c.declared});
    Attach("Sales", std::move(table));
    Attach("Summary", SummaryTable(0));
    Text("memValue").text = "";  // it would print the field's values
    try {
      Prepare();
      EXPECT_EQ(Printed(0, "memTotal"), c.total);
    } catch (const Error& e) {
      EXPECT_NE(std::string(e.what()).find(c.total), std::string::npos) << e.what();
      EXPECT_EQ(std::string(e.what()).rfind("mem", 0), 0u) << e.what();
    }
  }
}

TEST_F(PreparationTest, DisplayFormatErrorNamesTheObject) {
  Attach("Sales", SalesTable({{"North", "A", "n1", nullptr, 1.5}}));
  Attach("Summary", SummaryTable(0));
  // The value 1.5 is not an integer, so %d cannot format it. The error surfaces while printing and
  // must name both the object and its expression.
  Text("memValue").display_format.format = "%d";
  EXPECT_THROW(
      {
        try {
          Prepare();
        } catch (const FormatError& e) {
          EXPECT_EQ(std::string(e.what()).rfind("memValue: [Sales.\"value\"]: Format '%d' invalid", 0), 0u)
              << e.what();
          // Thrown on so that EXPECT_THROW sees the exception; the inner catch is there only to
          // check the message, which the macro cannot do.
          throw;
        }
      },
      FormatError);
}

TEST_F(PreparationTest, DataBandWhoseDataSetCannotBeOpenedIsAnError) {
  Attach("Sales", TableRecordSet::NeverLoaded());
  Attach("Summary", SummaryTable(0));
  try {
    Prepare();
    ADD_FAILURE() << "no error";
  } catch (const DataError& e) {
    // The message is built from the outside in: the band, the data set it names, then the data
    // set's own error. It is compared whole, not just by its start.
    EXPECT_STREQ(e.what(), "md: Sales: Missing data provider or data packet");
  }
}

// Both mistakes raise errors as soon as they are used, as the tests above show. Here Sales has no
// rows, so memName is never printed, and the hidden mdSummary never opens its data set.
TEST_F(PreparationTest, ExpressionsOfBandsThatNeverPrintRaiseNothing) {
  Attach("Sales", SalesTable({}));
  Attach("Summary", TableRecordSet::NeverLoaded());
  BandNamed("mdSummary").visible = false;
  Text("memName").text = "[Sales.\"nosuch\"]";
  Text("memFooter").text = "";
  EXPECT_NO_THROW(Prepare());
  // A report whose data bands print nothing still yields one page with its header and footer.
  EXPECT_EQ(BandTrace(), "PageHeader1 | PageFooter1");
}

}  // namespace
}  // namespace tolmreports::engine
