/*
 * Drives the single-line, labelled, spin, memo and file name edits against real GTK widgets, and
 * compares what each control reports with what its widget holds. Where a test counts changes, a
 * counter hangs on OnChange: the control's own setters must leave it alone, while edits made
 * through the GTK widget stand for the user and must raise it. Type plays the keyboard for the
 * single-line entries, the memo test works on the text buffer itself, and the default-button test
 * sends key presses. GTK has to be available before a test makes its first widget, hence the macro
 * that opens each one.
 */
#include <gtest/gtest.h>

#include "platform/widgets/Widgets.Controls.Buttons.h"
#include "platform/widgets/Widgets.Controls.Containers.h"
#include "platform/widgets/Widgets.Controls.Edits.h"
#include "platform/widgets/Widgets.Errors.h"
#include "platform/widgets/tests/WidgetTestHelpers.h"

namespace quenvail::widgets {
namespace {

using testing::SendKeyToWidget;

// Appends text through the GTK interface instead of the control's setters, so the control sees it
// as a user's edit. Position -1 puts the cursor behind the last character; the real offset is then
// read back, because gtk_editable_insert_text takes the place to insert at through the pointer and
// moves it past the new text.
void Type(GtkWidget* editable, const char* text) {
    gint position = -1;
    gtk_editable_set_position(GTK_EDITABLE(editable), -1);
    position = gtk_editable_get_position(GTK_EDITABLE(editable));
    gtk_editable_insert_text(GTK_EDITABLE(editable), text, -1, &position);
}

TEST(ControlsEdits, EditPropertiesAreWhatTheEntryShows) {
    QUENVAIL_REQUIRE_GTK();
    TEdit edit;
    int changes = 0;
    edit.OnChange = [&] { ++changes; };
    edit.SetText("alerts@example.org");
    edit.SetTextHint("10.0.0.1-10.0.0.50, 192.168.1.0/24");
    // The text is already in the entry when the limit arrives, so the limit has to cut it: 18
    // characters become the first 8, "alerts@e". That cut must not count as a change either.
    edit.SetMaxLength(8);
    GtkEntry* entry = GTK_ENTRY(edit.Widget());
    EXPECT_STREQ(gtk_entry_get_text(entry), "alerts@e") << "the length limit holds for code too";
    EXPECT_STREQ(gtk_entry_get_placeholder_text(entry), "10.0.0.1-10.0.0.50, 192.168.1.0/24");
    EXPECT_EQ(gtk_entry_get_max_length(entry), 8);
    EXPECT_TRUE(gtk_entry_get_visibility(entry));
    EXPECT_EQ(changes, 0);

    // A limit of 0 means no limit; with 8 still in force the next SetText would be cut again.
    edit.SetMaxLength(0);
    edit.SetText("alerts@example.org");
    EXPECT_EQ(edit.Text(), "alerts@example.org");
    edit.SetPasswordMode(true);
    EXPECT_FALSE(gtk_entry_get_visibility(entry));
    EXPECT_EQ(gtk_entry_get_invisible_char(entry), gunichar('*'));
    EXPECT_TRUE(edit.PasswordMode());

    // The entry is in password mode by now, which masks only the display: Text still returns the
    // real characters, with the new one at the end.
    Type(edit.Widget(), "x");
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(edit.Text(), "alerts@example.orgx");
    edit.SetText("");
    EXPECT_EQ(changes, 1);
}

TEST(ControlsEdits, LabelledEditTranslatesItsLabelAndPlaceholderButNotItsText) {
    QUENVAIL_REQUIRE_GTK();
    TLabeledEdit edit("SMTP server");
    // Hint and text hold the same word, so the checks after Translate can tell them apart: the
    // hint becomes "<Find>" while the text stays "Find".
    edit.SetTextHint("Find");
    edit.SetText("Find");
    // The label sits above the entry and focuses it by its mnemonic.
    GList* children = gtk_container_get_children(GTK_CONTAINER(edit.Widget()));
    ASSERT_EQ(g_list_length(children), 2u);
    GtkWidget* label = GTK_WIDGET(children->data);
    ASSERT_TRUE(GTK_IS_LABEL(label));
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(label)), "SMTP server");
    EXPECT_EQ(gtk_label_get_mnemonic_widget(GTK_LABEL(label)), GTK_WIDGET(edit.Entry()));
    // Frees only the list cells. The label belongs to the container, so the pointer stays good for
    // the checks below.
    g_list_free(children);

    std::vector<std::string> texts;
    edit.CollectTexts(texts);
    // The label comes first, then the hint. The entry's text is left out; otherwise "Find" would
    // appear twice.
    EXPECT_EQ(texts, (std::vector<std::string>{"SMTP server", "Find"}));
    edit.Translate([](const std::string& s) { return "<" + s + ">"; });
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(label)), "<SMTP server>");
    EXPECT_EQ(edit.TextHint(), "<Find>");
    EXPECT_EQ(edit.Text(), "Find") << "what the user typed is not translated";
}

