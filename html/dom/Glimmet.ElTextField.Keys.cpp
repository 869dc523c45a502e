// The text fields' keyboard: editing keys, the clipboard, typed characters, focus and undo.

#include <string>

#include "html/base/Glimmet.Utf8.h"
#include "html/dom/Glimmet.Document.h"
#include "html/dom/Glimmet.ElTextField.h"
#include "html/dom/Glimmet.FieldText.h"
#include "html/dom/Glimmet.TextClipboard.h"

namespace quenvail::html {
namespace {

using Key = TGlimmetFieldKey;

// Null without a document or when the document has no clipboard; the callers test for it before
// use.
TGlimmetTextClipboard* ClipboardOf(const TGlimmetElement& element) {
    return element.Document() ? element.Document()->Clipboard : nullptr;
}

}  // namespace

// The storage gives repaired bytes a place to live until InsertText has run, so it must be
// declared outside that call.
void TGlimmetElTextBase::PasteText(std::string_view text) {
    std::string storage;
    InsertText(RepairUtf8(text, storage));
}

// True means the key was used up. The editing keys are matched before the shortcut test, so they
// also work with Ctrl or Alt held, while letters without Ctrl fall out as false.
bool TGlimmetElTextBase::OnKeyDown(uint16_t key, uint32_t shiftState) {
    if (IsDisabled()) return false;
    const bool extend = (shiftState & kFieldShiftKey) != 0;
    const bool ctrl = (shiftState & kFieldCtrlKey) != 0;
    // Letter shortcuts want Ctrl without Alt (Ctrl+Alt types characters on some layouts).
    const bool command = ctrl && (shiftState & kFieldAltKey) == 0;
    switch (static_cast<Key>(key)) {
        case Key::Backspace: DeleteChar(false); return true;
        case Key::End: MoveLineEnd(extend); return true;
        case Key::Home: MoveLineStart(extend); return true;
        case Key::Left:
            ctrl ? MoveWord(-1, extend) : MoveChar(-1, extend);
            return true;
        case Key::Right:
            ctrl ? MoveWord(1, extend) : MoveChar(1, extend);
            return true;
        case Key::Delete: DeleteChar(true); return true;
        default: break;
    }
    if (!command) return false;
    TGlimmetTextClipboard* clipboard = ClipboardOf(*this);
    switch (static_cast<Key>(key)) {
        case Key::A: SelectAllText(); return true;
        case Key::C:
            // A password field refuses both copy and cut, so its plain value does not reach the
            // clipboard through these keys.
            if (!HasSelection() || Password) return false;
            if (clipboard) clipboard->SetText(SelectedText());
            return true;
        case Key::V:
            if (ReadOnly) return false;
            if (clipboard) PasteText(clipboard->GetText());
            return true;
        case Key::X:
            if (!HasSelection() || ReadOnly || Password) return false;
            // The copy must come before DeleteSelection, which takes the selected text away.
            if (clipboard) clipboard->SetText(SelectedText());
            BeginEdit();
            DeleteSelection();
            return true;
        case Key::Z:
            // Undo has one step: restoring clears CanUndo, so a second Ctrl+Z returns false. The
            // selection is dropped because its offsets belong to the text just replaced.
            if (!CanUndo) return false;
            FieldValue = UndoText;
            CaretPos = UndoCaret;
            CaretMoved = true;
            CanUndo = false;
            ClearSelection();
            WordDrag = false;
            return true;
        default: return false;
    }
}

// Takes the keys that need several lines and leaves the rest to the base class. Home and End
// without Ctrl break out of the switch, so the base moves within the line; with Ctrl they go to
// the ends of the whole text.
bool TGlimmetElTextArea::OnKeyDown(uint16_t key, uint32_t shiftState) {
    if (IsDisabled()) return false;
    const bool extend = (shiftState & kFieldShiftKey) != 0;
    const bool ctrl = (shiftState & kFieldCtrlKey) != 0;
    switch (static_cast<Key>(key)) {
        case Key::Enter:
            if (!Editable()) return false;
            InsertText("\n");
            return true;
        case Key::End:
            if (!ctrl) break;
            MoveCaretTo(static_cast<int32_t>(FieldValue.size()), extend);
            return true;
        case Key::Home:
            if (!ctrl) break;
            MoveCaretTo(0, extend);
            return true;
        case Key::Up: MoveVertically(-1, extend); return true;
        case Key::Down: MoveVertically(1, extend); return true;
        default: break;
    }
    return TGlimmetElTextBase::OnKeyDown(key, shiftState);
}

// Keeps the horizontal place by pixels, not by bytes: the width up to the caret is measured on its
// line and hit-tested on the target line. A caret 50 pixels in lands on the boundary nearest to
// 50, or at the end of a shorter line. A step beyond the first or last line does nothing.
void TGlimmetElTextArea::MoveVertically(int32_t lines, bool extend) {
    const TGlimmetLineCol caret = CaretLineCol(FieldValue, CaretPos);
    const int32_t target = caret.line + lines;
    if (target < 0 || target >= LineCount(FieldValue) || !FieldCanvas()) return;
    const std::string_view line = LineText(FieldValue, caret.line);
    const float x = TextWidthOf(line.substr(0, caret.column));
    MoveCaretTo(LineStart(FieldValue, target) + HitTestText(LineText(FieldValue, target), x), extend);
}

bool TGlimmetElTextBase::OnChar(std::string_view character) {
    if (IsDisabled() || ReadOnly) return false;
    // Control codes can also come in as characters: Enter as 13, for one, is refused here, since
    // OnKeyDown inserts the line feed. Only one-byte input is tested, so longer UTF-8 characters
    // pass.
    if (character.size() == 1 && (static_cast<uint8_t>(character[0]) < 32 || character[0] == 127)) return false;
    PasteText(character);
    return true;
}

// A negative SelAnchor stands for no anchor, and then the caret goes behind the last byte of the
// value.
void TGlimmetElTextBase::OnFocus() {
    // A press that starts a selection has placed the caret already.
    if (SelAnchor < 0) CaretPos = static_cast<int32_t>(FieldValue.size());
}

void TGlimmetElTextBase::OnBlur() { ClearSelection(); }

}  // namespace quenvail::html
