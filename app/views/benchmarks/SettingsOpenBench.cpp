// Opening the settings dialog in German: built, translated and shown until its first frame
// is drawn, beside a GtkDialog built in code with the same native controls on five notebook
// pages and no HTML views, on a window of a private desktop (skipped without one). The goal
// is at most twice the plain dialog's time.
//
//   app_bench --benchmark_filter=SettingsOpen

#include <benchmark/benchmark.h>

#include <gtk/gtk.h>

#include <memory>
#include <string>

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

TSettingsBench& Bench() {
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

GtkWidget* AddPage(GtkWidget* notebook, const char* title) {
    GtkWidget* page = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
    gtk_notebook_append_page(GTK_NOTEBOOK(notebook), page, gtk_label_new(title));
    return page;
}

void Add(GtkWidget* page, GtkWidget* control) { gtk_box_pack_start(GTK_BOX(page), control, FALSE, FALSE, 0); }

void AddLabeled(GtkWidget* page, const char* caption, GtkWidget* control) {
    Add(page, gtk_label_new(caption));
    Add(page, control);
}

// The settings dialog's native controls, page by page, built in code.
GtkWidget* BuildPlainDialog() {
    GtkWidget* dialog = gtk_dialog_new_with_buttons("Einstellungen", nullptr, GTK_DIALOG_MODAL, "OK", GTK_RESPONSE_OK,
                                                    "Abbrechen", GTK_RESPONSE_CANCEL, nullptr);
    gtk_window_set_default_size(GTK_WINDOW(dialog), 700, 500);
    GtkWidget* notebook = gtk_notebook_new();
    gtk_box_pack_start(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(dialog))), notebook, TRUE, TRUE, 0);

    GtkWidget* general = AddPage(notebook, "Allgemein");
    GtkWidget* adapters = gtk_combo_box_text_new();
    gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(adapters), "eth0 (192.168.1.2 / 255.255.255.0)");
    AddLabeled(general, "Netzwerkadapter", adapters);
    for (const char* caption : {"In den Infobereich schließen", "Mit dem System starten", "Automatisch prüfen"})
        Add(general, gtk_check_button_new_with_label(caption));
    GtkWidget* retention = gtk_radio_button_new_with_label(nullptr, "1");
    Add(general, retention);
    for (const char* caption : {"2", "3"})
        Add(general, gtk_radio_button_new_with_label_from_widget(GTK_RADIO_BUTTON(retention), caption));

    GtkWidget* scanning = AddPage(notebook, "Suche");
    AddLabeled(scanning, "Intervall", gtk_spin_button_new_with_range(1, 1440, 1));
    AddLabeled(scanning, "Threads", gtk_spin_button_new_with_range(64, 256, 1));
    AddLabeled(scanning, "Versuche", gtk_spin_button_new_with_range(1, 5, 1));
    Add(scanning, gtk_check_button_new_with_label("DHCP"));
    Add(scanning, gtk_check_button_new_with_label("Online"));
    AddLabeled(scanning, "Bereiche", gtk_entry_new());

    GtkWidget* notifications = AddPage(notebook, "Benachrichtigungen");
    for (const char* caption : {"Ton", "Programm"}) {
        GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
        gtk_box_pack_start(GTK_BOX(row), gtk_entry_new(), TRUE, TRUE, 0);
        gtk_box_pack_start(GTK_BOX(row), gtk_button_new_with_label("..."), FALSE, FALSE, 0);
        AddLabeled(notifications, caption, row);
    }

    GtkWidget* email = AddPage(notebook, "E-Mail");
    for (const char* caption : {"E-Mail senden", "Nur einmal", "Automatisch"})
        Add(email, gtk_check_button_new_with_label(caption));
    for (const char* caption : {"Empfänger", "Server", "Benutzername", "Passwort"})
        AddLabeled(email, caption, gtk_entry_new());
    GtkWidget* connection = gtk_combo_box_text_new();
    for (const char* item : {"Unverschlüsselt", "STARTTLS", "TLS"})
        gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(connection), item);
    AddLabeled(email, "Verbindung", connection);
    Add(email, gtk_label_new(""));
    Add(email, gtk_button_new_with_label("Testen"));

    GtkWidget* whitelisting = AddPage(notebook, "Whitelist");
    Add(whitelisting, gtk_check_button_new_with_label("Lokal verwaltete Adressen"));
    GtkListStore* rules = gtk_list_store_new(1, G_TYPE_STRING);
    GtkWidget* list = gtk_tree_view_new_with_model(GTK_TREE_MODEL(rules));
    g_object_unref(rules);
    gtk_tree_view_append_column(GTK_TREE_VIEW(list), gtk_tree_view_column_new_with_attributes(
                                                         "", gtk_cell_renderer_text_new(), "text", 0, nullptr));
    gtk_box_pack_start(GTK_BOX(whitelisting), list, TRUE, TRUE, 0);
    Add(whitelisting, gtk_button_new_with_label("Hinzufügen..."));
    Add(whitelisting, gtk_button_new_with_label("Löschen"));
    return dialog;
}

void BM_SettingsOpenDialog(benchmark::State& state) {
    TSettingsBench& bench = Bench();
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
    TSettingsBench& bench = Bench();
    if (!bench.skip.empty()) {
        state.SkipWithError(bench.skip.c_str());
        return;
    }
    for (auto _ : state) {
        GtkWidget* dialog = BuildPlainDialog();
        gtk_widget_show_all(dialog);
        WaitForFirstFrame(dialog);
        gtk_widget_destroy(dialog);
    }
}
BENCHMARK(BM_SettingsOpenPlainGtkDialog)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
}  // namespace quenvail::app
