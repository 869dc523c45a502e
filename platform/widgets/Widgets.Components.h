#pragma once
// The component tree of a window: every action list, action, menu, menu item, toolbar,
// tool button and control belongs to an owner, so that a form can walk everything it
// holds in ownership order (the translator does that to replace every caption and hint
// before the form is first shown).
//
// The owner link is not a lifetime: whoever created a component deletes it (members,
// std::unique_ptr). A component leaves its owner's list when it is destroyed; an owner
// that goes first leaves its components without an owner.

#include <functional>
#include <string>
#include <vector>

namespace quenvail::widgets {

// What kind of text a component offers for translation.
enum class TTextKind {
    Caption,      // the visible caption of a control, menu item, action or form
    Hint,         // the tooltip
    Placeholder,  // the grey text an empty entry shows
    Item,         // one line of a list, drop-down or check group
    Heading,      // a column heading
};

// One translatable text: where it comes from, what it holds now, and how to replace it.
class TTextSlot {
public:
    TTextSlot(class TComponent& owner, TTextKind kind, int index, std::string text,
              std::function<void(const std::string&)> setter)
        : owner_(owner), kind_(kind), index_(index), text_(std::move(text)),
          setter_(std::move(setter)) {}

    TComponent& Component() const { return owner_; }
    TTextKind Kind() const { return kind_; }
    int Index() const { return index_; }  // the line of an Item or Heading, else 0
    const std::string& Text() const { return text_; }
    void Set(const std::string& text) {
        text_ = text;
        if (setter_) setter_(text);
    }

private:
    TComponent& owner_;
    TTextKind kind_;
    int index_;
    std::string text_;
    std::function<void(const std::string&)> setter_;
};

using TTextVisitor = std::function<void(TTextSlot&)>;

class TComponent {
public:
    explicit TComponent(TComponent* owner = nullptr);
    virtual ~TComponent();
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    TComponent* Owner() const { return owner_; }
    // The components that name this one as owner, in the order they joined.
    const std::vector<TComponent*>& Components() const { return components_; }
    int ComponentCount() const { return static_cast<int>(components_.size()); }

    const std::string& Name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }

    // Offers this component's own texts (not those of its components). Components without
    // texts leave the default.
    virtual void EnumTexts(const TTextVisitor& visit);

    // This component's texts, then those of every component it owns, depth first in
    // ownership order.
    void EnumAllTexts(const TTextVisitor& visit);

protected:
    // Offers a caption, then a hint, each written back through its setter.
    void VisitCaptionAndHint(const TTextVisitor& visit, const std::string& caption,
                             std::function<void(const std::string&)> setCaption, const std::string& hint,
                             std::function<void(const std::string&)> setHint);

private:
    TComponent* owner_;
    std::vector<TComponent*> components_;
    std::string name_;
};

}  // namespace quenvail::widgets
