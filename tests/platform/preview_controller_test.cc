// The preview windows' controller with a fake view and a fake model: what each command does
// to the place in the report (the view's scroll position, the title), the find (its marks,
// as typed, in slices on a long report), the outline, the files' names, the page set-up,
// the buttons that allow the commands, and the user's settings kept between runs.
#include "platform/preview_controller.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <stdexcept>

#include "platform/paths.h"
#include "tolmreports.h"

namespace tolmreports::platform {
namespace {

using C = PreviewCommand;

// Three pages of 300 x 400 units; the finds' hits and the outline as a test sets them.
class FakeModel : public PreviewModel {
 public:
  std::string title() const override { return title_; }
  int page_count() const override { return pages_; }
  void PageSize(int, double* width, double* height) const override {
    *width = 300;
    *height = 400;
  }
  void DrawPage(PageSurface&, int) override {}
  // The next hit after `from` in reading order, wrapping around. As the report's model, it
  // goes on after `from` only when that is the hit it gave last, else from the edge of
  // `from`'s page.
  std::optional<PageArea> Find(std::string_view text, const std::optional<PageArea>& start, SearchDirection direction) override {
    finds_.push_back({std::string(text), start});
    last_ = FindAfter(start && start != last_ ? PageArea{start->page, 0, direction == SearchDirection::kForward ? -1e9 : 1e9}
                                              : start,
                      direction);
    return last_;
  }
  std::optional<PageArea> FindAfter(const std::optional<PageArea>& from, SearchDirection direction) const {
    if (hits_.empty()) return std::nullopt;
    auto before = [](const PageArea& a, const PageArea& b) { return a.page != b.page ? a.page < b.page : a.y < b.y; };
    if (direction == SearchDirection::kForward) {
      for (const PageArea& hit : hits_) {
        if (!from || before(*from, hit)) return hit;
      }
      return hits_.front();
    }
    for (auto it = hits_.rbegin(); it != hits_.rend(); ++it) {
      if (!from || before(*it, *from)) return *it;
    }
    return hits_.back();
  }
  // The hits of the page, in the order of hits_ (reading order).
  std::vector<PageArea> HitsOnPage(std::string_view, int page) override {
    asked_pages_.push_back(page);
    std::vector<PageArea> on_page;
    for (const PageArea& hit : hits_) {
      if (hit.page == page) on_page.push_back(hit);
    }
    return on_page;
  }
  int HitCountOnPage(std::string_view, int page) override {
    ++counted_pages_;
    return static_cast<int>(std::count_if(hits_.begin(), hits_.end(), [&](const PageArea& hit) { return hit.page == page; }));
  }
  std::vector<OutlineItem> Outline() const override { return outline_; }
  PrintOutcome Print(int current_page) override {
    if (!print_error_.empty()) throw Error(print_error_);
    printed_.push_back(current_page);
    return print_outcome_;
  }
  void Save(const std::filesystem::path& file) override { written_.push_back("save " + file.filename().string()); }
  void Open(const std::filesystem::path& file) override {
    written_.push_back("open " + file.filename().string());
    pages_ = 1;
  }
  void ExportPdf(const std::filesystem::path& file) override {
    written_.push_back("pdf " + file.filename().string());
    std::ofstream(file) << "%PDF";
  }
  void ExportPng(const std::filesystem::path& file, int page) override {
    written_.push_back("png " + file.filename().string() + " page " + std::to_string(page));
  }
  std::optional<PageSetup> CurrentPageSetup() const override { return setup_; }
  // Prepares with `setup` into 5 pages, which cut off `cut_` when a test sets it.
  PageSetupOutcome ApplyPageSetup(const PageSetup& setup, const std::function<bool(const PageCut&)>& go_on) override {
    if (cut_ && !go_on(*cut_)) return PageSetupOutcome::kKept;
    setup_ = setup;
    pages_ = 5;
    return PageSetupOutcome::kApplied;
  }

  std::string title_ = "Vendas";
  int pages_ = 3;
  std::vector<PageArea> hits_;
  std::optional<PageArea> last_;
  std::vector<OutlineItem> outline_;
  std::optional<PageSetup> setup_;
  std::optional<PageCut> cut_;
  std::string print_error_;
  PrintOutcome print_outcome_;
  std::vector<std::pair<std::string, std::optional<PageArea>>> finds_;
  std::vector<int> asked_pages_;  // by HitsOnPage
  int counted_pages_ = 0;         // by HitCountOnPage
  std::vector<int> printed_;
  std::vector<std::string> written_;
};

// A view of 400 x 300 pixels (a test may make it wider) that records what the controller
// shows.
class FakeView : public PreviewView {
 public:
  double view_width() const override { return width_; }
  double view_height() const override { return 300; }
  double scroll_top() const override { return top_; }
  double scroll_left() const override { return left_; }
  void ScrollTo(double top, double left) override {
    top_ = top;
    left_ = left;
  }
  void DeskChanged() override {}
  void Redraw() override {}
  void RedrawPage(int page) override { redrawn_.push_back(page); }
  void ShowPlace(const std::string& title, const std::string& number, const std::string& count) override {
    title_ = title;
    number_ = number + " " + count;
  }
  void ShowStatus(const std::string& text) override { status_ = text; }
  void ShowError(const std::string& text) override { errors_.push_back(text); }
  void EnableButton(PreviewCommand command, bool enabled) override { enabled_[command] = enabled; }
  PreviewPanel FocusedPanel() const override { return focus_; }
  std::string FindText() const override { return find_text_; }
  // A panel shown takes the focus; hidden, it gives it back to the pages.
  void ShowFindBar(bool shown) override {
    find_bar_ = shown;
    focus_ = shown ? PreviewPanel::kFindBar : PreviewPanel::kNone;
  }
  void SetOutline(const std::vector<OutlineItem>& items) override { outline_entries_ = items.size(); }
  bool OutlineShown() const override { return outline_shown_; }
  void ShowOutline(bool shown) override {
    outline_shown_ = shown;
    focus_ = shown ? PreviewPanel::kOutline : PreviewPanel::kNone;
  }
  std::optional<PreviewChosenFile> ChooseFile(const PreviewFileRequest& request) override {
    requests_.push_back(std::string(request.title) + ": " + request.suggested);
    return chosen_;
  }
  bool EditPageSetup(PageSetup& setup) override {
    if (!new_setup_) return false;
    setup = *new_setup_;
    return true;
  }
  bool Confirm(const PreviewQuestion& question) override {
    questions_.push_back(PlainLabel(question.reject) + "|" + PlainLabel(question.accept) + "|" + question.text);
    return confirm_;
  }
  std::filesystem::path DocumentsFolder() const override { return documents_; }
  void CloseWindow() override { closed_ = true; }
  // The thumbnails' panel, 400 pixels tall: what it was asked to draw anew.
  bool ThumbnailsShown() const override { return thumbnails_shown_; }
  void ShowThumbnails(bool shown) override {
    thumbnails_shown_ = shown;
    focus_ = shown ? PreviewPanel::kThumbnails : PreviewPanel::kNone;
  }
  double thumbnails_height() const override { return 400; }
  double thumbnails_top() const override { return thumbnails_top_; }
  void ScrollThumbnailsTo(double top) override { thumbnails_top_ = top; }
  void RedrawThumbnails(ThumbnailsChange change) override { thumbnail_changes_.push_back(change); }
  void StartTimer(PreviewTimer timer, int milliseconds) override { timers_[timer] = milliseconds; }
  void StopTimer(PreviewTimer timer) override { timers_.erase(timer); }

