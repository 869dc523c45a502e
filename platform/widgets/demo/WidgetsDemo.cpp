// The widget set's demo: one form with what the program's windows use (menu bar, toolbar
// with captions, an action on Ctrl+P, a radio group, a check item, a modal dialog with a
// spin edit, a drop-down and entries, a ticking timer, the save dialog, the clipboard),
// driven by the end-to-end test as a user would. Every event it sees is written as one
// line "demo: ..." to standard output, flushed at once, so that the test can follow.
//
// Switches:
//   --save-dir DIR       the folder the save dialog opens in
//   --report-screen      writes the work area and the pixels per inch, then quits
//   --report-privilege   writes whether the process started with raised privilege and
//                        which of the network capabilities it holds (the form still opens)

#include <gtk/gtk.h>
#include <sys/auxv.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>

namespace {

void Say(const std::string& line) {
    std::printf("demo: %s\n", line.c_str());
    std::fflush(stdout);
}

struct DemoOptions {
    std::string saveDir;
    bool reportScreen = false;
    bool reportPrivilege = false;
};

DemoOptions ParseOptions(int argc, char** argv) {
    DemoOptions options;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "--save-dir" && i + 1 < argc)
            options.saveDir = argv[++i];
        else if (arg == "--report-screen")
            options.reportScreen = true;
        else if (arg == "--report-privilege")
            options.reportPrivilege = true;
    }
    return options;
}

// The capability bits of one "CapXxx:" line of /proc/self/status, 0 when absent.
unsigned long long CapabilitySet(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0) return std::stoull(line.substr(std::string_view(field).size()), nullptr, 16);
    return 0;
}

void ReportPrivilege() {
    constexpr unsigned kNetBindService = 10, kNetRaw = 13;
    unsigned long long permitted = CapabilitySet("CapPrm:");
    Say("privilege secure=" + std::to_string(getauxval(AT_SECURE)) +
        " cap_net_raw=" + std::to_string((permitted >> kNetRaw) & 1) +
        " cap_net_bind_service=" + std::to_string((permitted >> kNetBindService) & 1));
}

void ReportScreen() {
    GdkDisplay* display = gdk_display_get_default();
    GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
    if (!monitor) monitor = gdk_display_get_monitor(display, 0);
    GdkRectangle area{};
    gdk_monitor_get_workarea(monitor, &area);
    GdkScreen* screen = gdk_screen_get_default();
    Say("workarea " + std::to_string(area.x) + " " + std::to_string(area.y) + " " +
        std::to_string(area.width) + " " + std::to_string(area.height));
    double ppi = gdk_screen_get_resolution(screen);
    Say("ppi " + std::to_string(ppi > 0 ? static_cast<int>(ppi + 0.5) : 96));
}


// The demo form: its widgets and the state the handlers share.
struct DemoForm {
    DemoOptions options;
    GtkWidget* window = nullptr;
    GtkWidget* clipboardEntry = nullptr;
    guint ticks = 0;
};

void OnPrint(DemoForm&) { Say("action print"); }

void OnRowSpacing(GtkWidget* item, const char* name) {
    if (gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(item))) Say(std::string("radio ") + name);
}

void OnDensityButton(GtkWidget* button, const char* name) {
    if (gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(button))) Say(std::string("radio ") + name);
}

void OnGrid(GtkWidget* item) {
    Say(std::string("check grid ") + (gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(item)) ? "on" : "off"));
}

void OnSettings(DemoForm& form) {
    GtkWidget* dialog = gtk_dialog_new_with_buttons("Demo settings", GTK_WINDOW(form.window),
                                                    static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                                    "_Cancel", GTK_RESPONSE_CANCEL, "_OK", GTK_RESPONSE_OK, nullptr);
    GtkWidget* grid = gtk_grid_new();
    gtk_grid_set_row_spacing(GTK_GRID(grid), 6);
    gtk_grid_set_column_spacing(GTK_GRID(grid), 6);
    gtk_container_set_border_width(GTK_CONTAINER(grid), 10);
    GtkWidget* spin = gtk_spin_button_new_with_range(1, 64, 1);
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(spin), 8);
    GtkWidget* combo = gtk_combo_box_text_new();
    for (const char* item : {"Compact", "Standard", "Expanded"}) gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(combo), item);
    gtk_combo_box_set_active(GTK_COMBO_BOX(combo), 1);
    GtkWidget* name = gtk_entry_new();
    gtk_entry_set_placeholder_text(GTK_ENTRY(name), "Device name");
    GtkWidget* password = gtk_entry_new();
    gtk_entry_set_visibility(GTK_ENTRY(password), FALSE);
    const std::pair<const char*, GtkWidget*> rows[] = {
        {"Threads", spin}, {"Row spacing", combo}, {"Name", name}, {"Password", password}};
    int row = 0;
    for (const auto& [caption, widget] : rows) {
        GtkWidget* label = gtk_label_new(caption);
        gtk_label_set_mnemonic_widget(GTK_LABEL(label), widget);
        gtk_grid_attach(GTK_GRID(grid), label, 0, row, 1, 1);
        gtk_grid_attach(GTK_GRID(grid), widget, 1, row++, 1, 1);
    }
    gtk_entry_set_activates_default(GTK_ENTRY(name), TRUE);
    gtk_entry_set_activates_default(GTK_ENTRY(password), TRUE);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
    gtk_container_add(GTK_CONTAINER(gtk_dialog_get_content_area(GTK_DIALOG(dialog))), grid);
    gtk_widget_show_all(dialog);
    Say("modal open");
    int result = gtk_dialog_run(GTK_DIALOG(dialog));
    gchar* choice = gtk_combo_box_text_get_active_text(GTK_COMBO_BOX_TEXT(combo));
    Say(std::string("modal closed ") + (result == GTK_RESPONSE_OK ? "ok" : "cancel") +
        " threads=" + std::to_string(gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(spin))) +
        " spacing=" + (choice ? choice : "") + " name=" + gtk_entry_get_text(GTK_ENTRY(name)));
    g_free(choice);
    gtk_widget_destroy(dialog);
}

