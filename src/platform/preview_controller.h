// What the preview windows of both systems do, apart from the toolkit: the current page, the
// zoom, the find (as typed, its hits marked and counted), the outline, the tool bar's buttons
// and which commands they allow, the names of exported and saved files, the window's texts,
// and what of it the user's settings keep for the next preview. A window builds its
// controls, turns its toolkit's events into the controller's calls and implements
// PreviewView, through which the controller scrolls, shows texts, opens the panels and
// asks for files and the page set-up. The controller calls no toolkit, so that a test drives
// it with a fake view.
#ifndef TOLMREPORTS_PLATFORM_PREVIEW_CONTROLLER_H_
#define TOLMREPORTS_PLATFORM_PREVIEW_CONTROLLER_H_

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/page_setup.h"
#include "platform/preview_layout.h"
#include "platform/preview_window.h"
#include "platform/user_settings.h"

namespace tolmreports::platform {

// What the buttons and the keys ask for.
enum class PreviewCommand {
  kPrint,
  kOpen,
  kSave,
  kExport,
  kQuickExport,
  kZoomOut,
  kZoomIn,
  kZoomActual,
  kFitPage,
  kFitWidth,
  kFind,
  kFindNext,
  kFindPrevious,
  kOutline,
  kThumbnails,
  kPageSetup,
  kFirstPage,
  kPreviousPage,
  kNextPage,
  kLastPage,
  kLineDown,
  kLineUp,
  kScreenDown,
  kEscape,
  kClose,
};

// The window's texts, in one place. A "_" marks the letter of a label's shortcut (GTK's
// mnemonic); a toolkit without them drops it (PlainLabel).
namespace preview_text {
inline constexpr char kMessageTitle[] = "Visualização";
inline constexpr char kFindLabel[] = "Localizar:";
inline constexpr char kFindPrevious[] = "Anterior";
inline constexpr char kFindNext[] = "Próximo";
inline constexpr char kCancel[] = "_Cancelar";
inline constexpr char kOk[] = "_OK";
inline constexpr char kOpenTitle[] = "Abrir relatório";
inline constexpr char kOpenAccept[] = "_Abrir";
inline constexpr char kSaveTitle[] = "Salvar relatório";
inline constexpr char kSaveAccept[] = "_Salvar";
inline constexpr char kExportTitle[] = "Exportar";
inline constexpr char kExportAccept[] = "_Exportar";
inline constexpr char kSavedReports[] = "Relatórios salvos (*.tolmrep)";
inline constexpr char kAllFiles[] = "Todos os arquivos";
inline constexpr char kPdfAllPages[] = "PDF, todas as páginas (*.pdf)";
inline constexpr char kPngCurrentPage[] = "PNG, a página atual (*.png)";
inline constexpr char kPageSetupTitle[] = "Configurar página";
inline constexpr char kPaper[] = "Papel";
inline constexpr char kPortrait[] = "_Retrato";
inline constexpr char kLandscape[] = "_Paisagem";
inline constexpr char kMarginLeft[] = "Margem esquerda (mm)";
inline constexpr char kMarginTop[] = "Margem superior (mm)";
inline constexpr char kMarginRight[] = "Margem direita (mm)";
inline constexpr char kMarginBottom[] = "Margem inferior (mm)";
// The question after a page set-up whose pages cut some of the report off (PageCutQuestion).
inline constexpr char kCutTitle[] = "O relatório não cabe na página";
inline constexpr char kCutIntro[] = "Com esta configuração o relatório não cabe na página: o que passa da área de "
                                    "impressão fica cortado na visualização, na impressão e na exportação.";
inline constexpr char kCutWidth[] = "Largura cortada: ";  // the millimetres, then the texts cut
inline constexpr char kCutHeight[] = "Altura cortada: ";
inline constexpr char kCutBelow[] = " mm, abaixo da borda do papel";
inline constexpr char kCutInPart[] = "parte de ";  // before the texts cut in part
inline constexpr char kCutMore[] = " e mais ";     // "..., H e mais 3"
inline constexpr char kCutAnd[] = " e ";           // before the last of a list
inline constexpr char kCutAsk[] = "Aplicar esta configuração assim mesmo, ou voltar à anterior?";
inline constexpr char kApplyAnyway[] = "_Aplicar assim mesmo";
inline constexpr char kGoBack[] = "_Voltar";
inline constexpr char kPageSetupKept[] = "A configuração da página não mudou";
inline constexpr char kOutlineColumn[] = "Grupo";
inline constexpr char kOutlinePageColumn[] = "Página";
inline constexpr char kOutlinePage[] = "pág. ";  // before an entry's page number
// The status bar's.
inline constexpr char kFoundOnPage[] = "Encontrado na página ";  // the page, then the count
inline constexpr char kHitOf[] = " de ";                           // "3 de 17": the hit of the hits
inline constexpr char kCounting[] = "contando…";  // in place of "3 de 17" while the hits are counted
inline constexpr char kNotFound[] = "Texto não encontrado: ";
inline constexpr char kPrintedOn[] = "Impresso em ";  // the printer's name in quotes
inline constexpr char kPrintedTo[] = "Impresso no arquivo ";
inline constexpr char kPage[] = " página";
inline constexpr char kPages[] = " páginas";
inline constexpr char kCopies[] = " cópias";
inline constexpr char kPrintCancelled[] = "Impressão cancelada";
}  // namespace preview_text

// The papers that the page set-up offers by name, portrait, in mm.
struct PreviewPaper {
  const char* name;
  double width, height;
};
inline constexpr PreviewPaper kPreviewPapers[] = {{"A4 (210 x 297 mm)", 210, 297},
                                                  {"A5 (148 x 210 mm)", 148, 210},
                                                  {"A3 (297 x 420 mm)", 297, 420},
                                                  {"Carta (216 x 279 mm)", 215.9, 279.4},
                                                  {"Ofício (216 x 356 mm)", 215.9, 355.6}};
// The index in kPreviewPapers of the paper of that size (either way round, within 1 mm),
// or -1.
int KnownPaper(double width_mm, double height_mm);
// A size that a dialog gives in its own units, rounded (A4 as 209.9 x 297 mm): the known
// paper's exact size, the same way round; another size as it is.
void ExactPaperSize(double* width_mm, double* height_mm);

// A label without its "_" marks.
std::string PlainLabel(std::string_view label);

// A question with two answers for the view to ask.
struct PreviewQuestion {
  const char* title = nullptr;
  std::string text;
  const char* accept = nullptr;  // the answer that goes on
  const char* reject = nullptr;  // the answer that goes back: also Escape, and the default
};

// The question after a page set-up whose pages cut some of the report off, in the window's
// language: how many millimetres of the width (and of the height) are cut off, with the
// fixed texts cut wholly and then those cut in part (at most kCutListed of each, line breaks
// as blanks, each shortened to kCutTextLength characters).
inline constexpr int kCutListed = 8;
inline constexpr int kCutTextLength = 40;
PreviewQuestion PageCutQuestion(const PageCut& cut);

// An item of the tool bar: a button, a separator, or the navigator's page number (an entry
// for the number and a label for the count).
struct PreviewToolItem {
  enum Kind { kButton, kSeparator, kPageNumber };
  Kind kind = kButton;
  PreviewCommand command = PreviewCommand::kClose;
  const char* label = nullptr;   // nullptr: an icon alone where the toolkit has one
  const char* symbol = nullptr;  // the text of a button without an icon, when not its label
  const char* tip = nullptr;
  bool labelled = false;  // the label shows beside the icon (the buttons that matter most)
};
// The tool bar for the layout's buttons, in order.
std::vector<PreviewToolItem> PreviewToolBar(const PreviewOptions& options);

// The controller's timers, each one-shot: the pause after a key typed in the find bar
// before the text is looked for, and the next slice of a long report's search or count.
enum class PreviewTimer { kFindAsTyped, kCount };

// A point of the pages' view, in pixels from its top-left corner.
struct ViewPoint {
  double x = 0, y = 0;
};

// The panel beside the pages that has the focus, if any.
enum class PreviewPanel { kNone, kFindBar, kOutline, kThumbnails };

// What the thumbnails' panel draws anew: the mark of the current page moved, or other pages
// replaced those shown (the small pages drawn before are stale, the panel's length changed).
enum class ThumbnailsChange { kMark, kPages };

// A file dialog's question, and its answer.
struct PreviewFileFilter {
  const char* name;
  const char* pattern;
};
struct PreviewFileRequest {
  bool save = false;
  const char* title = nullptr;
  const char* accept = nullptr;
  std::string suggested;  // the file name offered (a name valid on both systems), or empty
  std::vector<PreviewFileFilter> filters;
  const char* default_extension = nullptr;  // for a dialog that adds one itself
  std::filesystem::path folder;  // the folder that the dialog opens in (it exists), or empty
};
struct PreviewChosenFile {
  std::filesystem::path file;
  int filter = 0;  // the index of the filter chosen
};

// What the controller asks of a window. Positions are the pages' view's, in pixels of the
// desk (PreviewLayout).
class PreviewView {
 public:
  virtual ~PreviewView() = default;

