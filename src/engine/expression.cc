// Evaluation of compiled expressions: a recursive walk over the node array that works on
// Values only, with no lookup and no allocation (texts built by '+' go to the buffers of the
// EvaluationState, which keep their capacity between evaluations).
//
// The value rules:
// - Numbers. An integer literal or field is kInteger; + - * of two integers stays an integer
//   and turns into a float on overflow; '/' always gives kFloat; div and mod need whole
//   numbers (a float with an integral value counts) and give integers. kCurrency and the
//   date-time kinds count as floats. Money stays money where the result is still an amount:
//   currency + or - currency, currency + or - integer, currency * integer, and - currency
//   give kCurrency; any other mix gives kFloat. Division by zero is an error.
// - Texts. '+' of two texts joins them. A text met by a number (in + - * / div mod, in a
//   comparison) is read as a number when it is one ("12", " -1.5 ", '.' as the point), else
//   it is an error; so is a text multiplied by anything.
// - Null (a field without a value) is the empty text in text operations (null + 'a' = 'a',
//   TRIM(null) = ''), 0 in arithmetic (null + 1 = 1, null + null = 0) and false as a
//   Boolean. A comparison gives null the neutral value of the other side's kind: null = ''
//   and null = 0 and null = False are true, null > 0 is false, null = null is true.
// - Comparisons: numbers by value, texts by their code points (case-sensitive), Booleans with
//   False < True. A Boolean compared with a number takes the number as a Boolean (not zero
//   is true); with a text, the text must read "True" or "False" (any letter case).
// - and, or, not: on Booleans (and null) logical, 'and'/'or' skipping their right side once
//   the left decides; on integers bitwise, as in Pascal. Other mixes are errors.
// - Conditions (IIF's first argument, EvaluateCondition): see the header.
#include "engine/expression.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "engine/expression_program.h"
#include "engine/text.h"

namespace tolmreports::engine {
namespace {

// A value taken as a number for arithmetic.
struct Number {
  bool is_integer = true;
  std::int64_t integer = 0;
  double real = 0;
  ValueKind kind = ValueKind::kInteger;  // kInteger, or the kind of a real

  double AsReal() const { return is_integer ? static_cast<double>(integer) : real; }
};

bool IsBlankByte(char c) { return static_cast<unsigned char>(c) <= ' '; }

std::string_view TrimBlanks(std::string_view s) {
  std::size_t b = 0, e = s.size();
  while (b < e && IsBlankByte(s[b])) ++b;
  while (e > b && IsBlankByte(s[e - 1])) --e;
  return s.substr(b, e - b);
}

// Reads a text as a number: an optional sign, digits with an optional '.' fraction and an
// optional exponent, blanks around it allowed.
bool ReadNumber(std::string_view s, Number& out) {
  s = TrimBlanks(s);
  if (s.empty()) return false;
  bool negative = false;
  std::string_view digits = s;
  if (digits[0] == '+' || digits[0] == '-') {
    negative = digits[0] == '-';
    digits.remove_prefix(1);
  }
  if (digits.empty() || !(digits[0] == '.' || (digits[0] >= '0' && digits[0] <= '9'))) return false;
  const char* end = digits.data() + digits.size();
  std::int64_t i = 0;
  auto ri = std::from_chars(digits.data(), end, i);
  if (ri.ec == std::errc() && ri.ptr == end) {
    out = Number{true, negative ? -i : i, 0, ValueKind::kInteger};
    return true;
  }
  double d = 0;
  auto rd = std::from_chars(digits.data(), end, d);
  if (rd.ec != std::errc() || rd.ptr != end) return false;
  out = Number{false, 0, negative ? -d : d, ValueKind::kFloat};
  return true;
}

bool ReadBoolean(std::string_view s, bool& out) {
  s = TrimBlanks(s);
  if (text::EqualsIgnoreCase(s, "True")) {
    out = true;
    return true;
  }
  if (text::EqualsIgnoreCase(s, "False")) {
    out = false;
    return true;
  }
  return false;
}

bool IsIntegerLike(const Value& v) { return v.kind() == ValueKind::kInteger || v.is_null(); }

Value FromReal(double d, ValueKind kind) { return Value::Number(d, kind); }

// The kind of a real result of + - *: money stays money while it is still an amount.
ValueKind RealKind(OpCode op, const Number& a, const Number& b) {
  bool a_money = a.kind == ValueKind::kCurrency, b_money = b.kind == ValueKind::kCurrency;
  if (!a_money && !b_money) return ValueKind::kFloat;
  if (op == OpCode::kMultiply) {
    return (a_money && b.is_integer) || (b_money && a.is_integer) ? ValueKind::kCurrency : ValueKind::kFloat;
  }
  return (a_money || a.is_integer) && (b_money || b.is_integer) ? ValueKind::kCurrency : ValueKind::kFloat;
}

}  // namespace

class ExpressionEvaluator {
 public:
  ExpressionEvaluator(const CompiledExpression& program, const EvaluationContext& context, EvaluationState& state)
      : program_(program), context_(context), state_(state) {
    if (state_.buffers_.size() < static_cast<std::size_t>(program_.slot_count)) {
      state_.buffers_.resize(static_cast<std::size_t>(program_.slot_count));
    }
  }

