#pragma once
// The tokenization stage of HTML parsing: one UTF-8 text in, one token per call out
// (DOCTYPE, start tag, end tag, comment, character, end of file), front to back. No parse
// errors are reported and nothing raises: every input gives tokens and ends in end-of-file
// tokens. The tree builder switches the state for RCDATA, RAWTEXT, script data and
// PLAINTEXT content and says when CDATA sections are allowed.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace quenvail::html {

struct TGlimmetHtmlAttribute {
    std::string name;
    std::string value;
};

using TGlimmetHtmlAttributes = std::vector<TGlimmetHtmlAttribute>;

enum class TGlimmetTokenKind : uint8_t {
    tkDoctype = 0,
    tkStartTag = 1,
    tkEndTag = 2,
    tkComment = 3,
    tkCharacter = 4,
    tkEndOfFile = 5,
};

struct TGlimmetToken {
    TGlimmetTokenKind kind = TGlimmetTokenKind::tkEndOfFile;
    std::string name;              // tag name (lower case) or DOCTYPE name
    std::string publicId;          // DOCTYPE; empty when absent
    std::string systemId;          // DOCTYPE; empty when absent
    bool forceQuirks = false;      // DOCTYPE
    bool selfClosing = false;      // tags
    // Tags: the attributes in source order, the first of each name kept; the consumer
    // takes them. Null for other kinds.
    std::unique_ptr<TGlimmetHtmlAttributes> attributes;
    std::string text;              // comment data, or the character token's UTF-8 text
    int32_t codePoint = 0;         // character tokens: the first code point
};

// The states, numbered as the tokenizer keeps them.
enum class TGlimmetTokenizerState : uint8_t {
    tsData = 0, tsRcdata = 1, tsRawtext = 2, tsScriptData = 3, tsPlaintext = 4, tsTagOpen = 5,
    tsEndTagOpen = 6, tsTagName = 7, tsRcdataLessThan = 8, tsRcdataEndTagOpen = 9,
    tsRcdataEndTagName = 10, tsRawtextLessThan = 11, tsRawtextEndTagOpen = 12,
    tsRawtextEndTagName = 13, tsScriptDataLessThan = 14, tsScriptDataEndTagOpen = 15,
    tsScriptDataEndTagName = 16, tsScriptDataEscapeStart = 17, tsScriptDataEscapeStartDash = 18,
    tsScriptDataEscaped = 19, tsScriptDataEscapedDash = 20, tsScriptDataEscapedDashDash = 21,
    tsScriptDataEscapedLessThan = 22, tsScriptDataEscapedEndTagOpen = 23,
    tsScriptDataEscapedEndTagName = 24, tsScriptDataDoubleEscapeStart = 25,
    tsScriptDataDoubleEscaped = 26, tsScriptDataDoubleEscapedDash = 27,
    tsScriptDataDoubleEscapedDashDash = 28, tsScriptDataDoubleEscapedLessThan = 29,
    tsScriptDataDoubleEscapeEnd = 30, tsBeforeAttributeName = 31, tsAttributeName = 32,
    tsAfterAttributeName = 33, tsBeforeAttributeValue = 34, tsAttributeValueDoubleQuoted = 35,
    tsAttributeValueSingleQuoted = 36, tsAttributeValueUnquoted = 37,
    tsAfterAttributeValueQuoted = 38, tsSelfClosingStartTag = 39, tsBogusComment = 40,
    tsMarkupDeclarationOpen = 41, tsCommentStart = 42, tsCommentStartDash = 43, tsComment = 44,
    tsCommentEndDash = 45, tsCommentEnd = 46, tsCommentEndBang = 47, tsDoctype = 48,
    tsBeforeDoctypeName = 49, tsDoctypeName = 50, tsAfterDoctypeName = 51,
    tsAfterDoctypePublicKeyword = 52, tsBeforeDoctypePublicId = 53,
    tsDoctypePublicIdDoubleQuoted = 54, tsDoctypePublicIdSingleQuoted = 55,
    tsAfterDoctypePublicId = 56, tsBetweenDoctypePublicAndSystemIds = 57,
    tsAfterDoctypeSystemKeyword = 58, tsBeforeDoctypeSystemId = 59,
    tsDoctypeSystemIdDoubleQuoted = 60, tsDoctypeSystemIdSingleQuoted = 61,
    tsAfterDoctypeSystemId = 62, tsBogusDoctype = 63, tsCdataSection = 64,
};

// The state's name, for logs and test messages.
const char* TokenizerStateName(TGlimmetTokenizerState state);

