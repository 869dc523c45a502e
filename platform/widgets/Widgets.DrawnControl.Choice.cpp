// A drawn control read as a group of radio buttons: the area's accessible object (the table
// accessible of Widgets.DrawnControl.Accessible.cpp) answers one radio button per item of
// the choice source kept on its widget. Each button reads its text, states and box from the
// source when asked, so a button kept by a reader never shows a stale choice; its one action
// ("click") chooses it.

#include <gtk/gtk-a11y.h>

#include <string>
#include <vector>

#include "platform/widgets/Widgets.DrawnControl.Accessible.h"

namespace quenvail::widgets::drawn {

namespace {

// Two pieces of object data carry the state: the source pointer on the widget and the list of made
// buttons on its accessible object. A button knows just its index; for a name, state, box or
// action it goes through its parent group to the widget and from there to the source. Once the
// source is removed, a button still held by a reader therefore reports itself defunct. Buttons are
// made on demand and dropped when a source is set, while announcing a change walks all items and
// makes the missing ones.
constexpr const char* kChoiceKey = "quenvail-choice-source";
constexpr const char* kItemsKey = "quenvail-choice-items";

using TItems = std::vector<AtkObject*>;

// Runs when the list is replaced or its group goes away. Null entries are items nobody asked for,
// and a button a reader still holds outlives the list through its own reference.
void FreeItems(gpointer data) {
    auto* items = static_cast<TItems*>(data);
    for (AtkObject* item : *items)
        if (item != nullptr) g_object_unref(item);
    delete items;
}

}  // namespace

}  // namespace quenvail::widgets::drawn

using quenvail::widgets::TDrawnBox;
using quenvail::widgets::TDrawnChoiceSource;

extern "C" {

struct QvChoiceItem {
    // Must stay the first field: the casts between AtkObject and QvChoiceItem rely on both
    // starting at the same address.
    AtkObject parent;
    int item;
    gchar* text;  // the last name handed out (ATK returns names unowned)
};
struct QvChoiceItemClass {
    AtkObjectClass parent_class;
};

GType qv_choice_item_get_type();
}

