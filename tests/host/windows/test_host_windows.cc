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
//   tolmreports_test_host.exe timed-preview <Entry>
//                                             calls <Entry> on the exchange files of
//                                             TOLMREPORTS_FOLDER, closes its preview window once
//                                             it stands on screen, and prints how long that took
//                                             and the process's peak memory (the benchmark of a
//                                             long report's preview through the DLL)
//   tolmreports_test_host.exe unmasked <examples> <Entry>=<example>...
//                                             with the floating-point exceptions unmasked,
//                                             calls each <Entry> on a copy of its example and
//                                             prints the outcome and both control words
//   tolmreports_test_host.exe repeat <examples> <Entry>=<example> <n>
//                                             calls <Entry> n times, each on a copy of its
//                                             example, and prints the process's memory, handles
//                                             and threads after the first tenth and at the end
#include <windows.h>
#include <psapi.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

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

// Calls `name`, whose run previews, and closes its window as soon as it is on screen, however
// long the preparation takes; prints the time from the call to the window and the peaks of
// the process's working set and private bytes (Wine counts less than the heap in the latter).
HMODULE LoadOwnLibrary();
int CallPreviewingTimed(const char* name) {
  HMODULE library = LoadOwnLibrary();
  if (library == nullptr) {
    std::printf("LoadLibraryW: error %lu\n", GetLastError());
    return 1;
  }
  std::atomic<bool> done{false};
  std::atomic<double> shown_ms{-1};
  const auto start = std::chrono::steady_clock::now();
  std::thread closer([&] {
    while (!done) {
      HWND preview = FindWindowW(L"TolmReportsPreview", nullptr);
      if (preview != nullptr && IsWindowVisible(preview)) {
        shown_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        Sleep(200);  // page 1 drawn
        PostMessageW(preview, WM_CLOSE, 0, 0);
        return;
      }
      Sleep(10);
    }
  });
  CallOnce(library, name);
  done = true;
  closer.join();
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
  std::printf("window on screen %.2f s after the call\npeak working set %.0f MB, peak private bytes %.0f MB\n",
              shown_ms.load() / 1000, counters.PeakWorkingSetSize / 1048576.0, counters.PeakPagefileUsage / 1048576.0);
  std::fflush(stdout);
  return 0;
}

// The x87 control word and the SSE control and status register.
unsigned short X87ControlWord() {
  unsigned short word = 0;
  asm volatile("fnstcw %0" : "=m"(word));
  return word;
}
unsigned Mxcsr() {
  unsigned word = 0;
  asm volatile("stmxcsr %0" : "=m"(word));
  return word;
}
void SetControlWords(unsigned short x87, unsigned mxcsr) {
  asm volatile("fnclex\n\tfldcw %0" : : "m"(x87));
  asm volatile("ldmxcsr %0" : : "m"(mxcsr));
}

HMODULE LoadOwnLibrary() {
  wchar_t own[MAX_PATH];
  GetModuleFileNameW(nullptr, own, MAX_PATH);
  return LoadLibraryW((fs::path(own).parent_path() / L"tolmreports.dll").c_str());
}

// Copies the files of the example `example` under `examples` beside this program, as the host
// writes them before a call.
void WriteExchangeFiles(const fs::path& examples, const std::string& example) {
  wchar_t own[MAX_PATH];
  GetModuleFileNameW(nullptr, own, MAX_PATH);
  const fs::path folder = fs::path(own).parent_path();
  for (const auto& entry : fs::directory_iterator(examples / example)) {
    fs::copy_file(entry.path(), folder / entry.path().filename(), fs::copy_options::overwrite_existing);
  }
}

