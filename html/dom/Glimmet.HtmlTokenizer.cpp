// The tokenizer's driver: the call that emits one token, the text states, tag open, the
// markup declaration and CDATA sections, and the emitting helpers.

#include "html/dom/Glimmet.HtmlTokenizer.h"

#include <array>

#include "html/dom/Glimmet.HtmlTokenizer.Reading.h"

namespace quenvail::html {

using namespace tokenizer_chars;
using S = TGlimmetTokenizerState;

namespace {

// Bytes that the text states emit as they are, one ASCII character each, without going
// through the state machine: everything below 0x80 but the characters a state reacts to
// (and CR, which reads as LF).
enum : uint8_t { kPlainData = 1, kPlainRawtext = 2, kPlainPlaintext = 4 };

// Each byte gets a bit for every text class that may copy it unchanged: 'a' gets all three (7),
// '&' gets RAWTEXT and PLAINTEXT (6), '<' only PLAINTEXT (4). The loop starts at 1 because NUL
// must reach the state machine, which replaces it or passes it on as code point 0. Bytes from 0x80
// up stay 0, as they have to be decoded first.
constexpr std::array<uint8_t, 256> MakePlainTable() {
    std::array<uint8_t, 256> t{};
    for (int b = 1; b < 0x80; ++b) {
        if (b == '\r') continue;
        t[b] = kPlainPlaintext;
        if (b != '<') t[b] |= kPlainRawtext;
        if (b != '<' && b != '&') t[b] |= kPlainData;
    }
    return t;
}
// Index this with an unsigned byte; a plain char from 0x80 up could be negative and read outside
// the table.
constexpr std::array<uint8_t, 256> kPlainBytes = MakePlainTable();

// Indexed by the enum's number, so the order must match TGlimmetTokenizerState exactly. The size
// is also the range check in SetState: a state added to the enum but not here would be turned into
// data.
constexpr std::array<const char*, 65> kStateNames = {
    "Data", "RCDATA", "RAWTEXT", "Script data", "PLAINTEXT", "Tag open", "End tag open",
    "Tag name", "RCDATA less-than sign", "RCDATA end tag open", "RCDATA end tag name",
    "RAWTEXT less-than sign", "RAWTEXT end tag open", "RAWTEXT end tag name",
    "Script data less-than sign", "Script data end tag open", "Script data end tag name",
    "Script data escape start", "Script data escape start dash", "Script data escaped",
    "Script data escaped dash", "Script data escaped dash dash",
    "Script data escaped less-than sign", "Script data escaped end tag open",
    "Script data escaped end tag name", "Script data double escape start",
    "Script data double escaped", "Script data double escaped dash",
    "Script data double escaped dash dash", "Script data double escaped less-than sign",
    "Script data double escape end", "Before attribute name", "Attribute name",
    "After attribute name", "Before attribute value", "Attribute value (double-quoted)",
    "Attribute value (single-quoted)", "Attribute value (unquoted)",
    "After attribute value (quoted)", "Self-closing start tag", "Bogus comment",
    "Markup declaration open", "Comment start", "Comment start dash", "Comment",
    "Comment end dash", "Comment end", "Comment end bang", "DOCTYPE", "Before DOCTYPE name",
    "DOCTYPE name", "After DOCTYPE name", "After DOCTYPE public keyword",
    "Before DOCTYPE public identifier", "DOCTYPE public identifier (double-quoted)",
    "DOCTYPE public identifier (single-quoted)", "After DOCTYPE public identifier",
    "Between DOCTYPE public and system identifiers", "After DOCTYPE system keyword",
    "Before DOCTYPE system identifier", "DOCTYPE system identifier (double-quoted)",
    "DOCTYPE system identifier (single-quoted)", "After DOCTYPE system identifier",
    "Bogus DOCTYPE", "CDATA section",
};

// Emptying the strings with clear() rather than replacing the token lets their storage serve the
// next one. The attribute list, in contrast, is freed here, so a caller that wants to keep it must
// move it out first.
void ClearToken(TGlimmetToken& token) {
    token.kind = TGlimmetTokenKind::tkEndOfFile;
    token.name.clear();
    token.publicId.clear();
    token.systemId.clear();
    token.forceQuirks = false;
    token.selfClosing = false;
    token.attributes.reset();
    token.text.clear();
    token.codePoint = 0;
}

}  // namespace

const char* TokenizerStateName(TGlimmetTokenizerState state) {
    const auto index = static_cast<size_t>(state);
    return index < kStateNames.size() ? kStateNames[index] : "Unknown";
}

TGlimmetTokenizer::TGlimmetTokenizer(std::string_view text)
    : input_(text), attributes_(std::make_unique<TGlimmetHtmlAttributes>()) {}

TGlimmetTokenizer::~TGlimmetTokenizer() = default;

// Only the state changes. A character waiting to be read again stays pending and is then handled
// in the new state.
void TGlimmetTokenizer::SetState(TGlimmetTokenizerState state) {
    // A number outside the table would stop the state machine; such a state reads as data.
    state_ = static_cast<size_t>(state) < kStateNames.size() ? state : S::tsData;
}

// The class of bytes the current state emits as they are; 0 outside the text states and
// while a character waits to be read again.
uint8_t TGlimmetTokenizer::PlainClass() const {
    // The pending character comes before the byte at position_, so taking bytes directly now would
    // emit text out of order.
    if (reconsume_) return 0;
    switch (state_) {
        case S::tsData:
        case S::tsRcdata: return kPlainData;
        case S::tsRawtext:
        case S::tsScriptData: return kPlainRawtext;
        case S::tsPlaintext: return kPlainPlaintext;
        default: return 0;
    }
}

// Positions count from 1, so the next byte is input_[position_ - 1]. With "ab<c" in the data state
// at position 1, the loop stops at 3 and the result is the two bytes from offset 0, "ab". When the
// class is 0 no byte matches and the result is empty. The view points into the input text, not
// into a copy.
std::string_view TGlimmetTokenizer::TakePlainRun() {
    const uint8_t plainFor = PlainClass();
    const int64_t length = static_cast<int64_t>(input_.size());
    const int64_t start = position_;
    while (position_ <= length && (kPlainBytes[static_cast<uint8_t>(input_[position_ - 1])] & plainFor)) ++position_;
    // Leaving here also protects the next line, which would index before the text if nothing had
    // been taken at position 1.
    if (position_ == start) return {};
    // current_ becomes the last byte taken, just as if NextToken had emitted the run byte by byte.
    current_ = static_cast<uint8_t>(input_[position_ - 2]);
    return input_.substr(static_cast<size_t>(start - 1), static_cast<size_t>(position_ - start));
}

bool TGlimmetTokenizer::NextToken(TGlimmetToken& token) {
    // The last tag's list, when its consumer left it, serves the next tag: tags without
    // attributes, end tags above all, then allocate nothing.
    if (token.attributes && !attributes_) {
        // This has to happen before ClearToken, which would free the list. clear() keeps the
        // vector's capacity, and the move leaves the token's pointer null.
        token.attributes->clear();
        attributes_ = std::move(token.attributes);
    }
    ClearToken(token);
    // Runs of ordinary text: one ASCII byte, one token, without the state machine.
    if (position_ <= static_cast<int64_t>(input_.size())) {
        const auto b = static_cast<uint8_t>(input_[position_ - 1]);
        // PlainClass gives 0 outside the text states and while a character is pending, so the
        // shortcut can't cut into a half-read construct or overtake that character.
        if (kPlainBytes[b] & PlainClass()) {
            ++position_;
            current_ = b;
            token.kind = TGlimmetTokenKind::tkCharacter;
            token.codePoint = b;
            token.text.push_back(static_cast<char>(b));
            return true;
        }
    }
    for (;;) {
        if (reconsume_) {
            // Reset before the step runs, so that the step can ask for the same character again by
            // setting it anew.
            reconsume_ = false;
        } else {
            ConsumeChar();
        }
        bool emitted = false;
        switch (state_) {
            case S::tsData:
            case S::tsRcdata:
            case S::tsRawtext:
            case S::tsScriptData:
            case S::tsPlaintext: emitted = StepText(token); break;
            case S::tsTagOpen:
            case S::tsEndTagOpen:
            case S::tsMarkupDeclarationOpen: emitted = StepTagOpen(token); break;
            case S::tsTagName:
            case S::tsBeforeAttributeName:
            case S::tsAttributeName:
            case S::tsAfterAttributeName:
            case S::tsBeforeAttributeValue:
            case S::tsAttributeValueDoubleQuoted:
            case S::tsAttributeValueSingleQuoted:
            case S::tsAttributeValueUnquoted:
            case S::tsAfterAttributeValueQuoted:
            case S::tsSelfClosingStartTag: emitted = StepTag(token); break;
            case S::tsRcdataLessThan:
            case S::tsRcdataEndTagOpen:
            case S::tsRcdataEndTagName:
            case S::tsRawtextLessThan:
            case S::tsRawtextEndTagOpen:
            case S::tsRawtextEndTagName: emitted = StepRawEndTag(token); break;
            case S::tsBogusComment:
            case S::tsCommentStart:
            case S::tsCommentStartDash:
            case S::tsComment:
            case S::tsCommentEndDash:
            case S::tsCommentEnd:
            case S::tsCommentEndBang: emitted = StepComment(token); break;
            case S::tsCdataSection: emitted = StepCdata(token); break;
            default:
                // The cases above cover every number outside 14..30 and 48..63, and SetState
                // admits none beyond the table, so what fails this range test belongs to the
                // script states. A new state needs its own case, or it would land in StepScript.
                if (state_ >= S::tsDoctype && state_ <= S::tsBogusDoctype) {
                    emitted = StepDoctype(token);
                } else {
                    emitted = StepScript(token);  // 14..30
                }
                break;
        }
        // A step that returns false has only changed state or built up the token, so the loop goes
        // on with the same token object.
        if (emitted) return true;
    }
}

// ---- Emitting ----

void TGlimmetTokenizer::EmitChar(TGlimmetToken& token, int32_t codePoint) {
    // The text is appended to, not replaced, so this relies on the token having been cleared at
    // the start of the call.
    token.kind = TGlimmetTokenKind::tkCharacter;
    token.codePoint = codePoint;
    // Code point 0 (data state, CDATA) travels with empty text.
    if (codePoint != 0) AppendUtf8(token.text, codePoint);
}

// "</" and the temporary buffer as one character token, when an end tag in text turns out
// not to be one. The name built so far is no part of it.
void TGlimmetTokenizer::EmitLessThanSolidus(TGlimmetToken& token) {
    // One token can carry several characters here: with "ti" in the buffer the text is "</ti",
    // while codePoint holds just the first, '<'. The buffer itself is left as it was.
    token.kind = TGlimmetTokenKind::tkCharacter;
    token.codePoint = '<';
    token.name.clear();
    token.text.assign("</");
    token.text.append(temporaryBuffer_);
}

bool TGlimmetTokenizer::EmitEndOfFile(TGlimmetToken& token) {
    // Cleared a second time because the states may already have put part of an unfinished
    // construct into the token.
    ClearToken(token);
    token.kind = TGlimmetTokenKind::tkEndOfFile;
    state_ = S::tsData;
    return true;
}

bool TGlimmetTokenizer::EmitAtEndOfInput(TGlimmetToken& token, TGlimmetTokenKind kind) {
    token.kind = kind;
    state_ = S::tsData;
    // The end-of-input mark stays in current_ and is read again in the data state, where StepText
    // turns it into the end-of-file token on the next call.
    reconsume_ = true;
    return true;
}

bool TGlimmetTokenizer::EmitCharacterReference(TGlimmetToken& token) {
    int32_t first = -1;
    int32_t second = -1;
    ConsumeCharacterReference(-1, false, first, second);
    // No reference was recognised, so the '&' stands for itself and the characters after it are
    // read as ordinary text.
    if (first < 0) {
        EmitChar(token, '&');
        return true;
    }
    EmitChar(token, first);
    // A reference to two code points still makes one token: the text holds both, codePoint only
    // the first.
    if (second >= 0) AppendUtf8(token.text, second);
    return true;
}

// ---- Data, RCDATA, RAWTEXT, script data, PLAINTEXT ----

bool TGlimmetTokenizer::StepText(TGlimmetToken& token) {
    const int32_t c = current_;
    // Tested ahead of the switch so that the end mark is never emitted as a character in any of
    // the five states.
    if (c == kEndOfInput) return EmitEndOfFile(token);
    switch (state_) {
        case S::tsData:
            if (c == '&') return EmitCharacterReference(token);
            if (c == '<') {
                state_ = S::tsTagOpen;
                return false;
            }
            EmitChar(token, c);  // NUL stays code point 0 here; the tree builder drops it
            return true;
        case S::tsRcdata:
            if (c == '&') return EmitCharacterReference(token);
            if (c == '<') {
                state_ = S::tsRcdataLessThan;
                return false;
            }
            break;
        case S::tsRawtext:
            if (c == '<') {
                state_ = S::tsRawtextLessThan;
                return false;
            }
            break;
        case S::tsScriptData:
            if (c == '<') {
                state_ = S::tsScriptDataLessThan;
                return false;
            }
            break;
        default: break;  // PLAINTEXT
    }
    // Reached by every text state but data, which has returned by now. NUL therefore becomes
    // U+FFFD here.
    EmitChar(token, c == 0 ? kReplacementCharacter : c);
    return true;
}

// ---- Tag open, end tag open, markup declaration open ----

bool TGlimmetTokenizer::StepTagOpen(TGlimmetToken& token) {
    const int32_t c = current_;
    switch (state_) {
        case S::tsTagOpen:
            if (c == '!') {
                // The markup declaration looks at what follows the "!".
                state_ = S::tsMarkupDeclarationOpen;
                // In "<!--" the position is already at the first '-'. Without this flag the loop
                // would consume that '-' and ConsumeKeyword would no longer find "--".
                reconsume_ = true;
                return false;
            }
            if (c == '/') {
                state_ = S::tsEndTagOpen;
                return false;
            }
            if (IsAlpha(c)) {
                StartTag(token, true);
                state_ = S::tsTagName;
                // The letter is read again as the first character of the tag name.
                reconsume_ = true;
                return false;
            }
            if (c == '?') {
                state_ = S::tsBogusComment;
                reconsume_ = true;
                return false;
            }
            // No tag starts here: "a < b" gives '<' as text, and the space is then read again as
            // data. At the end of the input the '<' is still emitted before the end of file.
            EmitChar(token, '<');
            state_ = S::tsData;
            reconsume_ = true;
            return true;
        case S::tsEndTagOpen:
            if (IsAlpha(c)) {
                StartTag(token, false);
                state_ = S::tsTagName;
                reconsume_ = true;
                return false;
            }
            if (c == '>') {
                // "</>" yields no token at all; reading goes on after the '>'.
                state_ = S::tsData;
                return false;
            }
            if (c == kEndOfInput) {
                // The buffer may still hold characters from an earlier end tag attempt; emptied,
                // it leaves exactly "</" as the text.
                temporaryBuffer_.clear();
                EmitLessThanSolidus(token);
                state_ = S::tsData;
                reconsume_ = true;
                return true;
            }
            state_ = S::tsBogusComment;
            reconsume_ = true;
            return false;
        default:  // markup declaration open
            // A failed match leaves the position alone, so each keyword is tried from the same
            // place, right after the "!".
            if (ConsumeKeyword("--", false)) {
                state_ = S::tsCommentStart;
            } else if (ConsumeKeyword("doctype", true)) {
                state_ = S::tsDoctype;
            } else if (cdataAllowed_ && ConsumeKeyword("[CDATA[", false)) {
                state_ = S::tsCdataSection;
            } else {
                // Nothing is set to be read again, so the bogus comment begins with the character
                // after the "!". "[CDATA[" also ends up here while CDATA sections are not allowed.
                state_ = S::tsBogusComment;
            }
            return false;
    }
}

// ---- CDATA section ----

bool TGlimmetTokenizer::StepCdata(TGlimmetToken& token) {
    const int32_t c = current_;
    if (c == kEndOfInput) return EmitEndOfFile(token);
    // The first ']' is already consumed, so only "]>" is left to match. In "]]]>" the first ']' is
    // followed by "]]" and is emitted as text; the second one closes the section.
    if (c == ']' && ConsumeKeyword("]>", false)) {
        state_ = S::tsData;
        return false;
    }
    EmitChar(token, c);
    return true;
}

}  // namespace quenvail::html
