// Every file of the shared image corpus, and damaged copies of a few of them, through
// DecodeImage: each decodes or raises ImageError, none crashes, hangs or reads out of
// bounds (run under the sanitizer build), and none takes more than a second. Without the
// shared corpora beside the repository these tests skip.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "image_test_util.h"
#include "platform/image_decoder.h"
#include "testing/test_support.h"

namespace tolmreports::platform {
namespace {

using testing::CorpusDir;
using testing::ReadCorpus;

constexpr auto kTimeLimit = std::chrono::seconds(1);

struct Outcome {
  std::optional<DecodedImage> image;  // empty when decoding raised ImageError
  std::string error;
  std::chrono::duration<double> time{};
};

// Decodes; any exception other than ImageError fails the test.
Outcome Decode(const std::vector<uint8_t>& bytes) {
  Outcome outcome;
  const auto start = std::chrono::steady_clock::now();
  try {
    outcome.image = DecodeImage(bytes);
  } catch (const ImageError& e) {
    outcome.error = e.what();
    if (outcome.error.empty()) ADD_FAILURE() << "an ImageError without a message";
  } catch (const std::exception& e) {
    ADD_FAILURE() << "not an ImageError: " << e.what();
  }
  outcome.time = std::chrono::steady_clock::now() - start;
  return outcome;
}

class ImageCorpus : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    outcomes_ = new std::map<std::string, Outcome>;
    if (!std::filesystem::is_directory(CorpusDir())) return;  // each test skips
    for (const auto& entry : std::filesystem::recursive_directory_iterator(CorpusDir())) {
      if (!entry.is_regular_file()) continue;
      const std::string name = entry.path().lexically_relative(CorpusDir()).generic_string();
      (*outcomes_)[name] = Decode(testing::ReadFile(entry.path()));
    }
  }
  static void TearDownTestSuite() {
    delete outcomes_;
    outcomes_ = nullptr;
  }
  void SetUp() override { TOLMREPORTS_SKIP_WITHOUT_CORPUS("images"); }

  const Outcome& Of(const std::string& name) {
    const auto it = outcomes_->find(name);
    if (it == outcomes_->end()) {
      ADD_FAILURE() << name << " is not in the corpus";
      static const Outcome kNone;
      return kNone;
    }
    return it->second;
  }
  static bool Decoded(const Outcome& o) { return o.image && !o.image->empty(); }

  static std::map<std::string, Outcome>* outcomes_;
};

std::map<std::string, Outcome>* ImageCorpus::outcomes_ = nullptr;

TEST_F(ImageCorpus, EveryFileDecodesOrFailsCleanlyWithinASecond) {
  ASSERT_GT(outcomes_->size(), 300u);
  std::map<std::string, std::pair<int, int>> by_folder;  // decoded, failed
  for (const auto& [name, outcome] : *outcomes_) {
    EXPECT_LT(outcome.time, kTimeLimit) << name;
    const std::string folder = name.substr(0, name.rfind('/'));
    (Decoded(outcome) ? by_folder[folder].first : by_folder[folder].second) += 1;
    if (outcome.image && !outcome.image->empty()) {
      const DecodedImage& image = *outcome.image;
      EXPECT_EQ(image.rgba.size(), size_t(image.width) * image.height * 4) << name;
    }
  }
  for (const auto& [folder, counts] : by_folder) {
    std::cout << "  " << folder << ": " << counts.first << " decoded, " << counts.second
              << " failed or empty\n";
  }
}

TEST_F(ImageCorpus, BrokenPngSuiteFilesFail) {
  for (const auto& [name, outcome] : *outcomes_) {
    const std::string file = name.substr(name.rfind('/') + 1);
    if (name.rfind("png/PngSuite/x", 0) != 0) continue;
    SCOPED_TRACE(name);
    EXPECT_FALSE(Decoded(outcome));
    // Two of the broken signatures change the first two bytes, which then select nothing:
    // an empty picture. Every other one reaches the PNG decoder and is refused.
    if (file == "xs1n0g01.png" || file == "xs2n0g01.png") {
      EXPECT_TRUE(outcome.image && outcome.image->empty());
    } else {
      EXPECT_EQ(outcome.error.rfind("PNG: ", 0), 0u) << outcome.error;
    }
  }
}

