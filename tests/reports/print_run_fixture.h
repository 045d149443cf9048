// A fixture for the reports' end-to-end runs, as a host calls an entry point: an exchange
// folder and an output folder (TOLMREPORTS_FOLDER and TOLMREPORTS_OUTPUT name them during the
// test), and what the run wrote there, read back with poppler's tools: the PDF's pages, their
// sizes, text, words with their boxes and pictures, and the description beside it.
#ifndef TOLMREPORTS_TESTS_REPORTS_PRINT_RUN_FIXTURE_H_
#define TOLMREPORTS_TESTS_REPORTS_PRINT_RUN_FIXTURE_H_

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "testing/test_support.h"

namespace tolmreports::reports::testing {

// A word of a PDF page with its box, in points from the page's top-left corner.
struct Word {
  double x0, y0, x1, y1;
  std::string text;
};

class PrintRunTest : public ::testing::Test {
 protected:
  // `entry_point` names the files of the run's output ("PrintRecibo-1.pdf"). A test that runs
  // other entry points too reads their outputs by naming them to the readers below.
  explicit PrintRunTest(std::string entry_point) : entry_point_(std::move(entry_point)) {}

  void SetUp() override {
    setenv("TOLMREPORTS_FOLDER", folder_.path().c_str(), 1);
    setenv("TOLMREPORTS_OUTPUT", output_.path().c_str(), 1);
  }
  void TearDown() override {
    unsetenv("TOLMREPORTS_FOLDER");
    unsetenv("TOLMREPORTS_OUTPUT");
  }

  const std::filesystem::path& folder() const { return folder_.path(); }
  const std::filesystem::path& output() const { return output_.path(); }
  void Write(const std::string& name, const std::string& bytes) {
    std::ofstream(folder_.path() / name, std::ios::binary) << bytes;
  }
  bool Exists(const std::string& name) const { return std::filesystem::exists(folder_.path() / name); }
  std::string Contents(const std::string& name) const { return test::Contents(folder_.path() / name); }
  // The folder examples/<example> of the source tree.
  static std::filesystem::path Example(const std::string& example) {
    return std::filesystem::path(TOLMREPORTS_SOURCE_DIR) / "examples" / example;
  }
  // Copies the files of examples/<example> into the exchange folder, over those of the same
  // names that an earlier run left there (the logo, which a run keeps).
  void CopyExample(const std::string& example) {
    for (const auto& entry : std::filesystem::directory_iterator(Example(example))) {
      std::filesystem::copy_file(entry.path(), folder_.path() / entry.path().filename(),
                                 std::filesystem::copy_options::overwrite_existing);
    }
  }

