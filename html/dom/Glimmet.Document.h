#pragma once
// The document: one parsed HTML page and the owner of every element in it. It is built from
// text (parse, elements, the first style pass, the render tree), keeps the three style-sheet
// layers (master, author, user), the font cache and the web-font registry, the media
// features last read from its host, and the interaction state that input and selection use.
// It reaches its host only through the container it was given.
//
// The element list owns every registered element; child lists never own. Removing a subtree
// costs its own size, never the size of the list: slots are emptied through an index made on
// the first removal and the list is compacted in one pass once half of it is empty.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "html/base/Glimmet.CanvasHandles.h"
#include "html/base/Glimmet.CssLength.h"
#include "html/base/Glimmet.FontDescription.h"
#include "html/base/Glimmet.Types.h"
#include "html/dom/Glimmet.DeclaredStyles.h"
#include "html/dom/Glimmet.ElementArena.h"
#include "html/dom/Glimmet.HtmlTokenizer.h"
#include "html/dom/Glimmet.StyleSharing.h"
#include "html/layout/Glimmet.RenderItemArena.h"

namespace quenvail::html {

class TGlimmetContainer;
class TGlimmetElement;
class TGlimmetHtmlNode;
class TGlimmetRenderItem;
enum class TGlimmetDisplay : uint8_t;
class TGlimmetStylesheet;
class TGlimmetFontFaceRegistry;
class TGlimmetTextClipboard;

// A style-sheet text queued by a style or link element.
struct TGlimmetCssText {
    std::string text;
    std::string baseUrl;
    std::string media;
};

struct TGlimmetFontItem {
    TGlimmetFont font = 0;
    TGlimmetFontMetrics metrics;
};

class TGlimmetDocument {
public:
    // The container is not owned and may be nullptr.
    explicit TGlimmetDocument(TGlimmetContainer* container, uint8_t quirksMode = 0);
    ~TGlimmetDocument();
    TGlimmetDocument(const TGlimmetDocument&) = delete;
    TGlimmetDocument& operator=(const TGlimmetDocument&) = delete;

    // ---- Building
    // Parses the text, builds the elements, styles them with the master sheet (the built-in
    // one when masterCss is empty), the presentational hints, the author sheets the page
    // queues and the user sheet (none when empty), and builds the render tree. What raises
    // on the way frees the half-built document and passes to the caller.
    static std::unique_ptr<TGlimmetDocument> CreateFromString(std::string_view html, TGlimmetContainer* container,
                                                              std::string_view masterCss, std::string_view userCss);
    // One parse-tree node as elements appended to the list. makeElement false builds only the
    // node's children (the wrapper of a parsed fragment).
    void BuildElements(const TGlimmetHtmlNode& node, std::vector<TGlimmetElement*>& list, bool splitText,
                       bool makeElement);
    // The element class for the tag (the container asked first), named, given the attributes
    // in order and registered. Always answers an element.
    TGlimmetElement* CreateElement(std::string_view tagName, const TGlimmetHtmlAttributes& attributes);
    // Replaces the element's children by the parsed fragment, then restyles.
    void SetInnerHtml(TGlimmetElement* element, std::string_view html);

    // ---- Elements
    // The document owns the element from now on; answers it.
    TGlimmetElement* RegisterElement(std::unique_ptr<TGlimmetElement> element);
    // Frees the element and its whole subtree; the caller has taken it out of its parent.
    // A render tree showing any of them is dropped until the next restyle.
    void RemoveElement(TGlimmetElement* element);
    // Drops every interaction reference the document keeps to the element, without freeing it.
    // Every element the document frees is forgotten as its slot is freed; input only ever
    // keeps elements the document holds, so no reference outlives its element.
    void ForgetElement(TGlimmetElement* element);
    size_t ElementCount() const { return elements_.size() - holes_; }
    // Slots of the element list visited by removals, compactions and restyles so far; tests
    // hold them to linear work with it.
    uint64_t ListWork() const { return work_; }
    // Every registered element in registration order (removed ones skipped).
    template <typename TVisit>
    void ForEachElement(TVisit&& visit) const {
        for (const auto& element : elements_)
            if (element) visit(element.get());
    }
    // The first element with that id, never an anonymous or generated one; the id is
    // lower-cased first in quirks mode.
    TGlimmetElement* GetElementById(std::string_view id);
    // By id, else the first element whose name attribute is exactly the name.
    TGlimmetElement* GetAnchorTarget(std::string_view name);

