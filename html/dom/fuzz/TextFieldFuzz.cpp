// Drives a text input or a text area with fuzz-chosen keys, typed characters, pastes of any
// bytes, presses, drags, double clicks, wheel steps and paints.
//
// Input: one byte of options (bit 0 a text area, bit 1 a password, bit 2 read-only, bits 3..5
// the maxlength: none, 0, 1, 3, 8 or 40, bits 6..7 the starting value), then steps: an
// operation byte and its arguments (a key and a shift byte; a length and that many bytes for
// a character or a paste; x and y for pointer steps).
// Checks after every step: the value is valid UTF-8 without carriage returns, a one-line
// value holds no line feed, the caret and the selection's ends lie on code-point boundaries
// inside the value, and typing and pasting never take the value past maxlength.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "html/base/Glimmet.Utf8.h"
#include "html/dom/Glimmet.ElTextField.h"
#include "html/dom/Glimmet.FieldText.h"
#include "html/dom/tests/FormTextFieldPage.h"
#include "tests/fuzz/FuzzTarget.h"

using namespace quenvail::html;

namespace TextFieldFuzz {

constexpr size_t kMaxSteps = 300;

void Check(bool condition, const char* what = "setup") {
    if (condition) return;
    std::fprintf(stderr, "text field check failed: %s\n", what);
    std::abort();
}

bool OnBoundary(std::string_view text, int32_t p) {
    if (p < 0 || p > static_cast<int32_t>(text.size())) return false;
    return p == static_cast<int32_t>(text.size()) || (static_cast<uint8_t>(text[p]) & 0xC0) != 0x80;
}

void CheckField(const TGlimmetElTextBase& field, int32_t limit) {
    const std::string& value = field.FieldValue;
    std::string storage;
    Check(RepairUtf8(value, storage) == value, "valid UTF-8");
    Check(value.find('\r') == std::string::npos, "no carriage return");
    Check(field.MultiLine || value.find('\n') == std::string::npos, "one line");
    Check(OnBoundary(value, field.CaretPos), "caret");
    Check(field.SelAnchor == -1 || OnBoundary(value, field.SelAnchor), "selection anchor");
    Check(field.SelEnd == -1 || OnBoundary(value, field.SelEnd), "selection end");
    Check(limit < 0 || CharCount(value) <= limit, "maxlength");
}

// Reads the input from the front; empty once used up.
struct Reader {
    const uint8_t* data;
    size_t size;
    uint8_t Byte() {
        if (size == 0) return 0;
        --size;
        return *data++;
    }
    std::string_view Bytes(size_t count) {
        count = std::min(count, size);
        std::string_view text(reinterpret_cast<const char*>(data), count);
        data += count;
        size -= count;
        return text;
    }
};

constexpr uint16_t kKeys[] = {8, 13, 35, 36, 37, 38, 39, 40, 46, 65, 67, 86, 88, 90, 33, 9};
constexpr int32_t kMaxLengths[] = {-1, 0, 1, 3, 8, 40, -1, -1};
constexpr std::string_view kValues[] = {"", "one two, three", "a\xC3\xA9\xE4\xB8\x80 \xF0\x9F\x98\x80z",
                                        "l1&#10;l2&#13;&#10;l3&#13;"};

}  // namespace TextFieldFuzz

QUENVAIL_FUZZ_TARGET(TextFieldFuzz) {
    Reader in{data, size};
    const uint8_t options = in.Byte();
    const bool area = (options & 1) != 0;
    const int32_t maxLength = kMaxLengths[(options >> 3) & 7];
    const std::string value(kValues[options >> 6]);
    std::string attributes = " id=f";
    if (options & 2) attributes += " type=password";
    if (options & 4) attributes += " readonly";
    if (maxLength >= 0) attributes += " maxlength=" + std::to_string(maxLength);
    const std::string html = area ? "<textarea" + attributes + ">" + value + "</textarea>"
                                  : "<input" + attributes + " value='" + value + "'>";
    testing::FieldPage page(html, 60, area ? 48 : 16);
    Check(page.field != nullptr && page.item != nullptr);
    TGlimmetElTextBase& field = *page.field;
    // A starting value longer than maxlength is kept, but nothing may make it longer.
    const int32_t limit = maxLength < 0 ? -1 : std::max(maxLength, CharCount(field.FieldValue));
    CheckField(field, limit);
    for (size_t step = 0; step < kMaxSteps && in.size > 0; ++step) {
        const uint8_t operation = in.Byte();
        switch (operation % 9) {
            case 0: {
                const uint16_t key = kKeys[in.Byte() % std::size(kKeys)];
                page.field->OnKeyDown(key, in.Byte() & 7);
                break;
            }
            case 1: field.OnChar(in.Bytes(in.Byte() % 5)); break;
            case 2: page.clipboard.text = std::string(in.Bytes(in.Byte())); break;
            case 3: page.Press(static_cast<float>(in.Byte()) - 20, static_cast<float>(in.Byte()) - 20); break;
            case 4: page.Drag(static_cast<float>(in.Byte()) - 20, static_cast<float>(in.Byte()) - 20); break;
            case 5: field.OnDblClick(); break;
            case 6: field.OnMouseWheel(static_cast<int8_t>(in.Byte())); break;
            case 7:
                page.container.CaretVisible = (operation & 0x10) != 0;
                field.Draw(nullptr, 0, 0, TGlimmetPosition(), page.item);
                page.canvas.drawn.clear();
                page.canvas.calls.clear();
                break;
            default:
                if (operation & 0x10)
                    page.document->SetFocus(nullptr);
                else
                    page.document->SetFocus(page.field);
                break;
        }
        CheckField(field, limit);
    }
    return 0;
}
