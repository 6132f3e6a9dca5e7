// Puts the program on this process's console and standard handles and on
// the Windows file system, runs it, and gives the console back as it was
// found.
//
// The screen is drawn in the console when standard output is the console;
// otherwise standard output gets the transcript, in CR LF lines, and the
// console shows nothing. The keys are the console's when standard input is
// the console, else they come from standard input (a file or a pipe), with
// the console's Ctrl+C and Ctrl+Break still the break. Without any console
// both standard handles serve.

#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/shared/command_line.h"
#include "host/shared/descriptor_lines.h"
#include "host/shared/failure_words.h"
#include "host/shared/keys_ran_out.h"
#include "host/shared/library_digests.h"
#include "host/windows/console_device.h"
#include "host/windows/console_display.h"
#include "host/windows/console_key_source.h"
#include "host/windows/machine_survey.h"
#include "host/windows/stream_host.h"
#include "host/windows/wide_text.h"
#include "host/windows/windows_file_system.h"
#include "host/windows/windows_threads.h"
#include "join/program.h"

namespace {

using namespace linkweft;

// As Windows reports a console program that Ctrl+C ended: what a script
// or a parent tests for already, and what closing the console gives too.
constexpr int control_c_exit = static_cast<int>(0xC000013Au);
constexpr BreakStatuses windows_break_statuses{control_c_exit, control_c_exit};

constexpr const char* text_line_end = "\r\n";

bool is_console(HANDLE handle) {
  DWORD mode = 0;
  return GetConsoleMode(handle, &mode) != 0;
}

// What every run shares, whatever its display and keys.
struct Start {
  FileSystem& files;
  MachineSurvey survey;
  GivenReplies given;
  std::optional<std::size_t> mend_memory;
  std::optional<ProgressMode> progress;
};

// A display that draws a grid has room for a copy's progress too; a
// transcript shows none.
template <typename ChosenDisplay>
int run_with(ChosenDisplay& display, KeySource& keys, bool keys_typed, const Start& start) {
  WindowsThreads threads;
  LibraryDigests digests;
  StandardErrorLine failure_line;
  ProgramHost host{display, display,      keys,         start.files,           threads,
                   digests, failure_line, start.survey, windows_break_statuses};
  host.given = start.given;
  if (start.mend_memory) host.mend_memory = *start.mend_memory;
  std::optional<DescriptorLines> lines;
  if (start.progress) {
    host.progress_mode = *start.progress;
    if (host.progress_mode.kind == ProgressMode::Kind::lines)
      host.progress_lines = &lines.emplace(host.progress_mode.descriptor);
  }
  host.keys_typed = keys_typed;
  const int status = run_program(host);
  display.finish();
  failure_line.write();
  return status == keys_ran_out_status ? report_keys_ran_out(false) : status;
}

template <typename ChosenDisplay>
int run_on_display(ChosenDisplay& display, ConsoleDevice* device, bool keys_typed, const Start& start) {
  if (keys_typed) {
    ConsoleKeySource keys(*device);
    return run_with(display, keys, true, start);
  }
  StreamKeySource keys(GetStdHandle(STD_INPUT_HANDLE), device != nullptr ? device->wake_handle() : nullptr);
  return run_with(display, keys, false, start);
}

int run(ConsoleDevice* device, bool screen_on_console, bool keys_typed, const Start& start) {
  if (screen_on_console) {
    ConsoleDisplay display(*device);
    return run_on_display(display, device, keys_typed, start);
  }
  StreamOutput output(GetStdHandle(STD_OUTPUT_HANDLE));
  TranscriptDisplay display(output, Transcript::Paper::file, 80, text_line_end);
  return run_on_display(display, device, keys_typed, start);
}

// The arguments as Windows gives them, in UTF-16, turned into UTF-8: a
// dropped file's name holds any character.
std::vector<std::string> arguments_in_utf8() {
  int count = 0;
  LPWSTR* const wide = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> arguments;
  for (int i = 1; wide != nullptr && i < count; ++i) arguments.push_back(utf8_keeping_unpaired_surrogates(wide[i]));
  LocalFree(wide);
  return arguments;
}

// Whether the files came by a drop on linkweft.exe (or a shortcut): the
// console is this process's alone, as no shell started it, and sources
// came without -o.
bool started_by_a_drop(const GivenReplies& given) {
  DWORD processes[2] = {};
  return !given.destination && !given.sources.empty() && GetConsoleProcessList(processes, 2) == 1;
}

}  // namespace

int main() {
  // Opening the console tries again when this fails.
  install_control_handler();
  CommandLine command_line = read_command_line(arguments_in_utf8(), HostSystem::windows);
  take_progress_environment(command_line, std::getenv("LINKWEFT_PROGRESS"));
  if (const std::optional<int> status = answer_command_line(command_line)) return *status;
  if (progress_descriptor_closed(command_line.progress)) return command_line_refused;
  command_line.replies.dropped = started_by_a_drop(command_line.replies);
  WindowsFileSystem files;
  const Start start{files, survey_machine(), command_line.replies, command_line.mend_memory, command_line.progress};
  const bool screen_on_console = is_console(GetStdHandle(STD_OUTPUT_HANDLE));
  const bool keys_typed = is_console(GetStdHandle(STD_INPUT_HANDLE));
  std::unique_ptr<ConsoleDevice> device;
  try {
    device = ConsoleDevice::open(screen_on_console);
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "linkweft: the console cannot be used: %s\n", failure.what());
    return EXIT_FAILURE;
  }
  return run(device.get(), screen_on_console && device, keys_typed && device, start);
}
