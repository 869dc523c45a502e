#pragma once
// A toolbar of buttons with captions below (or beside) their pictures, taken from an image
// list at the width the screen's resolution asks for. A button bound to an action shows
// the action's caption, hint, picture, enabled, visible and checked state and runs it.
// Placed under the menu bar of its owner form.

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/widgets/Widgets.Actions.h"
#include "platform/widgets/Widgets.Components.h"
#include "platform/widgets/Widgets.ImageList.h"

namespace quenvail::widgets {

class TToolButton;

enum class TToolButtonStyle { tbsButton, tbsCheck, tbsSeparator };

class TToolBar : public TComponent {
public:
    explicit TToolBar(TComponent* owner = nullptr);
    ~TToolBar() override;

    GtkWidget* Widget() const { return toolbar_; }

    // A new button owned by the toolbar, added last.
    TToolButton& Add(TToolButtonStyle style = TToolButtonStyle::tbsButton, std::string name = {});
    int ButtonCount() const { return static_cast<int>(buttons_.size()); }
    TToolButton& Button(int index) const { return *buttons_.at(static_cast<size_t>(index)); }

    // Captions under the pictures (the default), beside them (List), or none.
    bool ShowCaptions() const { return showCaptions_; }
    void SetShowCaptions(bool on);
    bool List() const { return list_; }
    void SetList(bool on);
    // The least size of every button (0: as large as its content needs).
    void SetButtonSize(int width, int height);
    int ButtonWidth() const { return buttonWidth_; }
    int ButtonHeight() const { return buttonHeight_; }

    // The pictures (nullptr: captions only). The list must outlive the toolbar or be
    // destroyed first (the toolbar then drops its pictures).
    TCustomImageList* Images() const { return images_; }
    void SetImages(TCustomImageList* images);
    // The width pictures are drawn at: the list's design width for the screen's pixels per
    // inch, unless set here (0 returns to that).
    int ImageWidth() const;
    void SetImageWidth(int width);

private:
    friend class TToolButton;
    void Insert(TToolButton* button);
    void Remove(TToolButton* button);
    void ApplyStyle();
    void RefreshPictures();

    GtkWidget* toolbar_;
    std::vector<TToolButton*> buttons_;
    std::vector<std::unique_ptr<TToolButton>> owned_;
    bool showCaptions_ = true;
    bool list_ = false;
    int buttonWidth_ = 0;
    int buttonHeight_ = 0;
    TCustomImageList* images_ = nullptr;
    int imageWidth_ = 0;
    TChangeLink imagesLink_;
};

class TToolButton : public TComponent, private TActionLink {
public:
    // On a toolbar: added to it last.
    explicit TToolButton(TToolBar& toolbar, TToolButtonStyle style = TToolButtonStyle::tbsButton);
    ~TToolButton() override;

    TToolButtonStyle Style() const { return style_; }
    GtkWidget* Widget() const { return GTK_WIDGET(item_); }

    const std::string& Caption() const { return caption_; }
    void SetCaption(const std::string& caption);
    const std::string& Hint() const { return hint_; }
    void SetHint(const std::string& hint);
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    bool Visible() const { return visible_; }
    void SetVisible(bool visible);
    // The pressed state of a tbsCheck button.
    bool Down() const { return down_; }
    void SetDown(bool down);
    int ImageIndex() const { return imageIndex_; }
    void SetImageIndex(int index);
    intptr_t Tag = 0;

    TAction* Action() const { return TActionLink::Action(); }
    void SetAction(TAction* action);

    // Runs on a click unless an action is bound (the action runs instead).
    std::function<void(TToolButton&)> OnClick;
    void Click();

    void EnumTexts(const TTextVisitor& visit) override;

private:
    friend class TToolBar;
    void ActionChanged(TActionChange what) override;
    void ApplyPicture();
    void ApplySize();
    void ApplyDown();
    static void OnClicked(GtkToolButton*, gpointer self);

    TToolBar* toolbar_;
    TToolButtonStyle style_;
    GtkToolItem* item_;
    gulong clickHandler_ = 0;
    std::string caption_;
    std::string hint_;
    bool enabled_ = true;
    bool visible_ = true;
    bool down_ = false;
    int imageIndex_ = -1;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace quenvail::widgets
