#pragma once
// The base of every node of a document's element tree: the tree links, the computed
// properties, the render items that show the element, the selectors that matched it and
// its CSS counters, and the virtual operations through which the document, the style code
// and the layout talk to any node. The base answers each operation neutrally; the element
// classes override what they need.
//
// A child list never owns its children: the document owns every registered element.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "html/base/Glimmet.CanvasHandles.h"
#include "html/base/Glimmet.FetchAhead.h"
#include "html/base/Glimmet.StringIds.h"
#include "html/base/Glimmet.Types.h"
#include "html/css/Glimmet.CssProperties.h"
#include "html/css/Glimmet.CssSelector.h"

namespace quenvail::html {

class TGlimmetDocument;
class TGlimmetStylesheet;
class TGlimmetStyle;
class TGlimmetBackground;
class TGlimmetRenderItem;

// Match flags of the selector tests; 0 is no match.
inline constexpr int32_t kMatchYes = 1;
inline constexpr int32_t kMatchDynamic = 2;       // depends on pseudo-classes not evaluated
inline constexpr int32_t kMatchBefore = 16;       // the subject is ::before
inline constexpr int32_t kMatchAfter = 32;        // the subject is ::after

// The display classes as bit sets over the display code.
inline constexpr uint32_t kInlineLevelDisplays = 0xA801C;
inline constexpr uint32_t kBlockLevelDisplays = 0x150062;

// Makes the ::before (before true) or ::after element for a document; installed by
// generated content, nullptr until then.
using TGlimmetPseudoFactory = TGlimmetElement* (*)(TGlimmetDocument* document, bool before);
void SetPseudoElementFactory(TGlimmetPseudoFactory factory);

class TGlimmetElement {
public:
    explicit TGlimmetElement(TGlimmetDocument* document);
    virtual ~TGlimmetElement();
    TGlimmetElement(const TGlimmetElement&) = delete;
    TGlimmetElement& operator=(const TGlimmetElement&) = delete;
    // Elements made while a document builds from its parse tree come from the document's
    // arena (Glimmet.ElementArena.h), all others from the heap.
    static void* operator new(std::size_t size);
    static void operator delete(void* block, std::size_t size) noexcept;

