/*
 * Wraps a GTK toolbar and its items so that settings live in C++ fields and small Apply methods
 * push them to the widgets. A button's constructor inserts it into the toolbar's list, and its
 * destructor takes it out again, so toolbar-wide changes reach the buttons by walking that list.
 * Pictures are pulled: a change of list or width makes each button ask the toolbar for both again.
 * A GTK click arrives in OnClicked, which passes it to Click, where a bound action or the OnClick
 * handler runs. Handlers may delete the button, so a shared alive flag is checked afterwards.
 */
#include "platform/widgets/Widgets.ToolBar.h"

#include <algorithm>

#include "platform/widgets/Widgets.EventGuard.h"
#include "platform/widgets/Widgets.Forms.h"
#include "platform/widgets/Widgets.MainThread.h"
#include "platform/widgets/Widgets.PixelsToGtk.h"
#include "platform/widgets/Widgets.Screen.h"

namespace quenvail::widgets {

// ---- TToolBar ----

TToolBar::TToolBar(TComponent* owner) : TComponent(owner) {
    AssertMainThread("TToolBar::TToolBar");
    toolbar_ = gtk_toolbar_new();
    // Turns the floating reference into one this object holds, which the destructor gives back
    // after destroying the widget.
    g_object_ref_sink(toolbar_);
    gtk_toolbar_set_show_arrow(GTK_TOOLBAR(toolbar_), TRUE);
    ApplyStyle();
    gtk_widget_show(toolbar_);
    imagesLink_.OnChange = [this](TCustomImageList&) { RefreshPictures(); };
    imagesLink_.OnListDestroyed = [this](TCustomImageList&) {
        // Cleared before the refresh, so the buttons drop their pictures and the destructor does
        // not unregister from a list that is gone.
        images_ = nullptr;
        RefreshPictures();
    };
    if (TForm* form = TForm::FormOf(owner)) form->SetToolBarWidget(toolbar_);
}

TToolBar::~TToolBar() {
    if (images_) images_->UnRegisterChanges(imagesLink_);
    // Each owned button calls Remove as it dies, so buttons_ must still be intact here. What is
    // left afterwards are buttons made without Add; they lose their back pointer so that their own
    // destructors skip Remove.
    owned_.clear();
    for (TToolButton* button : buttons_) button->toolbar_ = nullptr;
    buttons_.clear();
    gtk_widget_destroy(toolbar_);
    g_object_unref(toolbar_);
}

TToolButton& TToolBar::Add(TToolButtonStyle style, std::string name) {
    // The constructor already puts the button on the toolbar through Insert; owned_ only holds its
    // lifetime.
    owned_.push_back(std::make_unique<TToolButton>(*this, style));
    owned_.back()->SetName(std::move(name));
    return *owned_.back();
}

void TToolBar::Insert(TToolButton* button) {
    buttons_.push_back(button);
    // Position -1 appends, which keeps the GTK order equal to the order of buttons_.
    gtk_toolbar_insert(GTK_TOOLBAR(toolbar_), button->item_, -1);
}

void TToolBar::Remove(TToolButton* button) {
    buttons_.erase(std::remove(buttons_.begin(), buttons_.end(), button), buttons_.end());
    GtkWidget* item = GTK_WIDGET(button->item_);
    // GTK accepts only a current child here, so the parent is checked first.
    if (gtk_widget_get_parent(item) == toolbar_) gtk_container_remove(GTK_CONTAINER(toolbar_), item);
}

// list_ matters only while captions are shown: with both on the style is BOTH_HORIZ, with captions
// off it is ICONS whatever list_ says.
void TToolBar::ApplyStyle() {
    GtkToolbarStyle style = GTK_TOOLBAR_ICONS;
    if (showCaptions_) style = list_ ? GTK_TOOLBAR_BOTH_HORIZ : GTK_TOOLBAR_BOTH;
    gtk_toolbar_set_style(GTK_TOOLBAR(toolbar_), style);
}

void TToolBar::SetShowCaptions(bool on) {
    showCaptions_ = on;
    ApplyStyle();
}

void TToolBar::SetList(bool on) {
    list_ = on;
    ApplyStyle();
}

// Negative sizes become 0, which ApplySize hands to GTK as -1, its natural size: (-5, 32) is
// stored as 0 and 32 and requested as -1 by 32.
void TToolBar::SetButtonSize(int width, int height) {
    buttonWidth_ = std::max(width, 0);
    buttonHeight_ = std::max(height, 0);
    for (TToolButton* button : buttons_) button->ApplySize();
}

void TToolBar::SetImages(TCustomImageList* images) {
    AssertMainThread("TToolBar::SetImages");
    if (images == images_) return;
    // The one link moves from the old list to the new, so changes in the old list no longer redraw
    // the buttons.
    if (images_) images_->UnRegisterChanges(imagesLink_);
    images_ = images;
    if (images_) images_->RegisterChanges(imagesLink_);
    RefreshPictures();
}

int TToolBar::ImageWidth() const {
    if (imageWidth_ > 0) return imageWidth_;
    return images_ ? images_->GetWidthForPPI(0, Screen().PixelsPerInch()) : 0;
}

void TToolBar::SetImageWidth(int width) {
    imageWidth_ = std::max(width, 0);
    RefreshPictures();
}

void TToolBar::RefreshPictures() {
    for (TToolButton* button : buttons_) button->ApplyPicture();
}

// ---- TToolButton ----

TToolButton::TToolButton(TToolBar& toolbar, TToolButtonStyle style)
    : TComponent(&toolbar), toolbar_(&toolbar), style_(style) {
    AssertMainThread("TToolButton::TToolButton");
    switch (style_) {
    case TToolButtonStyle::tbsButton: item_ = gtk_tool_button_new(nullptr, nullptr); break;
    case TToolButtonStyle::tbsCheck: item_ = gtk_toggle_tool_button_new(); break;
    case TToolButtonStyle::tbsSeparator: item_ = gtk_separator_tool_item_new(); break;
    }
    // The button keeps its own reference, so the item survives removal from the toolbar until the
    // destructor releases it.
    g_object_ref_sink(item_);
    if (GTK_IS_TOOL_BUTTON(item_)) {
        gtk_tool_button_set_use_underline(GTK_TOOL_BUTTON(item_), TRUE);
        // Captions show beside pictures too (List), not only under them.
        gtk_tool_item_set_is_important(item_, TRUE);
        clickHandler_ = g_signal_connect(item_, "clicked", G_CALLBACK(&TToolButton::OnClicked), this);
    }
    gtk_widget_show(GTK_WIDGET(item_));
    // Insert reads item_, so the item must exist by now; ApplySize then gives a late button the
    // size set earlier.
    toolbar_->Insert(this);
    ApplySize();
}

TToolButton::~TToolButton() {
    *alive_ = false;
    // Unbound while item_ is still valid, since ActionChanged writes to the widget.
    TActionLink::SetAction(nullptr);
    if (toolbar_) toolbar_->Remove(this);
    if (clickHandler_) g_signal_handler_disconnect(item_, clickHandler_);
    gtk_widget_destroy(GTK_WIDGET(item_));
    g_object_unref(item_);
}

void TToolButton::SetCaption(const std::string& caption) {
    caption_ = caption;
    // A separator has no label; it only remembers the text.
    if (!GTK_IS_TOOL_BUTTON(item_)) return;
    const std::string label = MnemonicToGtk(caption_);
    gtk_tool_button_set_label(GTK_TOOL_BUTTON(item_), label.empty() ? nullptr : label.c_str());
}

void TToolButton::SetHint(const std::string& hint) {
    hint_ = hint;
    const std::string tip = ShortHint(hint_);
    gtk_widget_set_tooltip_text(GTK_WIDGET(item_), tip.empty() ? nullptr : tip.c_str());
}

void TToolButton::SetEnabled(bool enabled) {
    enabled_ = enabled;
    gtk_widget_set_sensitive(GTK_WIDGET(item_), enabled_);
}

void TToolButton::SetVisible(bool visible) {
    visible_ = visible;
    gtk_widget_set_visible(GTK_WIDGET(item_), visible_);
}

void TToolButton::SetDown(bool down) {
    down_ = down;
    ApplyDown();
}

// Copies down_ to the widget; plain buttons and separators keep the value without showing it.
void TToolButton::ApplyDown() {
    if (!GTK_IS_TOGGLE_TOOL_BUTTON(item_)) return;
    // Setting the state emits "clicked": not a click of the user.
    g_signal_handler_block(item_, clickHandler_);
    gtk_toggle_tool_button_set_active(GTK_TOGGLE_TOOL_BUTTON(item_), down_);
    g_signal_handler_unblock(item_, clickHandler_);
}

void TToolButton::SetImageIndex(int index) {
    imageIndex_ = index;
    ApplyPicture();
}

void TToolButton::ApplyPicture() {
    if (!GTK_IS_TOOL_BUTTON(item_)) return;
    TCustomImageList* images = toolbar_ ? toolbar_->Images() : nullptr;
    const int width = toolbar_ ? toolbar_->ImageWidth() : 0;
    // The index is checked at each refresh because the list can be replaced by a shorter one; a
    // stale index clears the icon.
    if (!images || imageIndex_ < 0 || imageIndex_ >= images->Count() || width <= 0) {
        gtk_tool_button_set_icon_widget(GTK_TOOL_BUTTON(item_), nullptr);
        return;
    }
    // On a monitor with several device pixels per logical pixel the picture is taken at the
    // device size and drawn back at the logical one.
    const int scale = Screen().DeviceScaleFactor(GTK_WIDGET(item_));
    // With width 16 and scale 2 this asks for a 32 pixel picture, which the device scale below
    // draws as 16 logical pixels.
    cairo_surface_t* surface = CreateCairoSurface(images->RawImage(imageIndex_, width * scale));
    cairo_surface_set_device_scale(surface, scale, scale);
    GtkWidget* image = gtk_image_new_from_surface(surface);
    // The image holds its own reference to the surface.
    cairo_surface_destroy(surface);
    gtk_widget_show(image);
    gtk_tool_button_set_icon_widget(GTK_TOOL_BUTTON(item_), image);
}

void TToolButton::ApplySize() {
    if (!toolbar_) return;
    const int w = toolbar_->ButtonWidth();
    const int h = toolbar_->ButtonHeight();
    gtk_widget_set_size_request(GTK_WIDGET(item_), w > 0 ? w : -1, h > 0 ? h : -1);
}

void TToolButton::SetAction(TAction* action) {
    AssertMainThread("TToolButton::SetAction");
    TActionLink::SetAction(action);
}

// Copies just the changed property from the action through the ordinary setters, so it needs a
// bound action. A shortcut has nothing to show on a button.
void TToolButton::ActionChanged(TActionChange what) {
    TAction* action = Action();
    switch (what) {
    case TActionChange::Caption: SetCaption(action->Caption()); break;
    case TActionChange::Hint: SetHint(action->Hint()); break;
    case TActionChange::ShortCut: break;
    case TActionChange::Enabled: SetEnabled(action->Enabled()); break;
    case TActionChange::Visible: SetVisible(action->Visible()); break;
    case TActionChange::Checked: SetDown(action->Checked()); break;
    case TActionChange::ImageIndex: SetImageIndex(action->ImageIndex()); break;
    }
}

void TToolButton::Click() {
    AssertMainThread("TToolButton::Click");
    if (!enabled_ || style_ == TToolButtonStyle::tbsSeparator) return;
    // A copy of the shared flag stays readable even when the handler deletes this button.
    const auto alive = alive_;
    if (TAction* action = Action()) {
        action->Execute();
        // The action is looked up again because running it may have unbound it; then the current
        // state stays.
        if (*alive) SetDown(Action() ? Action()->Checked() : down_);
        return;
    }
    // Flipped before OnClick, so the handler sees the new state; ApplyDown shows whatever down_
    // holds after it.
    if (style_ == TToolButtonStyle::tbsCheck) down_ = !down_;
    if (OnClick) OnClick(*this);
    if (*alive) ApplyDown();
}

// For an unpressed check button GTK has already set active to true; ApplyDown returns it to false,
// then Click flips down_ to true and shows that.
void TToolButton::OnClicked(GtkToolButton*, gpointer self) {
    auto* button = static_cast<TToolButton*>(self);
    GtkToolItem* item = button->item_;
    g_object_ref(item);  // the handler may free the button
    const auto alive = button->alive_;
    // GTK has toggled a check button by itself: put the state back, Click decides.
    if (GTK_IS_TOGGLE_TOOL_BUTTON(item)) button->ApplyDown();
    if (*alive) GuardEvent([&] { button->Click(); });
    g_object_unref(item);
}

void TToolButton::EnumTexts(const TTextVisitor& visit) {
    // With an action bound the texts come from it, and its next change would overwrite any set
    // here.
    if (Action() || style_ == TToolButtonStyle::tbsSeparator) return;
    VisitCaptionAndHint(
        visit, caption_, [this](const std::string& text) { SetCaption(text); }, hint_,
        [this](const std::string& text) { SetHint(text); });
}

}  // namespace quenvail::widgets
