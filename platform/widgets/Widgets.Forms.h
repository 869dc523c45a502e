#pragma once
// Windows built in code. A TForm owns one top-level GtkWindow laid out as a column: the
// menu bar, the toolbar, then the client panel that holds the controls. A button with a
// modal result sets the result of the form it sits in. Every live form is
// in a process-wide registry; the first time a form is shown a process-wide hook runs on it
// (the program translates the form's captions and hints there, so no window ever shows its
// texts untranslated).
//
// Modal windows: ShowModal() makes the window transient for its owner form, makes the owner
// insensitive and runs a nested main loop until a modal result is set (a button with a
// result, Close(), the window manager's close button) or the form or its owner goes away.
// An owner destroyed under a running modal child ends the child's loop with mrCancel.
// Every form has a window group of its own, which a modal window leaves for its owner's
// while it runs: it blocks its owner, and a window shown without waiting meanwhile (an
// alert above it) takes its own clicks and keys.
//
// Lifetime: whoever creates a form deletes it (a member, std::unique_ptr). The close action
// caFree is for forms made with new that nobody else deletes: they delete themselves from
// the main loop, after the handler that closed them has returned.

#include <gtk/gtk.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/widgets/Widgets.Components.h"
#include "platform/widgets/Widgets.Controls.Buttons.h"
#include "platform/widgets/Widgets.Controls.Containers.h"

namespace quenvail::widgets {

enum class TCloseAction { caNone, caHide, caFree, caMinimize };

enum class TFormBorderStyle {
    bsNone,      // no frame
    bsSingle,    // a frame that cannot be resized
    bsSizeable,  // the default
    bsDialog,    // a dialog frame: not resizable, no minimise or maximise buttons
};

enum class TPosition {
    poDesigned,         // where it was put (SetPosition), or where the window manager puts it
    poScreenCenter,     // centred on the work area of the monitor under the pointer
    poOwnerFormCenter,  // centred on the owner form (the screen when it has none)
};

enum class TFormStyle { fsNormal, fsStayOnTop };

struct TRect {
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
    bool operator==(const TRect&) const = default;
};

struct TPoint {
    int X = 0;
    int Y = 0;
    bool operator==(const TPoint&) const = default;
};

// The top-left corner that centres a box of size on reference, kept inside work: centred
// by integer halves towards zero, then limited to the work area's right and bottom edges
// and, last, to its left and top edges (a box larger than the work area sticks to its
// top-left corner).
TPoint CenteredPosition(int width, int height, const TRect& reference, const TRect& work);

// A key as the form sees it before its controls (KeyPreview). Setting Handled stops it.
struct TKeyEvent {
    guint Key = 0;                         // GDK key value, e.g. GDK_KEY_Escape
    GdkModifierType Shift = GdkModifierType(0);  // Ctrl, Shift, Alt (other bits cleared)
    bool Handled = false;
};

// Enter, on the main keyboard or the keypad, without Ctrl, Alt or Shift.
bool IsEnterKey(const TKeyEvent& key);

class TForm : public TComponent {
public:
    explicit TForm(TComponent* owner = nullptr);
    ~TForm() override;

    GtkWindow* Window() const { return GTK_WINDOW(window_); }
    // The panel that holds the controls (vertical; BorderWidth around it; it fills the
    // window below the menu bar and toolbar).
    TPanel& Client() const { return *client_; }
    GtkBox* ClientArea() const { return GTK_BOX(client_->Box()); }
    // The slots above the client area; the menu and toolbar units fill them.
    void SetMenuBarWidget(GtkWidget* bar);
    void SetToolBarWidget(GtkWidget* bar);
    // The accelerator group that action lists and menus of this form register shortcuts in.
    GtkAccelGroup* AccelGroup() const { return accelGroup_; }

    // The form that a widget is placed in (through its top-level window), or nullptr.
    static TForm* FromWidget(GtkWidget* widget);
    // The nearest form among component's owners (component itself included), or nullptr.
    static TForm* FormOf(TComponent* component);

    // ---- registry ----
    // Every live form, in creation order. A form leaves it in its destructor.
    static std::vector<TForm*> Forms();
    static int FormCount();
    // Runs once per form, right before its window is first shown. One hook per process;
    // an empty function removes it.
    static void SetShownHook(std::function<void(TForm&)> hook);

