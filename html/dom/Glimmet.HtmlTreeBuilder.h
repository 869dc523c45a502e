#pragma once
// The tree construction stage: tokens from the tokenizer run through the insertion modes and
// the rules for foreign content into a tree of TGlimmetHtmlNode objects. Used only by
// ParseHtmlDocument and ParseHtmlFragment. Bounded for any input: the nesting limit keeps the
// stack near 512 elements, the list of active formatting elements holds at most 16 entries
// after a push, and the end of file is processed a bounded number of times.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "html/dom/Glimmet.HtmlParser.h"
#include "html/dom/Glimmet.HtmlTokenizer.h"

namespace quenvail::html {

enum class TGlimmetInsertionMode : uint8_t {
    imInitial, imBeforeHtml, imBeforeHead, imInHead, imInHeadNoscript, imAfterHead, imInBody,
    imText, imInTable, imInTableText, imInCaption, imInColumnGroup, imInTableBody, imInRow,
    imInCell, imInSelect, imInSelectInTable, imInTemplate, imAfterBody, imInFrameset,
    imAfterFrameset, imAfterAfterBody, imAfterAfterFrameset,
};

class TGlimmetTreeBuilder {
public:
    explicit TGlimmetTreeBuilder(std::string_view text);
    ~TGlimmetTreeBuilder();
    TGlimmetTreeBuilder(const TGlimmetTreeBuilder&) = delete;
    TGlimmetTreeBuilder& operator=(const TGlimmetTreeBuilder&) = delete;

    // Parses the whole text and hands over the document node.
    std::unique_ptr<TGlimmetHtmlNode> Run();
    // Parses the text as the content of an element of that name (see ParseHtmlFragment).
    std::unique_ptr<TGlimmetHtmlNode> ParseFragment(std::string_view contextName);
    // What the parse cost: stack entries visited, nodes cloned or moved, list entries
    // compared; grows linearly with the input for every input.
    const TGlimmetParseStats& Stats() const { return stats_; }

private:
    using TMode = TGlimmetInsertionMode;
    using TNode = TGlimmetHtmlNode;
    enum class TScope : uint8_t { Default, Button, ListItem, Table, Select };

    // Run loop and bounds (Glimmet.HtmlTreeBuilder.cpp).
    bool NestingLimitDrops(const TGlimmetToken& token);
    void ProcessToken(TGlimmetToken& token);
    void ProcessIn(TMode mode, TGlimmetToken& token);
    void TakeTextRun(const TGlimmetToken& token);
    bool UseForeignRules(const TGlimmetToken& token) const;

    // In-body rules (.Body.cpp).
    void InBody(TGlimmetToken& token);
    void InBodyStartTag(TGlimmetToken& token);
    void InBodyEndTag(TGlimmetToken& token);
    void AnyOtherEndTag(const std::string& name);
    void CloseListItems(bool definition);

    // Table modes (.Tables.cpp).
    void InTable(TGlimmetToken& token);
    void InTableText(TGlimmetToken& token);
    void InCaption(TGlimmetToken& token);
    void InColumnGroup(TGlimmetToken& token);
    void InTableBody(TGlimmetToken& token);
    void InRow(TGlimmetToken& token);
    void InCell(TGlimmetToken& token);
    void InSelect(TGlimmetToken& token);
    void InSelectInTable(TGlimmetToken& token);
    void CloseCell();
    void FlushTableText();

    // The other modes (.Other.cpp).
    void Initial(TGlimmetToken& token);
    void BeforeHtml(TGlimmetToken& token);
    void BeforeHead(TGlimmetToken& token);
    void InHead(TGlimmetToken& token);
    void InHeadNoscript(TGlimmetToken& token);
    void AfterHead(TGlimmetToken& token);
    void Text(TGlimmetToken& token);
    void InTemplate(TGlimmetToken& token);
    void AfterBody(TGlimmetToken& token);
    void InFrameset(TGlimmetToken& token);
    void AfterFrameset(TGlimmetToken& token);
    void AfterAfterBody(TGlimmetToken& token);
    void AfterAfterFrameset(TGlimmetToken& token);
    void InsertTextElement(TGlimmetToken& token, TGlimmetTokenizerState state);
    // What the head, column group and frameset modes share: white space kept, comments
    // inserted, a DOCTYPE ignored, an html start tag given to the in-body rules. False for
    // any other token.
    bool TakeSpaceCommentDoctypeOrHtml(TGlimmetToken& token);
    // What the two after-after modes share: comments go to the document, a DOCTYPE, white
    // space and an html start tag to the in-body rules. False for any other token.
    bool TakeAfterTheEnd(TGlimmetToken& token);
    static uint8_t QuirksFromDoctype(const TGlimmetToken& token);

    // Shared algorithms (.Algorithms.cpp).
    TNode* Current() const { return open_.empty() ? nullptr : open_.back(); }
    TNode* AdjustedCurrent() const;
    void AddPendingText(std::string_view text) { pending_ += text; }
    void InsertPendingText();
    void InsertComment(const std::string& text, TNode* parent = nullptr);
    // The element takes the token's attributes: the token has none afterwards.
    TNode* InsertElement(TGlimmetToken& token, TGlimmetNamespace ns);
    TNode* InsertElement(std::string_view name);
    void PlaceNode(std::unique_ptr<TNode> node);
    void FosterParentLocation(TNode*& parent, TNode*& before) const;
    bool InScope(std::string_view name, TScope scope);
    bool OnStack(const TNode* node) const;
    bool TemplateOnStack() const;
    void PopUntil(std::string_view name);
    void PopUntilNode(const TNode* node);
    void ClearStackBackTo(std::span<const std::string_view> names);
    void GenerateImpliedEndTags(std::string_view except = {});
    void GenerateAllImpliedEndTagsThoroughly();
    void ClosePElement();
    void ClosePInButtonScope();
    void RemoveFromStack(const TNode* node);
    long IndexInActive(const TNode* node);
    void PushMarker();
    void PushFormattingElement(TNode* element);
    void ClearActiveToLastMarker();
    void ReconstructFormatting();
    void AdoptionAgency(const std::string& subject);
    void ResetInsertionMode();
    void ProcessForeign(TGlimmetToken& token);
    void InsertForeignElement(TGlimmetToken& token, TGlimmetNamespace ns);
    void UpdateCdataAllowed();

    TGlimmetTokenizer tokenizer_;
    std::unique_ptr<TNode> document_;
    TMode mode_ = TMode::imInitial;
    TMode returnMode_ = TMode::imInitial;
    std::vector<TNode*> open_;
    std::vector<TNode*> active_;
    std::vector<TMode> templateModes_;
    TNode* head_ = nullptr;
    TNode* form_ = nullptr;
    std::unique_ptr<TNode> context_;
    bool reprocess_ = false;
    bool framesetOk_ = true;
    bool skipNextLineFeed_ = false;
    bool fosterParenting_ = false;
    std::vector<std::string> droppedNames_;
    std::string pendingTableText_;
    bool pendingTableTextNonSpace_ = false;
    std::string pending_;
    TGlimmetParseStats stats_;
};

}  // namespace quenvail::html
