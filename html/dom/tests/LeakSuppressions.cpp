// The inline svg icons are drawn on the cairo canvas, which loads fonts through fontconfig:
// the canvas tests' leak suppressions, for the reason given there.
#include "html/canvas/tests/LeakSuppressions.cpp"
