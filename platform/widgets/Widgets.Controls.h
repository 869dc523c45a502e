#pragma once
// The base of every control: a C++ object that owns one GTK widget for its life.
//
// The control holds a reference to its outer widget from construction (floating references
// are sunk) and destroys it with itself; every signal it connects carries the control as its
// data and is disconnected first, so no toolkit callback ever reaches a destroyed control.
// Setting a property from code never raises OnChange; a change made in the widget (by the
// user, or by code that drives the widget directly) raises it once. A handler that throws
// never unwinds through the toolkit: the exception goes to the application's handler.
//
// Main thread only.

#include <gtk/gtk.h>

#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "platform/widgets/Widgets.Palette.h"

namespace quenvail::widgets {

class TContainer;

// Looks up the translation of an English text (unknown texts come back unchanged).
using TTranslator = std::function<std::string(const std::string&)>;

// Runs an event handler (an empty one does nothing), passing an exception to the
// application's exception handler (TApplication::OnException); false when it threw.
bool RunEventHandler(const std::function<void()>& handler);

// The widget a label names (its mnemonic widget) gets the label's text, without the mnemonic
// mark, as its accessible name: what a screen reader says for an entry, a spin edit or a
// drop-down list under its label. Nothing happens while the label names no widget.
void NameAfterLabel(GtkWidget* label);

class TControl {
public:
    virtual ~TControl();
    TControl(const TControl&) = delete;
    TControl& operator=(const TControl&) = delete;

    // The outer widget: what a parent packs and what Enabled and Visible act on.
    GtkWidget* Widget() const { return widget_; }
    // The control that owns a widget (only its outer widget knows it), or null.
    static TControl* FromWidget(GtkWidget* widget);

    std::string Name;  // the component name, for finding and for diagnostics
    long Tag = 0;

    bool Enabled() const;
    void SetEnabled(bool enabled);
    bool Visible() const;
    void SetVisible(bool visible);
    std::string Hint() const;  // the tooltip text
    void SetHint(const std::string& hint);
    // Fills the space its parent offers in both directions.
    void SetExpand(bool expand);
    // The same for each direction on its own. A direction set false is kept even when a
    // control inside wants to expand (a custom-drawn area does).
    void SetExpand(bool horizontal, bool vertical);
    void SetBorderSpacing(int pixels);  // an empty margin on every side
    // Focuses the part that takes input (an edit's entry, a list's rows).
    void SetFocus();
    bool Focused() const;
    virtual GtkWidget* FocusWidget() const { return widget_; }
    // What assistive technology calls the part that takes input, where no label names it.
    void SetAccessibleName(const std::string& name);

    // The caption where the control has one (label, button, check, group box); others
    // answer empty and ignore a new one.
    virtual std::string Caption() const { return {}; }
    virtual void SetCaption(const std::string&) {}

    // Replaces the control's own user-interface texts by their translations: the caption and
    // the hint, and what a kind adds (a labelled edit's label, an edit's placeholder, a drop-down's
    // items keeping the selection, a check group's items). User data (an edit's text) stays.
    virtual void Translate(const TTranslator& translate);
    // Adds the texts Translate would look up (non-empty ones), in the same order.
    virtual void CollectTexts(std::vector<std::string>& texts) const;

    TContainer* Parent() const { return parent_; }

    // The control's colour; clDefault (the default) and clNone take the parent's. Custom-
    // drawn controls paint with it; a container tells its children when it changes.
    TColor Color() const { return color_; }
    virtual void SetColor(TColor color);
    // The colour the control inherits: the first colour up its parents, then its form's, that
    // is not a default one; clDefault when none is.
    TColor InheritedColor() const;
    // The parent's colour (or one above it that this control takes) changed.
    virtual void ParentColorChanged() {}

protected:
    // Takes a reference to the outer widget (sinking a floating one).
    explicit TControl(GtkWidget* widget);

    // Connects a signal of any object of this control (the widget, an inner widget, a
    // buffer, an adjustment) with the control as data; disconnected on destruction.
    void Connect(gpointer instance, const char* signal, GCallback callback, bool after = false);
    // Raises a notify event unless the control itself is changing the widget.
    void Notify(const std::function<void()>& handler) const;

    // While alive, changes of the widget are the control's own: OnChange stays quiet.
    class TSilence {
    public:
        explicit TSilence(const TControl& control) : control_(control) { ++control_.silent_; }
        ~TSilence() { --control_.silent_; }
        TSilence(const TSilence&) = delete;
        TSilence& operator=(const TSilence&) = delete;

    private:
        const TControl& control_;
    };
    bool Silent() const { return silent_ > 0; }

    // Called by a container when the control is packed into it or taken out.
    virtual void ParentChanged() {}

private:
    friend class TContainer;
    GtkWidget* widget_;
    TContainer* parent_ = nullptr;
    std::vector<gpointer> connected_;  // objects carrying signals with this control as data
    mutable int silent_ = 0;
    TColor color_ = clDefault;
};

}  // namespace quenvail::widgets