// Each argument is <Entry>=<example>.
int CallUnmasked(const fs::path& examples, int count, char** calls) {
  HMODULE library = LoadOwnLibrary();
  if (library == nullptr) {
    std::printf("LoadLibraryW: error %lu\n", GetLastError());
    return 1;
  }
  // Invalid operation, division by zero and overflow unmasked, as some native programs run.
  constexpr unsigned short kX87 = 0x1332;
  constexpr unsigned kMxcsr = 0x1900;
  for (int i = 0; i < count; ++i) {
    const std::string call = calls[i];
    const std::size_t equals = call.find('=');
    WriteExchangeFiles(examples, call.substr(equals + 1));
    SetControlWords(kX87, kMxcsr);
    // As the processor keeps them (a reserved bit of the x87 word reads as set).
    const unsigned short x87_before = X87ControlWord();
    const unsigned mxcsr_before = Mxcsr() & ~0x3Fu;
    std::printf("%s: ", call.substr(0, equals).c_str());
    std::fflush(stdout);
    // The words as the call left them, read before anything else runs.
    unsigned short x87_after = 0;
    unsigned mxcsr_after = 0;
    {
      void* symbol = reinterpret_cast<void*>(GetProcAddress(library, call.substr(0, equals).c_str()));
      bool returns_outcome = false;
      for (const EntryPoint& e : kEntryPoints) {
        if (call.substr(0, equals) == e.name) returns_outcome = e.returns_outcome;
      }
      std::int32_t result = 0;
      DWORD code = 0;
      std::string message;
      const bool returned = symbol != nullptr && CallGuarded(symbol, returns_outcome, &result, &code, &message);
      x87_after = X87ControlWord();
      mxcsr_after = Mxcsr() & ~0x3Fu;  // the flags of exceptions that happened are the host's to clear
      SetControlWords(0x037F, 0x1F80);  // the defaults, for this program's own work
      if (returned) {
        std::printf("returned");
      } else {
        std::printf("exception 0x%08lX %s", static_cast<unsigned long>(code), message.c_str());
      }
    }
    if (x87_after == x87_before && x87_before == (kX87 | 0x40) && mxcsr_after == mxcsr_before &&
        mxcsr_before == kMxcsr) {
      std::printf(", both words as the host left them\n");
    } else {
      std::printf(", x87 %04X -> %04X, MXCSR %04X -> %04X\n", x87_before, x87_after, mxcsr_before, mxcsr_after);
    }
    std::fflush(stdout);
  }
  return 0;
}

// The handles of this process in the system's list of all handles (Wine's GetProcessHandleCount
// says 0).
unsigned long HandlesInSystemList() {
  struct Entry {
    ULONG owner;
    BYTE type, flags;
    USHORT value;
    void* object;
    ACCESS_MASK access;
  };
  using Query = LONG(WINAPI*)(int, void*, ULONG, ULONG*);
  const auto query = reinterpret_cast<Query>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQuerySystemInformation")));
  if (query == nullptr) return 0;
  std::vector<unsigned char> buffer(1 << 20);
  ULONG needed = 0;
  constexpr int kSystemHandleInformation = 16;
  while (query(kSystemHandleInformation, buffer.data(), static_cast<ULONG>(buffer.size()), &needed) ==
         static_cast<LONG>(0xC0000004)) {  // the buffer is too small
    if (buffer.size() >= (64u << 20)) return 0;
    buffer.resize(buffer.size() * 2);
  }
  const ULONG count = *reinterpret_cast<const ULONG*>(buffer.data());
  const auto* entries = reinterpret_cast<const Entry*>(buffer.data() + sizeof(ULONG_PTR));
  unsigned long own = 0;
  for (ULONG i = 0; i < count && sizeof(ULONG_PTR) + (i + 1) * sizeof(Entry) <= buffer.size(); ++i) {
    own += entries[i].owner == GetCurrentProcessId();
  }
  return own;
}

struct Usage {
  unsigned long long memory = 0;  // committed private bytes
  unsigned long handles = 0;
  int threads = 0;
};
Usage ProcessUsage() {
  Usage usage;
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  if (GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) usage.memory = counters.PagefileUsage;
  DWORD handles = 0;
  if (GetProcessHandleCount(GetCurrentProcess(), &handles)) usage.handles = handles;
  if (usage.handles == 0) usage.handles = HandlesInSystemList();
  const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot != INVALID_HANDLE_VALUE) {
    THREADENTRY32 thread{};
    thread.dwSize = sizeof thread;
    for (BOOL more = Thread32First(snapshot, &thread); more; more = Thread32Next(snapshot, &thread)) {
      if (thread.th32OwnerProcessID == GetCurrentProcessId()) ++usage.threads;
    }
    CloseHandle(snapshot);
  }
  return usage;
}

