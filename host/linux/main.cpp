// Puts the program on this machine's terminal and file system, runs it, and
// gives the terminal back as it was found (host/posix/posix_start.h).

#include "host/linux/linux_file_system.h"
#include "host/linux/machine_survey.h"
#include "host/posix/posix_start.h"
#include "host/posix/terminal_device.h"

// The break and termination signals are ours before the shared libraries
// and the C++ run-time start: the dynamic loader runs these entries first.
[[gnu::used,
  gnu::section(".preinit_array")]] static void (*const break_signals_first)() = linkweft::take_over_break_signals;

int main(int argc, char* argv[]) {
  linkweft::LinuxFileSystem files;
  return linkweft::run_on_a_terminal(argc, argv, files, linkweft::survey_machine());
}
