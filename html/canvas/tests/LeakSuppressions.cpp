// The leak checker's suppressions for the canvas tests.
//
// fontconfig keeps the elements of a pattern through an offset from the pattern rather than
// a pointer, so the leak checker, which looks for pointers, can take live patterns for lost.
// It shows when several test processes read and rewrite the shared font caches at once:
// fontconfig then builds its sets anew, and a few of them are reported at exit now and then.
// Every frame of those reports is inside fontconfig; leaks of the canvas's own objects are
// still reported.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