  // The size of the pages' view, and where it stands on the desk.
  virtual double view_width() const = 0;
  virtual double view_height() const = 0;
  virtual double scroll_top() const = 0;
  virtual double scroll_left() const = 0;
  // Scrolls the view to a place within the desk (the controller keeps it within).
  virtual void ScrollTo(double top, double left) = 0;
  // The desk was laid out anew (zoom, other pages): scroll bars anew, everything redrawn.
  virtual void DeskChanged() = 0;
  virtual void Redraw() = 0;
  // Draws a page anew where it stands in view (the page asked for is drawn, also when the
  // view did not move).
  virtual void RedrawPage(int page) = 0;

  // The title bar, and the navigator's number and count.
  virtual void ShowPlace(const std::string& title, const std::string& number, const std::string& count) = 0;
  virtual void ShowStatus(const std::string& text) = 0;
  virtual void ShowError(const std::string& text) = 0;
  virtual void EnableButton(PreviewCommand command, bool enabled) = 0;

  // The panel whose control has the focus (the find bar's entry or buttons, the outline).
  virtual PreviewPanel FocusedPanel() const = 0;
  // The find bar: its text, and shown (with the focus in it) or hidden (the focus back on
  // the pages).
  virtual std::string FindText() const = 0;
  virtual void ShowFindBar(bool shown) = 0;
  // The outline: its tree, shown (the focus on its first entry) or hidden (the focus back on
  // the pages).
  virtual void SetOutline(const std::vector<OutlineItem>& items) = 0;
  virtual bool OutlineShown() const = 0;
  virtual void ShowOutline(bool shown) = 0;

