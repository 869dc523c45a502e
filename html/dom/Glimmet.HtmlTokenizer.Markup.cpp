// Comments, bogus comments and DOCTYPEs. Their data is built in the token, since each is
// begun and emitted within one call.

#include "html/dom/Glimmet.HtmlTokenizer.Reading.h"

namespace quenvail::html {

using namespace tokenizer_chars;
using S = TGlimmetTokenizerState;

// Takes one character and returns true once the comment is ready to hand out. Dashes that might
// belong to the closing "-->" are held in the state alone, and go into the text only when a later
// character rules out the ending. For "a-b" the dash moves to tsCommentEndDash, then 'b' adds "-"
// and is read again in tsComment, which gives "a-b".
bool TGlimmetTokenizer::StepComment(TGlimmetToken& token) {
    const int32_t c = current_;
    std::string& data = token.text;
    // Nothing is appended on this path, so dashes held only in the state stay out of the text:
    // input ending after "a--" leaves "a".
    if (c == kEndOfInput) return EmitAtEndOfInput(token, TGlimmetTokenKind::tkComment);
    const auto emit = [&] {
        token.kind = TGlimmetTokenKind::tkComment;
        state_ = S::tsData;
        return true;
    };
    const auto reconsumeInComment = [&] {
        state_ = S::tsComment;
        reconsume_ = true;
        return false;
    };
    switch (state_) {
        // Dashes have no meaning here: the first '>' ends the comment, and "a--b>" gives "a--b".
        case S::tsBogusComment:
            if (c == '>') return emit();
            AppendDataChar(data, c);
            return false;
        case S::tsCommentStart:
            if (c == '-') {
                state_ = S::tsCommentStartDash;
                return false;
            }
            // "<!-->" is a complete, empty comment.
            if (c == '>') return emit();
            return reconsumeInComment();
        case S::tsCommentStartDash:
            // The opening's dashes do not count towards the ending, but these two do, so "<!---->"
            // is an empty comment.
            if (c == '-') {
                state_ = S::tsCommentEnd;
                return false;
            }
            if (c == '>') return emit();
            data.push_back('-');
            return reconsumeInComment();
        case S::tsComment:
            if (c == '-') {
                state_ = S::tsCommentEndDash;
                return false;
            }
            AppendDataChar(data, c);
            return false;
        case S::tsCommentEndDash:
            if (c == '-') {
                state_ = S::tsCommentEnd;
                return false;
            }
            data.push_back('-');
            return reconsumeInComment();
        case S::tsCommentEnd:
            if (c == '>') return emit();
            if (c == '!') {
                state_ = S::tsCommentEndBang;
                return false;
            }
            // With three dashes in a row the oldest becomes text and the last two may still close
            // the comment: "a--->" gives "a-".
            if (c == '-') {
                data.push_back('-');
                return false;
            }
            data.append("--");
            return reconsumeInComment();
        default:  // comment end bang
            // The held "--!" turns out to be text, but this dash may begin a new ending, so it is
            // held in turn. "a--!-->" gives "a--!".
            if (c == '-') {
                data.append("--!");
                state_ = S::tsCommentEndDash;
                return false;
            }
            if (c == '>') return emit();
            data.append("--!");
            return reconsumeInComment();
    }
}

// Must run before the first name character is stored and before forceQuirks is raised, since it
// resets both.
void TGlimmetTokenizer::StartDoctype(TGlimmetToken& token) {
    token.name.clear();
    token.publicId.clear();
    token.systemId.clear();
    token.forceQuirks = false;
}

// Fills the token's fields in place, one character a call, and returns true when the DOCTYPE is
// complete. forceQuirks is raised when it breaks off or goes wrong before its identifiers are
// finished.
bool TGlimmetTokenizer::StepDoctype(TGlimmetToken& token) {
    const int32_t c = current_;
    const auto emit = [&] {
        token.kind = TGlimmetTokenKind::tkDoctype;
        state_ = S::tsData;
        return true;
    };
    const auto emitQuirks = [&] {
        token.forceQuirks = true;
        return emit();
    };
    const auto bogus = [&](bool quirks) {
        // The flag is only raised here; passing false keeps the value it already has.
        if (quirks) token.forceQuirks = true;
        state_ = S::tsBogusDoctype;
        reconsume_ = true;
        return false;
    };
    if (c == kEndOfInput) {
        // In these two states StartDoctype has not run yet, so the fields are reset first. The
        // order matters, because the reset would wipe the flag set next. A bogus DOCTYPE settled
        // its flag on entry and keeps it.
        if (state_ == S::tsDoctype || state_ == S::tsBeforeDoctypeName) StartDoctype(token);
        if (state_ != S::tsBogusDoctype) token.forceQuirks = true;
        return EmitAtEndOfInput(token, TGlimmetTokenKind::tkDoctype);
    }
    switch (state_) {
        case S::tsDoctype:
            state_ = S::tsBeforeDoctypeName;
            // White space before the name may be missing: in "<!DOCTYPEhtml>" the 'h' is read
            // again as the first letter of the name.
            if (!IsWhitespace(c)) reconsume_ = true;
            return false;
        case S::tsBeforeDoctypeName:
            if (IsWhitespace(c)) return false;
            StartDoctype(token);
            if (c == '>') return emitQuirks();
            AppendNameChar(token.name, c);
            state_ = S::tsDoctypeName;
            return false;
        case S::tsDoctypeName:
            if (IsWhitespace(c)) {
                state_ = S::tsAfterDoctypeName;
                return false;
            }
            if (c == '>') return emit();
            AppendNameChar(token.name, c);
            return false;
        case S::tsAfterDoctypeName:
            if (IsWhitespace(c)) return false;
            if (c == '>') return emit();
            // The keyword starts with the current character.
            if ((c == 'p' || c == 'P') && ConsumeKeyword("ublic", true)) {
                state_ = S::tsAfterDoctypePublicKeyword;
                return false;
            }
            // Only the tail is passed, as the first letter is already the current character.
            // ConsumeKeyword moves position_ only on a full match, so after a mismatch nothing has
            // been skipped.
            if ((c == 's' || c == 'S') && ConsumeKeyword("ystem", true)) {
                state_ = S::tsAfterDoctypeSystemKeyword;
                return false;
            }
            return bogus(true);
        case S::tsAfterDoctypePublicKeyword:
        case S::tsBeforeDoctypePublicId:
        case S::tsAfterDoctypeSystemKeyword:
        case S::tsBeforeDoctypeSystemId: {
            // The keyword states differ from the "before" states only in moving on at white space.
            // A quote is accepted in all four, so PUBLIC"x" needs no space.
            const bool keyword = state_ == S::tsAfterDoctypePublicKeyword || state_ == S::tsAfterDoctypeSystemKeyword;
            const bool system = state_ == S::tsAfterDoctypeSystemKeyword || state_ == S::tsBeforeDoctypeSystemId;
            if (IsWhitespace(c)) {
                if (keyword) state_ = system ? S::tsBeforeDoctypeSystemId : S::tsBeforeDoctypePublicId;
                return false;
            }
            if (c == '"' || c == '\'') {
                // Present and empty reads the same as absent: both are empty text.
                (system ? token.systemId : token.publicId).clear();
                if (system) {
                    state_ = c == '"' ? S::tsDoctypeSystemIdDoubleQuoted : S::tsDoctypeSystemIdSingleQuoted;
                } else {
                    state_ = c == '"' ? S::tsDoctypePublicIdDoubleQuoted : S::tsDoctypePublicIdSingleQuoted;
                }
                return false;
            }
            if (c == '>') return emitQuirks();
            return bogus(true);
        }
        case S::tsDoctypePublicIdDoubleQuoted:
        case S::tsDoctypePublicIdSingleQuoted:
        case S::tsDoctypeSystemIdDoubleQuoted:
        case S::tsDoctypeSystemIdSingleQuoted: {
            // Relies on the order of the enumeration: both quoted system states must come after
            // both quoted public ones.
            const bool system = state_ >= S::tsDoctypeSystemIdDoubleQuoted;
            const bool doubleQuoted =
                state_ == S::tsDoctypePublicIdDoubleQuoted || state_ == S::tsDoctypeSystemIdDoubleQuoted;
            if (c == (doubleQuoted ? '"' : '\'')) {
                state_ = system ? S::tsAfterDoctypeSystemId : S::tsAfterDoctypePublicId;
                return false;
            }
            // A '>' ends the DOCTYPE even inside an open quote, and what was read so far is kept:
            // PUBLIC "ab> gives the public identifier "ab" with quirks forced.
            if (c == '>') return emitQuirks();
            AppendDataChar(system ? token.systemId : token.publicId, c);
            return false;
        }
        case S::tsAfterDoctypePublicId:
        case S::tsBetweenDoctypePublicAndSystemIds:
            if (IsWhitespace(c)) {
                state_ = S::tsBetweenDoctypePublicAndSystemIds;
                return false;
            }
            if (c == '>') return emit();
            // White space between the identifiers is optional: in "a""b" the second quoted text
            // becomes the system identifier.
            if (c == '"' || c == '\'') {
                token.systemId.clear();
                state_ = c == '"' ? S::tsDoctypeSystemIdDoubleQuoted : S::tsDoctypeSystemIdSingleQuoted;
                return false;
            }
            return bogus(true);
        case S::tsAfterDoctypeSystemId:
            if (IsWhitespace(c)) return false;
            if (c == '>') return emit();
            // Both the name and the system identifier are complete by now, so stray text after
            // them does not force quirks.
            return bogus(false);
        default:  // bogus DOCTYPE: everything up to ">" is ignored
            if (c == '>') return emit();
            return false;
    }
}

}  // namespace quenvail::html