namespace {

// Null when the button has no parent or the group's widget is already gone, so callers must be
// ready for no area.
GtkWidget* AreaOf(AtkObject* item) {
    AtkObject* group = atk_object_get_parent(item);
    return group != nullptr && GTK_IS_ACCESSIBLE(group) ? gtk_accessible_get_widget(GTK_ACCESSIBLE(group)) : nullptr;
}

TDrawnChoiceSource* SourceOfItem(AtkObject* item) { return quenvail::widgets::drawn::ChoiceSourceOf(AreaOf(item)); }

// The count is asked afresh because a kept button may outlive its item: with 3 items index 2
// passes and 3 fails.
bool InChoice(TDrawnChoiceSource* source, int item) { return source != nullptr && item >= 0 && item < source->ItemCount(); }

// The copy stays on the button because the caller gets a bare pointer, which holds until the next
// request or the button's end. An item outside the choice gives an empty name, not null.
const gchar* ItemName(AtkObject* object) {
    auto* item = reinterpret_cast<QvChoiceItem*>(object);
    TDrawnChoiceSource* source = SourceOfItem(object);
    const std::string text = InChoice(source, item->item) ? source->ItemText(item->item) : std::string();
    g_free(item->text);
    item->text = g_strdup(text.c_str());
    return item->text;
}

gint ItemIndex(AtkObject* object) { return reinterpret_cast<QvChoiceItem*>(object)->item; }

AtkStateSet* ItemStates(AtkObject* object) {
    auto* item = reinterpret_cast<QvChoiceItem*>(object);
    AtkStateSet* states = atk_state_set_new();
    GtkWidget* area = AreaOf(object);
    TDrawnChoiceSource* source = SourceOfItem(object);
    if (!InChoice(source, item->item)) {
        // Defunct is given alone, since nothing else can be read without an item. The new set
        // belongs to the caller.
        atk_state_set_add_state(states, ATK_STATE_DEFUNCT);
        return states;
    }
    atk_state_set_add_state(states, ATK_STATE_VISIBLE);
    const TDrawnBox box = source->ItemBox(item->item);
    if (box.width > 0 && box.height > 0 && gtk_widget_is_drawable(area)) atk_state_set_add_state(states, ATK_STATE_SHOWING);
    atk_state_set_add_state(states, ATK_STATE_CHECKABLE);
    if (source->ItemsEnabled()) {
        atk_state_set_add_state(states, ATK_STATE_ENABLED);
        atk_state_set_add_state(states, ATK_STATE_SENSITIVE);
    }
    atk_state_set_add_state(states, ATK_STATE_FOCUSABLE);
    if (source->ChosenItem() == item->item) atk_state_set_add_state(states, ATK_STATE_CHECKED);
    // The button the keys stand on stands for the focused control.
    if (source->FocusedItem() == item->item && gtk_widget_has_focus(area))
        atk_state_set_add_state(states, ATK_STATE_FOCUSED);
    return states;
}

void ItemExtents(AtkComponent* component, gint* x, gint* y, gint* width, gint* height, AtkCoordType coords) {
    *x = *y = *width = *height = 0;
    auto* item = reinterpret_cast<QvChoiceItem*>(component);
    GtkWidget* area = AreaOf(ATK_OBJECT(component));
    TDrawnChoiceSource* source = SourceOfItem(ATK_OBJECT(component));
    GdkWindow* window = area != nullptr ? gtk_widget_get_window(area) : nullptr;
    if (!InChoice(source, item->item) || window == nullptr) return;
    const TDrawnBox box = source->ItemBox(item->item);
    GtkAllocation allocation;
    gtk_widget_get_allocation(area, &allocation);
    int originX = 0, originY = 0;
    // For a shared window at 100,50, an area at 10,20 in it and a box at 5,4, the screen position
    // is 115,74; with the toplevel at 80,30 the window position is 35,44.
    gdk_window_get_origin(window, &originX, &originY);
    // A window of the area's own starts at its allocation; a shared one is the parent's.
    if (!gtk_widget_get_has_window(area)) {
        originX += allocation.x;
        originY += allocation.y;
    }
    if (coords == ATK_XY_WINDOW) {
        int topX = 0, topY = 0;
        gdk_window_get_origin(gtk_widget_get_window(gtk_widget_get_toplevel(area)), &topX, &topY);
        originX -= topX;
        originY -= topY;
    }
    *x = originX + box.x;
    *y = originY + box.y;
    *width = box.width;
    *height = box.height;
}

gboolean ItemDoAction(AtkAction* action, gint index) {
    if (index != 0) return FALSE;
    auto* item = reinterpret_cast<QvChoiceItem*>(action);
    TDrawnChoiceSource* source = SourceOfItem(ATK_OBJECT(action));
    // The order matters: InChoice rules out a null source before it is used, and a disabled group
    // refuses without asking the source to choose.
    return InChoice(source, item->item) && source->ItemsEnabled() && source->ChooseItem(item->item) ? TRUE : FALSE;
}

gint ItemActions(AtkAction*) { return 1; }

const gchar* ItemActionName(AtkAction*, gint index) { return index == 0 ? "click" : nullptr; }

void ItemFinalize(GObject* object) {
    g_free(reinterpret_cast<QvChoiceItem*>(object)->text);
    // The parent class is looked up by type because the pointer G_DEFINE_TYPE makes is declared
    // further down. This call comes last, after the button's own text is freed.
    G_OBJECT_CLASS(g_type_class_peek(ATK_TYPE_OBJECT))->finalize(object);
}

}  // namespace

extern "C" {

static void qv_choice_item_component_init(AtkComponentIface* iface) { iface->get_extents = ItemExtents; }

static void qv_choice_item_action_init(AtkActionIface* iface) {
    iface->do_action = ItemDoAction;
    iface->get_n_actions = ItemActions;
    iface->get_name = ItemActionName;
}

G_DEFINE_TYPE_WITH_CODE(QvChoiceItem, qv_choice_item, ATK_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_COMPONENT, qv_choice_item_component_init)
                            G_IMPLEMENT_INTERFACE(ATK_TYPE_ACTION, qv_choice_item_action_init))

