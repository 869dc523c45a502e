// The leak checker's suppressions for the engine control tests: fontconfig holds its
// patterns' elements through offsets rather than pointers, so live patterns of the canvases
// and of GTK's text look lost at exit. Every frame of those reports is inside fontconfig;
// leaks of the controls' own objects are still reported.
//
// The file chooser watches the folder it shows; GIO ends that watch on a worker thread of
// its own, and a test process that ends right after the chooser closed leaves the watch's
// records behind. The windows never call GIO themselves, so only the toolkit's allocations
// are passed over.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\nleak:libgio-2.0.so\n"; }
