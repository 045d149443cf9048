// Tests of the expression language: grammar and precedence, the value rules (numbers, money,
// texts, null), the expressions that the stored layouts use, templates, and the messages of
// compile and evaluation errors. Datasets, scope and context are fakes.
#include "engine/expression.h"

#include <gtest/gtest.h>

#include <charconv>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/text.h"

namespace tolmreports::engine {
namespace {

// A dataset of named fields with one current record that a test can change.
class FakeDataSet : public FieldSource {
 public:
  // The order of the pairs matters: a field's position in this list is the number that FindField
  // returns.
  explicit FakeDataSet(std::vector<std::pair<std::string, Value>> fields) : fields_(std::move(fields)) {}

  std::optional<int> FindField(std::string_view name) const override {
    // Stands for a dataset that cannot be read. The type is DataError, not ExpressionError, so
    // that a test can tell whether the compiler lets it through unchanged.
    if (broken_) throw DataError("Missing data provider or data packet");
    for (std::size_t i = 0; i < fields_.size(); ++i) {
      // Field names match in any letter case, and the first match wins if a name occurs twice.
      if (text::EqualsIgnoreCase(fields_[i].first, name)) return static_cast<int>(i);
    }
    return std::nullopt;
  }
  // There is no range check; the number must come from FindField of the same dataset.
  Value FieldValue(int field) const override { return fields_[static_cast<std::size_t>(field)].second; }

  // Replaces the value in place, so an expression compiled earlier reads the new one at its next
  // evaluation, as it would after moving to another row. The name must exist, since the lookup
  // result is used unchecked.
  void Set(std::string_view name, Value v) { fields_[static_cast<std::size_t>(*FindField(name))].second = v; }
  void Break() { broken_ = true; }

 private:
  std::vector<std::pair<std::string, Value>> fields_;
  bool broken_ = false;
};

// A record of one registration, kept so that tests can inspect what the compiler passed on. The
// argument is null for COUNT, which takes only a band.
struct Aggregate {
  AggregateKind kind;
  std::shared_ptr<const CompiledExpression> argument;
  std::string band;
};

// Answers the compiler's questions about names. It is needed while compiling; evaluation takes its
// values from the datasets and from the context.
class FakeScope : public ExpressionScope {
 public:
  // Only the pointer is kept, so the dataset must live as long as expressions compiled against
  // this scope are evaluated.
  void AddDataSet(std::string name, FakeDataSet* dataset) { datasets_.emplace_back(std::move(name), dataset); }
  void AddBand(std::string name) { bands_.push_back(std::move(name)); }

  const FieldSource* FindDataSet(std::string_view name) override {
    for (auto& [n, ds] : datasets_) {
      if (text::EqualsIgnoreCase(n, name)) return ds;
    }
    // A null result tells the compiler that the dataset is unknown; the compiler then writes the
    // message and the place.
    return nullptr;
  }
  int RegisterAggregate(AggregateKind kind, std::shared_ptr<const CompiledExpression> argument,
                        std::string_view band) override {
    bool known = false;
    for (const std::string& b : bands_) known = known || text::EqualsIgnoreCase(b, band);
    // The error names the band only. The compiler adds the expression and position, giving
    // "[SUM(1, nada)]: unknown band 'nada' at 8".
    if (!known) throw ExpressionError("unknown band '" + std::string(band) + "'");
    aggregates.push_back(Aggregate{kind, std::move(argument), std::string(band)});
    // The id is the index in the list, so ids run 0, 1, 2 in order of registration. FakeContext
    // looks up its aggregate values by the same number.
    return static_cast<int>(aggregates.size() - 1);
  }

  std::vector<Aggregate> aggregates;

 private:
  std::vector<std::pair<std::string, FakeDataSet*>> datasets_;
  std::vector<std::string> bands_;
};

// Supplies what changes while a report runs: line, pages and finished aggregate results. Tests set
// the members directly between evaluations.
class FakeContext : public EvaluationContext {
 public:
  Value SystemVariableValue(SystemVariable v) const override {
    switch (v) {
      case SystemVariable::kLine: return Value::Integer(line);
      case SystemVariable::kPage: return Value::Integer(page);
      case SystemVariable::kTotalPages: return Value::Integer(total_pages);
    }
    return Value();
  }
  // The checked access throws when a test evaluates an aggregate without first supplying a value
  // for its id.
  Value AggregateValue(int id) const override { return aggregates.at(static_cast<std::size_t>(id)); }

