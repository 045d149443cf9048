// The data module: the base of every report's module. A module owns one report component,
// read from the report's stored layout when the module is created, and knows the steps that
// fill the layout and print it. The run (src/entry/run.h) creates a module for one call of
// its entry point, attaches the datasets to the report, runs the module's steps with the
// run's context and frees it.
#ifndef TOLMREPORTS_REPORTS_DATA_MODULE_H_
#define TOLMREPORTS_REPORTS_DATA_MODULE_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "engine/report.h"
#include "exchange/configuracao.h"
#include "reports/run_context.h"

namespace tolmreports::reports {

// Whether the dataset loader receives the configuration, and so orders the datasets by its
// ordenacao entries, or leaves every dataset in the order of its file.
enum class DataSetOrder : std::uint8_t { kFileOrder, kOrdenacao };

// What Imprimir does with the prepared report.
enum class OutputRule : std::uint8_t {
  kPreview,                 // always the preview
  kPrint,                   // always printed; visualizar is not read
  kPreviewWhenVisualizar,   // the preview when visualizar is true, else printed
};

// Reads the stored layout `layout_file` (a file of layouts/) as every module reads it: the
// pictures it names (files of layouts/ too) decoded as the image reader decodes the host's.
// Throws engine::LayoutError when the layout cannot be read or a picture cannot be decoded.
std::unique_ptr<engine::Report> LoadModuleLayout(std::string_view layout_file);

class DataModule {
 public:
  DataModule(const DataModule&) = delete;
  DataModule& operator=(const DataModule&) = delete;
  virtual ~DataModule();

  // The report component, with its layout and everything attached to it during the run.
  engine::Report& report() const { return *report_; }

  // How the run attaches this module's datasets.
  DataSetOrder data_set_order() const { return data_set_order_; }

  // The stored layout the module was read from (a file of layouts/).
  const std::string& layout_file() const { return layout_file_; }

  // Run step 9: the module's steps once the datasets are attached, ending with Imprimir,
  // which sends the report to context.output. Called once per module, by the run only. This
  // is the one way the configuration reaches a module: the module passes `configuracao` on
  // to its steps and keeps no reference to it (the run owns it and frees it after this
  // returns).
  virtual void RunSteps(const exchange::TConfiguracao& configuracao, const RunContext& context) = 0;

 protected:
  // Reads the stored layout `layout_file` (a file of layouts/) into the report component.
  // Throws engine::LayoutError when the layout cannot be read.
  DataModule(std::string_view layout_file, DataSetOrder data_set_order);

  // The part of Imprimir that every module shares, in this order: the printer choice (the
  // configured printer, or the print dialog with the layout's printer when none is
  // configured); `own_work` when given (band bindings, a module's last preparation);
  // preparation anew; then the output that `rule` names, through context.output.
  // REQUIRES: context.output is set.
  void ImprimirRelatorio(const exchange::TConfiguracao& configuracao, const RunContext& context, OutputRule rule,
                         const std::function<void()>& own_work = {});

 private:
  std::string layout_file_;
  std::unique_ptr<engine::Report> report_;
  DataSetOrder data_set_order_;
};

// Creates a new module of the class `Module` (with its stored layout), which the caller owns.
// Each module's .cc defines the specialization for its class:
//   template <> std::unique_ptr<DataModule> NewDataModule<TDatamoduloContasReceber>() { ... }
// Throws engine::LayoutError when the layout cannot be read.
template <class Module>
std::unique_ptr<DataModule> NewDataModule();

// The module of an entry point whose report is not built yet: NewDataModule<NotBuiltYet>
// returns null, and the run then ends with an error naming the entry point.
class NotBuiltYet;
template <>
std::unique_ptr<DataModule> NewDataModule<NotBuiltYet>();

}  // namespace tolmreports::reports

#endif  // TOLMREPORTS_REPORTS_DATA_MODULE_H_
