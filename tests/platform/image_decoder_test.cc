// Image decoding: the choice of decoder by the first two bytes, each format's decoder on
// the corpus files (skipped when the shared corpora are absent) and on small fixtures built
// here, the size limit, and the errors.
#include "platform/image_decoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "image_test_util.h"

namespace tolmreports::platform {
namespace {

using testing::Bytes;
using testing::PixelAt;
using testing::ReadCorpus;
using testing::Rgba;
using test::BmpInfoHeader;
using test::Emf;
using test::EmfRecord;
using test::IconWithEntry;
using test::Join;
using test::Wmf;
using test::WmfRecord;

// Drives DecodeImage, and in a few places DecodeTiff, SniffImageFormat or CheckImageSize, with two
// kinds of input: corpus files and byte vectors assembled on the spot. Pictures that should decode
// are judged by size and by single pixels through PixelAt, by whole rgba buffers, or by scanning
// alpha with AnyAlpha and a predicate. Input that should be refused goes through ExpectImageError,
// which ties the error to one decoder by its message prefix. Tests that read the corpus run the
// skip macro before their first ReadCorpus. No state is shared between tests, so they can run in
// any order.
std::vector<uint8_t> Of(std::initializer_list<uint8_t> v) { return v; }

// Decodes and expects ImageError whose message starts with `prefix` and contains `part`.
void ExpectImageError(const std::vector<uint8_t>& bytes, const std::string& prefix,
                      const std::string& part = "") {
  // Only ImageError is caught here. Another exception type leaves the helper and makes GoogleTest
  // fail the calling test.
  try {
    DecodeImage(bytes);
    ADD_FAILURE() << "decoded, expected an error starting " << prefix;
  } catch (const ImageError& e) {
    const std::string message = e.what();
    // rfind with start position 0 can match at the very front alone, so the result is 0 exactly
    // when the message begins with the prefix; a later occurrence gives npos.
    EXPECT_EQ(message.rfind(prefix, 0), 0u) << message;
    EXPECT_NE(message.find(part), std::string::npos) << message;
  }
}

// Pixels are four bytes in the order R, G, B, A, so alpha sits at indices 3, 7, 11 and so on. The
// predicate is a plain function pointer, which accepts the helpers below and lambdas without
// captures. A picture without pixels gives false.
bool AnyAlpha(const DecodedImage& image, bool (*test)(uint8_t)) {
  for (size_t i = 3; i < image.rgba.size(); i += 4) {
    if (test(image.rgba[i])) return true;
  }
  return false;
}
// The three predicates split the alpha range without overlap: 0, 255, and 1 to 254.
bool Transparent(uint8_t a) { return a == 0; }
bool Opaque(uint8_t a) { return a == 255; }
bool Translucent(uint8_t a) { return a != 0 && a != 255; }

TEST(ImageFormat, IsSelectedByTheFirstTwoBytesOnly) {
  struct Case { std::vector<uint8_t> bytes; ImageFormat format; };
  // Near misses stand beside the real starts: 0x89 0x51 shows that the second byte counts, 'b' 'm'
  // that case matters, and 0x00 0x01 against 0x01 0x00 that order matters. Input of fewer than two
  // bytes selects nothing.
  const Case kCases[] = {
      {{}, ImageFormat::kNone},
      {{0x42}, ImageFormat::kNone},
      {{0x00, 0x00}, ImageFormat::kIcon},
      {{0x01, 0x00, 0x00, 0x00}, ImageFormat::kEnhancedMetafile},
      {{'B', 'M'}, ImageFormat::kBitmap},
      {{'G', 'I', 'F'}, ImageFormat::kGif},
      {{'I', 'I', 42, 0}, ImageFormat::kTiff},
      {{'M', 'M', 0, 42}, ImageFormat::kNone},  // big-endian TIFF
      {{0x89, 0x50}, ImageFormat::kPng},
      {{0x89, 0x51, 'N', 'G'}, ImageFormat::kNone},
      {{0xD7, 0xCD, 0xC6, 0x9A}, ImageFormat::kPlaceableMetafile},
      {{0x01, 0x00, 0x09, 0x00}, ImageFormat::kEnhancedMetafile},  // a plain WMF's start
      {{0xFF, 0xD8, 0xFF}, ImageFormat::kJpeg},
      {{'b', 'm'}, ImageFormat::kNone},
      {{0x00, 0x01}, ImageFormat::kNone},
  };
  for (const Case& c : kCases) {
    // Puts the bytes themselves into a failure message, since the cases have no names.
    SCOPED_TRACE(::testing::PrintToString(c.bytes));
    EXPECT_EQ(SniffImageFormat(c.bytes), c.format);
  }
}

TEST(ImageFormat, UnknownStartGivesAnEmptyPictureAndNoError) {
  // Unequal sides make swapped width and height visible in the direct decode below.
  const std::vector<uint8_t> big_endian_tiff = test::TiffFile(55, 43, test::ByteOrder::kBigEndian);
  for (const std::vector<uint8_t>& bytes : {Of({}), Of({'B'}), Of({'h', 'e', 'l', 'l', 'o'}), big_endian_tiff}) {
    const DecodedImage image = DecodeImage(bytes);
    EXPECT_TRUE(image.empty());
    EXPECT_TRUE(image.rgba.empty());
  }
  // The big-endian file is no fault of the TIFF decoder: only the selection passes it by.
  const DecodedImage direct = DecodeTiff(big_endian_tiff);
  EXPECT_EQ(direct.width, 55);
  EXPECT_EQ(direct.height, 43);
}

TEST(ImageFormat, SupportedStartWithGarbageRaisesThatDecodersError) {
  // Filler that gives a decoder something to parse past the two selecting bytes, so the error
  // comes from reading nonsense and not merely from running out of input.
  const std::vector<uint8_t> garbage(64, 0x5A);
  struct Case { std::vector<uint8_t> start; const char* prefix; };
  const Case kCases[] = {
      {{0x00, 0x00}, "ICO: "}, {{0x01, 0x00}, "EMF: "}, {{'B', 'M'}, "BMP: "},
      {{'G', 'I'}, "GIF: "},   {{'I', 'I'}, "TIFF: "},  {{0x89, 0x50}, "PNG: "},
      {{0xD7, 0xCD}, "WMF: "}, {{0xFF, 0xD8}, "JPEG: "},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.prefix);
    std::vector<uint8_t> bytes = c.start;
    bytes.insert(bytes.end(), garbage.begin(), garbage.end());
    ExpectImageError(bytes, c.prefix);
    // Once a decoder is selected, a truncated file has to raise that decoder's error. The silent
    // empty picture is reserved for starts that select nothing.
    ExpectImageError(c.start, c.prefix);  // the two bytes alone
  }
}

// ---------------------------------------------------------------------------------------

std::vector<uint8_t> PngDeclaring(uint32_t width, uint32_t height) {
  Bytes png;
  png.Raw({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A});
  // A PNG chunk is length, type, data and checksum. The length counts the data alone, 13 bytes
  // here, while the CRC covers type and data, 17 bytes. That is why type and data are built in a
  // buffer of their own.
  Bytes ihdr;
  // After the size come bit depth 8, colour type 6 (RGBA), and the compression, filter and
  // interlace methods, all 0.
  ihdr.Text("IHDR").BigU32(width).BigU32(height).Raw({8, 6, 0, 0, 0});
  png.BigU32(13).Append(ihdr.data());
  png.BigU32(testing::Crc32(ihdr.data().data(), ihdr.size()));
  Bytes idat;
  // A complete zlib stream that holds no data: two header bytes, an empty final block, and the
  // Adler-32 of nothing, which is 1. The file is small whatever size it declares.
  idat.Text("IDAT").Raw({0x78, 0x9C, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01});
  png.BigU32(8).Append(idat.data()).BigU32(testing::Crc32(idat.data().data(), idat.size()));
  return png.data();
}

std::vector<uint8_t> TiffDeclaring(uint32_t width, uint32_t height) {
  Bytes tiff;
  // Little-endian TIFF header: byte order mark, the number 42, and the offset of the first
  // directory, which follows directly at byte 8.
  tiff.Raw({'I', 'I', 42, 0}).U32(8);
  // A directory entry is 12 bytes: tag, type, count and value. Type 3 is a 16-bit and type 4 a
  // 32-bit number. A 16-bit value belongs in the first two bytes of the value field, where a
  // little-endian U32 puts it.
  const auto entry = [&](uint16_t tag, uint16_t type, uint32_t value) {
    tiff.U16(tag).U16(type).U32(1).U32(value);
  };
  // The entry count has to match the number of entry calls below, and TIFF wants the tags in
  // ascending order. Change both together when adding a tag.
  tiff.U16(8);
  entry(256, 4, width);   // ImageWidth
  entry(257, 4, height);  // ImageLength
  entry(258, 3, 8);       // BitsPerSample
  entry(259, 3, 1);       // no compression
  entry(262, 3, 1);       // BlackIsZero
  // The strip points back at the directory itself, so its 16 bytes do exist in the file. The
  // declared width and height are then what is out of proportion.
  entry(273, 4, 8);       // StripOffsets
  entry(278, 4, height);  // RowsPerStrip
  entry(279, 4, 16);      // StripByteCounts
  // A next-directory offset of 0 ends the chain, so the file has one page.
  tiff.U32(0);
  return tiff.data();
}

TEST(ImageSizeLimit, DeclaredSizesOverTheLimitAreRefusedBeforeDecoding) {
  std::vector<uint8_t> jpeg = test::JpegFile(16, 16);
  // Looks for the frame header in a valid 16x16 file and stops at the first match. The bound keeps
  // i + 8, the last byte overwritten, inside the vector.
  for (size_t i = 0; i + 8 < jpeg.size(); ++i) {
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {  // SOF0: length, precision, height, width
      // Both sides become 0xF0F0, or 61680, which at four bytes a pixel is about 15 GB.
      jpeg[i + 5] = jpeg[i + 6] = jpeg[i + 7] = jpeg[i + 8] = 0xF0;
      break;
    }
  }
  std::vector<uint8_t> gif = test::GifFile(8, 8);
  // The six bytes of signature and version come first, so the screen width is at bytes 6 and 7 and
  // the height at 8 and 9.
  gif[6] = gif[7] = gif[8] = gif[9] = 0xFF;  // logical screen 65535 x 65535

  Bytes bmp;
  // The 14-byte file header and the 40-byte info header make up the offset of 54, and nothing
  // follows them. The size check therefore has to come before the check for missing pixel data, or
  // the message would be a different one.
  bmp.Text("BM").U32(54).U32(0).U32(54).Append(BmpInfoHeader(20000, 20000, 24));

  struct Case { const char* name; std::vector<uint8_t> bytes; const char* prefix; };
  // The smallest of these pictures, 20000 x 20000, takes 1,600,000,000 bytes as RGBA against a
  // limit of 268,435,456. The icon's declared height of 60000 covers colour rows and mask rows, so
  // its picture is 30000 x 30000.
  const Case kCases[] = {
      {"png", PngDeclaring(20000, 20000), "PNG: "},
      {"jpeg", jpeg, "JPEG: "},
      {"gif", gif, "GIF: "},
      {"tiff", TiffDeclaring(30000, 30000), "TIFF: "},
      {"bmp", bmp.data(), "BMP: "},
      // The directory's 16x16 says nothing of what the entry's own header declares.
      {"ico", IconWithEntry(16, 16, 32, BmpInfoHeader(30000, 60000, 32)), "ICO: "},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ExpectImageError(c.bytes, c.prefix, "too large");
  }
}

TEST(ImageSizeLimit, BoundaryIsTwoHundredFiftySixMebibytesOfPixels) {
  // 8192 x 8192 x 4 is exactly 268,435,456 bytes, so the limit itself is still allowed.
  EXPECT_NO_THROW(CheckImageSize("X", 8192, 8192));
  // The same number of pixels in a single column: the area is limited, not the length of a side.
  EXPECT_NO_THROW(CheckImageSize("X", 1, 64 * 1024 * 1024));
  // One more row adds 32,768 bytes and tips it over.
  EXPECT_THROW(CheckImageSize("X", 8192, 8193), ImageError);
  // The product is 2 to the 64th, which wraps to 0 in 64 bits. A check that simply multiplied the
  // sides could take this for a tiny picture.
  EXPECT_THROW(CheckImageSize("X", int64_t{1} << 32, int64_t{1} << 32), ImageError);
  // Zero and negative sides raise the same exception type as sizes that are too large.
  EXPECT_THROW(CheckImageSize("X", 0, 10), ImageError);
  EXPECT_THROW(CheckImageSize("X", -1, 10), ImageError);
}

// ---------------------------------------------------------------------------------------

TEST(Bmp, DecodesEveryVariantAsTheSuiteReferenceShowsIt) {
  TOLMREPORTS_SKIP_WITHOUT_CORPUS("images");
  // Each bitmap beside the PNG that the suite renders it as.
  struct Case { const char* bmp; const char* png; };
  // Many bitmaps share one reference, such as pal8.bmp, pal8rle.bmp and pal8topdown.bmp with
  // pal8.png, so differences in how the pixels are stored must vanish in the decoded picture.
  const Case kCases[] = {
      {"g/pal1.bmp", "pal1.png"},         {"g/pal1bg.bmp", "pal1bg.png"},
      {"g/pal4.bmp", "pal4.png"},         {"g/pal4rle.bmp", "pal4.png"},
      {"g/pal8.bmp", "pal8.png"},         {"g/pal8-0.bmp", "pal8.png"},
      {"g/pal8os2.bmp", "pal8.png"},      {"g/pal8rle.bmp", "pal8.png"},
      {"g/pal8topdown.bmp", "pal8.png"},  {"g/pal8v4.bmp", "pal8.png"},
      {"g/pal8v5.bmp", "pal8.png"},       {"g/pal8w124.bmp", "pal8w124.png"},
      {"g/pal8w125.bmp", "pal8w125.png"}, {"g/pal8w126.bmp", "pal8w126.png"},
      {"g/rgb16.bmp", "rgb16.png"},       {"g/rgb16-565.bmp", "rgb16-565.png"},
      {"g/rgb16-565pal.bmp", "rgb16-565.png"}, {"g/rgb24.bmp", "rgb24.png"},
      {"g/rgb24pal.bmp", "rgb24.png"},    {"g/rgb32.bmp", "rgb24.png"},
      {"g/rgb32bf.bmp", "rgb24.png"},     {"q/pal8os2v2.bmp", "pal8.png"},
      {"q/pal8os2v2-16.bmp", "pal8.png"}, {"q/pal8os2sp.bmp", "pal8.png"},
      {"q/pal8offs.bmp", "pal8.png"},     {"q/pal8oversizepal.bmp", "pal8.png"},
      {"q/rgb32h52.bmp", "rgb24.png"},    {"q/rgb32bf-xbgr.bmp", "rgb24.png"},
      {"q/rgb24largepal.bmp", "rgb24.png"}, {"q/rgb24png.bmp", "rgb24.png"},
  };
  const std::string dir = "bmp/bmpsuite/";
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.bmp);
    const DecodedImage bmp = DecodeImage(ReadCorpus(dir + c.bmp));
    // The reference passes through DecodeImage as well, so a fault in the PNG decoder can also
    // surface here.
    const DecodedImage png = DecodeImage(ReadCorpus(dir + "html/" + c.png));
    // Fatal on purpose: the loop below walks the bitmap's size and reads both pictures at the same
    // coordinates.
    ASSERT_EQ(bmp.width, png.width);
    ASSERT_EQ(bmp.height, png.height);
    // The references were quantised on their own: a channel may be one or two off.
    const auto close = [](Rgba a, Rgba b) {
      // Colour channels may differ by 2 but not by 3, while alpha must match exactly.
      return std::abs(a.r - b.r) <= 2 && std::abs(a.g - b.g) <= 2 && std::abs(a.b - b.b) <= 2 &&
             a.a == b.a;
    };
    int differing = 0;
    for (int y = 0; y < bmp.height; ++y) {
      for (int x = 0; x < bmp.width; ++x) {
        // The counter goes up only when two pixels differ, and its old value is 0 just once, so
        // each file reports its first difference instead of thousands.
        if (!close(PixelAt(bmp, x, y), PixelAt(png, x, y)) && differing++ == 0) {
          ADD_FAILURE() << "first difference at " << x << "," << y << ": "
                        << PixelAt(bmp, x, y) << " against " << PixelAt(png, x, y);
        }
      }
    }
  }
}