static void qv_choice_item_init(QvChoiceItem* item) {
    item->item = 0;
    // Null lets the first name request free the old text without a check.
    item->text = nullptr;
}

static void qv_choice_item_class_init(QvChoiceItemClass* klass) {
    G_OBJECT_CLASS(klass)->finalize = ItemFinalize;
    AtkObjectClass* atk = ATK_OBJECT_CLASS(klass);
    atk->get_name = ItemName;
    atk->get_index_in_parent = ItemIndex;
    atk->ref_state_set = ItemStates;
}
}

namespace quenvail::widgets::drawn {

TDrawnChoiceSource* ChoiceSourceOf(GtkWidget* area) {
    return area != nullptr ? static_cast<TDrawnChoiceSource*>(g_object_get_data(G_OBJECT(area), kChoiceKey)) : nullptr;
}

// The item must not be negative, as it is used as an unsigned index. Asking an empty list for item
// 2 grows it to three entries, two of them null.
AtkObject* RefChoiceItem(AtkObject* group, int item) {
    auto* items = static_cast<TItems*>(g_object_get_data(G_OBJECT(group), kItemsKey));
    if (items == nullptr) {
        items = new TItems();
        g_object_set_data_full(G_OBJECT(group), kItemsKey, items, FreeItems);
    }
    if (static_cast<size_t>(item) >= items->size()) items->resize(static_cast<size_t>(item) + 1, nullptr);
    // Taken after the resize, which may move the entries and would leave an earlier reference
    // dangling.
    AtkObject*& made = (*items)[static_cast<size_t>(item)];
    if (made == nullptr) {
        auto* button = static_cast<QvChoiceItem*>(g_object_new(qv_choice_item_get_type(), nullptr));
        button->item = item;
        made = ATK_OBJECT(button);
        atk_object_initialize(made, nullptr);
        // Without the parent AreaOf finds no widget, and the button would read as defunct.
        atk_object_set_parent(made, group);
        made->role = ATK_ROLE_RADIO_BUTTON;
    }
    // The list keeps the reference from g_object_new; the caller must release this second one.
    return ATK_OBJECT(g_object_ref(made));
}

void DropChoiceItems(AtkObject* group) { g_object_set_data(G_OBJECT(group), kItemsKey, nullptr); }

void SetChoiceSource(GtkWidget* area, TDrawnChoiceSource* source) {
    // Stored without a destroy function: the source stays its owner's, who must set null before it
    // goes away.
    g_object_set_data(G_OBJECT(area), kChoiceKey, source);
    AtkObject* group = gtk_widget_get_accessible(area);
    DropChoiceItems(group);
    atk_object_set_role(group, source != nullptr ? ATK_ROLE_GROUPING : ATK_ROLE_DRAWING_AREA);
}

void AnnounceChoiceChange(GtkWidget* area) {
    TDrawnChoiceSource* source = ChoiceSourceOf(area);
    if (source == nullptr) return;
    AtkObject* group = gtk_widget_get_accessible(area);
    const int count = source->ItemCount(), chosen = source->ChosenItem(), focused = source->FocusedItem();
    const bool hasFocus = gtk_widget_has_focus(area);
    // The previous choice is not remembered, so all items are told their state: with 3 items and
    // item 1 chosen, CHECKED goes out as false, true, false.
    for (int item = 0; item < count; ++item) {
        AtkObject* button = RefChoiceItem(group, item);
        atk_object_notify_state_change(button, ATK_STATE_CHECKED, item == chosen);
        atk_object_notify_state_change(button, ATK_STATE_FOCUSED, hasFocus && item == focused);
        if (hasFocus && item == focused) g_signal_emit_by_name(group, "active-descendant-changed", button);
        g_object_unref(button);
    }
}

}  // namespace quenvail::widgets::drawn
