// SSE2 forms of the normal loop filter: sixteen positions of an edge at once (a luma edge,
// or the same 8-pixel edge of U and V side by side) in signed 8-bit lanes (pixel − 128) with
// saturating arithmetic, which clamps exactly where the portable filter clamps. Vertical
// edges are transposed in and out. The simple filter stays with the portable kernels.

#include "html/media/codecs/Glimmet.WebP.Vp8.Reconstruct.h"

#if defined(__x86_64__) || defined(__SSE2__)
#include <emmintrin.h>

// Filters sixteen positions of an edge per call and publishes the results as a kernel table. The
// table entries lead to FilterEdge16 for luma or FilterChromaEdge for chroma, which load the eight
// pixels across the edge into a TEdge, transposing when the edge is vertical. FilterEdge then
// works out the masks and new values in place, and the same caller writes the pixels back. Luma
// calls that do not fit sixteen lanes go to the portable kernels instead. A build without SSE2
// keeps only a Sse2Kernels that returns null.
#define QV_SSE2 __attribute__((target("sse2")))

namespace quenvail::html::vp8 {

namespace {

// Unsigned saturating subtraction gives 0 in the direction that would go negative, so OR-ing both
// directions leaves |a − b|. For 10 and 250 that is 0 | 240 = 240.
QV_SSE2 inline __m128i AbsDiff(__m128i a, __m128i b) { return _mm_or_si128(_mm_subs_epu8(a, b), _mm_subs_epu8(b, a)); }

// Arithmetic shift right of signed bytes.
QV_SSE2 inline __m128i SignedShiftRight(__m128i x, int bits) {
    // SSE2 has no byte shift. Doubling each byte puts it in the top half of a 16-bit lane, and
    // shifting by 8 + bits drops the lower copy and keeps the sign. For x = −5 and bits = 3,
    // 0xFBFB >> 11 is −1, the same as −5 >> 3.
    const __m128i lo = _mm_srai_epi16(_mm_unpacklo_epi8(x, x), 8 + bits);
    const __m128i hi = _mm_srai_epi16(_mm_unpackhi_epi8(x, x), 8 + bits);
    return _mm_packs_epi16(lo, hi);
}

// (k·w + 63) >> 7 for signed bytes w.
QV_SSE2 inline __m128i Tap(__m128i w, int k) {
    // Shifting the doubled byte right by 8 sign-extends it to 16 bits.
    const __m128i lo = _mm_srai_epi16(_mm_unpacklo_epi8(w, w), 8);
    const __m128i hi = _mm_srai_epi16(_mm_unpackhi_epi8(w, w), 8);
    const __m128i mul = _mm_set1_epi16(static_cast<int16_t>(k));
    const __m128i round = _mm_set1_epi16(63);
    // With k at most 27 and |w| at most 128 the sum stays within 3519, so the 16-bit product
    // cannot overflow and the pack does not clamp. For w = 100 and k = 27, (2700 + 63) >> 7 = 21.
    return _mm_packs_epi16(_mm_srai_epi16(_mm_add_epi16(_mm_mullo_epi16(lo, mul), round), 7),
                           _mm_srai_epi16(_mm_add_epi16(_mm_mullo_epi16(hi, mul), round), 7));
}

// Each mask byte has to be 0x00 or 0xFF, as the byte compares produce; any other value would mix
// bits of both inputs.
QV_SSE2 inline __m128i Select(__m128i mask, __m128i yes, __m128i no) {
    return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
}

// The eight pixels across the edge for 16 positions: p3 p2 p1 p0 q0 q1 q2 q3.
struct TEdge {
    // Bytes are plain unsigned pixels on entry and exit. FilterEdge only reads v[0] and v[7], so a
    // store may skip them.
    __m128i v[8];
};

// Filters in place; isMacroblockEdge picks the 3-tap macroblock filter or the inner filter.
QV_SSE2 void FilterEdge(TEdge& e, int edgeLimit, int interiorLimit, int hevThreshold, bool isMacroblockEdge) {
    const __m128i p3 = e.v[0], p2 = e.v[1], p1 = e.v[2], p0 = e.v[3];
    const __m128i q0 = e.v[4], q1 = e.v[5], q2 = e.v[6], q3 = e.v[7];
    const __m128i zero = _mm_setzero_si128();
    // 2·|p0 − q0| + |p1 − q1| / 2 ≤ edge limit (limits stay below 255).
    const __m128i d00 = AbsDiff(p0, q0);
    // The 16-bit shift moves the low bit of each upper byte into the top of the byte below it, and
    // 0x7F removes it. The byte pair 0x01, 0x04 becomes 0x0082 and then 0x00, 0x02.
    const __m128i d11 = _mm_and_si128(_mm_srli_epi16(AbsDiff(p1, q1), 1), _mm_set1_epi8(0x7F));
    // The sum saturates at 255, so with a limit below 255 an overflowing position still fails the
    // test, while a limit of 255 would wrongly accept it.
    const __m128i edgeSum = _mm_adds_epu8(_mm_adds_epu8(d00, d00), d11);
    // There is no unsigned byte compare, but sum − limit saturates to 0 exactly when sum ≤ limit.
    // A sum of 40 against a limit of 38 leaves 2 and clears the lane.
    __m128i mask = _mm_cmpeq_epi8(_mm_subs_epu8(edgeSum, _mm_set1_epi8(static_cast<char>(edgeLimit))), zero);
    const __m128i dp10 = AbsDiff(p1, p0), dq10 = AbsDiff(q1, q0);
    // All six neighbour differences share one limit, so testing their maximum replaces six
    // compares.
    __m128i interior = _mm_max_epu8(AbsDiff(p3, p2), AbsDiff(p2, p1));
    interior = _mm_max_epu8(interior, _mm_max_epu8(dp10, dq10));
    interior = _mm_max_epu8(interior, _mm_max_epu8(AbsDiff(q2, q1), AbsDiff(q3, q2)));
    mask = _mm_and_si128(mask, _mm_cmpeq_epi8(_mm_subs_epu8(interior, _mm_set1_epi8(static_cast<char>(interiorLimit))), zero));
    // When no position passes, e is left untouched and the caller stores back the pixels it
    // loaded.
    if (_mm_movemask_epi8(mask) == 0) return;
    // The inverted compare makes this strictly greater than: with a threshold of 4, a difference
    // of 5 counts as high variance and 4 does not.
    const __m128i hev = _mm_xor_si128(
        _mm_cmpeq_epi8(_mm_subs_epu8(_mm_max_epu8(dp10, dq10), _mm_set1_epi8(static_cast<char>(hevThreshold))), zero),
        _mm_set1_epi8(-1));

    const __m128i sign = _mm_set1_epi8(static_cast<char>(0x80));
    const __m128i sp2 = _mm_xor_si128(p2, sign), sp1 = _mm_xor_si128(p1, sign), sp0 = _mm_xor_si128(p0, sign);
    const __m128i sq0 = _mm_xor_si128(q0, sign), sq1 = _mm_xor_si128(q1, sign), sq2 = _mm_xor_si128(q2, sign);
    const __m128i outer = _mm_subs_epi8(sp1, sq1);  // c127(p1 − q1)
    // Clamping here does not change the later sum. The three additions all push the same way, so a
    // lane that reaches the clamp stays there: 100 + 3·20 runs 120, 127, 127, and the exact 160
    // clamps to 127 too.
    const __m128i diff = _mm_subs_epi8(sq0, sp0);
    const __m128i four = _mm_set1_epi8(4), three = _mm_set1_epi8(3);
    // These defaults carry the pixels a branch leaves alone; the inner filter never assigns np2 or
    // nq2, so p2 and q2 come back unchanged.
    __m128i np2 = sp2, np1 = sp1, np0, nq0, nq1 = sq1, nq2 = sq2;
    if (isMacroblockEdge) {
        // w = c127(c127(p1 − q1) + 3·(q0 − p0)), shared by both forms.
        const __m128i w = _mm_adds_epi8(_mm_adds_epi8(_mm_adds_epi8(outer, diff), diff), diff);
        // High edge variance: p0 and q0 only.
        const __m128i f1 = SignedShiftRight(_mm_adds_epi8(w, four), 3);
        // The different rounding keeps the two sides from moving equally on a tie. For w = 4, f1
        // is 8 >> 3 = 1 but f2 is 7 >> 3 = 0, so only q0 moves.
        const __m128i f2 = SignedShiftRight(_mm_adds_epi8(w, three), 3);
        const __m128i hq0 = _mm_subs_epi8(sq0, f1), hp0 = _mm_adds_epi8(sp0, f2);
        // Otherwise the three taps.
        const __m128i a1 = Tap(w, 27), a2 = Tap(w, 18), a3 = Tap(w, 9);
        // Both forms are computed for all lanes and hev chooses per lane; high-variance lanes keep
        // p1, p2, q1 and q2.
        np0 = Select(hev, hp0, _mm_adds_epi8(sp0, a1));
        nq0 = Select(hev, hq0, _mm_subs_epi8(sq0, a1));
        np1 = Select(hev, sp1, _mm_adds_epi8(sp1, a2));
        nq1 = Select(hev, sq1, _mm_subs_epi8(sq1, a2));
        np2 = Select(hev, sp2, _mm_adds_epi8(sp2, a3));
        nq2 = Select(hev, sq2, _mm_subs_epi8(sq2, a3));
    } else {
        // The outer difference counts only in high-variance lanes; the others start from 0.
        const __m128i a = _mm_adds_epi8(_mm_adds_epi8(_mm_adds_epi8(_mm_and_si128(hev, outer), diff), diff), diff);
        const __m128i f1 = SignedShiftRight(_mm_adds_epi8(a, four), 3);
        const __m128i f2 = SignedShiftRight(_mm_adds_epi8(a, three), 3);
        nq0 = _mm_subs_epi8(sq0, f1);
        np0 = _mm_adds_epi8(sp0, f2);
        // The outer pixels move by half of f1, rounded up, so f1 = 3 gives 2. High-variance lanes
        // skip this step.
        const __m128i f3 = SignedShiftRight(_mm_adds_epi8(f1, _mm_set1_epi8(1)), 1);
        np1 = Select(hev, sp1, _mm_adds_epi8(sp1, f3));
        nq1 = Select(hev, sq1, _mm_subs_epi8(sq1, f3));
    }
    // The XOR returns to unsigned pixels, and lanes that failed the limits take their original
    // bytes.
    e.v[1] = Select(mask, _mm_xor_si128(np2, sign), p2);
    e.v[2] = Select(mask, _mm_xor_si128(np1, sign), p1);
    e.v[3] = Select(mask, _mm_xor_si128(np0, sign), p0);
    e.v[4] = Select(mask, _mm_xor_si128(nq0, sign), q0);
    e.v[5] = Select(mask, _mm_xor_si128(nq1, sign), q1);
    e.v[6] = Select(mask, _mm_xor_si128(nq2, sign), q2);
}

// 16 rows of 8 bytes starting 4 left of the edge, as 8 columns of 16: rows 0-7 from top,
// rows 8-15 from bottom (the next 8 rows of the same plane, or the other chroma plane).
QV_SSE2 inline const uint8_t* RowAt(const uint8_t* top, const uint8_t* bottom, int stride, int r) {
    // The two blocks of eight rows share a stride but need not be adjacent in memory.
    return r < 8 ? top + r * stride : bottom + (r - 8) * stride;
}

QV_SSE2 void LoadTransposed(const uint8_t* top, const uint8_t* bottom, int stride, TEdge& e) {
    // Pairs of rows are interleaved by bytes, so a[0] holds column 0 of rows 0 and 1, then column
    // 1 of both, and so on. Each later round doubles the run of rows per column.
    __m128i a[8];
    for (int i = 0; i < 8; ++i) {
        const __m128i r0 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(RowAt(top, bottom, stride, 2 * i) - 4));
        const __m128i r1 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(RowAt(top, bottom, stride, 2 * i + 1) - 4));
        a[i] = _mm_unpacklo_epi8(r0, r1);
    }
    __m128i b[8];  // per group of 4 rows: columns 0-3 and 4-7
    for (int g = 0; g < 4; ++g) {
        b[2 * g] = _mm_unpacklo_epi16(a[2 * g], a[2 * g + 1]);
        b[2 * g + 1] = _mm_unpackhi_epi16(a[2 * g], a[2 * g + 1]);
    }
    __m128i c[8];  // rows 0-7 then rows 8-15: column pairs (0,1), (2,3), (4,5), (6,7)
    for (int h = 0; h < 2; ++h) {
        c[4 * h + 0] = _mm_unpacklo_epi32(b[4 * h], b[4 * h + 2]);
        c[4 * h + 1] = _mm_unpackhi_epi32(b[4 * h], b[4 * h + 2]);
        c[4 * h + 2] = _mm_unpacklo_epi32(b[4 * h + 1], b[4 * h + 3]);
        c[4 * h + 3] = _mm_unpackhi_epi32(b[4 * h + 1], b[4 * h + 3]);
    }
    for (int k = 0; k < 4; ++k) {
        // The low halves hold the even column and the high halves the odd one; joining rows 0-7
        // with rows 8-15 completes sixteen positions.
        e.v[2 * k] = _mm_unpacklo_epi64(c[k], c[4 + k]);
        e.v[2 * k + 1] = _mm_unpackhi_epi64(c[k], c[4 + k]);
    }
}

