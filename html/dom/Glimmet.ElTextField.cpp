// The text fields' value, caret and selection: attributes, the edits and the caret moves.

#include "html/dom/Glimmet.ElTextField.h"

#include <algorithm>
#include <charconv>

#include "html/base/Glimmet.StringIds.h"
#include "html/base/Glimmet.Utils.h"
#include "html/dom/Glimmet.Document.h"
#include "html/dom/Glimmet.FieldText.h"

namespace quenvail::html {
namespace {

// Creation picks the class from the tag and type, and ApplyAttributes sets the mode flags before
// the base takes the value. InsertText and DeleteChar first check that there is something to do,
// then call BeginEdit, change FieldValue and leave the caret placed with no selection. The caret
// moves compute a target offset and hand it to MoveCaretTo, which alone decides whether the
// selection grows or goes. CaretPos, SelAnchor and SelEnd are byte offsets that must be kept in
// step with FieldValue.
bool Present(const TGlimmetHtmlTag& tag, std::string_view name) {
    return tag.GetAttribute(name, kNoAttribute) != kNoAttribute;
}

// The whole text (ASCII blanks around it allowed) as a signed 32-bit number; -1 otherwise.
int32_t ReadMaxLength(std::string_view text) {
    const std::string number = TrimChars(text, " \t\n\f\r");
    int32_t value = -1;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    // "12px" stops before the end, "+5" has a sign that from_chars refuses and an overflowing
    // number sets the error, so each of them means no limit.
    if (number.empty() || error != std::errc() || end != number.data() + number.size()) return -1;
    return value < 0 ? -1 : value;
}

}  // namespace

bool IsTextInputType(std::string_view lowerType) {
    for (std::string_view type : {"", "text", "password", "search", "email", "url", "tel", "number"})
        if (lowerType == type) return true;
    return false;
}

std::unique_ptr<TGlimmetElement> MakeTextField(TGlimmetDocument* document, std::string_view tagName,
                                               const TGlimmetHtmlAttributes& attributes) {
    if (EqualsLowerAscii(tagName, "textarea")) return std::make_unique<TGlimmetElTextArea>(document);
    if (!EqualsLowerAscii(tagName, "input")) return nullptr;
    std::string type;
    for (const TGlimmetHtmlAttribute& attribute : attributes)
        if (EqualsLowerAscii(attribute.name, "type")) {
            type = LowerCaseAscii(attribute.value);
            // The first type attribute wins. Without one the type stays empty, which counts as a
            // text type below.
            break;
        }
    if (!IsTextInputType(type)) return nullptr;
    return std::make_unique<TGlimmetElTextInput>(document);
}

TGlimmetElTextBase::TGlimmetElTextBase(TGlimmetDocument* document) : TGlimmetHtmlTag(document) {}

TGlimmetElTextArea::TGlimmetElTextArea(TGlimmetDocument* document) : TGlimmetElTextBase(document) {
    MultiLine = true;
}

void TGlimmetElTextBase::ApplyAttributes() {
    if (Present(*this, "disabled")) SetPseudoClass(psid_disabled, true);
    ReadOnly = Present(*this, "readonly");
    MaxLength = ReadMaxLength(GetAttribute("maxlength", ""));
    // The markup gives the value once; from then on value, caret and undo are the user's, and
    // a restyle (a focus change, a hover, new content elsewhere) reads only the hints again.
    if (!valueTaken_) {
        valueTaken_ = true;
        FieldValue = InitialValue();
        NormalizeValue();
    }
    TGlimmetHtmlTag::ApplyAttributes();
}

void TGlimmetElTextInput::ApplyAttributes() {
    Password = LowerCaseAscii(GetAttribute("type", "text")) == "password";
    MultiLine = false;
    Placeholder = GetAttribute("placeholder", "");
    // Comes last because the base normalizes the value according to MultiLine.
    TGlimmetElTextBase::ApplyAttributes();
}

std::string TGlimmetElTextInput::InitialValue() const { return GetAttribute("value", ""); }

void TGlimmetElTextArea::ApplyAttributes() {
    Rows = ParsePositiveInt(GetAttribute("rows", "2"), 2);
    Cols = ParsePositiveInt(GetAttribute("cols", "20"), 20);
    Placeholder = GetAttribute("placeholder", "");
    TGlimmetElTextBase::ApplyAttributes();
}

std::string TGlimmetElTextArea::InitialValue() const {
    std::string text;
    // The base asks for this only once, so the children must be in place before the attributes are
    // first applied.
    for (const TGlimmetElement* child : Children()) child->CollectText(text);
    return text;
}

std::string TGlimmetElTextInput::DumpText() const {
    return std::string("text input type=\"") + (Password ? "password" : "text") + "\"";
}

// Run after FieldValue is replaced as a whole: the old selection, undo state and dragged word
// refer to the previous text, so all are dropped and the caret is brought back into range.
void TGlimmetElTextBase::NormalizeValue() {
    FieldValue = NormalizeNewlines(FieldValue, MultiLine, "");
    CaretPos = std::clamp<int32_t>(CaretPos, 0, static_cast<int32_t>(FieldValue.size()));
    // A caret inside a character moves to its end; one on a boundary (0 too) stays.
    const bool inside = CaretPos < static_cast<int32_t>(FieldValue.size()) &&
                        (static_cast<uint8_t>(FieldValue[CaretPos]) & 0xC0) == 0x80;
    // With "é" as bytes 0 and 1, a caret at 1 steps back to 0 and then on to 2.
    if (inside) CaretPos = NextCharPos(FieldValue, PrevCharPos(FieldValue, CaretPos));
    ClearSelection();
    CanUndo = false;
    CaretMoved = true;
    WordDrag = false;
}

void TGlimmetElTextBase::SaveUndo() {
    UndoText = FieldValue;
    UndoCaret = CaretPos;
    CanUndo = true;
}

void TGlimmetElTextBase::BeginEdit() {
    SaveUndo();
    // The word a double click selected may no longer be there.
    WordDrag = false;
}

void TGlimmetElTextBase::InsertText(std::string_view text) {
    if (!Editable()) return;
    std::string insert = NormalizeNewlines(text, MultiLine, " ");
    // Returns before BeginEdit, so an insertion that changes nothing does not overwrite the single
    // undo state. With a selection it goes on even for empty text, which then just deletes the
    // selection.
    if (!HasSelection() && (insert.empty() || (MaxLength >= 0 && CharCount(FieldValue) >= MaxLength))) return;
    BeginEdit();
    DeleteSelection();
    if (MaxLength >= 0) {
        // Counted after the deletion, so replaced characters make room: with a limit of 10, ten
        // characters and three of them selected, "hello" goes in as "hel".
        const int32_t room = MaxLength - CharCount(FieldValue);
        // Reached when the value is still at or over the limit, as the markup's value is not cut
        // to MaxLength.
        if (room < 1) return;  // a replaced selection stays deleted
        // The limit counts code points, so the cut is converted to a byte offset and cannot split
        // a character.
        insert.resize(CharOffset(insert, room));
    }
    FieldValue.insert(CaretPos, insert);
    CaretPos += static_cast<int32_t>(insert.size());
    CaretMoved = true;
    // DeleteSelection does nothing when only an anchor is set, as after a press. That anchor must
    // go too, or the next extending move would select from the old place.
    ClearSelection();
}

// Neither checks Editable nor saves the undo state; the caller must do both first.
void TGlimmetElTextBase::DeleteSelection() {
    if (!HasSelection()) return;
    const int32_t start = SelectionStart();
    FieldValue.erase(start, SelectionEnd() - start);
    CaretPos = start;
    CaretMoved = true;
    ClearSelection();
}

void TGlimmetElTextBase::DeleteChar(bool forward) {
    if (!Editable()) return;
    // At either end of the text there is nothing to delete, and returning here keeps the earlier
    // undo state.
    if (!HasSelection() && (forward ? CaretPos >= static_cast<int32_t>(FieldValue.size()) : CaretPos <= 0)) return;
    BeginEdit();
    if (HasSelection()) {
        DeleteSelection();
    } else if (forward) {
        FieldValue.erase(CaretPos, NextCharPos(FieldValue, CaretPos) - CaretPos);
    } else {
        const int32_t start = PrevCharPos(FieldValue, CaretPos);
        FieldValue.erase(start, CaretPos - start);
        CaretPos = start;
    }
    CaretMoved = true;
    ClearSelection();
}

void TGlimmetElTextBase::MoveCaretTo(int32_t p, bool extend) {
    if (extend) {
        // Reads CaretPos before it is overwritten below. Later extending moves keep this anchor:
        // from 5, two steps right give 5 to 7, and two steps back leave an empty selection with
        // the anchor still at 5.
        if (SelAnchor < 0) SelAnchor = CaretPos;
        SelEnd = p;
    } else {
        ClearSelection();
    }
    CaretPos = p;
    CaretMoved = true;
}

void TGlimmetElTextBase::MoveChar(int32_t direction, bool extend) {
    MoveCaretTo(direction < 0 ? PrevCharPos(FieldValue, CaretPos) : NextCharPos(FieldValue, CaretPos), extend);
}

// Leftwards it skips separators and then the word, rightwards the word and then separators, so
// both stop at a word's start: in "one two", 7 goes to 4 and 0 goes to 4.
void TGlimmetElTextBase::MoveWord(int32_t direction, bool extend) {
    const auto length = static_cast<int32_t>(FieldValue.size());
    int32_t p = CaretPos;
    // Going straight to an end keeps the caret from showing where the hidden text has its spaces.
    if (Password) {
        p = direction < 0 ? 0 : length;
    } else if (direction < 0) {
        while (p > 0 && IsWordSeparator(FieldValue, p - 1)) --p;
        while (p > 0 && !IsWordSeparator(FieldValue, p - 1)) --p;
    } else {
        while (p < length && !IsWordSeparator(FieldValue, p)) ++p;
        while (p < length && IsWordSeparator(FieldValue, p)) ++p;
    }
    MoveCaretTo(p, extend);
}

void TGlimmetElTextBase::MoveLineStart(bool extend) {
    MoveCaretTo(MultiLine ? LineStart(FieldValue, CaretLineCol(FieldValue, CaretPos).line) : 0, extend);
}

void TGlimmetElTextBase::MoveLineEnd(bool extend) {
    MoveCaretTo(MultiLine ? LineEnd(FieldValue, CaretLineCol(FieldValue, CaretPos).line)
                          : static_cast<int32_t>(FieldValue.size()),
                extend);
}

// Leaves the caret where it is and does not raise CaretMoved, so the view does not scroll.
void TGlimmetElTextBase::SelectAllText() {
    SelAnchor = 0;
    SelEnd = static_cast<int32_t>(FieldValue.size());
}

std::optional<TGlimmetWordRange> TGlimmetElTextBase::WordAt(int32_t p) const {
    const auto length = static_cast<int32_t>(FieldValue.size());
    if (FieldValue.empty()) return std::nullopt;
    if (Password) return TGlimmetWordRange{0, length};
    p = std::clamp(p, 0, length);
    // A position just after a word still finds it: in "one two", 3 is the blank, so the search
    // steps back to 2 and yields 0 to 3. With separators on both sides there is no word.
    if (IsWordSeparator(FieldValue, p)) {
        if (p == 0) return std::nullopt;
        p = PrevCharPos(FieldValue, p);
        if (IsWordSeparator(FieldValue, p)) return std::nullopt;
    }
    TGlimmetWordRange word{p, p};
    while (word.start > 0 && !IsWordSeparator(FieldValue, word.start - 1)) --word.start;
    while (word.end < length && !IsWordSeparator(FieldValue, word.end)) ++word.end;
    if (word.start == word.end) return std::nullopt;
    return word;
}

// Without a word, the caret and selection stay untouched.
void TGlimmetElTextBase::SelectWordAtCaret() {
    if (const std::optional<TGlimmetWordRange> word = WordAt(CaretPos)) {
        SelAnchor = word->start;
        SelEnd = word->end;
        CaretPos = word->end;
        CaretMoved = true;
    }
}

std::string TGlimmetElTextBase::SelectedText() const {
    if (!HasSelection()) return {};
    return FieldValue.substr(SelectionStart(), SelectionEnd() - SelectionStart());
}

}  // namespace quenvail::html