  // The PDF of the `n`-th output of `entry_point` (the fixture's when it is empty), and the
  // JSON description beside it. The readers after these read the first PDF of theirs.
  std::filesystem::path Pdf(int n = 1, const std::string& entry_point = "") const {
    return Output(n, entry_point, ".pdf");
  }
  std::string Description(int n = 1, const std::string& entry_point = "") const {
    return test::Contents(Output(n, entry_point, ".json"));
  }
  // The text of page `page` (from 1), or of every page, as pdftotext lays it out.
  std::string PdfText(int page = 0, const std::string& entry_point = "") const {
    const std::string pages = page > 0 ? " -f " + std::to_string(page) + " -l " + std::to_string(page) : "";
    return test::CommandOutput("pdftotext -layout" + pages + " '" + Pdf(1, entry_point).string() + "' -");
  }
  // The words of page `page` (from 1), line by line from the top, each line from the left; a
  // word belongs to the line of the words whose tops are within 3 points of its own.
  std::vector<Word> Words(int page, const std::string& entry_point = "") const {
    const std::string n = std::to_string(page);
    std::istringstream lines(
        test::CommandOutput("pdftotext -bbox -f " + n + " -l " + n + " '" + Pdf(1, entry_point).string() + "' -"));
    std::vector<Word> words;
    // <word xMin="37.8" yMin="20.1" xMax="70.2" yMax="31.0">Total</word>
    for (std::string line; std::getline(lines, line);) {
      const std::size_t open = line.find("<word "), close = line.find("</word>");
      if (open == std::string::npos || close == std::string::npos) continue;
      const std::size_t text = line.find('>', open) + 1;
      words.push_back({Attribute(line, "xMin"), Attribute(line, "yMin"), Attribute(line, "xMax"),
                       Attribute(line, "yMax"), line.substr(text, close - text)});
    }
    std::stable_sort(words.begin(), words.end(), [](const Word& a, const Word& b) { return a.y0 < b.y0; });
    double line_top = 0;
    std::vector<std::pair<double, std::size_t>> lines_of;  // a word's line top, its index
    for (std::size_t i = 0; i < words.size(); ++i) {
      if (i == 0 || words[i].y0 - line_top >= 3) line_top = words[i].y0;
      lines_of.push_back({line_top, i});
    }
    std::stable_sort(lines_of.begin(), lines_of.end(), [&](const auto& a, const auto& b) {
      return a.first != b.first ? a.first < b.first : words[a.second].x0 < words[b.second].x0;
    });
    std::vector<Word> ordered;
    for (const auto& [top, i] : lines_of) ordered.push_back(words[i]);
    return ordered;
  }
  int PdfPages(const std::string& entry_point = "") const {
    std::istringstream info(test::CommandOutput("pdfinfo '" + Pdf(1, entry_point).string() + "'"));
    for (std::string key, value; info >> key;) {
      if (key == "Pages:" && info >> value) return std::stoi(value);
    }
    return 0;
  }
  // The size of each page in points, as pdfinfo gives it: "226.772 x 453.543".
  std::vector<std::string> PdfPageSizes(const std::string& entry_point = "") const {
    std::istringstream info(test::CommandOutput("pdfinfo -f 1 -l 1000 '" + Pdf(1, entry_point).string() + "'"));
    std::vector<std::string> sizes;
    for (std::string line; std::getline(info, line);) {
      const std::size_t at = line.find(" size: ");
      if (line.rfind("Page ", 0) != 0 || at == std::string::npos) continue;
      std::istringstream fields(line.substr(at + 7));
      std::string width, by, height;
      fields >> width >> by >> height;
      sizes.push_back(width + " x " + height);
    }
    return sizes;
  }
  // The pictures pdfimages lists, one "page type width height encoding object" a line:
  //   "1 image 104 60 image 5"
  std::vector<std::string> PdfImages(const std::string& entry_point = "") const {
    std::istringstream list(test::CommandOutput("pdfimages -list '" + Pdf(1, entry_point).string() + "'"));
    std::vector<std::string> images;
    std::string line;
    std::getline(list, line);
    std::getline(list, line);  // the heading and its rule
    while (std::getline(list, line)) {
      std::istringstream fields(line);
      std::string page, number, type, width, height, color, components, bits, encoding, interpolate, object;
      fields >> page >> number >> type >> width >> height >> color >> components >> bits >> encoding >> interpolate >>
          object;
      images.push_back(page + " " + type + " " + width + " " + height + " " + encoding + " " + object);
    }
    return images;
  }

 private:
  std::filesystem::path Output(int n, const std::string& entry_point, const char* extension) const {
    return output_.path() / ((entry_point.empty() ? entry_point_ : entry_point) + "-" + std::to_string(n) + extension);
  }
  // The value of attribute `name` in a pdftotext -bbox line; 0 when the line has none.
  static double Attribute(const std::string& line, const std::string& name) {
    const std::size_t at = line.find(name + "=\"");
    return at == std::string::npos ? 0 : std::atof(line.c_str() + at + name.size() + 2);
  }

  std::string entry_point_;
  test::TempDir folder_, output_;
};

// `text` with every run of blanks made one blank, so that columns laid out by pdftotext read
// as words.
inline std::string Squeezed(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c != ' ' || out.empty() || out.back() != ' ') out += c;
  }
  return out;
}

// How many times `part` occurs in `text`.
inline int Occurrences(const std::string& text, const std::string& part) {
  int n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

}  // namespace tolmreports::reports::testing

#endif  // TOLMREPORTS_TESTS_REPORTS_PRINT_RUN_FIXTURE_H_