    // ---- Fields the other parts of the engine read
    TGlimmetContainer* Container() const { return container_; }
    uint8_t QuirksMode() const { return quirksMode_; }  // 0 no quirks, 1 quirks, 2 limited
    TGlimmetElement* Root() const { return root_; }
    void SetRoot(TGlimmetElement* root) { root_ = root; }
    TGlimmetElement* TitleElement() const { return titleElement_; }
    // While set, a title element becomes a plain tag (the election of the build).
    bool TitleCheck() const { return titleCheck_; }
    const TGlimmetMediaFeatures& MediaFeatures() const { return mediaFeatures_; }
    TGlimmetStylesheet& MasterSheet() { return *masterSheet_; }
    TGlimmetStylesheet& AuthorSheet() { return *authorSheet_; }
    TGlimmetStylesheet& UserSheet() { return *userSheet_; }
    TGlimmetFontFaceRegistry& FontFaces() { return *fontFaces_; }
    TGlimmetRenderItem* RootRenderItem() const { return renderRoot_.get(); }
    float ContentWidth() const { return contentWidth_; }
    float ContentHeight() const { return contentHeight_; }

    // ---- Interaction state (input, focus and selection use it)
    TGlimmetElement* HoveredElement = nullptr;
    TGlimmetElement* PressedElement = nullptr;
    TGlimmetElement* FocusedElement = nullptr;
    float PressX = 0, PressY = 0;
    TGlimmetElement* SelectionAnchor = nullptr;
    TGlimmetElement* SelectionFocus = nullptr;
    int32_t AnchorOffset = 0, FocusOffset = 0;
    int32_t AnchorIndex = -1, FocusIndex = -1;
    bool Selecting = false;
    std::unordered_set<TGlimmetElement*> SelectedSet;
    TGlimmetElement* WordOrigin = nullptr;
    // The text fields' clipboard, the host's; none: copying and pasting do nothing.
    TGlimmetTextClipboard* Clipboard = nullptr;

    // ---- Input, focus and selection (Glimmet.Document.Input.cpp, .Focus.cpp, .Selection.cpp,
    // .SelectedText.cpp). Every entry answers whether something changed and a repaint is due;
    // none raises, and each does nothing (false, 0) without a root or a render tree. (x, y)
    // is the point in document coordinates, (clientX, clientY) the same point in the view.
    // The hovered chain gains :hover, the old one loses :hover and :active, the container
    // hears of both and gets the cursor; styles are refreshed when a pseudo-class changed.
    bool OnMouseOver(std::vector<TGlimmetPosition>& redraw, float x, float y, float clientX, float clientY);
    // The pointer left the view: hover ends and a press is cancelled without a click.
    bool OnMouseLeave(std::vector<TGlimmetPosition>& redraw);
    bool OnLButtonDown(std::vector<TGlimmetPosition>& redraw, bool isDoubleClick, float x, float y, float clientX,
                       float clientY);
    bool OnLButtonUp(std::vector<TGlimmetPosition>& redraw, float x, float y, float clientX, float clientY);
    // The element's own handler first, else 40 pixels a notch of 120 on the nearest box that
    // can scroll that way (positive deltas scroll up).
    bool OnMouseWheel(int32_t delta, float x, float y);
    bool OnDblClickFocused();
    bool OnMouseMoveFocused(float x, float y);
    // Moves :focus (and :focus-within) and tells both elements; nullptr takes the focus away.
    void SetFocus(TGlimmetElement* element);
    // The next (previous) element in list order that takes the focus, starting over at the
    // other end when wrap is set; false when there is none.
    bool FocusNext(bool wrap);
    bool FocusPrevious(bool wrap);
    bool OnKeyDown(uint16_t key, uint32_t shiftState);
    bool OnKeyPress(std::string_view character);
    // The caret of a focused text field; false while no such field has the focus.
    bool GetCaretRect(float& x, float& y, float& height) const;
    // A press starts a selection at the text under the point; answers the anchor offset.
    int32_t StartSelection(float x, float y, float clientX, float clientY);
    bool ExtendSelection(float x, float y, float clientX, float clientY);
    // A double click selects the word run under the point; dragging then extends by runs.
    bool SelectWordAt(float x, float y);
    bool ExtendWordSelection(float x, float y, float clientX, float clientY);
    void EndSelection() { Selecting = false; }
    void SelectAll();
    void ClearSelection();
    bool HasSelection() const { return !SelectedSet.empty(); }
    // The selection as text for the clipboard: line feeds between blocks and for breaks,
    // collapsed white space as single blanks, preformatted runs as they are.
    std::string GetSelectedText() const;
    // The byte offset in the text element's shown text nearest to document x.
    int32_t TextOffsetAt(const TGlimmetElement* element, float x) const;
    // The document x of the item's content box, less the scroll offsets of it and its
    // ancestors.
    static float ScrollOffsetOf(const TGlimmetRenderItem* item);
    static TGlimmetElement* NearestBlockAncestor(const TGlimmetElement* element);
    static bool IsAnonymousOrPseudo(const TGlimmetElement* element);

