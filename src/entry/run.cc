// The run: one call of an entry point, on a data module created for that call. What the run
// acquires is held by objects declared in the order of the steps, so that on every path,
// an error included, they are freed in the reverse order: the configuration, then the text
// it was read from, then the output, then the data module with its report and everything
// attached to it, and last the lock of the exchange folder.
#include "entry/run.h"

#include <filesystem>
#include <memory>
#include <string>
#include <mutex>
#include <new>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "entry/exchange_folder.h"
#include "entry/run_output.h"
#include "exchange/classe_cria_datasets.h"
#include "exchange/configuracao.h"
#include "exchange/consumed_files.h"
#include "engine/client_dataset_records.h"
#include "engine/text.h"
#include "exchange/text_file.h"
#include "platform/clock.h"
#include "platform/file_lock.h"
#include "platform/printers.h"
#include "platform/regional_settings.h"
#include "render/output_error.h"

namespace tolmreports::entry {
namespace {

// The run in progress in this process, if any: its entry point and its thread. The host
// calls one entry point at a time; a second call while one runs (from another thread, or
// from inside the first, as a message handler can while a modal window pumps messages) is
// refused at once, never made to wait: on the same thread waiting would never end.
std::mutex active_mutex;
const char* active_entry_point = nullptr;
std::thread::id active_thread;

class ActiveRun {
 public:
  explicit ActiveRun(const char* entry_point) {
    std::lock_guard<std::mutex> lock(active_mutex);
    if (active_entry_point != nullptr) {
      const bool same_thread = active_thread == std::this_thread::get_id();
      throw Error(std::string(entry_point) + ": the run of " + active_entry_point +
                  " is still in progress in this process (" +
                  (same_thread ? "called again from inside it" : "on another thread") +
                  "); the host calls one entry point at a time. No file of the exchange folder was read or deleted");
    }
    active_entry_point = entry_point;
    active_thread = std::this_thread::get_id();
  }
  ~ActiveRun() {
    std::lock_guard<std::mutex> lock(active_mutex);
    active_entry_point = nullptr;
  }
  ActiveRun(const ActiveRun&) = delete;
  ActiveRun& operator=(const ActiveRun&) = delete;
};

// What the run was doing, for the message when memory runs out.
struct RunProgress {
  std::string step = "starting the run";
  std::size_t datasets_loaded = 0;
  std::size_t records_loaded = 0;
  int pages_prepared = 0;
};

// Keeps the output's page count in the progress when the run unwinds, before the output
// is freed.
class KeepPageCount {
 public:
  KeepPageCount(const RunOutput& output, RunProgress& progress) : output_(output), progress_(progress) {}
  ~KeepPageCount() { progress_.pages_prepared = output_.pages_prepared(); }
  KeepPageCount(const KeepPageCount&) = delete;
  KeepPageCount& operator=(const KeepPageCount&) = delete;

 private:
  const RunOutput& output_;
  RunProgress& progress_;
};

std::size_t RecordsOfLastDataSet(const engine::Report& report) {
  if (report.data_sets().empty() || report.data_sets().back()->records() == nullptr) return 0;
  try {
    return static_cast<std::size_t>(report.data_sets().back()->records()->RecordCount());
  } catch (const Error&) {
    return 0;  // a dataset without a file stays closed
  }
}

std::string OutOfMemoryMessage(std::string_view entry_point, const RunProgress& progress) {
  const int pages = progress.pages_prepared;
  std::string message = std::string(entry_point) + ": not enough memory to go on " + progress.step + " (" +
                        std::to_string(progress.datasets_loaded) + " datasets with " +
                        std::to_string(progress.records_loaded) + " records loaded";
  if (pages > 0) message += ", " + std::to_string(pages) + " pages prepared";
  message += "); the run has freed what it held";
  return message;
}

// The host's files that the run has read: deleted when the run fails on its input, and once
// the report is delivered (or the run ends normally without delivering, the print dialog
// cancelled); kept when the report could not come out for a reason of the output: an
// OutputError (no space, a name too long, no display) or a PrintError (a spooler that refuses
// the job, no printer). The errors of the configuration, the packets and the report's steps
// are the input's.
class HostFiles {
 public:
  exchange::ConsumedFiles& consumed() { return consumed_; }
  void Delivered() noexcept { consumed_.DeleteAll(); }
  // The run failed with the exception being handled now.
  void Failed() noexcept {
    try {
      throw;
    } catch (const render::OutputError&) {
      consumed_.KeepAll();
    } catch (const platform::PrintError&) {
      consumed_.KeepAll();
    } catch (...) {
      consumed_.DeleteAll();
    }
  }