  int line = 1, page = 1, total_pages = 3;
  std::vector<Value> aggregates;
};

// "i:3", "f:1.5", "c:2.5" (money), "d:..." (date-time kinds), "t:'abc'", "b:True", "null".
std::string Show(const Value& v) {
  // to_chars without a precision writes the shortest digits that read back as the same double.
  // That keeps the expected texts exact and short: 1e+20, but 18446744073709551616 in full, as
  // that is shorter than its exponent form.
  auto real = [](double d) {
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, d);
    return std::string(buf, r.ptr);
  };
  switch (v.kind()) {
    case ValueKind::kNull: return "null";
    case ValueKind::kBoolean: return v.boolean() ? "b:True" : "b:False";
    case ValueKind::kInteger: return "i:" + std::to_string(v.integer());
    case ValueKind::kFloat: return "f:" + real(v.number());
    case ValueKind::kCurrency: return "c:" + real(v.number());
    case ValueKind::kText: return "t:'" + std::string(v.text()) + "'";
    case ValueKind::kBlob: return "blob";
    default: return "d:" + real(v.number());
  }
}

class ExpressionTest : public ::testing::Test {
 protected:
  ExpressionTest()
      : ds_({{"valor", Value::Number(10.5)},
             {"qtd", Value::Integer(3)},
             {"nome", Value::Text("Ana")},
             {"vazio", Value::Null()},
             {"flag", Value::Boolean(true)},
             {"preco", Value::Number(2.5, ValueKind::kCurrency)},
             {"data", Value::Number(44890, ValueKind::kDate)},
             {"obs", Value::Text(" \t x y \r\n\x01")},
             {"a]b", Value::Text("bracket")},
             {"blob", Value::Blob("\x01\x02")},
             {"grande", Value::Number(1.7e308)}}) {
    scope_.AddDataSet("DS", &ds_);
    scope_.AddBand("md");
  }

  std::shared_ptr<const CompiledExpression> Compile(std::string_view text) {
    return CompileExpression(text, scope_);
  }
  // The expression is kept until the next call, since a text result may point into it.
  Value Eval(std::string_view text) {
    // Keeping the expression in a member makes the returned value usable after this function ends.
    // The next call to Eval replaces it, so an earlier text result must not be used after that.
    last_ = Compile(text);
    return Evaluate(*last_, context_, state_);
  }
  std::string ShowEval(std::string_view text) { return Show(Eval(text)); }

  // The template's parts evaluated and joined, values shown by Show except texts, which
  // stand as they are: enough to see which parts a template has and what they give.
  std::string Expand(std::string_view text) {
    // The template is parsed again at each call. One that contains SUM or COUNT therefore
    // registers new aggregates each time, with new ids.
    Template t = ParseTemplate(text, scope_);
    std::string out;
    for (const TemplatePart& part : t.parts()) {
      if (!part.expression) {
        out += part.literal;
        continue;
      }
      Value v = Evaluate(*part.expression, context_, state_);
      // Values that are not texts are put in braces, so a number that came from an expression can
      // be told from digits in the literal text.
      out += v.is_text() ? std::string(v.text()) : "{" + Show(v) + "}";
    }
    return out;
  }

  // The message of the ExpressionError that `f` throws, or "" when it throws none.
  template <typename F>
  static std::string ErrorOf(F f) {
    // Only ExpressionError is turned into a text; a DataError passes through to the test.
    try {
      f();
    } catch (const ExpressionError& e) {
      return e.what();
    }
    return "";
  }

