#pragma once
// The element that carries an HTML tag, and every element class's base: the tag and id as
// interned names, the class list, the attributes, the declared style, the state
// pseudo-classes, mouse state and click bubbling, the element side of selector matching,
// and the small parsers with which element classes turn presentational attributes into
// style.
//
// Matching is exact and never explodes: within one top-level match every (element,
// selector) pair that failed, and every ancestor walk that found nothing, is remembered, so
// a descendant chain of k compounds over a tree of depth d costs O(d x k) tests.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "html/css/Glimmet.Style.h"
#include "html/dom/Glimmet.DeclaredStyles.h"
#include "html/dom/Glimmet.Element.h"

namespace quenvail::html {

class TGlimmetContainer;

// The default GetAttribute callers pass to test for presence: no attribute holds it.
inline constexpr std::string_view kNoAttribute = "\x01";

class TGlimmetHtmlTag : public TGlimmetElement, public TGlimmetStyledElement {
public:
    explicit TGlimmetHtmlTag(TGlimmetDocument* document);
    ~TGlimmetHtmlTag() override;

    // An anonymous box (tag -1) on the parent's document, styled from the text; its parent
    // is set, the caller puts it into a child list.
    static std::unique_ptr<TGlimmetHtmlTag> CreateAnonymous(TGlimmetElement* parent, std::string_view styleText);

    // ---- Overridden operations, in slot order
    void SelectElements(const TGlimmetCssSelector& selector, std::vector<TGlimmetElement*>& list) override;
    bool AppendChild(TGlimmetElement* element) override;
    bool InsertChild(TGlimmetElement* element, TGlimmetElement* before) override;
    bool RemoveChild(TGlimmetElement* element) override;
    void ClearChildren() override;
    int32_t GetId() const override { return id_; }
    int32_t GetTag() const override { return tag_; }
    std::string GetTagName() const override;
    void SetTagName(std::string_view name) override;
    void AppendData(std::string_view text) override;
    void SetAttribute(std::string_view name, std::string_view value) override;
    std::string GetAttribute(std::string_view name, std::string_view defaultValue) const override;
    // The attribute's value in place, empty when it is absent: for the hint readers, which
    // treat both alike and run for every element of every style pass.
    std::string_view AttributeValue(std::string_view name) const;
    // Drops the attribute (with the class list or id it gave).
    void RemoveAttribute(std::string_view name);
    void ApplyStylesheet(TGlimmetStylesheet& sheet) override;
    void RefreshStyles() override;
    void ComputeStyles(bool recursive) override;
    int32_t SelectAny(const TGlimmetCssSelectorList& list, bool applyPseudo) override;
    int32_t Select(const TGlimmetCssSelector& selector, bool applyPseudo) override;
    int32_t SelectCompound(const TGlimmetCompoundSelector& compound, bool applyPseudo) override;
    TGlimmetElement* FindAncestor(const TGlimmetCssSelector& selector, bool applyPseudo, bool& dynamic) override;
    TGlimmetElement* FindAdjacentSibling(TGlimmetElement* element, const TGlimmetCssSelector& selector,
                                         bool applyPseudo, bool& dynamic) override;
    TGlimmetElement* FindSibling(TGlimmetElement* element, const TGlimmetCssSelector& selector, bool applyPseudo,
                                 bool& dynamic) override;
    bool SetPseudoClass(int32_t id, bool on) override;
    bool IsCollapsibleSpace() const override { return false; }
    bool IsBody() const override { return false; }
    bool IsBreak() const override { return false; }
    bool IsReplaced() const override { return false; }
    bool OnMouseOver() override;
    bool OnMouseLeave() override;
    bool OnLButtonDown() override;
    bool OnLButtonUp(bool isClick) override;
    bool OnClick() override;
    void CollectText(std::string& text) const override;
    void SetTextContent(std::string_view text) override;
    void ApplyAttributes() override;
    void GetContentSize(TGlimmetSize& size, float availableWidth) override;
    void AddStyle(const TGlimmetStyle& style) override;
    // AddStyle for a style that stays alive and unchanged through the document's style pass
    // (a rule's or a constant hint's): during the pass, while this element's declared style
    // is shared, the result is the shared step's. CombineMerged when merged, else Combine.
    void AddLastingStyle(const TGlimmetStyle& style, bool merged);
    void Draw(TGlimmetPaintTarget target, float x, float y, const TGlimmetPosition& clip,
              TGlimmetRenderItem* item) override;
    void DrawBackground(TGlimmetPaintTarget target, float x, float y, const TGlimmetPosition& clip,
                        TGlimmetRenderItem* item) override;
    bool IsNthChild(const TGlimmetElement* child, int32_t a, int32_t b, bool ofType,
                    const TGlimmetCssSelectorList* selectors) override;
    bool IsNthLastChild(const TGlimmetElement* child, int32_t a, int32_t b, bool ofType,
                        const TGlimmetCssSelectorList* selectors) override;
    bool IsOnlyChild(const TGlimmetElement* child, bool ofType) override;
    TGlimmetBackground* GetBackground(bool rootPropagation) override;
    void ResetStyle() override;
    std::string DumpText() const override;

