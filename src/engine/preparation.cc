// The band engine. Everything that names a layout object, a dataset or a font is resolved
// once per preparation (Compile); a row then costs its expressions' evaluations, the
// formatting of their values, a measure of each text from cached advances and, in the
// second pass only, the primitives it adds to its page.
#include "engine/preparation.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cmath>
#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "engine/display_format.h"
#include "engine/expression.h"
#include "engine/text_layout.h"
#include "engine/text.h"

namespace tolmreports::engine {
namespace {

// Layout positions are in units of 1/96 inch, while paper sizes and margins are in millimetres:
// 210 mm become about 793.7 units.
constexpr double kUnitsPerMm = 96.0 / 25.4;
// Heights are sums of decimals; a band that fits to within this still fits.
constexpr double kFitTolerance = 1e-6;

// The count pass moves through rows and pages as the build pass does, but Emit returns at once, so
// it yields just the number of pages.
enum class Pass { kCount, kBuild };

// The height of one line of text in whole units, ascent and descent each rounded as the
// platform's text metrics round them.
double LineHeight(const platform::FontMetrics& metrics) {
  // Rounding the parts separately can differ from rounding their sum: 9.5 and 2.5 give 10 + 3 =
  // 13, not 12.
  return std::round(metrics.ascent) + std::round(metrics.descent);
}

// Decides what hide_zeros suppresses. False counts as zero; null and text do not.
bool IsZero(const Value& value) {
  switch (value.kind()) {
    case ValueKind::kBoolean: return !value.boolean();
    case ValueKind::kInteger: return value.integer() == 0;
    case ValueKind::kFloat:
    case ValueKind::kCurrency:
    case ValueKind::kDate:
    case ValueKind::kTime:
    case ValueKind::kDateTime: return value.number() == 0;
    default: return false;
  }
}

DisplayFormat::Kind FormatKindOf(FormatKind kind) {
  switch (kind) {
    case FormatKind::kText: return DisplayFormat::Kind::kText;
    case FormatKind::kNumeric: return DisplayFormat::Kind::kNumeric;
    case FormatKind::kDateTime: return DisplayFormat::Kind::kDateTime;
    case FormatKind::kBoolean: return DisplayFormat::Kind::kBoolean;
  }
  return DisplayFormat::Kind::kText;
}

// A group condition's value, kept from the row that started the group to compare the rows
// after it with; a text is copied out of the evaluation that produced it.
class KeptValue {
 public:
  // An integer is kept as a double so that Equals can compare it with a row whose value comes as
  // another numeric kind.
  void Set(const Value& value) {
    kind_ = value.kind();
    switch (kind_) {
      case ValueKind::kBoolean: boolean_ = value.boolean(); break;
      case ValueKind::kInteger: number_ = static_cast<double>(value.integer()); break;
      case ValueKind::kText:
      case ValueKind::kBlob: text_.assign(value.text()); break;
      case ValueKind::kNull: break;
      default: number_ = value.number(); break;
    }
  }

  bool Equals(const Value& value) const {
    const bool numeric = value.kind() == ValueKind::kInteger || value.is_number();
    const bool kept_numeric = kind_ == ValueKind::kInteger || (kind_ != ValueKind::kText && kind_ != ValueKind::kBlob &&
                                                               kind_ != ValueKind::kNull && kind_ != ValueKind::kBoolean);
    // Integer 3 and float 3.0 are the same group value; kinds that are not numeric must match
    // exactly.
    if (numeric && kept_numeric) {
      const double v = value.kind() == ValueKind::kInteger ? static_cast<double>(value.integer()) : value.number();
      return v == number_;
    }
    if (value.kind() != kind_) return false;
    switch (kind_) {
      // Null equals null, so consecutive rows without a value stay in one group. A group without a
      // condition relies on this too, because ConditionValue returns null for it on each row.
      case ValueKind::kNull: return true;
      case ValueKind::kBoolean: return value.boolean() == boolean_;
      default: return value.text() == text_;
    }
  }

 private:
  ValueKind kind_ = ValueKind::kNull;
  bool boolean_ = false;
  double number_ = 0;
  std::string text_;
};

// Adds the object's (or band's) name to an error of an expression, keeping its kind, and the
// expression's text when the error does not already carry it.
[[noreturn]] void RethrowNamed(const std::string& owner, std::string_view expression) {
  try {
    throw;
  } catch (const ExpressionError& e) {
    throw ExpressionError(owner + ": " + e.what());
  } catch (const DataError& e) {
    throw DataError(owner + ": " + text::Quote(expression, "[", "]") + ": " + e.what());
  } catch (const FormatError& e) {
    throw FormatError(owner + ": " + text::Quote(expression, "[", "]") + ": " + e.what());
  }
}

// Turns the error being handled into a stored one with the owner's name added. Compiling goes on,
// and the error surfaces when the object prints or the group's condition is evaluated.
std::exception_ptr NamedError(const std::string& owner, std::string_view expression) {
  try {
    RethrowNamed(owner, expression);
  } catch (...) {
    return std::current_exception();
  }
}

struct CompiledBand;

// An aggregate of some object's expression: SUM(argument, band) or COUNT(band).
struct Aggregate {
  AggregateKind kind = AggregateKind::kCount;
  std::shared_ptr<const CompiledExpression> argument;
  // Points at the component's own name, so the report must outlive the aggregate.
  const std::string* owner = nullptr;  // the name of the object that holds it, for errors
  std::int64_t count = 0;
  // Integers are summed apart from the other numbers, so a sum of integers alone stays exact and
  // is returned as an integer.
  std::int64_t integer_sum = 0;
  double number_sum = 0;
  // The kind of the sum: kInteger while only integers came, else kCurrency or kFloat.
  ValueKind sum_kind = ValueKind::kInteger;

  // Clears the running figures and keeps the kind, argument and owner, which are set once while
  // compiling.
  void Reset() {
    count = integer_sum = 0;
    number_sum = 0;
    sum_kind = ValueKind::kInteger;
  }
  Value Result() const {
    if (kind == AggregateKind::kCount) return Value::Integer(count);
    if (sum_kind == ValueKind::kInteger) return Value::Integer(integer_sum);
    // Joins the two partial sums: integer 2 and currency 0.50 give 2.50 as currency. Without any
    // rows the method has already returned integer 0.
    return Value::Number(number_sum + static_cast<double>(integer_sum), sum_kind);
  }
};

// A text object as it prints: its compiled expressions and resolved font, and the text and
// lines of its current printing.
struct TextItem {
  const TextObject* object = nullptr;
  std::exception_ptr error;  // the object could not be compiled: raised when it prints
  std::vector<TemplatePart> parts;
  std::shared_ptr<const CompiledExpression> highlight;
  PreparedDisplayFormat format;
  bool formatted = false;
  platform::FontId font = 0;
  // The distance from one line's top to the next, line spacing included.
  double ascent = 0, pitch = 0;
  std::uint8_t decoration = kTextPlain;
  Wrapping wrapping = Wrapping::kNone;
  double wrap_width = 0;
  bool stretches = false;       // its band is Stretched and it has a stretch mode
  bool is_static = false;       // no expressions: laid out once
  bool page_dependent = false;  // reads Page# or TOTALPAGES