  FakeDataSet ds_;
  FakeScope scope_;
  FakeContext context_;
  EvaluationState state_;
  std::shared_ptr<const CompiledExpression> last_;
};

struct Case {
  const char* text;
  const char* expected;
};

// Relational operators have the lowest rank, "or" ranks with +, "and" with *, and "not" binds
// tightest, unlike the order in C++.
TEST_F(ExpressionTest, FollowsPascalPrecedence) {
  // The row "1 = 1 and 2 = 2" in steps: "1 and 2" is taken first and gives 0 bitwise, "1 = 0" is
  // False, and "False = 2" is False because 2 counts as True. On integers "and", "or" and "not"
  // work on the bits, so "not 0" is -1.
  const Case kCases[] = {
      {"1 + 2 * 3", "i:7"},
      {"(1 + 2) * 3", "i:9"},
      {"2 + 3 > 4", "b:True"},  // relational operators bind last
      {"10 - 2 - 3", "i:5"},    // left to right
      {"12 div 2 div 3", "i:2"},
      {"-2 * 3", "i:-6"},
      {"- -2", "i:2"},
      {"not True or True", "b:True"},  // not binds tighter than or
      {"not (True or True)", "b:False"},
      {"True or False and False", "b:True"},  // and binds like *, or like +
      {"1 = 1 and 2 = 2", "b:False"},         // 1 = (1 and 2) = 2, as Pascal reads it
      {"1 < 2 = True", "b:True"},
      {"7 div 2", "i:3"},
      {"7 mod 2", "i:1"},
      {"-7 mod 3", "i:-1"},  // the sign of the dividend
      {"7 / 2", "f:3.5"},
      {"4 / 2", "f:2"},  // '/' always gives a float
      {"6 and 3", "i:2"},
      {"6 or 3", "i:7"},
      {"not 0", "i:-1"},
      {"  1+2  ", "i:3"},
      {"((( 4 )))", "i:4"},
      {"7 DIV 2 + 7 Mod 2", "i:4"},
      {"TRUE and true", "b:True"},
      {"iif(1 > 0, 'y', 'n')", "t:'y'"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ShowEval(c.text), c.expected);
  }
}

TEST_F(ExpressionTest, AppliesTheValueRules) {
  // The fields hold 10.5 as a float in "valor", 2.5 as money in "preco" and null in "vazio".
  // Adding or subtracting an integer, or multiplying by one, keeps money; a float operand, a
  // division or money times money gives a float. A null takes the type of its partner, and null
  // plus null is the integer 0.
  const Case kCases[] = {
      // Literals.
      {"'it''s'", "t:'it's'"},
      {"''", "t:''"},
      {"1.5 + 1", "f:2.5"},
      {"1.5e2", "f:150"},
      {"9223372036854775807 + 1", "f:9223372036854775808"},  // integer overflow turns to float
      {"9223372036854775807 * -2", "f:-18446744073709551616"},
      {"99999999999999999999", "f:1e+20"},  // an integer literal too long for 64 bits
      {"7.0 div 2", "i:3"},
      // Texts and numbers meet.
      {"'a' + 'b' + 'c'", "t:'abc'"},
      {"'10' + 5", "i:15"},
      {"' 2.5 ' * 2", "f:5"},
      {"'3' = 3", "b:True"},
      {"'B' < 'a'", "b:True"},  // case-sensitive, by code point
      {"'\u00E1' > 'z'", "b:True"},
      {"'abc' < 'abd'", "b:True"},
      {"1.0 = 1", "b:True"},
      {"True > False", "b:True"},
      {"2 = True", "b:True"},  // a number met by a Boolean counts as one
      {"'false' = False", "b:True"},
      // Fields, with names in any letter case.
      {R"x(<DS."valor"> > 0)x", "b:True"},
      {R"x(ds."QTD" * 2)x", "i:6"},
      {R"x(<ds."NOME">)x", "t:'Ana'"},
      {R"x(< DS . "nome" >)x", "t:'Ana'"},
      {R"x(<DS.qtd> + 1)x", "i:4"},
      {R"x(<DS."a]b">)x", "t:'bracket'"},
      {R"x(TRIM(<DS."obs">))x", "t:'x y'"},  // blanks and control characters at both ends
      {R"x(<DS."data"> + 1)x", "f:44891"},
      // Money stays money where the result is still an amount.
      {R"x(<DS."preco"> + <DS."preco">)x", "c:5"},
      {R"x(<DS."preco"> - 1)x", "c:1.5"},
      {R"x(<DS."preco"> * 3)x", "c:7.5"},
      {R"x(3 * <DS."preco">)x", "c:7.5"},
      {R"x(-<DS."preco">)x", "c:-2.5"},
      {R"x(<DS."preco"> * <DS."preco">)x", "f:6.25"},
      {R"x(<DS."preco"> * 1.5)x", "f:3.75"},
      {R"x(<DS."preco"> / 1)x", "f:2.5"},
      {R"x(<DS."preco"> + <DS."valor">)x", "f:13"},
      // Null: '' in text operations, 0 in arithmetic, False as a Boolean.
      {R"x(<DS."vazio"> = '')x", "b:True"},
      {R"x(<DS."vazio"> = 0)x", "b:True"},
      {R"x(<DS."vazio"> > 0)x", "b:False"},
      {R"x(<DS."vazio"> < 1)x", "b:True"},
      {R"x(<DS."vazio"> = False)x", "b:True"},
      {R"x(<DS."vazio"> = <DS."vazio">)x", "b:True"},
      {R"x(<DS."vazio"> + 1)x", "i:1"},
      {R"x(<DS."vazio"> * 5)x", "i:0"},
      {R"x(<DS."vazio"> + <DS."vazio">)x", "i:0"},
      {R"x('a' + <DS."vazio">)x", "t:'a'"},
      {R"x(<DS."vazio"> + 'a')x", "t:'a'"},
      {R"x(TRIM(<DS."vazio">))x", "t:''"},
      {R"x(not <DS."vazio">)x", "b:True"},
      {R"x(<DS."vazio"> or True)x", "b:True"},
      {R"x(<DS."vazio"> and 6)x", "i:0"},
      {R"x(IIF(<DS."vazio">, 1, 2))x", "i:2"},
      {R"x(<DS."vazio">)x", "null"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ShowEval(c.text), c.expected);
  }
}