  // The system's dialogs: a file (nullopt when cancelled), the page set-up (false when
  // cancelled; else `setup` holds the choice).
  virtual std::optional<PreviewChosenFile> ChooseFile(const PreviewFileRequest& request) = 0;
  virtual bool EditPageSetup(PageSetup& setup) = 0;
  // Asks `question` in a modal dialog; true for its `accept`, false for its `reject` and a
  // dialog closed. A system whose message box has fixed buttons shows OK and Cancel for
  // them.
  virtual bool Confirm(const PreviewQuestion& question) = 0;
  // The user's documents folder, for the quick export.
  virtual std::filesystem::path DocumentsFolder() const = 0;
  virtual void CloseWindow() = 0;

  // --- The thumbnails' panel (platform/preview_layout.h's thumbnails): shown (the focus in
  // it) or hidden (the focus back on the pages); its view's height and place on its desk.
  virtual bool ThumbnailsShown() const = 0;
  virtual void ShowThumbnails(bool shown) = 0;
  virtual double thumbnails_height() const = 0;
  virtual double thumbnails_top() const = 0;
  virtual void ScrollThumbnailsTo(double top) = 0;
  virtual void RedrawThumbnails(ThumbnailsChange change) = 0;
  // Starts `timer` to fire once in `milliseconds` (again from now when it runs already), or
  // stops it. Fired, the window calls the controller's TimerFired after the events waiting
  // (input, drawing) are handled, so that a long search leaves the window responsive.
  virtual void StartTimer(PreviewTimer timer, int milliseconds) = 0;
  virtual void StopTimer(PreviewTimer timer) = 0;
};

class PreviewController final : public PreviewControl {
 public:
  static constexpr double kLine = 40;        // pixels of an arrow key
  static constexpr double kWheelStep = 80;   // pixels of a wheel's notch
  static constexpr double kScreen = 0.9;     // of the view's height, of a space or a page of the bar
  static constexpr int kTypingPause = 250;   // ms after the last key typed in the find bar
  // Pages searched or counted between two turns of the window's events (pages read back
  // from the page store: about 15 ms on Linux).
  static constexpr int kPagesPerSlice = 500;

