#pragma once
// For a program that loads the Qt desktop, included by exactly one of its sources. The system's
// font library keeps its configuration until the process ends, and LeakSanitizer reports that as
// a leak at exit; the suppression names that library only.

#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}
#endif
