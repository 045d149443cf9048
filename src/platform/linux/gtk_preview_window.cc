// The preview window on Linux, with GTK 3. The pages stand one under another on a grey
// desk. The window scrolls them itself (a drawing area and two scroll bars) rather than
// inside a GtkScrolledWindow, whose child would have to be as tall as the whole report: a
// report of thousands of pages is millions of pixels tall, more than a window can be. Each
// expose draws only the pages that cross the visible part.
//
// What the buttons and keys do is the controller's (platform/preview_controller.h); this
// file builds the GTK controls, turns their events into the controller's calls and draws.
#include <gdk/gdkkeysyms.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/desktop.h"
#include "platform/linux/gtk_desktop.h"
#include "platform/linux/page_surface.h"
#include "platform/preview_controller.h"
#include "platform/preview_window.h"
#include "platform/user_settings.h"
#include "tolmreports.h"

namespace tolmreports::platform {
namespace {

namespace text = preview_text;
using C = PreviewCommand;

constexpr int kOutlineWidth = 360;  // the outline pane's width at first

// The icon of a command's button.
const char* IconOf(PreviewCommand command) {
  switch (command) {
    case C::kPrint: return "document-print";
    case C::kOpen: return "document-open";
    case C::kSave: return "document-save";
    case C::kExport: return "document-send";
    case C::kQuickExport: return "x-office-document";
    case C::kZoomOut: return "zoom-out";
    case C::kZoomIn: return "zoom-in";
    case C::kZoomActual: return "zoom-original";
    case C::kFitPage: return "zoom-fit-best";
    case C::kFitWidth: return "view-fullscreen";
    case C::kFind: return "edit-find";
    case C::kOutline: return "view-list";
    case C::kThumbnails: return "view-grid";
    case C::kPageSetup: return "document-page-setup";
    case C::kFirstPage: return "go-first";
    case C::kPreviousPage: return "go-previous";
    case C::kNextPage: return "go-next";
    case C::kLastPage: return "go-last";
    case C::kClose: return "window-close";
    default: return nullptr;
  }
}

class PreviewWindow final : public PreviewView {
 public:
  PreviewWindow(PreviewModel& model, const PreviewOptions& options, const PreviewHooks* hooks)
      : model_(model), hooks_(hooks), settings_(NewPreviewSettings()), controller_(model, options, *this, false, settings_.get()) {
    Build(options);
    controller_.Start();
  }

  ~PreviewWindow() override {
    if (restyle_ != 0) g_source_remove(restyle_);
    for (guint& timer : timers_) {
      if (timer != 0) g_source_remove(timer);
    }
  }

  void Run() {
    gtk_widget_show_all(window_);
    gtk_widget_hide(find_bar_);
    gtk_widget_hide(outline_pane_);
    gtk_widget_hide(thumbs_pane_);
    gtk_window_maximize(GTK_WINDOW(window_));
    controller_.Opened();
    gtk_widget_grab_focus(area_);
    gtk::RunUntilDestroyed(window_);
    gtk::HandlePendingEvents();
    if (pending_error_) std::rethrow_exception(pending_error_);
  }

