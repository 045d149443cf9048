// Byte-order-mark detection and decoding of text files to UTF-8.
#include "exchange/text_file.h"

#include <cerrno>
#include <fstream>
#include <iterator>
#include <system_error>

#include "engine/text.h"
#include "platform/code_page.h"
#include "platform/utf8.h"

namespace tolmreports::exchange {
namespace {


// The length of the well-formed UTF-8 character at the start of `s`, or 0 when the bytes
// there are not one (overlong forms, surrogates and values above U+10FFFF included).
size_t Utf8CharLength(std::string_view s) {
  const auto b = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char lead = b(0);
  if (lead < 0x80) return 1;
  size_t length;
  unsigned char low = 0x80, high = 0xBF;  // the allowed range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (s.size() < length || b(1) < low || b(1) > high) return 0;
  for (size_t i = 2; i < length; ++i) {
    if (b(i) < 0x80 || b(i) > 0xBF) return 0;
  }
  return length;
}

// UTF-8 with every byte that starts no well-formed character replaced by U+FFFD.
std::string RepairUtf8(std::string_view bytes) {
  if (text::IsValidUtf8(bytes)) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size() + 16);
  while (!bytes.empty()) {
    const size_t length = Utf8CharLength(bytes);
    if (length == 0) {
      utf8::Append(out, utf8::kReplacement);
      bytes.remove_prefix(1);
    } else {
      out.append(bytes.substr(0, length));
      bytes.remove_prefix(length);
    }
  }
  return out;
}

enum class ByteOrder { kLittleEndian, kBigEndian };

std::string DecodeUtf16(std::string_view bytes, ByteOrder order) {
  std::string out;
  out.reserve(bytes.size());
  const auto unit = [&](size_t i) -> char32_t {
    const auto first = static_cast<unsigned char>(bytes[i]);
    const auto second = static_cast<unsigned char>(bytes[i + 1]);
    return order == ByteOrder::kLittleEndian ? (second << 8 | first) : (first << 8 | second);
  };
  const size_t units = bytes.size() / 2;
  for (size_t k = 0; k < units; ++k) {
    const char32_t c = unit(2 * k);
    if (c >= 0xD800 && c <= 0xDBFF && k + 1 < units) {
      const char32_t next = unit(2 * (k + 1));
      if (next >= 0xDC00 && next <= 0xDFFF) {
        utf8::Append(out, 0x10000 + ((c - 0xD800) << 10) + (next - 0xDC00));
        ++k;
        continue;
      }
    }
    utf8::Append(out, (c >= 0xD800 && c <= 0xDFFF) ? utf8::kReplacement : c);
  }
  if (bytes.size() % 2 != 0) utf8::Append(out, utf8::kReplacement);
  return out;
}

std::string PathText(const std::filesystem::path& file) {
  const std::u8string utf8 = file.u8string();
  return std::string(utf8.begin(), utf8.end());
}

[[noreturn]] void ThrowFileError(const std::filesystem::path& file, const std::string& reason) {
  throw FileError("Cannot read the file \"" + PathText(file) + "\": " + reason);
}

}  // namespace

std::string DecodeTextFile(std::string_view bytes) {
  if (bytes.starts_with("\xEF\xBB\xBF")) return RepairUtf8(bytes.substr(3));
  if (bytes.starts_with("\xFF\xFE")) return DecodeUtf16(bytes.substr(2), ByteOrder::kLittleEndian);
  if (bytes.starts_with("\xFE\xFF")) return DecodeUtf16(bytes.substr(2), ByteOrder::kBigEndian);
  if (std::optional<std::string> ansi = platform::DecodeAnsiCodePage(bytes)) return *ansi;
  return text::Cp1252ToUtf8(bytes);
}

std::string ReadTextFile(const std::filesystem::path& file, std::size_t max_bytes) {
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(file, error);
  if (status.type() == std::filesystem::file_type::not_found) {
    ThrowFileError(file, "it does not exist");
  }
  if (error) ThrowFileError(file, error.message());
  // Only a regular file has an end: a pipe would block the run until someone writes to it,
  // a device may never end. Opening a folder succeeds on some systems and then reads nothing.
  switch (status.type()) {
    case std::filesystem::file_type::regular: break;
    case std::filesystem::file_type::directory: ThrowFileError(file, "it is a folder");
    case std::filesystem::file_type::fifo: ThrowFileError(file, "it is a pipe, not a regular file");
    case std::filesystem::file_type::socket: ThrowFileError(file, "it is a socket, not a regular file");
    case std::filesystem::file_type::character:
    case std::filesystem::file_type::block: ThrowFileError(file, "it is a device, not a regular file");
    default: ThrowFileError(file, "it is not a regular file");
  }
  const auto too_large = [&] {
    ThrowFileError(file, "it is larger than " + std::to_string(max_bytes) + " bytes, the limit of this file");
  };
  const std::uintmax_t size = std::filesystem::file_size(file, error);
  if (!error && size > max_bytes) too_large();

  errno = 0;
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    ThrowFileError(file, errno != 0 ? std::generic_category().message(errno)
                                    : std::string("it cannot be opened"));
  }
  // Read in pieces up to the limit: the file may have grown since its size was looked at.
  std::string bytes;
  bytes.reserve(error ? 0 : static_cast<std::size_t>(size));
  char buffer[64 * 1024];
  while (in) {
    in.read(buffer, sizeof buffer);
    const auto got = static_cast<std::size_t>(in.gcount());
    if (bytes.size() + got > max_bytes) too_large();
    bytes.append(buffer, got);
  }
  if (in.bad()) ThrowFileError(file, "reading it failed");
  return DecodeTextFile(bytes);
}

}  // namespace tolmreports::exchange