  // Fires `timer` when it runs, as the window's event loop does.
  bool Fire(PreviewController& controller, PreviewTimer timer) {
    if (timers_.erase(timer) == 0) return false;
    controller.TimerFired(timer);
    return true;
  }

  double top_ = 0, left_ = 0, width_ = 400;
  std::string title_, number_, status_, find_text_;
  std::vector<std::string> errors_, requests_, questions_;
  bool confirm_ = false;
  std::vector<int> redrawn_;
  std::map<PreviewCommand, bool> enabled_;
  PreviewPanel focus_ = PreviewPanel::kNone;
  bool find_bar_ = false, outline_shown_ = false, closed_ = false;
  std::size_t outline_entries_ = 0;
  std::optional<PreviewChosenFile> chosen_;
  std::optional<PageSetup> new_setup_;
  std::filesystem::path documents_;
  bool thumbnails_shown_ = false;
  double thumbnails_top_ = 0;
  std::vector<ThumbnailsChange> thumbnail_changes_;
  std::map<PreviewTimer, int> timers_;  // the timers running, and their milliseconds
};

// Settings in memory; a store that cannot be read (throws) or written (refuses) as a test
// makes it.
class FakeSettings : public UserSettings {
 public:
  SettingValues Load() override {
    if (broken_) throw std::runtime_error("unreadable");
    return values_;
  }
  bool Store(const SettingValues& values) override {
    ++stores_;
    if (broken_ || read_only_) return false;
    values_ = values;
    return true;
  }
  SettingValues values_;
  bool broken_ = false, read_only_ = false;
  int stores_ = 0;
};

const std::vector<std::string> kAllButtons = {"pbPrint", "pbLoad",    "pbSave",      "pbExport",    "pbZoom",       "pbFind",
                                              "pbOutline", "pbPageSetup", "pbNavigator", "pbTools", "pbEdit", "pbExportQuick"};

class PreviewControllerTest : public ::testing::Test {
 protected:
  PreviewController& Start(std::vector<std::string> buttons = kAllButtons) {
    options_.buttons = std::move(buttons);
    controller_.emplace(model_, options_, view_, false, settings_);
    controller_->Start();
    return *controller_;
  }
  FakeModel model_;
  FakeView view_;
  PreviewOptions options_;
  UserSettings* settings_ = nullptr;
  std::optional<PreviewController> controller_;
};

// At 100 % the pages stand at 12, 424 and 836 pixels; the desk is 1,248 tall, so the view
// of 300 goes down to 948.
TEST_F(PreviewControllerTest, EachCommandLeavesTheViewAndTheTitleInTheirPlace) {
  struct Step {
    PreviewCommand command;
    double top;
    const char* title;
  };
  const Step kSteps[] = {
      {C::kNextPage, 418, "Vendas - página 2 de 3 - 100%"},
      {C::kNextPage, 830, "Vendas - página 3 de 3 - 100%"},
      {C::kNextPage, 830, "Vendas - página 3 de 3 - 100%"},  // no page after the last
      {C::kLineDown, 870, "Vendas - página 3 de 3 - 100%"},
      {C::kScreenDown, 948, "Vendas - página 3 de 3 - 100%"},  // the end of the desk
      {C::kFirstPage, 6, "Vendas - página 1 de 3 - 100%"},
      {C::kLineUp, 0, "Vendas - página 1 de 3 - 100%"},
      {C::kScreenDown, 270, "Vendas - página 2 de 3 - 100%"},  // page 1's lower half is gone
      {C::kScreenDown, 540, "Vendas - página 2 de 3 - 100%"},
      {C::kPreviousPage, 6, "Vendas - página 1 de 3 - 100%"},
      {C::kLastPage, 830, "Vendas - página 3 de 3 - 100%"},
      // The fits show the current page from its top: the page width (376 / 300 of the view),
      // the whole page (276 / 400), where the last page stands at the desk's end.
      {C::kFitWidth, 1032.7, "Vendas - página 3 de 3 - 125%"},
      {C::kFitPage, 576, "Vendas - página 3 de 3 - 69%"},
  };
  Start();
  EXPECT_EQ(view_.title_, "Vendas - página 1 de 3 - 100%");
  for (const Step& step : kSteps) {
    SCOPED_TRACE(static_cast<int>(step.command));
    EXPECT_TRUE(controller_->Run(step.command));
    EXPECT_NEAR(view_.top_, step.top, 0.5);
    EXPECT_EQ(view_.title_, step.title);
  }
  EXPECT_EQ(view_.number_, "3 de 3");
  EXPECT_TRUE(view_.errors_.empty());
}

// Where a point of the view falls on the pages: the page and the place on it, in units.
struct PagePoint {
  int page;
  double x, y;
};
PagePoint PointOf(const PreviewController& controller, const FakeView& view, ViewPoint point) {
  const PreviewLayout& layout = controller.layout();
  const int page = layout.PageAt(view.top_ + point.y);
  return {page, (view.left_ + point.x - controller.PageLeft(page)) / controller.zoom(),
          (view.top_ + point.y - layout.top(page)) / controller.zoom()};
}

// Zooming in, out and to 100 % by the keys and buttons keeps the point at the view's centre
// where it is; by
// Ctrl+wheel, the point under the pointer (the centre when the pointer is not over the view).
TEST_F(PreviewControllerTest, ZoomKeepsThePointUnderThePointerOrAtTheCentre) {
  struct Step {
    PreviewCommand command;  // kClose: the wheel, towards the user when `notches` > 0
    double notches;
    ViewPoint pointer, kept;
    const char* zoom;
  };
  const ViewPoint centre{200, 150}, corner{370, 290}, outside{-5, 500};
  const Step kSteps[] = {
      {C::kZoomIn, 0, {}, centre, "125%"},
      {C::kZoomIn, 0, {}, centre, "150%"},
      {C::kZoomOut, 0, {}, centre, "125%"},
      {C::kZoomActual, 0, {}, centre, "100%"},
      {C::kClose, -1, {380, 40}, {380, 40}, "125%"},
      {C::kClose, -1, corner, corner, "150%"},
      {C::kClose, 1, corner, corner, "125%"},
      {C::kClose, -1, outside, centre, "150%"},
  };
  Start();
  controller_->GoToPage(1);
  for (const Step& step : kSteps) {
    SCOPED_TRACE(step.zoom);
    const PagePoint before = PointOf(*controller_, view_, step.kept);
    if (step.command == C::kClose) {
      controller_->Wheel(step.notches, true, step.pointer);
    } else {
      EXPECT_TRUE(controller_->Run(step.command));
    }
    const PagePoint after = PointOf(*controller_, view_, step.kept);
    EXPECT_EQ(after.page, before.page);
    EXPECT_NEAR(after.y, before.y, 1e-9);
    // Across, a desk narrower than the view stays centred in it.
    if (controller_->layout().desk_width() > 400 + 1 / controller_->zoom()) {
      EXPECT_NEAR(after.x, before.x, 1e-9);
    }
    EXPECT_NE(view_.title_.find(std::string("- ") + step.zoom), std::string::npos) << view_.title_;
  }
  EXPECT_EQ(controller_->current_page(), 1);
}

// Dragging the pages: the point grabbed follows the pointer, within the desk, until the
// button is let go.
TEST_F(PreviewControllerTest, ADragMovesThePagesWithThePointer) {
  options_.zoom_percent = 200;  // the desk 624 wide: it moves across too
  Start();
  controller_->GoToPage(1);  // top 818
  struct Step {
    double x, y;  // the pointer
    double top, left;
  };
  const Step kSteps[] = {{200, 150, 818, 0}, {200, 50, 918, 0}, {150, 100, 868, 50}, {400, 100, 868, 0},
                         {200, 600, 368, 0}};
  controller_->StartDrag(ViewPoint{200, 150});
  EXPECT_TRUE(controller_->dragging());
  for (const Step& step : kSteps) {
    controller_->DragTo(ViewPoint{step.x, step.y});
    EXPECT_EQ(view_.top_, step.top) << step.x << ", " << step.y;
    EXPECT_EQ(view_.left_, step.left) << step.x << ", " << step.y;
  }
  EXPECT_EQ(controller_->current_page(), 0);  // page 1's lower half is in view again
  controller_->EndDrag();
  controller_->DragTo(ViewPoint{0, 0});  // the button let go: nothing moves
  EXPECT_EQ(view_.top_, 368);
}

TEST_F(PreviewControllerTest, TheWheelScrollsAndTheNavigatorTakesATypedPage) {
  Start();
  controller_->Wheel(2, false);
  EXPECT_EQ(view_.top_, 160);
  controller_->Wheel(-2, false);
  EXPECT_EQ(view_.top_, 0);
  // A number typed in the navigator leads to its page; what is no number is refused.
  struct Typed {
    const char* text;
    int page;
    const char* number;  // what the navigator shows then
    const char* status;
  };
  const Typed kTyped[] = {
      {"2", 1, "2 de 3", ""},
      {" 3 ", 2, "3 de 3", ""},
      {"abc", 2, "3 de 3", "Número de página inválido: abc"},
      {"1", 0, "1 de 3", ""},
      {"2x", 0, "1 de 3", "Número de página inválido: 2x"},
      {"", 0, "1 de 3", "Número de página inválido: "},
      {"99", 2, "3 de 3", ""},  // past the end: the last page
      {"123456789012", 2, "3 de 3", ""},
  };
  for (const Typed& typed : kTyped) {
    SCOPED_TRACE(typed.text);
    view_.status_.clear();
    view_.number_.clear();
    controller_->GoToTypedPage(typed.text);
    EXPECT_EQ(controller_->current_page(), typed.page);
    EXPECT_EQ(view_.number_, typed.number);
    EXPECT_EQ(view_.status_, typed.status);
  }
  // The page asked for is drawn anew when the view stays where it is.
  view_.redrawn_.clear();
  controller_->GoToPage(2);
  EXPECT_EQ(view_.redrawn_, std::vector<int>{2});
}

TEST_F(PreviewControllerTest, OnlyTheLayoutsButtonsAreOnTheBarAndAllowTheirCommands) {
  auto commands = [](const PreviewOptions& options) {
    std::vector<int> out;
    for (const PreviewToolItem& item : PreviewToolBar(options)) {
      out.push_back(item.kind == PreviewToolItem::kButton ? static_cast<int>(item.command) : -static_cast<int>(item.kind));
    }
    return out;
  };
  PreviewOptions all;
  all.buttons = kAllButtons;
  const int sep = -PreviewToolItem::kSeparator, number = -PreviewToolItem::kPageNumber;
  using I = int;
  EXPECT_EQ(commands(all),
            (std::vector<int>{I(C::kPrint), I(C::kOpen), I(C::kSave), I(C::kExport), I(C::kQuickExport), sep, I(C::kZoomOut),
                              I(C::kZoomIn), I(C::kZoomActual), I(C::kFitPage), I(C::kFitWidth), sep, I(C::kFind), I(C::kOutline),
                              I(C::kThumbnails), I(C::kPageSetup), sep, I(C::kFirstPage), I(C::kPreviousPage), number, I(C::kNextPage),
                              I(C::kLastPage), sep, I(C::kClose)}));
  EXPECT_EQ(commands(PreviewOptions{{"pbTools", "pbEdit"}, 100, {}}), (std::vector<int>{sep, sep, I(C::kClose)}));
  EXPECT_EQ(PlainLabel("PD_F"), "PDF");

  Start({"pbNavigator"});
  for (C command : {C::kPrint, C::kOpen, C::kSave, C::kExport, C::kQuickExport, C::kZoomIn, C::kFitPage, C::kFind,
                    C::kFindNext, C::kOutline, C::kPageSetup}) {
    EXPECT_FALSE(controller_->Run(command)) << static_cast<int>(command);
  }
  EXPECT_TRUE(model_.printed_.empty());
  EXPECT_EQ(view_.title_, "Vendas - página 1 de 3 - 100%");
  // Paging and closing need no button.
  EXPECT_TRUE(controller_->Run(C::kLastPage));
  EXPECT_EQ(controller_->current_page(), 2);
  EXPECT_TRUE(controller_->Run(C::kEscape));
  EXPECT_TRUE(view_.closed_);
}

TEST_F(PreviewControllerTest, FindGoesFromHitToHitAndSaysWhatItFound) {
  model_.hits_ = {PageArea{0, 100, 350, 50, 10}, PageArea{2, 100, 300, 50, 10}, PageArea{2, 100, 350, 50, 10}};
  Start();
  EXPECT_TRUE(controller_->Run(C::kFindNext));  // no text: nothing asked
  EXPECT_TRUE(model_.finds_.empty());
  EXPECT_TRUE(controller_->Run(C::kFind));
  EXPECT_EQ(view_.focus_, PreviewPanel::kFindBar);
  view_.find_text_ = "pedro";
  struct Step {
    PreviewCommand command;
    int page;
    double top;
    const char* status;
  };
  // A hit out of view stands in the upper third of it (its top less 100), within the desk;
  // the count is of the hits of every page.
  const Step kSteps[] = {
      {C::kFindNext, 0, 262, "Encontrado na página 1 (1 de 3)"},
      {C::kFindNext, 2, 948, "Encontrado na página 3 (2 de 3)"},
      {C::kFindNext, 2, 948, "Encontrado na página 3 (3 de 3)"},  // in view already
      {C::kFindNext, 0, 262, "Encontrado na página 1 (1 de 3)"},  // around the end
      {C::kFindPrevious, 2, 948, "Encontrado na página 3 (3 de 3)"},
      {C::kFindPrevious, 2, 948, "Encontrado na página 3 (2 de 3)"},
  };
  for (const Step& step : kSteps) {
    controller_->Run(step.command);
    ASSERT_TRUE(controller_->hit());
    EXPECT_EQ(controller_->hit()->page, step.page);
    EXPECT_EQ(controller_->current_page(), step.page);
    EXPECT_NEAR(view_.top_, step.top, 0.5);
    EXPECT_EQ(view_.status_, step.status);
  }
  // The first find starts at the top of the page in view; the hits are counted once.
  EXPECT_EQ(model_.finds_.front().second, (PageArea{0, -1, -1, 0, 0}));
  // Each step's find; the count is the pages', never a round of finds.
  EXPECT_EQ(model_.finds_.size(), std::size(kSteps));
  EXPECT_EQ(model_.counted_pages_, 3);
  model_.hits_.clear();
  view_.find_text_ = "nowhere";
  controller_->Run(C::kFindNext);
  EXPECT_FALSE(controller_->hit());
  EXPECT_EQ(view_.status_, "Texto não encontrado: nowhere");
  // Another text is counted anew, from the page in view.
  model_.hits_ = {PageArea{0, 100, 350, 50, 10}, PageArea{2, 100, 300, 50, 10}};
  view_.find_text_ = "joao";
  controller_->Run(C::kFindPrevious);  // from the end of the page in view
  EXPECT_EQ(view_.status_, "Encontrado na página 3 (2 de 2)");
  // The count leaves the model's find where the hit is: the next goes on from there.
  view_.find_text_ = "maria";
  controller_->Run(C::kFindNext);
  EXPECT_EQ(view_.status_, "Encontrado na página 1 (1 de 2)");

  // Closing the find bar takes the hit's mark away.
  view_.find_text_ = "pedro";
  model_.hits_ = {PageArea{0, 100, 350, 50, 10}};
  controller_->Run(C::kFindNext);
  ASSERT_TRUE(controller_->hit());
  controller_->Run(C::kEscape);
  EXPECT_FALSE(controller_->hit());
  EXPECT_FALSE(view_.closed_);
}

TEST_F(PreviewControllerTest, EveryHitOnAPageDrawnIsMarkedBesidesTheHitFound) {
  const PageArea first{0, 100, 350, 50, 10}, second{2, 100, 300, 50, 10}, third{2, 100, 350, 50, 10};
  model_.hits_ = {first, second, third};
  Start();
  EXPECT_TRUE(controller_->OtherHitsOnPage(2).empty());  // nothing found yet: nothing asked
  EXPECT_TRUE(model_.asked_pages_.empty());
  controller_->Run(C::kFind);
  view_.find_text_ = "pedro";
  controller_->GoToPage(2);
  controller_->Run(C::kFindNext);
  ASSERT_EQ(controller_->hit(), second);
  EXPECT_EQ(controller_->OtherHitsOnPage(2), std::vector<PageArea>{third});
  EXPECT_EQ(controller_->OtherHitsOnPage(0), std::vector<PageArea>{first});
  EXPECT_TRUE(controller_->OtherHitsOnPage(1).empty());
  EXPECT_TRUE(controller_->OtherHitsOnPage(7).empty());  // no such page: not asked
  controller_->Run(C::kFindNext);
  EXPECT_EQ(controller_->OtherHitsOnPage(2), std::vector<PageArea>{second});
  // Each page asked once, as it is drawn: the hits of the pages drawn are kept.
  for (int i = 0; i < 3; ++i) controller_->OtherHitsOnPage(2);
  std::vector<int> asked = model_.asked_pages_;
  std::sort(asked.begin(), asked.end());
  EXPECT_EQ(asked, (std::vector<int>{0, 1, 2}));
  // The marks go with the find bar.
  controller_->Run(C::kEscape);
  EXPECT_TRUE(controller_->OtherHitsOnPage(0).empty());
}

TEST_F(PreviewControllerTest, TheFindSearchesAsOneTypesAfterAPause) {
  model_.hits_ = {PageArea{0, 100, 350, 50, 10}, PageArea{1, 100, 50, 50, 10}, PageArea{2, 100, 300, 50, 10}};
  Start();
  controller_->Run(C::kFind);
  controller_->GoToPage(1);
  view_.find_text_ = "p";
  controller_->FindTextEdited();
  view_.find_text_ = "pe";
  controller_->FindTextEdited();
  EXPECT_EQ(view_.timers_[PreviewTimer::kFindAsTyped], PreviewController::kTypingPause);
  EXPECT_TRUE(model_.finds_.empty());  // nothing while typing
  EXPECT_TRUE(view_.Fire(*controller_, PreviewTimer::kFindAsTyped));
  // From the top of the page in view, the focus left in the find bar.
  ASSERT_TRUE(controller_->hit());
  EXPECT_EQ(controller_->hit()->page, 1);
  EXPECT_EQ(view_.status_, "Encontrado na página 2 (2 de 3)");
  EXPECT_EQ(view_.focus_, PreviewPanel::kFindBar);
  EXPECT_EQ(model_.finds_.size(), 1u);
  // Enter goes on to the next hit.
  controller_->Run(C::kFindNext);
  EXPECT_EQ(controller_->hit()->page, 2);
  // Enter before the pause is over: the typed text at once, from the top of the page in view.
  view_.find_text_ = "ped";
  controller_->FindTextEdited();
  controller_->Run(C::kFindNext);
  EXPECT_EQ(controller_->hit()->page, 2);
  EXPECT_EQ(view_.status_, "Encontrado na página 3 (3 de 3)");
  EXPECT_FALSE(view_.timers_.count(PreviewTimer::kFindAsTyped));
  // The text typed away: no hit, no marks, no status.
  view_.find_text_ = "";
  controller_->FindTextEdited();
  EXPECT_FALSE(controller_->hit());
  EXPECT_TRUE(controller_->OtherHitsOnPage(0).empty());
  EXPECT_EQ(view_.status_, "");
  EXPECT_TRUE(view_.timers_.empty());
}

// Two and a half slices of pages: searched and counted kPagesPerSlice pages at a time, the
// window's events handled between slices.
TEST_F(PreviewControllerTest, ALongReportIsSearchedAndCountedInSlices) {
  constexpr int kSlice = PreviewController::kPagesPerSlice;
  const int last = 2 * kSlice + kSlice / 2 - 100;  // the page of two hits, in the third slice from page 10
  const std::string found_last = "Encontrado na página " + std::to_string(last + 1);
  model_.pages_ = 2 * kSlice + kSlice / 2;
  model_.hits_ = {PageArea{5, 100, 50, 50, 10}, PageArea{last, 100, 50, 50, 10}, PageArea{last, 100, 90, 50, 10}};
  Start();
  controller_->Run(C::kFind);
  controller_->GoToPage(10);
  view_.find_text_ = "x";
  controller_->FindTextEdited();
  EXPECT_TRUE(view_.Fire(*controller_, PreviewTimer::kFindAsTyped));
  EXPECT_FALSE(controller_->hit());  // one slice searched from page 11
  EXPECT_EQ(model_.counted_pages_, kSlice);
  EXPECT_EQ(view_.timers_[PreviewTimer::kFindAsTyped], 0);
  EXPECT_TRUE(view_.Fire(*controller_, PreviewTimer::kFindAsTyped));
  EXPECT_FALSE(controller_->hit());
  EXPECT_TRUE(view_.Fire(*controller_, PreviewTimer::kFindAsTyped));
  ASSERT_TRUE(controller_->hit());
  EXPECT_EQ(controller_->hit()->page, last);
  // The count's first slice, the rest to come.
  EXPECT_EQ(view_.status_, found_last + " (contando…)");
  EXPECT_TRUE(view_.Fire(*controller_, PreviewTimer::kCount));
  EXPECT_EQ(view_.status_, found_last + " (contando…)");
  EXPECT_TRUE(view_.Fire(*controller_, PreviewTimer::kCount));
  EXPECT_EQ(view_.status_, found_last + " (2 de 3)");
  EXPECT_FALSE(view_.Fire(*controller_, PreviewTimer::kCount));
  // Pages 11 to the hit's searched, every page counted once.
  const int searched_and_counted = (last - 10 + 1) + model_.pages_;
  EXPECT_EQ(model_.counted_pages_, searched_and_counted);
  // Once counted, the next hits are placed without counting again.
  controller_->Run(C::kFindNext);
  EXPECT_EQ(view_.status_, found_last + " (3 de 3)");
  controller_->Run(C::kFindNext);
  EXPECT_EQ(view_.status_, "Encontrado na página 6 (1 de 3)");
  EXPECT_EQ(model_.counted_pages_, searched_and_counted);

  // A count that ends after another command has told its outcome leaves that in the bar.
  view_.find_text_ = "y";
  controller_->Run(C::kFindNext);
  EXPECT_EQ(view_.status_, found_last + " (contando…)");
  controller_->Run(C::kPrint);
  while (view_.Fire(*controller_, PreviewTimer::kCount)) {
  }
  EXPECT_EQ(view_.status_, "Impressão cancelada");

  // A text on no page: every page searched, a slice at a time, then said.
  model_.hits_.clear();
  view_.find_text_ = "z";
  controller_->FindTextEdited();
  int slices = 0;
  while (view_.Fire(*controller_, PreviewTimer::kFindAsTyped)) ++slices;
  EXPECT_EQ(slices, 3);
  EXPECT_EQ(view_.status_, "Texto não encontrado: z");
  EXPECT_TRUE(view_.timers_.empty());
  // Sought again on the same pages, by Enter, F3 or typing it anew, it is not found at
  // once, without a page searched; other pages are searched anew.
  const std::size_t finds = model_.finds_.size();
  const int counted = model_.counted_pages_;
  view_.status_.clear();
  controller_->Run(C::kFindNext);
  EXPECT_EQ(view_.status_, "Texto não encontrado: z");
  controller_->Run(C::kFindPrevious);
  controller_->FindTextEdited();
  EXPECT_TRUE(view_.Fire(*controller_, PreviewTimer::kFindAsTyped));  // the pause, no slice after it
  EXPECT_TRUE(view_.timers_.empty());
  EXPECT_EQ(view_.status_, "Texto não encontrado: z");
  EXPECT_EQ(model_.finds_.size(), finds);
  EXPECT_EQ(model_.counted_pages_, counted);
  model_.hits_ = {PageArea{0, 100, 50, 50, 10}};
  view_.chosen_ = PreviewChosenFile{"other.tolmrep", 0};
  controller_->Run(C::kOpen);  // other pages
  controller_->Run(C::kFindNext);
  ASSERT_TRUE(controller_->hit());
  EXPECT_EQ(view_.status_, "Encontrado na página 1 (1 de 1)");
}

TEST_F(PreviewControllerTest, ZoomOutlineAndLastFolderAreRememberedAndABadStoreIsPassedOver) {
  struct {
    // A folder that exists, without a separator at its end.
    std::filesystem::path path() const { return (std::filesystem::temp_directory_path() / "x").parent_path(); }
  } folder;
  FakeSettings settings;
  settings.values_ = {{"other", "1"}};  // another part's setting
  settings_ = &settings;
  model_.outline_ = {{"North", 0, 0, 10}};
  options_.zoom_percent = 150;
  Start();
  EXPECT_EQ(view_.title_, "Vendas - página 1 de 3 - 150%");  // nothing remembered: the layout's
  controller_->Opened();
  EXPECT_FALSE(view_.outline_shown_);
  controller_->Run(C::kZoomActual);
  controller_->Run(C::kZoomIn);
  controller_->Run(C::kOutline);
  controller_->Run(C::kThumbnails);
  view_.chosen_ = PreviewChosenFile{folder.path() / "vendas.pdf", 0};
  controller_->Run(C::kExport);
  EXPECT_TRUE(view_.requests_.size() == 1);
  controller_->Close();
  EXPECT_TRUE(view_.closed_);
  const SettingValues stored = {{"folder", PathToUtf8(folder.path())}, {"other", "1"}, {"outline", "1"}, {"thumbnails", "1"}, {"zoom", "125"}};
  EXPECT_EQ(settings.values_, stored);

  // The next run opens as this one closed, whatever the layout says.
  FakeView next_view;
  next_view.chosen_ = PreviewChosenFile{folder.path() / "saved.tolmrep", 0};
  PreviewController next(model_, options_, next_view, false, &settings);
  next.Start();
  EXPECT_EQ(next_view.title_, "Vendas - página 1 de 3 - 125%");
  next.Opened();
  EXPECT_TRUE(next_view.outline_shown_);
  EXPECT_TRUE(next_view.thumbnails_shown_);
  struct FolderView : FakeView {
    std::optional<PreviewChosenFile> ChooseFile(const PreviewFileRequest& request) override {
      folders_.push_back(request.folder);
      return std::nullopt;
    }
    std::vector<std::filesystem::path> folders_;
  };
  {
    FolderView view;
    PreviewController remembering(model_, options_, view, false, &settings);
    remembering.Start();
    for (C command : {C::kOpen, C::kSave, C::kExport}) remembering.Run(command);
    EXPECT_EQ(view.folders_, std::vector<std::filesystem::path>(3, folder.path()));
  }

  // What the store holds that is no setting of ours, or no more true, is passed over; a
  // store that cannot be read or written says nothing.
  struct Case {
    SettingValues values;
    bool broken, read_only;
  };
  const Case kCases[] = {
      {{{"zoom", "abc"}, {"outline", "yes"}, {"thumbnails", "on"}, {"folder", PathToUtf8(folder.path() / "gone")}}, false, false},
      {{{"zoom", "9000"}, {"outline", "1"}}, false, true},
      {{{"zoom", "80,5"}}, false, false},
      {{{"zoom", "125"}, {"outline", "1"}}, true, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.values.begin()->second);
    FakeSettings bad;
    bad.values_ = c.values;
    bad.broken_ = c.broken;
    bad.read_only_ = c.read_only;
    model_.outline_ = c.read_only ? std::vector<OutlineItem>{} : model_.outline_;  // outline remembered, none now
    FolderView view;
    PreviewController controller(model_, options_, view, false, &bad);
    controller.Start();
    controller.Opened();
    EXPECT_EQ(view.title_, "Vendas - página 1 de 3 - 150%");
    EXPECT_FALSE(view.outline_shown_);
    EXPECT_FALSE(view.thumbnails_shown_);
    controller.Run(C::kOpen);
    EXPECT_EQ(view.folders_, std::vector<std::filesystem::path>{std::filesystem::path()});
    controller.Close();
    EXPECT_TRUE(view.closed_);
    EXPECT_TRUE(view.errors_.empty());
    EXPECT_EQ(bad.stores_, 1);
  }
}

TEST(PreviewPaper, ADialogsRoundedSizeIsTheKnownPapersExactSizeTheSameWayRound) {
  struct Case {
    double width, height, exact_width, exact_height;
  };
  const Case kCases[] = {
      {209.9, 297.0, 210, 297},    {296.9, 209.9, 297, 210},      {215.8, 279.3, 215.9, 279.4},
      {148.1, 209.9, 148, 210},    {80, 297, 80, 297},            {211.5, 297, 211.5, 297},
  };
  for (const Case& c : kCases) {
    double width = c.width, height = c.height;
    ExactPaperSize(&width, &height);
    EXPECT_EQ(width, c.exact_width) << c.width << " x " << c.height;
    EXPECT_EQ(height, c.exact_height) << c.width << " x " << c.height;
  }
  EXPECT_EQ(KnownPaper(420, 297), 2);
  EXPECT_EQ(KnownPaper(100, 150), -1);
}

// Escape closes the panel that has the focus, and the window (which ends the run) only from
// the pages.
TEST_F(PreviewControllerTest, EscapeClosesTheFocusedPanelFirstThenTheWindow) {
  model_.outline_ = {{"Norte", 0, 0, 10}};
  Start();
  struct Step {
    PreviewCommand command;
    PreviewPanel focus_after;
    bool find_bar, outline;
  };
  const Step kSteps[] = {
      {C::kFind, PreviewPanel::kFindBar, true, false},
      {C::kOutline, PreviewPanel::kOutline, true, true},
      {C::kEscape, PreviewPanel::kNone, true, false},  // the outline, which had the focus
      {C::kOutline, PreviewPanel::kOutline, true, true},
      {C::kFind, PreviewPanel::kFindBar, true, true},
      {C::kEscape, PreviewPanel::kNone, false, true},  // the find bar
      {C::kEscape, PreviewPanel::kNone, false, true},  // from the pages: the window
  };
  for (std::size_t i = 0; i < std::size(kSteps); ++i) {
    SCOPED_TRACE(i);
    const Step& step = kSteps[i];
    controller_->Run(step.command);
    EXPECT_EQ(view_.focus_, step.focus_after);
    EXPECT_EQ(view_.find_bar_, step.find_bar);
    EXPECT_EQ(view_.outline_shown_, step.outline);
    EXPECT_EQ(view_.closed_, i + 1 == std::size(kSteps));
  }
}

TEST_F(PreviewControllerTest, TheOutlineLeadsToItsGroupsAndIsOfferedOnlyWhenThereIsOne) {
  Start();
  EXPECT_FALSE(view_.enabled_[C::kOutline]);
  controller_->Run(C::kOutline);
  EXPECT_FALSE(view_.outline_shown_);

  model_.outline_ = {{"Norte", 0, 0, 10}, {"Sul", 0, 2, 50}, {"Nowhere", 0, 9, 0}};
  Start();
  EXPECT_TRUE(view_.enabled_[C::kOutline]);
  EXPECT_EQ(view_.outline_entries_, 3u);
  controller_->Run(C::kOutline);
  EXPECT_TRUE(view_.outline_shown_);
  controller_->GoToOutline(1);
  EXPECT_EQ(view_.top_, 836 + 50 - 12);
  EXPECT_EQ(controller_->current_page(), 2);
  controller_->GoToOutline(2);  // past the pages: nowhere
  controller_->GoToOutline(7);
  EXPECT_EQ(controller_->current_page(), 2);
  controller_->Run(C::kOutline);
  EXPECT_FALSE(view_.outline_shown_);
}

TEST_F(PreviewControllerTest, FilesAreNamedAfterTheReportAndTheirKindAndAQuickExportTakesAFreeName) {
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "tolmreports-preview-controller";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  view_.documents_ = folder;
  model_.title_ = "Contas a/Receber: 01/2024?";
  Start();
  controller_->Run(C::kLastPage);
  struct Case {
    PreviewCommand command;
    const char* chosen;
    int filter;
    const char* written;
    const char* status;  // and the file's path
    const char* file;
  };
  const Case kCases[] = {
      {C::kExport, "lista", 0, "pdf lista.pdf", "Exportado: ", "lista.pdf"},
      {C::kExport, "lista", 1, "png lista.png page 2", "Exportado: ", "lista.png"},
      {C::kExport, "lista.PDF", 1, "pdf lista.PDF", "Exportado: ", "lista.PDF"},  // the name's kind before the filter's
      {C::kExport, "lista.png", 0, "png lista.png page 2", "Exportado: ", "lista.png"},
      {C::kSave, "guardado", 0, "save guardado.tolmrep", "Salvo: ", "guardado.tolmrep"},
      {C::kSave, "guardado.TolmRep", 0, "save guardado.TolmRep", "Salvo: ", "guardado.TolmRep"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.chosen);
    view_.chosen_ = PreviewChosenFile{folder / c.chosen, c.filter};
    model_.written_.clear();
    controller_->Run(c.command);
    EXPECT_EQ(model_.written_, std::vector<std::string>{c.written});
    EXPECT_EQ(view_.status_, c.status + (folder / c.file).string());
  }
  std::filesystem::remove(folder / "lista.pdf");
  std::filesystem::remove(folder / "lista.PDF");
  // The names offered: the title, less what a file's name on Windows cannot hold.
  EXPECT_EQ(view_.requests_.front(), "Exportar: Contas a_Receber_ 01_2024_.pdf");
  EXPECT_EQ(view_.requests_.back(), "Salvar relatório: Contas a_Receber_ 01_2024_.tolmrep");

  // Cancelling a dialog writes nothing.
  view_.chosen_.reset();
  model_.written_.clear();
  controller_->Run(C::kExport);
  controller_->Run(C::kSave);
  EXPECT_TRUE(model_.written_.empty());

  // The quick export: named so too, with the first free number.
  for (int i = 0; i < 3; ++i) controller_->Run(C::kQuickExport);
  EXPECT_EQ(model_.written_, (std::vector<std::string>{"pdf Contas a_Receber_ 01_2024_.pdf", "pdf Contas a_Receber_ 01_2024_ (2).pdf",
                                                       "pdf Contas a_Receber_ 01_2024_ (3).pdf"}));
  EXPECT_EQ(view_.status_, "Exportado: " + (folder / "Contas a_Receber_ 01_2024_ (3).pdf").string());

  // Opening a report shows its pages from the first.
  view_.chosen_ = PreviewChosenFile{"um.tolmrep", 0};
  controller_->Run(C::kOpen);
  EXPECT_EQ(view_.title_, "Contas a/Receber: 01/2024? - página 1 de 1 - 100%");
  EXPECT_EQ(view_.status_, "Aberto: um.tolmrep");
  std::filesystem::remove_all(folder);
}

// A set-up whose pages cut some of the report off says what they cut, and the clerk goes
// back to the pages and set-up shown, or on to the new pages.
TEST_F(PreviewControllerTest, PageSetUpThatCutsTheReportOffAsksBeforeTheNewPagesReplaceTheOld) {
  model_.setup_ = PageSetup{297, 210};
  model_.setup_->landscape = true;
  model_.cut_ = PageCut{84.6, 0, {"Itens", "Pago", "Valor", "Desconto", "Cód. TUSS"}, {"Exames"}};
  Start();
  controller_->Run(C::kLastPage);
  view_.new_setup_ = PageSetup{210, 297};
  controller_->Run(C::kPageSetup);
  ASSERT_EQ(view_.questions_.size(), 1u);
  EXPECT_EQ(view_.questions_[0],
            "Voltar|Aplicar assim mesmo|Com esta configuração o relatório não cabe na página: o que passa da área de "
            "impressão fica cortado na visualização, na impressão e na exportação.\n\n"
            "• Largura cortada: 85 mm: Itens, Pago, Valor, Desconto e Cód. TUSS, e parte de Exames.\n\n"
            "Aplicar esta configuração assim mesmo, ou voltar à anterior?");
  // Back: the pages, the place in them and the set-up stay.
  EXPECT_TRUE(model_.setup_->landscape);
  EXPECT_EQ(model_.pages_, 3);
  EXPECT_EQ(controller_->current_page(), 2);
  EXPECT_EQ(view_.status_, "A configuração da página não mudou");
  // On: the new pages, from the first.
  view_.confirm_ = true;
  controller_->Run(C::kPageSetup);
  EXPECT_FALSE(model_.setup_->landscape);
  EXPECT_EQ(view_.title_, "Vendas - página 1 de 5 - 100%");
  EXPECT_EQ(view_.status_, "Página configurada: 5 páginas");
}

TEST(PageCutQuestion, SaysWhatTheWidthAndTheHeightLoseInAFewWords) {
  struct Case {
    PageCut cut;
    const char* lines;  // the question's lines between its first and its last
  };
  const std::vector<std::string> kTen = {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J"};
  const Case kCases[] = {
      {{0.3, 0, {}, {}}, "• Largura cortada: 1 mm."},  // never "0 mm"
      {{12.4, 0, {}, {"Observação"}}, "• Largura cortada: 12 mm: parte de Observação."},
      {{30, 0, kTen, {}}, "• Largura cortada: 30 mm: A, B, C, D, E, F, G, H e mais 2."},
      {{30, 0, {"Valor\r\ntotal", std::string(50, 'x')}, {}},
       "• Largura cortada: 30 mm: Valor total e xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx…."},
      {{0, 34.4, {}, {}}, "• Altura cortada: 34 mm, abaixo da borda do papel."},
      {{5, 2, {"Total"}, {}}, "• Largura cortada: 5 mm: Total.\n\n• Altura cortada: 2 mm, abaixo da borda do papel."},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.lines);
    const std::string text = PageCutQuestion(c.cut).text;
    const std::size_t first = text.find("\n\n") + 2, last = text.rfind("\n\n");
    EXPECT_EQ(text.substr(first, last - first), c.lines);
  }
}

TEST_F(PreviewControllerTest, PageSetUpPreparesAnewOnlyWhenChosenAndAnErrorLeavesTheWindowOpen) {
  Start();
  EXPECT_FALSE(view_.enabled_[C::kPageSetup]);  // a report that cannot be prepared anew
  model_.setup_ = PageSetup{210, 297};
  Start();
  EXPECT_TRUE(view_.enabled_[C::kPageSetup]);
  controller_->Run(C::kLastPage);
  controller_->Run(C::kPageSetup);  // cancelled
  EXPECT_EQ(model_.pages_, 3);
  EXPECT_EQ(controller_->current_page(), 2);
  view_.new_setup_ = PageSetup{297, 210};
  view_.new_setup_->landscape = true;
  controller_->Run(C::kPageSetup);
  EXPECT_TRUE(model_.setup_->landscape);
  EXPECT_EQ(view_.title_, "Vendas - página 1 de 5 - 100%");
  EXPECT_EQ(view_.top_, 0);
  EXPECT_EQ(view_.status_, "Página configurada: 5 páginas");
  EXPECT_TRUE(view_.questions_.empty());  // pages that cut nothing off ask nothing

  model_.print_error_ = "The printer 'Financeiro' is not installed";
  EXPECT_TRUE(controller_->Run(C::kPrint));
  EXPECT_EQ(view_.errors_, std::vector<std::string>{"The printer 'Financeiro' is not installed"});
  EXPECT_FALSE(view_.closed_);
  model_.print_error_.clear();
  controller_->Run(C::kNextPage);
  // The status bar says what went where, or that nothing was printed.
  struct Printed {
    PrintOutcome outcome;
    const char* status;
  };
  const Printed kPrints[] = {
      {{true, "Financeiro", {}, 12, 1}, "Impresso em 'Financeiro': 12 páginas"},
      {{true, "Caixa 2", {}, 1, 3}, "Impresso em 'Caixa 2': 1 página, 3 cópias"},
      {{true, "", "/tmp/Vendas.pdf", 3, 1}, "Impresso no arquivo /tmp/Vendas.pdf: 3 páginas"},
      {{}, "Impressão cancelada"},
  };
  for (const Printed& print : kPrints) {
    model_.print_outcome_ = print.outcome;
    controller_->Run(C::kPrint);
    EXPECT_EQ(view_.status_, print.status);
  }
  EXPECT_EQ(model_.printed_, std::vector<int>(4, 1));
}

// At 50 % two pages of 150 pixels fit the view of 400 across: the pages go two to a row,
// and paging, the current page, the find and the zoom go by the page, not by the row.
TEST_F(PreviewControllerTest, AtLowZoomPagesStandSeveralToARow) {
  model_.hits_ = {PageArea{1, 200, 300, 50, 10}};
  options_.zoom_percent = 75;
  Start();
  const PreviewLayout& layout = controller_->layout();
  EXPECT_EQ(layout.columns(), 1);
  controller_->Run(C::kZoomOut);
  ASSERT_EQ(layout.columns(), 2);
  EXPECT_EQ(layout.top(1), layout.top(0));
  EXPECT_GT(layout.top(2), layout.top(0) + layout.height_pixels(0));
  EXPECT_GT(controller_->PageLeft(1), controller_->PageLeft(0) + layout.width_pixels(0));
  EXPECT_NEAR(controller_->PageLeft(2), controller_->PageLeft(0), 1e-9);  // under the first
  // The pair centred in the view, the gaps about them alike.
  EXPECT_NEAR(controller_->PageLeft(0), 400 - controller_->PageLeft(1) - layout.width_pixels(1), 1e-9);
  EXPECT_LE(layout.desk_width(), 400);

  // The next page in the row: the view stays, the page is current and marked anew (the
  // mark's old page drawn again, and the new one).
  controller_->Run(C::kFirstPage);
  const double row_top = view_.top_;
  view_.redrawn_.clear();
  controller_->Run(C::kNextPage);
  EXPECT_EQ(view_.top_, row_top);
  EXPECT_EQ(view_.title_, "Vendas - página 2 de 3 - 50%");
  EXPECT_NE(std::find(view_.redrawn_.begin(), view_.redrawn_.end(), 0), view_.redrawn_.end());
  EXPECT_NE(std::find(view_.redrawn_.begin(), view_.redrawn_.end(), 1), view_.redrawn_.end());
  controller_->Scrolled();  // the row still at the top: page 2 stays current
  EXPECT_EQ(controller_->current_page(), 1);
  controller_->Run(C::kNextPage);  // the next row, which the view shows to the desk's end
  EXPECT_NEAR(view_.top_, std::min(layout.top(2) - PreviewLayout::kGap / 2, layout.desk_height() - 300), 1e-9);
  EXPECT_EQ(controller_->current_page(), 2);
  controller_->Run(C::kFirstPage);
  EXPECT_EQ(controller_->current_page(), 0);

  // The find's hit on the row's second page: that page is current, the hit in view.
  view_.find_text_ = "pedro";
  controller_->Run(C::kFindNext);
  EXPECT_EQ(controller_->current_page(), 1);
  const double hit_x = controller_->PageLeft(1) + 200 * 0.5 - view_.left_;
  EXPECT_TRUE(hit_x >= 0 && hit_x + 25 <= 400) << hit_x;

  // Ctrl+wheel over the second page keeps that page's point under the pointer, also as the
  // pages go back to one to a row.
  const ViewPoint pointer{controller_->PageLeft(1) + 60 - view_.left_, layout.top(1) + 100 - view_.top_};
  EXPECT_EQ(layout.PageAt(view_.left_ + pointer.x, view_.top_ + pointer.y, 400), 1);
  controller_->Wheel(-1, true, pointer);
  EXPECT_EQ(layout.columns(), 1);
  EXPECT_NEAR((view_.top_ + pointer.y - layout.top(1)) / controller_->zoom(), 200, 1e-9);

  // A wider view takes more pages to a row; the current page stays in view.
  controller_->Run(C::kZoomOut);
  controller_->GoToPage(2);
  view_.width_ = 700;
  controller_->Resized();
  EXPECT_EQ(layout.columns(), 3);  // room for four, but the report has three pages
  EXPECT_EQ(controller_->current_page(), 2);
  EXPECT_EQ(view_.top_, 0);
  EXPECT_EQ(view_.title_, "Vendas - página 3 de 3 - 50%");
}

// Pages of other sizes in a row: each in a cell as wide as the widest page, at the cell's
// top and centred across it; the row as tall as its tallest page.
TEST(PreviewLayoutTest, PagesOfOtherSizesStandInCellsOfTheWidest) {
  struct Sized : FakeModel {
    void PageSize(int page, double* width, double* height) const override {
      *width = page == 1 ? 200 : 300;
      *height = page == 1 ? 500 : 400;
    }
  } model;
  PreviewLayout layout;
  layout.Layout(model, 0.5, false, 800);
  ASSERT_EQ(layout.columns(), 3);
  EXPECT_EQ(layout.desk_height(), PreviewLayout::kGap * 2 + 250);
  const double cell = 150 + PreviewLayout::kGap;
  EXPECT_NEAR(layout.PageLeft(1, 800) - layout.PageLeft(0, 800), cell + 25, 1e-9);
  EXPECT_NEAR(layout.PageLeft(2, 800) - layout.PageLeft(0, 800), 2 * cell, 1e-9);
  // Which page a point of the view falls on: by its cell, the row's last beyond the row.
  const double row = PreviewLayout::kGap + 10;
  struct Case {
    double x;
    int page;
  };
  for (const Case& c : {Case{0, 0}, Case{layout.PageLeft(1, 800) + 5, 1}, Case{layout.PageLeft(2, 800) + 140, 2}, Case{799, 2}}) {
    EXPECT_EQ(layout.PageAt(c.x, row, 800), c.page) << c.x;
  }
  // Whole pixels: every edge on a pixel.
  layout.Layout(model, 0.37, true, 800);
  for (int page = 0; page < 3; ++page) EXPECT_EQ(layout.PageLeft(page, 801), std::round(layout.PageLeft(page, 801)));
}

// The thumbnails' panel of a report of 20 pages, 400 pixels tall: F4 shows it with the
// focus in it; it follows the current page and marks it; a click leads to a page; Escape
// in it closes it, not the window.
TEST_F(PreviewControllerTest, TheThumbnailsFollowTheCurrentPageAndLeadToTheOneClicked) {
  model_.pages_ = 20;
  Start({"pbZoom"});
  EXPECT_FALSE(controller_->Run(C::kThumbnails));  // the navigator's: not without its button
  Start();
  controller_->GoToPage(5);
  EXPECT_TRUE(view_.thumbnail_changes_.empty());  // hidden: nothing drawn for it
  EXPECT_TRUE(controller_->Run(C::kThumbnails));
  EXPECT_TRUE(view_.thumbnails_shown_);
  EXPECT_EQ(view_.focus_, PreviewPanel::kThumbnails);
  auto slot_in_view = [&](int page) {
    const double top = thumbnails::SlotTop(controller_->layout(), page);
    return top >= view_.thumbnails_top_ && top + thumbnails::kBoxHeight + thumbnails::kLabelHeight <= view_.thumbnails_top_ + 400;
  };
  EXPECT_TRUE(slot_in_view(5));
  EXPECT_EQ(view_.thumbnail_changes_, std::vector<ThumbnailsChange>{ThumbnailsChange::kMark});

  struct Step {
    PreviewCommand command;
    int page;
  };
  for (const Step& step : {Step{C::kNextPage, 6}, Step{C::kLastPage, 19}, Step{C::kFirstPage, 0}, Step{C::kScreenDown, 1}}) {
    controller_->Run(step.command);
    EXPECT_EQ(controller_->current_page(), step.page);
    EXPECT_TRUE(slot_in_view(step.page)) << step.page << " " << view_.thumbnails_top_;
  }
  // The panel scrolled by its user stays where it is while the current page does.
  view_.thumbnail_changes_.clear();
  view_.thumbnails_top_ = 1000;
  controller_->Scrolled();
  controller_->Run(C::kZoomIn);
  EXPECT_EQ(view_.thumbnails_top_, 1000);
  EXPECT_TRUE(view_.thumbnail_changes_.empty());

  // A click on page 8's small page, or on its number, leads to it; below the last, nowhere.
  for (double into : {20.0, thumbnails::kBoxHeight + 5}) {
    controller_->GoToPage(0);
    view_.thumbnails_top_ = 1000;
    controller_->ThumbnailClicked(thumbnails::SlotTop(controller_->layout(), 7) + into - 1000);
    EXPECT_EQ(controller_->current_page(), 7);
    EXPECT_NEAR(view_.top_, controller_->layout().top(7) - PreviewLayout::kGap / 2, 1e-9);
  }
  view_.thumbnails_top_ = thumbnails::DeskHeight(controller_->layout()) - 400;
  controller_->ThumbnailClicked(399);
  EXPECT_EQ(controller_->current_page(), 7);

  // Other pages replace those shown: their thumbnails are drawn anew.
  view_.chosen_ = PreviewChosenFile{"um.tolmrep", 0};
  view_.thumbnail_changes_.clear();
  controller_->Run(C::kOpen);
  EXPECT_NE(std::find(view_.thumbnail_changes_.begin(), view_.thumbnail_changes_.end(), ThumbnailsChange::kPages),
            view_.thumbnail_changes_.end());

  view_.focus_ = PreviewPanel::kThumbnails;
  controller_->Run(C::kEscape);
  EXPECT_FALSE(view_.thumbnails_shown_);
  EXPECT_FALSE(view_.closed_);
  controller_->Run(C::kEscape);
  EXPECT_TRUE(view_.closed_);
}

// Landscape pages make shorter small pages, and the slots are only as tall as they need:
// the number right under its small page, the next slot a gap below it.
TEST(PreviewLayoutTest, TheThumbnailsSlotsAreAsTallAsTheTallestSmallPage) {
  struct Landscape : FakeModel {
    void PageSize(int, double* width, double* height) const override {
      *width = 400;
      *height = 300;
    }
  } model;
  PreviewLayout layout;
  layout.Layout(model, 1, false, 800);
  const ThumbnailPlace first = thumbnails::Place(layout, 0), second = thumbnails::Place(layout, 1);
  EXPECT_EQ(first.width, thumbnails::kBoxWidth);
  EXPECT_LT(first.height, thumbnails::kBoxHeight);
  EXPECT_EQ(first.label_y, first.y + first.height + 2);
  EXPECT_EQ(second.y, first.label_y - 2 + thumbnails::kLabelHeight + PreviewLayout::kGap);
  EXPECT_EQ(thumbnails::PageAt(layout, second.y + 1), 1);
  EXPECT_EQ(thumbnails::PageAt(layout, thumbnails::DeskHeight(layout) + 1), -1);
}

TEST(ThumbnailCacheTest, KeepsTheMostRecentlyUsedPictures) {
  ThumbnailCache<std::string> cache(2);
  cache.Put(1, "one");
  cache.Put(2, "two");
  ASSERT_NE(cache.Find(1), nullptr);  // 1 used: 2 is now the oldest
  cache.Put(3, "three");
  EXPECT_EQ(cache.Find(2), nullptr);
  EXPECT_EQ(*cache.Find(1), "one");
  EXPECT_EQ(*cache.Find(3), "three");
  cache.Put(3, "three again");  // a page drawn anew replaces its picture
  EXPECT_EQ(cache.size(), 2u);
  EXPECT_EQ(*cache.Find(3), "three again");
  cache.Clear();
  EXPECT_EQ(cache.Find(1), nullptr);
}

}  // namespace
}  // namespace tolmreports::platform
