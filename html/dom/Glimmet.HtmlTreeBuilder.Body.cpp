// The "in body" insertion mode: where most of a document's content is built.

#include <algorithm>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "html/dom/Glimmet.HtmlTreeBuilder.Names.h"
#include "html/dom/Glimmet.HtmlTreeBuilder.h"

namespace quenvail::html {

namespace {

using K = TGlimmetTokenKind;
using TNode = TGlimmetHtmlNode;

// The names present are looked up in a set, so a tag of many attributes given to an element
// of many costs the sum of the two, not their product. The list is changed (and copied, if
// shared) only when something is added.
void AddMissingAttributes(TNode* element, const TGlimmetToken& token) {
    // Existing attributes always win: only names the element lacks are added, so a repeated html
    // or body tag cannot change a value.
    if (!element || !token.attributes || token.attributes->empty()) return;
    std::unordered_set<std::string_view> present;
    present.reserve(element->attributes.size());
    for (const auto& a : element->attributes) present.insert(a.name);
    std::vector<const TGlimmetHtmlAttribute*> missing;
    // The pointers refer to the token's attributes, not the element's, so growing the element's
    // list below does not invalidate them.
    for (const auto& a : *token.attributes)
        if (!present.contains(a.name)) missing.push_back(&a);
    if (missing.empty()) return;
    TGlimmetHtmlAttributes& list = element->attributes.Mutable();
    list.reserve(list.size() + missing.size());
    for (const TGlimmetHtmlAttribute* a : missing) list.push_back(*a);
}

}  // namespace

void TGlimmetTreeBuilder::InBody(TGlimmetToken& token) {
    switch (token.kind) {
        case K::tkCharacter:
            // Zero code points are dropped before anything else happens, so they neither reopen
            // formatting nor affect framesetOk_.
            if (token.codePoint == 0) return;
            // Must precede the text: the characters go to whatever is current at the flush, and
            // that has to be the reopened formatting element.
            ReconstructFormatting();
            AddPendingText(token.text);
            if (!names::IsWhitespace(token.codePoint)) framesetOk_ = false;
            return;
        case K::tkComment:
            InsertComment(token.text);
            return;
        case K::tkDoctype:
            return;
        case K::tkStartTag:
            InBodyStartTag(token);
            return;
        case K::tkEndTag:
            InBodyEndTag(token);
            return;
        case K::tkEndOfFile:
            InsertPendingText();
            return;
    }
}

// In a list item (or dd/dt) start tag: closes an open item of the same kind unless a special
// element other than address, div and p comes first.
void TGlimmetTreeBuilder::CloseListItems(bool definition) {
    framesetOk_ = false;
    // Walks outward from the innermost element. With ul, li, ul open, the inner ul is special and
    // stops the search, so a nested list does not close the outer item. With ul, li, div open, the
    // div is passed over and the li closes.
    for (size_t i = open_.size(); i-- > 0;) {
        ++stats_.work;
        const TNode* node = open_[i];
        // dd and dt close each other, so either kind matches for a definition list, and the name
        // actually found is the one closed.
        const bool match = definition ? (names::IsHtml(node, "dd") || names::IsHtml(node, "dt"))
                                      : names::IsHtml(node, "li");
        if (match) {
            const std::string name = node->name;
            GenerateImpliedEndTags(name);
            PopUntil(name);
            break;
        }
        if (names::IsSpecial(node->name) && !names::In(node->name, {"address", "div", "p"})) break;
    }
    // Runs whether or not an item was closed, since a p may still be open around the new item.
    ClosePInButtonScope();
}

void TGlimmetTreeBuilder::InBodyStartTag(TGlimmetToken& token) {
    // This refers to the token's own name, which InsertElement copies, so it can still be read
    // after an insertion. The attributes cannot.
    const std::string& name = token.name;
    using S = TGlimmetTokenizerState;
    if (name == "html") {
        if (!open_.empty()) AddMissingAttributes(open_.front(), token);
        return;
    }
    if (names::In(name, {"base", "basefont", "bgsound", "link", "meta", "noframes", "script", "style", "template",
                         "title"})) {
        InHead(token);
        return;
    }
    if (name == "body") {
        // A body element is expected directly above the root. Without one there, as in a fragment,
        // the tag is ignored.
        if (open_.size() < 2 || !names::IsHtml(open_[1], "body")) return;
        framesetOk_ = false;
        AddMissingAttributes(open_[1], token);
        return;
    }
    if (name == "frameset") {
        // A frameset may replace the body only while framesetOk_ is still true, that is, before
        // content such as visible text, a table or an image has cleared it.
        if (open_.size() < 2 || !names::IsHtml(open_[1], "body") || !framesetOk_) return;
        TNode* body = open_[1];
        // The detached body is kept alive here until the stack, the active list and the form
        // pointer no longer refer to nodes inside it. Freeing it earlier would leave those
        // pointers dangling.
        std::unique_ptr<TNode> removed = body->Parent() ? body->Parent()->RemoveChild(body) : nullptr;
        open_.resize(1);
        active_.clear();
        form_ = nullptr;
        removed.reset();
        InsertElement(token, TGlimmetNamespace::nsHtml);
        mode_ = TMode::imInFrameset;
        return;
    }
    if (names::In(name, {"address", "article", "aside", "blockquote", "center", "details", "dialog", "dir", "div",
                         "dl", "fieldset", "figcaption", "figure", "footer", "header", "hgroup", "main", "menu",
                         "nav", "ol", "p", "search", "section", "summary", "ul"})) {
        ClosePInButtonScope();
        InsertElement(token, TGlimmetNamespace::nsHtml);
        return;
    }
    if (names::IsHeading(name)) {
        ClosePInButtonScope();
        // Headings do not nest: a heading that is the current element closes before the new one
        // opens. One further down the stack is left open.
        if (Current() && Current()->ns == TGlimmetNamespace::nsHtml && names::IsHeading(Current()->name))
            open_.pop_back();
        InsertElement(token, TGlimmetNamespace::nsHtml);
        return;
    }
    if (name == "pre" || name == "listing") {
        ClosePInButtonScope();
        InsertElement(token, TGlimmetNamespace::nsHtml);
        // A line feed straight after the tag is not part of the content.
        skipNextLineFeed_ = true;
        framesetOk_ = false;
        return;
    }
    if (name == "form") {
        const bool inTemplate = TemplateOnStack();
        // form_ holds the one open form outside templates, and a nested form tag is ignored while
        // it is set. Forms inside a template are neither limited by it nor recorded in it.
        if (form_ && !inTemplate) return;
        ClosePInButtonScope();
        TNode* form = InsertElement(token, TGlimmetNamespace::nsHtml);
        if (!inTemplate) form_ = form;
        return;
    }
    if (name == "li" || name == "dd" || name == "dt") {
        CloseListItems(name != "li");
        InsertElement(token, TGlimmetNamespace::nsHtml);
        return;
    }
    if (name == "plaintext") {
        ClosePInButtonScope();
        InsertElement(token, TGlimmetNamespace::nsHtml);
        tokenizer_.SetState(S::tsPlaintext);
        return;
    }
    if (name == "button") {
        // Buttons do not nest, so an open button in scope closes first, together with everything
        // inside it.
        if (InScope("button", TScope::Default)) {
            GenerateImpliedEndTags();
            PopUntil("button");
        }
        ReconstructFormatting();
        InsertElement(token, TGlimmetNamespace::nsHtml);
        framesetOk_ = false;
        return;
    }
    if (name == "a") {
        // Links do not nest: an earlier one after the last marker is closed before the new one
        // opens.
        for (size_t i = active_.size(); i-- > 0;) {
            ++stats_.work;
            TNode* entry = active_[i];
            if (entry == FormattingMarker()) break;
            if (entry->name == "a") {
                AdoptionAgency("a");
                // The adoption agency may return with the old link still listed or still open, so
                // both places are checked. It has also changed active_, so the walk cannot
                // continue and breaks off.
                const long index = IndexInActive(entry);
                if (index >= 0) active_.erase(active_.begin() + index);
                RemoveFromStack(entry);
                break;
            }
        }
        ReconstructFormatting();
        PushFormattingElement(InsertElement(token, TGlimmetNamespace::nsHtml));
        return;
    }
    if (name == "nobr") {
        ReconstructFormatting();
        // Reconstruction comes first because it may itself reopen a nobr, which this check then
        // finds. After the old one is closed, other formatting may need reopening, hence the
        // second call.
        if (InScope("nobr", TScope::Default)) {
            AdoptionAgency("nobr");
            ReconstructFormatting();
        }
        PushFormattingElement(InsertElement(token, TGlimmetNamespace::nsHtml));
        return;
    }
    if (names::IsFormatting(name)) {
        ReconstructFormatting();
        PushFormattingElement(InsertElement(token, TGlimmetNamespace::nsHtml));
        return;
    }
    if (name == "applet" || name == "marquee" || name == "object") {
        ReconstructFormatting();
        InsertElement(token, TGlimmetNamespace::nsHtml);
        // The marker shields outer formatting: nothing before it is reopened inside this element
        // or closed from within. The matching end tag clears the list back to it.
        PushMarker();
        framesetOk_ = false;
        return;
    }
    if (name == "table") {
        // When quirksMode is 1 an open p is left open and the table becomes its child.
        if (document_->quirksMode != 1) ClosePInButtonScope();
        InsertElement(token, TGlimmetNamespace::nsHtml);
        framesetOk_ = false;
        mode_ = TMode::imInTable;
        return;
    }
    if (names::In(name, {"area", "br", "embed", "img", "keygen", "wbr"})) {
        ReconstructFormatting();
        InsertElement(token, TGlimmetNamespace::nsHtml);
        // These elements have no content, so they leave the stack at once and following nodes
        // become siblings.
        open_.pop_back();
        framesetOk_ = false;
        return;
    }
    if (name == "input") {
        ReconstructFormatting();
        // A hidden input shows nothing, so it does not prevent a later frameset.
        if (!names::HasHiddenType(token)) framesetOk_ = false;  // before the element takes the attributes
        InsertElement(token, TGlimmetNamespace::nsHtml);
        open_.pop_back();
        return;
    }
    if (name == "param" || name == "source" || name == "track") {
        // Formatting is not reconstructed here, so these are inserted without reopening any closed
        // formatting elements.
        InsertElement(token, TGlimmetNamespace::nsHtml);
        open_.pop_back();
        return;
    }
    if (name == "hr") {
        ClosePInButtonScope();
        InsertElement(token, TGlimmetNamespace::nsHtml);
        open_.pop_back();
        framesetOk_ = false;
        return;
    }
    if (name == "image") {
        // The tag is renamed and sent round again, so that the img branch does all the work. name
        // refers to the same string and has changed too, hence the immediate return.
        token.name = "img";
        reprocess_ = true;
        return;
    }
    if (name == "textarea") {
        InsertElement(token, TGlimmetNamespace::nsHtml);
        skipNextLineFeed_ = true;
        tokenizer_.SetState(S::tsRcdata);
        // The mode must be saved before it is overwritten, or the text mode would return to
        // itself.
        returnMode_ = mode_;
        framesetOk_ = false;
        mode_ = TMode::imText;
        return;
    }
    if (name == "xmp") {
        ClosePInButtonScope();
        ReconstructFormatting();
        framesetOk_ = false;
        InsertTextElement(token, S::tsRawtext);
        return;
    }
    if (name == "iframe") {
        framesetOk_ = false;
        InsertTextElement(token, S::tsRawtext);
        return;
    }
    if (name == "noembed") {
        InsertTextElement(token, S::tsRawtext);
        return;
    }
    if (name == "select") {
        ReconstructFormatting();
        InsertElement(token, TGlimmetNamespace::nsHtml);
        framesetOk_ = false;
        // Read before mode_ is replaced, since it decides which of the two select modes follows.
        const bool inTable = mode_ == TMode::imInTable || mode_ == TMode::imInCaption ||
                             mode_ == TMode::imInTableBody || mode_ == TMode::imInRow || mode_ == TMode::imInCell;
        mode_ = inTable ? TMode::imInSelectInTable : TMode::imInSelect;
        return;
    }
    if (name == "optgroup" || name == "option") {
        // Only an option that is the current element closes. One with other elements open inside
        // it stays, and the new element nests in it.
        if (names::IsHtml(Current(), "option")) open_.pop_back();
        ReconstructFormatting();
        InsertElement(token, TGlimmetNamespace::nsHtml);
        return;
    }
    if (name == "rb" || name == "rtc") {
        // Within a ruby, an open annotation ends when the next begins.
        if (InScope("ruby", TScope::Default)) GenerateImpliedEndTags();
        InsertElement(token, TGlimmetNamespace::nsHtml);
        return;
    }
    if (name == "rp" || name == "rt") {
        // An rtc is exempt, because these elements may be its children.
        if (InScope("ruby", TScope::Default)) GenerateImpliedEndTags("rtc");
        InsertElement(token, TGlimmetNamespace::nsHtml);
        return;
    }
    if (name == "math" || name == "svg") {
        ReconstructFormatting();
        InsertForeignElement(token, name == "math" ? TGlimmetNamespace::nsMathMl : TGlimmetNamespace::nsSvg);
        return;
    }
    // These tags have meaning only in other modes, so here they are dropped and their content goes
    // to the current element.
    if (names::In(name, {"caption", "col", "colgroup", "frame", "head", "tbody", "td", "tfoot", "th", "thead",
                         "tr"}))
        return;
    ReconstructFormatting();
    InsertElement(token, TGlimmetNamespace::nsHtml);
}

void TGlimmetTreeBuilder::InBodyEndTag(TGlimmetToken& token) {
    const std::string& name = token.name;
    if (name == "template") {
        InHead(token);
        return;
    }
    if (name == "body" || name == "html") {
        if (!InScope("body", TScope::Default)) return;
        // The body stays on the stack and only the mode changes. An html end tag is then processed
        // again under the new mode.
        mode_ = TMode::imAfterBody;
        if (name == "html") reprocess_ = true;
        return;
    }
    if (names::In(name, {"address", "article", "aside", "blockquote", "button", "center", "details", "dialog",
                         "dir", "div", "dl", "fieldset", "figcaption", "figure", "footer", "header", "hgroup",
                         "listing", "main", "menu", "nav", "ol", "pre", "search", "section", "summary", "ul"})) {
        // An end tag without a matching open element is ignored. The check also protects PopUntil,
        // which would otherwise empty the stack.
        if (!InScope(name, TScope::Default)) return;
        GenerateImpliedEndTags();
        PopUntil(name);
        return;
    }
    if (name == "form") {
        if (!TemplateOnStack()) {
            TNode* node = form_;
            // The pointer is cleared even when the form turns out not to be in scope, so a later
            // form tag is accepted again.
            form_ = nullptr;
            if (!node || !InScope("form", TScope::Default)) return;
            GenerateImpliedEndTags();
            // Only the form leaves the stack; elements still open inside it stay open, so
            // misnested content continues where it was.
            RemoveFromStack(node);
        } else {
            if (!InScope("form", TScope::Default)) return;
            GenerateImpliedEndTags();
            PopUntil("form");
        }
        return;
    }
    if (name == "p") {
        // A lone p end tag still yields an empty p element: it is inserted here and closed on the
        // next line.
        if (!InScope("p", TScope::Button)) InsertElement("p");
        ClosePElement();
        return;
    }
    if (name == "li") {
        if (!InScope("li", TScope::ListItem)) return;
        GenerateImpliedEndTags("li");
        PopUntil("li");
        return;
    }
    if (name == "dd" || name == "dt") {
        if (!InScope(name, TScope::Default)) return;
        GenerateImpliedEndTags(name);
        PopUntil(name);
        return;
    }
    if (names::IsHeading(name)) {
        // Any open heading will do, whatever its level: an h2 end tag closes an open h3, and the
        // loop below pops down to the first heading it meets.
        if (!InScope("h1", TScope::Default) && !InScope("h2", TScope::Default) && !InScope("h3", TScope::Default) &&
            !InScope("h4", TScope::Default) && !InScope("h5", TScope::Default) && !InScope("h6", TScope::Default))
            return;
        GenerateImpliedEndTags();
        while (!open_.empty()) {
            ++stats_.work;
            const bool heading = open_.back()->ns == TGlimmetNamespace::nsHtml && names::IsHeading(open_.back()->name);
            open_.pop_back();
            if (heading) break;
        }
        return;
    }
    if (names::IsFormatting(name)) {
        AdoptionAgency(name);
        return;
    }
    if (name == "applet" || name == "marquee" || name == "object") {
        if (!InScope(name, TScope::Default)) return;
        GenerateImpliedEndTags();
        PopUntil(name);
        // Formatting opened inside the element ends with it, along with the marker that its start
        // tag pushed.
        ClearActiveToLastMarker();
        return;
    }
    // The end tag acts like a start tag: it produces a br element, without any attributes.
    if (name == "br") {
        ReconstructFormatting();
        InsertElement("br");
        open_.pop_back();
        framesetOk_ = false;
        return;
    }
    AnyOtherEndTag(name);
}

// The nearest open element of the name, whatever its namespace, closes with everything above
// it, unless a special element comes first.
void TGlimmetTreeBuilder::AnyOtherEndTag(const std::string& name) {
    for (size_t i = open_.size(); i-- > 0;) {
        ++stats_.work;
        TNode* node = open_[i];
        if (node->name == name) {
            // Excluding the name keeps node itself on the stack, which PopUntilNode relies on. It
            // then removes exactly this element and whatever is still above it.
            GenerateImpliedEndTags(name);
            PopUntilNode(node);
            return;
        }
        if (names::IsSpecial(node->name)) return;
    }
}

}  // namespace quenvail::html
