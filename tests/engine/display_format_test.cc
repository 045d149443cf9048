#include "engine/display_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <tuple>
#include <vector>

#include "engine/errors.h"

namespace tolmreports::engine {
namespace {

// Returns a reference to the shared settings. A test that wants other separators or currency codes
// must first copy the result into a RegionalSettings of its own.
const RegionalSettings& PtBr() { return RegionalSettings::PtBr(); }

// Builds the day number that the date tests format. An impossible date marks the test as failed
// but does not stop it: the caller then goes on with 0, which is 30/12/1899.
double Date(int y, int m, int d, int h = 0, int n = 0, int s = 0, int ms = 0) {
  std::optional<double> v = EncodeDateTime(y, m, d, h, n, s, ms);
  EXPECT_TRUE(v.has_value());
  return v.value_or(0);
}

// The message of the FormatError that `f` throws, or "" when it throws none.
template <typename F>
std::string FormatErrorOf(F f) {
  // Only FormatError is caught. An exception of another type leaves this function and fails the
  // test, so a wrong error type cannot pass as a matching message.
  try {
    f();
  } catch (const FormatError& e) {
    return e.what();
  }
  return "";
}

// The pattern is %, optional argument index and colon, optional minus for left alignment, width,
// precision and a conversion letter in either case. 'n' groups thousands, 'f' does not, and 'm'
// adds the currency sign.
TEST(FormatNumber, FormatsAsTheRegionDoes) {
  struct Case { const char* format; Value value; const char* expected; };
  // Precision depends on the letter. For n, f and m it counts decimals; for e and g it counts
  // significant digits, so "%.3e" of -0.00012345 gives -1,23E-004. For d and x it is a minimum of
  // digits without the sign (-42 becomes -00042), and for s a maximum of characters. Width counts
  // characters, not bytes: "%5.2s" cuts the text to two characters and adds three blanks, although
  // the accented letter takes two bytes in UTF-8.
  const Case kCases[] = {
      {"%2.2n", Value::Number(1234.5), "1.234,50"},
      {"%2.0n", Value::Number(1234.5), "1.235"},
      {"%2.0n", Value::Number(5), " 5"},  // the width is a minimum of two characters
      {"%2.2n", Value::Number(-1234567.891), "-1.234.567,89"},
      {"%2.2n", Value::Number(999.5), "999,50"},
      {"%2.2n", Value::Integer(1234), "1.234,00"},
      {"%2.2m", Value::Number(1234.5), "R$ 1.234,50"},
      {"%2.2m", Value::Number(-1234.5), "-R$ 1.234,50"},
      {"%m", Value::Number(0.5), "R$ 0,50"},
      {"%2.2f", Value::Number(1234.5), "1234,50"},
      {"%2.2f", Value::Number(-1234.5), "-1234,50"},
      {"%f", Value::Number(0.5), "0,50"},
      {"%.0f", Value::Number(1234.5), "1235"},
      {"%10.2n|", Value::Number(1234.5), "  1.234,50|"},
      {"%-10.2f|", Value::Number(1234.5), "1234,50   |"},
      {"Total: %2.2n reais (100%%)", Value::Number(3), "Total: 3,00 reais (100%)"},
      {"%2.2N", Value::Number(1234.5), "1.234,50"},
      {"%e", Value::Number(1234.5), "1,23450000000000E+003"},
      {"%.3e", Value::Number(-0.00012345), "-1,23E-004"},
      {"%e", Value::Number(0), "0,00000000000000E+000"},
      {"%g", Value::Number(1234.5), "1234,5"},
      {"%g", Value::Number(1e20), "1E020"},
      {"%g", Value::Number(0.000001), "1E-006"},
      {"%.3g", Value::Number(123456789.123), "1,23E008"},
      {"%.15g", Value::Number(2.0), "2"},
      {"%d", Value::Integer(-42), "-42"},
      {"%.5d", Value::Integer(-42), "-00042"},
      {"%d", Value::Number(3.0), "3"},
      {"%d", Value::Integer(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808"},
      {"%u", Value::Integer(42), "42"},
      {"%x", Value::Integer(255), "FF"},
      {"%.4x", Value::Integer(255), "00FF"},
      {"%x", Value::Integer(-1), "FFFFFFFFFFFFFFFF"},
      {"[%s]", Value::Text("Jos\u00E9"), "[Jos\u00E9]"},
      {"%5.2s", Value::Text("\u00E1bcdef"), "   \u00E1b"},
      {"%-4s|", Value::Text("\u00E7"), "\u00E7   |"},
      {"%s", Value::Number(1234.5), "1234,5"},
      {"%s", Value::Number(1234.5, ValueKind::kCurrency), "R$ 1.234,50"},
      {"%0:s/%0:s", Value::Text("a"), "a/a"},
      {"%12.2m", Value::Number(-5), "    -R$ 5,00"},
      {"%2.2f", Value::Number(std::numeric_limits<double>::infinity()), "INF"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.format);
    EXPECT_EQ(FormatNumber(c.format, c.value, PtBr()), c.expected);
  }
}

// Rounding has two steps: the double is first brought to 15 significant digits, then those decimal
// digits are rounded to the requested precision, halves going away from zero. Working on the
// binary value directly would turn 1.005 into 1,00.
TEST(FormatNumber, RoundsTheDecimalDigitsHalfAwayFromZero) {
  struct Case { const char* format; double value; const char* expected; };
  // The last row shows both steps: 123456789012345678 becomes 1,23456789012346E17 with 15 digits,
  // and the final 6 then rounds the 14-digit form up to 1,2345678901235. A carry can also lengthen
  // the number, as when 999.995 gains a thousands separator, or raise the exponent, as when 9.996
  // becomes 1,0E+001.
  const Case kCases[] = {
      {"%2.2f", 0.125, "0,13"},
      {"%2.2f", -0.125, "-0,13"},
      {"%.0n", 2.5, "3"},
      {"%.0n", -2.5, "-3"},
      // Stored as 1.00499999999999989...: its 15 digits are 1.00500000000000.
      {"%2.2f", 1.005, "1,01"},
      // A sum that lands just below 12.5 still rounds as 12.5.
      {"%2.0n", std::nextafter(12.5, 0.0), "13"},
      {"%2.2f", 0.1 + 0.2, "0,30"},
      {"%2.2n", 999.995, "1.000,00"},
      {"%2.2f", 9.999999, "10,00"},
      {"%2.2f", 0.004, "0,00"},
      // Rounded to zero, a negative value loses its sign.
      {"%2.2n", -0.001, "0,00"},
      {"%2.2m", -0.004, "R$ 0,00"},
      {"%.0f", -0.4, "0"},
      {"%.2e", 9.996, "1,0E+001"},
      {"%.14e", 123456789012345678.0, "1,2345678901235E+017"},
  };
  for (const Case& c : kCases) {
    // Several rows share one pattern, so the trace needs the value as well to identify the row.
    SCOPED_TRACE(testing::Message() << c.format << " " << c.value);
    EXPECT_EQ(FormatNumber(c.format, Value::Number(c.value), PtBr()), c.expected);
  }
}

// The 15 digits every number starts from must be the correctly rounded ones, which the C
// library's printf also gives: compared on doubles of every magnitude, and on sums whose
// binary error puts them next to a rounding midpoint.
TEST(FormatNumber, StartsFromTheCorrectlyRoundedFifteenDigits) {
  // The fixed seed makes the generator give the same sequence on every run, so a reported failure
  // can be reproduced.
  std::mt19937_64 random(20221125);
  std::vector<double> values;
  for (int i = 0; i < 50000; ++i) {
    double v;
    // Random bits read as a double spread the samples over the whole exponent range, including
    // very small and very large magnitudes that uniformly drawn numbers would hardly reach.
    const std::uint64_t bits = random();
    std::memcpy(&v, &bits, sizeof v);
    // Bit patterns for infinity and NaN are left out because they have no digits to compare, and
    // the code below searches the printed text for a point and an exponent.
    if (std::isfinite(v) && v != 0) values.push_back(v);
    // An amount in cents with 0.1 and 0.2 added one after the other collects binary error at each
    // addition, as totals in a report do.
    values.push_back(static_cast<double>(random() % 100000000) / 100.0 + 0.1 + 0.2);
    values.push_back(static_cast<double>(random() % 1000000) * 0.01 * 3.0);
  }
  int failures = 0;
  for (double v : values) {
    char c_text[64];
    // One digit before the point and 14 after it make the 15 significant digits under test. The
    // longest result has 22 characters, so the buffer has ample room.
    std::snprintf(c_text, sizeof c_text, "%.14E", v);  // "-1.23450000000000E+03"
    std::string expected = c_text;
    // From here the C text is rewritten into the expected form: a comma for the point, and an
    // exponent of at least three digits where printf writes at least two.
    expected[expected.find('.')] = ',';
    const size_t e = expected.find('E');
    const int exponent = std::atoi(expected.c_str() + e + 1);
    char exponent_text[16];
    // The sign is written separately so that the zero padding applies to the digits alone: -4
    // becomes "-004".
    std::snprintf(exponent_text, sizeof exponent_text, "%c%03d", exponent < 0 ? '-' : '+', std::abs(exponent));
    expected = expected.substr(0, e + 1) + exponent_text;
    const std::string actual = FormatNumber("%e", Value::Number(v), PtBr());
    // The counter rises for each mismatch, but only the first five are printed, which keeps the
    // log readable if a change breaks thousands of values.
    if (actual != expected && ++failures <= 5) ADD_FAILURE() << v << ": " << actual << " != " << expected;
  }
  EXPECT_EQ(failures, 0);
}

// The position in each array is the Windows code itself: 0 to 3 for positive amounts and 0 to 15
// for negative ones. Reordering an array changes what is tested.
TEST(FormatNumber, PlacesTheCurrencyByEveryWindowsCode) {
  RegionalSettings rs = PtBr();
  const char* const kPositive[] = {"R$1,50", "1,50R$", "R$ 1,50", "1,50 R$"};
  for (int code = 0; code < 4; ++code) {
    rs.currency_format = code;
    EXPECT_EQ(FormatNumber("%2.2m", Value::Number(1.5), rs), kPositive[code]) << code;
  }
  // Code 9, "-R$ 1,50", is the form that the other tests expect from the unchanged Brazilian
  // settings.
  const char* const kNegative[] = {"(R$1,50)", "-R$1,50", "R$-1,50", "R$1,50-", "(1,50R$)", "-1,50R$",
                                   "1,50-R$",  "1,50R$-", "-1,50 R$", "-R$ 1,50", "1,50 R$-", "R$ 1,50-",
                                   "R$ -1,50", "1,50- R$", "(R$ 1,50)", "(1,50 R$)"};
  // The positive code still has the value 3 left by the loop above. The expected texts show that
  // it has no influence on a negative amount, whose layout comes from the negative code alone.
  for (int code = 0; code < 16; ++code) {
    rs.negative_currency_format = code;
    EXPECT_EQ(FormatNumber("%2.2m", Value::Number(-1.5), rs), kNegative[code]) << code;
  }
}

// A message quotes the whole pattern. Where the pattern itself is malformed it also gives the
// reason, and positions in it count from 1.
TEST(FormatNumber, RejectsWhatItCannotFormat) {
  struct Case { const char* format; Value value; const char* message; };
  // Only one value is supplied, so a second specifier, index 1 (the second argument) or a width
  // taken from an argument with '*' has nothing to read. "%d" refuses 1.5 but accepts 3.0, because
  // only a whole number can be printed without loss.
  const Case kCases[] = {
      {"%d", Value::Number(1.5), "Format '%d' invalid or incompatible with argument"},
      {"%x", Value::Number(1e300), "Format '%x' invalid or incompatible with argument"},
      {"%2.2n", Value::Text("abc"), "Format '%2.2n' invalid or incompatible with argument"},
      {"%2.2n", Value::Null(), "Format '%2.2n' invalid or incompatible with argument"},
      {"%n %n", Value::Number(1), "Format '%n %n' invalid or incompatible with argument"},
      {"%1:s", Value::Text("a"), "Format '%1:s' invalid or incompatible with argument"},
      {"%*d", Value::Integer(1), "Format '%*d' invalid or incompatible with argument"},
      {"%2.2q", Value::Number(1), "Format '%2.2q' invalid or incompatible with argument: 'q' is not a conversion"},
      {"50%", Value::Number(1), "Format '50%' invalid or incompatible with argument: '%' at the end"},
      {"%2.2", Value::Number(1),
       "Format '%2.2' invalid or incompatible with argument: the specifier at 1 has no conversion"},
      {"%99999d", Value::Integer(1),
       "Format '%99999d' invalid or incompatible with argument: width or precision above 4096"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.format);
    EXPECT_EQ(FormatErrorOf([&] { FormatNumber(c.format, c.value, PtBr()); }), c.message);
  }
}

// Letters work in either case, and a run of equal letters is one item whose length selects the
// form: d is 25, ddd is sex, dddd is sexta-feira.
TEST(FormatDateTime, FormatsEveryPatternLetter) {
  // The hour is past noon to tell the 12-hour clock from the 24-hour one, and the minute and
  // second have one digit so that "n" and "nn" style forms differ.
  const double t = Date(2022, 11, 25, 14, 7, 5, 123);  // a Friday
  struct Case { const char* pattern; const char* expected; };
  // "m" means the minute when the item before it is an hour, even with a separator or quoted text
  // in between, and the month otherwise. So "hh:mm" gives 14:07, while "hh dd mm" gives 14 25 11
  // because the day comes between. An am/pm mark changes the hour although it stands later in the
  // pattern, so the pattern must be searched ahead.
  const Case kCases[] = {
      {"dd/mm/yyyy", "25/11/2022"},
      {"d/m/yy", "25/11/22"},
      {"DD/MM/YYYY", "25/11/2022"},
      {"dd \"de\" mmmm \"de\" yyyy", "25 de novembro de 2022"},
      {"ddd, dddd", "sex, sexta-feira"},
      {"ddddd", "25/11/2022"},
      {"dddddd", "sexta-feira, 25 de novembro de 2022"},
      {"mmm mmmm", "nov novembro"},
      {"hh:mm", "14:07"},
      {"HH:MM", "14:07"},
      {"h:m:s", "14:7:5"},
      {"hh'h'mm", "14h07"},
      {"hh dd mm", "14 25 11"},
      {"mm/dd hh", "11/25 14"},
      {"hh:nn:ss.zzz", "14:07:05.123"},
      {"z", "123"},
      {"t | tt", "14:07 | 14:07:05"},
      {"c", "25/11/2022 14:07:05"},
      {"", "25/11/2022 14:07:05"},
      {"hh:nn am/pm", "02:07 pm"},
      {"h:nn AM/PM", "2:07 PM"},
      {"h a/p", "2 p"},
      {"h ampm", "2 PM"},
      {"'dd' \"mm\" x", "dd mm x"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.pattern);
    EXPECT_EQ(FormatDateTime(c.pattern, t, PtBr()), c.expected);
  }
}

// The whole part of the number is the day, counted from 30/12/1899, and the fraction is the time,
// which runs forward even for negative numbers. So -1.25 is day -1 at 06:00, not 18:00 two days
// before day 0.
TEST(FormatDateTime, ReadsTheDayAndTimeOfTheNumber) {
  struct Case { const char* pattern; double value; const char* expected; };
  // The "c" pattern leaves out the time at midnight, which is why whole numbers print as a date
  // alone. The rows -693593 and 2958465 are the first and last days accepted.
  const Case kCases[] = {
      {"c", 0, "30/12/1899"},
      {"c", Date(2022, 11, 25), "25/11/2022"},
      {"c", -1.25, "29/12/1899 06:00:00"},
      {"c", -0.5, "30/12/1899 12:00:00"},
      // Rounded to the millisecond, the last instant of a day is the next midnight.
      {"c", Date(2022, 11, 25) + 0.99999999999, "26/11/2022"},
      {"hh:nn:ss.zzz", 0.5 + 0.0004 / 86400, "12:00:00.000"},
      {"h am/pm", 0, "12 am"},
      {"h am/pm", 0.5, "12 pm"},
      {"dd/mm/yyyy", -693593, "01/01/0001"},
      {"dd/mm/yyyy", 2958465, "31/12/9999"},
      {"dd/mm/yyyy", Date(2024, 2, 29), "29/02/2024"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.pattern << " " << c.value);
    EXPECT_EQ(FormatDateTime(c.pattern, c.value, PtBr()), c.expected);
  }
  // "/" and ":" in a pattern are not literal characters: they stand for the separators of the
  // region and follow these two settings.
  RegionalSettings dots = PtBr();
  dots.date_separator = ".";
  dots.time_separator = "h";
  EXPECT_EQ(FormatDateTime("dd/mm/yyyy hh:nn", Date(2022, 11, 25, 14, 7), dots), "25.11.2022 14h07");
}

TEST(FormatDateTime, NamesTheMonthsAndDaysOfTheRegion) {
  std::string months, days;
  // The blank at the end of the pattern is copied to the output and separates one month from the
  // next in the joined text.
  for (int m = 1; m <= 12; ++m) months += FormatDateTime("mmm=mmmm ", Date(2022, m, 1), PtBr());
  EXPECT_EQ(months,
            "jan=janeiro fev=fevereiro mar=mar\u00E7o abr=abril mai=maio jun=junho jul=julho ago=agosto "
            "set=setembro out=outubro nov=novembro dez=dezembro ");
  for (int d = 20; d <= 26; ++d) days += FormatDateTime("ddd=dddd ", Date(2022, 11, d), PtBr());  // Sunday first
  EXPECT_EQ(days,
            "dom=domingo seg=segunda-feira ter=ter\u00E7a-feira qua=quarta-feira qui=quinta-feira "
            "sex=sexta-feira s\u00E1b=s\u00E1bado ");
}

TEST(FormatDateTime, RejectsValuesThatAreNoDate) {
  // Besides NaN and a huge number, the values lie just outside the accepted days on both sides.
  // 2958466 would be the first day of the year 10000.
  for (double v : {std::nan(""), 1e300, -693595.0, 2958466.0}) {
    SCOPED_TRACE(v);
    EXPECT_NE(FormatErrorOf([&] { FormatDateTime("dd/mm/yyyy", v, PtBr()); }).find("Invalid date-time value"),
              std::string::npos);
  }
  // Display text of a date value applies the same range check, although no pattern is given.
  EXPECT_EQ(FormatErrorOf([] { DisplayText(Value::Number(1e300, ValueKind::kDate), PtBr()); }),
            "Invalid date-time value 1e+300: not a date of the years 1 to 9999");
}

// For dates before day 0 the time is taken away from the day number: 29/12/1899 at 06:00 is -1.25,
// the same value that the formatting test above reads back.
TEST(DateTime, EncodesAndDecodesTheDayNumbering) {
  EXPECT_EQ(EncodeDateTime(1899, 12, 30), 0.0);
  EXPECT_EQ(EncodeDateTime(2022, 11, 25), 44890.0);
  EXPECT_EQ(EncodeDateTime(1, 1, 1), -693593.0);
  EXPECT_EQ(EncodeDateTime(9999, 12, 31), 2958465.0);
  EXPECT_EQ(EncodeDateTime(1899, 12, 29, 6), -1.25);
  EXPECT_EQ(EncodeDateTime(2022, 11, 25, 12), 44890.5);
  // Naming the type of the first tuple gives the list its element type, so the other rows can be
  // plain braces.
  for (auto [y, m, d] : {std::tuple{2023, 2, 29}, {2022, 13, 1}, {2022, 4, 31}, {0, 1, 1}, {10000, 1, 1}}) {
    EXPECT_FALSE(EncodeDateTime(y, m, d).has_value()) << y << "-" << m << "-" << d;
  }
  // Hour 24 is refused, not carried over to midnight of the next day.
  EXPECT_FALSE(EncodeDateTime(2022, 1, 1, 24).has_value());

  // The last millisecond of a day is the hardest to recover from a fraction: a small error upwards
  // would carry into the next day. The date follows 28 February directly, since 1900 was not a
  // leap year.
  const CivilDateTime t = DecodeDateTime(*EncodeDateTime(1900, 3, 1, 23, 59, 58, 999));
  EXPECT_EQ(t.year, 1900);
  EXPECT_EQ(t.month, 3);
  EXPECT_EQ(t.day, 1);
  // Weekdays count from Sunday as 0.
  EXPECT_EQ(t.day_of_week, 4);  // Thursday
  EXPECT_EQ(t.hour, 23);
  EXPECT_EQ(t.minute, 59);
  EXPECT_EQ(t.second, 58);
  EXPECT_EQ(t.millisecond, 999);
}

TEST(DisplayText, PrintsEachKindAsTheDatasetPresentsIt) {
  struct Case { Value value; const char* expected; };
  // Plain numbers show up to 15 significant digits without trailing zeros, so 0.1 + 0.2 prints as
  // 0,3. The exponent form starts at 1E15 and is still not used for 0,00001. Its exponent is not
  // padded, unlike the one that "%g" writes.
  const Case kCases[] = {
      {Value::Text("Jos\u00E9"), "Jos\u00E9"},
      {Value::Integer(-1234), "-1234"},
      {Value::Number(1234.5), "1234,5"},
      {Value::Number(0.1 + 0.2), "0,3"},
      {Value::Number(-0.0), "0"},
      {Value::Number(1e20), "1E20"},
      {Value::Number(1.5e-6), "1,5E-6"},
      {Value::Number(0.00001), "0,00001"},
      {Value::Number(999999999999999.0), "999999999999999"},
      {Value::Number(1e15), "1E15"},
      {Value::Number(-123456789012345678.0), "-1,23456789012346E17"},
      {Value::Number(std::nan("")), "NAN"},
      {Value::Number(1234.5, ValueKind::kCurrency), "R$ 1.234,50"},
      {Value::Number(-0.5, ValueKind::kCurrency), "-R$ 0,50"},
      {Value::Boolean(true), "True"},
      {Value::Boolean(false), "False"},
      {Value::Number(44890, ValueKind::kDate), "25/11/2022"},
      {Value::Number(14.0 / 24 + 7.0 / 1440, ValueKind::kTime), "14:07:00"},
      {Value::Number(44890 + 14.0 / 24 + 7.0 / 1440, ValueKind::kDateTime), "25/11/2022 14:07:00"},
      {Value::Number(44890, ValueKind::kDateTime), "25/11/2022"},
      {Value::Null(), ""},
      {Value::Blob("\x01\x02"), ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(DisplayText(c.value, PtBr()), c.expected);
  }
}

// This is a different rule from the one FormatNumber uses: 100.5 goes down to 100 and 101.5 up to
// 102, where rounding away from zero would give 101 and 102.
TEST(RoundHalfEven, TakesHalvesToTheEvenNeighbour) {
  struct Case { double value; std::int64_t expected; };
  const Case kCases[] = {{100.5, 100}, {101.5, 102}, {-0.5, 0}, {-1.5, -2}, {2.4, 2}, {2.6, 3}, {-2.6, -3}};
  for (const Case& c : kCases) EXPECT_EQ(RoundHalfEven(c.value), c.expected) << c.value;
  // NaN and 1e19, which is above the 64-bit limit of about 9.22e18, have no integer result, so
  // both throw.
  EXPECT_THROW(RoundHalfEven(std::nan("")), FormatError);
  EXPECT_THROW(RoundHalfEven(1e19), FormatError);
}

TEST(TextToFloat, ReadsNumbersWrittenWithTheRegionalSeparator) {
  struct Case { const char* text; std::optional<double> expected; };
  // The whole text must be a number once outer blanks are removed. Thousands separators are
  // refused, so "1.234,5" gives no value, and so does an exponent too large for a double, which
  // does not become infinity.
  const Case kCases[] = {
      {"1234,5", 1234.5}, {"  -1,5E-3 ", -0.0015}, {"+3", 3.0},         {",5", 0.5},
      {"7,", 7.0},        {"1.234,5", std::nullopt}, {"1234.5", std::nullopt}, {"abc", std::nullopt},
      {"", std::nullopt}, {"1e", std::nullopt},      {"-", std::nullopt},      {"1e999", std::nullopt},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(TextToFloat(c.text, PtBr()), c.expected);
  }
}

TEST(ApplyDisplayFormat, AppliesEachKindOfFormat) {
  using Kind = DisplayFormat::Kind;
  const double when = Date(2022, 11, 25, 14, 7);
  struct Case { DisplayFormat df; Value value; const char* expected; };
  const Case kCases[] = {
      {{Kind::kNumeric, "%2.2n", ""}, Value::Number(1234.5), "1.234,50"},
      {{Kind::kNumeric, "%2.2n", ""}, Value::Integer(-7), "-7,00"},
      {{Kind::kNumeric, "%2.2n", ""}, Value::Text("1234,5"), "1.234,50"},
      {{Kind::kNumeric, "%2.2n", ""}, Value::Text("abc"), "abc"},
      {{Kind::kNumeric, "%2.2n", ""}, Value::Null(), ""},
      {{Kind::kNumeric, "%2.2n", ""}, Value::Boolean(true), "-1,00"},
      {{Kind::kNumeric, "%d", ""}, Value::Integer(12), "12"},
      {{Kind::kNumeric, "%2.2m", ""}, Value::Number(-1234.5, ValueKind::kCurrency), "-R$ 1.234,50"},
      {{Kind::kNumeric, "", ""}, Value::Number(1234.5), "1234,5"},
      {{Kind::kDateTime, "hh:mm", ""}, Value::Number(when, ValueKind::kDateTime), "14:07"},
      {{Kind::kDateTime, "dd/mm/yyyy", ""}, Value::Number(44890, ValueKind::kDate), "25/11/2022"},
      {{Kind::kDateTime, "dd/mm/yyyy", ""}, Value::Integer(44890), "25/11/2022"},
      {{Kind::kDateTime, "hh:mm", ""}, Value::Text("14h07"), "14h07"},
      {{Kind::kDateTime, "hh:mm", ""}, Value::Null(), ""},
      {{Kind::kBoolean, "N\u00E3o,Sim", ""}, Value::Boolean(true), "Sim"},
      {{Kind::kBoolean, "N\u00E3o,Sim", ""}, Value::Boolean(false), "N\u00E3o"},
      {{Kind::kBoolean, "N\u00E3o,Sim", ""}, Value::Integer(0), "N\u00E3o"},
      {{Kind::kBoolean, "N\u00E3o,Sim", ""}, Value::Text("TRUE"), "Sim"},
      {{Kind::kBoolean, "N\u00E3o,Sim", ""}, Value::Text("talvez"), "talvez"},
      {{Kind::kBoolean, "Sim", ""}, Value::Boolean(false), ""},
      {{Kind::kText, "%2.2n", ""}, Value::Number(1234.5), "1234,5"},
      {{Kind::kNumeric, "%2.2n", ","}, Value::Number(1234.5), "1.234,50"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.df.format << " -> " << c.expected);
    EXPECT_EQ(ApplyDisplayFormat(c.df, c.value, PtBr()), c.expected);
    EXPECT_EQ(PreparedDisplayFormat(c.df).Apply(c.value, PtBr()), c.expected);
  }
}

// A numeric format read once prints and fails as the format read for each value does: one
// specifier with text, escapes, widths and padding around it, and the formats it leaves to be
// read for each value (none or two specifiers, malformed ones), with values that do not fit.
TEST(PreparedDisplayFormat, PrintsAndFailsAsTheFormatReadForEachValue) {
  const char* const kFormats[] = {
      "%2.2n", "R$ %2.2f", "%12.2n|", "%-12.2n|", "100%% de %d%%", "%0:d", "%.5d", "%3s", "%.3s", "%x",
      "%2.2m", "%e", "%g", "%5.1F",
      "", "sem especificador", "%%", "%d e %d", "%1:d", "%*d", "%.*d", "%q", "%", "%2.", "%5000d",
  };
  const Value kValues[] = {Value::Number(1234.5), Value::Integer(-42), Value::Number(0.125), Value::Text("12,5"),
                           Value::Text("abc"), Value::Boolean(true), Value::Number(1e300)};
  for (const char* format : kFormats) {
    const DisplayFormat df{DisplayFormat::Kind::kNumeric, format, ""};
    const PreparedDisplayFormat prepared(df);
    for (const Value& value : kValues) {
      SCOPED_TRACE(testing::Message() << "'" << format << "' on " << DisplayText(value, PtBr()));
      std::string each, once;
      const std::string each_error = FormatErrorOf([&] { each = ApplyDisplayFormat(df, value, PtBr()); });
      const std::string once_error = FormatErrorOf([&] { once = prepared.Apply(value, PtBr()); });
      EXPECT_EQ(once_error, each_error);
      EXPECT_EQ(once, each);
    }
  }
}

TEST(ApplyDisplayFormat, OwnDecimalSeparatorReplacesTheLastRegionalMark) {
  // The two marks are exchanged on purpose: with a comma also used for thousands, a replacement at
  // the wrong place would show in the result.
  RegionalSettings point = PtBr();
  point.decimal_separator = ".";
  point.thousand_separator = ",";
  const DisplayFormat receipt{DisplayFormat::Kind::kNumeric, "%2.2n", ","};
  // The number is first written as 1,234,567.50, and then only its decimal mark is replaced.
  EXPECT_EQ(ApplyDisplayFormat(receipt, Value::Number(1234567.5), point), "1,234,567,50");
  // Without decimals there is no mark to replace, and the thousands comma must stay as it is.
  EXPECT_EQ(ApplyDisplayFormat({DisplayFormat::Kind::kNumeric, "%2.0n", ","}, Value::Number(1234.5), point),
            "1,235");
  EXPECT_EQ(ApplyDisplayFormat({DisplayFormat::Kind::kNumeric, "%2.2n", ""}, Value::Number(1234.5), point),
            "1,234.50");
}

}  // namespace
}  // namespace tolmreports::engine
