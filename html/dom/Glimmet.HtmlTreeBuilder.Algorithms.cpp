// The algorithms the insertion modes share: text and element insertion with foster
// parenting, the stack of open elements and its scopes, the list of active formatting
// elements with its limits, the adoption agency, the reset of the insertion mode and the
// rules for foreign content.

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

#include "html/dom/Glimmet.HtmlTreeBuilder.Names.h"
#include "html/dom/Glimmet.HtmlTreeBuilder.h"

namespace quenvail::html {

namespace {

using TNode = TGlimmetHtmlNode;
// ReconstructFormatting stops reopening elements once the stack holds this many. Entries it did
// not reach stay in active_, so a later call can still reopen them when the stack is shorter.
constexpr size_t kReconstructLimit = 512;
constexpr size_t kActiveFormattingCap = 16;
// Equal entries allowed after the last marker. With three already there, pushing a fourth evicts
// the earliest, so the count stays at three.
constexpr int kNoahsArk = 3;
// Passes AdoptionAgency makes for one tag. Each pass can leave a fresh copy of the formatting
// element for the next one to handle, so deep misnesting needs several, and this bounds the work.
constexpr int kAdoptionOuterLoops = 8;

// The lookup compares whole names exactly, so a rename happens only when the token's attribute
// name is already in lower case.
struct TRename {
    std::string_view from;
    std::string_view to;
};

// SVG attributes whose names are mixed case; viewTarget, xChannelSelector, yChannelSelector
// and zoomAndPan keep their lower-case names.
constexpr std::array<TRename, 54> kSvgAttributes = {{
    {"attributename", "attributeName"}, {"attributetype", "attributeType"},
    {"basefrequency", "baseFrequency"}, {"baseprofile", "baseProfile"}, {"calcmode", "calcMode"},
    {"clippathunits", "clipPathUnits"}, {"diffuseconstant", "diffuseConstant"}, {"edgemode", "edgeMode"},
    {"filterunits", "filterUnits"}, {"glyphref", "glyphRef"}, {"gradienttransform", "gradientTransform"},
    {"gradientunits", "gradientUnits"}, {"kernelmatrix", "kernelMatrix"},
    {"kernelunitlength", "kernelUnitLength"}, {"keypoints", "keyPoints"}, {"keysplines", "keySplines"},
    {"keytimes", "keyTimes"}, {"lengthadjust", "lengthAdjust"}, {"limitingconeangle", "limitingConeAngle"},
    {"markerheight", "markerHeight"}, {"markerunits", "markerUnits"}, {"markerwidth", "markerWidth"},
    {"maskcontentunits", "maskContentUnits"}, {"maskunits", "maskUnits"}, {"numoctaves", "numOctaves"},
    {"pathlength", "pathLength"}, {"patterncontentunits", "patternContentUnits"},
    {"patterntransform", "patternTransform"}, {"patternunits", "patternUnits"}, {"pointsatx", "pointsAtX"},
    {"pointsaty", "pointsAtY"}, {"pointsatz", "pointsAtZ"}, {"preservealpha", "preserveAlpha"},
    {"preserveaspectratio", "preserveAspectRatio"}, {"primitiveunits", "primitiveUnits"}, {"refx", "refX"},
    {"refy", "refY"}, {"repeatcount", "repeatCount"}, {"repeatdur", "repeatDur"},
    {"requiredextensions", "requiredExtensions"}, {"requiredfeatures", "requiredFeatures"},
    {"specularconstant", "specularConstant"}, {"specularexponent", "specularExponent"},
    {"spreadmethod", "spreadMethod"}, {"startoffset", "startOffset"}, {"stddeviation", "stdDeviation"},
    {"stitchtiles", "stitchTiles"}, {"surfacescale", "surfaceScale"}, {"systemlanguage", "systemLanguage"},
    {"tablevalues", "tableValues"}, {"targetx", "targetX"}, {"targety", "targetY"},
    {"textlength", "textLength"}, {"viewbox", "viewBox"},
}};

// Empty text counts as whitespace here, since all_of is true for an empty range. InsertPendingText
// returns early on an empty buffer, so no empty whitespace node results.
bool AllWhitespace(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return names::IsWhitespace(c); });
}

