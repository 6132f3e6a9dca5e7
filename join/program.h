#pragma once
// The whole program over a host's services: start-up checks, the dialogue,
// and the one way out that every run takes, whether it ends normally, by a
// break or by a failure.

#include "console/display.h"
#include "console/key_source.h"
#include "files/file_system.h"
#include "frame/machine_survey.h"
#include "frame/ways_out.h"
#include "join/copy_progress.h"
#include "join/digests.h"
#include "join/failure_line.h"
#include "join/given_replies.h"
#include "join/mending.h"
#include "join/progress_modes.h"
#include "join/thread_starter.h"

namespace linkweft {

// What a host gives the program to run on. Each service must outlive the
// run.
struct ProgramHost {
  Display& display;
  // Where a long copy's progress shows; a host with no room for it shows
  // nothing there.
  ProgressDisplay& progress;
  KeySource& keys;
  FileSystem& files;
  ThreadStarter& threads;
  // The digests a join is checked with against a checksum file.
  Digests& digests;
  // Told the run's fatal error, if it has one, for the line in words.
  FailureLine& failure_line;
  MachineSurvey survey;
  // How the host's system reports a run that a break ended.
  BreakStatuses break_statuses = shell_break_statuses;
  // The time that paces the progress and times a copy's transfers.
  CopyProgress::Now clock = CopyProgress::Clock::now;
  // The replies the command line gives, typed before the keyboard's.
  GivenReplies given{};
  // The most memory a mend from PAR2 volumes may hold.
  std::size_t mend_memory = Mending::default_memory;
  // How a copy's progress reaches the user, and where fd:N's lines go.
  ProgressMode progress_mode{};
  ProgressLines* progress_lines = nullptr;
  // Whether a person types the keys (at a terminal or the console), rather
  // than a script giving them (a file or a pipe): where the command line
  // leaves a question open, only a person can answer it.
  bool keys_typed = true;
};

// Runs the program on `host` and returns its exit status, as exit_status
// gives it with the host's break statuses, or 1 when a start-up check
// refuses. The display is left showing the final screen.
int run_program(const ProgramHost& host);

}  // namespace linkweft