// The skipped parts must still compile. Dividing the constant 1 by 0 is an error only when it is
// evaluated, so the compiler must not refuse it beforehand.
TEST_F(ExpressionTest, EvaluatesOnlyTheBranchThatDecides) {
  // The other branch would fail: a division by zero, a text that is no number.
  EXPECT_EQ(ShowEval("IIF(True, 1, 1 / 0)"), "i:1");
  EXPECT_EQ(ShowEval("IIF(False, 'x' * 2, 'ok')"), "t:'ok'");
  EXPECT_EQ(ShowEval("False and (1 / 0 > 0)"), "b:False");
  EXPECT_EQ(ShowEval("True or (1 / 0 > 0)"), "b:True");
}

TEST_F(ExpressionTest, TestsConditions) {
  struct ConditionCase {
    const char* text;
    bool expected;
  };
  // A condition accepts more than Booleans: numbers are true when not zero, null is false, and a
  // text must read as True, False or a number, with outer blanks ignored.
  const ConditionCase kCases[] = {
      {"1", true},
      {"0", false},
      {"0.5", true},
      {"'True'", true},
      {"' false '", false},
      {"'2'", true},
      {R"x(<DS."vazio">)x", false},
      {R"x(<DS."flag">)x", true},
      {"3 > 4", false},
  };
  for (const ConditionCase& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(EvaluateCondition(*Compile(c.text), context_, state_), c.expected);
  }
  // A word that is neither a Boolean nor a number is an error and does not count as false.
  EXPECT_EQ(ErrorOf([&] { EvaluateCondition(*Compile("'sim'"), context_, state_); }),
            "['sim']: 'sim' is not a Boolean at 1");
}

// The zebra shading of the dynamic report shades rows 2, 4, 6 ...
TEST_F(ExpressionTest, ZebraConditionShadesEveryEvenLine) {
  auto zebra = Compile("(( <Line#> + 1 ) mod 2 > 0)");
  std::string shaded;
  for (int line = 1; line <= 6; ++line) {
    context_.line = line;
    shaded += EvaluateCondition(*zebra, context_, state_) ? 'x' : '.';
  }
  EXPECT_EQ(shaded, ".x.x.x");
  EXPECT_TRUE(UsesSystemVariable(*zebra, SystemVariable::kLine));
  EXPECT_FALSE(UsesSystemVariable(*zebra, SystemVariable::kPage));
  context_.line = 4;
  // Adds up to 4 + 1 * 10 + 3 * 100 + 3 = 317, with the variables written both with and without
  // angle brackets and in different letter case.
  EXPECT_EQ(ShowEval("Line# + <Page#> * 10 + TOTALPAGES * 100 + <totalpages>"), "i:317");
}

TEST_F(ExpressionTest, PrintsTheYesNoColumn) {
  // The blank after the closing bracket is literal text and therefore appears in each expected
  // result.
  const char* kPattern = R"x([IIF(<DS."flag">= True,'SIM','NÃO')] )x";
  EXPECT_EQ(Expand(kPattern), "SIM ");
  ds_.Set("flag", Value::Boolean(false));
  EXPECT_EQ(Expand(kPattern), "NÃO ");
  // A null compared with True counts as False, so an empty field prints the text for no.
  ds_.Set("flag", Value::Null());
  EXPECT_EQ(Expand(kPattern), "NÃO ");
}

TEST_F(ExpressionTest, PrintsTheObservationBelowTheRow) {
  // The blanks belong to the quoted text inside the expression, so they must come out in full.
  // Only blanks outside quotes have no meaning.
  const std::string blanks(719, ' ');
  const std::string pattern =
      R"x( [IIF( TRIM(<DS."obs">) <> '' , ')x" + blanks + R"x( Obs. : ' + <DS."obs"> , '')] )x";
  Template t = ParseTemplate(pattern, scope_);
  // An assertion that stops the test here, because the next lines index the parts directly.
  ASSERT_EQ(t.parts().size(), 3u);
  EXPECT_EQ(t.parts()[0].literal, " ");
  EXPECT_EQ(t.parts()[2].literal, " ");

  ds_.Set("obs", Value::Text("pago em dinheiro"));
  EXPECT_EQ(Expand(pattern), " " + blanks + " Obs. : pago em dinheiro ");
  ds_.Set("obs", Value::Text("  \t "));
  // Two blanks remain, the literal ones before and after the brackets; the expression between them
  // gives an empty text. TRIM serves only for the test, and the field itself is printed untrimmed.
  EXPECT_EQ(Expand(pattern), "  ");
  ds_.Set("obs", Value::Null());
  EXPECT_EQ(Expand(pattern), "  ");
}