TEST(Bmp, UsesAlphaOnlyWhereAMaskDeclaresIt) {
  TOLMREPORTS_SKIP_WITHOUT_CORPUS("images");
  const std::string dir = "bmp/bmpsuite/q/";
  for (const char* file : {"rgba32.bmp", "rgba32abf.bmp", "rgba32h56.bmp", "rgba16-4444.bmp"}) {
    SCOPED_TRACE(file);
    const DecodedImage image = DecodeImage(ReadCorpus(dir + file));
    // Values strictly between 0 and 255 show that the stored alpha was used, not reduced to on or
    // off.
    EXPECT_TRUE(AnyAlpha(image, Translucent));
    EXPECT_TRUE(AnyAlpha(image, Opaque));
  }
  // The fourth byte of a plain 32-bit bitmap is not alpha, whatever it holds.
  EXPECT_FALSE(AnyAlpha(DecodeImage(ReadCorpus(dir + "rgb32fakealpha.bmp")),
                        [](uint8_t a) { return a != 255; }));
  // Pixels that the RLE stream skips show nothing.
  const DecodedImage rle = DecodeImage(ReadCorpus(dir + "pal8rletrns.bmp"));
  EXPECT_TRUE(AnyAlpha(rle, Transparent));
  // Without this a wholly blank picture would satisfy the check above.
  EXPECT_TRUE(AnyAlpha(rle, Opaque));
  // A colour outside a 10-bit-per-channel mask's range still reaches full white.
  const DecodedImage wide = DecodeImage(ReadCorpus(dir + "rgb32-111110.bmp"));
  const DecodedImage reference = DecodeImage(ReadCorpus("bmp/bmpsuite/html/rgb24.png"));
  EXPECT_EQ(PixelAt(wide, 0, 0), PixelAt(reference, 0, 0));
}

