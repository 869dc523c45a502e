#pragma once
// The dash pattern of a straight dotted or dashed border side, fitted to its length so that
// whole dots or dashes fill it.

#include <cstdint>

namespace quenvail::html {

struct TBorderDashes {
    double on = 0, off = 0;  // user units
    double offset = 0;       // into the pattern where the side begins
    bool roundCaps = false;  // dots are zero-length dashes drawn by their round caps
};

// For style 2 (dotted) one dot every period, the period length / round(length / 2 width);
// for style 3 (dashed) periods of length / round(length / 3 width), two thirds dash, begun
// half way into a dash so that both ends get half dashes. Rounding ties go to even; at least
// one period. A length or width not above 0 gives no dashes (on and off 0).
TBorderDashes FitBorderDashes(uint8_t style, double width, double length);

}  // namespace quenvail::html
