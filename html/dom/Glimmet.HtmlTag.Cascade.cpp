// The element side of the cascade: the rules of a sheet that match the element merged into
// its declared style in cascade order, recorded so that a state change can replay them,
// the generated ::before and ::after elements on the way, the computed-value step, and the
// declared-value getters that step reads through.

#include <algorithm>
#include <utility>

#include "html/base/Glimmet.FetchAhead.h"
#include "html/base/Glimmet.StringIds.h"
#include "html/css/Glimmet.Stylesheet.h"
#include "html/dom/Glimmet.Document.h"
#include "html/dom/Glimmet.HtmlTag.h"

namespace quenvail::html {

namespace {

// ApplyStylesheet takes one sheet down the tree, and ApplySelector merges each matching rule into
// the element or its generated child and records it. ComputeStyles has to follow once the sheets
// are in, as it adds the inline style, resolves variables and fills the computed record. After a
// state change RefreshStyles drops the declared style and replays the recorded rules. The declared
// style sits in sharedStyle_, which other elements may hold too, or in ownStyle_, which takes
// precedence and is made by WritableStyle at the first private change.
bool MediaActive(const TGlimmetCssSelector& selector) {
    return !selector.MediaLists || selector.MediaLists->IsActive();
}

// The unindexed sheet's quick test: the subject's tag, and its first condition when that is
// a class.
bool MayMatch(const TGlimmetCssSelector& selector, int32_t tag, const std::vector<int32_t>& classIds) {
    const TGlimmetCompoundSelector& subject = *selector.Compound;
    if (subject.TagId != UniversalTagId && subject.TagId != tag) return false;
    // Any other first condition cannot rule the element out here, so the answer is true and Select
    // decides later. False has to mean a certain mismatch, or a rule would be lost.
    if (subject.Parts.empty() || subject.Parts.front()->Kind != TGlimmetSelectorKind::Class) return true;
    return SortedIntListContains(classIds, subject.Parts.front()->NameId);
}

}  // namespace

void TGlimmetHtmlTag::ApplyStylesheet(TGlimmetStylesheet& sheet) {
    if (sheet.IsIndexed) {
        // One list reused from element to element (a nested call finds it taken and makes its own).
        thread_local std::vector<TGlimmetCssSelector*> spare;
        std::vector<TGlimmetCssSelector*> candidates = std::move(spare);
        candidates.clear();
        const auto take = [&candidates](const TGlimmetSelectorRefs* refs) {
            if (refs) candidates.insert(candidates.end(), refs->begin(), refs->end());
        };
        take(sheet.GetSelectorsByTag(tag_));
        for (const int32_t classId : classIds_) take(sheet.GetSelectorsByClass(classId));
        if (id_ != kNoStringId) take(sheet.GetSelectorsById(id_));
        take(sheet.GetUniversalSelectors());
        // The candidates arrive grouped by tag, class, id and universal, not in cascade order.
        // They are merged in the order they are applied, so the sort has to come first.
        SortCssSelectors(candidates);
        for (TGlimmetCssSelector* selector : candidates) ApplySelector(*selector);
        // Given back before the children are visited, so their calls reuse the grown buffer.
        spare = std::move(candidates);
    } else {
        // Nothing is sorted on this path: the sheet's own order of selectors is the order of
        // application.
        for (const auto& selector : sheet.Selectors)
            if (MayMatch(*selector, tag_, classIds_)) ApplySelector(*selector);
    }
    // The children are read after this element's rules have run, so a generated element those
    // rules added is visited too.
    VisitFetchingAhead(Children(), [&sheet](TGlimmetElement* child) {
        if (std::as_const(*child).Css().display != TGlimmetDisplay::InlineText) child->ApplyStylesheet(sheet);
    });
}

void TGlimmetHtmlTag::ApplySelector(TGlimmetCssSelector& selector) {
    // This first pass leaves state conditions open and reports them as kMatchDynamic; matchesNow
    // tests them with a second Select. A rule that fits but whose state does not hold yet
    // therefore gets past this return and is recorded.
    const int32_t flags = Select(selector, false);
    if (flags == 0 || !selector.Style) return;
    bool applied = false;
    const auto matchesNow = [&] { return (flags & kMatchDynamic) == 0 || Select(selector, true) != 0; };
    if (MediaActive(selector)) {
        if ((flags & (kMatchBefore | kMatchAfter)) != 0) {
            if (matchesNow()) {
                const TGlimmetPropertyValue& content = selector.Style->GetProperty(psid_content);
                const bool contentNone = content.Kind == TGlimmetValueKind::Text && content.Text == "none";
                // A bare ::before or ::after rule makes no element, and a generated element
                // gets none of its own (else "::before::after" would nest them without end).
                const TGlimmetCompoundSelector& subject = *selector.Compound;
                // For example, "p::before" may create by its tag and ".a::before" by its two
                // parts, while "::before" has one part and the universal tag, so it only styles an
                // element that already exists.
                const bool create = !contentNone && !IsGeneratedTag(tag_) &&
                                    (subject.Parts.size() > 1 || subject.TagId != UniversalTagId);
                TGlimmetElement* pseudo =
                    (flags & kMatchAfter) != 0 ? GetAfterElement(create) : GetBeforeElement(create);
                if (pseudo) {
                    // "none" takes away an element that an earlier rule made; a later rule with
                    // other content can create it again.
                    if (contentNone)
                        RemoveChild(pseudo);
                    else
                        pseudo->AddStyle(*selector.Style);
                }
                applied = true;
            }
        } else if (matchesNow()) {
            AddLastingStyle(*selector.Style, false);
            applied = true;
        }
    }
    // Recorded even when the media list is inactive or the state does not hold, because
    // RefreshStyles tests only recorded rules and could not bring this one in later.
    AddUsedSelector(&selector, applied);
}

void TGlimmetHtmlTag::AddStyle(const TGlimmetStyle& style) {
    // This ends sharing for the element: with ownStyle_ set, AddLastingStyle merges in place until
    // the style is reset.
    WritableStyle().Combine(style);
    UpdateCounters(style);
}

void TGlimmetHtmlTag::AddLastingStyle(const TGlimmetStyle& style, bool merged) {
    TGlimmetDocument* document = Document();
    // Sharing is possible only while there is no own style, since a result built from sharedStyle_
    // would miss what ownStyle_ holds. The answer of Next replaces the pointer; the style that
    // others may hold is not written to here.
    if (!ownStyle_ && document && document->DeclaredStyles().InPass())
        sharedStyle_ = document->DeclaredStyles().Next(sharedStyle_, style, merged);
    else if (merged)
        WritableStyle().CombineMerged(style);
    else
        WritableStyle().Combine(style);
    UpdateCounters(style);
}

const TGlimmetStyle& TGlimmetHtmlTag::Style() const {
    static const TGlimmetStyle empty;
    // Do not keep the reference across a style change or reset: the object behind it may be
    // replaced or freed.
    return ownStyle_ ? *ownStyle_ : sharedStyle_ ? *sharedStyle_ : empty;
}

TGlimmetStyle& TGlimmetHtmlTag::WritableStyle() {
    if (!ownStyle_) {
        // The clone is taken before the shared style is let go, so earlier declarations carry over
        // and the other holders see no change.
        ownStyle_ = sharedStyle_ ? sharedStyle_->Clone() : std::make_unique<TGlimmetStyle>();
        sharedStyle_.reset();
    }
    return *ownStyle_;
}

void TGlimmetHtmlTag::ComputeStyles(bool recursive) {
    // Copied by value, because ComputeRecord may rewrite the record or swap it for another.
    const TGlimmetDisplay oldDisplay = std::as_const(*this).Css().display;
    // The inline style comes after every rule.
    const auto inlineStyle = attributes_.find("style");
    const bool hasStyleAttribute = inlineStyle != attributes_.end();
    if (hasStyleAttribute) WritableStyle().AddDeclarations(inlineStyle->second, "");
    // Done after the inline style is added, so variables used there are resolved as well. The
    // outcome depends on this element, so it goes into its own style and not a shared one.
    if (Style().HasVarValues) WritableStyle().ResolveVariables(this);
    ComputeRecord(hasStyleAttribute);
    if (std::as_const(*this).Css().display != oldDisplay && Document()) Document()->MarkDirty();
    // Parents come before children: a child's sharing key holds the parent's computed record, and
    // inherited values are read from it.
    if (recursive)
        VisitFetchingAhead(Children(), [](TGlimmetElement* child) { child->ComputeStyles(true); });
}

void TGlimmetHtmlTag::ComputeRecord(bool hasStyleAttribute) {
    TGlimmetDocument* document = Document();
    const TGlimmetElement* parent = Parent();
    TGlimmetStyleSharing* sharing = document && document->StyleSharing().InPass() ? &document->StyleSharing() : nullptr;
    // A record of its own is computed in place: no other element had it before.
    if (!sharing || !parent || hasStyleAttribute || CssRecord().use_count() < 2 ||
        !TGlimmetStyleSharing::CanShare(Style())) {
        TGlimmetCssProperties::Compute(WritableCss(), this, document);
        return;
    }
    // Everything besides the declared style that tells two elements apart goes into the key. Two
    // list items under one parent, with the same starting record and style, can thus take one
    // computed record, while the same item under another parent record cannot.
    const TGlimmetStyleSharing::TKey key{parent->CssRecord().get(), CssRecord().get(), tag_, false, IsReplaced()};
    if (TGlimmetCssRecord shared = sharing->Find(key, &Style(), sharedStyle_)) {
        SetCssRecord(std::move(shared));
        return;
    }
    // The key holds bare addresses, and WritableCss may put a new record in place. This reference
    // keeps the old one alive until Add receives it along with the parent's record.
    TGlimmetCssRecord before = CssRecord();
    TGlimmetCssProperties::Compute(WritableCss(), this, document);
    sharing->Add(key, &Style(), CssRecord(), parent->CssRecord(), std::move(before), sharedStyle_);
}

void TGlimmetHtmlTag::RefreshStyles() {
    // Children go first because each clears its own style. The rules replayed below also add to
    // the generated children, and a later refresh of those would wipe that out.
    for (TGlimmetElement* child : Children())
        if (std::as_const(*child).Css().display != TGlimmetDisplay::InlineText) child->RefreshStyles();
    sharedStyle_.reset();
    ownStyle_.reset();
    BeginCounterRefresh();
    // The children have their hints again already; adding them once more would put them
    // after the rules just replayed on them.
    ownHintsOnly_ = true;
    // The flag has to be cleared on both ways out; left set, it would still hold back the
    // children's hints in later calls.
    try {
        ApplyAttributes();
    } catch (...) {
        ownHintsOnly_ = false;
        throw;
    }
    ownHintsOnly_ = false;
    if (auto* used = UsedSelectors()) {
        // The records are replayed in list order, which has to be cascade order because each one
        // is merged over those before it.
        for (auto& record : *used) {
            record.Applied = 0;
            TGlimmetCssSelector& selector = *record.Selector;
            if (!MediaActive(selector) || !selector.Style) continue;
            const int32_t flags = Select(selector, false);
            if (flags == 0) continue;
            if ((flags & kMatchDynamic) != 0 && Select(selector, true) == 0) continue;
            if ((flags & kMatchAfter) != 0) {
                // A replay only restyles generated elements that exist; it neither creates nor
                // removes any.
                if (TGlimmetElement* after = GetAfterElement(false)) after->AddStyle(*selector.Style);
            } else if ((flags & kMatchBefore) != 0) {
                if (TGlimmetElement* before = GetBeforeElement(false)) before->AddStyle(*selector.Style);
            } else {
                AddStyle(*selector.Style);
                record.Applied = 1;
            }
        }
    }
    // A generated element leaves its counter refresh open in its own RefreshStyles, since its
    // parent still adds rules to it afterwards. The parent closes it here, when the last rule is
    // in.
    if (auto* before = dynamic_cast<TGlimmetHtmlTag*>(GetBeforeElement(false))) before->EndCounterRefresh();
    if (auto* after = dynamic_cast<TGlimmetHtmlTag*>(GetAfterElement(false))) after->EndCounterRefresh();
    if (!IsGeneratedTag(tag_)) EndCounterRefresh();
}

void TGlimmetHtmlTag::ResetStyle() {
    // Also abandons a counter refresh in progress. The recorded selectors and the computed record
    // are left alone.
    sharedStyle_.reset();
    ownStyle_.reset();
    counterResets_.reset();
    counterIncrements_.reset();
    previousResets_.reset();
    counterRefresh_ = false;
}

TGlimmetElement* TGlimmetHtmlTag::GetBeforeElement(bool create) {
    const auto& children = Children();
    if (!children.empty() && children.front()->GetTag() == psid__tag_before) return children.front();
    if (!create) return nullptr;
    AddBefore();
    // Looked up afresh, because AddBefore may have added nothing; the caller then gets nullptr.
    return !Children().empty() && Children().front()->GetTag() == psid__tag_before ? Children().front() : nullptr;
}

TGlimmetElement* TGlimmetHtmlTag::GetAfterElement(bool create) {
    const auto& children = Children();
    // Recognised by place as well as tag, so the ::after element has to stay the last child to be
    // found.
    if (!children.empty() && children.back()->GetTag() == psid__tag_after) return children.back();
    if (!create) return nullptr;
    AddAfter();
    return !Children().empty() && Children().back()->GetTag() == psid__tag_after ? Children().back() : nullptr;
}

// ---- Declared values

TGlimmetHtmlTag::TDeclaredSource TGlimmetHtmlTag::FindDeclared(int32_t id, TGlimmetValueKind kind,
                                                               bool inherited) const {
    const TGlimmetPropertyValue& value = Style().GetProperty(id);
    if (value.Kind == kind) return {&value, nullptr};
    // The parent's computed style also answers for an inherited property declared with another
    // kind. At the root even an explicit inherit falls through to the empty source, which leaves
    // the default to the caller.
    if ((inherited || value.Kind == TGlimmetValueKind::Inherit) && Parent()) return {nullptr, &std::as_const(*Parent()).Css()};
    return {};
}

const TGlimmetValueList<TGlimmetCssLength>* TGlimmetHtmlTag::GetLengthListProperty(
    int32_t id, const TGlimmetValueList<TGlimmetCssLength>* defaultValue) const {
    // Unlike in FindDeclared, inherit is not followed to the parent here: it gives defaultValue.
    const TGlimmetPropertyValue& value = Style().GetProperty(id);
    return value.Kind == TGlimmetValueKind::LengthList && value.LengthList ? value.LengthList.get() : defaultValue;
}

const TGlimmetPropertyValue* TGlimmetHtmlTag::GetCustomProperty(int32_t id) const {
    // The nearest element with a token value wins. A value of another kind does not stop the
    // climb, but an ancestor that is not a TGlimmetHtmlTag does.
    for (const TGlimmetElement* element = this; element; element = element->Parent()) {
        const auto* tag = dynamic_cast<const TGlimmetHtmlTag*>(element);
        if (!tag) break;
        const TGlimmetPropertyValue& value = tag->Style().GetProperty(id);
        if (value.Kind == TGlimmetValueKind::Tokens) return &value;
    }
    return nullptr;
}

bool TGlimmetHtmlTag::GetCustomProperty(int32_t id, std::string& text) const {
    const TGlimmetPropertyValue* value = GetCustomProperty(id);
    // A property found without tokens gives empty text and still true, so only the result tells
    // whether it was declared.
    text = value && value->Tokens ? CssTokensToText(*value->Tokens, 0, -1, true) : std::string();
    return value != nullptr;
}

}  // namespace quenvail::html
