// The PIX voucher's steps: RedimensionarImagem, which stretches a picture over a white
// bitmap, and PrepararRelatorio, which puts the host's pix.bmp into QRCodePIX whatever its
// format, or leaves the place empty when it cannot.
#include "reports/financial/qrcode_pix/qrcode_pix_steps.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "exchange/classe_le_imagem.h"
#include "reports/financial/qrcode_pix/qrcode_pix_module.h"
#include "testing/image_fixtures.h"
#include "testing/test_support.h"

namespace tolmreports::reports {
namespace {

using Pixel = std::array<std::uint8_t, 4>;
constexpr Pixel kBlackPixel{0, 0, 0, 255};
constexpr Pixel kWhitePixel{255, 255, 255, 255};

engine::Image MakeImage(int width, int height, const std::function<Pixel(int x, int y)>& pixel) {
  engine::Image image;
  image.width = width;
  image.height = height;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const Pixel p = pixel(x, y);
      image.rgba.insert(image.rgba.end(), p.begin(), p.end());
    }
  }
  return image;
}

Pixel At(const engine::Image& image, int x, int y) {
  const std::size_t at = (static_cast<std::size_t>(y) * image.width + x) * 4;
  return {image.rgba[at], image.rgba[at + 1], image.rgba[at + 2], image.rgba[at + 3]};
}

std::string Describe(const Pixel& p) {
  return std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]) + "," + std::to_string(p[3]);
}

// 200 x 100: the left half black, the right half white.
engine::Image HalfBlack() {
  return MakeImage(200, 100, [](int x, int) { return x < 100 ? kBlackPixel : kWhitePixel; });
}

