#pragma once
// Actions: one command with its caption, hint, shortcut, picture and state, shared by every
// menu item, tool button and button bound to it. The bound widgets follow the action
// (caption, hint, enabled, visible, checked); activating any of them runs the action.
//
// An action list groups the actions of a form: it registers their shortcuts in the form's
// accelerator group (an entry or text view with the focus keeps its editing keys, see
// Widgets.Forms.h), keeps radio groups (actions with the same GroupIndex above 0: checking
// one unchecks the others) and runs the update handlers (OnUpdate) from a throttled timer:
// soon after input, at most once per gap, and once per period otherwise.
//
// Captions use "&" for the mnemonic ("&File"); see Widgets.Actions.Text.h.

#include <gtk/gtk.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/widgets/Widgets.AccelBinding.h"
#include "platform/widgets/Widgets.Actions.Text.h"
#include "platform/widgets/Widgets.Actions.Throttle.h"
#include "platform/widgets/Widgets.Components.h"
#include "platform/widgets/Widgets.TimerClock.h"

namespace quenvail::widgets {

class TAction;
class TActionList;

enum class TActionChange { Caption, Hint, ShortCut, Enabled, Visible, Checked, ImageIndex };

// The client side of a binding: a menu item, tool button or button derives from it (or
// holds a TWidgetActionLink) and hears every change of its action.
class TActionLink {
public:
    TActionLink() = default;
    virtual ~TActionLink();
    TActionLink(const TActionLink&) = delete;
    TActionLink& operator=(const TActionLink&) = delete;

    TAction* Action() const { return action_; }
    // Binds to action (nullptr unbinds) and reports every property once, so the client
    // takes the action's state at once.
    void SetAction(TAction* action);
    // Runs the action for the client (a click): false without an action or when disabled.
    bool ExecuteAction();

protected:
    virtual void ActionChanged(TActionChange what) = 0;
    // The action is being destroyed; Action() is already nullptr.
    virtual void ActionDestroyed() {}

private:
    friend class TAction;
    TAction* action_ = nullptr;
};

class TAction : public TComponent {
public:
    // An action whose owner is an action list joins that list.
    explicit TAction(TComponent* owner = nullptr);
    ~TAction() override;

    TActionList* ActionList() const { return list_; }

    const std::string& Caption() const { return caption_; }
    void SetCaption(const std::string& caption);
    const std::string& Hint() const { return hint_; }
    void SetHint(const std::string& hint);
    const TShortCut& ShortCut() const { return shortCut_; }
    void SetShortCut(const TShortCut& shortcut);
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    bool Visible() const { return visible_; }
    void SetVisible(bool visible);
    bool Checked() const { return checked_; }
    // Checking an action of a radio group (GroupIndex above 0, same list) unchecks the
    // others of the group.
    void SetChecked(bool checked);
    // Running the action toggles Checked first (a checked radio action stays checked).
    bool AutoCheck() const { return autoCheck_; }
    void SetAutoCheck(bool on) { autoCheck_ = on; }
    int GroupIndex() const { return groupIndex_; }
    void SetGroupIndex(int index);
    int ImageIndex() const { return imageIndex_; }
    void SetImageIndex(int index);
    const std::string& Category() const { return category_; }
    void SetCategory(std::string category) { category_ = std::move(category); }
    intptr_t Tag = 0;

    std::function<void(TAction&)> OnExecute;
    std::function<void(TAction&)> OnUpdate;

    // Runs the action when it is enabled: auto-check, then OnExecute. Returns whether it
    // ran. The list's update handlers run soon after.
    bool Execute();
    // Runs OnUpdate; false when there is none.
    bool Update();

    void EnumTexts(const TTextVisitor& visit) override;

private:
    friend class TActionList;
    friend class TActionLink;
    friend class TWidgetActionLink;
    void Changed(TActionChange what);
    void UncheckGroupPeers();
    void ConnectShortCut();
    void DisconnectShortCut();
    static gboolean OnAccel(GtkAccelGroup*, GObject*, guint, GdkModifierType, gpointer self);

