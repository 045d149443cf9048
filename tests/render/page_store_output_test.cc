// What the preview delivers from its page store is what it delivers from the prepared report
// in memory: the same PDF, saved report and PNG, byte for byte.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "engine/page_store.h"
#include "engine/preparation.h"
#include "engine/sample_sales.h"
#include "render/desktop_device.h"
#include "testing/test_support.h"

namespace tolmreports::render {
namespace {

std::string Contents(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(PageStoreOutputTest, PdfSavedReportAndPngFromTheStoreAreByteIdentical) {
  std::unique_ptr<platform::FontService> fonts = platform::NewFontService();
  std::unique_ptr<engine::Report> report = engine::testing::SampleSalesReport();
  const engine::PreparedReport prepared = engine::PrepareReport(*report, *fonts, engine::RegionalSettings::PtBr());
  auto store = std::make_unique<engine::PageStore>(*fonts, 1);
  for (const engine::PreparedPage& page : prepared.pages) store->Add(page);
  store->set_outline(prepared.outline);

  OutputRequest request;
  request.entry_point = "PrintProbe";
  request.title = "Vendas";
  PreparedReportModel in_memory(prepared, request, *fonts, nullptr);
  PreparedReportModel stored(std::move(store), request, *fonts, nullptr);
  ASSERT_EQ(stored.page_count(), in_memory.page_count());
  ASSERT_GT(stored.page_count(), 1);

  test::TempDir folder;
  const std::filesystem::path& f = folder.path();
  in_memory.ExportPdf(f / "memory.pdf");
  stored.ExportPdf(f / "store.pdf");
  in_memory.Save(f / "memory.tolmrep");
  stored.Save(f / "store.tolmrep");
  in_memory.ExportPng(f / "memory.png", 1);
  stored.ExportPng(f / "store.png", 1);
  for (const char* kind : {".pdf", ".tolmrep", ".png"}) {
    const std::string expected = Contents(f / (std::string("memory") + kind));
    ASSERT_FALSE(expected.empty()) << kind;
    EXPECT_TRUE(Contents(f / (std::string("store") + kind)) == expected) << kind << " differs";
  }
  EXPECT_EQ(stored.Outline().size(), in_memory.Outline().size());
}

}  // namespace
}  // namespace tolmreports::render
