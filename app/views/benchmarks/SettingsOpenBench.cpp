// Opening the settings dialog in German: built, translated and shown until its first frame
// is drawn, beside a GtkDialog built in code with the same native controls (the same German
// texts, section heads, ranges and lists, at the same size) on five notebook pages and no
// HTML views, on a window of a private desktop (skipped without one). Both are shown without
// a grab and destroyed in the timed loop. The goal is at most twice the plain dialog's time.
//
//   app_bench --benchmark_filter=SettingsOpen

#include <benchmark/benchmark.h>

#include <gtk/gtk.h>

#include <memory>
#include <string>
#include <vector>

#include "app/views/GUI.Common.h"
#include "app/views/GUI.Settings.h"
#include "core/i18n/Core.Lang.h"
#include "platform/widgets/Widgets.Application.h"
#include "tests/desktop/DesktopSession.h"
#include "tests/support/ScopedEnv.h"

namespace quenvail::app {
namespace {

// One desktop and the German dictionary for all the runs.
struct TSettingsBench {
    std::unique_ptr<testsupport::DesktopSession> session;
    std::unique_ptr<testsupport::ScopedEnv> language;
    std::string skip;

    TSettingsBench() {
        session = std::make_unique<testsupport::DesktopSession>(testsupport::DesktopOptions{});
        if (!session->Available()) {
            skip = "no desktop session: " + session->SkipReason();
            return;
        }
        if (!widgets::Application().Initialize(nullptr, nullptr, &skip)) return;
        language = std::make_unique<testsupport::ScopedEnv>("LANGUAGE", std::string("de"));
        core::StartLanguage();
        skip.clear();
    }
    ~TSettingsBench() {
        if (skip.empty()) core::StopLanguage();
    }
};

TSettingsBench& SettingsBench() {
    static TSettingsBench bench;
    return bench;
}

// Runs the main loop until the window has drawn its first frame.
void WaitForFirstFrame(GtkWidget* window) {
    bool drawn = false;
    const gulong handler = g_signal_connect_after(
        window, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t*, gpointer flag) -> gboolean {
            *static_cast<bool*>(flag) = true;
            return FALSE;
        }),
        &drawn);
    while (!drawn) gtk_main_iteration_do(TRUE);
    g_signal_handler_disconnect(window, handler);
}

// The German texts of the dialog, translated once before the plain dialog's runs.
struct TPlainTexts {
    std::vector<std::string> texts;
    size_t next = 0;
    const char* Next() { return texts.at(next++).c_str(); }
};

// The dialog's captions in the order the plain dialog uses them.
const char* const kPlainCaptions[] = {
    "Settings", "OK", "General", "Scanning", "Notifications", "Email", "Whitelisting",
    // General
    "Network adapter", "User interface behaviour", "When closing, show in the notification area",
    "Start automatically with the operating system", "Automatically check for new versions", "Data retention",
    "1 month", "1 year", "Indefinitely",
    // Scanning
    "Scanning options", "Rescan interval (minutes)", "Simultaneous scans", "Discovery attempts",
    "Instantly detect new devices joining the network",
    "Online device recognition (sends device metadata to a cloud service)", "Custom IP address ranges",
    // Notifications
    "Play a sound on detection", "Run a command on detection",
    // Email
    "Send an email when unknown devices are detected", "Email unidentified MAC addresses only once", "To",
    "Mail server", "Use automatic settings", "SMTP server", "Connection", "Unsecured",
    "Secure to regular port (STARTTLS)", "Secure to dedicated port (TLS)", "Username", "Password",
    "The password is not sent without TLS", "Test",
    // Whitelisting
    "Automatically mark locally administered addresses as known", "Partial match (first 3 MAC octets)", "Add...",
    "Delete"};

std::vector<std::string> TranslatePlainCaptions() {
    std::vector<std::string> texts;
    for (const char* caption : kPlainCaptions) texts.push_back(TranslateText(caption));
    return texts;
}

void Add(GtkWidget* box, GtkWidget* control) { gtk_box_pack_start(GTK_BOX(box), control, FALSE, TRUE, 0); }

GtkWidget* AddPage(GtkWidget* notebook, const char* title) {
    GtkWidget* page = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
    gtk_notebook_append_page(GTK_NOTEBOOK(notebook), page, gtk_label_new(title));
    return page;
}