  std::string text;
  std::vector<TextLine> lines;
  double content_height = 0;
  bool laid_out = false;  // text and lines are those of the current printing
  bool static_laid_out = false;
  bool lines_valid = false;  // lines are those of text (a text printed again keeps them)

  // What the last printing made, to reuse when the next one prints the same (the rows of a
  // report repeat dates, zeros and kinds): per part, the last value that is no text and the
  // text it printed. next_text is the text being laid out.
  struct PrintedValue {
    bool valid = false;
    Value value = Value::Null();
    std::string text;
  };
  std::vector<PrintedValue> printed_values;  // by part
  std::string next_text;
};

// Whether two values that are no texts are the same value (a number to its last bit), so
// that they print alike.
bool SameValue(const Value& a, const Value& b) {
  if (a.kind() != b.kind()) return false;
  if (a.kind() == ValueKind::kBoolean) return a.boolean() == b.boolean();
  if (a.kind() == ValueKind::kInteger) return a.integer() == b.integer();
  if (a.is_number()) return std::bit_cast<std::uint64_t>(a.number()) == std::bit_cast<std::uint64_t>(b.number());
  return false;
}

struct Item {
  const ReportObject* object = nullptr;
  // Null for pictures and lines, which is how Layout and Emit tell them apart from texts.
  std::unique_ptr<TextItem> text;  // for text objects
};

struct CompiledBand {
  const Band* band = nullptr;
  std::vector<Item> items;
  bool has_stretching = false;
  std::vector<int> accumulates;  // aggregates over this data band's rows
  std::vector<int> resets;       // aggregates held by this band
  // Set by Layout and read by Emit, so a band has to be laid out before it is emitted.
  double height = 0;             // of the current printing
};

// One group level of a data band. The footer is null when the layout has none for it.
struct GroupPlan {
  CompiledBand* header = nullptr;
  CompiledBand* footer = nullptr;
  std::shared_ptr<const CompiledExpression> condition;
  std::exception_ptr condition_error;
  KeptValue value;
  // True from the time the group's first row is on the page until its footer has printed;
  // StartPage repeats the headers of open groups.
  bool open = false;
};

struct DataPlan {
  CompiledBand* band = nullptr;
  std::vector<CompiledBand*> headers, footers;
  std::vector<GroupPlan> groups;  // the outer group first
  // Tells StartPage whether the headers are already out and may be repeated on a new page.
  bool header_printed = false;
};

struct PagePlan {
  const Page* page = nullptr;
  std::vector<CompiledBand*> page_headers, page_footers;
  std::vector<DataPlan> data;
  double width = 0, height = 0;  // units
  double margin_left = 0, margin_top = 0, margin_right = 0, margin_bottom = 0;
};

class Preparer final : public ExpressionScope, public EvaluationContext {
 public:
  // Without a sink the pages are kept in result().
  Preparer(const Report& report, platform::FontService& fonts, const RegionalSettings& regional,
           const PageSink* sink, PreparationTrace* trace, const PreparationProgress* progress)
      : report_(report), fonts_(fonts), regional_(regional), sink_(sink), trace_(trace), progress_(progress) {}

  // Returns the page count.
  int Run() {
    Compile();
    // With a double pass the first pass finds the value of TOTALPAGES. In a single pass that
    // variable reads 0.
    if (report_.settings.double_pass) {
      RunPass(Pass::kCount);
      total_pages_ = page_number_;
    }
    RunPass(Pass::kBuild);
    return page_number_;
  }

  PreparedReport& result() { return result_; }

  // --- ExpressionScope.
  const FieldSource* FindDataSet(std::string_view name) override {
    ReportDataSet* data_set = report_.FindDataSet(name);
    if (data_set == nullptr || data_set->records() == nullptr) return nullptr;
    return Open(*data_set->records());
  }

  int RegisterAggregate(AggregateKind kind, std::shared_ptr<const CompiledExpression> argument,
                        std::string_view band_name) override {
    const Component* component = report_.FindComponent(band_name);
    const Band* band = component != nullptr && component->component_kind() == ComponentKind::kBand
                           ? static_cast<const Band*>(component)
                           : nullptr;
    if (band == nullptr) throw ExpressionError("unknown band " + text::Quote(band_name));
    if (band->kind() != BandKind::kMasterData) {
      throw ExpressionError(text::Quote(band_name) + " is not a master data band");
    }
    // The id is an index and not a pointer because aggregates_ may move its elements as it grows.
    const int id = static_cast<int>(aggregates_.size());
    Aggregate& aggregate = aggregates_.emplace_back();
    aggregate.kind = kind;
    aggregate.argument = std::move(argument);
    // Whoever starts a compilation sets compiling_owner_ and compiling_band_ beforehand; both are
    // read here.
    aggregate.owner = compiling_owner_;
    // The lookup relies on Compile having registered the bands of all pages before compiling any
    // of them. An expression can therefore name a band that stands later in the layout.
    bands_by_band_.at(band)->accumulates.push_back(id);
    // In the data band itself an aggregate runs on: its band's printing does not reset it.
    if (compiling_band_->band != band) compiling_band_->resets.push_back(id);
    return id;
  }

  // --- EvaluationContext.
  Value SystemVariableValue(SystemVariable v) const override {
    switch (v) {
      case SystemVariable::kLine: return Value::Integer(line_);
      case SystemVariable::kPage: return Value::Integer(page_number_);
      case SystemVariable::kTotalPages: return Value::Integer(total_pages_);
    }
    return Value();
  }
  Value AggregateValue(int id) const override { return aggregates_[id].Result(); }

 private:
  // Remembers a record set the first time it is opened, so that RunPass can move it back to its
  // first record.
  RecordSet* Open(RecordSet& records) {
    records.Open();
    if (std::find(opened_.begin(), opened_.end(), &records) == opened_.end()) opened_.push_back(&records);
    return &records;
  }

  // --- Compiling: once per preparation.
  void Compile() {
    for (const auto& page : report_.pages()) {
      for (const auto& band : page->bands()) {
        // Each band is held by its own allocation, so pointers to it in the map and the page plans
        // stay valid while bands_ grows.
        auto compiled = std::make_unique<CompiledBand>();
        compiled->band = band.get();
        bands_by_band_[band.get()] = compiled.get();
        bands_.push_back(std::move(compiled));
      }
    }
    // Needs the map filled by the loop above, since compiling a text may register an aggregate
    // with some other band.
    for (const auto& compiled : bands_) CompileBand(*compiled);
    for (const auto& page : report_.pages()) {
      // Bands of other page kinds are compiled as well, but no pass prints them.
      if (page->kind() == PageKind::kReport) PlanPage(*page);
    }
  }

