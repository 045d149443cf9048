// Tests of the configuration document: matching members to fields, the conversions by
// field kind, lists and their entries, errors, writing, and the JSON test suite.
#include "exchange/configuracao.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>

#include "testing/test_support.h"

namespace tolmreports::exchange {
namespace {

// Runs JSON texts through FromJsonString of the configuration and its entry classes, then checks
// the fields read, the error raised or the text ToJsonString writes back. ReadError turns a read
// into one comparable string, and Names flattens datasets and their fields into another. Several
// tables give the same member twice, so that the first value shows whether the second replaced it,
// reset it or was ignored. The constant is the message expected for text refused as a whole, in
// contrast to errors that begin with the failing member's path.
constexpr char kNotAnObject[] = "The input value is not a valid Object";

// The message of the ConversionError that reading `json` raises, or "(read)" when it reads.
template <class T = TConfiguracao>
std::string ReadError(std::string_view json) {
  // Only a ConversionError becomes a string; an exception of another type leaves the helper and
  // fails the test.
  try {
    // The object read is dropped, so "(read)" proves only that nothing was raised, not that a
    // field has the right value.
    T::FromJsonString(json);
    return "(read)";
  } catch (const ConversionError& e) {
    return e.what();
  }
}

// Each field name is followed by a space and the parentheses are written even around nothing, so
// two datasets without fields give "b()c()" and one with two gives "DataSetConsulta(nome valor )".
// No datasets give an empty string.
std::string Names(const TConfiguracao& c) {
  std::string out;
  for (const auto& d : c.datasets()) {
    out += d->datasetname() + "(";
    for (const auto& f : d->campos()) out += f->fieldName() + " ";
    out += ")";
  }
  return out;
}

TEST(Configuracao, EmptyObjectGivesAnEmptyConfiguration) {
  // The line break between the braces and the blanks around them must not matter to the reader.
  const auto c = TConfiguracao::FromJsonString(" {\r\n} ");
  EXPECT_EQ(c->printer(), "");
  EXPECT_EQ(c->titulo(), "");
  EXPECT_FALSE(c->visualizar());
  EXPECT_FALSE(c->somarinteiros());
  EXPECT_TRUE(c->datasets().empty());
  EXPECT_TRUE(c->filtros().empty());
  EXPECT_TRUE(c->ordenacao().empty());
  // Comparing with a default-constructed object covers the written fields that have no check of
  // their own above.
  EXPECT_EQ(c->ToJsonString(), TConfiguracao().ToJsonString());
}

TEST(Configuracao, MatchesMemberNamesWithoutRegardToAsciiCase) {
  struct Case { const char* member; bool sets; };
  const Case kCases[] = {
      {"visualizar", true},  {"VISUALIZAR", true},   {"Visualizar", true},
      {"vIsUaLiZaR", true},  {"Fvisualizar", false}, {"visualizar ", false},
      {"v\u0131sualizar", false},  // a dotless i is no ASCII letter
      {"", false},           {"visualiza", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.member);
    // The field is false by default, so it turns true only if the name matched. The unknown member
    // after it holds an array, which would be an error in a Boolean field but must be skipped
    // here.
    const auto config =
        TConfiguracao::FromJsonString(std::string("{\"") + c.member + "\": true, \"unknown\": [1]}");
    EXPECT_EQ(config->visualizar(), c.sets);
  }
  // The names that ToJsonString writes with inner capitals, and entry members in capitals.
  const auto config = TConfiguracao::FromJsonString(
      R"({"somarInteiros": true, "userName": "ana", "FILTROSSTR": "x", "campoid": "7",
          "ordenacao": [{"dataSetName": "md", "INDEXFIELDNAMES": "a;b"}],
          "datasets": [{"DataSetName": "ignored", "DATASETNAME": "cds",
                        "campos": [{"FIELDNAME": "valor", "Display": "Valor"}]}]})");
  EXPECT_TRUE(config->somarinteiros());
  EXPECT_EQ(config->username(), "ana");
  EXPECT_EQ(config->filtrosstr(), "x");
  EXPECT_EQ(config->campoid(), "7");
  EXPECT_EQ(config->ordenacao()[0]->DataSetName(), "md");
  EXPECT_EQ(config->ordenacao()[0]->IndexFieldNames(), "a;b");
  // "DataSetName" and "DATASETNAME" differ only in case, so both set the same field and the later
  // one wins: "ignored" is replaced by "cds".
  EXPECT_EQ(config->datasets()[0]->datasetname(), "cds");
  EXPECT_EQ(config->datasets()[0]->campos()[0]->fieldName(), "valor");
  EXPECT_EQ(config->datasets()[0]->campos()[0]->display(), "Valor");
}

// Each case reads {"titulo":"before","titulo":<value>}: the second value decides.
TEST(Configuracao, TakesValuesIntoTextFields) {
  // `expected` is either the resulting text or the error message; the loop compares it with
  // whichever of the two the read produces.
  struct Case { const char* value; const char* expected; };
  const Case kCases[] = {
      {R"("Contas a receber")", "Contas a receber"},
      {R"("")", ""},
      {R"("a\"b\\c\u00e7\ud83d\ude00")", "a\"b\\c\u00E7\U0001F600"},
      {"12.50", "12.50"},  // the number's text as written
      {"-0", "-0"},
      {"1E+05", "1E+05"},
      {"123456789012345678901234567890", "123456789012345678901234567890"},
      {"true", "True"},
      {"false", "False"},
      {"null", ""},
      {R"({"a": [1, {"b": 2}]})", "before"},  // an object is ignored
      {"[]", "titulo: an array cannot be read into a text"},
      {R"(["x"])", "titulo: an array cannot be read into a text"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.value);
    const std::string json = std::string(R"({"titulo": "before", "titulo": )") + c.value + "}";
    try {
      // Starting from "before" separates three outcomes: null empties the field, an object leaves
      // "before" in place, and a scalar replaces it. Numbers keep their spelling, so "12.50" does
      // not lose its last zero.
      EXPECT_EQ(TConfiguracao::FromJsonString(json)->titulo(), c.expected);
    } catch (const ConversionError& e) {
      EXPECT_EQ(e.what(), std::string(c.expected));
    }
  }
}

