// sanitizer_defaults.cc -- linked into every program of the sanitizer build. Left to their own
// defaults the sanitizers end a process with status 1 after a report, which is also the
// status of every fatal error of the system: a test expecting a refused file would pass over
// an out-of-bounds write. Aborting gives a status no run of the system ever has. Settings in
// ASAN_OPTIONS and UBSAN_OPTIONS still win over these.
extern "C" const char *__asan_default_options()
{
    return "abort_on_error=1:detect_leaks=1";
}

extern "C" const char *__ubsan_default_options()
{
    return "abort_on_error=1:halt_on_error=1:print_stacktrace=1";
}
