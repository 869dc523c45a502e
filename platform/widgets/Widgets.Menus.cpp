#include "platform/widgets/Widgets.Menus.h"

#include <algorithm>

#include "platform/widgets/Widgets.EventGuard.h"
#include "platform/widgets/Widgets.Forms.h"
#include "platform/widgets/Widgets.MainThread.h"

namespace quenvail::widgets {

namespace {

TMenuItem* ParentItemOf(TComponent* owner) { return dynamic_cast<TMenuItem*>(owner); }

}  // namespace

// ---- TMenuItem ----

TMenuItem::TMenuItem(TComponent* owner) : TComponent(owner) {
    AssertMainThread("TMenuItem::TMenuItem");
    BuildWidget();
    if (auto* menu = dynamic_cast<TMenu*>(owner)) menu->root_->Insert(this);
    else if (TMenuItem* parent = ParentItemOf(owner)) parent->Insert(this);
}

TMenuItem::TMenuItem(RootTag, TMenu& menu, GtkWidget* shell)
    : TComponent(nullptr), menu_(&menu), shell_(shell) {}

TMenuItem::~TMenuItem() {
    *alive_ = false;
    DisconnectShortCut();
    TActionLink::SetAction(nullptr);
    owned_.clear();
    for (TMenuItem* child : items_) child->parent_ = nullptr;
    items_.clear();
    if (parent_) parent_->Remove(this);
    if (widget_) {
        g_signal_handler_disconnect(widget_, activateHandler_);
        gtk_widget_destroy(widget_);
        g_object_unref(widget_);
    }
    if (subMenu_) {
        gtk_widget_destroy(subMenu_);
        g_object_unref(subMenu_);
    }
}

TMenuItem& TMenuItem::Add(const std::string& caption, std::string name) {
    // Top items of a menu are owned by the menu itself, so a form's walk reaches them.
    TComponent* owner = menu_ ? static_cast<TComponent*>(menu_) : this;
    auto item = std::make_unique<TMenuItem>(owner);
    item->SetName(std::move(name));
    item->SetCaption(caption);
    owned_.push_back(std::move(item));
    return *owned_.back();
}

TMenuItem& TMenuItem::AddSeparator() { return Add("-"); }

int TMenuItem::MenuIndex() const {
    if (!parent_) return -1;
    const auto& siblings = parent_->items_;
    return static_cast<int>(std::find(siblings.begin(), siblings.end(), this) - siblings.begin());
}

GtkWidget* TMenuItem::ChildShell() {
    if (shell_) return shell_;
    if (!subMenu_) {
        subMenu_ = gtk_menu_new();
        g_object_ref_sink(subMenu_);
        gtk_menu_item_set_submenu(GTK_MENU_ITEM(widget_), subMenu_);
    }
    return subMenu_;
}

void TMenuItem::Insert(TMenuItem* child) {
    child->parent_ = this;
    items_.push_back(child);
    gtk_menu_shell_append(GTK_MENU_SHELL(ChildShell()), child->widget_);
    child->ConnectShortCut();
}

void TMenuItem::Remove(TMenuItem* child) {
    items_.erase(std::remove(items_.begin(), items_.end(), child), items_.end());
    if (child->widget_ && gtk_widget_get_parent(child->widget_))
        gtk_container_remove(GTK_CONTAINER(gtk_widget_get_parent(child->widget_)), child->widget_);
    child->parent_ = nullptr;
}

// A plain item shows no check box; one that can be checked is a check menu item, drawn
// as a radio item when it belongs to a radio group. Radio items are check menu items too:
// GTK's own radio groups cannot have every item unchecked, which a program's groups can.
bool TMenuItem::WantsCheckWidget() const {
    return !IsSeparator() && (checked_ || autoCheck_ || radioItem_);
}

void TMenuItem::BuildWidget() {
    GtkWidget* old = widget_;
    int position = -1;
    GtkWidget* oldParent = old ? gtk_widget_get_parent(old) : nullptr;
    if (oldParent) {
        GList* children = gtk_container_get_children(GTK_CONTAINER(oldParent));
        position = g_list_index(children, old);
        g_list_free(children);
    }
    checkWidget_ = WantsCheckWidget();
    if (IsSeparator()) widget_ = gtk_separator_menu_item_new();
    else if (checkWidget_) widget_ = gtk_check_menu_item_new_with_mnemonic("");
    else widget_ = gtk_menu_item_new_with_mnemonic("");
    g_object_ref_sink(widget_);
    activateHandler_ =
        g_signal_connect(widget_, "activate", G_CALLBACK(&TMenuItem::OnActivate), this);
    if (old) {
        if (subMenu_) {
            g_object_ref(subMenu_);
            gtk_menu_item_set_submenu(GTK_MENU_ITEM(old), nullptr);
            if (!IsSeparator()) gtk_menu_item_set_submenu(GTK_MENU_ITEM(widget_), subMenu_);
            g_object_unref(subMenu_);
        }
        g_signal_handlers_disconnect_by_data(old, this);
        gtk_widget_destroy(old);
        g_object_unref(old);
        if (oldParent) gtk_menu_shell_insert(GTK_MENU_SHELL(oldParent), widget_, position);
    }
    ApplyAll();
}

void TMenuItem::ApplyAll() {
    ApplyLabel();
    const std::string tip = ShortHint(hint_);
    gtk_widget_set_tooltip_text(widget_, tip.empty() ? nullptr : tip.c_str());
    gtk_widget_set_sensitive(widget_, enabled_);
    gtk_widget_set_visible(widget_, visible_);
    ApplyChecked();
    if (!IsSeparator()) ShowShortCutOnMenuItem(widget_, shortCut_);
}

void TMenuItem::ApplyLabel() {
    if (!widget_) return;  // the root item of a menu has no widget
    if (IsSeparator()) return;
    const std::string label = MnemonicToGtk(caption_);
    gtk_menu_item_set_use_underline(GTK_MENU_ITEM(widget_), TRUE);
    gtk_menu_item_set_label(GTK_MENU_ITEM(widget_), label.c_str());
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(widget_));
    if (!child || !GTK_IS_LABEL(child)) return;
    PangoAttrList* attributes = pango_attr_list_new();
    if (default_) pango_attr_list_insert(attributes, pango_attr_weight_new(PANGO_WEIGHT_BOLD));
    gtk_label_set_attributes(GTK_LABEL(child), attributes);
    pango_attr_list_unref(attributes);
}

