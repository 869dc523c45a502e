// Intra prediction: the four 16×16 luma and 8×8 chroma modes and the ten 4×4 sub-block modes.
// Every predictor reads its borders around dst (row above at dst − stride, its corner at
// dst − stride − 1, left column at dst − 1), which the frame driver keeps as the rules of
// the format want them (127 above the picture, 129 left of it).

#include <cstring>

#include "html/media/codecs/Glimmet.WebP.Vp8.Reconstruct.h"

namespace quenvail::html::vp8 {

namespace {

inline uint8_t Avg2(int a, int b) { return static_cast<uint8_t>((a + b + 1) >> 1); }
inline uint8_t Avg3(int a, int b, int c) { return static_cast<uint8_t>((a + 2 * b + c + 2) >> 2); }

template <int N, int Log2N>
void PredictBlock(int mode, uint8_t* dst, int stride, bool hasAbove, bool hasLeft) {
    const uint8_t* above = dst - stride;
    switch (mode) {
        case kModeDc: {
            int value;
            int sumAbove = 0, sumLeft = 0;
            for (int i = 0; i < N; ++i) sumAbove += above[i];
            for (int i = 0; i < N; ++i) sumLeft += dst[i * stride - 1];
            if (hasAbove && hasLeft) {
                value = (sumAbove + sumLeft + N) >> (Log2N + 1);
            } else if (hasAbove) {
                value = (sumAbove + N / 2) >> Log2N;
            } else if (hasLeft) {
                value = (sumLeft + N / 2) >> Log2N;
            } else {
                value = 128;
            }
            for (int r = 0; r < N; ++r) std::memset(dst + r * stride, value, N);
            break;
        }
        case kModeTm: {
            // The row above in a local: the compiler then knows the rows written cannot
            // change it, and handles a whole row at a time.
            uint8_t top[N];
            std::memcpy(top, above, N);
            const int corner = above[-1];
            for (int r = 0; r < N; ++r) {
                const int left = dst[r * stride - 1] - corner;
                uint8_t* row = dst + r * stride;
                for (int c = 0; c < N; ++c) row[c] = Clamp255(top[c] + left);
            }
            break;
        }
        case kModeV:
            for (int r = 0; r < N; ++r) std::memcpy(dst + r * stride, above, N);
            break;
        default:  // kModeH
            for (int r = 0; r < N; ++r) std::memset(dst + r * stride, dst[r * stride - 1], N);
            break;
    }
}

}  // namespace

void PredictLuma16(int mode, uint8_t* dst, int stride, bool hasAbove, bool hasLeft) {
    PredictBlock<16, 4>(mode, dst, stride, hasAbove, hasLeft);
}

void PredictChroma8(int mode, uint8_t* dst, int stride, bool hasAbove, bool hasLeft) {
    PredictBlock<8, 3>(mode, dst, stride, hasAbove, hasLeft);
}

void PredictSubblock(int mode, uint8_t* dst, int stride) {
    const uint8_t* a = dst - stride;  // A0..A7 (A4..A7 above-right)
    const int P = a[-1];
    const int A0 = a[0], A1 = a[1], A2 = a[2], A3 = a[3], A4 = a[4], A5 = a[5], A6 = a[6], A7 = a[7];
    const int L0 = dst[-1], L1 = dst[stride - 1], L2 = dst[2 * stride - 1], L3 = dst[3 * stride - 1];
    // Edge sequence E0..E8 = L3, L2, L1, L0, P, A0, A1, A2, A3.
    const int E[9] = {L3, L2, L1, L0, P, A0, A1, A2, A3};
    uint8_t B[4][4];
    switch (mode) {
        case 0: {  // B_DC_PRED
            const uint8_t v = static_cast<uint8_t>((A0 + A1 + A2 + A3 + L0 + L1 + L2 + L3 + 4) >> 3);
            std::memset(B, v, sizeof(B));
            break;
        }
        case 1: {  // B_TM_PRED
            const int Ar[4] = {A0, A1, A2, A3};
            const int Lr[4] = {L0, L1, L2, L3};
            for (int r = 0; r < 4; ++r)
                for (int c = 0; c < 4; ++c) B[r][c] = Clamp255(Ar[c] + Lr[r] - P);
            break;
        }
        case 2: {  // B_VE_PRED
            const uint8_t v[4] = {Avg3(P, A0, A1), Avg3(A0, A1, A2), Avg3(A1, A2, A3), Avg3(A2, A3, A4)};
            for (int r = 0; r < 4; ++r) std::memcpy(B[r], v, 4);
            break;
        }
        case 3: {  // B_HE_PRED
            std::memset(B[0], Avg3(P, L0, L1), 4);
            std::memset(B[1], Avg3(L0, L1, L2), 4);
            std::memset(B[2], Avg3(L1, L2, L3), 4);
            std::memset(B[3], Avg3(L2, L3, L3), 4);
            break;
        }
        case 4:  // B_RD_PRED
            for (int r = 0; r < 4; ++r)
                for (int c = 0; c < 4; ++c) B[r][c] = Avg3(E[3 + c - r], E[4 + c - r], E[5 + c - r]);
            break;
        case 5:  // B_VR_PRED
            B[3][0] = Avg3(E[1], E[2], E[3]);
            B[2][0] = Avg3(E[2], E[3], E[4]);
            B[3][1] = B[1][0] = Avg3(E[3], E[4], E[5]);
            B[2][1] = B[0][0] = Avg2(E[4], E[5]);
            B[3][2] = B[1][1] = Avg3(E[4], E[5], E[6]);
            B[2][2] = B[0][1] = Avg2(E[5], E[6]);
            B[3][3] = B[1][2] = Avg3(E[5], E[6], E[7]);
            B[2][3] = B[0][2] = Avg2(E[6], E[7]);
            B[1][3] = Avg3(E[6], E[7], E[8]);
            B[0][3] = Avg2(E[7], E[8]);
            break;
        case 6: {  // B_LD_PRED
            const int A[8] = {A0, A1, A2, A3, A4, A5, A6, A7};
            for (int r = 0; r < 4; ++r)
                for (int c = 0; c < 4; ++c)
                    B[r][c] = (r + c == 6) ? Avg3(A6, A7, A7) : Avg3(A[r + c], A[r + c + 1], A[r + c + 2]);
            break;
        }
        case 7:  // B_VL_PRED
            B[0][0] = Avg2(A0, A1);
            B[1][0] = Avg3(A0, A1, A2);
            B[2][0] = B[0][1] = Avg2(A1, A2);
            B[1][1] = B[3][0] = Avg3(A1, A2, A3);
            B[2][1] = B[0][2] = Avg2(A2, A3);
            B[3][1] = B[1][2] = Avg3(A2, A3, A4);
            B[2][2] = B[0][3] = Avg2(A3, A4);
            B[3][2] = B[1][3] = Avg3(A3, A4, A5);
            B[2][3] = Avg3(A4, A5, A6);
            B[3][3] = Avg3(A5, A6, A7);
            break;
        case 8:  // B_HD_PRED
            B[3][0] = Avg2(E[0], E[1]);
            B[3][1] = Avg3(E[0], E[1], E[2]);
            B[2][0] = B[3][2] = Avg2(E[1], E[2]);
            B[2][1] = B[3][3] = Avg3(E[1], E[2], E[3]);
            B[2][2] = B[1][0] = Avg2(E[2], E[3]);
            B[2][3] = B[1][1] = Avg3(E[2], E[3], E[4]);
            B[1][2] = B[0][0] = Avg2(E[3], E[4]);
            B[1][3] = B[0][1] = Avg3(E[3], E[4], E[5]);
            B[0][2] = Avg3(E[4], E[5], E[6]);
            B[0][3] = Avg3(E[5], E[6], E[7]);
            break;
        default:  // 9: B_HU_PRED
            B[0][0] = Avg2(L0, L1);
            B[0][1] = Avg3(L0, L1, L2);
            B[0][2] = B[1][0] = Avg2(L1, L2);
            B[0][3] = B[1][1] = Avg3(L1, L2, L3);
            B[1][2] = B[2][0] = Avg2(L2, L3);
            B[1][3] = B[2][1] = Avg3(L2, L3, L3);
            B[2][2] = B[2][3] = B[3][0] = B[3][1] = B[3][2] = B[3][3] = static_cast<uint8_t>(L3);
            break;
    }
    for (int r = 0; r < 4; ++r) std::memcpy(dst + r * stride, B[r], 4);
}

}  // namespace quenvail::html::vp8
