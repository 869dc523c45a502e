// The leak checker's suppressions for the host's tests, which show the tree in GTK windows.
//
// GTK's text rendering keeps fontconfig's patterns for the life of the process, held through
// offsets rather than pointers, which the leak checker takes for lost at exit. Every frame of
// those reports is inside fontconfig; leaks of the tree's and the host's objects are still
// reported.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