void OnSave(DemoForm& form) {
    GtkWidget* chooser = gtk_file_chooser_dialog_new("Save to file", GTK_WINDOW(form.window), GTK_FILE_CHOOSER_ACTION_SAVE,
                                                     "_Cancel", GTK_RESPONSE_CANCEL, "_Save", GTK_RESPONSE_ACCEPT, nullptr);
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, "TXT");
    gtk_file_filter_add_pattern(filter, "*.txt");
    gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), filter);
    gtk_dialog_set_default_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
    if (!form.options.saveDir.empty()) gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), form.options.saveDir.c_str());
    Say("save dialog open");
    if (gtk_dialog_run(GTK_DIALOG(chooser)) == GTK_RESPONSE_ACCEPT) {
        gchar* chosen = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser));
        std::string path = chosen;
        g_free(chosen);
        if (std::string base = path.substr(path.rfind('/') + 1); base.find('.') == std::string::npos) path += ".txt";
        std::ofstream(path) << "Quenvail widgets demo\n";
        Say("saved " + path);
    } else {
        Say("save cancelled");
    }
    gtk_widget_destroy(chooser);
}

void OnCopy(DemoForm& form) {
    const char* text = gtk_entry_get_text(GTK_ENTRY(form.clipboardEntry));
    gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), text, -1);
    Say(std::string("copied ") + text);
}

void OnPaste(DemoForm&) {
    gchar* text = gtk_clipboard_wait_for_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
    Say(std::string("pasted ") + (text ? text : ""));
    g_free(text);
}

template <void (*Handler)(DemoForm&)>
void Bind(GtkWidget* widget, const char* signal, DemoForm& form) {
    g_signal_connect_swapped(widget, signal, G_CALLBACK(+[](DemoForm* f) { Handler(*f); }), &form);
}

GtkWidget* MenuItem(GtkWidget* menu, const char* caption) {
    GtkWidget* item = gtk_menu_item_new_with_mnemonic(caption);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
    return item;
}

GtkWidget* SubMenu(GtkWidget* bar, const char* caption) {
    GtkWidget* menu = gtk_menu_new();
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(MenuItem(bar, caption)), menu);
    return menu;
}

