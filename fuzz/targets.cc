// The bodies of the fuzz targets (fuzz/fuzz_<reader>.cc), one function per reader. The
// tests run the inputs that the fuzzers found through the same functions
// (tests/fuzz_regressions_test.cc), so that a mended fault stays mended in every build.
#include "fuzz/targets.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tolmreports.h"
#include "engine/client_dataset.h"
#include "engine/display_format.h"
#include "engine/expression.h"
#include "engine/layout_reader.h"
#include "engine/regional_settings.h"
#include "engine/text.h"
#include "exchange/configuracao.h"
#include "exchange/text_file.h"
#include "platform/image_decoder.h"

namespace tolmreports::fuzz {

// ---------------------------------------------------------------------------------------
// Fuzz target: the configuration document, as a run reads report.json: the file's bytes
// decoded by their byte-order mark (else Windows-1252), then TConfiguracao::FromJsonString.
// Each input is read as it is and again behind a UTF-8 mark. A configuration that reads
// must write a document that reads back into the same configuration.

namespace {

void ReadAndRoundTrip(std::string_view bytes) {
  using tolmreports::exchange::TConfiguracao;
  std::unique_ptr<TConfiguracao> configuracao;
  try {
    configuracao = TConfiguracao::FromJsonString(tolmreports::exchange::DecodeTextFile(bytes));
  } catch (const tolmreports::Error&) {
    return;
  }
  const std::string written = configuracao->ToJsonString();
  const std::string again = TConfiguracao::FromJsonString(written)->ToJsonString();
  if (again != written) std::abort();
}

}  // namespace

int FuzzConfiguracao(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  ReadAndRoundTrip(bytes);
  ReadAndRoundTrip("\xEF\xBB\xBF" + std::string(bytes));
  return 0;
}

// ---------------------------------------------------------------------------------------
// Fuzz target: the data-packet reader, through the client dataset as a run uses it: the
// packet loaded, ordered by its first two fields, every record walked and every value
// turned into its display text.

int FuzzDataPacket(const std::uint8_t* data, std::size_t size) {
  using namespace tolmreports::engine;
  static const RegionalSettings regional = RegionalSettings::PtBr();
  ClientDataSet dataset;
  try {
    dataset.LoadFromBuffer(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz.xml");
  } catch (const tolmreports::Error&) {
    return 0;
  }
  const auto& fields = dataset.fields();
  std::string order;
  for (std::size_t i = 0; i < fields.size() && i < 2; ++i) order += fields[i].name + ";";
  try {
    dataset.SetIndexFieldNames(order);
  } catch (const tolmreports::Error&) {
  }
  int walked = 0;
  for (dataset.First(); !dataset.Eof() && walked < 1000; dataset.Next(), ++walked) {
    for (std::size_t f = 0; f < fields.size(); ++f) {
      try {
        (void)DisplayText(dataset.FieldValue(static_cast<int>(f)), regional);
      } catch (const tolmreports::Error&) {
      }
    }
  }
  return 0;
}

// ---------------------------------------------------------------------------------------
// Fuzz target: the picture reader's decoding of a logo's bytes: the decoder chosen by the
// first two bytes (icon, metafiles, bitmap, GIF, TIFF, PNG, JPEG), as LerImagem does.

int FuzzImage(const std::uint8_t* data, std::size_t size) {
  using namespace tolmreports::platform;
  try {
    const DecodedImage image = DecodeImage(std::span<const std::uint8_t>(data, size));
    if (image.rgba.size() != static_cast<std::size_t>(image.width) * image.height * 4) std::abort();
  } catch (const tolmreports::Error&) {
  }
  return 0;
}

// ---------------------------------------------------------------------------------------
// Fuzz target: the metafile player. An input that starts as a placeable Windows metafile
// (D7 CD) is played as one, any other as an enhanced metafile, so that the player's records
// are reached without the picture reader's choice of format in the way.

int FuzzMetafile(const std::uint8_t* data, std::size_t size) {
  using namespace tolmreports::platform;
  const std::span<const std::uint8_t> bytes(data, size);
  try {
    const DecodedImage image = size >= 2 && data[0] == 0xD7 && data[1] == 0xCD ? DecodePlaceableMetafile(bytes)
                                                                               : DecodeEnhancedMetafile(bytes);
    if (image.rgba.size() != static_cast<std::size_t>(image.width) * image.height * 4) std::abort();
  } catch (const tolmreports::Error&) {
  }
  return 0;
}

// ---------------------------------------------------------------------------------------
// Fuzz target: the expression compiler and evaluator with display formats, against a small
// dataset. The input's first line is a display format, its first character the format's
// kind (n numeric, d date-time, b Boolean, anything else text) and the rest the format
// ("n%2.2m"); what follows is a text object's text with bracketed expressions
// ("Total: [SUM(<DS."valor">, md)]"). Every expression is evaluated on each record, as a
// value with the format and as a condition.

namespace {

using namespace tolmreports::engine;

constexpr char kPacket[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<DATAPACKET Version="2.0"><METADATA><FIELDS>
<FIELD attrname="nome" fieldtype="string" WIDTH="40"/><FIELD attrname="valor" fieldtype="r8" SUBTYPE="Money"/>
<FIELD attrname="qtd" fieldtype="i4"/><FIELD attrname="taxa" fieldtype="r8"/>
<FIELD attrname="data" fieldtype="dateTime"/><FIELD attrname="pago" fieldtype="boolean"/>
<FIELD attrname="obs" fieldtype="bin.hex" SUBTYPE="Text"/><FIELD attrname="foto" fieldtype="bin.hex" SUBTYPE="Graphics"/>
<FIELD attrname="grande" fieldtype="i8"/>
</FIELDS><PARAMS/></METADATA><ROWDATA>
<ROW nome="Jos&#233;" valor="1234.5" qtd="3" taxa="0.125" data="20221125T14:07:00000" pago="TRUE" obs="a&#013;&#010;b" foto="AQAAAfY+AABCTQ==" grande="9223372036854775807"/>
<ROW nome="" valor="-0.005" qtd="-2147483648" taxa="1E300" data="00010101T00:00:00000" pago="FALSE" grande="-9223372036854775808"/>
<ROW/>
</ROWDATA></DATAPACKET>)";

class Scope : public ExpressionScope {
 public:
  explicit Scope(const ClientDataSet& dataset) : dataset_(dataset) {}
  const FieldSource* FindDataSet(std::string_view name) override {
    return tolmreports::text::EqualsIgnoreCase(name, "DS") ? &dataset_ : nullptr;
  }
  int RegisterAggregate(AggregateKind, std::shared_ptr<const CompiledExpression>, std::string_view band) override {
    if (!tolmreports::text::EqualsIgnoreCase(band, "md")) throw tolmreports::ExpressionError("unknown band");
    return aggregates_++;
  }

 private:
  const ClientDataSet& dataset_;
  int aggregates_ = 0;
};

class Context : public EvaluationContext {
 public:
  Value SystemVariableValue(SystemVariable v) const override {
    return Value::Integer(v == SystemVariable::kLine ? line : v == SystemVariable::kPage ? 1 : 2);
  }
  Value AggregateValue(int id) const override {
    return id % 2 == 0 ? Value::Number(id * 1.5, ValueKind::kCurrency) : Value::Integer(id);
  }
  int line = 1;
};

}  // namespace

int FuzzExpression(const std::uint8_t* data, std::size_t size) {
  static ClientDataSet* dataset = [] {
    auto* d = new ClientDataSet();
    d->LoadFromBuffer(kPacket, "fuzz.xml");
    return d;
  }();
  static const RegionalSettings regional = RegionalSettings::PtBr();

  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t line_end = input.find('\n');
  const std::string_view format_line = line_end == std::string_view::npos ? std::string_view() : input.substr(0, line_end);
  const std::string_view text = line_end == std::string_view::npos ? input : input.substr(line_end + 1);
  DisplayFormat format;
  if (!format_line.empty()) {
    switch (format_line[0]) {
      case 'n': format.kind = DisplayFormat::Kind::kNumeric; break;
      case 'd': format.kind = DisplayFormat::Kind::kDateTime; break;
      case 'b': format.kind = DisplayFormat::Kind::kBoolean; break;
      default: format.kind = DisplayFormat::Kind::kText; break;
    }
    format.format = std::string(format_line.substr(1));
  }

  Scope scope(*dataset);
  Template parsed;
  try {
    parsed = ParseTemplate(text, scope);
  } catch (const tolmreports::Error&) {
    return 0;
  }
  Context context;
  EvaluationState state;
  for (dataset->First(); !dataset->Eof(); dataset->Next(), ++context.line) {
    for (const TemplatePart& part : parsed.parts()) {
      if (!part.expression) continue;
      try {
        (void)ApplyDisplayFormat(format, Evaluate(*part.expression, context, state), regional);
      } catch (const tolmreports::Error&) {
      }
      try {
        (void)EvaluateCondition(*part.expression, context, state);
      } catch (const tolmreports::Error&) {
      }
    }
  }
  return 0;
}

// ---------------------------------------------------------------------------------------
// Fuzz target: the stored-layout reader, on any text.

int FuzzLayout(const std::uint8_t* data, std::size_t size) {
  try {
    (void)tolmreports::engine::ReadLayout(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz.xml");
  } catch (const tolmreports::Error&) {
  }
  return 0;
}

}  // namespace tolmreports::fuzz
