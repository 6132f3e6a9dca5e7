#pragma once
// What a running process holds, from /proc: for resource bounds on the real
// binary, read while it waits at a prompt.

#include <sys/types.h>

#include <cstdint>

namespace linkweft::testing {

// Whether the program is built with AddressSanitizer or ThreadSanitizer
// (its flags are the tests'). Their runtimes hold memory of their own (freed
// memory held back, shadow memory) and need descriptors of their own, so
// neither memory bounds nor descriptor limits tell anything about the
// program there.
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define LINKWEFT_UNDER_A_SANITIZER
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || defined(LINKWEFT_UNDER_A_SANITIZER)
inline constexpr bool sanitised_build = true;
#else
inline constexpr bool sanitised_build = false;
#endif

// The process's state letter from /proc: 'T' when stopped by a signal,
// 'S' or 'R' while it runs; '?' once it has gone.
char process_state(pid_t pid);

// Whether the process is blocked in poll with no time limit (not in a
// pause that ends by itself), from /proc/<pid>/syscall.
bool waits_without_time_limit(pid_t pid);

// Descriptors the process has open.
int open_descriptors(pid_t pid);
// Bytes of its memory resident now (VmRSS), and at most so far (VmHWM).
std::uint64_t resident_bytes(pid_t pid);
std::uint64_t peak_resident_bytes(pid_t pid);

}  // namespace linkweft::testing
