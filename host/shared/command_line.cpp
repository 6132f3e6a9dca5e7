#include "host/shared/command_line.h"

#include <cstdio>
#include <string_view>

namespace linkweft {

namespace {

constexpr std::string_view usage =
    "Usage: linkweft [--help | --version]\n"
    "\n"
    "Joins files end to end. Asks for a destination file, then for source\n"
    "files one at a time, and appends each source onto the destination in\n"
    "the order given. An empty source name closes the files and shows DONE!;\n"
    "one more reply ends the run. Replies come from standard input when it\n"
    "is a file or a pipe, one a line; the screen goes to standard output,\n"
    "as plain text when that is a file or a pipe.\n"
    "\n"
    "A split file's parts: a source name with * or ? that names no file,\n"
    "such as film.mkv.0*, takes every file of its directory it fits, in\n"
    "natural order (x.2 before x.10), each reported as if typed; never the\n"
    "checksum files beside them. A set of parts is refused before a byte is\n"
    "written when a part is missing (53) or cut short (72); a checksum file\n"
    "for its stem (film.mkv.sha256, .md5, .sfv, ...) is checked after the\n"
    "join: OK after DONE!, or 72 for a mismatch.\n"
    "\n"
    "Keys while a reply is typed:\n"
    "  any character          typed at the end of the reply, up to 255\n"
    "  Tab                    completes the name from the files there; again:\n"
    "                         the next name that fits\n"
    "  Shift+Tab              the name before\n"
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
    "Exit status:\n"
    "  0      DONE! was shown, the join is complete; then the last reply, a\n"
    "         break or the end of the replies ended the run\n"
    "  1      a start-up check refused to run\n"
    "  3      the replies from standard input ended before DONE!\n"
    "  5-76   a fatal error: the number on its error line\n";

constexpr std::string_view posix_statuses =
    "  129    a hang-up before DONE!\n"
    "  130    Ctrl+C, SIGINT or Ctrl+C among the replies before DONE!\n"
    "  143    SIGTERM\n"
    "  128+n  killed by signal n (SIGQUIT 131, a crash)\n"
    "\n"
    "Any other argument is ignored. The manual: man linkweft\n";

constexpr std::string_view windows_statuses =
    "  -1073741510 (0xC000013A, STATUS_CONTROL_C_EXIT)\n"
    "         Ctrl+C, Ctrl+Break, the console closed or Ctrl+C among the\n"
    "         replies before DONE!\n"
    "\n"
    "Any other argument is ignored. The manual: README.txt beside\n"
    "linkweft.exe\n";

constexpr std::string_view version = "linkweft " LINKWEFT_VERSION "\n";

bool asks_for_help(std::string_view argument, HostSystem host) {
  return argument == "--help" || (host == HostSystem::windows && argument == "/?");
}

}  // namespace

std::optional<std::string> command_line_answer(std::span<char* const> arguments, HostSystem host) {
  for (const char* argument : arguments) {
    const std::string_view given(argument);
    if (asks_for_help(given, host)) {
      return std::string(usage) + std::string(host == HostSystem::windows ? windows_statuses : posix_statuses);
    }
    if (given == "--version") return std::string(version);
  }
  return std::nullopt;
}

bool print_command_line_answer(int argc, char* const argv[], HostSystem host) {
  const auto answer = command_line_answer(std::span<char* const>(argv + 1, argv + argc), host);
  if (answer) std::fwrite(answer->data(), 1, answer->size(), stdout);
  return answer.has_value();
}

}  // namespace linkweft
