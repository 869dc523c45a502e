#pragma once
// Menus: a menu bar at the top of a form (TMainMenu) and pop-up menus shown at the pointer
// (TPopupMenu), made of items with captions ("&" marks the mnemonic; "-" alone makes a
// separator), hints, shortcuts, check and radio items and sub-menus. An item bound to an
// action takes the action's caption, hint, shortcut, enabled, visible and checked state and
// runs the action when chosen.
//
// Sub-items are owned by their parent item (and the top items by the menu), so a form's
// walk over its components reaches every item in menu order.

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/widgets/Widgets.AccelBinding.h"
#include "platform/widgets/Widgets.Actions.h"
#include "platform/widgets/Widgets.Components.h"

namespace quenvail::widgets {

class TMenu;

class TMenuItem : public TComponent, private TActionLink {
public:
    // Owned by a menu: a top item of it; owned by an item: a sub-item of it; else free.
    explicit TMenuItem(TComponent* owner = nullptr);
    ~TMenuItem() override;

    // A new sub-item owned by this item (it lives as long as this item).
    TMenuItem& Add(const std::string& caption = {}, std::string name = {});
    TMenuItem& AddSeparator();
    int Count() const { return static_cast<int>(items_.size()); }
    TMenuItem& Item(int index) const { return *items_.at(static_cast<size_t>(index)); }
    TMenuItem* Parent() const { return parent_; }
    // Where this item is among its parent's items, -1 for a free item.
    int MenuIndex() const;

    const std::string& Caption() const { return caption_; }
    void SetCaption(const std::string& caption);
    bool IsSeparator() const { return caption_ == "-"; }
    const std::string& Hint() const { return hint_; }
    void SetHint(const std::string& hint);
    const TShortCut& ShortCut() const { return shortCut_; }
    void SetShortCut(const TShortCut& shortcut);
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    bool Visible() const { return visible_; }
    void SetVisible(bool visible);
    bool Checked() const { return checked_; }
    // A checked radio item unchecks the radio items of the same GroupIndex beside it.
    void SetChecked(bool checked);
    bool AutoCheck() const { return autoCheck_; }
    void SetAutoCheck(bool on);
    bool RadioItem() const { return radioItem_; }
    void SetRadioItem(bool on);
    int GroupIndex() const { return groupIndex_; }
    void SetGroupIndex(int index);
    // The default item of a menu shows its caption in bold (what a double click does).
    bool Default() const { return default_; }
    void SetDefault(bool on);
    intptr_t Tag = 0;

    TAction* Action() const { return TActionLink::Action(); }
    void SetAction(TAction* action);

    // Runs when the item is chosen (after the auto-check), unless an action is bound: the
    // action runs instead.
    std::function<void(TMenuItem&)> OnClick;
    // Chooses the item as the user would.
    void Click();

    GtkWidget* Widget() const { return widget_; }
    // The sub-menu's GtkMenu (made with the first sub-item), or nullptr.
    GtkWidget* SubMenu() const { return subMenu_; }

    // Items bound to an action leave their texts to the action.
    void EnumTexts(const TTextVisitor& visit) override;

private:
    friend class TMenu;
    struct RootTag {};
    TMenuItem(RootTag, TMenu& menu, GtkWidget* shell);

    void ActionChanged(TActionChange what) override;
    void ActionDestroyed() override {}

    void Insert(TMenuItem* child);
    void Remove(TMenuItem* child);
    GtkWidget* ChildShell();
    bool WantsCheckWidget() const;
    void BuildWidget();
    void ApplyAll();
    void ApplyLabel();
    void ApplyChecked();
    void UncheckRadioSiblings();
    void ConnectShortCut();
    void DisconnectShortCut();
    static void OnActivate(GtkMenuItem*, gpointer self);
    static gboolean OnAccel(GtkAccelGroup*, GObject*, guint, GdkModifierType, gpointer self);

    TMenu* menu_ = nullptr;        // the root item's menu
    TMenuItem* parent_ = nullptr;
    std::vector<TMenuItem*> items_;
    std::vector<std::unique_ptr<TMenuItem>> owned_;
    GtkWidget* widget_ = nullptr;  // the GtkMenuItem; the root item has none
    GtkWidget* shell_ = nullptr;   // the root item's menu bar or menu
    GtkWidget* subMenu_ = nullptr;
    gulong activateHandler_ = 0;
    bool checkWidget_ = false;     // widget_ is a GtkCheckMenuItem

    std::string caption_;
    std::string hint_;
    TShortCut shortCut_;
    bool enabled_ = true;
    bool visible_ = true;
    bool checked_ = false;
    bool autoCheck_ = false;
    bool radioItem_ = false;
    bool default_ = false;
    int groupIndex_ = 0;
    TAccelBinding accel_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// What TMainMenu and TPopupMenu share: the root item that holds the top items.
class TMenu : public TComponent {
public:
    ~TMenu() override;
    TMenuItem& Items() { return *root_; }
    // A new top item owned by the menu.
    TMenuItem& Add(const std::string& caption = {}, std::string name = {});
    GtkWidget* Widget() const { return shell_; }

protected:
    TMenu(TComponent* owner, GtkWidget* shell);

private:
    friend class TMenuItem;
    GtkWidget* shell_;
    std::unique_ptr<TMenuItem> root_;
};

// The menu bar of a form: placed at the top of the owner form when it has one.
class TMainMenu : public TMenu {
public:
    explicit TMainMenu(TComponent* owner = nullptr);
};

class TPopupMenu : public TMenu {
public:
    explicit TPopupMenu(TComponent* owner = nullptr);

    // Runs before the menu opens (fill or enable items there).
    std::function<void(TPopupMenu&)> OnPopup;
    // Opens the menu at the mouse pointer.
    void Popup();
    // Opens the menu with its top-left corner at a point of the screen.
    void Popup(int screenX, int screenY);
    void Close();
    bool IsOpen() const;
};

}  // namespace quenvail::widgets