TEST_F(ImageCorpus, ValidPngSuiteFilesDecodeAtTheirSize) {
  int checked = 0;
  for (const auto& [name, outcome] : *outcomes_) {
    const std::string file = name.substr(name.rfind('/') + 1);
    if (name.rfind("png/PngSuite/", 0) != 0 || file[0] == 'x' || !file.ends_with(".png")) continue;
    SCOPED_TRACE(name);
    int width = 32, height = 32;
    if (file[0] == 's' && std::isdigit(file[1])) width = height = std::stoi(file.substr(1, 2));
    if (file.starts_with("cdf")) width = 8;
    if (file.starts_with("cdh")) height = 8;
    if (file.starts_with("cds")) width = height = 8;
    ASSERT_TRUE(Decoded(outcome)) << outcome.error;
    EXPECT_EQ(outcome.image->width, width);
    EXPECT_EQ(outcome.image->height, height);
    ++checked;
  }
  EXPECT_EQ(checked, 161);
}

TEST_F(ImageCorpus, GoodBitmapsDecodeAndBrokenOnesNameTheirFault) {
  for (const auto& [name, outcome] : *outcomes_) {
    if (name.rfind("bmp/bmpsuite/g/", 0) != 0 && name.rfind("bmp/bmpsuite/q/", 0) != 0) continue;
    SCOPED_TRACE(name);
    ASSERT_TRUE(Decoded(outcome)) << outcome.error;
    int width = 127, height = 64;
    if (name.find("pal8w12") != std::string::npos) {
      width = std::stoi(name.substr(name.find("pal8w") + 5, 3));
      height = width - 63;
    }
    if (name.find("nonsquare") != std::string::npos) height = 32;
    EXPECT_EQ(outcome.image->width, width);
    EXPECT_EQ(outcome.image->height, height);
  }
  struct Case { const char* file; const char* part; };
  const Case kBroken[] = {
      {"badbitcount.bmp", "bit count 30000"},
      {"badheadersize.bmp", "header size 66"},
      {"badpalettesize.bmp", "colour table"},
      {"badplanes.bmp", "planes 30000"},
      {"badrle.bmp", "RLE data runs past"},
      {"badwidth.bmp", "width -127"},
      {"reallybig.bmp", "too large"},
      {"rletopdown.bmp", "top-down"},
      {"shortfile.bmp", "ends inside the pixel data"},
  };
  for (const Case& c : kBroken) {
    SCOPED_TRACE(c.file);
    const Outcome& o = Of(std::string("bmp/bmpsuite/b/") + c.file);
    EXPECT_FALSE(o.image.has_value());
    EXPECT_EQ(o.error.rfind("BMP: ", 0), 0u) << o.error;
    EXPECT_NE(o.error.find(c.part), std::string::npos) << o.error;
  }
  // Faults that do not stop a picture from being drawn: a wrong density, file size or
  // image size field, and a palette index past the table's end (drawn black).
  for (const char* file : {"baddens1.bmp", "baddens2.bmp", "badfilesize.bmp", "badbitssize.bmp",
                           "pal8badindex.bmp"}) {
    EXPECT_TRUE(Decoded(Of(std::string("bmp/bmpsuite/b/") + file))) << file;
  }
  // A width of millions of pixels with 57 bytes behind it.
  EXPECT_EQ(Of("bmp/pillow/l2rgb_read.bmp").error.rfind("BMP: ", 0), 0u);
}