  Value Run(std::int32_t index) {
    const ExpressionNode& n = program_.nodes[static_cast<std::size_t>(index)];
    switch (n.op) {
      case OpCode::kConstant:
        return n.constant;
      case OpCode::kField:
        return n.source->FieldValue(n.index);
      case OpCode::kSystemVariable:
        return context_.SystemVariableValue(static_cast<SystemVariable>(n.index));
      case OpCode::kAggregate:
        return context_.AggregateValue(n.index);
      case OpCode::kNegate:
        return Negate(n, Run(n.a));
      case OpCode::kPlus: {
        Value v = Run(n.a);
        if (v.kind() == ValueKind::kInteger || v.is_number()) return v;
        return FromNumber(ToNumber(n, v));
      }
      case OpCode::kNot:
        return Not(n, Run(n.a));
      case OpCode::kAdd:
      case OpCode::kSubtract:
      case OpCode::kMultiply:
      case OpCode::kDivide:
      case OpCode::kIntDivide:
      case OpCode::kModulo:
      case OpCode::kAnd:
      case OpCode::kOr:
      case OpCode::kEqual:
      case OpCode::kNotEqual:
      case OpCode::kLess:
      case OpCode::kGreater:
      case OpCode::kLessEqual:
      case OpCode::kGreaterEqual:
        return RunChain(index);
      case OpCode::kIif:
        return Run(ToCondition(n, Run(n.a)) ? n.b : n.c);
      case OpCode::kTrim: {
        Value v = Run(n.a);
        if (v.is_null()) return Value::Text(std::string_view());
        if (!v.is_text()) Fail(n, "TRIM expects a text, not " + Describe(v));
        return Value::Text(TrimBlanks(v.text()));
      }
    }
    return Value();
  }

  // A chain of binary operators: its tree leans left ("1 + 2 + 3" is (1 + 2) + 3), so its
  // left operands are walked with a loop from the innermost out and only the right operands
  // recurse. A flat sum of any length then takes no more stack than one operator.
  Value RunChain(std::int32_t index) {
    constexpr std::size_t kInline = 32;
    std::int32_t inline_spine[kInline];
    std::vector<std::int32_t> long_spine;
    std::size_t length = 0;
    std::int32_t leaf = index;
    while (IsBinaryOperator(Node(leaf).op)) {
      if (length == kInline) long_spine.assign(inline_spine, inline_spine + kInline);
      if (length >= kInline) long_spine.push_back(leaf);
      else inline_spine[length] = leaf;
      ++length;
      leaf = Node(leaf).a;
    }
    const std::int32_t* spine = length > kInline ? long_spine.data() : inline_spine;
    Value left = Run(leaf);
    for (std::size_t k = length; k-- > 0;) left = Apply(Node(spine[k]), left);
    return left;
  }

