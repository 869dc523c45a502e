// Text fields: the value, caret and selection as byte offsets on code-point boundaries, the
// editing keys, the clipboard, undo, and the pointer, scrolling and painting.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "html/dom/Glimmet.ElDetails.h"
#include "html/dom/Glimmet.ElTextField.h"
#include "html/dom/Glimmet.FieldText.h"
#include "html/dom/tests/DocumentInputPage.h"
#include "html/dom/tests/FormTextFieldPage.h"
#include "html/dom/tests/RecordingContainer.h"

namespace quenvail::html {
namespace {

using testing::FieldPage;
using Key = TGlimmetFieldKey;
// These bits go in the second argument of OnKeyDown and can be combined with |, as in kCtrl |
// kShift. The field reads the combination, so Ctrl with Alt is a different case from Ctrl alone.
constexpr uint32_t kShift = kFieldShiftKey, kCtrl = kFieldCtrlKey, kAlt = kFieldAltKey;

// Offsets are bytes: a is at 0, the two-byte letter at 1, the ideograph at 3, the emoji at 6 and z
// at 10, with the end at 11. Stepping forward from 3 therefore gives 6, and stepping back from 10
// gives 6. At either end a step stays where it is.
TEST(FormTextField, TextStepsMoveByWholeCodePoints) {
    const std::string text = "a\xC3\xA9\xE4\xB8\x80\xF0\x9F\x98\x80z";  // a é 一 😀 z
    EXPECT_EQ(NextCharPos(text, 0), 1);
    EXPECT_EQ(NextCharPos(text, 1), 3);
    EXPECT_EQ(NextCharPos(text, 3), 6);
    EXPECT_EQ(NextCharPos(text, 6), 10);
    EXPECT_EQ(NextCharPos(text, 11), 11);
    // The lead byte announces four bytes but the string holds two, so the step must be cut to the
    // length or the caller would index past the string.
    EXPECT_EQ(NextCharPos("\xF0\x9F", 0), 2);  // never past the end
    EXPECT_EQ(PrevCharPos(text, 10), 6);
    EXPECT_EQ(PrevCharPos(text, 6), 3);
    EXPECT_EQ(PrevCharPos(text, 0), 0);
    EXPECT_EQ(CharCount(text), 5);
    // CharOffset turns a count of code points into a byte offset: the first three take 1 + 2 + 3
    // bytes, hence 6.
    EXPECT_EQ(CharOffset(text, 3), 6);
    struct Sep {
        int32_t p;
        bool separator;
    };
    // The two-byte letter sits at 7 and 8, the question mark at 9, and the length is 10. Positions
    // outside the string, -1 and 10, count as separators, so word searches end at the edges
    // without a special case. Underscore, hyphen and # are part of words; the comma is not.
    const std::string words = "a b,_-#\xC3\xA9?";
    for (const Sep& s : std::vector<Sep>{{-1, true}, {0, false}, {1, true}, {3, true}, {4, false}, {5, false},
                                         {6, false}, {7, false}, {9, true}, {10, true}})
        EXPECT_EQ(IsWordSeparator(words, s.p), s.separator) << s.p;
}

TEST(FormTextField, LinesAndNewlines) {
    const std::string text = "ab\n\ncde";
    EXPECT_EQ(LineCount(text), 3);
    EXPECT_EQ(LineStart(text, 2), 4);
    EXPECT_EQ(LineStart(text, 9), 7);
    EXPECT_EQ(LineEnd(text, 0), 2);
    EXPECT_EQ(LineEnd(text, 2), 7);
    EXPECT_EQ(LineText(text, 2), "cde");
    EXPECT_EQ(CaretLineCol(text, 6).line, 2);
    EXPECT_EQ(CaretLineCol(text, 6).column, 2);
    // A CR LF pair becomes one break, not two, and a lone CR counts as a break. When breaks are
    // not kept, the third argument replaces each of them, and an empty one joins the lines.
    EXPECT_EQ(NormalizeNewlines("a\r\nb\rc\n", true, " "), "a\nb\nc\n");
    EXPECT_EQ(NormalizeNewlines("a\r\nb\rc\n", false, " "), "a b c ");
    EXPECT_EQ(NormalizeNewlines("a\nb", false, ""), "ab");
    // The second argument is the fallback for empty, zero, signed or non-numeric text and for
    // digits with a unit. Large numbers are capped at 1000, and a digit string too long for the
    // integer type must reach the same cap instead of wrapping or falling back.
    for (const auto& [text, value] : std::vector<std::pair<std::string, int32_t>>{
             {"", 20}, {"0", 20}, {"-3", 20}, {"abc", 20}, {"5000", 1000}, {" 7 ", 7}, {"99999999999999999999", 1000}, {"5px", 20}, {"+5", 20}})
        EXPECT_EQ(ParsePositiveInt(text, 20), value) << text;
}

TEST(FormTextField, TheFactoryAndAttributesMakeTheFields) {
    // The markup mixes awkward spellings: an upper-case type, a maxlength with spaces around it, a
    // line break inside a one-line value and cols=0, which falls back to 20. The number input is
    // made as a text field, the check box is not.
    FieldPage page("<input id=f type=PASSWORD value='a&#10;b' maxlength=' 4 ' readonly placeholder=p>"
                   "<input id=n type=number><input id=c type=checkbox><textarea id=t rows=3 cols=0>x\r\ny</textarea>");
    ASSERT_NE(page.field, nullptr);
    EXPECT_TRUE(page.field->Password);
    EXPECT_EQ(page.field->FieldValue, "ab");  // a one-line value loses its line breaks without a gap
    EXPECT_EQ(page.field->MaxLength, 4);
    EXPECT_TRUE(page.field->ReadOnly);
    EXPECT_EQ(page.field->Placeholder, "p");
    EXPECT_EQ(page.field->DumpText(), "text input type=\"password\"");
    EXPECT_NE(dynamic_cast<TGlimmetElTextInput*>(page.document->GetElementById("n")), nullptr);
    EXPECT_EQ(dynamic_cast<TGlimmetElTextBase*>(page.document->GetElementById("c")), nullptr);
    auto* area = dynamic_cast<TGlimmetElTextArea*>(page.document->GetElementById("t"));
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(area->FieldValue, "x\ny");
    EXPECT_EQ(area->Rows, 3);
    EXPECT_EQ(area->Cols, 20);
    EXPECT_TRUE(area->MultiLine);
    EXPECT_TRUE(page.field->IsFocusable());
}

// The value takes 4 bytes, with the accented letter at 1 and 2. A caret at 2 is inside that letter
// and moves forward to 3, while 9 is past the end and becomes 4. The selection from 0 to 1 is
// dropped although both its ends are valid.
TEST(FormTextField, NormalisingKeepsTheCaretOnABoundary) {
    FieldPage page("<input id=f value='a&#xE9;b'>");
    EXPECT_EQ(page.field->CaretPos, 0);  // a caret at 0 stays there
    for (const auto& [caret, after] : std::vector<std::pair<int32_t, int32_t>>{{2, 3}, {1, 1}, {3, 3}, {9, 4}}) {
        page.field->CaretPos = caret;
        page.field->SelAnchor = 0;
        page.field->SelEnd = 1;
        page.field->NormalizeValue();
        EXPECT_EQ(page.field->CaretPos, after) << caret;
        EXPECT_FALSE(page.field->HasSelection());
    }
}

TEST(FormTextField, PastesAreNormalisedAndMaxlengthCountsCodePoints) {
    struct Case {
        std::string html;
        std::string clipboard;
        // Byte offsets written straight into the field. The caret is not moved with them, so a
        // case with a selection also shows that the paste goes to the selection and not to the
        // caret.
        int32_t selStart, selEnd;  // -1: no selection, the caret at the end
        std::string value;
        int32_t caret;
    };
    // With maxlength=3, replacing the b of abc by xy leaves room for one code point, giving axc
    // with the caret at 2. Markup may exceed the limit: abc under maxlength=2 stays whole until
    // the edit, and removing a leaves two, so x finds no room. The split literals keep a following
    // a or b from being read as part of the hex escape.
    const std::vector<Case> cases = {
        {"<input id=f>", "a\nb", -1, -1, "a b", 3},
        {"<input id=f>", "a\r\nb\rc", -1, -1, "a b c", 5},
        {"<textarea id=f></textarea>", "a\r\nb\rc", -1, -1, "a\nb\nc", 5},
        {"<input id=f maxlength=3 value=ab>", "xyz", -1, -1, "abx", 3},
        {"<input id=f maxlength=3 value=abc>", "x", -1, -1, "abc", 3},
        {"<input id=f maxlength=3 value=abc>", "xy", 1, 2, "axc", 2},
        // Two ideographs count 2 although they take 6 bytes.
        {"<input id=f maxlength=3>", "\xE4\xB8\x80\xE4\xBA\x8C\xE4\xB8\x89\xE5\x9B\x9B", -1, -1,
         "\xE4\xB8\x80\xE4\xBA\x8C\xE4\xB8\x89", 9},
        {"<input id=f maxlength=3 value='&#x4E00;&#x4E8C;'>", "ab", -1, -1, "\xE4\xB8\x80\xE4\xBA\x8C" "a", 7},
        // A full field with a selection: the selection goes and nothing comes in its place
        // only when no room is left; a full field of 3 with b selected leaves room for one.
        {"<input id=f maxlength=2 value=abc>", "x", 0, 1, "bc", 0},
        // Bytes that are not UTF-8 arrive repaired.
        {"<input id=f>", "a\xFF" "b", -1, -1, "a\xEF\xBF\xBD" "b", 5},
        {"<input id=f>", "", -1, -1, "", 0},
    };
    for (const Case& c : cases) {
        FieldPage page(c.html);
        ASSERT_NE(page.field, nullptr) << c.html;
        // A new field has its caret at 0; focusing moves it to the end, which is where the cases
        // without a selection expect the paste.
        page.field->OnFocus();
        if (c.selStart >= 0) {
            page.field->SelAnchor = c.selStart;
            page.field->SelEnd = c.selEnd;
        }
        page.clipboard.text = c.clipboard;
        // The key counts as handled even when nothing is inserted, as with a full field or an
        // empty clipboard.
        EXPECT_TRUE(page.Key(Key::V, kCtrl)) << c.html;
        EXPECT_EQ(page.field->FieldValue, c.value) << c.html << " " << c.clipboard;
        EXPECT_EQ(page.field->CaretPos, c.caret) << c.html << " " << c.clipboard;
    }
}

TEST(FormTextField, KeysMoveAndDeleteWholeCharactersAndWords) {
    struct Case {
        std::string html;
        int32_t caret;
        // The keys are pressed in order on the same field, so a case can build a selection first
        // and then act on it.
        std::vector<std::pair<Key, uint32_t>> keys;
        std::string value;
        // The anchor is where the selection began and the end is where it was extended to, so a
        // selection made leftwards has the larger offset first, as in 12 and 7. Both are -1 when
        // nothing is selected.
        int32_t caretAfter, selAnchor, selEnd;
    };
    const std::string e = "\xC3\xA9", ideograph = "\xE4\xB8\x80";
    // In the three-line text the lines start at 0, 3 and 6. Caret 4 is column 1 of the middle
    // line, so Up gives 1 and Down gives 7. Down from column 4 of abcd stops at the end of the
    // shorter line, 6. In a password, Ctrl with an arrow runs to the end of the value, since
    // stopping at 7 would reveal where the words are.
    const std::vector<Case> cases = {
        {"<input id=f value='a" + e + "'>", 3, {{Key::Backspace, 0}}, "a", 1, -1, -1},
        {"<input id=f value='a" + ideograph + "'>", 4, {{Key::Left, 0}}, "a" + ideograph, 1, -1, -1},
        {"<input id=f value='" + ideograph + "b'>", 0, {{Key::Delete, 0}}, "b", 0, -1, -1},
        {"<input id=f value='hello, world'>", 0, {{Key::Right, kCtrl}}, "hello, world", 7, -1, -1},
        {"<input id=f value='hello, world'>", 12, {{Key::Left, kCtrl}}, "hello, world", 7, -1, -1},
        {"<input id=f value='hello, world'>", 12, {{Key::Left, kCtrl | kShift}}, "hello, world", 7, 12, 7},
        {"<input id=f type=password value='hello, world'>", 0, {{Key::Right, kCtrl}}, "hello, world", 12, -1, -1},
        {"<input id=f type=password value='hello, world'>", 9, {{Key::Left, kCtrl}}, "hello, world", 0, -1, -1},
        {"<input id=f value=abc>", 1, {{Key::End, kShift}, {Key::Home, 0}}, "abc", 0, -1, -1},
        {"<input id=f value=abc>", 1, {{Key::Right, kShift}, {Key::Right, kShift}}, "abc", 3, 1, 3},
        {"<input id=f value=abc>", 1, {{Key::Right, kShift}, {Key::Backspace, 0}}, "ac", 1, -1, -1},
        // Ctrl+Alt is no shortcut: it types characters on some layouts.
        {"<input id=f value=abc>", 1, {{Key::A, kCtrl | kAlt}}, "abc", 1, -1, -1},
        {"<textarea id=f>ab\ncd\nef</textarea>", 4, {{Key::Home, 0}}, "ab\ncd\nef", 3, -1, -1},
        {"<textarea id=f>ab\ncd\nef</textarea>", 4, {{Key::End, 0}}, "ab\ncd\nef", 5, -1, -1},
        {"<textarea id=f>ab\ncd\nef</textarea>", 4, {{Key::End, kCtrl | kShift}}, "ab\ncd\nef", 8, 4, 8},
        {"<textarea id=f>ab\ncd\nef</textarea>", 4, {{Key::Home, kCtrl}}, "ab\ncd\nef", 0, -1, -1},
        {"<textarea id=f>ab\ncd\nef</textarea>", 4, {{Key::Up, 0}}, "ab\ncd\nef", 1, -1, -1},
        {"<textarea id=f>ab\ncd\nef</textarea>", 4, {{Key::Down, kShift}}, "ab\ncd\nef", 7, 4, 7},
        {"<textarea id=f>ab\ncd\nef</textarea>", 1, {{Key::Up, 0}}, "ab\ncd\nef", 1, -1, -1},
        {"<textarea id=f>abcd\ne</textarea>", 4, {{Key::Down, 0}}, "abcd\ne", 6, -1, -1},
        {"<textarea id=f>ab</textarea>", 1, {{Key::Enter, 0}}, "a\nb", 2, -1, -1},
    };
    for (const Case& c : cases) {
        FieldPage page(c.html);
        ASSERT_NE(page.field, nullptr) << c.html;
        // The caret is placed without focusing the field, because focusing would move a caret at 0
        // to the end.
        page.field->CaretPos = c.caret;
        for (const auto& [key, shift] : c.keys) page.Key(key, shift);
        EXPECT_EQ(page.field->FieldValue, c.value) << c.html;
        EXPECT_EQ(page.field->CaretPos, c.caretAfter) << c.html;
        EXPECT_EQ(page.field->SelAnchor, c.selAnchor) << c.html;
        EXPECT_EQ(page.field->SelEnd, c.selEnd) << c.html;
    }
}

// The result of a key tells whether the field took it, not whether something moved. A text area
// takes Up on its first line and leaves the caret alone; a one-line field declines Up and Enter,
// and it declines Ctrl+Z when there is no edit to undo.
TEST(FormTextField, UpOnTheFirstLineIsHandledAndSingleLineFieldsLeaveUpAndDown) {
    FieldPage area("<textarea id=f>ab\ncd</textarea>");
    area.field->CaretPos = 1;
    EXPECT_TRUE(area.Key(Key::Up));
    EXPECT_EQ(area.field->CaretPos, 1);
    FieldPage input("<input id=f value=ab>");
    EXPECT_FALSE(input.Key(Key::Up));
    EXPECT_FALSE(input.Key(Key::Enter));
    EXPECT_FALSE(input.Key(Key::Z, kCtrl));
}

TEST(FormTextField, PasswordsRefuseCopyAndCutButTakePastes) {
    FieldPage page("<input id=f type=password value=secret>");
    // The clipboard starts with a known text so that a refused copy can be told from one that
    // wrote an empty or masked value. The same text then serves for the paste.
    page.clipboard.text = "old";
    page.field->SelectAllText();
    EXPECT_FALSE(page.Key(Key::C, kCtrl));
    EXPECT_FALSE(page.Key(Key::X, kCtrl));
    EXPECT_EQ(page.clipboard.text, "old");
    EXPECT_EQ(page.field->FieldValue, "secret");
    // The refused copy and cut left everything selected, so the paste replaces the whole value
    // instead of adding to it.
    EXPECT_TRUE(page.Key(Key::V, kCtrl));
    EXPECT_EQ(page.field->FieldValue, "old");

    FieldPage plain("<input id=f value='cut me'>");
    plain.field->SelAnchor = 0;
    plain.field->SelEnd = 4;
    // Copying keeps the selection, and the cut that follows relies on it to remove the same four
    // bytes.
    EXPECT_TRUE(plain.Key(Key::C, kCtrl));
    EXPECT_EQ(plain.clipboard.text, "cut ");
    EXPECT_TRUE(plain.Key(Key::X, kCtrl));
    EXPECT_EQ(plain.field->FieldValue, "me");
    EXPECT_TRUE(plain.Key(Key::Z, kCtrl));
    EXPECT_EQ(plain.field->FieldValue, "cut me");
}

TEST(FormTextField, UndoKeepsOneLevel) {
    FieldPage page("<input id=f>");
    page.field->OnFocus();
    // Type sends one OnChar for each code point, so this is three edits, and the single undo level
    // holds the value before the last of them, ab.
    page.Type("abc");
    EXPECT_EQ(page.field->FieldValue, "abc");
    EXPECT_TRUE(page.Key(Key::Z, kCtrl));
    EXPECT_EQ(page.field->FieldValue, "ab");
    EXPECT_EQ(page.field->CaretPos, 2);
    // A second undo has nothing left to restore. It must not act as a redo and bring the c back.
    EXPECT_FALSE(page.Key(Key::Z, kCtrl));
    EXPECT_EQ(page.field->FieldValue, "ab");
}

// What the user typed is the field's from then on: a dynamic refresh (focus, hover) and a
// full restyle (new content elsewhere, a details toggle) read the hints again, not the value.
TEST(FormTextField, TypedTextCaretAndUndoOutliveEveryRestyle) {
    // The field sits in a table row so that the hover rule on the row restyles an ancestor of the
    // field, and the text area, paragraph and details element give the other cases something to
    // change elsewhere on the page.
    const char body[] = "<table><tr><td><input id=f value=ab></td></tr></table><p><textarea id=t>de</textarea></p>"
                        "<p id=other>x</p><details id=d><summary>s</summary>z</details>";
    // The rules exist to make focus and hover changes trigger a restyle; the colours themselves
    // are not checked.
    const char css[] = "input:focus, textarea:focus { color: red } tr:hover { color: blue }";
    struct Case {
        const char* what;
        std::function<void(inputtest::InputPage&)> act;
    };
    const Case cases[] = {
        {"blur", [](inputtest::InputPage& page) { page.document->SetFocus(nullptr); }},
        {"hover",
         [](inputtest::InputPage& page) {
             // Entering the field's row and then leaving it for the word x turns the hover rule on
             // and off again, so the row is restyled twice.
             page.Over(page.Centre("f"));
             page.Over(page.InWord("x", 0));
         }},
        {"content elsewhere",
         [](inputtest::InputPage& page) { page.document->SetInnerHtml(page.El("other"), "<b>y</b>"); }},
        {"details toggle",
         [](inputtest::InputPage& page) { dynamic_cast<TGlimmetElDetails&>(*page.El("d")).Toggle(); }},
    };
    for (const Case& c : cases) {
        const auto page = inputtest::MakeInputPage(body, css);
        auto* field = dynamic_cast<TGlimmetElTextBase*>(page->El("f"));
        auto* area = dynamic_cast<TGlimmetElTextBase*>(page->El("t"));
        ASSERT_TRUE(field && area);
        // The text area is edited first and then loses the focus, so its typed text has to outlive
        // that restyle too. The field is focused last, which gives the blur case something to take
        // away. Both letters land at the end because focusing puts the caret there.
        page->document->SetFocus(area);
        EXPECT_TRUE(page->document->OnKeyPress("f"));
        page->document->SetFocus(field);
        EXPECT_TRUE(page->document->OnKeyPress("c"));
        c.act(*page);
        // Laying the page out again makes the checks below cover the restyle and the layout that
        // follows it.
        page->document->Render(400);
        EXPECT_EQ(field->FieldValue, "abc") << c.what;
        EXPECT_EQ(field->CaretPos, 3) << c.what;
        EXPECT_EQ(area->FieldValue, "def") << c.what;
        // The last edit can still be undone.
        EXPECT_TRUE(field->OnKeyDown(static_cast<uint16_t>(Key::Z), kCtrl)) << c.what;
        // Undo brings back ab, the value before the typed c. Had the restyle read the attribute
        // again, the value would already be ab and there would be no edit to take back.
        EXPECT_EQ(field->FieldValue, "ab") << c.what;
    }
}

// Ctrl+A selects everything without moving the caret, so typing has to work from the selection: x
// replaces hello and y goes in behind it. The final caret of 2 is the end of xy, not the position
// set at the start.
TEST(FormTextField, SelectAllThenTypingReplacesTheValue) {
    FieldPage page("<input id=f value=hello>");
    page.field->CaretPos = 2;
    EXPECT_TRUE(page.Key(Key::A, kCtrl));
    EXPECT_EQ(page.field->CaretPos, 2);
    EXPECT_EQ(page.field->SelectedText(), "hello");
    page.Type("xy");
    EXPECT_EQ(page.field->FieldValue, "xy");
    EXPECT_EQ(page.field->CaretPos, 2);
}

TEST(FormTextField, ControlCharactersAreNotTyped) {
    FieldPage page("<input id=f>");
    // The NUL is built with a length because a literal holding just NUL would convert to an empty
    // string and test something else.
    for (const std::string& c : {std::string("\t"), std::string("\x7f"), std::string(1, '\0'), std::string("\r")})
        EXPECT_FALSE(page.field->OnChar(c));
    EXPECT_TRUE(page.field->OnChar("\xC3\xA9"));
    EXPECT_EQ(page.field->FieldValue, "\xC3\xA9");
}

// The copy shows that a read-only field still selects, and it leaves text on the clipboard, so the
// refused paste is not merely an empty one. Delete and Backspace are judged by the unchanged
// value, not by their results.
TEST(FormTextField, ReadOnlyFieldsMoveSelectAndCopyOnly) {
    FieldPage page("<input id=f readonly value='one two'>");
    page.field->CaretPos = 0;
    EXPECT_TRUE(page.Key(Key::Right, kShift));
    EXPECT_TRUE(page.Key(Key::C, kCtrl));
    EXPECT_EQ(page.clipboard.text, "o");
    EXPECT_FALSE(page.Key(Key::X, kCtrl));
    EXPECT_FALSE(page.Key(Key::V, kCtrl));
    EXPECT_FALSE(page.field->OnChar("x"));
    page.Key(Key::Delete);
    page.Key(Key::Backspace);
    EXPECT_FALSE(page.Key(Key::Z, kCtrl));
    EXPECT_EQ(page.field->FieldValue, "one two");
    FieldPage area("<textarea id=f readonly>a</textarea>");
    EXPECT_FALSE(area.Key(Key::Enter));
    // Disabled goes further than read-only: not even the caret keys are taken, and the field
    // cannot be focused.
    FieldPage disabled("<input id=f disabled value=a>");
    EXPECT_FALSE(disabled.Key(Key::Left));
    EXPECT_FALSE(disabled.field->IsFocusable());
}

TEST(FormTextField, WordsUnderDoubleClicks) {
    struct Case {
        std::string value;
        int32_t caret;
        int32_t start, end;  // -1: no word
    };
    // A caret on a separator takes the word that ends just before it: at 3 in one two the space is
    // hit, giving 0 to 3. At 0 in a value that starts with a space there is nothing before the
    // caret, so no word is found. The accented letter takes two bytes, which puts the end of its
    // word at 5.
    const std::vector<Case> cases = {
        {"one two", 1, 0, 3},  {"one two", 3, 0, 3},  // the space after a word belongs to it
        {"one two", 7, 4, 7},  {"a,,b", 2, -1, -1},   // a comma after a comma: nothing
        {"one", 0, 0, 3},      {" one", 0, -1, -1},
        {"caf\xC3\xA9 x", 2, 0, 5},
    };
    for (const Case& c : cases) {
        FieldPage page("<input id=f value='" + c.value + "'>");
        // OnDblClick works from the caret, which the press before a real double click would have
        // placed; here it is set by hand.
        page.field->CaretPos = c.caret;
        const bool selected = page.field->OnDblClick();
        EXPECT_EQ(selected, c.start >= 0) << c.value << " " << c.caret;
        if (c.start < 0) continue;
        EXPECT_EQ(page.field->SelAnchor, c.start) << c.value;
        EXPECT_EQ(page.field->SelEnd, c.end) << c.value;
        EXPECT_EQ(page.field->CaretPos, c.end) << c.value;
    }
    // A password is selected whole, across the space, so that a double click does not show where
    // its words end.
    FieldPage password("<input id=f type=password value='a b'>");
    EXPECT_TRUE(password.field->OnDblClick());
    EXPECT_EQ(password.field->SelectedText(), "a b");
}

TEST(FormTextField, ClicksLandOnTheNearestBoundary) {
    // Every code point is 10 px wide; the content box starts at local 0.
    struct Case {
        std::string html;
        float x;
        int32_t caret;
    };
    const std::string ideographs = "\xE4\xB8\x80\xE4\xBA\x8C\xE4\xB8\x89";
    // A tie goes left, so 15 gives 1 and 16 gives 2. The password's boundaries are at bytes 0, 1,
    // 4, 7 and 10: x 24 is nearest to the second, byte 4, and 26 to the third, byte 7.
    // Right-aligned text of 30 px in a box of 100 starts at 70, which makes 75 the tie between 0
    // and 1.
    const std::vector<Case> cases = {
        {"<input id=f value=abc>", 95, 3},  // beyond the text: the end
        {"<input id=f value=abc>", 15, 1},  // halfway between boundaries: the left one
        {"<input id=f value=abc>", 16, 2},
        {"<input id=f value=abc>", -5, 0},
        {"<input id=f value=" + ideographs + ">", 14, 3},
        // A password's bullets are 3 bytes each: the third bullet puts the caret after the
        // second or third code point of the value, never inside one.
        {"<input id=f type=password value=a" + ideographs + ">", 24, 4},
        {"<input id=f type=password value=a" + ideographs + ">", 26, 7},
        {"<input id=f value=abc style='text-align: right'>", 75, 0},  // the text starts at 70
        {"<input id=f value=abc style='text-align: right'>", 76, 1},
        {"<textarea id=f>ab\nxyz</textarea>", 21, 0 + 3 + 2},  // second line through y below
    };
    for (const Case& c : cases) {
        FieldPage page(c.html);
        ASSERT_NE(page.field, nullptr) << c.html;
        // Lines are 16 px high, so y 20 falls in the second line, which starts at byte 3; x 21 is
        // nearest to column 2, giving 5.
        const float y = page.field->MultiLine ? 20 : 5;
        EXPECT_TRUE(page.Press(c.x, y)) << c.html;
        EXPECT_EQ(page.field->CaretPos, c.caret) << c.html << " x " << c.x;
        EXPECT_EQ(page.document->FocusedElement, page.field);
        // A press leaves the anchor at the caret, so that a drag has a point to select from.
        EXPECT_EQ(page.field->SelAnchor, c.caret);
    }
}

TEST(FormTextField, DragsSelectByCharactersOrWholeWords) {
    // The text is 130 px wide; a box of 200 holds all of it, so no scrolling shifts the points
    // below.
    FieldPage page("<input id=f value='one two three'>", 200);
    page.Press(5, 5);
    EXPECT_FALSE(page.Drag(4, 5));  // the same position: nothing to do
    // The press at 5 was a tie and chose offset 0. Here 52 is nearest to 50, so the selection runs
    // from 0 to 5.
    EXPECT_TRUE(page.Drag(52, 5));
    EXPECT_EQ(page.field->SelectedText(), "one t");
    // A double click on two, then dragging over three selects both words.
    page.Press(55, 5);
    EXPECT_TRUE(page.field->OnDblClick());
    EXPECT_EQ(page.field->SelectedText(), "two");
    // Offset 10 lies in three, so the selection grows from two's start, 4, to three's end, 13.
    // Dragging back to offset 1 turns it round: it keeps two up to 7 and reaches back to the start
    // of one, with the caret at the moving end.
    EXPECT_TRUE(page.Drag(100, 5));
    EXPECT_EQ(page.field->SelectedText(), "two three");
    EXPECT_TRUE(page.Drag(10, 5));
    EXPECT_EQ(page.field->SelectedText(), "one two");
    EXPECT_EQ(page.field->CaretPos, 0);
}

TEST(FormTextField, AnEditEndsAWordDrag) {
    // The word a double click chose is cut away; a drag afterwards must not reach its old
    // ends (they lie past the shorter value or inside a character).
    FieldPage page("<input id=f value='ab \xE4\xB8\x80\xE4\xB8\x80'>", 200);
    // The ideographs take bytes 3 to 9. The press at 45 is a tie between 40 and 50 and lands
    // between them, at byte 6.
    page.Press(45, 5);
    ASSERT_TRUE(page.field->OnDblClick());
    EXPECT_EQ(page.field->SelectedText(), "\xE4\xB8\x80\xE4\xB8\x80");
    EXPECT_TRUE(page.Key(Key::X, kCtrl));
    page.Type("z");
    // There is no new press, so this drag continues the gesture that chose the word. The edits
    // have ended it, and the caret moves to 0 without selecting anything.
    EXPECT_TRUE(page.Drag(0, 5));
    EXPECT_EQ(page.field->FieldValue, "ab z");
    EXPECT_EQ(page.field->SelAnchor, -1);  // not the old word's end, 9
    EXPECT_EQ(page.field->CaretPos, 0);
}

TEST(FormTextField, SizesComeFromSizeColsAndRows) {
    struct Case {
        std::string html;
        float width, height;
    };
    // The width is the column count times 10 px: 20 when size is missing or invalid, at most 1000.
    // Even 10000 px is not cut to the 1000 passed to GetContentSize. A text area's height is rows
    // times the line height, 3 x 16 = 48, although its text has five lines.
    const std::vector<Case> cases = {
        {"<input id=f>", 200, 16},          {"<input id=f size=0>", 200, 16},
        {"<input id=f size=-3>", 200, 16},  {"<input id=f size=abc>", 200, 16},
        {"<input id=f size=5000>", 10000, 16}, {"<input id=f size=3>", 30, 16},
        {"<textarea id=f rows=3 cols=4>a\nb\nc\nd\ne</textarea>", 40, 48},
    };
    for (const Case& c : cases) {
        FieldPage page(c.html);
        TGlimmetSize size;
        page.field->GetContentSize(size, 1000);
        EXPECT_EQ(size.width, c.width) << c.html;
        EXPECT_EQ(size.height, c.height) << c.html;
    }
}

TEST(FormTextField, WithoutANativeContainerFieldsMeasureByCharactersAndDrawNothing) {
    testing::RecordingContainer container;
    const auto document = TGlimmetDocument::CreateFromString(
        "<input id=f size=4 value=abc style='font-size: 10px; background: red'><textarea id=t>a\nb</textarea>",
        &container, "", "");
    auto* field = dynamic_cast<TGlimmetElTextBase*>(document->GetElementById("f"));
    ASSERT_NE(field, nullptr);
    TGlimmetSize size;
    field->GetContentSize(size, 500);
    EXPECT_EQ(size.width, 4 * field->Css().fontMetrics.chWidth);
    // Without a canvas there is no text measuring to turn x 25 into an offset, so the press is
    // handled but the caret stays at 0.
    document->PressX = 25;
    document->PressY = 5;
    EXPECT_TRUE(field->OnLButtonDown());
    EXPECT_EQ(field->CaretPos, 0);
    float x = 0, y = 0, height = 0;
    EXPECT_FALSE(field->CaretScreenRect(x, y, height));
    auto* area = dynamic_cast<TGlimmetElTextBase*>(document->GetElementById("t"));
    ASSERT_NE(area, nullptr);
    EXPECT_TRUE(area->OnKeyDown(static_cast<uint16_t>(Key::Down), 0));  // handled, nothing moves
    EXPECT_EQ(area->CaretPos, 0);
    if (TGlimmetRenderItem* item = field->FirstRenderItem()) {
        item->Pos = MakePosition(0, 0, 40, 12);
        // Clearing the log drops whatever was recorded before, so that the count below covers this
        // one Draw.
        container.Log.clear();
        field->Draw(nullptr, 0, 0, TGlimmetPosition(), item);
        // The styled element's background only.
        ASSERT_EQ(container.Log.size(), 1u);
        EXPECT_EQ(container.Log[0].rfind("DrawSolidColor", 0), 0u);
    }
}

// Joins the numbers 0 to count - 1 with newlines and adds none at the end, so the text has exactly
// count lines; Lines(3) gives 0, 1 and 2.
std::string Lines(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += (i ? "\n" : "") + std::to_string(i);
    return text;
}

TEST(FormTextField, TheScrollBarThumbAndTheWheel) {
    // A hundred lines of 16 px make 1600 px in a box of 100, which leaves 1500 to scroll.
    FieldPage page("<textarea id=f>" + Lines(100) + "</textarea>", 100, 100);
    const auto bar = page.field->ScrollbarGeometry(100, 100);
    ASSERT_TRUE(bar.has_value());
    EXPECT_EQ(bar->thumbHeight, 24);  // 100 x 100 / 1600 is raised to the smallest thumb
    EXPECT_EQ(bar->barX, 90);
    EXPECT_EQ(bar->maxScroll, 1500);
    // One wheel notch of 120 moves three lines, 3 x 16 = 48, and a negative delta scrolls down.
    // The second notch up finds the text at the top already: it is still handled, and the offset
    // stops at 0.
    EXPECT_TRUE(page.field->OnMouseWheel(-120));
    EXPECT_EQ(page.field->ScrollY, 48);
    EXPECT_TRUE(page.field->OnMouseWheel(120));
    EXPECT_TRUE(page.field->OnMouseWheel(120));
    EXPECT_EQ(page.field->ScrollY, 0);
    // The pointer over the bar is the arrow, whatever the field's cursor.
    EXPECT_EQ(page.field->GetCursor(20 + 95, 30 + 5), "default");
    EXPECT_EQ(page.field->GetCursor(20 + 50, 30 + 5), page.field->Css().cursor);
    // Dragging the thumb to the bottom shows the last lines.
    EXPECT_TRUE(page.Press(95, 5));
    EXPECT_TRUE(page.field->ThumbDrag);
    // The pointer moves 195 px although the thumb has only 100 - 24 = 76 px of travel, so the
    // offset must be held at its largest value, 1500.
    EXPECT_TRUE(page.Drag(95, 200));
    EXPECT_EQ(page.field->ScrollY, 1500);
    FieldPage fits("<textarea id=f>a\nb</textarea>", 100, 100);
    // Two lines take 32 of 100 px: there is no bar, and the wheel is not handled by the field.
    EXPECT_FALSE(fits.field->ScrollbarGeometry(100, 100).has_value());
    EXPECT_FALSE(fits.field->OnMouseWheel(-120));
}

TEST(FormTextField, TypingPastTheEdgeScrollsAndHomeScrollsBack) {
    FieldPage page("<input id=f>", 50);
    page.field->OnFocus();
    page.Type("abcdefgh");  // 80 px in a 50 px box
    // Nothing is painted in this test, so the scrolling is asked for directly. The caret is at 80
    // px, and 80 - 50 + 4 gives 34.
    page.field->EnsureCaretVisible(50, 16);
    EXPECT_EQ(page.field->ScrollX, 34);  // the caret 4 px inside the right edge
    page.Key(Key::Home);
    page.field->EnsureCaretVisible(50, 16);
    EXPECT_EQ(page.field->ScrollX, 0);
    float x = 0, y = 0, height = 0;
    page.Key(Key::End);
    // OnFocus was called on the field alone, so the document does not know of a focused element
    // until SetFocus below.
    EXPECT_TRUE(page.document->GetCaretRect(x, y, height) == false);  // not focused yet
    page.document->SetFocus(page.field);
    page.field->CaretPos = 2;
    EXPECT_TRUE(page.document->GetCaretRect(x, y, height));
    EXPECT_EQ(x, 20 + 20);
    EXPECT_EQ(y, 30);
    EXPECT_EQ(height, page.field->Css().fontMetrics.lineHeight);
}

TEST(FormTextField, PaintingThePlaceholderSelectionAndCaret) {
    FieldPage empty("<input id=f placeholder=Name>");
    empty.field->Draw(nullptr, 0, 0, TGlimmetPosition(), empty.item);
    // The whole list is compared, so the order counts as well. The frame is the content box
    // widened by the 2 px padding, and the fill lies 1 px inside it. The text is moved down by (16
    // - 12) / 2.
    const std::vector<std::string> placeholder = {
        "FillRoundRect 153,153,153 18,28 104x20 r3",
        "FillRoundRect 255,255,255 19,29 102x18 r3",
        "SaveState",
        "PushClip 20,30 100x16",
        "DrawText 'Name' 153,153,153 20,32 200x16",  // 2 px down in the line
        "RestoreState",
    };
    EXPECT_EQ(empty.canvas.drawn, placeholder);

    FieldPage page("<input id=f value=abcd>");
    // Focusing comes before the caret and selection are set, since it moves the caret to the end.
    page.document->SetFocus(page.field);
    page.field->SelAnchor = 1;
    page.field->SelEnd = 3;
    page.field->CaretPos = 3;
    for (const bool phase : {true, false}) {
        page.container.CaretVisible = phase;
        // The same page is painted twice, so the first pass's calls must go before the second is
        // compared.
        page.canvas.drawn.clear();
        page.field->Draw(nullptr, 0, 0, TGlimmetPosition(), page.item);
        // Offsets 1 to 3 give a highlight from 20 + 10 = 30, 20 px wide. The full text is drawn
        // first, and the selected part is drawn again in white on top of the highlight.
        std::vector<std::string> expected = {
            "FillRoundRect 0,112,201 18,28 104x20 r3",  // the focus ring
            "FillRoundRect 255,255,255 20,30 100x16 r3",
            "SaveState",
            "PushClip 20,30 100x16",
            "DrawText 'abcd' 0,0,0 20,32 200x16",
            "FillRect 51,102,204 30,30 20x16",
            "DrawText 'bc' 255,255,255 30,32 120x16",
        };
        // For a line the recorder prints the end point where a box has its size, so this is a
        // vertical stroke from (50, 33) to (50, 43), at 20 + 3 x 10.
        if (phase) expected.push_back("DrawLine 0,0,0 50,33 50x43");  // one font line less 2 px
        expected.push_back("RestoreState");
        EXPECT_EQ(page.canvas.drawn, expected) << phase;
    }
    // An author border replaces the frame and the ring.
    FieldPage styled("<input id=f value=a style='border: 1px solid red'>");
    styled.document->SetFocus(styled.field);
    styled.field->Draw(nullptr, 0, 0, TGlimmetPosition(), styled.item);
    // rfind with position 0 tests for a prefix: it returns 0 if the call starts with that text and
    // npos otherwise.
    EXPECT_EQ(styled.canvas.drawn.front().rfind("FillRoundRect", 0), std::string::npos);
}

// A focused field draws its own ring only while the page leaves its frame alone: an author
// border or background (even a declared "none") takes the frame over, ring and all, while a
// disabled field keeps its frame, in the author's border colour and width, and never rings.
TEST(FormTextField, TheFocusRingAgainstAnAuthorBorder) {
    struct Case {
        std::string attributes;
        std::vector<std::string> frame;  // the calls before the content's clip
    };
    // A 3 px border on a disabled field moves the fill in by 3 on each side: 18 + 3 = 21, 104 - 6
    // = 98 and 20 - 6 = 14. An author radius changes the corners but leaves the ring in place.
    const Case cases[] = {
        {"", {"FillRoundRect 0,112,201 18,28 104x20 r3", "FillRoundRect 255,255,255 20,30 100x16 r3"}},
        {"style='border-radius: 6px'",
         {"FillRoundRect 0,112,201 18,28 104x20 r6", "FillRoundRect 255,255,255 20,30 100x16 r6"}},
        {"style='border: 3px solid rgb(10,20,30)'", {}},
        {"style='border: none'", {}},
        {"style='border-left-style: dotted'", {}},
        {"style='background: rgb(250,250,200)'", {"FillRoundRect 250,250,200 18,28 104x20 r0"}},  // the author background alone
        {"disabled", {"FillRoundRect 204,204,204 18,28 104x20 r3", "FillRoundRect 245,245,245 19,29 102x18 r3"}},
        {"disabled style='border: 3px solid rgb(10,20,30)'",
         {"FillRoundRect 10,20,30 18,28 104x20 r3", "FillRoundRect 245,245,245 21,31 98x14 r3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attributes);
        for (const std::string tag : {"input", "textarea"}) {
            SCOPED_TRACE(tag);
            FieldPage page("<" + tag + " id=f " + c.attributes + "></" + tag + ">");
            ASSERT_NE(page.item, nullptr);
            page.document->SetFocus(page.field);
            page.container.CaretVisible = false;
            page.field->Draw(nullptr, 0, 0, TGlimmetPosition(), page.item);
            std::vector<std::string> expected = c.frame;
            // The clip calls mark where the frame ends. Without them a case with an empty frame
            // would compare nothing and pass whatever was drawn.
            expected.insert(expected.end(), {"SaveState", "PushClip 20,30 100x16"});
            const auto& drawn = page.canvas.drawn;
            // This has to stop the test when too little was drawn, because the iterator range
            // below would otherwise run past the end.
            ASSERT_GE(drawn.size(), expected.size());
            EXPECT_EQ(std::vector<std::string>(drawn.begin(), drawn.begin() + std::ssize(expected)), expected);
        }
    }
}

TEST(FormTextField, TextAreasPaintVisibleLinesAndTheThumb) {
    FieldPage page("<textarea id=f>" + Lines(100) + "</textarea>", 100, 100);
    // The flag is cleared so that the scroll offset set next by hand is the one painted, not one
    // that brings the caret at 0 back into view.
    page.field->CaretMoved = false;
    page.field->ScrollY = 8;
    page.field->Draw(nullptr, 0, 0, TGlimmetPosition(), page.item);
    std::vector<std::string> texts;
    for (const std::string& call : page.canvas.drawn)
        if (call.rfind("DrawText", 0) == 0) texts.push_back(call);
    ASSERT_EQ(texts.size(), 7u);  // lines 0 .. 6 meet the box from y 8 to 108
    // The first line is partly scrolled away: 30 - 8 + 2 gives its y of 24, and the clip hides
    // what lies above the box.
    EXPECT_EQ(texts.front(), "DrawText '0' 0,0,0 20,24 200x16");
    // The thumb 76 x 8 / 1500 px down its track.
    EXPECT_EQ(page.canvas.drawn[page.canvas.drawn.size() - 2], "FillRoundRect 160,160,160 112,30.4053 6x24 r3");
}

}  // namespace
}  // namespace quenvail::html
