#pragma once
// For a program that loads the Qt desktop, included by exactly one of its sources. The system's
// font library and its message bus library keep their state until the process ends, and so does
// Qt's bus module (its connection thread) once a program has joined the session bus; LeakSanitizer
// reports that as a leak at exit, and the suppressions name those libraries only.

// GCC tells an AddressSanitizer build by a macro, clang by a feature.
#if defined(__SANITIZE_ADDRESS__)
#define KESTRUNE_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KESTRUNE_LEAK_CHECKED 1
#endif
#endif

#if defined(KESTRUNE_LEAK_CHECKED)
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n"
           "leak:libdbus-1.so\n"
           "leak:libQt6DBus.so\n";
}
#endif
