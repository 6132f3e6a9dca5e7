#pragma once
// The whole program over a host's three services: start-up checks, the
// dialogue, and the one way out that every run takes, whether it ends
// normally, by a break or by a failure.

#include "console/display.h"
#include "console/key_source.h"
#include "files/file_system.h"
#include "frame/machine_survey.h"
#include "frame/ways_out.h"
#include "join/copy_progress.h"

namespace linkweft {

// Runs the program on the given host and returns its exit status, as
// exit_status gives it with the host's `break_statuses`, or 1 when a
// start-up check refuses. The display is left showing the final screen. A
// long copy's progress is shown on `progress`.
int run_program(Display& display, KeySource& keys, FileSystem& files, const MachineSurvey& survey,
                ProgressDisplay& progress, const BreakStatuses& break_statuses = shell_break_statuses);
// As above, for a host with nowhere to show a copy's progress (a transcript).
int run_program(Display& display, KeySource& keys, FileSystem& files, const MachineSurvey& survey,
                const BreakStatuses& break_statuses = shell_break_statuses);

}  // namespace linkweft