// Each case reads {"visualizar":true,"visualizar":<value>}.
TEST(Configuracao, TakesValuesIntoBooleanFields) {
  // The common ending of the errors for strings, kept out of the table so that its rows hold only
  // the part that varies.
  constexpr char kNoBoolean[] = " is not a Boolean: write true or false";
  // `expected` is "1" or "0" for a successful read, otherwise the start of a string error or the
  // whole of another error.
  struct Case { const char* value; const char* expected; };
  const Case kCases[] = {
      {"true", "1"},     {"false", "0"},   {R"("True")", "1"}, {R"("FALSE")", "0"},
      {R"("tRuE")", "1"}, {"0", "0"},      {"-0.0e5", "0"},    {"1", "1"},
      {"0.001", "1"},    {"-2", "1"},      {"null", "0"},      {"{}", "1"},
      {R"("sim")", "visualizar: the string \"sim\""},
      {R"("")", "visualizar: the string \"\""},
      {R"(" true")", "visualizar: the string \" true\""},
      {R"("1")", "visualizar: the string \"1\""},
      {"[true]", "visualizar: an array cannot be read into a Boolean"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.value);
    const std::string json = std::string(R"({"visualizar": true, "visualizar": )") + c.value + "}";
    const std::string expected(c.expected);
    try {
      // The field is already true when the second value arrives, so "0" for null shows a reset
      // while "1" for an object shows that it was left alone. A number is false only when it is
      // zero: -0.0e5 gives "0", but 0.001 and -2 give "1".
      EXPECT_EQ(TConfiguracao::FromJsonString(json)->visualizar() ? "1" : "0", expected);
    } catch (const ConversionError& e) {
      const std::string message = e.what();
      // Only the string errors need the common ending; the array error in the table is complete as
      // it stands.
      EXPECT_EQ(message, expected.starts_with("visualizar: the string") ? expected + kNoBoolean
                                                                        : expected);
    }
  }
}

