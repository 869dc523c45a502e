#include "platform/widgets/Widgets.Dialogs.h"

#include <sys/stat.h>

#include "platform/widgets/Widgets.Application.h"
#include "platform/widgets/Widgets.MainThread.h"

namespace quenvail::widgets {

namespace {

// The toolkit's own wording, so that our question reads as its own in every language.
const char* GtkText(const char* text) { return g_dgettext("gtk30", text); }

std::string DirectoryOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {};
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseNameOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool Exists(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0;
}

// Runs a toolkit dialog modally in the application's own modal loop, so that ending the
// application (its Quit, a signal) also ends a dialog left open; the toolkit's own run loop
// would keep the process waiting for an answer. The response, GTK_RESPONSE_NONE when the
// application ended first. Handlers connected to "response" before this run first and may
// stop the emission to keep the dialog open.
gint RunDialog(GtkDialog* dialog) {
    struct TRun {
        gint response = GTK_RESPONSE_NONE;
        bool done = false;
    } run;
    const auto answered = +[](GtkDialog*, gint response, gpointer data) {
        auto* state = static_cast<TRun*>(data);
        state->response = response;
        state->done = true;
    };
    const auto closed = +[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
        static_cast<TRun*>(data)->done = true;
        return TRUE;  // the caller destroys the dialog
    };
    const auto hidden = +[](GtkWidget*, gpointer data) { static_cast<TRun*>(data)->done = true; };
    const gulong onResponse = g_signal_connect(dialog, "response", G_CALLBACK(answered), &run);
    const gulong onDelete = g_signal_connect(dialog, "delete-event", G_CALLBACK(closed), &run);
    const gulong onUnmap = g_signal_connect(dialog, "unmap", G_CALLBACK(hidden), &run);
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    gtk_window_present(GTK_WINDOW(dialog));
    Application().RunModalLoop([&run] { return run.done; });
    g_signal_handler_disconnect(dialog, onResponse);
    g_signal_handler_disconnect(dialog, onDelete);
    g_signal_handler_disconnect(dialog, onUnmap);
    return run.response;
}

GtkWindow* FocusedWindow() {
    GList* windows = gtk_window_list_toplevels();
    GtkWindow* found = nullptr;
    for (GList* w = windows; w; w = w->next)
        if (gtk_window_has_toplevel_focus(GTK_WINDOW(w->data))) found = GTK_WINDOW(w->data);
    g_list_free(windows);
    return found;
}

}  // namespace

void TFileDialog::SetFilter(const std::string& filter) {
    filters_ = ParseFileFilter(filter);
    filter_ = filter;
}

void TFileDialog::Prepare(GtkFileChooser* chooser) {
    if (!FileName.empty() && Exists(FileName)) {
        gtk_file_chooser_set_filename(chooser, FileName.c_str());
        return;
    }
    const std::string folder = FileName.empty() ? InitialDir : DirectoryOf(FileName);
    if (!folder.empty()) gtk_file_chooser_set_current_folder(chooser, folder.c_str());
    else if (!InitialDir.empty()) gtk_file_chooser_set_current_folder(chooser, InitialDir.c_str());
}

bool TFileDialog::Accept(GtkFileChooser*, const std::string& chosen) {
    accepted_ = chosen;
    return true;
}

const TFileFilter* TFileDialog::ChosenFilter(GtkFileChooser* chooser) const {
    GtkFileFilter* chosen = gtk_file_chooser_get_filter(chooser);
    for (size_t i = 0; i < gtkFilters_.size(); ++i)
        if (gtkFilters_[i] == chosen) return &filters_[i];
    return nullptr;
}

bool TFileDialog::Execute() {
    AssertMainThread("TFileDialog::Execute");
    GtkWindow* owner = Owner ? Owner : FocusedWindow();
    GtkWidget* dialog = gtk_file_chooser_dialog_new(
        Title.empty() ? nullptr : Title.c_str(), owner, Action(), GtkText("_Cancel"),
        GTK_RESPONSE_CANCEL, AcceptLabel(), GTK_RESPONSE_ACCEPT, nullptr);
    g_object_ref_sink(dialog);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    gtk_file_chooser_set_local_only(chooser, TRUE);

    for (const TFileFilter& filter : filters_) {
        GtkFileFilter* gtkFilter = gtk_file_filter_new();
        gtk_file_filter_set_name(gtkFilter, filter.Name.c_str());
        for (const std::string& pattern : filter.Patterns)
            gtk_file_filter_add_pattern(gtkFilter, CaseBlindPattern(pattern).c_str());
        gtk_file_chooser_add_filter(chooser, gtkFilter);  // the chooser sinks it
        gtkFilters_.push_back(gtkFilter);
    }
    if (FilterIndex >= 1 && FilterIndex <= static_cast<int>(gtkFilters_.size()))
        gtk_file_chooser_set_filter(chooser, gtkFilters_[static_cast<size_t>(FilterIndex - 1)]);
    Prepare(chooser);

    // Connected before the modal run's own handler, so that a refused name can stop the
    // response and keep the chooser open.
    g_signal_connect(dialog, "response", G_CALLBACK(OnResponse), this);
    chooser_ = dialog;
    accepted_.clear();
    const gint response = RunDialog(GTK_DIALOG(dialog));
    chooser_ = nullptr;

    const bool accepted = response == GTK_RESPONSE_ACCEPT && !accepted_.empty();
    if (accepted) {
        FileName = accepted_;
        const TFileFilter* chosen = ChosenFilter(chooser);
        if (chosen) FilterIndex = static_cast<int>(chosen - filters_.data()) + 1;
    }
    gtkFilters_.clear();
    g_signal_handlers_disconnect_by_data(dialog, this);
    gtk_widget_destroy(dialog);
    g_object_unref(dialog);
    return accepted;
}

void TFileDialog::OnResponse(GtkDialog* dialog, gint response, gpointer self) {
    if (response != GTK_RESPONSE_ACCEPT) return;
    auto* owner = static_cast<TFileDialog*>(self);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    gchar* name = gtk_file_chooser_get_filename(chooser);
    const std::string chosen = name ? name : "";
    g_free(name);
    if (chosen.empty() || !owner->Accept(chooser, chosen))
        g_signal_stop_emission_by_name(dialog, "response");
}

const char* TOpenDialog::AcceptLabel() const { return GtkText("_Open"); }

const char* TSaveDialog::AcceptLabel() const { return GtkText("_Save"); }

void TSaveDialog::Prepare(GtkFileChooser* chooser) {
    // The replace question is ours alone (see Accept): the chooser's own asks about the
    // name in its entry, which its inline completion may still change after the question.
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, FALSE);
    const std::string folder = FileName.empty() ? InitialDir : DirectoryOf(FileName);
    if (!folder.empty()) gtk_file_chooser_set_current_folder(chooser, folder.c_str());
    const std::string base = BaseNameOf(FileName);
    if (!base.empty()) gtk_file_chooser_set_current_name(chooser, base.c_str());
}

