#pragma once
// The program on a POSIX terminal, from the command line to the exit
// status, for a host's main to call with what only it has: its file system
// and its survey of the machine. The order of main (host/README.md) is
// here: the command line answered or refused; the terminal opened and the
// display chosen (a grid on a terminal that draws, else a transcript); the
// program run; the terminal given back; the failure line written; the run
// ended by the signal that ended it, or with its status.

#include "files/file_system.h"
#include "frame/machine_survey.h"

namespace linkweft {

// Runs the program with the arguments of `argv` on `files`; returns the
// status to exit with (or does not return, where a signal ended the run).
int run_on_a_terminal(int argc, char* argv[], FileSystem& files, const MachineSurvey& survey);

}  // namespace linkweft
