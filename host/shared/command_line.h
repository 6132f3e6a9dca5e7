#pragma once
// The command line: --help and --version (and on Windows /? as well)
// answer instead of running; otherwise it gives the dialogue its first
// replies (join/given_replies.h):
//   linkweft [-o DESTINATION | --output=DESTINATION] [--] [SOURCE ...]

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "frame/ways_out.h"
#include "join/given_replies.h"
#include "join/progress_modes.h"

namespace linkweft {

// The system the program runs on: its exit statuses, its way of asking for
// help and where its manual is differ.
enum class HostSystem { posix, windows };

struct CommandLine {
  // The text to print on standard output instead of running: the usage for
  // --help (or /? on Windows), the version for --version, the first of
  // them deciding.
  std::optional<std::string> answer;
  // What is wrong with it (an unknown option, -o without a name or twice, a
  // name with a control character), as one line for standard error with
  // the usage; the run then ends with command_line_refused.
  std::optional<std::string> complaint;
  // The replies it gives.
  GivenReplies replies;
  // The most memory a mend from PAR2 volumes may hold (--mend-memory=).
  std::optional<std::size_t> mend_memory;
  // How a copy's progress shows (--progress=, else LINKWEFT_PROGRESS).
  std::optional<ProgressMode> progress;
};

// Takes LINKWEFT_PROGRESS's `value` (null when unset) where the command line
// chose no progress; one that is no mode is a complaint.
void take_progress_environment(CommandLine& command_line, const char* value);

// Reads `arguments` (argv without the program's name, in UTF-8).
CommandLine read_command_line(std::span<const std::string> arguments, HostSystem host);

// Answers for the command line on standard output or complains of it on
// standard error, when it asks so; returns the status to end with then.
std::optional<int> answer_command_line(const CommandLine& command_line);

}  // namespace linkweft