  // Binary operator `n` with its left operand already evaluated to `a`.
  Value Apply(const ExpressionNode& n, const Value& a) {
    switch (n.op) {
      case OpCode::kAdd:
        return Add(n, a, Run(n.b));
      case OpCode::kSubtract:
      case OpCode::kMultiply:
        return Arithmetic(n, a, Run(n.b));
      case OpCode::kDivide: {
        Value b = Run(n.b);
        double divisor = ToNumber(n, b).AsReal();
        double dividend = ToNumber(n, a).AsReal();
        if (divisor == 0) Fail(n, "division by zero");
        return Value::Number(InRange(n, dividend / divisor));
      }
      case OpCode::kIntDivide:
      case OpCode::kModulo:
        return IntegerDivision(n, a, Run(n.b));
      case OpCode::kAnd:
      case OpCode::kOr:
        return Logical(n, a);
      default: {
        Value b = Run(n.b);
        int c = Compare(n, a, b);
        switch (n.op) {
          case OpCode::kEqual: return Value::Boolean(c == 0);
          case OpCode::kNotEqual: return Value::Boolean(c != 0);
          case OpCode::kLess: return Value::Boolean(c < 0);
          case OpCode::kGreater: return Value::Boolean(c > 0);
          case OpCode::kLessEqual: return Value::Boolean(c <= 0);
          default: return Value::Boolean(c >= 0);
        }
      }
    }
  }

  const ExpressionNode& Node(std::int32_t index) const { return program_.nodes[static_cast<std::size_t>(index)]; }

  bool ToCondition(const ExpressionNode& n, const Value& v) const {
    switch (v.kind()) {
      case ValueKind::kNull: return false;
      case ValueKind::kBoolean: return v.boolean();
      case ValueKind::kInteger: return v.integer() != 0;
      case ValueKind::kText: {
        bool b = false;
        if (ReadBoolean(v.text(), b)) return b;
        Number number;
        if (ReadNumber(v.text(), number)) return number.AsReal() != 0;
        Fail(n, Describe(v) + " is not a Boolean");
      }
      case ValueKind::kBlob: Fail(n, "binary data is not a Boolean");
      default: return v.number() != 0;
    }
  }

  const ExpressionNode& root() const { return program_.nodes[static_cast<std::size_t>(program_.root)]; }

 private:
  [[noreturn]] void Fail(const ExpressionNode& n, const std::string& what) const {
    throw ExpressionError(text::QuoteAround(program_.text, n.position, "[", "]") + ": " + what + " at " +
                          std::to_string(CharacterPosition(program_.text, n.position)));
  }

  static std::string Describe(const Value& v) {
    switch (v.kind()) {
      case ValueKind::kNull: return "null";
      case ValueKind::kBoolean: return v.boolean() ? "True" : "False";
      case ValueKind::kText: return text::Quote(v.text());
      case ValueKind::kBlob: return "binary data";
      case ValueKind::kInteger: return std::to_string(v.integer());
      default: {
        char digits[32];
        auto r = std::to_chars(digits, digits + sizeof digits, v.number());
        return std::string(digits, r.ptr);
      }
    }
  }

  Number ToNumber(const ExpressionNode& n, const Value& v) const {
    switch (v.kind()) {
      case ValueKind::kNull: return Number{};
      case ValueKind::kInteger: return Number{true, v.integer(), 0, ValueKind::kInteger};
      case ValueKind::kText: {
        Number number;
        if (!ReadNumber(v.text(), number)) Fail(n, Describe(v) + " is not a number");
        return number;
      }
      case ValueKind::kBoolean:
      case ValueKind::kBlob: Fail(n, Describe(v) + " is not a number");
      default: return Number{false, 0, v.number(), v.kind()};
    }
  }

  static Value FromNumber(const Number& number) {
    return number.is_integer ? Value::Integer(number.integer) : FromReal(number.real, number.kind);
  }

  Value Negate(const ExpressionNode& n, const Value& v) const {
    Number x = ToNumber(n, v);
    if (x.is_integer) {
      if (x.integer == std::numeric_limits<std::int64_t>::min()) return Value::Number(-x.AsReal());
      return Value::Integer(-x.integer);
    }
    return FromReal(-x.real, x.kind == ValueKind::kCurrency ? ValueKind::kCurrency : ValueKind::kFloat);
  }

