// A band of a report page: a horizontal strip that prints at a moment its kind decides (the
// top of every page, once per record of a dataset, at a group break, ...), holding the
// objects it draws in the order of its object list.
//
// Headers, footers and groups belong to a master data band by their design position
// (`top`): a header or group header belongs to the master data band below it, a footer or
// group footer to the one above it; consecutive group headers above a data band nest, the
// upper one outer, and its group footers close them from the inner one outwards.
#ifndef TOLMREPORTS_ENGINE_BAND_H_
#define TOLMREPORTS_ENGINE_BAND_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/report_component.h"
#include "engine/report_objects.h"

namespace tolmreports::engine {

class Page;
class ReportDataSet;

enum class BandKind : std::uint8_t {
  kPageHeader,   // the top of every page
  kHeader,       // before the first row of its data band
  kMasterData,   // once per record of its dataset, or `row_count` times without one
  kGroupHeader,  // when its group starts: the value of `condition` changes
  kGroupFooter,  // when its group ends, with the values of the group's last record
  kFooter,       // after the last row of its data band
  kPageFooter,   // the bottom of every page
};

// "page-header", "header", "master-data", ...: the names the layout files use.
std::string_view BandKindName(BandKind kind);

class Band : public Component {
 public:
  Band(Report& report, Page& page, BandKind kind) : Component(ComponentKind::kBand, report), page_(&page), kind_(kind) {}

  BandKind kind() const { return kind_; }
  Page& page() const { return *page_; }

  // The objects in drawing order (the first is drawn beneath the others).
  const std::vector<std::unique_ptr<ReportObject>>& objects() const { return objects_; }
  // Moves `object` to the first place of the list. REQUIRES: it belongs to this band.
  void MoveToFront(ReportObject& object);

  // The dataset a master data band walks: a report dataset, or the name of one that the
  // report's dataset list holds when the band prints (user names, without regard to case).
  // Setting one clears the other; SetDataSet keeps the dataset's user name as the name.
  ReportDataSet* data_set() const { return data_set_; }
  const std::string& data_set_name() const { return data_set_name_; }
  void SetDataSet(ReportDataSet* data_set);
  void SetDataSetName(std::string_view name);

  double left = 0, top = 0, width = 0, height = 0;  // `top` is the design position
  bool visible = true;  // a hidden band prints nothing but keeps its place in the groups
  bool stretched = false;  // Stretched: grows to its tallest stretched object
  bool reprint_on_new_page = false;  // ReprintOnNewPage: a header again on each new page of its rows
  bool keep_header = false;  // KeepHeader (data band): its header stays with its first row
  bool keep_footer = false;  // KeepFooter (data band): its footer stays with its last row
  int row_count = 0;  // a data band without a dataset prints this many rows
  std::string condition;  // a group header's condition: an expression without brackets

 private:
  friend class Report;
  Page* page_;
  BandKind kind_;
  std::vector<std::unique_ptr<ReportObject>> objects_;
  ReportDataSet* data_set_ = nullptr;
  std::string data_set_name_;
};

}  // namespace tolmreports::engine

#endif  // TOLMREPORTS_ENGINE_BAND_H_
