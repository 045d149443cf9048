// The preview's export of a page as PNG: the page drawn at 96 dpi on white, read
// back with the library's own PNG decoder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/image_decoder.h"
#include "render/desktop_device.h"
#include "render/output_error.h"

namespace tolmreports::render {
namespace {

TEST(PagePngTest, APageExportsAtNinetySixDotsAnInchOnWhite) {
  const std::unique_ptr<platform::FontService> fonts = platform::NewFontService();
  engine::PreparedReport report;
  report.pages.emplace_back(25.4, 12.7, engine::PageOrientation::kLandscape);  // 96 x 48 units
  report.pages.emplace_back(25.4, 25.4, engine::PageOrientation::kPortrait);
  report.pages[1].AddRect({10, 20, 30, 40}, engine::Color{0, 128, 255});
  OutputRequest request;
  request.entry_point = "PrintProbe";
  PreparedReportModel model(report, request, *fonts, nullptr);
  const std::filesystem::path file = std::filesystem::temp_directory_path() / u8"tolmreports-p\u00E1gina.png";

  model.ExportPng(file, 1);
  std::ifstream in(file, std::ios::binary);
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  std::filesystem::remove(file);
  const platform::DecodedImage image = platform::DecodePng(bytes);
  ASSERT_EQ(image.width, 96);
  ASSERT_EQ(image.height, 96);
  auto pixel = [&](int x, int y) {
    const std::uint8_t* p = &image.rgba[(static_cast<std::size_t>(y) * image.width + x) * 4];
    return engine::Color{p[0], p[1], p[2]};
  };
  EXPECT_EQ(pixel(5, 5), engine::kWhite);
  EXPECT_EQ(pixel(25, 40), (engine::Color{0, 128, 255}));
  EXPECT_EQ(pixel(50, 40), engine::kWhite);

  // A folder that is not there: the error names the file, and nothing is left.
  const std::filesystem::path lost = std::filesystem::temp_directory_path() / "tolmreports-no-such-folder" / "p.png";
  try {
    model.ExportPng(lost, 0);
    ADD_FAILURE() << "the picture was written";
  } catch (const OutputError& e) {
    EXPECT_NE(std::string(e.what()).find("tolmreports-no-such-folder"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace tolmreports::render