void TMenuItem::SetDefault(bool on) {
    default_ = on;
    ApplyLabel();
}

void TMenuItem::ApplyChecked() {
    if (!checkWidget_) return;
    auto* item = GTK_CHECK_MENU_ITEM(widget_);
    // Setting the state emits "activate": not a choice of the user.
    g_signal_handler_block(widget_, activateHandler_);
    gtk_check_menu_item_set_draw_as_radio(item, radioItem_);
    gtk_check_menu_item_set_active(item, checked_);
    g_signal_handler_unblock(widget_, activateHandler_);
    // Assistive tools see a radio item as one.
    if (AtkObject* accessible = gtk_widget_get_accessible(widget_))
        atk_object_set_role(accessible,
                            radioItem_ ? ATK_ROLE_RADIO_MENU_ITEM : ATK_ROLE_CHECK_MENU_ITEM);
}

void TMenuItem::SetCaption(const std::string& caption) {
    AssertMainThread("TMenuItem::SetCaption");
    const bool wasSeparator = IsSeparator();
    caption_ = caption;
    if (!widget_) return;
    if (wasSeparator != IsSeparator()) BuildWidget();
    else ApplyLabel();
}

void TMenuItem::SetHint(const std::string& hint) {
    hint_ = hint;
    if (!widget_) return;  // the root item of a menu has no widget
    const std::string tip = ShortHint(hint_);
    gtk_widget_set_tooltip_text(widget_, tip.empty() ? nullptr : tip.c_str());
}

void TMenuItem::SetShortCut(const TShortCut& shortcut) {
    DisconnectShortCut();
    shortCut_ = shortcut;
    if (widget_ && !IsSeparator()) ShowShortCutOnMenuItem(widget_, shortCut_);
    ConnectShortCut();
}

void TMenuItem::SetEnabled(bool enabled) {
    enabled_ = enabled;
    if (!widget_) return;  // the root item of a menu has no widget
    gtk_widget_set_sensitive(widget_, enabled_);
}

