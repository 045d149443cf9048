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

std::pair<std::filesystem::path, std::filesystem::path> OutputDirectoryDevice::NextFiles(
    std::string_view entry_point) const {
  std::error_code ec;
  std::filesystem::create_directories(directory_, ec);
  if (!std::filesystem::is_directory(directory_, ec)) {
    throw OutputError("Cannot create the output folder '" + platform::PathToUtf8(directory_) + "'");
  }
  const std::string stem = FileStem(entry_point);
  for (int n = 1;; ++n) {
    const std::string base = stem + "-" + std::to_string(n);
    std::filesystem::path pdf = directory_ / (base + ".pdf");
    std::filesystem::path json = directory_ / (base + ".json");
    if (!std::filesystem::exists(pdf, ec) && !std::filesystem::exists(json, ec)) return {pdf, json};
  }
}

void OutputDirectoryDevice::WriteDescription(const std::filesystem::path& json, const OutputRequest& request,
                                             const char* output, int pages) {
  WriteTextFile(json, "{\"entryPoint\": " + JsonString(request.entry_point) + ", \"output\": \"" + output +
                          "\", \"printer\": " + JsonString(request.printer) +
                          ", \"pages\": " + std::to_string(pages) + "}\n");
}

void OutputDirectoryDevice::Write(const engine::PreparedReport& report, const OutputRequest& request,
                                  const char* output) {
  const auto [pdf, json] = NextFiles(request.entry_point);
  PdfOptions options = options_;
  if (options.title.empty()) options.title = request.entry_point;
  WritePdf(report, pdf, fonts_, options);
  WriteDescription(json, request, output, static_cast<int>(report.pages.size()));
  last_pdf_ = pdf;
}

OutputDirectoryDevice::PdfStream::PdfStream(std::filesystem::path provisional, const platform::FontService& fonts,
                                            const PdfOptions& options)
    : provisional_(std::move(provisional)), writer_(provisional_, fonts, options) {}

OutputDirectoryDevice::PdfStream::~PdfStream() {
  // Unfinished, the writer removes its part file itself; finished but not delivered, the
  // provisional file goes here.
  std::error_code ec;
  if (finished_) std::filesystem::remove(provisional_, ec);
}

std::unique_ptr<OutputDirectoryDevice::PdfStream> OutputDirectoryDevice::StartPdf(std::string_view entry_point) {
  // The provisional name is the one the PDF would get now; Deliver numbers it again, since
  // the folder may have changed meanwhile.
  const std::filesystem::path pdf = NextFiles(entry_point).first;
  PdfOptions options = options_;
  if (options.title.empty()) options.title = std::string(entry_point);
  return std::unique_ptr<PdfStream>(
      new PdfStream(pdf.parent_path() / ("." + pdf.filename().string() + ".pending"), fonts_, options));
}

void OutputDirectoryDevice::Print(PdfStream& stream, const OutputRequest& request) {
  Deliver(stream, request, "print");
}

void OutputDirectoryDevice::Preview(PdfStream& stream, const OutputRequest& request) {
  Deliver(stream, request, "preview");
}

void OutputDirectoryDevice::Deliver(PdfStream& stream, const OutputRequest& request, const char* output) {
  stream.writer_.Finish();
  stream.finished_ = true;
  const auto [pdf, json] = NextFiles(request.entry_point);
  std::error_code ec;
  std::filesystem::rename(stream.provisional_, pdf, ec);
  if (ec) throw OutputError("Cannot write the PDF file '" + pdf.string() + "': " + ec.message());
  stream.finished_ = false;  // the file is the PDF now: nothing left to remove
  WriteDescription(json, request, output, stream.writer_.page_count());
  last_pdf_ = pdf;
}

}  // namespace tolmreports::render
