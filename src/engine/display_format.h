// How values print: the platform's Format for one value ("%2.2n", "%2.2m", "%d", ...), its
// FormatDateTime ("dd/mm/yyyy", "hh:mm", "dd \"de\" mmmm \"de\" yyyy", ...), the display text
// a value has without a format of its own, and a text object's display format applied to an
// expression's value. Date-times are the platform's numbers: days since 30/12/1899, the time
// of day as the fraction.
//
// These run once per printed object, so they parse their format on each call without
// building anything: no allocation beyond the returned string (none for the short texts that
// fit in a std::string's own buffer).
#ifndef TOLMREPORTS_ENGINE_DISPLAY_FORMAT_H_
#define TOLMREPORTS_ENGINE_DISPLAY_FORMAT_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/regional_settings.h"
#include "engine/value.h"

namespace tolmreports::engine {

// The platform's Round: to the nearest whole number, halves to the even neighbour
// (100.5 -> 100, 101.5 -> 102, -0.5 -> 0).
// Throws FormatError for NaN and for values outside the range of a 64-bit integer.
std::int64_t RoundHalfEven(double value);

// Format(format, [value]): literal text with "%%" for a percent sign, and specifiers
// "%" [index ":"] ["-"] [width] ["." precision] conversion, the conversion letter in either
// case. The index, when given, must be 0; '-' pads on the right instead of the left; width
// is a minimum number of characters, padded with blanks.
//   d, u  an integer (a kInteger value, or a number holding a whole value); precision is the
//         minimum number of digits, padded with zeros
//   x     the same in upper-case hexadecimal (two's complement for negative values)
//   f     fixed: precision decimals (default 2), no thousands separators: "1234,50"
//   n     number: as f with thousands separators: "1.234,50"
//   m     money: precision decimals (default currency_decimals) in the regional currency
//         patterns: "R$ 1.234,50", "-R$ 1.234,50"
//   e     scientific: precision significant digits (default 15), "E", a sign and at least
//         three exponent digits: "1,23450000000000E+003"
//   g     general: the shorter of fixed and scientific with precision significant digits
//         (default 15), trailing zeros removed: "1234,5", "1E-006"
//   s     the display text of the value (DisplayText); precision is the maximum number of
//         characters
// Numbers print from their first 15 significant decimal digits, rounded to the precision
// with halves away from zero (0.125 -> "0,13"), and a value that rounds to zero prints
// without a minus sign. A value of the kinds e, f, g, n, m take: any number kind or kInteger.
// Throws FormatError "Format '<format>' invalid or incompatible with argument" when a
// specifier does not take the value (a text to %n, a fraction to %d, a second specifier with
// no second value), and the same text followed by what is wrong for a malformed format
// ("...: unknown conversion 'q'").
std::string FormatNumber(std::string_view format, const Value& value, const RegionalSettings& rs);

// FormatDateTime(pattern, date_time). Pattern letters, in either case:
//   d dd            day of the month without / with leading zero
//   ddd dddd        short / long day name
//   ddddd dddddd    short / long date format
//   m mm            month without / with leading zero; minutes when the last field before
//                   them was an hour (literal text and separators between them allowed)
//   mmm mmmm        short / long month name
//   yy yyyy         year in two / four digits (y: two, yyy: four)
//   h hh            hour without / with leading zero, 0-23, or 1-12 when an am/pm marker
//                   follows before the next hour
//   n nn, s ss      minutes, seconds without / with leading zero
//   z zzz           milliseconds without / with leading zeros
//   t tt            short / long time format
//   am/pm a/p       "am" or "pm", "a" or "p", in the letter case written in the pattern
//   ampm            the regional time_am or time_pm
//   c               short date, then a blank and the long time unless the time is 00:00:00
//   / :             the regional date and time separators
//   "text" 'text'   the text as it stands
// Every other character prints as it stands. An empty pattern reads as "c". The integer part
// of date_time is the day, the fraction (taken in absolute value) the time, rounded to the
// nearest millisecond.
// Throws FormatError naming the value when it is not a date-time of the years 1 to 9999.
std::string FormatDateTime(std::string_view pattern, double date_time, const RegionalSettings& rs);

// The display text of a value without a display format: kText its text; kInteger its digits;
// kFloat FloatToStr; kCurrency money with currency_decimals decimals ("R$ 1.234,50");
// kBoolean "True" or "False"; kDate the short date; kTime the long time; kDateTime the short
// date, a blank and the long time, the time left out when it is 00:00:00; kNull and kBlob "".
// Throws FormatError for a date-time value out of range (see FormatDateTime).
std::string DisplayText(const Value& value, const RegionalSettings& rs);

// FloatToStr: 15 significant digits, the regional decimal separator, no thousands separators,
// trailing zeros removed ("1234,5"); scientific when there are more than 15 integer digits or
// the value is below 0.00001 ("1E20", "1,5E-6"). "NAN", "INF", "-INF" for those values.
std::string FloatToStr(double value, const RegionalSettings& rs);

// StrToFloat: a number written with the regional decimal separator, an optional sign and
// exponent, blanks allowed around it ("  -1234,5", "1,5E-5"); no thousands separators.
// Returns nullopt for any other text.
std::optional<double> TextToFloat(std::string_view text, const RegionalSettings& rs);

// A date-time taken apart, as FormatDateTime sees it.
struct CivilDateTime {
  int year = 1899, month = 12, day = 30;
  int hour = 0, minute = 0, second = 0, millisecond = 0;
  int day_of_week = 6;  // 0 Sunday .. 6 Saturday
};

// The calendar date and time of a date-time number (see FormatDateTime for the rounding).
// Throws FormatError naming the value when it is not a date-time of the years 1 to 9999.
CivilDateTime DecodeDateTime(double date_time);

// The date-time number of a calendar date and time of day (days since 30/12/1899; before
// that day the time still counts forwards from midnight: 29/12/1899 06:00 is -1.25).
// Returns nullopt when the parts are not a valid date of the years 1 to 9999 and a time of
// 00:00:00.000 to 23:59:59.999.
std::optional<double> EncodeDateTime(int year, int month, int day, int hour = 0, int minute = 0,
                                     int second = 0, int millisecond = 0);

// A text object's display format.
struct DisplayFormat {
  enum class Kind { kText, kNumeric, kDateTime, kBoolean };
  Kind kind = Kind::kText;
  std::string format;             // "%2.2n", "hh:mm", "dd/mm/yyyy"; kBoolean "no-text,yes-text"
  std::string decimal_separator;  // empty: the regional one; else replaces the last regional
                                  // decimal mark in a kNumeric result
};

// A text object's display format applied to one expression value.
//   kText      DisplayText.
//   kNumeric   FormatNumber on the value as a number: a text that reads as one (TextToFloat)
//              is formatted, any other text prints as it stands; a Boolean is -1 or 0.
//   kDateTime  FormatDateTime on the value as a date-time: number kinds, kInteger, a Boolean
//              as -1 or 0; a text prints as it stands.
//   kBoolean   the text after the format's first comma for a true value, the text before it
//              for a false one (without a comma: the whole format for true, "" for false);
//              numbers are true when not zero, the texts "True" and "False" in any case are
//              read, any other text prints as it stands.
// A null or a blob prints "", whatever the kind; an empty format prints the display text.
// Throws FormatError as FormatNumber and FormatDateTime do.
std::string ApplyDisplayFormat(const DisplayFormat& df, const Value& value, const RegionalSettings& rs);

// A display format read once, for an object that prints it on every row: Apply gives what
// ApplyDisplayFormat gives, the same texts and the same errors, without reading again for
// each value a numeric format of one specifier ("%2.2n", "R$ %2.2f").
class PreparedDisplayFormat {
 public:
  explicit PreparedDisplayFormat(DisplayFormat format = {});

  const DisplayFormat& format() const { return format_; }
  std::string Apply(const Value& value, const RegionalSettings& rs) const;

 private:
  friend std::string ApplyDisplayFormat(const DisplayFormat&, const Value&, const RegionalSettings&);
  static std::string ApplyTo(const DisplayFormat& df, const PreparedDisplayFormat* prepared, const Value& value,
                             const RegionalSettings& rs);
  std::string FormatSingle(const Value& value, const RegionalSettings& rs) const;

  DisplayFormat format_;
  // A kNumeric format of one specifier, read: the text around it ("%%" read as '%') and the
  // specifier's parts.
  bool single_ = false;
  std::string before_, after_;
  char conversion_ = 0;
  int width_ = 0;
  std::optional<int> precision_;
  bool left_justify_ = false;
};

}  // namespace tolmreports::engine

#endif  // TOLMREPORTS_ENGINE_DISPLAY_FORMAT_H_