  void CompileBand(CompiledBand& compiled) {
    const Band& band = *compiled.band;
    compiling_band_ = &compiled;
    for (const auto& object : band.objects()) {
      Item& item = compiled.items.emplace_back();
      item.object = object.get();
      if (object->component_kind() != ComponentKind::kTextObject) continue;
      item.text = std::make_unique<TextItem>();
      CompileText(*item.text, static_cast<const TextObject&>(*object), band);
      if (item.text->stretches) compiled.has_stretching = true;
    }
    compiling_band_ = nullptr;
  }

  void CompileText(TextItem& item, const TextObject& object, const Band& band) {
    item.object = &object;
    compiling_owner_ = &object.name();
    item.font = fonts_.Resolve(object.font.face, platform::MakeFontStyle(object.font.bold, object.font.italic));
    const platform::FontMetrics metrics = fonts_.Metrics(item.font, object.font.size);
    item.ascent = metrics.ascent;
    // A line is as tall as the platform's text metrics make it at 96 pixels per inch: a whole
    // number of pixels (units). The layouts are designed to that measure: one line of an
    // 11 px Arial (12.29 units of linear height) fills a 16-unit object exactly.
    item.pitch = LineHeight(metrics) + kLineSpacing;
    item.decoration = (object.font.underline ? kTextUnderline : 0) | (object.font.strikeout ? kTextStrikeout : 0);
    item.wrapping = !object.word_wrap || object.auto_width ? Wrapping::kNone
                    : object.word_break                    ? Wrapping::kWordsAndLongWords
                                                           : Wrapping::kWords;
    item.wrap_width = std::max(0.0, object.bounds.width - 2 * kTextGapX);
    item.stretches = band.stretched && object.stretch_mode != StretchMode::smDontStretch;
    if (!object.display_format.empty()) {
      item.formatted = true;
      DisplayFormat format;
      format.kind = FormatKindOf(object.display_format.kind);
      format.format = object.display_format.format;
      format.decimal_separator = object.display_format.decimal_separator;
      item.format = PreparedDisplayFormat(std::move(format));
    }

    std::string source;  // what is being compiled, for the error message
    try {
      if (!object.data_field.empty()) {
        const std::string& data_set =
            object.data_set != nullptr ? object.data_set->user_name() : object.data_set_name;
        source = data_set + ".\"" + object.data_field + "\"";
        item.parts.push_back(TemplatePart{{}, CompileExpression(source, *this)});
      } else {
        source = object.text;
        Template compiled = ParseTemplate(object.text, *this);
        item.parts = compiled.parts();
      }
      if (!object.highlight.condition.empty()) {
        source = object.highlight.condition;
        item.highlight = CompileExpression(object.highlight.condition, *this);
      }
    } catch (const ExpressionError&) {
      item.error = NamedError(object.name(), source);
    } catch (const DataError&) {
      item.error = NamedError(object.name(), source);
    }
    item.is_static = item.error == nullptr &&
                     std::none_of(item.parts.begin(), item.parts.end(), [](const TemplatePart& p) { return p.expression; });
    for (const TemplatePart& part : item.parts) {
      if (part.expression && (UsesSystemVariable(*part.expression, SystemVariable::kPage) ||
                              UsesSystemVariable(*part.expression, SystemVariable::kTotalPages))) {
        item.page_dependent = true;
      }
    }
    compiling_owner_ = nullptr;
  }

  // Ties headers, groups and footers to their data bands by design position.
  void PlanPage(const Page& page) {
    PagePlan& plan = pages_.emplace_back();
    plan.page = &page;
    plan.width = page.paper_width * kUnitsPerMm;
    plan.height = page.paper_height * kUnitsPerMm;
    plan.margin_left = page.margin_left * kUnitsPerMm;
    plan.margin_top = page.margin_top * kUnitsPerMm;
    plan.margin_right = page.margin_right * kUnitsPerMm;
    plan.margin_bottom = page.margin_bottom * kUnitsPerMm;

    std::vector<const Band*> bands;
    for (const auto& band : page.bands()) bands.push_back(band.get());
    std::stable_sort(bands.begin(), bands.end(), [](const Band* a, const Band* b) { return a->top < b->top; });

    std::vector<CompiledBand*> pending_headers, pending_groups;
    DataPlan* current = nullptr;
    int next_footer_group = -1;  // the group that the next group footer closes
    for (const Band* band : bands) {
      CompiledBand* compiled = bands_by_band_.at(band);
      switch (band->kind()) {
        case BandKind::kPageHeader: plan.page_headers.push_back(compiled); break;
        case BandKind::kPageFooter: plan.page_footers.push_back(compiled); break;
        case BandKind::kHeader: pending_headers.push_back(compiled); break;
        case BandKind::kGroupHeader: pending_groups.push_back(compiled); break;
        case BandKind::kMasterData: {
          current = &plan.data.emplace_back();
          current->band = compiled;
          current->headers = std::move(pending_headers);
          for (CompiledBand* header : pending_groups) {
            GroupPlan& group = current->groups.emplace_back();
            group.header = header;
            CompileCondition(group);
          }
          pending_headers.clear();
          pending_groups.clear();
          next_footer_group = static_cast<int>(current->groups.size()) - 1;
          break;
        }
        case BandKind::kGroupFooter:
          if (current != nullptr && next_footer_group >= 0) current->groups[next_footer_group--].footer = compiled;
          break;
        case BandKind::kFooter:
          if (current != nullptr) current->footers.push_back(compiled);
          break;
      }
    }
  }

  void CompileCondition(GroupPlan& group) {
    const Band& band = *group.header->band;
    // Without a condition the group never changes value and spans all rows of the data band.
    if (band.condition.empty()) return;
    // An aggregate used in the condition is registered as held by the group header, and is reset
    // when that header prints.
    compiling_band_ = group.header;
    compiling_owner_ = &band.name();
    try {
      group.condition = CompileExpression(band.condition, *this);
    } catch (const ExpressionError&) {
      group.condition_error = NamedError(band.name(), band.condition);
    } catch (const DataError&) {
      group.condition_error = NamedError(band.name(), band.condition);
    }
    compiling_band_ = nullptr;
    compiling_owner_ = nullptr;
  }

  // --- A pass.
  void RunPass(Pass pass) {
    pass_ = pass;
    page_number_ = 0;
    built_pages_ = 0;
    line_ = 0;
    result_.pages.clear();
    result_.outline.clear();
    result_.cut_off = CutOff{};
    cut_objects_.clear();
    if (trace_ != nullptr) trace_->pages.clear();
    for (Aggregate& aggregate : aggregates_) aggregate.Reset();
    for (RecordSet* records : opened_) records->MoveTo(0);
    for (PagePlan& plan : pages_) {
      plan_ = &plan;
      StartPage();
      for (DataPlan& data : plan.data) PrintDataBand(data);
      EndPage();
    }
    plan_ = nullptr;
  }

