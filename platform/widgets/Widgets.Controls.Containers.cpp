/*
 * Builds the controls that lay out others: a box container with its panel, group box and page
 * forms, a stack that shows one page at a time, and labels and separators. Adopt and Insert both
 * end in Pack, which links the child to its parent, lists it and tells it of the change; Forget
 * undoes the list and the link, Unpack the widget side. children_ holds the packed children,
 * owned_ those to be destroyed with the container. Colour changes and translation run down this
 * tree from parent to child.
 */
#include "platform/widgets/Widgets.Controls.Containers.h"

#include <algorithm>

#include "platform/widgets/Widgets.Actions.Text.h"
#include "platform/widgets/Widgets.Errors.h"
#include "platform/widgets/Widgets.MainThread.h"

namespace quenvail::widgets {

namespace {

GtkOrientation ToGtk(TOrientation orientation) {
    return orientation == TOrientation::Horizontal ? GTK_ORIENTATION_HORIZONTAL
                                                   : GTK_ORIENTATION_VERTICAL;
}

GtkWidget* NewBox(TOrientation orientation) { return gtk_box_new(ToGtk(orientation), 0); }

GtkWidget* NewFrame(GtkWidget* box) {
    GtkWidget* frame = gtk_frame_new(nullptr);
    gtk_container_set_border_width(GTK_CONTAINER(box), 6);
    gtk_container_add(GTK_CONTAINER(frame), box);
    gtk_widget_show(box);
    return frame;
}

}  // namespace

// ---- TContainer

TContainer::TContainer(GtkWidget* outer, GtkWidget* box)
    : TControl(outer), box_(box ? box : outer) {}

TContainer::~TContainer() {
    // Owned children go first, newest first; the ones their creators keep are only taken
    // out, so that their widgets outlive this box.
    while (!owned_.empty()) {
        // Taken out of owned_ before it is destroyed, because its destructor calls back into
        // Forget, which drops it from children_. After the loop children_ holds only inserted
        // controls.
        std::unique_ptr<TControl> child = std::move(owned_.back());
        owned_.pop_back();
        child.reset();
    }
    for (TControl* child : children_) {
        // Cleared by hand, because Forget would erase from the list being walked. It must be null
        // before ParentChanged, whose overrides may ask for the parent.
        child->parent_ = nullptr;
        Unpack(*child);
        child->ParentChanged();
    }
    children_.clear();
}

// Takes ownership and packs the control last. A null control, or one that has a parent, makes it
// throw before the container is changed.
TControl& TContainer::Adopt(std::unique_ptr<TControl> control) {
    AssertMainThread("TContainer::Adopt");
    if (!control) throw EWidgetError("TContainer::Adopt: no control");
    if (control->parent_) throw EWidgetError("TContainer::Adopt: the control has a parent");
    TControl& ref = *control;
    owned_.push_back(std::move(control));
    Pack(ref);
    return ref;
}

void TContainer::Insert(TControl& control) {
    AssertMainThread("TContainer::Insert");
    if (control.parent_) throw EWidgetError("TContainer::Insert: the control has a parent");
    Pack(control);
}

void TContainer::Pack(TControl& control) {
    gtk_box_pack_start(GTK_BOX(box_), control.Widget(), FALSE, TRUE, 0);
    control.parent_ = this;
    children_.push_back(&control);
    // Comes last, since TRadioButton::ParentChanged walks the new parent's Controls() to find its
    // group.
    control.ParentChanged();
}

void TContainer::Remove(TControl& control) {
    AssertMainThread("TContainer::Remove");
    if (control.parent_ != this) throw EWidgetError("TContainer::Remove: not a child");
    auto owned = std::find_if(owned_.begin(), owned_.end(),
                              [&](const auto& child) { return child.get() == &control; });
    if (owned != owned_.end()) {
        // Moved out and erased before it dies, so that owned_ is in order while the destructor
        // runs. After the reset, control refers to a dead object, hence the return.
        std::unique_ptr<TControl> child = std::move(*owned);
        owned_.erase(owned);
        child.reset();  // its destructor calls Forget
        return;
    }
    // Comes first, so that the control sees no parent when ParentChanged runs.
    Forget(control);
    Unpack(control);
    control.ParentChanged();
}

// The box may be gone already (its window destroyed first), and its children with it.
void TContainer::Unpack(TControl& control) {
    if (gtk_widget_get_parent(control.Widget()) == box_)
        gtk_container_remove(GTK_CONTAINER(box_), control.Widget());
}

void TContainer::SetColor(TColor color) {
    TControl::SetColor(color);
    // Walks a copy, so that a child's reaction may change children_ without invalidating the loop.
    for (TControl* child : std::vector<TControl*>(children_)) child->ParentColorChanged();
}

void TContainer::ParentColorChanged() {
    // A container with a colour of its own shields its children: what they inherit has not
    // changed.
    if (!IsDefaultColor(Color())) return;
    for (TControl* child : std::vector<TControl*>(children_)) child->ParentColorChanged();
}

void TContainer::Forget(TControl& control) {
    children_.erase(std::remove(children_.begin(), children_.end(), &control), children_.end());
    control.parent_ = nullptr;
}

void TContainer::SetSpacing(int pixels) { gtk_box_set_spacing(GTK_BOX(box_), pixels); }

// Moving the focus forward starts after the focused control when it is inside: the focus
// leaves this container first, so the move starts from its beginning.
bool TContainer::FocusFirstControl() {
    AssertMainThread("TContainer::FocusFirstControl");
    GtkWidget* top = gtk_widget_get_toplevel(box_);
    if (GTK_IS_WINDOW(top)) {
        GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(top));
        if (focus && (focus == box_ || gtk_widget_is_ancestor(focus, box_)))
            gtk_window_set_focus(GTK_WINDOW(top), nullptr);
    }
    // Drops the child the box remembers as focused; gtk_widget_child_focus would go on from there.
    gtk_container_set_focus_child(GTK_CONTAINER(box_), nullptr);
    return gtk_widget_child_focus(box_, GTK_DIR_TAB_FORWARD);
}

