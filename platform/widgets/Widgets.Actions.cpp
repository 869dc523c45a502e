#include "platform/widgets/Widgets.Actions.h"

#include <algorithm>

#include "platform/widgets/Widgets.EventGuard.h"
#include "platform/widgets/Widgets.Forms.h"
#include "platform/widgets/Widgets.MainThread.h"

namespace quenvail::widgets {

namespace {

uint64_t NowMs() { return static_cast<uint64_t>(g_get_monotonic_time() / 1000); }

std::vector<TActionList*>& LiveLists() {
    static std::vector<TActionList*> lists;
    return lists;
}

// Input anywhere in the process asks every action list for an update (throttled by each
// list). An emission hook sees the key and button presses of every widget without being
// connected to each one.
gboolean InputHook(GSignalInvocationHint*, guint, const GValue*, gpointer) {
    for (TActionList* list : LiveLists()) list->RequestUpdate();
    return TRUE;
}

void InstallInputHooks() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    // The class must exist before its signals can be looked up.
    gpointer klass = g_type_class_ref(GTK_TYPE_WIDGET);
    for (const char* name : {"key-press-event", "button-press-event"}) {
        const guint id = g_signal_lookup(name, GTK_TYPE_WIDGET);
        if (id) g_signal_add_emission_hook(id, 0, &InputHook, nullptr, nullptr);
    }
    g_type_class_unref(klass);
}

}  // namespace

// ---- TActionLink ----

TActionLink::~TActionLink() { SetAction(nullptr); }

void TActionLink::SetAction(TAction* action) {
    if (action_ == action) return;
    if (action_) {
        auto& links = action_->links_;
        links.erase(std::remove(links.begin(), links.end(), this), links.end());
    }
    action_ = action;
    if (!action_) return;
    action_->links_.push_back(this);
    for (TActionChange what : {TActionChange::Caption, TActionChange::Hint,
                               TActionChange::ShortCut, TActionChange::Enabled,
                               TActionChange::Visible, TActionChange::Checked,
                               TActionChange::ImageIndex})
        ActionChanged(what);
}

bool TActionLink::ExecuteAction() { return action_ && action_->Execute(); }

// ---- TAction ----

TAction::TAction(TComponent* owner) : TComponent(owner) {
    AssertMainThread("TAction::TAction");
    if (auto* list = dynamic_cast<TActionList*>(owner)) list->Join(this);
}

TAction::~TAction() {
    *alive_ = false;
    DisconnectShortCut();
    const std::vector<TActionLink*> links = links_;
    links_.clear();
    for (TActionLink* link : links) {
        link->action_ = nullptr;
        link->ActionDestroyed();
    }
    if (list_) list_->Leave(this);
}

void TAction::Changed(TActionChange what) {
    const std::vector<TActionLink*> links = links_;
    for (TActionLink* link : links)
        if (std::find(links_.begin(), links_.end(), link) != links_.end()) link->ActionChanged(what);
}

void TAction::SetCaption(const std::string& caption) {
    AssertMainThread("TAction::SetCaption");
    if (caption == caption_) return;
    caption_ = caption;
    Changed(TActionChange::Caption);
}

void TAction::SetHint(const std::string& hint) {
    if (hint == hint_) return;
    hint_ = hint;
    Changed(TActionChange::Hint);
}

void TAction::SetShortCut(const TShortCut& shortcut) {
    if (shortcut == shortCut_) return;
    DisconnectShortCut();
    shortCut_ = shortcut;
    ConnectShortCut();
    Changed(TActionChange::ShortCut);
}

void TAction::SetEnabled(bool enabled) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    Changed(TActionChange::Enabled);
}

void TAction::SetVisible(bool visible) {
    if (visible == visible_) return;
    visible_ = visible;
    Changed(TActionChange::Visible);
}

void TAction::SetChecked(bool checked) {
    AssertMainThread("TAction::SetChecked");
    if (checked == checked_) return;
    checked_ = checked;
    if (checked_) UncheckGroupPeers();
    Changed(TActionChange::Checked);
}

void TAction::SetGroupIndex(int index) {
    if (index == groupIndex_) return;
    groupIndex_ = index;
    if (checked_) UncheckGroupPeers();
}