int CallRepeatedly(const fs::path& examples, const std::string& call, int times) {
  HMODULE library = LoadOwnLibrary();
  const std::size_t equals = call.find('=');
  const std::string name = call.substr(0, equals);
  void* symbol = library != nullptr ? reinterpret_cast<void*>(GetProcAddress(library, name.c_str())) : nullptr;
  if (symbol == nullptr) {
    std::printf("missing %s\n", name.c_str());
    return 1;
  }
  bool returns_outcome = false;
  for (const EntryPoint& e : kEntryPoints) {
    if (name == e.name) returns_outcome = e.returns_outcome;
  }
  wchar_t own[MAX_PATH];
  GetModuleFileNameW(nullptr, own, MAX_PATH);
  const fs::path out = fs::path(own).parent_path() / L"out";
  int failures = 0;
  for (int i = 1; i <= times; ++i) {
    WriteExchangeFiles(examples, call.substr(equals + 1));
    std::int32_t result = 0;
    DWORD code = 0;
    std::string message;
    if (!CallGuarded(symbol, returns_outcome, &result, &code, &message)) {
      if (failures++ == 0) std::printf("call %d: exception 0x%08lX %s\n", i, static_cast<unsigned long>(code), message.c_str());
    }
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(out, ec)) fs::remove(entry.path(), ec);
    if (i == times / 10 || i == times) {
      const Usage usage = ProcessUsage();
      std::printf("%s %llu %lu %d\n", i == times ? "end" : "warm", usage.memory, usage.handles, usage.threads);
    }
  }
  std::printf("failures %d\n", failures);
  std::fflush(stdout);
  return 0;
}

// --- The tests.

