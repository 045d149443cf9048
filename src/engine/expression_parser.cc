// Compiles expressions and templates: a recursive-descent parser that reads the text
// character by character (so that the '>' closing `<DS."f">` is found even where it touches a
// following '='), resolves datasets and fields through the scope and registers aggregates,
// leaving a node tree that evaluates without any lookup.
#include <algorithm>
#include <charconv>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "engine/expression.h"
#include "engine/expression_program.h"
#include "engine/text.h"

namespace tolmreports::engine {
namespace {

// Deeper trees than this are refused at compile time, so that neither the parser nor the
// recursive evaluator can exhaust the stack on a hostile text.
constexpr int kMaxDepth = 200;

bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsNameStart(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u == '_' || u >= 0x80;
}
bool IsNameChar(char c) { return IsNameStart(c) || IsDigit(c); }

enum class TokenKind {
  kEnd,
  kNumber,
  kText,        // '...'
  kQuotedName,  // "..."
  kName,
  kSymbol,      // operators and punctuation, spelt in `spelling`
};

struct Token {
  TokenKind kind = TokenKind::kEnd;
  std::size_t start = 0;  // byte offsets into the source
  std::size_t end = 0;
  std::string_view spelling;  // the token as written
};

// What compile errors name: the whole text the caller gave (an expression, or the template
// that holds it), in which their positions count.
struct ErrorSite {
  std::string_view source;  // the whole text as the caller gave it
  std::string_view open, close;  // how messages enclose it: "[expr]" or "\"template\""

  // The text as a message quotes it, around the fault at byte `offset` when it is long.
  std::string Label(std::size_t offset) const { return text::QuoteAround(source, offset, open, close); }
};

class Parser {
 public:
  // Parses source[begin, end) into `program`, whose positions count from `base`.
  Parser(const ErrorSite& site, ExpressionScope& scope, std::size_t begin, std::size_t end, std::size_t base,
         CompiledExpression& program)
      : site_(site), scope_(scope), pos_(begin), end_(end), base_(base), program_(program) {}

  // The whole range as one expression.
  void ParseAll() {
    SkipBlanks();
    if (pos_ >= end_) Fail(pos_, "empty expression");
    std::int32_t root = ParseExpression(0);
    Token t = Peek();
    if (t.kind != TokenKind::kEnd) Fail(t.start, "unexpected " + Describe(t));
    Finish(root);
  }

  // One expression that ends before a ',' or ')' of the enclosing call (an aggregate's
  // argument); returns the offset after its last token.
  std::size_t ParseArgument(int depth) {
    SkipBlanks();
    std::int32_t root = ParseExpression(depth);
    Finish(root);
    return last_end_;
  }

  std::size_t pos() const { return pos_; }

 private:
  [[noreturn]] void Fail(std::size_t offset, const std::string& what) const {
    throw ExpressionError(site_.Label(offset) + ": " + what + " at " +
                          std::to_string(CharacterPosition(site_.source, offset)));
  }

  void SkipBlanks() {
    while (pos_ < end_ && IsBlank(site_.source[pos_])) ++pos_;
  }

