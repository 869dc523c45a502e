// The SVG tests draw text through fontconfig too (the text runs beside rsvg-convert): the
// canvas tests' leak suppressions, for the reason given there.
#include "html/canvas/tests/LeakSuppressions.cpp"
