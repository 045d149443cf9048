// The layout dump. Settings print only where they differ from the engine's defaults, so a
// line reads like a row of the layout's design tables.
#include "engine/layout_dump.h"

#include <charconv>
#include <cstdio>
#include <string_view>
#include <vector>

namespace tolmreports::engine {
namespace {

// A number as short as it reads back: 1046.92, 18, 0.5.
std::string Number(double value) {
  // Given no format or precision, to_chars picks the shortest digits that parse back to the same
  // double, whatever the locale. Its longest result for a double is 24 characters, so 32 leaves
  // room and the error code is not looked at.
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  // to_chars writes no terminating zero, so the end of the text has to come from result.ptr.
  return std::string(buffer, result.ptr);
}

// Escapes line breaks, quotes and backslashes, so that a text of several lines stays on one dump
// line and its end can be told: a"b comes out as "a\"b". Other bytes, UTF-8 included, pass through
// unchanged.
std::string Quoted(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// The buffer holds exactly '#', six digits and the terminating zero. That fits because each
// channel is a single byte, at most two hex digits: red 255, green 0, blue 16 gives #ff0010.
std::string ColorText(const Color& color) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "#%02x%02x%02x", color.r, color.g, color.b);
  return buffer;
}

// The switch has no default case, so a compiler can warn when LineStyle gains a value; until it
// gets a case, that value prints as "?".
const char* StyleName(LineStyle style) {
  switch (style) {
    case LineStyle::kSolid: return "solid";
    case LineStyle::kDash: return "dash";
    case LineStyle::kDot: return "dot";
    case LineStyle::kDashDot: return "dash-dot";
    case LineStyle::kDashDotDot: return "dash-dot-dot";
  }
  return "?";
}

// The names are spelled as the reader's align attribute takes them, so a dump can be held against
// the XML word for word.
const char* AlignName(Align align) {
  switch (align) {
    case Align::baNone: return "baNone";
    case Align::baLeft: return "baLeft";
    case Align::baRight: return "baRight";
    case Align::baCenter: return "baCenter";
    case Align::baWidth: return "baWidth";
    case Align::baBottom: return "baBottom";
    case Align::baClient: return "baClient";
  }
  return "?";
}

// As with AlignName, these are the words of the XML's stretch attribute.
const char* StretchName(StretchMode mode) {
  switch (mode) {
    case StretchMode::smDontStretch: return "smDontStretch";
    case StretchMode::smActualHeight: return "smActualHeight";
    case StretchMode::smMaxHeight: return "smMaxHeight";
  }
  return "?";
}

// A line of settings: "name: a, b, c".
class Line {
 public:
  // Writes the indent, two blanks per level, and the head straight into `out`. The object keeps
  // only a reference, so `out` must outlive it, and nothing else may write to `out` until it is
  // destroyed.
  Line(std::string& out, int depth, std::string head) : out_(out) {
    out_.append(static_cast<std::size_t>(depth) * 2, ' ');
    out_ += head;
  }
  // The line break comes from the destructor, so the end of the enclosing scope decides where the
  // line ends.
  ~Line() { out_ += '\n'; }
  // The colon is written with the first setting, so a line without settings is its head alone, as
  // for a data page.
  void Add(std::string_view setting) {
    out_ += first_ ? ": " : ", ";
    out_ += setting;
    first_ = false;
  }
  // `setting` is built by the caller even when `condition` is false. An expression that is valid
  // only under the condition, such as dereferencing an optional, needs a plain if around Add
  // instead.
  void AddIf(bool condition, std::string_view setting) {
    if (condition) Add(setting);
  }

