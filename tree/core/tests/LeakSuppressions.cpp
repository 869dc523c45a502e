// The leak checker's suppressions for the tree's tests, which measure and draw text on the
// engine's canvas.
//
// fontconfig keeps the elements of a pattern through an offset from the pattern rather than
// a pointer, so the leak checker, which looks for pointers, can take live patterns for lost.
// Every frame of those reports is inside fontconfig; leaks of the tree's own objects are
// still reported.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