// Each case reads a field entry {"width":7,"width":<value>}.
TEST(Configuracao, TakesValuesIntoNumberFields) {
  // A null `error` means that `expected` decides; in rows with an error the 0 in `expected` is
  // only a filler and is not compared.
  struct Case { const char* value; long double expected; const char* error; };
  const Case kCases[] = {
      {R"("12.5")", 12.5L, nullptr},
      {R"(" -3.25e2 ")", -325.0L, nullptr},
      {R"("+.5")", 0.5L, nullptr},
      {R"("5.")", 5.0L, nullptr},
      {R"("0.1")", 0.1L, nullptr},  // read with long double precision, not as a double
      {R"("abc")", 0, nullptr},     // a string that is no number gives 0
      {R"("1,5")", 0, nullptr},
      {R"("")", 0, nullptr},
      {R"("0x10")", 0, nullptr},
      {R"("inf")", 0, nullptr},
      {R"("1e")", 0, nullptr},
      {R"("1e-99999")", 0, nullptr},
      {"12.5", 12.5L, nullptr},
      {"-1e-3", -0.001L, nullptr},
      {"12345678901234567890", 12345678901234567890.0L, nullptr},
      {"1e-5000", 0, nullptr},
      {"true", 1, nullptr},
      {"false", 0, nullptr},
      {"null", 0, nullptr},
      {R"({"x": 1})", 7, nullptr},
      {R"("1e99999")", 0, "width: the string \"1e99999\" is out of the range of numbers"},
      {"[1]", 0, "width: an array cannot be read into a number"},
      {"1e308", 1e308L, nullptr},
      {"1e999", 0, "width: the number 1e999 is out of the range of numbers"},
      {"-1e999", 0, "width: the number -1e999 is out of the range of numbers"},
      {R"("1e999")", 0, "width: the string \"1e999\" is out of the range of numbers"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.value);
    const std::string json = std::string(R"({"width": 7, "width": )") + c.value + "}";
    // Too large and too small are treated differently: 1e999 is an error, whether written as a
    // number or as a string, while 1e-5000 and "1e-99999" quietly become 0.
    if (c.error) {
      EXPECT_EQ(ReadError<TCamposClass>(json), c.error);
    } else {
      // The comparison is exact. Where long double is wider than double, "0.1" parsed through a
      // double would not equal 0.1L. The 7 read first survives only when the second value is an
      // object.
      EXPECT_EQ(TCamposClass::FromJsonString(json)->width(), c.expected);
    }
  }
}

// A number beyond a double's range does not make the document unreadable: a text member
// keeps it as written, a number member names itself and says it is out of range, and what is
// no JSON stays refused.
TEST(Configuracao, ReadsNumbersBeyondTheRangeOfADouble) {
  // Four hundred digits are well past the largest double, about 1.8e308, without using an
  // exponent.
  const std::string digits400(400, '7');
  const auto config = TConfiguracao::FromJsonString(
      R"({"titulo": 1e999, "printer": -)" + digits400 + R"(, "instituicao": "1e999 \" 2", "visualizar": 1e999,)"
      R"( "datasets": [{"datasetname": "a", "campos": [{"width": 12.5, "fieldtype": 2}]}]})");
  EXPECT_EQ(config->titulo(), "1e999");
  EXPECT_EQ(config->printer(), "-" + digits400);
  // A string that merely looks like a large number, with an escaped quote inside, must come
  // through untouched.
  EXPECT_EQ(config->instituicao(), "1e999 \" 2");
  // For a Boolean it is enough that the number is not zero, so its size raises no error.
  EXPECT_TRUE(config->visualizar());
  ASSERT_EQ(config->datasets().size(), 1u);
  // Ordinary numbers in the same document must still be read as numbers, even though out-of-range
  // ones stand beside them.
  EXPECT_EQ(config->datasets()[0]->campos()[0]->width(), 12.5L);
  EXPECT_EQ(config->datasets()[0]->campos()[0]->fieldtype(), 2.0L);

  // The members are std::string because some texts and messages are put together from `digits400`.
  struct Case { std::string json; std::string error; };
  const Case kCases[] = {
      {R"({"datasets": [{"campos": [{"width": 1e999}]}]})",
       "datasets[0].campos[0].width: the number 1e999 is out of the range of numbers"},
      {R"({"titulo": 1e999, "datasets": [{"campos": [{"fieldtype": )" + digits400 + "}]}]}",
       "datasets[0].campos[0].fieldtype: the number " + digits400.substr(0, 30) + "..." + digits400.substr(390) +
           " (400 characters) is out of the range of numbers"},
      {R"({"titulo": 1e999, "x": 01})", kNotAnObject},
      {R"({"titulo": 1e999, "x": 1.})", kNotAnObject},
      {R"({"titulo": 1e999, 2: 1})", kNotAnObject},
      {R"({"titulo": 1e999 1})", kNotAnObject},
      {"[1e999]", kNotAnObject},
      {"1e999", kNotAnObject},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.json);
    // A long value is quoted as its first 30 characters, "...", its last 10 and its length, hence
    // substr(0, 30) and substr(390) of 400. The later rows combine 1e999 with broken syntax or a
    // top level that is no object, where the refusal of the whole text must win over any range
    // error.
    EXPECT_EQ(ReadError(c.json), c.error);
  }
}

