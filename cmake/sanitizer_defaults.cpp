// The sanitized build's own options, compiled into each of its programs. A program started through
// the elevation helper (or one that clears its environment itself, as OndixAdmin does) gets none of
// its caller's variables; without these it would run with the sanitizers' defaults: leak checks on,
// and a report from a library that is suppressed everywhere else ending it. ASAN_OPTIONS and
// UBSAN_OPTIONS, where set, still override what is given here.
extern "C" {

const char* __asan_default_options() { return "detect_leaks=0:abort_on_error=0"; }

const char* __ubsan_default_options() {
    return "print_stacktrace=1:halt_on_error=1:suppressions=" ONDIX_UBSAN_SUPPRESSIONS;
}

}  // extern "C"