    // ---- Style sheets, fonts and lengths
    // Queues a style-sheet text for the author sheet; an empty text is ignored.
    void AddCssText(std::string_view text, std::string_view baseUrl, std::string_view media);
    const std::vector<TGlimmetCssText>& CssTexts() const { return cssTexts_; }
    // The font for the description from the cache, made through the container on first use;
    // size 0 gives no font (0) and zero metrics. The cache owns the font.
    TGlimmetFont GetFont(const TGlimmetFontDescription& description, TGlimmetFontMetrics& metrics);
    TGlimmetFont CreateFont(const TGlimmetFontDescription& description, TGlimmetFontMetrics& metrics);
    // A length in pixels: font units against the metrics, rem against the root's font size,
    // viewport units against the media features, percentages against the base. Pixels and
    // plain numbers, nearly every computed length, need nothing else: that test is inline,
    // as the render tree asks about twelve lengths of every box.
    float ToPixels(const TGlimmetCssLength& length, const TGlimmetFontMetrics& metrics, float percentBase) const {
        if (length.IsPredefined()) return 0;
        if (length.Units() == TGlimmetCssUnits::cssUnitsPx || length.Units() == TGlimmetCssUnits::cssUnitsNone)
            return SanitizeLength(length.value);
        return OtherUnitsToPixels(length, metrics, percentBase);
    }
    // The :lang() test against the root element's lang attribute.
    bool LangMatches(std::string_view language) const;

    // ---- Restyling
    // A full restyle now, or at the end of the open update, or not at all while rebuilding.
    void Invalidate();
    void BeginUpdate() { ++updateCount_; }
    void EndUpdate();
    // Styles every element again from scratch and builds the render tree anew.
    void Restyle();
    // True when the host's present media features change what some media query of the
    // author, master or user sheet answers; the features are not stored.
    bool UpdateMediaFeatures();
    // The render tree must be built again; fires OnChange when the document turns dirty.
    void MarkDirty();
    bool IsDirty() const { return dirty_; }
    bool IsRebuilding() const { return rebuilding_; }
    // Fired when the document first turns dirty and after every full restyle.
    std::function<void(TGlimmetDocument&)> OnChange;
    // The computed records the elements share, and the declared styles they share while
    // the sheets are applied to the whole tree.
    TGlimmetStyleSharing& StyleSharing() { return styleSharing_; }
    TGlimmetDeclaredStyles& DeclaredStyles() { return declaredStyles_; }

