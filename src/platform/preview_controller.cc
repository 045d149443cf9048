// The preview windows' controller: what the buttons and keys do, apart from the toolkit.
#include "platform/preview_controller.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <system_error>

#include "platform/utf8.h"

namespace tolmreports::platform {
namespace {

constexpr double kGap = PreviewLayout::kGap;

// The names of the user's settings.
constexpr char kZoomSetting[] = "zoom";        // percent, "125" or "87.5"
constexpr char kOutlineSetting[] = "outline";  // "1" when the outline was open
constexpr char kThumbnailsSetting[] = "thumbnails";  // "1" when the thumbnails' panel was open
constexpr char kFolderSetting[] = "folder";    // the last folder of open, save and export
constexpr int kMarkedPages = 32;               // the pages whose hits are kept for the marks

// A zoom that the settings hold, when it is one (a percent from 10 to 400).
std::optional<double> ZoomSetting(const SettingValues& values) {
  const auto it = values.find(kZoomSetting);
  if (it == values.end()) return std::nullopt;
  const std::string& text = it->second;
  double percent = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), percent);
  if (error != std::errc() || end != text.data() + text.size() || !(percent >= 10 && percent <= 400)) return std::nullopt;
  return percent / 100;
}

bool HasButton(const PreviewOptions& options, std::string_view name) {
  return std::find(options.buttons.begin(), options.buttons.end(), name) != options.buttons.end();
}

// The layout's button that a command needs, or "" for those that every window has.
std::string_view ButtonOf(PreviewCommand command) {
  switch (command) {
    case PreviewCommand::kPrint: return "pbPrint";
    case PreviewCommand::kOpen: return "pbLoad";
    case PreviewCommand::kSave: return "pbSave";
    case PreviewCommand::kExport: return "pbExport";
    case PreviewCommand::kQuickExport: return "pbExportQuick";
    case PreviewCommand::kZoomOut:
    case PreviewCommand::kZoomIn:
    case PreviewCommand::kZoomActual:
    case PreviewCommand::kFitPage:
    case PreviewCommand::kFitWidth: return "pbZoom";
    case PreviewCommand::kFind:
    case PreviewCommand::kFindNext:
    case PreviewCommand::kFindPrevious: return "pbFind";
    case PreviewCommand::kOutline: return "pbOutline";
    case PreviewCommand::kThumbnails: return "pbNavigator";
    case PreviewCommand::kPageSetup: return "pbPageSetup";
    default: return "";
  }
}

std::string Utf8(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}
std::filesystem::path PathOf(const std::string& utf8) { return std::filesystem::path(std::u8string(utf8.begin(), utf8.end())); }

// Whether a file's name ends in `extension`, without regard to case.
bool HasExtension(const std::filesystem::path& file, std::string_view extension) {
  const std::string name = Utf8(file.filename());
  if (name.size() < extension.size()) return false;
  return std::equal(extension.begin(), extension.end(), name.end() - static_cast<std::ptrdiff_t>(extension.size()),
                    [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b)); });
}
// The report's title as a file's name on either system: the characters that Windows refuses
// in a name (and a path's separators) become "_".
std::string FileNameOf(std::string title) {
  for (char& c : title) {
    if (static_cast<unsigned char>(c) < 0x20 || std::string_view("\\/:*?\"<>|").find(c) != std::string_view::npos) c = '_';
  }
  return title;
}

std::filesystem::path WithExtension(std::filesystem::path file, std::string_view extension) {
  if (!HasExtension(file, extension)) file += PathOf(std::string(extension));
  return file;
}

// A text cut off, for the page set-up's question: on one line, at most kCutTextLength
// characters.
std::string CutText(std::string_view text) {
  std::string line;
  std::size_t at = 0;
  for (int n = 0; at < text.size(); ++n) {
    const std::size_t begin = at;
    utf8::Decode(text, at);
    if (n == kCutTextLength) return line + "…";
    const std::string_view c = text.substr(begin, at - begin);
    if (c == "\r" || c == "\n") {
      if (!line.empty() && line.back() != ' ') line += ' ';
    } else {
      line += c;
    }
  }
  return line;
}