// Each case reads {"datasets":[{"datasetname":"a"}],"datasets":<value>}.
TEST(Configuracao, TakesValuesIntoListFields) {
  // `expected` is the output of Names or an error message. The list starts with dataset "a", so
  // "a()" means that it was kept and an empty string that it was cleared.
  struct Case { const char* value; const char* expected; };
  const Case kCases[] = {
      {"null", ""},
      {"[]", ""},
      {R"({"datasetname": "x"})", "a()"},  // an object is ignored
      {R"([{"datasetname": "b"}, {"datasetname": "c"}])", "b()c()"},  // replaces the list
      {R"("cds")", "datasets: the string \"cds\" cannot be read into a list of dataset objects"},
      {"3", "datasets: the number 3 cannot be read into a list of dataset objects"},
      {"true", "datasets: the value true cannot be read into a list of dataset objects"},
      {"[null]", "datasets[0]: null is not a dataset object"},
      {R"([{}, "cds"])", "datasets[1]: the string \"cds\" is not a dataset object"},
      {"[{}, {}, 4.5]", "datasets[2]: the number 4.5 is not a dataset object"},
      {"[false]", "datasets[0]: the value false is not a dataset object"},
      {"[[{}]]", "datasets[0]: an array is not a dataset object"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.value);
    const std::string json =
        std::string(R"({"datasets": [{"datasetname": "a"}], "datasets": )") + c.value + "}";
    try {
      EXPECT_EQ(Names(*TConfiguracao::FromJsonString(json)), c.expected);
    } catch (const ConversionError& e) {
      EXPECT_EQ(e.what(), std::string(c.expected));
    }
  }
}

TEST(Configuracao, ReadsNestedListsInDocumentOrder) {
  const auto c = TConfiguracao::FromJsonString(R"({
      "filtros": [{"filtro": "AgruparPor", "valor": "1"}, {"valor": "S", "filtro": "Resumo"}],
      "datasets": [
        {"datasetname": "DataSetConsulta",
         "campos": [{"display": "Nome", "fieldName": "nome", "width": 200, "fieldtype": 1},
                    {"display": "Valor", "fieldName": "valor", "width": "80.5", "fieldtype": "6"}]},
        {"datasetname": "Vazio", "campos": null},
        {"campos": [{"fieldName": "x"}], "datasetname": "Terceiro"}],
      "ordenacao": [{"DataSetName": "DataSetConsulta", "IndexFieldNames": "nome;valor"}]})");
  // Order comes from the document, not from the names. "Vazio" has null for its fields and gets an
  // empty list, and "Terceiro" keeps its field although "campos" stands before its name.
  EXPECT_EQ(Names(*c), "DataSetConsulta(nome valor )Vazio()Terceiro(x )");
  const TCamposClass& valor = *c->datasets()[0]->campos()[1];
  EXPECT_EQ(valor.display(), "Valor");
  // The width was written as the string "80.5"; it ends up as the same number an unquoted 80.5
  // would give.
  EXPECT_EQ(valor.width(), 80.5L);
  EXPECT_EQ(valor.fieldtype(), 6.0L);
  ASSERT_EQ(c->filtros().size(), 2u);
  // The second filter has its two members in reverse order, which must not swap their values.
  EXPECT_EQ(c->filtros()[1]->filtro(), "Resumo");
  EXPECT_EQ(c->filtros()[1]->valor(), "S");
  EXPECT_EQ(c->ordenacao()[0]->IndexFieldNames(), "nome;valor");
}