class TGlimmetTokenizer {
public:
    // The text must outlive the tokenizer.
    explicit TGlimmetTokenizer(std::string_view text);
    ~TGlimmetTokenizer();
    TGlimmetTokenizer(const TGlimmetTokenizer&) = delete;
    TGlimmetTokenizer& operator=(const TGlimmetTokenizer&) = delete;

    // Clears the token, then runs until exactly one token is emitted; always true. The
    // token's storage is reused, so a caller that pulls every token into one object does
    // not allocate per character.
    bool NextToken(TGlimmetToken& token);
    // The bytes from here that NextToken would emit one by one as one-byte character tokens
    // of the current state (ASCII text without the characters the state reacts to), taken at
    // once; empty when the next character is no such byte.
    std::string_view TakePlainRun();
    void SetState(TGlimmetTokenizerState state);
    TGlimmetTokenizerState State() const { return state_; }
    void SetCdataAllowed(bool allowed) { cdataAllowed_ = allowed; }
    // The name of the last start tag emitted, which decides appropriate end tags.
    const std::string& LastStartTag() const { return lastStartTag_; }
    void SetLastStartTag(std::string_view name) { lastStartTag_ = name; }
    // The byte position of the next character, from 1.
    int64_t Position() const { return position_; }

    // Consumes one character reference right after an '&': both results -1 when none was
    // consumed; second -1 for a one-code-point reference.
    void ConsumeCharacterReference(int32_t additionalAllowed, bool inAttribute, int32_t& first, int32_t& second);

private:
    // Reading the input (CR and CR LF read as LF; UTF-8 decoded, ill-formed bytes as U+FFFD).
    inline void ConsumeChar();
    inline int32_t PeekChar() const;
    uint8_t PlainClass() const;
    // The bytes at the position equal the keyword, ASCII letters folded on both sides when
    // foldCase; on a match the position moves past it.
    bool ConsumeKeyword(std::string_view keyword, bool foldCase);

    // One step of the state machine on the current character, by concern; true when a
    // token was emitted.
    bool StepText(TGlimmetToken& token);
    bool StepTagOpen(TGlimmetToken& token);
    bool StepTag(TGlimmetToken& token);
    bool StepRawEndTag(TGlimmetToken& token);
    bool StepScript(TGlimmetToken& token);
    bool StepComment(TGlimmetToken& token);
    bool StepDoctype(TGlimmetToken& token);
    bool StepCdata(TGlimmetToken& token);

    // Emitting.
    static void EmitChar(TGlimmetToken& token, int32_t codePoint);
    void EmitLessThanSolidus(TGlimmetToken& token);
    bool EmitEndOfFile(TGlimmetToken& token);
    bool EmitTag(TGlimmetToken& token);
    // Emits the comment or DOCTYPE cut off by the end of the input; the next call emits the
    // end of file.
    bool EmitAtEndOfInput(TGlimmetToken& token, TGlimmetTokenKind kind);
    bool EmitCharacterReference(TGlimmetToken& token);
    void AppendCharacterReference(int32_t additionalAllowed);

    // Building tags and attributes.
    void StartTag(TGlimmetToken& token, bool startTag);
    void StartAttribute();
    void FinishAttribute();
    void ForgetAttributeNames();
    bool IsAppropriateEndTag(const TGlimmetToken& token) const;
    // The end tag name states of RCDATA, RAWTEXT, script data and escaped script data.
    bool StepEndTagName(TGlimmetToken& token, TGlimmetTokenizerState textState);
    void StartDoctype(TGlimmetToken& token);
    void AppendLowerNameRun(std::string& name);
    void AppendPlainRun(std::string& value, char quote);
    // Moves past the next byte when it is b.
    bool TakeByte(char b);
    bool ReadAttributeName(TGlimmetToken& token, int32_t c);
    bool TakeQuotedValue();

    std::string_view input_;
    int64_t position_ = 1;
    TGlimmetTokenizerState state_ = TGlimmetTokenizerState::tsData;
    bool reconsume_ = false;
    int32_t current_ = 0;
    bool cdataAllowed_ = false;
    std::string lastStartTag_;

    // A tag, comment or DOCTYPE is begun and finished within one call, so its name, data and
    // identifiers are built in the caller's token; only the tag's other parts live here.
    bool startTag_ = true;
    bool selfClosing_ = false;
    // The attributes of the tag being built; the last one is still being read while
    // attributePending_. The list moves to the token when the tag is emitted.
    std::unique_ptr<TGlimmetHtmlAttributes> attributes_;
    TGlimmetHtmlAttribute* attribute_ = nullptr;
    bool attributePending_ = false;
    // Names already kept, used once a tag has more than 16 attributes.
    std::unordered_set<std::string> attributeNames_;
    bool attributeNamesFilled_ = false;
    std::string temporaryBuffer_;
};

}  // namespace quenvail::html
