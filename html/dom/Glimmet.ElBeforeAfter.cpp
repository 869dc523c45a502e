// The generated elements: their start-up factory, ownership of the children they make, and
// the rebuild of those children whenever a style is merged in.

#include "html/dom/Glimmet.ElBeforeAfter.h"

#include <unordered_set>
#include <utility>

#include "html/base/Glimmet.StringIds.h"
#include "html/base/Glimmet.Utils.h"
#include "html/css/Glimmet.CssTokenizer.h"
#include "html/dom/Glimmet.Document.h"

namespace quenvail::html {

namespace {

// Content values that generate nothing.
constexpr std::string_view kContentKeywords = "none;normal;open-quote;close-quote;no-open-quote;no-close-quote";

// The document takes ownership on registration, and the caller gets the plain pointer that
// RegisterElement returns.
TGlimmetElement* MakeGeneratedElement(TGlimmetDocument* document, bool before) {
    // Only a document can own it; without one no element is made.
    if (!document) return nullptr;
    std::unique_ptr<TGlimmetElement> element;
    if (before)
        element = std::make_unique<TGlimmetElBefore>(document);
    else
        element = std::make_unique<TGlimmetElAfter>(document);
    return document->RegisterElement(std::move(element));
}

}  // namespace

void RegisterGeneratedContent() { SetPseudoElementFactory(MakeGeneratedElement); }

TGlimmetElBeforeAfterBase::TGlimmetElBeforeAfterBase(TGlimmetDocument* document, bool before)
    : TGlimmetHtmlTag(document) {
    SetTagName(StringIdName(before ? psid__tag_before : psid__tag_after));
}

TGlimmetElBeforeAfterBase::~TGlimmetElBeforeAfterBase() {
    // The child list holds plain pointers into owned_, so it is emptied before those elements are
    // freed; the base destructor, which runs afterwards, then finds no dangling child.
    MutableChildren().clear();
    owned_.clear();
    retired_.clear();
}

void TGlimmetElBeforeAfterBase::ClearRenderItems() {
    TGlimmetHtmlTag::ClearRenderItems();
    for (TGlimmetElement* child : Children()) child->ClearRenderItems();
}

// Call it only when no render tree points at the retired children any more, since this destroys
// them.
void TGlimmetElBeforeAfterBase::ClearRetired() { retired_.clear(); }

std::string TGlimmetElBeforeAfterBase::ContentText() const {
    std::string text;
    for (const TGlimmetElement* child : Children()) {
        if (child->IsText()) {
            child->CollectText(text);
        } else {
            // The mark keeps a picture apart from text that reads the same: a picture with src
            // a.png must not compare equal to the word a.png, or AddStyle would keep the old
            // children.
            text += '\x01';
            text += child->GetAttribute("src", "");
        }
    }
    return text;
}

std::string TGlimmetElBeforeAfterBase::DeclaredContent() const {
    const TGlimmetPropertyValue& value = Style().GetProperty(psid_content);
    if (value.Kind == TGlimmetValueKind::Text) return std::string(value.Text);
    // A value with var() is still tokens, so it is turned back into text and its variables are
    // resolved against this element at each merge; a changed variable therefore shows up as a
    // changed content.
    if (value.Kind == TGlimmetValueKind::Tokens && value.HoldsVar && value.Tokens)
        return TrimChars(SubstituteCssVariables(CssTokensToText(*value.Tokens, 0, -1, true), this),
                         kCssWhitespaceChars);
    return {};
}

void TGlimmetElBeforeAfterBase::AppendOwned(std::unique_ptr<TGlimmetElement> child) {
    // Ownership is taken before the child is linked. The linked pointer stays valid when owned_
    // grows, because only the unique_ptrs move, not the elements.
    owned_.push_back(std::move(child));
    AppendChild(owned_.back().get());
}

// Builds the new children beside the old ones, which are held in locals, and then decides by
// ContentText which set stays. Keeping the old objects when nothing visible changed spares the
// document a rebuild.
void TGlimmetElBeforeAfterBase::AddStyle(const TGlimmetStyle& style) {
    TGlimmetHtmlTag::AddStyle(style);
    const std::string content = DeclaredContent();
    // attr() values may change while the content text stays the same.
    if (!Children().empty() && content == lastContent_ && LowerCaseAscii(content).find("attr") == std::string::npos)
        return;

    // Must be read before the next line moves the children out.
    const std::string oldText = ContentText();
    std::vector<TGlimmetElement*> oldChildren = std::move(MutableChildren());
    MutableChildren().clear();
    std::vector<std::unique_ptr<TGlimmetElement>> oldOwned = std::move(owned_);
    // A moved-from vector is only in an unspecified valid state, so it is cleared explicitly
    // before Generate appends to it.
    owned_.clear();
    // Putting the old children back frees the new ones.
    const auto restoreOld = [&] {
        // The child list is switched back first, so that it no longer points at the new children
        // when the assignment to owned_ frees them.
        MutableChildren() = std::move(oldChildren);
        owned_ = std::move(oldOwned);
    };
    try {
        if (!content.empty() && !InList(LowerCaseAscii(content), kContentKeywords)) Generate(content);
    } catch (...) {
        // A failure halfway through Generate drops the partial children and leaves lastContent_ as
        // it was, so the element is back in its earlier state apart from the merged style.
        restoreOld();
        throw;
    }
    if (Children().empty()) {
        restoreOld();
        return;
    }
    if (!oldChildren.empty() && ContentText() == oldText) {
        // Different contents can show the same text, such as 'ab' and "ab". The old children stay,
        // but the new content is noted so that the next merge of it can return early.
        lastContent_ = content;
        restoreOld();
        return;
    }

    lastContent_ = content;
    TGlimmetDocument* document = Document();
    std::unordered_set<const TGlimmetElement*> ours;
    ours.reserve(oldOwned.size());
    // Collected while oldOwned still holds the pointers; they are moved to retired_ below.
    for (const auto& owned : oldOwned) ours.insert(owned.get());
    for (TGlimmetElement* child : oldChildren) {
        if (document) document->ForgetElement(child);
        if (!ours.contains(child)) child->SetParent(nullptr);  // a child put here from outside stays its owner's
    }
    // The old render tree still points at them until the next rebuild.
    retired_.insert(retired_.end(), std::make_move_iterator(oldOwned.begin()), std::make_move_iterator(oldOwned.end()));
    if (!oldChildren.empty() && document) document->MarkDirty();
}

// For the content "a" attr(title), the quoted part adds the word a and moves i to 3; the blank and
// the letters then collect in word, and the parenthesis calls attr with title.
void TGlimmetElBeforeAfterBase::Generate(std::string_view content) {
    std::string word;  // bare keywords such as open-quote are collected and dropped
    size_t i = 0;
    while (i < content.size()) {
        const char c = content[i];
        if (c == '"' || c == '\'') {
            word.clear();
            // The index i is 0-based and on the quote, while ReadCssString wants the 1-based
            // position after it: quote at 0, position 2. The result is turned back below.
            auto position = static_cast<int64_t>(i) + 2;
            const std::string body = ReadCssString(content, position, c);
            AddContentText(body);
            i = static_cast<size_t>(position - 1);
        } else if (c == '(') {
            const std::string name = LowerCaseAscii(TrimChars(word, kCssWhitespaceChars));
            const size_t close = content.find(')', i + 1);
            // A function with no closing parenthesis takes the rest of the content. If the
            // parenthesis is the last character, the argument is empty, as substr may start
            // exactly at the end.
            const size_t end = close == std::string_view::npos ? content.size() : close;
            AddContentFunction(name, content.substr(i + 1, end - i - 1));
            i = close == std::string_view::npos ? content.size() : close + 1;
            word.clear();
        } else {
            word += c;
            ++i;
        }
    }
}

}  // namespace quenvail::html
