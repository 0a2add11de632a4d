// Linked into the program only under the address sanitizer: leaks in system
// libraries that the program cannot free. Qt's D-Bus link (accessibility,
// the desktop's settings) leaves libdbus's buffers allocated at exit.
extern "C" const char* __lsan_default_suppressions();

extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }
