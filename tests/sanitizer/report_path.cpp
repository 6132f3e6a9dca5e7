// Linked into the program in sanitizer builds only. The tests start it with
// a scrubbed environment, which no ASAN_OPTIONS reaches, and it owns the
// terminal, where a report would vanish under the screen: so its reports go
// to files, which run-tests checks for.

extern "C" const char* __asan_default_options() { return "log_path=" LINKWEFT_SANITIZER_REPORT; }
extern "C" const char* __ubsan_default_options() { return "log_path=" LINKWEFT_SANITIZER_REPORT; }
extern "C" const char* __tsan_default_options() { return "log_path=" LINKWEFT_SANITIZER_REPORT; }
