// The output-directory device: when the run is given an output folder <dir>
// (TOLMREPORTS_OUTPUT), printing and previewing write files instead of using a printer or a
// window. Each print or preview writes
// <dir>/<EntryPoint>-<n>.pdf and <dir>/<EntryPoint>-<n>.json, n = 1, 2, ... the first number
// for which neither file exists yet. The JSON object holds "entryPoint", "output" ("print" or
// "preview"), "printer" (the printer a dialog would have preselected) and "pages".
//
// A report is written under hidden temporary names of its own (".<EntryPoint>-<token>.pdf",
// with ".part" while it grows, and its ".json"), guarded by a lock file of the same form held
// while they exist; a report begun removes the temporaries whose lock no live run holds (a
// run killed while it wrote), and never those of a live one.
#ifndef TOLMREPORTS_RENDER_OUTPUT_DIRECTORY_H_
#define TOLMREPORTS_RENDER_OUTPUT_DIRECTORY_H_

#include <filesystem>
#include <string>

#include "platform/font_service.h"
#include "render/output_device.h"
#include "render/pdf_writer.h"

namespace tolmreports::render {

class OutputDirectoryDevice final : public OutputDevice {
 public:
  // `fonts` is the service that prepared the reports; borrowed, it must outlive the device.
  // The folder is created when the first file is written, or by CheckWritable.
  OutputDirectoryDevice(std::filesystem::path directory, const platform::FontService& fonts,
                        PdfOptions options = {});

  // Creates the folder when it does not exist and checks that the files of a report of
  // `entry_point` can be written in it: a file named like the longest of them (the names of
  // the folder's own runs' temporaries, with their random part) is made and removed again,
  // and the folder's file system has at least 1 MiB free. So a run refuses to start before
  // it reads the host's files where it could not write its report.
  // Throws OutputError naming the folder and the system's reason.
  void CheckWritable(std::string_view entry_point) const;
  void CheckCanDeliver(std::string_view entry_point, ExpectedOutput expected) override;

  // Writes the PDF as pages come, under a temporary name; Finish claims the pair's names.
  std::unique_ptr<PageStream> BeginPages(std::string_view entry_point) override;

  // Write the PDF, then the JSON (so a JSON file means its PDF is complete).
  // Throw OutputError naming the file or folder that cannot be written.
  void Print(const engine::PreparedReport& report, const OutputRequest& request) override;
  void Preview(const engine::PreparedReport& report, const OutputRequest& request) override;

  // The PDF written last; empty before the first.
  const std::filesystem::path& last_pdf() const { return last_pdf_; }

 private:
  class Stream;
  void Write(const engine::PreparedReport& report, const OutputRequest& request, OutputKind kind);

  std::filesystem::path directory_;
  const platform::FontService& fonts_;
  PdfOptions options_;
  std::filesystem::path last_pdf_;
};

}  // namespace tolmreports::render

#endif  // TOLMREPORTS_RENDER_OUTPUT_DIRECTORY_H_