  void StartPage() {
    ++page_number_;
    const PagePlan& plan = *plan_;
    if (pass_ == Pass::kBuild) {
      page_ = &current_.emplace(plan.page->paper_width, plan.page->paper_height, plan.page->orientation);
      page_->Reserve(last_page_size_);
      if (trace_ != nullptr) trace_->pages.emplace_back();
    }
    cursor_ = plan.margin_top;
    double footers = 0;
    for (const CompiledBand* footer : plan.page_footers) {
      if (footer->band->visible) footers += footer->band->height;
    }
    body_bottom_ = plan.height - plan.margin_bottom - footers;
    for (CompiledBand* header : plan.page_headers) PrintAt(*header);
    // The rows in progress continue under their headers.
    if (active_ != nullptr && active_->header_printed) {
      for (CompiledBand* header : active_->headers) {
        if (header->band->reprint_on_new_page) PrintAt(*header, Printing::kAgain);
      }
      for (GroupPlan& group : active_->groups) {
        if (group.open && group.header->band->reprint_on_new_page) PrintAt(*group.header, Printing::kAgain);
      }
    }
    page_fresh_ = true;
  }

  void EndPage() {
    const PagePlan& plan = *plan_;
    double total = 0;
    for (CompiledBand* footer : plan.page_footers) {
      if (footer->band->visible) total += Layout(*footer);
    }
    double y = plan.height - plan.margin_bottom - total;
    for (CompiledBand* footer : plan.page_footers) {
      if (footer->band->visible) {
        Emit(*footer, y);
        y += footer->height;
      }
      ResetAggregates(*footer);
    }
    if (pass_ == Pass::kBuild) {
      last_page_size_ = current_->GetMark();
      if (sink_ != nullptr) {
        (*sink_)(std::move(*current_));
      } else {
        result_.pages.push_back(std::move(*current_));
      }
      current_.reset();
      page_ = nullptr;
      ++built_pages_;
    }
    if (progress_ != nullptr && *progress_) {
      const int passes = report_.settings.double_pass ? 2 : 1;
      const int pass = pass_ == Pass::kCount ? 1 : passes;
      if (!(*progress_)(pass, passes, page_number_, pass_ == Pass::kBuild ? total_pages_ : 0)) {
        throw PreparationCancelled();
      }
    }
  }

  // Prints a band at the cursor, fitting or not (page headers, reprinted headers). A band
  // printed again keeps its aggregates running.
  enum class Printing { kFirst, kAgain };
  // Makes no check for room, which also means that StartPage can call it without causing another
  // page break.
  void PrintAt(CompiledBand& band, Printing printing = Printing::kFirst) {
    if (band.band->visible) {
      Layout(band);
      Emit(band, cursor_);
      cursor_ += band.height;
    }
    if (printing == Printing::kFirst) ResetAggregates(band);
  }

  // Prints the bands of block_ one under another on this page when they fit above the page
  // footers, else on the next page.
  void PlaceBlock() {
    double total = 0;
    for (CompiledBand* band : block_) {
      if (band->band->visible) total += Layout(*band);
    }
    if (cursor_ + total > body_bottom_ + kFitTolerance && !page_fresh_) {
      EndPage();
      StartPage();
      // Laid out again: what the bands print may depend on the page.
      for (CompiledBand* band : block_) {
        if (band->band->visible) Layout(*band);
      }
    }
    for (CompiledBand* band : block_) {
      if (band->band->visible) {
        const bool outlined = band->band->kind() == BandKind::kGroupHeader && pass_ == Pass::kBuild;
        outline_texts_.clear();
        outlining_ = outlined;
        Emit(*band, cursor_);
        outlining_ = false;
        if (outlined) AddOutlineEntry(*band, cursor_);
        cursor_ += band->height;
        page_fresh_ = false;
      }
      ResetAggregates(*band);
    }
    block_.clear();
  }

  // Records a group header that printed at `top` in the report's outline. Its entry is the
  // header's text as the page shows it, read line by line from the top and each line from
  // the left, each text whole (also where its box cuts it off). The lines of fixed texts
  // alone are left out when another line holds a value: they are the column titles that
  // share the band ("Data 25/11/2022" over "Descrição Histórico ..."); a header of fixed
  // texts only keeps them all.
  void AddOutlineEntry(const CompiledBand& band, double top) {
    if (active_ == nullptr) return;
    OutlineEntry entry;
    for (std::size_t g = 0; g < active_->groups.size(); ++g) {
      if (active_->groups[g].header == &band) entry.level = static_cast<int>(g);
    }
    std::vector<OutlineText>& texts = outline_texts_;
    std::stable_sort(texts.begin(), texts.end(), [](const OutlineText& a, const OutlineText& b) { return a.top < b.top; });
    // Lines: a text whose middle lies within the first text of a line belongs to that line.
    struct Line {
      std::size_t begin, end;
      bool has_value;
    };
    std::vector<Line> lines;
    for (std::size_t i = 0; i < texts.size(); ++i) {
      const OutlineText& first = lines.empty() ? texts[i] : texts[lines.back().begin];
      const double middle = texts[i].top + texts[i].height / 2;
      if (lines.empty() || middle > first.top + first.height) lines.push_back({i, i, false});
      lines.back().end = i + 1;
      lines.back().has_value = lines.back().has_value || !texts[i].fixed;
    }
    const bool values = std::any_of(lines.begin(), lines.end(), [](const Line& line) { return line.has_value; });
    for (const Line& line : lines) {
      if (values && !line.has_value) continue;
      std::stable_sort(texts.begin() + static_cast<std::ptrdiff_t>(line.begin),
                       texts.begin() + static_cast<std::ptrdiff_t>(line.end),
                       [](const OutlineText& a, const OutlineText& b) { return a.left < b.left; });
      for (std::size_t i = line.begin; i < line.end; ++i) {
        if (texts[i].text.empty()) continue;
        if (!entry.text.empty()) entry.text += ' ';
        entry.text += texts[i].text;
      }
    }
    entry.page = built_pages_;
    entry.y = static_cast<float>(top);
    result_.outline.push_back(std::move(entry));
  }

  // Records an object that printed in `box` (page units) when it reaches past the printable
  // width or the paper's bottom edge; `fixed_text` is a fixed text object's text, else empty.
  void NoteCut(const ReportObject& object, const Bounds& box, std::string_view fixed_text) {
    // Less than half a unit past (a tenth of a millimetre) is the layouts' rounding.
    constexpr double kEdgeTolerance = 0.5;
    const double right = plan_->width - plan_->margin_right, bottom = plan_->height;
    const double past_right = box.left + box.width - right, past_bottom = box.top + box.height - bottom;
    if (past_right <= kEdgeTolerance && past_bottom <= kEdgeTolerance) return;
    CutOff& cut = result_.cut_off;
    if (past_right > kEdgeTolerance) cut.width_mm = std::max(cut.width_mm, past_right / kUnitsPerMm);
    if (past_bottom > kEdgeTolerance) cut.height_mm = std::max(cut.height_mm, past_bottom / kUnitsPerMm);
    if (!cut_objects_.insert(&object).second) return;
    ++cut.objects;
    if (fixed_text.empty()) return;
    const bool whole = box.left >= right - kEdgeTolerance || box.top >= bottom - kEdgeTolerance;
    std::vector<std::string>& texts = whole ? cut.whole_texts : cut.part_texts;
    if (std::find(texts.begin(), texts.end(), fixed_text) == texts.end()) texts.emplace_back(fixed_text);
  }

