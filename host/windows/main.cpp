// Puts the program on this process's console (or, without one, on its
// standard handles) and on the Windows file system, runs it, and gives the
// console back as it was found.

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <exception>

#include "host/shared/command_line.h"
#include "host/shared/keys_ran_out.h"
#include "host/windows/console_device.h"
#include "host/windows/console_display.h"
#include "host/windows/console_key_source.h"
#include "host/windows/machine_survey.h"
#include "host/windows/stream_host.h"
#include "host/windows/windows_file_system.h"
#include "join/program.h"

namespace {

using namespace linkweft;

int run_on_console(ConsoleDevice& device, FileSystem& files, const MachineSurvey& survey) {
  ConsoleDisplay display(device);
  ConsoleKeySource keys(device);
  const int status = run_program(display, keys, files, survey, display);
  display.finish();
  return status;
}

// As the terminal host does when a script's keys end while the dialogue
// still waits for one: told apart from a break by its status and a line.
int run_on_standard_handles(FileSystem& files, const MachineSurvey& survey) {
  StreamOutput output(GetStdHandle(STD_OUTPUT_HANDLE));
  TranscriptDisplay display(output, Transcript::Paper::file, 80);
  StreamKeySource keys(GetStdHandle(STD_INPUT_HANDLE));
  const int status = run_program(display, keys, files, survey);
  display.finish();
  if (status != 0 || !keys.ran_out()) return status;
  return report_keys_ran_out(false);
}

}  // namespace

int main(int argc, char* argv[]) {
  // Opening the console tries again when this fails.
  install_control_handler();
  if (print_command_line_answer(argc, argv)) return EXIT_SUCCESS;
  const MachineSurvey survey = survey_machine();
  WindowsFileSystem files;
  std::unique_ptr<ConsoleDevice> device;
  try {
    device = ConsoleDevice::open();
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "linkweft: the console cannot be used: %s\n", failure.what());
    return EXIT_FAILURE;
  }
  return device ? run_on_console(*device, files, survey) : run_on_standard_handles(files, survey);
}
