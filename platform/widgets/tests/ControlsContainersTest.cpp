/*
 * Checks how container controls own, show, translate and focus the controls inside them, comparing
 * the control objects with the GTK widgets beneath. Add creates a child that belongs to the
 * container, whereas Insert takes in one that the caller keeps, and much of the ownership checking
 * turns on which side is destroyed first. The page stack tests then look at which page is mapped
 * and what is announced during teardown. The rest follows texts through collection and
 * translation, ampersands into GTK mnemonics, and the focus to the first control that accepts it.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/widgets/Widgets.Controls.Buttons.h"
#include "platform/widgets/Widgets.Controls.Containers.h"
#include "platform/widgets/Widgets.Controls.Edits.h"
#include "platform/widgets/Widgets.Controls.Lists.h"
#include "platform/widgets/Widgets.Errors.h"
#include "platform/widgets/tests/WidgetTestHelpers.h"

namespace quenvail::widgets {
namespace {

// GObject writes null into the registered variable when the widget goes away, which lets a test
// see the destruction without touching freed memory. The parameter is a reference so that the
// caller's own variable is registered; it must stay in place for as long as the widget lives.
void Watch(GtkWidget*& widget) {
    g_object_add_weak_pointer(G_OBJECT(widget), reinterpret_cast<gpointer*>(&widget));
}

TEST(ControlsContainers, OwnedChildrenGoWithTheirContainerInsertedOnesAreTakenOut) {
    QUENVAIL_REQUIRE_GTK();
    // Declared outside the inner scope so that it outlives the box it is inserted into.
    TCheckBox kept("kept by the caller");
    GtkWidget* ownedWidget = nullptr;
    GtkWidget* removedWidget = nullptr;
    {
        TGroupBox box("Mail server");
        TButton& owned = box.Add<TButton>("Test");
        TLabel& removed = box.Add<TLabel>("gone early");
        box.Insert(kept);
        ownedWidget = owned.Widget();
        removedWidget = removed.Widget();
        Watch(ownedWidget);
        Watch(removedWidget);
        EXPECT_EQ(box.ControlCount(), 3);
        EXPECT_EQ(owned.Parent(), &box);
        EXPECT_EQ(gtk_widget_get_parent(kept.Widget()), box.Box());
        // The second Insert is refused even though it names the same container, and the list
        // checked below still holds the control once.
        EXPECT_THROW(box.Insert(kept), EWidgetError) << "a control has one parent";

        box.Remove(removed);
        // An owned control's widget goes at the moment of removal, not at the end of the scope, so
        // the reference must not be used from here on.
        EXPECT_EQ(removedWidget, nullptr);
        EXPECT_EQ(box.Controls(), (std::vector<TControl*>{&owned, &kept}));
    }
    EXPECT_EQ(ownedWidget, nullptr);
    // The box's end clears both links, the control's Parent() and the GTK parent, and leaves the
    // control usable.
    EXPECT_EQ(kept.Parent(), nullptr);
    EXPECT_EQ(gtk_widget_get_parent(kept.Widget()), nullptr);
    EXPECT_EQ(kept.Caption(), "kept by the caller");

    // The window going first takes the widgets; the controls still end cleanly.
    {
        // Declared before the panel, so the panel is destroyed first and has to let go of a
        // control that is still alive.
        TCheckBox outside("outside");
        GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        TPanel inner;
        inner.Add<TLabel>("inside");
        inner.Insert(outside);
        gtk_container_add(GTK_CONTAINER(window), inner.Widget());
        gtk_widget_destroy(window);
        // The widget can still be asked for its parent after the window and the panel's widget
        // were destroyed around it.
        EXPECT_EQ(gtk_widget_get_parent(outside.Widget()), nullptr);
    }

    // A child destroyed by its creator leaves its container's list.
    TPanel panel;
    auto early = std::make_unique<TEdit>();
    panel.Insert(*early);
    // The reverse of the case above: here the control ends first, and a stale entry in the panel
    // would point at freed memory.
    early.reset();
    EXPECT_EQ(panel.ControlCount(), 0);
}

TEST(ControlsContainers, PageStackShowsOnlyItsCurrentPage) {
    QUENVAIL_REQUIRE_GTK();
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    {
        TNotebook pages;
        // Without pages there is no current one; the first page added becomes current, as the
        // check for 0 below shows.
        EXPECT_EQ(pages.PageIndex(), -1);
        TLabel* labels[3];
        for (int i = 0; i < 3; ++i)
            labels[i] = &pages.AddPage("page" + std::to_string(i)).Add<TLabel>("text " + std::to_string(i));
        gtk_container_add(GTK_CONTAINER(window), pages.Widget());
        gtk_widget_show_all(window);
        auto mapped = [&](int i) { return bool(gtk_widget_get_mapped(pages.Page(i).Widget())); };
        // Mapping may settle only once the loop has run, so this polls until the whole pattern
        // fits. For current = 2 the pages must read unmapped, unmapped, mapped.
        auto onlyShown = [&](int current) {
            return testing::RunUntil([&] {
                for (int i = 0; i < 3; ++i)
                    if (mapped(i) != (i == current)) return false;
                return true;
            });
        };
        EXPECT_EQ(pages.PageIndex(), 0);
        EXPECT_TRUE(onlyShown(0));
        pages.SetPageIndex(2);
        EXPECT_EQ(pages.PageIndex(), 2);
        EXPECT_EQ(gtk_stack_get_visible_child(GTK_STACK(pages.Widget())), pages.Page(2).Widget());
        EXPECT_TRUE(onlyShown(2));
        EXPECT_TRUE(gtk_widget_get_mapped(labels[2]->Widget()));
        EXPECT_FALSE(gtk_widget_get_mapped(labels[0]->Widget()));
        // With three pages the valid indexes are 0 to 2. An index on either side throws and leaves
        // the current page as it was.
        EXPECT_THROW(pages.SetPageIndex(3), EWidgetError);
        EXPECT_THROW(pages.SetPageIndex(-1), EWidgetError);
        EXPECT_EQ(pages.PageIndex(), 2);
        // Taken out while the notebook still exists, so the window is empty by the time it is
        // destroyed.
        gtk_container_remove(GTK_CONTAINER(window), pages.Widget());
    }
    gtk_widget_destroy(window);
}

// A page stack's accessible lists only the shown page and announces the page shown next as a
// new child. Torn down, the stack shows no other page meanwhile: a bridge that caches what
// it was told would otherwise keep a page that is freed a moment later and hand it to the
// next accessibility reader.
TEST(ControlsContainers, APageStackTornDownAnnouncesNoOtherPage) {
    QUENVAIL_REQUIRE_GTK();
    // The shown page is tried in first, middle and last position, because which pages remain when
    // it goes depends on its place in the order.
    for (const int shown : {0, 1, 2}) {
        SCOPED_TRACE("page shown: " + std::to_string(shown));
        GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        auto pages = std::make_unique<TNotebook>();
        for (int i = 0; i < 3; ++i) pages->AddPage("page" + std::to_string(i)).Add<TLabel>("text");
        gtk_container_add(GTK_CONTAINER(window), pages->Widget());
        gtk_widget_show_all(window);
        pages->SetPageIndex(shown);
        // Counting starts after SetPageIndex, whose own page change would otherwise be included.
        int announced = 0;
        // The swapped connection passes the counter's address as the first argument, so the
        // callback needs no other parameter.
        g_signal_connect_swapped(gtk_widget_get_accessible(pages->Widget()), "children-changed::add",
                                 G_CALLBACK(+[](int* count) { ++*count; }), &announced);
        // The notebook is destroyed while it is still inside a shown window, the situation in
        // which switching to another page would be announced.
        pages.reset();
        EXPECT_EQ(announced, 0);
        gtk_widget_destroy(window);
    }
}

TEST(ControlsContainers, TranslationReachesEveryControlInside) {
    QUENVAIL_REQUIRE_GTK();
    TNotebook pages;
    TPage& general = pages.AddPage("pgGeneral");
    TGroupBox& head = general.Add<TGroupBox>("Mail server");
    TCheckBox& automatic = head.Add<TCheckBox>("Use automatic settings");
    automatic.SetHint("Settings of the relay");
    TLabeledEdit& server = head.Add<TLabeledEdit>("SMTP server");
    // The same words as the label, on purpose: text typed into an edit is data and must come
    // through translation unchanged.
    server.SetText("SMTP server");
    TEdit& find = head.Add<TEdit>();
    find.SetTextHint("Find");
    TComboBox& connection = head.Add<TComboBox>();
    connection.SetItems({"Unsecured", "Secure to regular port (STARTTLS)"});
    connection.SetItemIndex(1);

    std::vector<std::string> texts;
    pages.CollectTexts(texts);
    // Texts come in the order the controls were added, with a control's caption before its hint.
    // The page's name is not among them, and "SMTP server" appears once, for the label and not for
    // the edit's content.
    EXPECT_EQ(texts, (std::vector<std::string>{"Mail server", "Use automatic settings",
                                               "Settings of the relay", "SMTP server", "Find",
                                               "Unsecured", "Secure to regular port (STARTTLS)"}));

    pages.Translate([](const std::string& s) { return "[" + s + "]"; });
    EXPECT_EQ(head.Caption(), "[Mail server]");
    EXPECT_EQ(automatic.Caption(), "[Use automatic settings]");
    EXPECT_EQ(automatic.Hint(), "[Settings of the relay]");
    EXPECT_EQ(server.LabelCaption(), "[SMTP server]");
    EXPECT_EQ(server.Text(), "SMTP server");
    EXPECT_EQ(find.TextHint(), "[Find]");
    // Item 1 is still the selected one after the items were replaced by their translations.
    EXPECT_EQ(connection.Text(), "[Secure to regular port (STARTTLS)]");
}

TEST(ControlsContainers, AmpersandsMarkMnemonicsAndCaptionsKeepThem) {
    QUENVAIL_REQUIRE_GTK();
    TPanel panel;
    TButton& button = panel.Add<TButton>("&Add...");
    TCheckBox& check = panel.Add<TCheckBox>("Use &automatic settings");
    TRadioButton& radio = panel.Add<TRadioButton>("MAC_FORMAT && more");
    TLabel& label = panel.Add<TLabel>("&To");
    TGroupBox& group = panel.Add<TGroupBox>("&Mail server");
    TCheckGroup& items = panel.Add<TCheckGroup>("&Options");
    items.SetItems({"&First", "Second"});
    TLabeledEdit& edit = panel.Add<TLabeledEdit>("&Username");

    EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(button.Widget())), "_Add...");
    EXPECT_TRUE(gtk_button_get_use_underline(GTK_BUTTON(button.Widget())));
    EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(check.Widget())), "Use _automatic settings");
    // Both escapes in one caption: a literal underscore is doubled so that GTK does not take it
    // for a mnemonic, and a doubled ampersand becomes a single literal one.
    EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(radio.Widget())), "MAC__FORMAT & more");
    // GTK returns a label's text without the mnemonic mark, so the key is checked separately; it
    // is reported in lower case, t for "&To".
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(label.Widget())), "To");
    EXPECT_EQ(gtk_label_get_mnemonic_keyval(GTK_LABEL(label.Widget())), guint(GDK_KEY_t));
    // Group captions lose the ampersand altogether instead of turning it into an underscore.
    EXPECT_STREQ(gtk_frame_get_label(GTK_FRAME(group.Widget())), "Mail server");
    EXPECT_STREQ(gtk_frame_get_label(GTK_FRAME(items.Widget())), "Options");
    EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(items.ItemWidget(0))), "_First");

    // The texts as written are what translation looks up.
    std::vector<std::string> texts;
    panel.CollectTexts(texts);
    EXPECT_EQ(texts, (std::vector<std::string>{"&Add...", "Use &automatic settings",
                                               "MAC_FORMAT && more", "&To", "&Mail server",
                                               "&Options", "&First", "Second", "&Username"}));
    // The lookup matches only with the ampersand included, and the translation brings its own
    // mnemonic at another letter.
    panel.Translate([](const std::string& s) { return s == "&Username" ? "&Benutzer" : s; });
    EXPECT_EQ(edit.LabelCaption(), "&Benutzer");
    // A labelled edit is made of several widgets, and the focus belongs to the entry inside it.
    EXPECT_EQ(edit.FocusWidget(), GTK_WIDGET(edit.Entry()));
}

TEST(ControlsContainers, FocusGoesToTheFirstControlThatTakesTab) {
    QUENVAIL_REQUIRE_GTK();
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    {
        TNotebook pages;
        TPage& page = pages.AddPage();
        page.Add<TLabel>("Rescan interval (minutes)");
        TLabeledEdit& first = page.Add<TLabeledEdit>("SMTP server");
        TSpinEdit& last = page.Add<TSpinEdit>(0, 1440, 10);
        gtk_container_add(GTK_CONTAINER(window), pages.Widget());
        gtk_widget_show_all(window);
        // Tab order follows the laid-out positions.
        ASSERT_TRUE(testing::RunUntil([&] { return bool(gtk_widget_get_mapped(first.Widget())); }));
        // The focus already inside: without this step a search that merely continued from the
        // current control would pass as well.
        last.SetFocus();  // the focus already inside: the move still starts at the top
        EXPECT_TRUE(last.Focused());
        EXPECT_TRUE(page.FocusFirstControl());
        EXPECT_TRUE(first.Focused()) << G_OBJECT_TYPE_NAME(gtk_window_get_focus(GTK_WINDOW(window)));
        // Focused() on the labelled edit is true although GTK's focus is on its inner entry.
        EXPECT_EQ(gtk_window_get_focus(GTK_WINDOW(window)), GTK_WIDGET(first.Entry()));
        gtk_container_remove(GTK_CONTAINER(window), pages.Widget());
    }
    gtk_widget_destroy(window);
}

TEST(ControlsContainers, LabelAndBevel) {
    QUENVAIL_REQUIRE_GTK();
    TPanel row(TOrientation::Horizontal);
    EXPECT_EQ(row.Orientation(), TOrientation::Horizontal);
    TLabel& head = row.Add<TLabel>("Data retention");
    head.SetBold(true);
    TEdit& edit = row.Add<TEdit>();
    head.SetFocusControl(edit);
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(head.Widget())), "Data retention");
    // With the edit as its mnemonic widget, the label's mnemonic would move the focus there.
    EXPECT_EQ(gtk_label_get_mnemonic_widget(GTK_LABEL(head.Widget())), edit.Widget());
    // The list belongs to the label and is not freed here; the iterator made from it is the test's
    // own and is destroyed below.
    PangoAttrList* attributes = gtk_label_get_attributes(GTK_LABEL(head.Widget()));
    ASSERT_NE(attributes, nullptr);
    PangoAttrIterator* it = pango_attr_list_get_iterator(attributes);
    // A new iterator stands on the first range of the text, so this reads the weight that applies
    // from its first character.
    auto* weight = reinterpret_cast<PangoAttrInt*>(pango_attr_iterator_get(it, PANGO_ATTR_WEIGHT));
    ASSERT_NE(weight, nullptr);
    EXPECT_EQ(weight->value, PANGO_WEIGHT_BOLD);
    pango_attr_iterator_destroy(it);

    TBevel& rule = row.Add<TBevel>(TOrientation::Vertical);
    EXPECT_TRUE(GTK_IS_SEPARATOR(rule.Widget()));
    EXPECT_EQ(gtk_orientable_get_orientation(GTK_ORIENTABLE(rule.Widget())),
              GTK_ORIENTATION_VERTICAL);
}

}  // namespace
}  // namespace quenvail::widgets
