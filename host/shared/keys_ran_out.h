#pragma once
// A script's keys ended before DONE!: besides its exit status of its own,
// a line on standard error tells it.

namespace linkweft {

// Writes the line, on a row of its own after a screen drawn on the terminal
// (`after_a_screen`), as the error line is; returns the exit status to end
// with.
int report_keys_ran_out(bool after_a_screen);

}  // namespace linkweft
