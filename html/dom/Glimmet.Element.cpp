/*
 * Answers neutrally for any tree node and supplies the machinery that node classes share. Style
 * code records in each element the selectors it used; RefreshDynamicStyles walks the tree, tests
 * them again through the virtual Select and restyles the elements whose outcome changed.
 * CreateRenderItem turns the computed display into a render item and recurses over the children,
 * while the element keeps plain pointers to its items. Computed records may be shared between
 * elements, so writes go through WritableCss. Generated elements depend on a factory that has to
 * be installed first.
 */
#include "html/dom/Glimmet.Element.h"

#include "html/base/Glimmet.FetchAhead.h"
#include "html/css/Glimmet.MediaQuery.h"
#include "html/dom/Glimmet.Document.h"
#include "html/dom/Glimmet.ElementArena.h"
#include "html/layout/Glimmet.RenderItem.h"

#include <utility>

namespace quenvail::html {

namespace {

// One factory serves every document. While it is null, CreatePseudo returns null, and AddBefore
// and AddAfter leave the tree as it is.
TGlimmetPseudoFactory pseudoElementFactory = nullptr;

using D = TGlimmetDisplay;

bool IsFlexOrGrid(D display) {
    return display == D::Flex || display == D::InlineFlex || display == D::Grid || display == D::InlineGrid;
}

// The render-item class of a display; false for none and unknown codes.
bool RenderClassOf(D display, TGlimmetRenderClass& kind) {
    // On a false answer kind stays unassigned, so a caller may read it only after a true one.
    switch (display) {
    case D::Block:
    case D::InlineBlock:
    case D::ListItem:
    case D::TableCaption:
    case D::TableCell:
    case D::FlowRoot: kind = TGlimmetRenderClass::Block; return true;
    case D::Inline:
    case D::InlineText: kind = TGlimmetRenderClass::Inline; return true;
    case D::Table:
    case D::InlineTable: kind = TGlimmetRenderClass::Table; return true;
    case D::TableColumn:
    case D::TableColumnGroup:
    case D::TableFooterGroup:
    case D::TableHeaderGroup:
    case D::TableRowGroup: kind = TGlimmetRenderClass::TablePart; return true;
    case D::TableRow: kind = TGlimmetRenderClass::TableRow; return true;
    case D::Flex:
    case D::InlineFlex: kind = TGlimmetRenderClass::Flex; return true;
    case D::Grid:
    case D::InlineGrid: kind = TGlimmetRenderClass::Grid; return true;
    default: return false;
    }
}

// inline-table and every table-* display but the inline one.
bool NeedsTableFixup(D display) {
    // The range test leans on the order of the enumeration: a display code inserted between
    // TableCaption and TableRowGroup would be treated as a table part too.
    return display == D::InlineTable || display == D::Table ||
           (display >= D::TableCaption && display <= D::TableRowGroup);
}

}  // namespace

void SetPseudoElementFactory(TGlimmetPseudoFactory factory) { pseudoElementFactory = factory; }

TGlimmetElement::TGlimmetElement(TGlimmetDocument* document) : TGlimmetElement(document, TGlimmetDisplay::Inline) {}

TGlimmetElement::TGlimmetElement(TGlimmetDocument* document, TGlimmetDisplay firstDisplay)
    : document_(document), css_(FirstCssRecord(document, firstDisplay)) {}

void* TGlimmetElement::operator new(std::size_t size) { return TGlimmetElementArena::AllocateRecord(size); }

// As the destructor is virtual, deleting through a base pointer passes the size of the most
// derived class, the same size operator new was given.
void TGlimmetElement::operator delete(void* block, std::size_t size) noexcept {
    TGlimmetElementArena::FreeRecord(block, size);
}

TGlimmetCssProperties& TGlimmetElement::WritableCss() {
    // Copy on write: with two elements on one record the count is 2, so the first writer moves to
    // its own copy and the other, now alone, later writes in place. A reference kept from here
    // must not be written through once the record is shared again.
    if (css_.use_count() > 1) css_ = css_->Copy();
    return *css_;
}

TGlimmetElement::~TGlimmetElement() = default;

// ---- Defaults of the virtual operations

void TGlimmetElement::SelectElements(const TGlimmetCssSelector&, std::vector<TGlimmetElement*>&) {}
bool TGlimmetElement::AppendChild(TGlimmetElement*) { return false; }
bool TGlimmetElement::InsertChild(TGlimmetElement*, TGlimmetElement*) { return false; }
bool TGlimmetElement::RemoveChild(TGlimmetElement*) { return false; }
void TGlimmetElement::ClearChildren() {}
int32_t TGlimmetElement::GetId() const { return kNoStringId; }
int32_t TGlimmetElement::GetTag() const { return kNoStringId; }
std::string TGlimmetElement::GetTagName() const { return {}; }
void TGlimmetElement::SetTagName(std::string_view) {}
void TGlimmetElement::AppendData(std::string_view) {}
void TGlimmetElement::SetAttribute(std::string_view, std::string_view) {}
std::string TGlimmetElement::GetAttribute(std::string_view, std::string_view defaultValue) const {
    return std::string(defaultValue);
}
void TGlimmetElement::ApplyStylesheet(TGlimmetStylesheet&) {}
void TGlimmetElement::RefreshStyles() {}
void TGlimmetElement::ComputeStyles(bool) {}
int32_t TGlimmetElement::SelectAny(const TGlimmetCssSelectorList&, bool) { return 0; }
int32_t TGlimmetElement::Select(const TGlimmetCssSelector&, bool) { return 0; }
int32_t TGlimmetElement::SelectCompound(const TGlimmetCompoundSelector&, bool) { return 0; }
TGlimmetElement* TGlimmetElement::FindAncestor(const TGlimmetCssSelector&, bool, bool&) { return nullptr; }

bool TGlimmetElement::IsAncestor(const TGlimmetElement* element) const {
    for (const TGlimmetElement* p = parent_; p; p = p->parent_)
        if (p == element) return true;
    return false;
}

TGlimmetElement* TGlimmetElement::FindAdjacentSibling(TGlimmetElement*, const TGlimmetCssSelector&, bool, bool&) {
    return nullptr;
}
TGlimmetElement* TGlimmetElement::FindSibling(TGlimmetElement*, const TGlimmetCssSelector&, bool, bool&) {
    return nullptr;
}
bool TGlimmetElement::SetPseudoClass(int32_t, bool) { return false; }
bool TGlimmetElement::IsCollapsibleSpace() const { return false; }
bool TGlimmetElement::IsWhiteSpace() const { return false; }
bool TGlimmetElement::IsComment() const { return false; }
bool TGlimmetElement::IsBody() const { return false; }
bool TGlimmetElement::IsBreak() const { return false; }
bool TGlimmetElement::IsGluedTo(const TGlimmetElement*) const { return false; }
bool TGlimmetElement::IsText() const { return false; }
bool TGlimmetElement::IsReplaced() const { return false; }
bool TGlimmetElement::OnMouseOver() { return false; }
bool TGlimmetElement::OnMouseLeave() { return false; }
bool TGlimmetElement::OnLButtonDown() { return false; }
bool TGlimmetElement::OnLButtonUp(bool) { return false; }
bool TGlimmetElement::OnDblClick() { return false; }
bool TGlimmetElement::OnClick() { return false; }
void TGlimmetElement::OnFocus() {}
void TGlimmetElement::OnBlur() {}
bool TGlimmetElement::OnKeyDown(uint16_t, uint32_t) { return false; }
bool TGlimmetElement::OnChar(std::string_view) { return false; }
bool TGlimmetElement::IsFocusable() const { return false; }
bool TGlimmetElement::OnMouseMove(float, float) { return false; }
bool TGlimmetElement::OnMouseWheel(int32_t) { return false; }
std::string TGlimmetElement::GetCursor(float, float) const { return css_->cursor; }
void TGlimmetElement::CollectText(std::string&) const {}
std::string TGlimmetElement::GetDisplayText() const { return {}; }

std::string TGlimmetElement::GetTextContent() const {
    std::string text;
    CollectText(text);
    return text;
}

void TGlimmetElement::SetTextContent(std::string_view) {}
void TGlimmetElement::ApplyAttributes() {}
void TGlimmetElement::GetContentSize(TGlimmetSize&, float) {}
void TGlimmetElement::AddStyle(const TGlimmetStyle&) {}
void TGlimmetElement::Draw(TGlimmetPaintTarget, float, float, const TGlimmetPosition&, TGlimmetRenderItem*) {}
void TGlimmetElement::DrawBackground(TGlimmetPaintTarget, float, float, const TGlimmetPosition&,
                                     TGlimmetRenderItem*) {}
bool TGlimmetElement::IsNthChild(const TGlimmetElement*, int32_t, int32_t, bool, const TGlimmetCssSelectorList*) {
    return false;
}
bool TGlimmetElement::IsNthLastChild(const TGlimmetElement*, int32_t, int32_t, bool,
                                     const TGlimmetCssSelectorList*) {
    return false;
}
bool TGlimmetElement::IsOnlyChild(const TGlimmetElement*, bool) { return false; }
TGlimmetBackground* TGlimmetElement::GetBackground(bool) { return nullptr; }

std::unique_ptr<TGlimmetRenderItem> TGlimmetElement::CreateRenderItem(TGlimmetRenderItem* parent) {
    const D display = css_->display;
    TGlimmetRenderClass kind;
    // Display none ends here, and its whole subtree goes without items because the children are
    // visited only further down.
    if (!RenderClassOf(display, kind)) return nullptr;
    std::unique_ptr<TGlimmetRenderItem> item = CreateRenderItemOf(kind, this);
    if (!item) return nullptr;
    // The document receives a bare pointer while ownership goes to the caller, so the item has to
    // stay alive until the fix-up has used it. Registering before the children are visited puts an
    // outer table ahead of those nested in it.
    if (NeedsTableFixup(display) && document_) document_->AddTableFixup(item.get());
    item->SetParent(parent);
    // Sized once for the children rather than grown as they come; few of them make no item.
    if (!children_.empty()) item->MutableChildren().reserve(children_.size());
    // A child with display none hands AddChild a null pointer.
    VisitFetchingAhead(children_,
                       [&item](TGlimmetElement* child) { item->AddChild(child->CreateRenderItem(item.get())); });
    return item;
}

void TGlimmetElement::AddRenderItem(TGlimmetRenderItem* item) {
    // Either the slot or the list is in use, not both. Adding A, B and C: A takes the slot, B
    // moves A out and makes the list A, B, and C is appended. Without the test of the list, C
    // would land in the empty slot, where RenderItems would miss it.
    if (!oneRenderItem_ && moreRenderItems_.empty()) {
        oneRenderItem_ = item;
        return;
    }
    if (oneRenderItem_) moreRenderItems_.push_back(std::exchange(oneRenderItem_, nullptr));
    moreRenderItems_.push_back(item);
}

void TGlimmetElement::ClearRenderItems() {
    oneRenderItem_ = nullptr;
    moreRenderItems_.clear();
}
void TGlimmetElement::ResetStyle() {}
bool TGlimmetElement::HidesChild(const TGlimmetElement*) const { return false; }
std::string TGlimmetElement::DumpText() const { return "element"; }

// ---- Display classes

bool TGlimmetElement::InNormalFlow() const {
    // Floats are not tested, so a floated element still counts as in the flow here, as does a
    // sticky one.
    return css_->display != D::None && css_->position != TGlimmetPositionKind::Absolute &&
           css_->position != TGlimmetPositionKind::Fixed;
}

// The display code picks one bit of the mask: code 2 gives 4, which 0xA801C contains and the
// block-level mask 0x150062 does not. The masks share no bit, so no display is in both, and code 0
// is in neither.
bool TGlimmetElement::IsInlineLevel() const { return (DisplayBit(css_->display) & kInlineLevelDisplays) != 0; }
bool TGlimmetElement::IsBlockLevel() const { return (DisplayBit(css_->display) & kBlockLevelDisplays) != 0; }

bool TGlimmetElement::IsAtomicInline() const {
    const D d = css_->display;
    return d == D::InlineBlock || d == D::InlineTable || d == D::InlineFlex || d == D::InlineGrid;
}

bool TGlimmetElement::IsPositioned() const { return css_->position != TGlimmetPositionKind::Static; }
bool TGlimmetElement::IsFloated() const { return css_->cssFloat != TGlimmetElementFloat::efNone; }
bool TGlimmetElement::IsIgnorable() const { return IsWhiteSpace() || IsComment() || css_->display == D::None; }

bool TGlimmetElement::CreatesBlockContext() const {
    const D d = css_->display;
    if (d == D::Block && parent_ && IsFlexOrGrid(parent_->css_->display)) return true;
    if (d == D::InlineBlock || d == D::TableCaption || d == D::TableCell || IsFlexOrGrid(d) || d == D::FlowRoot)
        return true;
    // Displays not accepted above, Table for one, get a context only from these tests: overflow
    // other than visible is enough by itself, as is being the root.
    return IsRoot() || IsFloated() || css_->position == TGlimmetPositionKind::Absolute ||
           css_->position == TGlimmetPositionKind::Fixed || css_->overflow != TGlimmetOverflow::Visible;
}

// ---- Generated elements

void TGlimmetElement::AddBefore() {
    TGlimmetElement* element = CreatePseudo(true);
    if (!element) return;
    if (!children_.empty())
        InsertChild(element, children_.front());
    else
        AppendChild(element);
}

void TGlimmetElement::AddAfter() {
    // Appending gives the last place only if the element's real children are already there.
    if (TGlimmetElement* element = CreatePseudo(false)) AppendChild(element);
}

TGlimmetElement* TGlimmetElement::CreatePseudo(bool before) {
    return pseudoElementFactory ? pseudoElementFactory(document_, before) : nullptr;
}

// ---- Restyling

void TGlimmetElement::AddUsedSelector(TGlimmetCssSelector* selector, bool applied) {
    if (usedSelectors_.empty()) usedSelectors_.reserve(4);  // most elements match a few rules
    // The pointer is kept bare and NeedsRestyle reads through it, so the selector must outlive
    // this entry or the list must be cleared first.
    usedSelectors_.emplace_back(selector, applied ? 1 : 0);
}

// The storage goes too: a restyle records afresh.
void TGlimmetElement::ClearUsedSelectors() { std::vector<TGlimmetUsedSelector>().swap(usedSelectors_); }
void TGlimmetElement::ClearCounters() { counters_.reset(); }

bool TGlimmetElement::NeedsRestyle() {
    for (const auto& used : usedSelectors_) {
        const TGlimmetCssSelector& selector = *used.Selector;
        if (selector.MediaLists && !selector.MediaLists->IsActive()) continue;
        const int32_t r = Select(selector, true);
        // An a:hover entry recorded as not applied asks for a restyle once Select gives 1;
        // recorded as applied, once Select gives 0. The second test wants exactly kMatchYes: 3,
        // which adds kMatchDynamic, does not count.
        if ((r == 0 && used.Applied) || (r == kMatchYes && !used.Applied)) return true;
    }
    return false;
}

bool TGlimmetElement::RefreshDynamicStyles(std::vector<TGlimmetPosition>& redraw) {
    if (css_->display == D::InlineText) return false;
    bool changed = false;
    if (NeedsRestyle()) {
        RefreshStyles();
        // A child its parent hides must end with display none whatever RefreshStyles put there, so
        // this comes after it. WritableCss keeps the change off other elements that share the
        // record.
        if (parent_ && parent_->HidesChild(this))
            WritableCss().display = D::None;
        else
            ComputeStyles(true);
        changed = true;
    }
    // A hit test reaches such a box through other coordinates than layout left it in.
    if (css_->HasTransform() || css_->position == TGlimmetPositionKind::Fixed ||
        css_->position == TGlimmetPositionKind::Sticky)
        for (TGlimmetRenderItem* item : RenderItems()) item->ForgetHitExtents();
    // The call is the whole condition so that every child is visited; joined with changed in one
    // short-circuit test, it would be skipped for the siblings after the first change.
    for (TGlimmetElement* child : children_)
        if (child->RefreshDynamicStyles(redraw)) changed = true;
    return changed;
}

}  // namespace quenvail::html
