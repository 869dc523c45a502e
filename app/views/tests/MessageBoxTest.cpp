// The message box in a window: its controls and buttons from the box's description with
// the index corrections, the presses, keys and close box that end it and what each returns, the
// validator that keeps it open, the copy text, the widening of a tall message before it
// scrolls, the owner destroyed under it, the main-thread rule, and the GUI.Common boxes.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "app/views/GUI.Common.h"
#include "app/views/GUI.MessageBox.h"
#include "core/probe/Core.Common.h"
#include "platform/widgets/Widgets.Clipboard.h"
#include "platform/widgets/Widgets.Placement.h"
#include "platform/widgets/Widgets.Screen.h"
#include "platform/widgets/tests/GtkTestEnv.h"
#include "platform/widgets/tests/WidgetTestHelpers.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempFolder.h"

namespace quenvail::app {
namespace {

using widgets::testing::PollUntil;
using widgets::testing::SendKeyToWindow;

// Answers the next box from the main loop once it is shown; counts the boxes seen.
struct TBoxDriver {
    // Raised once for each box that opens, before any step runs, so a test can tell both that a
    // box appeared and that a call showed none.
    int shown = 0;
    // The hook only schedules the work: drive runs later from the main loop, while the call that
    // opened the box is still waiting for its result. The hook holds a copy of drive, so a
    // temporary lambda may be passed. Use this form when a single visit to the box is enough.
    explicit TBoxDriver(std::function<void(TfmBox&)> drive) {
        SetUpMessageBoxes();
        OnBoxShown = [this, drive](TfmBox& box) {
            ++shown;
            // Focus and keys need the active window; the window manager activates it soon.
            PollUntil([&box, drive, polls = 0]() mutable {
                // The counter moves only while the window is inactive. On the 200th such poll the
                // condition gives way and drive runs anyway, so a window manager that never
                // activates the box leads to failed expectations about focus or keys rather than
                // to an endless wait.
                if (!gtk_window_is_active(box.Window()) && ++polls < 200) return false;
                drive(box);
                return true;
            });
        };
    }
    // Steps run one per poll of the main loop until one answers true.
    explicit TBoxDriver(std::function<bool(TfmBox&, int step)> drive) {
        // This form suits checks that need the main loop to turn between two actions: what step 0
        // sets off can be examined in step 1, on a later poll.
        SetUpMessageBoxes();
        OnBoxShown = [this, drive](TfmBox& box) {
            ++shown;
            PollUntil([&box, drive, step = 0, polls = 0]() mutable {
                // Polls spent waiting for activation do not use up a step, so drive still sees 0
                // first. The count is not set back between steps: once 200 inactive polls have
                // added up, later steps run whether the window is active or not.
                if (!gtk_window_is_active(box.Window()) && ++polls < 200) return false;
                // The step is handed over before it is raised, giving 0, 1, 2 and so on. Answering
                // false asks for another poll, and answering true ends the polling, so the step
                // that closes the box has to answer true.
                return drive(box, step++);
            });
        };
    }
    // The hook is global and holds this driver's address, so it has to be cleared before the
    // driver goes; a box shown later would otherwise write to a dead object.
    ~TBoxDriver() { OnBoxShown = nullptr; }
};

// How long a step may wait for the box to get somewhere: 30 s in driver steps, one per
// poll of the main loop (every 10 ms, or later on a busy machine).
constexpr int kStepsForThePatience = 3000;

// Expected sizes are written unscaled in the tests and brought to the screen's resolution here, so
// that comparisons with the box's measured sizes hold on displays of any density.
int Scaled(int value) { return widgets::ScaleToResolution(value, widgets::Screen().PixelsPerInch()); }

// Runs the same box once per way of closing it. ShowError returns only when the box has ended, so
// reaching the count after it proves that the closer worked.
TEST(MessageBox, ErrorShowsTheTextEscapedWithOneOkAndEndsEveryWay) {
    QUENVAIL_REQUIRE_GTK();
    const std::function<void(TfmBox&)> closers[] = {
        [](TfmBox& box) { box.Buttons()[0]->Click(); },
        [](TfmBox& box) { SendKeyToWindow(GTK_WIDGET(box.Window()), GDK_KEY_Escape, GdkModifierType(0)); },
        [](TfmBox& box) { SendKeyToWindow(GTK_WIDGET(box.Window()), GDK_KEY_Return, GdkModifierType(0)); },
        [](TfmBox& box) { box.Close(); },  // what the window manager's close box does
    };
    for (const auto& close : closers) {
        TBoxDriver driver([&](TfmBox& box) {
            EXPECT_EQ(box.Name(), "fmDialog");
            EXPECT_EQ(box.Caption(), "Quenvail");
            ASSERT_EQ(box.Buttons().size(), 1u);
            EXPECT_EQ(box.Buttons()[0]->Caption(), "OK");
            // With a single button the default and the cancel role fall on the same one, which is
            // why Enter, Escape and the close box all end this box.
            EXPECT_TRUE(box.Buttons()[0]->Default());
            EXPECT_TRUE(box.Buttons()[0]->Cancel());
            EXPECT_TRUE(box.HasCloseBox());
            const std::string page = box.Body().Core().LinesText();
            // One message is checked in three forms: the page has it escaped with the line feed as
            // a break tag, BodyText gives back the plain characters with a line feed, and CopyText
            // uses carriage return and line feed throughout.
            EXPECT_NE(page.find("first &lt;line&gt;<br>second"), std::string::npos) << page;
            EXPECT_NE(page.find("<img src=\"#msgbox-error\" alt=\"\">"), std::string::npos);
            EXPECT_EQ(box.BodyText(), "first <line>\nsecond");
            EXPECT_EQ(box.CopyText(), "Quenvail\r\n\r\nfirst <line>\r\nsecond\r\n\r\n[OK]\r\n");
            close(box);
        });
        ShowError("first <line>\nsecond");
        EXPECT_EQ(driver.shown, 1);
    }
}

// Button 0 answers true, by click or by Enter as the default. Button 1 answers false, and so do
// Escape and the close box, since both end the box with the cancel index, which is 1 here.
TEST(MessageBox, QuestionIsTrueOnlyForTheFirstButton) {
    QUENVAIL_REQUIRE_GTK();
    struct TCase {
        std::function<void(TfmBox&)> act;
        bool expected;
    } cases[] = {
        {[](TfmBox& box) { box.Buttons()[0]->Click(); }, true},
        {[](TfmBox& box) { SendKeyToWindow(GTK_WIDGET(box.Window()), GDK_KEY_Return, GdkModifierType(0)); }, true},
        {[](TfmBox& box) { box.Buttons()[1]->Click(); }, false},
        {[](TfmBox& box) { SendKeyToWindow(GTK_WIDGET(box.Window()), GDK_KEY_Escape, GdkModifierType(0)); }, false},
        {[](TfmBox& box) { box.Close(); }, false},
    };
    for (const TCase& c : cases) {
        TBoxDriver driver([&](TfmBox& box) {
            ASSERT_EQ(box.Buttons().size(), 2u);
            EXPECT_EQ(box.Buttons()[1]->Caption(), "No");
            EXPECT_EQ(box.CancelIndex(), 1);
            c.act(box);
        });
        EXPECT_EQ(AskQuestion("Go on?", "Yes", "No"), c.expected);
    }
}

TEST(MessageBox, RadiosAndFieldsReturnTheirStateAndCancelKeepsTheStart) {
    QUENVAIL_REQUIRE_GTK();
    TBoxSpec spec;
    InitBoxSpec(spec, TBoxKind::bkQuestion, "Pick", "Which one?");
    spec.Radios = {"alpha", "bravo", "charlie"};
    spec.RadioIndex = 1;
    // The three values are the label, the starting text and whether the field hides what is typed.
    // The second field has no label, which matters for the copied text below.
    spec.Inputs = {{"Name", "start", false}, {"", "secret", true}};
    spec.CheckCaption = "Remember";

    // Both passes make the same changes in the box and differ only in the button pressed, so the
    // two results show that the button alone decides between the starting state and the edited
    // one.
    for (const bool cancel : {true, false}) {
        TBoxDriver driver([&](TfmBox& box) {
            ASSERT_EQ(box.Buttons().size(), 2u) << "OK and Cancel without captions";
            EXPECT_EQ(box.Buttons()[0]->Caption(), "OK");
            EXPECT_EQ(box.Buttons()[1]->Caption(), "Cancel");
            ASSERT_EQ(box.RadioButtons().size(), 3u);
            EXPECT_EQ(box.RadioButtons()[2]->Name, "rbOption2");
            ASSERT_EQ(box.Edits().size(), 2u);
            EXPECT_EQ(box.Edits()[0]->Name, "edValue");
            EXPECT_EQ(box.Edits()[1]->Name, "edValue1");
            EXPECT_TRUE(box.Edits()[1]->PasswordMode());
            EXPECT_TRUE(box.Edits()[0]->Focused()) << "the first field takes the focus";
            box.RadioButtons()[2]->SetChecked(true);
            box.Edits()[0]->SetText("changed");
            box.CheckBox()->SetChecked(true);
            // The copied text lists the options, the field labels and the check box caption, but
            // not what the fields contain: neither "changed" nor the password appears. The field
            // without a label adds no line.
            EXPECT_EQ(box.CopyText(),
                      "Pick\r\n\r\nWhich one?\r\n\r\nalpha\r\nbravo\r\ncharlie\r\nName\r\nRemember\r\n\r\n[OK]  [Cancel]\r\n");
            box.Buttons()[cancel ? 1 : 0]->Click();
        });
        TBoxResult result;
        ShowBox(result, spec);
        if (cancel) {
            EXPECT_EQ(result.Button, 1);
            EXPECT_EQ(result.Radio, 1) << "the option the box was opened with, not the one selected";
            EXPECT_EQ(result.Values, (TBoxStrings{"start", "secret"}));
            EXPECT_FALSE(result.Checked);
        } else {
            EXPECT_EQ(result.Button, 0);
            EXPECT_EQ(result.Radio, 2);
            EXPECT_EQ(result.Values, (TBoxStrings{"changed", "secret"}));
            EXPECT_TRUE(result.Checked);
        }
    }
}

TEST(MessageBox, DefaultAndCancelIndexCorrections) {
    QUENVAIL_REQUIRE_GTK();
    // No driver is created in this test, so the set-up that its constructor would do is done here.
    SetUpMessageBoxes();
    // Each row gives the caption count, the two requested indexes and the two expected ones. A
    // default out of range becomes 0, as 5 of 2 does. A cancel index out of range becomes the last
    // button, as 7 of 3 becomes 2, even if that is the default too. A cancel index equal to the
    // default moves to the last button, so 0 and 0 of 2 give 0 and 1. Valid, different indexes
    // stay, as 1 and 0 of 3 do. One button takes both roles.
    struct TCase {
        int captions, defaultButton, cancelButton, expectedDefault, expectedCancel;
    } cases[] = {
        {2, 5, -1, 0, 1}, {2, -1, 0, 0, 1}, {2, 0, 0, 0, 1}, {3, 1, 0, 1, 0},
        {3, 2, 7, 2, 2},  {1, 0, 0, 0, 0},  {1, 3, 3, 0, 0},
    };
    for (const TCase& c : cases) {
        TBoxSpec spec;
        InitBoxSpec(spec, TBoxKind::bkPlain, "", "x");
        for (int i = 0; i < c.captions; ++i) spec.Buttons.push_back("&B" + std::to_string(i));
        spec.DefaultButton = c.defaultButton;
        spec.CancelButton = c.cancelButton;
        // The box is constructed directly and not run, because the corrected indexes and the
        // button roles can already be read after construction.
        TfmBox box(spec, {}, nullptr);
        EXPECT_EQ(box.DefaultIndex(), c.expectedDefault) << c.captions << " " << c.defaultButton;
        EXPECT_EQ(box.CancelIndex(), c.expectedCancel) << c.captions << " " << c.cancelButton;
        EXPECT_TRUE(box.Buttons()[static_cast<size_t>(c.expectedDefault)]->Default());
        EXPECT_TRUE(box.Buttons()[static_cast<size_t>(c.expectedCancel)]->Cancel());
    }
}

// The validator is called three times: for the click with an empty key, for the close command with
// the key still empty, and for the click after "k" is entered. Only the third lets the box end.
TEST(MessageBox, RefusingValidatorKeepsTheBoxOpenWithItsError) {
    QUENVAIL_REQUIRE_GTK();
    TBoxSpec spec;
    InitBoxSpec(spec, TBoxKind::bkPassword, "", "Enter the key");
    spec.Inputs = {{"Key", "", false}, {"Again", "", false}};
    spec.Buttons = {"OK"};
    int calls = 0;
    // Each call has to start with an empty error and a focus of -1, so nothing of an earlier
    // refusal may be carried over. Refusing with the error left empty makes the box use its
    // standard text, and the focus value 1 sends the focus to the second field.
    const TBoxValidateEvent validate = [&](const TBoxResult& candidate, std::string& error, int32_t& focus) {
        ++calls;
        EXPECT_TRUE(error.empty());
        EXPECT_EQ(focus, -1);
        if (candidate.Values[0].empty()) {
            focus = 1;
            return false;
        }
        return true;
    };
    TBoxDriver driver(std::function<bool(TfmBox&, int)>([&](TfmBox& box, int step) {
        if (step == 0) {
            EXPECT_FALSE(box.HasCloseBox()) << "one choice with a validator";
            box.Buttons()[0]->Click();
            EXPECT_EQ(calls, 1);
            EXPECT_EQ(box.ErrorText(), "This value cannot be used.");
            EXPECT_NE(box.Body().Core().LinesText().find("#msgbox-error"), std::string::npos);
            EXPECT_EQ(box.BodyText(), "This value cannot be used.");
            EXPECT_TRUE(box.Edits()[1]->Focused());
            box.Close();  // the close command presses the one button: refused again
            return false;
        }
        // Two calls by now: the click and the close command of step 0. The second one is looked at
        // a poll later, together with the box still being visible.
        EXPECT_EQ(calls, 2);
        EXPECT_TRUE(box.Visible());
        box.Edits()[0]->SetText("k");
        box.Buttons()[0]->Click();
        EXPECT_EQ(calls, 3);
        return true;
    }));
    TBoxResult result;
    ShowBox(result, spec, validate);
    EXPECT_EQ(result.Button, 0);
    EXPECT_EQ(result.Values[0], "k");
}

// An error takes the place of the message in the body, so clearing it has to bring the original
// message back as well as empty ErrorText.
TEST(MessageBox, ErrorClearsWhenAnInputChanges) {
    QUENVAIL_REQUIRE_GTK();
    TBoxSpec spec;
    InitBoxSpec(spec, TBoxKind::bkQuestion, "", "Message text");
    spec.Inputs = {{"", "", false}};
    TBoxDriver driver([&](TfmBox& box) {
        box.Buttons()[0]->Click();
        EXPECT_EQ(box.ErrorText(), "bad");
        gtk_entry_set_text(box.Edits()[0]->Entry(), "x");  // as typing does, raising the change
        EXPECT_EQ(box.ErrorText(), "");
        EXPECT_EQ(box.BodyText(), "Message text");
        // This validator refuses everything, so OK could never end the box. Cancel ends it without
        // needing the validator's consent.
        box.Buttons()[1]->Click();
    });
    TBoxResult result;
    ShowBox(result, spec, [](const TBoxResult&, std::string& error, int32_t&) {
        error = "bad";
        return false;
    });
    EXPECT_EQ(result.Button, 1);
}

TEST(MessageBox, CtrlCCopiesTheBoxAndAnEditKeepsItsOwnSelection) {
    QUENVAIL_REQUIRE_GTK();
    TBoxDriver driver([&](TfmBox& box) {
        // No field has the focus or a selection in this box, so Ctrl+C takes the text of the whole
        // box.
        SendKeyToWindow(GTK_WIDGET(box.Window()), GDK_KEY_c, GDK_CONTROL_MASK);
        EXPECT_EQ(box.CopyText(), "Quenvail\r\n\r\nDisk full\r\n\r\n[OK]\r\n");
        // The toolkit hands text back to its own process with line feeds only.
        EXPECT_EQ(widgets::Clipboard().AsText(), "Quenvail\n\nDisk full\n\n[OK]\n");
        box.Buttons()[0]->Click();
    });
    ShowInfo("Disk full");
    EXPECT_EQ(driver.shown, 1);

    TBoxSpec spec;
    InitBoxSpec(spec, TBoxKind::bkQuestion, "", "Name?");
    spec.Inputs = {{"", "abcdef", false}};
    // This driver replaces the hook while the first one is still alive, so the next box is counted
    // here and not in the first driver.
    TBoxDriver edit([&](TfmBox& box) {
        box.Edits()[0]->SetFocus();
        // The end of the region is not included: 1 to 3 of "abcdef" selects "bc". Finding just
        // that on the clipboard shows that the field handled the key and the box did not copy its
        // own text over it.
        gtk_editable_select_region(GTK_EDITABLE(box.Edits()[0]->Entry()), 1, 3);
        SendKeyToWindow(GTK_WIDGET(box.Window()), GDK_KEY_c, GDK_CONTROL_MASK);
        EXPECT_EQ(widgets::Clipboard().AsText(), "bc");
        box.Buttons()[0]->Click();
    });
    TBoxResult result;
    ShowBox(result, spec);
    EXPECT_EQ(edit.shown, 1);
}

TEST(MessageBox, TallMessageWidensBeforeItScrolls) {
    QUENVAIL_REQUIRE_GTK();
    const widgets::TScreenRect work = widgets::WorkAreaOf(nullptr);
    // The expectations below need the box to reach its widest size of 720 scaled pixels, which a
    // narrower work area would not allow.
    if (work.Width() - Scaled(56) < Scaled(720)) GTEST_SKIP() << "the work area is too narrow";
    // Two kinds of height are needed. These sentences wrap, so a wider box makes them lower and no
    // scrolling is needed. The 200 short lines further down end in line feeds, so widening does
    // not lower them and the box has to scroll at its full width.
    std::string longText;
    for (int i = 0; i < 12; ++i) longText += "A line of the message that takes some room. ";
    std::string tallText;
    for (int i = 0; i < 200; ++i) tallText += "line " + std::to_string(i) + "\n";

    TBoxDriver widened([&](TfmBox& box) {
        EXPECT_GT(box.Body().RequestedWidth(), Scaled(440));
        EXPECT_FALSE(box.Body().Scrollable);
        EXPECT_FALSE(box.Body().Drawn().TabStop());
        box.Buttons()[0]->Click();
    });
    ShowInfo(longText + longText);

    TBoxDriver scrolling(std::function<bool(TfmBox&, int)>([&](TfmBox& box, int step) {
        // The wheel scrolls what the view has laid out, which it does when it first paints: a
        // busy machine can have the box active before that.
        if (box.Body().Core().DocumentHeight == 0 && step < kStepsForThePatience) return false;
        // If the layout has still not happened when the steps run out, the checks go ahead and
        // report it as failures instead of polling on.
        EXPECT_EQ(box.Body().RequestedWidth(), Scaled(720));
        EXPECT_TRUE(box.Body().Scrollable);
        EXPECT_TRUE(box.Body().Drawn().TabStop());
        EXPECT_EQ(box.Body().RequestedHeight(), box.Body().MaxHeight);
        // Whole-number arithmetic: a work area 1001 pixels high allows 6006 / 10 = 600.
        EXPECT_EQ(box.Body().MaxHeight, work.Height() * 6 / 10) << "buttons only: 6/10 of the work area";
        // This comes before the plain wheel event, while the view is still at the top, so a
        // position other than 0 could only come from the Ctrl+wheel. The position is read after
        // the event because && evaluates its left side first.
        EXPECT_FALSE(box.Body().MouseWheel(widgets::ssCtrl, -120, 10, 10) && box.Body().ScrollTop() != 0)
            << "Ctrl+wheel never zooms or scrolls";
        box.Body().MouseWheel(0, -120, 10, 10);
        EXPECT_GT(box.Body().ScrollTop(), 0);
        // A scrolling message becomes a tab stop but must not take the initial focus, so that
        // Enter still presses the button straight away.
        EXPECT_TRUE(box.Buttons()[0]->Focused());
        SendKeyToWindow(GTK_WIDGET(box.Window()), GDK_KEY_Tab, GdkModifierType(0));
        EXPECT_TRUE(box.Body().Drawn().Focused()) << "the message comes after the buttons for Tab";
        const widgets::TRect bounds = box.Bounds();
        EXPECT_GE(bounds.Left, work.Left);
        EXPECT_GE(bounds.Top, work.Top);
        box.Buttons()[0]->Click();
        return true;
    }));
    ShowInfo(tallText);
    EXPECT_EQ(scrolling.shown, 1);
}

TEST(MessageBox, OwnerDestroyedUnderTheBoxEndsItAsCancelled) {
    QUENVAIL_REQUIRE_GTK();
    auto owner = std::make_unique<widgets::TForm>();
    owner->Show();
    ASSERT_TRUE(widgets::testing::RunUntil([&] { return owner->Visible(); }));
    // The owner is destroyed from the main loop while ShowBox is still running. The step leaves
    // the box itself alone, as it may not outlive its owner.
    TBoxDriver driver([&](TfmBox&) { owner.reset(); });
    TBoxSpec spec;
    InitBoxSpec(spec, TBoxKind::bkWarning, "", "Owner goes");
    spec.Buttons = {"Keep", "Drop"};
    TBoxResult result;
    ShowBox(result, spec);
    EXPECT_EQ(driver.shown, 1);
    // With two captions and no cancel index chosen here, the cancelled result is the last button,
    // "Drop".
    EXPECT_EQ(result.Button, 1);
}

// The exception has to be caught inside the worker, because one that leaves a thread's function
// ends the process. The text is read only after the join, so the two threads do not touch it at
// the same time.
TEST(MessageBox, OffTheMainThreadRaises) {
    QUENVAIL_REQUIRE_GTK();
    std::string message;
    std::thread worker([&] {
        try {
            ShowError("from a worker");
        } catch (const EInvalidOperation& e) {
            message = e.what();
        }
    });
    worker.join();
    EXPECT_EQ(message, "A message box can be shown from the main thread only");
}

TEST(MessageBox, PicturesAndLinks) {
    // BoxSetup is global, so it is put back to its defaults before and after the changes made
    // here; the other tests depend on finding it unchanged.
    BoxSetup = TBoxSetup{};
    EXPECT_EQ(BoxIconHtml(TBoxKind::bkPlain, ""), "");
    EXPECT_EQ(BoxIconHtml(TBoxKind::bkTip, ""), "<img src=\"#msgbox-tip\" alt=\"\">");
    // A picture named by the caller replaces the one of the kind, and the quote in it is escaped
    // so that it cannot end the src attribute. With an empty name the kind's picture is used,
    // which BoxSetup.Icons can replace.
    EXPECT_EQ(BoxIconHtml(TBoxKind::bkTip, "@X\"Y"), "<img src=\"@X&quot;Y\" alt=\"\">");
    BoxSetup.Icons[static_cast<size_t>(TBoxKind::bkTip)] = "@OTHER";
    EXPECT_EQ(BoxIconHtml(TBoxKind::bkTip, ""), "<img src=\"@OTHER\" alt=\"\">");
    BoxSetup = TBoxSetup{};
    // The bound leaves out the last kind; for the others the resource behind the built-in picture
    // must exist and have content.
    for (size_t k = 0; k + 1 < kBoxKindCount; ++k)
        EXPECT_FALSE(LoadResourceText(BoxIconResources[k]).empty()) << BoxIconResources[k];
    // Only web and mail addresses go to the system's handler.
    for (const char* url : {"file:///etc/passwd", "/etc/passwd", "javascript:alert(1)", "qvl:settings", "ftp://x/"})
        EXPECT_FALSE(OpenBoxLink(url)) << url;
}

// A link to open on a desktop without its opener: an error box says what to install, where
// the link would otherwise open nothing and say nothing.
TEST(MessageBox, OpeningWithoutTheDesktopsOpenerSaysWhatToInstall) {
    QUENVAIL_REQUIRE_GTK();
    testsupport::TempFolder bin("no-opener");
    std::string page;
    TBoxDriver driver([&](TfmBox& box) {
        page = box.Body().Core().LinesText();
        box.Buttons()[0]->Click();
    });
    {
        // PATH is reduced to an empty folder, so no opener can be found even on a machine that has
        // one. The inner block limits this to the two calls, each of which has to fail and show
        // one box, making two in all.
        const testsupport::ScopedEnv path("PATH", bin.Path());
        EXPECT_FALSE(OpenBoxLink("https://example.org/"));
        EXPECT_FALSE(OpenWithDesktop("https://example.org/"));
    }
    EXPECT_EQ(driver.shown, 2);
    EXPECT_NE(page.find(kNoShellOpenerText), std::string::npos) << page;
    EXPECT_NE(page.find("#msgbox-error"), std::string::npos) << page;

    // An opener there: it is started with the address, and no box.
    const std::string record = bin / "opened";
    std::ofstream(bin / "xdg-open") << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" << record << "'\n";
    std::filesystem::permissions(bin / "xdg-open", std::filesystem::perms::owner_all);
    // The test's folder comes first, so its script is found ahead of an opener installed on the
    // system.
    const testsupport::ScopedEnv path("PATH", bin.Path() + ":/usr/bin:/bin");
    EXPECT_TRUE(OpenWithDesktop("https://example.org/"));
    // The opener is a process of its own and may still be starting when the call returns, so its
    // record is waited for.
    EXPECT_TRUE(widgets::testing::RunUntil([&] { return std::filesystem::exists(record); }));
    EXPECT_EQ(driver.shown, 2);
}

TEST(MessageBox, CommonBoxesBuildTheirMessages) {
    QUENVAIL_REQUIRE_GTK();
    std::string page;
    // Each box is answered with its first button, and page keeps the content of the latest one, so
    // every check on page has to come before the next box is shown.
    TBoxDriver driver([&](TfmBox& box) {
        page = box.Body().Core().LinesText();
        box.Buttons()[0]->Click();
    });
    EXPECT_TRUE(AskDownloadUpdate("1.0 <a>", "2.0"));
    EXPECT_NE(page.find("New version of <b>Quenvail</b> is available!<div class=\"detail\">Your version: 1.0 &lt;a&gt;"
                        "<br>New version: <b>2.0</b></div>"),
              std::string::npos)
        << page;
    EXPECT_NE(page.find("#msgbox-update"), std::string::npos);

    // Values put into the format are escaped and set in bold, so "a<b" turns into "a&lt;b" inside
    // bold tags. The second argument goes into the detail block, its line feed turned into a
    // break.
    ShowErrorFmt("Cannot open %s", "line 1\nline 2", std::string("a<b"));
    EXPECT_NE(page.find("Cannot open <b>a&lt;b</b><div class=\"detail\">line 1<br>line 2</div>"), std::string::npos)
        << page;
    // The exception's argument gets the same bold markup as a formatted message, so the number 25
    // must still be distinguishable from the text around it.
    ShowException(core::EFormattedError("Port %d refused", 25));
    EXPECT_NE(page.find("Port <b>25</b> refused"), std::string::npos) << page;
    EXPECT_TRUE(ShowUpdateMessage(2, "Check?"));
    // Four so far: the download question, the formatted error, the exception and the update
    // message of kind 2. Kind 3 answers true and leaves the count as it is.
    EXPECT_EQ(driver.shown, 4);
    EXPECT_TRUE(ShowUpdateMessage(3, "nothing"));
    EXPECT_EQ(driver.shown, 4) << "kind 3 shows no box";
    EXPECT_TRUE(AskRestart());
    EXPECT_NE(page.find("Do you want to restart now?"), std::string::npos);
    EXPECT_TRUE(ConfirmWarningFmt("Delete %d devices?", "Delete", "Keep", 3));
    EXPECT_NE(page.find("#msgbox-warning"), std::string::npos);
    EXPECT_NE(page.find("Delete <b>3</b> devices?"), std::string::npos);
    EXPECT_TRUE(AskQuestionFmt("Scan %s now?", "Scan", "Later", std::string("eth0")));
    EXPECT_NE(page.find("Scan <b>eth0</b> now?"), std::string::npos);
    ShowSuccess("Saved");
    EXPECT_NE(page.find("#msgbox-success"), std::string::npos);
    EXPECT_EQ(ShowMessageBox(TBoxKind::bkPlain, "<i>plain</i>", {"A", "B", "C"}), 0);
    EXPECT_EQ(page.find("<img"), std::string::npos) << "a plain box has no picture";
}

// The set-up is changed after the driver is created, because the driver's constructor calls
// SetUpMessageBoxes, and before the box is opened, because the box reads it. The extra rules must
// land after the standard ones and before the body font rule, and the suffix turns "OK" into "OK
// >" without touching the title.
TEST(MessageBox, SetUpOverridesColoursCssAndCaptions) {
    QUENVAIL_REQUIRE_GTK();
    TBoxDriver driver([&](TfmBox& box) {
        EXPECT_EQ(box.Body().ColorScheme(), html::TGlimmetColorScheme::pcsDark);
        EXPECT_NE(box.Body().Core().LinesText().find(".row>img+div{padding-top:6px}.extra{}body{font:"),
                  std::string::npos);
        EXPECT_EQ(box.Buttons()[0]->Caption(), "OK >");
        EXPECT_EQ(box.Caption(), "Quenvail");
        box.Buttons()[0]->Click();
    });
    BoxSetup.SchemeOverride = 2;
    BoxSetup.ExtraCss = ".extra{}";
    BoxSetup.ButtonSuffix = " >";
    ShowInfo("dark");
    // Dark colours, extra rules and suffix would otherwise carry over into the boxes of later
    // tests.
    BoxSetup = TBoxSetup{};
    EXPECT_EQ(driver.shown, 1);
}

TEST(MessageBox, OwnTextsGoThroughTheTranslation) {
    QUENVAIL_REQUIRE_GTK();
    TBoxSpec spec;
    InitBoxSpec(spec, TBoxKind::bkQuestion, "", "Name?");
    spec.Inputs = {{"", "", false}};
    TBoxDriver driver(std::function<bool(TfmBox&, int)>([&](TfmBox& box, int step) {
        if (step == 0) {
            EXPECT_EQ(box.Buttons()[0]->Caption(), "<OK>");
            EXPECT_EQ(box.Buttons()[1]->Caption(), "<Cancel>");
            box.Buttons()[0]->Click();
            EXPECT_EQ(box.ErrorText(), "<This value cannot be used.>");
            return false;
        }
        box.Buttons()[1]->Click();
        return true;
    }));
    // The marks around each text show what went through the translation: the default captions and
    // the standard refusal text, which appears because the validator refuses without giving a text
    // of its own.
    BoxSetup.Translate = [](const std::string& text) { return "<" + text + ">"; };
    TBoxResult result;
    ShowBox(result, spec, [](const TBoxResult&, std::string&, int32_t&) { return false; });
    BoxSetup = TBoxSetup{};
    EXPECT_EQ(result.Button, 1);
}

}  // namespace
}  // namespace quenvail::app
