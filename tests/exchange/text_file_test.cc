// Tests of reading text files: byte-order marks, the Windows-1252 fallback, broken
// characters and unreadable files.
#include "exchange/text_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace tolmreports::exchange {
namespace {

TEST(TextFile, DecodesByTheByteOrderMarkElseWindows1252) {
  struct Case { const char* label; std::string bytes; const char* text; };
  const Case kCases[] = {
      {"UTF-8 mark", "\xEF\xBB\xBF{\"a\":\"\xC3\xA7\xE2\x80\x9C\"}", "{\"a\":\"\u00E7\u201C\"}"},
      {"UTF-16LE mark", std::string("\xFF\xFE{\0\xE7\0\x1C\x20\x3D\xD8\x00\xDE}\0", 14),
       "{\u00E7\u201C\U0001F600}"},
      {"UTF-16BE mark", std::string("\xFE\xFF\0{\0\xE7\x20\x1C\xD8\x3D\xDE\x00\0}", 14),
       "{\u00E7\u201C\U0001F600}"},
      {"no mark", "{\"a\":\"\xE7\x93\x80\"}\r\n", "{\"a\":\"\u00E7\u201C\u20AC\"}\r\n"},
      // UTF-8 without a mark is read as the ANSI code page, as the host's platform does.
      {"UTF-8 without mark", "\xC3\xA7", "\u00C3\u00A7"},
      {"empty", "", ""},
      {"only a UTF-8 mark", "\xEF\xBB\xBF", ""},
      {"only a UTF-16 mark", "\xFF\xFE", ""},
      // What is no character of the marked encoding becomes U+FFFD.
      {"broken UTF-8", "\xEF\xBB\xBF" "a\xE7z\xED\xA0\x80", "a\uFFFDz\uFFFD\uFFFD\uFFFD"},
      {"lone UTF-16 surrogates", std::string("\xFF\xFE\x3D\xD8x\0\x00\xDC", 8), "\uFFFDx\uFFFD"},
      {"odd UTF-16 length", std::string("\xFE\xFF\0ab", 5), "a\uFFFD"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(DecodeTextFile(c.bytes), c.text);
  }
}

class TextFileOnDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() /
              ("tolmreports_text_file_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
               "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  std::filesystem::path Write(const std::string& name, const std::string& bytes) {
    const std::filesystem::path file = folder_ / name;
    std::ofstream(file, std::ios::binary) << bytes;
    return file;
  }

  std::filesystem::path folder_;
};

TEST_F(TextFileOnDisk, ReadsTheFileWhole) {
  const std::string bytes = "\xEF\xBB\xBF{\"titulo\": \"Relat\xC3\xB3rio\"}\r\n";
  EXPECT_EQ(ReadTextFile(Write("report.json", bytes)), bytes.substr(3));
  EXPECT_EQ(ReadTextFile(Write("ansi.json", "S\xE3o")), "S\u00E3o");
}

// Only a regular file is read, and only up to the limit: a pipe would block the run, a
// device (a link to /dev/zero) would never end. A link to a regular file is read.
TEST_F(TextFileOnDisk, NamesTheFileItCannotRead) {
  const std::filesystem::path missing = folder_ / "report.json";
  const std::filesystem::path large = Write("large.json", std::string(1001, ' '));
#ifndef _WIN32  // symbolic links need a privilege on Windows, and mingw's library makes none
  const std::filesystem::path link = folder_ / "link.json";
  std::filesystem::create_symlink(Write("small.json", "{}"), link);
  EXPECT_EQ(ReadTextFile(link, 1000), "{}");
#endif
  EXPECT_EQ(ReadTextFile(Write("limit.json", std::string(1000, ' ')), 1000).size(), 1000u);

  struct Case { std::filesystem::path file; const char* reason; };
  std::vector<Case> cases = {
      {missing, "it does not exist"},
      {folder_, "it is a folder"},
      {large, "it is larger than 1000 bytes, the limit of this file"},
  };
#ifndef _WIN32
  const std::filesystem::path pipe = folder_ / "pipe.json";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const std::filesystem::path device = folder_ / "device.json";
  std::filesystem::create_symlink("/dev/zero", device);
  cases.push_back({pipe, "it is a pipe, not a regular file"});
  cases.push_back({device, "it is a device, not a regular file"});
#endif
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    try {
      ReadTextFile(c.file, 1000);
      ADD_FAILURE() << "read";
    } catch (const FileError& e) {
      EXPECT_EQ(e.what(), "Cannot read the file \"" + c.file.string() + "\": " + c.reason);
    }
  }
}

}  // namespace
}  // namespace tolmreports::exchange
