// The test host of the Windows DLL: a 32-bit console program that uses tolmreports.dll the
// way the hospital's host does. It copies itself and the DLL into a fresh folder whose name
// has letters outside ASCII, writes the exchange files beside the copy, and runs the copy,
// which loads the DLL with LoadLibraryW from its own folder and calls an entry point inside
// a structured-exception handler of its own; the library finds the files through the copy's
// own path (TOLMREPORTS_FOLDER is not set).
//
//   tolmreports_test_host.exe                 runs the tests (GoogleTest)
//   tolmreports_test_host.exe call <Entry>    calls <Entry>, then calls it again, and prints
//                                             each outcome or error on a line of its own
//   tolmreports_test_host.exe preview <Entry> calls <Entry>, closing its preview window, then
//                                             frees the DLL and says whether the window's
//                                             class went with it
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <type_traits>

#include "entry/entry_points.h"
#include "tolmreports.h"

namespace fs = std::filesystem;

namespace {

// --- The host side: what a host program does.

struct EntryPoint {
  const char* name;
  bool returns_outcome;
  bool built;
};
#define TOLMREPORTS_ENTRY(entry_point, Module, ...) \
  EntryPoint{#entry_point, std::is_same_v<decltype(entry_point()), std::int32_t>, std::string_view(#Module) != "NotBuiltYet"},
constexpr EntryPoint kEntryPoints[] = {TOLMREPORTS_ENTRY_POINTS(TOLMREPORTS_ENTRY)};
#undef TOLMREPORTS_ENTRY

// A frame of the thread's structured-exception chain (fs:0), as a host written in a
// language with __try/__except would install it.
struct Registration {
  Registration* previous;
  EXCEPTION_DISPOSITION (*handler)(EXCEPTION_RECORD*, void*, CONTEXT*, void*);
  jmp_buf* resume;
  std::string* message;
  DWORD* code;
};

Registration* ChainHead() {
  Registration* head;
  asm volatile("movl %%fs:0, %0" : "=r"(head));
  return head;
}
void SetChainHead(Registration* head) { asm volatile("movl %0, %%fs:0" : : "r"(head) : "memory"); }

EXCEPTION_DISPOSITION __cdecl Handler(EXCEPTION_RECORD* record, void* frame, CONTEXT*, void*) {
  if (record->ExceptionFlags & (EXCEPTION_UNWINDING | EXCEPTION_EXIT_UNWIND)) return ExceptionContinueSearch;
  auto* registration = static_cast<Registration*>(frame);
  *registration->code = record->ExceptionCode;
  if (record->ExceptionCode == TOLMREPORTS_ERROR_EXCEPTION && record->NumberParameters == 1) {
    *registration->message = reinterpret_cast<const char*>(record->ExceptionInformation[0]);
    if (!(record->ExceptionFlags & EXCEPTION_NONCONTINUABLE)) *registration->message += " (continuable!)";
  }
  // Back to the call, as an __except block would; the frames above are unwound first.
  RtlUnwind(frame, nullptr, record, nullptr);
  longjmp(*registration->resume, 1);
}

// Calls `entry` with the handler installed. Returns true when it returned (its value in
// `*result`), false when it raised (the exception code and message).
bool CallGuarded(void* entry, bool returns_outcome, std::int32_t* result, DWORD* code, std::string* message) {
  jmp_buf resume;
  Registration registration{ChainHead(), &Handler, &resume, message, code};
  if (setjmp(resume) != 0) {
    SetChainHead(registration.previous);
    return false;
  }
  SetChainHead(&registration);
  if (returns_outcome) {
    *result = reinterpret_cast<std::int32_t(TOLMREPORTS_CALL*)()>(entry)();
  } else {
    reinterpret_cast<void(TOLMREPORTS_CALL*)()>(entry)();
  }
  SetChainHead(registration.previous);
  return true;
}

void CallOnce(HMODULE library, const char* name) {
  void* symbol = reinterpret_cast<void*>(GetProcAddress(library, name));
  const EntryPoint* entry = nullptr;
  for (const EntryPoint& e : kEntryPoints) {
    if (std::string_view(e.name) == name) entry = &e;
  }
  if (symbol == nullptr || entry == nullptr) {
    std::printf("missing %s\n", name);
    return;
  }
  std::int32_t result = 0;
  DWORD code = 0;
  std::string message;
  try {
    if (CallGuarded(symbol, entry->returns_outcome, &result, &code, &message)) {
      if (entry->returns_outcome) {
        std::printf("returned %d\n", static_cast<int>(result));
      } else {
        std::printf("returned\n");
      }
    } else if (code == TOLMREPORTS_ERROR_EXCEPTION) {
      std::printf("structured exception: %s\n", message.c_str());
    } else {
      std::printf("other structured exception 0x%08lX\n", static_cast<unsigned long>(code));
    }
  } catch (...) {
    std::printf("a C++ exception crossed the boundary\n");
  }
}

int Call(const char* name) {
  wchar_t own[MAX_PATH];
  GetModuleFileNameW(nullptr, own, MAX_PATH);
  const fs::path library_path = fs::path(own).parent_path() / L"tolmreports.dll";
  HMODULE library = LoadLibraryW(library_path.c_str());
  if (library == nullptr) {
    std::printf("LoadLibraryW: error %lu\n", GetLastError());
    return 1;
  }
  // The second call finds no report.json (a run deletes it once read): it shows that the
  // process goes on normally after the first, whatever that did.
  CallOnce(library, name);
  CallOnce(library, name);
  std::fflush(stdout);
  return 0;
}

// Calls `name`, whose run previews, while a second thread closes the preview window once it
// is open; then frees the DLL. Prints whether the DLL's window class was registered while
// the window was open and whether it is gone once the DLL is freed.
int CallPreviewing(const char* name) {
  wchar_t own[MAX_PATH];
  GetModuleFileNameW(nullptr, own, MAX_PATH);
  HMODULE library = LoadLibraryW((fs::path(own).parent_path() / L"tolmreports.dll").c_str());
  if (library == nullptr) {
    std::printf("LoadLibraryW: error %lu\n", GetLastError());
    return 1;
  }
  std::atomic<bool> registered{false}, done{false};
  std::thread closer([&] {
    for (int i = 0; i < 200 && !done; ++i) {
      HWND preview = FindWindowW(L"TolmReportsPreview", nullptr);
      if (preview != nullptr && IsWindowVisible(preview)) {
        WNDCLASSEXW cls{};
        cls.cbSize = sizeof cls;
        registered = GetClassInfoExW(library, L"TolmReportsPreview", &cls) != 0;
        PostMessageW(preview, WM_CLOSE, 0, 0);
        return;
      }
      Sleep(50);
    }
  });
  CallOnce(library, name);
  done = true;
  closer.join();
  std::printf("class registered while open: %s\n", registered ? "yes" : "no");
  FreeLibrary(library);
  WNDCLASSEXW cls{};
  cls.cbSize = sizeof cls;
  std::printf("class after FreeLibrary: %s\n",
              GetClassInfoExW(library, L"TolmReportsPreview", &cls) ? "still registered" : "gone");
  std::fflush(stdout);
  return 0;
}

// --- The tests.

std::string Contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs `command_line` with `folder` as the current directory and returns what it printed.
std::string RunProcess(std::wstring command_line, const fs::path& folder) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE read_end = nullptr, write_end = nullptr;
  if (!CreatePipe(&read_end, &write_end, &inherit, 0)) return "CreatePipe failed";
  SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = write_end;
  startup.hStdError = write_end;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  PROCESS_INFORMATION process{};
  const BOOL started = CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                      folder.c_str(), &startup, &process);
  CloseHandle(write_end);
  std::string out;
  if (started) {
    char buffer[4096];
    DWORD n = 0;
    while (ReadFile(read_end, buffer, sizeof buffer, &n, nullptr) && n > 0) out.append(buffer, n);
    WaitForSingleObject(process.hProcess, INFINITE);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
  } else {
    out = "CreateProcessW failed";
  }
  CloseHandle(read_end);
  // The console program's line ends.
  std::string text;
  for (char c : out) {
    if (c != '\r') text.push_back(c);
  }
  return text;
}