// Undoes LoadTransposed by interleaving columns back into rows. All eight bytes of a row are
// written, including the outermost two, which FilterEdge does not change.
QV_SSE2 void StoreTransposed(uint8_t* top, uint8_t* bottom, int stride, const TEdge& e) {
    __m128i w[8];  // column pairs, rows 0-7 (even index) and 8-15 (odd)
    for (int k = 0; k < 4; ++k) {
        w[2 * k] = _mm_unpacklo_epi8(e.v[2 * k], e.v[2 * k + 1]);
        w[2 * k + 1] = _mm_unpackhi_epi8(e.v[2 * k], e.v[2 * k + 1]);
    }
    for (int h = 0; h < 2; ++h) {
        // columns 0-3 and 4-7 of rows 8h..8h+3 and 8h+4..8h+7
        const __m128i x03lo = _mm_unpacklo_epi16(w[h], w[2 + h]);
        const __m128i x03hi = _mm_unpackhi_epi16(w[h], w[2 + h]);
        const __m128i x47lo = _mm_unpacklo_epi16(w[4 + h], w[6 + h]);
        const __m128i x47hi = _mm_unpackhi_epi16(w[4 + h], w[6 + h]);
        const __m128i rows[4] = {_mm_unpacklo_epi32(x03lo, x47lo), _mm_unpackhi_epi32(x03lo, x47lo),
                                 _mm_unpacklo_epi32(x03hi, x47hi), _mm_unpackhi_epi32(x03hi, x47hi)};
        for (int k = 0; k < 4; ++k) {
            // Each vector in rows holds two whole rows, so h = 1 and k = 2 write rows 12 and 13.
            const int r = 8 * h + 2 * k;
            _mm_storel_epi64(reinterpret_cast<__m128i*>(const_cast<uint8_t*>(RowAt(top, bottom, stride, r)) - 4), rows[k]);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(const_cast<uint8_t*>(RowAt(top, bottom, stride, r + 1)) - 4),
                             _mm_srli_si128(rows[k], 8));
        }
    }
}