 private:
  exchange::ConsumedFiles consumed_;
};

bool RunSteps(std::string_view entry_point, DataModuleFactory create, RunProgress& progress) {
  bool outcome = false;
  // The lock of the exchange folder is held until the run's clean-up is done: declared
  // first, it goes after the module and everything declared below.
  std::unique_ptr<platform::FileLock> folder_lock;
  std::unique_ptr<reports::DataModule> module = create();
  if (module == nullptr) {
    throw Error(std::string(entry_point) +
                ": this report is not built yet in this version of the library; no file of the exchange folder was "
                "read or deleted");
  }

  const std::filesystem::path folder = ExchangeFolder();
  const std::filesystem::path document = folder / "report.json";
  progress.step = "waiting for the exchange folder";
  folder_lock = LockExchangeFolder(folder, entry_point);
  std::error_code ec;
  if (!std::filesystem::exists(document, ec)) return outcome;

  HostFiles host_files;
  reports::RunContext context;
  context.folder = folder;
  context.regional = platform::ProcessRegionalSettings();
  context.now = platform::LocalNow;
  progress.step = "choosing the output";
  RunOutput output(std::string(entry_point), context.regional, [&host_files] { host_files.Delivered(); });
  context.output = &output;
  const KeepPageCount keep_page_count(output, progress);
  module->report().ClearDataSets();

  progress.step = "reading report.json";

  // The text is read as the host's platform reads a text file. Its line ends are left as
  // they are: between JSON tokens they are blanks, and inside a string they are invalid in
  // any form, so joining the lines anew would not change what the document says.
  std::string text;
  try {
    text = exchange::ReadTextFile(document);
  } catch (const exchange::FileError&) {
    // A document that went away since it was looked for (a host that took it back) is no
    // document: the run ends as if there had been none.
    if (!std::filesystem::exists(document, ec) && !ec) return outcome;
    throw;
  }
  host_files.consumed().Add(document);

  try {
    const std::unique_ptr<exchange::TConfiguracao> configuracao = exchange::TConfiguracao::FromJsonString(text);

    const exchange::TConfiguracao* ordenacao =
        module->data_set_order() == reports::DataSetOrder::kOrdenacao ? configuracao.get() : nullptr;
    for (const auto& data_set : configuracao->datasets()) {
      progress.step = "loading the dataset " + text::Quote(data_set->datasetname()) + " (its file is kept)";
      exchange::TClasseCriaDataSets::New()->Criar(folder, data_set->datasetname(), module->report(), ordenacao,
                                                  &host_files.consumed());
      ++progress.datasets_loaded;
      progress.records_loaded += RecordsOfLastDataSet(module->report());
    }

    progress.step = "preparing and printing the report";
    module->RunSteps(*configuracao, context);
  } catch (...) {
    host_files.Failed();
    throw;
  }
  host_files.Delivered();
  outcome = true;
  return outcome;
}

}  // namespace

bool Run(std::string_view entry_point, DataModuleFactory create) {
  const std::string name(entry_point);
  const ActiveRun active(name.c_str());
  RunProgress progress;
  // Memory that runs out ends the run like any other error: the stack unwinds, freeing all
  // the run held, and the host gets a message that says what the run was doing.
  try {
    return RunSteps(entry_point, create, progress);
  } catch (const std::bad_alloc&) {
    throw Error(OutOfMemoryMessage(entry_point, progress));
  } catch (const std::length_error&) {
    throw Error(OutOfMemoryMessage(entry_point, progress));
  } catch (const Error&) {
    throw;
  } catch (const std::exception& e) {
    // The host catches the library's errors; nothing else leaves the run (a file system's
    // error, a thread that could not start).
    throw Error(name + ": " + e.what() + " (while " + progress.step + ")");
  }
}

}  // namespace tolmreports::entry
