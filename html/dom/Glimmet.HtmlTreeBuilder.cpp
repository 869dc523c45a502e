// The tree builder's run loop, the dispatcher between the insertion modes and foreign
// content, and the bounds: the nesting limit and the count of end-of-file tokens.

#include "html/dom/Glimmet.HtmlTreeBuilder.h"

#include <algorithm>
#include <array>

#include "html/dom/Glimmet.HtmlTreeBuilder.Names.h"

namespace quenvail::html {

namespace {

// Pulls tokens from the tokenizer and sends each one to the handler of the current insertion mode
// or to the rules for foreign content, until the end of file is settled. While reprocess_ is set,
// the loop sends the same token round again instead of fetching a new one. Tags first pass the
// nesting limit, which may drop them before any handler sees them. Characters gather in pending_
// and are flushed before tags and other tokens that can change where text belongs. Fragment
// parsing prepares the context, stack and tokenizer state, then runs the same loop.
constexpr size_t kNestingLimit = 512;
// With 512 to 519 elements open, only start tags named in kBandNames get through; from 520 on
// every start tag is dropped.
constexpr size_t kNestingBand = 520;
constexpr size_t kRememberedNames = 64;
// Ends the loop even if every round of the end-of-file token asks for another one.
constexpr int kEndOfFileProcessings = 577;

// Elements popped at once or holding nothing but text: they may still open inside the band
// above the nesting limit.
constexpr std::array<std::string_view, 27> kBandNames = {
    "area", "base", "basefont", "bgsound", "br", "col", "embed", "hr", "img", "image",
    "input", "keygen", "link", "meta", "param", "source", "track", "wbr", "style", "script",
    "textarea", "title", "xmp", "iframe", "noembed", "noframes", "plaintext"};

}  // namespace

TGlimmetTreeBuilder::TGlimmetTreeBuilder(std::string_view text)
    : tokenizer_(text), document_(std::make_unique<TNode>(TGlimmetHtmlNodeKind::nkDocument)) {}

TGlimmetTreeBuilder::~TGlimmetTreeBuilder() = default;

// Dropping a start tag obliges the builder to drop its end tag too, or that end tag could close an
// outer element of the same name. With 512 open, the input <div><b></b></div> leaves the names
// div, b; each end tag then finds its name and is swallowed.
bool TGlimmetTreeBuilder::NestingLimitDrops(const TGlimmetToken& token) {
    if (open_.size() < kNestingLimit) {
        // Below the limit the remembered names lose their meaning, and end tags go to the handlers
        // again.
        droppedNames_.clear();
        return false;
    }
    if (token.kind == TGlimmetTokenKind::tkStartTag) {
        if (open_.size() < kNestingBand && names::In(token.name, kBandNames)) return false;
        // When 64 names are held, further start tags are still dropped but not remembered, so
        // memory stays bounded.
        if (droppedNames_.size() < kRememberedNames) droppedNames_.push_back(token.name);
        return true;
    }
    for (size_t i = droppedNames_.size(); i-- > 0;) {
        ++stats_.work;
        if (droppedNames_[i] == token.name) {
            // Also forgets the names dropped after the match, as if closing the outer element
            // closed them: with div, b, i remembered, </div> empties the list.
            droppedNames_.resize(i);
            return true;
        }
    }
    return false;
}

std::unique_ptr<TGlimmetHtmlNode> TGlimmetTreeBuilder::Run() {
    TGlimmetToken token;
    int endOfFiles = 0;
    for (;;) {
        if (!reprocess_) {
            tokenizer_.NextToken(token);
            ++stats_.tokens;
        }
        // Cleared before the handler runs, so that a true value afterwards is a request made for
        // this token.
        reprocess_ = false;
        const bool tag = token.kind == TGlimmetTokenKind::tkStartTag || token.kind == TGlimmetTokenKind::tkEndTag;
        if (tag && NestingLimitDrops(token)) continue;
        if (skipNextLineFeed_) {
            // The flag is spent by the first token that gets here, whatever it is, so only a line
            // feed directly following is swallowed.
            skipNextLineFeed_ = false;
            if (token.kind == TGlimmetTokenKind::tkCharacter && token.codePoint == '\n' && token.text == "\n")
                continue;
        }
        ProcessToken(token);
        // Waits until the character is settled: taking the text behind it while it is still to be
        // reprocessed would put that text ahead of it.
        if (token.kind == TGlimmetTokenKind::tkCharacter && !reprocess_) TakeTextRun(token);
        stats_.maxOpenElements = std::max(stats_.maxOpenElements, open_.size());
        // The tokenizer needs the answer before it reads the next token, and this token may have
        // changed the current node.
        UpdateCdataAllowed();
        if (token.kind == TGlimmetTokenKind::tkEndOfFile) {
            ++endOfFiles;
            if (!reprocess_ || endOfFiles >= kEndOfFileProcessings) break;
        }
    }
    reprocess_ = false;
    // A loop stopped at the cap can leave this flag set; it is cleared before the last text is
    // inserted.
    fosterParenting_ = false;
    InsertPendingText();
    // The stack holds bare pointers into the tree. It is emptied only after the last text has gone
    // in, and before the tree is handed over. Since document_ is moved out, a builder serves for
    // one run.
    open_.clear();
    return std::move(document_);
}

// The context element stays outside the tree and only steers the parse; the result is a document
// whose html child receives the content. The name is lowered first because the comparisons below
// are exact.
std::unique_ptr<TGlimmetHtmlNode> TGlimmetTreeBuilder::ParseFragment(std::string_view contextName) {
    context_ = std::make_unique<TNode>(TGlimmetHtmlNodeKind::nkElement);
    context_->name = names::AsciiLowered(contextName);
    const std::string& name = context_->name;
    using S = TGlimmetTokenizerState;
    // Without the matching start state, markup inside such an element would be read as tags: for a
    // title context, "<b>" has to stay text.
    if (name == "title" || name == "textarea") tokenizer_.SetState(S::tsRcdata);
    else if (names::In(name, {"style", "xmp", "iframe", "noembed", "noframes"})) tokenizer_.SetState(S::tsRawtext);
    else if (name == "script") tokenizer_.SetState(S::tsScriptData);
    else if (name == "plaintext") tokenizer_.SetState(S::tsPlaintext);
    auto html = std::make_unique<TNode>(TGlimmetHtmlNodeKind::nkElement);
    html->name = "html";
    // The raw pointer stays valid when the next line moves ownership to the document, as the node
    // itself does not move.
    open_.push_back(html.get());
    document_->AppendChild(std::move(html));
    // Must come before ResetInsertionMode, which takes the mode for a template context from this
    // stack.
    if (name == "template") templateModes_.push_back(TMode::imInTemplate);
    ResetInsertionMode();
    // The loop updates this only after a token, so the first token needs a value set here.
    tokenizer_.SetCdataAllowed(false);
    form_ = nullptr;
    auto document = Run();
    context_.reset();
    return document;
}

// The adjusted current node's namespace and the token decide between the insertion mode's
// rules and those for foreign content.
bool TGlimmetTreeBuilder::UseForeignRules(const TGlimmetToken& token) const {
    const TNode* node = AdjustedCurrent();
    if (!node || node->ns == TGlimmetNamespace::nsHtml) return false;
    const bool start = token.kind == TGlimmetTokenKind::tkStartTag;
    const bool chars = token.kind == TGlimmetTokenKind::tkCharacter;
    // The end of file goes to the insertion mode even while a foreign element is current.
    if (token.kind == TGlimmetTokenKind::tkEndOfFile) return false;
    // Inside a MathML mi, for example, text and <b> follow the HTML rules, while <mglyph>, end
    // tags and comments stay with the foreign ones.
    if (names::IsMathTextIntegrationPoint(*node)) {
        if (start && token.name != "mglyph" && token.name != "malignmark") return false;
        if (chars) return false;
    }
    if (node->ns == TGlimmetNamespace::nsMathMl && node->name == "annotation-xml" && start && token.name == "svg")
        return false;
    if (names::IsHtmlIntegrationPoint(*node) && (start || chars)) return false;
    return true;
}

void TGlimmetTreeBuilder::ProcessToken(TGlimmetToken& token) {
    // Waiting text has to be placed before a tag changes the current node, or it would land in the
    // wrong parent.
    if (token.kind != TGlimmetTokenKind::tkCharacter && token.kind != TGlimmetTokenKind::tkComment)
        InsertPendingText();
    if (UseForeignRules(token)) ProcessForeign(token);
    else ProcessIn(mode_, token);
}

// After a character token, the plain text that follows it (the one-byte tokens the tokenizer
// would give one by one) goes in at once where the modes that treat each such character
// alike would put it: formatting reconstructed once (already done for the token, so again it
// changes nothing), the text gathered, the frameset flag cleared by any non-space character.
// Other modes take their characters one token at a time.
void TGlimmetTreeBuilder::TakeTextRun(const TGlimmetToken& token) {
    // Asked anew, because processing the token may have changed the stack or the mode.
    const bool foreign = UseForeignRules(token);
    enum class TTake : uint8_t { None, Body, Text, TableText } take = TTake::None;
    if (foreign) {
        take = TTake::Text;
    } else {
        switch (mode_) {
            case TMode::imInBody:
            case TMode::imInCell:
            case TMode::imInCaption:
            case TMode::imInTemplate: take = TTake::Body; break;
            case TMode::imText:
            case TMode::imInSelect:
            case TMode::imInSelectInTable: take = TTake::Text; break;
            case TMode::imInTableText: take = TTake::TableText; break;
            // Returns before the run is taken, so the text stays in the tokenizer and arrives as
            // ordinary tokens.
            default: return;
        }
    }
    const std::string_view run = tokenizer_.TakePlainRun();
    if (run.empty()) return;
    // Counts one token for each byte, as if they had come singly: a run of 40 bytes adds 40.
    stats_.tokens += run.size();
    const bool nonSpace = std::any_of(run.begin(), run.end(), [](char c) { return !names::IsWhitespace(c); });
    switch (take) {
        case TTake::Body:
            ReconstructFormatting();
            AddPendingText(run);
            if (nonSpace) framesetOk_ = false;
            return;
        case TTake::Text:
            AddPendingText(run);
            if (foreign && nonSpace) framesetOk_ = false;
            return;
        case TTake::TableText:
            // Kept apart from pending_, because a single non-space character changes how the whole
            // run is treated when it is flushed.
            pendingTableText_ += run;
            if (nonSpace) pendingTableTextNonSpace_ = true;
            return;
        case TTake::None: return;
    }
}

// The mode is a parameter so that a token can go through another mode's rules while mode_ stays as
// it is. There is no default case: a new mode without a line here would have its tokens silently
// ignored.
void TGlimmetTreeBuilder::ProcessIn(TMode mode, TGlimmetToken& token) {
    switch (mode) {
        case TMode::imInitial: Initial(token); break;
        case TMode::imBeforeHtml: BeforeHtml(token); break;
        case TMode::imBeforeHead: BeforeHead(token); break;
        case TMode::imInHead: InHead(token); break;
        case TMode::imInHeadNoscript: InHeadNoscript(token); break;
        case TMode::imAfterHead: AfterHead(token); break;
        case TMode::imInBody: InBody(token); break;
        case TMode::imText: Text(token); break;
        case TMode::imInTable: InTable(token); break;
        case TMode::imInTableText: InTableText(token); break;
        case TMode::imInCaption: InCaption(token); break;
        case TMode::imInColumnGroup: InColumnGroup(token); break;
        case TMode::imInTableBody: InTableBody(token); break;
        case TMode::imInRow: InRow(token); break;
        case TMode::imInCell: InCell(token); break;
        case TMode::imInSelect: InSelect(token); break;
        case TMode::imInSelectInTable: InSelectInTable(token); break;
        case TMode::imInTemplate: InTemplate(token); break;
        case TMode::imAfterBody: AfterBody(token); break;
        case TMode::imInFrameset: InFrameset(token); break;
        case TMode::imAfterFrameset: AfterFrameset(token); break;
        case TMode::imAfterAfterBody: AfterAfterBody(token); break;
        case TMode::imAfterAfterFrameset: AfterAfterFrameset(token); break;
    }
}

void TGlimmetTreeBuilder::UpdateCdataAllowed() {
    const TNode* node = AdjustedCurrent();
    tokenizer_.SetCdataAllowed(node && node->ns != TGlimmetNamespace::nsHtml);
}

}  // namespace quenvail::html