 private:
  std::string& out_;
  bool first_ = true;
};

// Left, top, then size: 289.46 6 468 x 20.
std::string Box(const Bounds& b) {
  return Number(b.left) + " " + Number(b.top) + " " + Number(b.width) + " x " + Number(b.height);
}

// Black is left out as the usual colour; a red bold face reads "Arial 16 bold #ff0000".
std::string FontText(const Font& font) {
  std::string text = font.face + " " + Number(font.size);
  if (font.bold) text += " bold";
  if (font.italic) text += " italic";
  if (font.underline) text += " underline";
  if (font.strikeout) text += " strikeout";
  if (!(font.color == kBlack)) text += " " + ColorText(font.color);
  return text;
}

// Each side's word carries its own trailing blank, so the style can follow directly whichever
// sides are set: left and bottom, dashed, width 1 gives "frame left bottom dash 1".
std::string FrameText(const Frame& frame) {
  std::string sides;
  if (frame.sides & kFrameLeft) sides += "left ";
  if (frame.sides & kFrameTop) sides += "top ";
  if (frame.sides & kFrameRight) sides += "right ";
  if (frame.sides & kFrameBottom) sides += "bottom ";
  if (sides.empty()) sides = "no sides ";
  std::string text = "frame " + sides + StyleName(frame.style) + " " + Number(frame.width);
  if (!(frame.color == kBlack)) text += " " + ColorText(frame.color);
  return text;
}

void DumpText(std::string& out, int depth, const TextObject& t) {
  // Comparing with a freshly constructed object keeps the default values out of this function. The
  // cast is there because the constructor takes a non-const Report.
  const TextObject d(const_cast<Report&>(t.report()), t.band());  // the engine's defaults
  Line line(out, depth, "text " + t.name());
  line.Add(Box(t.bounds));
  // A bound text shows its field and leaves out its static content. The dataset's own name is used
  // when the pointer is set, otherwise the name read from the layout, so the dump works in either
  // state.
  if (!t.data_field.empty()) {
    const std::string& data_set = t.data_set != nullptr ? t.data_set->user_name() : t.data_set_name;
    line.Add("field " + data_set + "." + Quoted(t.data_field));
  } else {
    line.Add(Quoted(t.text));
  }
  line.Add(FontText(t.font));
  line.AddIf(t.horizontal_alignment == HorizontalAlignment::kRight, "right");
  line.AddIf(t.horizontal_alignment == HorizontalAlignment::kCenter, "centred");
  line.AddIf(t.vertical_alignment == VerticalAlignment::kCenter, "vertically centred");
  line.AddIf(t.vertical_alignment == VerticalAlignment::kBottom, "bottom");
  // One differing part is enough to print the whole frame, since a width or colour alone would not
  // say which sides it belongs to.
  const bool framed = t.frame.sides != d.frame.sides || t.frame.style != d.frame.style ||
                      t.frame.width != d.frame.width || !(t.frame.color == d.frame.color);
  line.AddIf(framed, FrameText(t.frame));
  if (t.fill) line.Add("fill " + ColorText(*t.fill));
  if (!t.display_format.empty()) {
    // Indexed by the numeric value of FormatKind, so the order here must follow the order of the
    // enum.
    static const char* const kKinds[] = {"text", "numeric", "date-time", "boolean"};
    std::string format = "format " + Quoted(t.display_format.format) + " " +
                         kKinds[static_cast<int>(t.display_format.kind)];
    if (!t.display_format.decimal_separator.empty()) {
      format += " decimal " + Quoted(t.display_format.decimal_separator);
    }
    line.Add(format);
  }
  // From here on the fixed words describe the side that is not the default ("no word wrap",
  // "AutoWidth"). If a default changes in the TextObject constructor, the word here has to change
  // with it.
  line.AddIf(t.align != d.align, std::string("Align ") + AlignName(t.align));
  line.AddIf(t.auto_width != d.auto_width, "AutoWidth");
  line.AddIf(t.word_wrap != d.word_wrap, "no word wrap");
  line.AddIf(t.word_break != d.word_break, "WordBreak");
  line.AddIf(t.stretch_mode != d.stretch_mode, StretchName(t.stretch_mode));
  line.AddIf(t.hide_zeros != d.hide_zeros, "HideZeros");
  line.AddIf(!t.visible, "hidden");
  // The highlight colours are printed only along with a condition; each is optional and is shown
  // only if set.
  if (!t.highlight.condition.empty()) {
    std::string highlight = "highlight " + Quoted(t.highlight.condition);
    if (t.highlight.fill) highlight += " fill " + ColorText(*t.highlight.fill);
    if (t.highlight.font_color) highlight += " font " + ColorText(*t.highlight.font_color);
    line.Add(highlight);
  }
}

void DumpPicture(std::string& out, int depth, const PictureObject& p) {
  const PictureObject d(const_cast<Report&>(p.report()), p.band());
  Line line(out, depth, "picture " + p.name());
  line.Add(Box(p.bounds));
  // The pointer can be null: the reader fills it only when the layout names an image and a decoder
  // was supplied, so a layout read without a decoder can dump "no image" for a picture that has
  // one.
  if (p.picture != nullptr) {
    line.Add("image " + std::to_string(p.picture->width) + " x " + std::to_string(p.picture->height) +
             (p.picture->HasAlpha() ? " with alpha" : ""));
  } else {
    line.Add("no image");
  }
  line.AddIf(p.center != d.center, "Center");
  line.AddIf(p.keep_aspect != d.keep_aspect, "proportions not kept");
  line.AddIf(p.stretch != d.stretch, "not stretched");
  line.AddIf(p.high_quality != d.high_quality, "HighQuality");
  line.AddIf(p.transparent != d.transparent, "transparent");
  line.AddIf(p.align != d.align, std::string("Align ") + AlignName(p.align));
  line.AddIf(!p.visible, "hidden");
}

void DumpLine(std::string& out, int depth, const LineObject& l) {
  // Unlike texts and pictures, a line is not compared with a default object: style and width are
  // printed each time, and colour and alignment are checked against fixed values.
  Line line(out, depth, "line " + l.name());
  line.Add(Box(l.bounds));
  line.Add(std::string(StyleName(l.style)) + " " + Number(l.line_width));
  line.AddIf(!(l.color == kBlack), ColorText(l.color));
  line.AddIf(l.diagonal, "diagonal");
  line.AddIf(l.align != Align::baNone, std::string("Align ") + AlignName(l.align));
  line.AddIf(!l.visible, "hidden");
}

void DumpBand(std::string& out, int depth, const Band& band) {
  {
    // The inner scope ends the band's line before its objects are dumped. Without it the first
    // object would run on in the band's line, and the line break would come only after the last
    // object.
    Line line(out, depth, "band " + band.name() + " (" + std::string(BandKindName(band.kind())) + ")");
    line.Add("left " + Number(band.left) + ", top " + Number(band.top) + ", width " + Number(band.width) +
             ", height " + Number(band.height));
    // The two wordings tell apart a band linked to a dataset ("dataset") from one that holds only
    // a name ("dataset name").
    if (band.data_set() != nullptr) {
      line.Add("dataset " + band.data_set()->user_name());
    } else if (!band.data_set_name().empty()) {
      line.Add("dataset name " + band.data_set_name());
    }
    line.AddIf(band.row_count != 0, "row count " + std::to_string(band.row_count));
    line.AddIf(!band.condition.empty(), "condition " + Quoted(band.condition));
    line.AddIf(!band.visible, "hidden");
    line.AddIf(band.stretched, "Stretched");
    line.AddIf(band.reprint_on_new_page, "ReprintOnNewPage");
    line.AddIf(band.keep_header, "KeepHeader");
    line.AddIf(band.keep_footer, "KeepFooter");
  }
  for (const auto& object : band.objects()) {
    // The casts rely on component_kind() matching the object's real class. A kind without a case
    // here is skipped without a trace in the dump, so a new object class needs its own case.
    switch (object->component_kind()) {
      case ComponentKind::kTextObject: DumpText(out, depth + 1, static_cast<const TextObject&>(*object)); break;
      case ComponentKind::kPictureObject:
        DumpPicture(out, depth + 1, static_cast<const PictureObject&>(*object));
        break;
      case ComponentKind::kLineObject: DumpLine(out, depth + 1, static_cast<const LineObject&>(*object)); break;
      default: break;
    }
  }
}

}  // namespace

