// The leak checker's suppressions for the engine control tests: fontconfig holds its
// patterns' elements through offsets rather than pointers, so live patterns of the canvases
// and of GTK's text look lost at exit. Every frame of those reports is inside fontconfig;
// leaks of the controls' own objects are still reported.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