TOrientation TContainer::Orientation() const {
    return gtk_orientable_get_orientation(GTK_ORIENTABLE(box_)) == GTK_ORIENTATION_HORIZONTAL
               ? TOrientation::Horizontal
               : TOrientation::Vertical;
}

void TContainer::Translate(const TTranslator& translate) {
    TControl::Translate(translate);
    for (TControl* child : children_) child->Translate(translate);
}

void TContainer::CollectTexts(std::vector<std::string>& texts) const {
    TControl::CollectTexts(texts);
    for (const TControl* child : children_) child->CollectTexts(texts);
}

// ---- TPanel, TGroupBox, TPage

TPanel::TPanel(TOrientation orientation) : TContainer(NewBox(orientation), nullptr) {}

TGroupBox::TGroupBox(const std::string& caption, TOrientation orientation)
    : TGroupBox(caption, NewBox(orientation)) {}

// Second step of the public constructor, because the same box is needed twice: NewFrame puts it in
// the frame, and TContainer packs the children into it.
TGroupBox::TGroupBox(const std::string& caption, GtkWidget* box)
    : TContainer(NewFrame(box), box) {
    SetCaption(caption);
}

std::string TGroupBox::Caption() const { return caption_; }

// A frame's title takes no mnemonic: the mark is left out.
void TGroupBox::SetCaption(const std::string& caption) {
    AssertMainThread("TGroupBox::SetCaption");
    // Kept as given, since the frame gets the text without its mark: "&Options" is stored,
    // "Options" is shown. An empty text removes the title.
    caption_ = caption;
    const std::string shown = StripMnemonic(caption);
    gtk_frame_set_label(GTK_FRAME(Widget()), shown.empty() ? nullptr : shown.c_str());
}

TPage::TPage() : TContainer(NewBox(TOrientation::Vertical), nullptr) {}

// ---- TNotebook

TNotebook::TNotebook() : TControl(gtk_stack_new()) {
    gtk_stack_set_transition_type(GTK_STACK(Widget()), GTK_STACK_TRANSITION_TYPE_NONE);
    // The stack asks for the room of its largest page, so that switching pages does not change its
    // size.
    gtk_stack_set_homogeneous(GTK_STACK(Widget()), TRUE);
}

