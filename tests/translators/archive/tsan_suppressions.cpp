// libarchive converts archive times with mktime, which re-reads the time zone each time TZ is unset.
// glibc guards that with a lock of its own that ThreadSanitizer cannot see, so concurrent archive reads
// show up as a race inside tzset_internal that is not one.
extern "C" const char* __tsan_default_suppressions() {
    return "race:tzset_internal\n";
}