    // Render tree
    void AddTableFixup(TGlimmetRenderItem* item) { tableFixups_.push_back(item); }
    const std::vector<TGlimmetRenderItem*>& TableFixups() const { return tableFixups_; }
    void AddFixedBox(const TGlimmetPosition& box) { fixedBoxes_.push_back(box); }
    const std::vector<TGlimmetPosition>& FixedBoxes() const { return fixedBoxes_; }
    // The render tree of the root element with the anonymous table boxes it needs.
    void BuildRenderTree();
    // Clears the dirty mark, discards the tree and the anonymous boxes of the last build and
    // builds again.
    void RebuildRenderTree();
    // Wraps the table parts that lack their table structure into anonymous boxes, round
    // after round until a round adds none; a structure that keeps growing stops after 64
    // rounds with the tree as it stands.
    void FixTables();
    // Wraps each run of the item's children that lack the display into one anonymous box of
    // that display; captions and columns stay directly in a table.
    void FixTableChildren(TGlimmetRenderItem* item, TGlimmetDisplay display, std::string_view displayName);
    // Wraps the item, with its like and ignorable neighbours, into an anonymous parent of the
    // display when its parent lacks it.
    void FixTableParent(TGlimmetRenderItem* item, TGlimmetDisplay display, std::string_view displayName);
    // Lays the document out for the width (rebuilding a dirty tree first); answers the used
    // width. Without a root, a container or a render tree: nothing, and 0.
    float Render(float maxWidth);
    // Paints the root's background, then the tree. Without a root, a container or a render
    // tree: nothing. An empty clip box stands for none.
    void Draw(TGlimmetPaintTarget target, float x, float y, const TGlimmetPosition& clip);
    // The selected bytes [start, end) of a text element's shown text; false when none.
    bool GetSelectionRange(const TGlimmetElement* element, int32_t& start, int32_t& end) const;
    // An anonymous box of the table fix-up or the layout.
    static bool IsAnonymousBox(const TGlimmetElement* element);
    // Children the table fix-up visited and moved so far; tests hold it to linear work.
    uint64_t FixupWork() const { return fixupWork_; }

private:
    // ToPixels for percentages and the units that need the metrics or the media.
    float OtherUnitsToPixels(const TGlimmetCssLength& length, const TGlimmetFontMetrics& metrics,
                             float percentBase) const;
    // Forgets and frees every anonymous box in one pass over the element list.
    void RemoveAnonymousBoxes();
    // A registered anonymous element of the display under the parent element.
    TGlimmetElement* MakeAnonymousBox(TGlimmetElement* parent, std::string_view displayName);
    // The index of the item among its parent's children; SIZE_MAX when absent. The search
    // starts where the last one under that parent ended.
    size_t FindChildIndex(const TGlimmetRenderItem* parent, const TGlimmetRenderItem* item);
    // Drops the holes FixTableParent left in child lists during a fix-up pass.
    void CloseChildListHoles();
    uint64_t fixupWork_ = 0;
    bool holesDeferred_ = false;  // within a pass: holes are closed when it ends
    std::unordered_set<TGlimmetRenderItem*> holedItems_;
    std::unordered_map<const TGlimmetRenderItem*, size_t> childHints_;

public:
    // End of render tree

private:
    // The first style pass: media, :root, master sheet, hints, author and user sheets,
    // computed styles. The render tree is the caller's.
    void StyleFirstTime();
    // The computed styles of the whole tree, like elements sharing their records.
    void ComputeWholeTree();
    // The queued texts into the author sheet, each under its media list when it has one.
    void ParseAuthorTexts();
    // The master sheet, :root and the hints, which queue the author texts again.
    void ApplyMasterAndHints();
    // Each parsed child of the node into an element of its own list, appended to the parent.
    void BuildChildren(const TGlimmetHtmlNode& node, TGlimmetElement* parent, bool splitText);
    // What BuildChildren's calls build before they join their parent, one list for the whole
    // build used as a stack: each level works above the size it found and leaves it so.
    std::vector<TGlimmetElement*> builtChildren_;
    // One text node as text runs.
    void BuildText(const TGlimmetHtmlNode& node, std::vector<TGlimmetElement*>& list, bool splitText);
    // Frees the render tree and the lists that point into it.
    void DropRenderTree();
    // Detaches and frees the generated ::before and ::after elements in one pass.
    void RemoveGenerated();
    // The element's slot in the list, made on first use; SIZE_MAX when it is not registered.
    size_t IndexOf(const TGlimmetElement* element);
    // Forgets and frees the element in its slot, the one place where the document frees an
    // element it holds; the list is compacted once half of it is empty.
    void FreeSlot(size_t index);
    // Moves the elements registered from `firstNew` on, the new content of `parent`, to just
    // after `parent` in the list, so that the list stays in document order for the
    // selection, its text and the focus order.
    void PlaceNewContent(const TGlimmetElement* parent, size_t firstNew);
    // The element under the point as input keeps it: the children that generated content
    // makes belong to it, not to the document (which neither forgets nor frees them), so a
    // hit on one counts as a hit on its nearest ancestor that the document holds.
    TGlimmetElement* ElementAt(float x, float y, float clientX, float clientY);
    // Selection helpers (Glimmet.Document.Selection.cpp). The text under the point, or the
    // nearest one; none when that is generated text, which takes no part in the selection.
    TGlimmetElement* TextElementAt(float x, float y, float clientX, float clientY);
    // The selected set again from the anchor, the focus and their list indexes.
    void UpdateSelectedSet();
    // The list index of a registered element, -1 otherwise.
    int32_t ListIndexOf(const TGlimmetElement* element);
    // Whether the element may take the focus: focusable, and neither it nor an ancestor has
    // display none.
    static bool CanTakeFocus(const TGlimmetElement* element);
    // The element or one of its ancestors has display none.
    static bool UnderDisplayNone(const TGlimmetElement* element);
    // The root's dynamic refresh, when there is a root.
    void RefreshDynamic(std::vector<TGlimmetPosition>& redraw);
    // A removed element on the hovered or pressed chain: the pointer states of the elements
    // that stay are left as a later move or release expects them.
    void ReleasePointerChains(TGlimmetElement* removed);
    // Visits every element from the last to the first with its slot; the visit may empty
    // slots (its own or others), and the list is compacted once, at the end.
    void SweepElements(const std::function<void(size_t index, TGlimmetElement* element)>& visit);
    void Compact();