QV_SSE2 void FilterEdge16(uint8_t* p, int h, int v, int length, int edgeLimit, int interiorLimit, int hevThreshold,
                          bool isMacroblockEdge) {
    // p addresses q0, h steps across the edge and v steps along it. The second branch assumes
    // neighbouring positions are adjacent bytes and does not use v.
    TEdge e;
    if (h == 1) {  // a vertical edge: positions go down the rows
        LoadTransposed(p, p + 8 * v, v, e);
        FilterEdge(e, edgeLimit, interiorLimit, hevThreshold, isMacroblockEdge);
        StoreTransposed(p, p + 8 * v, v, e);
    } else {  // a horizontal edge: positions are contiguous
        for (int i = 0; i < 8; ++i) e.v[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + (i - 4) * h));
        FilterEdge(e, edgeLimit, interiorLimit, hevThreshold, isMacroblockEdge);
        for (int i = 1; i < 7; ++i) _mm_storeu_si128(reinterpret_cast<__m128i*>(p + (i - 4) * h), e.v[i]);
    }
    (void)length;
}

// The same 8-pixel edge of U and V at once: U in lanes 0-7, V in lanes 8-15.
QV_SSE2 void FilterChromaEdge(uint8_t* u, uint8_t* v, int h, int s, int edgeLimit, int interiorLimit, int hevThreshold,
                              bool isMacroblockEdge) {
    TEdge e;
    if (h == 1) {
        // U rows become positions 0-7 and V rows positions 8-15, so both planes must have the same
        // stride s.
        LoadTransposed(u, v, s, e);
        FilterEdge(e, edgeLimit, interiorLimit, hevThreshold, isMacroblockEdge);
        StoreTransposed(u, v, s, e);
    } else {
        for (int i = 0; i < 8; ++i) {
            const __m128i lo = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(u + (i - 4) * h));
            const __m128i hi = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(v + (i - 4) * h));
            e.v[i] = _mm_unpacklo_epi64(lo, hi);
        }
        FilterEdge(e, edgeLimit, interiorLimit, hevThreshold, isMacroblockEdge);
        for (int i = 1; i < 7; ++i) {
            _mm_storel_epi64(reinterpret_cast<__m128i*>(u + (i - 4) * h), e.v[i]);
            // Moving the upper eight bytes down brings the V half to where the 8-byte store takes
            // it.
            _mm_storel_epi64(reinterpret_cast<__m128i*>(v + (i - 4) * h), _mm_srli_si128(e.v[i], 8));
        }
    }
}

