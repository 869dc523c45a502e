#include "platform/widgets/Widgets.Forms.h"

#include <algorithm>

#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

#include "platform/widgets/Widgets.Application.h"
#include "platform/widgets/Widgets.EventGuard.h"
#include "platform/widgets/Widgets.Errors.h"
#include "platform/widgets/Widgets.MainThread.h"
#include "platform/widgets/Widgets.Screen.h"

namespace quenvail::widgets {

namespace {

constexpr const char* kFormKey = "quenvail-form";

std::vector<TForm*>& Registry() {
    static std::vector<TForm*> forms;
    return forms;
}

std::function<void(TForm&)>& ShownHook() {
    static std::function<void(TForm&)> hook;
    return hook;
}

TRect ToRect(const TScreenRect& r) { return {r.Left, r.Top, r.Width(), r.Height()}; }

}  // namespace

bool IsEnterKey(const TKeyEvent& key) {
    const bool enter = key.Key == GDK_KEY_Return || key.Key == GDK_KEY_KP_Enter || key.Key == GDK_KEY_ISO_Enter;
    return enter && key.Shift == 0;
}

TPoint CenteredPosition(int width, int height, const TRect& reference, const TRect& work) {
    int left = reference.Left + (reference.Width - width) / 2;
    int top = reference.Top + (reference.Height - height) / 2;
    left = std::min(left, work.Left + work.Width - width);
    top = std::min(top, work.Top + work.Height - height);
    left = std::max(left, work.Left);
    top = std::max(top, work.Top);
    return {left, top};
}

TForm::TForm(TComponent* owner) : TComponent(owner) {
    AssertMainThread("TForm::TForm");
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    g_object_ref_sink(window_);
    g_object_set_data(G_OBJECT(window_), kFormKey, this);
    // A window group of its own: a modal window's grab holds the group it joins (its
    // owner's) and no other window of the program.
    group_ = gtk_window_group_new();
    JoinOwnGroup();

    column_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    menuSlot_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    toolSlot_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    client_ = std::make_unique<TPanel>();
    gtk_box_pack_start(GTK_BOX(column_), menuSlot_, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(column_), toolSlot_, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(column_), client_->Widget(), TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(window_), column_);
    gtk_widget_show(column_);
    gtk_widget_show(menuSlot_);
    gtk_widget_show(toolSlot_);
    gtk_widget_show(client_->Widget());
    SetModalResultReceiver(window_, [this](TModalResult result) { SetModalResult(result); });

    accelGroup_ = gtk_accel_group_new();
    gtk_window_add_accel_group(GTK_WINDOW(window_), accelGroup_);

    g_signal_connect(window_, "delete-event", G_CALLBACK(&TForm::OnDeleteEvent), this);
    g_signal_connect(window_, "key-press-event", G_CALLBACK(&TForm::OnKeyPress), this);
    g_signal_connect(window_, "realize", G_CALLBACK(&TForm::OnRealize), this);
    ApplySize();
    Registry().push_back(this);
}

TForm::~TForm() {
    // The windows that close with this one go first, while it is still whole.
    for (;;) {
        const auto owned = std::find_if(Components().begin(), Components().end(), [](TComponent* c) {
            auto* form = dynamic_cast<TForm*>(c);
            return form != nullptr && form->freedWithOwner_;
        });
        if (owned == Components().end()) break;
        delete *owned;
    }
    *alive_ = false;
    auto& forms = Registry();
    forms.erase(std::remove(forms.begin(), forms.end(), this), forms.end());
    if (releaseSource_) g_source_remove(releaseSource_);

    // Children running modally over this form end their loops: they must not wait for a
    // window that no longer exists, nor give sensitivity back to it.
    for (TForm* child : modalChildren_) {
        child->modalParent_ = nullptr;
        child->modalParentLost_ = true;
        if (child->modalResult_ == mrNone) child->modalResult_ = mrCancel;
        gtk_window_set_transient_for(child->Window(), nullptr);
        child->JoinOwnGroup();
    }
    modalChildren_.clear();
    if (modalParent_) {
        auto& siblings = modalParent_->modalChildren_;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
        if (modalParent_->window_) gtk_widget_set_sensitive(modalParent_->window_, parentWasSensitive_);
        modalParent_ = nullptr;
    }

    g_signal_handlers_disconnect_by_data(window_, this);
    g_object_set_data(G_OBJECT(window_), kFormKey, nullptr);
    SetModalResultReceiver(window_, {});
    // The controls go with the window; the panel object itself goes with this form.
    gtk_container_remove(GTK_CONTAINER(column_), client_->Widget());
    gtk_window_remove_accel_group(GTK_WINDOW(window_), accelGroup_);
    g_object_unref(accelGroup_);
    gtk_widget_destroy(window_);
    g_object_unref(window_);
    g_object_unref(group_);
}

void TForm::JoinOwnGroup() { gtk_window_group_add_window(group_, GTK_WINDOW(window_)); }

TForm* TForm::FromWidget(GtkWidget* widget) {
    if (!widget) return nullptr;
    GtkWidget* top = gtk_widget_get_toplevel(widget);
    if (!top || !GTK_IS_WINDOW(top)) return nullptr;
    return static_cast<TForm*>(g_object_get_data(G_OBJECT(top), kFormKey));
}

TForm* TForm::FormOf(TComponent* component) {
    for (TComponent* c = component; c; c = c->Owner())
        if (auto* form = dynamic_cast<TForm*>(c)) return form;
    return nullptr;
}

std::vector<TForm*> TForm::Forms() { return Registry(); }
int TForm::FormCount() { return static_cast<int>(Registry().size()); }
void TForm::SetShownHook(std::function<void(TForm&)> hook) { ShownHook() = std::move(hook); }

void TForm::SetMenuBarWidget(GtkWidget* bar) {
    AssertMainThread("TForm::SetMenuBarWidget");
    gtk_container_foreach(GTK_CONTAINER(menuSlot_), [](GtkWidget* w, gpointer slot) {
        gtk_container_remove(GTK_CONTAINER(slot), w);
    }, menuSlot_);
    if (bar) gtk_box_pack_start(GTK_BOX(menuSlot_), bar, FALSE, FALSE, 0);
}

void TForm::SetToolBarWidget(GtkWidget* bar) {
    AssertMainThread("TForm::SetToolBarWidget");
    gtk_container_foreach(GTK_CONTAINER(toolSlot_), [](GtkWidget* w, gpointer slot) {
        gtk_container_remove(GTK_CONTAINER(slot), w);
    }, toolSlot_);
    if (bar) gtk_box_pack_start(GTK_BOX(toolSlot_), bar, FALSE, FALSE, 0);
}

void TForm::SetColor(TColor color) {
    color_ = color;
    client_->ParentColorChanged();
}

void TForm::SetCaption(const std::string& caption) {
    AssertMainThread("TForm::SetCaption");
    caption_ = caption;
    gtk_window_set_title(Window(), caption_.c_str());
}

void TForm::SetSize(int width, int height) {
    AssertMainThread("TForm::SetSize");
    width_ = std::max(width, 1);
    height_ = std::max(height, 1);
    ApplySize();
}

void TForm::SetBounds(int left, int top, int width, int height) {
    AssertMainThread("TForm::SetBounds");
    left_ = left;
    top_ = top;
    placed_ = true;
    position_ = TPosition::poDesigned;
    SetSize(width, height);
    if (Visible()) gtk_window_move(Window(), left_, top_);
}

TRect TForm::Bounds() const {
    if (!gtk_widget_get_realized(window_)) return {left_, top_, width_, height_};
    int x = 0, y = 0, w = 0, h = 0;
    gtk_window_get_position(Window(), &x, &y);
    gtk_window_get_size(Window(), &w, &h);
    return {x, y, w, h};
}

// A resizable window takes the size as its default and may grow; a fixed frame keeps its
// natural size unless asked for at least the designed one.
void TForm::ApplySize() {
    if (borderStyle_ == TFormBorderStyle::bsSizeable) {
        gtk_widget_set_size_request(window_, -1, -1);
        gtk_window_set_default_size(Window(), width_, height_);
        if (gtk_widget_get_realized(window_)) gtk_window_resize(Window(), width_, height_);
    } else {
        gtk_widget_set_size_request(window_, width_, height_);
    }
}

void TForm::SetBorderStyle(TFormBorderStyle style) {
    AssertMainThread("TForm::SetBorderStyle");
    borderStyle_ = style;
    ApplyBorderStyle();
    ApplyFrameFunctions();
    ApplySize();
}

void TForm::ApplyBorderStyle() {
    GtkWindow* w = Window();
    switch (borderStyle_) {
    case TFormBorderStyle::bsNone:
        gtk_window_set_decorated(w, FALSE);
        gtk_window_set_resizable(w, FALSE);
        gtk_window_set_type_hint(w, GDK_WINDOW_TYPE_HINT_NORMAL);
        break;
    case TFormBorderStyle::bsSingle:
        gtk_window_set_decorated(w, TRUE);
        gtk_window_set_resizable(w, FALSE);
        gtk_window_set_type_hint(w, GDK_WINDOW_TYPE_HINT_NORMAL);
        break;
    case TFormBorderStyle::bsSizeable:
        gtk_window_set_decorated(w, TRUE);
        gtk_window_set_resizable(w, TRUE);
        gtk_window_set_type_hint(w, GDK_WINDOW_TYPE_HINT_NORMAL);
        break;
    case TFormBorderStyle::bsDialog:
        // The dialog hint is what makes window managers drop minimise and maximise.
        gtk_window_set_decorated(w, TRUE);
        gtk_window_set_resizable(w, FALSE);
        gtk_window_set_type_hint(w, GDK_WINDOW_TYPE_HINT_DIALOG);
        break;
    }
}

// What the window manager offers on the frame: a dialog can only be moved and closed, a
// fixed frame also minimised. Told through the frame hints, which X window managers read.
void TForm::ApplyFrameFunctions() {
    GdkWindow* w = gtk_widget_get_window(window_);
    if (!w) return;
    switch (borderStyle_) {
    case TFormBorderStyle::bsDialog:
        gdk_window_set_functions(w, GdkWMFunction(GDK_FUNC_MOVE | GDK_FUNC_CLOSE));
        break;
    case TFormBorderStyle::bsSingle:
    case TFormBorderStyle::bsNone:
        gdk_window_set_functions(w, GdkWMFunction(GDK_FUNC_MOVE | GDK_FUNC_MINIMIZE | GDK_FUNC_CLOSE));
        break;
    case TFormBorderStyle::bsSizeable:
        gdk_window_set_functions(w, GDK_FUNC_ALL);
        break;
    }
}

void TForm::OnRealize(GtkWidget*, gpointer self) { static_cast<TForm*>(self)->ApplyFrameFunctions(); }

void TForm::SetBorderWidth(int pixels) {
    AssertMainThread("TForm::SetBorderWidth");
    borderWidth_ = std::max(pixels, 0);
    gtk_container_set_border_width(GTK_CONTAINER(client_->Box()), static_cast<guint>(borderWidth_));
}

void TForm::SetFormStyle(TFormStyle style) {
    AssertMainThread("TForm::SetFormStyle");
    formStyle_ = style;
    gtk_window_set_keep_above(Window(), style == TFormStyle::fsStayOnTop);
}

bool TForm::Visible() const { return gtk_widget_get_visible(window_); }

void TForm::PlaceWindow() {
    GtkRequisition natural{};
    gtk_widget_get_preferred_size(window_, nullptr, &natural);
    const int w = std::max(width_, natural.width);
    const int h = std::max(height_, natural.height);
    switch (position_) {
    case TPosition::poDesigned:
        if (placed_) gtk_window_move(Window(), left_, top_);
        return;
    case TPosition::poOwnerFormCenter: {
        TForm* owner = FormOf(Owner());
        if (owner && owner->Visible()) {
            const TRect ref = owner->Bounds();
            const TRect work =
                ToRect(Screen().WorkAreaAt(ref.Left + ref.Width / 2, ref.Top + ref.Height / 2));
            const TPoint at = CenteredPosition(w, h, ref, work);
            gtk_window_move(Window(), at.X, at.Y);
            return;
        }
        [[fallthrough]];
    }
    case TPosition::poScreenCenter: {
        // Not shown yet: the monitor under the mouse pointer.
        const TRect work = ToRect(Screen().WorkAreaFor(window_));
        const TPoint at = CenteredPosition(w, h, work, work);
        gtk_window_move(Window(), at.X, at.Y);
        return;
    }
    }
}

void TForm::Show() {
    AssertMainThread("TForm::Show");
    if (Visible()) {
        BringToFront();
        return;
    }
    if (!shownOnce_) {
        shownOnce_ = true;
        if (const auto& hook = ShownHook()) {
            const auto alive = alive_;
            hook(*this);
            if (!*alive) return;
        }
    }
    PlaceWindow();
    gtk_widget_show(window_);
    if (OnShow) OnShow(*this);
}

void TForm::Hide() {
    AssertMainThread("TForm::Hide");
    if (!Visible()) return;
    gtk_widget_hide(window_);
    if (OnHide) OnHide(*this);
}

void TForm::BringToFront() {
    AssertMainThread("TForm::BringToFront");
    if (!gtk_widget_get_visible(window_)) return;
    guint32 time = GDK_CURRENT_TIME;
#ifdef GDK_WINDOWING_X11
    // Without an input event to answer, the server's time stands for "now": a window
    // manager treats GDK_CURRENT_TIME from a program in the background as older than the
    // user's last input and may refuse the focus.
    GdkWindow* gdkWindow = gtk_widget_get_window(window_);
    if (gdkWindow != nullptr && GDK_IS_X11_WINDOW(gdkWindow)) time = gdk_x11_get_server_time(gdkWindow);
#endif
    gtk_window_present_with_time(Window(), time);
}

void TForm::BringForward() {
    AssertMainThread("TForm::BringForward");
    const bool wasVisible = Visible();
    gtk_window_deiconify(Window());
    Show();  // brings a visible window to the front itself
    if (!wasVisible) BringToFront();
}

bool TForm::CloseQuery() {
    bool canClose = true;
    if (OnCloseQuery) OnCloseQuery(*this, canClose);
    return canClose;
}

void TForm::Close() {
    AssertMainThread("TForm::Close");
    if (modalRunning_) {
        if (modalResult_ == mrNone) modalResult_ = mrCancel;
        return;
    }
    if (!CloseQuery()) return;
    TCloseAction action = TCloseAction::caHide;
    const auto alive = alive_;
    if (OnClose) OnClose(*this, action);
    if (!*alive) return;
    switch (action) {
    case TCloseAction::caNone:
        return;
    case TCloseAction::caHide:
        Hide();
        return;
    case TCloseAction::caMinimize:
        gtk_window_iconify(Window());
        return;
    case TCloseAction::caFree:
        Hide();
        Release();
        return;
    }
}

void TForm::Release() {
    AssertMainThread("TForm::Release");
    if (releaseSource_) return;
    releaseSource_ = g_idle_add(&TForm::OnReleaseIdle, this);
}

gboolean TForm::OnReleaseIdle(gpointer self) {
    auto* form = static_cast<TForm*>(self);
    form->releaseSource_ = 0;
    GuardEvent([&] { delete form; });
    return G_SOURCE_REMOVE;
}

// A modal form's result was set: the form may still refuse to close (the result is then
// reset and the loop goes on). An owner that went away cannot be refused.
bool TForm::CloseModal(TCloseAction& action) {
    action = TCloseAction::caNone;
    const bool ownerGone = modalParentLost_;
    if (!CloseQuery() && !ownerGone) return false;
    action = TCloseAction::caHide;
    if (OnClose) OnClose(*this, action);
    if (action == TCloseAction::caNone && !ownerGone) return false;
    return true;
}

TForm* TForm::ModalParent() const {
    if (TForm* owner = FormOf(Owner()); owner && owner->Visible()) return owner;
    for (TForm* form : Registry())
        if (form != this && form->Visible() && gtk_window_is_active(form->Window())) return form;
    return nullptr;
}

TModalResult TForm::ShowModal() {
    AssertMainThread("TForm::ShowModal");
    if (modalRunning_) throw EWidgetError("The window is already shown modally");
    if (Visible()) throw EWidgetError("Cannot make a visible window modal");

    const auto alive = alive_;
    TForm* parent = ModalParent();
    modalParent_ = parent;
    modalParentLost_ = false;
    if (parent) {
        parent->modalChildren_.push_back(this);
        parentWasSensitive_ = gtk_widget_get_sensitive(parent->window_);
        // Transient for the owner, the window joins the owner's group: its grab holds
        // the owner's keys, while a window shown meanwhile in a group of its own (an
        // alert, an activity window) takes its clicks and keys itself.
        gtk_window_set_transient_for(Window(), parent->Window());
        gtk_widget_set_sensitive(parent->window_, FALSE);
    } else if (TForm* owner = FormOf(Owner())) {
        // A hidden owner (a window in the notification area) is blocked once it is shown.
        gtk_window_group_add_window(gtk_window_get_group(owner->Window()), Window());
    }
    gtk_window_set_modal(Window(), TRUE);
    modalResult_ = mrNone;
    modalRunning_ = true;

    TCloseAction action = TCloseAction::caHide;
    try {
        Show();
        Application().RunModalLoop([&] {
            if (!*alive) return true;
            if (modalResult_ == mrNone) return false;
            if (CloseModal(action) || !*alive) return true;
            modalResult_ = mrNone;
            return false;
        });
    } catch (...) {
        // A handler threw out of the loop: the owner gets its window back all the same.
        if (*alive) {
            modalResult_ = mrCancel;
            EndModal();
        }
        throw;
    }
    if (!*alive) return mrCancel;  // deleted by a handler while its loop ran
    if (modalResult_ == mrNone) modalResult_ = mrCancel;  // the application is ending
    const TModalResult result = modalResult_;
    EndModal();
    if (action == TCloseAction::caFree) Release();
    return result;
}

void TForm::EndModal() {
    modalRunning_ = false;
    gtk_window_set_modal(Window(), FALSE);
    TForm* parent = modalParent_;
    if (parent) {
        auto& siblings = parent->modalChildren_;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
        gtk_widget_set_sensitive(parent->window_, parentWasSensitive_);
        modalParent_ = nullptr;
    }
    Hide();
    gtk_window_set_transient_for(Window(), nullptr);
    JoinOwnGroup();
    if (parent) parent->BringToFront();
}

gboolean TForm::OnDeleteEvent(GtkWidget*, GdkEvent*, gpointer self) {
    GuardEvent([&] { static_cast<TForm*>(self)->Close(); });
    return TRUE;  // the form decides; the window is never destroyed behind its back
}

namespace {

// Entries and text views keep their editing keys (Ctrl+A, Ctrl+C, Ctrl+V, Ctrl+X, Ctrl+Z,
// Delete, Home, ...): they see a key before the accelerators of the window do.
bool FocusEditsText(GtkWindow* window) {
    GtkWidget* focus = gtk_window_get_focus(window);
    return focus && (GTK_IS_EDITABLE(focus) || GTK_IS_TEXT_VIEW(focus));
}

}  // namespace

gboolean TForm::OnKeyPress(GtkWidget*, GdkEventKey* event, gpointer self) {
    auto* form = static_cast<TForm*>(self);
    if (form->keyPreview_ && form->OnKeyDown) {
        TKeyEvent key;
        key.Key = event->keyval;
        key.Shift = GdkModifierType(event->state & gtk_accelerator_get_default_mod_mask());
        const auto alive = form->alive_;
        GuardEvent([&] { form->OnKeyDown(*form, key); });
        if (!*alive || key.Handled) return TRUE;
    }
    if (form->closeOnEscape_ && event->keyval == GDK_KEY_Escape &&
        (event->state & gtk_accelerator_get_default_mod_mask()) == 0) {
        GuardEvent([&] { form->Close(); });
        return TRUE;
    }
    if (FocusEditsText(form->Window()) &&
        gtk_window_propagate_key_event(form->Window(), event))
        return TRUE;
    return FALSE;  // the window's own handling: accelerators, mnemonics, then the focus
}

namespace {

// Walks the controls of a widget tree in window order. A container contributes its own
// caption and its children are reached by the walk (also those packed into it by hand);
// any other control answers for everything inside it (a page stack its pages, a labelled
// entry its label).
void VisitControls(GtkWidget* widget, const std::function<void(TControl&, bool whole)>& visit) {
    if (TControl* control = TControl::FromWidget(widget)) {
        const bool container = dynamic_cast<TContainer*>(control) != nullptr;
        visit(*control, !container);
        if (!container) return;
    }
    if (!GTK_IS_CONTAINER(widget)) return;
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    for (GList* c = children; c; c = c->next) VisitControls(GTK_WIDGET(c->data), visit);
    g_list_free(children);
}

}  // namespace

std::vector<std::string> TForm::Texts() {
    AssertMainThread("TForm::Texts");
    std::vector<std::string> texts;
    EnumAllTexts([&](TTextSlot& slot) {
        if (!slot.Text().empty()) texts.push_back(slot.Text());
    });
    VisitControls(client_->Widget(), [&](TControl& control, bool whole) {
        if (whole) control.CollectTexts(texts);
        else control.TControl::CollectTexts(texts);
    });
    return texts;
}

void TForm::Translate(const TTranslator& translate) {
    AssertMainThread("TForm::Translate");
    EnumAllTexts([&](TTextSlot& slot) {
        if (!slot.Text().empty()) slot.Set(translate(slot.Text()));
    });
    VisitControls(client_->Widget(), [&](TControl& control, bool whole) {
        if (whole) control.Translate(translate);
        else control.TControl::Translate(translate);
    });
}

void TForm::EnumTexts(const TTextVisitor& visit) {
    TTextSlot slot(*this, TTextKind::Caption, 0, caption_,
                   [this](const std::string& text) { SetCaption(text); });
    visit(slot);
}

}  // namespace quenvail::widgets
