// The expression language of report layouts: the bracketed parts of a text object's text
// ("Registros:  [COUNT(md)]"), highlight conditions ("(( <Line#> + 1 ) mod 2 > 0)") and
// group conditions ("DataSetConsulta."tipo_pagamento"").
//
// An expression is compiled once against an ExpressionScope, which resolves the datasets it
// names and registers its aggregates, and is then evaluated on every row against an
// EvaluationContext, which supplies the system variables and the aggregate values. Evaluation
// does no name lookup and no heap allocation once its EvaluationState has warmed up.
//
// The grammar, with Pascal precedence from the highest to the lowest:
//   factor      not f | - f | + f | number | 'text' | True | False | ( expr )
//               <Dataset."field"> | Dataset."field" | Line# | Page# | TOTALPAGES | <Line#> ...
//               IIF(cond, a, b) | SUM(expr, band) | COUNT(band) | TRIM(text)
//   term        factor { * / div mod and factor }
//   simple      term { + - or term }
//   expr        simple { = <> < > <= >= simple }
// Keywords, functions, variables, datasets and fields match without regard to letter case.
#ifndef TOLMREPORTS_ENGINE_EXPRESSION_H_
#define TOLMREPORTS_ENGINE_EXPRESSION_H_

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/errors.h"
#include "engine/field_source.h"
#include "engine/value.h"

namespace tolmreports::engine {

enum class SystemVariable { kLine, kPage, kTotalPages };
enum class AggregateKind { kSum, kCount };

// A compiled expression: immutable, shared by whoever holds it (the object that owns the
// text, the aggregate that evaluates it per row). Created only by CompileExpression.
class CompiledExpression;

// Resolves names while an expression compiles. Implemented by the band engine; tests use fakes.
class ExpressionScope {
 public:
  virtual ~ExpressionScope() = default;

  // The dataset whose user name is `name` (without regard to case), or nullptr.
  // May throw DataError (the dataset cannot be opened); that error leaves CompileExpression
  // unchanged. The returned source must outlive every expression compiled against it.
  virtual const FieldSource* FindDataSet(std::string_view name) = 0;

  // Registers SUM(argument, band) or COUNT(band) and returns an id that
  // EvaluationContext::AggregateValue answers at evaluation time. `argument` is null for
  // COUNT; the caller evaluates it per row of `band` with Evaluate.
  // Throws ExpressionError when the band is unknown; CompileExpression adds the text and
  // the position to the message.
  virtual int RegisterAggregate(AggregateKind kind, std::shared_ptr<const CompiledExpression> argument,
                                std::string_view band) = 0;
};

// Supplies what an expression reads besides dataset fields, while it evaluates.
class EvaluationContext {
 public:
  virtual ~EvaluationContext() = default;
  // Line#: the row's number in its band, from 1; Page#: the page's number, from 1;
  // TOTALPAGES: the page count (0 on the first of the two passes, say).
  virtual Value SystemVariableValue(SystemVariable v) const = 0;
  // The current value of the aggregate registered under `id`.
  virtual Value AggregateValue(int id) const = 0;
};

// Scratch storage of evaluations: the texts that `+` builds live here, in buffers that are
// reused from one evaluation to the next. A text returned by Evaluate stays valid until the
// next evaluation with the same state (of any expression). One state per caller is enough;
// it is not shared between threads.
class EvaluationState {
 public:
  EvaluationState() = default;
  EvaluationState(const EvaluationState&) = delete;
  EvaluationState& operator=(const EvaluationState&) = delete;

 private:
  friend class ExpressionEvaluator;
  std::vector<std::string> buffers_;
};

// A field of a dataset as an expression names it.
struct FieldReference {
  const FieldSource* dataset = nullptr;  // never null in a compiled expression
  int field = 0;                         // position from dataset->FindField
  std::string dataset_name;              // as written in the expression
  std::string field_name;                // as written in the expression
};

// Compiles `text` (an expression without its square brackets).
// Throws ExpressionError naming the text, what is wrong and the 1-based character position
// ("[IIF(a, b]: ')' expected at 9", "[X."f"]: unknown dataset 'X' at 1"), also for a SUM of
// a field that its dataset declares to hold no number (a nested dataset's field, binary
// data); lets a scope's DataError pass unchanged.
std::shared_ptr<const CompiledExpression> CompileExpression(std::string_view text, ExpressionScope& scope);

// The text that was compiled (for an aggregate's argument, the argument's text).
std::string_view ExpressionText(const CompiledExpression& expression);

// The field when the whole expression is one field reference (`DS."f"` or `<DS."f">`, with
// or without parentheses), else nullptr. A text object bound to one field prints the field's
// display text. The pointer lives as long as the expression.
const FieldReference* SingleFieldReference(const CompiledExpression& expression);

// Whether the expression reads `v` anywhere (in a branch of IIF too), so that the caller
// knows, for instance, which texts depend on the page count.
bool UsesSystemVariable(const CompiledExpression& expression, SystemVariable v);

// Evaluates the expression on the current records of its datasets. A text result points
// into the expression (a constant), a dataset (a field) or `state` (a built text): it is
// valid while the expression lives, the record is unchanged and `state` is not used again.
// Throws ExpressionError naming the expression's text, the position and the fault when the
// values do not fit the operators ("[<DS."nome"> * 2]: 'José' is not a number at 15") or a
// result goes beyond the range of numbers, and whatever the context or a field source throws.
Value Evaluate(const CompiledExpression& expression, const EvaluationContext& context, EvaluationState& state);

// Evaluates the expression as a condition: a Boolean as it is; null false; a number true when
// it is not zero; a text "True" or "False" (any letter case) as that, a text that reads as a
// number as that number. Throws ExpressionError for any other text, and as Evaluate does.
bool EvaluateCondition(const CompiledExpression& expression, const EvaluationContext& context,
                       EvaluationState& state);

// One part of a template: literal text, or an expression that was written in brackets.
struct TemplatePart {
  std::string literal;                                  // when expression is null
  std::shared_ptr<const CompiledExpression> expression;  // else
};

// A text with bracketed expressions, parsed once: "R$ [IIF(...)]" is the literal "R$ " and
// one expression.
class Template {
 public:
  Template() = default;
  Template(std::string text, std::vector<TemplatePart> parts) : text_(std::move(text)), parts_(std::move(parts)) {}

  const std::string& text() const { return text_; }
  const std::vector<TemplatePart>& parts() const { return parts_; }
  bool has_expressions() const {
    for (const TemplatePart& p : parts_) {
      if (p.expression) return true;
    }
    return false;
  }
  // The field when the template is exactly one bracketed field reference
  // ("[DataSetConsulta."codigo"]"), else nullptr.
  const FieldReference* SingleFieldReference() const {
    return parts_.size() == 1 && parts_[0].expression ? engine::SingleFieldReference(*parts_[0].expression)
                                                      : nullptr;
  }

 private:
  std::string text_;
  std::vector<TemplatePart> parts_;
};

// Splits `text` into literal parts and bracketed expressions and compiles each expression.
// A bracket inside a quoted text of an expression ('...' or "...") does not end it; outside
// brackets, every character is literal. Empty literal parts are left out, so an empty text
// has no parts. Throws ExpressionError naming the template's text, the fault and the
// 1-based character position in the template ("unclosed '[' at 12"); lets DataError pass.
Template ParseTemplate(std::string_view text, ExpressionScope& scope);

}  // namespace tolmreports::engine

#endif  // TOLMREPORTS_ENGINE_EXPRESSION_H_
