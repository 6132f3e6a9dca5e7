#pragma once
// The ways a run is left before its dialogue ends: a fatal error or a break.
// This is the one place that catches what raise_fatal_error and take_break
// throw, so whatever called them unwinds to here and the normal end still
// runs after.

#include <functional>
#include <optional>

#include "frame/fatal_error.h"

namespace linkweft {

// Exit status of a run refused by a start-up check.
inline constexpr int startup_refused = 1;

struct RunEnd {
  bool break_taken = false;
  std::optional<FatalError> failure;  // set after a fatal error
};

// Runs `dialogue` and tells how it ended. Running out of memory is a fatal
// error too: 14 at the current statement.
RunEnd run_to_its_end(const std::function<void()>& dialogue);

// 0 after the normal end or a break, the error number after a fatal error.
int exit_status(const RunEnd& end);

}  // namespace linkweft