TEST(Bmp, TwoByTwoBitmapsKeepRowOrderAndPalette) {
  // 1-bit, bottom-up: stored rows are (white, black) then (black, white).
  Bytes bottom_up;
  // Pixel data begins at 62: 54 bytes of headers plus two palette entries of four bytes each. The
  // file size field is 0, and the bitmap must decode all the same.
  bottom_up.Text("BM").U32(0).U32(0).U32(62).Append(BmpInfoHeader(2, 2, 1));
  bottom_up.Raw({0, 0, 0, 0, 255, 255, 255, 0});  // palette: black, white
  // Each row is padded to four bytes, and the highest bit is the leftmost pixel. 0x80 gives
  // indices 1, 0 (white, black) for the bottom row, and 0x40 gives 0, 1 (black, white) for the top
  // one.
  bottom_up.Raw({0x80, 0, 0, 0, 0x40, 0, 0, 0});
  const DecodedImage a = DecodeImage(bottom_up.data());
  EXPECT_EQ(PixelAt(a, 0, 0), (Rgba{0, 0, 0, 255}));
  EXPECT_EQ(PixelAt(a, 1, 0), (Rgba{255, 255, 255, 255}));
  EXPECT_EQ(PixelAt(a, 0, 1), (Rgba{255, 255, 255, 255}));
  // 24-bit, top-down: the first stored row is the top one; BGR order.
  Bytes top_down;
  // The negative height marks the rows as stored from the top down. Without a palette the pixels
  // start right after the headers, at 54.
  top_down.Text("BM").U32(0).U32(0).U32(54).Append(BmpInfoHeader(2, -2, 24));
  // Two pixels take six bytes and are padded to eight. The first row is red, green and two bytes
  // of padding; the second is blue, black and padding.
  top_down.Raw({0, 0, 255, 0, 255, 0, 0, 0, 255, 0, 0, 0, 0, 0, 0, 0});
  const DecodedImage b = DecodeImage(top_down.data());
  EXPECT_EQ(PixelAt(b, 0, 0), (Rgba{255, 0, 0, 255}));
  EXPECT_EQ(PixelAt(b, 1, 0), (Rgba{0, 255, 0, 255}));
  EXPECT_EQ(PixelAt(b, 0, 1), (Rgba{0, 0, 255, 255}));
}

