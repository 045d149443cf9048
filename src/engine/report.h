// The report component: a report's pages with their bands and objects, its settings, and its
// dataset list (DataSets). The report owns every component it holds, also those added at run
// time (objects, report datasets, the datasets the loader attaches), and frees them with
// itself. Components are found by name without regard to letter case; names must be valid
// identifiers and unique within the report.
//
// A stored layout is read into a new Report (layout_reader.h); report steps change it by name;
// preparation (preparation.h) turns it into prepared pages.
#ifndef TOLMREPORTS_ENGINE_REPORT_H_
#define TOLMREPORTS_ENGINE_REPORT_H_

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/band.h"
#include "engine/prepared_page.h"
#include "engine/record_set.h"
#include "engine/report_component.h"
#include "engine/report_objects.h"

namespace tolmreports::engine {

enum class PageKind : std::uint8_t {
  kData,    // the data page: holds no bands, prints nothing
  kReport,  // a report page: its bands print onto pages of its paper size
};

// The platform's paper size codes that the library sets itself.
inline constexpr int kPaperA4 = 9;
inline constexpr int kPaperCustom = 256;  // a size of the page's own, paper_width x paper_height

class Page : public Component {
 public:
  Page(Report& report, PageKind kind) : Component(ComponentKind::kPage, report), kind_(kind) {}

  PageKind kind() const { return kind_; }
  // The bands in the order the layout lists them.
  const std::vector<std::unique_ptr<Band>>& bands() const { return bands_; }

  int paper_size = kPaperA4;  // the platform's paper size code
  double paper_width = 210, paper_height = 297;  // millimetres, as the page is seen
  PageOrientation orientation = PageOrientation::kPortrait;
  double margin_left = 10, margin_right = 10, margin_top = 10, margin_bottom = 10;  // millimetres

 private:
  friend class Report;
  PageKind kind_;
  std::vector<std::unique_ptr<Band>> bands_;
};

// A TReportDataSet: the engine's link to a dataset, by which bands and expressions name it
// (its user name).
class ReportDataSet : public Component {
 public:
  ReportDataSet(Report& report, std::string user_name, RecordSet* records)
      : Component(ComponentKind::kReportDataSet, report), user_name_(std::move(user_name)), records_(records) {}

  const std::string& user_name() const { return user_name_; }
  // The linked dataset, owned by the report (or by whoever linked it); may be null.
  RecordSet* records() const { return records_; }

 private:
  std::string user_name_;
  RecordSet* records_;
};

// A dataset that the report owns under a component name (the loader's "cds..." datasets).
class DataSetComponent : public Component {
 public:
  DataSetComponent(Report& report, std::unique_ptr<RecordSet> records)
      : Component(ComponentKind::kDataSet, report), records_(std::move(records)) {}
  RecordSet& records() const { return *records_; }

 private:
  std::unique_ptr<RecordSet> records_;
};

struct ReportSettings {
  bool double_pass = false;  // EngineOptions.DoublePass: a first pass counts the pages
  std::string printer = "Default";  // PrintOptions.Printer
  bool show_dialog = true;          // PrintOptions.ShowDialog
  std::vector<std::string> preview_buttons;  // PreviewOptions.Buttons: "pbPrint", "pbZoom", ...
  int preview_zoom = 100;  // per cent
  // ReportOptions.Name: the title of the preview, the print job and the PDF; the run's own
  // name for its report when empty.
  std::string title;
};

class Report {
 public:
  explicit Report(std::string name = "frReport");
  Report(const Report&) = delete;
  Report& operator=(const Report&) = delete;
  ~Report();

  // The report component's own name ("frContasReceber"); not one of the names it owns.
  const std::string& name() const { return name_; }
  ReportSettings settings;

  // --- Structure. Every Add... takes the new component's name; an empty name asks for a
  // unique one (UniqueName). Each throws ComponentError for an invalid or taken name and
  // then adds nothing.
  const std::vector<std::unique_ptr<Page>>& pages() const { return pages_; }
  Page& AddPage(std::string_view name, PageKind kind);
  Band& AddBand(Page& page, std::string_view name, BandKind kind);
  TextObject& AddTextObject(Band& band, std::string_view name = {});
  PictureObject& AddPictureObject(Band& band, std::string_view name = {});
  LineObject& AddLineObject(Band& band, std::string_view name = {});
  // Removes and frees an object. REQUIRES: it belongs to this report.
  void RemoveObject(ReportObject& object);
  // Removes and frees every object of `band`.
  void ClearBand(Band& band);

