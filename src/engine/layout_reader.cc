// The layout reader: the XML layout format (layouts/README.md) into the report model. Every
// element and attribute is checked, so that a mistyped name in a layout is an error with its
// place instead of a setting silently left at its default.
#include "engine/layout_reader.h"

#include "engine/xml_document.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <string>

#include "engine/stored_layouts.h"
#include "engine/text.h"

namespace tolmreports::engine {
namespace {

// Serves one Read call. Control goes down the tree from ReadReport to ReadPage, ReadBand and the
// three object readers; each checks the element's attribute names, adds the component to the
// report and then overwrites its settings. The value helpers leave their target alone when the
// attribute is missing, so the model's own defaults stay. A failure throws LayoutError, and the
// half-built report is destroyed on the way out.
class Reader {
 public:
  Reader(std::string_view xml, std::string_view file_name, const LayoutReadOptions& options)
      : xml_(xml), file_name_(file_name), options_(options) {}

  std::unique_ptr<Report> Read() {
    // Nodes, attributes and the views taken from them point into this local document and are valid
    // only until Read returns, so the finished report must not hold on to any of them.
    xml::xml_document document;
    // Whitespace of a text's content is kept: "Usuário: " and " " are texts of their own.
    const xml::xml_parse_result result =
        document.load_buffer(xml_.data(), xml_.size(), xml::parse_default | xml::parse_ws_pcdata_single);
    // After a failed parse there is no element to name, so the place is built from the parser's
    // offset alone and not by Place.
    if (!result) {
      throw LayoutError(std::string(file_name_) + ":" + std::to_string(LineAt(result.offset)) +
                        ": not well-formed XML: " + result.description());
    }
    xml::xml_node root = document.document_element();
    // name() gives an empty string and not null for a missing node, so strcmp can be used on it
    // without a check.
    if (std::strcmp(root.name(), "report") != 0) Fail(root, "the root element must be <report>");
    return ReadReport(root);
  }

 private:
  // --- Places and errors.
  int LineAt(std::ptrdiff_t offset) const {
    offset = std::clamp<std::ptrdiff_t>(offset, 0, static_cast<std::ptrdiff_t>(xml_.size()));
    return 1 + static_cast<int>(std::count(xml_.begin(), xml_.begin() + offset, '\n'));
  }

  std::string Place(xml::xml_node node) const {
    // Gives, for example, layout.xml:12: <text name="memTotal">. The name is added only if the
    // element has one, so the message also works for an element that fails because its name is
    // missing.
    std::string place = std::string(file_name_) + ":" + std::to_string(LineAt(node.offset_debug())) + ": <" +
                        node.name();
    if (xml::xml_attribute name = node.attribute("name")) place += std::string(" name=\"") + name.value() + "\"";
    return place + ">";
  }

  // Being noreturn matters to the callers: they use a value right after the check that ends in
  // Fail, as in `*color`, and Named needs no return after its catch.
  [[noreturn]] void Fail(xml::xml_node node, const std::string& what) const {
    throw LayoutError(Place(node) + ": " + what);
  }
  [[noreturn]] void FailAttribute(xml::xml_node node, xml::xml_attribute attribute, const std::string& what) const {
    Fail(node, std::string("attribute '") + attribute.name() + "': " + text::Quote(attribute.value()) + " " + what);
  }

  // Every attribute of `node` must be one of `known`.
  void CheckAttributes(xml::xml_node node, std::initializer_list<const char*> known) const {
    // The list passed in has to hold each attribute that the element's reader looks up, those of
    // ReadCommon included. An attribute that is read but not listed is refused here before it gets
    // that far. Names are compared by content and letter case counts.
    for (xml::xml_attribute attribute : node.attributes()) {
      const bool found = std::any_of(known.begin(), known.end(),
                                     [&](const char* k) { return std::strcmp(k, attribute.name()) == 0; });
      if (!found) Fail(node, std::string("unknown attribute '") + attribute.name() + "'");
    }
  }

  // --- Attribute values.
  std::string_view Required(xml::xml_node node, const char* name) const {
    // Only a missing attribute is an error here; an empty value is passed on to the caller. The
    // view points into the parsed document.
    xml::xml_attribute attribute = node.attribute(name);
    if (!attribute) Fail(node, std::string("attribute '") + name + "' is missing");
    return attribute.value();
  }