// "A, B e C", or the first kCutListed and " e mais N".
std::string CutList(const std::vector<std::string>& texts) {
  namespace text = preview_text;
  const std::size_t listed = std::min<std::size_t>(texts.size(), kCutListed);
  std::string list;
  for (std::size_t i = 0; i < listed; ++i) {
    if (i > 0) list += i + 1 == listed && listed == texts.size() ? text::kCutAnd : ", ";
    list += CutText(texts[i]);
  }
  if (listed < texts.size()) list += text::kCutMore + std::to_string(texts.size() - listed);
  return list;
}

// Millimetres as a clerk reads them: whole, at least 1.
std::string WholeMm(double mm) { return std::to_string(std::max(1L, std::lround(mm))); }

}  // namespace

int KnownPaper(double width_mm, double height_mm) {
  const double short_side = std::min(width_mm, height_mm), long_side = std::max(width_mm, height_mm);
  for (int i = 0; i < static_cast<int>(std::size(kPreviewPapers)); ++i) {
    if (std::abs(kPreviewPapers[i].width - short_side) < 1 && std::abs(kPreviewPapers[i].height - long_side) < 1) return i;
  }
  return -1;
}

void ExactPaperSize(double* width_mm, double* height_mm) {
  const int known = KnownPaper(*width_mm, *height_mm);
  if (known < 0) return;
  const bool across = *width_mm > *height_mm;
  *width_mm = across ? kPreviewPapers[known].height : kPreviewPapers[known].width;
  *height_mm = across ? kPreviewPapers[known].width : kPreviewPapers[known].height;
}

std::string PlainLabel(std::string_view label) {
  std::string plain;
  for (char c : label) {
    if (c != '_') plain.push_back(c);
  }
  return plain;
}

PreviewQuestion PageCutQuestion(const PageCut& cut) {
  namespace text = preview_text;
  std::string question = text::kCutIntro;
  // "• Largura cortada: 85 mm: Itens, Pago e Valor, e parte de Exames."
  if (cut.width_mm > 0) {
    question += "\n\n• " + (text::kCutWidth + WholeMm(cut.width_mm)) + " mm";
    if (!cut.whole_texts.empty()) question += ": " + CutList(cut.whole_texts);
    if (!cut.part_texts.empty()) {
      question += (cut.whole_texts.empty() ? ": " : ", e ") + (text::kCutInPart + CutList(cut.part_texts));
    }
    question += '.';
  }
  if (cut.height_mm > 0) question += "\n\n• " + (text::kCutHeight + WholeMm(cut.height_mm)) + text::kCutBelow + ".";
  question += "\n\n";
  question += text::kCutAsk;
  return PreviewQuestion{text::kCutTitle, std::move(question), text::kApplyAnyway, text::kGoBack};
}

std::vector<PreviewToolItem> PreviewToolBar(const PreviewOptions& options) {
  using C = PreviewCommand;
  std::vector<PreviewToolItem> items;
  auto button = [&](C command, const char* label, const char* tip, bool labelled = false, const char* symbol = nullptr) {
    items.push_back({PreviewToolItem::kButton, command, label, symbol, tip, labelled});
  };
  auto separator = [&] { items.push_back({PreviewToolItem::kSeparator}); };
  const auto has = [&](std::string_view name) { return HasButton(options, name); };
  if (has("pbPrint")) button(C::kPrint, "_Imprimir", "Imprimir o relatório (Ctrl+P)", true);
  if (has("pbLoad")) button(C::kOpen, "_Abrir", "Abrir um relatório salvo (Ctrl+O)");
  if (has("pbSave")) button(C::kSave, "_Salvar", "Salvar o relatório para abrir depois (Ctrl+S)");
  if (has("pbExport")) button(C::kExport, "_Exportar", "Exportar como PDF ou PNG (Ctrl+E)", true);
  if (has("pbExportQuick")) button(C::kQuickExport, "PD_F", "Exportar como PDF em um clique (Ctrl+Shift+E)");
  separator();
  if (has("pbZoom")) {
    button(C::kZoomOut, nullptr, "Reduzir (Ctrl+-)", false, "-");
    button(C::kZoomIn, nullptr, "Ampliar (Ctrl++)", false, "+");
    button(C::kZoomActual, "100%", "Tamanho real (Ctrl+0)");
    button(C::kFitPage, "Página inteira", "Página inteira (Ctrl+1)");
    button(C::kFitWidth, "Largura", "Largura da página (Ctrl+2)");
    separator();
  }
  if (has("pbFind")) button(C::kFind, "_Localizar", "Localizar texto (Ctrl+F)", true);
  if (has("pbOutline")) button(C::kOutline, "_Grupos", "Estrutura do relatório (F9)");
  if (has("pbNavigator")) button(C::kThumbnails, "_Miniaturas", "Miniaturas das páginas (F4)");
  if (has("pbPageSetup")) button(C::kPageSetup, "_Página", "Configurar a página (Ctrl+U)");
  if (has("pbNavigator")) {
    separator();
    button(C::kFirstPage, nullptr, "Primeira página (Home)", false, "«");
    button(C::kPreviousPage, nullptr, "Página anterior (Page Up)", false, "‹");
    items.push_back({PreviewToolItem::kPageNumber});
    button(C::kNextPage, nullptr, "Próxima página (Page Down)", false, "›");
    button(C::kLastPage, nullptr, "Última página (End)", false, "»");
  }
  separator();
  button(C::kClose, "_Fechar", "Fechar a visualização (Esc)", true);
  return items;
}