  // `whole_pixels` as PreviewLayout takes it. `settings` (borrowed; may be null) holds the
  // user's zoom, panels (outline, thumbnails) and last folder: restored here and in Opened,
  // stored by Close.
  PreviewController(PreviewModel& model, const PreviewOptions& options, PreviewView& view, bool whole_pixels,
                    UserSettings* settings = nullptr);

  // Lays the pages out; the view calls it once its controls stand.
  void Start();
  // The window is on screen: the panels that the user had open come back (the focus then
  // goes back to the pages, which the window gives it).
  void Opened();

  // Runs a command, when the layout's buttons allow it; an error is shown and the window
  // stays open. False when the command is not the window's (its button is missing): the key
  // is then the focused control's.
  bool Run(PreviewCommand command);
  bool Allows(PreviewCommand command) const;

  // The view scrolled (its scroll bars, a drag): the current page follows.
  void Scrolled();
  // Scrolls to a place of the desk, kept within it.
  void ScrollTo(double top, double left);
  // A wheel's turn of `notches` (> 0 towards the user), the pointer at `pointer`; with
  // `zoom`, a zoom step that keeps the point under the pointer where it is (the view's
  // centre when the pointer is not over the view).
  void Wheel(double notches, bool zoom, std::optional<ViewPoint> pointer = std::nullopt);
  // Dragging the pages with the mouse: the point grabbed follows the pointer.
  void StartDrag(ViewPoint at);
  void DragTo(ViewPoint at);
  void EndDrag() { drag_.reset(); }
  bool dragging() const { return drag_.has_value(); }
  // The page number typed in the navigator; what is not a number is refused (the
  // navigator shows the current page again, the status bar says so).
  void GoToTypedPage(const std::string& text);
  // The outline's entry chosen (an index into the items given to SetOutline).
  void GoToOutline(int index);
  // The pages' view took another width: as many pages to a row as fit it now, the current
  // page kept in view.
  void Resized();

  // --- The thumbnails' panel. A click `y` pixels below the top of the panel's view goes to
  // the page clicked. The panel's view took its height (shown, the window resized): the
  // current page's thumbnail is brought into it.
  void ThumbnailClicked(double y);
  void ThumbnailsResized();

  // --- PreviewControl.
  void GoToPage(int page) override;
  int current_page() const override { return current_page_; }
  // Stores the user's settings, then closes the window.
  void Close() override;

  double zoom() const { return zoom_; }
  const PreviewLayout& layout() const { return layout_; }
  const std::optional<PageArea>& hit() const { return hit_; }