TEST(Configuracao, NamesTheMemberThatFails) {
  // The path in an error counts list positions from 0 and adds one step for each level: the first
  // field of the second dataset is "datasets[1].campos[0]".
  struct Case { const char* json; const char* error; };
  const Case kCases[] = {
      {R"({"datasets": [{}, {"campos": [{"width": []}]}]})",
       "datasets[1].campos[0].width: an array cannot be read into a number"},
      {R"({"filtros": [{"filtro": "a"}, {"valor": ["S"]}]})",
       "filtros[1].valor: an array cannot be read into a text"},
      {R"({"ordenacao": [{}, {}, null]})", "ordenacao[2]: null is not an ordering object"},
      {R"({"datasets": [{"campos": "nome"}]})",
       "datasets[0].campos: the string \"nome\" cannot be read into a list of field objects"},
      // The first failing member in document order; a long value is cut short.
      {R"({"zebrado": "yes please, shade every other row of the report", "titulo": []})",
       "zebrado: the string \"yes please, shade every other ...the report\" (47 characters) is not a "
       "Boolean: write true or false"},
      // Members that are skipped are not looked into.
      {R"({"ignored": {"datasets": "x"}, "titulo": {"titulo": []}})", "(read)"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(ReadError(c.json), c.error);
  }
}

TEST(Configuracao, RefusesTextThatIsNotOneJsonObject) {
  // std::string with explicit lengths keeps the NUL bytes in two of the cases. Built from a plain
  // C string, "{}\0" would end before the NUL and become a valid empty object.
  const std::string kCases[] = {
      "",
      "  \r\n",
      "[]",
      "[{\"titulo\": \"x\"}]",
      "\"titulo\"",
      "null",
      "12",
      "{",
      "{\"titulo\": \"x\"",
      "{\"titulo\": \"x\",}",
      "{\"titulo\" \"x\"}",
      "{'titulo': 'x'}",
      "{\"titulo\": NaN}",
      "{\"width\": 012}",
      "{} {}",
      "{} x",
      "/* c */ {}",
      std::string("{}\0", 3),
      std::string("{\"titulo\": \"a\"}\0{\"titulo\": [", 28),
      "\xEF\xBB\xBF{}",                                // a byte-order mark belongs to the file
      "{\"titulo\": \"S\xE3o Paulo\"}",               // Windows-1252, not UTF-8
      "{\"titulo\": \"\xC0\xAF\"}",                    // an overlong form
      "{\"titulo\": \"\xED\xA0\x80\"}",                // an encoded surrogate
      "{\"titulo\": \"\\ud800\"}",                     // lone surrogates in escapes
      "{\"titulo\": \"\\udc00x\"}",
      "{\"ignored\": \"\\ud83d\"}",
      "{\"\\udfff\": 1}",
      "{\"titulo\": \"tab\there\"}",                   // a raw control character
      // Not JSON after a member that fails: the text is refused as a whole.
      "{\"titulo\": [], \"x\": }",
  };
  for (const std::string& json : kCases) {
    SCOPED_TRACE(json);
    EXPECT_EQ(ReadError(json), kNotAnObject);
    // An entry class must refuse the same texts, including those whose members it does not know:
    // bad syntax counts even in a member that would be skipped.
    EXPECT_EQ(ReadError<TDataSetsClass>(json), kNotAnObject);
  }
  // The remaining entry classes get one text each, enough to show that they raise the same
  // message.
  EXPECT_EQ(ReadError<TCamposClass>("[{}]"), kNotAnObject);
  EXPECT_EQ(ReadError<TFiltrosClass>("\"x\""), kNotAnObject);
  EXPECT_EQ(ReadError<TOrdenacaoClass>("{"), kNotAnObject);
}

TEST(Configuracao, SurvivesDeepNesting) {
  // At 200000 levels, a reader that calls itself once per level could exhaust the stack and crash
  // instead of returning a result.
  const std::string deep_arrays = std::string(200000, '[') + std::string(200000, ']');
  std::string deep_objects;
  for (int i = 0; i < 100000; ++i) deep_objects += "{\"a\":";
  deep_objects += "1" + std::string(100000, '}');

  // This text is well formed and is refused only because its top level is an array; the next one
  // is also never closed.
  EXPECT_EQ(ReadError(deep_arrays), kNotAnObject);
  EXPECT_EQ(ReadError(std::string(200000, '[')), kNotAnObject);
  // The deep value belongs to an unknown member, so it is skipped, and the member after it must
  // still be read.
  EXPECT_EQ(TConfiguracao::FromJsonString("{\"x\": " + deep_arrays + ", \"titulo\": \"t\"}")->titulo(),
            "t");
  const auto c = TConfiguracao::FromJsonString(
      "{\"datasets\": [{\"campos\": " + deep_objects + ", \"datasetname\": \"md\"}]}");
  // An object given for a list is ignored at any depth, which leaves "md" without fields but with
  // its name.
  EXPECT_EQ(Names(*c), "md()");
  // Dropping one opening bracket leaves one closing bracket too many, so the mismatch shows up
  // only at the far end of the nesting.
  EXPECT_EQ(ReadError("{\"x\": " + deep_arrays.substr(1) + "}"), kNotAnObject);
}

TEST(Configuracao, WritesFieldsInDeclarationOrder) {
  TConfiguracao c;
  c.set_printer("HP LaserJet");
  c.set_titulo("Relat\u00F3rio \"geral\"\\\n\x01");
  c.set_visualizar(true);
  c.set_instituicao("Hospital S\u00E3o Lucas");
  // The Add methods return a reference to the entry in the list, so values set through it
  // afterwards appear in the written document.
  TFiltrosClass& filtro = c.AddFiltro();
  filtro.set_filtro("AgruparPor");
  filtro.set_valor("1");
  c.set_orientacao("landscape");
  TDataSetsClass& dataset = c.AddDataSet();
  dataset.set_datasetname("md");
  TCamposClass& campo = dataset.AddCampo();
  campo.set_display("Valor");
  campo.set_fieldName("valor");
  campo.set_width(80.5L);
  campo.set_fieldtype(6);
  TOrdenacaoClass& ordem = c.AddOrdenacao();
  ordem.set_DataSetName("md");
  ordem.set_IndexFieldNames("valor");
  c.set_somarinteiros(true);
  c.set_username("ana");
  c.set_filtrosstr("Todos");

  const std::string json = c.ToJsonString();
  // Fields that were not set are written too, with false or empty text. The order is fixed and not
  // that of the setter calls: "valor" precedes "filtro" although it was set second. Some written
  // names have capitals that the accessors lack, such as "somarInteiros" for somarinteiros().
  EXPECT_EQ(json,
            R"({"printer":"HP LaserJet","titulo":"Relatório \"geral\"\\\n\u0001","visualizar":true,)"
            R"("zebrado":false,"instituicao":"Hospital São Lucas",)"
            R"("filtros":[{"valor":"1","filtro":"AgruparPor"}],"orientacao":"landscape",)"
            R"("tracejarcolunas":false,"campoobservacao":"",)"
            R"("datasets":[{"datasetname":"md","campos":[{"display":"Valor","fieldName":"valor",)"
            R"("width":80.5,"fieldtype":6}]}],)"
            R"("ordenacao":[{"dataSetName":"md","indexFieldNames":"valor"}],)"
            R"("somarInteiros":true,"somarfloats":false,"contarregistros":false,"campoid":"",)"
            R"("userName":"ana","filtrosStr":"Todos"})");
  // Reading the text and writing it again must change nothing, which also shows that the reader
  // accepts the spelling of each written name.
  EXPECT_EQ(TConfiguracao::FromJsonString(json)->ToJsonString(), json);
  EXPECT_EQ(dataset.ToJsonString(), R"({"datasetname":"md","campos":[{"display":"Valor",)"
                                    R"("fieldName":"valor","width":80.5,"fieldtype":6}]})");
  EXPECT_EQ(filtro.ToJsonString(), R"({"valor":"1","filtro":"AgruparPor"})");
}

