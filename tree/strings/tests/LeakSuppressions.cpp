// The string tree measures through the canvas: the canvas tests' leak suppressions apply.
#include "html/canvas/tests/LeakSuppressions.cpp"
