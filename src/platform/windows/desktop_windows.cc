// The desktop on Windows: whether windows can be shown, message boxes and the print dialog
// (the system's PrintDlgExW). Every window here is modal over the host's window: the calling
// thread's active window, else the foreground window when it is one of this process's.
#include <windows.h>
#include <commdlg.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/desktop.h"
#include "platform/printers.h"
#include "platform/windows/wide_string.h"
#include "tolmreports.h"

namespace tolmreports::platform {
namespace {

// The host's window that a modal window of the library belongs over, or null when the host
// shows none (a console program, a service).
HWND HostWindow() {
  if (HWND active = GetActiveWindow()) return active;
  HWND foreground = GetForegroundWindow();
  DWORD process = 0;
  if (foreground != nullptr && GetWindowThreadProcessId(foreground, &process) != 0 &&
      process == GetCurrentProcessId()) {
    return foreground;
  }
  return nullptr;
}

// A hidden top-level window of the predefined class "Static" (no class of the library's to
// register): the owner of a dialog that must have one when the host shows no window.
class HiddenWindow {
 public:
  HiddenWindow()
      : window_(CreateWindowExW(WS_EX_TOOLWINDOW, L"Static", L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                GetModuleHandleW(nullptr), nullptr)) {}
  ~HiddenWindow() {
    if (window_ != nullptr) DestroyWindow(window_);
  }
  HiddenWindow(const HiddenWindow&) = delete;
  HiddenWindow& operator=(const HiddenWindow&) = delete;
  HWND get() const { return window_; }

 private:
  HWND window_;
};

// A movable global memory block as the common dialogs take and return them, freed when this
// goes.
class GlobalBlock {
 public:
  GlobalBlock() = default;
  explicit GlobalBlock(HGLOBAL block) : block_(block) {}
  ~GlobalBlock() {
    if (block_ != nullptr) GlobalFree(block_);
  }
  GlobalBlock(const GlobalBlock&) = delete;
  GlobalBlock& operator=(const GlobalBlock&) = delete;
  HGLOBAL get() const { return block_; }
  // Takes what the dialog returned in place of the block given: the same handle, or one
  // that replaced it (a reallocation, which freed the one given), or a new one.
  void Adopt(HGLOBAL block) { block_ = block; }
  void Free() {
    if (block_ != nullptr) GlobalFree(block_);
    block_ = nullptr;
  }

 private:
  HGLOBAL block_ = nullptr;
};

// The bytes of a global memory block, locked while this lives.
class Locked {
 public:
  explicit Locked(HGLOBAL block) : block_(block), data_(block != nullptr ? GlobalLock(block) : nullptr) {}
  ~Locked() {
    if (data_ != nullptr) GlobalUnlock(block_);
  }
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;
  void* data() const { return data_; }
  std::size_t size() const { return data_ != nullptr ? GlobalSize(block_) : 0; }

 private:
  HGLOBAL block_;
  void* data_;
};

// The DEVNAMES that opens the dialog on the printer `name`.
HGLOBAL NewDevNames(const std::wstring& name) {
  static constexpr wchar_t kDriver[] = L"winspool";
  const std::size_t header = (sizeof(DEVNAMES) + sizeof(wchar_t) - 1) / sizeof(wchar_t);  // in characters
  const std::size_t driver_at = header, device_at = driver_at + std::size(kDriver), port_at = device_at + name.size() + 1;
  const std::size_t chars = port_at + 1;
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, chars * sizeof(wchar_t));
  if (block == nullptr) return nullptr;
  Locked locked(block);
  auto* names = static_cast<DEVNAMES*>(locked.data());
  auto* text = static_cast<wchar_t*>(locked.data());
  names->wDriverOffset = static_cast<WORD>(driver_at);
  names->wDeviceOffset = static_cast<WORD>(device_at);
  names->wOutputOffset = static_cast<WORD>(port_at);
  std::memcpy(text + driver_at, kDriver, sizeof kDriver);
  std::memcpy(text + device_at, name.c_str(), (name.size() + 1) * sizeof(wchar_t));
  return block;
}

// The printer that the dialog's DEVNAMES (else its DEVMODE) names.
std::string ChosenPrinter(HGLOBAL devnames, HGLOBAL devmode) {
  Locked names(devnames);
  if (names.size() >= sizeof(DEVNAMES)) {
    const auto* header = static_cast<const DEVNAMES*>(names.data());
    const std::size_t chars = names.size() / sizeof(wchar_t);
    if (header->wDeviceOffset < chars) {
      const wchar_t* device = static_cast<const wchar_t*>(names.data()) + header->wDeviceOffset;
      return WideToUtf8(std::wstring(device, wcsnlen(device, chars - header->wDeviceOffset)));
    }
  }
  Locked mode(devmode);
  if (mode.size() >= sizeof(DEVMODEW::dmDeviceName)) {
    const auto* device = static_cast<const DEVMODEW*>(mode.data())->dmDeviceName;
    return WideToUtf8(std::wstring(device, wcsnlen(device, CCHDEVICENAME)));
  }
  return {};
}

// Whether the user chose a page range. Wine's PrintDlgExW returns the pages typed in but not
// the flag that says they were chosen: there, a range other than the whole report is taken as
// the user's choice (one typed in and then left for "all pages" prints as typed).
bool PagesChosen(const PRINTDLGEXW& dialog, DWORD pages) {
  if (dialog.Flags & PD_PAGENUMS) return true;
  static const bool wine = GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
  if (!wine || (dialog.Flags & (PD_CURRENTPAGE | PD_SELECTION)) || dialog.nPageRanges == 0) return false;
  const PRINTPAGERANGE& first = dialog.lpPageRanges[0];
  return dialog.nPageRanges > 1 || first.nFromPage != 1 || first.nToPage != pages;
}

}  // namespace