TNotebook::~TNotebook() {
    // The shown page goes last. Taking the shown page away while others remain makes the
    // stack show another one, which its accessible announces as a new child; an
    // accessibility bridge that caches children would keep that page, freed a moment
    // later, and hand it to the next reader.
    GtkWidget* shown = gtk_stack_get_visible_child(GTK_STACK(Widget()));
    // Pages are destroyed from the end, so the shown one moves to the front: A, B, C with B shown
    // becomes B, A, C, and they go in the order C, A, B.
    std::stable_partition(pages_.begin(), pages_.end(),
                          [shown](const std::unique_ptr<TPage>& page) { return page->Widget() == shown; });
    while (!pages_.empty()) pages_.pop_back();
}

// The returned reference stays good as further pages are added, because a growing vector moves the
// pointers, not the pages. The first page added becomes the shown one.
TPage& TNotebook::AddPage(const std::string& name) {
    AssertMainThread("TNotebook::AddPage");
    auto page = std::make_unique<TPage>();
    page->Name = name;
    gtk_container_add(GTK_CONTAINER(Widget()), page->Widget());
    pages_.push_back(std::move(page));
    if (pages_.size() == 1) gtk_stack_set_visible_child(GTK_STACK(Widget()), pages_[0]->Widget());
    return *pages_.back();
}

// The index is checked while still signed; -1 cast to size_t would be a huge position.
// SetPageIndex relies on this to throw before the stack is touched.
TPage& TNotebook::Page(int index) const {
    if (index < 0 || index >= PageCount())
        throw EWidgetError("TNotebook: page index " + std::to_string(index) + " out of range");
    return *pages_[static_cast<size_t>(index)];
}

int TNotebook::PageIndex() const {
    GtkWidget* shown = gtk_stack_get_visible_child(GTK_STACK(Widget()));
    for (size_t i = 0; i < pages_.size(); ++i)
        if (pages_[i]->Widget() == shown) return static_cast<int>(i);
    return -1;
}

void TNotebook::SetPageIndex(int index) {
    AssertMainThread("TNotebook::SetPageIndex");
    gtk_stack_set_visible_child(GTK_STACK(Widget()), Page(index).Widget());
}

void TNotebook::Translate(const TTranslator& translate) {
    TControl::Translate(translate);
    for (auto& page : pages_) page->Translate(translate);
}

void TNotebook::CollectTexts(std::vector<std::string>& texts) const {
    TControl::CollectTexts(texts);
    for (const auto& page : pages_) page->CollectTexts(texts);
}

// ---- TLabel, TBevel

TLabel::TLabel(const std::string& caption) : TControl(gtk_label_new(nullptr)) {
    gtk_label_set_xalign(GTK_LABEL(Widget()), 0.0f);
    SetCaption(caption);
}

std::string TLabel::Caption() const { return caption_; }

// "&" marks the mnemonic that focuses the label's focus control.
void TLabel::SetCaption(const std::string& caption) {
    AssertMainThread("TLabel::SetCaption");
    caption_ = caption;
    gtk_label_set_text_with_mnemonic(GTK_LABEL(Widget()), MnemonicToGtk(caption).c_str());
    // Called again whenever the text or the mnemonic widget changes, here and in SetFocusControl.
    NameAfterLabel(Widget());
}

void TLabel::SetBold(bool bold) {
    // The list replaces all attributes the label had, so an empty one turns bold off. The label
    // keeps its own reference, so the one made here is released.
    PangoAttrList* attributes = pango_attr_list_new();
    if (bold) pango_attr_list_insert(attributes, pango_attr_weight_new(PANGO_WEIGHT_BOLD));
    gtk_label_set_attributes(GTK_LABEL(Widget()), attributes);
    pango_attr_list_unref(attributes);
}

void TLabel::SetWordWrap(bool wrap) { gtk_label_set_line_wrap(GTK_LABEL(Widget()), wrap); }

void TLabel::SetFocusControl(TControl& control) {
    // The mnemonic must aim at the widget that takes the focus, which in a compound control can
    // lie inside the outer one.
    gtk_label_set_mnemonic_widget(GTK_LABEL(Widget()), control.FocusWidget());
    NameAfterLabel(Widget());
}

TBevel::TBevel(TOrientation orientation) : TControl(gtk_separator_new(ToGtk(orientation))) {}

}  // namespace quenvail::widgets
