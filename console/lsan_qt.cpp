// Leak-checker suppressions for the sanitizer build of the console and its
// tests. The distribution's Qt keeps a few objects of its own alive past
// exit (allocated and owned inside QtCore, with no frame of ours on the
// stack); only allocations made inside Qt's libraries are suppressed.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
    return "leak:libQt6Core.so\n"
           "leak:libQt6Gui.so\n"
           "leak:libQt6Widgets.so\n";
}