TEST(ControlsEdits, SpinEditKeepsItsValueInRange) {
    QUENVAIL_REQUIRE_GTK();
    TSpinEdit spin(64, 256, 64);
    int changes = 0;
    spin.OnChange = [&] { ++changes; };
    GtkSpinButton* widget = GTK_SPIN_BUTTON(spin.Widget());
    EXPECT_EQ(spin.MinValue(), 64);
    EXPECT_EQ(spin.MaxValue(), 256);
    EXPECT_EQ(spin.Increment(), 64);

    // Values outside 64..256 are pulled to the nearer bound instead of being refused: 1000 shows
    // 256 and -5 shows 64. The last row sets the value already there and leaves the spin at 64 for
    // the step that follows.
    const struct {
        int set;
        int shown;
    } cases[] = {{128, 128}, {1000, 256}, {-5, 64}, {64, 64}};
    for (const auto& c : cases) {
        spin.SetValue(c.set);
        EXPECT_EQ(gtk_spin_button_get_value_as_int(widget), c.shown) << c.set;
        EXPECT_EQ(spin.Value(), c.shown);
    }
    EXPECT_EQ(changes, 0);

    // An increment of 0 makes GTK use the widget's own step, so one step from 64 gives 128.
    gtk_spin_button_spin(widget, GTK_SPIN_STEP_FORWARD, 0);  // the up arrow
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(spin.Value(), 128);

    // A number typed but not yet confirmed is what Value reads.
    gtk_entry_set_text(GTK_ENTRY(widget), "192");
    EXPECT_EQ(spin.Value(), 192);

    // The 192 read just before lies above the new maximum, so Value becomes 10. A minimum above
    // the maximum is different: it is refused with an exception, by SetRange and by the
    // constructor alike.
    spin.SetRange(1, 10);
    EXPECT_EQ(spin.Value(), 10) << "a narrower range clamps the value";
    EXPECT_THROW(spin.SetRange(5, 4), EWidgetError);
    EXPECT_THROW(TSpinEdit(3, 2), EWidgetError);
}