constexpr char kPacket[] =
    "<?xml version=\"1.0\" standalone=\"yes\"?><DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
    "<FIELD attrname=\"paciente\" fieldtype=\"string\" WIDTH=\"40\"/><FIELD attrname=\"valor\" fieldtype=\"r8\"/>"
    "</FIELDS><PARAMS/></METADATA><ROWDATA><ROW paciente=\"Jos\xe9\" valor=\"10.5\"/></ROWDATA></DATAPACKET>";

// A folder holding a copy of this program and the DLL, as a host's installation folder
// holds the host; its name has letters outside ASCII ("Área de trabalho" is a common one).
class HostFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::wstring name = L"tolmreports-\u00C1rea-\u00E7-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                              std::to_wstring(GetTickCount());
    folder_ = fs::temp_directory_path() / name;
    fs::create_directories(folder_);
    wchar_t own[MAX_PATH];
    GetModuleFileNameW(nullptr, own, MAX_PATH);
    fs::copy_file(own, folder_ / L"host.exe");
    fs::copy_file(fs::u8path(TOLMREPORTS_LIBRARY), folder_ / L"tolmreports.dll");
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(folder_, ec);
  }

  void Write(const std::string& name, const std::string& bytes) {
    std::ofstream(folder_ / name, std::ios::binary) << bytes;
  }
  bool Exists(const std::string& name) const { return fs::exists(folder_ / name); }

  // Runs the copy from another directory, without TOLMREPORTS_FOLDER, with the report
  // written to out\ (or, with kDesktop, to the printer or the preview window); returns what
  // it printed.
  enum Output { kOutputFolder, kDesktop };
  std::string RunHost(const char* entry_point, Output output = kOutputFolder, const wchar_t* mode = L"call") {
    SetEnvironmentVariableW(L"TOLMREPORTS_FOLDER", nullptr);
    SetEnvironmentVariableW(L"TOLMREPORTS_OUTPUT", output == kOutputFolder ? (folder_ / L"out").c_str() : nullptr);
    const std::wstring command = L"\"" + (folder_ / L"host.exe").wstring() + L"\" " + mode + L" " +
                                 fs::u8path(entry_point).wstring();
    std::string out = RunProcess(command, fs::temp_directory_path());
    SetEnvironmentVariableW(L"TOLMREPORTS_OUTPUT", nullptr);
    return out;
  }

  fs::path folder_;
};