  // --- PreviewView.
  double view_width() const override { return gtk_widget_get_allocated_width(area_); }
  double view_height() const override { return gtk_widget_get_allocated_height(area_); }
  double scroll_top() const override { return gtk_adjustment_get_value(vadjustment_); }
  double scroll_left() const override { return gtk_adjustment_get_value(hadjustment_); }
  void ScrollTo(double top, double left) override {
    gtk_adjustment_set_value(vadjustment_, top);
    gtk_adjustment_set_value(hadjustment_, left);
  }
  void DeskChanged() override { UpdateAdjustments(); }
  void Redraw() override { gtk_widget_queue_draw(area_); }
  void RedrawPage(int) override { gtk_widget_queue_draw(area_); }
  void ShowPlace(const std::string& title, const std::string& number, const std::string& count) override {
    gtk_window_set_title(GTK_WINDOW(window_), title.c_str());
    if (page_entry_ != nullptr) {
      gtk_entry_set_text(GTK_ENTRY(page_entry_), number.c_str());
      gtk_label_set_text(GTK_LABEL(page_count_label_), count.c_str());
    }
  }
  void ShowStatus(const std::string& status) override { gtk_label_set_text(GTK_LABEL(status_), status.c_str()); }
  void ShowError(const std::string& error) override { ShowMessage(text::kMessageTitle, error); }
  void EnableButton(PreviewCommand command, bool enabled) override {
    if (const auto it = buttons_.find(command); it != buttons_.end()) gtk_widget_set_sensitive(GTK_WIDGET(it->second), enabled);
  }
  PreviewPanel FocusedPanel() const override {
    GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(window_));
    if (focus == nullptr) return PreviewPanel::kNone;
    if (gtk_widget_get_visible(find_bar_) && gtk_widget_is_ancestor(focus, find_bar_)) return PreviewPanel::kFindBar;
    if (gtk_widget_get_visible(outline_pane_) && gtk_widget_is_ancestor(focus, outline_pane_)) return PreviewPanel::kOutline;
    if (gtk_widget_get_visible(thumbs_pane_) && focus == thumbs_area_) return PreviewPanel::kThumbnails;
    return PreviewPanel::kNone;
  }
  std::string FindText() const override { return gtk_entry_get_text(GTK_ENTRY(find_entry_)); }
  void ShowFindBar(bool shown) override {
    if (shown) {
      gtk_widget_show(find_bar_);
      gtk_widget_grab_focus(find_entry_);
    } else {
      gtk_widget_hide(find_bar_);
      gtk_widget_grab_focus(area_);
    }
  }
  void SetOutline(const std::vector<OutlineItem>& items) override {
    gtk_tree_store_clear(outline_store_);
    std::vector<GtkTreeIter> parents;
    for (std::size_t i = 0; i < items.size(); ++i) {
      const int level = std::clamp(items[i].level, 0, static_cast<int>(parents.size()));
      parents.resize(level);
      GtkTreeIter iter;
      gtk_tree_store_append(outline_store_, &iter, parents.empty() ? nullptr : &parents.back());
      const std::string page = std::to_string(items[i].page + 1);
      gtk_tree_store_set(outline_store_, &iter, 0, items[i].text.c_str(), 1, static_cast<int>(i), 2, page.c_str(), -1);
      parents.push_back(iter);
    }
    gtk_tree_view_expand_all(GTK_TREE_VIEW(outline_view_));
  }
  bool OutlineShown() const override { return gtk_widget_get_visible(outline_pane_); }
  void ShowOutline(bool shown) override {
    if (!shown) {
      gtk_widget_hide(outline_pane_);
      gtk_widget_grab_focus(area_);
      return;
    }
    // Shown with the focus on its first group, so that the arrow keys and Enter lead to a
    // group as a click does.
    gtk_widget_show_all(outline_pane_);
    GtkTreePath* first = gtk_tree_path_new_first();
    gtk_tree_view_set_cursor(GTK_TREE_VIEW(outline_view_), first, nullptr, FALSE);
    gtk_tree_path_free(first);
    gtk_widget_grab_focus(outline_view_);
  }
  std::optional<PreviewChosenFile> ChooseFile(const PreviewFileRequest& request) override;
  bool EditPageSetup(PageSetup& setup) override;
  bool Confirm(const PreviewQuestion& question) override;
  std::filesystem::path DocumentsFolder() const override {
    const char* documents = g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS);
    return documents != nullptr ? documents : g_get_home_dir();
  }
  void CloseWindow() override {
    if (window_ != nullptr) gtk_widget_destroy(window_);
  }
  bool ThumbnailsShown() const override { return gtk_widget_get_visible(thumbs_pane_); }
  void ShowThumbnails(bool shown) override {
    gtk_widget_set_visible(thumbs_pane_, shown);
    gtk_widget_grab_focus(shown ? thumbs_area_ : area_);
  }
  double thumbnails_height() const override { return gtk_widget_get_allocated_height(thumbs_area_); }
  double thumbnails_top() const override { return gtk_adjustment_get_value(thumbs_adjustment_); }
  void ScrollThumbnailsTo(double top) override { gtk_adjustment_set_value(thumbs_adjustment_, top); }
  void RedrawThumbnails(ThumbnailsChange change) override {
    if (change == ThumbnailsChange::kPages) {
      thumbs_.Clear();
      UpdateThumbnailsAdjustment();
    }
    gtk_widget_queue_draw(thumbs_area_);
  }
  // Below the priority of drawing and of input: a long search's slices leave them first.
  void StartTimer(PreviewTimer timer, int milliseconds) override {
    StopTimer(timer);
    struct Fired {
      PreviewWindow* window;
      PreviewTimer timer;
    };
    timers_[static_cast<int>(timer)] = g_timeout_add_full(
        G_PRIORITY_DEFAULT_IDLE, static_cast<guint>(milliseconds),
        +[](gpointer data) -> gboolean {
          const Fired fired = *static_cast<Fired*>(data);
          fired.window->timers_[static_cast<int>(fired.timer)] = 0;
          if (fired.window->window_ != nullptr) fired.window->controller_.TimerFired(fired.timer);
          return G_SOURCE_REMOVE;
        },
        new Fired{this, timer}, +[](gpointer data) { delete static_cast<Fired*>(data); });
  }
  void StopTimer(PreviewTimer timer) override {
    guint& source = timers_[static_cast<int>(timer)];
    if (source != 0) g_source_remove(source);
    source = 0;
  }

 private:
  // Connects a signal whose handler takes only the object and the user data (clicked,
  // activate, value-changed) to a member function.
  template <void (PreviewWindow::*kMember)()>
  void On(gpointer widget, const char* signal) {
    g_signal_connect(widget, signal, G_CALLBACK(+[](GtkWidget*, gpointer self) { (static_cast<PreviewWindow*>(self)->*kMember)(); }), this);
  }

  // --- Building the window.
  void AddButton(const PreviewToolItem& item) {
    GtkToolItem* button = gtk_tool_button_new(gtk_image_new_from_icon_name(IconOf(item.command), GTK_ICON_SIZE_LARGE_TOOLBAR), item.label);
    gtk_tool_item_set_tooltip_text(button, item.tip);
    gtk_tool_button_set_use_underline(GTK_TOOL_BUTTON(button), TRUE);
    // The label shows beside the icon only when important, so that the bar fits a small screen.
    gtk_tool_item_set_is_important(button, item.labelled);
    g_object_set_data(G_OBJECT(button), "command", GINT_TO_POINTER(static_cast<int>(item.command)));
    g_signal_connect(button, "clicked", G_CALLBACK(+[](GtkToolButton* clicked, gpointer self) {
                       const auto command = static_cast<PreviewCommand>(GPOINTER_TO_INT(g_object_get_data(G_OBJECT(clicked), "command")));
                       static_cast<PreviewWindow*>(self)->controller_.Run(command);
                     }),
                     this);
    gtk_toolbar_insert(GTK_TOOLBAR(toolbar_), button, -1);
    buttons_[item.command] = button;
  }

  void AddPageNumber() {
    GtkToolItem* item = gtk_tool_item_new();
    GtkWidget* nav = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
    page_entry_ = gtk_entry_new();
    gtk_entry_set_width_chars(GTK_ENTRY(page_entry_), 6);
    gtk_entry_set_alignment(GTK_ENTRY(page_entry_), 1.0);
    g_signal_connect(page_entry_, "activate", G_CALLBACK(+[](GtkEntry* entry, gpointer self) {
                       auto* w = static_cast<PreviewWindow*>(self);
                       w->controller_.GoToTypedPage(gtk_entry_get_text(entry));
                       gtk_widget_grab_focus(w->area_);
                     }),
                     this);
    page_count_label_ = gtk_label_new("");
    gtk_box_pack_start(GTK_BOX(nav), page_entry_, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(nav), page_count_label_, FALSE, FALSE, 0);
    gtk_container_add(GTK_CONTAINER(item), nav);
    gtk_toolbar_insert(GTK_TOOLBAR(toolbar_), item, -1);
  }

