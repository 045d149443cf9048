// The image reader: files of the exchange folder into pictures, by their first two bytes;
// what it gives for short, unknown and damaged files; the files themselves left as they were.
#include "exchange/classe_le_imagem.h"

#include <gtest/gtest.h>

#include <fstream>

#include "exchange/text_file.h"
#include "platform/image_decoder.h"
#include "testing/image_fixtures.h"
#include "testing/test_support.h"

namespace tolmreports::exchange {
namespace {

class ClasseLeImagemTest : public ::testing::Test {
 protected:
  void Write(const std::string& name, const std::string& bytes) {
    std::ofstream(folder_.path() / name, std::ios::binary) << bytes;
  }
  std::string Contents(const std::string& name) const { return test::Contents(folder_.path() / name); }
  std::shared_ptr<const engine::Image> Ler(const std::string& name) {
    return TClasseLeImagem::New()->LerImagem(folder_.path(), name);
  }

  test::TempDir folder_;
};

TEST_F(ClasseLeImagemTest, TheContentNotTheNameChoosesTheDecoder) {
  // A JPEG named like the QR code's bitmap, and a bitmap without any extension.
  const std::string jpeg = test::AsString(test::JpegFile(24, 16));
  Write("pix.bmp", jpeg);
  Write("logo", test::AsString(test::BitmapFile(20, 12)));

  const auto from_jpeg = Ler("pix.bmp");
  ASSERT_NE(from_jpeg, nullptr);
  EXPECT_EQ(from_jpeg->width, 24);
  EXPECT_EQ(from_jpeg->height, 16);
  EXPECT_EQ(from_jpeg->rgba.size(), 24u * 16 * 4);
  // Kept whole, so that a PDF embeds the JPEG as it is.
  EXPECT_EQ(std::string(from_jpeg->jpeg.begin(), from_jpeg->jpeg.end()), jpeg);
  EXPECT_EQ(from_jpeg->jpeg_components, 3);

  const auto from_bmp = Ler("logo");
  ASSERT_NE(from_bmp, nullptr);
  EXPECT_EQ(from_bmp->width, 20);
  EXPECT_EQ(from_bmp->height, 12);
  EXPECT_TRUE(from_bmp->jpeg.empty());
}

TEST_F(ClasseLeImagemTest, ShortAndUnknownFilesGiveTheEmptyPicture) {
  const std::string kCases[] = {
      "",                                  // empty
      "B",                                 // one byte
      "Logo do hospital",                  // text
      "bm\x01\x02",                        // the bitmap's letters in the wrong case
      test::AsString(test::TiffFile(4, 3, test::ByteOrder::kBigEndian)),  // big-endian TIFF ("MM")
      std::string("\x00\x01\x00\x00", 4),  // an icon's bytes in the wrong order
  };
  for (const std::string& bytes : kCases) {
    SCOPED_TRACE(::testing::PrintToString(bytes.substr(0, 8)));
    Write("logo", bytes);
    std::shared_ptr<const engine::Image> image;
    EXPECT_NO_THROW(image = Ler("logo"));
    EXPECT_EQ(image, nullptr);
  }
}

TEST_F(ClasseLeImagemTest, DamagedContentRaisesTheDecodersError) {
  Write("logo", std::string("BM") + std::string(40, '\x5a'));
  EXPECT_THROW(Ler("logo"), ImageError);
  std::string png = test::AsString(test::PngFile(32, 32));
  png.resize(png.size() / 2);
  Write("logo", png);
  try {
    Ler("logo");
    FAIL() << "a truncated PNG was decoded";
  } catch (const ImageError& e) {
    EXPECT_EQ(std::string(e.what()).rfind("PNG: ", 0), 0u) << e.what();
  }
}

TEST_F(ClasseLeImagemTest, AFileThatCannotBeReadIsAFileErrorNamingIt) {
  try {
    Ler("logo");
    FAIL() << "a missing file was read";
  } catch (const FileError& e) {
    EXPECT_NE(std::string(e.what()).find((folder_.path() / "logo").string()), std::string::npos) << e.what();
  }
  std::filesystem::create_directory(folder_.path() / "pasta");
  EXPECT_THROW(Ler("pasta"), FileError);
}

TEST_F(ClasseLeImagemTest, TheFileIsLeftAsItWas) {
  const std::string gif = test::AsString(test::GifFile(10, 6));
  Write("logo", gif);
  Write("quebrado", "GI garbage");
  ASSERT_NE(Ler("logo"), nullptr);
  EXPECT_THROW(Ler("quebrado"), ImageError);
  EXPECT_EQ(Contents("logo"), gif);
  EXPECT_EQ(Contents("quebrado"), "GI garbage");
}

}  // namespace
}  // namespace tolmreports::exchange
