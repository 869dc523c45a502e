// The lists measure their captions through the canvas: the canvas tests' leak suppressions
// apply.
#include "html/canvas/tests/LeakSuppressions.cpp"