  void Build(const PreviewOptions& options) {
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_modal(GTK_WINDOW(window_), TRUE);
    gtk_window_set_default_size(GTK_WINDOW(window_), 1000, 700);
    g_signal_connect(window_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                       static_cast<PreviewWindow*>(self)->window_ = nullptr;
                     }),
                     this);
    // The title bar's close, as the close button: the settings are stored.
    g_signal_connect(window_, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer self) -> gboolean {
                       static_cast<PreviewWindow*>(self)->controller_.Close();
                       return TRUE;
                     }),
                     this);
    g_signal_connect(window_, "key-press-event", G_CALLBACK(+[](GtkWidget*, GdkEventKey* event, gpointer self) {
                       return static_cast<PreviewWindow*>(self)->OnKey(event);
                     }),
                     this);

    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_container_add(GTK_CONTAINER(window_), box);
    toolbar_ = gtk_toolbar_new();
    gtk_toolbar_set_style(GTK_TOOLBAR(toolbar_), GTK_TOOLBAR_BOTH_HORIZ);
    // In a window too narrow for the labels the buttons lose them first, before any button
    // goes into the overflow menu (GTK sends the last ones there: the navigator's).
    g_signal_connect(toolbar_, "size-allocate", G_CALLBACK(+[](GtkWidget*, GdkRectangle* allocation, gpointer self) {
                       static_cast<PreviewWindow*>(self)->FitToolBar(allocation->width);
                     }),
                     this);
    gtk_box_pack_start(GTK_BOX(box), toolbar_, FALSE, FALSE, 0);
    for (const PreviewToolItem& item : PreviewToolBar(options)) {
      switch (item.kind) {
        case PreviewToolItem::kButton: AddButton(item); break;
        case PreviewToolItem::kSeparator: gtk_toolbar_insert(GTK_TOOLBAR(toolbar_), gtk_separator_tool_item_new(), -1); break;
        case PreviewToolItem::kPageNumber: AddPageNumber(); break;
      }
    }

    // The find bar, shown by the find button.
    find_bar_ = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    gtk_container_set_border_width(GTK_CONTAINER(find_bar_), 4);
    find_entry_ = gtk_search_entry_new();
    gtk_widget_set_size_request(find_entry_, 300, -1);
    On<&PreviewWindow::FindForward>(find_entry_, "activate");
    // Searched as typed, after the controller's pause (not GtkSearchEntry's own).
    g_signal_connect(find_entry_, "changed", G_CALLBACK(+[](GtkEditable*, gpointer self) {
                       static_cast<PreviewWindow*>(self)->controller_.FindTextEdited();
                     }),
                     this);
    GtkWidget* previous = gtk_button_new_with_label(text::kFindPrevious);
    GtkWidget* next = gtk_button_new_with_label(text::kFindNext);
    On<&PreviewWindow::FindBackward>(previous, "clicked");
    On<&PreviewWindow::FindForward>(next, "clicked");
    gtk_box_pack_start(GTK_BOX(find_bar_), gtk_label_new(text::kFindLabel), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(find_bar_), find_entry_, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(find_bar_), previous, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(find_bar_), next, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), find_bar_, FALSE, FALSE, 0);

    GtkWidget* paned = gtk_paned_new(GTK_ORIENTATION_HORIZONTAL);
    gtk_box_pack_start(GTK_BOX(box), paned, TRUE, TRUE, 0);

    // The outline: a tree of the group headers, each with its page. An entry longer than the
    // pane is wide ends in "…" and shows whole in its tooltip; the pane's edge moves.
    outline_pane_ = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(outline_pane_), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
    gtk_widget_set_size_request(outline_pane_, 160, -1);
    outline_store_ = gtk_tree_store_new(3, G_TYPE_STRING, G_TYPE_INT, G_TYPE_STRING);
    outline_view_ = gtk_tree_view_new_with_model(GTK_TREE_MODEL(outline_store_));
    g_object_unref(outline_store_);
    gtk_tree_view_set_headers_visible(GTK_TREE_VIEW(outline_view_), FALSE);
    GtkCellRenderer* entry_cell = gtk_cell_renderer_text_new();
    g_object_set(entry_cell, "ellipsize", PANGO_ELLIPSIZE_END, nullptr);
    GtkTreeViewColumn* entry_column = gtk_tree_view_column_new_with_attributes(text::kOutlineColumn, entry_cell, "text", 0, nullptr);
    gtk_tree_view_column_set_expand(entry_column, TRUE);
    gtk_tree_view_append_column(GTK_TREE_VIEW(outline_view_), entry_column);
    GtkCellRenderer* page_cell = gtk_cell_renderer_text_new();
    g_object_set(page_cell, "xalign", 1.0, nullptr);
    gtk_tree_view_insert_column_with_attributes(GTK_TREE_VIEW(outline_view_), -1, text::kOutlinePageColumn, page_cell,
                                                "text", 2, nullptr);
    gtk_tree_view_set_tooltip_column(GTK_TREE_VIEW(outline_view_), 0);
    g_signal_connect(outline_view_, "row-activated", G_CALLBACK(+[](GtkTreeView* view, GtkTreePath* path, GtkTreeViewColumn*, gpointer self) {
                       GtkTreeIter iter;
                       GtkTreeModel* model = gtk_tree_view_get_model(view);
                       if (!gtk_tree_model_get_iter(model, &iter, path)) return;
                       gint index = 0;
                       gtk_tree_model_get(model, &iter, 1, &index, -1);
                       static_cast<PreviewWindow*>(self)->controller_.GoToOutline(index);
                     }),
                     this);
    gtk_container_add(GTK_CONTAINER(outline_pane_), outline_view_);
    gtk_paned_pack1(GTK_PANED(paned), outline_pane_, FALSE, FALSE);
    gtk_paned_set_position(GTK_PANED(paned), kOutlineWidth);

    GtkWidget* grid = gtk_grid_new();
    area_ = gtk_drawing_area_new();
    gtk_widget_set_hexpand(area_, TRUE);
    gtk_widget_set_vexpand(area_, TRUE);
    gtk_widget_set_can_focus(area_, TRUE);
    gtk_widget_add_events(area_, GDK_SCROLL_MASK | GDK_SMOOTH_SCROLL_MASK | GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK |
                                     GDK_BUTTON1_MOTION_MASK);
    vadjustment_ = gtk_adjustment_new(0, 0, 1, 1, 1, 1);
    hadjustment_ = gtk_adjustment_new(0, 0, 1, 1, 1, 1);
    GtkWidget* vscroll = gtk_scrollbar_new(GTK_ORIENTATION_VERTICAL, vadjustment_);
    hscroll_ = gtk_scrollbar_new(GTK_ORIENTATION_HORIZONTAL, hadjustment_);
    gtk_widget_set_no_show_all(hscroll_, TRUE);  // shown only while the desk is wider than the view
    gtk_grid_attach(GTK_GRID(grid), area_, 0, 0, 1, 1);
    gtk_grid_attach(GTK_GRID(grid), vscroll, 1, 0, 1, 1);
    gtk_grid_attach(GTK_GRID(grid), hscroll_, 0, 1, 1, 1);
    GtkWidget* pages_box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    BuildThumbnails(pages_box);
    gtk_box_pack_start(GTK_BOX(pages_box), grid, TRUE, TRUE, 0);
    gtk_paned_pack2(GTK_PANED(paned), pages_box, TRUE, FALSE);

    status_ = gtk_label_new("");
    gtk_widget_set_name(status_, "status");  // for the tests, which read it
    gtk_widget_set_halign(status_, GTK_ALIGN_START);
    gtk_widget_set_margin_start(status_, 6);
    gtk_box_pack_start(GTK_BOX(box), status_, FALSE, FALSE, 2);

    g_signal_connect(area_, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t* cr, gpointer self) -> gboolean {
                       static_cast<PreviewWindow*>(self)->Draw(cr);
                       return TRUE;
                     }),
                     this);
    g_signal_connect(area_, "size-allocate", G_CALLBACK(+[](GtkWidget*, GdkRectangle*, gpointer self) {
                       auto* w = static_cast<PreviewWindow*>(self);
                       w->controller_.Resized();
                       w->UpdateAdjustments();
                     }),
                     this);
    g_signal_connect(area_, "scroll-event", G_CALLBACK(+[](GtkWidget*, GdkEventScroll* event, gpointer self) {
                       return static_cast<PreviewWindow*>(self)->OnScroll(event);
                     }),
                     this);
    // A click gives the pages the focus; a drag with the first button moves them.
    g_signal_connect(area_, "button-press-event", G_CALLBACK(+[](GtkWidget* widget, GdkEventButton* event, gpointer self) -> gboolean {
                       gtk_widget_grab_focus(widget);
                       if (event->button == 1 && event->type == GDK_BUTTON_PRESS) {
                         static_cast<PreviewWindow*>(self)->controller_.StartDrag(ViewPoint{event->x, event->y});
                       }
                       return FALSE;
                     }),
                     this);
    g_signal_connect(area_, "motion-notify-event", G_CALLBACK(+[](GtkWidget*, GdkEventMotion* event, gpointer self) -> gboolean {
                       static_cast<PreviewWindow*>(self)->controller_.DragTo(ViewPoint{event->x, event->y});
                       return TRUE;
                     }),
                     this);
    g_signal_connect(area_, "button-release-event", G_CALLBACK(+[](GtkWidget*, GdkEventButton* event, gpointer self) -> gboolean {
                       if (event->button == 1) static_cast<PreviewWindow*>(self)->controller_.EndDrag();
                       return FALSE;
                     }),
                     this);
    for (GtkAdjustment* adjustment : {vadjustment_, hadjustment_}) On<&PreviewWindow::OnScrolled>(adjustment, "value-changed");
    g_signal_connect(window_, "map-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer self) -> gboolean {
                       static_cast<PreviewWindow*>(self)->mapped_ = true;
                       return FALSE;
                     }),
                     this);
  }

  void FitToolBar(int width) {
    const GtkToolbarStyle style = gtk_toolbar_get_style(GTK_TOOLBAR(toolbar_));
    if (style == GTK_TOOLBAR_BOTH_HORIZ) gtk_widget_get_preferred_width(toolbar_, nullptr, &labelled_width_);
    const GtkToolbarStyle wanted = width >= labelled_width_ ? GTK_TOOLBAR_BOTH_HORIZ : GTK_TOOLBAR_ICONS;
    if (wanted == style || restyle_ != 0) return;
    // Not while GTK allocates: once it is done.
    restyle_ = g_idle_add(+[](gpointer self) -> gboolean {
                 auto* w = static_cast<PreviewWindow*>(self);
                 w->restyle_ = 0;
                 if (w->window_ == nullptr) return G_SOURCE_REMOVE;
                 const int width = gtk_widget_get_allocated_width(w->toolbar_);
                 gtk_toolbar_set_style(GTK_TOOLBAR(w->toolbar_), width >= w->labelled_width_ ? GTK_TOOLBAR_BOTH_HORIZ : GTK_TOOLBAR_ICONS);
                 return G_SOURCE_REMOVE;
               },
               this);
  }

  void FindForward() { controller_.Run(C::kFindNext); }
  void FindBackward() { controller_.Run(C::kFindPrevious); }
  void OnScrolled() {
    controller_.Scrolled();
    gtk_widget_queue_draw(area_);
  }

  // --- Geometry.
  void UpdateAdjustments() {
    const PreviewLayout& layout = controller_.layout();
    const double height = view_height(), width = view_width();
    const double total = layout.desk_height();
    gtk_adjustment_configure(vadjustment_, std::min(scroll_top(), std::max(0.0, total - height)), 0, total,
                             PreviewController::kLine, std::max(1.0, height * PreviewController::kScreen), std::max(1.0, height));
    gtk_adjustment_configure(hadjustment_, std::min(scroll_left(), std::max(0.0, layout.desk_width() - width)), 0,
                             std::max(layout.desk_width(), width), PreviewController::kLine,
                             std::max(1.0, width * PreviewController::kScreen), std::max(1.0, width));
    // The bar's showing changes the view's height, never its width: it settles at once.
    if (gtk_widget_get_visible(hscroll_) != (layout.desk_width() > width)) gtk_widget_set_visible(hscroll_, layout.desk_width() > width);
    gtk_widget_queue_draw(area_);
  }

  void Draw(cairo_t* cr) {
    const PreviewLayout& layout = controller_.layout();
    const double zoom = controller_.zoom();
    const std::optional<PageArea>& hit = controller_.hit();
    const double width = view_width(), height = view_height();
    cairo_set_source_rgb(cr, 0.5, 0.5, 0.52);
    cairo_paint(cr);
    const int count = model_.page_count();
    if (count == 0 || pending_error_) return;
    const double top = scroll_top(), left = scroll_left();
    const int first = layout.PageAt(top);
    std::vector<int> drawn;
    for (int page = first; page < count && layout.top(page) < top + height; ++page) {
      const double x = controller_.PageLeft(page) - left, y = layout.top(page) - top;
      const double w = layout.width_pixels(page), h = layout.height_pixels(page);
      if (y + h < 0 || x > width || x + w < 0) continue;
      cairo_set_source_rgb(cr, 0.3, 0.3, 0.3);
      cairo_rectangle(cr, x + 3, y + 3, w, h);
      cairo_fill(cr);
      cairo_set_source_rgb(cr, 1, 1, 1);
      cairo_rectangle(cr, x, y, w, h);
      cairo_fill(cr);
      cairo_save(cr);
      cairo_rectangle(cr, x, y, w, h);
      cairo_clip(cr);
      cairo_translate(cr, x, y);
      cairo_scale(cr, zoom, zoom);
      try {
        PageSurface surface{cr};
        model_.DrawPage(surface, page);
      } catch (...) {
        // The error ends the preview: shown to nobody here, it leaves the window's run.
        pending_error_ = std::current_exception();
        cairo_restore(cr);
        CloseWindow();
        return;
      }
      // The find's hits, over the page: multiplied, so that the text stays dark; the other
      // hits pale yellow, the hit found strong yellow.
      try {
        const std::vector<PageArea> others = controller_.OtherHitsOnPage(page);
        if (!others.empty() || (hit && hit->page == page)) cairo_set_operator(cr, CAIRO_OPERATOR_MULTIPLY);
        cairo_set_source_rgb(cr, 1.0, 0.94, 0.55);
        for (const PageArea& other : others) cairo_rectangle(cr, other.x - 1, other.y - 1, other.width + 2, other.height + 2);
        cairo_fill(cr);
      } catch (...) {
        pending_error_ = std::current_exception();
        cairo_restore(cr);
        CloseWindow();
        return;
      }
      if (hit && hit->page == page) {
        cairo_set_source_rgb(cr, 1.0, 0.85, 0.0);
        cairo_rectangle(cr, hit->x - 1, hit->y - 1, hit->width + 2, hit->height + 2);
        cairo_fill(cr);
      }
      cairo_restore(cr);
      if (page == controller_.current_page() && layout.columns() > 1) MarkPage(cr, x, y, w, h);
      drawn.push_back(page);
    }
    if (hooks_ != nullptr) {
      if (!shown_ && mapped_ && hooks_->shown) {
        shown_ = true;
        g_idle_add(+[](gpointer self) -> gboolean {
                     auto* w = static_cast<PreviewWindow*>(self);
                     w->hooks_->shown(w->controller_);
                     return G_SOURCE_REMOVE;
                   },
                   this);
      }
      if (hooks_->drawn) {
        for (int page : drawn) hooks_->drawn(controller_, page);
      }
    }
  }

  // --- Keys: the buttons' shortcuts, and paging while the pages have the focus.
  gboolean OnKey(GdkEventKey* event) {
    const guint mods = event->state & gtk_accelerator_get_default_mod_mask();
    const bool ctrl = mods == GDK_CONTROL_MASK;
    const bool ctrl_shift = mods == (GDK_CONTROL_MASK | GDK_SHIFT_MASK);
    const guint key = gdk_keyval_to_lower(event->keyval);
    auto run = [&](PreviewCommand command) -> gboolean { return controller_.Run(command); };
    if (ctrl_shift && key == GDK_KEY_e) return run(C::kQuickExport);
    // Ctrl with or without Shift: "+" needs Shift on many keyboards.
    if (ctrl || ctrl_shift) {
      switch (key) {
        case GDK_KEY_p: return run(C::kPrint);
        case GDK_KEY_o: return run(C::kOpen);
        case GDK_KEY_s: return run(C::kSave);
        case GDK_KEY_e: return run(C::kExport);
        case GDK_KEY_f: return run(C::kFind);
        case GDK_KEY_u: return run(C::kPageSetup);
        case GDK_KEY_plus: case GDK_KEY_equal: case GDK_KEY_KP_Add: return run(C::kZoomIn);
        case GDK_KEY_minus: case GDK_KEY_KP_Subtract: return run(C::kZoomOut);
        case GDK_KEY_0: case GDK_KEY_KP_0: return run(C::kZoomActual);
        case GDK_KEY_1: case GDK_KEY_KP_1: return run(C::kFitPage);
        case GDK_KEY_2: case GDK_KEY_KP_2: return run(C::kFitWidth);
        default: break;
      }
    }
    if (mods == 0 && event->keyval == GDK_KEY_F9) return run(C::kOutline);
    if (mods == 0 && event->keyval == GDK_KEY_F4) return run(C::kThumbnails);
    if (event->keyval == GDK_KEY_F3 && (mods == 0 || mods == GDK_SHIFT_MASK)) {
      return run(mods == 0 ? C::kFindNext : C::kFindPrevious);
    }
    if (mods == 0 && event->keyval == GDK_KEY_Escape) return run(C::kEscape);
    // Paging keys belong to the widget that has the focus (an entry, the outline), unless it
    // is the pages or a button of the tool bar.
    GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(window_));
    if (focus != nullptr && focus != area_ && focus != thumbs_area_ && !GTK_IS_BUTTON(focus)) return FALSE;
    if (mods != 0) return FALSE;
    // In the thumbnails the arrows go from page to page, as in a list.
    if (focus == thumbs_area_ && (event->keyval == GDK_KEY_Down || event->keyval == GDK_KEY_Up)) {
      return run(event->keyval == GDK_KEY_Down ? C::kNextPage : C::kPreviousPage);
    }
    switch (event->keyval) {
      case GDK_KEY_Page_Down: case GDK_KEY_KP_Page_Down: return run(C::kNextPage);
      case GDK_KEY_Page_Up: case GDK_KEY_KP_Page_Up: return run(C::kPreviousPage);
      case GDK_KEY_Home: case GDK_KEY_KP_Home: return run(C::kFirstPage);
      case GDK_KEY_End: case GDK_KEY_KP_End: return run(C::kLastPage);
      case GDK_KEY_Down: return run(C::kLineDown);
      case GDK_KEY_Up: return run(C::kLineUp);
      case GDK_KEY_space: return run(C::kScreenDown);
      default: return FALSE;
    }
  }

  gboolean OnScroll(GdkEventScroll* event) {
    double dy = 0;
    switch (event->direction) {
      case GDK_SCROLL_UP: dy = -1; break;
      case GDK_SCROLL_DOWN: dy = 1; break;
      case GDK_SCROLL_SMOOTH: dy = event->delta_y; break;
      default: return FALSE;
    }
    controller_.Wheel(dy, (event->state & GDK_CONTROL_MASK) != 0, ViewPoint{event->x, event->y});
    return TRUE;
  }

  // --- The thumbnails' panel: a drawing area and its scroll bar beside the pages. The small
  // pages are drawn as they come into view and kept (kThumbnailsKept of them), so that the
  // mark moving or the panel scrolling back draws no page again.
  struct CairoSurface {
    cairo_surface_t* surface = nullptr;
    explicit CairoSurface(cairo_surface_t* s) : surface(s) {}
    CairoSurface(CairoSurface&& other) noexcept : surface(std::exchange(other.surface, nullptr)) {}
    CairoSurface& operator=(CairoSurface&&) = delete;
    ~CairoSurface() {
      if (surface != nullptr) cairo_surface_destroy(surface);
    }
  };
  static constexpr std::size_t kThumbnailsKept = 64;

  void BuildThumbnails(GtkWidget* pages_box) {
    thumbs_pane_ = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_widget_set_no_show_all(thumbs_pane_, TRUE);
    thumbs_area_ = gtk_drawing_area_new();
    gtk_widget_set_size_request(thumbs_area_, static_cast<int>(thumbnails::kPanelWidth), -1);
    gtk_widget_set_can_focus(thumbs_area_, TRUE);
    gtk_widget_add_events(thumbs_area_, GDK_SCROLL_MASK | GDK_SMOOTH_SCROLL_MASK | GDK_BUTTON_PRESS_MASK);
    thumbs_adjustment_ = gtk_adjustment_new(0, 0, 1, 1, 1, 1);
    GtkWidget* bar = gtk_scrollbar_new(GTK_ORIENTATION_VERTICAL, thumbs_adjustment_);
    gtk_box_pack_start(GTK_BOX(thumbs_pane_), thumbs_area_, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(thumbs_pane_), bar, FALSE, FALSE, 0);
    GtkWidget* edge = gtk_separator_new(GTK_ORIENTATION_VERTICAL);
    gtk_box_pack_start(GTK_BOX(thumbs_pane_), edge, FALSE, FALSE, 0);
    for (GtkWidget* child : {thumbs_area_, bar, edge}) gtk_widget_show(child);
    gtk_box_pack_start(GTK_BOX(pages_box), thumbs_pane_, FALSE, FALSE, 0);
    g_signal_connect(thumbs_area_, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t* cr, gpointer self) -> gboolean {
                       static_cast<PreviewWindow*>(self)->DrawThumbnails(cr);
                       return TRUE;
                     }),
                     this);
    g_signal_connect(thumbs_area_, "size-allocate", G_CALLBACK(+[](GtkWidget*, GdkRectangle*, gpointer self) {
                       auto* w = static_cast<PreviewWindow*>(self);
                       w->UpdateThumbnailsAdjustment();
                       w->controller_.ThumbnailsResized();
                     }),
                     this);
    g_signal_connect(thumbs_area_, "button-press-event", G_CALLBACK(+[](GtkWidget* widget, GdkEventButton* event, gpointer self) -> gboolean {
                       gtk_widget_grab_focus(widget);
                       if (event->button == 1 && event->type == GDK_BUTTON_PRESS) {
                         static_cast<PreviewWindow*>(self)->controller_.ThumbnailClicked(event->y);
                       }
                       return TRUE;
                     }),
                     this);
    g_signal_connect(thumbs_area_, "scroll-event", G_CALLBACK(+[](GtkWidget*, GdkEventScroll* event, gpointer self) -> gboolean {
                       auto* w = static_cast<PreviewWindow*>(self);
                       double dy = 0;
                       if (event->direction == GDK_SCROLL_UP) dy = -1;
                       if (event->direction == GDK_SCROLL_DOWN) dy = 1;
                       if (event->direction == GDK_SCROLL_SMOOTH) dy = event->delta_y;
                       const double top = gtk_adjustment_get_value(w->thumbs_adjustment_) + dy * PreviewController::kWheelStep;
                       const double end = gtk_adjustment_get_upper(w->thumbs_adjustment_) - gtk_adjustment_get_page_size(w->thumbs_adjustment_);
                       gtk_adjustment_set_value(w->thumbs_adjustment_, std::clamp(top, 0.0, std::max(0.0, end)));
                       return TRUE;
                     }),
                     this);
    g_signal_connect(thumbs_adjustment_, "value-changed", G_CALLBACK(+[](GtkAdjustment*, gpointer self) {
                       gtk_widget_queue_draw(static_cast<PreviewWindow*>(self)->thumbs_area_);
                     }),
                     this);
  }

  void UpdateThumbnailsAdjustment() {
    const double height = thumbnails_height();
    const double total = thumbnails::DeskHeight(controller_.layout());
    gtk_adjustment_configure(thumbs_adjustment_, std::min(thumbnails_top(), std::max(0.0, total - height)), 0, std::max(total, height),
                             PreviewController::kLine, std::max(1.0, height * PreviewController::kScreen), std::max(1.0, height));
  }

  // The frame that marks the current page: on the desk around a page, in the panel around a
  // small one.
  static void MarkPage(cairo_t* cr, double x, double y, double w, double h) {
    cairo_set_source_rgb(cr, 0.2, 0.45, 0.9);
    cairo_set_line_width(cr, 3);
    cairo_rectangle(cr, x - 2.5, y - 2.5, w + 5, h + 5);
    cairo_stroke(cr);
  }

  // The small page, from those kept or drawn now.
  cairo_surface_t* Thumbnail(int page, const ThumbnailPlace& place) {
    if (const CairoSurface* kept = thumbs_.Find(page)) return kept->surface;
    CairoSurface picture(cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(place.width), static_cast<int>(place.height)));
    cairo_t* cr = cairo_create(picture.surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_scale(cr, place.zoom, place.zoom);
    try {
      PageSurface surface{cr};
      model_.DrawPage(surface, page);
    } catch (...) {
      cairo_destroy(cr);
      throw;
    }
    cairo_destroy(cr);
    cairo_surface_flush(picture.surface);
    return thumbs_.Put(page, std::move(picture)).surface;
  }

  void DrawThumbnails(cairo_t* cr) {
    // A darker grey than the pages' desk, so that the panel stands apart from it.
    cairo_set_source_rgb(cr, 0.4, 0.4, 0.42);
    cairo_paint(cr);
    const int count = model_.page_count();
    if (count == 0 || pending_error_) return;
    const PreviewLayout& layout = controller_.layout();
    const double top = thumbnails_top(), height = thumbnails_height();
    for (int page = thumbnails::FirstInView(layout, top); page < count && thumbnails::SlotTop(layout, page) < top + height; ++page) {
      const ThumbnailPlace place = thumbnails::Place(layout, page);
      const double y = place.y - top;
      cairo_surface_t* picture = nullptr;
      try {
        picture = Thumbnail(page, place);
      } catch (...) {
        pending_error_ = std::current_exception();
        CloseWindow();
        return;
      }
      cairo_set_source_rgb(cr, 0.3, 0.3, 0.3);
      cairo_rectangle(cr, place.x + 2, y + 2, place.width, place.height);
      cairo_fill(cr);
      cairo_set_source_surface(cr, picture, place.x, y);
      cairo_paint(cr);
      const bool current = page == controller_.current_page();
      if (current) MarkPage(cr, place.x, y, place.width, place.height);
      // The page's number under it, white on the desk (bold for the current page).
      PangoLayout* number = gtk_widget_create_pango_layout(thumbs_area_, std::to_string(page + 1).c_str());
      if (current) {
        PangoAttrList* bold = pango_attr_list_new();
        pango_attr_list_insert(bold, pango_attr_weight_new(PANGO_WEIGHT_BOLD));
        pango_layout_set_attributes(number, bold);
        pango_attr_list_unref(bold);
      }
      int text_width = 0, text_height = 0;
      pango_layout_get_pixel_size(number, &text_width, &text_height);
      cairo_set_source_rgb(cr, 1, 1, 1);
      cairo_move_to(cr, std::round((thumbnails::kPanelWidth - text_width) / 2), place.label_y - top);
      pango_cairo_show_layout(cr, number);
      g_object_unref(number);
    }
  }

  PreviewModel& model_;
  const PreviewHooks* hooks_;
  std::unique_ptr<UserSettings> settings_;
  PreviewController controller_;
  GtkWidget* thumbs_pane_ = nullptr;
  GtkWidget* thumbs_area_ = nullptr;
  GtkAdjustment* thumbs_adjustment_ = nullptr;
  ThumbnailCache<CairoSurface> thumbs_{kThumbnailsKept};
  GtkWidget* window_ = nullptr;
  GtkWidget* toolbar_ = nullptr;
  GtkWidget* area_ = nullptr;
  GtkWidget* status_ = nullptr;
  GtkWidget* find_bar_ = nullptr;
  GtkWidget* find_entry_ = nullptr;
  GtkWidget* page_entry_ = nullptr;
  GtkWidget* page_count_label_ = nullptr;
  GtkWidget* outline_pane_ = nullptr;
  GtkWidget* outline_view_ = nullptr;
  GtkTreeStore* outline_store_ = nullptr;
  std::map<PreviewCommand, GtkToolItem*> buttons_;
  GtkAdjustment* vadjustment_ = nullptr;
  GtkAdjustment* hadjustment_ = nullptr;
  GtkWidget* hscroll_ = nullptr;
  std::exception_ptr pending_error_;
  int labelled_width_ = 0;  // the tool bar's width with its labels
  guint restyle_ = 0;  // the idle source that sets the tool bar's style
  guint timers_[2] = {0, 0};  // the controller's timers' sources, by PreviewTimer
  bool mapped_ = false;
  bool shown_ = false;
};

