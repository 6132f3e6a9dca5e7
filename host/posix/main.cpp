// Puts the program on this machine's terminal and file system, runs it, and
// gives the terminal back as it was found.

#include <cstdio>
#include <cstdlib>
#include <exception>

#include "join/program.h"
#include "host/posix/machine_survey.h"
#include "host/posix/posix_file_system.h"
#include "host/posix/terminal_device.h"
#include "host/posix/terminal_display.h"
#include "host/posix/terminal_keys.h"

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
  return status;
}
