// What the tests share: reading a file whole, running a command for its output, a temporary
// folder that cleans up after itself, and the folder of the shared test corpora, which a
// clone of the repository may not have beside it.
#ifndef TOLMREPORTS_TESTS_TESTING_TEST_SUPPORT_H_
#define TOLMREPORTS_TESTS_TESTING_TEST_SUPPORT_H_

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tolmreports::test {

// True when the tests run under Wine rather than on Windows itself (or on Linux): Wine's
// imaging component and GDI lack a few things that Windows has, which the tests that meet
// them pass over there, saying so.
inline bool UnderWine() {
#ifdef _WIN32
  return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
#else
  return false;
#endif
}

// The bytes of `path`; empty when it cannot be read.
inline std::string Contents(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

#ifdef _WIN32
namespace internal {

// A Windows path as the Linux host under Wine sees it ("C:\\users\\x" -> "/root/.wine/..."),
// through Wine's own kernel32 export; the path as it is elsewhere.
inline std::string HostPath(const std::string& windows_path) {
  using Convert = char* (__cdecl*)(const wchar_t*);
  static const auto convert = reinterpret_cast<Convert>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  if (convert == nullptr) return windows_path;
  const std::wstring wide = std::filesystem::path(windows_path).wstring();
  char* unix_path = convert(wide.c_str());
  if (unix_path == nullptr) return windows_path;
  std::string out(unix_path);
  HeapFree(GetProcessHeap(), 0, unix_path);
  return out;
}

}  // namespace internal

// The standard output of a shell command. Under Wine the command is run by the Linux host's
// /bin/sh (the poppler tools are Linux programs); each single-quoted Windows path in it
// ('C:\\...') is given as the host's path. Wine starts a Linux program detached, without
// the pipes or the wait of a Windows child, so the command writes its output to a file and
// then a second file to say that it is done.
inline std::string CommandOutput(const std::string& command) {
  std::string unix_command;
  for (std::size_t i = 0; i < command.size();) {
    const bool drive = command[i] == '\'' && i + 3 < command.size() && command[i + 2] == ':' && command[i + 3] == '\\';
    const std::size_t close = drive ? command.find('\'', i + 1) : std::string::npos;
    if (close == std::string::npos) {
      unix_command += command[i++];
      continue;
    }
    unix_command += "'" + internal::HostPath(command.substr(i + 1, close - i - 1)) + "'";
    i = close + 1;
  }
  std::random_device random;
  const std::filesystem::path base =
      std::filesystem::temp_directory_path() / ("tolmreports-command-" + std::to_string(random()));
  const std::filesystem::path output = base.string() + ".out", done = base.string() + ".done";
  unix_command = "(" + unix_command + ") > '" + internal::HostPath(output.string()) + "' 2>/dev/null; echo > '" +
                 internal::HostPath(done.string()) + "'";
  std::wstring wide(unix_command.size(), L'\0');
  wide.resize(static_cast<std::size_t>(MultiByteToWideChar(CP_UTF8, 0, unix_command.data(),
                                                           static_cast<int>(unix_command.size()), wide.data(),
                                                           static_cast<int>(wide.size()))));
  std::wstring line = L"Z:\\bin\\sh -c \"";
  for (wchar_t c : wide) {
    if (c == L'"' || c == L'\\') line += L'\\';
    line += c;
  }
  line += L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
    return {};
  }
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
  std::error_code ec;
  for (int waited = 0; waited < 60000 && !std::filesystem::exists(done, ec); waited += 5) Sleep(5);
  std::string out = Contents(output);
  std::filesystem::remove(output, ec);
  std::filesystem::remove(done, ec);
  return out;
}
#else
// The standard output of a shell command.
inline std::string CommandOutput(const std::string& command) {
  std::string out;
  if (std::FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
  }
  return out;
}
#endif

// Sets an environment variable for the scope (or unsets it, for nullopt), and puts back what
// was there.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const std::optional<std::string>& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      setenv(name, value->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedVariable() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// A fresh folder under the system's temporary folder, removed with its files at the end.
// Throws std::runtime_error when the folder cannot be made, so that no test writes its files
// elsewhere.
class TempDir {
 public:
  TempDir() {
#ifdef _WIN32
    std::random_device random;
    for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
      const auto candidate = std::filesystem::temp_directory_path() / ("tolmreports-" + std::to_string(random()));
      std::error_code ec;
      if (std::filesystem::create_directory(candidate, ec)) path_ = candidate;
    }
    if (path_.empty()) throw std::runtime_error("cannot make a folder in " + std::filesystem::temp_directory_path().string());
#else
    std::string pattern = (std::filesystem::temp_directory_path() / "tolmreports-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a folder " + pattern);
    path_ = pattern;
#endif
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

#ifdef TOLMREPORTS_SHARED_DIR
// The shared test corpora (image suites, data packets, JSON texts) are kept beside the
// repository, not in it: a clone on its own has none, and the tests that read them skip.

// `relative` inside the corpora folder; the folder itself when `relative` is empty.
inline std::filesystem::path SharedCorpus(const std::filesystem::path& relative = {}) {
  return (std::filesystem::path(TOLMREPORTS_SHARED_DIR) / "corpora" / relative).lexically_normal();
}

// The bytes of the corpus file `relative`. Throws std::runtime_error naming it when it
// cannot be read: a corpus that is there but lacks a file is a fault, not an empty file.
inline std::string CorpusContents(const std::filesystem::path& relative) {
  const std::filesystem::path path = SharedCorpus(relative);
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read the corpus file " + path.string());
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
#endif  // TOLMREPORTS_SHARED_DIR

}  // namespace tolmreports::test

// Skips the running test, from its body or its fixture's SetUp, when the corpus file or
// folder `relative` (a path inside the corpora folder) is absent; the message names the path
// looked for.
#define TOLMREPORTS_SKIP_WITHOUT_CORPUS(relative)                                                 \
  do {                                                                                            \
    const std::filesystem::path tolmreports_corpus = ::tolmreports::test::SharedCorpus(relative); \
    if (!std::filesystem::exists(tolmreports_corpus)) {                                           \
      GTEST_SKIP() << "the shared corpora are absent: no " << tolmreports_corpus.string();        \
    }                                                                                             \
  } while (false)

#endif  // TOLMREPORTS_TESTS_TESTING_TEST_SUPPORT_H_
