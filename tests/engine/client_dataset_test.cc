// Tests of the client dataset: reading data packets (types, encodings, change log, bad
// input), the cursor, and ordering by index field names.
#include "engine/client_dataset.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>

#include "engine/errors.h"
#include "platform/file_bytes.h"
#include "testing/test_support.h"

namespace tolmreports::engine {
namespace {

// The path starts from the source directory given at compile time, so the tests find their
// fixtures from whatever working directory they run in.
const std::filesystem::path kFixtures =
    std::filesystem::path(TOLMREPORTS_SOURCE_DIR) / "tests/engine/fixtures/packets";

// A packet with the given FIELD elements and ROW elements: the declaration on line 1, the
// metadata on line 2, ROWDATA on line 3 and each row on a line of its own from line 4.
std::string Packet(const std::string& fields, const std::vector<std::string>& rows,
                   const std::string& declaration =
                       R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)") {
  // An empty declaration still leaves its newline, so the line numbers hold without one: the row
  // at index i is on line i + 4. The expected error messages below depend on this layout.
  std::string out = declaration + "\n<DATAPACKET Version=\"2.0\"><METADATA><FIELDS>" + fields +
                    "</FIELDS><PARAMS/></METADATA>\n<ROWDATA>\n";
  for (const std::string& row : rows) out += row + "\n";
  return out + "</ROWDATA></DATAPACKET>\n";
}

// Null gives "null" and empty text gives "", so the two stay distinct in a joined column. Blobs
// are shown as hexadecimal, two digits a byte.
std::string Show(const Value& v) {
  char buf[64];
  switch (v.kind()) {
    case ValueKind::kNull:
      return "null";
    case ValueKind::kBoolean:
      return v.boolean() ? "true" : "false";
    case ValueKind::kInteger:
      return std::to_string(v.integer());
    case ValueKind::kText:
      return std::string(v.text());
    case ValueKind::kBlob: {
      std::string hex;
      // The bytes are taken as unsigned because a negative char would be sign-extended when passed
      // to snprintf, and 0xf6 would print as fffffff6.
      for (unsigned char c : v.text()) {
        std::snprintf(buf, sizeof buf, "%02x", c);
        hex += buf;
      }
      return hex;
    }
    // Floats, currency, dates and times all land here, since each is held as a number. Twelve
    // significant digits hide the last bits of a double, so tests that need the exact value
    // compare number() instead.
    default:
      std::snprintf(buf, sizeof buf, "%.12g", v.number());
      return buf;
  }
}

// The values of `field` in every record of the current order, joined by "|".
std::string ColumnOf(const ClientDataSet& ds, std::string_view field) {
  // A misspelt field name throws here, because value() is called on an empty optional. That is an
  // error in the test and not a DataError, so it is not mistaken for a refused packet.
  const int f = ds.FindField(field).value();
  std::string out;
  // ValueAt takes a position in the current order and leaves the cursor alone, so a test can call
  // this in the middle of a walk. A dataset without records gives "".
  for (int r = 0; r < ds.RecordCount(); ++r) out += (r ? "|" : "") + Show(ds.ValueAt(r, f));
  return out;
}

// The message of the DataError that loading `bytes` as "t.xml" raises, or "" when it loads.
std::string LoadError(const std::string& bytes) {
  // Each call uses a fresh dataset, so no earlier load can influence the message. Exceptions other
  // than DataError pass through and fail the test.
  ClientDataSet ds;
  try {
    ds.LoadFromBuffer(bytes, "t.xml");
  } catch (const DataError& e) {
    return e.what();
  }
  return "";
}

// The fixture file is loaded anew for each test. Record 0 holds the values that the type tests
// read, and record 1 leaves several attributes out to show what is null.
class AllTypesTest : public ::testing::Test {
 protected:
  void SetUp() override { ds_.LoadFromFile(kFixtures / "all_types.xml"); }
  Value At(int record, std::string_view field) const {
    return ds_.ValueAt(record, ds_.FindField(field).value());
  }
  ClientDataSet ds_;
};

TEST_F(AllTypesTest, GivesEachFieldTypeItsKind) {
  struct Case { const char* field; ValueKind kind; };
  const Case kCases[] = {
      {"i1", ValueKind::kInteger},     {"ui8", ValueKind::kInteger},   {"r4", ValueKind::kFloat},
      {"r8", ValueKind::kFloat},       {"fixed", ValueKind::kFloat},   {"fixedFMT", ValueKind::kFloat},
      {"valor", ValueKind::kCurrency}, {"pago", ValueKind::kBoolean},  {"data", ValueKind::kDate},
      {"hora", ValueKind::kTime},      {"quando", ValueKind::kDateTime}, {"sql", ValueKind::kDateTime},
      {"sqloff", ValueKind::kDateTime}, {"nome", ValueKind::kText},    {"uni", ValueKind::kText},
      {"obs", ValueKind::kText},       {"wobs", ValueKind::kText},     {"foto", ValueKind::kBlob},
      {"itens", ValueKind::kNull},     {"fim", ValueKind::kInteger},
  };
  // The table names 20 of the 26 fields, so the size is checked apart from it. A nested field
  // takes a place among the fields although its kind is null.
  ASSERT_EQ(ds_.fields().size(), 26u);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.field);
    EXPECT_EQ(ds_.fields()[ds_.FindField(c.field).value()].kind, c.kind);
  }
  const FieldDef& nome = ds_.fields()[ds_.FindField("nome").value()];
  EXPECT_EQ(nome.packet_type, "string");
  EXPECT_EQ(nome.width, 40);
  EXPECT_EQ(ds_.fields()[ds_.FindField("valor").value()].subtype, "Money");
}