void BuildForm(DemoForm& form) {
    form.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(form.window), "Quenvail widgets demo");
    gtk_window_set_default_size(GTK_WINDOW(form.window), 640, 420);
    g_signal_connect(form.window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    GtkAccelGroup* accels = gtk_accel_group_new();
    gtk_window_add_accel_group(GTK_WINDOW(form.window), accels);
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_container_add(GTK_CONTAINER(form.window), box);

    GtkWidget* bar = gtk_menu_bar_new();
    GtkWidget* file = SubMenu(bar, "_File");
    GtkWidget* print = MenuItem(file, "_Properties");
    gtk_widget_add_accelerator(print, "activate", accels, GDK_KEY_p, GDK_CONTROL_MASK, GTK_ACCEL_VISIBLE);
    Bind<OnPrint>(print, "activate", form);
    Bind<OnSave>(MenuItem(file, "_Save..."), "activate", form);
    Bind<OnSettings>(MenuItem(file, "S_ettings..."), "activate", form);
    g_signal_connect_swapped(MenuItem(file, "_Quit"), "activate", G_CALLBACK(gtk_widget_destroy), form.window);
    GtkWidget* view = SubMenu(bar, "_View");
    GtkWidget* grid = gtk_check_menu_item_new_with_mnemonic("Show _Grid");
    gtk_menu_shell_append(GTK_MENU_SHELL(view), grid);
    g_signal_connect(grid, "toggled", G_CALLBACK(OnGrid), nullptr);
    GSList* group = nullptr;
    for (const char* name : {"Compact", "Standard", "Expanded"}) {
        GtkWidget* item = gtk_radio_menu_item_new_with_label(group, name);
        group = gtk_radio_menu_item_get_group(GTK_RADIO_MENU_ITEM(item));
        gtk_menu_shell_append(GTK_MENU_SHELL(view), item);
        gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), std::string_view(name) == "Standard");
        g_signal_connect(item, "toggled", G_CALLBACK(OnRowSpacing), const_cast<char*>(name));
    }
    gtk_box_pack_start(GTK_BOX(box), bar, FALSE, FALSE, 0);

    GtkWidget* toolbar = gtk_toolbar_new();
    gtk_toolbar_set_style(GTK_TOOLBAR(toolbar), GTK_TOOLBAR_BOTH);
    const std::pair<const char*, const char*> tools[] = {{"Properties", "document-properties"},
                                                         {"Save", "document-save"},
                                                         {"Settings", "preferences-system"}};
    for (const auto& [caption, icon] : tools) {
        GtkToolItem* button = gtk_tool_button_new(gtk_image_new_from_icon_name(icon, GTK_ICON_SIZE_LARGE_TOOLBAR), caption);
        gtk_tool_item_set_tooltip_text(button, caption);
        gtk_toolbar_insert(GTK_TOOLBAR(toolbar), button, -1);
        if (std::string_view(caption) == "Properties") Bind<OnPrint>(GTK_WIDGET(button), "clicked", form);
        if (std::string_view(caption) == "Save") Bind<OnSave>(GTK_WIDGET(button), "clicked", form);
        if (std::string_view(caption) == "Settings") Bind<OnSettings>(GTK_WIDGET(button), "clicked", form);
    }
    gtk_box_pack_start(GTK_BOX(box), toolbar, FALSE, FALSE, 0);

    GtkWidget* body = gtk_grid_new();
    gtk_container_set_border_width(GTK_CONTAINER(body), 10);
    gtk_grid_set_row_spacing(GTK_GRID(body), 6);
    gtk_grid_set_column_spacing(GTK_GRID(body), 6);
    GtkWidget* first = nullptr;
    int column = 0;
    for (const char* name : {"Colon", "Dash", "None"}) {
        GtkWidget* radio = first ? gtk_radio_button_new_with_label_from_widget(GTK_RADIO_BUTTON(first), name)
                                 : gtk_radio_button_new_with_label(nullptr, name);
        if (!first) first = radio;
        g_signal_connect(radio, "toggled", G_CALLBACK(OnDensityButton), const_cast<char*>(name));
        gtk_grid_attach(GTK_GRID(body), radio, column++, 0, 1, 1);
    }
    form.clipboardEntry = gtk_entry_new();
    gtk_entry_set_text(GTK_ENTRY(form.clipboardEntry), "demo clipboard text");
    gtk_grid_attach(GTK_GRID(body), form.clipboardEntry, 0, 1, 2, 1);
    GtkWidget* copy = gtk_button_new_with_mnemonic("_Copy");
    GtkWidget* paste = gtk_button_new_with_mnemonic("P_aste");
    Bind<OnCopy>(copy, "clicked", form);
    Bind<OnPaste>(paste, "clicked", form);
    gtk_grid_attach(GTK_GRID(body), copy, 2, 1, 1, 1);
    gtk_grid_attach(GTK_GRID(body), paste, 3, 1, 1, 1);
    GtkWidget* settings = gtk_button_new_with_mnemonic("_Settings...");
    GtkWidget* save = gtk_button_new_with_mnemonic("Sa_ve...");
    Bind<OnSettings>(settings, "clicked", form);
    Bind<OnSave>(save, "clicked", form);
    gtk_grid_attach(GTK_GRID(body), settings, 0, 2, 1, 1);
    gtk_grid_attach(GTK_GRID(body), save, 1, 2, 1, 1);
    gtk_box_pack_start(GTK_BOX(box), body, TRUE, TRUE, 0);

    g_timeout_add(100, +[](gpointer data) -> gboolean {
        Say("tick " + std::to_string(++static_cast<DemoForm*>(data)->ticks));
        return G_SOURCE_CONTINUE;
    }, &form);
    gtk_widget_show_all(form.window);
}

}  // namespace

int main(int argc, char** argv) {
    DemoOptions options = ParseOptions(argc, argv);
    if (options.reportPrivilege) ReportPrivilege();
    gdk_set_allowed_backends("x11,*");
    if (!gtk_init_check(&argc, &argv)) {
        Say("no display");
        return 2;
    }
    if (options.reportScreen) {
        ReportScreen();
        return 0;
    }
    DemoForm form;
    form.options = options;
    BuildForm(form);
    Say("ready");
    gtk_main();
    Say("closed");
    return 0;
}