TEST(Bmp, MalformedHeadersNameTheirFault) {
  // Builds a bitmap from an info header and whatever is to follow it. The default offset of 54
  // points directly behind the headers.
  const auto with = [](std::vector<uint8_t> info, std::initializer_list<uint8_t> rest,
                       uint32_t offset = 54) {
    Bytes b;
    b.Text("BM").U32(0).U32(0).U32(offset).Append(info).Raw(rest);
    return b.data();
  };
  std::vector<uint8_t> rle_top_down = BmpInfoHeader(2, -2, 8);
  // Byte 16 is the low byte of the compression field, after the header size, width, height, planes
  // and bit count (4 + 4 + 4 + 2 + 2 bytes).
  rle_top_down[16] = 1;  // BI_RLE8
  struct Case { const char* name; std::vector<uint8_t> bytes; const char* part; };
  // The offset case points to 5000 in a file of 54 bytes. The short case supplies 3 of the 16
  // bytes that two padded rows need. The height and rle cases carry no data at all, so their
  // faults must be reported ahead of the missing pixels.
  const Case kCases[] = {
      {"offset", with(BmpInfoHeader(2, 2, 24), {}, 5000), "offset 5000 lies outside"},
      {"bits", with(BmpInfoHeader(2, 2, 7), {0, 0, 0, 0}), "bit count 7"},
      {"height", with(BmpInfoHeader(2, 0, 24), {}), "height is 0"},
      {"short", with(BmpInfoHeader(2, 2, 24), {1, 2, 3}), "ends inside the pixel data"},
      {"rle", with(rle_top_down, {}), "cannot be top-down"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ExpectImageError(c.bytes, "BMP: ", c.part);
  }
}

// ---------------------------------------------------------------------------------------

TEST(Icon, DrawsTheLargestEntryIncludingPngEntries) {
  TOLMREPORTS_SKIP_WITHOUT_CORPUS("images");
  struct Case { const char* file; int size; };
  // The size is the side of the picture that should be chosen. An icon directory keeps each side
  // in one byte and writes 256 as 0, so ranking by the raw byte would put the largest entry of
  // pillow.ico last.
  const Case kCases[] = {{"pillow.ico", 256}, {"python.ico", 48}, {"hopper_draw.ico", 16},
                         {"hopper_unexpected.ico", 16}, {"black_and_white.ico", 16}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.file);
    const DecodedImage image = DecodeImage(ReadCorpus(std::string("ico/pillow/") + c.file));
    EXPECT_EQ(image.width, c.size);
    EXPECT_EQ(image.height, c.size);
  }
}

