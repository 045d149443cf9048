// The output-directory device: a PDF and a small JSON description per print or preview.
#include "render/output_directory.h"

#include <cstdio>
#include <fstream>

#include "platform/paths.h"
#include "render/output_error.h"

namespace tolmreports::render {
namespace {

// A JSON string literal: quotes, backslashes and control characters escaped; other UTF-8
// bytes as they are.
std::string JsonString(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          char buffer[8];
          std::snprintf(buffer, sizeof buffer, "\\u%04x", static_cast<unsigned>(c));
          out += buffer;
        } else {
          out += c;
        }
    }
  }
  out += '"';
  return out;
}

// A file name part from the entry point's name: path separators and other characters that
// no file system takes become '_'.
std::string FileStem(std::string_view entry_point) {
  std::string stem;
  for (const char c : entry_point) stem += std::string_view("/\\:*?\"<>|").find(c) != std::string_view::npos ||
                                                   static_cast<unsigned char>(c) < 0x20
                                               ? '_'
                                               : c;
  return stem.empty() ? "report" : stem;
}

void WriteTextFile(const std::filesystem::path& path, const std::string& text) {
  const std::filesystem::path part = platform::WithSuffix(path, ".part");
  {
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) {
      std::error_code ec;
      std::filesystem::remove(part, ec);
      throw OutputError("Cannot write the file '" + platform::PathToUtf8(path) + "'");
    }
  }
  std::error_code ec;
  std::filesystem::rename(part, path, ec);
  if (ec) throw OutputError("Cannot write the file '" + platform::PathToUtf8(path) + "': " + ec.message());
}

}  // namespace

OutputDirectoryDevice::OutputDirectoryDevice(std::filesystem::path directory, const platform::FontService& fonts,
                                             PdfOptions options)
    : directory_(std::move(directory)), fonts_(fonts), options_(std::move(options)) {}

void OutputDirectoryDevice::Print(const engine::PreparedReport& report, const OutputRequest& request) {
  Write(report, request, "print");
}

void OutputDirectoryDevice::Preview(const engine::PreparedReport& report, const OutputRequest& request) {
  Write(report, request, "preview");
}

void OutputDirectoryDevice::Write(const engine::PreparedReport& report, const OutputRequest& request,
                                  const char* output) {
  std::error_code ec;
  std::filesystem::create_directories(directory_, ec);
  if (!std::filesystem::is_directory(directory_, ec)) {
    throw OutputError("Cannot create the output folder '" + platform::PathToUtf8(directory_) + "'");
  }
  const std::string stem = FileStem(request.entry_point);
  std::filesystem::path pdf, json;
  for (int n = 1;; ++n) {
    const std::string base = stem + "-" + std::to_string(n);
    pdf = directory_ / (base + ".pdf");
    json = directory_ / (base + ".json");
    if (!std::filesystem::exists(pdf, ec) && !std::filesystem::exists(json, ec)) break;
  }
  PdfOptions options = options_;
  if (options.title.empty()) options.title = request.entry_point;
  WritePdf(report, pdf, fonts_, options);
  WriteTextFile(json, "{\"entryPoint\": " + JsonString(request.entry_point) + ", \"output\": \"" + output +
                          "\", \"printer\": " + JsonString(request.printer) +
                          ", \"pages\": " + std::to_string(report.pages.size()) + "}\n");
  last_pdf_ = pdf;
}

}  // namespace tolmreports::render