TEST_F(ExpressionTest, RegistersAggregatesWithTheirArguments) {
  scope_.AddBand("ResumoAVista");
  scope_.AddBand("ResumoAPrazo");
  FakeDataSet vista({{"valor_parcela", Value::Number(10, ValueKind::kCurrency)}});
  FakeDataSet prazo({{"valor_parcela", Value::Number(5, ValueKind::kCurrency)}});
  scope_.AddDataSet("DataSetResumoAVista", &vista);
  scope_.AddDataSet("DataSetResumoAPrazo", &prazo);

  // The two literals join into one template with a single bracketed expression, so both sums
  // belong to the same part.
  Template total = ParseTemplate(
      R"x([SUM(<DataSetResumoAVista."valor_parcela">,ResumoAVista) + )x"
      R"x(SUM(<DataSetResumoAPrazo."valor_parcela">,ResumoAPrazo)])x",
      scope_);
  // Parsing alone registers the aggregates, in the order in which they stand in the text. No row
  // has been read yet.
  ASSERT_EQ(scope_.aggregates.size(), 2u);
  const Aggregate& first = scope_.aggregates[0];
  EXPECT_EQ(first.kind, AggregateKind::kSum);
  EXPECT_EQ(first.band, "ResumoAVista");
  EXPECT_EQ(ExpressionText(*first.argument), R"x(<DataSetResumoAVista."valor_parcela">)x");
  // The caller evaluates the argument per row of the band.
  EXPECT_EQ(Show(Evaluate(*first.argument, context_, state_)), "c:10");
  EXPECT_EQ(Show(Evaluate(*scope_.aggregates[1].argument, context_, state_)), "c:5");

  // The results are stored by id: 30 for the first SUM and 12.5 for the second. Both are money, so
  // their total of 42.5 is money too.
  context_.aggregates = {Value::Number(30, ValueKind::kCurrency), Value::Number(12.5, ValueKind::kCurrency)};
  EXPECT_EQ(Show(Evaluate(*total.parts()[0].expression, context_, state_)), "c:42.5");

  // The count registered by the Expand call below gets id 2, so its value must be in place before
  // that call evaluates it.
  context_.aggregates.push_back(Value::Integer(7));
  EXPECT_EQ(Expand("Registros:  [COUNT(md)]"), "Registros:  {i:7}");
  EXPECT_EQ(scope_.aggregates[2].kind, AggregateKind::kCount);
}

TEST_F(ExpressionTest, SumArgumentIsAnExpressionOfItsOwn) {
  auto sum = Compile(R"x(SUM( <DS."qtd"> * 2 ,md))x");
  ASSERT_EQ(scope_.aggregates.size(), 1u);
  const Aggregate& a = scope_.aggregates[0];
  // The argument keeps its own text, cut out of the SUM without the blanks around it.
  EXPECT_EQ(ExpressionText(*a.argument), R"x(<DS."qtd"> * 2)x");
  EXPECT_EQ(Show(Evaluate(*a.argument, context_, state_)), "i:6");
  ds_.Set("qtd", Value::Integer(5));
  EXPECT_EQ(Show(Evaluate(*a.argument, context_, state_)), "i:10");
  // Its errors point into its own text.
  ds_.Set("qtd", Value::Text("x"));
  // Position 12 is the multiplication sign counted within the argument. Within the whole SUM text
  // it would be 17.
  EXPECT_EQ(ErrorOf([&] { Evaluate(*a.argument, context_, state_); }),
            R"x([<DS."qtd"> * 2]: 'x' is not a number at 12)x");

  Compile("COUNT(MD)");
  EXPECT_EQ(scope_.aggregates[1].kind, AggregateKind::kCount);
  // COUNT has no expression to evaluate per row, so code that handles aggregates must accept a
  // null argument.
  EXPECT_EQ(scope_.aggregates[1].argument, nullptr);
}

TEST_F(ExpressionTest, ExposesASingleFieldReference) {
  FakeDataSet consulta({{"tipo_pagamento", Value::Text("PIX")}, {"codigo", Value::Integer(12)}});
  scope_.AddDataSet("DataSetConsulta", &consulta);

  // A group condition is written without brackets or angle brackets.
  auto condition = Compile(R"x(DataSetConsulta."tipo_pagamento")x");
  // The condition is held in a variable because the reference is reached through a pointer, which
  // is read in the lines below.
  const FieldReference* f = SingleFieldReference(*condition);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->dataset, &consulta);
  EXPECT_EQ(f->field, 0);
  EXPECT_EQ(f->dataset_name, "DataSetConsulta");
  EXPECT_EQ(f->field_name, "tipo_pagamento");
  EXPECT_EQ(Show(Evaluate(*condition, context_, state_)), "t:'PIX'");

  Template code = ParseTemplate(R"x([DataSetConsulta."codigo"])x", scope_);
  ASSERT_NE(code.SingleFieldReference(), nullptr);
  EXPECT_EQ(code.SingleFieldReference()->field, 1);

  // Parentheses around the field make no difference, but an operation does, even adding 0, since
  // the result is then computed and no longer the plain field.
  EXPECT_NE(SingleFieldReference(*Compile(R"x((<DS."valor">))x")), nullptr);
  EXPECT_EQ(SingleFieldReference(*Compile(R"x(<DS."valor"> + 0)x")), nullptr);
  EXPECT_EQ(SingleFieldReference(*Compile("Page#")), nullptr);
  // Literal text beside the brackets is enough for a template not to count as a single field.
  EXPECT_EQ(ParseTemplate(R"x(x[DS."valor"])x", scope_).SingleFieldReference(), nullptr);
}

