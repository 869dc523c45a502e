#include <gtest/gtest.h>
#define G_SETTINGS_ENABLE_BACKEND
#include <gio/gsettingsbackend.h>

#include <fstream>
#include <memory>

#include "platform/widgets/Widgets.Dialogs.h"
#include "platform/widgets/Widgets.Errors.h"
#include "platform/widgets/tests/WidgetTestHelpers.h"
#include "tests/support/TempFolder.h"

namespace quenvail::widgets {
namespace {

using testing::PollUntil;

// The chooser as the dialog set it up, read while it runs.
struct ChooserState {
    std::string filterName;
    std::string folder;  // read when the chooser takes the answer
    std::string name;    // proposed at the start
    std::string title;
};

ChooserState Read(GtkWidget* chooserWidget) {
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(chooserWidget);
    ChooserState state;
    if (GtkFileFilter* filter = gtk_file_chooser_get_filter(chooser))
        state.filterName = gtk_file_filter_get_name(filter);
    gchar* folder = gtk_file_chooser_get_current_folder(chooser);
    state.folder = folder ? folder : "";
    g_free(folder);
    if (gtk_file_chooser_get_action(chooser) == GTK_FILE_CHOOSER_ACTION_SAVE) {
        gchar* name = gtk_file_chooser_get_current_name(chooser);
        state.name = name ? name : "";
        g_free(name);
    }
    const gchar* title = gtk_window_get_title(GTK_WINDOW(chooserWidget));
    state.title = title ? title : "";
    return state;
}

// Answers the running chooser as a user would: a name typed into the name field (saving)
// or a file selected (opening), the filter picked, then the accept button once the chooser
// has taken the name in (it keeps the button insensitive until then). An empty name
// cancels.
void AnswerWith(TFileDialog& dialog, const std::string& name, ChooserState* seen,
                const std::string& filterName = {}) {
    auto named = std::make_shared<bool>(false);
    // A chooser that never takes the answer is cancelled, so that the test fails, not hangs.
    const gint64 giveUp = g_get_monotonic_time() + 20 * G_USEC_PER_SEC;
    PollUntil([&dialog, name, seen, filterName, named, giveUp] {
        GtkWidget* widget = dialog.Chooser();
        if (!widget || !gtk_widget_get_mapped(widget)) return false;
        GtkFileChooser* chooser = GTK_FILE_CHOOSER(widget);
        if (name.empty() || g_get_monotonic_time() > giveUp) {
            if (seen && !*named) *seen = Read(widget);
            gtk_dialog_response(GTK_DIALOG(widget), GTK_RESPONSE_CANCEL);
            return true;
        }
        const bool saving = gtk_file_chooser_get_action(chooser) == GTK_FILE_CHOOSER_ACTION_SAVE;
        if (!*named) {
            if (seen) *seen = Read(widget);
            if (!filterName.empty()) {
                GSList* filters = gtk_file_chooser_list_filters(chooser);
                for (GSList* f = filters; f; f = f->next)
                    if (filterName == gtk_file_filter_get_name(GTK_FILE_FILTER(f->data)))
                        gtk_file_chooser_set_filter(chooser, GTK_FILE_FILTER(f->data));
                g_slist_free(filters);
            }
            if (saving) gtk_file_chooser_set_current_name(chooser, name.c_str());
            *named = true;
            return false;
        }
        if (!saving) {
            // The selection lands once the folder has loaded: ask again until it has.
            gchar* selected = gtk_file_chooser_get_filename(chooser);
            const bool landed = selected && name == selected;
            g_free(selected);
            if (!landed) {
                gtk_file_chooser_select_filename(chooser, name.c_str());
                return false;
            }
        }
        GtkWidget* accept = gtk_dialog_get_widget_for_response(GTK_DIALOG(widget), GTK_RESPONSE_ACCEPT);
        if (!gtk_widget_is_sensitive(accept)) return false;
        if (saving && !dialog.InitialDir.empty()) {
            // A typed name is taken in the folder shown, which a loaded machine may not
            // have switched to yet: accepting earlier would save somewhere else.
            gchar* shown = gtk_file_chooser_get_current_folder(chooser);
            const bool there = shown && dialog.InitialDir == shown;
            g_free(shown);
            if (!there) return false;
        }
        if (seen) seen->folder = Read(widget).folder;  // known once the folder is loaded
        gtk_button_clicked(GTK_BUTTON(accept));
        return true;
    });
}

// The questions about replacing a file asked while it runs.
struct Questions {
    int asked = 0;
    std::string text;  // the last one's
};

// Answers every question about replacing a file as it shows, until the returned source is
// removed; hidden first, so that it is not taken for the next one.
guint AnswerQuestions(gint response, const std::shared_ptr<Questions>& questions) {
    return PollUntil([response, questions] {
        GtkWidget* question = testing::ShownWindowOfType(GTK_TYPE_MESSAGE_DIALOG);
        if (!question) return false;
        gchar* primary = nullptr;
        g_object_get(question, "text", &primary, nullptr);
        questions->text = primary ? primary : "";
        g_free(primary);
        ++questions->asked;
        gtk_widget_hide(question);
        gtk_dialog_response(GTK_DIALOG(question), response);
        return false;
    });
}

void Touch(const std::string& path) { std::ofstream(path) << "old"; }

// The chooser's settings stay in memory in every test process of the desktop session:
// through dconf the process would be ended when the session's bus stops.
TEST(Dialogs, SettingsStayInMemory) {
    QUENVAIL_REQUIRE_GTK();
    GSettingsBackend* backend = g_settings_backend_get_default();
    EXPECT_STREQ(G_OBJECT_TYPE_NAME(backend), "GMemorySettingsBackend");
    g_object_unref(backend);
}

TEST(Dialogs, SaveAddsTheChosenFiltersExtensionAndReportsTheFilter) {
    QUENVAIL_REQUIRE_GTK();
    testsupport::TempFolder folder("qv-dialogs");
    TSaveDialog dialog;
    dialog.Title = "Save to File";
    dialog.SetFilter("TXT|*.txt|CSV|*.csv|HTML|*.htm|XML|*.xml|JSON|*.json");
    dialog.DefaultExt = ".txt";
    dialog.InitialDir = folder.Path();
    dialog.FilterIndex = 2;

    ChooserState seen;
    AnswerWith(dialog, "devices", &seen);
    ASSERT_TRUE(dialog.Execute());
    EXPECT_EQ(dialog.FileName, folder / "devices.csv");
    EXPECT_EQ(dialog.FilterIndex, 2);
    EXPECT_EQ(seen.filterName, "CSV");
    EXPECT_EQ(seen.folder, folder.Path());
    EXPECT_EQ(seen.title, "Save to File");

    // The user picks another filter; a name with its own extension keeps it.
    AnswerWith(dialog, "devices", nullptr, "JSON");
    ASSERT_TRUE(dialog.Execute());
    EXPECT_EQ(dialog.FileName, folder / "devices.json");
    EXPECT_EQ(dialog.FilterIndex, 5);
    AnswerWith(dialog, "devices.htm", &seen, "TXT");
    ASSERT_TRUE(dialog.Execute());
    EXPECT_EQ(dialog.FileName, folder / "devices.htm");
    EXPECT_EQ(seen.name, "devices.json") << "the last name is proposed again";
    EXPECT_EQ(seen.folder, folder.Path());

    // Without filters the default extension is added.
    TSaveDialog plain;
    plain.DefaultExt = "txt";
    plain.InitialDir = folder.Path();
    AnswerWith(plain, "report", nullptr);
    ASSERT_TRUE(plain.Execute());
    EXPECT_EQ(plain.FileName, folder / "report.txt");
    EXPECT_TRUE(folder.Names().empty()) << "the dialog only chooses; it writes nothing";
}

TEST(Dialogs, CancelLeavesTheNameAlone) {
    QUENVAIL_REQUIRE_GTK();
    TSaveDialog dialog;
    dialog.FileName = "/tmp/earlier.txt";
    dialog.FilterIndex = 9;  // beyond the filters: the first stays chosen
    dialog.SetFilter("TXT|*.txt");
    AnswerWith(dialog, "", nullptr);
    EXPECT_FALSE(dialog.Execute());
    EXPECT_EQ(dialog.FileName, "/tmp/earlier.txt");
    EXPECT_EQ(dialog.Chooser(), nullptr);
}

TEST(Dialogs, ANameTheExtensionTurnsIntoAnExistingFileIsAskedAbout) {
    QUENVAIL_REQUIRE_GTK();
    testsupport::TempFolder folder("qv-dialogs");
    Touch(folder / "report.txt");
    TSaveDialog dialog;
    dialog.SetFilter("TXT|*.txt");
    dialog.DefaultExt = ".txt";
    dialog.InitialDir = folder.Path();

    // "No": the chooser stays open, and the user then cancels it.
    auto refused = std::make_shared<Questions>();
    guint answering = AnswerQuestions(GTK_RESPONSE_CANCEL, refused);
    AnswerWith(dialog, "report", nullptr);
    bool cancelledAfter = false;
    PollUntil([&] {
        if (refused->asked > 0 && dialog.Chooser() && gtk_widget_get_mapped(dialog.Chooser())) {
            cancelledAfter = true;
            gtk_dialog_response(GTK_DIALOG(dialog.Chooser()), GTK_RESPONSE_CANCEL);
            return true;
        }
        return false;
    });
    EXPECT_FALSE(dialog.Execute());
    g_source_remove(answering);
    EXPECT_TRUE(cancelledAfter);
    EXPECT_EQ(refused->asked, 1);
    EXPECT_NE(refused->text.find("report.txt"), std::string::npos) << refused->text;

    // "Replace": accepted with the extension; the whole name typed is asked about just once
    // too.
    for (const std::string typed : {"report", "report.txt"}) {
        auto replaced = std::make_shared<Questions>();
        answering = AnswerQuestions(GTK_RESPONSE_ACCEPT, replaced);
        AnswerWith(dialog, typed, nullptr);
        ASSERT_TRUE(dialog.Execute()) << typed;
        g_source_remove(answering);
        EXPECT_EQ(dialog.FileName, folder / "report.txt");
        EXPECT_EQ(replaced->asked, 1) << typed;
        EXPECT_NE(replaced->text.find("report.txt"), std::string::npos) << replaced->text;
    }

    // Without the prompt nothing is asked.
    dialog.OverwritePrompt = false;
    auto unasked = std::make_shared<Questions>();
    answering = AnswerQuestions(GTK_RESPONSE_CANCEL, unasked);
    AnswerWith(dialog, "report", nullptr);
    ASSERT_TRUE(dialog.Execute());
    g_source_remove(answering);
    EXPECT_EQ(unasked->asked, 0);
    EXPECT_EQ(dialog.FileName, folder / "report.txt");
}

TEST(Dialogs, OpenChoosesAnExistingFileAndRefusesABadFilterAtOnce) {
    QUENVAIL_REQUIRE_GTK();
    testsupport::TempFolder folder("qv-dialogs");
    Touch(folder / "alert.wav");
    TOpenDialog dialog;
    dialog.SetFilter("Audio files|*.wav;*.mp3;*.ogg");
    EXPECT_THROW(dialog.SetFilter("Audio files|*.wav|Other"), EWidgetError);
    EXPECT_EQ(dialog.Filter(), "Audio files|*.wav;*.mp3;*.ogg");
    dialog.InitialDir = folder.Path();
    ChooserState seen;
    AnswerWith(dialog, folder / "alert.wav", &seen);
    ASSERT_TRUE(dialog.Execute());
    EXPECT_EQ(dialog.FileName, folder / "alert.wav");
    EXPECT_EQ(seen.filterName, "Audio files");
    EXPECT_EQ(seen.folder, folder.Path());
}

}  // namespace
}  // namespace quenvail::widgets
