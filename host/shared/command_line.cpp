#include "host/shared/command_line.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "frame/utf8.h"

namespace linkweft {

namespace {

constexpr std::string_view synopsis = "linkweft [-o DESTINATION] [SOURCE ...]";

constexpr std::string_view usage =
    "Usage: linkweft [-o DESTINATION] [--resume] [--mend-memory=SIZE]\n"
    "                [--progress=MODE] [SOURCE ...]\n"
    "       linkweft --help | --version\n"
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
    "natural order (x.2 before x.10), each reported as if typed. Numbered\n"
    "names whose parts before the last share one size, the last no larger,\n"
    "are a split (film.mkv.001, x.1, part-aa, split's xaa); what is beside\n"
    "it (film.mkv.sha256, .nfo, ...) is left out and named after DONE!. A\n"
    "split is refused before a byte is written when a part is missing (53),\n"
    "one is cut short (72), the destination is among its parts (55) or its\n"
    "disk has too little room (61). The proof beside it (film.mkv.sha256,\n"
    ".sfv, .b2, .par2, ..., or a list such as SHA256SUMS) is checked: each\n"
    "part it names and the whole, OK after DONE!, or 72 naming each part\n"
    "that differs with both digests. Damaged or missing parts are mended\n"
    "from the PAR2 volumes beside them, in the destination only, when they\n"
    "hold enough recovery slices; else 72 says how many more recovery\n"
    "slices it needs. --mend-memory=SIZE (256M unless given) bounds the\n"
    "memory a mend holds.\n"
    "\n"
    "The command line gives the first replies, shown as if keyed: -o (or\n"
    "--output=) the destination, then each SOURCE (a name or a pattern),\n"
    "then the empty name that closes the files; -- ends the options. Each\n"
    "is a name as given; a source that is not there ends the run (53) and\n"
    "is never made, and the destination is cut to the join. One part of a\n"
    "split, or a shell's names of it, stands for the whole split, and\n"
    "without -o its name is the destination when no file has it. For example:\n"
    "  linkweft film.mkv.001\n"
    "  linkweft -o whole.bin part1 part2 && rm part1 part2\n"
    "\n"
    "--resume continues a join broken off, from the report.txt it left:\n"
    "the sources it counted are passed over in the destination, and the\n"
    "copy goes on from the first without a count. Alone, the record gives\n"
    "the replies; a run that would not continue it is refused (2).\n"
    "\n"
    "--progress=MODE (or LINKWEFT_PROGRESS) sets how a copy's progress\n"
    "shows: quiet, none; milestones, at each part and each tenth only, for\n"
    "a screen reader; fd:N, a line 'percent copied total part parts' to\n"
    "descriptor N at each update, for another program.\n"
    "\n"
    "Keys while a reply is typed:\n"
    "  any character          typed at the end of the reply, up to 255\n"
    "  Tab                    completes the name from the files there; again:\n"
    "                         the next name that fits\n"
    "  Shift+Tab              the name before; first: the last name\n"
    "  Backspace, Left arrow  erase the last character\n"
    "  Esc                    erases the whole reply\n"
    "  Enter                  ends the reply\n"
    "  Ctrl+C                 ends the run, closing every file; during a\n"
    "                         copy, once it is done (again: at once)\n"
    "\n"
    "Files it writes:\n"
    "  the destination        from its first byte; created when missing,\n"
    "                         never shortened\n"
    "  a source               created empty when missing\n"
    "  report.txt             in the current directory, replaced at every\n"
    "                         run: the destination, and each source with\n"
    "                         the number of bytes appended\n"
    "\n"
    "Lines after DONE! say what the files alone do not:\n"
    "  film.mkv.023: not found, created empty\n"
    "  film.mkv: 5000 older bytes (5.0 kB) remain past the 3 bytes joined\n"
    "  film.mkv: cut to the 3 bytes joined, removing ... (sources given)\n"
    "  left out beside the set: film.mkv.nfo\n"
    "  film.mkv.002: 3 damaged slices mended from film.mkv.vol03+04.par2\n"
    "  film.mkv.007: missing, rebuilt from film.mkv.vol07+08.par2\n"
    "  film.mkv.sfv: OK, 47 parts; or unreadable, says nothing of a part,\n"
    "  not checked (a digest not known here), signature not checked\n"
    "\n"
    "Exit status:\n"
    "  0      DONE! was shown, the join is complete; then the last reply, a\n"
    "         break or the end of the replies ended the run\n"
    "  1      a start-up check refused to run\n"
    "  2      the command line could not be read, or the split's name is a\n"
    "         file already and a script gives the keys; nothing drawn or made\n"
    "  3      the replies from standard input ended before DONE!\n"
    "  5-76   a fatal error: the number on its error line\n";

constexpr std::string_view posix_statuses =
    "  129    a hang-up before DONE! (by SIGHUP, which it dies of)\n"
    "  130    Ctrl+C or SIGINT before DONE!, which it dies of; or Ctrl+C\n"
    "         among scripted replies\n"
    "  143    SIGTERM, which it dies of at once\n"
    "  128+n  killed by signal n (a crash); SIGQUIT is ignored\n"
    "\n"
    "The manual: man linkweft\n";

constexpr std::string_view windows_statuses =
    "  -1073741510 (0xC000013A, STATUS_CONTROL_C_EXIT)\n"
    "         Ctrl+C, Ctrl+Break, the console closed or Ctrl+C among the\n"
    "         replies before DONE!\n"
    "\n"
    "The manual: README.txt beside linkweft.exe\n";

constexpr std::string_view version = "linkweft " LINKWEFT_VERSION "\n";

bool asks_for_help(std::string_view argument, HostSystem host) {
  return argument == "--help" || (host == HostSystem::windows && argument == "/?");
}

// What keeps `name` from being a name a reply could give, in words; nothing
// when it could be one.
std::optional<std::string> fault_of_name(std::string_view name) {
  const Reason fault = text_fault(name);
  if (fault == Reason::none) return std::nullopt;
  return "a name " + std::string(reason_words(fault));
}

std::string complaint_of(std::string_view what) {
  return "linkweft: " + std::string(what) + "; usage: " + std::string(synopsis) + "\n";
}

}  // namespace

namespace {

// "512M", "2G", "1048576": bytes, or KiB, MiB, GiB by K, M, G; nothing
// for what is no size or less than a MiB.
std::optional<std::size_t> size_given(std::string_view text) {
  std::size_t unit = 1;
  if (!text.empty() && std::string_view("KMG").find(text.back()) != std::string_view::npos) {
    unit = std::size_t{1} << (10 * (std::string_view("KMG").find(text.back()) + 1));
    text.remove_suffix(1);
  }
  if (text.empty() || text.size() > 12 ||
      !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  const std::size_t value = std::stoull(std::string(text)) * unit;
  return value >= (std::size_t{1} << 20) ? std::optional(value) : std::nullopt;
}

// The name -o gave, or what is wrong with it.
void take_destination(CommandLine& command_line, std::string destination) {
  const auto complain = [&command_line](std::string_view what) {
    if (!command_line.complaint) command_line.complaint = complaint_of(what);
  };
  if (destination.empty()) complain("-o needs the destination's name");
  if (const auto fault = fault_of_name(destination)) complain(*fault);
  if (command_line.replies.destination) complain("-o given twice");
  command_line.replies.destination = std::move(destination);
}

}  // namespace

CommandLine read_command_line(std::span<const std::string> arguments, HostSystem host) {
  CommandLine command_line;
  GivenReplies& replies = command_line.replies;
  const auto complain = [&command_line](std::string_view what) {
    if (!command_line.complaint) command_line.complaint = complaint_of(what);
  };
  bool options_ended = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (!options_ended && !command_line.answer) {
      if (asks_for_help(argument, host))
        command_line.answer =
            std::string(usage) + std::string(host == HostSystem::windows ? windows_statuses : posix_statuses);
      if (argument == "--version") command_line.answer = std::string(version);
      if (command_line.answer) continue;
    }
    std::optional<std::string> destination;
    if (options_ended || argument.size() < 2 || argument.front() != '-') {
      if (const auto fault = fault_of_name(argument)) complain(*fault);
      replies.sources.push_back(argument);
      continue;
    }
    if (argument == "--") {
      options_ended = true;
    } else if (argument == "-o" || argument == "--output") {
      if (i + 1 == arguments.size()) {
        complain(argument + " needs the destination's name");
      } else {
        destination = arguments[++i];
      }
    } else if (argument.starts_with("--mend-memory=")) {
      command_line.mend_memory = size_given(std::string_view(argument).substr(14));
      if (!command_line.mend_memory) complain("--mend-memory needs a size of a MiB or more, such as 512M");
    } else if (argument == "--resume") {
      replies.resume = true;
    } else if (argument.starts_with("--progress=")) {
      command_line.progress = progress_mode_of(std::string_view(argument).substr(11));
      if (!command_line.progress) complain(argument + " is none of quiet, milestones, fd:N");
    } else if (argument.starts_with("--output=")) {
      destination = argument.substr(9);
    } else if (argument.starts_with("-o") && !argument.starts_with("--")) {
      destination = argument.substr(2);
    } else {
      complain("unknown option " + argument);
    }
    if (destination) take_destination(command_line, std::move(*destination));
  }
  return command_line;
}

void take_progress_environment(CommandLine& command_line, const char* value) {
  if (command_line.progress || value == nullptr) return;
  command_line.progress = progress_mode_of(value);
  if (!command_line.progress && !command_line.complaint) {
    command_line.complaint =
        complaint_of("LINKWEFT_PROGRESS=" + std::string(value) + " is none of quiet, milestones, fd:N");
  }
}

std::optional<int> answer_command_line(const CommandLine& command_line) {
  if (command_line.answer) {
    std::fwrite(command_line.answer->data(), 1, command_line.answer->size(), stdout);
    return 0;
  }
  if (command_line.complaint) {
    std::fputs(command_line.complaint->c_str(), stderr);
    return command_line_refused;
  }
  return std::nullopt;
}

}  // namespace linkweft