TEST(Configuracao, WritesNumbersThatReadBackExactly) {
  // Chosen to expose a detour through double: 0.1 and a third have no exact binary form, 1e-400 is
  // below a double's range, and 12345678901234567890 needs more than its 53 bits of precision.
  const long double kValues[] = {0.0L, 100.0L, 0.1L, -1.0L / 3.0L, 1e-400L, 1e20L,
                                 12345678901234567890.0L};
  for (long double value : kValues) {
    // The cast serves only the trace output, where 1e-400 shows as 0; the check below uses the
    // full value.
    SCOPED_TRACE(static_cast<double>(value));
    TCamposClass campo;
    campo.set_width(value);
    EXPECT_EQ(TCamposClass::FromJsonString(campo.ToJsonString())->width(), value);
  }
  TCamposClass campo;
  campo.set_width(100);
  // JSON has no notation for NaN, so null is written in its place. A null reads back as 0, which
  // means this value does not survive a round trip.
  campo.set_fieldtype(std::numeric_limits<long double>::quiet_NaN());
  EXPECT_EQ(campo.ToJsonString(), R"({"display":"","fieldName":"","width":100,"fieldtype":null})");
}

TEST(Configuracao, OwnsItsEntriesAndClearsFilters) {
  auto c = TConfiguracao::FromJsonString(
      R"({"filtros": [{"filtro": "a"}, {"filtro": "b"}], "datasets": [{"datasetname": "md"}]})");
  TFiltrosClass& added = c->AddFiltro();
  added.set_filtro("c");
  // A new entry goes to the end of the list, and the returned reference is that very entry, not a
  // copy.
  EXPECT_EQ(c->filtros().back().get(), &added);
  EXPECT_EQ(c->filtros().size(), 3u);
  // The entry behind `added` leaves the list here, so the reference is not used again below.
  c->LimparFiltros();
  EXPECT_TRUE(c->filtros().empty());
  // Clearing the filters must leave the other lists alone.
  EXPECT_EQ(c->datasets().size(), 1u);
  c->AddFiltro().set_valor("S");
  EXPECT_EQ(c->filtros().size(), 1u);
  TCamposClass& first = c->AddDataSet().AddCampo();
  first.set_fieldName("x");
  // The new dataset has no name, so it adds only "(x )" after "md()".
  EXPECT_EQ(Names(*c), "md()(x )");
}