std::string DumpLayout(const Report& report) {
  std::string out;
  {
    const ReportSettings defaults;
    // Scoped like the band's line, so that the report's settings end before the first page is
    // written.
    Line line(out, 0, "report " + report.name());
    line.AddIf(report.settings.double_pass, "double-pass");
    // Printed even when empty, where it shows as a pair of quotes.
    line.Add("printer " + Quoted(report.settings.printer));
    line.AddIf(!report.settings.show_dialog, "no print dialog");
    if (!report.settings.preview_buttons.empty()) {
      std::string buttons = "preview buttons";
      for (const std::string& button : report.settings.preview_buttons) buttons += " " + button;
      line.Add(buttons);
    }
    line.Add("preview zoom " + std::to_string(report.settings.preview_zoom) + "%");
    std::size_t empty = 0;
    // Each comparison adds 0 or 1, which counts the null entries: five entries of which two are
    // null print as "5 entries, 2 empty".
    for (const ReportDataSet* data_set : report.data_sets()) empty += data_set == nullptr;
    line.Add("dataset list: " + std::to_string(report.data_sets().size()) + " entries, " + std::to_string(empty) +
             " empty");
  }
  for (const auto& page : report.pages()) {
    if (page->kind() == PageKind::kData) {
      // `continue` destroys the line, which ends it. A data page gets no paper, margins or bands;
      // the reader refuses bands on such a page.
      Line line(out, 0, "page " + page->name() + " (data)");
      continue;
    }
    {
      Line line(out, 0, "page " + page->name());
      line.Add("paper " + std::to_string(page->paper_size) + ", " + Number(page->paper_width) + " x " +
               Number(page->paper_height) + " mm, " +
               (page->orientation == PageOrientation::kLandscape ? "landscape" : "portrait"));
      line.Add("margins left " + Number(page->margin_left) + " top " + Number(page->margin_top) + " right " +
               Number(page->margin_right) + " bottom " + Number(page->margin_bottom) + " mm");
    }
    for (const auto& band : page->bands()) DumpBand(out, 1, *band);
  }
  return out;
}

}  // namespace tolmreports::engine
