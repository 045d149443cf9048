// The objects that a band holds: text objects (the platform's memos), pictures and lines,
// with every setting that the stored layouts use. Positions and sizes are in report units
// (1/96 inch), relative to the band's top-left corner. Settings are plain members that the
// layout reader and the report modules set directly; what they mean when the band prints is
// preparation's business (preparation.h).
#ifndef TOLMREPORTS_ENGINE_REPORT_OBJECTS_H_
#define TOLMREPORTS_ENGINE_REPORT_OBJECTS_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "engine/image.h"
#include "engine/prepared_page.h"
#include "engine/report_component.h"

namespace tolmreports::engine {

class Band;
class ReportDataSet;

struct Bounds {
  double left = 0, top = 0, width = 0, height = 0;
};

// Where an object goes in its band when the band prints, after any stretching.
enum class Align : std::uint8_t {
  baNone,    // where the layout put it
  baLeft,    // at the band's left edge
  baRight,   // at the band's right edge
  baCenter,  // centred in the band's width
  baWidth,   // across the band's whole width
  baBottom,  // at the band's bottom
  baClient,  // over the whole band
};

// How a text object's height follows its text when its band is stretched.
enum class StretchMode : std::uint8_t {
  smDontStretch,   // keeps its height; text beyond it is cut off
  smActualHeight,  // takes the height of its wrapped text
  smMaxHeight,     // grows with its text like smActualHeight, then reaches the band's bottom
};

enum class HorizontalAlignment : std::uint8_t { kLeft, kRight, kCenter };
enum class VerticalAlignment : std::uint8_t { kTop, kCenter, kBottom };

struct Font {
  std::string face = "Arial";
  double size = 13;  // character height in pixels at 96 per inch: the em in report units
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool strikeout = false;
  Color color = kBlack;
};

// Bits of Frame::sides.
enum FrameSide : std::uint8_t {
  kFrameNone = 0,
  kFrameLeft = 1,
  kFrameTop = 2,
  kFrameRight = 4,
  kFrameBottom = 8,
  kFrameAll = 15,
};

struct Frame {
  std::uint8_t sides = kFrameNone;
  LineStyle style = LineStyle::kSolid;
  double width = 1;
  Color color = kBlack;
};

// The display format of a text object: how the values of its expressions become text.
// kText with an empty format is no format: values print as their display text.
enum class FormatKind : std::uint8_t { kText, kNumeric, kDateTime, kBoolean };
struct ValueFormat {
  FormatKind kind = FormatKind::kText;
  std::string format;             // "%2.2n", "hh:mm", "dd/mm/yyyy"
  std::string decimal_separator;  // empty: the regional one
  bool empty() const { return kind == FormatKind::kText && format.empty(); }
};

// The first highlight of a text object: while `condition` holds, the object is filled with
// `fill` and its text drawn in `font_color`; an unset colour keeps the object's own.
// An empty condition is no highlight.
struct Highlight {
  std::string condition;
  std::optional<Color> fill;
  std::optional<Color> font_color;
};

class ReportObject : public Component {
 public:
  // The band that holds the object.
  Band& band() const { return *band_; }

  Bounds bounds;
  bool visible = true;
  Align align = Align::baNone;

 protected:
  ReportObject(ComponentKind kind, Report& report, Band& band) : Component(kind, report), band_(&band) {}

 private:
  friend class Report;
  Band* band_;
};

// A text object: literal text with bracketed expressions ("Total: [SUM(...)]"), or the
// display text of one field when it is bound to a dataset and field.
class TextObject : public ReportObject {
 public:
  TextObject(Report& report, Band& band) : ReportObject(ComponentKind::kTextObject, report, band) {}

  std::string text;  // line breaks as "\n" or "\r\n"
  Font font;
  HorizontalAlignment horizontal_alignment = HorizontalAlignment::kLeft;
  VerticalAlignment vertical_alignment = VerticalAlignment::kTop;
  bool word_wrap = true;    // wrap at word boundaries to the object's width
  bool word_break = false;  // WordBreak: also break words longer than a line
  bool auto_width = false;  // AutoWidth: the width fits the widest line of the text
  StretchMode stretch_mode = StretchMode::smDontStretch;
  Frame frame;
  std::optional<Color> fill;  // none: transparent
  ValueFormat display_format;
  bool hide_zeros = false;  // HideZeros: a numeric 0, a Boolean false, a date-time 0 print nothing
  Highlight highlight;
  // DataSet/DataField: when `data_field` is set the object prints the display text of that
  // field of `data_set` (or of the report dataset whose user name is `data_set_name`) and
  // its own text is not used.
  ReportDataSet* data_set = nullptr;
  std::string data_set_name;
  std::string data_field;
};

// A picture object: an image fitted into the object's box.
class PictureObject : public ReportObject {
 public:
  PictureObject(Report& report, Band& band) : ReportObject(ComponentKind::kPictureObject, report, band) {}

  std::shared_ptr<const Image> picture;  // null: an empty picture, which draws nothing
  bool center = false;       // Center: the fitted image centred in the box, else at its top left
  bool keep_aspect = true;   // the image's proportions kept when it is fitted
  bool stretch = true;       // fitted to the box; else drawn at its own size (1 pixel = 1 unit)
  bool high_quality = false; // HighQuality: smooth scaling
  bool transparent = false;  // kept from the layout; drawing honours the image's own alpha
};

// A line object. A width or a height of 0 is a vertical or a horizontal line; otherwise the
// line runs along the box's longer side from its top-left corner, or across the box when it
// is diagonal.
class LineObject : public ReportObject {
 public:
  LineObject(Report& report, Band& band) : ReportObject(ComponentKind::kLineObject, report, band) {}

  double line_width = 1;
  LineStyle style = LineStyle::kSolid;
  Color color = kBlack;
  bool diagonal = false;
};

}  // namespace tolmreports::engine

#endif  // TOLMREPORTS_ENGINE_REPORT_OBJECTS_H_
