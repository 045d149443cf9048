// The report component: ownership of pages, bands, objects and datasets, and the name rules.
#include "engine/report.h"

#include <algorithm>
#include <cassert>

#include "engine/text.h"

namespace tolmreports::engine {

namespace internal {
// Creates, names, finds and removes the components of a report, which are held by unique_ptr in
// the report, its pages and its bands. names_ maps case-folded names to plain pointers, so a
// component must be unregistered before it is destroyed or renamed. The Add functions run
// ClaimName, construct and store the component, then call Register. Lookups use names_ or, for a
// report dataset's user name, the ordered data_sets_ list.
void ThrowInvalidCast() { throw ComponentError("Invalid class typecast"); }
}  // namespace internal

std::string_view BandKindName(BandKind kind) {
  switch (kind) {
    case BandKind::kPageHeader: return "page-header";
    case BandKind::kHeader: return "header";
    case BandKind::kMasterData: return "master-data";
    case BandKind::kGroupHeader: return "group-header";
    case BandKind::kGroupFooter: return "group-footer";
    case BandKind::kFooter: return "footer";
    case BandKind::kPageFooter: return "page-footer";
  }
  return "band";
}

// The object must belong to this band. Rotating keeps the order of the others: moving c in a, b,
// c, d gives c, a, b, d.
void Band::MoveToFront(ReportObject& object) {
  auto it = std::find_if(objects_.begin(), objects_.end(), [&](const auto& o) { return o.get() == &object; });
  assert(it != objects_.end());
  std::rotate(objects_.begin(), it, it + 1);
}

void Band::SetDataSet(ReportDataSet* data_set) {
  data_set_ = data_set;
  data_set_name_ = data_set != nullptr ? data_set->user_name() : std::string();
}

void Band::SetDataSetName(std::string_view name) {
  // Drops the old pointer so that it cannot disagree with the new name.
  data_set_ = nullptr;
  data_set_name_ = std::string(name);
}

Report::Report(std::string name) : name_(std::move(name)) {}

// Objects are destroyed before the datasets that bands and objects point at; no destructor
// reads another component, so the order only matters for clarity.
Report::~Report() = default;

// `self` is the component being renamed, or null for a new one. It may keep its own key, so Memo1
// can become MEMO1 although both fold to the same name.
void Report::CheckName(std::string_view name, const Component* self) const {
  if (!text::IsValidIdentifier(name)) {
    throw ComponentError("Component name " + text::Quote(name, "\"", "\"") + " is not a valid identifier");
  }
  auto it = names_.find(text::FoldCase(name));
  if (it != names_.end() && it->second != self) {
    throw ComponentError("A component named " + text::Quote(name, "", "") + " already exists");
  }
}

// Counts from 1 on each call, so gaps are filled: with Memo1 and Memo3 taken, the result is Memo2.
std::string Report::UniqueName(std::string_view prefix) const {
  for (int i = 1;; ++i) {
    std::string candidate = std::string(prefix) + std::to_string(i);
    if (names_.find(text::FoldCase(candidate)) == names_.end()) return candidate;
  }
}

std::string Report::ClaimName(std::string_view name, std::string_view prefix) const {
  std::string chosen = name.empty() && !prefix.empty() ? UniqueName(prefix) : std::string(name);
  CheckName(chosen, nullptr);
  return chosen;
}

// emplace does not replace an existing key, so CheckName must have passed first. The key is
// folded, while the component keeps the spelling it was given.
void Report::Register(Component& component, std::string name) {
  names_.emplace(text::FoldCase(name), &component);
  component.name_ = std::move(name);
}

void Report::Unregister(const Component& component) { names_.erase(text::FoldCase(component.name())); }

// Each Add... claims the name first, so that a refused name leaves the report as it was.
Page& Report::AddPage(std::string_view name, PageKind kind) {
  std::string chosen = ClaimName(name, "Page");
  // The page lives on the heap, so the returned reference and the pointer in names_ survive growth
  // of pages_.
  Page& page = *pages_.emplace_back(std::make_unique<Page>(*this, kind));
  Register(page, std::move(chosen));
  return page;
}

Band& Report::AddBand(Page& page, std::string_view name, BandKind kind) {
  std::string chosen = ClaimName(name, "Band");
  Band& band = *page.bands_.emplace_back(std::make_unique<Band>(*this, page, kind));
  Register(band, std::move(chosen));
  return band;
}

template <class T>
T& Report::AddObject(Band& band, std::string_view name, std::string_view prefix) {
  std::string chosen = ClaimName(name, prefix);
  auto object = std::make_unique<T>(*this, band);
  T& result = *object;
  band.objects_.push_back(std::move(object));
  Register(result, std::move(chosen));
  return result;
}

TextObject& Report::AddTextObject(Band& band, std::string_view name) {
  return AddObject<TextObject>(band, name, "Memo");
}
PictureObject& Report::AddPictureObject(Band& band, std::string_view name) {
  return AddObject<PictureObject>(band, name, "Picture");
}
LineObject& Report::AddLineObject(Band& band, std::string_view name) {
  return AddObject<LineObject>(band, name, "Line");
}

void Report::RemoveObject(ReportObject& object) {
  auto& objects = object.band().objects_;
  auto it = std::find_if(objects.begin(), objects.end(), [&](const auto& o) { return o.get() == &object; });
  assert(it != objects.end());
  // Has to precede the erase, which destroys the object and the name that Unregister reads.
  Unregister(object);
  objects.erase(it);
}

void Report::ClearBand(Band& band) {
  for (const auto& object : band.objects_) Unregister(*object);
  band.objects_.clear();
}

// The check comes first, so a refused name throws with the old one still registered. Unregister
// needs the old name, so it runs before Register overwrites it.
void Report::Rename(Component& component, std::string_view name) {
  CheckName(name, &component);
  Unregister(component);
  Register(component, std::string(name));
}

Component* Report::FindComponent(std::string_view name) const {
  auto it = names_.find(text::FoldCase(name));
  return it == names_.end() ? nullptr : it->second;
}

Band* Report::FindBand(std::string_view name, BandKind kind) const {
  Band* band = Find<Band>(name);
  // An absent band returns null, but a band of the wrong kind throws.
  if (band != nullptr && band->kind() != kind) internal::ThrowInvalidCast();
  return band;
}

RecordSet& Report::AdoptDataSet(std::string_view name, std::unique_ptr<RecordSet> records) {
  assert(records != nullptr);
  // With no prefix, no name is made up for an empty one. If the name is refused, `records` is
  // destroyed as the exception leaves.
  std::string chosen = ClaimName(name, {});
  DataSetComponent& component =
      *owned_data_sets_.emplace_back(std::make_unique<DataSetComponent>(*this, std::move(records)));
  Register(component, std::move(chosen));
  return component.records();
}

ReportDataSet& Report::AddReportDataSet(std::string_view name, std::string_view user_name, RecordSet* records) {
  if (user_name.empty()) throw ComponentError("The user name of a report dataset must not be empty");
  std::string chosen = ClaimName(name, {});
  ReportDataSet& data_set =
      *report_data_sets_.emplace_back(std::make_unique<ReportDataSet>(*this, std::string(user_name), records));
  Register(data_set, std::move(chosen));
  // report_data_sets_ owns the dataset; this second list holds plain pointers and sets the order
  // that DataSetAt and FindDataSet follow.
  data_sets_.push_back(&data_set);
  return data_set;
}

ReportDataSet* Report::DataSetAt(std::size_t index) const {
  if (index >= data_sets_.size()) throw ComponentError("Argument out of range");
  return data_sets_[index];
}

ReportDataSet* Report::FindDataSet(std::string_view user_name) const {
  for (ReportDataSet* data_set : data_sets_) {
    // Null entries are skipped, and the first match in list order wins.
    if (data_set != nullptr && text::EqualsIgnoreCase(data_set->user_name(), user_name)) return data_set;
  }
  return nullptr;
}

}  // namespace tolmreports::engine