void TAction::SetImageIndex(int index) {
    if (index == imageIndex_) return;
    imageIndex_ = index;
    Changed(TActionChange::ImageIndex);
}

void TAction::UncheckGroupPeers() {
    if (groupIndex_ <= 0 || !list_) return;
    for (TAction* peer : list_->actions_)
        if (peer != this && peer->groupIndex_ == groupIndex_) peer->SetChecked(false);
}

bool TAction::Execute() {
    AssertMainThread("TAction::Execute");
    if (!enabled_) return false;
    const auto alive = alive_;
    if (autoCheck_ && !(checked_ && groupIndex_ > 0)) SetChecked(!checked_);
    if (OnExecute) OnExecute(*this);
    if (*alive && list_) list_->RequestUpdate();
    return true;
}

bool TAction::Update() {
    if (!OnUpdate) return false;
    OnUpdate(*this);
    return true;
}

void TAction::EnumTexts(const TTextVisitor& visit) {
    VisitCaptionAndHint(
        visit, caption_, [this](const std::string& text) { SetCaption(text); }, hint_,
        [this](const std::string& text) { SetHint(text); });
}

// A shortcut runs its action only when the action is enabled after its update handler
// has had its say, so a key never runs what the menu would show greyed; a disabled
// action leaves the key to the focused control.
gboolean TAction::OnAccel(GtkAccelGroup*, GObject*, guint, GdkModifierType, gpointer self) {
    auto* action = static_cast<TAction*>(self);
    const auto alive = action->alive_;
    GuardEvent([&] { action->Update(); });
    if (!*alive || !action->enabled_ || !action->visible_) return FALSE;
    GuardEvent([&] { action->Execute(); });
    return TRUE;
}

void TAction::ConnectShortCut() {
    if (shortCut_.Empty() || !list_ || !list_->accelGroup_) return;
    accel_.Connect(list_->accelGroup_, shortCut_, &TAction::OnAccel, this);
}

void TAction::DisconnectShortCut() { accel_.Disconnect(); }

// ---- TActionList ----

TActionList::TActionList(TComponent* owner)
    : TComponent(owner), clock_(&GLibTimerClock()), nowMs_(&NowMs) {
    AssertMainThread("TActionList::TActionList");
    if (TForm* form = TForm::FormOf(owner)) accelGroup_ = form->AccelGroup();
    if (accelGroup_) g_object_ref(accelGroup_);
    LiveLists().push_back(this);
    InstallInputHooks();
    Arm();
}

TActionList::~TActionList() {
    *alive_ = false;
    auto& lists = LiveLists();
    lists.erase(std::remove(lists.begin(), lists.end(), this), lists.end());
    if (timer_) clock_->Stop(timer_);
    owned_.clear();
    for (TAction* action : actions_) {
        action->DisconnectShortCut();
        action->list_ = nullptr;
    }
    actions_.clear();
    if (accelGroup_) g_object_unref(accelGroup_);
}

TAction& TActionList::NewAction(std::string name) {
    owned_.push_back(std::make_unique<TAction>(this));
    owned_.back()->SetName(std::move(name));
    return *owned_.back();
}

TAction* TActionList::Find(const std::string& name) const {
    for (TAction* action : actions_)
        if (action->Name() == name) return action;
    return nullptr;
}

void TActionList::Join(TAction* action) {
    action->list_ = this;
    actions_.push_back(action);
    action->ConnectShortCut();
}

void TActionList::Leave(TAction* action) {
    actions_.erase(std::remove(actions_.begin(), actions_.end(), action), actions_.end());
    action->list_ = nullptr;
}

void TActionList::SetAccelGroup(GtkAccelGroup* group) {
    if (group == accelGroup_) return;
    for (TAction* action : actions_) action->DisconnectShortCut();
    if (accelGroup_) g_object_unref(accelGroup_);
    accelGroup_ = group;
    if (accelGroup_) g_object_ref(accelGroup_);
    for (TAction* action : actions_) action->ConnectShortCut();
}

void TActionList::UpdateActions() {
    AssertMainThread("TActionList::UpdateActions");
    ++updateRuns_;
    if (TForm* form = TForm::FormOf(Owner()); form && !form->Visible()) return;
    // A handler may destroy actions of the list: walk a copy and skip those gone.
    const std::vector<TAction*> actions = actions_;
    for (TAction* action : actions)
        if (std::find(actions_.begin(), actions_.end(), action) != actions_.end()) action->Update();
}

