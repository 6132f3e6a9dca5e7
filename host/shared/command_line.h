#pragma once
// The two arguments the program answers instead of running: --help and
// --version. Every other argument is ignored.

#include <optional>
#include <span>
#include <string_view>

namespace linkweft {

// The text to print on standard output for `arguments` (argv without the
// program's name): the usage for --help, the version for --version, the
// first of them deciding; nothing when neither is there, so the dialogue
// runs.
std::optional<std::string_view> command_line_answer(std::span<char* const> arguments);

// Prints the answer for the whole of `argv` (the program's name first) on
// standard output, when there is one; whether there was, the program's
// work then being done.
bool print_command_line_answer(int argc, char* const argv[]);

}  // namespace linkweft
