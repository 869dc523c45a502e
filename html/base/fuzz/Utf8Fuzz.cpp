// Feeds any bytes to the UTF-8 functions and checks what their results must satisfy: the
// repair equals decoding and encoding again, is valid and is the input itself exactly when
// nothing changed; decoding always moves on by one to four bytes; on valid text stepping
// back retraces the decoding; UTF-16 units and grapheme clusters move forward and end on
// code point starts.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "html/base/Glimmet.Utf8.h"
#include "tests/fuzz/FuzzTarget.h"

using namespace quenvail::html;

namespace Utf8Fuzz {

using quenvail::fuzzing::Require;

// The position after each code point DecodeUtf8 reads, and the text encoded again.
std::vector<int64_t> DecodeEnds(std::string_view text, std::string& reencoded) {
    std::vector<int64_t> ends;
    const auto length = static_cast<int64_t>(text.size());
    for (int64_t pos = 1; pos <= length;) {
        const int64_t start = pos;
        const int32_t cp = DecodeUtf8(text, pos);
        Require(pos > start && pos - start <= 4);
        Require(cp >= 0 && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF));
        AppendUtf8(reencoded, cp);
        ends.push_back(pos);
    }
    return ends;
}

// starts[pos] is true where a code point starts, and at the end.
std::vector<bool> CodePointStarts(const std::vector<int64_t>& ends, size_t length) {
    std::vector<bool> starts(length + 2, false);
    starts[1] = true;
    for (const int64_t end : ends) starts[static_cast<size_t>(end)] = true;
    return starts;
}

}  // namespace Utf8Fuzz

QUENVAIL_FUZZ_TARGET(Utf8Fuzz) {
    const std::string input(reinterpret_cast<const char*>(data), size);

    std::string reencoded;
    DecodeEnds(input, reencoded);
    std::string storage;
    const std::string_view repaired = RepairUtf8(input, storage);
    Require(repaired == reencoded);
    Require((repaired.data() == input.data()) == (repaired == input));

    // The repaired text is valid: returned as it is, decoded back the same.
    const std::string valid(repaired);
    std::string again, unused;
    Require(RepairUtf8(valid, unused).data() == valid.data());
    const std::vector<int64_t> ends = DecodeEnds(valid, again);
    Require(again == valid);

    // Stepping back from each end reaches the start of the code point before it.
    for (size_t k = 0; k < ends.size(); ++k) {
        int64_t pos = ends[k];
        StepBackUtf8(valid, pos);
        Require(pos == (k == 0 ? 1 : ends[k - 1]));
    }

    const int64_t end = static_cast<int64_t>(valid.size()) + 1;
    const std::vector<bool> starts = CodePointStarts(ends, valid.size());
    for (int64_t pos = 1; pos < end;) {
        const int64_t next = NextGraphemeBoundary(valid, pos);
        Require(next > pos && next <= end && starts[static_cast<size_t>(next)]);
        const int64_t unit = AdvanceUtf16Units(valid, pos, 1);
        Require(unit > pos && unit <= next && starts[static_cast<size_t>(unit)]);
        pos = next;
    }
    Require(AdvanceUtf16Units(input, 1, static_cast<int64_t>(2 * size + 1)) == static_cast<int64_t>(size) + 1);
    return 0;
}