TEST(Icon, MaskOrAlphaDecidesTransparency) {
  // 2x2, 1 bit: colours (black, white / white, black), mask hiding the top-left pixel.
  Bytes mono;
  // The header's height of 4 stands for two colour rows plus two mask rows; the picture is 2 x 2.
  mono.Append(BmpInfoHeader(2, 4, 1)).Raw({0, 0, 0, 0, 255, 255, 255, 0});
  mono.Raw({0x40, 0, 0, 0, 0x80, 0, 0, 0});  // colour rows, bottom-up
  // A set mask bit hides its pixel. The second row is the top one, and 0x80 there hides the left
  // pixel.
  mono.Raw({0x00, 0, 0, 0, 0x80, 0, 0, 0});  // mask rows, bottom-up
  const DecodedImage a = DecodeImage(IconWithEntry(2, 2, 1, mono.data()));
  // Only the alpha is compared, since the colour of a hidden pixel does not show.
  EXPECT_EQ(PixelAt(a, 0, 0).a, 0);
  EXPECT_EQ(PixelAt(a, 1, 0), (Rgba{0, 0, 0, 255}));
  EXPECT_EQ(PixelAt(a, 0, 1), (Rgba{0, 0, 0, 255}));
  EXPECT_EQ(PixelAt(a, 1, 1), (Rgba{255, 255, 255, 255}));

  // 32 bits with alpha: the alpha byte rules and the mask (all set here) is ignored.
  Bytes argb;
  argb.Append(BmpInfoHeader(2, 4, 32));
  // Pixels are stored as B, G, R, A, bottom row first: half-transparent blue and opaque green,
  // then red with alpha 0 and the colour (30, 20, 10).
  argb.Raw({255, 0, 0, 128, 0, 255, 0, 255, 0, 0, 255, 0, 10, 20, 30, 255});
  argb.Raw({0xC0, 0, 0, 0, 0xC0, 0, 0, 0});
  const DecodedImage b = DecodeImage(IconWithEntry(2, 2, 32, argb.data()));
  // Blue stays at 255 beside an alpha of 128, so the result is straight alpha. Premultiplied, it
  // would be about 128.
  EXPECT_EQ(PixelAt(b, 0, 1), (Rgba{0, 0, 255, 128}));
  EXPECT_EQ(PixelAt(b, 1, 0), (Rgba{30, 20, 10, 255}));
  EXPECT_EQ(PixelAt(b, 0, 0).a, 0);
}

TEST(Icon, CorpusIconWithAMaskIsPartlyTransparent) {
  TOLMREPORTS_SKIP_WITHOUT_CORPUS("images");
  const DecodedImage hopper = DecodeImage(ReadCorpus("ico/pillow/hopper_mask.ico"));
  EXPECT_TRUE(AnyAlpha(hopper, Transparent));
  EXPECT_TRUE(AnyAlpha(hopper, Opaque));
}

TEST(Icon, EntryOutsideTheFileIsAnError) {
  std::vector<uint8_t> ico = IconWithEntry(2, 2, 1, std::vector<uint8_t>(40, 0));
  // Six bytes of directory header and eight bytes into the entry lead to byte 14, the low byte of
  // its data size. It now claims 255 bytes where 40 follow.
  ico[14] = 0xFF;  // the entry's size
  ExpectImageError(ico, "ICO: ", "lies outside the file");
  ExpectImageError(Of({0, 0, 1, 0, 0, 0}), "ICO: ", "no images");
  // Nine entries of 16 bytes would need 144 bytes, but the file ends after the six-byte header.
  ExpectImageError(Of({0, 0, 1, 0, 9, 0}), "ICO: ", "ends inside the directory");
}

// ---------------------------------------------------------------------------------------