// Asks about the name that will be written, with the default extension added, once.
bool TSaveDialog::Accept(GtkFileChooser* chooser, const std::string& chosen) {
    const std::string final = AddDefaultExtension(chosen, DefaultExt, ChosenFilter(chooser));
    if (OverwritePrompt && Exists(final)) {
        GtkWidget* question = gtk_message_dialog_new(
            GTK_WINDOW(chooser), GTK_DIALOG_MODAL, GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE,
            GtkText("A file named “%s” already exists.  Do you want to replace it?"),
            BaseNameOf(final).c_str());
        gtk_message_dialog_format_secondary_text(
            GTK_MESSAGE_DIALOG(question),
            GtkText("The file already exists in “%s”.  Replacing it will overwrite its contents."),
            DirectoryOf(final).c_str());
        gtk_dialog_add_button(GTK_DIALOG(question), GtkText("_Cancel"), GTK_RESPONSE_CANCEL);
        gtk_dialog_add_button(GTK_DIALOG(question), GtkText("_Replace"), GTK_RESPONSE_ACCEPT);
        gtk_dialog_set_default_response(GTK_DIALOG(question), GTK_RESPONSE_ACCEPT);
        const gint answer = RunDialog(GTK_DIALOG(question));
        gtk_widget_destroy(question);
        if (answer != GTK_RESPONSE_ACCEPT) return false;
    }
    return TFileDialog::Accept(chooser, final);
}

}  // namespace quenvail::widgets
