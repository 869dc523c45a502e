#pragma once
// Controls that hold other controls: panels, group boxes and the tab-less page stack.
//
// A container packs its children in a box, one after the other (top to bottom, or left to
// right for a horizontal one). Children made with Add are owned by the container and
// destroyed with it; a control inserted with Insert stays its creator's and is taken out
// of the container when either of them goes.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/widgets/Widgets.Controls.h"

namespace quenvail::widgets {

enum class TOrientation { Vertical, Horizontal };

class TContainer : public TControl {
public:
    ~TContainer() override;

    // Makes a control owned by this container and packs it last.
    template <class T, class... Args>
    T& Add(Args&&... args) {
        auto control = std::make_unique<T>(std::forward<Args>(args)...);
        T& ref = *control;
        Adopt(std::move(control));
        return ref;
    }
    TControl& Adopt(std::unique_ptr<TControl> control);
    // Packs a control that its creator keeps owning.
    void Insert(TControl& control);
    // Takes a child out (an owned one is destroyed).
    void Remove(TControl& control);

    const std::vector<TControl*>& Controls() const { return children_; }
    int ControlCount() const { return static_cast<int>(children_.size()); }

    void SetSpacing(int pixels);  // between children
    // Gives the focus to the first control inside that takes the Tab key; false when none.
    bool FocusFirstControl();
    TOrientation Orientation() const;

    void Translate(const TTranslator& translate) override;
    void CollectTexts(std::vector<std::string>& texts) const override;
    // Tells the children after the change.
    void SetColor(TColor color) override;
    // Passed on to the children while the container takes its parent's colour itself.
    void ParentColorChanged() override;

    GtkWidget* Box() const { return box_; }

protected:
    // outer is the control's widget, box the GtkBox inside it that holds the children (null
    // when outer is that box).
    TContainer(GtkWidget* outer, GtkWidget* box);

private:
    friend class TControl;
    void Pack(TControl& control);
    void Forget(TControl& control);  // a child is being destroyed
    void Unpack(TControl& control);

    GtkWidget* box_;
    std::vector<TControl*> children_;
    std::vector<std::unique_ptr<TControl>> owned_;
};

// A plain box of controls, without a frame.
class TPanel : public TContainer {
public:
    explicit TPanel(TOrientation orientation = TOrientation::Vertical);
};

// A framed box with a caption.
class TGroupBox : public TContainer {
public:
    explicit TGroupBox(const std::string& caption = {},
                       TOrientation orientation = TOrientation::Vertical);
    std::string Caption() const override;
    void SetCaption(const std::string& caption) override;

private:
    TGroupBox(const std::string& caption, GtkWidget* box);
    std::string caption_;
};

// One page of a TNotebook.
class TPage : public TContainer {
public:
    TPage();
};

// A stack of pages of which only the current one is shown; there are no tabs (the owner
// switches pages, as the settings dialog does from its navigation).
class TNotebook : public TControl {
public:
    TNotebook();
    ~TNotebook() override;

    TPage& AddPage(const std::string& name = {});
    int PageCount() const { return static_cast<int>(pages_.size()); }
    TPage& Page(int index) const;
    int PageIndex() const;  // -1 without pages
    // Shows page index; throws EWidgetError outside 0 .. PageCount() - 1.
    void SetPageIndex(int index);

    void Translate(const TTranslator& translate) override;
    void CollectTexts(std::vector<std::string>& texts) const override;

private:
    std::vector<std::unique_ptr<TPage>> pages_;
};

// A text; "&" in the caption marks the mnemonic of its focus control.
class TLabel : public TControl {
public:
    explicit TLabel(const std::string& caption = {});
    std::string Caption() const override;
    void SetCaption(const std::string& caption) override;
    void SetBold(bool bold);  // section heads
    void SetWordWrap(bool wrap);
    // The control whose widget takes the focus when the label's mnemonic is used.
    void SetFocusControl(TControl& control);

private:
    std::string caption_;
};

// A separating line (the section rules of dialogs).
class TBevel : public TControl {
public:
    explicit TBevel(TOrientation orientation = TOrientation::Horizontal);
};

}  // namespace quenvail::widgets
