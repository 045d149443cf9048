// The base of everything a report owns under a name: pages, bands, text, picture and line
// objects, report datasets and the datasets attached at run time. Names are unique among the
// components of one report and compared without regard to letter case; the report hands
// them out, checks them and changes them (Report::Rename), so a component never renames
// itself.
#ifndef TOLMREPORTS_ENGINE_REPORT_COMPONENT_H_
#define TOLMREPORTS_ENGINE_REPORT_COMPONENT_H_

#include <cstdint>
#include <string>

#include "engine/errors.h"

namespace tolmreports::engine {

class Report;

// A component could not be named, found as the kind asked for, or placed: the messages are
// the platform's ("Component name \"1x\" is not a valid identifier", "A component named md
// already exists", "Invalid class typecast").
class ComponentError : public Error {
 public:
  using Error::Error;
};

enum class ComponentKind : std::uint8_t {
  kPage,
  kBand,
  kTextObject,
  kPictureObject,
  kLineObject,
  kReportDataSet,  // a TReportDataSet: the engine's link to a dataset, known by its user name
  kDataSet,        // a dataset the report owns (a client dataset attached at run time)
};

class Component {
 public:
  Component(const Component&) = delete;
  Component& operator=(const Component&) = delete;
  virtual ~Component() = default;

  ComponentKind component_kind() const { return component_kind_; }
  const std::string& name() const { return name_; }
  // The report that owns the component.
  Report& report() const { return *report_; }

 protected:
  Component(ComponentKind kind, Report& report) : component_kind_(kind), report_(&report) {}

 private:
  friend class Report;
  ComponentKind component_kind_;
  Report* report_;
  std::string name_;
};

}  // namespace tolmreports::engine

#endif  // TOLMREPORTS_ENGINE_REPORT_COMPONENT_H_
