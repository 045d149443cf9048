// The PDF device: writes prepared pages as a PDF file, one PDF page per prepared page of its
// paper size, 1 report unit = 0.75 pt. Fonts are embedded as subsets (TrueType outlines in
// CID fonts, with a ToUnicode map so that readers can search and copy the text), content
// streams are Flate-compressed, JPEG pictures pass through as they were read.
//
// Pages stream to the file as they are added; only the fonts' glyph lists and the pictures
// already written are kept until the end.
#ifndef TOLMREPORTS_RENDER_PDF_WRITER_H_
#define TOLMREPORTS_RENDER_PDF_WRITER_H_

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/prepared_page.h"
#include "platform/font_service.h"

namespace tolmreports::render {

struct PdfOptions {
  std::string title = {};                // the document's title in its information dictionary
  int compression_level = 1;          // zlib level of the content streams: 1 is fast, 9 small
  // Threads that build and compress pages while the caller prepares the next ones: -1 for a
  // few when the machine has cores to spare, 0 to work on the calling thread. The file is the
  // same either way.
  int threads = -1;
};

class PdfWriter {
 public:
  // Starts a PDF at `path`. The file appears under that name only when Finish succeeds; until
  // then it is written beside it as "<path>.part", which is removed if the writer is destroyed
  // unfinished. `fonts` must be the service that prepared the pages; it is borrowed and must
  // outlive the writer. Throws OutputError naming the file when it cannot be created.
  PdfWriter(const std::filesystem::path& path, const platform::FontService& fonts,
            const PdfOptions& options = {});
  ~PdfWriter();
  PdfWriter(const PdfWriter&) = delete;
  PdfWriter& operator=(const PdfWriter&) = delete;

  // Writes one page. The page is not kept: it may be freed once this returns.
  // Throws OutputError when the file cannot be written or a picture cannot be embedded.
  // REQUIRES: Finish has not been called.
  void AddPage(const engine::PreparedPage& page);
  // The same for a page given up by the caller, which is spared a copy: its content is built
  // on the compressor threads. A failure of that building (running out of memory) is thrown
  // by a later AddPage or by Finish.
  void AddPage(engine::PreparedPage&& page);

  // Writes the fonts, the page tree and the cross-reference table, and gives the file its
  // name. Throws OutputError (write failure) or platform::FontError (a font file unreadable).
  void Finish();

  int page_count() const;
  std::uint64_t bytes_written() const;

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

// Writes a whole prepared report to `path`. Throws as PdfWriter does.
void WritePdf(const engine::PreparedReport& report, const std::filesystem::path& path,
              const platform::FontService& fonts, const PdfOptions& options = {});

}  // namespace tolmreports::render

#endif  // TOLMREPORTS_RENDER_PDF_WRITER_H_