bool HasDisplay() {
  // A service's window station is not visible: nobody would see a window there.
  USEROBJECTFLAGS flags{};
  HWINSTA station = GetProcessWindowStation();
  if (station == nullptr || !GetUserObjectInformationW(station, UOI_FLAGS, &flags, sizeof flags, nullptr) ||
      (flags.dwFlags & WSF_VISIBLE) == 0) {
    return false;
  }
  // The desktop can make a top-level window (under Wine, only when an X display is open).
  return HiddenWindow().get() != nullptr;
}

void ShowMessage(std::string_view title, std::string_view text) {
  HWND owner = HostWindow();
  // Without a window of the host's, the box still stops the host's thread: every window of it.
  const UINT style = MB_OK | MB_ICONINFORMATION | MB_SETFOREGROUND | (owner == nullptr ? MB_TASKMODAL : 0);
  MessageBoxW(owner, Utf8ToWide(text).c_str(), Utf8ToWide(title).c_str(), style);
}

std::optional<PrintChoice> RunPrintDialog(const std::string& preselected, int page_count, int current_page) {
  // PrintDlgExW takes no dialog without an owner: a hidden one stands in for a host that
  // shows no window.
  HWND owner = HostWindow();
  HiddenWindow stand_in_owner;
  if (owner == nullptr) owner = stand_in_owner.get();
  if (owner == nullptr) throw PrintError("The print dialog cannot open: no window can be made on this desktop");

  const DWORD pages = static_cast<DWORD>(std::max(1, page_count));
  std::vector<PRINTPAGERANGE> ranges(16);
  ranges[0] = PRINTPAGERANGE{1, pages};
  GlobalBlock devnames(preselected.empty() ? nullptr : NewDevNames(Utf8ToWide(preselected)));
  GlobalBlock devmode;

  PRINTDLGEXW dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = owner;
  dialog.hDevNames = devnames.get();
  // All pages, a range or the current page; the copies and their collating as the printer's
  // driver offers them, returned in the DEVMODE (Wine's PrintDlgExW returns the flags as it
  // was given them, so PD_COLLATE would not say); no printing to a file.
  dialog.Flags = PD_ALLPAGES | PD_NOSELECTION | PD_HIDEPRINTTOFILE | PD_USEDEVMODECOPIESANDCOLLATE;
  dialog.nPageRanges = 1;
  dialog.nMaxPageRanges = static_cast<DWORD>(ranges.size());
  dialog.lpPageRanges = ranges.data();
  dialog.nMinPage = 1;
  dialog.nMaxPage = pages;
  dialog.nCopies = 1;
  dialog.nStartPage = START_PAGE_GENERAL;

  HRESULT result = PrintDlgExW(&dialog);
  devnames.Adopt(dialog.hDevNames);
  devmode.Adopt(dialog.hDevMode);
  if (result != S_OK && CommDlgExtendedError() == PDERR_PRINTERNOTFOUND && devnames.get() != nullptr) {
    // The printer went away since the list was read: the system's default stands in.
    devnames.Free();
    devmode.Free();
    dialog.hDevNames = dialog.hDevMode = nullptr;
    result = PrintDlgExW(&dialog);
    devnames.Adopt(dialog.hDevNames);
    devmode.Adopt(dialog.hDevMode);
  }
  if (result != S_OK) {
    const DWORD error = CommDlgExtendedError();
    if (error == PDERR_NODEFAULTPRN) throw PrintError("The print dialog cannot open: no printer is installed");
    throw PrintError("The print dialog cannot open: PrintDlgEx failed (" + SystemMessage(static_cast<DWORD>(result)) +
                     (error != 0 ? ", common dialog error " + std::to_string(error) : std::string()) + ")");
  }
  if (dialog.dwResultAction != PD_RESULT_PRINT) return std::nullopt;

  PrintChoice choice;
  choice.printer = ChosenPrinter(devnames.get(), devmode.get());
  choice.copies = std::max<int>(1, dialog.nCopies);
  choice.collate = (dialog.Flags & PD_COLLATE) != 0;
  if (dialog.Flags & PD_CURRENTPAGE) {
    const int page = std::clamp(current_page, 0, static_cast<int>(pages) - 1);
    choice.pages.push_back({page, page});
  } else if (PagesChosen(dialog, pages)) {
    for (DWORD i = 0; i < dialog.nPageRanges && i < ranges.size(); ++i) {
      const DWORD from = std::min(ranges[i].nFromPage, ranges[i].nToPage), to = std::max(ranges[i].nFromPage, ranges[i].nToPage);
      const int first = static_cast<int>(std::max<DWORD>(from, 1)) - 1;
      const int last = static_cast<int>(std::min(to, pages)) - 1;
      if (first <= last) choice.pages.push_back({first, last});
    }
    // A range wholly outside the report leaves nothing; printing nothing is no choice.
    if (choice.pages.empty()) return std::nullopt;
  }
  Locked mode(devmode.get());
  if (mode.size() >= offsetof(DEVMODEW, dmFields) + sizeof(DWORD)) {
    const auto* settings = static_cast<const DEVMODEW*>(mode.data());
    const std::size_t size = std::min<std::size_t>(mode.size(), std::size_t{settings->dmSize} + settings->dmDriverExtra);
    const auto* bytes = static_cast<const unsigned char*>(mode.data());
    choice.device_settings.assign(bytes, bytes + size);
    if (settings->dmFields & DM_COPIES) choice.copies = std::max<int>(1, settings->dmCopies);
    if (settings->dmFields & DM_COLLATE) choice.collate = settings->dmCollate == DMCOLLATE_TRUE;
  }
  if (choice.printer.empty()) return std::nullopt;
  return choice;
}

}  // namespace tolmreports::platform
