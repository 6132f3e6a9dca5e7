#pragma once
// The arguments the program answers instead of running: --help and
// --version, and on Windows /? as well. Every other argument is ignored.

#include <optional>
#include <span>
#include <string>

namespace linkweft {

// The system the program runs on: its exit statuses, its way of asking for
// help and where its manual is differ.
enum class HostSystem { posix, windows };

// The text to print on standard output for `arguments` (argv without the
// program's name): the usage for --help (or /? on Windows), the version for
// --version, the first of them deciding; nothing when none is there, so the
// dialogue runs.
std::optional<std::string> command_line_answer(std::span<char* const> arguments, HostSystem host);

// Prints the answer for the whole of `argv` (the program's name first) on
// standard output, when there is one; whether there was, the program's
// work then being done.
bool print_command_line_answer(int argc, char* const argv[], HostSystem host);

}  // namespace linkweft
