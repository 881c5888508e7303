// ThreadSanitizer sees only instrumented code. Qt, glibc and the prebuilt cpp-httplib are not
// instrumented: the reference counts of implicitly shared Qt data are released inside
// libQt6Core, glibc's tzset guards its state with an internal lock, and the server library
// synchronises internally, so all of these look like races. Only reports raised from inside those
// libraries are silenced; the code under test stays fully checked. Compiled into every program
// that runs as or beside a test (fut_tsan_suppressions): a report from the server library once
// ended the camera simulator in the middle of a test, which then failed on the requests that
// followed.
extern "C" const char* __tsan_default_suppressions() {
    return "called_from_lib:libQt6Core.so.6\n"
           "called_from_lib:libcpp-httplib.so\n"
           "race:tzset_internal\n";
}
