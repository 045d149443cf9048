// The layout reader: the test layout read into the model, malformed layouts refused with
// their place, and stored layouts read anew for every run.
#include "engine/layout_reader.h"

#include <gtest/gtest.h>

#include "engine/stored_layouts.h"

namespace tolmreports::engine {
namespace {

// Checks the layout reader from both sides: a stored layout must arrive in the Report model with
// its settings, and malformed XML must raise a LayoutError whose message starts with the source
// name and line. LoadStoredLayout fetches a layout by its file name, while ReadLayout takes the
// XML itself plus the name that its errors are to carry. The tests then look objects up by name
// and type with Find and FindBand and compare their fields. The tests share no state; each one
// builds its own Report, and the last one depends on a second load being independent of the first.
TEST(LayoutReader, ReadsEverySettingOfTheTestLayout) {
  std::unique_ptr<Report> report = LoadStoredLayout("test_all_bands.xml");
  EXPECT_EQ(report->name(), "frTest");
  EXPECT_TRUE(report->settings.double_pass);
  EXPECT_EQ(report->settings.printer, "Default");
  EXPECT_EQ(report->settings.preview_buttons.size(), 12u);
  EXPECT_EQ(report->settings.preview_buttons.front(), "pbPrint");
  ASSERT_EQ(report->data_sets().size(), 1u);
  // An empty dataset entry keeps its place in the list as a null pointer, so the list has one
  // element and yet no data set.
  EXPECT_EQ(report->data_sets()[0], nullptr);

  ASSERT_EQ(report->pages().size(), 2u);
  EXPECT_EQ(report->pages()[0]->kind(), PageKind::kData);
  const Page& page = *report->Find<Page>("pagina");
  EXPECT_EQ(page.paper_size, 256);
  EXPECT_DOUBLE_EQ(page.paper_height, 63.5);
  // The kinds are joined in band order with a blank after each, which is why the expected string
  // ends in a blank. A band that is missing, added or moved changes the string.
  std::string kinds;
  for (const auto& band : page.bands()) kinds += std::string(BandKindName(band->kind())) + " ";
  EXPECT_EQ(kinds,
            "page-header header group-header group-header master-data group-footer group-footer footer header "
            "master-data footer page-footer ");

  const Band& md = *report->FindBand("md", BandKind::kMasterData);
  EXPECT_TRUE(md.stretched);
  EXPECT_EQ(md.data_set_name(), "Sales");
  EXPECT_EQ(report->FindBand("gphOuter", BandKind::kGroupHeader)->condition, "Sales.\"region\"");
  const Band& summary = *report->FindBand("mdSummary", BandKind::kMasterData);
  EXPECT_TRUE(summary.keep_header && summary.keep_footer);

  const TextObject& title = *report->Find<TextObject>("memTitle");
  EXPECT_EQ(title.text, "All bands");
  EXPECT_TRUE(title.font.bold);
  EXPECT_FALSE(title.font.italic);
  EXPECT_DOUBLE_EQ(title.font.size, 10);
  EXPECT_EQ(title.horizontal_alignment, HorizontalAlignment::kCenter);
  EXPECT_EQ(title.vertical_alignment, VerticalAlignment::kCenter);
  EXPECT_TRUE(title.auto_width);
  EXPECT_EQ(title.align, Align::baCenter);

  const TextObject& note = *report->Find<TextObject>("memNote");
  EXPECT_EQ(note.stretch_mode, StretchMode::smMaxHeight);
  EXPECT_TRUE(note.word_break);
  EXPECT_EQ(note.frame.sides, kFrameAll);
  EXPECT_EQ(note.frame.style, LineStyle::kDot);
  EXPECT_DOUBLE_EQ(note.frame.width, 0.5);
  // The parentheses around the Color are needed: the preprocessor would otherwise split the
  // macro's arguments at the commas inside the braces.
  EXPECT_EQ(note.frame.color, (Color{0x20, 0x20, 0x20}));

  const TextObject& value = *report->Find<TextObject>("memValue");
  EXPECT_EQ(value.display_format.kind, FormatKind::kNumeric);
  EXPECT_EQ(value.display_format.format, "%2.2n");
  EXPECT_TRUE(value.hide_zeros);
  EXPECT_FALSE(value.word_wrap);
  EXPECT_EQ(value.data_set_name, "Sales");
  EXPECT_EQ(value.data_field, "value");

  const TextObject& zebra = *report->Find<TextObject>("memZebra");
  EXPECT_EQ(zebra.highlight.condition, "(( <Line#> + 1 ) mod 2 > 0)");
  EXPECT_EQ(zebra.highlight.fill, (Color{200, 200, 200}));
  // A highlight that sets only a fill leaves the font colour without a value, which stays
  // distinguishable from a highlight that asks for black.
  EXPECT_FALSE(zebra.highlight.font_color.has_value());
  // The reader stores the bracketed expressions as written; they are evaluated only when the
  // report is prepared.
  EXPECT_EQ(report->Find<TextObject>("memTotal")->text, "Total: [SUM(<Sales.\"value\">,md)] in [COUNT(md)] rows");
  EXPECT_TRUE(report->Find<TextObject>("memTotal")->font.underline);
  EXPECT_EQ(report->Find<TextObject>("memLine")->fill, kWhite);
  EXPECT_EQ(report->Find<TextObject>("memFooter")->align, Align::baBottom);

  const LineObject& footer_line = *report->Find<LineObject>("lineFooter");
  EXPECT_EQ(footer_line.style, LineStyle::kDash);
  EXPECT_DOUBLE_EQ(footer_line.line_width, 0.5);
  EXPECT_TRUE(report->Find<PictureObject>("PictureLogo")->center);
}

TEST(LayoutReader, RefusesLayoutsThatDoNotMatchTheFormatNamingThePlace) {
  struct Case {
    const char* xml;
    const char* message;
  };
  // Each message is the expected start of the error, not the whole of it. The first case therefore
  // stops after "not well-formed XML: ", where the parser's own wording follows. In the fourth
  // case the band stands after two line breaks, so its place is x.xml:3.
  const Case kCases[] = {
      {"<report name='r'><page name='P'>", "x.xml:1: not well-formed XML: "},
      {"<layout/>", "x.xml:1: <layout>: the root element must be <report>"},
      {"<report/>", "x.xml:1: <report>: attribute 'name' is missing"},
      {"<report name='r'>\n<page name='P'>\n  <band name='b' kind='header' lefft='1'/>\n</page></report>",
       "x.xml:3: <band name=\"b\">: unknown attribute 'lefft'"},
      {"<report name='r'><page name='P'><band name='b' kind='header'>\n<text name='t' left='12,5'/></band></page></report>",
       "x.xml:2: <text name=\"t\">: attribute 'left': '12,5' is not a number"},
      {"<report name='r'><page name='P'><band name='b' kind='body'/></page></report>",
       "x.xml:1: <band name=\"b\">: attribute 'kind': 'body' is not one of page-header, header, master-data, "
       "group-header, group-footer, footer, page-footer"},
      {"<report name='r'><page name='P'><band name='b' kind='header' visible='yes'/></page></report>",
       "x.xml:1: <band name=\"b\">: attribute 'visible': 'yes' is neither true nor false"},
      {"<report name='r'><page name='P'><band name='md' kind='header'/><band name='MD' kind='footer'/></page></report>",
       "x.xml:1: <band name=\"MD\">: A component named MD already exists"},
      {"<report name='r'><page name='1P'/></report>",
       "x.xml:1: <page name=\"1P\">: Component name \"1P\" is not a valid identifier"},
      {"<report name='r'><page name='P'><band name='b' kind='header'><text left='1'/></band></page></report>",
       "x.xml:1: <text>: attribute 'name' is missing"},
      {"<report name='r'><band name='b' kind='header'/></report>",
       "x.xml:1: <band name=\"b\">: a report holds only <page> elements"},
      {"<report name='r'><page name='P'><band name='b' kind='header'><text name='t' fill='red'/></band></page></report>",
       "x.xml:1: <text name=\"t\">: attribute 'fill': 'red' is not a colour (#rrggbb) or none"},
      {"<report name='r'><page name='P'><band name='b' kind='header' condition='x'/></page></report>",
       "x.xml:1: <band name=\"b\">: 'condition' is for group header bands"},
      {"<report name='r'><page name='P'><band name='b' kind='header'><text name='t' frame='top sideways'/></band></page></report>",
       "x.xml:1: <text name=\"t\">: attribute 'frame': 'top sideways' has 'sideways', which is not one of none, all, "
       "left, top, right, bottom"},
      {"<report name='r'><page name='P'><band name='b' kind='header'><text name='t'>a <b/></text></band></page></report>",
       "x.xml:1: <b>: a text holds only its content; write '<' as &lt;"},
      {"<report name='r'><page name='P'><band name='b' kind='header'><picture name='pic' image='nope.png'/></band></page></report>",
       "x.xml:1: <picture name=\"pic\">: attribute 'image': 'nope.png' is not a file of layouts/"},
      // Found by fuzzing: a hundred million empty dataset entries took the reader seconds and
      // gigabytes.
      {"<report name='r' empty-dataset-entries='100000000'/>",
       "x.xml:1: <report name=\"r\">: attribute 'empty-dataset-entries': '100000000' is more than 64"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.xml);
    try {
      // The second argument only labels the source: the same "x.xml" opens each expected message,
      // while the layout comes from the string.
      ReadLayout(c.xml, "x.xml");
      // Reached only when the reader accepts the layout, so a case that stops being refused fails
      // here instead of passing unnoticed.
      ADD_FAILURE() << "no error";
    } catch (const LayoutError& e) {
      // Searching backwards from position 0 can match only at the start, so rfind gives 0 when the
      // message begins with the expected text and npos otherwise.
      EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << e.what();
    }
  }
}

// Whitespace is content here: a label's trailing blank separates it from what prints next, so the
// reader must neither trim nor collapse it.
TEST(LayoutReader, KeepsTheWhitespaceOfTexts) {
  std::unique_ptr<Report> report = ReadLayout(
      "<report name='r'><page name='P'><band name='b' kind='header'>"
      "<text name='a'>Usu\xC3\xA1rio: </text><text name='blank'> </text><text name='c'>two\nlines</text>"
      "<text name='d'/></band></page></report>",
      "x.xml");
  EXPECT_EQ(report->Find<TextObject>("a")->text, "Usu\xC3\xA1rio: ");
  // A text of nothing but a blank is the delicate case, since XML parsers often drop nodes that
  // hold only whitespace.
  EXPECT_EQ(report->Find<TextObject>("blank")->text, " ");
  EXPECT_EQ(report->Find<TextObject>("c")->text, "two\nlines");
  // An element without content reads as an empty text and is no error; only its name is required.
  EXPECT_EQ(report->Find<TextObject>("d")->text, "");
}

// Changes one loaded report and loads the same layout again, so a model shared or cached between
// loads would be caught.
TEST(LayoutReader, EveryRunStartsFromTheStoredLayout) {
  std::vector<std::string_view> names = StoredLayoutNames();
  EXPECT_NE(std::find(names.begin(), names.end(), "test_all_bands.xml"), names.end());
  EXPECT_EQ(std::find(names.begin(), names.end(), "README.md"), names.end());

  std::unique_ptr<Report> first = LoadStoredLayout("test_all_bands.xml");
  first->Find<TextObject>("memTitle")->text = "changed";
  // Emptying md in the first report must not reach the second, where the band still has its 6
  // objects and memTitle its stored text.
  first->ClearBand(*first->FindBand("md", BandKind::kMasterData));
  std::unique_ptr<Report> second = LoadStoredLayout("test_all_bands.xml");
  EXPECT_EQ(second->Find<TextObject>("memTitle")->text, "All bands");
  EXPECT_EQ(second->FindBand("md", BandKind::kMasterData)->objects().size(), 6u);

  // An unknown layout name raises the same error type as a malformed layout and does not give a
  // null report.
  EXPECT_THROW(LoadStoredLayout("nope.xml"), LayoutError);
}

}  // namespace
}  // namespace tolmreports::engine
