// The loop filter: per-macroblock parameters, and the pass over the whole reconstructed frame
// in raster order (left edge, inner vertical edges, top edge, inner horizontal edges; luma
// before chroma at each step).

#include <cstdlib>

#include "html/media/codecs/Glimmet.WebP.Vp8.Reconstruct.h"

namespace quenvail::html::vp8 {

namespace {

inline int Clamp127(int v) { return v < -128 ? -128 : (v > 127 ? 127 : v); }
inline int Clamp15(int v) { return v < -16 ? -16 : (v > 15 ? 15 : v); }

// Whether the position passes the edge test 4·|p0 − q0| + |p1 − q1| ≤ 2·limit + 1.
inline bool EdgeTest(int p1, int p0, int q0, int q1, int limit) {
    return 4 * std::abs(p0 - q0) + std::abs(p1 - q1) <= 2 * limit + 1;
}

inline bool InteriorTest(const uint8_t* p, int h, int interior) {
    const int p3 = p[-4 * h], p2 = p[-3 * h], p1 = p[-2 * h], p0 = p[-h];
    const int q0 = p[0], q1 = p[h], q2 = p[2 * h], q3 = p[3 * h];
    return std::abs(p3 - p2) <= interior && std::abs(p2 - p1) <= interior && std::abs(p1 - p0) <= interior &&
           std::abs(q1 - q0) <= interior && std::abs(q2 - q1) <= interior && std::abs(q3 - q2) <= interior;
}

// The adjustment of p0 and q0 from the outer taps as well.
inline void CommonAdjust(uint8_t* p, int h) {
    const int p1 = p[-2 * h], p0 = p[-h], q0 = p[0], q1 = p[h];
    const int a = Clamp127(p1 - q1) + 3 * (q0 - p0);
    p[0] = Clamp255(q0 - Clamp15((a + 4) >> 3));
    p[-h] = Clamp255(p0 + Clamp15((a + 3) >> 3));
}

void FilterMacroblockEdgePortable(uint8_t* p, int h, int v, int length, int edgeLimit, int interior, int hev) {
    for (int i = 0; i < length; ++i, p += v) {
        const int p2 = p[-3 * h], p1 = p[-2 * h], p0 = p[-h], q0 = p[0], q1 = p[h], q2 = p[2 * h];
        if (!EdgeTest(p1, p0, q0, q1, edgeLimit) || !InteriorTest(p, h, interior)) continue;
        if (std::abs(p1 - p0) > hev || std::abs(q1 - q0) > hev) {
            CommonAdjust(p, h);
            continue;
        }
        const int w = Clamp127(Clamp127(p1 - q1) + 3 * (q0 - p0));
        const int a1 = (27 * w + 63) >> 7;
        const int a2 = (18 * w + 63) >> 7;
        const int a3 = (9 * w + 63) >> 7;
        p[-h] = Clamp255(p0 + a1);
        p[0] = Clamp255(q0 - a1);
        p[-2 * h] = Clamp255(p1 + a2);
        p[h] = Clamp255(q1 - a2);
        p[-3 * h] = Clamp255(p2 + a3);
        p[2 * h] = Clamp255(q2 - a3);
    }
}

void FilterSubblockEdgePortable(uint8_t* p, int h, int v, int length, int edgeLimit, int interior, int hev) {
    for (int i = 0; i < length; ++i, p += v) {
        const int p1 = p[-2 * h], p0 = p[-h], q0 = p[0], q1 = p[h];
        if (!EdgeTest(p1, p0, q0, q1, edgeLimit) || !InteriorTest(p, h, interior)) continue;
        if (std::abs(p1 - p0) > hev || std::abs(q1 - q0) > hev) {
            CommonAdjust(p, h);
            continue;
        }
        const int a = 3 * (q0 - p0);
        const int f1 = Clamp15((a + 4) >> 3);
        const int f2 = Clamp15((a + 3) >> 3);
        const int f3 = (f1 + 1) >> 1;
        p[0] = Clamp255(q0 - f1);
        p[-h] = Clamp255(p0 + f2);
        p[h] = Clamp255(q1 - f3);
        p[-2 * h] = Clamp255(p1 + f3);
    }
}

void SimpleFilterPortable(uint8_t* p, int h, int v, int edgeLimit) {
    for (int i = 0; i < 16; ++i, p += v) {
        if (EdgeTest(p[-2 * h], p[-h], p[0], p[h], edgeLimit)) CommonAdjust(p, h);
    }
}

void SimpleFilterVerticalPortable(uint8_t* p, int stride, int edgeLimit) { SimpleFilterPortable(p, 1, stride, edgeLimit); }
void SimpleFilterHorizontalPortable(uint8_t* p, int stride, int edgeLimit) {
    SimpleFilterPortable(p, stride, 1, edgeLimit);
}

void FilterChromaMacroblockEdgePortable(uint8_t* u, uint8_t* v, int h, int s, int edgeLimit, int interior, int hev) {
    FilterMacroblockEdgePortable(u, h, s, 8, edgeLimit, interior, hev);
    FilterMacroblockEdgePortable(v, h, s, 8, edgeLimit, interior, hev);
}

void FilterChromaSubblockEdgePortable(uint8_t* u, uint8_t* v, int h, int s, int edgeLimit, int interior, int hev) {
    FilterSubblockEdgePortable(u, h, s, 8, edgeLimit, interior, hev);
    FilterSubblockEdgePortable(v, h, s, 8, edgeLimit, interior, hev);
}

}  // namespace


const TVP8Kernels& PortableKernels() {
    static const TVP8Kernels kernels = {InverseDctAdd, FilterMacroblockEdgePortable, FilterSubblockEdgePortable,
                                        SimpleFilterVerticalPortable, SimpleFilterHorizontalPortable, ConvertRowPair,
                                        FilterChromaMacroblockEdgePortable, FilterChromaSubblockEdgePortable,
                                        InverseDcAdd};
    return kernels;
}

void ComputeFilterInfo(const TVP8Decoder& dec, int segment, bool is4x4, bool hasNoCoefficients, TVP8FilterInfo& info) {
    int level = dec.filter.level;
    if (dec.segment.enabled) {
        level = dec.segment.absoluteValues ? dec.segment.filterLevel[segment] : level + dec.segment.filterLevel[segment];
    }
    if (dec.filter.deltasEnabled) {
        level += dec.filter.referenceDeltas[0];
        if (is4x4) level += dec.filter.modeDeltas[0];
    }
    level = level < 0 ? 0 : (level > 63 ? 63 : level);  // one clamp, after all additions
    info.innerEdges = is4x4 || !hasNoCoefficients;
    if (level == 0) {
        info.edgeLimit = info.interiorLimit = info.hevThreshold = 0;
        return;
    }
    const int sharpness = dec.filter.sharpness;
    int interior = level;
    if (sharpness > 0) {
        interior >>= sharpness > 4 ? 2 : 1;
        if (interior > 9 - sharpness) interior = 9 - sharpness;
    }
    if (interior < 1) interior = 1;
    info.interiorLimit = interior;
    info.edgeLimit = 2 * level + interior;
    info.hevThreshold = level >= 40 ? 2 : (level >= 15 ? 1 : 0);
}

void FilterMacroblock(TVP8Decoder& dec, const TVP8Kernels& k, int x, int y) {
    const TVP8FilterInfo& info = dec.filterInfo[y * dec.mbCols + x];
    if (info.edgeLimit == 0) return;
    const int ys = dec.yStride, uvs = dec.uvStride;
    uint8_t* yp = dec.yPlane + (16 * y) * static_cast<int64_t>(ys) + 16 * x;
    const int mbLimit = info.edgeLimit + 4;
    const int inner = info.edgeLimit;
    if (dec.filterKind == 1) {
        if (x > 0) k.simpleFilterVertical(yp, ys, mbLimit);
        if (info.innerEdges) {
            for (int i = 4; i < 16; i += 4) k.simpleFilterVertical(yp + i, ys, inner);
        }
        if (y > 0) k.simpleFilterHorizontal(yp, ys, mbLimit);
        if (info.innerEdges) {
            for (int i = 4; i < 16; i += 4) k.simpleFilterHorizontal(yp + i * ys, ys, inner);
        }
        return;
    }
    uint8_t* up = dec.uPlane + (8 * y) * static_cast<int64_t>(uvs) + 8 * x;
    uint8_t* vp = dec.vPlane + (8 * y) * static_cast<int64_t>(uvs) + 8 * x;
    const int il = info.interiorLimit, hev = info.hevThreshold;
    if (x > 0) {
        k.filterMacroblockEdge(yp, 1, ys, 16, mbLimit, il, hev);
        k.filterChromaMacroblockEdge(up, vp, 1, uvs, mbLimit, il, hev);
    }
    if (info.innerEdges) {
        for (int i = 4; i < 16; i += 4) k.filterSubblockEdge(yp + i, 1, ys, 16, inner, il, hev);
        k.filterChromaSubblockEdge(up + 4, vp + 4, 1, uvs, inner, il, hev);
    }
    if (y > 0) {
        k.filterMacroblockEdge(yp, ys, 1, 16, mbLimit, il, hev);
        k.filterChromaMacroblockEdge(up, vp, uvs, 1, mbLimit, il, hev);
    }
    if (info.innerEdges) {
        for (int i = 4; i < 16; i += 4) k.filterSubblockEdge(yp + i * ys, ys, 1, 16, inner, il, hev);
        k.filterChromaSubblockEdge(up + 4 * uvs, vp + 4 * uvs, uvs, 1, inner, il, hev);
    }
}

}  // namespace quenvail::html::vp8