  void Number(xml::xml_node node, const char* name, double& out) const {
    // A missing attribute returns early and leaves `out` with the default it came with; Integer,
    // Boolean, Enum and the colour helpers work the same way.
    xml::xml_attribute attribute = node.attribute(name);
    if (!attribute) return;
    const std::string_view value = attribute.value();
    double parsed = 0;
    auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), parsed);
    // from_chars stops at the first character it cannot use, so the end is compared to refuse
    // "12px" or "1,5". It also accepts "inf" and "nan", which isfinite turns away. The result goes
    // into `parsed` first, and `out` is written only once all checks have passed.
    if (value.empty() || error != std::errc() || end != value.data() + value.size() || !std::isfinite(parsed)) {
      FailAttribute(node, attribute, "is not a number");
    }
    out = parsed;
  }

  void Integer(xml::xml_node node, const char* name, int& out) const {
    xml::xml_attribute attribute = node.attribute(name);
    if (!attribute) return;
    const std::string_view value = attribute.value();
    int parsed = 0;
    auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), parsed);
    // The end check refuses "12.5", where parsing stops at the point, and the error code refuses a
    // value that does not fit an int.
    if (value.empty() || error != std::errc() || end != value.data() + value.size()) {
      FailAttribute(node, attribute, "is not a whole number");
    }
    out = parsed;
  }

  void Boolean(xml::xml_node node, const char* name, bool& out) const {
    xml::xml_attribute attribute = node.attribute(name);
    if (!attribute) return;
    const std::string_view value = attribute.value();
    // Exactly these two spellings count; "True", "1" and an empty value are errors.
    if (value == "true") {
      out = true;
    } else if (value == "false") {
      out = false;
    } else {
      FailAttribute(node, attribute, "is neither true nor false");
    }
  }

  void String(xml::xml_node node, const char* name, std::string& out) const {
    // Any value is taken as it is, and an attribute that is present but empty replaces the default
    // with an empty string. Callers that need content check for it themselves.
    if (xml::xml_attribute attribute = node.attribute(name)) out = attribute.value();
  }

  // One row of the tables that tie a word of the XML to a value of the model; Enum picks one row,
  // Flags may combine several.
  template <class E>
  struct Choice {
    const char* name;
    E value;
  };
  template <class E, std::size_t N>
  void Enum(xml::xml_node node, const char* name, const Choice<E> (&choices)[N], E& out) const {
    // The tables are arrays, so their size is deduced and a new word needs only a new row. The
    // match is exact, letter case included.
    xml::xml_attribute attribute = node.attribute(name);
    if (!attribute) return;
    for (const Choice<E>& choice : choices) {
      if (std::strcmp(choice.name, attribute.value()) == 0) {
        out = choice.value;
        return;
      }
    }
    // The message lists the accepted words from the same table, for example "is not one of
    // portrait, landscape", so it cannot drift away from what is accepted.
    std::string expected;
    for (const Choice<E>& choice : choices) expected += std::string(expected.empty() ? "" : ", ") + choice.name;
    FailAttribute(node, attribute, "is not one of " + expected);
  }

  std::optional<Color> ParseColor(std::string_view value) const {
    // The length is fixed first, so short forms such as #fff are refused and the pointers below
    // stay inside the value.
    if (value.size() != 7 || value[0] != '#') return std::nullopt;
    unsigned rgb = 0;
    auto [end, error] = std::from_chars(value.data() + 1, value.data() + 7, rgb, 16);
    // Comparing the end makes sure that all six characters were hex digits: "#12345g" stops one
    // short and is refused. Upper and lower case digits both work.
    if (error != std::errc() || end != value.data() + 7) return std::nullopt;
    // Each cast keeps the low byte of the shifted number. For #ff8000, a shift by 16 leaves ff, a
    // shift by 8 leaves ff80 and so 80, and no shift gives 00.
    return Color{static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
                 static_cast<std::uint8_t>(rgb)};
  }
  void ColorValue(xml::xml_node node, const char* name, Color& out) const {
    xml::xml_attribute attribute = node.attribute(name);
    if (!attribute) return;
    std::optional<Color> color = ParseColor(attribute.value());
    if (!color) FailAttribute(node, attribute, "is not a colour (#rrggbb)");
    out = *color;
  }
  // A colour or "none".
  void OptionalColor(xml::xml_node node, const char* name, std::optional<Color>& out) const {
    // A missing attribute and "none" are different: the first keeps the default, the second clears
    // a colour that the default may have set.
    xml::xml_attribute attribute = node.attribute(name);
    if (!attribute) return;
    if (std::strcmp(attribute.value(), "none") == 0) {
      out.reset();
      return;
    }
    std::optional<Color> color = ParseColor(attribute.value());
    if (!color) FailAttribute(node, attribute, "is not a colour (#rrggbb) or none");
    out = color;
  }

  // A list of words separated by blanks, each one of `choices`, or-ed together.
  template <std::size_t N>
  void Flags(xml::xml_node node, const char* name, const Choice<std::uint8_t> (&choices)[N], std::uint8_t& out) const {
    xml::xml_attribute attribute = node.attribute(name);
    if (!attribute) return;
    // Collects from zero, so the attribute replaces the default flags and does not add to them. An
    // empty or blank value therefore clears them all.
    std::uint8_t flags = 0;
    std::string_view rest = attribute.value();
    // Each round drops the blanks in front and cuts off one word. For "left  bottom" the first
    // round takes "left", the second skips both blanks and takes "bottom"; find then returns npos,
    // which substr reads as the rest of the text.
    while (!rest.empty()) {
      const std::size_t start = rest.find_first_not_of(' ');
      // Only blanks are left, as after a trailing space; without this check the npos would go into
      // remove_prefix.
      if (start == std::string_view::npos) break;
      rest.remove_prefix(start);
      const std::string_view word = rest.substr(0, rest.find(' '));
      rest.remove_prefix(word.size());
      const Choice<std::uint8_t>* found = std::find_if(
          std::begin(choices), std::end(choices), [&](const Choice<std::uint8_t>& c) { return word == c.name; });
      if (found == std::end(choices)) {
        std::string expected;
        for (const auto& choice : choices) expected += std::string(expected.empty() ? "" : ", ") + choice.name;
        FailAttribute(node, attribute, "has '" + std::string(word) + "', which is not one of " + expected);
      }
      // Or-ing makes the order of the words irrelevant and a repeated word harmless.
      flags |= found->value;
    }
    out = flags;
  }

  // Runs `add`, turning a refused component name into an error at `node`.
  template <class F>
  auto Named(xml::xml_node node, F&& add) const -> decltype(add()) {
    // The exception from the model knows nothing of the file, so it is thrown again with the
    // element's place. The return type is that of `add` itself, so a reference to the new
    // component passes through uncopied.
    try {
      return add();
    } catch (const ComponentError& e) {
      Fail(node, e.what());
    }
  }

  // The largest count accepted: 64 passes, 65 is an error. It is checked before the loop that adds
  // the entries.
  static constexpr int kMaxEmptyDataSetEntries = 64;

  // --- Elements.
  std::unique_ptr<Report> ReadReport(xml::xml_node node) {
    CheckAttributes(node, {"name", "double-pass", "printer", "show-dialog", "preview-buttons", "preview-zoom",
                           "empty-dataset-entries"});
    // The name goes into the constructor, so it is required before anything else is read.
    auto report = std::make_unique<Report>(std::string(Required(node, "name")));
    ReportSettings& settings = report->settings;
    Boolean(node, "double-pass", settings.double_pass);
    String(node, "printer", settings.printer);
    Boolean(node, "show-dialog", settings.show_dialog);
    std::string buttons;
    String(node, "preview-buttons", buttons);
    // Splits at blanks and drops empty pieces. In "print  close" the first word ends at 5, the
    // blank at 6 gives an empty piece that is skipped, and the last find returns npos, which min
    // turns into the length, 12; start then becomes 13 and the loop ends. The words are not
    // checked against a list.
    for (std::size_t start = 0; start < buttons.size();) {
      const std::size_t end = std::min(buttons.find(' ', start), buttons.size());
      if (end > start) settings.preview_buttons.push_back(buttons.substr(start, end - start));
      start = end + 1;
    }
    Integer(node, "preview-zoom", settings.preview_zoom);
    int empty_entries = 0;
    Integer(node, "empty-dataset-entries", empty_entries);
    // The stored layouts hold one to four such entries; a damaged number must not make the
    // reader fill memory with them.
    if (empty_entries < 0) FailAttribute(node, node.attribute("empty-dataset-entries"), "is negative");
    if (empty_entries > kMaxEmptyDataSetEntries) {
      FailAttribute(node, node.attribute("empty-dataset-entries"),
                    "is more than " + std::to_string(kMaxEmptyDataSetEntries));
    }
    // Both limits have been checked by now, so the loop runs at most kMaxEmptyDataSetEntries
    // times.
    for (int i = 0; i < empty_entries; ++i) report->AddEmptyDataSetEntry();

    for (xml::xml_node child : node.children()) {
      // Nodes that are not elements, such as loose text between the pages, are passed over without
      // an error; ReadPage and ReadBand do the same.
      if (child.type() != xml::node_element) continue;
      if (std::strcmp(child.name(), "page") != 0) Fail(child, "a report holds only <page> elements");
      ReadPage(*report, child);
    }
    return report;
  }

  void ReadPage(Report& report, xml::xml_node node) {
    CheckAttributes(node, {"name", "kind", "paper-size", "width", "height", "orientation", "margin-left",
                           "margin-right", "margin-top", "margin-bottom"});
    static constexpr Choice<PageKind> kKinds[] = {{"report", PageKind::kReport}, {"data", PageKind::kData}};
    // A page without a kind is a report page. A band has no such fallback and must state its kind.
    PageKind kind = PageKind::kReport;
    Enum(node, "kind", kKinds, kind);
    const std::string_view name = Required(node, "name");
    // The lambda spells out its return type because a deduced one would drop the reference, and
    // the settings below would then not reach the page in the report.
    Page& page = Named(node, [&]() -> Page& { return report.AddPage(name, kind); });
    Integer(node, "paper-size", page.paper_size);
    Number(node, "width", page.paper_width);
    Number(node, "height", page.paper_height);
    static constexpr Choice<PageOrientation> kOrientations[] = {{"portrait", PageOrientation::kPortrait},
                                                                {"landscape", PageOrientation::kLandscape}};
    Enum(node, "orientation", kOrientations, page.orientation);
    Number(node, "margin-left", page.margin_left);
    Number(node, "margin-right", page.margin_right);
    Number(node, "margin-top", page.margin_top);
    Number(node, "margin-bottom", page.margin_bottom);
    // Checked after both values are read, so it covers the sizes in effect, whether they come from
    // the layout or from the defaults.
    if (page.paper_width <= 0 || page.paper_height <= 0) Fail(node, "the paper must have a width and a height");

    for (xml::xml_node child : node.children()) {
      if (child.type() != xml::node_element) continue;
      if (std::strcmp(child.name(), "band") != 0) Fail(child, "a page holds only <band> elements");
      // An empty data page is accepted; its first band is the error and is reported at the band's
      // own place.
      if (kind == PageKind::kData) Fail(child, "the data page holds no bands");
      ReadBand(report, page, child);
    }
  }

  void ReadBand(Report& report, Page& page, xml::xml_node node) {
    CheckAttributes(node, {"name", "kind", "left", "top", "width", "height", "visible", "stretched",
                           "reprint-on-new-page", "keep-header", "keep-footer", "dataset", "row-count",
                           "condition", "columns"});
    static constexpr Choice<BandKind> kKinds[] = {
        {"page-header", BandKind::kPageHeader},   {"header", BandKind::kHeader},
        {"master-data", BandKind::kMasterData},   {"group-header", BandKind::kGroupHeader},
        {"group-footer", BandKind::kGroupFooter}, {"footer", BandKind::kFooter},
        {"page-footer", BandKind::kPageFooter}};
    // Enum keeps quiet about a missing attribute, so without this check a band that lacks its kind
    // would become a master data band. The starting value below thus does not survive into the
    // model.
    if (!node.attribute("kind")) Fail(node, "attribute 'kind' is missing");
    BandKind kind = BandKind::kMasterData;
    Enum(node, "kind", kKinds, kind);
    const std::string_view name = Required(node, "name");
    // Kind and page are fixed when the band is added; the settings below are then written into the
    // band the report holds.
    Band& band = Named(node, [&]() -> Band& { return report.AddBand(page, name, kind); });
    Number(node, "left", band.left);
    Number(node, "top", band.top);
    Number(node, "width", band.width);
    Number(node, "height", band.height);
    Boolean(node, "visible", band.visible);
    Boolean(node, "stretched", band.stretched);
    Boolean(node, "reprint-on-new-page", band.reprint_on_new_page);
    Boolean(node, "keep-header", band.keep_header);
    Boolean(node, "keep-footer", band.keep_footer);
    // Zero is a valid height; only a negative one is refused.
    if (band.height < 0) FailAttribute(node, node.attribute("height"), "is negative");

    const bool data_band = kind == BandKind::kMasterData;
    // Presence counts here, not the value: keep-header="false" on a footer is an error too. A new
    // attribute meant for master data bands belongs in this list as well as in the one for
    // CheckAttributes.
    for (const char* only_data : {"dataset", "row-count", "keep-header", "keep-footer", "columns"}) {
      if (node.attribute(only_data) && !data_band) Fail(node, std::string("'") + only_data + "' is for master data bands");
    }
    if (node.attribute("condition") && kind != BandKind::kGroupHeader) {
      Fail(node, "'condition' is for group header bands");
    }
    std::string data_set;
    String(node, "dataset", data_set);
    // Only the name is stored; no dataset is looked up here. An empty attribute counts as none.
    if (!data_set.empty()) band.SetDataSetName(data_set);
    Integer(node, "row-count", band.row_count);
    if (band.row_count < 0) FailAttribute(node, node.attribute("row-count"), "is negative");
    // A layout may state the column count, but 1 is the sole value accepted, so the number is
    // checked and then dropped.
    int columns = 1;
    Integer(node, "columns", columns);
    if (columns != 1) FailAttribute(node, node.attribute("columns"), "is not 1: bands print in one column");
    String(node, "condition", band.condition);

    for (xml::xml_node child : node.children()) {
      if (child.type() != xml::node_element) continue;
      // Held as a string_view so that == compares the text and not the pointers.
      const std::string_view element = child.name();
      if (element == "text") {
        ReadText(report, band, child);
      } else if (element == "picture") {
        ReadPicture(report, band, child);
      } else if (element == "line") {
        ReadLine(report, band, child);
      } else {
        Fail(child, "a band holds only <text>, <picture> and <line> elements");
      }
    }
  }

  // The part shared by texts, pictures and lines, called right after the object is added. The
  // attributes read here must also stand in the CheckAttributes list of all three callers.
  void ReadCommon(xml::xml_node node, ReportObject& object) const {
    Number(node, "left", object.bounds.left);
    Number(node, "top", object.bounds.top);
    Number(node, "width", object.bounds.width);
    Number(node, "height", object.bounds.height);
    Boolean(node, "visible", object.visible);
    static constexpr Choice<Align> kAligns[] = {{"baNone", Align::baNone},     {"baLeft", Align::baLeft},
                                                {"baRight", Align::baRight},   {"baCenter", Align::baCenter},
                                                {"baWidth", Align::baWidth},   {"baBottom", Align::baBottom},
                                                {"baClient", Align::baClient}};
    Enum(node, "align", kAligns, object.align);
    // Left and top may be negative, and a width or height of zero is allowed.
    if (object.bounds.width < 0 || object.bounds.height < 0) Fail(node, "width and height must not be negative");
  }

  // Shared by a text's frame-style and a line's style. The words match those StyleName writes in
  // the dump.
  static constexpr Choice<LineStyle> kLineStyles[] = {{"solid", LineStyle::kSolid},
                                                      {"dash", LineStyle::kDash},
                                                      {"dot", LineStyle::kDot},
                                                      {"dash-dot", LineStyle::kDashDot},
                                                      {"dash-dot-dot", LineStyle::kDashDotDot}};

  void ReadText(Report& report, Band& band, xml::xml_node node) {
    CheckAttributes(node, {"name", "left", "top", "width", "height", "visible", "align", "font", "font-size",
                           "font-style", "font-color", "halign", "valign", "word-wrap", "word-break", "auto-width",
                           "stretch", "frame", "frame-style", "frame-width", "frame-color", "fill", "format-kind",
                           "format", "decimal-separator", "hide-zeros", "highlight-condition", "highlight-fill",
                           "highlight-font-color", "dataset", "field"});
    const std::string_view name = Required(node, "name");
    TextObject& text = Named(node, [&]() -> TextObject& { return report.AddTextObject(band, name); });
    ReadCommon(node, text);

    String(node, "font", text.font.face);
    // Catches font="", which String would let through as a valid value.
    if (text.font.face.empty()) FailAttribute(node, node.attribute("font"), "is not a face name");
    Number(node, "font-size", text.font.size);
    if (text.font.size <= 0) FailAttribute(node, node.attribute("font-size"), "is not a size");
    // The numbers are bits used only inside this method, to let Flags read a list of words. "bold
    // underline" gives 1 | 4 = 5, so the tests below set bold and underline and clear the other
    // two.
    static constexpr Choice<std::uint8_t> kStyles[] = {{"bold", 1}, {"italic", 2}, {"underline", 4}, {"strikeout", 8}};
    // Starts at zero and is unpacked in any case, so a text without font-style ends up with all
    // four styles off.
    std::uint8_t style = 0;
    Flags(node, "font-style", kStyles, style);
    text.font.bold = style & 1;
    text.font.italic = style & 2;
    text.font.underline = style & 4;
    text.font.strikeout = style & 8;
    ColorValue(node, "font-color", text.font.color);

    static constexpr Choice<HorizontalAlignment> kHorizontal[] = {{"left", HorizontalAlignment::kLeft},
                                                                  {"center", HorizontalAlignment::kCenter},
                                                                  {"right", HorizontalAlignment::kRight}};
    Enum(node, "halign", kHorizontal, text.horizontal_alignment);
    static constexpr Choice<VerticalAlignment> kVertical[] = {{"top", VerticalAlignment::kTop},
                                                              {"center", VerticalAlignment::kCenter},
                                                              {"bottom", VerticalAlignment::kBottom}};
    Enum(node, "valign", kVertical, text.vertical_alignment);
    Boolean(node, "word-wrap", text.word_wrap);
    Boolean(node, "word-break", text.word_break);
    Boolean(node, "auto-width", text.auto_width);
    static constexpr Choice<StretchMode> kStretch[] = {{"smDontStretch", StretchMode::smDontStretch},
                                                       {"smActualHeight", StretchMode::smActualHeight},
                                                       {"smMaxHeight", StretchMode::smMaxHeight}};
    Enum(node, "stretch", kStretch, text.stretch_mode);

    static constexpr Choice<std::uint8_t> kSides[] = {{"none", kFrameNone},     {"all", kFrameAll},
                                                      {"left", kFrameLeft},     {"top", kFrameTop},
                                                      {"right", kFrameRight},   {"bottom", kFrameBottom}};
    // The listed sides replace the default ones: frame="left top" leaves just those two.
    Flags(node, "frame", kSides, text.frame.sides);
    Enum(node, "frame-style", kLineStyles, text.frame.style);
    Number(node, "frame-width", text.frame.width);
    ColorValue(node, "frame-color", text.frame.color);
    OptionalColor(node, "fill", text.fill);

    static constexpr Choice<FormatKind> kFormats[] = {{"text", FormatKind::kText},
                                                      {"numeric", FormatKind::kNumeric},
                                                      {"date-time", FormatKind::kDateTime},
                                                      {"boolean", FormatKind::kBoolean}};
    Enum(node, "format-kind", kFormats, text.display_format.kind);
    String(node, "format", text.display_format.format);
    String(node, "decimal-separator", text.display_format.decimal_separator);
    // The kind says how a format is to be read, so a format alone is refused instead of being
    // applied under the default kind.
    if (node.attribute("format") && !node.attribute("format-kind")) {
      Fail(node, "'format' needs 'format-kind'");
    }
    Boolean(node, "hide-zeros", text.hide_zeros);

    // The condition and the two colours are read independently of each other, and colours without
    // a condition are accepted.
    String(node, "highlight-condition", text.highlight.condition);
    OptionalColor(node, "highlight-fill", text.highlight.fill);
    OptionalColor(node, "highlight-font-color", text.highlight.font_color);

    String(node, "dataset", text.data_set_name);
    String(node, "field", text.data_field);
    // Two empty or two filled strings pass; one of each fails. An empty attribute counts as
    // missing, so dataset="" beside a field is an error.
    if (text.data_field.empty() != text.data_set_name.empty()) Fail(node, "'dataset' and 'field' go together");

    // Content can arrive in several nodes and is joined in order: a<![CDATA[<]]>b comes as three
    // nodes and gives "a<b". A bound text may have content as well, and it is kept.
    for (xml::xml_node child : node.children()) {
      if (child.type() == xml::node_pcdata || child.type() == xml::node_cdata) {
        text.text += child.value();
      } else if (child.type() == xml::node_element) {
        Fail(child, "a text holds only its content; write '<' as &lt;");
      }
    }
  }

  void ReadPicture(Report& report, Band& band, xml::xml_node node) {
    CheckAttributes(node, {"name", "left", "top", "width", "height", "visible", "align", "center", "keep-aspect",
                           "stretch", "high-quality", "transparent", "image"});
    const std::string_view name = Required(node, "name");
    PictureObject& picture = Named(node, [&]() -> PictureObject& { return report.AddPictureObject(band, name); });
    ReadCommon(node, picture);
    Boolean(node, "center", picture.center);
    Boolean(node, "keep-aspect", picture.keep_aspect);
    Boolean(node, "stretch", picture.stretch);
    Boolean(node, "high-quality", picture.high_quality);
    Boolean(node, "transparent", picture.transparent);
    // Images sit in the same store as the layouts and are found by file name. The lookup runs even
    // without a decoder, so a wrong name is reported either way.
    if (xml::xml_attribute image = node.attribute("image")) {
      std::optional<std::string_view> bytes = FindStoredLayout(image.value());
      if (!bytes) FailAttribute(node, image, "is not a file of layouts/");
      if (options_.decode_image) {
        // A decoder's exception knows neither the file nor the element, so it is turned into a
        // LayoutError with the place. Only types derived from std::exception are translated.
        try {
          // The span only borrows the stored bytes; the cast is needed because the store hands out
          // char and the decoder takes unsigned bytes.
          picture.picture = options_.decode_image(std::span<const std::uint8_t>(
              reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()));
        } catch (const std::exception& e) {
          FailAttribute(node, image, std::string("cannot be decoded: ") + e.what());
        }
      }
    }
    // The first child of any kind ends the loop by throwing. A text node has no name to show, so
    // the picture itself is given as the place in that case.
    for (xml::xml_node child : node.children()) Fail(child.type() == xml::node_element ? child : node, "a picture has no content");
  }

  void ReadLine(Report& report, Band& band, xml::xml_node node) {
    CheckAttributes(node, {"name", "left", "top", "width", "height", "visible", "align", "line-width", "style",
                           "color", "diagonal"});
    const std::string_view name = Required(node, "name");
    LineObject& line = Named(node, [&]() -> LineObject& { return report.AddLineObject(band, name); });
    ReadCommon(node, line);
    Number(node, "line-width", line.line_width);
    Enum(node, "style", kLineStyles, line.style);
    ColorValue(node, "color", line.color);
    Boolean(node, "diagonal", line.diagonal);
    // The same check as at the end of ReadPicture.
    for (xml::xml_node child : node.children()) Fail(child.type() == xml::node_element ? child : node, "a line has no content");
  }

  // Views and a reference only: the caller's text, file name and options must stay alive while
  // Read runs.
  std::string_view xml_;
  std::string_view file_name_;
  const LayoutReadOptions& options_;
};

}  // namespace

std::unique_ptr<Report> ReadLayout(std::string_view xml, std::string_view file_name, const LayoutReadOptions& options) {
  // The temporary Reader lives until Read has returned, and so do the arguments it refers to. The
  // file name serves only to build the places in error messages; nothing is opened here.
  return Reader(xml, file_name, options).Read();
}

std::unique_ptr<Report> LoadStoredLayout(std::string_view file_name, const LayoutReadOptions& options) {
  std::optional<std::string_view> xml = FindStoredLayout(file_name);
  // There is no text yet to point into, so this error carries the name alone, without a line.
  if (!xml) throw LayoutError("No stored layout named " + std::string(file_name));
  // The name it was found under doubles as the file name in the reader's error messages.
  return ReadLayout(*xml, file_name, options);
}

}  // namespace tolmreports::engine