TEST_F(ExpressionTest, SplitsTemplatesIntoParts) {
  FakeDataSet recibo({{"municipio", Value::Text("São Paulo")}, {"valor", Value::Number(-5)}});
  scope_.AddDataSet("DataSetRecibo", &recibo);
  // The end of an expression is found by reading quoted texts and names as units, so a bracket
  // inside quotes or inside a field name does not close it. A closing bracket with no opening one
  // is plain text.
  const Case kCases[] = {
      {"", ""},
      {"Total:", "Total:"},
      {" - Pág. [Page#] de [TOTALPAGES]", " - Pág. {i:1} de {i:3}"},
      {R"x([DATASETRECIBO."MUNICIPIO"], 25 DE MARÇO DE 2026)x", "São Paulo, 25 DE MARÇO DE 2026"},
      {R"x(R$ [IIF(<DataSetRecibo."valor"> >0, <DataSetRecibo."valor"> , <DataSetRecibo."valor">)])x", "R$ {f:-5}"},
      {R"x([DS."qtd"] - [DS."nome"])x", "{i:3} - Ana"},
      {"a [']'] b ]", "a ] b ]"},  // a bracket inside a quoted text, and one outside any expression
      {R"x([<DS."a]b"> + '[]'])x", "bracket[]"},
      {"[1][2]", "{i:1}{i:2}"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Expand(c.text), c.expected);
  }
  EXPECT_TRUE(ParseTemplate("Total:", scope_).parts().size() == 1);
  EXPECT_FALSE(ParseTemplate("Total:", scope_).has_expressions());
  // An empty template has no parts at all, not one empty literal.
  EXPECT_TRUE(ParseTemplate("", scope_).parts().empty());
}

// Positions start at 1. When something is missing at the end, the position is one past the last
// character, so "1 +" fails at 4.
TEST_F(ExpressionTest, ReportsCompileErrorsWithTheirPlace) {
  // A wrong number of arguments is reported at the function name, a bad band at the band itself.
  // In the last row FOO is character 9 but byte 11 in UTF-8, because two letters of the quoted
  // text take two bytes each.
  const Case kCases[] = {
      {R"x(<DS."valr">)x", R"x([<DS."valr">]: unknown field 'valr' of dataset 'DS' at 5)x"},
      {R"x(X."f" + 1)x", R"x([X."f" + 1]: unknown dataset 'X' at 1)x"},
      {"(( <Line#> + 1 ) mod 2 > 0", "[(( <Line#> + 1 ) mod 2 > 0]: ')' expected at 27"},
      {"FOO(1)", "[FOO(1)]: unknown function 'FOO' at 1"},
      {"IIF(1, 2)", "[IIF(1, 2)]: IIF expects 3 arguments at 1"},
      {"TRIM()", "[TRIM()]: TRIM expects 1 argument at 1"},
      {R"x(SUM(<DS."valor">))x", R"x([SUM(<DS."valor">)]: SUM expects 2 arguments at 1)x"},
      {"SUM(1, md, 2)", "[SUM(1, md, 2)]: SUM expects 2 arguments at 1"},
      {"SUM(1, nada)", "[SUM(1, nada)]: unknown band 'nada' at 8"},
      {"SUM(1, 2)", "[SUM(1, 2)]: band name expected at 8"},
      {"COUNT()", "[COUNT()]: COUNT expects 1 argument at 1"},
      {"1 +", "[1 +]: value expected at 4"},
      {"1 2", "[1 2]: unexpected '2' at 3"},
      {"'abc", "['abc]: unterminated text at 1"},
      {R"x(<DS."valor")x", R"x([<DS."valor"]: '>' expected at 12)x"},
      {R"x(<DS."valor" = 1)x", R"x([<DS."valor" = 1]: '>' expected at 13)x"},
      {"abc", "[abc]: unknown variable 'abc' at 1"},
      {"Line", "[Line]: unknown variable 'Line' at 1"},
      {"", "[]: empty expression at 1"},
      {"   ", "[   ]: empty expression at 4"},
      {"1 ? 2", "[1 ? 2]: unexpected character '?' at 3"},
      {"12abc", "[12abc]: malformed number at 1"},
      {"DS.", "[DS.]: field name expected at 4"},
      {"'ção' + FOO(1)", "['ção' + FOO(1)]: unknown function 'FOO' at 9"},  // positions count characters
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ErrorOf([&] { Compile(c.text); }), c.expected);
  }
}