// Unlike the luma entries this passes the limits straight on, so the caller has to keep edgeLimit
// below 255.
QV_SSE2 void FilterChromaMacroblockEdgeSse2(uint8_t* u, uint8_t* v, int h, int s, int edgeLimit, int interiorLimit,
                                            int hevThreshold) {
    FilterChromaEdge(u, v, h, s, edgeLimit, interiorLimit, hevThreshold, true);
}

QV_SSE2 void FilterChromaSubblockEdgeSse2(uint8_t* u, uint8_t* v, int h, int s, int edgeLimit, int interiorLimit,
                                          int hevThreshold) {
    FilterChromaEdge(u, v, h, s, edgeLimit, interiorLimit, hevThreshold, false);
}

QV_SSE2 void FilterMacroblockEdgeSse2(uint8_t* p, int h, int v, int length, int edgeLimit, int interiorLimit,
                                      int hevThreshold) {
    // Other lengths do not fill sixteen lanes, and a limit of 255 would accept the saturated sum
    // in FilterEdge.
    if (length != 16 || edgeLimit > 254) {
        PortableKernels().filterMacroblockEdge(p, h, v, length, edgeLimit, interiorLimit, hevThreshold);
        return;
    }
    FilterEdge16(p, h, v, length, edgeLimit, interiorLimit, hevThreshold, true);
}