  Value Not(const ExpressionNode& n, const Value& v) const {
    if (v.kind() == ValueKind::kBoolean) return Value::Boolean(!v.boolean());
    if (v.is_null()) return Value::Boolean(true);
    if (v.kind() == ValueKind::kInteger) return Value::Integer(~v.integer());
    Fail(n, "'not' expects a Boolean or an integer, not " + Describe(v));
  }

  Value Add(const ExpressionNode& n, const Value& a, const Value& b) {
    bool a_text = a.is_text(), b_text = b.is_text();
    if ((a_text && (b_text || b.is_null())) || (b_text && a.is_null())) {
      std::string_view left = a_text ? a.text() : std::string_view();
      std::string_view right = b_text ? b.text() : std::string_view();
      if (right.empty()) return Value::Text(left);
      if (left.empty()) return Value::Text(right);
      std::string& buffer = state_.buffers_[static_cast<std::size_t>(n.slot)];
      buffer.assign(left);
      buffer.append(right);
      return Value::Text(buffer);
    }
    return Arithmetic(n, a, b);
  }

  // + - * on numbers.
  Value Arithmetic(const ExpressionNode& n, const Value& a, const Value& b) const {
    Number x = ToNumber(n, a), y = ToNumber(n, b);
    if (x.is_integer && y.is_integer) {
      std::int64_t r = 0;
      bool overflow = n.op == OpCode::kAdd        ? __builtin_add_overflow(x.integer, y.integer, &r)
                      : n.op == OpCode::kSubtract ? __builtin_sub_overflow(x.integer, y.integer, &r)
                                                  : __builtin_mul_overflow(x.integer, y.integer, &r);
      if (!overflow) return Value::Integer(r);
    }
    double p = x.AsReal(), q = y.AsReal();
    double r = n.op == OpCode::kAdd ? p + q : n.op == OpCode::kSubtract ? p - q : p * q;
    return FromReal(InRange(n, r), RealKind(n.op, x, y));
  }

  // A result past the largest number would print as INF, and a total built on it with it.
  double InRange(const ExpressionNode& n, double r) const {
    if (!std::isfinite(r)) Fail(n, "the result goes beyond the range of numbers");
    return r;
  }

  std::int64_t ToWholeNumber(const ExpressionNode& n, const Value& v) const {
    Number x = ToNumber(n, v);
    if (x.is_integer) return x.integer;
    // 2^63 is exactly representable; the range check keeps the cast defined.
    if (std::trunc(x.real) == x.real && x.real >= -9223372036854775808.0 && x.real < 9223372036854775808.0) {
      return static_cast<std::int64_t>(x.real);
    }
    Fail(n, std::string(n.op == OpCode::kIntDivide ? "'div'" : "'mod'") + " expects whole numbers, not " +
                Describe(v));
  }

  Value IntegerDivision(const ExpressionNode& n, const Value& a, const Value& b) const {
    std::int64_t x = ToWholeNumber(n, a), y = ToWholeNumber(n, b);
    if (y == 0) Fail(n, "division by zero");
    if (y == -1) {  // the one quotient that can overflow
      if (n.op == OpCode::kModulo) return Value::Integer(0);
      if (x == std::numeric_limits<std::int64_t>::min()) return Value::Number(-static_cast<double>(x));
      return Value::Integer(-x);
    }
    return Value::Integer(n.op == OpCode::kIntDivide ? x / y : x % y);
  }