  // Renames a component. Throws ComponentError when `name` is not a valid identifier or
  // another component has it (the component's own name in another letter case is allowed).
  void Rename(Component& component, std::string_view name);

  // The first free name of `prefix` followed by a number from 1: "Memo1", "Memo2", ...
  std::string UniqueName(std::string_view prefix) const;

  // --- Lookup, without regard to case.
  // The component named `name`, or nullptr.
  Component* FindComponent(std::string_view name) const;
  // The component named `name` as a T (Page, Band, TextObject, PictureObject, LineObject,
  // ReportDataSet), or nullptr when there is none. Throws ComponentError "Invalid class
  // typecast" when the component is of another kind.
  template <class T>
  T* Find(std::string_view name) const;
  // The band named `name` when it is of `kind`, or nullptr when there is none. Throws
  // ComponentError "Invalid class typecast" when it is another component or band kind.
  Band* FindBand(std::string_view name, BandKind kind) const;

  // --- Datasets.
  // Takes ownership of a dataset under the component name `name` and returns it.
  RecordSet& AdoptDataSet(std::string_view name, std::unique_ptr<RecordSet> records);
  // Creates a report dataset linked to `records` (owned elsewhere, usually AdoptDataSet),
  // with its user name and then its name, and appends it to the dataset list. Throws
  // ComponentError when the user name is empty, or as Rename for the name.
  ReportDataSet& AddReportDataSet(std::string_view name, std::string_view user_name, RecordSet* records);
  // DataSets: the dataset list, in order; an entry may be empty (nullptr), as stored layouts
  // hold some.
  const std::vector<ReportDataSet*>& data_sets() const { return data_sets_; }
  void AddEmptyDataSetEntry() { data_sets_.push_back(nullptr); }
  // Empties the dataset list. The report datasets stay owned by the report.
  void ClearDataSets() { data_sets_.clear(); }
  // Entry `index` of the dataset list (nullptr for an empty entry). Throws ComponentError
  // "Argument out of range" when the list is shorter.
  ReportDataSet* DataSetAt(std::size_t index) const;
  // The report dataset of the list whose user name is `user_name`, or nullptr.
  ReportDataSet* FindDataSet(std::string_view user_name) const;

 private:
  // `name`, or a unique name of `prefix` when it is empty, once checked. Throws ComponentError.
  std::string ClaimName(std::string_view name, std::string_view prefix) const;
  void Register(Component& component, std::string name);
  void CheckName(std::string_view name, const Component* self) const;
  void Unregister(const Component& component);
  template <class T>
  T& AddObject(Band& band, std::string_view name, std::string_view prefix);

  std::string name_;
  std::vector<std::unique_ptr<Page>> pages_;
  std::vector<std::unique_ptr<ReportDataSet>> report_data_sets_;
  std::vector<std::unique_ptr<DataSetComponent>> owned_data_sets_;
  std::vector<ReportDataSet*> data_sets_;
  std::unordered_map<std::string, Component*> names_;  // case-folded name -> component
};

namespace internal {
template <class T>
struct ComponentKindOf;
template <> struct ComponentKindOf<Page> { static constexpr ComponentKind kKind = ComponentKind::kPage; };
template <> struct ComponentKindOf<Band> { static constexpr ComponentKind kKind = ComponentKind::kBand; };
template <> struct ComponentKindOf<TextObject> { static constexpr ComponentKind kKind = ComponentKind::kTextObject; };
template <> struct ComponentKindOf<PictureObject> { static constexpr ComponentKind kKind = ComponentKind::kPictureObject; };
template <> struct ComponentKindOf<LineObject> { static constexpr ComponentKind kKind = ComponentKind::kLineObject; };
template <> struct ComponentKindOf<ReportDataSet> { static constexpr ComponentKind kKind = ComponentKind::kReportDataSet; };
[[noreturn]] void ThrowInvalidCast();
}  // namespace internal

template <class T>
T* Report::Find(std::string_view name) const {
  Component* component = FindComponent(name);
  if (component == nullptr) return nullptr;
  if (component->component_kind() != internal::ComponentKindOf<T>::kKind) internal::ThrowInvalidCast();
  return static_cast<T*>(component);
}

}  // namespace tolmreports::engine

#endif  // TOLMREPORTS_ENGINE_REPORT_H_