QV_SSE2 void FilterSubblockEdgeSse2(uint8_t* p, int h, int v, int length, int edgeLimit, int interiorLimit,
                                    int hevThreshold) {
    if (length != 16 || edgeLimit > 254) {
        PortableKernels().filterSubblockEdge(p, h, v, length, edgeLimit, interiorLimit, hevThreshold);
        return;
    }
    FilterEdge16(p, h, v, length, edgeLimit, interiorLimit, hevThreshold, false);
}

}  // namespace

void (*Sse2ConvertRowPair())(const uint8_t*, const uint8_t*, const uint8_t*, const uint8_t*, const uint8_t*,
                              const uint8_t*, uint8_t*, uint8_t*, int, int);

void InverseDctAddSse2(const int16_t* in, uint8_t* dst, int stride);
void InverseDcAddSse2(int16_t dc, uint8_t* dst, int stride);

const TVP8Kernels* Sse2Kernels() {
    // Built once, on the first call. The initialiser is positional, so its order must follow the
    // members of TVP8Kernels.
    static const TVP8Kernels kernels = {InverseDctAddSse2, FilterMacroblockEdgeSse2,
                                        FilterSubblockEdgeSse2, PortableKernels().simpleFilterVertical,
                                        PortableKernels().simpleFilterHorizontal, Sse2ConvertRowPair(),
                                        FilterChromaMacroblockEdgeSse2, FilterChromaSubblockEdgeSse2,
                                        InverseDcAddSse2};
    return &kernels;
}

}  // namespace quenvail::html::vp8

#else

namespace quenvail::html::vp8 {
const TVP8Kernels* Sse2Kernels() { return nullptr; }
}  // namespace quenvail::html::vp8

#endif
