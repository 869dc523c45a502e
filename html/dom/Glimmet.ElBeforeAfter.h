#pragma once
// The generated ::before and ::after elements: the first or last child that a matching rule
// gives its host, whose own children come from the CSS content value — quoted strings,
// attr() of the host, counter(), counters() and url() pictures.
//
// The generated element is registered with the document like any element; the children it
// makes for its content are not: it owns them, so they are never selected by id, focused
// or freed by the document. Children that a new content replaces stay alive, set aside,
// until the next render-tree rebuild, because the old render tree still points at them.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "html/dom/Glimmet.HtmlTag.h"

namespace quenvail::html {

class TGlimmetElBeforeAfterBase : public TGlimmetHtmlTag {
public:
    // Tag -tag-before (before true) or -tag-after.
    TGlimmetElBeforeAfterBase(TGlimmetDocument* document, bool before);
    ~TGlimmetElBeforeAfterBase() override;

    // Merges the style as any HTML tag does, then builds the children from the content
    // value. Children made from an unchanged content are kept (the same objects), unless
    // the content reads attr(), whose values may have changed.
    void AddStyle(const TGlimmetStyle& style) override;
    // Also the children's items: the document's own walk does not reach them.
    void ClearRenderItems() override;

    // Frees the children set aside by earlier contents; the document calls it for every
    // generated element when it rebuilds the render tree.
    void ClearRetired();
    size_t RetiredCount() const { return retired_.size(); }
    // The content value the present children were built from.
    const std::string& LastContent() const { return lastContent_; }

    // What the present children show, as the key that tells whether a rebuild changed
    // anything: the text of each text child, and for a picture a character 1 and its src.
    std::string ContentText() const;
    // A text as word and white-space runs; each blank, tab, line feed, carriage return or
    // form feed is a run of its own.
    void AddContentText(std::string_view text);
    // The children of one content function (attr, counter, counters, url); any other name
    // adds nothing.
    void AddContentFunction(std::string_view name, std::string_view arguments);

    // The body of a quoted CSS string from the 1-based position just after the opening
    // quote, with its escapes resolved; the position moves past the closing quote, or to
    // the end of the text when there is none.
    [[nodiscard]] static std::string ReadCssString(std::string_view text, int64_t& position, char quote);
    // The UTF-8 form of the code point the hexadecimal digits name; U+FFFD for no number, 0,
    // a surrogate or a value above U+10FFFF.
    [[nodiscard]] static std::string CodePointFromHex(std::string_view digits);

private:
    // The declared content as text: var() references substituted and the ends trimmed;
    // empty for any value that is not text.
    std::string DeclaredContent() const;
    // Scans the content and appends the children it makes.
    void Generate(std::string_view content);
    // Appends a child that this element owns.
    void AppendOwned(std::unique_ptr<TGlimmetElement> child);

    std::string lastContent_;
    // The present children that this element made (its child list in order), and the ones
    // earlier contents made that wait for the next render-tree rebuild.
    std::vector<std::unique_ptr<TGlimmetElement>> owned_;
    std::vector<std::unique_ptr<TGlimmetElement>> retired_;
};

class TGlimmetElBefore final : public TGlimmetElBeforeAfterBase {
public:
    explicit TGlimmetElBefore(TGlimmetDocument* document) : TGlimmetElBeforeAfterBase(document, true) {}
};

class TGlimmetElAfter final : public TGlimmetElBeforeAfterBase {
public:
    explicit TGlimmetElAfter(TGlimmetDocument* document) : TGlimmetElBeforeAfterBase(document, false) {}
};

// The engine's start-up step for generated content: installs the factory through which
// elements make their ::before and ::after elements (each registered with its document).
// Until it runs, rules on ::before and ::after make no elements.
void RegisterGeneratedContent();

}  // namespace quenvail::html
