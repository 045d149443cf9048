// Saved reports: a prepared report written to a file of this program's own format and read
// again, so that a clerk can keep what was printed and look at it or print it later.
//
// The file is "TOLMREP" and a format byte, then a zlib stream of the fonts (by the face and
// style the layout named, and the font they resolved to), the pictures, the pages with their
// primitives in drawing order, and the outline, then an end mark. Fonts are resolved again
// when the file is read; where a face resolves to another font than it did when the file was
// written, the glyphs are mapped anew from the texts.
#ifndef TOLMREPORTS_RENDER_REPORT_FILE_H_
#define TOLMREPORTS_RENDER_REPORT_FILE_H_

#include <filesystem>
#include <memory>

#include "engine/page_store.h"
#include "engine/prepared_page.h"
#include "platform/font_service.h"
#include "tolmreports.h"

namespace tolmreports::render {

// A file that is not a saved report, or is damaged. The message names the file and the fault.
class ReportFileError : public Error {
 public:
  using Error::Error;
};

inline constexpr const char* kReportFileExtension = ".tolmrep";

// Writes `report`, prepared with `fonts`, to `path` (through "<path>.part", renamed when
// complete). Throws OutputError naming the file when it cannot be written.
void SaveReport(const engine::PreparedReport& report, const platform::FontService& fonts,
                const std::filesystem::path& path);
void SaveReport(const engine::PageSource& report, const platform::FontService& fonts,
                const std::filesystem::path& path);

// Reads a saved report, resolving its fonts with `fonts`. Throws ReportFileError naming the
// file and what is wrong with it; FontError when a font cannot be resolved.
engine::PreparedReport LoadReport(const std::filesystem::path& path, platform::FontService& fonts);

// The same into a page store, read a piece at a time: a long report is held neither whole in
// memory nor twice. Throws as LoadReport, and engine::PageStoreError when the store cannot
// keep a page.
std::unique_ptr<engine::PageStore> LoadReportPages(const std::filesystem::path& path, platform::FontService& fonts);

}  // namespace tolmreports::render

#endif  // TOLMREPORTS_RENDER_REPORT_FILE_H_
