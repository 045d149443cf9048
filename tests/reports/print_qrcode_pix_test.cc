// PrintQRCodePIX end to end, as a host calls it, and as the patient's phone reads it: the
// voucher printed with a QR code that qrencode made, its PDF page rasterised at a phone
// camera's resolution, and the code read back from that picture by zbarimg.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "print_run_fixture.h"
#include "tolmreports.h"

namespace tolmreports::reports {
namespace {

using testing::Occurrences;

// The payment text that examples/qrcode_pix/pix.bmp holds: a PIX "copia e cola" code.
constexpr char kExamplePayload[] =
    "00020126580014BR.GOV.BCB.PIX01367d9f0335-8dcc-4054-9bf9-0dbd61d369065204000053039865406150.005802BR5918"
    "HOSPITAL SAO LUCAS6009SAO PAULO62160512RECIBO00012363048449";

bool HasTool(const char* tool) {
  return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

class PrintQRCodePIXTest : public testing::PrintRunTest {
 protected:
  PrintQRCodePIXTest() : PrintRunTest("PrintQRCodePIX") {}

  // The text of the QR code on page 1 of the `n`-th PDF, rasterised at `dpi` as a phone
  // camera sees the 29 mm code; empty when none can be read.
  std::string Scan(int dpi, int n = 1) {
    const std::filesystem::path png = folder() / ("scan-" + std::to_string(n) + "-" + std::to_string(dpi));
    test::CommandOutput("pdftoppm -png -singlefile -r " + std::to_string(dpi) + " '" + Pdf(n).string() + "' '" +
                        png.string() + "'");
    std::string text = test::CommandOutput("zbarimg --raw -q '" + png.string() + ".png' 2>/dev/null");
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
  }
};

TEST_F(PrintQRCodePIXTest, TheExampleVoucherPrintsOnePageWhoseCodeScans) {
  if (!HasTool("zbarimg")) GTEST_SKIP() << "zbarimg (Debian zbar-tools) is not installed";
  CopyExample("qrcode_pix");
  // What the voucher never prints, and a preview it never shows.
  Write("report.json", R"({"printer": "", "visualizar": true, "instituicao": "Hospital São Lucas",
                          "titulo": "Pagamento", "datasets": []})");
  const std::string pix = Contents("pix.bmp");
  EXPECT_EQ(PrintQRCodePIX(), 1);

  EXPECT_EQ(PdfPageSizes(), std::vector<std::string>{"226.772 x 368.504"});
  EXPECT_NE(Description().find("\"output\": \"print\""), std::string::npos) << Description();
  const std::string text = PdfText();
  EXPECT_EQ(Occurrences(text, "PIX"), 1) << text;
  EXPECT_EQ(text.find("Hospital"), std::string::npos);
  EXPECT_EQ(text.find("Pagamento"), std::string::npos);
  // The brand mark with its transparency, and the QR code brought to 180 x 180.
  const std::vector<std::string> images = PdfImages();
  ASSERT_EQ(images.size(), 3u);
  EXPECT_EQ(images[0].substr(0, images[0].rfind(' ')), "1 image 540 190 image");
  EXPECT_EQ(images[1].substr(0, images[1].rfind(' ')), "1 smask 540 190 image");
  EXPECT_EQ(images[2].substr(0, images[2].rfind(' ')), "1 image 180 180 image");
  EXPECT_EQ(Scan(200), kExamplePayload);

  // pix.bmp stays as it was, so that a second run prints the same code.
  EXPECT_FALSE(Exists("report.json"));
  EXPECT_EQ(Contents("pix.bmp"), pix);
  Write("report.json", "{}");
  EXPECT_EQ(PrintQRCodePIX(), 1);
  EXPECT_EQ(Scan(200, 2), kExamplePayload);
}

// A dynamic PIX code, whose payment the bank's server holds: a URL, lower-case letters and
// all, so qrencode writes it in bytes, a denser code than the example's.
constexpr char kDynamicPayload[] =
    "00020101021226840014br.gov.bcb.pix2562pix.example.com.br/qr/v2/cobv/9d36b84fc70b478fb95c12729b90ca2552048062"
    "530398654072487.355802BR5923HOSPITAL SAO LUCAS LTDA6009SAO PAULO61080131010062410503***50300017br.gov.bcb."
    "brcode01051.0.06304FCEE";

// Codes that qrencode makes of payments of growing length, written as pix.bmp (PNG files
// under that name), each read back from the printed voucher at the resolutions at which a
// phone camera sees the 29 mm code.
TEST_F(PrintQRCodePIXTest, TheQRCodeScansFromThePrintedVoucher) {
  if (!HasTool("qrencode") || !HasTool("zbarimg")) {
    GTEST_SKIP() << "qrencode and zbarimg (Debian qrencode, zbar-tools) are needed";
  }
  const std::string kPayments[] = {"PIX", kExamplePayload, kDynamicPayload};
  int run = 0;
  for (const std::string& text : kPayments) {
    SCOPED_TRACE(::testing::Message() << text.size() << " characters");
    const std::filesystem::path pix = folder() / "pix.bmp";
    test::CommandOutput("qrencode -l M -s 6 -m 4 -o '" + pix.string() + "' '" + text + "'");
    ASSERT_EQ(test::Contents(pix).substr(1, 3), "PNG");
    Write("report.json", "{}");
    ASSERT_EQ(PrintQRCodePIX(), 1);
    ++run;
    for (int dpi : {150, 300}) EXPECT_EQ(Scan(dpi, run), text) << dpi << " dpi";
  }
}

TEST_F(PrintQRCodePIXTest, WithoutReportJsonNothingIsReadOrPrinted) {
  CopyExample("qrcode_pix");
  std::filesystem::remove(folder() / "report.json");
  const std::string pix = Contents("pix.bmp");
  EXPECT_EQ(PrintQRCodePIX(), 0);
  EXPECT_FALSE(std::filesystem::exists(Pdf()));
  EXPECT_EQ(Contents("pix.bmp"), pix);
}

}  // namespace
}  // namespace tolmreports::reports
