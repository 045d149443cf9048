// The display text of each field type, from a packet as the client dataset writes it to the
// text that a text object without a display format prints (Brazilian Portuguese settings).
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/client_dataset.h"
#include "engine/display_format.h"
#include "engine/regional_settings.h"

namespace tolmreports::engine {
namespace {

const std::filesystem::path kPackets =
    std::filesystem::path(TOLMREPORTS_SOURCE_DIR) / "tests/engine/fixtures/packets";

std::string FieldText(const ClientDataSet& ds, const char* field) {
  return DisplayText(ds.FieldValue(*ds.FindField(field)), RegionalSettings::PtBr());
}

TEST(DisplayTextOfFields, PrintsEachPacketTypeAsTheDatasetPresentsIt) {
  ClientDataSet ds;
  ds.LoadFromFile(kPackets / "all_types.xml");
  struct Case { const char* field; const char* text; };
  const Case kFirstRow[] = {
      {"i1", "-128"},
      {"ui8", "9223372036854775807"},
      {"r4", "0,5"},
      {"fixed", "1234,56"},
      {"fixedFMT", "-0,01"},
      {"valor", "R$ 1.234,50"},
      {"pago", "True"},
      {"data", "25/11/2022"},
      {"hora", "14:07:00"},
      {"quando", "25/11/2022 14:07:30"},
      {"sql", "28/12/1988"},  // a date-time at midnight prints without its time
      {"nome", "Jos\u00E9 & Maria <> \"' \u4E2D"},
      {"uni", "A\u00E7\u00E3o"},
      {"obs", "linha 1\r\nlinha\t2"},
      {"foto", ""},   // a picture blob never prints
      {"itens", ""},  // nested rows are not read
  };
  for (const Case& c : kFirstRow) {
    SCOPED_TRACE(c.field);
    EXPECT_EQ(FieldText(ds, c.field), c.text);
  }

  ds.Next();
  const Case kSecondRow[] = {{"pago", "False"}, {"nome", ""}, {"data", ""}, {"valor", ""}, {"i1", ""}};
  for (const Case& c : kSecondRow) {
    SCOPED_TRACE(c.field);
    EXPECT_EQ(FieldText(ds, c.field), c.text);
  }
}

}  // namespace
}  // namespace tolmreports::engine