void TActionList::RequestUpdate() {
    if (throttle_.InputPending()) return;
    throttle_.Input(nowMs_());
    Arm();
}

void TActionList::SetUpdateTiming(uint32_t gapMs, uint32_t periodMs) {
    throttle_ = TUpdateThrottle(gapMs, periodMs);
    Arm();
}

void TActionList::SetClock(TTimerClock& clock, std::function<uint64_t()> nowMs) {
    if (timer_) clock_->Stop(timer_);
    timer_ = 0;
    clock_ = &clock;
    nowMs_ = std::move(nowMs);
    throttle_ = TUpdateThrottle(throttle_.Gap(), throttle_.Period());
    Arm();
}

// One timer at a time, set for when the throttle says the next update is due; input that
// makes it due earlier moves the timer forward.
void TActionList::Arm() {
    const uint64_t now = nowMs_();
    const uint64_t due = now + throttle_.DueIn(now);
    if (timer_ && timerDue_ <= due) return;
    if (timer_) clock_->Stop(timer_);
    timerDue_ = due;
    timer_ = clock_->Start(static_cast<uint32_t>(due - now), [this] { OnTimer(); });
}

void TActionList::OnTimer() {
    clock_->Stop(timer_);  // one tick per arming
    timer_ = 0;
    const uint64_t now = nowMs_();
    if (throttle_.DueIn(now) == 0) {
        throttle_.Ran(now);
        const auto alive = alive_;
        GuardEvent([&] { UpdateActions(); });
        if (!*alive) return;  // a handler ended the list (its form closed and freed)
    }
    Arm();
}

// ---- TWidgetActionLink ----

namespace {

bool IsToggle(GtkWidget* widget) {
    return GTK_IS_CHECK_MENU_ITEM(widget) || GTK_IS_TOGGLE_TOOL_BUTTON(widget) ||
           GTK_IS_TOGGLE_BUTTON(widget);
}

bool IsRadio(GtkWidget* widget) {
    return GTK_IS_RADIO_MENU_ITEM(widget) || GTK_IS_RADIO_TOOL_BUTTON(widget) ||
           GTK_IS_RADIO_BUTTON(widget);
}

bool IsActive(GtkWidget* widget) {
    if (GTK_IS_CHECK_MENU_ITEM(widget)) return gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(widget));
    if (GTK_IS_TOGGLE_TOOL_BUTTON(widget))
        return gtk_toggle_tool_button_get_active(GTK_TOGGLE_TOOL_BUTTON(widget));
    if (GTK_IS_TOGGLE_BUTTON(widget)) return gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(widget));
    return false;
}

void SetActive(GtkWidget* widget, bool active) {
    if (GTK_IS_CHECK_MENU_ITEM(widget))
        gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(widget), active);
    else if (GTK_IS_TOGGLE_TOOL_BUTTON(widget))
        gtk_toggle_tool_button_set_active(GTK_TOGGLE_TOOL_BUTTON(widget), active);
    else if (GTK_IS_TOGGLE_BUTTON(widget))
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(widget), active);
}

// A hidden member of a radio widget's group: GTK never unchecks the active radio widget
// by itself, so unchecking it means checking this one.
GtkWidget* NewHiddenRadioPeer(GtkWidget* radio) {
    GtkWidget* peer = nullptr;
    if (GTK_IS_RADIO_MENU_ITEM(radio))
        peer = gtk_radio_menu_item_new_from_widget(GTK_RADIO_MENU_ITEM(radio));
    else if (GTK_IS_RADIO_TOOL_BUTTON(radio))
        peer = GTK_WIDGET(gtk_radio_tool_button_new_from_widget(GTK_RADIO_TOOL_BUTTON(radio)));
    else
        peer = gtk_radio_button_new_from_widget(GTK_RADIO_BUTTON(radio));
    g_object_ref_sink(peer);
    return peer;
}

}  // namespace

