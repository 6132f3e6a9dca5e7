// Puts the program on this machine's terminal and file system, runs it, and
// gives the terminal back as it was found.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>

#include "join/program.h"
#include "host/posix/machine_survey.h"
#include "host/posix/posix_file_system.h"
#include "host/posix/terminal_device.h"
#include "host/posix/terminal_display.h"
#include "host/posix/terminal_keys.h"

namespace {

// A script's keys ended while the dialogue still waited for one: a run that
// otherwise looks like a break, so it is told apart. On a terminal the line
// starts on a row of its own, as the error line does.
int report_keys_ran_out() {
  if (isatty(STDERR_FILENO) == 1) std::fputc('\n', stderr);
  std::fputs("linkweft: standard input ended before the dialogue did\n", stderr);
  return linkweft::keys_ran_out_status;
}

}  // namespace

int main() {
  using namespace linkweft;
  std::unique_ptr<TerminalDevice> device;
  try {
    device = TerminalDevice::open();
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "linkweft: no terminal to run on: %s\n", failure.what());
    return EXIT_FAILURE;
  }
  TerminalDisplay display(*device, color_mode_from_environment(std::getenv("NO_COLOR"), std::getenv("COLORTERM")));
  TerminalKeySource keys(*device);
  PosixFileSystem files;
  const int status = run_program(display, keys, files, survey_machine());
  display.finish();
  device->restore();
  // Only a wait for a key can find the end of the keys, and the break it
  // sets ends the run at that wait: with status 0, unless a termination came
  // first.
  if (status == 0 && device->keys_ran_out()) return report_keys_ran_out();
  return status;
}
