// ThreadSanitizer sees only instrumented code. Qt and glibc are not instrumented: the reference
// counts of implicitly shared Qt texts are released inside libQt6Core, and glibc's tzset guards
// its state with an internal lock, so both look like races. Only reports raised from inside those
// libraries are silenced; the discovery code under test stays fully checked.
extern "C" const char* __tsan_default_suppressions() {
    return "called_from_lib:libQt6Core.so.6\n"
           "race:tzset_internal\n";
}
