// Building a document from HTML text: the parse tree becomes elements (the element factory,
// the title election, text runs cut by the container, comments), then the first style pass
// and the render tree; fragments replace an element's children the same way.

#include <utility>

#include "html/base/Glimmet.Container.h"
#include "html/base/Glimmet.StringIds.h"
#include "html/base/Glimmet.Utils.h"
#include "html/css/Glimmet.Stylesheet.h"
#include "html/dom/Glimmet.Document.h"
#include "html/dom/Glimmet.ElAnchor.h"
#include "html/dom/Glimmet.ElBlocks.h"
#include "html/dom/Glimmet.ElBody.h"
#include "html/dom/Glimmet.ElComment.h"
#include "html/dom/Glimmet.ElDetails.h"
#include "html/dom/Glimmet.ElFont.h"
#include "html/dom/Glimmet.ElHead.h"
#include "html/dom/Glimmet.ElHr.h"
#include "html/dom/Glimmet.ElImage.h"
#include "html/dom/Glimmet.ElLists.h"
#include "html/dom/Glimmet.ElScript.h"
#include "html/dom/Glimmet.ElSvg.h"
#include "html/dom/Glimmet.ElTable.h"
#include "html/dom/Glimmet.ElText.h"
#include "html/dom/Glimmet.ElTextField.h"
#include "html/dom/Glimmet.ElVideo.h"
#include "html/dom/Glimmet.FormElements.h"
#include "html/dom/Glimmet.HtmlParser.h"
#include "html/dom/Glimmet.HtmlTag.h"
#include "html/dom/Glimmet.MasterSheet.h"

