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
#include "reports/financial/qrcode_pix/data_module_qrcode_pix.h"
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

// A 24-bit Windows bitmap file of `image` (rows bottom to top, each padded to 4 bytes).
std::string BitmapFile(const engine::Image& image) {
  const int row = (image.width * 3 + 3) / 4 * 4;
  const std::uint32_t pixels = static_cast<std::uint32_t>(row * image.height);
  std::string out;
  const auto u16 = [&](std::uint32_t v) { out += static_cast<char>(v & 0xFF), out += static_cast<char>(v >> 8 & 0xFF); };
  const auto u32 = [&](std::uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); };
  out += "BM";
  u32(54 + pixels), u32(0), u32(54);
  u32(40), u32(image.width), u32(image.height), u16(1), u16(24), u32(0), u32(pixels), u32(3780), u32(3780), u32(0),
      u32(0);
  for (int y = image.height - 1; y >= 0; --y) {
    for (int x = 0; x < image.width; ++x) {
      const Pixel p = At(image, x, y);
      out += static_cast<char>(p[2]), out += static_cast<char>(p[1]), out += static_cast<char>(p[0]);
    }
    out.append(static_cast<std::size_t>(row - image.width * 3), '\0');
  }
  return out;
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

TEST_F(QRCodePrepararRelatorioTest, PixBmpBecomesA180PixelSquareOrLeavesThePlaceEmpty) {
  enum class Outcome { kEmpty, kWhite, kSquashedHalfBlack };
  struct Case {
    const char* name;
    std::optional<std::string> file;  // nullopt: no pix.bmp
    Outcome outcome;
  };
  const Case kCases[] = {
      {"no file", std::nullopt, Outcome::kEmpty},
      {"a 200 x 100 bitmap", BitmapFile(HalfBlack()), Outcome::kSquashedHalfBlack},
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
    if (c.outcome == Outcome::kEmpty) {
      EXPECT_EQ(picture, nullptr);
    } else {
      ASSERT_NE(picture, nullptr);
      EXPECT_EQ(picture->width, 180);
      EXPECT_EQ(picture->height, 180);
      const bool half_black = c.outcome == Outcome::kSquashedHalfBlack;
      EXPECT_EQ(Describe(At(*picture, 10, 170)), Describe(half_black ? kBlackPixel : kWhitePixel));
      EXPECT_EQ(Describe(At(*picture, 170, 10)), Describe(kWhitePixel));
    }
    EXPECT_TRUE(QRCodePIX().visible);
    if (c.file) {
      EXPECT_EQ(test::Contents(folder_.path() / "pix.bmp"), *c.file) << "pix.bmp was changed";
    }
  }
}

// The name says bitmap; the content decides. The same picture as a bitmap and as a JPEG
// comes out alike, up to the JPEG's losses.
TEST_F(QRCodePrepararRelatorioTest, APixBmpHoldingAJpegPrintsLikeTheBitmap) {
  const std::filesystem::path corpus = std::filesystem::path(TOLMREPORTS_SHARED_DIR) / "corpora" / "images";
  if (!std::filesystem::exists(corpus / "jpeg/pillow/hopper.jpg")) GTEST_SKIP() << "no image corpus in " << corpus;
  std::vector<std::shared_ptr<const engine::Image>> pictures;
  for (const char* file : {"bmp/pillow/hopper.bmp", "jpeg/pillow/hopper.jpg"}) {
    WritePix(test::Contents(corpus / file));
    qrcode_pix::PrepararRelatorio(module_.frReport, folder_.path());
    ASSERT_NE(QRCodePIX().picture, nullptr) << file;
    pictures.push_back(QRCodePIX().picture);
  }
  ASSERT_EQ(pictures[0]->rgba.size(), pictures[1]->rgba.size());
  double difference = 0;
  for (std::size_t i = 0; i < pictures[0]->rgba.size(); ++i) {
    difference += std::abs(pictures[0]->rgba[i] - pictures[1]->rgba[i]);
  }
  EXPECT_LT(difference / static_cast<double>(pictures[0]->rgba.size()), 6.0);
  EXPECT_TRUE(pictures[1]->jpeg.empty()) << "the resized picture is a bitmap, not the JPEG";
}

}  // namespace
}  // namespace tolmreports::reports
