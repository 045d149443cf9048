// Preparation: the report's bands walked over its datasets into prepared pages. Two passes
// when the report asks for them (ReportSettings::double_pass): the first only counts the
// pages, so that TOTALPAGES is known, the second builds them; both follow the same rules.
//
// How a report prints:
// - Each report page prints onto pages of its paper: its page headers at the top of every
//   page, the first included, its page footers at the bottom of every page; a band that does
//   not fit above the page footers goes to the next page (a band taller than a whole page
//   prints on a fresh page anyway, cut off at the paper's edge).
// - Its master data bands print one after another, in design order: once per record of the
//   band's dataset, in the dataset's order, or, without a dataset, `row_count` times on
//   whatever record is current. A data band without rows prints nothing, and neither do its
//   headers, groups and footers; a hidden data band prints nothing at all.
// - Headers print before the first row, and again at the top of each later page of the rows
//   when ReprintOnNewPage is set (open group headers with ReprintOnNewPage too); footers
//   after the last row. KeepHeader moves the headers to the next page with the first row
//   when they would stand alone; KeepFooter moves the last row (with the group footers that
//   close after it) to the next page with the footer. Group headers always go with the row
//   that starts their group.
// - A group starts at the first row and whenever its condition's value differs from the
//   previous row's; an outer group starting anew starts the inner ones as well. Group
//   footers close from the inner group outwards with the group's last record current.
//   A hidden group band prints nothing but its group still breaks.
// - Stretching, in a Stretched band only: smActualHeight and smMaxHeight objects take the
//   height of their wrapped text, the band grows to the lowest of them, and smMaxHeight
//   objects then reach the band's new bottom. Everywhere else an object keeps its height and
//   text that does not fit is cut off at the object's box.
// - Text sits kTextGapX inside the box's left and right and kTextGapY inside its top and
//   bottom; lines follow each other at the font's line height plus kLineSpacing. Words wrap
//   at blanks (blanks at a wrap hang past the edge); WordBreak also breaks longer words;
//   AutoWidth fits the width to the widest line, keeping the left edge of left-aligned text,
//   the centre of centred text and the right edge of right-aligned text; then Align places
//   the object in its band (baCenter centres it, baBottom puts it at the bottom, ...).
// - Each bracketed expression of a text is evaluated when its band prints, on the current
//   records; its value prints through the display format, or as its display text; HideZeros
//   drops a numeric 0, a Boolean false and a date-time 0. A text bound to a field prints
//   the field's display text (through its display format when it has one). The first
//   highlight applies while its condition holds.
// - Line# is the row's number in its data band from 1 (in the band's headers, groups and
//   footers: the last row's), Page# the page's number, TOTALPAGES the page count (0 in a
//   single pass). SUM(expr, band) and COUNT(band) add up the rows of the named data band
//   since the band holding them last printed; in the data band itself they run on.
#ifndef TOLMREPORTS_ENGINE_PREPARATION_H_
#define TOLMREPORTS_ENGINE_PREPARATION_H_

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/band.h"
#include "engine/prepared_page.h"
#include "engine/regional_settings.h"
#include "engine/report.h"
#include "platform/font_service.h"

namespace tolmreports::engine {

// Where text sits inside a text object's box, in units, like the platform's text objects.
inline constexpr double kTextGapX = 2;
inline constexpr double kTextGapY = 1;
// Added to a font's line height (ascent + descent) from one line of text to the next.
inline constexpr double kLineSpacing = 2;

// What the last pass printed, for tests and debugging: per page, the bands in print order
// (the page footers last) with their objects, in page coordinates (units).
struct PrintedObject {
  std::string name;
  double left = 0, top = 0, width = 0, height = 0;
  std::string text;  // a text object's printed lines joined with "\n"
};
struct PrintedBand {
  std::string name;
  BandKind kind = BandKind::kMasterData;
  double top = 0, height = 0;
  std::vector<PrintedObject> objects;
};
struct PrintedPage {
  std::vector<PrintedBand> bands;
};
struct PreparationTrace {
  std::vector<PrintedPage> pages;

  // One line per page: the bands' names, the page footers after a "|":
  //   "Cabecalho Header1 gph md md gpf | PageFooter1\nCabecalho md gpf mf | PageFooter1"
  std::string BandTrace() const;
  // Every band with its top and height, every object with its bounds and text.
  std::string Dump() const;
  // The `occurrence`-th printing (from 0) of the object `name` on page `page` (from 0), or
  // nullptr.
  const PrintedObject* Find(std::size_t page, std::string_view name, int occurrence = 0) const;
};

// Tells how far a preparation has come, after each page of each pass; returning false
// stops it with PreparationCancelled. `pass` is 1 or 2 of `passes`; `total_pages` is the
// page count of the first pass while the second runs, else 0.
using PreparationProgress = std::function<bool(int pass, int passes, int pages, int total_pages)>;

// A preparation that its progress callback stopped. A cancel is what the user asked for, not
// an error: it derives from no error class (neither Error nor std::exception), so that no
// handler of errors takes it for one; only the code that gave the callback catches it.
class PreparationCancelled final {
 public:
  const char* what() const noexcept { return "The preparation of the report was cancelled"; }
};

// Prepares `report`: one pass, or two when its settings ask for them. Text is measured with
// `fonts`, the service the devices will draw with; values print by `regional`. When `trace`
// is given it receives what the last pass printed.
// Throws, ending the preparation: ExpressionError, DataError or FormatError naming the object
// (or band) and the expression that could not be compiled or evaluated ("Memo51:
// [SUM(<X."v">,md)]: unknown dataset 'X' at 6"), DataError naming the band whose dataset
// cannot be opened ("md: DataSetConsulta: Missing data provider or data packet"), FontError.
// A SUM ends it too when a value cannot be summed (a text, a Boolean) or the sum goes
// beyond the range of numbers ("Memo51: [<X."v">]: the sum over the rows of md goes beyond
// the range of numbers"); nulls are left out of a sum.
// An expression of an object or band that never prints raises nothing.
// `progress`, when given, is called after each page.
PreparedReport PrepareReport(const Report& report, platform::FontService& fonts, const RegionalSettings& regional,
                             PreparationTrace* trace = nullptr, const PreparationProgress* progress = nullptr);

// Receives each page of the last pass as soon as it is complete, in order.
using PageSink = std::function<void(PreparedPage&& page)>;

// The same, handing each page to `sink` instead of keeping it, so that a device can draw it
// while the next one is prepared and memory stays that of one page. Returns the page count;
// the report's outline goes to `outline` and what its pages cut off to `cut_off` when given.
// Throws as PrepareReport, and whatever `sink` throws.
int PrepareReport(const Report& report, platform::FontService& fonts, const RegionalSettings& regional,
                  const PageSink& sink, PreparationTrace* trace = nullptr,
                  const PreparationProgress* progress = nullptr, std::vector<OutlineEntry>* outline = nullptr,
                  CutOff* cut_off = nullptr);

}  // namespace tolmreports::engine

#endif  // TOLMREPORTS_ENGINE_PREPARATION_H_