TEST_F(HostFolder, PrintReportDinamicoPreviewsAndConsumesReportJsonAndThePacket) {
  Write("report.json",
        "\xEF\xBB\xBF{\"titulo\": \"Consultas\", \"visualizar\": false,"
        " \"datasets\": [{\"datasetname\": \"Consulta\", \"campos\": []}]}");
  Write("Consulta.xml", kPacket);
  Write("logo", "not read by this run");

  EXPECT_EQ(RunHost("PrintReportDinamico"), "returned 1\nreturned 0\n");
  EXPECT_FALSE(Exists("report.json"));
  EXPECT_FALSE(Exists("Consulta.xml"));
  EXPECT_TRUE(Exists("logo"));
  EXPECT_TRUE(Exists("out/PrintReportDinamico-1.pdf"));
  EXPECT_FALSE(Exists("out/PrintReportDinamico-2.pdf"));
  const std::string description = Contents(folder_ / "out/PrintReportDinamico-1.json");
  EXPECT_NE(description.find("\"entryPoint\": \"PrintReportDinamico\""), std::string::npos) << description;
  EXPECT_NE(description.find("\"pages\": 1"), std::string::npos) << description;
}

TEST_F(HostFolder, WithoutReportJsonNothingIsReadDeletedOrWritten) {
  Write("Consulta.xml", kPacket);
  EXPECT_EQ(RunHost("PrintReportDinamico"), "returned 0\nreturned 0\n");
  EXPECT_EQ(Contents(folder_ / "Consulta.xml"), kPacket);
  EXPECT_FALSE(Exists("out"));
}

// The error reaches the host as the structured exception, non-continuable, with the
// message; the run has cleaned up (report.json consumed, the packet left) and the process
// goes on to the next call.
TEST_F(HostFolder, AnErrorReachesTheHostAsTheStructuredExceptionAfterTheRunsCleanUp) {
  struct Case {
    const char* report_json;
    const char* message;
  };
  const Case kCases[] = {
      {"[{\"datasets\": []}]", "The input value is not a valid Object"},
      {"{\"datasets\": [{\"datasetname\": \"Ausente\"}]}", "Ausente"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.report_json);
    Write("report.json", c.report_json);
    Write("Consulta.xml", kPacket);
    const std::string output = RunHost("PrintReportDinamico");
    EXPECT_EQ(output.rfind("structured exception: ", 0), 0u) << output;
    EXPECT_NE(output.find(c.message), std::string::npos) << output;
    EXPECT_EQ(output.find("continuable!"), std::string::npos) << output;
    EXPECT_NE(output.find("\nreturned 0\n"), std::string::npos) << output;
    EXPECT_FALSE(Exists("report.json"));
    EXPECT_EQ(Contents(folder_ / "Consulta.xml"), kPacket);
    EXPECT_FALSE(Exists("out/PrintReportDinamico-1.pdf"));
  }
}

TEST_F(HostFolder, AnEntryPointNotBuiltYetSaysSoAndLeavesTheFolderAsItWas) {
  const std::string report_json = "{\"datasets\": [{\"datasetname\": \"Consulta\"}]}";
  for (const EntryPoint& entry : kEntryPoints) {
    if (entry.built) continue;
    SCOPED_TRACE(entry.name);
    Write("report.json", report_json);
    Write("Consulta.xml", kPacket);
    const std::string error = std::string("structured exception: ") + entry.name + ": this report is not built yet";
    const std::string output = RunHost(entry.name);
    EXPECT_EQ(output.rfind(error, 0), 0u) << output;
    EXPECT_EQ(Contents(folder_ / "report.json"), report_json);
    EXPECT_EQ(Contents(folder_ / "Consulta.xml"), kPacket);
    EXPECT_FALSE(Exists("out"));
  }
}

// The DLL's preview window comes and goes with the run, and its window class with the DLL:
// a host that frees the DLL keeps no class whose window procedure is gone.
TEST_F(HostFolder, ThePreviewsWindowClassIsGoneOnceTheDllIsFreed) {
  Write("report.json", "{\"titulo\": \"Consultas\", \"datasets\": [{\"datasetname\": \"Consulta\", \"campos\": []}]}");
  Write("Consulta.xml", kPacket);
  const std::string output = RunHost("PrintReportDinamico", kDesktop, L"preview");
  if (output.find("there is no display") != std::string::npos) {
    GTEST_SKIP() << "the Windows desktop reports no display, so the run opens no preview: " << output;
  }
  EXPECT_EQ(output, "returned 1\nclass registered while open: yes\nclass after FreeLibrary: gone\n");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "call") return Call(argv[2]);
  if (argc == 3 && std::string(argv[1]) == "preview") return CallPreviewing(argv[2]);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