  // The find bar's text changed: after kTypingPause it is looked for from the top of the
  // page in view, in slices (an empty text takes the marks away at once).
  void FindTextEdited();
  // A timer that the view started has fired.
  void TimerFired(PreviewTimer timer);
  // The other hits of the text found on `page`, besides hit(): what the window marks as it
  // draws the page. Asked of the model per page, a few pages kept.
  std::vector<PageArea> OtherHitsOnPage(int page);
  // The left edge of a page in the view's width.
  double PageLeft(int page) const { return layout_.PageLeft(page, view_.view_width()); }

 private:
  template <class F>
  void Guarded(F&& work);
  void Relayout();
  void UpdateOutline();
  void UpdateTitle();
  void UpdateCurrentPage();
  // The zoom at `zoom`, keeping the point of the view at `anchor` where it is, or else the
  // current page at the top.
  void SetZoom(double zoom, std::optional<ViewPoint> anchor);
  ViewPoint Centre() const;
  void FitWidth();
  void FitPage();
  void FindNext(SearchDirection direction);
  // After a find: the status bar, the count, and the hit scrolled into view.
  void ShowFound(const std::string& sought);
  void ShowFindStatus();
  // The find as typed: the pause is over, or the next slice of pages is searched.
  void FindTyped();
  // Stops a find as typed that is waiting or searching; true when there was one.
  bool StopTypedFind();
  // Counts the hits of `text` page by page (kPagesPerSlice at a time, the rest on the
  // kCount timer). Only a count per page is kept: a report of a million rows may hold
  // millions of hits.
  void CountHits(const std::string& text);
  void CountSlice();
  // hit_'s place among the hits from 0, once the pages up to its own are counted.
  std::optional<int> HitIndex();
  const std::vector<PageArea>& HitsOnPage(int page);
  void ForgetHits();
  // --- The user's settings.
  void SaveSettings();
  void RememberFolder(const std::filesystem::path& file);
  std::filesystem::path RememberedFolder() const;
  void Print();
  void ToggleOutline();
  void ToggleThumbnails();
  // The marks of the current page follow it: the thumbnails' panel (scrolled to it), and
  // with several pages to a row, the frame around it on the desk.
  void MarkCurrentPage();
  void GoToOutlineEntry(int index);
  void Escape();
  void OpenFile();
  void SaveFile();
  void ExportFile();
  void QuickExport();
  void EditPageSetup();
  // After other pages replace those shown: back to the first page, no hit.
  void PagesReplaced(bool left_too);

  PreviewModel& model_;
  PreviewOptions options_;
  PreviewView& view_;
  bool whole_pixels_;
  double zoom_;
  PreviewLayout layout_;
  int current_page_ = 0;
  std::optional<PageArea> hit_;
  // The text that the find last found, whose hits are counted and marked: the count of
  // each page counted so far (pages from 0 up), and their sum.
  std::string hits_text_;
  std::vector<int> page_hits_;
  int hit_count_ = 0;
  // A few pages' hits of hits_text_, for the marks.
  std::vector<std::pair<int, std::vector<PageArea>>> marks_;
  // Whether the status bar still shows the find's outcome, for the count to complete it.
  bool find_status_shown_ = false;
  // The find as typed: waiting for the pause to end, or searching page by page from
  // typed_start_ (typed_searched_ pages done) for typed_text_.
  bool typed_waiting_ = false;
  std::optional<std::string> typed_text_;
  int typed_start_ = 0, typed_searched_ = 0;
  // The text that the last search went through every page for without a hit: sought again
  // on the same pages (Enter, F3), it is not found at once rather than after every page of
  // a long report is searched once more.
  std::string absent_text_;
  UserSettings* settings_;
  SettingValues remembered_;
  std::vector<OutlineItem> outline_;
  struct Drag {
    ViewPoint at;
    double top, left;  // the view's place when the drag started
  };
  std::optional<Drag> drag_;
  int marked_page_ = -1;  // the page that the marks show as current, -1 for none yet
};

}  // namespace tolmreports::platform

#endif  // TOLMREPORTS_PLATFORM_PREVIEW_CONTROLLER_H_