    // ---- Painting
    // The marker of a list item for the content box; counters use the list_index attribute.
    void DrawListMarker(TGlimmetPaintTarget target, const TGlimmetPosition& box, TGlimmetRenderItem* item);
    std::string ListMarkerText(int32_t index) const;

    // ---- The cascade
    // One candidate rule: recorded as used when it matches; applied when its media hold and
    // its dynamic pseudo-classes match now; a ::before or ::after rule styles (or makes, or
    // with content none removes) the generated element instead.
    void ApplySelector(TGlimmetCssSelector& selector);
    // The computed record: the document's shared one for this element when its whole-tree
    // pass has one (Glimmet.StyleSharing.h), else computed.
    void ComputeRecord(bool hasStyleAttribute);
    // The generated first (before) or last (after) child; made when missing and create is
    // set, else nullptr.
    TGlimmetElement* GetBeforeElement(bool create);
    TGlimmetElement* GetAfterElement(bool create);
    // counter-reset and counter-increment of a style just merged.
    void UpdateCounters(const TGlimmetStyle& style);
    // A refresh first undoes the increments and gathers the resets anew; its end puts
    // changed resets in place keeping the increments counted since, and drops counters
    // no longer reset here.
    void BeginCounterRefresh();
    void EndCounterRefresh();

    // ---- Declared values for the computed-value step
    // Where a property's value comes from: the declared value when it has the wanted kind;
    // else, when the property inherits or is declared "inherit", the parent's record (none
    // at the root); else neither, and the caller's default holds.
    struct TDeclaredSource {
        const TGlimmetPropertyValue* value = nullptr;
        const TGlimmetCssProperties* parent = nullptr;
    };
    TDeclaredSource FindDeclared(int32_t id, TGlimmetValueKind kind, bool inherited) const;
    // field names the parent's computed field: a member pointer or a function of the record.
    template <typename T, typename TField>
    T GetEnumProperty(int32_t id, bool inherited, T defaultValue, TField field) const {
        const TDeclaredSource source = FindDeclared(id, TGlimmetValueKind::Keyword, inherited);
        if (source.value) return static_cast<T>(source.value->Keyword);
        return source.parent ? static_cast<T>(std::invoke(field, *source.parent)) : defaultValue;
    }
    template <typename TField>
    TGlimmetCssLength GetLengthProperty(int32_t id, bool inherited, const TGlimmetCssLength& defaultValue,
                                        TField field) const {
        const TDeclaredSource source = FindDeclared(id, TGlimmetValueKind::Length, inherited);
        if (source.value) return source.value->Length;
        return source.parent ? TGlimmetCssLength(std::invoke(field, *source.parent)) : defaultValue;
    }
    template <typename TField>
    TGlimmetWebColor GetColorProperty(int32_t id, bool inherited, const TGlimmetWebColor& defaultValue,
                                      TField field) const {
        const TDeclaredSource source = FindDeclared(id, TGlimmetValueKind::Color, inherited);
        if (source.value) return source.value->Color;
        return source.parent ? TGlimmetWebColor(std::invoke(field, *source.parent)) : defaultValue;
    }
    template <typename TField>
    std::string GetStringProperty(int32_t id, bool inherited, std::string_view defaultValue, TField field) const {
        const TDeclaredSource source = FindDeclared(id, TGlimmetValueKind::Text, inherited);
        if (source.value) return std::string(source.value->Text);
        return source.parent ? std::string(std::invoke(field, *source.parent)) : std::string(defaultValue);
    }
    template <typename TField>
    float GetNumberProperty(int32_t id, bool inherited, float defaultValue, TField field) const {
        const TDeclaredSource source = FindDeclared(id, TGlimmetValueKind::Number, inherited);
        if (source.value) return source.value->Number;
        return source.parent ? static_cast<float>(std::invoke(field, *source.parent)) : defaultValue;
    }
    // The declared track list; no inheritance.
    const TGlimmetValueList<TGlimmetCssLength>* GetLengthListProperty(
        int32_t id, const TGlimmetValueList<TGlimmetCssLength>* defaultValue) const;
    // The declared custom property here, else the nearest HTML tag ancestor's; declared
    // values, not computed ones.
    const TGlimmetPropertyValue* GetCustomProperty(int32_t id) const override;
    // The same value as text; false (and empty) when no element up the tree declares it.
    bool GetCustomProperty(int32_t id, std::string& text) const;

    // ---- Matching helpers
    bool MatchAttribute(const TGlimmetAttrSelector& condition) const;
    bool MatchPseudoClass(const TGlimmetAttrSelector& condition);
    bool MatchesLang(std::string_view language) const;
    bool IsEmpty() const;
    bool IsFormControl() const;
    bool IsDisabled() const;

