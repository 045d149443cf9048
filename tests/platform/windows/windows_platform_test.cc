// The Windows platform layer under the conditions of the hosts' machines (under Wine: the
// prefix that scripts/test_windows.sh makes, Brazilian Portuguese, Arial served by Liberation
// Sans): the font mapper's faces and measures, the user's regional settings, collation and
// case, the folder of the executable, text files in the ANSI code page, and the preview's
// settings in the user's registry key.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "exchange/text_file.h"
#include "entry/exchange_folder.h"
#include "platform/font_service.h"
#include "platform/font_subset.h"
#include "platform/paths.h"
#include "platform/regional_settings.h"
#include "platform/unicode.h"
#include "platform/user_settings.h"
#include "testing/test_support.h"

namespace tolmreports::platform {
namespace {

std::wstring UserLocale() {
  wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
  GetUserDefaultLocaleName(name, LOCALE_NAME_MAX_LENGTH);
  return name;
}

TEST(WindowsFonts, TheMapperResolvesTheLayoutsFacesWithTheirMetrics) {
  std::unique_ptr<FontService> fonts = NewFontService();
  struct Case {
    const char* face;
    FontStyle style;
    std::vector<std::string> families;  // Windows' own, or what the prefix maps it to
    std::vector<std::string> postscript_names;
    int advance_of_a;                   // font units of 2048
  };
  const Case kCases[] = {
      {"Arial", FontStyle::kRegular, {"Arial", "Liberation Sans"}, {"ArialMT", "LiberationSans"}, 1366},
      {"Arial", FontStyle::kBold, {"Arial", "Liberation Sans"}, {"Arial-BoldMT", "LiberationSans-Bold"}, 1479},
      {"Tahoma", FontStyle::kRegular, {"Tahoma"}, {"Tahoma", "WineTahoma"}, 1229},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.face);
    const FontId id = fonts->Resolve(c.face, c.style);
    EXPECT_EQ(fonts->Resolve(std::string(c.face) == "Arial" ? "ARIAL" : c.face, c.style), id);
    const FontFace& face = fonts->Face(id);
    EXPECT_NE(std::find(c.families.begin(), c.families.end(), face.family), c.families.end()) << face.family;
    EXPECT_NE(std::find(c.postscript_names.begin(), c.postscript_names.end(), face.postscript_name),
              c.postscript_names.end())
        << face.postscript_name;
    EXPECT_EQ(face.units_per_em, 2048);
    EXPECT_FALSE(face.synthetic_bold);
    std::vector<GlyphId> glyphs;
    ASSERT_EQ(fonts->MapGlyphs(id, "A\xC3\xA7", &glyphs), 2u);  // "Aç": both in the face
    EXPECT_NE(glyphs[1], 0);
    EXPECT_EQ(fonts->GlyphAdvanceFontUnits(id, glyphs[0]), c.advance_of_a);
    EXPECT_DOUBLE_EQ(fonts->TextWidth(id, "AA", 13), 2 * c.advance_of_a * 13.0 / 2048);
    const std::span<const std::uint8_t> bytes = fonts->FileBytes(id);
    ASSERT_GT(bytes.size(), 1000u);
    EXPECT_TRUE(bytes[0] == 0 && bytes[1] == 1) << "a TrueType file";
  }
  // A line of 11 px Arial is as tall as GDI makes it: Windows ascent and descent.
  const FontMetrics arial = fonts->Metrics(fonts->Resolve("Arial", FontStyle::kRegular), 11);
  EXPECT_NEAR(arial.height, (1854 + 434) * 11.0 / 2048, 1e-9);
  // A face that is not installed still gives a font: the mapper's substitute.
  EXPECT_FALSE(fonts->Face(fonts->Resolve("No Such Face 12345", FontStyle::kRegular)).family.empty());
}

TEST(WindowsFonts, SubsetsStayTrueTypeFilesWithTheGlyphsShown) {
  std::unique_ptr<FontService> fonts = NewFontService();
  const FontId id = fonts->Resolve("Arial", FontStyle::kRegular);
  std::vector<GlyphId> glyphs;
  fonts->MapGlyphs(id, "Jos\xC3\xA9", &glyphs);
  const std::vector<char32_t> code_points = {U'J', U'o', U's', U'\u00E9'};
  const std::string subset = SubsetFont(fonts->FileBytes(id), 0, glyphs, code_points);
  ASSERT_GT(subset.size(), 12u);
  EXPECT_EQ(subset.substr(0, 4), std::string("\0\1\0\0", 4));
  EXPECT_LE(subset.size(), fonts->FileBytes(id).size());  // Wine's subsetter may keep it whole
}

TEST(WindowsRegionalSettings, TheUsersBrazilianLocaleReadsAsTheHostsTable) {
  if (UserLocale() != L"pt-BR") GTEST_SKIP() << "the user's locale is not pt-BR (LANG=pt_BR.UTF-8 for Wine)";
  const RegionalSettings rs = ProcessRegionalSettings();
  const RegionalSettings& host = RegionalSettings::PtBr();
  EXPECT_EQ(rs.decimal_separator, host.decimal_separator);
  EXPECT_EQ(rs.thousand_separator, host.thousand_separator);
  EXPECT_EQ(rs.currency_string, host.currency_string);
  EXPECT_EQ(rs.currency_decimals, host.currency_decimals);
  EXPECT_EQ(rs.short_date_format, host.short_date_format);
  EXPECT_EQ(rs.date_separator, host.date_separator);
  EXPECT_EQ(rs.time_separator, host.time_separator);
  EXPECT_EQ(rs.long_time_format, host.long_time_format);
  EXPECT_EQ(rs.month_names, host.month_names);
  EXPECT_EQ(rs.day_names, host.day_names);
  // Wine and Windows versions differ in the currency patterns and the short names; they are
  // taken as the system gives them.
  EXPECT_GE(rs.currency_format, 0);
  EXPECT_LE(rs.currency_format, 3);
  EXPECT_FALSE(rs.short_month_names[0].empty());
}

TEST(WindowsRegionalSettings, CaseFollowsTheLocalesRules) {
  const RegionalSettings& pt = RegionalSettings::PtBr();
  EXPECT_EQ(pt.ToUpper("s\xC3\xA3o paulo, 25 de mar\xC3\xA7o de 2026"), "S\xC3\x83O PAULO, 25 DE MAR\xC3\x87O DE 2026");
  EXPECT_EQ(pt.ToLower("PORTRAIT \xC3\x89"), "portrait \xC3\xA9");
  EXPECT_EQ(pt.ToUpper(""), "");
}

TEST(WindowsUnicode, FoldsClassifiesAndCollatesAsPortugueseDoes) {
  struct Fold { char32_t in, out; };
  for (const Fold f : {Fold{U'A', U'a'}, Fold{U'\u00C7', U'\u00E7'}, Fold{U'\u00E7', U'\u00E7'}, Fold{U'1', U'1'},
                       Fold{U'\u212A', U'k'}, Fold{U'\U0001F600', U'\U0001F600'}}) {
    EXPECT_EQ(FoldCase(f.in), f.out) << static_cast<unsigned>(f.in);
  }
  EXPECT_TRUE(IsLetter(U'\u00E3'));
  EXPECT_TRUE(IsLetter(U'Z'));
  EXPECT_FALSE(IsLetter(U'-'));
  EXPECT_TRUE(IsDigit(U'7'));
  EXPECT_FALSE(IsDigit(U'x'));

  const std::unique_ptr<Collator> collator = NewCollator("pt_BR");
  auto key = [&](const char* text) {
    std::string k;
    collator->AppendSortKey(text, k);
    return k;
  };
  const std::vector<const char*> in_order = {"", "a", "A", "\xC3\xA1rvore", "banana", "cora\xC3\xA7\xC3\xA3o", "Zebra"};
  for (size_t i = 1; i < in_order.size(); ++i) {
    EXPECT_LT(key(in_order[i - 1]), key(in_order[i])) << in_order[i - 1] << " < " << in_order[i];
  }
  EXPECT_EQ(key("Jos\xC3\xA9"), key("Jos\xC3\xA9"));
  EXPECT_THROW(NewCollator("xx_NOWHERE"), Error);
}

TEST(WindowsPaths, TheExchangeFolderIsTheProgramsUnlessNamed) {
  wchar_t own[MAX_PATH];
  GetModuleFileNameW(nullptr, own, MAX_PATH);
  const std::filesystem::path folder = ExecutableFolder();
  EXPECT_EQ(folder, std::filesystem::path(own).parent_path() / L"");
  EXPECT_EQ(folder.native().back(), L'\\');

  SetEnvironmentVariableW(L"TOLMREPORTS_FOLDER", L"C:\\Hospital\\\u00C1rea de trabalho");
  EXPECT_EQ(entry::ExchangeFolder().native(), L"C:\\Hospital\\\u00C1rea de trabalho\\");
  SetEnvironmentVariableW(L"TOLMREPORTS_FOLDER", L"");
  EXPECT_EQ(entry::ExchangeFolder(), folder);
  SetEnvironmentVariableW(L"TOLMREPORTS_FOLDER", nullptr);
  EXPECT_EQ(entry::ExchangeFolder(), folder);
  EXPECT_EQ(PathToUtf8(L"C:\\\u00C1rea\\\u4E2D.json"), "C:\\\xC3\x81rea\\\xE4\xB8\xAD.json");
  EXPECT_EQ(PathFromUtf8("C:\\\xC3\x81rea\\\xE4\xB8\xAD.json").native(), L"C:\\\u00C1rea\\\u4E2D.json");
}

TEST(WindowsTextFiles, AFileWithoutAMarkIsInTheAnsiCodePage) {
  if (GetACP() != 1252) GTEST_SKIP() << "the ANSI code page is " << GetACP() << ", not 1252";
  test::TempDir dir;
  // A folder with a letter outside the ANSI code page, to show that the file name is wide.
  const std::filesystem::path folder = dir.path() / L"\u4E2D\u00C1";
  std::filesystem::create_directories(folder);
  std::ofstream(folder / L"report.json", std::ios::binary) << "{\"titulo\": \"Cora\xE7\xE3o \x80\"}";
  EXPECT_EQ(exchange::ReadTextFile(folder / L"report.json"), "{\"titulo\": \"Cora\xC3\xA7\xC3\xA3o \xE2\x82\xAC\"}");
}

// HKEY_CURRENT_USER stands for a test key while the test runs, so that the prefix's user
// keeps its own settings.
TEST(WindowsPreviewSettings, AreTheUsersRegistryKeysStringsStoredWholeAndOthersPassedOver) {
  constexpr wchar_t kTestUser[] = L"Software\\TOLM\\tolmreports-tests\\SettingsUser";
  RegDeleteTreeW(HKEY_CURRENT_USER, kTestUser);
  HKEY user = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kTestUser, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &user, nullptr), ERROR_SUCCESS);
  ASSERT_EQ(RegOverridePredefKey(HKEY_CURRENT_USER, user), ERROR_SUCCESS);
  EXPECT_TRUE(NewPreviewSettings()->Load().empty());
  const SettingValues values = {{"folder", "C:\\Relatórios de maio"}, {"outline", "1"}, {"zoom", "87.5"}};
  EXPECT_TRUE(NewPreviewSettings()->Store(values));
  EXPECT_EQ(NewPreviewSettings()->Load(), values);
  // A value that is no string of ours is passed over; a store replaces what was there.
  HKEY preview = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\TOLM\\tolmreports\\Preview", 0, KEY_ALL_ACCESS, &preview), ERROR_SUCCESS);
  const DWORD number = 7;
  RegSetValueExW(preview, L"number", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof number);
  RegCloseKey(preview);
  EXPECT_EQ(NewPreviewSettings()->Load(), values);
  EXPECT_TRUE(NewPreviewSettings()->Store({{"zoom", "100"}}));
  EXPECT_EQ(NewPreviewSettings()->Load(), (SettingValues{{"zoom", "100"}}));
  RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
  RegCloseKey(user);
  RegDeleteTreeW(HKEY_CURRENT_USER, kTestUser);
}

}  // namespace
}  // namespace tolmreports::platform
