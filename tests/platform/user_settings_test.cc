// The preview's settings on Linux: preview.ini in the XDG config folder, read back as
// stored, a damaged file read for what it holds, a folder that cannot be written refused
// without an error. Every case points XDG_CONFIG_HOME (or HOME) at a temporary folder.
#include "platform/user_settings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>

#include "testing/test_support.h"

namespace tolmreports::platform {
namespace {

std::string Contents(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(PreviewSettings, AreKeptInTheXdgConfigFolderOrElseInDotConfig) {
  test::TempDir config, home;
  const SettingValues values = {{"folder", "/home/ana/Relatórios de = maio"}, {"outline", "1"}, {"zoom", "87.5"}};
  {
    test::ScopedVariable xdg("XDG_CONFIG_HOME", config.path().string());
    EXPECT_TRUE(NewPreviewSettings()->Load().empty());
    EXPECT_TRUE(NewPreviewSettings()->Store(values));
    EXPECT_EQ(NewPreviewSettings()->Load(), values);
    EXPECT_EQ(Contents(config.path() / "tolmreports" / "preview.ini"),
              "[Preview]\nfolder=/home/ana/Relatórios de = maio\noutline=1\nzoom=87.5\n");
    // Stored anew: in place of what was there; a value that would break its line is left out.
    EXPECT_TRUE(NewPreviewSettings()->Store({{"zoom", "100"}, {"folder", "a\nb"}}));
    EXPECT_EQ(NewPreviewSettings()->Load(), (SettingValues{{"zoom", "100"}}));
  }
  // A relative XDG_CONFIG_HOME is not one: ~/.config.
  for (const std::optional<std::string>& xdg : {std::optional<std::string>(), std::optional<std::string>("relative/config")}) {
    test::ScopedVariable unset("XDG_CONFIG_HOME", xdg);
    test::ScopedVariable user_home("HOME", home.path().string());
    EXPECT_TRUE(NewPreviewSettings()->Store(values));
    EXPECT_EQ(NewPreviewSettings()->Load(), values);
    EXPECT_TRUE(std::filesystem::exists(home.path() / ".config" / "tolmreports" / "preview.ini"));
  }
}

TEST(PreviewSettings, ADamagedFileGivesWhatItCanAndAnUnwritableFolderIsRefusedQuietly) {
  test::TempDir config;
  test::ScopedVariable xdg("XDG_CONFIG_HOME", config.path().string());
  std::filesystem::create_directories(config.path() / "tolmreports");
  const std::filesystem::path file = config.path() / "tolmreports" / "preview.ini";
  std::ofstream(file, std::ios::binary) << "zoom=300\n\x01\xff\xfe garbage\r\n[Preview]\r\nzoom=125\r\n=nameless\nno equals\n"
                                           "# zoom=1\n[Other]\noutline=1\n";
  EXPECT_EQ(NewPreviewSettings()->Load(), (SettingValues{{"zoom", "125"}}));

  // The config folder is a file: nothing can be written under it, and nothing is thrown.
  const std::filesystem::path not_a_folder = config.path() / "plain-file";
  std::ofstream(not_a_folder) << "x";
  test::ScopedVariable blocked("XDG_CONFIG_HOME", not_a_folder.string());
  EXPECT_FALSE(NewPreviewSettings()->Store({{"zoom", "100"}}));
  EXPECT_TRUE(NewPreviewSettings()->Load().empty());
  EXPECT_EQ(Contents(not_a_folder), "x");
}

}  // namespace
}  // namespace tolmreports::platform
