// The output-directory device: a PDF and a small JSON description per print or preview.
#include "render/output_directory.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <random>
#include <system_error>
#include <vector>

#include "platform/file_lock.h"
#include "platform/paths.h"
#include "platform/system_error.h"
#include "platform/writable_file.h"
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

// The least free space that a run asks of the output folder before it reads the host's
// files: a receipt with its fonts is some 50 KB, a long report a few megabytes; a folder that
// has less than this would fail before the first report was complete.
constexpr std::uint64_t kLeastFreeSpace = 1 << 20;

// A name part that no other run, in this process or another, picks: 64 random bits and a
// counter of this process, always kTokenLength characters, so that the names made of it
// are as long as the check of the output folder tried (CheckWritable).
constexpr std::size_t kTokenLength = 16 + 1 + 10;
std::string UniqueToken() {
  static std::atomic<unsigned> counter{0};
  std::random_device random;
  const std::uint64_t bits = (static_cast<std::uint64_t>(random()) << 32) ^ random() ^
                             static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%016llx-%010u", static_cast<unsigned long long>(bits), counter++);
  return buffer;
}

// The files of one report on its way into the folder, all named "." + stem + "-" + token +
// one of these: the lock held while the others exist, the PDF (".part" while the writer
// writes it) and the JSON (".part" likewise). The longest comes last.
constexpr const char* kTemporarySuffixes[] = {".lock", ".pdf", ".json", ".pdf.part", ".json.part"};
constexpr std::string_view kLockSuffix = ".lock";
constexpr std::string_view kLongestSuffix = ".json.part";

// The stem and token of a temporary file's name ("." + stem + "-" + token + suffix), or ""
// for a name of any other form.
std::string TemporaryKey(const std::string& name, std::string* suffix) {
  if (name.size() < 1 + 1 + kTokenLength + 4 || name[0] != '.') return {};
  for (const char* candidate : kTemporarySuffixes) {
    const std::string_view end(candidate);
    if (!name.ends_with(end)) continue;
    const std::size_t token_end = name.size() - end.size();
    if (token_end < 2 + kTokenLength || name[token_end - kTokenLength - 1] != '-') continue;
    const std::string_view token(name.data() + token_end - kTokenLength, kTokenLength);
    bool well_formed = token[16] == '-';
    for (std::size_t i = 0; i < kTokenLength && well_formed; ++i) {
      const char c = token[i];
      well_formed = i == 16 || (c >= '0' && c <= '9') || (i < 16 && c >= 'a' && c <= 'f');
    }
    if (!well_formed) continue;
    *suffix = std::string(end);
    return name.substr(1, token_end - 1);
  }
  return {};
}

// Removes from `directory` the temporary files of reports that no live run owns: those of a
// run that was killed while it wrote (its lock is free) and those left without a lock. A run
// takes the lock of its report before it makes any other of its files and lets it go only
// after removing them, so a temporary whose lock can be taken belongs to nobody. `own` is the
// caller's key, whose files are left alone.
void RemoveAbandonedTemporaries(const std::filesystem::path& directory, const std::string& own) {
  std::map<std::string, std::vector<std::filesystem::path>> files;  // by key; the lock not among them
  std::map<std::string, bool> locked;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(directory, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = platform::PathToUtf8(it->path().filename());
    std::string suffix;
    const std::string key = TemporaryKey(name, &suffix);
    if (key.empty() || key == own) continue;
    if (suffix == kLockSuffix) {
      locked[key] = true;
    } else {
      files[key].push_back(it->path());
    }
  }
  for (const auto& [key, has_lock] : locked) files[key];  // a lock left alone is removed too
  for (const auto& [key, paths] : files) {
    const std::filesystem::path lock_file = directory / platform::PathFromUtf8("." + key + std::string(kLockSuffix));
    std::unique_ptr<platform::FileLock> abandoned;
    if (locked.count(key) != 0 || std::filesystem::exists(lock_file, ec)) {
      abandoned = platform::TakeAbandonedLock(lock_file);
      if (abandoned == nullptr) continue;  // a live run's
    }
    for (const std::filesystem::path& path : paths) std::filesystem::remove(path, ec);
    // `abandoned` goes last, removing the lock file.
  }
}

void WriteTextFile(const std::filesystem::path& path, const std::string& text) {
  const std::filesystem::path part = platform::WithSuffix(path, ".part");
  std::string error;
  {
    std::unique_ptr<platform::WritableFile> out =
        platform::CreateWritableFile(part, platform::CreateMode::kReplace, error);
    if (out == nullptr || !out->Write(text.data(), text.size(), error) || !out->Close(error)) {
      out.reset();
      std::error_code ec;
      std::filesystem::remove(part, ec);
      throw OutputError("Cannot write the file '" + platform::PathToUtf8(path) + "': " + error);
    }
  }
  if (!platform::RenameFile(part, path, error)) {
    std::error_code ec;
    std::filesystem::remove(part, ec);
    throw OutputError("Cannot write the file '" + platform::PathToUtf8(path) + "': " + error);
  }
}

std::string PathText(const std::filesystem::path& path) { return platform::PathToUtf8(path); }