PreviewController::PreviewController(PreviewModel& model, const PreviewOptions& options, PreviewView& view,
                                     bool whole_pixels, UserSettings* settings)
    : model_(model),
      options_(options),
      view_(view),
      whole_pixels_(whole_pixels),
      zoom_(std::clamp(options.zoom_percent, 10, 400) / 100.0),
      settings_(settings) {
  if (settings_ == nullptr) return;
  try {
    remembered_ = settings_->Load();
  } catch (...) {
    remembered_.clear();  // settings are a comfort: the layout's then
  }
  if (const std::optional<double> zoom = ZoomSetting(remembered_)) zoom_ = ClampZoom(*zoom);
}

void PreviewController::Start() { Relayout(); }

template <class F>
void PreviewController::Guarded(F&& work) {
  try {
    work();
  } catch (const std::exception& e) {
    view_.ShowError(e.what());
  }
}

bool PreviewController::Allows(PreviewCommand command) const {
  const std::string_view button = ButtonOf(command);
  return button.empty() || HasButton(options_, button);
}

bool PreviewController::Run(PreviewCommand command) {
  if (!Allows(command)) return false;
  using C = PreviewCommand;
  // These say their outcome in the status bar, in place of the find's.
  for (C told : {C::kPrint, C::kOpen, C::kSave, C::kExport, C::kQuickExport, C::kPageSetup}) {
    if (command == told) find_status_shown_ = false;
  }
  Guarded([&] {
    switch (command) {
      case C::kPrint: return Print();
      case C::kOpen: return OpenFile();
      case C::kSave: return SaveFile();
      case C::kExport: return ExportFile();
      case C::kQuickExport: return QuickExport();
      case C::kZoomOut: return SetZoom(StepZoom(zoom_, -1), Centre());
      case C::kZoomIn: return SetZoom(StepZoom(zoom_, +1), Centre());
      case C::kZoomActual: return SetZoom(1.0, Centre());
      case C::kFitPage: return FitPage();
      case C::kFitWidth: return FitWidth();
      case C::kFind: return view_.ShowFindBar(true);
      case C::kFindNext: return FindNext(SearchDirection::kForward);
      case C::kFindPrevious: return FindNext(SearchDirection::kBackward);
      case C::kOutline: return ToggleOutline();
      case C::kThumbnails: return ToggleThumbnails();
      case C::kPageSetup: return EditPageSetup();
      case C::kFirstPage: return GoToPage(0);
      case C::kPreviousPage: return GoToPage(current_page_ - 1);
      case C::kNextPage: return GoToPage(current_page_ + 1);
      case C::kLastPage: return GoToPage(model_.page_count() - 1);
      case C::kLineDown: return ScrollTo(view_.scroll_top() + kLine, view_.scroll_left());
      case C::kLineUp: return ScrollTo(view_.scroll_top() - kLine, view_.scroll_left());
      case C::kScreenDown: return ScrollTo(view_.scroll_top() + view_.view_height() * kScreen, view_.scroll_left());
      case C::kEscape: return Escape();
      case C::kClose: return Close();
    }
  });
  return true;
}

// --- Places.
void PreviewController::ScrollTo(double top, double left) {
  top = std::clamp(top, 0.0, std::max(0.0, layout_.desk_height() - view_.view_height()));
  left = std::clamp(left, 0.0, std::max(0.0, layout_.desk_width() - view_.view_width()));
  view_.ScrollTo(top, left);
  UpdateCurrentPage();
}