  Value Logical(const ExpressionNode& n, const Value& a) {
    const bool is_and = n.op == OpCode::kAnd;
    if (a.kind() == ValueKind::kBoolean && a.boolean() != is_and) return a;  // decided by the left side
    Value b = Run(n.b);
    bool a_logical = a.kind() == ValueKind::kBoolean || a.is_null();
    bool b_logical = b.kind() == ValueKind::kBoolean || b.is_null();
    if (a_logical && b_logical) {
      bool x = a.kind() == ValueKind::kBoolean && a.boolean();
      bool y = b.kind() == ValueKind::kBoolean && b.boolean();
      return Value::Boolean(is_and ? x && y : x || y);
    }
    if (IsIntegerLike(a) && IsIntegerLike(b)) {
      std::int64_t x = a.is_null() ? 0 : a.integer(), y = b.is_null() ? 0 : b.integer();
      return Value::Integer(is_and ? x & y : x | y);
    }
    Fail(n, std::string(is_and ? "'and'" : "'or'") + " expects two Booleans or two integers, not " + Describe(a) +
                " and " + Describe(b));
  }

  // -1, 0 or 1, as a is less than, equal to or greater than b.
  int Compare(const ExpressionNode& n, Value a, Value b) const {
    if (a.is_null() && b.is_null()) return 0;
    if (a.kind() == ValueKind::kBlob || b.kind() == ValueKind::kBlob) Fail(n, "binary data cannot be compared");
    if (a.is_null()) a = Neutral(b);
    if (b.is_null()) b = Neutral(a);
    if (a.is_text() && b.is_text()) {
      // Byte order of UTF-8 is the order of the code points.
      int c = a.text().compare(b.text());
      return c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    if (a.kind() == ValueKind::kBoolean || b.kind() == ValueKind::kBoolean) {
      bool x = AsBooleanForComparison(n, a), y = AsBooleanForComparison(n, b);
      return static_cast<int>(x) - static_cast<int>(y);
    }
    if (a.kind() == ValueKind::kInteger && b.kind() == ValueKind::kInteger) {
      return a.integer() < b.integer() ? -1 : a.integer() > b.integer() ? 1 : 0;
    }
    Number x = ToComparableNumber(n, a), y = ToComparableNumber(n, b);
    if (x.is_integer && y.is_integer) return x.integer < y.integer ? -1 : x.integer > y.integer ? 1 : 0;
    double p = x.AsReal(), q = y.AsReal();
    return p < q ? -1 : p > q ? 1 : 0;
  }

  static Value Neutral(const Value& other) {
    switch (other.kind()) {
      case ValueKind::kText: return Value::Text(std::string_view());
      case ValueKind::kBoolean: return Value::Boolean(false);
      default: return Value::Integer(0);
    }
  }

  bool AsBooleanForComparison(const ExpressionNode& n, const Value& v) const {
    switch (v.kind()) {
      case ValueKind::kBoolean: return v.boolean();
      case ValueKind::kInteger: return v.integer() != 0;
      case ValueKind::kText: {
        bool b = false;
        if (!ReadBoolean(v.text(), b)) Fail(n, "cannot compare " + Describe(v) + " with a Boolean");
        return b;
      }
      default: return v.number() != 0;
    }
  }

  Number ToComparableNumber(const ExpressionNode& n, const Value& v) const {
    if (v.is_text()) {
      Number number;
      if (!ReadNumber(v.text(), number)) Fail(n, "cannot compare " + Describe(v) + " with a number");
      return number;
    }
    return ToNumber(n, v);
  }

  const CompiledExpression& program_;
  const EvaluationContext& context_;
  EvaluationState& state_;
};

std::string_view ExpressionText(const CompiledExpression& expression) { return expression.text; }

const FieldReference* SingleFieldReference(const CompiledExpression& expression) {
  return expression.field_reference ? &*expression.field_reference : nullptr;
}

bool UsesSystemVariable(const CompiledExpression& expression, SystemVariable v) {
  return (expression.system_variables >> static_cast<unsigned>(v)) & 1u;
}

Value Evaluate(const CompiledExpression& expression, const EvaluationContext& context, EvaluationState& state) {
  return ExpressionEvaluator(expression, context, state).Run(expression.root);
}

bool EvaluateCondition(const CompiledExpression& expression, const EvaluationContext& context,
                       EvaluationState& state) {
  ExpressionEvaluator evaluator(expression, context, state);
  return evaluator.ToCondition(evaluator.root(), evaluator.Run(expression.root));
}

}  // namespace tolmreports::engine