TEST(Png, InterlacedFilesEqualTheirNonInterlacedTwins) {
  TOLMREPORTS_SKIP_WITHOUT_CORPUS("images");
  // In PngSuite names these parts give the colour type and the bit depth: 3p04 is a palette
  // picture of four bits a pixel.
  const char* kNames[] = {"0g01", "0g02", "0g04", "0g08", "0g16", "2c08", "2c16", "3p01",
                          "3p02", "3p04", "3p08", "4a08", "4a16", "6a08", "6a16"};
  for (const char* name : kNames) {
    SCOPED_TRACE(name);
    const DecodedImage n = DecodeImage(ReadCorpus(std::string("png/PngSuite/basn") + name + ".png"));
    const DecodedImage i = DecodeImage(ReadCorpus(std::string("png/PngSuite/basi") + name + ".png"));
    // Pins a real size, as two empty pictures would also compare equal below.
    EXPECT_EQ(n.width, 32);
    EXPECT_EQ(n.rgba, i.rgba);
  }
}

TEST(Png, TransparencyComesFromTrnsAndAlpha) {
  TOLMREPORTS_SKIP_WITHOUT_CORPUS("images");
  EXPECT_TRUE(AnyAlpha(DecodeImage(ReadCorpus("png/PngSuite/tbbn3p08.png")), Transparent));
  EXPECT_TRUE(AnyAlpha(DecodeImage(ReadCorpus("png/PngSuite/tbrn2c08.png")), Transparent));
  EXPECT_TRUE(AnyAlpha(DecodeImage(ReadCorpus("png/PngSuite/basn6a16.png")), Translucent));
  const DecodedImage grey = DecodeImage(ReadCorpus("png/PngSuite/basn0g16.png"));
  // A grey picture without transparency data must come out fully opaque.
  EXPECT_FALSE(AnyAlpha(grey, [](uint8_t a) { return a != 255; }));
  const Rgba p = PixelAt(grey, 5, 7);
  EXPECT_TRUE(p.r == p.g && p.g == p.b);
}

// ---------------------------------------------------------------------------------------

TEST(Jpeg, KeepsTheOriginalBytesAndTheirColourModel) {
  TOLMREPORTS_SKIP_WITHOUT_CORPUS("images");
  struct Case { const char* file; int width, components; bool inverted; };
  const Case kCases[] = {
      {"hopper.jpg", 128, 3, false},        {"hopper_gray.jpg", 128, 1, false},
      {"app13-multiple.jpg", 256, 3, false},  // progressive
      {"hopper_16bit_qtables.jpg", 128, 3, false},
      {"pil_sample_cmyk.jpg", 100, 4, true},  // Adobe CMYK, stored inverted
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.file);
    const std::vector<uint8_t> bytes = ReadCorpus(std::string("jpeg/pillow/") + c.file);
    const DecodedImage image = DecodeImage(bytes);
    EXPECT_EQ(image.width, c.width);
    // The whole file is kept byte for byte next to the decoded pixels.
    EXPECT_EQ(image.jpeg, bytes);
    EXPECT_EQ(image.jpeg_components, c.components);
    EXPECT_EQ(image.jpeg_inverted_cmyk, c.inverted);
    EXPECT_FALSE(AnyAlpha(image, [](uint8_t a) { return a != 255; }));
  }
  const DecodedImage grey = DecodeImage(ReadCorpus("jpeg/pillow/hopper_gray.jpg"));
  const Rgba p = PixelAt(grey, 60, 60);
  EXPECT_TRUE(p.r == p.g && p.g == p.b);
  // A picture from a bitmap must leave the jpeg field empty.
  EXPECT_TRUE(DecodeImage(ReadCorpus("bmp/pillow/hopper.bmp")).jpeg.empty());
}

TEST(Jpeg, CmykFileLooksLikeItsRgbTwin) {
  TOLMREPORTS_SKIP_WITHOUT_CORPUS("images");
  const DecodedImage cmyk = DecodeImage(ReadCorpus("jpeg/pillow/pil_sample_cmyk.jpg"));
  const DecodedImage rgb = DecodeImage(ReadCorpus("jpeg/pillow/pil_sample_rgb.jpg"));
  // The sum below indexes both buffers with one counter, so unequal sizes have to end the test
  // here.
  ASSERT_EQ(cmyk.rgba.size(), rgb.rgba.size());
  double total = 0;
  // The mean is taken over all four bytes of a pixel. Opaque alpha adds nothing to it, so the
  // bound of 8 allows a mean of about 10.7 over the three colour channels.
  for (size_t i = 0; i < cmyk.rgba.size(); ++i) total += std::abs(cmyk.rgba[i] - rgb.rgba[i]);
  EXPECT_LT(total / cmyk.rgba.size(), 8.0);  // inverted inks would be about 128 off
}

TEST(Jpeg, DataEndingEarlyIsAnError) {
  TOLMREPORTS_SKIP_WITHOUT_CORPUS("images");
  ExpectImageError(ReadCorpus("jpeg/pillow/truncated_jpeg.jpg"), "JPEG: ", "ends before");
  std::vector<uint8_t> half = ReadCorpus("jpeg/pillow/hopper.jpg");
  // Keeps the headers' start but loses the later data. Just the prefix is checked, as the cut can
  // be noticed at different points.
  half.resize(half.size() / 2);
  ExpectImageError(half, "JPEG: ");
}

// ---------------------------------------------------------------------------------------

