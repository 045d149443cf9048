// The output-directory device: when the run is given an output folder <dir>
// (TOLMREPORTS_OUTPUT), printing and previewing write files instead of using a printer or a
// window. Each print or preview writes
// <dir>/<EntryPoint>-<n>.pdf and <dir>/<EntryPoint>-<n>.json, n = 1, 2, ... the first number
// for which neither file exists yet. The JSON object holds "entryPoint", "output" ("print" or
// "preview"), "printer" (the printer a dialog would have preselected) and "pages".
#ifndef TOLMREPORTS_RENDER_OUTPUT_DIRECTORY_H_
#define TOLMREPORTS_RENDER_OUTPUT_DIRECTORY_H_

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "platform/font_service.h"
#include "render/output_device.h"
#include "render/pdf_writer.h"

namespace tolmreports::render {

class OutputDirectoryDevice final : public OutputDevice {
 public:
  // `fonts` is the service that prepared the reports; borrowed, it must outlive the device.
  // The folder is created when the first file is written.
  OutputDirectoryDevice(std::filesystem::path directory, const platform::FontService& fonts,
                        PdfOptions options = {});

  // Write the PDF, then the JSON (so a JSON file means its PDF is complete).
  // Throw OutputError naming the file or folder that cannot be written.
  void Print(const engine::PreparedReport& report, const OutputRequest& request) override;
  void Preview(const engine::PreparedReport& report, const OutputRequest& request) override;

  // A report's PDF written page by page while the report is prepared, so that no prepared
  // page is kept: the pages go into the folder under a provisional name until Print or
  // Preview of the stream numbers the file and writes its JSON, as they do for a prepared
  // report. A stream destroyed before that leaves no file behind.
  class PdfStream {
   public:
    ~PdfStream();
    PdfStream(const PdfStream&) = delete;
    PdfStream& operator=(const PdfStream&) = delete;

    // Writes one page; it may be freed once this returns. Throws OutputError.
    void AddPage(const engine::PreparedPage& page) { writer_.AddPage(page); }

   private:
    friend class OutputDirectoryDevice;
    PdfStream(std::filesystem::path provisional, const platform::FontService& fonts, const PdfOptions& options);
    std::filesystem::path provisional_;
    PdfWriter writer_;
    bool finished_ = false;
  };

  // Starts the PDF of a report of `entry_point`, for one Print or Preview of it.
  // Throws OutputError when the folder or the file cannot be created.
  std::unique_ptr<PdfStream> StartPdf(std::string_view entry_point);
  // Finish the stream's PDF, give it the next number and write its JSON.
  // Throw OutputError naming the file that cannot be written. REQUIRES: not delivered before.
  void Print(PdfStream& stream, const OutputRequest& request);
  void Preview(PdfStream& stream, const OutputRequest& request);

  // The PDF written last; empty before the first.
  const std::filesystem::path& last_pdf() const { return last_pdf_; }

 private:
  void Write(const engine::PreparedReport& report, const OutputRequest& request, const char* output);
  void Deliver(PdfStream& stream, const OutputRequest& request, const char* output);
  // Creates the folder; the names of the next PDF and JSON of `entry_point`.
  std::pair<std::filesystem::path, std::filesystem::path> NextFiles(std::string_view entry_point) const;
  void WriteDescription(const std::filesystem::path& json, const OutputRequest& request, const char* output,
                        int pages);

  std::filesystem::path directory_;
  const platform::FontService& fonts_;
  PdfOptions options_;
  std::filesystem::path last_pdf_;
};

}  // namespace tolmreports::render

#endif  // TOLMREPORTS_RENDER_OUTPUT_DIRECTORY_H_
