// Tags and their attributes: the tag name, the attribute states, the self-closing start tag,
// the duplicate test, and the end tags of RCDATA and RAWTEXT.

#include "html/dom/Glimmet.HtmlTokenizer.Reading.h"

namespace quenvail::html {

using namespace tokenizer_chars;
using S = TGlimmetTokenizerState;

namespace {

// Up to this many attributes a tag's names are searched one by one; beyond it, in a set.
constexpr size_t kLinearAttributeLimit = 16;

}  // namespace

// The rest of a name that is plain lower-case letters, digits and hyphens, taken at once.
void TGlimmetTokenizer::AppendLowerNameRun(std::string& name) {
    const int64_t length = static_cast<int64_t>(input_.size());
    const int64_t start = position_;
    while (position_ <= length) {
        const auto b = static_cast<uint8_t>(input_[position_ - 1]);
        if (!IsLower(b) && !IsDigit(b) && b != '-' && b != '_') break;
        ++position_;
    }
    name.append(input_.data() + start - 1, static_cast<size_t>(position_ - start));
}

// The rest of a quoted value up to anything its state reacts to (the quote, '&', NUL, CR)
// or a byte that must be decoded, taken at once.
void TGlimmetTokenizer::AppendPlainRun(std::string& value, char quote) {
    const int64_t length = static_cast<int64_t>(input_.size());
    const int64_t start = position_;
    while (position_ <= length) {
        const char b = input_[position_ - 1];
        if (b == quote || b == '&' || b == '\0' || b == '\r' || static_cast<uint8_t>(b) >= 0x80) break;
        ++position_;
    }
    value.append(input_.data() + start - 1, static_cast<size_t>(position_ - start));
}

bool TGlimmetTokenizer::TakeByte(char b) {
    if (position_ > static_cast<int64_t>(input_.size()) || input_[position_ - 1] != b) return false;
    ++position_;
    return true;
}

// A character of the attribute's name and the plain rest of it, then what commonly follows.
bool TGlimmetTokenizer::ReadAttributeName(TGlimmetToken& token, int32_t c) {
    AppendNameChar(attribute_->name, c);
    AppendLowerNameRun(attribute_->name);
    return TakeQuotedValue() && EmitTag(token);
}

// The common rest of an attribute after its name, '="value"' or "='value'" and then '>' or
// a space, read at once along the very states a character at a time would pass: '=' to
// before the value, the quote to the quoted value, its plain run, the same quote to after
// the quoted value, a space to before the next attribute name. Stops in the state reached
// at any other character; true when '>' ended the tag.
bool TGlimmetTokenizer::TakeQuotedValue() {
    if (!TakeByte('=')) return false;
    state_ = S::tsBeforeAttributeValue;
    char quote = '"';
    if (TakeByte('"')) {
        state_ = S::tsAttributeValueDoubleQuoted;
    } else if (TakeByte('\'')) {
        quote = '\'';
        state_ = S::tsAttributeValueSingleQuoted;
    } else {
        return false;
    }
    AppendPlainRun(attribute_->value, quote);
    if (!TakeByte(quote)) return false;
    state_ = S::tsAfterAttributeValueQuoted;
    if (TakeByte('>')) return true;
    if (TakeByte(' ')) state_ = S::tsBeforeAttributeName;
    return false;
}

void TGlimmetTokenizer::StartTag(TGlimmetToken& token, bool startTag) {
    token.name.clear();
    startTag_ = startTag;
    selfClosing_ = false;
    if (!attributes_) attributes_ = std::make_unique<TGlimmetHtmlAttributes>();
    attributes_->clear();
    attribute_ = nullptr;
    attributePending_ = false;
    ForgetAttributeNames();
}

// Only a tag of more than 16 attributes fills the name set; its storage goes with it.
// Clearing would keep the buckets of the largest tag ever read, and every later tag would
// pay for sweeping them.
void TGlimmetTokenizer::ForgetAttributeNames() {
    if (!attributeNamesFilled_) return;
    attributeNames_ = {};
    attributeNamesFilled_ = false;
}

void TGlimmetTokenizer::StartAttribute() {
    if (attributePending_) FinishAttribute();
    if (!attributes_) attributes_ = std::make_unique<TGlimmetHtmlAttributes>();
    attribute_ = &attributes_->emplace_back();
    attributePending_ = true;
}

// The attribute read last is kept unless its name is empty or already present: the first
// of each name wins. Names are lower case already, folded as they were read.
void TGlimmetTokenizer::FinishAttribute() {
    attributePending_ = false;
    attribute_ = nullptr;
    TGlimmetHtmlAttributes& list = *attributes_;
    const size_t kept = list.size() - 1;  // the attributes before the one read last
    const std::string& name = list.back().name;
    bool duplicate = name.empty();
    if (!duplicate && kept <= kLinearAttributeLimit) {
        for (size_t i = 0; i < kept; ++i) {
            if (list[i].name == name) {
                duplicate = true;
                break;
            }
        }
    } else if (!duplicate) {
        if (!attributeNamesFilled_) {
            attributeNames_.reserve(kept * 2);
            for (size_t i = 0; i < kept; ++i) attributeNames_.insert(list[i].name);
            attributeNamesFilled_ = true;
        }
        duplicate = !attributeNames_.insert(name).second;
    }
    if (duplicate) list.pop_back();
}

bool TGlimmetTokenizer::EmitTag(TGlimmetToken& token) {
    if (attributePending_) FinishAttribute();
    token.kind = startTag_ ? TGlimmetTokenKind::tkStartTag : TGlimmetTokenKind::tkEndTag;
    token.selfClosing = selfClosing_;
    if (!attributes_) attributes_ = std::make_unique<TGlimmetHtmlAttributes>();
    token.attributes = std::move(attributes_);  // the next tag makes a new list
    ForgetAttributeNames();
    if (startTag_) lastStartTag_.assign(token.name);
    state_ = S::tsData;
    return true;
}

void TGlimmetTokenizer::AppendCharacterReference(int32_t additionalAllowed) {
    int32_t first = -1;
    int32_t second = -1;
    ConsumeCharacterReference(additionalAllowed, true, first, second);
    std::string& value = attribute_->value;
    if (first < 0) {
        value.push_back('&');
        return;
    }
    AppendUtf8(value, first);
    if (second >= 0) AppendUtf8(value, second);
}

bool TGlimmetTokenizer::IsAppropriateEndTag(const TGlimmetToken& token) const {
    return !lastStartTag_.empty() && lastStartTag_ == token.name;
}

bool TGlimmetTokenizer::StepTag(TGlimmetToken& token) {
    const int32_t c = current_;
    // The end of the input inside a tag drops the tag.
    if (c == kEndOfInput) return EmitEndOfFile(token);
    switch (state_) {
        case S::tsTagName:
            if (IsWhitespace(c)) {
                state_ = S::tsBeforeAttributeName;
            } else if (c == '/') {
                state_ = S::tsSelfClosingStartTag;
            } else if (c == '>') {
                return EmitTag(token);
            } else {
                AppendNameChar(token.name, c);
                AppendLowerNameRun(token.name);
                if (TakeByte('>')) return EmitTag(token);
                if (TakeByte(' ')) state_ = S::tsBeforeAttributeName;
            }
            return false;
        case S::tsBeforeAttributeName:
            if (IsWhitespace(c)) return false;
            if (c == '/' || c == '>') {
                state_ = S::tsAfterAttributeName;
                reconsume_ = true;
                return false;
            }
            StartAttribute();
            state_ = S::tsAttributeName;
            if (c == '=') {
                attribute_->name.push_back('=');
                return false;
            }
            // What the attribute name state does with this character, without reading it again.
            return ReadAttributeName(token, c);
        case S::tsAttributeName:
            if (IsWhitespace(c) || c == '/' || c == '>') {
                state_ = S::tsAfterAttributeName;
                reconsume_ = true;
            } else if (c == '=') {
                state_ = S::tsBeforeAttributeValue;
            } else {
                if (!attribute_) StartAttribute();  // entered without a name begun
                return ReadAttributeName(token, c);
            }
            return false;
        case S::tsAfterAttributeName:
            if (IsWhitespace(c)) return false;
            if (c == '/') {
                state_ = S::tsSelfClosingStartTag;
            } else if (c == '=') {
                state_ = S::tsBeforeAttributeValue;
            } else if (c == '>') {
                return EmitTag(token);
            } else {
                StartAttribute();
                state_ = S::tsAttributeName;
                reconsume_ = true;
            }
            return false;
        case S::tsBeforeAttributeValue:
            if (IsWhitespace(c)) return false;
            if (c == '"') {
                state_ = S::tsAttributeValueDoubleQuoted;
            } else if (c == '\'') {
                state_ = S::tsAttributeValueSingleQuoted;
            } else if (c == '>') {
                return EmitTag(token);
            } else {
                state_ = S::tsAttributeValueUnquoted;
                reconsume_ = true;
            }
            return false;
        case S::tsAttributeValueDoubleQuoted:
        case S::tsAttributeValueSingleQuoted: {
            const int32_t quote = state_ == S::tsAttributeValueDoubleQuoted ? '"' : '\'';
            if (!attribute_) StartAttribute();  // entered without a name begun
            if (c == quote) {
                state_ = S::tsAfterAttributeValueQuoted;
            } else if (c == '&') {
                AppendCharacterReference(quote);
            } else {
                AppendDataChar(attribute_->value, c);
                AppendPlainRun(attribute_->value, static_cast<char>(quote));
            }
            return false;
        }
        case S::tsAttributeValueUnquoted:
            if (!attribute_) StartAttribute();
            if (IsWhitespace(c)) {
                state_ = S::tsBeforeAttributeName;
            } else if (c == '&') {
                AppendCharacterReference('>');
            } else if (c == '>') {
                return EmitTag(token);
            } else {
                AppendDataChar(attribute_->value, c);
            }
            return false;
        case S::tsAfterAttributeValueQuoted:
            if (IsWhitespace(c)) {
                state_ = S::tsBeforeAttributeName;
            } else if (c == '/') {
                state_ = S::tsSelfClosingStartTag;
            } else if (c == '>') {
                return EmitTag(token);
            } else {
                state_ = S::tsBeforeAttributeName;
                reconsume_ = true;
            }
            return false;
        default:  // self-closing start tag
            if (c == '>') {
                selfClosing_ = true;
                return EmitTag(token);
            }
            state_ = S::tsBeforeAttributeName;
            reconsume_ = true;
            return false;
    }
}

// ---- End tags inside RCDATA, RAWTEXT, script data and escaped script data ----

bool TGlimmetTokenizer::StepEndTagName(TGlimmetToken& token, TGlimmetTokenizerState textState) {
    const int32_t c = current_;
    if (IsAlpha(c)) {
        token.name.push_back(static_cast<char>(ToLower(c)));
        temporaryBuffer_.push_back(static_cast<char>(c));
        return false;
    }
    if (IsAppropriateEndTag(token)) {
        if (IsWhitespace(c)) {
            state_ = S::tsBeforeAttributeName;
            return false;
        }
        if (c == '/') {
            state_ = S::tsSelfClosingStartTag;
            return false;
        }
        if (c == '>') return EmitTag(token);
    }
    EmitLessThanSolidus(token);
    state_ = textState;
    reconsume_ = true;
    return true;
}

bool TGlimmetTokenizer::StepRawEndTag(TGlimmetToken& token) {
    const int32_t c = current_;
    const bool rcdata = state_ <= S::tsRcdataEndTagName;
    const S text = rcdata ? S::tsRcdata : S::tsRawtext;
    switch (state_) {
        case S::tsRcdataLessThan:
        case S::tsRawtextLessThan:
            if (c == '/') {
                temporaryBuffer_.clear();
                state_ = rcdata ? S::tsRcdataEndTagOpen : S::tsRawtextEndTagOpen;
                return false;
            }
            EmitChar(token, '<');
            state_ = text;
            reconsume_ = true;
            return true;
        case S::tsRcdataEndTagOpen:
        case S::tsRawtextEndTagOpen:
            if (IsAlpha(c)) {
                StartTag(token, false);
                state_ = rcdata ? S::tsRcdataEndTagName : S::tsRawtextEndTagName;
                reconsume_ = true;
                return false;
            }
            temporaryBuffer_.clear();
            EmitLessThanSolidus(token);
            state_ = text;
            reconsume_ = true;
            return true;
        default:
            return StepEndTagName(token, text);
    }
}

}  // namespace quenvail::html