TEST(ControlsEdits, MemoLinesRoundTripThroughTheBuffer) {
    QUENVAIL_REQUIRE_GTK();
    TMemo memo;
    int changes = 0;
    memo.OnChange = [&] { ++changes; };
    GtkTextBuffer* buffer = gtk_text_view_get_buffer(memo.TextView());
    // Reads the buffer itself, so that the checks on line ends don't depend on the memo's own
    // getters. GTK returns a newly allocated string, which is copied and then freed.
    auto shown = [&] {
        GtkTextIter start, end;
        gtk_text_buffer_get_bounds(buffer, &start, &end);
        gchar* text = gtk_text_buffer_get_text(buffer, &start, &end, FALSE);
        std::string s = text;
        g_free(text);
        return s;
    };
    // Every list must come back exactly as it was set, including no lines at all, an empty line in
    // the middle or at the start, and text outside ASCII.
    const std::vector<std::vector<std::string>> cases = {
        {}, {"one"}, {"one", "", "three"}, {"", "second"}, {"Grüße", "x"}};
    for (const auto& lines : cases) {
        memo.SetLines(lines);
        EXPECT_EQ(memo.Lines(), lines);
    }
    // "\r\n" has to become one break, not two, and a lone "\r" counts as a break as well.
    memo.SetText("one\r\ntwo\rthree");
    EXPECT_EQ(shown(), "one\ntwo\nthree") << "other systems' line ends";
    // A final newline ends the last line and does not open an empty third one: the buffer keeps
    // it, but Lines returns two entries.
    memo.SetText("first\nsecond\n");
    EXPECT_EQ(shown(), "first\nsecond\n");
    EXPECT_EQ(memo.Lines(), (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(changes, 0);

    // This insertion runs outside any user action, so it is reported at once instead of waiting
    // for an action to end.
    gtk_text_buffer_insert_at_cursor(buffer, "typed", -1);
    EXPECT_EQ(changes, 1);

    // Typing over a selection is one edit: a deletion and an insertion in one user action.
    GtkTextIter start, end;
    gtk_text_buffer_get_bounds(buffer, &start, &end);
    gtk_text_buffer_select_range(buffer, &start, &end);
    gtk_text_buffer_delete_selection(buffer, TRUE, TRUE);  // a user action of its own
    EXPECT_EQ(changes, 2);
    gtk_text_buffer_set_text(buffer, "old", -1);  // (two plain changes)
    // Replacing the whole text above raised the counter too; starting again from zero keeps the
    // next counts readable.
    changes = 0;
    gtk_text_buffer_get_bounds(buffer, &start, &end);
    gtk_text_buffer_select_range(buffer, &start, &end);
    // The deletion and the insertion each open a user action of their own inside this one. GTK
    // signals the end only when the outermost action closes, so the counter stays at 0 until then
    // and rises by one, not two.
    gtk_text_buffer_begin_user_action(buffer);
    gtk_text_buffer_delete_selection(buffer, TRUE, TRUE);
    gtk_text_buffer_insert_interactive_at_cursor(buffer, "n", -1, TRUE);
    EXPECT_EQ(changes, 0) << "not before the edit is complete";
    gtk_text_buffer_end_user_action(buffer);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(memo.Text(), "n");

    memo.SetReadOnly(true);
    EXPECT_FALSE(gtk_text_view_get_editable(memo.TextView()));
}

TEST(ControlsEdits, MemoWithoutReturnsSendsEnterToTheDefaultButton) {
    QUENVAIL_REQUIRE_GTK();
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    {
        TPanel panel;
        gtk_container_add(GTK_CONTAINER(window), panel.Widget());
        TMemo& memo = panel.Add<TMemo>();
        TButton& ok = panel.Add<TButton>("OK", mrOk);
        ok.SetDefault(true);
        int clicks = 0;
        ok.OnClick = [&] { ++clicks; };
        memo.SetText("comment");
        gtk_widget_show_all(window);
        // A widget has a GdkWindow to receive key events only once it is realized.
        gtk_widget_realize(GTK_WIDGET(memo.TextView()));

        EXPECT_TRUE(SendKeyToWidget(GTK_WIDGET(memo.TextView()), GDK_KEY_Return));
        EXPECT_EQ(memo.Text(), "comment\n") << "returns wanted: a line break";
        memo.SetText("comment");
        // From here the same key press is still handled, but it goes to the window's default
        // button and leaves the text alone.
        memo.SetWantReturns(false);
        EXPECT_TRUE(SendKeyToWidget(GTK_WIDGET(memo.TextView()), GDK_KEY_Return));
        // A shown button's activation ends in its click a moment later.
        EXPECT_TRUE(testing::RunUntil([&] { return clicks == 1; }));
        EXPECT_EQ(memo.Text(), "comment");
        // With a modifier the text view has the key (Ctrl+Enter breaks the line).
        SendKeyToWidget(GTK_WIDGET(memo.TextView()), GDK_KEY_Return, GDK_CONTROL_MASK);
        EXPECT_EQ(clicks, 1);
        // Takes the panel out while its widget still exists; the controls then end with this
        // block, before the window is destroyed.
        gtk_container_remove(GTK_CONTAINER(window), panel.Widget());
    }
    gtk_widget_destroy(window);
}

TEST(ControlsEdits, FileNameEditBrowsesWithItsSettingsAndTakesTheChosenName) {
    QUENVAIL_REQUIRE_GTK();
    TFileNameEdit edit;
    int changes = 0;
    edit.OnChange = [&] { ++changes; };
    edit.SetFilter("Audio files|*.wav;*.mp3;*.ogg");
    edit.InitialDir = "/usr/share";
    edit.SetFileName("/usr/share/sounds/old.wav");
    EXPECT_STREQ(gtk_entry_get_text(edit.Entry()), "/usr/share/sounds/old.wav");
    EXPECT_THROW(edit.SetFilter("Audio files|wav"), EWidgetError);
    EXPECT_EQ(edit.Filter(), "Audio files|*.wav;*.mp3;*.ogg") << "a refused filter changes nothing";

    std::string answer;
    int runs = 0;
    // Stands in for showing the dialog: it checks what the edit handed over, then answers as a
    // user would. False means cancelled; true means the name left in dialog.FileName was chosen.
    // The label and its three patterns together make one filter.
    edit.RunDialog = [&](TOpenDialog& dialog) {
        ++runs;
        EXPECT_EQ(dialog.Filters().size(), 1u);
        EXPECT_EQ(dialog.FileName, "/usr/share/sounds/old.wav");
        EXPECT_EQ(dialog.InitialDir, "/usr/share");
        if (answer.empty()) return false;
        dialog.FileName = answer;
        return true;
    };
    gtk_button_clicked(edit.Button());  // cancelled
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(edit.FileName(), "/usr/share/sounds/old.wav");

    // The handler captured answer by reference, so the next click accepts this name. Taking a
    // chosen name counts as the user's change and raises the counter, unlike SetFileName above.
    answer = "/usr/share/sounds/new.ogg";
    gtk_button_clicked(edit.Button());
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(edit.FileName(), answer);

    Type(GTK_WIDGET(edit.Entry()), "x");
    EXPECT_EQ(changes, 2);
}

}  // namespace
}  // namespace quenvail::widgets