GtkWidget* NewLabel(const char* caption) {
    GtkWidget* label = gtk_label_new_with_mnemonic(caption);
    gtk_label_set_xalign(GTK_LABEL(label), 0.0f);
    return label;
}

// A bold section head followed by its rule.
void AddHead(GtkWidget* page, const char* caption) {
    GtkWidget* label = NewLabel(caption);
    PangoAttrList* bold = pango_attr_list_new();
    pango_attr_list_insert(bold, pango_attr_weight_new(PANGO_WEIGHT_BOLD));
    gtk_label_set_attributes(GTK_LABEL(label), bold);
    pango_attr_list_unref(bold);
    Add(page, label);
    Add(page, gtk_separator_new(GTK_ORIENTATION_HORIZONTAL));
}

void AddCheck(GtkWidget* page, const char* caption) { Add(page, gtk_check_button_new_with_mnemonic(caption)); }

void AddLabeled(GtkWidget* page, const char* caption, GtkWidget* control) {
    GtkWidget* label = NewLabel(caption);
    gtk_label_set_mnemonic_widget(GTK_LABEL(label), control);
    Add(page, label);
    Add(page, control);
}

// A label above an entry in a box of their own.
GtkWidget* AddLabeledEntry(GtkWidget* page, const char* caption) {
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 3);
    GtkWidget* entry = gtk_entry_new();
    GtkWidget* label = NewLabel(caption);
    gtk_label_set_mnemonic_widget(GTK_LABEL(label), entry);
    Add(box, label);
    Add(box, entry);
    Add(page, box);
    return entry;
}

void AddSpin(GtkWidget* page, const char* caption, int low, int high, int step) {
    GtkWidget* spin = gtk_spin_button_new_with_range(low, high, step);
    gtk_spin_button_set_digits(GTK_SPIN_BUTTON(spin), 0);
    gtk_spin_button_set_numeric(GTK_SPIN_BUTTON(spin), TRUE);
    AddLabeled(page, caption, spin);
}

// An entry with a file button beside it.
void AddFileRow(GtkWidget* page) {
    GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
    GtkWidget* entry = gtk_entry_new();
    gtk_widget_set_hexpand(entry, TRUE);
    gtk_box_pack_start(GTK_BOX(row), entry, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(row), gtk_button_new_from_icon_name("document-open", GTK_ICON_SIZE_BUTTON), FALSE,
                       FALSE, 0);
    Add(page, row);
}