TEST_F(ImageCorpus, EveryOtherFormatDecodesItsSamples) {
  for (const auto& [name, outcome] : *outcomes_) {
    const bool sample = name.rfind("jpeg/", 0) == 0 || name.rfind("gif/", 0) == 0 ||
                        name.rfind("ico/", 0) == 0 || name.rfind("tiff/", 0) == 0 ||
                        name.rfind("emf/", 0) == 0 || name.rfind("wmf/", 0) == 0;
    if (!sample) continue;
    SCOPED_TRACE(name);
    if (test::UnderWine() && name.ends_with("rdf.tif")) continue;  // Wine's TIFF reader refuses it
    if (name.ends_with("truncated_jpeg.jpg") || name.ends_with("zero_width.gif")) {
      EXPECT_FALSE(outcome.image.has_value());
    } else if (name.rfind("tiff/", 0) == 0 && name.find(".MM.") == std::string::npos &&
               name.find("pil136") == std::string::npos &&
               name.find("16bit_RGBa") == std::string::npos &&
               name.find("copyleft") == std::string::npos) {
      EXPECT_TRUE(Decoded(outcome)) << outcome.error;
    } else if (name.rfind("tiff/", 0) == 0) {
      EXPECT_TRUE(outcome.image && outcome.image->empty());  // big-endian: not selected
    } else {
      EXPECT_TRUE(Decoded(outcome)) << outcome.error;
    }
  }
}

// Cuts and corrupts files of every format; each copy must decode or fail with ImageError.
TEST(ImageDamage, DamagedCopiesDecodeOrFailCleanly) {
  const char* kFiles[] = {
      "png/PngSuite/basn6a16.png",     "png/PngSuite/basi3p02.png",
      "jpeg/pillow/hopper.jpg",        "jpeg/pillow/app13-multiple.jpg",
      "jpeg/pillow/pil_sample_cmyk.jpg", "gif/pillow/hopper.gif",
      "gif/pillow/text_mono.gif",      "tiff/pillow/hopper_lzw.tif",
      "tiff/pillow/rdf.tif",           "tiff/pillow/hopper_g4.tif",
      "bmp/bmpsuite/g/pal4rle.bmp",    "bmp/bmpsuite/g/pal8rle.bmp",
      "bmp/bmpsuite/g/rgb16-565.bmp",  "bmp/bmpsuite/q/rgba32.bmp",
      "bmp/bmpsuite/g/pal8os2.bmp",    "ico/pillow/python.ico",
      "ico/pillow/pillow.ico",         "ico/pillow/hopper_mask.ico",
      "emf/pillow/drawing.emf",        "emf/wmf2svg/fulltest.emf",
      "wmf/pillow/drawing.wmf",        "wmf/wmf2svg/fulltest.wmf",
  };
  uint64_t state = 0x9E3779B97F4A7C15ull;
  const auto next = [&state] {
    state ^= state << 13, state ^= state >> 7, state ^= state << 17;
    return state;
  };
  TOLMREPORTS_SKIP_WITHOUT_CORPUS("images");
  int decoded = 0, failed = 0;
  for (const char* file : kFiles) {
    SCOPED_TRACE(file);
    const std::vector<uint8_t> original = ReadCorpus(file);
    ASSERT_GT(original.size(), 16u);
    std::vector<std::vector<uint8_t>> copies;
    for (size_t size : {size_t{2}, size_t{3}, size_t{8}, size_t{16}, size_t{40}, original.size() / 4,
                        original.size() / 2, original.size() - 1}) {
      copies.emplace_back(original.begin(), original.begin() + std::min(size, original.size()));
    }
    for (int i = 0; i < 40; ++i) {
      std::vector<uint8_t> copy = original;
      const int flips = 1 + static_cast<int>(next() % 8);
      for (int f = 0; f < flips; ++f) {
        // The first two bytes stay, so that the same decoder meets the damage.
        const size_t at = 2 + next() % (copy.size() - 2);
        copy[at] = (i % 3 == 0) ? 0xFF : static_cast<uint8_t>(next());
      }
      copies.push_back(std::move(copy));
    }
    for (const std::vector<uint8_t>& copy : copies) {
      const Outcome o = Decode(copy);
      // Wine's GDI spends seconds on single damaged metafile records, between which the
      // library's time limit is checked.
      if (!(test::UnderWine() && std::string_view(file).rfind("emf/", 0) == 0)) {
        EXPECT_LT(o.time, kTimeLimit);
      }
      (o.image ? decoded : failed) += 1;
    }
  }
  std::cout << "  damaged copies: " << decoded << " decoded, " << failed << " failed\n";
}

}  // namespace
}  // namespace tolmreports::platform
