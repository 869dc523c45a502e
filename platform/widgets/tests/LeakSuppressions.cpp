// The leak checker's suppressions for the widget tests.
//
// GTK's text rendering keeps fontconfig's pattern sets for the life of the process, and
// fontconfig holds their elements through offsets rather than pointers, so the leak checker
// takes live patterns for lost at exit. Every frame of those reports is inside fontconfig;
// leaks of the widget set's own objects are still reported.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
