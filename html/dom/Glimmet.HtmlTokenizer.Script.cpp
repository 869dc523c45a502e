// Script data: its end tags, the escaped text between "<!--" and "-->", and the double
// escaped text inside it that starts with "<script" and ends with "</script".

#include "html/dom/Glimmet.HtmlTokenizer.Reading.h"

namespace quenvail::html {

using namespace tokenizer_chars;
using S = TGlimmetTokenizerState;

namespace {

// The size is compared first, so neither a prefix such as "scr" nor a longer word such as
// "scripts" matches.
bool BufferIsScript(const std::string& buffer) {
    constexpr std::string_view kScript = "script";
    if (buffer.size() != kScript.size()) return false;
    for (size_t i = 0; i < kScript.size(); ++i) {
        if (ToLower(static_cast<uint8_t>(buffer[i])) != kScript[i]) return false;
    }
    return true;
}

}  // namespace

// Handles one character a call; true means the token holds output, false that only the state moved
// on. In plain and escaped text a '<' is held back until the next character shows whether an end
// tag may follow. temporaryBuffer_ holds either the letters of a possible end tag or the word to
// compare with "script".
bool TGlimmetTokenizer::StepScript(TGlimmetToken& token) {
    const int32_t c = current_;
    const auto emit = [&](int32_t codePoint, S next) {
        EmitChar(token, codePoint);
        state_ = next;
        return true;
    };
    // Returns false for callers with nothing to hand out. Those that have just emitted text ignore
    // the result and return true.
    const auto reconsumeIn = [&](S next) {
        state_ = next;
        reconsume_ = true;
        return false;
    };
    switch (state_) {
        case S::tsScriptDataLessThan:
            if (c == '/') {
                temporaryBuffer_.clear();
                state_ = S::tsScriptDataEndTagOpen;
                return false;
            }
            if (c == '!') {
                EmitChar(token, '<');
                token.text.push_back('!');  // "<!" in one token
                state_ = S::tsScriptDataEscapeStart;
                return true;
            }
            EmitChar(token, '<');
            reconsumeIn(S::tsScriptData);
            return true;
        case S::tsScriptDataEndTagOpen:
        case S::tsScriptDataEscapedEndTagOpen: {
            const bool escaped = state_ == S::tsScriptDataEscapedEndTagOpen;
            // The letter is read again by StepEndTagName, which stores it both in the tag name and
            // in the buffer.
            if (IsAlpha(c)) {
                StartTag(token, false);
                return reconsumeIn(escaped ? S::tsScriptDataEscapedEndTagName : S::tsScriptDataEndTagName);
            }
            temporaryBuffer_.clear();
            EmitLessThanSolidus(token);
            reconsumeIn(escaped ? S::tsScriptDataEscaped : S::tsScriptData);
            return true;
        }
        // The second argument is the state in which text resumes when the name does not match the
        // last start tag.
        case S::tsScriptDataEndTagName: return StepEndTagName(token, S::tsScriptData);
        case S::tsScriptDataEscapedEndTagName: return StepEndTagName(token, S::tsScriptDataEscaped);
        case S::tsScriptDataEscapeStart:
            if (c == '-') return emit('-', S::tsScriptDataEscapeStartDash);
            return reconsumeIn(S::tsScriptData);
        case S::tsScriptDataEscapeStartDash:
            // Goes straight to the state after two dashes, so in "<!-->" the '>' already ends the
            // escaped text.
            if (c == '-') return emit('-', S::tsScriptDataEscapedDashDash);
            return reconsumeIn(S::tsScriptData);
        case S::tsScriptDataEscaped:
        case S::tsScriptDataEscapedDash:
        case S::tsScriptDataEscapedDashDash:
            // Tested first, since the last line of this case would otherwise emit the end marker
            // as a character.
            if (c == kEndOfInput) return EmitEndOfFile(token);
            if (c == '-') {
                return emit('-', state_ == S::tsScriptDataEscaped ? S::tsScriptDataEscapedDash
                                                                  : S::tsScriptDataEscapedDashDash);
            }
            if (c == '<') {
                state_ = S::tsScriptDataEscapedLessThan;
                return false;
            }
            if (c == '>' && state_ == S::tsScriptDataEscapedDashDash) return emit('>', S::tsScriptData);
            // Falling back to tsScriptDataEscaped forgets earlier dashes, so "- ->" does not end
            // the escaped text.
            return emit(c == 0 ? kReplacementCharacter : c, S::tsScriptDataEscaped);
        case S::tsScriptDataEscapedLessThan:
            if (c == '/') {
                temporaryBuffer_.clear();
                state_ = S::tsScriptDataEscapedEndTagOpen;
                return false;
            }
            EmitChar(token, '<');
            if (IsAlpha(c)) {
                // The letter is read again in the next state, which collects the word from its
                // first letter; a word left from before would spoil the comparison.
                temporaryBuffer_.clear();
                reconsumeIn(S::tsScriptDataDoubleEscapeStart);
            } else {
                reconsumeIn(S::tsScriptDataEscaped);
            }
            return true;
        case S::tsScriptDataDoubleEscapeStart:
        case S::tsScriptDataDoubleEscapeEnd: {
            const bool start = state_ == S::tsScriptDataDoubleEscapeStart;
            if (IsWhitespace(c) || c == '/' || c == '>') {
                const bool script = BufferIsScript(temporaryBuffer_);
                // "inside" is where the word "script" leads, "outside" where other words lead.
                // After "<script>" the text is double escaped, after "<b>" it stays escaped;
                // "</script>" returns to escaped, and "</b>" stays double escaped.
                const S inside = start ? S::tsScriptDataDoubleEscaped : S::tsScriptDataEscaped;
                const S outside = start ? S::tsScriptDataEscaped : S::tsScriptDataDoubleEscaped;
                return emit(c, script ? inside : outside);
            }
            if (IsAlpha(c)) {
                // The buffer gets the folded letter for the comparison, while the text keeps the
                // letter as written.
                temporaryBuffer_.push_back(static_cast<char>(ToLower(c)));
                EmitChar(token, c);
                return true;
            }
            // Another character, such as the digit in "<script1", breaks off the word and returns
            // to the state it began in. The end of the input also goes this way and is handled
            // there.
            return reconsumeIn(start ? S::tsScriptDataEscaped : S::tsScriptDataDoubleEscaped);
        }
        case S::tsScriptDataDoubleEscaped:
        case S::tsScriptDataDoubleEscapedDash:
        case S::tsScriptDataDoubleEscapedDashDash:
            if (c == kEndOfInput) return EmitEndOfFile(token);
            if (c == '-') {
                return emit('-', state_ == S::tsScriptDataDoubleEscaped ? S::tsScriptDataDoubleEscapedDash
                                                                        : S::tsScriptDataDoubleEscapedDashDash);
            }
            // Unlike in escaped text, the '<' goes out at once, because no end tag is recognised
            // here: "</script>" only leads back to escaped text.
            if (c == '<') return emit('<', S::tsScriptDataDoubleEscapedLessThan);
            // "-->" leaves both levels of escaping together.
            if (c == '>' && state_ == S::tsScriptDataDoubleEscapedDashDash) return emit('>', S::tsScriptData);
            return emit(c == 0 ? kReplacementCharacter : c, S::tsScriptDataDoubleEscaped);
        default:  // script data double escaped less-than sign
            if (c == '/') {
                temporaryBuffer_.clear();
                return emit('/', S::tsScriptDataDoubleEscapeEnd);
            }
            // The '<' is already out, so the character is only read again. In "<</script>" the
            // second '<' thus starts its own attempt.
            return reconsumeIn(S::tsScriptDataDoubleEscaped);
    }
}

}  // namespace quenvail::html
