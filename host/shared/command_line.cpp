#include "host/shared/command_line.h"

#include <cstdio>

namespace linkweft {

namespace {

constexpr std::string_view usage =
    "Usage: linkweft [--help | --version]\n"
    "\n"
    "Joins files end to end. Asks for a destination file, then for source\n"
    "files one at a time, and appends each source onto the destination in\n"
    "the order given. An empty source name closes the files and shows DONE!;\n"
    "one more reply ends the run.\n"
    "\n"
    "Keys while a reply is typed:\n"
    "  printable characters   typed at the end of the reply, up to 255\n"
    "  Backspace, Left arrow  erase the last character\n"
    "  Esc                    erases the whole reply\n"
    "  Enter                  ends the reply\n"
    "  Ctrl+C                 ends the run, closing every file\n"
    "\n"
    "Files it writes:\n"
    "  the destination        from its first byte; created when missing,\n"
    "                         never shortened\n"
    "  a source               created empty when missing\n"
    "  report.txt             in the current directory, replaced at every\n"
    "                         run: the destination, and each source with\n"
    "                         the number of bytes appended\n"
    "\n"
    "Any other argument is ignored. The manual: man linkweft\n";

constexpr std::string_view version = "linkweft " LINKWEFT_VERSION "\n";

}  // namespace

std::optional<std::string_view> command_line_answer(std::span<char* const> arguments) {
  for (const char* argument : arguments) {
    const std::string_view given(argument);
    if (given == "--help") return usage;
    if (given == "--version") return version;
  }
  return std::nullopt;
}

bool print_command_line_answer(int argc, char* const argv[]) {
  const auto answer = command_line_answer(std::span<char* const>(argv + 1, argv + argc));
  if (answer) std::fwrite(answer->data(), 1, answer->size(), stdout);
  return answer.has_value();
}

}  // namespace linkweft