    // ---- The virtual operations, in slot order
    virtual void SelectElements(const TGlimmetCssSelector& selector, std::vector<TGlimmetElement*>& list);
    virtual bool AppendChild(TGlimmetElement* element);
    virtual bool InsertChild(TGlimmetElement* element, TGlimmetElement* before);
    virtual bool RemoveChild(TGlimmetElement* element);
    virtual void ClearChildren();
    virtual int32_t GetId() const;
    virtual int32_t GetTag() const;
    virtual std::string GetTagName() const;
    virtual void SetTagName(std::string_view name);
    virtual void AppendData(std::string_view text);
    virtual void SetAttribute(std::string_view name, std::string_view value);
    virtual std::string GetAttribute(std::string_view name, std::string_view defaultValue) const;
    virtual void ApplyStylesheet(TGlimmetStylesheet& sheet);
    virtual void RefreshStyles();
    virtual void ComputeStyles(bool recursive);
    virtual int32_t SelectAny(const TGlimmetCssSelectorList& list, bool applyPseudo);
    virtual int32_t Select(const TGlimmetCssSelector& selector, bool applyPseudo);
    virtual int32_t SelectCompound(const TGlimmetCompoundSelector& compound, bool applyPseudo);
    virtual TGlimmetElement* FindAncestor(const TGlimmetCssSelector& selector, bool applyPseudo, bool& dynamic);
    virtual bool IsAncestor(const TGlimmetElement* element) const;
    virtual TGlimmetElement* FindAdjacentSibling(TGlimmetElement* element, const TGlimmetCssSelector& selector,
                                                 bool applyPseudo, bool& dynamic);
    virtual TGlimmetElement* FindSibling(TGlimmetElement* element, const TGlimmetCssSelector& selector,
                                         bool applyPseudo, bool& dynamic);
    virtual bool SetPseudoClass(int32_t id, bool on);
    virtual bool IsCollapsibleSpace() const;
    virtual bool IsWhiteSpace() const;
    virtual bool IsComment() const;
    virtual bool IsBody() const;
    virtual bool IsBreak() const;
    // No line break is allowed between the previous text element and this one.
    virtual bool IsGluedTo(const TGlimmetElement* previous) const;
    virtual bool IsText() const;
    virtual bool IsReplaced() const;
    // The input handlers answer whether styles must be refreshed (or the event was taken).
    virtual bool OnMouseOver();
    virtual bool OnMouseLeave();
    virtual bool OnLButtonDown();
    virtual bool OnLButtonUp(bool isClick);
    virtual bool OnDblClick();
    virtual bool OnClick();
    virtual void OnFocus();
    virtual void OnBlur();
    virtual bool OnKeyDown(uint16_t key, uint32_t shiftState);
    virtual bool OnChar(std::string_view character);
    virtual bool IsFocusable() const;
    virtual bool OnMouseMove(float x, float y);
    virtual bool OnMouseWheel(int32_t delta);
    virtual std::string GetCursor(float x, float y) const;
    virtual void CollectText(std::string& text) const;
    virtual std::string GetDisplayText() const;
    virtual std::string GetTextContent() const;
    virtual void SetTextContent(std::string_view text);
    virtual void ApplyAttributes();
    virtual void GetContentSize(TGlimmetSize& size, float availableWidth);
    virtual void AddStyle(const TGlimmetStyle& style);
    virtual void Draw(TGlimmetPaintTarget target, float x, float y, const TGlimmetPosition& clip,
                      TGlimmetRenderItem* item);
    virtual void DrawBackground(TGlimmetPaintTarget target, float x, float y, const TGlimmetPosition& clip,
                                TGlimmetRenderItem* item);
    // Structural tests, asked of the parent about one of its children.
    virtual bool IsNthChild(const TGlimmetElement* child, int32_t a, int32_t b, bool ofType,
                            const TGlimmetCssSelectorList* selectors);
    virtual bool IsNthLastChild(const TGlimmetElement* child, int32_t a, int32_t b, bool ofType,
                                const TGlimmetCssSelectorList* selectors);
    virtual bool IsOnlyChild(const TGlimmetElement* child, bool ofType);
    virtual TGlimmetBackground* GetBackground(bool rootPropagation);
    // The item of the element's display with the items of its children, or nullptr (and
    // nothing below) for display none.
    virtual std::unique_ptr<TGlimmetRenderItem> CreateRenderItem(TGlimmetRenderItem* parent);
    virtual void ClearRenderItems();
    virtual void ResetStyle();
    virtual bool HidesChild(const TGlimmetElement* child) const;
    virtual std::string DumpText() const;

    // ---- Accessors
    // Elements may share one computed record (see Glimmet.StyleSharing.h): `WritableCss`
    // first gives the element a copy of its own, so reading never goes through it.
    TGlimmetCssProperties& WritableCss();
    const TGlimmetCssProperties& Css() const { return *css_; }
    // The record itself, for the styling code that shares it.
    const std::shared_ptr<TGlimmetCssProperties>& CssRecord() const { return css_; }
    TGlimmetElement* Parent() const { return parent_; }
    void SetParent(TGlimmetElement* parent) { parent_ = parent; }
    TGlimmetDocument* Document() const { return document_; }
    const std::vector<TGlimmetElement*>& Children() const { return children_; }
    // Room for that many more children, for a builder that knows how many it will append.
    void ReserveChildren(size_t count) { children_.reserve(children_.size() + count); }
    void AddRenderItem(TGlimmetRenderItem* item);
    // Asks the cache for the fields AddRenderItem works on, ahead of a walk that registers
    // many items with elements far apart in memory.
    void FetchRenderItemSlots() const {
        FetchBytes<sizeof(oneRenderItem_) + sizeof(moreRenderItems_)>(&oneRenderItem_);  // declared together
    }
    TGlimmetRenderItem* FirstRenderItem() const { return RenderItems().empty() ? nullptr : RenderItems().front(); }
    std::span<TGlimmetRenderItem* const> RenderItems() const {
        if (!moreRenderItems_.empty()) return moreRenderItems_;
        return {&oneRenderItem_, oneRenderItem_ ? 1u : 0u};
    }