// A toggle or radio widget is heard through "toggled": GTK emits "clicked" (and a menu
// item's "activate") also when it sets the state itself, such as on the radio widget a
// group unchecks, which must not run that widget's action.
TWidgetActionLink::TWidgetActionLink(GtkWidget* widget, TAction* action) : widget_(widget) {
    AssertMainThread("TWidgetActionLink");
    g_object_ref(widget_);
    const char* signal = IsToggle(widget_)         ? "toggled"
                         : GTK_IS_MENU_ITEM(widget_) ? "activate"
                                                     : "clicked";
    handler_ = g_signal_connect(widget_, signal, G_CALLBACK(&TWidgetActionLink::OnActivate), this);
    SetAction(action);
}

TWidgetActionLink::~TWidgetActionLink() {
    SetAction(nullptr);
    g_signal_handler_disconnect(widget_, handler_);
    if (radioPeer_) {
        gtk_widget_destroy(radioPeer_);
        g_object_unref(radioPeer_);
    }
    g_object_unref(widget_);
}

void TWidgetActionLink::OnActivate(GtkWidget*, gpointer self) {
    auto* link = static_cast<TWidgetActionLink*>(self);
    if (link->showing_) return;  // the link sets the state: no pick of the user
    // A radio widget is picked when it becomes checked; the one its group unchecks is not.
    if (IsRadio(link->widget_) && !IsActive(link->widget_)) return;
    // The link may die in the action's handler (a form closed and freed): keep the widget.
    GtkWidget* widget = link->widget_;
    g_object_ref(widget);
    TAction* action = link->Action();
    std::shared_ptr<bool> alive = action ? action->alive_ : nullptr;
    GuardEvent([&] { link->ExecuteAction(); });
    // GTK has toggled a check item or toggle button by itself: the action decides.
    if (alive && *alive && link->Action() == action) link->ShowChecked();
    g_object_unref(widget);
}

void TWidgetActionLink::ShowChecked() {
    if (!IsToggle(widget_)) return;
    const bool checked = Action() && Action()->Checked();
    if (IsActive(widget_) == checked) return;
    showing_ = true;
    if (!checked && IsRadio(widget_)) {
        if (!radioPeer_) radioPeer_ = NewHiddenRadioPeer(widget_);
        SetActive(radioPeer_, true);
    } else {
        SetActive(widget_, checked);
    }
    showing_ = false;
}

void TWidgetActionLink::ActionChanged(TActionChange what) {
    TAction* action = Action();
    if (!action) return;
    switch (what) {
    case TActionChange::Caption: {
        const std::string label = MnemonicToGtk(action->Caption());
        if (GTK_IS_MENU_ITEM(widget_)) {
            gtk_menu_item_set_use_underline(GTK_MENU_ITEM(widget_), TRUE);
            gtk_menu_item_set_label(GTK_MENU_ITEM(widget_), label.c_str());
        } else if (GTK_IS_TOOL_BUTTON(widget_)) {
            gtk_tool_button_set_use_underline(GTK_TOOL_BUTTON(widget_), TRUE);
            gtk_tool_button_set_label(GTK_TOOL_BUTTON(widget_), label.c_str());
        } else if (GTK_IS_BUTTON(widget_)) {
            gtk_button_set_use_underline(GTK_BUTTON(widget_), TRUE);
            gtk_button_set_label(GTK_BUTTON(widget_), label.c_str());
        }
        break;
    }
    case TActionChange::Hint: {
        const std::string tip = ShortHint(action->Hint());
        gtk_widget_set_tooltip_text(widget_, tip.empty() ? nullptr : tip.c_str());
        break;
    }
    case TActionChange::ShortCut:
        if (GTK_IS_MENU_ITEM(widget_)) ShowShortCutOnMenuItem(widget_, action->ShortCut());
        break;
    case TActionChange::Enabled:
        gtk_widget_set_sensitive(widget_, action->Enabled());
        break;
    case TActionChange::Visible:
        gtk_widget_set_visible(widget_, action->Visible());
        break;
    case TActionChange::Checked:
        ShowChecked();
        break;
    case TActionChange::ImageIndex:
        break;  // pictures belong to the toolbar's and menu's own links
    }
}

void ShowShortCutOnMenuItem(GtkWidget* menuItem, const TShortCut& shortcut) {
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(menuItem));
    if (child && GTK_IS_ACCEL_LABEL(child))
        gtk_accel_label_set_accel(GTK_ACCEL_LABEL(child), shortcut.Key, shortcut.Modifiers);
}

}  // namespace quenvail::widgets