// The settings dialog's native controls, page by page, built in code: the same captions,
// section heads, ranges and lists, at the same size. The notebook's tabs stand for the HTML
// navigation and three radio buttons for the drawn retention switch.
GtkWidget* BuildPlainDialog(TPlainTexts& texts) {
    texts.next = 0;
    const char* title = texts.Next();
    // Not modal: the settings dialog is shown here with Show, without a grab.
    GtkWidget* dialog = gtk_dialog_new_with_buttons(title, nullptr, static_cast<GtkDialogFlags>(0), texts.Next(),
                                                    GTK_RESPONSE_OK, nullptr);
    gtk_window_set_resizable(GTK_WINDOW(dialog), FALSE);
    gtk_widget_set_size_request(dialog, 910, 650);
    GtkWidget* content = gtk_dialog_get_content_area(GTK_DIALOG(dialog));
    gtk_container_set_border_width(GTK_CONTAINER(content), 15);
    GtkWidget* notebook = gtk_notebook_new();
    gtk_box_pack_start(GTK_BOX(content), notebook, TRUE, TRUE, 0);
    Add(content, gtk_separator_new(GTK_ORIENTATION_HORIZONTAL));
    GtkWidget* general = AddPage(notebook, texts.Next());
    GtkWidget* scanning = AddPage(notebook, texts.Next());
    GtkWidget* notifications = AddPage(notebook, texts.Next());
    GtkWidget* email = AddPage(notebook, texts.Next());
    GtkWidget* whitelisting = AddPage(notebook, texts.Next());

    AddHead(general, texts.Next());
    Add(general, gtk_combo_box_text_new());
    AddHead(general, texts.Next());
    for (int i = 0; i < 3; ++i) AddCheck(general, texts.Next());
    AddHead(general, texts.Next());
    GtkWidget* retention = gtk_radio_button_new_with_label(nullptr, texts.Next());
    Add(general, retention);
    for (int i = 0; i < 2; ++i)
        Add(general, gtk_radio_button_new_with_label_from_widget(GTK_RADIO_BUTTON(retention), texts.Next()));

    AddHead(scanning, texts.Next());
    AddSpin(scanning, texts.Next(), 0, 1440, 10);
    AddSpin(scanning, texts.Next(), 64, 256, 64);
    AddSpin(scanning, texts.Next(), 1, 10, 1);
    for (int i = 0; i < 2; ++i) AddCheck(scanning, texts.Next());
    AddHead(scanning, texts.Next());
    GtkWidget* ranges = gtk_entry_new();
    gtk_entry_set_placeholder_text(GTK_ENTRY(ranges), "10.0.0.1-10.0.0.50, 192.168.1.0/24");
    Add(scanning, ranges);

    for (int i = 0; i < 2; ++i) {
        AddHead(notifications, texts.Next());
        AddFileRow(notifications);
    }

    for (int i = 0; i < 2; ++i) AddCheck(email, texts.Next());
    AddLabeledEntry(email, texts.Next());
    AddHead(email, texts.Next());
    AddCheck(email, texts.Next());
    AddLabeledEntry(email, texts.Next());
    const char* connectionCaption = texts.Next();
    GtkWidget* connection = gtk_combo_box_text_new();
    for (int i = 0; i < 3; ++i) gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(connection), texts.Next());
    AddLabeled(email, connectionCaption, connection);
    AddLabeledEntry(email, texts.Next());
    gtk_entry_set_visibility(GTK_ENTRY(AddLabeledEntry(email, texts.Next())), FALSE);
    GtkWidget* note = NewLabel(texts.Next());
    gtk_widget_set_no_show_all(note, TRUE);  // shown only for a password without TLS
    Add(email, note);
    Add(email, gtk_button_new_with_mnemonic(texts.Next()));

    AddCheck(whitelisting, texts.Next());
    AddHead(whitelisting, texts.Next());
    GtkListStore* rules = gtk_list_store_new(2, G_TYPE_STRING, G_TYPE_STRING);
    GtkWidget* list = gtk_tree_view_new_with_model(GTK_TREE_MODEL(rules));
    g_object_unref(rules);
    for (int column = 0; column < 2; ++column)
        gtk_tree_view_append_column(GTK_TREE_VIEW(list),
                                    gtk_tree_view_column_new_with_attributes("", gtk_cell_renderer_text_new(), "text",
                                                                             column, nullptr));
    gtk_tree_view_set_headers_visible(GTK_TREE_VIEW(list), FALSE);
    gtk_tree_selection_set_mode(gtk_tree_view_get_selection(GTK_TREE_VIEW(list)), GTK_SELECTION_MULTIPLE);
    GtkWidget* scroller = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(scroller), GTK_SHADOW_IN);
    gtk_container_add(GTK_CONTAINER(scroller), list);
    gtk_box_pack_start(GTK_BOX(whitelisting), scroller, TRUE, TRUE, 0);
    GtkWidget* buttons = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    for (int i = 0; i < 2; ++i) Add(buttons, gtk_button_new_with_mnemonic(texts.Next()));
    Add(whitelisting, buttons);
    return dialog;
}

void BM_SettingsOpenDialog(benchmark::State& state) {
    TSettingsBench& bench = SettingsBench();
    if (!bench.skip.empty()) {
        state.SkipWithError(bench.skip.c_str());
        return;
    }
    for (auto _ : state) {
        TfmSettings form;
        form.SetAdapters("", nullptr);
        form.Show();
        WaitForFirstFrame(GTK_WIDGET(form.Window()));
    }
}
BENCHMARK(BM_SettingsOpenDialog)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_SettingsOpenPlainGtkDialog(benchmark::State& state) {
    TSettingsBench& bench = SettingsBench();
    if (!bench.skip.empty()) {
        state.SkipWithError(bench.skip.c_str());
        return;
    }
    TPlainTexts texts{TranslatePlainCaptions()};
    for (auto _ : state) {
        GtkWidget* dialog = BuildPlainDialog(texts);
        gtk_widget_show_all(dialog);
        WaitForFirstFrame(dialog);
        gtk_widget_destroy(dialog);
    }
}
BENCHMARK(BM_SettingsOpenPlainGtkDialog)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
}  // namespace quenvail::app