// --- Files, through GTK's file chooser.
std::optional<PreviewChosenFile> PreviewWindow::ChooseFile(const PreviewFileRequest& request) {
  GtkWidget* chooser = gtk_file_chooser_dialog_new(request.title, GTK_WINDOW(window_),
                                                   request.save ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN,
                                                   text::kCancel, GTK_RESPONSE_CANCEL, request.accept, GTK_RESPONSE_ACCEPT, nullptr);
  gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(chooser), TRUE);
  if (!request.folder.empty()) gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), request.folder.c_str());
  if (!request.suggested.empty()) gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(chooser), request.suggested.c_str());
  std::vector<GtkFileFilter*> filters;
  for (const PreviewFileFilter& f : request.filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, f.name);
    gtk_file_filter_add_pattern(filter, f.pattern);
    gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), filter);
    filters.push_back(filter);
  }
  std::optional<PreviewChosenFile> chosen;
  if (gtk_dialog_run(GTK_DIALOG(chooser)) == GTK_RESPONSE_ACCEPT) {
    gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser));
    if (name != nullptr) {
      chosen = PreviewChosenFile{name, 0};
      g_free(name);
      const auto it = std::find(filters.begin(), filters.end(), gtk_file_chooser_get_filter(GTK_FILE_CHOOSER(chooser)));
      if (it != filters.end()) chosen->filter = static_cast<int>(it - filters.begin());
    }
  }
  gtk_widget_destroy(chooser);
  return chosen;
}