void TMenuItem::SetVisible(bool visible) {
    visible_ = visible;
    if (!widget_) return;  // the root item of a menu has no widget
    gtk_widget_set_visible(widget_, visible_);
}

void TMenuItem::SetChecked(bool checked) {
    AssertMainThread("TMenuItem::SetChecked");
    checked_ = checked;
    if (checked_ && radioItem_) UncheckRadioSiblings();
    if (widget_ && WantsCheckWidget() != checkWidget_) BuildWidget();
    else ApplyChecked();
}

void TMenuItem::SetAutoCheck(bool on) {
    autoCheck_ = on;
    if (widget_ && WantsCheckWidget() != checkWidget_) BuildWidget();
}

void TMenuItem::SetRadioItem(bool on) {
    radioItem_ = on;
    if (widget_ && WantsCheckWidget() != checkWidget_) BuildWidget();
    else ApplyChecked();
    if (checked_ && radioItem_) UncheckRadioSiblings();
}

void TMenuItem::SetGroupIndex(int index) {
    groupIndex_ = index;
    if (checked_ && radioItem_) UncheckRadioSiblings();
}

void TMenuItem::UncheckRadioSiblings() {
    if (!parent_) return;
    for (TMenuItem* sibling : parent_->items_)
        if (sibling != this && sibling->radioItem_ && sibling->groupIndex_ == groupIndex_ &&
            sibling->checked_)
            sibling->SetChecked(false);
}

void TMenuItem::SetAction(TAction* action) {
    AssertMainThread("TMenuItem::SetAction");
    DisconnectShortCut();  // an action's shortcut is registered by its list
    TActionLink::SetAction(action);
    if (!action) ConnectShortCut();
}

// The item mirrors its action: the action's radio group makes it a radio item.
void TMenuItem::ActionChanged(TActionChange what) {
    TAction* action = Action();
    switch (what) {
    case TActionChange::Caption: SetCaption(action->Caption()); break;
    case TActionChange::Hint: SetHint(action->Hint()); break;
    case TActionChange::ShortCut:
        shortCut_ = action->ShortCut();
        if (!IsSeparator()) ShowShortCutOnMenuItem(widget_, shortCut_);
        break;
    case TActionChange::Enabled: SetEnabled(action->Enabled()); break;
    case TActionChange::Visible: SetVisible(action->Visible()); break;
    case TActionChange::Checked:
        autoCheck_ = action->AutoCheck();
        radioItem_ = action->GroupIndex() > 0;
        groupIndex_ = action->GroupIndex();
        // The action unchecks its own group; only show the state here.
        checked_ = action->Checked();
        if (WantsCheckWidget() != checkWidget_) BuildWidget();
        else ApplyChecked();
        break;
    case TActionChange::ImageIndex: break;
    }
}

void TMenuItem::Click() {
    AssertMainThread("TMenuItem::Click");
    if (!enabled_) return;
    const auto alive = alive_;
    if (!items_.empty()) {  // opening a sub-menu
        if (OnClick) OnClick(*this);
        return;
    }
    if (TAction* action = Action()) {
        action->Execute();
        // Checked changed through the action's notification; show it in any case.
        if (*alive) ApplyChecked();
        return;
    }
    if (autoCheck_) SetChecked(radioItem_ ? true : !checked_);
    if (OnClick) OnClick(*this);
    if (*alive) ApplyChecked();
}

void TMenuItem::OnActivate(GtkMenuItem*, gpointer self) {
    auto* item = static_cast<TMenuItem*>(self);
    GtkWidget* widget = item->widget_;
    g_object_ref(widget);  // the handler may free the item
    const auto alive = item->alive_;
    GuardEvent([&] { item->Click(); });
    // GTK toggled a check item by itself before this handler: the model decides.
    if (*alive) item->ApplyChecked();
    g_object_unref(widget);
}

void TMenuItem::EnumTexts(const TTextVisitor& visit) {
    if (Action() || IsSeparator()) return;
    VisitCaptionAndHint(
        visit, caption_, [this](const std::string& text) { SetCaption(text); }, hint_,
        [this](const std::string& text) { SetHint(text); });
}

