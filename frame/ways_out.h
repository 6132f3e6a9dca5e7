#pragma once
// The ways a run is left before its dialogue ends: a fatal error, a break or
// a termination. This is the one place that catches what raise_fatal_error,
// take_break and take_pending_termination throw, so whatever called them
// unwinds to here and the normal end still runs after.

#include <functional>
#include <optional>

#include "frame/fatal_error.h"
#include "frame/pending_break.h"

namespace linkweft {

// Exit statuses besides 0 and the error numbers (5 to 76): a run refused by
// a start-up check or for its command line; a run whose keys came from a
// script (a pipe or a file)
// that ran out before DONE!; a run ended by a termination, as a shell
// reports one ended by SIGTERM.
inline constexpr int startup_refused = 1;
// A command line that cannot be read, or whose replies leave a question
// that no one is there to answer: nothing was drawn or made.
inline constexpr int command_line_refused = 2;
inline constexpr int keys_ran_out_status = 3;
inline constexpr int termination_status = 143;

// The statuses of a run that a break ended before DONE!, as the host's
// system reports a program ended that way.
struct BreakStatuses {
  int interrupt;
  int hang_up;
};
// As a shell reports a program ended by SIGINT (130) or SIGHUP (129).
inline constexpr BreakStatuses shell_break_statuses{130, 129};

struct RunEnd {
  std::optional<BreakCause> break_taken;
  bool termination_taken = false;
  // The files are closed without waiting for the disk: after a termination,
  // or a break taken while they were being closed.
  bool close_at_once = false;
  std::optional<FatalError> failure;  // set after a fatal error
  // The files were closed and DONE! shown: the join is complete, whatever
  // the last reply does.
  bool dialogue_complete = false;
};

// Runs `dialogue` and tells how it ended. Running out of memory is a fatal
// error too: 14 at the current statement.
RunEnd run_to_its_end(const std::function<void()>& dialogue);

// The error number after a fatal error, termination_status after a
// termination; after a break before DONE!, keys_ran_out_status when a
// script's replies ended, else the host's status for the break; otherwise
// (the normal end, a break after DONE!) 0.
int exit_status(const RunEnd& end, const BreakStatuses& statuses);

}  // namespace linkweft