// --- Page set-up: paper, orientation and margins.
bool PreviewWindow::EditPageSetup(PageSetup& setup) {
  GtkWidget* dialog = gtk_dialog_new_with_buttons(text::kPageSetupTitle, GTK_WINDOW(window_), GTK_DIALOG_MODAL, text::kCancel,
                                                  GTK_RESPONSE_CANCEL, text::kOk, GTK_RESPONSE_OK, nullptr);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
  GtkWidget* grid = gtk_grid_new();
  gtk_grid_set_row_spacing(GTK_GRID(grid), 6);
  gtk_grid_set_column_spacing(GTK_GRID(grid), 12);
  gtk_container_set_border_width(GTK_CONTAINER(grid), 12);
  constexpr int kPaperCount = static_cast<int>(std::size(kPreviewPapers));
  GtkWidget* paper = gtk_combo_box_text_new();
  const double short_side = std::min(setup.width_mm, setup.height_mm);
  const double long_side = std::max(setup.width_mm, setup.height_mm);
  for (const PreviewPaper& known : kPreviewPapers) gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(paper), known.name);
  int active = KnownPaper(short_side, long_side);
  if (active < 0) {
    char name[64];
    std::snprintf(name, sizeof name, "Atual (%.0f x %.0f mm)", short_side, long_side);
    gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(paper), name);
    active = kPaperCount;
  }
  gtk_combo_box_set_active(GTK_COMBO_BOX(paper), active);
  GtkWidget* portrait = gtk_radio_button_new_with_mnemonic(nullptr, text::kPortrait);
  GtkWidget* landscape = gtk_radio_button_new_with_mnemonic_from_widget(GTK_RADIO_BUTTON(portrait), text::kLandscape);
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(setup.landscape ? landscape : portrait), TRUE);
  GtkWidget* margins[4];
  const double values[4] = {setup.margin_left, setup.margin_top, setup.margin_right, setup.margin_bottom};
  const char* labels[4] = {text::kMarginLeft, text::kMarginTop, text::kMarginRight, text::kMarginBottom};
  gtk_grid_attach(GTK_GRID(grid), gtk_label_new(text::kPaper), 0, 0, 1, 1);
  gtk_grid_attach(GTK_GRID(grid), paper, 1, 0, 1, 1);
  gtk_grid_attach(GTK_GRID(grid), portrait, 0, 1, 1, 1);
  gtk_grid_attach(GTK_GRID(grid), landscape, 1, 1, 1, 1);
  for (int i = 0; i < 4; ++i) {
    margins[i] = gtk_spin_button_new_with_range(0, 100, 0.5);
    gtk_spin_button_set_digits(GTK_SPIN_BUTTON(margins[i]), 1);
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(margins[i]), values[i]);
    gtk_entry_set_activates_default(GTK_ENTRY(margins[i]), TRUE);
    gtk_grid_attach(GTK_GRID(grid), gtk_label_new(labels[i]), 0, 2 + i, 1, 1);
    gtk_grid_attach(GTK_GRID(grid), margins[i], 1, 2 + i, 1, 1);
  }
  gtk_container_add(GTK_CONTAINER(gtk_dialog_get_content_area(GTK_DIALOG(dialog))), grid);
  gtk_widget_show_all(dialog);
  const bool ok = gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_OK;
  if (ok) {
    const int chosen = gtk_combo_box_get_active(GTK_COMBO_BOX(paper));
    double w = short_side, h = long_side;
    if (chosen >= 0 && chosen < kPaperCount) {
      w = kPreviewPapers[chosen].width;
      h = kPreviewPapers[chosen].height;
    }
    setup.landscape = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(landscape));
    setup.width_mm = setup.landscape ? h : w;
    setup.height_mm = setup.landscape ? w : h;
    setup.margin_left = gtk_spin_button_get_value(GTK_SPIN_BUTTON(margins[0]));
    setup.margin_top = gtk_spin_button_get_value(GTK_SPIN_BUTTON(margins[1]));
    setup.margin_right = gtk_spin_button_get_value(GTK_SPIN_BUTTON(margins[2]));
    setup.margin_bottom = gtk_spin_button_get_value(GTK_SPIN_BUTTON(margins[3]));
  }
  gtk_widget_destroy(dialog);
  return ok;
}

// --- A question with two answers: a warning over the window, going back by default.
bool PreviewWindow::Confirm(const PreviewQuestion& question) {
  GtkWidget* dialog = gtk_message_dialog_new(GTK_WINDOW(window_), GTK_DIALOG_MODAL, GTK_MESSAGE_WARNING, GTK_BUTTONS_NONE,
                                             "%s", question.text.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), question.title);
  gtk_dialog_add_buttons(GTK_DIALOG(dialog), question.reject, GTK_RESPONSE_CANCEL, question.accept, GTK_RESPONSE_ACCEPT,
                         nullptr);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
  const bool accepted = gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT;
  gtk_widget_destroy(dialog);
  return accepted;
}

}  // namespace

// Blocks until the window is closed. Without a display it throws before a widget is created, and
// an error raised while drawing a page comes out of Run to the caller.
void RunPreviewWindow(PreviewModel& model, const PreviewOptions& options, const PreviewHooks* hooks) {
  if (!gtk::Start()) throw Error("The preview window cannot open: there is no display");
  PreviewWindow window(model, options, hooks);
  window.Run();
}

}  // namespace tolmreports::platform