void PreviewController::Scrolled() { UpdateCurrentPage(); }

// The page at the top of the view: the first whose lower half is still visible.
void PreviewController::UpdateCurrentPage() {
  if (model_.page_count() == 0) return;
  const int page = layout_.CurrentPage(view_.scroll_top());
  // A page chosen in the row at the top (by the navigator, a find, a thumbnail) stays the
  // current one while its row is.
  const bool same_row = current_page_ < model_.page_count() && layout_.RowOf(current_page_) == layout_.RowOf(page);
  if (page != current_page_ && !same_row) {
    current_page_ = page;
    UpdateTitle();
  }
}

void PreviewController::GoToPage(int page) {
  const int count = model_.page_count();
  if (count == 0) return;
  page = std::clamp(page, 0, count - 1);
  const double top = view_.scroll_top(), left = view_.scroll_left();
  ScrollTo(layout_.top(page) - kGap / 2, left);
  if (view_.scroll_top() == top && view_.scroll_left() == left) view_.RedrawPage(page);
  current_page_ = page;
  UpdateTitle();
}

void PreviewController::StartDrag(ViewPoint at) { drag_ = Drag{at, view_.scroll_top(), view_.scroll_left()}; }

void PreviewController::DragTo(ViewPoint at) {
  if (!drag_) return;
  ScrollTo(drag_->top - (at.y - drag_->at.y), drag_->left - (at.x - drag_->at.x));
}

void PreviewController::GoToTypedPage(const std::string& text) {
  const std::size_t first = text.find_first_not_of(' '), last = text.find_last_not_of(' ');
  const std::string number = first == std::string::npos ? "" : text.substr(first, last - first + 1);
  if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) {
    UpdateTitle();
    find_status_shown_ = false;
    view_.ShowStatus("Número de página inválido: " + text);
    return;
  }
  // More digits than an int holds: past the last page.
  GoToPage(number.size() > 9 ? model_.page_count() : std::stoi(number) - 1);
}

void PreviewController::Wheel(double notches, bool zoom, std::optional<ViewPoint> pointer) {
  if (notches == 0) return;
  if (zoom) {
    const bool over = pointer && pointer->x >= 0 && pointer->y >= 0 && pointer->x < view_.view_width() &&
                      pointer->y < view_.view_height();
    Guarded([&] { SetZoom(StepZoom(zoom_, notches < 0 ? +1 : -1), over ? *pointer : Centre()); });
  } else {
    ScrollTo(view_.scroll_top() + notches * kWheelStep, view_.scroll_left());
  }
}

void PreviewController::Relayout() {
  layout_.Layout(model_, zoom_, whole_pixels_, view_.view_width());
  view_.DeskChanged();
  UpdateOutline();
  UpdateTitle();
}

void PreviewController::UpdateTitle() {
  const int count = model_.page_count();
  view_.ShowPlace(PreviewTitle(model_.title(), current_page_, count, zoom_), std::to_string(count == 0 ? 0 : current_page_ + 1),
                  "de " + std::to_string(count));
  MarkCurrentPage();
}

// --- Zoom.
ViewPoint PreviewController::Centre() const { return ViewPoint{view_.view_width() / 2, view_.view_height() / 2}; }

void PreviewController::SetZoom(double zoom, std::optional<ViewPoint> anchor) {
  if (model_.page_count() == 0) anchor.reset();
  // The anchor's place on its page, in units.
  int page = current_page_;
  double x = 0, y = 0;
  if (anchor) {
    const double desk_x = view_.scroll_left() + anchor->x, desk_y = view_.scroll_top() + anchor->y;
    page = layout_.PageAt(desk_x, desk_y, view_.view_width());
    x = (desk_x - PageLeft(page)) / zoom_;
    y = (desk_y - layout_.top(page)) / zoom_;
  }
  zoom_ = ClampZoom(zoom);
  Relayout();
  if (anchor) {
    ScrollTo(layout_.top(page) + y * zoom_ - anchor->y, PageLeft(page) + x * zoom_ - anchor->x);
  } else {
    GoToPage(page);
  }
  view_.Redraw();
}
// The fits are the current page's: it shows from its top.
void PreviewController::FitWidth() {
  if (model_.page_count() == 0) return;
  SetZoom(layout_.FitWidthZoom(current_page_, view_.view_width()), std::nullopt);
}
void PreviewController::FitPage() {
  if (model_.page_count() == 0) return;
  SetZoom(layout_.FitPageZoom(current_page_, view_.view_width(), view_.view_height()), std::nullopt);
}

