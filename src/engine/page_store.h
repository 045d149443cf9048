// The pages of a prepared report read one at a time (PageSource), from a PreparedReport in
// memory or from a page store: a report of tens of thousands of pages kept as compact
// display lists in a scratch file and decoded again on demand, so that a preview of a
// million rows holds a few pages in memory, not the whole report.
//
// A stored page is its clips, its pictures (by their index in the store's list of images,
// which stays in memory) and its primitives in drawing order, each as few bytes as it
// takes: a run keeps its y and its font, size, colour, decoration and clip only where they
// differ from the run before it, and its glyphs only where they are not the ones that its
// font gives its text. A page read back is the page that was stored, primitive for
// primitive and bit for bit.
#ifndef TOLMREPORTS_ENGINE_PAGE_STORE_H_
#define TOLMREPORTS_ENGINE_PAGE_STORE_H_

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/prepared_page.h"
#include "platform/font_service.h"
#include "platform/writable_file.h"
#include "tolmreports.h"

namespace tolmreports::engine {

// A page's paper, known without reading the page.
struct PageFormat {
  double width_mm = 0, height_mm = 0;
  PageOrientation orientation = PageOrientation::kPortrait;
  double width_units() const { return width_mm * 96.0 / 25.4; }
  double height_units() const { return height_mm * 96.0 / 25.4; }
};

class PageSource {
 public:
  virtual ~PageSource() = default;
  virtual int page_count() const = 0;
  // REQUIRES: 0 <= index < page_count().
  virtual PageFormat Format(int index) const = 0;
  // The page `index`, alive while the pointer is held. Safe to call from several threads.
  // Throws PageStoreError when a stored page cannot be read back.
  // REQUIRES: 0 <= index < page_count().
  virtual std::shared_ptr<const PreparedPage> Page(int index) const = 0;
  virtual const std::vector<OutlineEntry>& outline() const = 0;
  // What the pages cut off of the report (empty when nothing, or not known).
  virtual CutOff cut_off() const { return {}; }
};

// A prepared report in memory as a page source: borrowed (it must outlive this object) or
// owned.
class ReportPages final : public PageSource {
 public:
  explicit ReportPages(const PreparedReport& report) : report_(&report) {}
  explicit ReportPages(PreparedReport&& report)
      : owned_(std::make_unique<PreparedReport>(std::move(report))), report_(owned_.get()) {}

  int page_count() const override { return static_cast<int>(report_->pages.size()); }
  PageFormat Format(int index) const override;
  std::shared_ptr<const PreparedPage> Page(int index) const override;
  const std::vector<OutlineEntry>& outline() const override { return report_->outline; }
  CutOff cut_off() const override { return report_->cut_off; }
  const PreparedReport& report() const { return *report_; }

 private:
  std::unique_ptr<PreparedReport> owned_;
  const PreparedReport* report_;
};

// The store cannot keep or give back a page: its scratch file cannot be made, the disk is
// full, a read fails. The message says which, with the system's reason.
class PageStoreError : public Error {
 public:
  using Error::Error;
};

class PageStore final : public PageSource {
 public:
  // `fonts` is the service that prepared the pages (the glyphs that a font gives a text
  // are mapped with it again); borrowed, it must outlive the store. The scratch file is made
  // with the first page. `cached_pages` decoded pages are kept for the next reads.
  explicit PageStore(const platform::FontService& fonts, int cached_pages = 16);
  ~PageStore() override;
  PageStore(const PageStore&) = delete;
  PageStore& operator=(const PageStore&) = delete;

  // Appends a page. Throws PageStoreError when the scratch file cannot be made or written
  // (a full disk); the pages stored before stay readable.
  void Add(const PreparedPage& page);
  void set_outline(std::vector<OutlineEntry> outline) { outline_ = std::move(outline); }
  void set_cut_off(CutOff cut_off) { cut_off_ = std::move(cut_off); }

  int page_count() const override { return static_cast<int>(index_.size()); }
  PageFormat Format(int index) const override { return index_[index].format; }
  std::shared_ptr<const PreparedPage> Page(int index) const override;
  const std::vector<OutlineEntry>& outline() const override { return outline_; }
  CutOff cut_off() const override { return cut_off_; }

  // The bytes of the pages as stored (in the scratch file and its buffer), for the
  // benchmarks' accounting.
  std::uint64_t stored_bytes() const { return end_; }

 private:
  struct Entry {
    std::uint64_t offset;
    std::uint32_t size;
    PageFormat format;
  };
  void Encode(const PreparedPage& page);
  std::shared_ptr<PreparedPage> Decode(int index, const std::string& bytes) const;
  void FlushLocked() const;
  [[noreturn]] void Fail(const std::string& what, const std::string& reason) const;

  const platform::FontService& fonts_;
  std::vector<Entry> index_;
  std::vector<std::shared_ptr<const Image>> images_;
  std::map<const Image*, std::uint32_t> image_index_;
  std::vector<OutlineEntry> outline_;
  CutOff cut_off_;
  std::uint64_t end_ = 0;  // the bytes stored in all

  mutable std::mutex mutex_;  // guards what follows
  mutable std::unique_ptr<platform::ScratchFile> file_;
  mutable std::filesystem::path folder_;
  mutable std::string buffer_;      // encoded pages not yet written, from written_ on
  mutable std::uint64_t written_ = 0;
  mutable std::vector<platform::GlyphId> glyphs_;  // scratch of Encode
  struct Cached {
    int index;
    std::uint64_t used;
    std::shared_ptr<const PreparedPage> page;
  };
  mutable std::vector<Cached> cache_;
  mutable std::uint64_t uses_ = 0;
  int cached_pages_;
};

}  // namespace tolmreports::engine

#endif  // TOLMREPORTS_ENGINE_PAGE_STORE_H_
