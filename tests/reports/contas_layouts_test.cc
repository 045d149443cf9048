// The payable layout is the receivable one but for the objects that set the two reports apart:
// the title, some column titles and fields moved, and the fields of codigo and of the bill's
// number. Both are compared as the engine reads them, line for line of their dumps, so that a
// change to one twin that the other lacks shows here.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/layout_dump.h"
#include "engine/layout_reader.h"

namespace tolmreports::engine {
namespace {

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// "    text Memo43: 260 1.88 ..." -> "Memo43"; "report frContasPagar: ..." -> "report".
std::string ObjectOf(const std::string& line) {
  std::istringstream in(line);
  std::string kind, name;
  in >> kind >> name;
  if (kind == "report") return kind;
  return name.substr(0, name.find(':'));
}

TEST(ContasLayouts, ThePayableLayoutDiffersFromTheReceivableOneOnlyInItsOwnObjects) {
  const std::set<std::string> kPayableOwn = {
      "report",                                                                      // frContasPagar
      "memTitulo",                                                                   // "Contas a Pagar"
      "Memo43", "Memo44", "Memo30", "Memo32", "Memo34", "Memo33", "Memo60", "Memo63",  // column titles
      "Memo45", "Memo46", "Memo27", "Memo29", "Memo31", "Memo36", "Memo37", "Memo42", "Memo40",  // fields
  };
  const std::vector<std::string> receber = Lines(DumpLayout(*LoadStoredLayout("contas_receber.xml")));
  const std::vector<std::string> pagar = Lines(DumpLayout(*LoadStoredLayout("contas_pagar.xml")));
  ASSERT_EQ(receber.size(), pagar.size());
  std::set<std::string> differing;
  for (std::size_t i = 0; i < receber.size(); ++i) {
    if (receber[i] == pagar[i]) continue;
    SCOPED_TRACE(receber[i] + "\n" + pagar[i]);
    ASSERT_EQ(ObjectOf(receber[i]), ObjectOf(pagar[i]));
    EXPECT_EQ(kPayableOwn.count(ObjectOf(pagar[i])), 1u);
    differing.insert(ObjectOf(pagar[i]));
  }
  EXPECT_EQ(differing, kPayableOwn) << "an object the payable layout should set apart is the receivable one";
}

}  // namespace
}  // namespace tolmreports::engine