void EnsureFolder(const std::filesystem::path& directory) {
  std::string reason;
  if (!platform::CreateFolders(directory, reason)) {
    throw OutputError("Cannot create the output folder '" + PathText(directory) + "': " + reason);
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
    throw OutputError("Cannot write the file '" + PathText(final_name) + "': " + platform::ErrorText(ec));
  }
  std::string error;
  bool exists = false;
  std::unique_ptr<platform::WritableFile> out =
      platform::CreateWritableFile(final_name, platform::CreateMode::kExclusive, error, &exists);
  if (out == nullptr) {
    if (exists) return false;
    throw OutputError("Cannot write the file '" + PathText(final_name) + "': " + error);
  }
  std::FILE* in = nullptr;
#ifdef _WIN32
  in = _wfopen(temporary.c_str(), L"rb");
#else
  in = std::fopen(temporary.c_str(), "rb");
#endif
  bool ok = in != nullptr;
  if (!ok) error = "the temporary file cannot be read back";
  char buffer[64 * 1024];
  while (ok) {
    const std::size_t got = std::fread(buffer, 1, sizeof buffer, in);
    if (got == 0) {
      if (std::ferror(in)) {
        ok = false;
        error = "the temporary file cannot be read back";
      }
      break;
    }
    ok = out->Write(buffer, got, error);
  }
  if (in != nullptr) std::fclose(in);
  ok = ok && out->Close(error);
  out.reset();
  if (!ok) {
    std::filesystem::remove(final_name, ec);
    throw OutputError("Cannot write the file '" + PathText(final_name) + "': " + error);
  }
  return true;
}

}  // namespace

// One report on its way into the folder: the PDF grows under a temporary name of this run;
// Finish writes the JSON beside it and claims the first free number for the pair. The lock
// of the report's temporaries is taken before any of them is made and let go after the last
// is removed; taking it, the stream removes what killed runs left.
class OutputDirectoryDevice::Stream final : public PageStream {
 public:
  Stream(OutputDirectoryDevice& device, std::string_view entry_point)
      : device_(device),
        stem_(FileStem(entry_point)),
        token_(UniqueToken()),
        lock_(LockTemporaries(device.directory_, stem_ + "-" + token_)),
        temporary_pdf_(device.directory_ / ("." + stem_ + "-" + token_ + ".pdf")),
        temporary_json_(device.directory_ / ("." + stem_ + "-" + token_ + ".json")),
        writer_(temporary_pdf_, device.fonts_, Options(device.options_, entry_point)) {}

  ~Stream() override {
    std::error_code ec;
    std::filesystem::remove(temporary_pdf_, ec);
    std::filesystem::remove(temporary_json_, ec);
  }

  void AddPage(const engine::PreparedPage& page) override { writer_.AddPage(page); }
  void AddPage(engine::PreparedPage&& page) override { writer_.AddPage(std::move(page)); }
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
      if (request.delivered) request.delivered();
      return;
    }
  }

 private:
  static std::unique_ptr<platform::FileLock> LockTemporaries(const std::filesystem::path& directory,
                                                             const std::string& key) {
    const std::filesystem::path file = directory / platform::PathFromUtf8("." + key + std::string(kLockSuffix));
    platform::LockRefusal refusal;
    std::string error;
    // The name is this run's own: only a run removing abandoned files holds it, for a moment.
    std::unique_ptr<platform::FileLock> lock = platform::LockFile(file, std::chrono::seconds(10), refusal, error);
    if (lock == nullptr) {
      throw OutputError("Cannot write the file '" + PathText(file) + "': " +
                        (refusal == platform::LockRefusal::kBusy ? std::string("it is locked") : error));
    }
    RemoveAbandonedTemporaries(directory, key);
    return lock;
  }

  static PdfOptions Options(PdfOptions options, std::string_view entry_point) {
    if (options.title.empty()) options.title = std::string(entry_point);
    return options;
  }

  OutputDirectoryDevice& device_;
  std::string stem_;
  std::string token_;
  std::unique_ptr<platform::FileLock> lock_;  // goes last, after the files it guards
  std::filesystem::path temporary_pdf_;
  std::filesystem::path temporary_json_;
  PdfWriter writer_;
};

OutputDirectoryDevice::OutputDirectoryDevice(std::filesystem::path directory, const platform::FontService& fonts,
                                             PdfOptions options)
    : directory_(std::move(directory)), fonts_(fonts), options_(std::move(options)) {}

void OutputDirectoryDevice::CheckWritable(std::string_view entry_point) const {
  EnsureFolder(directory_);
  // The probe is named like the longest temporary file of a report of `entry_point`, so that
  // a folder whose path leaves no room for the run's names fails here ("File name too long").
  const std::string name = "." + FileStem(entry_point) + "-" + UniqueToken() + std::string(kLongestSuffix);
  const std::filesystem::path probe = directory_ / platform::PathFromUtf8(name);
  std::string error;
  bool written = false;
  {
    std::unique_ptr<platform::WritableFile> out =
        platform::CreateWritableFile(probe, platform::CreateMode::kExclusive, error);
    written = out != nullptr && out->Write("x", 1, error) && out->Close(error);
  }
  std::error_code ec;
  std::filesystem::remove(probe, ec);
  if (!written) {
    throw OutputError("The output folder '" + PathText(directory_) + "' cannot be written: a file named '" + name +
                      "' cannot be made there: " + error);
  }
  const std::optional<std::uint64_t> free = platform::FreeSpace(directory_);
  if (free && *free < kLeastFreeSpace) {
    throw OutputError("The output folder '" + PathText(directory_) + "' is full: " + std::to_string(*free) +
                      " bytes are free there, fewer than the " + std::to_string(kLeastFreeSpace) +
                      " that a report needs (" + platform::FullDiskMessage() + ")");
  }
}

void OutputDirectoryDevice::CheckCanDeliver(std::string_view entry_point, ExpectedOutput) {
  CheckWritable(entry_point);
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