// Every case of the JSON test suite: n_ texts are refused, y_ texts are read when their
// top level is an object and refused otherwise, and i_ texts either way without harm.
TEST(Configuracao, DecidesTheJsonTestSuite) {
  // Without the shared test files the test is skipped rather than failed.
  TOLMREPORTS_SKIP_WITHOUT_CORPUS("json/JSONTestSuite/test_parsing");
  const std::filesystem::path folder = test::SharedCorpus("json/JSONTestSuite/test_parsing");
  ASSERT_TRUE(std::filesystem::is_directory(folder)) << folder;
  int cases = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (!name.ends_with(".json")) continue;
    SCOPED_TRACE(name);
    // Binary mode hands the reader the exact bytes, with no translation of line ends that could
    // change a case.
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // ReadError lets other exceptions through, so even a text with either outcome allowed must be
    // read or refused with the usual error.
    const std::string outcome = ReadError(bytes);
    ++cases;
    if (name.starts_with("n_")) {
      EXPECT_EQ(outcome, kNotAnObject);
    } else if (name.starts_with("y_")) {
      // The first byte after JSON's four whitespace characters tells what the top level is. Valid
      // arrays, strings and numbers are refused because a configuration must be an object.
      const size_t start = bytes.find_first_not_of(" \t\r\n");
      const bool object = start != std::string::npos && bytes[start] == '{';
      EXPECT_EQ(outcome, object ? "(read)" : kNotAnObject);
    } else {
      EXPECT_TRUE(outcome == "(read)" || outcome == kNotAnObject) << outcome;
    }
  }
  // Guards against an empty or incomplete folder, where the loop would check little or nothing and
  // the test would still pass.
  EXPECT_GT(cases, 300);
}

}  // namespace
}  // namespace tolmreports::exchange