    // ---- Display classes
    bool InNormalFlow() const;
    bool IsInlineLevel() const;
    bool IsBlockLevel() const;
    bool IsAtomicInline() const;
    bool IsPositioned() const;
    bool IsFloated() const;
    bool IsRoot() const { return parent_ == nullptr; }
    bool IsIgnorable() const;
    bool CreatesBlockContext() const;

    // ---- Generated elements
    void AddBefore();
    void AddAfter();
    TGlimmetElement* CreatePseudo(bool before);

    // ---- Counters
    void ResetCounter(int32_t id, int32_t value);
    void RemoveCounter(int32_t id);
    void IncrementCounter(int32_t id, int32_t delta);
    bool FindCounter(int32_t id, TGlimmetElement*& holder, int32_t& value);
    TGlimmetElement* FindSiblingCounter(int32_t id, int32_t& value);
    std::string CounterText(std::string_view name, std::string_view listStyle);
    std::string CountersText(std::span<const std::string> arguments);
    static std::string FormatCounterValue(int32_t value, std::string_view listStyle);
    // The counter held here, when there is one.
    bool OwnCounter(int32_t id, int32_t& value) const;

    // ---- Restyling
    // The selectors that matched the element, nullptr before the first.
    // The selectors recorded since the last clearing; null when there are none.
    std::vector<TGlimmetUsedSelector>* UsedSelectors() { return usedSelectors_.empty() ? nullptr : &usedSelectors_; }
    const std::vector<TGlimmetUsedSelector>* UsedSelectors() const {
        return usedSelectors_.empty() ? nullptr : &usedSelectors_;
    }
    void AddUsedSelector(TGlimmetCssSelector* selector, bool applied);
    void ClearUsedSelectors();
    void ClearCounters();
    bool NeedsRestyle();
    // Refreshes the elements whose dynamic pseudo-classes changed what matches them; true
    // when one did.
    bool RefreshDynamicStyles(std::vector<TGlimmetPosition>& redraw);

    // True only on the anonymous elements the table fix-up makes.
    bool AnonymousTableBox = false;
    // True for the HTML tag class and every class built on it: a flag its constructor sets,
    // as text runs ask it of their parent at every style pass, where a cast costs far more.
    bool IsHtmlTag() const { return isHtmlTag_; }

protected:
    // A text run's record starts with the display inline-text.
    TGlimmetElement(TGlimmetDocument* document, TGlimmetDisplay firstDisplay);
    // The child list itself, for the element classes that keep children.
    std::vector<TGlimmetElement*>& MutableChildren() { return children_; }
    void SetCssRecord(std::shared_ptr<TGlimmetCssProperties> record) { css_ = std::move(record); }
    bool isHtmlTag_ = false;

private:
    TGlimmetElement* parent_ = nullptr;
    TGlimmetDocument* document_;
    std::vector<TGlimmetElement*> children_;
    std::shared_ptr<TGlimmetCssProperties> css_;
    // Nearly every element makes one render item, kept in place; an element split into more
    // (an inline box around a block) keeps them all in the list instead.
    TGlimmetRenderItem* oneRenderItem_ = nullptr;
    std::vector<TGlimmetRenderItem*> moreRenderItems_;
    std::vector<TGlimmetUsedSelector> usedSelectors_;  // held in place: one allocation, not two
    std::unique_ptr<std::map<int32_t, int32_t>> counters_;
};

// Counter arithmetic wraps at 32 bits instead of overflowing.
int32_t WrappingAdd(int32_t a, int32_t b);

// The display code as a number, for the class masks.
inline uint32_t DisplayBit(TGlimmetDisplay display) { return 1u << static_cast<uint8_t>(display); }

}  // namespace quenvail::html
