// The installed printers on Windows: the local and connected printers of the spooler, and
// the user's default printer.
#include <windows.h>
#include <winspool.h>

#include <vector>

#include "platform/printers.h"
#include "platform/windows/wide_string.h"

namespace tolmreports::platform {

// Asks the spooler twice for each answer, first for the size and then for the data; a failed call
// leaves that part of the result empty.
InstalledPrinters ListInstalledPrinters() {
  InstalledPrinters printers;
  const DWORD flags = PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS;
  DWORD needed = 0, count = 0;
  // With no buffer this call only sets needed, the bytes for the array and the strings it points
  // into.
  EnumPrintersW(flags, nullptr, 4, nullptr, 0, &needed, &count);
  if (needed > 0) {
    std::vector<BYTE> buffer(needed);
    if (EnumPrintersW(flags, nullptr, 4, buffer.data(), needed, &needed, &count)) {
      const auto* info = reinterpret_cast<const PRINTER_INFO_4W*>(buffer.data());
      for (DWORD i = 0; i < count; ++i) {
        if (info[i].pPrinterName) printers.names.push_back(WideToUtf8(info[i].pPrinterName));
      }
    }
  }
  DWORD size = 0;
  GetDefaultPrinterW(nullptr, &size);
  if (size > 0) {
    std::wstring name(size, L'\0');
    if (GetDefaultPrinterW(name.data(), &size)) {
      // On success size counts the closing NUL: a five-letter name gives 6 and is cut to 5.
      name.resize(size > 0 ? size - 1 : 0);
      printers.default_name = WideToUtf8(name);
    }
  }
  return printers;
}

}  // namespace tolmreports::platform