    TGlimmetElement* root_ = nullptr;
    // The memory of the render tree's items, declared first so that it outlives them; reset
    // by each build once the tree before it is gone.
    TGlimmetRenderItemArena renderArena_;
    std::unique_ptr<TGlimmetRenderItem> renderRoot_;
    TGlimmetContainer* container_;
    std::unordered_map<std::string, TGlimmetFontItem> fonts_;
    std::vector<TGlimmetCssText> cssTexts_;
    std::unique_ptr<TGlimmetStylesheet> authorSheet_;
    std::unique_ptr<TGlimmetStylesheet> masterSheet_;
    std::unique_ptr<TGlimmetStylesheet> userSheet_;
    std::unique_ptr<TGlimmetFontFaceRegistry> fontFaces_;
    float contentWidth_ = 0, contentHeight_ = 0;
    std::vector<TGlimmetPosition> fixedBoxes_;
    TGlimmetMediaFeatures mediaFeatures_;
    uint8_t quirksMode_;
    TGlimmetStyleSharing styleSharing_;
    TGlimmetDeclaredStyles declaredStyles_;
    // The memory of the elements built from the parse tree, declared before the list so
    // that it outlives them.
    TGlimmetElementArena elementArena_;
    std::vector<std::unique_ptr<TGlimmetElement>> elements_;
    std::vector<TGlimmetRenderItem*> tableFixups_;
    int32_t updateCount_ = 0;
    bool restylePending_ = false;
    bool rebuilding_ = false;
    bool dirty_ = false;
    TGlimmetElement* titleElement_ = nullptr;
    bool titleCheck_ = false;

    // The slot of each element, kept from the first removal on; and the emptied slots.
    std::unordered_map<const TGlimmetElement*, size_t> slots_;
    bool slotsKept_ = false;
    size_t holes_ = 0;
    int32_t compactionHeld_ = 0;  // while above 0, slots are emptied but not compacted
    uint64_t work_ = 0;
};

}  // namespace quenvail::html
