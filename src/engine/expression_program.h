// The compiled form of an expression, shared by the parser that builds it and the evaluator
// that runs it: a tree of nodes in one array, children before their parents, with every name
// already resolved. Internal to the expression unit; the rest of the engine sees only the
// opaque CompiledExpression of engine/expression.h.
#ifndef TOLMREPORTS_ENGINE_EXPRESSION_PROGRAM_H_
#define TOLMREPORTS_ENGINE_EXPRESSION_PROGRAM_H_

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "engine/expression.h"

namespace tolmreports::engine {

enum class OpCode : std::uint8_t {
  kConstant,        // constant
  kField,           // source->FieldValue(index)
  kSystemVariable,  // context.SystemVariableValue(index)
  kAggregate,       // context.AggregateValue(index)
  kNegate,          // - a
  kPlus,            // + a: a as a number
  kNot,             // not a
  kAdd,             // a + b; a text result is built in buffer `slot`
  kSubtract,
  kMultiply,
  kDivide,
  kIntDivide,  // div
  kModulo,     // mod
  kAnd,
  kOr,
  kEqual,
  kNotEqual,
  kLess,
  kGreater,
  kLessEqual,
  kGreaterEqual,
  kIif,   // a ? b : c, only the chosen branch evaluated
  kTrim,  // TRIM(a)
};

// The operators with two operands, a and b, evaluated left to right.
constexpr bool IsBinaryOperator(OpCode op) { return op >= OpCode::kAdd && op <= OpCode::kGreaterEqual; }

struct ExpressionNode {
  OpCode op = OpCode::kConstant;
  std::int32_t a = -1, b = -1, c = -1;  // operands, by index into the node array
  std::int32_t slot = -1;               // kAdd: the state buffer that holds a built text
  std::int32_t index = 0;               // kField: field; kSystemVariable: variable; kAggregate: id
  std::uint32_t position = 0;           // byte offset of the operator or operand in the text
  const FieldSource* source = nullptr;  // kField
  Value constant;                       // kConstant
};

// A plain record: the parser fills it once on the heap and never moves it afterwards, since
// constant texts point into `texts`.
class CompiledExpression {
 public:
  std::string text;
  std::vector<ExpressionNode> nodes;
  std::int32_t root = 0;
  std::int32_t slot_count = 0;
  std::deque<std::string> texts;  // the decoded text constants; a deque keeps them in place
  std::optional<FieldReference> field_reference;
  unsigned system_variables = 0;  // bit 1 << SystemVariable
};

// The 1-based character position of byte `offset` of the UTF-8 `text`.
std::size_t CharacterPosition(std::string_view text, std::size_t offset);

}  // namespace tolmreports::engine

#endif  // TOLMREPORTS_ENGINE_EXPRESSION_PROGRAM_H_
