#pragma once
// The ways a run is left before its dialogue ends: a fatal error, a break or
// a termination. This is the one place that catches what raise_fatal_error,
// take_break and take_pending_termination throw, so whatever called them
// unwinds to here and the normal end still runs after.

#include <functional>
#include <optional>

#include "frame/fatal_error.h"

namespace linkweft {

// Exit statuses besides 0 and the error numbers (5 to 76): a run refused by
// a start-up check; a run whose keys came from a script (a pipe or a file)
// that ran out before the dialogue's end, which the host finds out; a run
// ended by a termination, as a shell reports one ended by SIGTERM.
inline constexpr int startup_refused = 1;
inline constexpr int keys_ran_out_status = 3;
inline constexpr int termination_status = 143;

struct RunEnd {
  bool break_taken = false;
  bool termination_taken = false;
  std::optional<FatalError> failure;  // set after a fatal error
};

// Runs `dialogue` and tells how it ended. Running out of memory is a fatal
// error too: 14 at the current statement.
RunEnd run_to_its_end(const std::function<void()>& dialogue);

// 0 after the normal end or a break, the error number after a fatal error,
// termination_status after a termination.
int exit_status(const RunEnd& end);

}  // namespace linkweft