  // A text of the group header being printed, for its outline entry: its lines joined. A
  // value that prints empty still marks its line as a line of values.
  void NoteOutlineText(const TextItem& item, const Bounds& box) {
    std::string text;
    for (const TextLine& line : item.lines) {
      if (line.begin == line.end) continue;
      if (!text.empty()) text += ' ';
      text.append(item.text, line.begin, line.end - line.begin);
    }
    const std::size_t first = text.find_first_not_of(' '), last = text.find_last_not_of(' ');
    if (first == std::string::npos && item.is_static) return;
    outline_texts_.push_back(OutlineText{first == std::string::npos ? std::string() : text.substr(first, last - first + 1),
                                         box.left, box.top, box.height, item.is_static});
  }

  // Prints a band as a block of its own. block_ has to be empty here, or the bands waiting in it
  // would print along with this one.
  void Show(CompiledBand& band) {
    block_.push_back(&band);
    PlaceBlock();
  }

  RecordSet* RecordsOf(const Band& band) {
    const ReportDataSet* data_set =
        band.data_set() != nullptr ? band.data_set()
        : band.data_set_name().empty() ? nullptr
                                       : report_.FindDataSet(band.data_set_name());
    if (data_set == nullptr || data_set->records() == nullptr) return nullptr;
    try {
      return Open(*data_set->records());
    } catch (const DataError& e) {
      throw DataError(band.name() + ": " + text::Quote(data_set->user_name(), "", "") + ": " + e.what());
    }
  }

  void PrintDataBand(DataPlan& plan) {
    const Band& band = *plan.band->band;
    // An invisible data band is skipped as a whole: its headers, groups and footers do not print
    // and its rows add nothing to aggregates.
    if (!band.visible) return;
    RecordSet* records = RecordsOf(band);
    const int count = records != nullptr ? records->RecordCount() : band.row_count;
    // Without rows the band's headers and footers do not print either.
    if (count == 0) return;

    active_ = &plan;
    plan.header_printed = false;
    for (GroupPlan& group : plan.groups) group.open = false;
    const int groups = static_cast<int>(plan.groups.size());
    for (int row = 0; row < count; ++row) {
      if (records != nullptr) records->MoveTo(row);
      // The outermost group that starts with this row.
      int start = row == 0 ? 0 : groups;
      for (int g = 0; row > 0 && g < groups; ++g) {
        // The search runs from the outside in and stops at the first change, because a new outer
        // group restarts the groups inside it as well. For rows A, A, B in one group, `start` is
        // 0, 1, 0.
        if (!plan.groups[g].value.Equals(ConditionValue(plan.groups[g]))) {
          start = g;
          break;
        }
      }
      if (row > 0 && start < groups) {
        // The ended groups' footers must show the last row of their group, so the records step
        // back one row while they print and return afterwards. line_ still has that row's number
        // too.
        if (records != nullptr) records->MoveTo(row - 1);
        CloseGroups(plan, start);
        if (records != nullptr) records->MoveTo(row);
      }
      // Groups outside `start` keep the value of the row that began them, which is equal by the
      // comparison above.
      for (int g = start; g < groups; ++g) plan.groups[g].value.Set(ConditionValue(plan.groups[g]));

      line_ = row + 1;
      if (row == 0) {
        for (CompiledBand* header : plan.headers) {
          if (band.keep_header) {
            // Headers to be kept with the rows wait in the block and print together with the first
            // row, so they are not left alone at the foot of a page.
            block_.push_back(header);
          } else {
            Show(*header);
          }
        }
        // With keep_header the flag stays false until the block is placed. Otherwise a page break
        // in PlaceBlock would repeat headers that the block itself is about to print.
        if (!band.keep_header) plan.header_printed = true;
      }
      for (int g = start; g < groups; ++g) block_.push_back(plan.groups[g].header);
      // Done before the block is laid out, so that a running total in the data band includes its
      // own row.
      Accumulate(*plan.band);
      block_.push_back(plan.band);
      const bool last = row == count - 1;
      if (last && band.keep_footer) {
        // The last row and the closing footers form one block, inner groups first, so that the
        // footers do not end up on a page without a row.
        for (int g = groups - 1; g >= 0; --g) {
          if (plan.groups[g].footer != nullptr) block_.push_back(plan.groups[g].footer);
        }
        for (CompiledBand* footer : plan.footers) block_.push_back(footer);
      }
      PlaceBlock();
      plan.header_printed = true;
      // Set after PlaceBlock, so that a page break there does not repeat the header the block
      // contains. With keep_footer the last row's groups have already printed their footers and
      // count as closed.
      for (int g = start; g < groups; ++g) plan.groups[g].open = !(last && band.keep_footer);
    }
    if (!band.keep_footer) {
      // The records still stand on the last row, which is what the closing footers read.
      CloseGroups(plan, 0);
      for (CompiledBand* footer : plan.footers) Show(*footer);
    }
    active_ = nullptr;
  }

  // Closes the groups from the innermost to `outermost`, printing their footers.
  void CloseGroups(DataPlan& plan, int outermost) {
    // From the inside out, because an inner footer prints above the footer of the group around it.
    for (int g = static_cast<int>(plan.groups.size()) - 1; g >= outermost; --g) {
      GroupPlan& group = plan.groups[g];
      // Still open while its footer prints: a new page there repeats the group's header.
      if (group.footer != nullptr) Show(*group.footer);
      group.open = false;
    }
  }

  Value ConditionValue(const GroupPlan& group) {
    // A condition that did not compile raises its error here, at the first row, and so not for a
    // data band without rows.
    if (group.condition_error) std::rethrow_exception(group.condition_error);
    if (!group.condition) return Value();
    try {
      return Evaluate(*group.condition, *this, state_);
    } catch (...) {
      RethrowNamed(group.header->band->name(), group.header->band->condition);
    }
  }