TEST(Gif, DecodesTheFirstFrameOnItsLogicalScreen) {
  TOLMREPORTS_SKIP_WITHOUT_CORPUS("images");
  struct Case { const char* file; int width, height; bool transparent; };
  const Case kCases[] = {
      {"chi.gif", 320, 240, false},        {"dispose_prev.gif", 100, 100, false},
      {"transparent.gif", 200, 150, true}, {"first_frame_transparency.gif", 75, 50, true},
      {"hopper_resized.gif", 64, 64, false},  // interlaced
      {"no_palette.gif", 1, 1, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.file);
    const DecodedImage image = DecodeImage(ReadCorpus(std::string("gif/pillow/") + c.file));
    EXPECT_EQ(image.width, c.width);
    EXPECT_EQ(image.height, c.height);
    // Compared for equality, so files marked false must not contain a single pixel with alpha 0.
    EXPECT_EQ(AnyAlpha(image, Transparent), c.transparent);
  }
  ExpectImageError(ReadCorpus("gif/pillow/zero_width.gif"), "GIF: ", "invalid");
}

TEST(Gif, InterlacedRowsLandInPlace) {
  // No two rows alike, and 13 of them so that each of the four passes ends at another row:
  // a row of any pass put in another's place shows, as it would in the file's order.
  for (const test::GifRows rows : {test::GifRows::kInOrder, test::GifRows::kInterlaced}) {
    SCOPED_TRACE(rows == test::GifRows::kInterlaced ? "interlaced" : "in order");
    // In 13 interlaced rows the passes cover 0, 8, then 4, 12, then 2, 6, 10, and last the odd
    // rows 1 to 11. They end at rows 8, 12, 10 and 11.
    const DecodedImage image = DecodeImage(test::GifFile(7, 13, rows));
    ASSERT_EQ(image.width, 7);
    ASSERT_EQ(image.height, 13);
    int differing = 0;
    for (int y = 0; y < image.height; ++y) {
      for (int x = 0; x < image.width; ++x) {
        // The palette index follows the diagonal: 0 at the top left, and 18 % 16 = 2 at (6, 12).
        // As there are fewer than 16 rows, no index repeats within a column.
        const test::Rgb c = test::GifPaletteColour((x + y) % 16);
        const Rgba expected{c.r, c.g, c.b, 255};
        if (PixelAt(image, x, y) != expected && differing++ == 0) {
          ADD_FAILURE() << "first difference at " << x << "," << y << ": " << PixelAt(image, x, y)
                        << " against " << expected;
        }
      }
    }
  }
}

TEST(Gif, InterlacedCorpusFileKeepsItsBackgroundRows) {
  TOLMREPORTS_SKIP_WITHOUT_CORPUS("images");
  // An interlaced two-colour text: every row holds only the two colours, and rows 0 and
  // 1 (from the first and the last pass) are both the background.
  const DecodedImage image = DecodeImage(ReadCorpus("gif/pillow/text_mono.gif"));
  const Rgba background = PixelAt(image, 0, 0);
  EXPECT_EQ(PixelAt(image, 0, 1), background);
  int other = 0;
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) other += PixelAt(image, x, y) != background;
  }
  // Some pixels have to differ from the background, or a blank picture would pass.
  EXPECT_GT(other, 50);
}

// ---------------------------------------------------------------------------------------

TEST(Tiff, CompressionsAndPagesDecodeAlike) {
  TOLMREPORTS_SKIP_WITHOUT_CORPUS("images");
  const DecodedImage raw = DecodeImage(ReadCorpus("tiff/pillow/hopper.tif"));
  const DecodedImage lzw = DecodeImage(ReadCorpus("tiff/pillow/hopper_lzw.tif"));
  EXPECT_EQ(raw.width, 128);
  // LZW loses nothing, so the buffers must be identical, without a tolerance.
  EXPECT_EQ(raw.rgba, lzw.rgba);
  const DecodedImage first = DecodeImage(ReadCorpus("tiff/pillow/multipage.tiff"));
  // A file with several pages yields its first.
  EXPECT_EQ(first.width, 10);
  EXPECT_EQ(first.height, 10);
  // RGBA with an extra alpha sample, 8 and 16 bits, keeps its alpha, straight.
  for (const char* file : {"pil136.tiff", "tiff_16bit_RGBa.tiff"}) {
    SCOPED_TRACE(file);
    // Wine's converter has no way from 16-bit samples with alpha to 8-bit RGBA.
    if (test::UnderWine() && std::string_view(file) == "tiff_16bit_RGBa.tiff") continue;
    // Calls the TIFF decoder directly, because DecodeImage passes these big-endian files by and
    // would return an empty picture.
    const DecodedImage image = DecodeTiff(ReadCorpus(std::string("tiff/pillow/") + file));
    EXPECT_TRUE(AnyAlpha(image, Transparent));
    EXPECT_TRUE(AnyAlpha(image, Translucent));
  }
}

// ---------------------------------------------------------------------------------------

