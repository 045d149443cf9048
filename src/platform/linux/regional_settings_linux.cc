// The regional settings of the process on Linux: the locale variables name the locales, and
// every locale but Brazilian Portuguese is read from ICU's number and date formats, with
// ICU's date patterns rewritten in FormatDateTime's pattern letters and its currency pattern
// matched to the Windows currency codes. Letter case follows ICU's rules of the locale.
#include "platform/linux/posix_locale.h"

#include <unicode/ucasemap.h>
#include <unicode/udat.h>
#include <unicode/uloc.h>
#include <unicode/unum.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <vector>


namespace tolmreports::platform {
namespace {

// Plain character ranges keep the four helpers independent of the C locale, which the <cctype>
// functions follow. A byte outside ASCII counts as neither letter nor digit, so a locale name
// holding one in its language or territory is refused.
bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }
char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// A POSIX locale name read into the parts ICU needs.
struct LocaleName {
  std::string language;   // "pt"
  std::string territory;  // "BR", or empty
  std::string script;     // from a modifier: "Latn", "Cyrl", or empty
};

// "ll[_CC][.codeset][@modifier]"; nullopt for "C", "POSIX", an empty or malformed name.
std::optional<LocaleName> ParseLocaleName(std::string_view name) {
  std::string_view modifier;
  // The modifier comes last in a name, so it is cut off first and the codeset after it:
  // "sr_RS.UTF-8@latin" gives the modifier "latin", then "sr_RS.UTF-8", then "sr_RS".
  if (size_t at = name.find('@'); at != std::string_view::npos) {
    modifier = name.substr(at + 1);
    name = name.substr(0, at);
  }
  if (size_t dot = name.find('.'); dot != std::string_view::npos) name = name.substr(0, dot);
  std::string_view language = name, territory;
  if (size_t sep = name.find_first_of("_-"); sep != std::string_view::npos) {
    language = name.substr(0, sep);
    territory = name.substr(sep + 1);
  }
  // The length test is what turns away "C" (also when it was "C.UTF-8"), "POSIX" and the empty
  // name; no name is compared by its text.
  if (language.size() < 2 || language.size() > 3) return std::nullopt;
  for (char c : language) {
    if (!IsAsciiLetter(c)) return std::nullopt;
  }
  // A territory is two letters ("BR") or three digits ("419" in "es_419"). Everything after the
  // first separator counts as the territory, so "sr_Latn_RS" is malformed here: a script is taken
  // from the modifier only.
  if (!territory.empty()) {
    bool letters = territory.size() == 2 && IsAsciiLetter(territory[0]) && IsAsciiLetter(territory[1]);
    bool digits = territory.size() == 3 && IsAsciiDigit(territory[0]) && IsAsciiDigit(territory[1]) &&
                  IsAsciiDigit(territory[2]);
    if (!letters && !digits) return std::nullopt;
  }
  LocaleName out;
  // The case is made uniform because ReadIcuLocale compares the language byte for byte with the
  // lower-case one that ICU reports, and the caller compares with "pt" and "BR".
  for (char c : language) out.language.push_back(AsciiLower(c));
  for (char c : territory) out.territory.push_back(AsciiUpper(c));
  std::string lower_modifier;
  for (char c : modifier) lower_modifier.push_back(AsciiLower(c));
  // Other modifiers, such as "euro", leave the script empty and do not make the name malformed.
  if (lower_modifier == "latin") out.script = "Latn";
  if (lower_modifier == "cyrillic") out.script = "Cyrl";
  return out;
}

// Converts in two passes: the first has no buffer and only measures, so its overflow status is the
// expected outcome and not a failure. The status must be reset before the second pass, since ICU
// functions return at once when handed a failed one. Text that is not valid UTF-16 gives an empty
// string.
std::string ToUtf8(const UChar* s, int32_t length) {
  std::string out;
  if (length <= 0) return out;
  UErrorCode status = U_ZERO_ERROR;
  int32_t needed = 0;
  u_strToUTF8(nullptr, 0, &needed, s, length, &status);
  if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return out;
  out.resize(static_cast<size_t>(needed));
  status = U_ZERO_ERROR;
  u_strToUTF8(out.data(), needed, nullptr, s, length, &status);
  if (U_FAILURE(status)) out.clear();
  return out;
}

// U16_APPEND writes one or two UTF-16 units and sets the error flag for a value beyond Unicode's
// range, in which case nothing is appended.
void AppendCodePoint(std::string& out, UChar32 c) {
  UChar buf[2];
  int32_t n = 0;
  UBool error = false;
  U16_APPEND(buf, n, 2, c, error);
  if (!error) out += ToUtf8(buf, n);
}

// unique_ptr calls these closers only for a non-null handle, so a failed open needs no clean-up of
// its own.
struct NumberFormatCloser {
  void operator()(UNumberFormat* f) const { unum_close(f); }
};
struct DateFormatCloser {
  void operator()(UDateFormat* f) const { udat_close(f); }
};
using NumberFormatPtr = std::unique_ptr<UNumberFormat, NumberFormatCloser>;
using DateFormatPtr = std::unique_ptr<UDateFormat, DateFormatCloser>;

// Room, in UTF-16 units, for one symbol, name or pattern. A longer text makes ICU report an
// overflow, which counts as a failure; the helpers below then return nullopt, and ReadIcuLocale
// gives up the whole locale rather than use a cut text.
constexpr int32_t kBufferSize = 256;

std::optional<std::string> NumberSymbol(const UNumberFormat* f, UNumberFormatSymbol symbol) {
  UChar buf[kBufferSize];
  UErrorCode status = U_ZERO_ERROR;
  int32_t n = unum_getSymbol(f, symbol, buf, kBufferSize, &status);
  if (U_FAILURE(status)) return std::nullopt;
  return ToUtf8(buf, n);
}

std::optional<std::u16string> NumberPattern(const UNumberFormat* f) {
  UChar buf[kBufferSize];
  UErrorCode status = U_ZERO_ERROR;
  int32_t n = unum_toPattern(f, false, buf, kBufferSize, &status);
  if (U_FAILURE(status)) return std::nullopt;
  return std::u16string(buf, buf + n);
}

// ICU takes the time style before the date style, and UDAT_NONE leaves that half out: (UDAT_NONE,
// UDAT_SHORT) is the short date alone. The zone is named only so that the formatter does not
// depend on the machine's; the pattern is the same in any zone.
std::optional<std::u16string> DatePattern(const char* locale, UDateFormatStyle time_style,
                                          UDateFormatStyle date_style) {
  UErrorCode status = U_ZERO_ERROR;
  DateFormatPtr f(udat_open(time_style, date_style, locale, u"UTC", -1, nullptr, -1, &status));
  if (U_FAILURE(status)) return std::nullopt;
  UChar buf[kBufferSize];
  int32_t n = udat_toPattern(f.get(), false, buf, kBufferSize, &status);
  if (U_FAILURE(status)) return std::nullopt;
  return std::u16string(buf, buf + n);
}

std::optional<std::string> DateSymbol(const UDateFormat* f, UDateFormatSymbolType type, int32_t index) {
  UChar buf[kBufferSize];
  UErrorCode status = U_ZERO_ERROR;
  int32_t n = udat_getSymbols(f, type, index, buf, kBufferSize, &status);
  if (U_FAILURE(status)) return std::nullopt;
  return ToUtf8(buf, n);
}

// Locale data often puts a no-break space (00A0) or a narrow one (202F) where a plain blank is
// meant. The callers turn all three into ' ', so that shapes and separators compare equal.
bool IsBlank(char16_t c) { return c == u' ' || c == 0x00A0 || c == 0x202F; }
// Invisible marks that steer right-to-left text. They are dropped wherever a pattern is read,
// since they would otherwise end up in separators and spoil the match of a currency shape.
bool IsDirectionMark(char16_t c) { return c == 0x200E || c == 0x200F || c == 0x061C; }
bool IsPatternLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

// One piece of an ICU date pattern: a field (a run of one letter) or literal text.
struct PatternPiece {
  char16_t letter = 0;  // 0 for literal text
  int count = 0;
  std::u16string literal;
};

// Walks the pattern once, with quotes resolved: "d 'de' MMMM" becomes d×1, the literal " de ",
// M×4. A doubled quote is one quote character inside or outside quoted text, and a quoted text
// without its end runs to the end of the pattern.
std::vector<PatternPiece> SplitDatePattern(std::u16string_view p) {
  std::vector<PatternPiece> pieces;
  // Returns the literal being built, starting a new one only after a field. Quoted and bare text
  // therefore join in one piece, and two literals never stand side by side, which FirstSeparator
  // relies on when it looks for field, literal, field.
  auto literal = [&]() -> std::u16string& {
    if (pieces.empty() || pieces.back().letter != 0) pieces.emplace_back();
    return pieces.back().literal;
  };
  size_t i = 0;
  while (i < p.size()) {
    char16_t c = p[i];
    if (c == u'\'') {
      if (i + 1 < p.size() && p[i + 1] == u'\'') {
        literal().push_back(u'\'');
        i += 2;
        continue;
      }
      ++i;
      while (i < p.size()) {
        if (p[i] == u'\'') {
          if (i + 1 < p.size() && p[i + 1] == u'\'') {
            literal().push_back(u'\'');
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        literal().push_back(p[i++]);
      }
    } else if (IsPatternLetter(c)) {
      size_t j = i;
      while (j < p.size() && p[j] == c) ++j;
      pieces.push_back({c, static_cast<int>(j - i), {}});
      i = j;
    } else {
      literal().push_back(c);
      ++i;
    }
  }
  return pieces;
}

// The literal text between the first two fields of a pattern ("/" in "M/d/yy"), blanks
// normalised; empty when there is none.
std::string FirstSeparator(std::u16string_view pattern) {
  std::vector<PatternPiece> pieces = SplitDatePattern(pattern);
  // Written as i + 2 < size because size - 2 would wrap around for a pattern of fewer than two
  // pieces.
  for (size_t i = 0; i + 2 < pieces.size(); ++i) {
    if (pieces[i].letter != 0 && pieces[i + 1].letter == 0 && pieces[i + 2].letter != 0) {
      std::string out;
      for (char16_t c : pieces[i + 1].literal) {
        if (IsDirectionMark(c)) continue;
        AppendCodePoint(out, IsBlank(c) ? u' ' : c);
      }
      // The search ends at the first match even when only direction marks stood there and the
      // result is empty; ReadIcuLocale then puts in its default separator.
      return out;
    }
  }
  return {};
}

// Writes literal text so that FormatDateTime prints it as it stands: letters and quotes go
// inside quotes; '/' and ':' stay bare only when the regional separator is that character.
class LiteralWriter {
 public:
  LiteralWriter(std::string& out, const std::string& date_separator, const std::string& time_separator)
      : out_(out), date_separator_(date_separator), time_separator_(time_separator) {}
  // A quote still open at the end of the pattern is closed here, so the string is complete only
  // once the writer is gone. The writer keeps references: the string and both separators must
  // outlive it.
  ~LiteralWriter() { Close(); }

  void Put(char16_t c) {
    if (IsDirectionMark(c)) return;
    if (IsBlank(c)) c = u' ';
    if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'\'') {
      Open();
      out_.push_back(static_cast<char>(c));
    } else if (c == u'"') {
      // A double quote cannot stand inside double quotes, so the open run is ended and the
      // character is written in single quotes, the other quoting that FormatDateTime knows.
      Close();
      out_ += "'\"'";
    } else if (c == u'/' && date_separator_ != "/") {
      Open();
      out_.push_back('/');
    } else if (c == u':' && time_separator_ != ":") {
      Open();
      out_.push_back(':');
    } else {
      // Blanks and punctuation end the quoted run, so a blank is never inside quotes.
      // ConvertDatePattern can thus squeeze blanks without looking at quotes.
      Close();
      AppendCodePoint(out_, c);
    }
  }
  void Close() {
    if (open_) out_.push_back('"');
    open_ = false;
  }

 private:
  void Open() {
    if (!open_) out_.push_back('"');
    open_ = true;
  }
  std::string& out_;
  const std::string& date_separator_;
  const std::string& time_separator_;
  bool open_ = false;
};

enum class YearWidth { kAsPattern, kFourDigits };

// An ICU date or time pattern in FormatDateTime's letters: "EEEE, d 'de' MMMM 'de' y" ->
// "dddd, d "de" mmmm "de" yyyy", "h:mm a" -> "h:nn ampm". Fields the platform has no letter
// for (eras, zones, week numbers) are left out, with the blanks around them trimmed.
std::string ConvertDatePattern(std::u16string_view pattern, YearWidth year_width,
                               const std::string& date_separator, const std::string& time_separator) {
  std::string out;
  {
    // The inner block makes the writer's destructor add its closing quote before the trimming
    // below reads the string.
    LiteralWriter literal(out, date_separator, time_separator);
    for (const PatternPiece& piece : SplitDatePattern(pattern)) {
      if (piece.letter == 0) {
        for (char16_t c : piece.literal) literal.Put(c);
        continue;
      }
      const int n = piece.count;
      const char* field = nullptr;
      // A null field means that the piece is left out. In FormatDateTime "m" is the month, so
      // ICU's minutes become "n". The four hour letters all become "h", and the twelve-hour clock
      // is told only by the "ampm" that the day period gives. Narrow names (five letters) take the
      // abbreviated form, and a weekday given as a number (one or two of c or e) has no
      // counterpart.
      switch (piece.letter) {
        case u'y': case u'u': case u'Y': case u'U': case u'r':
          field = (n == 2 && year_width == YearWidth::kAsPattern) ? "yy" : "yyyy";
          break;
        case u'M': case u'L':
          field = n == 1 ? "m" : n == 2 ? "mm" : n == 4 ? "mmmm" : "mmm";
          break;
        case u'd':
          field = n == 1 ? "d" : "dd";
          break;
        case u'E':
          field = n == 4 ? "dddd" : "ddd";
          break;
        case u'c': case u'e':
          field = n <= 2 ? nullptr : n == 4 ? "dddd" : "ddd";
          break;
        case u'H': case u'h': case u'K': case u'k':
          field = n == 1 ? "h" : "hh";
          break;
        case u'm':
          field = n == 1 ? "n" : "nn";
          break;
        case u's':
          field = n == 1 ? "s" : "ss";
          break;
        case u'S':
          field = "zzz";
          break;
        case u'a': case u'b': case u'B':
          field = "ampm";
          break;
        default:
          break;
      }
      if (field == nullptr) continue;
      // The field letters must stand outside quotes, or they would be printed as text.
      literal.Close();
      out += field;
    }
  }
  size_t begin = out.find_first_not_of(' ');
  size_t end = out.find_last_not_of(' ');
  // A pattern of which nothing but blanks is left gives an empty format; without this test substr
  // would be called with npos and throw.
  if (begin == std::string::npos) return {};
  out = out.substr(begin, end - begin + 1);
  // A left-out field can leave two blanks in a row.
  std::string squeezed;
  for (char c : out) {
    if (c == ' ' && !squeezed.empty() && squeezed.back() == ' ') continue;
    squeezed.push_back(c);
  }
  return squeezed;
}

// An ICU currency subpattern reduced to its shape: the symbol as "$", the number as "1",
// blanks as one " ", the minus sign and parentheses as they are ("-$ 1", "1 $", "($1)").
std::string CurrencyShape(std::u16string_view sub) {
  std::string shape;
  bool in_quote = false;
  for (char16_t c : sub) {
    if (c == u'\'') {
      in_quote = !in_quote;
      continue;
    }
    if (in_quote || IsDirectionMark(c)) continue;
    char piece = 0;
    if (c == 0x00A4) {
      piece = '$';
    } else if ((c >= u'0' && c <= u'9') || c == u'#' || c == u',' || c == u'.' || c == u'@') {
      piece = '1';
    } else if (IsBlank(c)) {
      piece = ' ';
    } else if (c == u'-' || c == u'(' || c == u')') {
      piece = static_cast<char>(c);
    }
    if (piece == 0) continue;
    if ((piece == '1' || piece == '$' || piece == ' ') && !shape.empty() && shape.back() == piece) continue;
    shape.push_back(piece);
  }
  return shape;
}

// The index is the code: FindShape returns the position in the array, which is stored as the
// Windows currency format. Reordering or inserting an entry changes the meaning of every code
// after it.
constexpr const char* kPositiveShapes[] = {"$1", "1$", "$ 1", "1 $"};
constexpr const char* kNegativeShapes[] = {"($1)", "-$1", "$-1", "$1-", "(1$)", "-1$", "1-$", "1$-",
                                           "-1 $", "-$ 1", "1 $-", "$ 1-", "$ -1", "1- $", "($ 1)", "(1 $)"};

template <size_t N>
std::optional<int> FindShape(const char* const (&shapes)[N], const std::string& shape) {
  for (size_t i = 0; i < N; ++i) {
    if (shape == shapes[i]) return static_cast<int>(i);
  }
  return std::nullopt;
}

// Reads the currency codes from an ICU currency pattern such as "¤ #,##0.00" or
// "#,##0.00 ¤;(#,##0.00 ¤)".
void ReadCurrencyPattern(std::u16string_view pattern, RegionalSettings& rs) {
  std::u16string_view positive = pattern, negative;
  bool in_quote = false;
  for (size_t i = 0; i < pattern.size(); ++i) {
    // A semicolon parts the positive from the negative pattern only outside quotes; inside them it
    // is text.
    if (pattern[i] == u'\'') in_quote = !in_quote;
    if (pattern[i] == u';' && !in_quote) {
      positive = pattern.substr(0, i);
      negative = pattern.substr(i + 1);
      break;
    }
  }
  const std::string positive_shape = CurrencyShape(positive);
  rs.currency_format = FindShape(kPositiveShapes, positive_shape).value_or(0);
  // Without a negative half, ICU puts the minus sign in front of the positive pattern. So
  // "#,##0.00 ¤" gives "1 $", code 3, and "-1 $", code 8. With the half "(#,##0.00 ¤)" the shape
  // is "(1 $)", code 15. A shape that is not in the tables falls back to "$1" and "-$1", codes 0
  // and 1.
  const std::string negative_shape = negative.empty() ? "-" + positive_shape : CurrencyShape(negative);
  rs.negative_currency_format = FindShape(kNegativeShapes, negative_shape).value_or(1);
}

std::optional<RegionalSettings> ReadIcuLocale(const LocaleName& name) {
  // The script goes between language and territory, as ICU expects: "sr", "Latn" and "RS" make
  // "sr_Latn_RS".
  std::string id = name.language;
  if (!name.script.empty()) id += "_" + name.script;
  if (!name.territory.empty()) id += "_" + name.territory;
  const char* locale = id.c_str();

  UErrorCode status = U_ZERO_ERROR;
  NumberFormatPtr decimal(unum_open(UNUM_DECIMAL, nullptr, 0, locale, nullptr, &status));
  if (U_FAILURE(status)) return std::nullopt;
  // ICU falls back to the default locale, then to root, for a locale it has no data for;
  // either fallback means an unknown locale here.
  const char* valid = unum_getLocaleByType(decimal.get(), ULOC_VALID_LOCALE, &status);
  if (U_FAILURE(status) || valid == nullptr) return std::nullopt;
  char valid_language[ULOC_LANG_CAPACITY] = {};
  uloc_getLanguage(valid, valid_language, ULOC_LANG_CAPACITY, &status);
  // Opening succeeds even after a fallback, with no more than a warning in the status, so the
  // language of the data actually found is compared with the one asked for. Only the language
  // counts: a known language with an unknown territory is accepted.
  if (U_FAILURE(status) || name.language != valid_language) return std::nullopt;

  NumberFormatPtr currency(unum_open(UNUM_CURRENCY, nullptr, 0, locale, nullptr, &status));
  if (U_FAILURE(status)) return std::nullopt;
  // This formatter never formats a date; it is opened for the month, weekday and AM/PM names read
  // below.
  DateFormatPtr symbols(udat_open(UDAT_NONE, UDAT_SHORT, locale, u"UTC", -1, nullptr, -1, &status));
  if (U_FAILURE(status)) return std::nullopt;

  RegionalSettings rs;
  rs.icu_locale = id;
  auto decimal_separator = NumberSymbol(decimal.get(), UNUM_DECIMAL_SEPARATOR_SYMBOL);
  auto thousand_separator = NumberSymbol(decimal.get(), UNUM_GROUPING_SEPARATOR_SYMBOL);
  auto currency_string = NumberSymbol(currency.get(), UNUM_CURRENCY_SYMBOL);
  auto currency_pattern = NumberPattern(currency.get());
  auto short_date = DatePattern(locale, UDAT_NONE, UDAT_SHORT);
  auto long_date = DatePattern(locale, UDAT_NONE, UDAT_FULL);
  auto short_time = DatePattern(locale, UDAT_SHORT, UDAT_NONE);
  auto long_time = DatePattern(locale, UDAT_MEDIUM, UDAT_NONE);
  // All or nothing: one missing value drops the locale, so the caller never gets settings mixed
  // from ICU and defaults.
  if (!decimal_separator || !thousand_separator || !currency_string || !currency_pattern || !short_date ||
      !long_date || !short_time || !long_time) {
    return std::nullopt;
  }
  rs.decimal_separator = *decimal_separator;
  rs.thousand_separator = *thousand_separator;
  rs.currency_string = *currency_string;
  // The number of decimals belongs to the currency of the territory: 2 for the euro, 0 for the
  // yen.
  rs.currency_decimals = unum_getAttribute(currency.get(), UNUM_MAX_FRACTION_DIGITS);
  ReadCurrencyPattern(*currency_pattern, rs);

  // Both separators must be settled before the patterns are converted, because LiteralWriter
  // decides by them whether '/' and ':' need quotes. For "dd.MM.yy" the separator is "." and the
  // short date becomes "dd.mm.yyyy", with the dots written bare.
  rs.date_separator = FirstSeparator(*short_date);
  if (rs.date_separator.empty()) rs.date_separator = "/";
  rs.time_separator = FirstSeparator(*short_time);
  if (rs.time_separator.empty()) rs.time_separator = ":";
  // The Windows short date keeps four-digit years where ICU's short pattern has two.
  rs.short_date_format = ConvertDatePattern(*short_date, YearWidth::kFourDigits, rs.date_separator,
                                            rs.time_separator);
  rs.long_date_format =
      ConvertDatePattern(*long_date, YearWidth::kAsPattern, rs.date_separator, rs.time_separator);
  rs.short_time_format =
      ConvertDatePattern(*short_time, YearWidth::kAsPattern, rs.date_separator, rs.time_separator);
  rs.long_time_format =
      ConvertDatePattern(*long_time, YearWidth::kAsPattern, rs.date_separator, rs.time_separator);

  for (int i = 0; i < 12; ++i) {
    // These are the forms used within a date, not the standalone ones; in some languages, such as
    // Russian, the two differ.
    auto wide = DateSymbol(symbols.get(), UDAT_MONTHS, i);
    auto abbreviated = DateSymbol(symbols.get(), UDAT_SHORT_MONTHS, i);
    if (!wide || !abbreviated) return std::nullopt;
    rs.month_names[i] = *wide;
    rs.short_month_names[i] = *abbreviated;
  }
  // ICU numbers the weekdays from 1, Sunday first.
  for (int i = 0; i < 7; ++i) {
    auto wide = DateSymbol(symbols.get(), UDAT_WEEKDAYS, i + 1);
    auto abbreviated = DateSymbol(symbols.get(), UDAT_SHORT_WEEKDAYS, i + 1);
    if (!wide || !abbreviated) return std::nullopt;
    rs.day_names[i] = *wide;
    rs.short_day_names[i] = *abbreviated;
  }
  auto am = DateSymbol(symbols.get(), UDAT_AM_PMS, 0);
  auto pm = DateSymbol(symbols.get(), UDAT_AM_PMS, 1);
  if (!am || !pm) return std::nullopt;
  rs.time_am = *am;
  rs.time_pm = *pm;
  return rs;
}

// The locale name that governs `category`, or empty.
std::string CategoryLocale(const EnvironmentLookup& lookup, const char* category) {
  // LC_ALL overrides the category's own variable, and LANG is the last resort. A variable set to
  // an empty text counts as unset, as POSIX has it.
  for (const char* name : {"LC_ALL", category, "LANG"}) {
    const char* value = lookup(name);
    if (value != nullptr && *value != '\0') return value;
  }
  return {};
}

}  // namespace

RegionalSettings RegionalSettingsForLocale(std::string_view posix_name) {
  std::optional<LocaleName> name = ParseLocaleName(posix_name);
  // "pt", "pt_BR" and names that cannot be read get the built-in settings without asking ICU;
  // "pt_PT" goes on to ICU. A locale that ICU cannot supply ends with the same built-in settings,
  // so this function has a result for every name.
  if (!name || (name->language == "pt" && (name->territory.empty() || name->territory == "BR"))) {
    return RegionalSettings::PtBr();
  }
  std::optional<RegionalSettings> rs = ReadIcuLocale(*name);
  return rs ? std::move(*rs) : RegionalSettings::PtBr();
}

RegionalSettings ProcessRegionalSettings() {
  return RegionalSettingsFromEnvironment([](const char* name) -> const char* { return std::getenv(name); });
}

RegionalSettings RegionalSettingsFromEnvironment(const EnvironmentLookup& lookup) {
  // Keeps each locale by its name, so that categories naming the same one, the usual case, open
  // ICU's formatters once. A map's elements do not move on insertion, so the references handed out
  // below stay valid while later categories are added.
  std::map<std::string, RegionalSettings> read;
  auto settings = [&](const char* category) -> const RegionalSettings& {
    std::string name = CategoryLocale(lookup, category);
    auto it = read.find(name);
    if (it == read.end()) it = read.emplace(name, RegionalSettingsForLocale(name)).first;
    return it->second;
  };
  // A copy, because the fields set below must not change the map's entry, which another category
  // may share. Dates, times and names stay those of LC_TIME. With LANG=de_DE.UTF-8 and
  // LC_NUMERIC=en_US.UTF-8 the dates and currency are German, and the decimal separator is a
  // point.
  RegionalSettings rs = settings("LC_TIME");
  const RegionalSettings& numeric = settings("LC_NUMERIC");
  rs.decimal_separator = numeric.decimal_separator;
  rs.thousand_separator = numeric.thousand_separator;
  const RegionalSettings& monetary = settings("LC_MONETARY");
  rs.currency_string = monetary.currency_string;
  rs.currency_format = monetary.currency_format;
  rs.negative_currency_format = monetary.negative_currency_format;
  rs.currency_decimals = monetary.currency_decimals;
  // Letter case follows LC_CTYPE alone; ToUpper and ToLower hand this name to ICU.
  rs.icu_locale = settings("LC_CTYPE").icu_locale;
  return rs;
}

namespace {

using CaseMapping = int32_t (*)(const UCaseMap*, char*, int32_t, const char*, int32_t, UErrorCode*);

// Maps the letter case of `utf8` by the rules of `icu_locale`; the text as it is when ICU
// cannot.
std::string MapCase(std::string_view utf8, const char* icu_locale, CaseMapping mapping) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UCaseMap, decltype(&ucasemap_close)> map(ucasemap_open(icu_locale, 0, &status),
                                                           &ucasemap_close);
  if (U_FAILURE(status)) return std::string(utf8);
  // Mapped text can be longer than its source, and the extra bytes spare most short texts a second
  // attempt. In Turkish, twenty "i" (20 bytes) become twenty "İ" (40 bytes): the buffer of 36
  // overflows, ICU returns the 40 it needs, and the second attempt fits.
  std::string out(utf8.size() + 16, '\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    status = U_ZERO_ERROR;
    int32_t n = mapping(map.get(), out.data(), static_cast<int32_t>(out.size()), utf8.data(),
                        static_cast<int32_t>(utf8.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      out.resize(static_cast<size_t>(n));
      continue;
    }
    if (U_FAILURE(status)) return std::string(utf8);
    // Cuts the buffer to the length written, or the result would end in zero bytes.
    out.resize(static_cast<size_t>(n));
    return out;
  }
  return std::string(utf8);
}

}  // namespace

std::string RegionalSettings::ToUpper(std::string_view utf8) const {
  return MapCase(utf8, icu_locale.c_str(), &ucasemap_utf8ToUpper);
}

std::string RegionalSettings::ToLower(std::string_view utf8) const {
  return MapCase(utf8, icu_locale.c_str(), &ucasemap_utf8ToLower);
}

}  // namespace tolmreports::platform