  void Accumulate(const CompiledBand& band) {
    for (int id : band.accumulates) {
      Aggregate& aggregate = aggregates_[id];
      ++aggregate.count;
      if (aggregate.kind != AggregateKind::kSum) continue;
      Value value;
      try {
        value = Evaluate(*aggregate.argument, *this, state_);
      } catch (...) {
        RethrowNamed(*aggregate.owner, ExpressionText(*aggregate.argument));
      }
      switch (value.kind()) {
        case ValueKind::kNull: break;
        case ValueKind::kInteger: {
          // Past the range of whole numbers the sum goes on as a real number.
          std::int64_t sum = 0;
          if (__builtin_add_overflow(aggregate.integer_sum, value.integer(), &sum)) {
            aggregate.number_sum += static_cast<double>(aggregate.integer_sum) + static_cast<double>(value.integer());
            aggregate.integer_sum = 0;
            if (aggregate.sum_kind == ValueKind::kInteger) aggregate.sum_kind = ValueKind::kFloat;
          } else {
            aggregate.integer_sum = sum;
          }
          break;
        }
        case ValueKind::kCurrency:
          aggregate.number_sum += value.number();
          if (aggregate.sum_kind == ValueKind::kInteger) aggregate.sum_kind = ValueKind::kCurrency;
          break;
        case ValueKind::kFloat:
        case ValueKind::kDate:
        case ValueKind::kTime:
        case ValueKind::kDateTime:
          aggregate.number_sum += value.number();
          aggregate.sum_kind = ValueKind::kFloat;
          break;
        default:
          throw ExpressionError(*aggregate.owner + ": " + text::Quote(ExpressionText(*aggregate.argument), "[", "]") +
                                ": " +
                                (value.kind() == ValueKind::kBoolean ? (value.boolean() ? "True" : "False")
                                                                     : text::Quote(value.text())) +
                                " cannot be summed");
      }
      // A sum past the largest number would print as INF: the total is wrong, so the run ends.
      if (!std::isfinite(aggregate.number_sum)) {
        throw ExpressionError(*aggregate.owner + ": " + text::Quote(ExpressionText(*aggregate.argument), "[", "]") +
                              ": the sum over the rows of " + band.band->name() +
                              " goes beyond the range of numbers");
      }
    }
  }

  void ResetAggregates(const CompiledBand& band) {
    // A band holds the aggregates that its own texts or condition registered, so it clears those
    // and leaves the aggregates of other bands running.
    for (int id : band.resets) aggregates_[id].Reset();
  }

  // --- A band's printing.

  // Lays out what decides the band's height and returns it: in a Stretched band, the
  // stretching texts, evaluated and broken into lines.
  double Layout(CompiledBand& compiled) {
    const Band& band = *compiled.band;
    double height = band.height;
    for (Item& item : compiled.items) {
      // Marks the texts as stale, so each printing evaluates them anew. In a band that does not
      // stretch this is left to EmitText, and the count pass then never evaluates them.
      if (item.text) item.text->laid_out = false;
    }
    if (compiled.has_stretching) {
      for (Item& item : compiled.items) {
        TextItem* text = item.text.get();
        // Invisible objects neither stretch the band nor have their expressions evaluated.
        if (text == nullptr || !text->stretches || !item.object->visible) continue;
        LayOutText(*text);
        // The band grows but does not shrink: with a height of 20, a text at 4 with 40 units of
        // content makes it 44, while one with 10 units leaves it at 20.
        height = std::max(height, item.object->bounds.top + text->content_height);
      }
    }
    compiled.height = height;
    return height;
  }

  void LayOutText(TextItem& item) {
    if (item.laid_out) return;
    if (item.error) std::rethrow_exception(item.error);
    if (!item.is_static || !item.static_laid_out) {
      std::string& text = item.next_text;
      text.clear();
      item.printed_values.resize(item.parts.size());
      for (std::size_t i = 0; i < item.parts.size(); ++i) {
        const TemplatePart& part = item.parts[i];
        if (!part.expression) {
          text += part.literal;
        } else {
          AppendValue(item, *part.expression, item.printed_values[i], text);
        }
      }
      // The same text breaks into the same lines.
      if (!item.lines_valid || text != item.text) {
        item.text.swap(text);
        BreakLines(fonts_, item.font, item.object->font.size, item.text, item.wrap_width, item.wrapping, item.lines);
        item.content_height = static_cast<double>(item.lines.size()) * item.pitch + 2 * kTextGapY;
        item.lines_valid = true;
      }
      item.static_laid_out = item.is_static;
    }
    item.laid_out = true;
  }

  // Appends to `text` what the expression's value prints; `printed` is the part's last value.
  void AppendValue(TextItem& item, const CompiledExpression& expression, TextItem::PrintedValue& printed,
                   std::string& text) {
    try {
      const Value value = Evaluate(expression, *this, state_);
      if (value.is_null() || (item.object->hide_zeros && IsZero(value))) return;
      if (value.is_text() && !item.formatted) {
        text += value.text();
        return;
      }
      if (value.is_text() || value.kind() == ValueKind::kBlob) {
        text += item.formatted ? item.format.Apply(value, regional_) : DisplayText(value, regional_);
        return;
      }
      if (!printed.valid || !SameValue(printed.value, value)) {
        printed.valid = false;
        printed.text = item.formatted ? item.format.Apply(value, regional_) : DisplayText(value, regional_);
        printed.value = value;
        printed.valid = true;
      }
      text += printed.text;
    } catch (...) {
      RethrowNamed(item.object->name(), ExpressionText(expression));
    }
  }

  // Called from EmitText, so the condition is evaluated in the build pass and with the record that
  // is being printed.
  bool Highlighted(const TextItem& item) {
    if (!item.highlight) return false;
    try {
      return EvaluateCondition(*item.highlight, *this, state_);
    } catch (...) {
      RethrowNamed(item.object->name(), item.object->highlight.condition);
    }
  }

  // Places an object in its band by its Align (after any stretching and automatic width).
  static void AlignInBand(Bounds& b, Align align, double band_width, double band_height) {
    switch (align) {
      case Align::baNone: break;
      case Align::baLeft: b.left = 0; break;
      case Align::baRight: b.left = band_width - b.width; break;
      case Align::baCenter: b.left = (band_width - b.width) / 2; break;
      case Align::baWidth:
        b.left = 0;
        b.width = band_width;
        break;
      // Uses the height after stretching, so such an object moves down with the band's lower edge.
      case Align::baBottom: b.top = band_height - b.height; break;
      case Align::baClient: b = Bounds{0, 0, band_width, band_height}; break;
    }
  }

  void Emit(CompiledBand& compiled, double top) {
    // The count pass needs no more than the heights that Layout has found.
    if (pass_ != Pass::kBuild) return;
    const Band& band = *compiled.band;
    const double left = plan_->margin_left + band.left;
    PrintedBand* printed = nullptr;
    if (trace_ != nullptr) {
      // The pointer is valid while this band is emitted; adding the next band to the trace may
      // move it.
      printed = &trace_->pages.back().bands.emplace_back();
      printed->name = band.name();
      printed->kind = band.kind();
      printed->top = top;
      printed->height = compiled.height;
    }
    for (Item& item : compiled.items) {
      const ReportObject& object = *item.object;
      if (!object.visible) continue;
      if (item.text) {
        EmitText(*item.text, compiled, left, top, printed);
      } else if (object.component_kind() == ComponentKind::kPictureObject) {
        EmitPicture(static_cast<const PictureObject&>(object), compiled, left, top, printed);
      } else {
        // Reached by what is neither a text nor a picture, so a further kind of object would need
        // its own branch before this cast.
        EmitLine(static_cast<const LineObject&>(object), compiled, left, top, printed);
      }
    }
  }

