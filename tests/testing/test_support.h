// What the tests share: reading a file whole, running a command for its output, a temporary
// folder that cleans up after itself, and the folder of the shared test corpora, which a
// clone of the repository may not have beside it.
#ifndef TOLMREPORTS_TESTS_TESTING_TEST_SUPPORT_H_
#define TOLMREPORTS_TESTS_TESTING_TEST_SUPPORT_H_

#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tolmreports::test {

// The bytes of `path`; empty when it cannot be read.
inline std::string Contents(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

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

// A fresh folder under the system's temporary folder, removed with its files at the end.
// Throws std::runtime_error when the folder cannot be made, so that no test writes its files
// elsewhere.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tolmreports-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a folder " + pattern);
    path_ = pattern;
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