// --- Find.
void PreviewController::FindNext(SearchDirection direction) {
  const std::string sought = view_.FindText();
  if (sought.empty()) return;
  // A find typed and not yet done: this one starts where it would have.
  if (StopTypedFind()) hit_.reset();
  if (sought == absent_text_) {
    hit_.reset();
    return ShowFound(sought);
  }
  // Without a hit yet the search starts at the top of the page in view (at its end
  // backwards).
  const std::optional<PageArea> from = hit_ ? hit_ : std::optional<PageArea>(PageArea{current_page_, -1, -1, 0, 0});
  hit_ = model_.Find(sought, from, direction);
  ShowFound(sought);
}

void PreviewController::ShowFound(const std::string& sought) {
  namespace text = preview_text;
  view_.Redraw();
  if (!hit_) {
    ForgetHits();
    absent_text_ = sought;
    find_status_shown_ = false;
    view_.ShowStatus(text::kNotFound + sought);
    return;
  }
  if (hits_text_ != sought) CountHits(sought);
  ShowFindStatus();
  // Scrolled so that the hit stands in the upper third of the view.
  const double view_width = view_.view_width(), view_height = view_.view_height();
  double top = view_.scroll_top(), left = view_.scroll_left();
  const double y = layout_.top(hit_->page) + hit_->y * zoom_;
  if (y < top || y + hit_->height * zoom_ > top + view_height) top = y - view_height / 3;
  const double x = PageLeft(hit_->page) + hit_->x * zoom_;
  if (x < left || x + hit_->width * zoom_ > left + view_width) left = x - view_width / 3;
  ScrollTo(top, left);
  // The navigator shows the hit's page, also when it was in view already.
  current_page_ = hit_->page;
  UpdateTitle();
}

// "Encontrado na página 3 (2 de 17)", or "(contando…)" until the count has reached the
// hit's page and the report's end.
void PreviewController::ShowFindStatus() {
  namespace text = preview_text;
  if (!hit_) return;
  const std::optional<int> index = HitIndex();
  const bool counted = static_cast<int>(page_hits_.size()) == model_.page_count();
  const std::string place = index && counted ? std::to_string(*index + 1) + text::kHitOf + std::to_string(hit_count_) : text::kCounting;
  find_status_shown_ = true;
  view_.ShowStatus(text::kFoundOnPage + std::to_string(hit_->page + 1) + " (" + place + ")");
}

void PreviewController::FindTextEdited() {
  typed_text_.reset();
  if (!view_.FindText().empty()) {
    typed_waiting_ = true;
    view_.StartTimer(PreviewTimer::kFindAsTyped, kTypingPause);
    return;
  }
  // No text: no hit, no marks.
  StopTypedFind();
  if (hit_ || !hits_text_.empty()) {
    hit_.reset();
    ForgetHits();
    view_.Redraw();
  }
  if (find_status_shown_) view_.ShowStatus("");
  find_status_shown_ = false;
}

void PreviewController::TimerFired(PreviewTimer timer) {
  Guarded([&] {
    switch (timer) {
      case PreviewTimer::kFindAsTyped: return FindTyped();
      case PreviewTimer::kCount: return CountSlice();
    }
  });
}

bool PreviewController::StopTypedFind() {
  const bool pending = typed_waiting_ || typed_text_.has_value();
  typed_waiting_ = false;
  typed_text_.reset();
  if (pending) view_.StopTimer(PreviewTimer::kFindAsTyped);
  return pending;
}

// From the top of the page in view, page by page: the first page with a hit is handed to
// the model's find, which then goes on from that hit with the next find. A text on no page
// has every page searched, a slice at a time.
void PreviewController::FindTyped() {
  const int pages = model_.page_count();
  if (typed_waiting_) {
    typed_waiting_ = false;
    const std::string sought = view_.FindText();
    if (sought.empty() || pages == 0) return;
    if (sought == absent_text_) {
      hit_.reset();
      return ShowFound(sought);
    }
    typed_text_ = sought;
    typed_start_ = current_page_;
    typed_searched_ = 0;
  }
  if (!typed_text_) return;
  for (int n = 0; n < kPagesPerSlice && typed_searched_ < pages; ++n, ++typed_searched_) {
    const int page = (typed_start_ + typed_searched_) % pages;
    if (model_.HitCountOnPage(*typed_text_, page) == 0) continue;
    const std::string sought = std::move(*typed_text_);
    typed_text_.reset();
    hit_ = model_.Find(sought, PageArea{page, -1, -1, 0, 0}, SearchDirection::kForward);
    return ShowFound(sought);
  }
  if (typed_searched_ < pages) return view_.StartTimer(PreviewTimer::kFindAsTyped, 0);
  const std::string sought = std::move(*typed_text_);
  typed_text_.reset();
  hit_.reset();
  ShowFound(sought);
}

