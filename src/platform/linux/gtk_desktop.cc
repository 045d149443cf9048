// The desktop on Linux: GTK 3 for the message box, the print dialog (GtkPrintUnixDialog,
// whose CUPS back end lists the same queues as the spooler) and the progress window.
#include "platform/linux/gtk_desktop.h"

#include <gtk/gtkunixprint.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/desktop.h"

namespace tolmreports::platform {
namespace gtk {

// Success is the one result kept, so a start that fails is tried again on the next call.
bool Start() {
  static bool started = false;
  if (started) return true;
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  // A variable that is set but empty counts as absent: an empty DISPLAY with no WAYLAND_DISPLAY
  // leaves `named` false.
  const bool named = (x11 != nullptr && *x11 != '\0') || (wayland != nullptr && *wayland != '\0');
  // A host that is a GTK program has its display open already; gtk_init_check then only
  // says so.
  if (!named && gdk_display_get_default() == nullptr) return false;
  // gtk_init_check reports a failure where gtk_init would end the process, so the host can go on
  // without a display.
  started = gtk_init_check(nullptr, nullptr) && gdk_display_get_default() != nullptr;
  return started;
}

// `window` must be alive on entry, since its "destroy" signal ends this nested loop. The swapped
// connection hands `loop` to g_main_loop_quit as its first argument.
void RunUntilDestroyed(GtkWidget* window) {
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  g_signal_connect_swapped(window, "destroy", G_CALLBACK(g_main_loop_quit), loop);
  g_main_loop_run(loop);
  g_main_loop_unref(loop);
}

// Signal handlers run inside this call, so state they set, such as cancelled_ in the progress
// window, may have changed when it returns.
void HandlePendingEvents() {
  while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
  // Sent now: a host that runs no GTK loop of its own would otherwise keep a closed window
  // on screen until its next call.
  if (GdkDisplay* display = gdk_display_get_default()) gdk_display_flush(display);
}

}  // namespace gtk

// Asking has a side effect: GTK is started if it can be. The functions below create widgets
// without calling Start, so GTK has to be running before they are used.
bool HasDisplay() { return gtk::Start(); }

void ShowMessage(std::string_view title, std::string_view text) {
  // Passed through "%s", a percent sign in the text is shown as it stands. The std::string copy
  // adds the terminating zero that a string_view need not have.
  GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_INFO, GTK_BUTTONS_OK, "%s",
                                             std::string(text).c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), std::string(title).c_str());
  gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
  gtk::HandlePendingEvents();
}

std::optional<PrintChoice> RunPrintDialog(const std::string& preselected, int page_count, int current_page) {
  GtkWidget* dialog = gtk_print_unix_dialog_new("Imprimir", nullptr);
  GtkPrintUnixDialog* print_dialog = GTK_PRINT_UNIX_DIALOG(dialog);
  GtkPrintSettings* settings = gtk_print_settings_new();
  // GTK selects the printer of this exact name once its back end has listed it.
  if (!preselected.empty()) gtk_print_settings_set_printer(settings, preselected.c_str());
  gtk_print_unix_dialog_set_settings(print_dialog, settings);
  g_object_unref(settings);
  gtk_print_unix_dialog_set_current_page(print_dialog, current_page);
  // The library writes the PDF itself and the spooler makes the copies; a file printer
  // then offers PDF only.
  gtk_print_unix_dialog_set_manual_capabilities(
      print_dialog, static_cast<GtkPrintCapabilities>(GTK_PRINT_CAPABILITY_COPIES | GTK_PRINT_CAPABILITY_COLLATE |
                                                      GTK_PRINT_CAPABILITY_GENERATE_PDF));
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);

  std::optional<PrintChoice> choice;
  while (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_OK) {
    bool nothing = false;  // pages chosen, none of them in the report
    GtkPrinter* printer = gtk_print_unix_dialog_get_selected_printer(print_dialog);
    GtkPrintSettings* chosen = gtk_print_unix_dialog_get_settings(print_dialog);
    if (printer != nullptr) {
      choice.emplace();
      choice->copies = std::max(1, gtk_print_settings_get_n_copies(chosen));
      choice->collate = gtk_print_settings_get_collate(chosen);
      switch (gtk_print_settings_get_print_pages(chosen)) {
        case GTK_PRINT_PAGES_CURRENT: choice->pages.push_back({current_page, current_page}); break;
        case GTK_PRINT_PAGES_RANGES: {
          gint count = 0;
          GtkPageRange* ranges = gtk_print_settings_get_page_ranges(chosen, &count);
          for (gint i = 0; i < count; ++i) {
            const int first = std::max(0, ranges[i].start);
            const int last = std::min(page_count - 1, ranges[i].end < 0 ? page_count - 1 : ranges[i].end);
            if (first <= last) choice->pages.push_back({first, last});
          }
          g_free(ranges);
          nothing = choice->pages.empty();
          break;
        }
        default: break;
      }
      if (nothing) choice.reset();
      // What the dialog's tabs set besides: the settings that GTK names "cups-<attribute>"
      // are the job's attributes (pages per side, priority, the printer's options), as
      // GTK's own printing would hand them to CUPS.
      if (choice) {
        gtk_print_settings_foreach(
            chosen,
            +[](const gchar* key, const gchar* value, gpointer options) {
              const std::string_view name(key);
              if (name.rfind("cups-", 0) != 0 || value == nullptr || std::string_view(value) == "gtk-ignore-value") return;
              // What the library decides itself: the format, the copies, and the paper and
              // orientation that each page of the PDF carries.
              static constexpr std::string_view kOwn[] = {"document-format", "copies", "multiple-document-handling",
                                                          "Collate", "PageSize", "PageRegion", "media",
                                                          "orientation-requested", "fit-to-page", "scaling"};
              const std::string_view attribute = name.substr(5);
              if (std::find(std::begin(kOwn), std::end(kOwn), attribute) != std::end(kOwn)) return;
              static_cast<std::vector<std::pair<std::string, std::string>>*>(options)->emplace_back(attribute, value);
            },
            &choice->job_options);
      }
      if (choice && gtk_printer_is_virtual(printer)) {
        const char* uri = gtk_print_settings_get(chosen, GTK_PRINT_SETTINGS_OUTPUT_URI);
        gchar* file = uri != nullptr ? g_filename_from_uri(uri, nullptr, nullptr) : nullptr;
        if (file != nullptr) {
          choice->file = file;
          g_free(file);
        } else {
          choice.reset();
        }
      } else if (choice) {
        choice->printer = gtk_printer_get_name(printer);
      }
    }
    g_object_unref(chosen);
    if (!nothing) break;
    // A range wholly outside the report would print nothing: the dialog says so, in its own
    // language (English where GTK speaks English, else the library's Portuguese), and stays
    // for another choice.
    const bool english = std::string_view(g_dgettext("gtk30", "_Print")) == "_Print";
    GtkWidget* message = gtk_message_dialog_new(
        GTK_WINDOW(dialog), GTK_DIALOG_MODAL, GTK_MESSAGE_WARNING, GTK_BUTTONS_OK,
        english ? "Nothing to print: the report has pages 1 to %d." : "Nada a imprimir: o relatório tem as páginas de 1 a %d.",
        page_count);
    gtk_window_set_title(GTK_WINDOW(message), english ? "Nothing to print" : "Nada a imprimir");
    gtk_dialog_run(GTK_DIALOG(message));
    gtk_widget_destroy(message);
  }
  gtk_widget_destroy(dialog);
  gtk::HandlePendingEvents();
  return choice;
}