    TActionList* list_ = nullptr;
    std::vector<TActionLink*> links_;
    std::string caption_;
    std::string hint_;
    TShortCut shortCut_;
    bool enabled_ = true;
    bool visible_ = true;
    bool checked_ = false;
    bool autoCheck_ = false;
    int groupIndex_ = 0;
    int imageIndex_ = -1;
    std::string category_;
    TAccelBinding accel_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

class TActionList : public TComponent {
public:
    // Shortcuts go to the accelerator group of the form among the owners (if any).
    explicit TActionList(TComponent* owner = nullptr);
    ~TActionList() override;

    // A new action owned by the list (it lives as long as the list).
    TAction& NewAction(std::string name = {});
    const std::vector<TAction*>& Actions() const { return actions_; }
    int ActionCount() const { return static_cast<int>(actions_.size()); }
    TAction* Find(const std::string& name) const;

    // Where shortcuts are registered (the owner form's group by default; nullptr: none).
    GtkAccelGroup* AccelGroup() const { return accelGroup_; }
    void SetAccelGroup(GtkAccelGroup* group);

    // Runs every action's OnUpdate now (skipped while the owner form is hidden).
    void UpdateActions();
    // Input happened: the handlers run soon, throttled.
    void RequestUpdate();
    // Default: after input at most every 100 ms, otherwise every 500 ms.
    void SetUpdateTiming(uint32_t gapMs, uint32_t periodMs);
    const TUpdateThrottle& Throttle() const { return throttle_; }
    // How many times the update handlers ran (for diagnostics and tests).
    uint64_t UpdateRuns() const { return updateRuns_; }
    // The time source of the updates: the GLib loop's by default; tests hand in a clock
    // they move by hand and its reading in milliseconds.
    void SetClock(TTimerClock& clock, std::function<uint64_t()> nowMs);

private:
    friend class TAction;
    void Join(TAction* action);
    void Leave(TAction* action);
    void Arm();
    void OnTimer();

    std::vector<TAction*> actions_;
    std::vector<std::unique_ptr<TAction>> owned_;
    GtkAccelGroup* accelGroup_ = nullptr;
    TUpdateThrottle throttle_{100, 500};
    TTimerClock* clock_;
    std::function<uint64_t()> nowMs_;
    TTimerClock::THandle timer_ = 0;
    uint64_t timerDue_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    uint64_t updateRuns_ = 0;
};

// Keeps a GTK widget in step with an action: a button, toggle, check or radio button, a
// menu item, check or radio menu item, or a tool button or toggle tool button. Caption
// (with its mnemonic), hint (tooltip), enabled (sensitive), visible and checked (active)
// follow the action; a click or activation runs it, and the widget's checked state is
// then set back to the action's (GTK toggles it by itself first). A toggle widget runs the
// action once per change the user makes, a radio widget only when it becomes checked;
// states the link sets itself run nothing.
class TWidgetActionLink : public TActionLink {
public:
    TWidgetActionLink(GtkWidget* widget, TAction* action);
    ~TWidgetActionLink() override;
    GtkWidget* Widget() const { return widget_; }

protected:
    void ActionChanged(TActionChange what) override;

private:
    static void OnActivate(GtkWidget*, gpointer self);
    void ShowChecked();
    GtkWidget* widget_;
    gulong handler_ = 0;
    bool showing_ = false;             // the link itself is setting the widget's state
    GtkWidget* radioPeer_ = nullptr;  // see NewHiddenRadioPeer
};

// Shows shortcut beside a menu item's caption (display only: the action list or the
// menu registers the key itself).
void ShowShortCutOnMenuItem(GtkWidget* menuItem, const TShortCut& shortcut);

}  // namespace quenvail::widgets