void PreviewController::CountHits(const std::string& text) {
  ForgetHits();
  hits_text_ = text;
  page_hits_.reserve(static_cast<std::size_t>(model_.page_count()));
  CountSlice();
}

void PreviewController::CountSlice() {
  const int pages = model_.page_count();
  if (hits_text_.empty()) return;
  for (int n = 0; n < kPagesPerSlice && static_cast<int>(page_hits_.size()) < pages; ++n) {
    const int count = model_.HitCountOnPage(hits_text_, static_cast<int>(page_hits_.size()));
    page_hits_.push_back(count);
    hit_count_ += count;
  }
  if (static_cast<int>(page_hits_.size()) < pages) return view_.StartTimer(PreviewTimer::kCount, 0);
  if (find_status_shown_) ShowFindStatus();
}

std::optional<int> PreviewController::HitIndex() {
  if (!hit_ || hit_->page >= static_cast<int>(page_hits_.size())) return std::nullopt;
  int index = 0;
  for (int page = 0; page < hit_->page; ++page) index += page_hits_[page];
  const std::vector<PageArea>& on_page = HitsOnPage(hit_->page);
  const auto it = std::find(on_page.begin(), on_page.end(), *hit_);
  return index + static_cast<int>(it == on_page.end() ? 0 : it - on_page.begin());
}

const std::vector<PageArea>& PreviewController::HitsOnPage(int page) {
  for (const auto& [marked, hits] : marks_) {
    if (marked == page) return hits;
  }
  if (marks_.size() >= kMarkedPages) marks_.erase(marks_.begin());
  marks_.emplace_back(page, model_.HitsOnPage(hits_text_, page));
  return marks_.back().second;
}

std::vector<PageArea> PreviewController::OtherHitsOnPage(int page) {
  if (hits_text_.empty() || page < 0 || page >= model_.page_count()) return {};
  std::vector<PageArea> others = HitsOnPage(page);
  if (hit_) others.erase(std::remove(others.begin(), others.end(), *hit_), others.end());
  return others;
}

void PreviewController::ForgetHits() {
  hits_text_.clear();
  page_hits_.clear();
  page_hits_.shrink_to_fit();
  hit_count_ = 0;
  marks_.clear();
  view_.StopTimer(PreviewTimer::kCount);
  StopTypedFind();
}

// --- Print: the status bar says what went where.
void PreviewController::Print() {
  namespace text = preview_text;
  const PrintOutcome outcome = model_.Print(current_page_);
  if (!outcome.printed) return view_.ShowStatus(text::kPrintCancelled);
  std::string status = outcome.file.empty() ? text::kPrintedOn + ("'" + outcome.printer + "'") : text::kPrintedTo + Utf8(outcome.file);
  status += ": " + std::to_string(outcome.pages) + (outcome.pages == 1 ? text::kPage : text::kPages);
  if (outcome.copies > 1) status += ", " + std::to_string(outcome.copies) + text::kCopies;
  view_.ShowStatus(status);
}

// --- Outline.
void PreviewController::UpdateOutline() {
  outline_ = model_.Outline();
  view_.SetOutline(outline_);
  view_.EnableButton(PreviewCommand::kOutline, !outline_.empty());
  view_.EnableButton(PreviewCommand::kPageSetup, model_.CurrentPageSetup().has_value());
  if (outline_.empty() && view_.OutlineShown()) view_.ShowOutline(false);
}
void PreviewController::ToggleOutline() {
  if (outline_.empty()) return;
  view_.ShowOutline(!view_.OutlineShown());
}
void PreviewController::GoToOutline(int index) {
  Guarded([&] { GoToOutlineEntry(index); });
}
void PreviewController::GoToOutlineEntry(int index) {
  if (index < 0 || index >= static_cast<int>(outline_.size())) return;
  const OutlineItem& item = outline_[index];
  if (item.page >= model_.page_count()) return;
  ScrollTo(layout_.top(item.page) + item.y * zoom_ - kGap, view_.scroll_left());
  // The navigator shows the group's page, also when it was in view already.
  current_page_ = item.page;
  UpdateTitle();
}