std::string Utf8(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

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
    std::wstring command = L"\"" + (folder_ / L"host.exe").wstring() + L"\" " + mode;
    if (*entry_point != '\0') command += L" " + fs::u8path(entry_point).wstring();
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

// A host whose floating-point exceptions are unmasked (some native Windows programs run so)
// gets every report through the DLL, and both control words back as it left them.
TEST_F(HostFolder, EveryReportRunsWithTheHostsFloatingPointExceptionsUnmaskedAndLeavesThemSo) {
  std::wstring calls;
  std::string expected;
  for (const char* call : {"PrintReportDinamico=dinamico", "PrintContasReceber=contas_receber",
                           "PrintContasPagar=contas_pagar", "PrintCaixaDiario=caixa_diario", "PrintRecibo=recibo",
                           "PrintReciboTransferencia=recibo_transferencia", "PrintQRCodePIX=qrcode_pix"}) {
    calls += L" " + fs::u8path(call).wstring();
    expected += std::string(call).substr(0, std::string(call).find('=')) + ": returned, both words as the host left them\n";
  }
  const std::wstring examples = fs::u8path("Z:" TOLMREPORTS_SOURCE_DIR "/examples").wstring();
  EXPECT_EQ(RunHost("", kOutputFolder, (L"unmasked \"" + examples + L"\"" + calls).c_str()), expected);
  for (const char* pdf : {"PrintReportDinamico-1.pdf", "PrintContasReceber-1.pdf", "PrintQRCodePIX-1.pdf"}) {
    EXPECT_TRUE(Exists(std::string("out/") + pdf)) << pdf;
  }
}

// One process calling a report hundreds of times keeps its memory, handles and threads:
// what a run takes it gives back.
TEST_F(HostFolder, HundredsOfCallsInOneProcessKeepItsMemoryHandlesAndThreadsSteady) {
  constexpr int kCalls = 200;
  const std::wstring examples = fs::u8path("Z:" TOLMREPORTS_SOURCE_DIR "/examples").wstring();
  const std::string output = RunHost("", kOutputFolder,
                                     (L"repeat \"" + examples + L"\" PrintRecibo=recibo " + std::to_wstring(kCalls)).c_str());
  unsigned long long warm_memory = 0, end_memory = 0;
  unsigned long warm_handles = 0, end_handles = 0;
  int warm_threads = 0, end_threads = 0, failures = -1;
  ASSERT_EQ(std::sscanf(output.c_str(), "warm %llu %lu %d\nend %llu %lu %d\nfailures %d", &warm_memory, &warm_handles,
                        &warm_threads, &end_memory, &end_handles, &end_threads, &failures),
            7)
      << output;
  EXPECT_EQ(failures, 0) << output;
  // After the first tenth of the calls every cache has its size: the rest may add a little
  // to the heap's own (some 30 KB in all under Wine), not a run's worth each (a receipt's PDF
  // alone is 40 KB).
  EXPECT_LT(end_memory, warm_memory + (2u << 20)) << output;
  EXPECT_LE(end_handles, warm_handles + 8) << output;
  EXPECT_LE(end_threads, warm_threads + 1) << output;
}

// Two copies of the host on one exchange folder: a run waits for the folder while another
// process holds it (here this test, with the lock that a run takes), and one that waits
// longer than its bound ends with an error that names the folder, touching nothing.
TEST_F(HostFolder, ARunWaitsForAnotherProcessHoldingTheExchangeFolder) {
  const std::string report_json =
      "{\"titulo\": \"Consultas\", \"datasets\": [{\"datasetname\": \"Consulta\", \"campos\": []}]}";
  Write("report.json", report_json);
  Write("Consulta.xml", kPacket);
  const fs::path lock_file = folder_ / L".tolmreports.lock";
  HANDLE lock = CreateFileW(lock_file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_HIDDEN, nullptr);
  ASSERT_NE(lock, INVALID_HANDLE_VALUE);
  OVERLAPPED at{};
  ASSERT_TRUE(LockFileEx(lock, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at));

  SetEnvironmentVariableW(L"TOLMREPORTS_FOLDER_WAIT_MS", L"300");
  const std::string refused = RunHost("PrintReportDinamico");
  const std::string error = "structured exception: PrintReportDinamico: the exchange folder '" +
                            Utf8(folder_ / L"") +
                            "' is in use by a run of another process, which has not ended within 300 ms; no file of "
                            "the exchange folder was read or deleted\n";
  EXPECT_EQ(refused, error + error);
  EXPECT_EQ(Contents(folder_ / "report.json"), report_json);
  EXPECT_EQ(Contents(folder_ / "Consulta.xml"), kPacket);

  SetEnvironmentVariableW(L"TOLMREPORTS_FOLDER_WAIT_MS", L"20000");
  std::thread release([&] {
    Sleep(1000);
    CloseHandle(lock);
  });
  const DWORD start = GetTickCount();
  EXPECT_EQ(RunHost("PrintReportDinamico"), "returned 1\nreturned 0\n");
  EXPECT_GE(GetTickCount() - start, 900u);
  release.join();
  SetEnvironmentVariableW(L"TOLMREPORTS_FOLDER_WAIT_MS", nullptr);
  EXPECT_FALSE(Exists("report.json"));
  EXPECT_FALSE(Exists("Consulta.xml"));
  EXPECT_TRUE(Exists("out/PrintReportDinamico-1.pdf"));
  DeleteFileW(lock_file.c_str());
  EXPECT_FALSE(Exists(".tolmreports.lock"));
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
  if (argc >= 4 && std::string(argv[1]) == "unmasked") return CallUnmasked(fs::u8path(argv[2]), argc - 3, argv + 3);
  if (argc == 5 && std::string(argv[1]) == "repeat") return CallRepeatedly(fs::u8path(argv[2]), argv[3], std::atoi(argv[4]));
  if (argc == 3 && std::string(argv[1]) == "preview") return CallPreviewing(argv[2]);
  if (argc == 3 && std::string(argv[1]) == "timed-preview") return CallPreviewingTimed(argv[2]);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
