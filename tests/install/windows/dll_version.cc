// Reads the version resource of a DLL through the Windows API, as the file's properties and
// an installer read it, and prints one line per item, in UTF-8:
//
//   dll_version.exe tolmreports.dll
//     FileVersion 1.0.0.0            (the fixed part, VS_FIXEDFILEINFO)
//     ProductVersion 1.0.0.0
//     Translation 0416 04b0          (language, code page)
//     String CompanyName TOLM        (each string of that translation's block)
//     ...
// Exits 1 when the DLL has no version resource.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

std::string Utf8(const wchar_t* text) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(size > 0 ? size - 1 : 0, '\0');
  if (size > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
  return out;
}

void PrintFixed(const char* name, DWORD high, DWORD low) {
  std::printf("%s %lu.%lu.%lu.%lu\n", name, static_cast<unsigned long>(HIWORD(high)),
              static_cast<unsigned long>(LOWORD(high)), static_cast<unsigned long>(HIWORD(low)),
              static_cast<unsigned long>(LOWORD(low)));
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: dll_version.exe FILE\n");
    return 2;
  }
  DWORD handle = 0;
  const DWORD size = GetFileVersionInfoSizeW(argv[1], &handle);
  std::string block(size, '\0');
  if (size == 0 || !GetFileVersionInfoW(argv[1], 0, size, block.data())) {
    std::printf("no version resource (error %lu)\n", GetLastError());
    return 1;
  }
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  if (VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) && fixed != nullptr) {
    PrintFixed("FileVersion", fixed->dwFileVersionMS, fixed->dwFileVersionLS);
    PrintFixed("ProductVersion", fixed->dwProductVersionMS, fixed->dwProductVersionLS);
  }
  struct Translation {
    WORD language;
    WORD code_page;
  }* translations = nullptr;
  if (!VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translations),
                      &length)) {
    return 0;
  }
  for (UINT i = 0; i < length / sizeof(Translation); ++i) {
    std::printf("Translation %04x %04x\n", translations[i].language, translations[i].code_page);
    for (const wchar_t* name : {L"CompanyName", L"FileDescription", L"FileVersion", L"InternalName",
                                L"LegalCopyright", L"OriginalFilename", L"ProductName", L"ProductVersion"}) {
      wchar_t path[128];
      swprintf(path, 128, L"\\StringFileInfo\\%04x%04x\\%ls", translations[i].language, translations[i].code_page,
               name);
      wchar_t* value = nullptr;
      if (VerQueryValueW(block.data(), path, reinterpret_cast<void**>(&value), &length) && value != nullptr) {
        std::printf("String %s %s\n", Utf8(name).c_str(), Utf8(value).c_str());
      }
    }
  }
  return 0;
}