// Escape closes the panel that has the focus; from the pages (or the tool bar) it closes
// the window, which ends the run.
void PreviewController::Escape() {
  switch (view_.FocusedPanel()) {
    case PreviewPanel::kFindBar:
      // The hit goes with the find bar.
      hit_.reset();
      ForgetHits();
      view_.Redraw();
      return view_.ShowFindBar(false);
    case PreviewPanel::kOutline: return view_.ShowOutline(false);
    case PreviewPanel::kThumbnails: return view_.ShowThumbnails(false);
    case PreviewPanel::kNone: return Close();
  }
}

// --- Files.
void PreviewController::PagesReplaced(bool left_too) {
  hit_.reset();
  ForgetHits();
  absent_text_.clear();
  current_page_ = 0;
  marked_page_ = -1;
  view_.ScrollTo(0, left_too ? 0 : view_.scroll_left());
  Relayout();
  view_.RedrawThumbnails(ThumbnailsChange::kPages);
  MarkCurrentPage();
}

void PreviewController::OpenFile() {
  namespace text = preview_text;
  const auto chosen = view_.ChooseFile({false, text::kOpenTitle, text::kOpenAccept, "",
                                        {{text::kSavedReports, "*.tolmrep"}, {text::kAllFiles, "*"}}, nullptr,
                                        RememberedFolder()});
  if (!chosen) return;
  RememberFolder(chosen->file);
  model_.Open(chosen->file);
  PagesReplaced(true);
  view_.ShowStatus("Aberto: " + Utf8(chosen->file));
}

void PreviewController::SaveFile() {
  namespace text = preview_text;
  const auto chosen = view_.ChooseFile({true, text::kSaveTitle, text::kSaveAccept, FileNameOf(model_.title()) + ".tolmrep",
                                        {{text::kSavedReports, "*.tolmrep"}}, "tolmrep", RememberedFolder()});
  if (!chosen) return;
  RememberFolder(chosen->file);
  const std::filesystem::path file = WithExtension(chosen->file, ".tolmrep");
  model_.Save(file);
  view_.ShowStatus("Salvo: " + Utf8(file));
}

// PDF of every page, or PNG of the current one: by the file's name, else by the filter.
void PreviewController::ExportFile() {
  namespace text = preview_text;
  const auto chosen = view_.ChooseFile({true, text::kExportTitle, text::kExportAccept, FileNameOf(model_.title()) + ".pdf",
                                        {{text::kPdfAllPages, "*.pdf"}, {text::kPngCurrentPage, "*.png"}}, nullptr,
                                        RememberedFolder()});
  if (!chosen) return;
  RememberFolder(chosen->file);
  const bool png = HasExtension(chosen->file, ".png") || (!HasExtension(chosen->file, ".pdf") && chosen->filter == 1);
  std::filesystem::path file;
  if (png) {
    file = WithExtension(chosen->file, ".png");
    model_.ExportPng(file, current_page_);
  } else {
    file = WithExtension(chosen->file, ".pdf");
    model_.ExportPdf(file);
  }
  view_.ShowStatus("Exportado: " + Utf8(file));
}

// A PDF in the quick export folder, named after the report: "Vendas.pdf", else the first
// free of "Vendas (2).pdf", "Vendas (3).pdf"...
void PreviewController::QuickExport() {
  std::filesystem::path folder = options_.quick_export_folder;
  if (folder.empty()) folder = view_.DocumentsFolder();
  const std::string stem = FileNameOf(model_.title());
  std::filesystem::path file;
  for (int n = 1;; ++n) {
    file = folder / PathOf(stem + (n == 1 ? "" : " (" + std::to_string(n) + ")") + ".pdf");
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) break;
  }
  model_.ExportPdf(file);
  view_.ShowStatus("Exportado: " + Utf8(file));
}