TEST(Metafile, EnhancedMetafilePlaysItsRecords) {
  // Colours are written 0x00BBGGRR, so 0x0000FF is red. The first rectangle is drawn in pixels, 48
  // x 96. Then a 2 x 2 window is mapped onto 96 x 96 pixels, which makes one unit 48 pixels and
  // puts the second rectangle at x 48 to 96, y 0 to 48. The mapping mode has to come first,
  // because the extents have no effect in the default mode.
  const std::vector<uint8_t> records = Join({
      EmfRecord(39, {1, 0, 0x0000FF, 0}),  // CREATEBRUSHINDIRECT 1: solid red
      EmfRecord(37, {1}),                  // SELECTOBJECT 1
      EmfRecord(37, {0x80000008}),         // SELECTOBJECT NULL_PEN
      EmfRecord(43, {0, 0, 48, 96}),       // RECTANGLE: the left half
      EmfRecord(17, {8}),                  // SETMAPMODE MM_ANISOTROPIC
      EmfRecord(9, {2, 2}),                // SETWINDOWEXTEX
      EmfRecord(11, {96, 96}),             // SETVIEWPORTEXTEX
      EmfRecord(39, {2, 0, 0xFF0000, 0}),  // CREATEBRUSHINDIRECT 2: solid blue
      EmfRecord(37, {2}),
      EmfRecord(43, {1, 0, 2, 1}),         // RECTANGLE: the top right quarter
  });
  const DecodedImage image = DecodeImage(Emf(records));
  // One inch at 96 dpi, raised to reach the minimum raster size.
  ASSERT_EQ(image.width, 384);
  ASSERT_EQ(image.height, 384);
  // Divided by the fourfold enlargement, the three probes are (10, 75) in the red half, (75, 10)
  // in the blue quarter, and (75, 75), where nothing was drawn and the picture stays transparent.
  EXPECT_EQ(PixelAt(image, 40, 300), (Rgba{255, 0, 0, 255}));
  EXPECT_EQ(PixelAt(image, 300, 40), (Rgba{0, 0, 255, 255}));
  EXPECT_EQ(PixelAt(image, 300, 300).a, 0);
}

TEST(Metafile, HugeFrameIsRasterizedAtTheLargestSide) {
  // At 96 dpi ten metres would be about 37,800 pixels a side, so the cap decides the size.
  const DecodedImage image = DecodeImage(Emf({}, 1000000));  // ten metres square
  EXPECT_EQ(image.width, kMetafileMaxSide);
  EXPECT_EQ(image.height, kMetafileMaxSide);
}

TEST(Metafile, PlaceableMetafilePlaysItsRecords) {
  // A created object takes the lowest free slot, which is why the later selections use 0 for the
  // brush and 1 for the pen. The brush colour is split into words, low one first: 0xFF00 and
  // 0x0000 make 0x0000FF00, green.
  const std::vector<uint8_t> records = Join({
      WmfRecord(0x02FC, {0, 0xFF00, 0x0000, 0}),  // CREATEBRUSHINDIRECT: solid green (slot 0)
      WmfRecord(0x012D, {0}),                     // SELECTOBJECT 0
      WmfRecord(0x02FA, {5, 0, 0, 0, 0}),         // CREATEPENINDIRECT: null pen (slot 1)
      WmfRecord(0x012D, {1}),
      WmfRecord(0x041B, {720, 720, 0, 0}),        // RECTANGLE bottom, right, top, left
  });
  const DecodedImage image = DecodeImage(Wmf(records));
  // One inch by half an inch: 96 x 48 at 96 dpi, raised fourfold.
  ASSERT_EQ(image.width, 384);
  ASSERT_EQ(image.height, 192);
  EXPECT_EQ(PixelAt(image, 100, 100), (Rgba{0, 255, 0, 255}));
  // Right of the rectangle nothing is painted, so the background stays transparent.
  EXPECT_EQ(PixelAt(image, 300, 100).a, 0);
}

TEST(Metafile, BrokenRecordsAreErrors) {
  Bytes emf_zero_size;
  // A record's size includes its own eight bytes of type and size. With 0 a reader would stay on
  // the same record for good.
  emf_zero_size.U32(43).U32(0);
  Bytes emf_past_end;
  emf_past_end.U32(43).U32(4000);
  std::vector<uint8_t> emf_cut = Emf({});
  // An enhanced metafile header takes at least 88 bytes, so 60 cut it short.
  emf_cut.resize(60);
  struct Case { const char* name; std::vector<uint8_t> bytes; const char* prefix; const char* part; };
  // Each "too short" rectangle record has a consistent size but holds two of the four coordinates
  // it needs. WMF sizes count 16-bit words, so 4000 there claims 8000 bytes.
  const Case kCases[] = {
      {"emf size 0", Emf(emf_zero_size.data()), "EMF: ", "invalid size 0"},
      {"emf past end", Emf(emf_past_end.data()), "EMF: ", "invalid size 4000"},
      {"emf short", Emf(EmfRecord(43, {1, 2}).data()), "EMF: ", "too short"},
      {"emf header", emf_cut, "EMF: ", "too short for a header"},
      {"wmf short", Wmf(WmfRecord(0x041B, {720, 720}).data()), "WMF: ", "too short"},
      {"wmf past end", Wmf(Bytes().U32(4000).U16(0x041B).data()), "WMF: ", "invalid size"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ExpectImageError(c.bytes, c.prefix, c.part);
  }
}

TEST(Metafile, CorpusDrawingsKeepTheirProportions) {
  TOLMREPORTS_SKIP_WITHOUT_CORPUS("images");
  struct Case { const char* file; double aspect; };
  const Case kCases[] = {{"emf/pillow/drawing.emf", 1.0}, {"wmf/pillow/drawing.wmf", 1.0},
                         {"emf/wmf2svg/fulltest.emf", 4.0 / 3}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.file);
    const DecodedImage image = DecodeImage(ReadCorpus(c.file));
    EXPECT_GE(std::max(image.width, image.height), kMetafileMinLongSide / 4);
    // The tolerance leaves room for rounding both sides to whole pixels.
    EXPECT_NEAR(double(image.width) / image.height, c.aspect, 0.02);
    EXPECT_TRUE(AnyAlpha(image, Opaque));  // something was drawn
  }
}

}  // namespace
}  // namespace tolmreports::platform