namespace {

class GtkProgressWindow final : public ProgressWindow {
 public:
  explicit GtkProgressWindow(std::string_view title) {
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window_), std::string(title).c_str());
    gtk_window_set_modal(GTK_WINDOW(window_), TRUE);
    gtk_window_set_position(GTK_WINDOW(window_), GTK_WIN_POS_CENTER);
    gtk_window_set_default_size(GTK_WINDOW(window_), 380, -1);
    gtk_window_set_resizable(GTK_WINDOW(window_), FALSE);
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 10);
    gtk_container_set_border_width(GTK_CONTAINER(box), 16);
    // The step in a label of its own: the bar's own text is drawn dimmed, light grey on grey.
    text_ = gtk_label_new("");
    gtk_widget_set_halign(text_, GTK_ALIGN_START);
    bar_ = gtk_progress_bar_new();
    GtkWidget* cancel = gtk_button_new_with_mnemonic("_Cancelar");
    gtk_widget_set_halign(cancel, GTK_ALIGN_END);
    g_signal_connect(cancel, "clicked", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                       static_cast<GtkProgressWindow*>(self)->cancelled_ = true;
                     }),
                     this);
    // Escape cancels, as the button does (and as the Windows progress window does).
    g_signal_connect(window_, "key-press-event", G_CALLBACK(+[](GtkWidget*, GdkEventKey* event, gpointer self) -> gboolean {
                       if (event->keyval != GDK_KEY_Escape) return FALSE;
                       static_cast<GtkProgressWindow*>(self)->cancelled_ = true;
                       return TRUE;
                     }),
                     this);
    g_signal_connect(window_, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer self) -> gboolean {
                       static_cast<GtkProgressWindow*>(self)->cancelled_ = true;
                       return TRUE;
                     }),
                     this);
    gtk_box_pack_start(GTK_BOX(box), text_, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), bar_, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), cancel, FALSE, FALSE, 0);
    gtk_container_add(GTK_CONTAINER(window_), box);
    gtk_widget_show_all(window_);
    gtk::HandlePendingEvents();
  }
  ~GtkProgressWindow() override {
    gtk_widget_destroy(window_);
    gtk::HandlePendingEvents();
  }

  bool Update(std::string_view text, double fraction) override {
    gtk_label_set_text(GTK_LABEL(text_), std::string(text).c_str());
    if (fraction < 0) {
      gtk_progress_bar_pulse(GTK_PROGRESS_BAR(bar_));
    } else {
      gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(bar_), std::min(1.0, fraction));
    }
    gtk::HandlePendingEvents();
    return !cancelled_;
  }

 private:
  GtkWidget* window_ = nullptr;
  GtkWidget* text_ = nullptr;
  GtkWidget* bar_ = nullptr;
  bool cancelled_ = false;
};

}  // namespace

std::unique_ptr<ProgressWindow> NewProgressWindow(std::string_view title) {
  return std::make_unique<GtkProgressWindow>(title);
}

}  // namespace tolmreports::platform
