// The data module: the base of every report's module. A module owns one report component,
// read from the report's stored layout when the module is created, and knows the steps that
// fill the layout and print it. The run (RunDataModule) creates a module for one call of its
// entry point, attaches the datasets to the report, runs the module's steps and frees it.
#ifndef TOLMREPORTS_REPORTS_DATA_MODULE_H_
#define TOLMREPORTS_REPORTS_DATA_MODULE_H_

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string_view>

#include "engine/report.h"
#include "exchange/configuracao.h"
#include "reports/report_output.h"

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

class DataModule {
 public:
  DataModule(const DataModule&) = delete;
  DataModule& operator=(const DataModule&) = delete;
  virtual ~DataModule();

  // The report component, with its layout and everything attached to it during the run.
  engine::Report& report() const { return *report_; }

  // How the run attaches this module's datasets.
  DataSetOrder data_set_order() const { return data_set_order_; }

  // Run step 7: a module with the Configuracao property keeps `configuracao`, which the run
  // owns and frees before it frees the module. Modules without one ignore it.
  virtual void SetConfiguracao(exchange::TConfiguracao* configuracao) {}

  // The exchange folder of the run, ending with a path separator, where the steps find the
  // files the host left besides the configuration and the datasets (the logo). Set by the
  // run before it attaches the datasets; empty until then.
  const std::filesystem::path& folder() const { return folder_; }
  void SetFolder(std::filesystem::path folder) { folder_ = std::move(folder); }

  // Run step 9: the module's steps once the datasets are attached, ending with Imprimir,
  // which sends the report to `output`. Called once per module, by the run only.
  virtual void RunSteps(const exchange::TConfiguracao& configuracao, ReportOutput& output) = 0;

 protected:
  // Reads the stored layout `layout_file` (a file of layouts/) into the report component.
  // Throws engine::LayoutError when the layout cannot be read.
  DataModule(std::string_view layout_file, DataSetOrder data_set_order);

  // The part of Imprimir that every module shares, in this order: the printer choice (the
  // configured printer, or the print dialog with the layout's printer when none is
  // configured); `own_work` when given (band bindings, a module's last preparation);
  // preparation anew; then the output that `rule` names.
  void ImprimirRelatorio(const exchange::TConfiguracao& configuracao, ReportOutput& output, OutputRule rule,
                         const std::function<void()>& own_work = {});

 private:
  std::unique_ptr<engine::Report> report_;
  std::filesystem::path folder_;
  DataSetOrder data_set_order_;
};

// The base of the modules that have the Configuracao property (every report module but
// TDataModuloReport, which passes the configuration to its steps instead): the run sets it
// right after reading report.json. The module does not own the configuration; the run frees
// it before it frees the module, and it is null before the run sets it.
class ConfiguredDataModule : public DataModule {
 public:
  exchange::TConfiguracao* Configuracao = nullptr;

  void SetConfiguracao(exchange::TConfiguracao* configuracao) override { Configuracao = configuracao; }

 protected:
  using DataModule::DataModule;
};

// Creates a module; the run owns it.
using DataModuleFactory = std::unique_ptr<DataModule> (*)();

// The run of one entry point, on the files of the exchange folder:
//   - creates the module; when the folder holds no report.json, frees it and returns false:
//     nothing is read, deleted or shown;
//   - otherwise empties the report's dataset list, reads report.json (by its byte-order
//     mark, else Windows-1252) and deletes it, parses it into a configuration, attaches one
//     dataset per entry of its datasets, runs the module's steps, frees the configuration
//     and the module, and returns true.
// `entry_point` names the run's output ("PrintReportDinamico-1.pdf").
// Throws whatever a step throws, after the configuration and the module are freed: the
// configuration's ConversionError, the loader's ComponentError and DataError, the module's
// and the engine's errors, and Error when no output is available.
// Defined by the run sequence of the entry layer (src/entry/run.cc), which the static
// routines of the modules call.
bool RunDataModule(std::string_view entry_point, DataModuleFactory create);

}  // namespace tolmreports::reports

#endif  // TOLMREPORTS_REPORTS_DATA_MODULE_H_