  // Reads the token at the cursor without consuming it.
  Token Peek() {
    SkipBlanks();
    std::string_view s = site_.source;
    Token t;
    t.start = pos_;
    if (pos_ >= end_) {
      t.end = pos_;
      return t;
    }
    std::size_t i = pos_;
    char c = s[i];
    if (IsDigit(c)) {
      t.kind = TokenKind::kNumber;
      while (i < end_ && IsDigit(s[i])) ++i;
      if (i + 1 < end_ && s[i] == '.' && IsDigit(s[i + 1])) {
        ++i;
        while (i < end_ && IsDigit(s[i])) ++i;
      }
      if (i < end_ && (s[i] == 'e' || s[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < end_ && (s[j] == '+' || s[j] == '-')) ++j;
        if (j < end_ && IsDigit(s[j])) {
          while (j < end_ && IsDigit(s[j])) ++j;
          i = j;
        }
      }
      if (i < end_ && IsNameChar(s[i])) Fail(t.start, "malformed number");
    } else if (c == '\'' || c == '"') {
      t.kind = c == '\'' ? TokenKind::kText : TokenKind::kQuotedName;
      ++i;
      for (;;) {
        if (i >= end_) Fail(t.start, c == '\'' ? "unterminated text" : "unterminated name");
        if (s[i] == c) {
          if (i + 1 < end_ && s[i + 1] == c) {  // a doubled quote stands for one
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        ++i;
      }
    } else if (IsNameStart(c)) {
      t.kind = TokenKind::kName;
      while (i < end_ && IsNameChar(s[i])) ++i;
      if (i < end_ && s[i] == '#') ++i;  // Line#, Page#
    } else {
      if (c == '\0' || !std::strchr("<>=+-*/(),.", c)) {
        Fail(t.start, "unexpected character " + text::Quote(s.substr(t.start, Utf8Length(c))));
      }
      t.kind = TokenKind::kSymbol;
      ++i;
      if (i < end_ && ((c == '<' && (s[i] == '>' || s[i] == '=')) || (c == '>' && s[i] == '='))) ++i;
    }
    t.end = i;
    t.spelling = s.substr(t.start, i - t.start);
    return t;
  }

  static std::size_t Utf8Length(char lead) {
    unsigned char u = static_cast<unsigned char>(lead);
    return u < 0xC0 ? 1 : u < 0xE0 ? 2 : u < 0xF0 ? 3 : 4;
  }

  void Consume(const Token& t) {
    pos_ = t.end;
    last_end_ = t.end;
  }

  static bool IsSymbol(const Token& t, std::string_view symbol) {
    return t.kind == TokenKind::kSymbol && t.spelling == symbol;
  }
  static bool IsKeyword(const Token& t, std::string_view keyword) {
    return t.kind == TokenKind::kName && text::EqualsIgnoreCase(t.spelling, keyword);
  }

  std::string Describe(const Token& t) const {
    if (t.kind == TokenKind::kEnd) return "end of expression";
    return text::Quote(t.spelling);
  }

  void Expect(std::string_view symbol) {
    Token t = Peek();
    if (!IsSymbol(t, symbol)) Fail(t.start, "'" + std::string(symbol) + "' expected");
    Consume(t);
  }

  // The single character `c` after blanks, even when it starts a longer symbol (the '>' of
  // `<DS."f">= True`).
  void ExpectCharacter(char c) {
    SkipBlanks();
    if (pos_ >= end_ || site_.source[pos_] != c) Fail(pos_, std::string("'") + c + "' expected");
    ++pos_;
    last_end_ = pos_;
  }

  std::uint32_t Offset(std::size_t source_offset) const {
    return static_cast<std::uint32_t>(source_offset - base_);
  }

  std::int32_t Add(ExpressionNode node, int height) {
    program_.nodes.push_back(node);
    heights_.push_back(height);
    return static_cast<std::int32_t>(program_.nodes.size() - 1);
  }
  int Height(std::int32_t node) const { return heights_[static_cast<std::size_t>(node)]; }

  std::int32_t AddOperator(OpCode op, std::size_t at, std::int32_t a, std::int32_t b = -1, std::int32_t c = -1) {
    ExpressionNode node;
    node.op = op;
    node.a = a;
    node.b = b;
    node.c = c;
    node.position = Offset(at);
    if (op == OpCode::kAdd) node.slot = program_.slot_count++;
    // The evaluator walks a chain of binary operators ("1 + 2 + 3 - 4", whose tree leans
    // left) with a loop, recursing only into right operands, so a chain of any length is
    // one level; everything else nests.
    int height = IsBinaryOperator(op) ? std::max(Height(a), 1 + Height(b))
                                      : 1 + std::max({Height(a), b >= 0 ? Height(b) : 0, c >= 0 ? Height(c) : 0});
    if (height > kMaxDepth) Fail(at, "expression nested too deeply");
    return Add(node, height);
  }

  std::int32_t AddConstant(Value v, std::size_t at) {
    ExpressionNode node;
    node.constant = v;
    node.position = Offset(at);
    return Add(node, 1);
  }

  void Finish(std::int32_t root) {
    program_.root = root;
    const ExpressionNode& top = program_.nodes[static_cast<std::size_t>(root)];
    if (top.op == OpCode::kField) {
      for (const auto& [node, reference] : fields_) {
        if (node == root) program_.field_reference = reference;
      }
    }
  }

  // relational: simple { = <> < > <= >= simple }
  std::int32_t ParseExpression(int depth) {
    std::int32_t left = ParseSimple(depth);
    for (;;) {
      Token t = Peek();
      OpCode op;
      if (IsSymbol(t, "=")) op = OpCode::kEqual;
      else if (IsSymbol(t, "<>")) op = OpCode::kNotEqual;
      else if (IsSymbol(t, "<")) op = OpCode::kLess;
      else if (IsSymbol(t, ">")) op = OpCode::kGreater;
      else if (IsSymbol(t, "<=")) op = OpCode::kLessEqual;
      else if (IsSymbol(t, ">=")) op = OpCode::kGreaterEqual;
      else return left;
      Consume(t);
      left = AddOperator(op, t.start, left, ParseSimple(depth));
    }
  }

  // simple: term { + - or term }
  std::int32_t ParseSimple(int depth) {
    std::int32_t left = ParseTerm(depth);
    for (;;) {
      Token t = Peek();
      OpCode op;
      if (IsSymbol(t, "+")) op = OpCode::kAdd;
      else if (IsSymbol(t, "-")) op = OpCode::kSubtract;
      else if (IsKeyword(t, "or")) op = OpCode::kOr;
      else return left;
      Consume(t);
      left = AddOperator(op, t.start, left, ParseTerm(depth));
    }
  }

  // term: factor { * / div mod and factor }
  std::int32_t ParseTerm(int depth) {
    std::int32_t left = ParseFactor(depth);
    for (;;) {
      Token t = Peek();
      OpCode op;
      if (IsSymbol(t, "*")) op = OpCode::kMultiply;
      else if (IsSymbol(t, "/")) op = OpCode::kDivide;
      else if (IsKeyword(t, "div")) op = OpCode::kIntDivide;
      else if (IsKeyword(t, "mod")) op = OpCode::kModulo;
      else if (IsKeyword(t, "and")) op = OpCode::kAnd;
      else return left;
      Consume(t);
      left = AddOperator(op, t.start, left, ParseFactor(depth));
    }
  }

  std::int32_t ParseFactor(int depth) {
    Token t = Peek();
    if (depth >= kMaxDepth) Fail(t.start, "expression nested too deeply");
    if (IsKeyword(t, "not")) {
      Consume(t);
      return AddOperator(OpCode::kNot, t.start, ParseFactor(depth + 1));
    }
    if (IsSymbol(t, "-")) {
      Consume(t);
      return AddOperator(OpCode::kNegate, t.start, ParseFactor(depth + 1));
    }
    if (IsSymbol(t, "+")) {
      Consume(t);
      return AddOperator(OpCode::kPlus, t.start, ParseFactor(depth + 1));
    }
    return ParsePrimary(t, depth);
  }

  std::int32_t ParsePrimary(const Token& t, int depth) {
    switch (t.kind) {
      case TokenKind::kEnd:
        Fail(t.start, "value expected");
      case TokenKind::kNumber:
        Consume(t);
        return AddConstant(ParseNumber(t), t.start);
      case TokenKind::kText: {
        Consume(t);
        program_.texts.push_back(Unquote(t.spelling));
        return AddConstant(Value::Text(program_.texts.back()), t.start);
      }
      case TokenKind::kQuotedName:
        Fail(t.start, "unexpected " + Describe(t));
      case TokenKind::kName:
        Consume(t);
        return ParseName(t, depth);
      case TokenKind::kSymbol:
        break;
    }
    if (IsSymbol(t, "(")) {
      Consume(t);
      std::int32_t inner = ParseExpression(depth + 1);
      Expect(")");
      return inner;
    }
    if (IsSymbol(t, "<")) {
      // A reference in angle brackets: <DS."f">, <Line#>.
      Consume(t);
      Token name = Peek();
      if (name.kind != TokenKind::kName) Fail(name.start, "name expected");
      Consume(name);
      std::int32_t node = ParseReference(name);
      ExpectCharacter('>');
      return node;
    }
    Fail(t.start, "unexpected " + Describe(t));
  }

  Value ParseNumber(const Token& t) const {
    std::string_view s = t.spelling;
    if (s.find_first_of(".eE") == std::string_view::npos) {
      std::int64_t i = 0;
      auto r = std::from_chars(s.data(), s.data() + s.size(), i);
      if (r.ec == std::errc() && r.ptr == s.data() + s.size()) return Value::Integer(i);
    }
    double d = 0;
    auto r = std::from_chars(s.data(), s.data() + s.size(), d);
    if (r.ec != std::errc() || r.ptr != s.data() + s.size()) Fail(t.start, "malformed number");
    return Value::Number(d);
  }

  // The content of a quoted token, its doubled quotes made single.
  static std::string Unquote(std::string_view quoted) {
    char q = quoted.front();
    std::string out;
    out.reserve(quoted.size());
    for (std::size_t i = 1; i + 1 < quoted.size(); ++i) {
      out.push_back(quoted[i]);
      if (quoted[i] == q) ++i;
    }
    return out;
  }

  // A name read outside angle brackets: a constant, a function call, a field or a variable.
  std::int32_t ParseName(const Token& name, int depth) {
    if (IsKeyword(name, "True")) return AddConstant(Value::Boolean(true), name.start);
    if (IsKeyword(name, "False")) return AddConstant(Value::Boolean(false), name.start);
    Token next = Peek();
    if (IsSymbol(next, "(")) {
      Consume(next);
      return ParseCall(name, depth);
    }
    return ParseReference(name);
  }

  // A dataset's field (the name followed by '.') or a system variable.
  std::int32_t ParseReference(const Token& name) {
    Token dot = Peek();
    if (IsSymbol(dot, ".")) {
      Consume(dot);
      Token field = Peek();
      std::string field_name;
      if (field.kind == TokenKind::kQuotedName) field_name = Unquote(field.spelling);
      else if (field.kind == TokenKind::kName) field_name = std::string(field.spelling);
      else Fail(field.start, "field name expected");
      Consume(field);
      return AddField(name, field, std::move(field_name));
    }
    struct Variable {
      std::string_view name;
      SystemVariable variable;
    };
    static constexpr Variable kVariables[] = {
        {"Line#", SystemVariable::kLine},
        {"Page#", SystemVariable::kPage},
        {"TOTALPAGES", SystemVariable::kTotalPages},
    };
    for (const Variable& v : kVariables) {
      if (text::EqualsIgnoreCase(name.spelling, v.name)) {
        ExpressionNode node;
        node.op = OpCode::kSystemVariable;
        node.index = static_cast<std::int32_t>(v.variable);
        node.position = Offset(name.start);
        program_.system_variables |= 1u << static_cast<unsigned>(v.variable);
        return Add(node, 1);
      }
    }
    Fail(name.start, "unknown variable " + text::Quote(name.spelling));
  }

  std::int32_t AddField(const Token& dataset, const Token& field, std::string field_name) {
    std::string dataset_name(dataset.spelling);
    const FieldSource* source = scope_.FindDataSet(dataset_name);
    if (!source) Fail(dataset.start, "unknown dataset " + text::Quote(dataset_name));
    std::optional<int> index = source->FindField(field_name);
    if (!index) Fail(field.start, "unknown field " + text::Quote(field_name) + " of dataset " + text::Quote(dataset_name));
    ExpressionNode node;
    node.op = OpCode::kField;
    node.source = source;
    node.index = *index;
    node.position = Offset(dataset.start);
    std::int32_t id = Add(node, 1);
    fields_.emplace_back(id, FieldReference{source, *index, std::move(dataset_name), std::move(field_name)});
    return id;
  }

  std::int32_t ParseCall(const Token& function, int depth) {
    std::string_view name = function.spelling;
    if (text::EqualsIgnoreCase(name, "IIF")) {
      std::vector<std::int32_t> args = ParseArguments(depth);
      if (args.size() != 3) Fail(function.start, "IIF expects 3 arguments");
      return AddOperator(OpCode::kIif, function.start, args[0], args[1], args[2]);
    }
    if (text::EqualsIgnoreCase(name, "TRIM")) {
      std::vector<std::int32_t> args = ParseArguments(depth);
      if (args.size() != 1) Fail(function.start, "TRIM expects 1 argument");
      return AddOperator(OpCode::kTrim, function.start, args[0]);
    }
    if (text::EqualsIgnoreCase(name, "SUM")) return ParseAggregate(function, AggregateKind::kSum, depth);
    if (text::EqualsIgnoreCase(name, "COUNT")) return ParseAggregate(function, AggregateKind::kCount, depth);
    Fail(function.start, "unknown function " + text::Quote(name));
  }

  // The arguments of a call whose '(' was read, and its ')'.
  std::vector<std::int32_t> ParseArguments(int depth) {
    std::vector<std::int32_t> args;
    Token t = Peek();
    if (IsSymbol(t, ")")) {
      Consume(t);
      return args;
    }
    for (;;) {
      args.push_back(ParseExpression(depth + 1));
      t = Peek();
      if (IsSymbol(t, ",")) {
        Consume(t);
        continue;
      }
      if (IsSymbol(t, ")")) {
        Consume(t);
        return args;
      }
      Fail(t.start, "')' expected");
    }
  }

  // SUM(argument, band) and COUNT(band). The argument becomes an expression of its own,
  // which the scope keeps and the caller evaluates per row of the band.
  std::int32_t ParseAggregate(const Token& function, AggregateKind kind, int depth) {
    const char* usage = kind == AggregateKind::kSum ? "SUM expects 2 arguments" : "COUNT expects 1 argument";
    std::shared_ptr<CompiledExpression> argument;
    if (kind == AggregateKind::kSum) {
      Token first = Peek();
      if (IsSymbol(first, ")")) Fail(function.start, usage);
      argument = std::make_shared<CompiledExpression>();
      Parser sub(site_, scope_, first.start, end_, first.start, *argument);
      std::size_t argument_end = sub.ParseArgument(depth + 1);
      argument->text = std::string(site_.source.substr(first.start, argument_end - first.start));
      pos_ = sub.pos();
      RefuseFieldWithoutNumbers(*argument, first.start);
      Token comma = Peek();
      if (IsSymbol(comma, ")")) Fail(function.start, usage);
      if (!IsSymbol(comma, ",")) Fail(comma.start, "',' expected");
      Consume(comma);
    }
    Token band = Peek();
    if (IsSymbol(band, ")") && kind == AggregateKind::kCount) Fail(function.start, usage);
    if (band.kind != TokenKind::kName) Fail(band.start, "band name expected");
    Consume(band);
    Token close = Peek();
    if (IsSymbol(close, ",")) Fail(function.start, usage);
    Expect(")");
    int id = 0;
    try {
      id = scope_.RegisterAggregate(kind, std::move(argument), band.spelling);
    } catch (const ExpressionError& e) {
      Fail(band.start, e.what());
    }
    ExpressionNode node;
    node.op = OpCode::kAggregate;
    node.index = id;
    node.position = Offset(function.start);
    return Add(node, 1);
  }

  // A sum of a field declared to hold no number would print 0 whatever the rows hold: a
  // nested dataset's field (its rows are not kept) or binary data. Its values are null or
  // binary, which the sum skips or refuses row by row, so the declaration decides.
  void RefuseFieldWithoutNumbers(const CompiledExpression& argument, std::size_t at) const {
    if (!argument.field_reference) return;
    const FieldReference& field = *argument.field_reference;
    const std::optional<ValueKind> kind = field.dataset->DeclaredKind(field.field);
    if (kind != ValueKind::kNull && kind != ValueKind::kBlob) return;
    Fail(at, "the field " + text::Quote(field.field_name) + " of dataset " + text::Quote(field.dataset_name) +
                 " holds no number to sum (it is " + (kind == ValueKind::kNull ? "a nested dataset" : "binary data") +
                 ")");
  }

  const ErrorSite& site_;
  ExpressionScope& scope_;
  std::size_t pos_;
  std::size_t end_;
  std::size_t base_;
  std::size_t last_end_ = 0;
  CompiledExpression& program_;
  std::vector<int> heights_;  // per node: the height of its subtree
  std::vector<std::pair<std::int32_t, FieldReference>> fields_;
};

}  // namespace

std::size_t CharacterPosition(std::string_view text, std::size_t offset) {
  std::size_t position = 1;
  for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++position;
  }
  return position;
}

std::shared_ptr<const CompiledExpression> CompileExpression(std::string_view text, ExpressionScope& scope) {
  const ErrorSite site{text, "[", "]"};
  auto program = std::make_shared<CompiledExpression>();
  program->text = std::string(text);
  Parser(site, scope, 0, text.size(), 0, *program).ParseAll();
  return program;
}

Template ParseTemplate(std::string_view text, ExpressionScope& scope) {
  const ErrorSite site{text, "\"", "\""};
  std::vector<TemplatePart> parts;
  std::string literal;
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] != '[') {
      literal.push_back(text[i++]);
      continue;
    }
    // Find the ']' that closes this expression, stepping over quoted texts and names.
    std::size_t open = i, j = i + 1;
    char quote = 0;
    for (; j < text.size(); ++j) {
      char c = text[j];
      if (quote) {
        if (c == quote) quote = 0;  // a doubled quote closes and reopens: the same thing
      } else if (c == '\'' || c == '"') {
        quote = c;
      } else if (c == ']') {
        break;
      }
    }
    if (j >= text.size()) {
      throw ExpressionError(site.Label(open) + ": unclosed '[' at " + std::to_string(CharacterPosition(text, open)));
    }
    if (!literal.empty()) parts.push_back(TemplatePart{std::move(literal), nullptr});
    literal.clear();
    auto program = std::make_shared<CompiledExpression>();
    program->text = std::string(text.substr(open + 1, j - open - 1));
    Parser(site, scope, open + 1, j, open + 1, *program).ParseAll();
    parts.push_back(TemplatePart{std::string(), std::move(program)});
    i = j + 1;
  }
  if (!literal.empty()) parts.push_back(TemplatePart{std::move(literal), nullptr});
  return Template(std::string(text), std::move(parts));
}

}  // namespace tolmreports::engine
