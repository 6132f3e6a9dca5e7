// Puts the program on this machine's terminal and file system, runs it, and
// gives the terminal back as it was found.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <span>
#include <string_view>

#include "host/posix/machine_survey.h"
#include "host/posix/posix_file_system.h"
#include "host/posix/terminal_device.h"
#include "host/posix/terminal_display.h"
#include "host/posix/terminal_keys.h"
#include "host/shared/command_line.h"
#include "host/shared/transcript_display.h"
#include "join/program.h"

namespace linkweft {
namespace {

template <typename ChosenDisplay>
int run_on(ChosenDisplay& display, TerminalDevice& device) {
  TerminalKeySource keys(device);
  PosixFileSystem files;
  const int status = run_program(display, keys, files, survey_machine());
  display.finish();
  return status;
}

// The terminal device as a transcript's output: written from the foreground
// only, as job control expects.
class DeviceOutput : public TranscriptOutput {
 public:
  explicit DeviceOutput(TerminalDevice& device) : device_(device) {}
  void write(std::string_view bytes) override {
    if (device_.wait_for_foreground()) device_.write_all(bytes);
  }

 private:
  TerminalDevice& device_;
};

// A terminal that can only print (an editor's shell buffer) gets the
// dialogue as plain text, and so does a file or a pipe.
bool is_dumb(const char* term) { return term != nullptr && std::string_view(term) == "dumb"; }

// A script's keys ended before DONE!: the status tells it, and a line says
// it. On a terminal the line starts on a row of its own, as the error line
// does.
void report_keys_ran_out() {
  if (isatty(STDERR_FILENO) == 1) std::fputc('\n', stderr);
  std::fputs("linkweft: standard input ended before the dialogue did\n", stderr);
}

}  // namespace
}  // namespace linkweft

int main(int argc, char* argv[]) {
  using namespace linkweft;
  if (const auto answer = command_line_answer(std::span<char* const>(argv + 1, argv + argc), HostSystem::posix)) {
    std::fwrite(answer->data(), 1, answer->size(), stdout);
    return EXIT_SUCCESS;
  }
  std::unique_ptr<TerminalDevice> device;
  try {
    device = TerminalDevice::open();
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "linkweft: no terminal to run on: %s\n", failure.what());
    return EXIT_FAILURE;
  }
  int status = 0;
  if (!device->output_is_terminal() || is_dumb(std::getenv("TERM"))) {
    device->keep_output_plain();
    DeviceOutput output(*device);
    const auto paper = device->output_is_terminal() ? Transcript::Paper::dumb_terminal : Transcript::Paper::file;
    TranscriptDisplay display(output, paper, device->size().columns);
    status = run_on(display, *device);
  } else {
    TerminalDisplay display(*device, color_mode_from_environment(std::getenv("NO_COLOR"), std::getenv("COLORTERM")));
    status = run_on(display, *device);
  }
  device->restore();
  if (status == keys_ran_out_status) report_keys_ran_out();
  return status;
}