namespace quenvail::html {

namespace {

// The rule the master sheet gains in quirks mode.
constexpr std::string_view kQuirksMasterRule = "table, td, th, caption {  font-size: medium;}";

// The structural, head and table element classes; nullptr for other tags. A title is the
// document's own only while the title check is clear.
std::unique_ptr<TGlimmetElement> MakeStructuralElement(TGlimmetDocument* document, std::string_view tagName) {
    const auto is = [tagName](std::string_view name) { return EqualsLowerAscii(tagName, name); };
    if (is("br")) return std::make_unique<TGlimmetElBreak>(document);
    if (is("p")) return std::make_unique<TGlimmetElPara>(document);
    if (is("table")) return std::make_unique<TGlimmetElTable>(document);
    if (is("td") || is("th")) return std::make_unique<TGlimmetElTd>(document);
    if (is("link")) return std::make_unique<TGlimmetElLink>(document);
    // A refused title falls through to nullptr and becomes a plain tag in MakeTagElement.
    // BuildElements sets the check just before it creates a title and clears it right after.
    if (is("title") && !document->TitleCheck()) return std::make_unique<TGlimmetElTitle>(document);
    if (is("a")) return std::make_unique<TGlimmetElAnchor>(document);
    if (is("tr")) return std::make_unique<TGlimmetElTr>(document);
    if (is("style")) return std::make_unique<TGlimmetElStyle>(document);
    if (is("base")) return std::make_unique<TGlimmetElBase>(document);
    if (is("body")) return std::make_unique<TGlimmetElBody>(document);
    if (is("hr")) return std::make_unique<TGlimmetElHr>(document);
    if (is("div")) return std::make_unique<TGlimmetElDiv>(document);
    if (is("script")) return std::make_unique<TGlimmetElScript>(document);
    if (is("font")) return std::make_unique<TGlimmetElFont>(document);
    if (is("ol")) return std::make_unique<TGlimmetElOl>(document);
    if (is("ul")) return std::make_unique<TGlimmetElUl>(document);
    if (is("details")) return std::make_unique<TGlimmetElDetails>(document);
    if (is("summary")) return std::make_unique<TGlimmetElSummary>(document);
    return nullptr;
}

// The engine's own class for a tag. Element classes of their own join here as they are
// built; every other tag, and an input of a type no class claims, is a plain HTML tag.
std::unique_ptr<TGlimmetElement> MakeTagElement(TGlimmetDocument* document, std::string_view tagName,
                                                const TGlimmetHtmlAttributes& attributes) {
    if (EqualsLowerAscii(tagName, "svg")) return std::make_unique<TGlimmetElSvg>(document);
    if (EqualsLowerAscii(tagName, "img")) return std::make_unique<TGlimmetElImage>(document);
    if (EqualsLowerAscii(tagName, "video") || EqualsLowerAscii(tagName, "audio"))
        return std::make_unique<TGlimmetElVideo>(document);
    // Both factories see the attributes because an input's class depends on its type. A null
    // result means the tag is not theirs and the next candidate is tried; the plain tag at the end
    // makes sure the result is never null.
    if (std::unique_ptr<TGlimmetElement> control = MakeFormElement(document, tagName, attributes)) return control;
    if (std::unique_ptr<TGlimmetElement> field = MakeTextField(document, tagName, attributes)) return field;
    // Structural, head and table elements.
    if (std::unique_ptr<TGlimmetElement> element = MakeStructuralElement(document, tagName)) return element;
    return std::make_unique<TGlimmetHtmlTag>(document);
}

}  // namespace

// Runs in a fixed order: parsing gives the quirks mode, which the sheets need, and the sheets must
// be sorted and indexed before the first style pass. The caller owns the returned document, whose
// root stays null when the text yields no top-level element.
std::unique_ptr<TGlimmetDocument> TGlimmetDocument::CreateFromString(std::string_view html,
                                                                     TGlimmetContainer* container,
                                                                     std::string_view masterCss,
                                                                     std::string_view userCss) {
    auto document = std::make_unique<TGlimmetDocument>(container);
    {
        // The parse tree's nodes come from an arena of their own, freed after the tree.
        TGlimmetHtmlNodeArena nodeArena;
        // The lambda ends the node arena's scope as soon as parsing is done, before the element
        // arena's scope opens, so elements do not land in the arena that dies with this block. The
        // arena is declared before the tree, so it is destroyed after it.
        const std::unique_ptr<TGlimmetHtmlNode> tree = [&] {
            const TGlimmetHtmlNodeArena::TScope nodes(nodeArena);
            return ParseHtmlDocument(html);
        }();
        const TGlimmetElementArena::TScope arena(document->elementArena_);
        document->quirksMode_ = tree->quirksMode;
        std::vector<TGlimmetElement*> topLevel;
        // Comments and text beside the top-level element are left out; only element nodes are
        // built here.
        for (const auto& node : tree->Children())
            if (node->kind == TGlimmetHtmlNodeKind::nkElement) document->BuildElements(*node, topLevel, true, true);
        // With several top-level elements the last one becomes the root.
        if (!topLevel.empty()) document->root_ = topLevel.back();
    }
    TGlimmetStylesheet& master = *document->masterSheet_;
    master.Parse(masterCss.empty() ? kMasterStyleSheet : masterCss, "", document->quirksMode_, nullptr, true);
    // Only mode 1 gains the extra rule; other modes just reach the parser as its argument. It is
    // added before SortAndIndex so that one indexing covers both texts.
    if (document->quirksMode_ == 1) master.Parse(kQuirksMasterRule, "", document->quirksMode_, nullptr, true);
    master.SortAndIndex();
    if (!userCss.empty()) {
        document->userSheet_->Parse(userCss, "", document->quirksMode_, nullptr, true);
        document->userSheet_->SortAndIndex();
    }
    if (document->root_) {
        document->StyleFirstTime();
        document->BuildRenderTree();
        // Styles and render tree are fresh at this point, so nothing is left for an update to
        // redo.
        document->dirty_ = false;
    }
    return document;
}

// Appends what the node yields to list and leaves attaching it to a parent to the caller. One text
// node may add several entries, while an element adds itself with its subtree already attached.
void TGlimmetDocument::BuildElements(const TGlimmetHtmlNode& node, std::vector<TGlimmetElement*>& list,
                                     bool splitText, bool makeElement) {
    switch (node.kind) {
    case TGlimmetHtmlNodeKind::nkElement: {
        // SetInnerHtml uses this to drop the fragment's outer element and keep its content. The
        // recursion passes true, so only that one level is unwrapped.
        if (!makeElement) {
            for (const auto& child : node.Children()) BuildElements(*child, list, splitText, true);
            return;
        }
        const TGlimmetHtmlAttributes& attributes = node.attributes.List();
        const bool isTitle = node.name == "title";
        // The check carries the verdict into the element factory. For a second title titleElement_
        // is already set, so the check is true and a plain tag results. A title inside svg is
        // refused by the walk up the parents and leaves titleElement_ null, so a later title
        // outside svg can still be elected.
        if (isTitle) {
            // A title inside svg, or after the first, is no title of the document.
            titleCheck_ = titleElement_ != nullptr;
            for (const TGlimmetHtmlNode* up = node.Parent(); up && !titleCheck_; up = up->Parent())
                if (up->kind == TGlimmetHtmlNodeKind::nkElement && up->name == "svg") titleCheck_ = true;
        }
        TGlimmetElement* element = CreateElement(node.name, attributes);
        if (isTitle && !titleCheck_) titleElement_ = element;
        // Cleared for each element, so the verdict on one title cannot leak into a later
        // CreateElement call.
        titleCheck_ = false;
        // The text of scripts, style sheets and titles stays whole.
        if (node.name == "script" || node.name == "style" || isTitle) splitText = false;
        BuildChildren(node, element, splitText);
        list.push_back(element);
        return;
    }
    case TGlimmetHtmlNodeKind::nkText:
    case TGlimmetHtmlNodeKind::nkWhitespace:
        BuildText(node, list, splitText);
        return;
    case TGlimmetHtmlNodeKind::nkComment: {
        // Comments skip CreateElement, so the container is not asked to supply an element for
        // them.
        TGlimmetElement* comment = RegisterElement(std::make_unique<TGlimmetElComment>(this));
        comment->AppendData(node.text);
        list.push_back(comment);
        return;
    }
    case TGlimmetHtmlNodeKind::nkDocument:
        return;
    }
}

// builtChildren_ is one stack shared by all nesting levels, and each call owns the part above its
// mark. For a body with a p of three words and a div, the words fill slots 0 to 2, are attached
// and cut off, and p then takes slot 0. The div starts with mark 1 and leaves p untouched.
void TGlimmetDocument::BuildChildren(const TGlimmetHtmlNode& node, TGlimmetElement* parent, bool splitText) {
    // All of them first, so that the parent's list is sized once: a paragraph's words come
    // by the hundred.
    const size_t mark = builtChildren_.size();
    for (const auto& child : node.Children()) BuildElements(*child, builtChildren_, splitText, true);
    parent->ReserveChildren(builtChildren_.size() - mark);
    // Goes by index, since nested calls may have reallocated the vector. The resize below drops
    // only pointers; the elements are now in the parent's list.
    for (size_t i = mark; i < builtChildren_.size(); ++i) parent->AppendChild(builtChildren_[i]);
    builtChildren_.resize(mark);
}

void TGlimmetDocument::BuildText(const TGlimmetHtmlNode& node, std::vector<TGlimmetElement*>& list,
                                 bool splitText) {
    // The container decides where text is cut and which pieces are spaces, so the node's own kind
    // matters only on the unsplit path below. Without a container the text stays in one element.
    if (splitText && container_) {
        container_->SplitText(node.text, [&](std::string_view piece, bool isSpace) {
            list.push_back(isSpace ? RegisterElement(std::make_unique<TGlimmetElSpace>(this, piece))
                                   : RegisterElement(std::make_unique<TGlimmetElText>(this, piece)));
        });
        return;
    }
    if (node.kind == TGlimmetHtmlNodeKind::nkWhitespace)
        list.push_back(RegisterElement(std::make_unique<TGlimmetElSpace>(this, node.text)));
    else
        list.push_back(RegisterElement(std::make_unique<TGlimmetElText>(this, node.text)));
}

TGlimmetElement* TGlimmetDocument::CreateElement(std::string_view tagName, const TGlimmetHtmlAttributes& attributes) {
    std::unique_ptr<TGlimmetElement> element;
    // The container has the first say on every tag, and a null answer falls back to the engine's
    // own class. Either way the tag name and attributes are set here, before registration takes
    // ownership and hands back a plain pointer.
    if (container_) element = container_->CreateElement(tagName, attributes, this);
    if (!element) element = MakeTagElement(this, tagName, attributes);
    element->SetTagName(tagName);
    for (const TGlimmetHtmlAttribute& attribute : attributes) element->SetAttribute(attribute.name, attribute.value);
    return RegisterElement(std::move(element));
}

// Old children go first, so an empty text simply empties the element. Invalidate runs in that case
// too, as the content has changed.
void TGlimmetDocument::SetInnerHtml(TGlimmetElement* element, std::string_view html) {
    if (!element) return;
    element->ClearChildren();
    if (!html.empty()) {
        const std::string context = element->GetTagName();
        // The context tag steers the parser: a td start tag survives inside a tr but is ignored
        // inside a div. An element without a tag name is parsed as a div.
        const std::unique_ptr<TGlimmetHtmlNode> fragment = ParseHtmlFragment(html, context.empty() ? "div" : context);
        // Must be read before building starts, as it marks where the new elements begin for
        // PlaceNewContent. That call comes last, once the new children hang under the element.
        const size_t firstNew = elements_.size();
        std::vector<TGlimmetElement*> built;
        for (const auto& node : fragment->Children()) BuildElements(*node, built, true, false);
        for (TGlimmetElement* child : built) element->AppendChild(child);
        PlaceNewContent(element, firstNew);
    }
    Invalidate();
}

}  // namespace quenvail::html