// Dates are days counted from 30/12/1899, with the time of day as a fraction. For 29/12/1899 06:00
// the day is -1 and the fraction 0.25 is added to its magnitude, giving -1.25 and not -0.75. The
// integer rows sit on the limits of their types, but ui8 stops at the largest signed 64-bit
// number, since that is the range an integer value holds.
TEST_F(AllTypesTest, ReadsValuesAsThePlatformHoldsThem) {
  struct Case { const char* field; const char* shown; };
  const Case kCases[] = {
      {"i1", "-128"},
      {"ui1", "255"},
      {"i2", "-32768"},
      {"ui2", "65535"},
      {"i4", "-2147483648"},
      {"ui4", "4294967295"},
      {"i8", "-9223372036854775808"},
      {"ui8", "9223372036854775807"},
      {"r4", "0.5"},
      {"r8", "1.5e-05"},
      {"fixed", "1234.56"},
      {"fixedFMT", "-0.01"},
      {"valor", "1234.5"},
      {"pago", "true"},
      {"data", "44890"},                   // 25/11/2022
      {"sql", "32505"},                    // a date-only dateTime
      {"sqloff", "-1.25"},                 // 29/12/1899 06:00: the time counts forward
      {"nome", "Jos\u00E9 & Maria <> \"' \u4E2D"},
      {"uni", "A\u00E7\u00E3o"},
      {"obs", "linha 1\r\nlinha\t2"},       // memo text as written
      {"wobs", ""},
      {"foto", "01000001f63e0000424d"},    // Base64 decoded, prefix kept
      {"itens", "null"},                   // nested rows are skipped
      {"fim", "7"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.field);
    EXPECT_EQ(Show(At(0, c.field)), c.shown);
  }
  // Decimal text gives the double nearest to it, as the compiler reads the same literal.
  EXPECT_EQ(At(0, "fixed").number(), 1234.56);
  EXPECT_EQ(At(0, "fixedFMT").number(), -0.01);
  EXPECT_EQ(At(0, "r8").number(), 1.5E-5);
  // 14:07 is 847 of the day's 1440 minutes. The comparison allows a few units in the last place,
  // because the fraction computed here may round differently from the one the reader computes.
  EXPECT_DOUBLE_EQ(At(0, "hora").number(), (14 * 60 + 7) / 1440.0);
  EXPECT_DOUBLE_EQ(At(0, "quando").number(), 44890 + (14 * 3600 + 7 * 60 + 30.5) / 86400.0);
}

TEST_F(AllTypesTest, AbsentAttributeIsNullAndEmptyStringIsEmptyText) {
  EXPECT_EQ(Show(At(1, "i4")), "2");
  EXPECT_EQ(Show(At(1, "pago")), "false");  // booleans in any letter case
  EXPECT_TRUE(At(1, "valor").is_null());
  EXPECT_TRUE(At(1, "data").is_null());
  EXPECT_TRUE(At(1, "obs").is_null());
  const Value nome = At(1, "nome");
  // The kind is asserted first: a null would also show no characters, and the point is that t=""
  // is text while a missing attribute is null.
  ASSERT_TRUE(nome.is_text());
  EXPECT_EQ(nome.text(), "");
}

