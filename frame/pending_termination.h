#pragma once
// The pending termination: a request from outside (SIGTERM on Linux) to end
// the run now. Unlike the break it is also taken between the transfers of a
// copy, so that a long copy does not hold the run; and the run then ends
// with its own exit status.

namespace linkweft {

// Async-signal-safe and safe from any thread: a single lock-free value.
// Nothing clears it: once asked, the run ends.
void set_pending_termination();
bool termination_pending();

// What take_pending_termination throws; the frame catches it and takes the
// normal end, as after a break.
struct TerminationTaken {};

// Ends the run when a termination is pending; returns at once otherwise.
void take_pending_termination();

// After the last source, where no prompt comes before DONE!: ends the run
// when a termination or a break from outside is pending, so that a stop
// during the closing flush, the check or a mend is taken at once, and
// before anything the check would say. Either closes the files without
// waiting for the disk.
void take_stop_before_done();

}  // namespace linkweft