// Three kinds of nesting must be stopped with an ordinary error: parentheses, signs in a row, and
// operands that nest to the right. Without a limit, a recursive walk over such a tree could
// exhaust the stack.
TEST_F(ExpressionTest, RefusesTreesTooDeepToEvaluate) {
  const std::string nested = std::string(5000, '(') + "1" + std::string(5000, ')');
  EXPECT_NE(ErrorOf([&] { Compile(nested); }).find("nested too deeply"), std::string::npos);
  std::string unary(5000, '-');
  EXPECT_NE(ErrorOf([&] { Compile(unary + "1"); }).find("nested too deeply"), std::string::npos);
  // Nesting inside a long chain still counts.
  std::string deep_right = "1";
  // Each round wraps the text once more, giving 1 + (1 + (1 + ...)). Only 300 levels are needed
  // here, while a flat chain of far more terms must be accepted.
  for (int i = 0; i < 300; ++i) deep_right = "1 + (" + deep_right + ")";
  EXPECT_NE(ErrorOf([&] { Compile(deep_right); }).find("nested too deeply"), std::string::npos);
}

// A chain of operators of one level is not nesting, however long: the evaluator walks it
// with a loop.
TEST_F(ExpressionTest, EvaluatesLongFlatChains) {
  // Joins the given number of equal terms with an operator between them: three terms of "1" with
  // "+" give "1+1+1". With an empty operator it simply repeats the term.
  const auto chain = [](int terms, const std::string& term, const std::string& op) {
    std::string text = term;
    for (int i = 1; i < terms; ++i) text += op + term;
    return text;
  };
  struct Chain { std::string text; std::string expected; };
  // The subtraction row also proves the order from left to right: 2 minus 4999 times 2 is -9996.
  // In the last row each side adds up to 500, giving 250000.
  const Chain kChains[] = {
      {chain(201, "1", "+"), "i:201"},
      {chain(300000, "1", " + "), "i:300000"},
      {chain(5000, "2", " - ") , "i:-9996"},
      {chain(1000, "'ab'", "+"), "t:'" + chain(1000, "ab", "") + "'"},
      {chain(1000, "True", " and "), "b:True"},
      {chain(1000, "1", " * ") + " = 1", "b:True"},
      {"(" + chain(500, "3 mod 2", " + ") + ") * (" + chain(500, "1", " + ") + ")", "i:250000"},
  };
  for (const Chain& c : kChains) {
    // Only the first 40 characters go into the trace, as one chain has 300000 terms.
    SCOPED_TRACE(c.text.substr(0, 40));
    EXPECT_EQ(Show(Evaluate(*Compile(c.text), context_, state_)), c.expected);
  }
}

// An error in a long expression quotes a few hundred characters around its place and says
// how long the whole is; a NUL in a name shows as an escape instead of ending the message.
TEST_F(ExpressionTest, QuotesLongAndOddTextsBrieflyInErrors) {
  // The first loop leaves 299999 characters, so the "+" before 'abc' is character 300000, the
  // place that the error reports. With 6 characters for that term and 300000 after it the whole
  // has 600005. The bad term stands in the middle so that the quotation has to be cut on both
  // sides.
  std::string text = "1";
  for (int i = 1; i < 150000; ++i) text += "+1";
  text += "+'abc'";
  for (int i = 0; i < 150000; ++i) text += "+1";
  const std::string error = ErrorOf([&] { Eval(text); });
  EXPECT_LT(error.size(), 400u) << error.substr(0, 400);
  EXPECT_NE(error.find("+'abc'+"), std::string::npos) << error;
  EXPECT_NE(error.find("...] (600005 characters): 'abc' is not a number at 300000"), std::string::npos) << error;
  // The length of 10 is given because the constructor would otherwise stop at the NUL and pass on
  // only the beginning.
  const std::string nul_name = ErrorOf([&] { Compile(std::string("<DS.\"a\0b\">", 10)); });
  EXPECT_EQ(nul_name, "[<DS.\"a\\0b\">]: unknown field 'a\\0b' of dataset 'DS' at 5");
}

// Errors in a template quote the whole template in double quotes instead of the expression in
// brackets, and count positions from the start of the template.
TEST_F(ExpressionTest, ReportsTemplateErrorsWithTheTemplateText) {
  EXPECT_EQ(ErrorOf([&] { ParseTemplate("Total: [SUM(x", scope_); }), "\"Total: [SUM(x\": unclosed '[' at 8");
  // The closing bracket here belongs to the quoted text that was opened before it, so the
  // expression never ends. The error points at the opening bracket.
  EXPECT_EQ(ErrorOf([&] { ParseTemplate("a ['b]", scope_); }), "\"a ['b]\": unclosed '[' at 3");
  EXPECT_EQ(ErrorOf([&] { ParseTemplate("Pág. [Page#] de [TOTALPAGS]", scope_); }),
            "\"Pág. [Page#] de [TOTALPAGS]\": unknown variable 'TOTALPAGS' at 18");
  EXPECT_EQ(ErrorOf([&] { ParseTemplate("x []", scope_); }), "\"x []\": empty expression at 4");
}