  void EmitText(TextItem& item, const CompiledBand& band, double band_left, double band_top, PrintedBand* printed) {
    const TextObject& object = *item.object;
    if (item.page_dependent) item.laid_out = false;
    LayOutText(item);

    Bounds b = object.bounds;
    if (item.stretches) {
      if (object.stretch_mode == StretchMode::smActualHeight) b.height = item.content_height;
      if (object.stretch_mode == StretchMode::smMaxHeight) b.height = band.height - b.top;
    }
    if (object.auto_width) {
      double widest = 0;
      for (const TextLine& line : item.lines) widest = std::max(widest, line.width);
      const double width = widest + 2 * kTextGapX;
      if (object.horizontal_alignment == HorizontalAlignment::kCenter) b.left += (b.width - width) / 2;
      if (object.horizontal_alignment == HorizontalAlignment::kRight) b.left += b.width - width;
      b.width = width;
    }
    AlignInBand(b, object.align, band.band->width, band.height);

    const bool highlighted = Highlighted(item);
    const std::optional<Color> fill =
        highlighted && object.highlight.fill ? object.highlight.fill : object.fill;
    const Color color =
        highlighted && object.highlight.font_color ? *object.highlight.font_color : object.font.color;
    const double x = band_left + b.left, y = band_top + b.top;
    const Rect box{static_cast<float>(x), static_cast<float>(y), static_cast<float>(b.width),
                   static_cast<float>(b.height)};
    if (fill) page_->AddRect(box, *fill);
    NoteCut(object, Bounds{x, y, b.width, b.height}, item.is_static ? std::string_view(item.text) : std::string_view());
    if (outlining_) NoteOutlineText(item, Bounds{x, y, b.width, b.height});

    const double block = static_cast<double>(item.lines.size()) * item.pitch - kLineSpacing;
    double first_top = y + kTextGapY;
    if (object.vertical_alignment == VerticalAlignment::kCenter) first_top = y + (b.height - block) / 2;
    if (object.vertical_alignment == VerticalAlignment::kBottom) first_top = y + b.height - kTextGapY - block;
    const double inner_left = x + kTextGapX, inner_width = b.width - 2 * kTextGapX;
    auto line_left = [&](const TextLine& line) {
      switch (object.horizontal_alignment) {
        case HorizontalAlignment::kLeft: return inner_left;
        case HorizontalAlignment::kRight: return inner_left + inner_width - line.width;
        case HorizontalAlignment::kCenter: return inner_left + (inner_width - line.width) / 2;
      }
      return inner_left;
    };
    // A clip only for a text that does not fit its box: most texts fit.
    bool overflows = first_top < y - kFitTolerance || first_top + block > y + b.height + kFitTolerance;
    for (const TextLine& line : item.lines) {
      if (overflows) break;
      const double lx = line_left(line);
      overflows = line.begin != line.end && (lx < x - kFitTolerance || lx + line.width > x + b.width + kFitTolerance);
    }
    const ClipId clip = overflows ? page_->AddClip(box) : kNoClip;
    const float size = static_cast<float>(object.font.size);
    const std::string_view text = item.text;
    // What the page shows of the text: its clip, and the paper. A line wholly outside that is
    // not written, so the page's text (a PDF's, the preview's find) holds only what is seen; a
    // line partly inside stays, cut off by its clip or the paper's edge.
    double seen_left = 0, seen_top = 0, seen_right = page_->width_units(), seen_bottom = page_->height_units();
    if (overflows) {
      seen_left = std::max(seen_left, x);
      seen_top = std::max(seen_top, y);
      seen_right = std::min(seen_right, x + b.width);
      seen_bottom = std::min(seen_bottom, y + b.height);
    }
    for (std::size_t i = 0; i < item.lines.size(); ++i) {
      const TextLine& line = item.lines[i];
      const double line_top = first_top + static_cast<double>(i) * item.pitch;
      if (line_top >= seen_bottom) break;
      if (line.begin == line.end) continue;
      const double lx = line_left(line);
      // Seen when some of the line's box is inside (an empty clip shows nothing).
      const double seen_width = std::min(seen_right, lx + line.width) - std::max(seen_left, lx);
      const double seen_height = std::min(seen_bottom, line_top + item.pitch) - std::max(seen_top, line_top);
      if (!(seen_width > 0 && seen_height > 0)) continue;
      const std::string_view line_text = text.substr(line.begin, line.end - line.begin);
      page_->AddText(fonts_, item.font, size, color, static_cast<float>(lx),
                     static_cast<float>(line_top + item.ascent), line_text, item.decoration, clip);
    }
    EmitFrame(object.frame, x, y, b.width, b.height);

    if (printed != nullptr) {
      PrintedObject& o = printed->objects.emplace_back();
      o.name = object.name();
      o.left = x;
      o.top = y;
      o.width = b.width;
      o.height = b.height;
      for (std::size_t i = 0; i < item.lines.size(); ++i) {
        if (i > 0) o.text += '\n';
        o.text += text.substr(item.lines[i].begin, item.lines[i].end - item.lines[i].begin);
      }
    }
  }

  void EmitFrame(const Frame& frame, double x, double y, double w, double h) {
    // `sides` is a set of bits, tested one by one below. No sides or a width of zero draws
    // nothing.
    if (frame.sides == kFrameNone || frame.width <= 0) return;
    const auto side = [&](double x1, double y1, double x2, double y2) {
      page_->AddLine(static_cast<float>(x1), static_cast<float>(y1), static_cast<float>(x2), static_cast<float>(y2),
                     static_cast<float>(frame.width), frame.style, frame.color);
    };
    if (frame.sides & kFrameTop) side(x, y, x + w, y);
    if (frame.sides & kFrameBottom) side(x, y + h, x + w, y + h);
    if (frame.sides & kFrameLeft) side(x, y, x, y + h);
    if (frame.sides & kFrameRight) side(x + w, y, x + w, y + h);
  }

  // An object's box on the page once aligned in its band, recorded for the trace.
  Bounds PlaceInBand(const ReportObject& object, const CompiledBand& band, double band_left, double band_top,
                     PrintedBand* printed) {
    Bounds b = object.bounds;
    // Aligned first in band coordinates, then moved to the page, because AlignInBand sets
    // positions relative to the band.
    AlignInBand(b, object.align, band.band->width, band.height);
    b.left += band_left;
    b.top += band_top;
    // Recorded before the caller decides whether to draw, so an empty picture or a line without
    // width still appears in the trace.
    if (printed != nullptr) printed->objects.push_back(PrintedObject{object.name(), b.left, b.top, b.width, b.height, {}});
    return b;
  }

