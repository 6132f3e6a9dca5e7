#pragma once
// A script's keys ended while the dialogue still waited for one: a run that
// otherwise looks like a break, so it is told apart by a line on standard
// error and an exit status of its own.

namespace linkweft {

// Writes the line, on a row of its own after a screen drawn on the terminal
// (`after_a_screen`), as the error line is; returns the exit status to end
// with.
int report_keys_ran_out(bool after_a_screen);

}  // namespace linkweft