TEST_F(ExpressionTest, ReportsEvaluationErrorsWithTheExpression) {
  const Case kCases[] = {
      {R"x(<DS."nome"> * 2)x", R"x([<DS."nome"> * 2]: 'Ana' is not a number at 13)x"},
      {"'abc' * 2", "['abc' * 2]: 'abc' is not a number at 7"},
      {"'abc' + 1", "['abc' + 1]: 'abc' is not a number at 7"},
      {"'abc' = 1", "['abc' = 1]: cannot compare 'abc' with a number at 7"},
      {"'abc' = True", "['abc' = True]: cannot compare 'abc' with a Boolean at 7"},
      {"True + 1", "[True + 1]: True is not a number at 6"},
      {"1 / 0", "[1 / 0]: division by zero at 3"},
      {"7 mod 0", "[7 mod 0]: division by zero at 3"},
      {"7.5 div 2", "[7.5 div 2]: 'div' expects whole numbers, not 7.5 at 5"},
      {"TRIM(1)", "[TRIM(1)]: TRIM expects a text, not 1 at 1"},
      {"IIF('x', 1, 2)", "[IIF('x', 1, 2)]: 'x' is not a Boolean at 1"},
      {"'a' and True", "['a' and True]: 'and' expects two Booleans or two integers, not 'a' and True at 5"},
      {"not 1.5", "[not 1.5]: 'not' expects a Boolean or an integer, not 1.5 at 1"},
      {R"x(<DS."blob"> = 1)x", R"x([<DS."blob"> = 1]: binary data cannot be compared at 13)x"},
      {R"x(<DS."grande"> + <DS."grande">)x",
       R"x([<DS."grande"> + <DS."grande">]: the result goes beyond the range of numbers at 15)x"},
      {R"x(-<DS."grande"> - <DS."grande">)x",
       R"x([-<DS."grande"> - <DS."grande">]: the result goes beyond the range of numbers at 16)x"},
      {R"x(<DS."grande"> * 2)x", R"x([<DS."grande"> * 2]: the result goes beyond the range of numbers at 15)x"},
      {R"x(<DS."grande"> / 0.5)x", R"x([<DS."grande"> / 0.5]: the result goes beyond the range of numbers at 15)x"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ErrorOf([&] { Eval(c.text); }), c.expected);
  }
}

TEST_F(ExpressionTest, LetsDataErrorsOfTheScopePass) {
  FakeDataSet closed({{"x", Value::Integer(1)}});
  // From here on each field lookup throws, so the error arises during compilation, when the field
  // name is resolved.
  closed.Break();
  scope_.AddDataSet("Closed", &closed);
  // The compiler and the template parser must not wrap this error as one of the expression, since
  // the text is correct and the data is at fault.
  EXPECT_THROW(Compile(R"x(<Closed."x">)x"), DataError);
  EXPECT_THROW(ParseTemplate(R"x(a [Closed."x"])x", scope_), DataError);
}

TEST_F(ExpressionTest, KeepsBuiltTextsInTheState) {
  // The inner join is built while the outer one is still in progress, so the two need separate
  // buffers within the same state.
  auto joined = Compile(R"x('<' + (<DS."nome"> + '|' + <DS."nome">) + '>')x");
  auto other = Compile(R"x(<DS."nome"> + '!')x");
  EXPECT_EQ(Show(Evaluate(*joined, context_, state_)), "t:'<Ana|Ana>'");
  EXPECT_EQ(Show(Evaluate(*other, context_, state_)), "t:'Ana!'");
  // A longer text on the next row grows the buffers it is built in.
  ds_.Set("nome", Value::Text("Maria da Conceição"));
  EXPECT_EQ(Show(Evaluate(*joined, context_, state_)), "t:'<Maria da Conceição|Maria da Conceição>'");
  // A second state keeps its own texts.
  EvaluationState second;
  // The result is kept while the same expression is evaluated again with another state.
  Value a = Evaluate(*other, context_, state_);
  ds_.Set("nome", Value::Text("Rui"));
  Value b = Evaluate(*other, context_, second);
  // Read only after the second evaluation: the first text must be unchanged, although the field
  // now has another value. Had both used one state, the second text could have overwritten it.
  EXPECT_EQ(Show(a), "t:'Maria da Conceição!'");
  EXPECT_EQ(Show(b), "t:'Rui!'");
}

}  // namespace
}  // namespace tolmreports::engine
