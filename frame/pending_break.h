#pragma once
// The pending break: set from signal handlers or a host's control-handler
// thread (and by the end of keyboard input), read and cleared by the main
// flow at its fixed points only.

namespace linkweft {

// Async-signal-safe and safe from any thread: a single lock-free flag.
void set_pending_break();
void clear_pending_break();
bool break_pending();

// What take_break throws once the break is cleared; the frame catches it,
// discards the keys typed ahead and takes the normal end.
struct BreakTaken {};

// Clears the pending break and ends the run. Never returns.
[[noreturn]] void take_break();

}  // namespace linkweft
