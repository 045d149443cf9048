// The output-directory device: a PDF and a small JSON description per print or preview.
#include "render/output_directory.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <system_error>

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

// A name part that no other run, in this process or another, picks: 64 random bits and a
// counter of this process.
std::string UniqueToken() {
  static std::atomic<unsigned> counter{0};
  std::random_device random;
  const std::uint64_t bits = (static_cast<std::uint64_t>(random()) << 32) ^ random() ^
                             static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%016llx-%u", static_cast<unsigned long long>(bits), counter++);
  return buffer;
}

std::string PathText(const std::filesystem::path& path) {
  const std::u8string utf8 = path.u8string();
  return std::string(utf8.begin(), utf8.end());
}

void EnsureFolder(const std::filesystem::path& directory) {
  std::error_code ec;
  std::filesystem::create_directories(directory, ec);
  std::error_code is_ec;
  if (!std::filesystem::is_directory(directory, is_ec)) {
    throw OutputError("Cannot create the output folder '" + PathText(directory) + "'" +
                      (ec ? ": " + ec.message() : std::string(": a file of that name is in the way")));
  }
}

// Gives `temporary` the name `final_name` without ever replacing a file of that name.
// Returns false when the name is taken. A file system without hard links gets the name
// created exclusively and the bytes copied into it.
bool ClaimName(const std::filesystem::path& temporary, const std::filesystem::path& final_name) {
  std::error_code ec;
  std::filesystem::create_hard_link(temporary, final_name, ec);
  if (!ec) return true;
  if (ec == std::errc::file_exists) return false;
  if (ec != std::errc::operation_not_supported && ec != std::errc::function_not_supported &&
      ec != std::errc::not_supported && ec != std::errc::operation_not_permitted) {
    throw OutputError("Cannot write the file '" + PathText(final_name) + "': " + ec.message());
  }
  std::FILE* out = std::fopen(final_name.string().c_str(), "wbx");
  if (out == nullptr) {
    if (std::filesystem::exists(final_name, ec)) return false;
    throw OutputError("Cannot write the file '" + PathText(final_name) + "'");
  }
  std::ifstream in(temporary, std::ios::binary);
  char buffer[64 * 1024];
  bool ok = static_cast<bool>(in);
  while (ok && in) {
    in.read(buffer, sizeof buffer);
    const auto got = static_cast<std::size_t>(in.gcount());
    ok = std::fwrite(buffer, 1, got, out) == got;
  }
  ok = std::fclose(out) == 0 && ok && !in.bad();
  if (!ok) {
    std::filesystem::remove(final_name, ec);
    throw OutputError("Cannot write the file '" + PathText(final_name) + "'");
  }
  return true;
}

}  // namespace

// One report on its way into the folder: the PDF grows under a temporary name of this run;
// Finish writes the JSON beside it and claims the first free number for the pair.
class OutputDirectoryDevice::Stream final : public PageStream {
 public:
  Stream(OutputDirectoryDevice& device, std::string_view entry_point)
      : device_(device),
        stem_(FileStem(entry_point)),
        token_(UniqueToken()),
        temporary_pdf_(device.directory_ / ("." + stem_ + "-" + token_ + ".pdf")),
        temporary_json_(device.directory_ / ("." + stem_ + "-" + token_ + ".json")),
        writer_(temporary_pdf_, device.fonts_, Options(device.options_, entry_point)) {}

  ~Stream() override {
    std::error_code ec;
    std::filesystem::remove(temporary_pdf_, ec);
    std::filesystem::remove(temporary_json_, ec);
  }

  void AddPage(const engine::PreparedPage& page) override { writer_.AddPage(page); }
  int page_count() const override { return writer_.page_count(); }

  void Finish(const OutputRequest& request, OutputKind kind) override {
    writer_.Finish();
    WriteTextFile(temporary_json_, "{\"entryPoint\": " + JsonString(request.entry_point) + ", \"output\": \"" +
                                       (kind == OutputKind::kPrint ? "print" : "preview") +
                                       "\", \"printer\": " + JsonString(request.printer) +
                                       ", \"pages\": " + std::to_string(writer_.page_count()) + "}\n");
    // The PDF's name first, then the JSON's, so that a JSON means its PDF is complete. A
    // number whose JSON is taken (left from an earlier run) gives its PDF name back.
    std::error_code ec;
    for (int n = 1;; ++n) {
      const std::string base = stem_ + "-" + std::to_string(n);
      const std::filesystem::path pdf = device_.directory_ / (base + ".pdf");
      const std::filesystem::path json = device_.directory_ / (base + ".json");
      if (std::filesystem::exists(pdf, ec) || std::filesystem::exists(json, ec)) continue;
      if (!ClaimName(temporary_pdf_, pdf)) continue;
      bool json_claimed = false;
      try {
        json_claimed = ClaimName(temporary_json_, json);
      } catch (...) {
        std::filesystem::remove(pdf, ec);
        throw;
      }
      if (!json_claimed) {
        std::filesystem::remove(pdf, ec);
        continue;
      }
      device_.last_pdf_ = pdf;
      return;
    }
  }

 private:
  static PdfOptions Options(PdfOptions options, std::string_view entry_point) {
    if (options.title.empty()) options.title = std::string(entry_point);
    return options;
  }

  OutputDirectoryDevice& device_;
  std::string stem_;
  std::string token_;
  std::filesystem::path temporary_pdf_;
  std::filesystem::path temporary_json_;
  PdfWriter writer_;
};

OutputDirectoryDevice::OutputDirectoryDevice(std::filesystem::path directory, const platform::FontService& fonts,
                                             PdfOptions options)
    : directory_(std::move(directory)), fonts_(fonts), options_(std::move(options)) {}

void OutputDirectoryDevice::CheckWritable() const {
  EnsureFolder(directory_);
  const std::filesystem::path probe = directory_ / (".write-test-" + UniqueToken());
  bool written;
  {
    std::ofstream out(probe, std::ios::binary | std::ios::trunc);
    out << "x";
    out.close();
    written = static_cast<bool>(out);
  }
  std::error_code ec;
  std::filesystem::remove(probe, ec);
  if (!written) throw OutputError("The output folder '" + PathText(directory_) + "' cannot be written");
}

std::unique_ptr<PageStream> OutputDirectoryDevice::BeginPages(std::string_view entry_point) {
  EnsureFolder(directory_);
  return std::make_unique<Stream>(*this, entry_point);
}

void OutputDirectoryDevice::Print(const engine::PreparedReport& report, const OutputRequest& request) {
  Write(report, request, OutputKind::kPrint);
}

void OutputDirectoryDevice::Preview(const engine::PreparedReport& report, const OutputRequest& request) {
  Write(report, request, OutputKind::kPreview);
}

void OutputDirectoryDevice::Write(const engine::PreparedReport& report, const OutputRequest& request,
                                  OutputKind kind) {
  const std::unique_ptr<PageStream> stream = BeginPages(request.entry_point);
  for (const engine::PreparedPage& page : report.pages) stream->AddPage(page);
  stream->Finish(request, kind);
}

}  // namespace tolmreports::render
