// The insertion modes before the body (initial with the quirks decision, before html,
// before head, in head, in head noscript, after head), text, in template, and the modes
// after the body and of frameset documents.

#include <array>

#include "html/dom/Glimmet.HtmlTreeBuilder.Names.h"
#include "html/dom/Glimmet.HtmlTreeBuilder.h"

namespace quenvail::html {

namespace {

using K = TGlimmetTokenKind;
using N = TGlimmetNamespace;

using names::IsEnd;
using names::IsStart;
// Tests the code point and not the token's text, so only character tokens can match. Tab, line
// feed, form feed, carriage return and blank count; a no-break space does not, and it therefore
// ends the early modes like a letter would.
bool IsSpace(const TGlimmetToken& t) { return t.kind == K::tkCharacter && names::IsWhitespace(t.codePoint); }


// A text shorter than the prefix gives a shorter substr and so compares unequal; starting at
// position 0 cannot throw, even for an empty text.
bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// Compared with an identifier that has already been lowered, so an entry containing an upper case
// letter could not match. Entries are prefixes: "-//w3c//dtd html 4.0 transitional//" also covers
// the identifier that goes on with "en".
constexpr std::array<std::string_view, 29> kQuirksPublicPrefixes = {
    "+//silmaril//dtd html pro v0r11 19970101//",
    "-//advasoft ltd//dtd html 3.0 aswedit + extensions//",
    "-//as//dtd html 3.0 aswedit + extensions//",
    "-//ietf//dtd html 2.0",
    "-//ietf//dtd html 3.",
    "-//ietf//dtd html level",
    "-//ietf//dtd html strict",
    "-//ietf//dtd html//",
    "-//metrius//dtd metrius presentational//",
    "-//microsoft//dtd internet explorer",
    "-//netscape comm. corp.//dtd",
    "-//o'reilly and associates//dtd html",
    "-//softquad software//dtd hotmetal pro",
    "-//softquad//dtd hotmetal pro",
    "-//spyglass//dtd html 2.0 extended//",
    "-//sq//dtd html 2.0 hotmetal + extensions//",
    "-//sun microsystems corp.//dtd hotjava",
    "-//w3c//dtd html 3 1995-03-24//",
    "-//w3c//dtd html 3.2 draft//",
    "-//w3c//dtd html 3.2 final//",
    "-//w3c//dtd html 3.2//",
    "-//w3c//dtd html 3.2s draft//",
    "-//w3c//dtd html 4.0 frameset//",
    "-//w3c//dtd html 4.0 transitional//",
    "-//w3c//dtd html experimental 19960712//",
    "-//w3c//dtd html experimental 970421//",
    "-//w3c//dtd w3 html//",
    "-//w3o//dtd w3 html 3.0//",
    "-//webtechs//dtd mozilla html",
};

constexpr std::string_view kQuirksSystemId = "http://www.ibm.com/data/dtd/v11/ibmxhtml1-transitional.dtd";

}  // namespace

// Returns 0 for no quirks, 1 for full quirks and 2 for limited quirks. The tests run from the
// strongest reason down and the first match decides, so the limited cases are reached only when no
// full quirks rule applied.
uint8_t TGlimmetTreeBuilder::QuirksFromDoctype(const TGlimmetToken& token) {
    const std::string name = names::AsciiLowered(token.name);
    const std::string publicId = names::AsciiLowered(token.publicId);
    const std::string systemId = names::AsciiLowered(token.systemId);
    if (token.forceQuirks || name != "html") return 1;
    for (const auto prefix : kQuirksPublicPrefixes)
        if (StartsWith(publicId, prefix)) return 1;
    if (publicId == "-//w3o//dtd w3 html strict 3.0//en//" || publicId == "-/w3c/dtd html 4.0 transitional/en" ||
        publicId == "html" || systemId == kQuirksSystemId)
        return 1;
    if (StartsWith(publicId, "-//w3c//dtd xhtml 1.0 frameset//") ||
        StartsWith(publicId, "-//w3c//dtd xhtml 1.0 transitional//"))
        return 2;
    // For these two the system identifier decides: HTML 4.01 Transitional with no system
    // identifier gives 1, the same doctype with a DTD address gives 2.
    if (StartsWith(publicId, "-//w3c//dtd html 4.01 frameset//") ||
        StartsWith(publicId, "-//w3c//dtd html 4.01 transitional//"))
        return systemId.empty() ? 1 : 2;
    return 0;
}

// Opens an element whose content is plain text. The tokenizer state has to change before the next
// token is read, or markup inside the element would be split into tags.
void TGlimmetTreeBuilder::InsertTextElement(TGlimmetToken& token, TGlimmetTokenizerState state) {
    InsertElement(token, N::nsHtml);
    tokenizer_.SetState(state);
    // Saved before mode_ is overwritten, since Text goes back to it. It is the current mode and
    // not the method that is running: AfterHead calls InHead with mode_ still imAfterHead, so a
    // style element met there resumes after the head.
    returnMode_ = mode_;
    mode_ = TMode::imText;
}

// Runs until a doctype or the first token that is neither white space nor a comment. Comments are
// attached to the document because no element exists yet.
void TGlimmetTreeBuilder::Initial(TGlimmetToken& token) {
    if (IsSpace(token)) return;
    if (token.kind == K::tkComment) {
        InsertComment(token.text, document_.get());
        return;
    }
    if (token.kind == K::tkDoctype) {
        document_->quirksMode = QuirksFromDoctype(token);
        mode_ = TMode::imBeforeHtml;
        return;
    }
    // Content without a doctype means full quirks. The token itself is not used up here, so it is
    // handed on to BeforeHtml.
    document_->quirksMode = 1;
    mode_ = TMode::imBeforeHtml;
    reprocess_ = true;
}

void TGlimmetTreeBuilder::BeforeHtml(TGlimmetToken& token) {
    if (token.kind == K::tkDoctype || IsSpace(token)) return;
    if (token.kind == K::tkComment) {
        InsertComment(token.text, document_.get());
        return;
    }
    if (IsStart(token, {"html"})) {
        InsertElement(token, N::nsHtml);
        mode_ = TMode::imBeforeHead;
        return;
    }
    // Other end tags are dropped, while these four fall through and create the missing html
    // element. A stray </p> before the document leaves no trace, but </br> starts the tree.
    if (token.kind == K::tkEndTag && !names::In(token.name, {"head", "body", "html", "br"})) return;
    InsertElement("html");
    mode_ = TMode::imBeforeHead;
    reprocess_ = true;
}

void TGlimmetTreeBuilder::BeforeHead(TGlimmetToken& token) {
    if (token.kind == K::tkDoctype || IsSpace(token)) return;
    if (token.kind == K::tkComment) {
        InsertComment(token.text);
        return;
    }
    if (IsStart(token, {"html"})) {
        InBody(token);
        return;
    }
    // head_ is kept after the element has left the stack, because AfterHead puts it back for late
    // metadata. The implied head below has to set it as well.
    if (IsStart(token, {"head"})) {
        head_ = InsertElement(token, N::nsHtml);
        mode_ = TMode::imInHead;
        return;
    }
    if (token.kind == K::tkEndTag && !names::In(token.name, {"head", "body", "html", "br"})) return;
    // Anything else implies a head, even if it turns out empty. For a document starting with <p>,
    // BeforeHtml makes html, this makes head, InHead closes it and AfterHead makes body, with the
    // same token reprocessed at each step.
    head_ = InsertElement("head");
    mode_ = TMode::imInHead;
    reprocess_ = true;
}

// Handles the tokens that several modes treat alike and returns true when the token is used up, in
// which case the caller must return at once. A doctype matches no branch that acts, so it is
// swallowed and still reported as taken.
bool TGlimmetTreeBuilder::TakeSpaceCommentDoctypeOrHtml(TGlimmetToken& token) {
    if (IsSpace(token)) {
        AddPendingText(token.text);
    } else if (token.kind == K::tkComment) {
        InsertComment(token.text);
    } else if (IsStart(token, {"html"})) {
        InBody(token);
    } else if (token.kind != K::tkDoctype) {
        return false;
    }
    return true;
}

void TGlimmetTreeBuilder::InHead(TGlimmetToken& token) {
    using S = TGlimmetTokenizerState;
    if (TakeSpaceCommentDoctypeOrHtml(token)) return;
    if (token.kind == K::tkStartTag) {
        const std::string& name = token.name;
        // These elements have no content, so they leave the stack at once; left open, they would
        // become the parent of what follows.
        if (names::In(name, {"base", "basefont", "bgsound", "link", "meta"})) {
            InsertElement(token, N::nsHtml);
            open_.pop_back();
            return;
        }
        if (name == "title") {
            InsertTextElement(token, S::tsRcdata);
            return;
        }
        if (name == "noframes" || name == "style") {
            InsertTextElement(token, S::tsRawtext);
            return;
        }
        if (name == "noscript") {
            InsertElement(token, N::nsHtml);
            mode_ = TMode::imInHeadNoscript;
            return;
        }
        if (name == "script") {
            InsertTextElement(token, S::tsScriptData);
            return;
        }
        // The marker, the element and the templateModes_ entry belong together: the end tag below
        // takes all three away again, and so does the end of file in InTemplate. Adding one
        // without the others would unbalance nested templates.
        if (name == "template") {
            InsertElement(token, N::nsHtml);
            PushMarker();
            framesetOk_ = false;
            mode_ = TMode::imInTemplate;
            templateModes_.push_back(TMode::imInTemplate);
            return;
        }
        if (name == "head") return;
    }
    if (token.kind == K::tkEndTag) {
        const std::string& name = token.name;
        if (name == "head") {
            open_.pop_back();
            mode_ = TMode::imAfterHead;
            return;
        }
        if (name == "template") {
            // Without an open template the end tag must change nothing, as PopUntil would
            // otherwise find no element to stop at.
            if (!TemplateOnStack()) return;
            GenerateAllImpliedEndTagsThoroughly();
            PopUntil("template");
            ClearActiveToLastMarker();
            if (!templateModes_.empty()) templateModes_.pop_back();
            // Has to come last, once the stack and templateModes_ have both lost this template,
            // since the new mode is worked out from what remains.
            ResetInsertionMode();
            return;
        }
        // </body>, </html> and </br> go on to close the head and are reprocessed; other end tags
        // are ignored.
        if (!names::In(name, {"body", "html", "br"})) return;
    }
    // Pops the current element on the understanding that it is the head. A mode that borrows this
    // method must therefore pass just the tokens handled above, as AfterHead, InTemplate and the
    // table modes do by testing names first.
    open_.pop_back();
    mode_ = TMode::imAfterHead;
    reprocess_ = true;
}

// Metadata allowed inside noscript is passed to InHead while mode_ stays imInHeadNoscript, so a
// style element in it returns here when its text ends.
void TGlimmetTreeBuilder::InHeadNoscript(TGlimmetToken& token) {
    if (token.kind == K::tkDoctype) return;
    if (IsEnd(token, {"noscript"})) {
        open_.pop_back();
        mode_ = TMode::imInHead;
        return;
    }
    if (IsSpace(token) || token.kind == K::tkComment ||
        IsStart(token, {"basefont", "bgsound", "link", "meta", "noframes", "style"})) {
        InHead(token);
        return;
    }
    if (IsStart(token, {"head", "noscript"})) return;
    if (token.kind == K::tkEndTag && token.name != "br") return;
    // Content that does not belong in a head closes the noscript first; InHead then sees the same
    // token and closes the head in turn.
    open_.pop_back();
    mode_ = TMode::imInHead;
    reprocess_ = true;
}

void TGlimmetTreeBuilder::AfterHead(TGlimmetToken& token) {
    if (TakeSpaceCommentDoctypeOrHtml(token)) return;
    if (token.kind == K::tkStartTag) {
        const std::string& name = token.name;
        // An explicit body rules out a later frameset by clearing framesetOk_. The implied body at
        // the end of this method leaves the flag as it was.
        if (name == "body") {
            InsertElement(token, N::nsHtml);
            framesetOk_ = false;
            mode_ = TMode::imInBody;
            return;
        }
        if (name == "frameset") {
            InsertElement(token, N::nsHtml);
            mode_ = TMode::imInFrameset;
            return;
        }
        if (names::In(name, {"base", "basefont", "bgsound", "link", "meta", "noframes", "script", "style",
                             "template", "title"})) {
            if (!head_) return;
            // Puts the closed head back on the stack so that InHead inserts into it and not into
            // html.
            open_.push_back(head_);
            InHead(token);
            // Removed by identity and not with pop_back, because InHead may have left a title,
            // style, script or template open above the head.
            RemoveFromStack(head_);
            return;
        }
        if (name == "head") return;
    }
    if (token.kind == K::tkEndTag) {
        if (token.name == "template") {
            InHead(token);
            return;
        }
        if (!names::In(token.name, {"body", "html", "br"})) return;
    }
    InsertElement("body");
    mode_ = TMode::imInBody;
    reprocess_ = true;
}

// Collects text for the element InsertTextElement opened, until an end tag or the end of the file.
// The pending text is written before the pop, while that element is still the current one.
void TGlimmetTreeBuilder::Text(TGlimmetToken& token) {
    switch (token.kind) {
        case K::tkCharacter:
            AddPendingText(token.text);
            return;
        case K::tkEndOfFile:
            InsertPendingText();
            if (!open_.empty()) open_.pop_back();
            mode_ = returnMode_;
            // Only the end of the file is passed on, since the restored mode must react to it too.
            // An end tag has done its work by closing the element, and its name is not compared
            // here.
            reprocess_ = true;
            return;
        case K::tkEndTag:
            InsertPendingText();
            if (!open_.empty()) open_.pop_back();
            mode_ = returnMode_;
            return;
        default:
            return;
    }
}

// Picks the mode for template content from the first telling start tag. For <tr> that is the table
// body mode, for <td> the row mode, so rows and cells can stand in a template without a table
// around them.
void TGlimmetTreeBuilder::InTemplate(TGlimmetToken& token) {
    // Replaces the top entry of templateModes_ instead of adding one, keeping one entry for each
    // open template; a later ResetInsertionMode can then find the chosen mode again.
    auto switchTo = [&](TMode mode) {
        if (!templateModes_.empty()) templateModes_.pop_back();
        templateModes_.push_back(mode);
        mode_ = mode;
        reprocess_ = true;
    };
    switch (token.kind) {
        case K::tkCharacter:
        case K::tkComment:
        case K::tkDoctype:
            InBody(token);
            return;
        case K::tkStartTag: {
            const std::string& name = token.name;
            if (names::In(name, {"base", "basefont", "bgsound", "link", "meta", "noframes", "script", "style",
                                 "template", "title"})) {
                InHead(token);
            } else if (names::In(name, {"caption", "colgroup", "tbody", "tfoot", "thead"})) {
                switchTo(TMode::imInTable);
            } else if (name == "col") {
                switchTo(TMode::imInColumnGroup);
            } else if (name == "tr") {
                switchTo(TMode::imInTableBody);
            } else if (name == "td" || name == "th") {
                switchTo(TMode::imInRow);
            } else {
                switchTo(TMode::imInBody);
            }
            return;
        }
        case K::tkEndTag:
            if (token.name == "template") InHead(token);
            return;
        case K::tkEndOfFile:
            // With no template left, the end of the file needs nothing more. Otherwise one
            // template is closed and the token reprocessed, so nested templates are unwound one
            // after another.
            if (!TemplateOnStack()) return;
            PopUntil("template");
            ClearActiveToLastMarker();
            if (!templateModes_.empty()) templateModes_.pop_back();
            ResetInsertionMode();
            reprocess_ = true;
            return;
    }
}

void TGlimmetTreeBuilder::AfterBody(TGlimmetToken& token) {
    if (IsSpace(token) || IsStart(token, {"html"})) {
        InBody(token);
        return;
    }
    if (token.kind == K::tkComment) {
        // A comment after the body goes to the bottom entry of the stack, the root element, and
        // not into the body.
        InsertComment(token.text, open_.empty() ? document_.get() : open_.front());
        return;
    }
    if (token.kind == K::tkDoctype || token.kind == K::tkEndOfFile) return;
    if (IsEnd(token, {"html"})) {
        // When parsing a fragment (context_ is set) the mode stays as it is and the end tag is
        // ignored.
        if (!context_) mode_ = TMode::imAfterAfterBody;
        return;
    }
    // Stray content after </body> reopens the body mode, so it is placed as ordinary body content.
    mode_ = TMode::imInBody;
    reprocess_ = true;
}

void TGlimmetTreeBuilder::InFrameset(TGlimmetToken& token) {
    if (TakeSpaceCommentDoctypeOrHtml(token)) return;
    if (IsStart(token, {"frameset"})) {
        InsertElement(token, N::nsHtml);
        return;
    }
    if (IsEnd(token, {"frameset"})) {
        // With just the root open there is no frameset to close, and popping would empty the
        // stack.
        if (open_.size() <= 1) return;
        open_.pop_back();
        // Leaves the mode when the outermost frameset closes. With html, frameset, frameset open,
        // the first end tag uncovers a frameset and stays here; the second uncovers html and moves
        // on.
        if (!context_ && !names::IsHtml(Current(), "frameset")) mode_ = TMode::imAfterFrameset;
        return;
    }
    if (IsStart(token, {"frame"})) {
        InsertElement(token, N::nsHtml);
        open_.pop_back();
        return;
    }
    if (IsStart(token, {"noframes"})) InHead(token);
}

void TGlimmetTreeBuilder::AfterFrameset(TGlimmetToken& token) {
    if (TakeSpaceCommentDoctypeOrHtml(token)) return;
    if (IsEnd(token, {"html"})) {
        mode_ = TMode::imAfterAfterFrameset;
        return;
    }
    if (IsStart(token, {"noframes"})) InHead(token);
}

// Shared by the two final modes. Comments go to the document itself, after the root element,
// unlike in AfterBody. Returns false for a token the caller has to judge.
bool TGlimmetTreeBuilder::TakeAfterTheEnd(TGlimmetToken& token) {
    if (token.kind == K::tkComment) InsertComment(token.text, document_.get());
    else if (token.kind == K::tkDoctype || IsSpace(token) || IsStart(token, {"html"})) InBody(token);
    else return false;
    return true;
}

void TGlimmetTreeBuilder::AfterAfterBody(TGlimmetToken& token) {
    if (TakeAfterTheEnd(token) || token.kind == K::tkEndOfFile) return;
    mode_ = TMode::imInBody;
    reprocess_ = true;
}

void TGlimmetTreeBuilder::AfterAfterFrameset(TGlimmetToken& token) {
    if (TakeAfterTheEnd(token)) return;
    if (IsStart(token, {"noframes"})) InHead(token);
}

}  // namespace quenvail::html