// The cases fix how the encoding is chosen. A byte-order mark is enough without a declared
// encoding, and a declared encoding is followed. With neither, bytes that form valid UTF-8 are
// read as UTF-8 and the rest as Windows-1252.
TEST(DataPacketReading, DecodesTheDeclaredEncoding) {
  const std::string kField = R"(<FIELD attrname="t" fieldtype="string" WIDTH="20"/>)";
  auto packet = [&](const std::string& declaration, const std::string& value) {
    return Packet(kField, {"<ROW t=\"" + value + "\"/>"}, declaration);
  };
  // Builds UTF-16 with its byte-order mark from one-byte characters. All of them fit one code
  // unit, so no surrogate pairs are needed.
  auto utf16 = [](const std::string& ascii, bool big_endian) {
    std::string out = big_endian ? "\xFE\xFF" : "\xFF\xFE";
    for (char c : ascii) {
      // U+00E7 stands for the "\x01" placeholder, to put one non-ASCII character in.
      const char16_t u = c == '\x01' ? u'\u00E7' : static_cast<unsigned char>(c);
      // U+00E7 splits into 00 and E7, written as 00 E7 in big-endian order and E7 00 in
      // little-endian order.
      const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
      out += big_endian ? std::string{hi, lo} : std::string{lo, hi};
    }
    return out;
  };
  struct Case { const char* name; std::string bytes; const char* text; };
  // Byte 0x93 tells the two single-byte encodings apart: it is a curly quote in Windows-1252 and
  // the control character U+0093 in ISO-8859-1. Character references such as &#231; name a Unicode
  // character whatever the encoding of the file.
  const Case kCases[] = {
      {"no encoding: Windows-1252", packet("<?xml version=\"1.0\"?>", "Situa\xE7\xE3o \x93\x80\x94"),
       "Situa\u00E7\u00E3o \u201C\u20AC\u201D"},
      // Written by a tool in UTF-8 without saying so: valid UTF-8 is taken as UTF-8.
      {"no encoding: valid UTF-8", packet("<?xml version=\"1.0\"?>", "Banc\xC3\xA1rio"), "Banc\u00E1rio"},
      {"no declaration: valid UTF-8", packet("", "\xC3\xA7"), "\u00E7"},
      {"Windows-1252", packet("<?xml version=\"1.0\" encoding=\"windows-1252\"?>", "\xE7\x93"), "\u00E7\u201C"},
      {"ISO-8859-1", packet("<?xml version=\"1.0\" encoding='ISO-8859-1'?>", "\xE7\x93"), "\u00E7\u0093"},
      {"UTF-8", packet("<?xml version=\"1.0\" encoding=\"utf-8\"?>", "\u00E7&#231;"), "\u00E7\u00E7"},
      {"UTF-8 byte-order mark", "\xEF\xBB\xBF" + packet("<?xml version=\"1.0\"?>", "\u00E7"), "\u00E7"},
      {"UTF-16 LE", utf16(packet("<?xml version=\"1.0\" encoding=\"UTF-16\"?>", "\x01&#x20AC;"), false),
       "\u00E7\u20AC"},
      {"UTF-16 BE", utf16(packet("<?xml version=\"1.0\"?>", "\x01"), true), "\u00E7"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ClientDataSet ds;
    ds.LoadFromBuffer(c.bytes, "t.xml");
    EXPECT_EQ(ColumnOf(ds, "t"), c.text);
  }
}

// A packet without a declared encoding is read as UTF-8 only when every byte of it is UTF-8:
// a Windows-1252 byte far into the rows (past the first slices read) still makes the whole
// packet Windows-1252, the rows before it and the error of a bad value before it included.
TEST(DataPacketReading, DecidesAnUndeclaredEncodingOnTheWholePacket) {
  const std::string kFields =
      R"(<FIELD attrname="n" fieldtype="i4"/><FIELD attrname="t" fieldtype="string" WIDTH="20"/>)";
  const std::string kDeclaration = R"(<?xml version="1.0" standalone="yes"?>)";
  const std::vector<std::string> utf8_rows(20000, "<ROW n=\"1\" t=\"Banc\xC3\xA1rio\"/>");  // some 600 KB
  struct Case {
    const char* name;
    std::string first, last;  // rows before and after the many UTF-8 ones
    std::string outcome;
  };
  const Case kCases[] = {
      {"UTF-8 throughout", "<ROW n=\"2\" t=\"\xC3\xA7\"/>", "<ROW n=\"3\" t=\"\xC3\xA3\"/>",
       "\u00E7|Banc\u00E1rio|\u00E3"},
      {"a Windows-1252 byte in the last row", "<ROW n=\"2\" t=\"\xC3\xA7\"/>", "<ROW n=\"3\" t=\"\xE7\"/>",
       "\u00C3\u00A7|Banc\u00C3\u00A1rio|\u00E7"},
      {"a bad value before it", "<ROW n=\"\xC3\xA7\"/>", "<ROW n=\"3\" t=\"\xE7\"/>",
       "error: t.xml:4: field 'n' (i4): '\u00C3\u00A7' is not a whole number"},
      {"a bad value in UTF-8 throughout", "<ROW n=\"\xC3\xA7\"/>", "<ROW n=\"3\"/>",
       "error: t.xml:4: field 'n' (i4): '\u00E7' is not a whole number"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> rows = {c.first};
    rows.insert(rows.end(), utf8_rows.begin(), utf8_rows.end());
    rows.push_back(c.last);
    ClientDataSet ds;
    std::string outcome;
    try {
      ds.LoadFromBuffer(Packet(kFields, rows, kDeclaration), "t.xml");
      const std::string texts = ColumnOf(ds, "t");
      outcome = texts.substr(0, texts.find('|')) + "|" +
                texts.substr(texts.find('|') + 1, texts.find('|', texts.find('|') + 1) - texts.find('|') - 1) + "|" +
                texts.substr(texts.rfind('|') + 1);
      EXPECT_EQ(ds.RecordCount(), rows.size());
    } catch (const DataError& e) {
      outcome = std::string("error: ") + e.what();
    }
    EXPECT_EQ(outcome, c.outcome);
  }
}

TEST(DataPacketReading, MatchesRowAttributesToFieldNamesInTheFileEncoding) {
  ClientDataSet ds;
  ds.LoadFromFile(kFixtures / "ansi_no_declaration.xml");
  ASSERT_EQ(ds.fields().size(), 1u);
  EXPECT_EQ(ds.fields()[0].name, "descri\u00E7\u00E3o");
  // The lookup uses capitals for a name stored in small letters, so ignoring case has to work for
  // accented letters too, not just for ASCII.
  EXPECT_EQ(ColumnOf(ds, "DESCRI\u00C7\u00C3O"), "Cart\u00E3o \u201Ccr\u00E9dito\u201D \u20AC");
}

TEST(DataPacketReading, AppliesTheChangeLog) {
  ClientDataSet ds;
  // Rows with RowState 5, 13, 12, 4, 4: one record inserted and edited twice (its date by
  // the second edit), two inserts.
  ds.LoadFromFile(kFixtures / "change_log_inserts.xml");
  // Five rows collapse into three records. The superseded versions of the first record disappear,
  // and its final version stands where it was inserted, ahead of the two later inserts.
  EXPECT_EQ(ColumnOf(ds, "id"), "1|2|3");
  EXPECT_EQ(ColumnOf(ds, "nome"), "Marta|Jonas|Rita");
  EXPECT_EQ(ColumnOf(ds, "sobrenome"), "Souza|Lima|Prado");
  EXPECT_EQ(ColumnOf(ds, "ativo"), "true|true|false");
  EXPECT_EQ(ColumnOf(ds, "nascimento"), "31980|31381|37081");

  // Deletions of original and of inserted rows; a modified original takes its place.
  ClientDataSet edited;
  edited.LoadFromFile(kFixtures / "change_log_delete.xml");
  EXPECT_EQ(ColumnOf(edited, "nome"), "Ana Paula|Bia|Duda|Nova Editada");
}

// The same kind of change log in a packet that another program wrote.
TEST(DataPacketReading, AppliesTheChangeLogOfAPacketFromTheCorpus) {
  // The skip has to come before the load, because a file that cannot be opened raises a DataError
  // and would fail the test.
  TOLMREPORTS_SKIP_WITHOUT_CORPUS("datapacket/misc/delphimvcframework_samplecds.xml");
  ClientDataSet ds;
  ds.LoadFromFile(test::SharedCorpus("datapacket/misc/delphimvcframework_samplecds.xml"));
  EXPECT_EQ(ColumnOf(ds, "id"), "1|2|3");
  EXPECT_EQ(ColumnOf(ds, "first_name"), "Daniele|Pater|Sue");
  EXPECT_EQ(ColumnOf(ds, "last_name"), "Teti|Parker|Storm");
  EXPECT_EQ(ColumnOf(ds, "is_male"), "true|true|false");
  EXPECT_EQ(ColumnOf(ds, "born_date"), "29163|28491|30168");
}

TEST(DataPacketReading, RejectsWhatIsNotAPacketItCanRead) {
  const std::string kI4 = R"(<FIELD attrname="n" fieldtype="i4"/>)";
  auto one = [](const std::string& type, const std::string& value) {
    return Packet(R"(<FIELD attrname="v" fieldtype=")" + type + "\"/>",
                  {R"(<ROW/>)", "<ROW v=\"" + value + "\"/>"});
  };
  const std::string good = Packet(kI4, {R"(<ROW n="1"/>)", R"(<ROW n="2"/>)"});
  struct Case { const char* name; std::string bytes; std::string message; };
  // An expected message may be a fragment, since it is searched for inside the real one. Range
  // cases go one step past a limit, such as 128 for i1, and 29 Feb 2023 has a plausible day that
  // the calendar lacks. The duplicate field differs only in letter case, and the first CHANGE_LOG
  // case has four numbers, which cannot be split into triples.
  const Case kCases[] = {
      {"empty", "", "t.xml:1: the file is empty"},
      {"text", "hello", "t.xml:1: not an XML document: no element found"},
      {"truncated", good.substr(0, good.size() - 30), "t.xml:5: the file ends before the document does"},
      {"mismatched tags", "<DATAPACKET><METADATA></DATAPACKET>", "t.xml:1: not well-formed XML"},
      {"root", "<?xml version=\"1.0\"?>\n<PACOTE/>", "t.xml:2: the root element is 'PACOTE', not DATAPACKET"},
      {"no METADATA", "<DATAPACKET>\n<ROWDATA/></DATAPACKET>", "t.xml:2: ROWDATA comes before METADATA"},
      {"no FIELDS", "<DATAPACKET>\n<METADATA/></DATAPACKET>", "t.xml:2: METADATA has no FIELDS"},
      {"ROWDATA first", "<DATAPACKET><ROWDATA><ROW/></ROWDATA>\n<METADATA><FIELDS/></METADATA></DATAPACKET>",
       "t.xml:1: ROWDATA comes before METADATA"},
      {"unknown type", Packet(R"(<FIELD attrname="n" fieldtype="i16"/>)", {}),
       "t.xml:2: field 'n' has the unknown fieldtype 'i16'"},
      {"no attrname", Packet(R"(<FIELD fieldtype="i4"/>)", {}), "t.xml:2: a FIELD without attrname"},
      {"twice", Packet(kI4 + R"(<FIELD attrname="N" fieldtype="i2"/>)", {}),
       "t.xml:2: field 'N' is declared twice"},
      {"i4 text", one("i4", "12x"), "t.xml:5: field 'v' (i4): '12x' is not a whole number"},
      {"i4 empty", one("i4", ""), "t.xml:5: field 'v' (i4): '' is empty"},
      {"i1 range", one("i1", "128"), "t.xml:5: field 'v' (i1): '128' is out of range"},
      {"ui1 negative", one("ui1", "-1"), "t.xml:5: field 'v' (ui1): '-1' is out of range"},
      {"ui8 above i8", one("ui8", "9223372036854775808"), "is out of range"},
      {"r8 comma", one("r8", "1,5"), "t.xml:5: field 'v' (r8): '1,5' is not a number"},
      {"r8 overflow", one("r8", "1e999"), "'1e999' is out of range"},
      {"month 13", one("date", "20221345"), "t.xml:5: field 'v' (date): '20221345' is not a date (yyyymmdd)"},
      {"29 Feb 2023", one("date", "20230229"), "'20230229' is not a date"},
      {"date empty", one("date", ""), "(date): '' is empty"},
      {"hour 25", one("time", "25:00:00000"), "'25:00:00000' is not a time"},
      {"dateTime", one("dateTime", "20221125X14:07:00000"), "is not a date-time"},
      {"boolean", one("boolean", "yes"), "'yes' is neither TRUE nor FALSE"},
      {"Base64", one("bin.hex", "AQ*A"), "t.xml:5: field 'v' (bin.hex): 'AQ*A' is not Base64"},
      {"reference", one("string", "a&nbsp;b"), "t.xml:5: field 'v': unknown or malformed reference '&nbsp;'"},
      {"invalid UTF-8", Packet(kI4, {R"(<ROW n="1"/>)", "<ROW n=\"\xC3(\"/>"}), "t.xml:5: invalid UTF-8"},
      {"encoding", "<?xml version=\"1.0\" encoding=\"EBCDIC\"?><DATAPACKET/>",
       "t.xml:1: unsupported encoding 'EBCDIC'"},
      {"UTF-16 without mark", "<?xml version=\"1.0\" encoding=\"UTF-16\"?><DATAPACKET/>",
       "t.xml:1: the encoding is UTF-16 but the file has no byte-order mark"},
      {"RowState", Packet(kI4, {R"(<ROW RowState="x" n="1"/>)"}), "t.xml:4: RowState 'x' is not a row state"},
      {"CHANGE_LOG pairs",
       "<DATAPACKET><METADATA><FIELDS/>\n<PARAMS CHANGE_LOG=\"1 0 4 2\"/></METADATA></DATAPACKET>",
       "t.xml:2: CHANGE_LOG is not a list of triples (4 numbers)"},
      {"CHANGE_LOG range",
       "<DATAPACKET><METADATA><FIELDS/>\n<PARAMS CHANGE_LOG=\"3 0 4\"/></METADATA><ROWDATA><ROW/></ROWDATA></DATAPACKET>",
       "t.xml:2: CHANGE_LOG names the record 3 of 1"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string message = LoadError(c.bytes);
    // A packet that loads by mistake gives "", in which no expected message is found, so that
    // fails here as well.
    EXPECT_NE(message.find(c.message), std::string::npos) << message;
  }
}

TEST(DataPacketReading, ReadsALargePacketLikeASmallOne) {
  // Large enough to be parsed in several slices of rows; the nested field's rows make the
  // reader take the packet whole, which must give the same records.
  const std::string kFields = R"(<FIELD attrname="k" fieldtype="i4"/><FIELD attrname="t" fieldtype="string" WIDTH="20"/>)";
  const std::string kNested = R"(<FIELD attrname="n" fieldtype="nested"><FIELDS/></FIELD>)";
  std::vector<std::string> rows, nested_rows;
  long long sum = 0;
  for (int i = 0; i < 20000; ++i) {
    // Every third row has text, with its number in it, so a row that is dropped or moved where
    // slices meet would change the column.
    const std::string t = i % 3 ? "" : " t=\"Cart&#227;o " + std::to_string(i) + "\"";
    rows.push_back("<ROW k=\"" + std::to_string(i) + "\"" + t + "/>");
    nested_rows.push_back("<ROW k=\"" + std::to_string(i) + "\"" + t + "><n><ROW/></n></ROW>");
    sum += i;
  }
  ClientDataSet sliced, whole;
  sliced.LoadFromBuffer(Packet(kFields, rows), "t.xml");
  whole.LoadFromBuffer(Packet(kFields + kNested, nested_rows), "t.xml");
  ASSERT_EQ(sliced.RecordCount(), 20000);
  // Comparing the two ways of reading shows that they agree; the sum of k below is checked against
  // the generator, so an error common to both would also be noticed.
  EXPECT_EQ(ColumnOf(sliced, "k"), ColumnOf(whole, "k"));
  EXPECT_EQ(ColumnOf(sliced, "t"), ColumnOf(whole, "t"));
  long long seen = 0;
  for (int r = 0; r < sliced.RecordCount(); ++r) seen += sliced.ValueAt(r, 0).integer();
  EXPECT_EQ(seen, sum);
  // 19998 is divisible by 3 and has text; 19999 is not and must be null.
  EXPECT_EQ(Show(sliced.ValueAt(19998, 1)), "Cart\u00E3o 19998");
  EXPECT_TRUE(sliced.ValueAt(19999, 1).is_null());

  rows[17000] = R"(<ROW k="x"/>)";
  EXPECT_EQ(LoadError(Packet(kFields, rows)), "t.xml:17004: field 'k' (i4): 'x' is not a whole number");
  rows[17000] = R"(<ROW k="1")";  // unclosed: the parser stops at the '<' on the next line
  EXPECT_EQ(LoadError(Packet(kFields, rows)), "t.xml:17005: not well-formed XML: Error parsing start element tag");
}

TEST(DataPacketReading, RefusesEveryTruncationOfAPacket) {
  ClientDataSet whole;
  // The complete file has to load first; otherwise the errors below could come from the file
  // itself and not from the cut.
  whole.LoadFromFile(kFixtures / "all_types.xml");
  std::string bytes;
  {
    // Binary mode keeps the bytes as they are on disk, so every cut falls where it would in the
    // real file.
    std::FILE* f = std::fopen((kFixtures / "all_types.xml").string().c_str(), "rb");
    ASSERT_NE(f, nullptr);
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) bytes.append(buf, n);
    std::fclose(f);
  }
  // Every prefix up to the closing tag is an error that names a line; none loads.
  const std::size_t complete = bytes.rfind('>') + 1;
  for (std::size_t n = 0; n < complete; ++n) {
    const std::string message = LoadError(bytes.substr(0, n));
    // rfind with position 0 tests whether the message starts with the file name. An empty message,
    // from a prefix that loaded, fails the same test.
    ASSERT_EQ(message.rfind("t.xml:", 0), 0u) << n << " bytes: " << message;
  }
}

TEST(DataPacketReading, FailedLoadKeepsWhatTheDatasetHad) {
  ClientDataSet ds;
  ds.LoadFromBuffer(Packet(R"(<FIELD attrname="n" fieldtype="i4"/>)", {R"(<ROW n="1"/>)", R"(<ROW n="2"/>)"}),
                    "first.xml");
  // The cursor is moved off the first record so that RecNo() can show whether the failed load
  // reset it.
  ds.Next();
  // The new packet has another field and a good first row, so the load fails after metadata and a
  // record have been read. None of that may reach the dataset.
  const std::string bad = Packet(R"(<FIELD attrname="m" fieldtype="i4"/>)", {R"(<ROW m="3"/>)", R"(<ROW m="x"/>)"});
  EXPECT_THROW(ds.LoadFromBuffer(bad, "second.xml"), DataError);
  EXPECT_EQ(ColumnOf(ds, "n"), "1|2");
  EXPECT_EQ(ds.RecNo(), 2);

  try {
    ds.LoadFromFile(kFixtures / "no_such_packet.xml");
    FAIL() << "a missing file loaded";
  } catch (const DataError& e) {
    EXPECT_NE(std::string(e.what()).find("no_such_packet.xml: cannot be opened"), std::string::npos)
        << e.what();
  }
  EXPECT_EQ(ColumnOf(ds, "n"), "1|2");
}

// A packet read from its file (a window of a few megabytes at a time) reads as the same bytes
// in memory do: the same records, or the same error at the same line, also past
// the first pieces of a large file and for a packet that has to be parsed whole.
TEST(ClientDataSetLoad, AFileReadsAsItsBytesInMemoryDo) {
  // Each row takes 28 bytes with its newline, so 700000 of them make 19.6 million bytes. A fault
  // in the last row therefore lies beyond the first piece.
  std::vector<std::string> many_rows(700000, R"(<ROW n="7" s="abcdefghij"/>)");  // some 20 MB: pieces of 16
  const std::string fields = R"(<FIELD attrname="n" fieldtype="i4"/><FIELD attrname="s" fieldtype="string" WIDTH="20"/>)";
  std::vector<std::string> bad_at_end = many_rows;
  bad_at_end.push_back(R"(<ROW n="x"/>)");
  // 0xC3 opens a two-byte UTF-8 sequence, but a quote follows it where a continuation byte is
  // required.
  std::vector<std::string> bad_utf8_at_end = many_rows;
  bad_utf8_at_end.push_back("<ROW s=\"\xC3\"/>");
  struct Case { const char* what; std::string bytes; };
  const Case kCases[] = {
      {"small", Packet(fields, {R"(<ROW n="1" s="a"/>)", R"(<ROW n="2"/>)"})},
      {"large", Packet(fields, many_rows)},
      {"a bad value in the last row", Packet(fields, bad_at_end)},
      {"broken UTF-8 in the last row", Packet(fields, bad_utf8_at_end)},
      {"a NUL byte", Packet(fields, {std::string("<ROW s=\"a\0\"/>", 12)})},
      {"nested rows, read whole",
       Packet(R"(<FIELD attrname="n" fieldtype="i4"/><FIELD attrname="itens" fieldtype="nested"><FIELDS>)"
              R"(<FIELD attrname="x" fieldtype="i4"/></FIELDS><PARAMS/></FIELD>)",
              {R"(<ROW n="1"><itens><ROW x="5"/></itens></ROW>)", R"(<ROW n="2"/>)"})},
      {"empty", ""},
  };
  test::TempDir dir;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    const std::filesystem::path file = dir.path() / "packet.xml";
    std::FILE* out = std::fopen(file.string().c_str(), "wb");
    ASSERT_NE(out, nullptr);
    std::fwrite(c.bytes.data(), 1, c.bytes.size(), out);
    std::fclose(out);
    // Reduces a load to one string, either the error or the record count with the last n, so that
    // success and failure are compared alike. The dataset is local to the call and is gone before
    // the next case rewrites the file.
    const auto outcome = [&](auto load) {
      ClientDataSet ds;
      try {
        load(ds);
      } catch (const DataError& e) {
        return std::string("error: ") + e.what();
      }
      // With a single record there is no "|", and rfind gives npos; adding 1 wraps that to 0, so
      // the whole column is taken.
      return std::to_string(ds.RecordCount()) + " records, last n " + ColumnOf(ds, "n").substr(ColumnOf(ds, "n").rfind('|') + 1);
    };
    const std::string from_file = outcome([&](ClientDataSet& ds) { ds.LoadFromFile(file); });
    // The path is passed as the name of the buffer because error messages start with it, and the
    // two strings must match exactly.
    EXPECT_EQ(from_file, outcome([&](ClientDataSet& ds) { ds.LoadFromBuffer(c.bytes, file.string()); }));
    EXPECT_FALSE(from_file.empty());
  }
}

