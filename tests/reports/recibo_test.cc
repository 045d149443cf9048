// The receipt's and the transfer receipt's steps and layouts as they prepare: the
// place-and-date line, the copies of the first record, the amount's decimal mark, text cut at
// its box, and the rule that a receipt is never printed blank.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>

#include "engine/preparation.h"
#include "exchange/classe_cria_datasets.h"
#include "reports/financial/recibo/recibo_module.h"
#include "reports/financial/recibo/recibo_steps.h"
#include "reports/financial/recibo_transferencia/recibo_transferencia_module.h"
#include "recibo_fixture.h"
#include "testing/fake_font_service.h"
#include "testing/test_support.h"

namespace tolmreports::reports {
namespace {

using testing::Recibo;
using testing::ReciboPacket;
using testing::Words;

// Brazilian Portuguese but for the decimal mark, a point, and the thousands separator, a comma.
engine::RegionalSettings PointDecimals() {
  engine::RegionalSettings rs = engine::RegionalSettings::PtBr();
  rs.decimal_separator = ".";
  rs.thousand_separator = ",";
  return rs;
}

TEST(LocalDataExtenso, PutsTheCityBeforeTheDateInCapitals) {
  engine::RegionalSettings turkish = engine::RegionalSettings::PtBr();
  turkish.icu_locale = "tr_TR";
  struct Case {
    const char* locale;
    const engine::RegionalSettings* regional;
    platform::LocalDateTime now;
    const char* expected;
  };
  const Case kCases[] = {
      {"pt_BR", &engine::RegionalSettings::PtBr(), {2026, 3, 5, 9, 30, 0, 0},
       "[DataSetRecibo.\"municipio\"], 05 DE MARÇO DE 2026"},
      {"pt_BR", &engine::RegionalSettings::PtBr(), {2027, 1, 1, 0, 0, 0, 0},
       "[DataSetRecibo.\"municipio\"], 01 DE JANEIRO DE 2027"},
      // Turkish rules dot the capital I; the field's name must still name the field.
      {"tr_TR", &turkish, {2026, 4, 9, 23, 59, 59, 999}, "[DataSetRecibo.\"municipio\"], 09 DE ABRİL DE 2026"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(recibo::LocalDataExtenso(c.now, *c.regional), c.expected) << c.locale;
  }
}

// A receipt module with its datasets attached from an exchange folder, as the run attaches
// them, prepared with the uniform test fonts.
class ReciboTest : public ::testing::Test {
 protected:
  ReciboTest() {
    context_.folder = folder_.path();
    context_.now = [] { return platform::LocalDateTime{2026, 3, 5, 9, 30, 0, 0}; };
    Use<TDataModuleRecibos>();
  }

  template <class Module>
  void Use() {
    module_ = NewDataModule<Module>();
    report().ClearDataSets();
  }
  engine::Report& report() { return module_->report(); }

  void Attach(const std::string& name, const std::string& packet) {
    std::ofstream(folder_.path() / (name + ".xml"), std::ios::binary) << packet;
    exchange::TClasseCriaDataSets::New()->Criar(folder_.path(), name, report(), nullptr);
  }

  // The receipt's PrepararRelatorio, then preparation.
  void Prepare(const engine::RegionalSettings& regional = engine::RegionalSettings::PtBr()) {
    context_.regional = regional;
    recibo::PrepararRelatorio(report(), context_);
    prepared_ = engine::PrepareReport(report(), fonts_, regional, &trace_);
  }

  // The text of the `occurrence`-th printing of `name` on page `page`.
  std::string Printed(std::size_t page, const char* name, int occurrence = 0) {
    const engine::PrintedObject* object = trace_.Find(page, name, occurrence);
    EXPECT_NE(object, nullptr) << name << " " << occurrence;
    return object != nullptr ? object->text : "";
  }

  test::TempDir folder_;
  RunContext context_;
  std::unique_ptr<DataModule> module_;
  test::FakeFontService fonts_{test::Advances::kUniform};
  engine::PreparationTrace trace_;
  engine::PreparedReport prepared_;
};

TEST_F(ReciboTest, ThreeIdenticalCopiesOfTheFirstRecordOnOneSheet) {
  Recibo first;
  first.municipio = "são paulo";
  Recibo second;
  second.recibo = "124";
  second.valor = "99";
  second.de = "José";
  second.municipio = "Campinas";
  Attach("Outro", ReciboPacket({second}));
  Attach("DataSetRecibo", ReciboPacket({first, second, second}));
  Prepare();

  EXPECT_EQ(trace_.BandTrace(), "md md md");
  for (int copy = 0; copy < 3; ++copy) {
    SCOPED_TRACE(copy);
    EXPECT_EQ(Printed(0, "memNumRecibo", copy), "123");
    EXPECT_EQ(Printed(0, "memPeriodo", copy), "RECIBO");
    EXPECT_EQ(Printed(0, "memValor", copy), "R$ 1.250,50");
    EXPECT_EQ(Printed(0, "memDevedor", copy), first.de);
    EXPECT_EQ(Printed(0, "memValorExtenso", copy), first.valor_extenso);
    EXPECT_EQ(Printed(0, "memReferente", copy), first.referente);
    EXPECT_EQ(Printed(0, "Memo16", copy), first.nm_hospital);
    // The city as stored, the date in capitals, the same date on every copy.
    EXPECT_EQ(Printed(0, "memLocalDataExtenso", copy), "são paulo, 05 DE MARÇO DE 2026");
  }
  // No logo file: the logo is hidden.
  EXPECT_EQ(trace_.Find(0, "PictureLogo"), nullptr);
}

TEST_F(ReciboTest, TheReceiptsAmountHasACommaBeforeItsDecimalsTheTransfersTheRegionalMark) {
  struct Case {
    bool transfer;
    bool point_decimals;
    const char* expected;
  };
  const Case kCases[] = {
      {false, false, "R$ 1.250,50"},
      {false, true, "R$ 1,250,50"},
      {true, false, "1.250,50"},
      {true, true, "1,250.50"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(::testing::Message() << (c.transfer ? "transfer" : "receipt") << ", point " << c.point_decimals);
    if (c.transfer) {
      Use<TDataModuleReciboTransferencia>();
    } else {
      Use<TDataModuleRecibos>();
    }
    Attach("DataSetRecibo", ReciboPacket({Recibo{}}));
    Prepare(c.point_decimals ? PointDecimals() : engine::RegionalSettings::PtBr());
    EXPECT_EQ(Printed(0, "memValor"), c.expected);
  }
}

TEST_F(ReciboTest, TheTransferReceiptPrintsEachOfItsTwoCopiesOnAPageOfItsOwn) {
  Use<TDataModuleReciboTransferencia>();
  Recibo second;
  second.de = "Caixa 02";
  Attach("DataSetRecibo", ReciboPacket({Recibo{}, second}));
  Prepare();
  EXPECT_EQ(trace_.BandTrace(), "md\nmd");
  for (std::size_t page = 0; page < 2; ++page) {
    EXPECT_EQ(Printed(page, "memDevedor"), "Maria Aparecida dos Santos");
    EXPECT_EQ(Printed(page, "Memo1"), "Tesouraria");
    EXPECT_EQ(Printed(page, "Memo7"), "Caixa 01");
    EXPECT_EQ(Printed(page, "memTitulo"), "RECIBO DE TRANSFERÊNCIA");
  }
  ASSERT_EQ(prepared_.pages.size(), 2u);
  EXPECT_DOUBLE_EQ(prepared_.pages[0].width_mm(), 80);
  EXPECT_DOUBLE_EQ(prepared_.pages[0].height_mm(), 160);
}

// Where the band does not stretch, a text that does not fit is cut at its box: the lines that
// start below the box are not drawn, the rest is clipped to the box, and the copy keeps its
// height. A one-line text longer than its width is clipped at its width.
TEST_F(ReciboTest, TextBeyondItsBoxIsCutAndTheCopyDoesNotGrow) {
  struct Case {
    bool transfer;
    const char* object;
  };
  const Case kCases[] = {
      {false, "memReferente"}, {false, "Memo16"}, {false, "memDevedor"}, {false, "memNumRecibo"},
      {true, "memReferente"},  {true, "Memo1"},
  };
  Recibo long_texts;
  long_texts.referente = long_texts.observacao = Words(400);
  long_texts.nm_hospital = Words(40);
  long_texts.de = long_texts.para = Words(40);
  long_texts.recibo = "0123456789012345678901234567890123456789";
  for (const Case& c : kCases) {
    SCOPED_TRACE(::testing::Message() << (c.transfer ? "transfer " : "receipt ") << c.object);
    if (c.transfer) {
      Use<TDataModuleReciboTransferencia>();
    } else {
      Use<TDataModuleRecibos>();
    }
    Attach("DataSetRecibo", ReciboPacket({long_texts}));
    Prepare();
    const engine::Band* md = report().FindBand("md", engine::BandKind::kMasterData);
    ASSERT_NE(md, nullptr);
    for (const engine::PrintedBand& band : trace_.pages[0].bands) EXPECT_DOUBLE_EQ(band.height, md->height);

    const engine::PrintedObject* printed = trace_.Find(0, c.object);
    const auto* object = report().Find<engine::TextObject>(c.object);
    ASSERT_NE(printed, nullptr);
    ASSERT_NE(object, nullptr);
    EXPECT_DOUBLE_EQ(printed->height, object->bounds.height);
    const engine::PreparedPage& page = prepared_.pages[0];
    int drawn = 0;
    for (const engine::TextRun& run : page.texts()) {
      const bool in_box_rows = run.y >= printed->top && run.y <= printed->top + printed->height + run.size;
      if (!in_box_rows || printed->text.find(page.Text(run)) == std::string::npos) continue;
      ++drawn;
      ASSERT_NE(run.clip, engine::kNoClip) << page.Text(run);
      const engine::Rect& clip = page.clips()[run.clip];
      EXPECT_NEAR(clip.y + clip.height, printed->top + printed->height, 1e-3);
      EXPECT_NEAR(clip.x + clip.width, printed->left + printed->width, 1e-3);
    }
    const int lines = static_cast<int>(std::count(printed->text.begin(), printed->text.end(), '\n')) + 1;
    EXPECT_GE(drawn, 1);
    EXPECT_LT(drawn, lines + (lines == 1 ? 1 : 0)) << "lines below the box are drawn";
  }
}

// A receipt is a document someone signs: without a record of DataSetRecibo nothing is printed.
TEST_F(ReciboTest, WithoutARecordOfDataSetReciboTheRunStopsSayingWhy) {
  struct Case {
    const char* name;
    std::string packet;  // empty: no file
    const char* message;
  };
  const Case kCases[] = {
      {"Recibos", ReciboPacket({Recibo{}}), "DataSetRecibo: the configuration names no dataset DataSetRecibo"},
      {"DataSetRecibo", "", "DataSetRecibo: Missing data provider or data packet"},
      {"DataSetRecibo", ReciboPacket({}), "DataSetRecibo: the dataset has no record to print"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.message);
    Use<TDataModuleRecibos>();
    if (c.packet.empty()) {
      std::filesystem::remove(folder_.path() / "DataSetRecibo.xml");
      exchange::TClasseCriaDataSets::New()->Criar(folder_.path(), c.name, report(), nullptr);
    } else {
      Attach(c.name, c.packet);
    }
    try {
      recibo::ExigirRegistroRecibo(report());
      ADD_FAILURE() << "no error";
    } catch (const DataError& e) {
      EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << e.what();
    }
  }
  // The dataset's name in another letter case is the same dataset, as in the expressions.
  Use<TDataModuleRecibos>();
  Attach("datasetrecibo", ReciboPacket({Recibo{}}));
  EXPECT_NO_THROW(recibo::ExigirRegistroRecibo(report()));
}

}  // namespace
}  // namespace tolmreports::reports