    // ---- appearance ----
    const std::string& Caption() const { return caption_; }
    void SetCaption(const std::string& caption);
    // The form's colour, clDefault unless set: controls that take their parents' colour
    // reach it through the client panel, which is told of a change.
    TColor Color() const { return color_; }
    void SetColor(TColor color);
    int Width() const { return width_; }
    int Height() const { return height_; }
    void SetSize(int width, int height);
    // Place (for poDesigned, which it selects) and size in screen pixels.
    void SetBounds(int left, int top, int width, int height);
    // The window's place and size on the screen now (the requested size before it is shown).
    TRect Bounds() const;
    TFormBorderStyle BorderStyle() const { return borderStyle_; }
    void SetBorderStyle(TFormBorderStyle style);
    int BorderWidth() const { return borderWidth_; }
    void SetBorderWidth(int pixels);
    TPosition Position() const { return position_; }
    void SetPosition(TPosition position) { position_ = position; }
    TFormStyle FormStyle() const { return formStyle_; }
    void SetFormStyle(TFormStyle style);
    // The form sees key presses (OnKeyDown) before the focused control does.
    bool KeyPreview() const { return keyPreview_; }
    void SetKeyPreview(bool on) { keyPreview_ = on; }
    // Escape without modifiers asks the window to close (Close), as its close button does;
    // the key preview sees it first and may take it.
    bool CloseOnEscape() const { return closeOnEscape_; }
    void SetCloseOnEscape(bool on) { closeOnEscape_ = on; }

    // ---- showing and closing ----
    void Show();
    void Hide();
    bool Visible() const;
    bool WasShown() const { return shownOnce_; }
    // Raises a visible window and asks for the focus, with the X server's current time as
    // the request's time when there is one (a window manager that prevents focus stealing
    // may only mark the window as wanting attention).
    void BringToFront();
    // What another start of the program asks for: a minimised window restored, the window
    // shown (Show) and brought to the front.
    void BringForward();
    // Asks to close: OnCloseQuery may refuse, OnClose picks the action (caHide by default;
    // caNone keeps the window). A modal form only gets its result set to mrCancel; its
    // loop does the rest.
    void Close();
    // Deletes the form from the main loop once the current handler has returned.
    void Release();

    // A form made with new that frees itself when closed may also go with its owner form:
    // the owner's destruction deletes it (a window that belongs to a dialog closes with it).
    void SetFreedWithOwner(bool on) { freedWithOwner_ = on; }

    TModalResult ShowModal();
    bool IsModal() const { return modalRunning_; }
    TModalResult ModalResult() const { return modalResult_; }
    // While the form runs modally, a result other than mrNone ends the loop (unless
    // OnCloseQuery or OnClose with caNone refuse, which resets it to mrNone).
    void SetModalResult(TModalResult result) { modalResult_ = result; }

    // ---- events ----
    std::function<void(TForm&)> OnShow;
    std::function<void(TForm&)> OnHide;
    std::function<void(TForm&, bool& canClose)> OnCloseQuery;
    std::function<void(TForm&, TCloseAction& action)> OnClose;
    std::function<void(TForm&, TKeyEvent& key)> OnKeyDown;  // only with KeyPreview

    // ---- texts ----
    // Every caption and hint of the form: its own caption, those of its components (action
    // lists with their actions, menus with their items, toolbars with their buttons: items
    // bound to an action leave theirs to the action) in ownership order, then those of its
    // controls in the order they sit in the window.
    std::vector<std::string> Texts();
    // Replaces each of those texts by translate(text). A control's own data (an entry's
    // text, a drop-down's selection) stays.
    void Translate(const TTranslator& translate);

    void EnumTexts(const TTextVisitor& visit) override;

private:
    static gboolean OnDeleteEvent(GtkWidget*, GdkEvent*, gpointer self);
    static gboolean OnKeyPress(GtkWidget*, GdkEventKey* event, gpointer self);
    static gboolean OnReleaseIdle(gpointer self);
    static void OnRealize(GtkWidget*, gpointer self);
    void ApplyFrameFunctions();
    TForm* ModalParent() const;
    bool CloseQuery();
    bool CloseModal(TCloseAction& action);
    void EndModal();
    void PlaceWindow();
    void ApplyBorderStyle();
    void ApplySize();
    void JoinOwnGroup();

    GtkWidget* window_ = nullptr;
    GtkWidget* column_ = nullptr;
    GtkWidget* menuSlot_ = nullptr;
    GtkWidget* toolSlot_ = nullptr;
    std::unique_ptr<TPanel> client_;
    GtkAccelGroup* accelGroup_ = nullptr;
    GtkWindowGroup* group_ = nullptr;

    std::string caption_;
    int width_ = 320;
    TColor color_ = clDefault;
    int height_ = 240;
    int left_ = 0;
    int top_ = 0;
    bool placed_ = false;
    int borderWidth_ = 0;
    TFormBorderStyle borderStyle_ = TFormBorderStyle::bsSizeable;
    TPosition position_ = TPosition::poDesigned;
    TFormStyle formStyle_ = TFormStyle::fsNormal;
    bool keyPreview_ = false;
    bool closeOnEscape_ = false;
    bool shownOnce_ = false;
    bool freedWithOwner_ = false;

    bool modalRunning_ = false;
    TModalResult modalResult_ = mrNone;
    TForm* modalParent_ = nullptr;           // whose window was made insensitive
    bool modalParentLost_ = false;           // the owner went away under the loop
    std::vector<TForm*> modalChildren_;      // forms running modally over this one
    bool parentWasSensitive_ = true;
    guint releaseSource_ = 0;
    // Cleared in the destructor: a modal loop on the stack finds out that its form is gone.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace quenvail::widgets