// File bytes over a packet in memory that fail, or that another program cuts short, at the
// `at_read`-th read (1-based; 0: never): the read fails with `failure`, or from then on the
// file ends at `shrunk_to`; with `zeros`, a rewrite that reads as zeros from then on (as a
// read racing with a truncation may), and the file says it changed.
class DamagedFile : public platform::FileBytes {
 public:
  DamagedFile(std::string bytes, int at_read, std::size_t shrunk_to, const char* failure = nullptr, bool zeros = false)
      : bytes_(std::move(bytes)), at_read_(at_read), shrunk_to_(shrunk_to), failure_(failure), zeros_(zeros) {}
  bool ChangedSinceOpened() const override { return at_read_ > 0 && reads_ >= at_read_; }
  std::uint64_t size() const override { return bytes_.size(); }
  std::int64_t ReadAt(std::uint64_t offset, char* buffer, std::size_t count, std::string& error) override {
    if (++reads_ == at_read_ && failure_ != nullptr) {
      error = failure_;
      return -1;
    }
    const bool damaged = reads_ >= at_read_ && at_read_ > 0;
    const std::size_t end = damaged && !zeros_ ? shrunk_to_ : bytes_.size();
    if (offset >= end) return 0;
    const std::size_t n = std::min<std::size_t>(count, end - offset);
    if (damaged && zeros_) {
      std::memset(buffer, 0, n);
    } else {
      std::memcpy(buffer, bytes_.data() + offset, n);
    }
    return static_cast<std::int64_t>(n);
  }
  int reads() const { return reads_; }

