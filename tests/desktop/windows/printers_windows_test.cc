// The printers that the Windows build sees under Wine: those of the CUPS scheduler that
// CUPS_SERVER names, here the private one of the tests.
#include <gtest/gtest.h>

#include <algorithm>

#include "desktop/windows/wine_desktop_util.h"
#include "platform/printers.h"

namespace tolmreports {
namespace {

TEST(WindowsPrintersTest, TheSpoolerListsTheQueuesOfThePrivateSchedulerWithItsDefault) {
  if (winetest::ServicesFolder().empty()) GTEST_SKIP() << "the private printing services are not running";
  const platform::InstalledPrinters installed = platform::ListInstalledPrinters();
  for (const char* queue : {"Financeiro", "Recepcao"}) {
    EXPECT_NE(std::find(installed.names.begin(), installed.names.end(), queue), installed.names.end()) << queue;
  }
  EXPECT_EQ(installed.default_name, "Financeiro");
}

}  // namespace
}  // namespace tolmreports