    // ---- Presentational attributes
    // Leading decimal digits after trimming; false without any or beyond 32 bits.
    [[nodiscard]] static bool ParseIntegerAttribute(std::string_view text, int32_t& n);
    // Digits and dots after trimming, with an optional trailing '%'; false when empty,
    // unreadable or negative. Read without the locale.
    [[nodiscard]] static bool ParseLengthAttribute(std::string_view text, float& value, bool& isPercent);
    [[nodiscard]] static bool ParsePositiveLengthAttribute(std::string_view text, float& value, bool& isPercent);
    bool SetIntegerPxHint(int32_t propertyId, std::string_view text);
    void SetIntegerPxHintOr(int32_t propertyId, std::string_view text, int32_t defaultValue);
    bool SetLengthHint(int32_t propertyId, std::string_view text);
    bool SetNonZeroLengthHint(int32_t propertyId, std::string_view text);
    void SetAlignHint(std::string_view value);
    // A hint: while the declared style is shared in the style pass, the step by the hint's
    // values (stored once per pass for each property and key, the text that decides them);
    // else store writes it into this element's own style.
    void AddHint(int32_t propertyId, std::string_view key, const std::function<void(TGlimmetStyle&)>& store);
    // AddProperty(propertyId, text, "", false) as a hint.
    void AddTextHint(int32_t propertyId, std::string_view text);

    // ---- Fields
    TGlimmetContainer* Container() const;  // the document's host; nullptr without one
    uint8_t InQuirksMode() const;          // the document's quirks byte; 0 without one
    const std::vector<std::string>& ClassNames() const { return classNames_; }
    const std::vector<int32_t>& ClassIds() const { return classIds_; }  // ascending
    // The declared style; it may be shared with other elements and is read only.
    const TGlimmetStyle& Style() const;
    // The declared style made this element's own (a shared one copied first), to write.
    TGlimmetStyle& WritableStyle();
    const std::map<std::string, std::string, std::less<>>& Attributes() const { return attributes_; }
    const std::vector<int32_t>& PseudoClasses() const { return pseudoClasses_; }
    bool HasPseudoClass(int32_t id) const;

private:
    // The background, borders and decoration of an inline or table-row element, one line
    // box at a time.
    void DrawLineBoxBackgrounds(TGlimmetPaintTarget target, float x, float y, const TGlimmetPosition& clip,
                                TGlimmetRenderItem* item);
    // SetPseudoClass on this element and each ancestor that is an HTML tag; true when any changed.
    bool SetPseudoClassUpward(int32_t id, bool on);
    // The index of a child, trying the cached index and the one after it first; -1 when absent.
    int32_t ChildIndex(const TGlimmetElement* child);
    // Whether a child counts for the nth tests: its display is not inline text and it is
    // not a generated element.
    static bool CountsAsChild(const TGlimmetElement* child);
    static bool NthCounts(TGlimmetElement* child, const TGlimmetElement* element, bool ofType,
                   const TGlimmetCssSelectorList* selectors);
    void AddLengthToken(int32_t propertyId, float value, bool isPercent, bool isInteger);
    // The 1-based position of the child among the counted children, and their number; 0
    // for a child that does not count or is absent. Within one SelectElements walk the
    // last answers are kept, so that asking child after child costs one pass in all.
    int64_t CountedPosition(const TGlimmetElement* child);
    int64_t CountedChildren();

    int32_t tag_ = kNoStringId;
    int32_t id_ = kNoStringId;
    std::vector<std::string> classNames_;
    std::vector<int32_t> classIds_;
    // The declared style: a shared step of the style pass, or one of its own once written
    // (at most one of the two is set; neither while empty).
    TGlimmetSharedStyle sharedStyle_;
    std::unique_ptr<TGlimmetStyle> ownStyle_;
    std::map<std::string, std::string, std::less<>> attributes_;
    std::vector<int32_t> pseudoClasses_;
    int32_t cachedChildIndex_ = 0;
    uint64_t countSession_ = 0;     // the walk the three below belong to; 0 none
    int32_t countedIndex_ = -1;     // a counted child's index,
    int64_t countedPosition_ = 0;   // its position among the counted children
    int64_t countedTotal_ = -1;     // all counted children; -1 not known yet

    // The counters this element's style resets and increments (name id to value), the
    // resets before the running refresh, and whether a refresh runs.
    using TCounterMap = std::map<int32_t, int32_t>;
    std::unique_ptr<TCounterMap> counterResets_;
    std::unique_ptr<TCounterMap> counterIncrements_;
    std::unique_ptr<TCounterMap> previousResets_;
    bool counterRefresh_ = false;
    // While set, ApplyAttributes gives this element's hints only, not its children's.
    bool ownHintsOnly_ = false;
};

// How many selector tests (compounds tried and ancestors visited) matching has made on this
// thread; tests hold the matcher to linear work with it.
uint64_t SelectorMatchWork();

// Whether a tag id is one of the generated pseudo-elements (::before, ::after).
bool IsGeneratedTag(int32_t tag);

// The host container of the element's document; nullptr without a document or host.
TGlimmetContainer* ContainerOf(const TGlimmetElement* element);

// Integer lists: a linear search, a binary search of an ascending list, and an ascending sort.
bool IntListContains(std::span<const int32_t> list, int32_t value);
bool SortedIntListContains(std::span<const int32_t> list, int32_t value);
void SortIntList(std::vector<int32_t>& list);

}  // namespace quenvail::html