TEST(RedimensionarImagem, StretchesTheSourceOverAWhiteBitmapWithoutKeepingItsProportions) {
  struct Probe {
    int x, y;
    Pixel expected;
  };
  struct Case {
    const char* name;
    std::optional<engine::Image> source;
    int width, height;
    std::vector<Probe> probes;
  };
  const Case kCases[] = {
      {"no image", std::nullopt, 180, 180, {{0, 0, kWhitePixel}, {179, 179, kWhitePixel}, {90, 45, kWhitePixel}}},
      {"an empty image", engine::Image{}, 180, 180, {{0, 0, kWhitePixel}, {179, 179, kWhitePixel}}},
      // Squashed into the square: the halves stay halves of the width, over the whole height.
      {"200 x 100, half black",
       HalfBlack(),
       180,
       180,
       {{0, 0, kBlackPixel}, {89, 179, kBlackPixel}, {90, 0, kWhitePixel}, {179, 179, kWhitePixel}}},
      // Enlarged: each source pixel fills its share.
      {"2 x 2 checker",
       MakeImage(2, 2, [](int x, int y) { return (x + y) % 2 == 0 ? kBlackPixel : kWhitePixel; }),
       4,
       4,
       {{0, 0, kBlackPixel}, {1, 1, kBlackPixel}, {2, 1, kWhitePixel}, {3, 3, kBlackPixel}, {1, 2, kWhitePixel}}},
      // Reduced: a pixel averages what it covers.
      {"black and white into one", MakeImage(2, 1, [](int x, int) { return x == 0 ? kBlackPixel : kWhitePixel; }), 1,
       1, {{0, 0, {128, 128, 128, 255}}}},
      // Drawn over white: transparency shows the white.
      {"transparent", MakeImage(3, 3, [](int, int) { return Pixel{0, 0, 0, 0}; }), 6, 6, {{2, 2, kWhitePixel}}},
      {"half transparent red", MakeImage(1, 1, [](int, int) { return Pixel{255, 0, 0, 128}; }), 2, 2,
       {{1, 1, {255, 127, 127, 255}}}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::shared_ptr<const engine::Image> resized =
        qrcode_pix::RedimensionarImagem(c.source ? &*c.source : nullptr, c.width, c.height);
    ASSERT_NE(resized, nullptr);
    ASSERT_EQ(resized->width, c.width);
    ASSERT_EQ(resized->height, c.height);
    EXPECT_FALSE(resized->HasAlpha());
    for (const Probe& probe : c.probes) {
      EXPECT_EQ(Describe(At(*resized, probe.x, probe.y)), Describe(probe.expected)) << probe.x << "," << probe.y;
    }
  }
}

TEST(RedimensionarImagem, RefusesASizeThatIsNoPicture) {
  const engine::Image source = HalfBlack();
  for (const auto& [width, height] : std::vector<std::pair<int, int>>{{0, 180}, {180, -1}, {100000, 100000}}) {
    SCOPED_TRACE(::testing::Message() << width << " x " << height);
    EXPECT_THROW(qrcode_pix::RedimensionarImagem(&source, width, height), ImageError);
  }
}

class QRCodePrepararRelatorioTest : public ::testing::Test {
 protected:
  void WritePix(const std::string& bytes) { std::ofstream(folder_.path() / "pix.bmp", std::ios::binary) << bytes; }
  engine::PictureObject& QRCodePIX() { return *module_.frReport.Find<engine::PictureObject>("QRCodePIX"); }

  test::TempDir folder_;
  TDataModuleQRCodePIX module_;
};

// The name says bitmap; the content decides. A 200 x 100 picture, as a bitmap, a PNG or a
// JPEG, is squashed into the 180-pixel square: its colours (red growing to the right, green
// downwards) reach the square's far edges. What cannot be read leaves the place empty;
// what names no format gives the white square.
TEST_F(QRCodePrepararRelatorioTest, PixBmpBecomesA180PixelSquareOrLeavesThePlaceEmpty) {
  enum class Outcome { kEmpty, kWhite, kSquashed };
  struct Case {
    const char* name;
    std::optional<std::string> file;  // nullopt: no pix.bmp
    Outcome outcome;
    int tolerance = 0;
  };
  const Case kCases[] = {
      {"no file", std::nullopt, Outcome::kEmpty},
      {"a bitmap", test::AsString(test::BitmapFile(200, 100)), Outcome::kSquashed, 2},
      {"a PNG", test::AsString(test::PngFile(200, 100)), Outcome::kSquashed, 2},
      {"a JPEG", test::AsString(test::JpegFile(200, 100)), Outcome::kSquashed, 8},
      {"a damaged bitmap", std::string("BM\x01\x02garbage", 11), Outcome::kEmpty},
      {"no known format", std::string("hello, QR"), Outcome::kWhite},
      {"an empty file", std::string(), Outcome::kWhite},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(folder_.path() / "pix.bmp");
    if (c.file) WritePix(*c.file);
    QRCodePIX().picture = nullptr;
    EXPECT_NO_THROW(qrcode_pix::PrepararRelatorio(module_.frReport, folder_.path()));
    const std::shared_ptr<const engine::Image>& picture = QRCodePIX().picture;
    EXPECT_TRUE(QRCodePIX().visible);
    if (c.file) {
      EXPECT_EQ(test::Contents(folder_.path() / "pix.bmp"), *c.file) << "pix.bmp was changed";
    }
    if (c.outcome == Outcome::kEmpty) {
      EXPECT_EQ(picture, nullptr);
      continue;
    }
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->width, 180);
    EXPECT_EQ(picture->height, 180);
    EXPECT_TRUE(picture->jpeg.empty()) << "the resized picture is a bitmap";
    struct Probe {
      int x, y;
      Pixel expected;
    };
    const Probe kSquashed[] = {{0, 0, {0, 0, 96, 255}}, {179, 0, {255, 0, 96, 255}},
                               {0, 179, {0, 255, 96, 255}}, {90, 90, {128, 129, 96, 255}}};
    for (const Probe& probe : kSquashed) {
      const Pixel expected = c.outcome == Outcome::kWhite ? kWhitePixel : probe.expected;
      const Pixel got = At(*picture, probe.x, probe.y);
      for (int channel = 0; channel < 4; ++channel) {
        EXPECT_NEAR(got[channel], expected[channel], c.tolerance)
            << probe.x << "," << probe.y << ": " << Describe(got) << " for " << Describe(expected);
      }
    }
  }
}

}  // namespace
}  // namespace tolmreports::reports