// An item's own shortcut (without an action) runs it from the form's accelerators.
gboolean TMenuItem::OnAccel(GtkAccelGroup*, GObject*, guint, GdkModifierType, gpointer self) {
    auto* item = static_cast<TMenuItem*>(self);
    if (!item->enabled_ || !item->visible_) return FALSE;
    GuardEvent([&] { item->Click(); });
    return TRUE;
}

void TMenuItem::ConnectShortCut() {
    if (accel_.Connected() || shortCut_.Empty() || Action()) return;
    TForm* form = TForm::FormOf(this);
    if (!form) return;
    accel_.Connect(form->AccelGroup(), shortCut_, &TMenuItem::OnAccel, this);
}

void TMenuItem::DisconnectShortCut() { accel_.Disconnect(); }

// ---- menus ----

TMenu::TMenu(TComponent* owner, GtkWidget* shell) : TComponent(owner), shell_(shell) {
    g_object_ref_sink(shell_);
    root_.reset(new TMenuItem(TMenuItem::RootTag{}, *this, shell_));
}

TMenu::~TMenu() {
    // The items go before the shell they sit in.
    root_.reset();
    gtk_widget_destroy(shell_);
    g_object_unref(shell_);
}

TMenuItem& TMenu::Add(const std::string& caption, std::string name) {
    return root_->Add(caption, std::move(name));
}

TMainMenu::TMainMenu(TComponent* owner) : TMenu(owner, gtk_menu_bar_new()) {
    AssertMainThread("TMainMenu::TMainMenu");
    gtk_widget_show(Widget());
    if (TForm* form = TForm::FormOf(owner)) form->SetMenuBarWidget(Widget());
}

TPopupMenu::TPopupMenu(TComponent* owner) : TMenu(owner, gtk_menu_new()) {
    AssertMainThread("TPopupMenu::TPopupMenu");
    if (TForm* form = TForm::FormOf(owner))
        gtk_menu_set_screen(GTK_MENU(Widget()), gtk_window_get_screen(form->Window()));
}

void TPopupMenu::Popup() {
    AssertMainThread("TPopupMenu::Popup");
    if (GdkEvent* event = gtk_get_current_event()) {
        // Inside a click handler: GTK places the menu at that event's pointer.
        if (OnPopup) OnPopup(*this);
        gtk_menu_popup_at_pointer(GTK_MENU(Widget()), event);
        gdk_event_free(event);
        return;
    }
    int x = 0;
    int y = 0;
    GdkDisplay* display = gdk_display_get_default();
    if (GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr)
        if (GdkDevice* pointer = gdk_seat_get_pointer(seat))
            gdk_device_get_position(pointer, nullptr, &x, &y);
    Popup(x, y);
}

void TPopupMenu::Popup(int screenX, int screenY) {
    AssertMainThread("TPopupMenu::Popup");
    if (OnPopup) OnPopup(*this);
    GdkScreen* screen = gdk_screen_get_default();
    if (!screen) return;
    GdkWindow* root = gdk_screen_get_root_window(screen);
    // The menu takes its grab from the event that opened it; opened by the program (a timer,
    // a queued call), it gets a pointer press of its own at the place asked for.
    GdkEvent* trigger = gtk_get_current_event();
    if (!trigger) {
        trigger = gdk_event_new(GDK_BUTTON_PRESS);
        trigger->button.window = GDK_WINDOW(g_object_ref(root));
        trigger->button.time = GDK_CURRENT_TIME;
        trigger->button.x = trigger->button.x_root = screenX;
        trigger->button.y = trigger->button.y_root = screenY;
        trigger->button.button = GDK_BUTTON_SECONDARY;
        if (GdkSeat* seat = gdk_display_get_default_seat(gdk_screen_get_display(screen)))
            gdk_event_set_device(trigger, gdk_seat_get_pointer(seat));
    }
    const GdkRectangle at{screenX, screenY, 1, 1};
    gtk_menu_popup_at_rect(GTK_MENU(Widget()), root, &at, GDK_GRAVITY_NORTH_WEST,
                           GDK_GRAVITY_NORTH_WEST, trigger);
    gdk_event_free(trigger);
}

void TPopupMenu::Close() {
    AssertMainThread("TPopupMenu::Close");
    gtk_menu_popdown(GTK_MENU(Widget()));
}

bool TPopupMenu::IsOpen() const { return gtk_widget_get_mapped(Widget()); }

}  // namespace quenvail::widgets
