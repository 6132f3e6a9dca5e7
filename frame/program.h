#pragma once
// The program frame: start-up checks, the dialogue, and the one way out that
// every run takes, whether it ends normally, by a break or by a failure.

#include "frame/startup_checks.h"
#include "host/display.h"
#include "host/file_system.h"
#include "host/key_source.h"

namespace linkweft {

// Exit status of a run refused by a start-up check.
inline constexpr int startup_refused = 1;

// Runs the program on the given host and returns its exit status: 0 after the
// normal end or a break, the error number after a fatal error, 1 when a
// start-up check refuses. The display is left showing the final screen.
int run_program(Display& display, KeySource& keys, FileSystem& files, const MachineSurvey& survey);

}  // namespace linkweft