  void EmitPicture(const PictureObject& object, const CompiledBand& band, double band_left, double band_top,
                   PrintedBand* printed) {
    const Bounds b = PlaceInBand(object, band, band_left, band_top, printed);
    NoteCut(object, b, {});
    const double x = b.left, y = b.top;
    const Image* image = object.picture.get();
    if (image == nullptr || image->width <= 0 || image->height <= 0) return;
    double w = image->width, h = image->height;
    if (object.stretch) {
      if (object.keep_aspect) {
        const double scale = std::min(b.width / w, b.height / h);
        w *= scale;
        h *= scale;
      } else {
        w = b.width;
        h = b.height;
      }
    }
    const double px = object.center ? x + (b.width - w) / 2 : x;
    const double py = object.center ? y + (b.height - h) / 2 : y;
    const bool overflows = w > b.width + kFitTolerance || h > b.height + kFitTolerance;
    const Rect box{static_cast<float>(x), static_cast<float>(y), static_cast<float>(b.width),
                   static_cast<float>(b.height)};
    const ClipId clip = overflows ? page_->AddClip(box) : kNoClip;
    const std::uint32_t index = page_->AddImage(object.picture);
    page_->AddPicture(Rect{static_cast<float>(px), static_cast<float>(py), static_cast<float>(w), static_cast<float>(h)},
                      index, object.high_quality ? ImageScaling::kSmooth : ImageScaling::kNearest, clip);
  }

  void EmitLine(const LineObject& object, const CompiledBand& band, double band_left, double band_top,
                PrintedBand* printed) {
    const Bounds b = PlaceInBand(object, band, band_left, band_top, printed);
    const double x = b.left, y = b.top;
    if (object.line_width <= 0) return;
    NoteCut(object, b, {});
    double x2 = x, y2 = y;
    if (object.diagonal) {
      x2 = x + b.width;
      y2 = y + b.height;
    } else if (b.width >= b.height) {
      x2 = x + b.width;  // a horizontal rule along the box's top
    } else {
      y2 = y + b.height;  // a vertical rule along its left edge
    }
    page_->AddLine(static_cast<float>(x), static_cast<float>(y), static_cast<float>(x2), static_cast<float>(y2),
                   static_cast<float>(object.line_width), object.style, object.color);
  }

  const Report& report_;
  platform::FontService& fonts_;
  const RegionalSettings& regional_;
  const PageSink* sink_;
  PreparationTrace* trace_;
  const PreparationProgress* progress_;
  PreparedPage::Mark last_page_size_;  // of the page built last, to reserve the next one's room
  int built_pages_ = 0;  // pages handed on in the build pass (kept or given to the sink)

  std::vector<std::unique_ptr<CompiledBand>> bands_;
  std::unordered_map<const Band*, CompiledBand*> bands_by_band_;
  std::vector<PagePlan> pages_;
  std::vector<Aggregate> aggregates_;
  std::vector<RecordSet*> opened_;
  CompiledBand* compiling_band_ = nullptr;
  const std::string* compiling_owner_ = nullptr;
  // Handed to each evaluation of every expression, so it is shared between them.
  EvaluationState state_;

  Pass pass_ = Pass::kBuild;
  PreparedReport result_;
  std::optional<PreparedPage> current_;
  PagePlan* plan_ = nullptr;
  PreparedPage* page_ = nullptr;
  DataPlan* active_ = nullptr;
  std::vector<CompiledBand*> block_;
  // The texts of the group header being printed (outlining_), for its outline entry.
  struct OutlineText {
    std::string text;
    double left, top, height;
    bool fixed;  // a fixed text, no value
  };
  bool outlining_ = false;
  std::vector<OutlineText> outline_texts_;
  std::unordered_set<const ReportObject*> cut_objects_;  // counted in result_.cut_off
  int page_number_ = 0;
  int total_pages_ = 0;
  std::int64_t line_ = 0;
  // The top of the next band on the current page, in units from the paper's upper edge.
  double cursor_ = 0;
  double body_bottom_ = 0;
  bool page_fresh_ = true;
};

std::string Fixed2(double value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.2f", value);
  return buffer;
}

}  // namespace

std::string PreparationTrace::BandTrace() const {
  std::string out;
  for (std::size_t p = 0; p < pages.size(); ++p) {
    if (p > 0) out += '\n';
    std::string body, footers;
    for (const PrintedBand& band : pages[p].bands) {
      // Page footers are gathered separately and follow a '|', giving for example "Header1 Data1
      // Data1 | Footer1". A page with only footers starts with the '|'.
      std::string& part = band.kind == BandKind::kPageFooter ? footers : body;
      if (!part.empty()) part += ' ';
      part += band.name;
    }
    out += body;
    if (!footers.empty()) out += (body.empty() ? "| " : " | ") + footers;
  }
  return out;
}

std::string PreparationTrace::Dump() const {
  std::string out;
  for (std::size_t p = 0; p < pages.size(); ++p) {
    out += "page " + std::to_string(p + 1) + "\n";
    for (const PrintedBand& band : pages[p].bands) {
      // A band's line shows its top and its height, such as "Data1 40.00 +16.00"; the objects
      // follow with left,top and width x height.
      out += "  " + band.name + " " + Fixed2(band.top) + " +" + Fixed2(band.height) + "\n";
      for (const PrintedObject& object : band.objects) {
        out += "    " + object.name + " " + Fixed2(object.left) + "," + Fixed2(object.top) + " " +
               Fixed2(object.width) + "x" + Fixed2(object.height);
        if (!object.text.empty()) {
          std::string text = object.text;
          // Line breaks become '|' so that each object stays on one line of the dump.
          std::replace(text.begin(), text.end(), '\n', '|');
          out += " \"" + text + "\"";
        }
        out += "\n";
      }
    }
  }
  return out;
}

const PrintedObject* PreparationTrace::Find(std::size_t page, std::string_view name, int occurrence) const {
  if (page >= pages.size()) return nullptr;
  for (const PrintedBand& band : pages[page].bands) {
    for (const PrintedObject& object : band.objects) {
      // The countdown moves only when the name matches, so occurrence 0 is the first object of
      // that name on the page, counted across its bands. The pointer returned goes into the trace
      // and lasts as long as its pages are unchanged.
      if (object.name == name && occurrence-- == 0) return &object;
    }
  }
  return nullptr;
}

PreparedReport PrepareReport(const Report& report, platform::FontService& fonts, const RegionalSettings& regional,
                             PreparationTrace* trace, const PreparationProgress* progress) {
  Preparer preparer(report, fonts, regional, nullptr, trace, progress);
  preparer.Run();
  return std::move(preparer.result());
}

int PrepareReport(const Report& report, platform::FontService& fonts, const RegionalSettings& regional,
                  const PageSink& sink, PreparationTrace* trace, const PreparationProgress* progress,
                  std::vector<OutlineEntry>* outline, CutOff* cut_off) {
  Preparer preparer(report, fonts, regional, &sink, trace, progress);
  const int pages = preparer.Run();
  if (outline != nullptr) *outline = std::move(preparer.result().outline);
  if (cut_off != nullptr) *cut_off = std::move(preparer.result().cut_off);
  return pages;
}

}  // namespace tolmreports::engine
