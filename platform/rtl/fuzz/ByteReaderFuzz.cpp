// Runs the byte reader through arbitrary sequences of reads, blocks and seeks and checks
// each step against a plain model of the cursor: the same values, the same position, the
// same moment of failure, and never a byte read outside the input.
//
// Input: one byte giving the size of the data (modulo what is there), the data, then the
// operations, two bytes each (operation, argument).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/rtl/Rtl.ByteReader.h"
#include "platform/rtl/Rtl.ParseResult.h"
#include "tests/fuzz/FuzzTarget.h"

using quenvail::rtl::TByteReader;

namespace ByteReaderFuzz {

struct TModel {
    const std::vector<uint8_t>& data;
    uint64_t origin = 0;
    uint64_t size = 0;
    uint64_t offset = 0;
    bool failed = false;

    // Advances over n bytes when they are there; false (and failed) when not.
    bool Take(uint64_t n) {
        if (failed || n > size - offset) {
            failed = true;
            return false;
        }
        offset += n;
        return true;
    }
    uint64_t Value(uint64_t at, unsigned n, bool bigEndian) const {
        uint64_t v = 0;
        for (unsigned i = 0; i < n; ++i) {
            const uint64_t b = data[origin + at + i];
            v |= b << (8 * (bigEndian ? n - 1 - i : i));
        }
        return v;
    }
};

using quenvail::fuzzing::Require;

void Agree(const TByteReader& r, const TModel& m) {
    Require(r.Failed() == m.failed && r.Offset() == m.offset && r.Size() == m.size);
    Require(r.Remaining() == (m.failed ? 0 : m.size - m.offset));
    Require(r.Offset() <= r.Size());
}

void Run(TByteReader& r, TModel& m, const uint8_t* ops, size_t count, int depth) {
    for (size_t i = 0; i + 1 < count; i += 2) {
        const uint8_t op = ops[i] % 12;
        const uint64_t arg = ops[i + 1];
        const uint64_t at = m.offset;
        switch (op) {
            case 0: case 1: case 2: case 3: case 4: case 5: case 6: case 7: {
                static const unsigned widths[] = {1, 2, 2, 3, 4, 4, 8, 8};
                static const bool big[] = {true, true, false, true, true, false, true, false};
                uint64_t got = 0;
                switch (op) {
                    case 0: got = r.U8(); break;
                    case 1: got = r.U16BE(); break;
                    case 2: got = r.U16LE(); break;
                    case 3: got = r.U24BE(); break;
                    case 4: got = r.U32BE(); break;
                    case 5: got = r.U32LE(); break;
                    case 6: got = r.U64BE(); break;
                    default: got = r.U64LE(); break;
                }
                const uint64_t want = m.Take(widths[op]) ? m.Value(at, widths[op], big[op]) : 0;
                Require(got == want);
                break;
            }
            case 8: {
                const auto span = r.Bytes(arg);
                if (m.Take(arg))
                    Require(span.size() == arg && (arg == 0 || span.data() == m.data.data() + m.origin + at));
                else
                    Require(span.empty());
                break;
            }
            case 9:
                if (arg <= m.size && !m.failed)
                    m.offset = arg;
                else
                    m.failed = true;
                Require(r.Seek(arg) == !m.failed);
                break;
            case 10:
                Require(r.Rest().size() == (m.failed ? 0 : m.size - m.offset));
                r.Fail(quenvail::rtl::TParseKind::Malformed, "x");
                m.failed = true;
                break;
            default: {
                // A block: the next (up to) eight operations run inside it, then go on outside.
                TByteReader sub = r.Sub(arg);
                const bool fits = m.Take(arg);
                TModel inner{m.data, m.origin + at, fits ? arg : 0, 0, !fits};
                Agree(sub, inner);
                const size_t inside = std::min<size_t>(16, count - i - 2);
                if (depth < 4) Run(sub, inner, ops + i + 2, inside, depth + 1);
                i += inside;
                // A failure inside the block lies inside it (offsets of the whole input).
                Require(!fits || !sub.Failed() ||
                        (sub.FailOffset() >= inner.origin && sub.FailOffset() <= inner.origin + arg));
                break;
            }
        }
        Agree(r, m);
    }
}

}  // namespace ByteReaderFuzz

QUENVAIL_FUZZ_TARGET(ByteReaderFuzz) {
    if (size == 0) return 0;
    const size_t length = data[0] % size;
    const std::vector<uint8_t> bytes(data + 1, data + 1 + length);   // exact size: overreads are caught
    TByteReader r(bytes);
    TModel m{bytes, 0, bytes.size(), 0, false};
    Run(r, m, data + 1 + length, size - 1 - length, 0);
    return 0;
}