using TSortedAttributes = std::vector<std::pair<std::string_view, std::string_view>>;

// The pairs are views into the attributes passed in, so the result must not outlive them or
// survive a change to them. Sorting by name and then value makes the order in which a tag wrote
// its attributes irrelevant to the comparison.
TSortedAttributes Sorted(const TGlimmetNodeAttributes& attributes) {
    TSortedAttributes out;
    out.reserve(attributes.size());
    for (const auto& a : attributes) out.emplace_back(a.name, a.value);
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

// ---- Text, comments, elements ----

TGlimmetHtmlNode* TGlimmetTreeBuilder::AdjustedCurrent() const {
    // With a context element set and only the root open, the context element stands in for the
    // root. ProcessForeign takes the namespace of a new element from here, so content placed
    // directly under the root follows the context's namespace.
    if (context_ && open_.size() == 1) return context_.get();
    return Current();
}

// Yields the place for content that may not stay inside a table. A null before means append to
// parent; otherwise the new node goes into parent just ahead of before.
void TGlimmetTreeBuilder::FosterParentLocation(TNode*& parent, TNode*& before) const {
    long table = -1;
    long templ = -1;
    // One walk from the top finds the innermost table and the innermost template, ending early
    // once both indexes are known. An index of -1 means there is none.
    for (long i = static_cast<long>(open_.size()) - 1; i >= 0 && (table < 0 || templ < 0); --i) {
        if (table < 0 && names::IsHtml(open_[i], "table")) table = i;
        if (templ < 0 && names::IsHtml(open_[i], "template")) templ = i;
    }
    before = nullptr;
    // A template opened inside the table wins, so its content stays in it. With html, body, table,
    // template on the stack, table is 2 and templ is 3, and the template becomes the parent.
    if (templ >= 0 && (table < 0 || templ > table)) {
        parent = open_[templ];
    } else if (table < 0) {
        parent = open_.front();
    } else if (open_[table]->Parent()) {
        // The table is in the tree, so the content becomes its preceding sibling. The table's
        // actual parent is used, which need not be the element below it on the stack.
        parent = open_[table]->Parent();
        before = open_[table];
    } else {
        // The table has been detached from the tree, so no sibling position exists and the content
        // is appended to the element opened just before it.
        parent = open_[table - 1];
    }
}

// The target is chosen at this moment, not when the characters arrived: buffered text lands in
// whatever element is current now. That is why the insertion methods call this before they change
// the tree or the stack.
void TGlimmetTreeBuilder::InsertPendingText() {
    if (pending_.empty()) return;
    TNode* target = Current() ? Current() : document_.get();
    TNode* before = nullptr;
    if (fosterParenting_ && Current() && names::IsFosterTarget(Current()->name)) FosterParentLocation(target, before);
    const auto& children = target->Children();
    // Text that arrives in several flushes is joined to a trailing text node, so that a run of
    // characters does not end up as neighbouring nodes.
    if (!before && !children.empty()) {
        TNode* last = children.back().get();
        if (last->kind == TGlimmetHtmlNodeKind::nkText || last->kind == TGlimmetHtmlNodeKind::nkWhitespace) {
            last->text += pending_;
            // A whitespace node becomes a text node as soon as anything else joins it: a space
            // followed by "a" ends as nkText. The reverse never happens, as adding spaces to a
            // text node leaves its kind alone.
            if (last->kind == TGlimmetHtmlNodeKind::nkWhitespace && !AllWhitespace(pending_))
                last->kind = TGlimmetHtmlNodeKind::nkText;
            pending_.clear();
            return;
        }
    }
    auto node = std::make_unique<TNode>(AllWhitespace(pending_) ? TGlimmetHtmlNodeKind::nkWhitespace
                                                                : TGlimmetHtmlNodeKind::nkText);
    node->text = std::move(pending_);
    // A moved-from string has an unspecified value, so it is cleared explicitly; the next flush
    // would otherwise risk repeating old text.
    pending_.clear();
    if (before) target->InsertBefore(std::move(node), before);
    else target->AppendChild(std::move(node));
}

// Pending text is flushed first so that it keeps its place ahead of the comment. A null parent
// means the current element, or the document when nothing is open. Foster parenting is not
// consulted for comments.
void TGlimmetTreeBuilder::InsertComment(const std::string& text, TNode* parent) {
    InsertPendingText();
    auto node = std::make_unique<TNode>(TGlimmetHtmlNodeKind::nkComment);
    node->text = text;
    if (!parent) parent = Current() ? Current() : document_.get();
    parent->AppendChild(std::move(node));
}

// Puts the node in the tree and then on the stack. The tree takes ownership and open_ keeps a
// plain pointer, so the address is taken before the unique_ptr is moved away. A caller whose
// element has no content must pop it again.
void TGlimmetTreeBuilder::PlaceNode(std::unique_ptr<TNode> node) {
    TNode* raw = node.get();
    if (!Current()) {
        document_->AppendChild(std::move(node));
    } else if (fosterParenting_ && names::IsFosterTarget(Current()->name)) {
        TNode* parent = nullptr;
        TNode* before = nullptr;
        FosterParentLocation(parent, before);
        if (before) parent->InsertBefore(std::move(node), before);
        else parent->AppendChild(std::move(node));
    } else {
        Current()->AppendChild(std::move(node));
    }
    open_.push_back(raw);
}

// The element takes over the token's attributes by move, so whatever a caller needs from them must
// be read before this call. The name is copied and stays usable.
TGlimmetHtmlNode* TGlimmetTreeBuilder::InsertElement(TGlimmetToken& token, TGlimmetNamespace ns) {
    InsertPendingText();
    auto node = std::make_unique<TNode>(TGlimmetHtmlNodeKind::nkElement);
    node->name = token.name;
    node->ns = ns;
    if (token.attributes) node->attributes = TGlimmetNodeAttributes(std::move(*token.attributes));
    TNode* raw = node.get();
    PlaceNode(std::move(node));
    return raw;
}

// For elements that no start tag supplied, such as the p made for a lone p end tag. It has no
// attributes and keeps the node's default namespace.
TGlimmetHtmlNode* TGlimmetTreeBuilder::InsertElement(std::string_view name) {
    InsertPendingText();
    auto node = std::make_unique<TNode>(TGlimmetHtmlNodeKind::nkElement);
    node->name = name;
    TNode* raw = node.get();
    PlaceNode(std::move(node));
    return raw;
}

// ---- The stack of open elements ----

bool TGlimmetTreeBuilder::InScope(std::string_view name, TScope scope) {
    // Walks from the top of the stack until the name or a boundary is met. The name is tested
    // before the boundary, so an element that is itself a boundary can still be found, as when
    // "table" is asked for in table scope.
    for (size_t i = open_.size(); i-- > 0;) {
        ++stats_.work;
        const TNode* node = open_[i];
        if (names::IsHtml(node, name)) return true;
        // Select scope works the other way round: every element ends the search except optgroup
        // and option.
        if (scope == TScope::Select) {
            if (!names::IsHtml(node, "optgroup") && !names::IsHtml(node, "option")) return false;
            continue;
        }
        bool boundary = false;
        if (scope == TScope::Table) {
            boundary = names::In(node->name, {"html", "table", "template"});
        } else {
            // The button and list scopes add their own boundaries to the default ones. With html,
            // body, p, button open, a search for p in button scope stops at button and fails, so a
            // new p inside the button leaves the outer p open.
            boundary = names::IsDefaultScopeBoundary(node->name) ||
                       (scope == TScope::Button && node->name == "button") ||
                       (scope == TScope::ListItem && (node->name == "ol" || node->name == "ul"));
        }
        // A name bounds the scope only in the namespace it belongs to, so a same-named element
        // from another namespace does not end the search.
        if (boundary && node->ns == names::BoundaryNamespace(node->name)) return false;
    }
    return false;
}

bool TGlimmetTreeBuilder::OnStack(const TNode* node) const {
    return std::find(open_.rbegin(), open_.rend(), node) != open_.rend();
}

bool TGlimmetTreeBuilder::TemplateOnStack() const {
    return std::any_of(open_.begin(), open_.end(), [](const TNode* n) { return names::IsHtml(n, "template"); });
}

// Pops up to and including the nearest HTML element of the name. If there is none the whole stack
// is emptied, so a caller must first know that it is open, usually through InScope.
void TGlimmetTreeBuilder::PopUntil(std::string_view name) {
    while (!open_.empty()) {
        ++stats_.work;
        const bool found = names::IsHtml(open_.back(), name);
        open_.pop_back();
        if (found) return;
    }
}

// Matches by identity, for cases where another open element may share the name or where the
// namespace is not HTML. Like PopUntil, it empties the stack when the node is absent.
void TGlimmetTreeBuilder::PopUntilNode(const TNode* node) {
    while (!open_.empty()) {
        ++stats_.work;
        const bool found = open_.back() == node;
        open_.pop_back();
        if (found) return;
    }
}

// The element that matches stays open; only what lies above it is popped. An element from another
// namespace does not match even if its name is in the list.
void TGlimmetTreeBuilder::ClearStackBackTo(std::span<const std::string_view> list) {
    while (!open_.empty() && !(open_.back()->ns == TGlimmetNamespace::nsHtml && names::In(open_.back()->name, list))) {
        ++stats_.work;
        open_.pop_back();
    }
}

// Stops at the first element that needs an explicit end tag, or at one named except. Callers pass
// the name they are about to close so that the element survives for PopUntil; popped here, it
// would send PopUntil on to an outer one.
void TGlimmetTreeBuilder::GenerateImpliedEndTags(std::string_view except) {
    while (!open_.empty() && names::IsImpliedEndTag(open_.back()->name) && open_.back()->name != except) {
        ++stats_.work;
        open_.pop_back();
    }
}

// Also closes table parts, which the ordinary version does not list itself, and has no exception.
void TGlimmetTreeBuilder::GenerateAllImpliedEndTagsThoroughly() {
    while (!open_.empty() && (names::IsImpliedEndTag(open_.back()->name) ||
                              names::In(open_.back()->name, {"caption", "colgroup", "tbody", "td", "tfoot",
                                                             "th", "thead", "tr"}))) {
        ++stats_.work;
        open_.pop_back();
    }
}

// Requires an open p. The implied end tags above it go first, then everything down to and
// including the p.
void TGlimmetTreeBuilder::ClosePElement() {
    GenerateImpliedEndTags("p");
    PopUntil("p");
}

void TGlimmetTreeBuilder::ClosePInButtonScope() {
    if (InScope("p", TScope::Button)) ClosePElement();
}

// Takes out one element and leaves those above it open, unlike the Pop methods. The node stays in
// the tree, and a node that is not on the stack changes nothing.
void TGlimmetTreeBuilder::RemoveFromStack(const TNode* node) {
    for (size_t i = open_.size(); i-- > 0;) {
        ++stats_.work;
        if (open_[i] == node) {
            open_.erase(open_.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
    }
}

// ---- The list of active formatting elements ----

long TGlimmetTreeBuilder::IndexInActive(const TNode* node) {
    for (size_t i = active_.size(); i-- > 0;) {
        ++stats_.work;
        if (active_[i] == node) return static_cast<long>(i);
    }
    return -1;
}

// The marker is a sentinel pointer, compared by address and not to be read as an element. Walks
// that go on to read an entry's name must test for it first.
void TGlimmetTreeBuilder::PushMarker() { active_.push_back(FormattingMarker()); }

void TGlimmetTreeBuilder::PushFormattingElement(TNode* element) {
    // Equal attribute sets are found by comparing sorted copies, so a tag of many attributes
    // costs n log n per list entry, not n squared.
    const TSortedAttributes mine = Sorted(element->attributes);
    int same = 0;
    long earliest = -1;
    for (size_t i = active_.size(); i-- > 0;) {
        // The walk runs from newest to oldest, so the last match recorded in earliest is the
        // oldest one. Cheap tests on name, namespace and attribute count come before the sorting.
        const TNode* entry = active_[i];
        ++stats_.work;
        if (entry == FormattingMarker()) break;
        if (entry->name != element->name || entry->ns != element->ns) continue;
        if (entry->attributes.size() != element->attributes.size()) continue;
        stats_.work += entry->attributes.size();
        if (Sorted(entry->attributes) != mine) continue;
        ++same;
        earliest = static_cast<long>(i);
    }
    // The eviction comes before the cap is applied, because trimming the front of the list would
    // shift the index held in earliest.
    if (same >= kNoahsArk) active_.erase(active_.begin() + earliest);
    // Markers are appended without the cap, and closing a template or a cell leaves the
    // markers of elements closed with it behind; trimming to the cap at every push keeps the
    // list at sixteen entries, so no walk of it grows with the input.
    if (active_.size() >= kActiveFormattingCap) {
        // One slot is freed for the coming element. With 18 entries the excess is 18 - 16 + 1 = 3,
        // which leaves 15, and the push brings the list to 16.
        const size_t excess = active_.size() - kActiveFormattingCap + 1;
        stats_.work += active_.size();
        active_.erase(active_.begin(), active_.begin() + static_cast<std::ptrdiff_t>(excess));
    }
    active_.push_back(element);
}

// Removes the newest marker together with all entries after it. Without a marker the list ends up
// empty.
void TGlimmetTreeBuilder::ClearActiveToLastMarker() {
    while (!active_.empty()) {
        const bool marker = active_.back() == FormattingMarker();
        active_.pop_back();
        if (marker) return;
    }
}

// Reopens formatting elements that were closed by something other than their own end tag, so that
// following content keeps the formatting. The common case ends at once: the newest entry is a
// marker or is still open.
void TGlimmetTreeBuilder::ReconstructFormatting() {
    if (active_.empty()) return;
    if (active_.back() == FormattingMarker() || OnStack(active_.back())) return;
    size_t i = active_.size() - 1;
    // Rewinds to the entry just after the last marker or open element, or to index 0 if there is
    // none. With entries b, i, u of which only b is open, i stops at 1, and the loop below reopens
    // i and then u.
    while (i > 0) {
        ++stats_.work;
        const TNode* previous = active_[i - 1];
        if (previous == FormattingMarker() || OnStack(previous)) break;
        --i;
    }
    for (; i < active_.size() && open_.size() < kReconstructLimit; ++i) {
        if (active_[i] == FormattingMarker()) continue;
        // Text gathered so far belongs before the reopened element. Once the copy is on the stack,
        // a flush would put that text inside it.
        InsertPendingText();
        auto copy = active_[i]->CloneShallow();
        ++stats_.work;
        TNode* raw = copy.get();
        Current()->AppendChild(std::move(copy));
        open_.push_back(raw);
        // The entry must now name the open copy. If it kept the old node, the next call would find
        // it not on the stack and reopen it again.
        active_[i] = raw;
    }
}

void TGlimmetTreeBuilder::AdoptionAgency(const std::string& subject) {
    TNode* current = Current();
    // The plain case: the current element has the name but is not in the active list, so there is
    // no formatting to repair and popping it is enough.
    if (current && current->name == subject && IndexInActive(current) < 0) {
        open_.pop_back();
        return;
    }
    for (int outer = 0; outer < kAdoptionOuterLoops; ++outer) {
        long formattingIndex = -1;
        for (size_t i = active_.size(); i-- > 0;) {
            ++stats_.work;
            if (active_[i] == FormattingMarker()) break;
            // Only entries after the last marker are candidates, so an end tag inside a cell or an
            // object cannot reach formatting opened outside it.
            if (active_[i]->name == subject) {
                formattingIndex = static_cast<long>(i);
                break;
            }
        }
        if (formattingIndex < 0) return;
        TNode* formatting = active_[formattingIndex];
        long stackIndex = -1;
        for (size_t i = open_.size(); i-- > 0;) {
            ++stats_.work;
            if (open_[i] == formatting) {
                stackIndex = static_cast<long>(i);
                break;
            }
        }
        // The entry's element was closed earlier by other means. Dropping the entry keeps
        // ReconstructFormatting from bringing it back after its end tag.
        if (stackIndex < 0) {
            active_.erase(active_.begin() + formattingIndex);
            return;
        }
        if (!InScope(subject, TScope::Default)) return;
        long furthestIndex = -1;
        // Finds the lowest special element above the formatting element. It is the block whose
        // content has to be split from the formatting.
        for (size_t i = stackIndex + 1; i < open_.size(); ++i) {
            ++stats_.work;
            if (names::IsSpecial(open_[i]->name)) {
                furthestIndex = static_cast<long>(i);
                break;
            }
        }
        if (furthestIndex < 0) {
            stats_.work += open_.size() - stackIndex;
            // No block is in the way, so the formatting element and everything above it simply
            // close. Inline elements closed here remain in active_ and are reopened by the next
            // reconstruction.
            open_.resize(stackIndex);
            active_.erase(active_.begin() + formattingIndex);
            return;
        }
        TNode* furthest = open_[furthestIndex];
        TNode* commonAncestor = open_[stackIndex - 1];
        // Take an open b holding a p when the b end tag comes: the stack is html, body, b, p, so
        // stackIndex is 2, furthestIndex 3, the common ancestor is body and bookmark is 0. The p
        // moves to body, a copy of b takes the p's children, and the stack becomes html, body, p,
        // b. The second pass finds no block above the new b and closes it.
        long bookmark = formattingIndex;
        TNode* node = furthest;
        TNode* lastNode = furthest;
        long nodeIndex = furthestIndex;
        std::unique_ptr<TNode> lastOwned;
        for (int counter = 1;; ++counter) {
            ++stats_.work;
            // Steps down from the block toward the formatting element. Erasing at nodeIndex only
            // shifts elements above it, so the next decrement still lands on the right one.
            --nodeIndex;
            node = open_[nodeIndex];
            if (node == formatting) break;
            long activeIndex = IndexInActive(node);
            // Only the first three elements between block and formatting element may be copied.
            // From the fourth on, an entry leaves the active list and, with activeIndex set to -1,
            // the stack as well.
            if (counter > 3 && activeIndex >= 0) {
                active_.erase(active_.begin() + activeIndex);
                // Keeps the bookmark on the same gap after a removal before it: with bookmark 4
                // and entry 2 erased, it becomes 3.
                if (activeIndex < bookmark) --bookmark;
                activeIndex = -1;
            }
            if (activeIndex < 0) {
                open_.erase(open_.begin() + nodeIndex);
                continue;
            }
            std::unique_ptr<TNode> copy = node->CloneShallow();
            ++stats_.work;
            TNode* raw = copy.get();
            // List and stack must both switch to the copy, since later lookups match the two by
            // pointer.
            active_[activeIndex] = raw;
            open_[nodeIndex] = raw;
            // The copies made here stay out of the tree until the chain of them is hung under
            // the common ancestor; the one at the chain's top is owned here meanwhile.
            if (lastOwned) raw->AppendChild(std::move(lastOwned));
            else raw->AppendChild(lastNode);
            // The first copy sits directly around the block, so the new formatting element must
            // follow it in the active list to be reopened inside it. Later copies are further out
            // and leave the bookmark alone.
            if (lastNode == furthest) bookmark = activeIndex + 1;
            lastOwned = std::move(copy);
            lastNode = raw;
        }
        if (lastOwned) commonAncestor->AppendChild(std::move(lastOwned));
        else commonAncestor->AppendChild(lastNode);
        auto copy = formatting->CloneShallow();
        ++stats_.work;
        TNode* raw = copy.get();
        stats_.work += furthest->Children().size();
        // The children must move before the copy is appended. In the other order the copy would be
        // among the children it takes.
        raw->TakeChildren(furthest);
        furthest->AppendChild(std::move(copy));
        const long formattingNow = IndexInActive(formatting);
        // The old entry is replaced, not kept beside the new one. If it stood before the bookmark,
        // the bookmark moves down with the entries behind it.
        if (formattingNow >= 0) {
            active_.erase(active_.begin() + formattingNow);
            if (formattingNow < bookmark) --bookmark;
        }
        bookmark = std::min<long>(bookmark, static_cast<long>(active_.size()));
        active_.insert(active_.begin() + bookmark, raw);
        RemoveFromStack(formatting);
        long furthestNow = -1;
        for (size_t i = open_.size(); i-- > 0;)
            if (open_[i] == furthest) {
                furthestNow = static_cast<long>(i);
                break;
            }
        // The copy is now a child of the block, so it goes directly above it on the stack. The
        // next pass finds this copy through the active list and continues from there.
        if (furthestNow < 0) open_.push_back(raw);
        else open_.insert(open_.begin() + furthestNow + 1, raw);
    }
}

// ---- Resetting the insertion mode ----

void TGlimmetTreeBuilder::ResetInsertionMode() {
    // Derives the mode from the innermost element that decides it. The bottom of the stack is
    // replaced by the context element when there is one, so a fragment starts in the mode its
    // context calls for.
    for (size_t i = open_.size(); i-- > 0;) {
        ++stats_.work;
        const bool last = i == 0;
        const TNode* node = last && context_ ? context_.get() : open_[i];
        if (node->ns != TGlimmetNamespace::nsHtml) continue;
        // A view compares lengths first: a stack of elements this walk passes over (up to
        // the nesting limit, on every table or template end) mostly fails on length alone.
        const std::string_view name = node->name;
        if (name == "select") {
            if (!last) {
                // A select inside a table needs the mode that also reacts to table tags. A
                // template between the two cuts the link, so the search ends there.
                for (size_t j = i; j-- > 0;) {
                    if (names::IsHtml(open_[j], "template")) break;
                    if (names::IsHtml(open_[j], "table")) {
                        mode_ = TMode::imInSelectInTable;
                        return;
                    }
                }
            }
            mode_ = TMode::imInSelect;
            return;
        }
        // At the bottom of the stack there is no open cell to close, so td and th are passed over
        // and the walk ends in the body mode. The head test below has the same condition.
        if ((name == "td" || name == "th") && !last) { mode_ = TMode::imInCell; return; }
        if (name == "tr") { mode_ = TMode::imInRow; return; }
        if (name == "tbody" || name == "thead" || name == "tfoot") { mode_ = TMode::imInTableBody; return; }
        if (name == "caption") { mode_ = TMode::imInCaption; return; }
        if (name == "colgroup") { mode_ = TMode::imInColumnGroup; return; }
        if (name == "table") { mode_ = TMode::imInTable; return; }
        if (name == "template") {
            // Each open template has its own current mode, and the innermost one is at the back.
            mode_ = templateModes_.empty() ? TMode::imInTemplate : templateModes_.back();
            return;
        }
        if (name == "head" && !last) { mode_ = TMode::imInHead; return; }
        if (name == "body") { mode_ = TMode::imInBody; return; }
        if (name == "frameset") { mode_ = TMode::imInFrameset; return; }
        if (name == "html") {
            // With html reached, a recorded head means it has already been seen, so parsing goes
            // on after it.
            mode_ = head_ ? TMode::imAfterHead : TMode::imBeforeHead;
            return;
        }
    }
    mode_ = TMode::imInBody;
}

// ---- Foreign content ----

void TGlimmetTreeBuilder::InsertForeignElement(TGlimmetToken& token, TGlimmetNamespace ns) {
    // Names are corrected in the token first, because InsertElement then moves the attributes into
    // the node.
    if (token.attributes) {
        for (auto& a : *token.attributes) {
            if (ns == TGlimmetNamespace::nsMathMl && a.name == "definitionurl") {
                a.name = "definitionURL";
            } else if (ns == TGlimmetNamespace::nsSvg) {
                for (const auto& rename : kSvgAttributes)
                    if (a.name == rename.from) {
                        a.name = rename.to;
                        break;
                    }
            }
        }
    }
    InsertElement(token, ns);
    // A self-closing foreign element has no content and no end tag, so it must leave the stack at
    // once; otherwise following content would nest inside it.
    if (token.selfClosing) open_.pop_back();
}

void TGlimmetTreeBuilder::ProcessForeign(TGlimmetToken& token) {
    switch (token.kind) {
        case TGlimmetTokenKind::tkCharacter:
            // A zero code point is replaced instead of dropped, as InBody does, and does not clear
            // framesetOk_.
            if (token.codePoint == 0) {
                AddPendingText("\xEF\xBF\xBD");
            } else {
                AddPendingText(token.text);
                if (!names::IsWhitespace(token.codePoint)) framesetOk_ = false;
            }
            return;
        case TGlimmetTokenKind::tkComment:
            InsertComment(token.text);
            return;
        case TGlimmetTokenKind::tkDoctype:
            return;
        case TGlimmetTokenKind::tkStartTag: {
            // These HTML tags end foreign content. For font that holds only with a color, face or
            // size attribute; without one it is inserted as a foreign element.
            const bool breakout =
                names::In(token.name, {"b", "big", "blockquote", "body", "br", "center", "code", "dd", "div", "dl",
                                       "dt", "em", "embed", "h1", "h2", "h3", "h4", "h5", "h6", "head", "hr", "i",
                                       "img", "li", "listing", "menu", "meta", "nobr", "ol", "p", "pre", "ruby",
                                       "s", "small", "span", "strong", "strike", "sub", "sup", "table", "tt", "u",
                                       "ul", "var"}) ||
                (token.name == "font" && token.attributes &&
                 std::any_of(token.attributes->begin(), token.attributes->end(), [](const auto& a) {
                     return a.name == "color" || a.name == "face" || a.name == "size";
                 }));
            if (breakout) {
                // Leaves the foreign elements up to an HTML element or an integration point, where
                // HTML content is allowed. The tag is then handed back through reprocess_ to be
                // handled there.
                while (!open_.empty()) {
                    const TNode* node = open_.back();
                    if (node->ns == TGlimmetNamespace::nsHtml || names::IsMathTextIntegrationPoint(*node) ||
                        names::IsHtmlIntegrationPoint(*node))
                        break;
                    ++stats_.work;
                    open_.pop_back();
                }
                reprocess_ = true;
                return;
            }
            InsertForeignElement(token, AdjustedCurrent()->ns);
            return;
        }
        case TGlimmetTokenKind::tkEndTag: {
            // Names are compared without regard to case, since the tag and a foreign element's
            // name may differ in it.
            if (rtl::SameText(Current()->name, token.name)) {
                open_.pop_back();
                return;
            }
            // The top was tested above, so the walk starts one below it. With five open elements,
            // i begins at 3.
            for (size_t i = open_.size() - 1; i-- > 0;) {
                ++stats_.work;
                const TNode* node = open_[i];
                if (node->ns == TGlimmetNamespace::nsHtml) {
                    // Reaching an HTML element means that no foreign element matched, so the tag
                    // is left to the rules of the current mode.
                    ProcessIn(mode_, token);
                    return;
                }
                if (rtl::SameText(node->name, token.name)) {
                    stats_.work += open_.size() - i;
                    open_.resize(i);
                    return;
                }
            }
            return;
        }
        case TGlimmetTokenKind::tkEndOfFile:
            ProcessIn(mode_, token);
            return;
    }
}

}  // namespace quenvail::html
