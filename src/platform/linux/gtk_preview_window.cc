// The preview window on Linux, with GTK 3. The pages stand one under another on a grey
// desk. The window scrolls them itself (a drawing area and two scroll bars) rather than
// inside a GtkScrolledWindow, whose child would have to be as tall as the whole report: a
// report of thousands of pages is millions of pixels tall, more than a window can be. Each
// expose draws only the pages that cross the visible part.
//
// The title tells the page and the zoom ("Contas a Receber - página 3 de 12 - 100%"), so
// that the place in the report is visible in the task bar too.
#include <gdk/gdkkeysyms.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "platform/desktop.h"
#include "platform/linux/gtk_desktop.h"
#include "platform/preview_layout.h"
#include "platform/linux/page_surface.h"
#include "platform/preview_window.h"
#include "tolmreports.h"

namespace tolmreports::platform {
namespace {

constexpr double kGap = PreviewLayout::kGap;

bool HasButton(const PreviewOptions& options, std::string_view name) {
  return std::find(options.buttons.begin(), options.buttons.end(), name) != options.buttons.end();
}

class PreviewWindow final : public PreviewControl {
 public:
  PreviewWindow(PreviewModel& model, const PreviewOptions& options, const PreviewHooks* hooks)
      : model_(model), options_(options), hooks_(hooks), zoom_(std::clamp(options.zoom_percent, 10, 400) / 100.0) {
    Build();
    Relayout();
  }

  void Run() {
    gtk_widget_show_all(window_);
    gtk_widget_hide(find_bar_);
    gtk_widget_hide(outline_pane_);
    gtk_window_maximize(GTK_WINDOW(window_));
    gtk_widget_grab_focus(area_);
    gtk::RunUntilDestroyed(window_);
    gtk::HandlePendingEvents();
    if (pending_error_) std::rethrow_exception(pending_error_);
  }

  // --- PreviewControl.
  void GoToPage(int page) override {
    const int count = model_.page_count();
    if (count == 0) return;
    page = std::clamp(page, 0, count - 1);
    gtk_adjustment_set_value(vadjustment_, layout_.top(page) - kGap / 2);
    current_page_ = page;
    UpdateTitle();
  }
  int current_page() const override { return current_page_; }
  void Close() override {
    if (window_ != nullptr) gtk_widget_destroy(window_);
  }

 private:
  // --- Building the window.
  // A button of the tool bar; `label` shows beside the icon only when `important`, so that
  // the bar fits a small screen.
  enum Label { kIconOnly, kLabelled };
  GtkToolItem* AddButton(const char* icon, const char* label, const char* tip, void (*on_click)(PreviewWindow*),
                         Label shown = kIconOnly) {
    GtkToolItem* item = gtk_tool_button_new(gtk_image_new_from_icon_name(icon, GTK_ICON_SIZE_LARGE_TOOLBAR), label);
    gtk_tool_item_set_tooltip_text(item, tip);
    gtk_tool_button_set_use_underline(GTK_TOOL_BUTTON(item), TRUE);
    gtk_tool_item_set_is_important(item, shown == kLabelled);
    g_object_set_data(G_OBJECT(item), "handler", reinterpret_cast<gpointer>(on_click));
    g_signal_connect(item, "clicked", G_CALLBACK(+[](GtkToolButton* button, gpointer self) {
                       auto handler = reinterpret_cast<void (*)(PreviewWindow*)>(g_object_get_data(G_OBJECT(button), "handler"));
                       static_cast<PreviewWindow*>(self)->Guarded([&] { handler(static_cast<PreviewWindow*>(self)); });
                     }),
                     this);
    gtk_toolbar_insert(GTK_TOOLBAR(toolbar_), item, -1);
    return item;
  }
  void AddSeparator() { gtk_toolbar_insert(GTK_TOOLBAR(toolbar_), gtk_separator_tool_item_new(), -1); }

