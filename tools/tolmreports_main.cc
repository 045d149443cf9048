// The command-line host: runs the library's entry points on an exchange folder, as the
// hospital's host program does. It loads libtolmreports beside its own executable and calls
// the entry points by name, so it runs exactly what the library exports.
//
//   tolmreports run <EntryPoint> [--folder DIR] [--output DIR]
//   tolmreports demo [--output DIR]
//   tolmreports list
//   tolmreports --version
#include <dlfcn.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "entry/entry_points.h"
#include "tolmreports.h"
#include "tolmreports_version.h"

namespace fs = std::filesystem;

namespace {

constexpr const char kUsage[] =
    "usage: tolmreports run <EntryPoint> [--folder DIR] [--output DIR]\n"
    "       tolmreports demo [--output DIR]\n"
    "       tolmreports list\n"
    "       tolmreports --help | --version\n"
    "\n"
    "run   Runs one entry point as the host program would, on the exchange folder DIR (the\n"
    "      current directory when not given): the library reads report.json and the data\n"
    "      packets there and deletes them once the report is delivered (a run that fails on\n"
    "      its output keeps them); the logo stays. With --output the report\n"
    "      is written to DIR as <EntryPoint>-<n>.pdf with a <EntryPoint>-<n>.json beside it,\n"
    "      else where TOLMREPORTS_OUTPUT says, else to the print dialog (straight to the\n"
    "      printer without a display) or the preview window. PrintReportDinamico and PrintQRCodePIX\n"
    "      print their outcome (1, or 0 when the folder holds no report.json). Exits 0, or 1\n"
    "      with the run's error.\n"
    "demo  Runs every available report on a copy of its example folder (examples/), so the\n"
    "      examples are kept, and writes the PDFs to DIR (demo-output when not given). Reports\n"
    "      that are not built yet are named and skipped.\n"
    "list  Prints the reports of the library, one a line: entry point, module, example folder\n"
    "      and title, separated by tabs.\n"
    "--version  Prints the version of tolmreports.\n";

struct EntryPoint {
  const char* name;
  bool returns_outcome;  // the two Boolean entry points return a 32-bit outcome
  const char* example;   // its folder under examples/
  bool available;        // its report is built into the library
};

// The library's list of entry points; the public header tells which ones return an outcome.
#define TOLMREPORTS_ENTRY(entry_point, Module, example_folder, title, ...)                            \
  EntryPoint{#entry_point, std::is_same_v<decltype(entry_point()), std::int32_t>, example_folder, \
             std::string_view(#Module) != "NotBuiltYet"},
constexpr EntryPoint kEntryPoints[] = {TOLMREPORTS_ENTRY_POINTS(TOLMREPORTS_ENTRY)};
#undef TOLMREPORTS_ENTRY

void PrintUsage(std::FILE* out) {
  std::fputs(kUsage, out);
  std::fputs("\nEntry points:\n", out);
  for (const EntryPoint& entry : kEntryPoints) {
    std::fprintf(out, "  %-26s%s\n", entry.name, entry.available ? "" : "(not built yet)");
  }
}

const EntryPoint* FindEntryPoint(std::string_view name) {
  for (const EntryPoint& entry : kEntryPoints) {
    if (name == entry.name) return &entry;
  }
  return nullptr;
}

fs::path ExecutableFolder() {
  std::error_code ec;
  fs::path executable = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::current_path() : executable.parent_path();
}

// The library beside the executable (a build folder), else the one installed with the
// command (bin/../lib, under any prefix), else wherever the dynamic loader finds it: by its
// SONAME, which an installed library has, else by its plain name.
void* OpenLibrary() {
  const fs::path beside = ExecutableFolder() / "libtolmreports.so";
  void* library = dlopen(beside.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    const fs::path installed = (ExecutableFolder() / TOLMREPORTS_INSTALLED_LIBRARY).lexically_normal();
    std::error_code ec;
    if (fs::exists(installed, ec)) library = dlopen(installed.c_str(), RTLD_NOW | RTLD_LOCAL);
  }
  if (library == nullptr) library = dlopen(TOLMREPORTS_SONAME, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) library = dlopen("libtolmreports.so", RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) std::fprintf(stderr, "tolmreports: cannot load libtolmreports.so: %s\n", dlerror());
  return library;
}

// Calls `entry` of `library` on the folder and output set in the environment. Returns the
// exit status: 0, or 1 after printing the error.
int Call(void* library, const EntryPoint& entry) {
  void* symbol = dlsym(library, entry.name);
  if (symbol == nullptr) {
    std::fprintf(stderr, "tolmreports: the library does not export %s\n", entry.name);
    return 1;
  }
  try {
    if (entry.returns_outcome) {
      // Every Boolean entry point has the signature of PrintReportDinamico.
      const std::int32_t outcome = reinterpret_cast<decltype(&PrintReportDinamico)>(symbol)();
      std::printf("%s: %d\n", entry.name, static_cast<int>(outcome));
    } else {
      reinterpret_cast<void (*)()>(symbol)();
    }
  } catch (const std::exception& e) {  // a tolmreports::Error, or what the system raised
    std::fprintf(stderr, "tolmreports: %s\n", e.what());
    return 1;
  }
  return 0;
}

void SetFolder(const char* variable, const fs::path& folder) {
  setenv(variable, fs::absolute(folder).string().c_str(), 1);
}

// Reads "--output DIR", and "--folder DIR" when `folder` is given, from `args`; the output
// folder goes to TOLMREPORTS_OUTPUT. Returns false, after saying why, for any other argument.
bool ReadOptions(const std::vector<std::string_view>& args, fs::path* folder) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const bool has_value = i + 1 < args.size();
    if (args[i] == "--folder" && folder != nullptr && has_value) {
      *folder = fs::path(args[++i]);
    } else if (args[i] == "--output" && has_value) {
      SetFolder("TOLMREPORTS_OUTPUT", fs::path(args[++i]));
    } else {
      std::fprintf(stderr, "tolmreports: unexpected argument '%.*s'\n", static_cast<int>(args[i].size()),
                   args[i].data());
      PrintUsage(stderr);
      return false;
    }
  }
  return true;
}

int Run(const std::vector<std::string_view>& args) {
  if (args.empty()) {
    PrintUsage(stderr);
    return 1;
  }
  const EntryPoint* entry = FindEntryPoint(args[0]);
  if (entry == nullptr) {
    std::fprintf(stderr, "tolmreports: '%.*s' is not an entry point\n", static_cast<int>(args[0].size()),
                 args[0].data());
    PrintUsage(stderr);
    return 1;
  }
  fs::path folder = fs::current_path();
  if (!ReadOptions({args.begin() + 1, args.end()}, &folder)) return 1;
  SetFolder("TOLMREPORTS_FOLDER", folder);
  void* library = OpenLibrary();
  return library == nullptr ? 1 : Call(library, *entry);
}

// The examples beside the build folder (build/../examples), else those installed with the
// command (bin/../share/tolmreports/examples), else those of the source tree the program was
// built from.
fs::path ExamplesFolder() {
  std::error_code ec;
  for (const fs::path& candidate : {ExecutableFolder().parent_path() / "examples",
                                    ExecutableFolder() / TOLMREPORTS_INSTALLED_EXAMPLES}) {
    if (fs::is_directory(candidate, ec)) return candidate.lexically_normal();
  }
  return fs::path(TOLMREPORTS_SOURCE_DIR) / "examples";
}

// A fresh folder under the system's temporary folder, removed with its files at the end.
class ScratchFolder {
 public:
  ScratchFolder() {
    std::string pattern = (fs::temp_directory_path() / "tolmreports-demo-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~ScratchFolder() {
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

int Demo(const std::vector<std::string_view>& args) {
  setenv("TOLMREPORTS_OUTPUT", fs::absolute("demo-output").string().c_str(), 1);
  if (!ReadOptions(args, nullptr)) return 1;
  void* library = OpenLibrary();
  if (library == nullptr) return 1;
  const fs::path examples = ExamplesFolder();
  int status = 0;
  std::vector<const char*> missing;
  for (const EntryPoint& entry : kEntryPoints) {
    if (!entry.available) {
      missing.push_back(entry.name);
      continue;
    }
    const fs::path example = examples / entry.example;
    ScratchFolder scratch;
    std::error_code ec;
    if (scratch.path().empty()) {
      std::fprintf(stderr, "tolmreports: %s: cannot create a temporary folder\n", entry.name);
      status = 1;
      continue;
    }
    fs::copy(example, scratch.path(), fs::copy_options::recursive, ec);
    if (ec) {
      std::fprintf(stderr, "tolmreports: %s: cannot copy the example %s: %s\n", entry.name, example.c_str(),
                   ec.message().c_str());
      status = 1;
      continue;
    }
    SetFolder("TOLMREPORTS_FOLDER", scratch.path());
    if (Call(library, entry) != 0) status = 1;
  }
  std::printf("The reports are in %s\n", std::getenv("TOLMREPORTS_OUTPUT"));
  if (!missing.empty()) {
    std::printf("Not built yet:");
    for (const char* name : missing) std::printf(" %s", name);
    std::printf("\n");
  }
  return status;
}

// The list of entry_points.h, for scripts: "<entry point>\t<module>\t<folder>\t<title>".
int List(const std::vector<std::string_view>& args) {
  if (!args.empty()) {
    std::fprintf(stderr, "tolmreports: list takes no argument\n");
    PrintUsage(stderr);
    return 1;
  }
  for (const tolmreports::entry::ReportLine& line : tolmreports::entry::kReportLines) {
    std::printf("%.*s\t%.*s\t%.*s\t%.*s\n", static_cast<int>(line.entry_point.size()), line.entry_point.data(),
                static_cast<int>(line.module.size()), line.module.data(), static_cast<int>(line.folder.size()),
                line.folder.data(), static_cast<int>(line.title.size()), line.title.data());
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  if (args.empty()) {
    PrintUsage(stderr);
    return 1;
  }
  if (args[0] == "--help" || args[0] == "-h") {
    PrintUsage(stdout);
    return 0;
  }
  if (args[0] == "--version") {
    std::printf("tolmreports %s\n", TOLMREPORTS_VERSION);
    return 0;
  }
  if (args[0] == "run") return Run({args.begin() + 1, args.end()});
  if (args[0] == "demo") return Demo({args.begin() + 1, args.end()});
  if (args[0] == "list") return List({args.begin() + 1, args.end()});
  std::fprintf(stderr, "tolmreports: unknown command '%.*s'\n", static_cast<int>(args[0].size()), args[0].data());
  PrintUsage(stderr);
  return 1;
}
