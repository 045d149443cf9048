// Characters and values as a data packet writes them in its attributes: the 8-bit or UTF-8
// text with XML references, dates as yyyymmdd, times as hh:nn:ss and milliseconds, decimals
// with a '.', binary data in Base64. Used by the packet reader; no state.
#ifndef TOLMREPORTS_ENGINE_PACKET_VALUES_H_
#define TOLMREPORTS_ENGINE_PACKET_VALUES_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace tolmreports::engine::packet {

// The encoding of a packet's bytes once UTF-16 has been converted to UTF-8.
enum class Encoding { kUtf8, kCp1252, kLatin1 };

// Appends the attribute value `raw`, as it stands in the packet, to `out` as UTF-8:
// references (the five escapes, decimal and hexadecimal character references) decoded,
// tab, CR, LF and CR LF each made one blank as XML does in attributes, 8-bit bytes mapped
// from `encoding`. Returns npos on success, else the index in `raw` of a malformed or
// unknown reference (`out` then holds part of the value).
std::size_t AppendDecoded(std::string_view raw, Encoding encoding, std::string& out);

// The error text for the malformed reference at the start of `rest`.
std::string BadReference(std::string_view rest);

// The length of the NUL-terminated value `p`, and whether it holds a byte that
// AppendDecoded would translate, in one pass.
std::size_t ScanValue(const char* p, Encoding encoding, bool& needs_decoding);

// The offset of the first byte of `bytes` that is not part of well-formed UTF-8 (overlong
// forms and surrogates included), or npos.
std::size_t FindInvalidUtf8(std::string_view bytes);

// Decimal text of at most 15 digits without an exponent ("1234.56", "-0.01"), the way money
// is written. Such a value and its power of ten are exact doubles, so one division gives the
// correctly rounded result, as a general parser would. False (value untouched) otherwise.
bool ParseShortDecimal(std::string_view s, double& value);

// yyyymmdd (years 1 to 9999, real calendar dates only) to days since 30/12/1899.
bool ParseDate(std::string_view s, double& days);

// hh:nn:ss followed by three digits of milliseconds (14:07:00000), or without them, to the
// fraction of a day.
bool ParseTime(std::string_view s, double& fraction);

// A date, or a date, 'T' and a time, as the platform holds it: days since 30/12/1899 with
// the time as fraction, which for days before 0 is subtracted.
bool ParseDateTime(std::string_view s, double& value);

// Appends the bytes that the Base64 text `s` encodes (blanks skipped, padding optional);
// false when `s` is not Base64.
bool AppendBase64(std::string_view s, std::string& out);

}  // namespace tolmreports::engine::packet

#endif  // TOLMREPORTS_ENGINE_PACKET_VALUES_H_