  void Build() {
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_modal(GTK_WINDOW(window_), TRUE);
    gtk_window_set_default_size(GTK_WINDOW(window_), 1000, 700);
    g_signal_connect(window_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                       static_cast<PreviewWindow*>(self)->window_ = nullptr;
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
    gtk_box_pack_start(GTK_BOX(box), toolbar_, FALSE, FALSE, 0);

    if (HasButton(options_, "pbPrint")) {
      AddButton("document-print", "_Imprimir", "Imprimir o relatório (Ctrl+P)", [](PreviewWindow* w) { w->model_.Print(w->current_page_); }, kLabelled);
    }
    if (HasButton(options_, "pbLoad")) AddButton("document-open", "_Abrir", "Abrir um relatório salvo (Ctrl+O)", [](PreviewWindow* w) { w->OpenFile(); });
    if (HasButton(options_, "pbSave")) AddButton("document-save", "_Salvar", "Salvar o relatório para abrir depois (Ctrl+S)", [](PreviewWindow* w) { w->SaveFile(); });
    if (HasButton(options_, "pbExport")) AddButton("document-send", "_Exportar", "Exportar como PDF ou PNG (Ctrl+E)", [](PreviewWindow* w) { w->ExportFile(); }, kLabelled);
    if (HasButton(options_, "pbExportQuick")) AddButton("x-office-document", "PD_F", "Exportar como PDF em um clique (Ctrl+Shift+E)", [](PreviewWindow* w) { w->QuickExport(); });
    AddSeparator();
    if (HasButton(options_, "pbZoom")) {
      AddButton("zoom-out", nullptr, "Reduzir (Ctrl+-)", [](PreviewWindow* w) { w->StepZoom(-1); });
      AddButton("zoom-in", nullptr, "Ampliar (Ctrl++)", [](PreviewWindow* w) { w->StepZoom(+1); });
      AddButton("zoom-original", "100%", "Tamanho real (Ctrl+0)", [](PreviewWindow* w) { w->SetZoom(1.0); });
      AddButton("zoom-fit-best", "Página inteira", "Página inteira (Ctrl+1)", [](PreviewWindow* w) { w->FitPage(); });
      AddButton("view-fullscreen", "Largura", "Largura da página (Ctrl+2)", [](PreviewWindow* w) { w->FitWidth(); });
      AddSeparator();
    }
    if (HasButton(options_, "pbFind")) AddButton("edit-find", "_Localizar", "Localizar texto (Ctrl+F)", [](PreviewWindow* w) { w->ShowFindBar(); }, kLabelled);
    if (HasButton(options_, "pbOutline")) {
      outline_button_ = AddButton("view-list", "_Grupos", "Estrutura do relatório (F9)", [](PreviewWindow* w) { w->ToggleOutline(); });
    }
    if (HasButton(options_, "pbPageSetup")) {
      page_setup_button_ = AddButton("document-page-setup", "_Página", "Configurar a página (Ctrl+U)", [](PreviewWindow* w) { w->PageSetupDialog(); });
    }
    if (HasButton(options_, "pbNavigator")) {
      AddSeparator();
      AddButton("go-first", nullptr, "Primeira página (Home)", [](PreviewWindow* w) { w->GoToPage(0); });
      AddButton("go-previous", nullptr, "Página anterior (Page Up)", [](PreviewWindow* w) { w->GoToPage(w->current_page_ - 1); });
      GtkToolItem* item = gtk_tool_item_new();
      GtkWidget* nav = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
      page_entry_ = gtk_entry_new();
      gtk_entry_set_width_chars(GTK_ENTRY(page_entry_), 6);
      gtk_entry_set_alignment(GTK_ENTRY(page_entry_), 1.0);
      g_signal_connect(page_entry_, "activate", G_CALLBACK(+[](GtkEntry* entry, gpointer self) {
                         auto* w = static_cast<PreviewWindow*>(self);
                         w->GoToPage(std::atoi(gtk_entry_get_text(entry)) - 1);
                         gtk_widget_grab_focus(w->area_);
                       }),
                       this);
      page_count_label_ = gtk_label_new("");
      gtk_box_pack_start(GTK_BOX(nav), page_entry_, FALSE, FALSE, 0);
      gtk_box_pack_start(GTK_BOX(nav), page_count_label_, FALSE, FALSE, 0);
      gtk_container_add(GTK_CONTAINER(item), nav);
      gtk_toolbar_insert(GTK_TOOLBAR(toolbar_), item, -1);
      AddButton("go-next", nullptr, "Próxima página (Page Down)", [](PreviewWindow* w) { w->GoToPage(w->current_page_ + 1); });
      AddButton("go-last", nullptr, "Última página (End)", [](PreviewWindow* w) { w->GoToPage(w->model_.page_count() - 1); });
    }
    AddSeparator();
    AddButton("window-close", "_Fechar", "Fechar a visualização (Esc)", [](PreviewWindow* w) { w->Close(); }, kLabelled);

    // The find bar, shown by the find button.
    find_bar_ = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    gtk_container_set_border_width(GTK_CONTAINER(find_bar_), 4);
    find_entry_ = gtk_search_entry_new();
    gtk_widget_set_size_request(find_entry_, 300, -1);
    g_signal_connect(find_entry_, "activate", G_CALLBACK(+[](GtkEntry*, gpointer self) {
                       static_cast<PreviewWindow*>(self)->FindNext(SearchDirection::kForward);
                     }),
                     this);
    GtkWidget* previous = gtk_button_new_with_label("Anterior");
    GtkWidget* next = gtk_button_new_with_label("Próximo");
    g_signal_connect(previous, "clicked", G_CALLBACK(+[](GtkButton*, gpointer self) {
                       static_cast<PreviewWindow*>(self)->FindNext(SearchDirection::kBackward);
                     }),
                     this);
    g_signal_connect(next, "clicked", G_CALLBACK(+[](GtkButton*, gpointer self) {
                       static_cast<PreviewWindow*>(self)->FindNext(SearchDirection::kForward);
                     }),
                     this);
    gtk_box_pack_start(GTK_BOX(find_bar_), gtk_label_new("Localizar:"), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(find_bar_), find_entry_, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(find_bar_), previous, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(find_bar_), next, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), find_bar_, FALSE, FALSE, 0);

    GtkWidget* paned = gtk_paned_new(GTK_ORIENTATION_HORIZONTAL);
    gtk_box_pack_start(GTK_BOX(box), paned, TRUE, TRUE, 0);

    // The outline: a tree of the group headers.
    outline_pane_ = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_widget_set_size_request(outline_pane_, 260, -1);
    outline_store_ = gtk_tree_store_new(2, G_TYPE_STRING, G_TYPE_INT);
    outline_view_ = gtk_tree_view_new_with_model(GTK_TREE_MODEL(outline_store_));
    g_object_unref(outline_store_);
    gtk_tree_view_set_headers_visible(GTK_TREE_VIEW(outline_view_), FALSE);
    gtk_tree_view_insert_column_with_attributes(GTK_TREE_VIEW(outline_view_), -1, "Grupo",
                                                gtk_cell_renderer_text_new(), "text", 0, nullptr);
    g_signal_connect(outline_view_, "row-activated", G_CALLBACK(+[](GtkTreeView* view, GtkTreePath* path, GtkTreeViewColumn*, gpointer self) {
                       GtkTreeIter iter;
                       GtkTreeModel* model = gtk_tree_view_get_model(view);
                       if (!gtk_tree_model_get_iter(model, &iter, path)) return;
                       gint index = 0;
                       gtk_tree_model_get(model, &iter, 1, &index, -1);
                       static_cast<PreviewWindow*>(self)->GoToOutline(index);
                     }),
                     this);
    gtk_container_add(GTK_CONTAINER(outline_pane_), outline_view_);
    gtk_paned_pack1(GTK_PANED(paned), outline_pane_, FALSE, TRUE);

    GtkWidget* grid = gtk_grid_new();
    area_ = gtk_drawing_area_new();
    gtk_widget_set_hexpand(area_, TRUE);
    gtk_widget_set_vexpand(area_, TRUE);
    gtk_widget_set_can_focus(area_, TRUE);
    gtk_widget_add_events(area_, GDK_SCROLL_MASK | GDK_SMOOTH_SCROLL_MASK | GDK_BUTTON_PRESS_MASK);
    vadjustment_ = gtk_adjustment_new(0, 0, 1, 1, 1, 1);
    hadjustment_ = gtk_adjustment_new(0, 0, 1, 1, 1, 1);
    GtkWidget* vscroll = gtk_scrollbar_new(GTK_ORIENTATION_VERTICAL, vadjustment_);
    GtkWidget* hscroll = gtk_scrollbar_new(GTK_ORIENTATION_HORIZONTAL, hadjustment_);
    gtk_grid_attach(GTK_GRID(grid), area_, 0, 0, 1, 1);
    gtk_grid_attach(GTK_GRID(grid), vscroll, 1, 0, 1, 1);
    gtk_grid_attach(GTK_GRID(grid), hscroll, 0, 1, 1, 1);
    gtk_paned_pack2(GTK_PANED(paned), grid, TRUE, FALSE);

    status_ = gtk_label_new("");
    gtk_widget_set_halign(status_, GTK_ALIGN_START);
    gtk_widget_set_margin_start(status_, 6);
    gtk_box_pack_start(GTK_BOX(box), status_, FALSE, FALSE, 2);

    g_signal_connect(area_, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t* cr, gpointer self) -> gboolean {
                       static_cast<PreviewWindow*>(self)->Draw(cr);
                       return TRUE;
                     }),
                     this);
    g_signal_connect(area_, "size-allocate", G_CALLBACK(+[](GtkWidget*, GdkRectangle*, gpointer self) {
                       static_cast<PreviewWindow*>(self)->UpdateAdjustments();
                     }),
                     this);
    g_signal_connect(area_, "scroll-event", G_CALLBACK(+[](GtkWidget*, GdkEventScroll* event, gpointer self) {
                       return static_cast<PreviewWindow*>(self)->OnScroll(event);
                     }),
                     this);
    g_signal_connect(area_, "button-press-event", G_CALLBACK(+[](GtkWidget* widget, GdkEventButton*, gpointer) -> gboolean {
                       gtk_widget_grab_focus(widget);
                       return FALSE;
                     }),
                     nullptr);
    for (GtkAdjustment* adjustment : {vadjustment_, hadjustment_}) {
      g_signal_connect(adjustment, "value-changed", G_CALLBACK(+[](GtkAdjustment*, gpointer self) {
                         auto* w = static_cast<PreviewWindow*>(self);
                         w->UpdateCurrentPage();
                         gtk_widget_queue_draw(w->area_);
                       }),
                       this);
    }
    g_signal_connect(window_, "map-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer self) -> gboolean {
                       auto* w = static_cast<PreviewWindow*>(self);
                       w->mapped_ = true;
                       return FALSE;
                     }),
                     this);
  }

  // Runs a button's work; an error is shown in a message box and the window stays open.
  template <class F>
  void Guarded(F&& work) {
    try {
      work();
    } catch (const std::exception& e) {
      ShowMessage("Visualização", e.what());
    }
  }

  // --- Geometry: pages one under another, centred, kGap apart.
  void Relayout() {
    layout_.Layout(model_, zoom_, false);
    UpdateAdjustments();
    UpdateOutline();
    UpdateTitle();
  }

  void UpdateAdjustments() {
    const double view_height = gtk_widget_get_allocated_height(area_);
    const double view_width = gtk_widget_get_allocated_width(area_);
    const double total = layout_.desk_height();
    gtk_adjustment_configure(vadjustment_, std::min(gtk_adjustment_get_value(vadjustment_), std::max(0.0, total - view_height)), 0,
                             total, 40, std::max(1.0, view_height * 0.9), std::max(1.0, view_height));
    gtk_adjustment_configure(hadjustment_, std::min(gtk_adjustment_get_value(hadjustment_), std::max(0.0, layout_.desk_width() - view_width)), 0,
                             std::max(layout_.desk_width(), view_width), 40, std::max(1.0, view_width * 0.9), std::max(1.0, view_width));
    gtk_widget_queue_draw(area_);
  }

  // The page at the top of the view: the first whose lower half is still visible.
  void UpdateCurrentPage() {
    const int count = model_.page_count();
    if (count == 0) return;
    const int page = layout_.CurrentPage(gtk_adjustment_get_value(vadjustment_));
    if (page != current_page_) {
      current_page_ = page;
      UpdateTitle();
    }
  }

  void UpdateTitle() {
    const int count = model_.page_count();
    const std::string title = PreviewTitle(model_.title(), current_page_, count, zoom_);
    gtk_window_set_title(GTK_WINDOW(window_), title.c_str());
    if (page_entry_ != nullptr) {
      gtk_entry_set_text(GTK_ENTRY(page_entry_), std::to_string(count == 0 ? 0 : current_page_ + 1).c_str());
      gtk_label_set_text(GTK_LABEL(page_count_label_), ("de " + std::to_string(count)).c_str());
    }
  }

  double PageLeft(int page) const { return layout_.PageLeft(page, gtk_widget_get_allocated_width(area_)); }

  void Draw(cairo_t* cr) {
    const double view_width = gtk_widget_get_allocated_width(area_);
    const double view_height = gtk_widget_get_allocated_height(area_);
    cairo_set_source_rgb(cr, 0.5, 0.5, 0.52);
    cairo_paint(cr);
    const int count = model_.page_count();
    if (count == 0 || pending_error_) return;
    const double top = gtk_adjustment_get_value(vadjustment_);
    const double left = gtk_adjustment_get_value(hadjustment_);
    const int first = layout_.PageAt(top);
    std::vector<int> drawn;
    for (int page = first; page < count && layout_.top(page) < top + view_height; ++page) {
      const double x = PageLeft(page) - left, y = layout_.top(page) - top;
      const double w = layout_.width_pixels(page), h = layout_.height_pixels(page);
      if (y + h < 0 || x > view_width || x + w < 0) continue;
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
      cairo_scale(cr, zoom_, zoom_);
      try {
        PageSurface surface{cr};
        model_.DrawPage(surface, page);
      } catch (...) {
        // The error ends the preview: shown to nobody here, it leaves the window's run.
        pending_error_ = std::current_exception();
        cairo_restore(cr);
        Close();
        return;
      }
      // The find hit, over the page: multiplied, so that the text stays dark on yellow.
      if (hit_ && hit_->page == page) {
        cairo_set_operator(cr, CAIRO_OPERATOR_MULTIPLY);
        cairo_set_source_rgb(cr, 1.0, 0.85, 0.0);
        cairo_rectangle(cr, hit_->x - 1, hit_->y - 1, hit_->width + 2, hit_->height + 2);
        cairo_fill(cr);
      }
      cairo_restore(cr);
      drawn.push_back(page);
    }
    if (hooks_ != nullptr) {
      if (!shown_ && mapped_ && hooks_->shown) {
        shown_ = true;
        g_idle_add(+[](gpointer self) -> gboolean {
                     auto* w = static_cast<PreviewWindow*>(self);
                     w->hooks_->shown(*w);
                     return G_SOURCE_REMOVE;
                   },
                   this);
      }
      if (hooks_->drawn) {
        for (int page : drawn) hooks_->drawn(*this, page);
      }
    }
  }

  // --- Zoom.
  void SetZoom(double zoom) {
    const int page = current_page_;
    zoom_ = ClampZoom(zoom);
    Relayout();
    GoToPage(page);
  }
  void StepZoom(int direction) { SetZoom(platform::StepZoom(zoom_, direction)); }
  void FitWidth() {
    if (model_.page_count() == 0) return;
    SetZoom(layout_.FitWidthZoom(current_page_, gtk_widget_get_allocated_width(area_)));
  }
  void FitPage() {
    if (model_.page_count() == 0) return;
    SetZoom(layout_.FitPageZoom(current_page_, gtk_widget_get_allocated_width(area_),
                                gtk_widget_get_allocated_height(area_)));
  }

  // --- Find.
  void ShowFindBar() {
    gtk_widget_show(find_bar_);
    gtk_widget_grab_focus(find_entry_);
  }
  void FindNext(SearchDirection direction) {
    const std::string text = gtk_entry_get_text(GTK_ENTRY(find_entry_));
    if (text.empty()) return;
    // Without a hit yet the search starts at the top of the page in view.
    const std::optional<PageArea> from = hit_ ? hit_ : std::optional<PageArea>(PageArea{current_page_, -1, -1, 0, 0});
    hit_ = model_.Find(text, from, direction);
    if (!hit_) {
      SetStatus("Texto não encontrado: " + text);
      gtk_widget_queue_draw(area_);
      return;
    }
    SetStatus("Encontrado na página " + std::to_string(hit_->page + 1));
    // Scrolled so that the hit stands in the upper third of the view.
    const double view_height = gtk_widget_get_allocated_height(area_);
    const double view_width = gtk_widget_get_allocated_width(area_);
    const double y = layout_.top(hit_->page) + hit_->y * zoom_;
    const double top = gtk_adjustment_get_value(vadjustment_);
    if (y < top || y + hit_->height * zoom_ > top + view_height) gtk_adjustment_set_value(vadjustment_, y - view_height / 3);
    const double x = PageLeft(hit_->page) + hit_->x * zoom_;
    const double left = gtk_adjustment_get_value(hadjustment_);
    if (x < left || x + hit_->width * zoom_ > left + view_width) gtk_adjustment_set_value(hadjustment_, x - view_width / 3);
    // The navigator shows the hit's page, also when it was in view already.
    current_page_ = hit_->page;
    UpdateTitle();
    gtk_widget_queue_draw(area_);
  }

  // --- Outline.
  void UpdateOutline() {
    outline_ = model_.Outline();
    gtk_tree_store_clear(outline_store_);
    std::vector<GtkTreeIter> parents;
    for (std::size_t i = 0; i < outline_.size(); ++i) {
      const OutlineItem& item = outline_[i];
      const int level = std::clamp(item.level, 0, static_cast<int>(parents.size()));
      parents.resize(level);
      GtkTreeIter iter;
      gtk_tree_store_append(outline_store_, &iter, parents.empty() ? nullptr : &parents.back());
      gtk_tree_store_set(outline_store_, &iter, 0, item.text.c_str(), 1, static_cast<int>(i), -1);
      parents.push_back(iter);
    }
    gtk_tree_view_expand_all(GTK_TREE_VIEW(outline_view_));
    if (outline_button_ != nullptr) gtk_widget_set_sensitive(GTK_WIDGET(outline_button_), !outline_.empty());
    if (page_setup_button_ != nullptr) gtk_widget_set_sensitive(GTK_WIDGET(page_setup_button_), model_.CurrentPageSetup().has_value());
    if (outline_.empty() && outline_pane_ != nullptr) gtk_widget_hide(outline_pane_);
  }
  void ToggleOutline() {
    if (outline_.empty()) return;
    if (gtk_widget_get_visible(outline_pane_)) {
      gtk_widget_hide(outline_pane_);
      gtk_widget_grab_focus(area_);
    } else {
      // Shown with the focus on its first group, so that the arrow keys and Enter lead to a
      // group as a click does.
      gtk_widget_show_all(outline_pane_);
      GtkTreePath* first = gtk_tree_path_new_first();
      gtk_tree_view_set_cursor(GTK_TREE_VIEW(outline_view_), first, nullptr, FALSE);
      gtk_tree_path_free(first);
      gtk_widget_grab_focus(outline_view_);
    }
  }
  void GoToOutline(int index) {
    if (index < 0 || index >= static_cast<int>(outline_.size())) return;
    const OutlineItem& item = outline_[index];
    if (item.page >= model_.page_count()) return;
    gtk_adjustment_set_value(vadjustment_, layout_.top(item.page) + item.y * zoom_ - kGap);
    // The navigator shows the group's page, also when it was in view already.
    current_page_ = item.page;
    UpdateTitle();
  }

  // --- Files.
  std::optional<std::string> ChooseFile(const char* title, GtkFileChooserAction action, const char* accept,
                                        const std::string& suggested, std::vector<std::pair<const char*, const char*>> filters,
                                        std::string* chosen_filter = nullptr) {
    GtkWidget* chooser = gtk_file_chooser_dialog_new(title, GTK_WINDOW(window_), action, "_Cancelar", GTK_RESPONSE_CANCEL,
                                                     accept, GTK_RESPONSE_ACCEPT, nullptr);
    gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(chooser), TRUE);
    if (!suggested.empty()) gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(chooser), suggested.c_str());
    for (const auto& [name, pattern] : filters) {
      GtkFileFilter* filter = gtk_file_filter_new();
      gtk_file_filter_set_name(filter, name);
      gtk_file_filter_add_pattern(filter, pattern);
      gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), filter);
    }
    std::optional<std::string> file;
    if (gtk_dialog_run(GTK_DIALOG(chooser)) == GTK_RESPONSE_ACCEPT) {
      gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser));
      if (name != nullptr) {
        file = name;
        g_free(name);
      }
      if (chosen_filter != nullptr) {
        GtkFileFilter* filter = gtk_file_chooser_get_filter(GTK_FILE_CHOOSER(chooser));
        *chosen_filter = filter != nullptr && gtk_file_filter_get_name(filter) != nullptr ? gtk_file_filter_get_name(filter) : "";
      }
    }
    gtk_widget_destroy(chooser);
    return file;
  }

  static bool EndsWith(const std::string& text, std::string_view end) {
    if (text.size() < end.size()) return false;
    return g_ascii_strcasecmp(text.c_str() + text.size() - end.size(), std::string(end).c_str()) == 0;
  }

  void OpenFile() {
    const auto file = ChooseFile("Abrir relatório", GTK_FILE_CHOOSER_ACTION_OPEN, "_Abrir", "",
                                 {{"Relatórios salvos (*.tolmrep)", "*.tolmrep"}, {"Todos os arquivos", "*"}});
    if (!file) return;
    model_.Open(*file);
    hit_.reset();
    current_page_ = 0;
    gtk_adjustment_set_value(vadjustment_, 0);
    Relayout();
    SetStatus("Aberto: " + *file);
  }
  void SaveFile() {
    auto file = ChooseFile("Salvar relatório", GTK_FILE_CHOOSER_ACTION_SAVE, "_Salvar", model_.title() + ".tolmrep",
                           {{"Relatórios salvos (*.tolmrep)", "*.tolmrep"}});
    if (!file) return;
    if (!EndsWith(*file, ".tolmrep")) *file += ".tolmrep";
    model_.Save(*file);
    SetStatus("Salvo: " + *file);
  }
  void ExportFile() {
    std::string filter;
    auto file = ChooseFile("Exportar", GTK_FILE_CHOOSER_ACTION_SAVE, "_Exportar", model_.title() + ".pdf",
                           {{"PDF, todas as páginas (*.pdf)", "*.pdf"}, {"PNG, a página atual (*.png)", "*.png"}}, &filter);
    if (!file) return;
    const bool png = EndsWith(*file, ".png") || (!EndsWith(*file, ".pdf") && filter.rfind("PNG", 0) == 0);
    if (png) {
      if (!EndsWith(*file, ".png")) *file += ".png";
      model_.ExportPng(*file, current_page_);
    } else {
      if (!EndsWith(*file, ".pdf")) *file += ".pdf";
      model_.ExportPdf(*file);
    }
    SetStatus("Exportado: " + *file);
  }
  void QuickExport() {
    std::string folder = options_.quick_export_folder.string();
    if (folder.empty()) {
      const char* documents = g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS);
      folder = documents != nullptr ? documents : g_get_home_dir();
    }
    std::string stem = model_.title();
    for (char& c : stem) {
      if (c == '/' || c == '\\') c = '_';
    }
    std::string file;
    for (int n = 1;; ++n) {
      file = folder + "/" + stem + (n == 1 ? "" : " (" + std::to_string(n) + ")") + ".pdf";
      if (!g_file_test(file.c_str(), G_FILE_TEST_EXISTS)) break;
    }
    model_.ExportPdf(file);
    SetStatus("Exportado: " + file);
  }

  // --- Page set-up: paper, orientation and margins; the report is prepared anew.
  void PageSetupDialog() {
    std::optional<PageSetup> setup = model_.CurrentPageSetup();
    if (!setup) return;
    GtkWidget* dialog = gtk_dialog_new_with_buttons("Configurar página", GTK_WINDOW(window_), GTK_DIALOG_MODAL,
                                                    "_Cancelar", GTK_RESPONSE_CANCEL, "_OK", GTK_RESPONSE_OK, nullptr);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
    GtkWidget* grid = gtk_grid_new();
    gtk_grid_set_row_spacing(GTK_GRID(grid), 6);
    gtk_grid_set_column_spacing(GTK_GRID(grid), 12);
    gtk_container_set_border_width(GTK_CONTAINER(grid), 12);
    struct Paper { const char* name; double width, height; };
    static constexpr Paper kPapers[] = {{"A4 (210 x 297 mm)", 210, 297}, {"A5 (148 x 210 mm)", 148, 210},
                                        {"A3 (297 x 420 mm)", 297, 420}, {"Carta (216 x 279 mm)", 215.9, 279.4},
                                        {"Ofício (216 x 356 mm)", 215.9, 355.6}};
    GtkWidget* paper = gtk_combo_box_text_new();
    const double short_side = std::min(setup->width_mm, setup->height_mm);
    const double long_side = std::max(setup->width_mm, setup->height_mm);
    int active = -1;
    for (int i = 0; i < static_cast<int>(std::size(kPapers)); ++i) {
      gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(paper), kPapers[i].name);
      if (std::abs(kPapers[i].width - short_side) < 1 && std::abs(kPapers[i].height - long_side) < 1) active = i;
    }
    if (active < 0) {
      char name[64];
      std::snprintf(name, sizeof name, "Atual (%.0f x %.0f mm)", short_side, long_side);
      gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(paper), name);
      active = static_cast<int>(std::size(kPapers));
    }
    gtk_combo_box_set_active(GTK_COMBO_BOX(paper), active);
    GtkWidget* portrait = gtk_radio_button_new_with_mnemonic(nullptr, "_Retrato");
    GtkWidget* landscape = gtk_radio_button_new_with_mnemonic_from_widget(GTK_RADIO_BUTTON(portrait), "_Paisagem");
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(setup->landscape ? landscape : portrait), TRUE);
    GtkWidget* margins[4];
    const double values[4] = {setup->margin_left, setup->margin_top, setup->margin_right, setup->margin_bottom};
    const char* labels[4] = {"Margem esquerda (mm)", "Margem superior (mm)", "Margem direita (mm)", "Margem inferior (mm)"};
    gtk_grid_attach(GTK_GRID(grid), gtk_label_new("Papel"), 0, 0, 1, 1);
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
      if (chosen >= 0 && chosen < static_cast<int>(std::size(kPapers))) {
        w = kPapers[chosen].width;
        h = kPapers[chosen].height;
      }
      setup->landscape = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(landscape));
      setup->width_mm = setup->landscape ? h : w;
      setup->height_mm = setup->landscape ? w : h;
      setup->margin_left = gtk_spin_button_get_value(GTK_SPIN_BUTTON(margins[0]));
      setup->margin_top = gtk_spin_button_get_value(GTK_SPIN_BUTTON(margins[1]));
      setup->margin_right = gtk_spin_button_get_value(GTK_SPIN_BUTTON(margins[2]));
      setup->margin_bottom = gtk_spin_button_get_value(GTK_SPIN_BUTTON(margins[3]));
    }
    gtk_widget_destroy(dialog);
    if (!ok) return;
    model_.ApplyPageSetup(*setup);
    hit_.reset();
    current_page_ = 0;
    gtk_adjustment_set_value(vadjustment_, 0);
    Relayout();
    SetStatus("Página configurada: " + std::to_string(model_.page_count()) + " páginas");
  }

  void SetStatus(const std::string& text) { gtk_label_set_text(GTK_LABEL(status_), text.c_str()); }

  // --- Keys: the buttons' shortcuts, and paging while the pages have the focus.
  gboolean OnKey(GdkEventKey* event) {
    const guint mods = event->state & gtk_accelerator_get_default_mod_mask();
    const bool ctrl = mods == GDK_CONTROL_MASK;
    const bool ctrl_shift = mods == (GDK_CONTROL_MASK | GDK_SHIFT_MASK);
    const guint key = gdk_keyval_to_lower(event->keyval);
    auto run = [&](std::string_view button, auto&& work) -> gboolean {
      if (!button.empty() && !HasButton(options_, button)) return FALSE;
      Guarded(work);
      return TRUE;
    };
    if (ctrl_shift && key == GDK_KEY_e) return run("pbExportQuick", [&] { QuickExport(); });
    // Ctrl with or without Shift: "+" needs Shift on many keyboards.
    if (ctrl || ctrl_shift) {
      switch (key) {
        case GDK_KEY_p: return run("pbPrint", [&] { model_.Print(current_page_); });
        case GDK_KEY_o: return run("pbLoad", [&] { OpenFile(); });
        case GDK_KEY_s: return run("pbSave", [&] { SaveFile(); });
        case GDK_KEY_e: return run("pbExport", [&] { ExportFile(); });
        case GDK_KEY_f: return run("pbFind", [&] { ShowFindBar(); });
        case GDK_KEY_u: return run("pbPageSetup", [&] { PageSetupDialog(); });
        case GDK_KEY_plus: case GDK_KEY_equal: case GDK_KEY_KP_Add: return run("pbZoom", [&] { StepZoom(+1); });
        case GDK_KEY_minus: case GDK_KEY_KP_Subtract: return run("pbZoom", [&] { StepZoom(-1); });
        case GDK_KEY_0: case GDK_KEY_KP_0: return run("pbZoom", [&] { SetZoom(1.0); });
        case GDK_KEY_1: case GDK_KEY_KP_1: return run("pbZoom", [&] { FitPage(); });
        case GDK_KEY_2: case GDK_KEY_KP_2: return run("pbZoom", [&] { FitWidth(); });
        default: break;
      }
    }
    if (mods == 0 && event->keyval == GDK_KEY_F9) return run("pbOutline", [&] { ToggleOutline(); });
    if (event->keyval == GDK_KEY_F3 && (mods == 0 || mods == GDK_SHIFT_MASK)) {
      return run("pbFind", [&] { FindNext(mods == 0 ? SearchDirection::kForward : SearchDirection::kBackward); });
    }
    if (mods == 0 && event->keyval == GDK_KEY_Escape) {
      if (gtk_widget_get_visible(find_bar_) && gtk_widget_has_focus(find_entry_)) {
        gtk_widget_hide(find_bar_);
        gtk_widget_grab_focus(area_);
      } else {
        Close();
      }
      return TRUE;
    }
    // Paging keys belong to the widget that has the focus (an entry, the outline), unless it
    // is the pages or a button of the tool bar.
    GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(window_));
    if (focus != nullptr && focus != area_ && !GTK_IS_BUTTON(focus)) return FALSE;
    if (mods != 0) return FALSE;
    const double view_height = gtk_widget_get_allocated_height(area_);
    switch (event->keyval) {
      case GDK_KEY_Page_Down: case GDK_KEY_KP_Page_Down: return run("", [&] { GoToPage(current_page_ + 1); });
      case GDK_KEY_Page_Up: case GDK_KEY_KP_Page_Up: return run("", [&] { GoToPage(current_page_ - 1); });
      case GDK_KEY_Home: case GDK_KEY_KP_Home: return run("", [&] { GoToPage(0); });
      case GDK_KEY_End: case GDK_KEY_KP_End: return run("", [&] { GoToPage(model_.page_count() - 1); });
      case GDK_KEY_Down: gtk_adjustment_set_value(vadjustment_, gtk_adjustment_get_value(vadjustment_) + 40); return TRUE;
      case GDK_KEY_Up: gtk_adjustment_set_value(vadjustment_, gtk_adjustment_get_value(vadjustment_) - 40); return TRUE;
      case GDK_KEY_space: gtk_adjustment_set_value(vadjustment_, gtk_adjustment_get_value(vadjustment_) + view_height * 0.9); return TRUE;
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
    if ((event->state & GDK_CONTROL_MASK) != 0) {
      if (dy != 0) StepZoom(dy < 0 ? +1 : -1);
      return TRUE;
    }
    gtk_adjustment_set_value(vadjustment_, gtk_adjustment_get_value(vadjustment_) + dy * 80);
    return TRUE;
  }

  PreviewModel& model_;
  PreviewOptions options_;
  const PreviewHooks* hooks_;
  double zoom_;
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
  GtkToolItem* outline_button_ = nullptr;
  GtkToolItem* page_setup_button_ = nullptr;
  GtkAdjustment* vadjustment_ = nullptr;
  GtkAdjustment* hadjustment_ = nullptr;
  PreviewLayout layout_;
  int current_page_ = 0;
  std::optional<PageArea> hit_;
  std::vector<OutlineItem> outline_;
  std::exception_ptr pending_error_;
  bool mapped_ = false;
  bool shown_ = false;
};

}  // namespace

void RunPreviewWindow(PreviewModel& model, const PreviewOptions& options, const PreviewHooks* hooks) {
  if (!gtk::Start()) throw Error("The preview window cannot open: there is no display");
  PreviewWindow window(model, options, hooks);
  window.Run();
}

}  // namespace tolmreports::platform