// --- Page set-up: the report is prepared anew.
void PreviewController::EditPageSetup() {
  std::optional<PageSetup> setup = model_.CurrentPageSetup();
  if (!setup) return;
  if (!view_.EditPageSetup(*setup)) return;
  const auto go_on = [this](const PageCut& cut) { return view_.Confirm(PageCutQuestion(cut)); };
  if (model_.ApplyPageSetup(*setup, go_on) == PageSetupOutcome::kKept) {
    view_.ShowStatus(preview_text::kPageSetupKept);
    return;
  }
  PagesReplaced(false);
  view_.ShowStatus("Página configurada: " + std::to_string(model_.page_count()) + " páginas");
}

// --- Several pages to a row, and the thumbnails' panel.
void PreviewController::Resized() {
  if (model_.page_count() == 0 || layout_.ColumnsFor(view_.view_width()) == layout_.columns()) return;
  // The current page stays where the view's top crosses it.
  const int page = std::min(current_page_, model_.page_count() - 1);
  const double into = view_.scroll_top() - layout_.top(page);
  Relayout();
  ScrollTo(layout_.top(page) + into, view_.scroll_left());
  current_page_ = page;
  UpdateTitle();
  view_.Redraw();
}

void PreviewController::ToggleThumbnails() {
  if (model_.page_count() == 0) return;
  const bool shown = !view_.ThumbnailsShown();
  view_.ShowThumbnails(shown);
  if (shown) ThumbnailsResized();
}

void PreviewController::ThumbnailClicked(double y) {
  const int page = thumbnails::PageAt(layout_, view_.thumbnails_top() + y);
  if (page >= 0) GoToPage(page);
}

void PreviewController::ThumbnailsResized() {
  marked_page_ = -1;
  MarkCurrentPage();
}

void PreviewController::MarkCurrentPage() {
  const int count = model_.page_count();
  if (count == 0 || current_page_ == marked_page_) return;
  // With one page to a row the page at the top is the current one: no frame is needed.
  if (layout_.columns() > 1) {
    if (marked_page_ >= 0 && marked_page_ < count) view_.RedrawPage(marked_page_);
    view_.RedrawPage(current_page_);
  }
  marked_page_ = current_page_;
  if (!view_.ThumbnailsShown()) return;
  const double height = view_.thumbnails_height(), top = view_.thumbnails_top();
  const double wanted = std::clamp(thumbnails::TopShowing(layout_, current_page_, top, height), 0.0,
                                   std::max(0.0, thumbnails::DeskHeight(layout_) - height));
  if (wanted != top) view_.ScrollThumbnailsTo(wanted);
  view_.RedrawThumbnails(ThumbnailsChange::kMark);
}

// --- The user's settings: the zoom, the outline shown and the last folder of the file
// dialogs, stored when the window closes. What cannot be read or stored is passed over:
// the clerk is never told of it.
void PreviewController::Opened() {
  const auto shown = [&](const char* name) {
    const auto it = remembered_.find(name);
    return it != remembered_.end() && it->second == "1";
  };
  if (shown(kOutlineSetting) && !outline_.empty() && !view_.OutlineShown()) view_.ShowOutline(true);
  if (shown(kThumbnailsSetting) && Allows(PreviewCommand::kThumbnails) && !view_.ThumbnailsShown()) ToggleThumbnails();
}

void PreviewController::Close() {
  SaveSettings();
  view_.CloseWindow();
}

void PreviewController::SaveSettings() {
  if (settings_ == nullptr) return;
  try {
    // What the settings hold besides ours stays.
    SettingValues values = remembered_;
    char zoom[32];
    const auto written = std::to_chars(zoom, zoom + sizeof zoom, std::round(zoom_ * 1000) / 10);
    values[kZoomSetting] = std::string(zoom, written.ptr);
    values[kOutlineSetting] = view_.OutlineShown() ? "1" : "0";
    values[kThumbnailsSetting] = view_.ThumbnailsShown() ? "1" : "0";
    settings_->Store(values);
    remembered_ = std::move(values);
  } catch (...) {
    // Not stored: the next run opens as this one did.
  }
}

void PreviewController::RememberFolder(const std::filesystem::path& file) {
  const std::filesystem::path folder = file.parent_path();
  if (!folder.empty()) remembered_[kFolderSetting] = Utf8(folder);
}

std::filesystem::path PreviewController::RememberedFolder() const {
  const auto it = remembered_.find(kFolderSetting);
  if (it == remembered_.end() || it->second.empty()) return {};
  const std::filesystem::path folder = PathOf(it->second);
  std::error_code ec;
  return std::filesystem::is_directory(folder, ec) ? folder : std::filesystem::path();
}

}  // namespace tolmreports::platform
