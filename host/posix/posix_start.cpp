#include "host/posix/posix_start.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/posix/signal_free_threads.h"
#include "host/posix/terminal_device.h"
#include "host/posix/terminal_display.h"
#include "host/posix/terminal_key_source.h"
#include "host/shared/command_line.h"
#include "host/shared/descriptor_lines.h"
#include "host/shared/failure_words.h"
#include "host/shared/keys_ran_out.h"
#include "host/shared/library_digests.h"
#include "host/shared/transcript_display.h"
#include "join/program.h"

namespace linkweft {

namespace {

// What every run shares, whatever its display.
struct Start {
  FileSystem& files;
  const MachineSurvey& survey;
  const CommandLine& command_line;
};

// A display that draws a grid has room for a copy's progress too; a
// transcript shows none.
template <typename ChosenDisplay>
int run_on(ChosenDisplay& display, TerminalDevice& device, FailureLine& failure_line, const Start& start) {
  TerminalKeySource keys(device);
  SignalFreeThreads threads;
  LibraryDigests digests;
  ProgramHost host{display, display, keys, start.files, threads, digests, failure_line, start.survey};
  host.given = start.command_line.replies;
  if (start.command_line.mend_memory) host.mend_memory = *start.command_line.mend_memory;
  std::optional<DescriptorLines> lines;
  if (start.command_line.progress) {
    host.progress_mode = *start.command_line.progress;
    if (host.progress_mode.kind == ProgressMode::Kind::lines)
      host.progress_lines = &lines.emplace(host.progress_mode.descriptor);
  }
  host.keys_typed = !device.keys_from_script();
  const int status = run_program(host);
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

}  // namespace

int run_on_a_terminal(int argc, char* argv[], FileSystem& files, const MachineSurvey& survey) {
  CommandLine command_line =
      read_command_line(std::vector<std::string>(argv + std::min(argc, 1), argv + argc), HostSystem::posix);
  take_progress_environment(command_line, std::getenv("LINKWEFT_PROGRESS"));
  if (const std::optional<int> status = answer_command_line(command_line)) return *status;
  if (progress_descriptor_closed(command_line.progress)) return command_line_refused;
  std::unique_ptr<TerminalDevice> device;
  try {
    device = TerminalDevice::open();
  } catch (const std::exception& failure) {
    // No terminal is needed (a transcript goes anywhere): what failed is
    // what the device itself needs, its wake-up pipe.
    std::fprintf(stderr, "linkweft: cannot start: %s\n", failure.what());
    return EXIT_FAILURE;
  }
  const Start start{files, survey, command_line};
  StandardErrorLine failure_line;
  int status = 0;
  if (!device->output_is_terminal() || is_dumb(std::getenv("TERM"))) {
    device->keep_output_plain();
    DeviceOutput output(*device);
    const auto paper = device->output_is_terminal() ? Transcript::Paper::dumb_terminal : Transcript::Paper::file;
    TranscriptDisplay display(output, paper, device->size().columns);
    status = run_on(display, *device, failure_line, start);
  } else {
    TerminalDisplay display(*device, color_mode_from_environment(std::getenv("NO_COLOR"), std::getenv("COLORTERM")));
    status = run_on(display, *device, failure_line, start);
  }
  device->restore();
  failure_line.write();
  end_by_the_signal_of(status);
  if (status == keys_ran_out_status) return report_keys_ran_out(isatty(STDERR_FILENO) == 1);
  return status;
}

}  // namespace linkweft
