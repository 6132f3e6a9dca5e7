#pragma once
// The pending break: set from signal handlers or a host's control-handler
// thread (and by the end of keyboard input), read and cleared by the main
// flow at its fixed points only.

namespace linkweft {

// What asked for the break; a run broken off before DONE! tells it by its
// exit status.
enum class BreakCause {
  interrupt,     // Ctrl+C, SIGINT, the break key in a script, Ctrl+Break
  hang_up,       // the terminal went away: SIGHUP, its end, a closed console
  keys_ran_out,  // a script's replies ended
};

// Async-signal-safe and safe from any thread: lock-free values. While a
// break is pending a second one keeps the first cause; a second interrupt
// after an interrupt is told by break_repeated, so that a copy that the
// first one lets finish can stop at once.
void set_pending_break(BreakCause cause = BreakCause::interrupt);
void clear_pending_break();
bool break_pending();
bool break_repeated();
// Whether the break pending came from outside: an interrupt or a hang-up,
// not the end of a script's replies.
bool break_from_outside();

// What take_break throws once the break is cleared; the frame catches it,
// discards the keys typed ahead and takes the normal end.
struct BreakTaken {
  BreakCause cause;
  // Taken while the files were being closed: they are closed without
  // waiting for the disk, as after a termination.
  bool at_once = false;
};

// Clears the pending break and ends the run. Never returns.
[[noreturn]] void take_break(bool at_once = false);

}  // namespace linkweft