 private:
  std::string bytes_;
  int at_read_;
  std::size_t shrunk_to_;
  const char* failure_;
  bool zeros_;
  int reads_ = 0;
};

// A packet that fails or shrinks while it loads, at any of the reads that loading it makes (its
// first window, its last, a slice of rows, a packet read whole), is the library's error naming
// the file; the dataset keeps what it had and loads the next packet.
TEST(PacketFileReading, AFileThatFailsOrShrinksWhileItLoadsIsAnErrorNamingIt) {
  const std::string fields = R"(<FIELD attrname="n" fieldtype="i4"/><FIELD attrname="s" fieldtype="string" WIDTH="20"/>)";
  const std::string large = Packet(fields, std::vector<std::string>(400000, R"(<ROW n="7" s="abcdefghij"/>)"));
  const std::string nested =
      Packet(fields + R"(<FIELD attrname="itens" fieldtype="nested"><FIELDS/></FIELD>)",
             std::vector<std::string>(200000, R"(<ROW n="7"><itens><ROW/></itens></ROW>)"));
  const std::string utf16 = [] {
    const std::string ascii = Packet(R"(<FIELD attrname="n" fieldtype="i4"/>)", {R"(<ROW n="1"/>)"},
                                     R"(<?xml version="1.0" encoding="UTF-16"?>)");
    std::string out = "\xFF\xFE";
    for (char c : ascii) out += std::string{c, '\0'};
    return out;
  }();
  ASSERT_GT(large.size(), 2 * (4u << 20));  // some windows of rows

  ClientDataSet ds;
  ds.LoadFromBuffer(Packet(R"(<FIELD attrname="old" fieldtype="i4"/>)", {R"(<ROW old="1"/>)"}), "old.xml");
  std::size_t max_reads = 0;
  {
    DamagedFile intact(large, 0, 0);
    ClientDataSet whole;
    whole.LoadFromFile(intact, "p.xml");
    EXPECT_EQ(whole.RecordCount(), 400000);
    max_reads = static_cast<std::size_t>(intact.reads());
    ASSERT_GT(max_reads, 4u);
  }
  struct Case {
    const char* what;
    const std::string* bytes;
    int at_read;
    std::size_t shrunk_to;
    const char* failure;
    bool zeros = false;
  };
  const Case kCases[] = {
      {"the first read fails", &large, 1, 0, "Input/output error"},
      {"cut to nothing at the first read", &large, 1, 0, nullptr},
      {"cut in its rows", &large, 4, large.size() / 2, nullptr},
      {"a read of its rows fails", &large, 5, 0, "The network name is no longer available."},
      {"cut at its last read", &large, static_cast<int>(max_reads), large.size() / 2, nullptr},
      {"read whole, cut", &nested, 3, 1000, nullptr},
      {"UTF-16, cut", &utf16, 1, 17, nullptr},
      {"rewritten, its rows read as zeros", &large, 4, 0, nullptr, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    DamagedFile file(*c.bytes, c.at_read, c.shrunk_to, c.failure, c.zeros);
    const std::string expected =
        "Cannot read the file \"p.xml\": " +
        (c.zeros                ? std::string("it was changed by another program while it was read")
         : c.failure != nullptr ? std::string(c.failure)
                              : "it was cut short while it was read (it had " + std::to_string(c.bytes->size()) +
                                    " bytes when it was opened; byte ");
    try {
      ds.LoadFromFile(file, "p.xml");
      ADD_FAILURE() << "a damaged file loaded";
    } catch (const DataError& e) {
      EXPECT_EQ(std::string(e.what()).substr(0, expected.size()), expected) << e.what();
    }
    EXPECT_EQ(ColumnOf(ds, "old"), "1");
  }
  DamagedFile intact(large, 0, 0);
  ds.LoadFromFile(intact, "p.xml");
  EXPECT_EQ(ds.RecordCount(), 400000);
}

// A real file truncated on disk while it loads (by another handle, as a second writer does):
// an error naming it, never a fault of the process.
TEST(PacketFileReading, ARealFileTruncatedWhileItLoadsIsAnError) {
  class TruncatingFile : public platform::FileBytes {
   public:
    TruncatingFile(std::unique_ptr<platform::FileBytes> file, std::filesystem::path path)
        : file_(std::move(file)), path_(std::move(path)) {}
    std::uint64_t size() const override { return file_->size(); }
    std::int64_t ReadAt(std::uint64_t offset, char* buffer, std::size_t count, std::string& error) override {
      if (++reads_ == 3) std::filesystem::resize_file(path_, file_->size() / 3);
      return file_->ReadAt(offset, buffer, count, error);
    }

   private:
    std::unique_ptr<platform::FileBytes> file_;
    std::filesystem::path path_;
    int reads_ = 0;
  };
  const std::string bytes = Packet(R"(<FIELD attrname="s" fieldtype="string" WIDTH="20"/>)",
                                   std::vector<std::string>(600000, R"(<ROW s="abcdefghij"/>)"));
  test::TempDir dir;
  const std::filesystem::path path = dir.path() / "DataSetConsulta.xml";
  {
    std::FILE* out = std::fopen(path.string().c_str(), "wb");
    ASSERT_NE(out, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);
  }
  std::string error;
  std::unique_ptr<platform::FileBytes> opened = platform::OpenFileBytes(path, error);
  ASSERT_NE(opened, nullptr) << error;
  TruncatingFile file(std::move(opened), path);
  ClientDataSet ds;
  try {
    ds.LoadFromFile(file, "DataSetConsulta.xml");
    ADD_FAILURE() << "a truncated file loaded";
  } catch (const DataError& e) {
    EXPECT_NE(std::string(e.what()).find("Cannot read the file \"DataSetConsulta.xml\": it was cut short"),
              std::string::npos)
        << e.what();
  }
  EXPECT_FALSE(ds.active());
}

// Field declarations are bounded: up to 4,096 load (a repeated name is still found among
// them, in any letter case); one more is refused, naming the file and the limit.
TEST(DataPacketReading, RefusesMoreFieldsThanAPacketMayDeclare) {
  auto declarations = [](int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += "<FIELD attrname=\"Campo_" + std::to_string(i) + "\" fieldtype=\"r8\"/>";
    return out;
  };
  ClientDataSet ds;
  ds.LoadFromBuffer(Packet(declarations(4096), {R"(<ROW Campo_4095="2.5" Campo_0="1"/>)"}), "t.xml");
  EXPECT_EQ(ds.fields().size(), 4096u);
  EXPECT_EQ(ColumnOf(ds, "campo_4095"), "2.5");
  EXPECT_EQ(LoadError(Packet(declarations(4095) + R"(<FIELD attrname="CAMPO_17" fieldtype="i4"/>)", {})),
            "t.xml:2: field 'CAMPO_17' is declared twice");
  EXPECT_EQ(LoadError(Packet(declarations(4097), {R"(<ROW Campo_0="x"/>)"})),
            "t.xml:2: the packet declares 4097 fields, more than the 4096 a packet may have");
}

// Records are stored compactly (4-byte integers and dates where the type allows, one copy of
// each distinct text) and read back as they were written: the limits of every integer width,
// dates far apart, texts repeated, empty and null.
TEST(ClientDataSetLoad, CompactRecordsKeepEveryValue) {
  ClientDataSet ds;
  ds.LoadFromBuffer(
      Packet(R"(<FIELD attrname="a" fieldtype="i4"/><FIELD attrname="b" fieldtype="ui4"/>)"
             R"(<FIELD attrname="c" fieldtype="i8"/><FIELD attrname="d" fieldtype="date"/>)"
             R"(<FIELD attrname="t" fieldtype="string" WIDTH="9"/>)",
             {R"(<ROW a="-2147483648" b="4294967295" c="-9223372036854775808" d="00010101" t="Pix"/>)",
              R"(<ROW a="2147483647" b="0" c="9223372036854775807" d="99991231" t=""/>)",
              R"(<ROW t="Pix"/>)", R"(<ROW a="0" t="Cart&#227;o"/>)"}),
      "t.xml");
  EXPECT_EQ(ColumnOf(ds, "a"), "-2147483648|2147483647|null|0");
  EXPECT_EQ(ColumnOf(ds, "b"), "4294967295|0|null|null");
  EXPECT_EQ(ColumnOf(ds, "c"), "-9223372036854775808|9223372036854775807|null|null");
  EXPECT_EQ(ColumnOf(ds, "d"), "-693593|2958465|null|null");
  EXPECT_EQ(ColumnOf(ds, "t"), "Pix||Pix|Cart\u00E3o");
  EXPECT_EQ(ds.ValueAt(0, 4).text().data(), ds.ValueAt(2, 4).text().data());  // one copy of "Pix"
  ds.SetIndexFieldNames("t;a");
  EXPECT_EQ(ColumnOf(ds, "t"), "|Cart\u00E3o|Pix|Pix");
  EXPECT_EQ(ColumnOf(ds, "a"), "2147483647|0|null|-2147483648");
  ds.SetIndexFieldNames("d");
  EXPECT_EQ(ColumnOf(ds, "d"), "null|null|-693593|2958465");
}

TEST(ClientDataSetCursor, WalksTheRecordsAndEndsWithNulls) {
  ClientDataSet ds;
  ds.LoadFromBuffer(Packet(R"(<FIELD attrname="Nome" fieldtype="string" WIDTH="9"/>)",
                           {R"(<ROW Nome="a"/>)", R"(<ROW Nome="b"/>)"}),
                    "t.xml");
  EXPECT_TRUE(ds.active());
  // Opening a dataset that is already loaded is allowed and does nothing harmful.
  EXPECT_NO_THROW(ds.Open());
  const int nome = ds.FindField("NOME").value();
  EXPECT_FALSE(ds.FindField("idade").has_value());
  std::string seen;
  // RecNo() counts from 1, while ValueAt takes positions from 0.
  for (ds.First(); !ds.Eof(); ds.Next()) seen += std::to_string(ds.RecNo()) + Show(ds.FieldValue(nome));
  EXPECT_EQ(seen, "1a2b");
  EXPECT_TRUE(ds.FieldValue(nome).is_null());
  EXPECT_EQ(ds.RecNo(), 2);  // the cursor stays on the last record
  // Another Next at the end changes nothing. ValueAt is stricter than the cursor: two records and
  // one field make record 2 and field 1 out of range, and it throws where FieldValue gives null.
  ds.Next();
  EXPECT_TRUE(ds.Eof());
  EXPECT_THROW(ds.ValueAt(2, nome), DataError);
  EXPECT_THROW(ds.ValueAt(0, 1), DataError);

  ClientDataSet empty;
  empty.LoadFromBuffer(Packet(R"(<FIELD attrname="n" fieldtype="i4"/>)", {}), "t.xml");
  // A loaded dataset without rows starts at its end, and RecNo() is 0 because there is no record
  // to stand on.
  EXPECT_TRUE(empty.Eof());
  EXPECT_EQ(empty.RecNo(), 0);
  EXPECT_EQ(empty.RecordCount(), 0);
}

// The state of a closed dataset can be queried and reads as empty. Opening it, moving to the first
// record or looking up a field throws, so a missing packet is not taken for one without rows.
TEST(ClientDataSetCursor, ClosedDatasetCannotBeOpened) {
  ClientDataSet ds;
  EXPECT_FALSE(ds.active());
  EXPECT_TRUE(ds.fields().empty());
  EXPECT_EQ(ds.RecordCount(), 0);
  EXPECT_EQ(ds.RecNo(), 0);
  EXPECT_TRUE(ds.Eof());
  EXPECT_TRUE(ds.FieldValue(0).is_null());
  // The unary plus turns each lambda into a plain function pointer. Lambdas have distinct types,
  // and the braced list needs a single one.
  for (auto step : {+[](ClientDataSet& d) { d.Open(); }, +[](ClientDataSet& d) { d.First(); },
                    +[](ClientDataSet& d) { (void)d.FindField("x"); }}) {
    try {
      step(ds);
      ADD_FAILURE() << "a closed dataset did not refuse";
    } catch (const DataError& e) {
      EXPECT_STREQ(e.what(), "Missing data provider or data packet");
    }
  }
}

// The tests order by some fields and show another. Where there is a field k, it numbers the rows
// in file order, so the result reads as a permutation of them.
class IndexFieldNamesTest : public ::testing::Test {
 protected:
  void Load(const std::string& fields, const std::vector<std::string>& rows) {
    ds_.LoadFromBuffer(Packet(fields, rows), "t.xml");
  }
  std::string OrderedBy(std::string_view names, std::string_view shown) {
    ds_.SetIndexFieldNames(names);
    return ColumnOf(ds_, shown);
  }
  ClientDataSet ds_;
};

TEST_F(IndexFieldNamesTest, OrdersTextByPortugueseCollationWithNullsFirst) {
  Load(R"(<FIELD attrname="nome" fieldtype="string" WIDTH="20"/>)",
       {R"(<ROW nome="Z&#233;"/>)", R"(<ROW nome="Alvaro"/>)", R"(<ROW nome="&#193;lvaro"/>)",
        R"(<ROW nome="alvaro"/>)", R"(<ROW nome="&#201;lcio"/>)", R"(<ROW/>)", R"(<ROW nome="Eduardo"/>)",
        R"(<ROW nome="a&#231;&#250;car"/>)", R"(<ROW nome=""/>)", R"(<ROW nome="acumular"/>)"});
  EXPECT_EQ(OrderedBy("nome", "nome"),
            "null||a\u00E7\u00FAcar|acumular|alvaro|Alvaro|\u00C1lvaro|Eduardo|\u00C9lcio|Z\u00E9");
  EXPECT_EQ(ds_.index_field_names(), "nome");
}

TEST_F(IndexFieldNamesTest, OrdersNumbersDatesAndBooleansByValue) {
  Load(R"(<FIELD attrname="k" fieldtype="i4"/><FIELD attrname="i" fieldtype="i8"/>)"
       R"(<FIELD attrname="v" fieldtype="r8" SUBTYPE="Money"/><FIELD attrname="d" fieldtype="dateTime"/>)"
       R"(<FIELD attrname="b" fieldtype="boolean"/>)",
       {R"(<ROW k="1" i="10" v="1234.5" d="18991230T12:00:00000" b="TRUE"/>)",
        R"(<ROW k="2" i="-5" v="-0.01" d="18991229T06:00:00000"/>)",
        R"(<ROW k="3" v="99.99" d="18991229" b="FALSE"/>)",
        R"(<ROW k="4" i="2" d="20221125"/>)"});
  // Compared as text, 10 would come before 2. Record 3 has no i and leads as null.
  EXPECT_EQ(OrderedBy("i", "k"), "3|2|4|1");
  EXPECT_EQ(OrderedBy("v", "k"), "4|2|3|1");
  // 29/12/1899 06:00 is -1.25, after 29/12/1899 00:00 (-1) although the number is smaller.
  EXPECT_EQ(OrderedBy("d", "k"), "3|2|1|4");
  // Records 2 and 4 have no b; they come first in file order, followed by FALSE and then TRUE.
  EXPECT_EQ(OrderedBy("b", "k"), "2|4|3|1");
}

TEST_F(IndexFieldNamesTest, OrdersByEachFieldInTurnAndKeepsFileOrderForTies) {
  Load(R"(<FIELD attrname="k" fieldtype="i4"/><FIELD attrname="tipo" fieldtype="string" WIDTH="9"/>)"
       R"(<FIELD attrname="venc" fieldtype="date"/>)",
       {R"(<ROW k="1" tipo="PIX" venc="20220301"/>)", R"(<ROW k="2" tipo="Boleto" venc="20220301"/>)",
        R"(<ROW k="3" tipo="PIX" venc="20220101"/>)", R"(<ROW k="4" tipo="Boleto" venc="20220301"/>)",
        R"(<ROW k="5" tipo="boleto" venc="20220101"/>)"});
  ds_.Next();
  // Spaces around the names and their letter case are ignored. Record 5 leads because boleto sorts
  // before Boleto; 2 and 4 tie on both fields and keep file order; among the PIX rows, January
  // puts 3 before 1.
  EXPECT_EQ(OrderedBy(" TIPO ; venc", "k"), "5|2|4|3|1");
  // The cursor was on the second record; setting an order returns it to the first.
  EXPECT_EQ(ds_.RecNo(), 1);
  // Ties fall back to file order and not to the previous order: 1 now precedes 3, although the
  // ordering just before had them the other way round.
  EXPECT_EQ(OrderedBy("tipo", "k"), "5|2|4|1|3");
  EXPECT_EQ(OrderedBy("venc;tipo", "k"), "5|3|2|4|1");
  EXPECT_EQ(OrderedBy("", "k"), "1|2|3|4|5");
}

TEST_F(IndexFieldNamesTest, RefusesFieldsItCannotOrderByAndKeepsTheOrder) {
  Load(R"(<FIELD attrname="valor" fieldtype="r8"/><FIELD attrname="foto" fieldtype="bin.hex"/>)"
       R"(<FIELD attrname="obs" fieldtype="bin.hex" SUBTYPE="Text"/>)",
       {R"(<ROW valor="2"/>)", R"(<ROW valor="1"/>)"});
  // This order is the reverse of the file's, so the checks below can tell a kept order from one
  // that was dropped.
  ds_.SetIndexFieldNames("valor");
  struct Case { const char* names; const char* message; };
  // In the second case the first name is good, so nothing may be applied until all names are
  // accepted. The bin.hex fields are refused for their type, whatever the rows hold, and a Text
  // subtype does not change that.
  const Case kCases[] = {
      {"valr", "Field 'valr' not found"},
      {"valor;valr", "Field 'valr' not found"},
      {"foto", "Field 'foto' (bin.hex) cannot be used to order records"},
      {"obs", "Field 'obs' (bin.hex) cannot be used to order records"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.names);
    try {
      ds_.SetIndexFieldNames(c.names);
      ADD_FAILURE() << "accepted";
    } catch (const DataError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
    EXPECT_EQ(ColumnOf(ds_, "valor"), "1|2");
    EXPECT_EQ(ds_.index_field_names(), "valor");
  }
}

TEST_F(IndexFieldNamesTest, LeavesTextWhereItWas) {
  Load(R"(<FIELD attrname="t" fieldtype="string" WIDTH="9"/>)", {R"(<ROW t="b"/>)", R"(<ROW t="a"/>)"});
  const int t = ds_.FindField("t").value();
  const char* b = ds_.ValueAt(0, t).text().data();
  ds_.SetIndexFieldNames("t");
  // Ordering moves b from position 0 to 1, but its characters stay at the same address, so a view
  // taken before the change still points at the text.
  EXPECT_EQ(ds_.ValueAt(1, t).text().data(), b);
}

}  // namespace
}  // namespace tolmreports::engine
