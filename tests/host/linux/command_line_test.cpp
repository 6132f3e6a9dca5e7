// The command line: --help (and /? on Windows) and --version answer on
// standard output and touch nothing else; -o and the sources give the
// dialogue its first replies; what cannot be read is refused with one line
// of usage and status 2, before anything is drawn or made.

#include "host/shared/command_line.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "join/dialogue_texts.h"
#include "support/linkweft_session.h"
#include "support/plain_run.h"
#include "support/work_directory.h"

namespace linkweft {
namespace {

using testing::PtySession;

// The macro has to expand to a string literal, since only adjacent literals join into one text.
// The blank after the name and the line feed at the end are part of what is compared.
const std::string version_line = "linkweft " LINKWEFT_PROJECT_VERSION "\n";

// What a command line gives to print. With none there is nothing to print, which says nothing
// about whether the arguments were accepted or refused: that is in the complaint.
enum class Answer { none, usage, version };

// Keeps only the answer and drops the replies and the complaint. The tests on the binary leave the
// host at posix and compare the program's output with this text.
std::optional<std::string> answer_for(const std::vector<std::string>& arguments, HostSystem host = HostSystem::posix) {
  return read_command_line(arguments, host).answer;
}

// Tells the texts apart by their opening words alone: whatever does not start as the usage counts
// as the version. A test that expects the version therefore compares the whole text with
// version_line too.
Answer kind_of(const std::optional<std::string>& answer) {
  if (!answer) return Answer::none;
  return answer->starts_with("Usage: linkweft") ? Answer::usage : Answer::version;
}

// One set of arguments with the answer expected from each host, because /? asks for the usage on
// Windows only.
struct ArgumentsCase {
  std::vector<std::string> arguments;
  Answer answer;
  Answer on_windows;
};

// The first option that asks for an answer wins, so --version before --help gives the version.
// With /? before --version, Windows answers with the usage, while posix passes over /? and gives
// the version. After -- nothing is an option any more, so --help there answers nothing. The match
// is exact: capitals, a single dash or an added =all do not count.
const ArgumentsCase argument_cases[] = {
    {{}, Answer::none, Answer::none},
    {{"--help"}, Answer::usage, Answer::usage},
    {{"--version"}, Answer::version, Answer::version},
    {{"out.bin", "--help"}, Answer::usage, Answer::usage},
    {{"--version", "--help"}, Answer::version, Answer::version},
    {{"--help", "--version"}, Answer::usage, Answer::usage},
    {{"/?"}, Answer::none, Answer::usage},
    {{"--version", "/?"}, Answer::version, Answer::version},
    {{"/?", "--version"}, Answer::version, Answer::usage},
    {{"/h"}, Answer::none, Answer::none},
    {{"-h"}, Answer::none, Answer::none},
    {{"--HELP"}, Answer::none, Answer::none},
    {{"--help=all"}, Answer::none, Answer::none},
    {{"help"}, Answer::none, Answer::none},
    {{""}, Answer::none, Answer::none},
    {{"--", "--help"}, Answer::none, Answer::none},
};

// A row without a complaint must be accepted with exactly this destination and these sources. In a
// row with a complaint, only the complaint is compared, and the other two fields are not checked.
struct RepliesCase {
  const char* label;
  std::vector<std::string> arguments;
  std::optional<std::string> destination;
  std::vector<std::string> sources;
  std::optional<std::string> complaint;
};

TEST(CommandLine, GivesTheDestinationAndTheSourcesOrSaysWhatIsWrong) {
  // The tail of every complaint here. Complaints are compared whole, so each must be a single line
  // that ends in one line feed.
  const std::string usage = "; usage: linkweft [-o DESTINATION] [SOURCE ...]\n";
  // Some byte strings are split in two because a hex escape takes in every hex digit that follows:
  // "\x9B" written directly before "2J" would swallow the 2. C2 9B is the UTF-8 form of U+009B,
  // valid text but a control character, while B0 without a lead byte is no UTF-8 at all; the two
  // get different complaints.
  const RepliesCase cases[] = {
      {"nothing", {}, std::nullopt, {}, std::nullopt},
      {"sources alone", {"a", "b"}, std::nullopt, {"a", "b"}, std::nullopt},
      {"-o and sources", {"-o", "whole.bin", "part1", "part2"}, "whole.bin", {"part1", "part2"}, std::nullopt},
      {"sources, then -o", {"part1", "-o", "whole.bin", "part2"}, "whole.bin", {"part1", "part2"}, std::nullopt},
      {"-o joined", {"-owhole", "p"}, "whole", {"p"}, std::nullopt},
      {"--output=", {"--output=whole", "p"}, "whole", {"p"}, std::nullopt},
      {"--output and a name", {"--output", "whole"}, "whole", {}, std::nullopt},
      {"a pattern", {"-o", "film.mkv", "film.mkv.0*"}, "film.mkv", {"film.mkv.0*"}, std::nullopt},
      {"a name with blanks", {"My Films/film.mkv.001"}, std::nullopt, {"My Films/film.mkv.001"}, std::nullopt},
      {"-- ends the options", {"--", "-o", "-x"}, std::nullopt, {"-o", "-x"}, std::nullopt},
      {"a lone dash is a name", {"-"}, std::nullopt, {"-"}, std::nullopt},
      {"an unknown option", {"-x", "a"}, std::nullopt, {"a"}, "linkweft: unknown option -x" + usage},
      {"-o without a name", {"a", "-o"}, std::nullopt, {"a"}, "linkweft: -o needs the destination's name" + usage},
      {"-o twice", {"-o", "a", "-o", "b"}, "a", {}, "linkweft: -o given twice" + usage},
      {"-o with an empty name", {"-o", ""}, std::nullopt, {}, "linkweft: -o needs the destination's name" + usage},
      {"a control character", {"a\tb"}, std::nullopt, {"a\tb"}, "linkweft: a name holds a control character" + usage},
      {"a C1 control",
       {"a\xC2\x9B"
        "2J"},
       std::nullopt,
       {},
       "linkweft: a name holds a control character" + usage},
      {"bytes that are no UTF-8",
       {"x.\xB0"
        "2"},
       std::nullopt,
       {},
       "linkweft: a name holds bytes that are not UTF-8 text" + usage},
      {"a destination with a line feed",
       {"-o", "a\nb"},
       std::nullopt,
       {},
       "linkweft: a name holds a control character" + usage},
      {"a destination that is no UTF-8",
       {"-o", "\xFF"},
       std::nullopt,
       {},
       "linkweft: a name holds bytes that are not UTF-8 text" + usage},
      {"commas, quotes and blanks are a name's own",
       {"-o", " out", "a,b\"c", " lead"},
       " out",
       {"a,b\"c", " lead"},
       std::nullopt},
  };
  for (const RepliesCase& row : cases) {
    SCOPED_TRACE(row.label);
    const CommandLine command_line = read_command_line(row.arguments, HostSystem::posix);
    // Holds for refused rows as well: a complaint is never handed over as an answer, which would
    // go to standard output.
    EXPECT_EQ(command_line.answer, std::nullopt);
    EXPECT_EQ(command_line.complaint, row.complaint);
    if (row.complaint) continue;
    EXPECT_EQ(command_line.replies.destination, row.destination);
    EXPECT_EQ(command_line.replies.sources, row.sources);
  }
}

// The memory a mend may hold: a size in bytes or by K, M or G, a MiB at
// least; anything else is refused with the usage.
// --progress= wins over LINKWEFT_PROGRESS; a text that is no mode, in
// either, is a complaint.
TEST(CommandLine, TakesHowTheProgressShowsFromItselfOrTheEnvironment) {
  using Kind = ProgressMode::Kind;
  // One source for the mode, or both at once, with the mode that must come out.
  struct ModeCase {
    std::string argument;      // empty: none
    const char* environment;   // null: unset
    std::optional<Kind> kind;  // none: a complaint
    // Stays -1 for the modes that name no descriptor. In the row with --progress=quiet against
    // fd:7 it shows that the 7 of the losing environment does not linger in the result.
    int descriptor = -1;
  };
  // A descriptor must be a whole number with nothing after it: fd: has no digits, fd:3x has a tail
  // and fd:-1 is negative, so each is refused.
  const ModeCase cases[] = {
      {"--progress=quiet", nullptr, Kind::quiet},   {"--progress=milestones", nullptr, Kind::milestones},
      {"--progress=fd:3", nullptr, Kind::lines, 3}, {"", "fd:7", Kind::lines, 7},
      {"--progress=quiet", "fd:7", Kind::quiet},    {"--progress=loud", nullptr, std::nullopt},
      {"--progress=fd:", nullptr, std::nullopt},    {"--progress=fd:3x", nullptr, std::nullopt},
      {"--progress=fd:-1", nullptr, std::nullopt},  {"", "sometimes", std::nullopt},
  };
  for (const ModeCase& row : cases) {
    // A null pointer cannot be appended to a string, so an unset variable needs a text of its own
    // here.
    SCOPED_TRACE(row.argument + " " + (row.environment ? row.environment : "(unset)"));
    std::vector<std::string> arguments = {"film.mkv.001"};
    // An empty text in the row means no option at all. Passing it on would add an empty argument,
    // which is a different command line.
    if (!row.argument.empty()) arguments.insert(arguments.begin(), row.argument);
    CommandLine command_line = read_command_line(arguments, HostSystem::posix);
    // Runs after the arguments are read, since it must see whether they already chose a mode. The
    // value is handed in, so the test need not change its own process's environment. A bad value
    // adds its complaint at this step.
    take_progress_environment(command_line, row.environment);
    EXPECT_EQ(command_line.complaint.has_value(), !row.kind.has_value());
    if (!row.kind) continue;
    // Must be an ASSERT: it leaves the test when there is no mode, before the next lines look
    // inside the optional.
    ASSERT_TRUE(command_line.progress.has_value());
    EXPECT_EQ(command_line.progress->kind, *row.kind);
    EXPECT_EQ(command_line.progress->descriptor, row.descriptor);
  }
}

TEST(CommandLine, TakesTheMemoryAMendMayHold) {
  // Without a memory the argument must be refused: the size stays unset and there is a complaint.
  struct SizeCase {
    std::string argument;
    std::optional<std::size_t> memory;
  };
  // The numbers are made std::size_t before the shift because 2 << 30 is 2^31, more than a 32-bit
  // int holds. 4096K is 4096 * 1024 = 4194304, the same as 4 << 20. 1048576 is exactly the least
  // size allowed, and 1K, only 1024 bytes, falls below it.
  const SizeCase cases[] = {
      {"--mend-memory=512M", std::size_t{512} << 20},
      {"--mend-memory=2G", std::size_t{2} << 30},
      {"--mend-memory=1048576", std::size_t{1} << 20},
      {"--mend-memory=4096K", std::size_t{4} << 20},
      {"--mend-memory=1K", std::nullopt},
      {"--mend-memory=", std::nullopt},
      {"--mend-memory=12X", std::nullopt},
      {"--mend-memory=-1M", std::nullopt},
  };
  for (const SizeCase& row : cases) {
    const std::vector<std::string> arguments = {row.argument, "film.mkv.001"};
    const CommandLine command_line = read_command_line(arguments, HostSystem::posix);
    EXPECT_EQ(command_line.mend_memory, row.memory) << row.argument;
    EXPECT_EQ(command_line.complaint.has_value(), !row.memory.has_value()) << row.argument;
  }
}

TEST(CommandLine, HelpAndVersionAnswer) {
  for (const ArgumentsCase& row : argument_cases) {
    std::string shown;
    // The brackets keep an empty argument visible: {""} shows as [] and no arguments show as
    // nothing.
    for (const std::string& argument : row.arguments) shown += "[" + argument + "]";
    SCOPED_TRACE(shown);
    const auto answer = answer_for(row.arguments);
    EXPECT_EQ(kind_of(answer), row.answer);
    if (row.answer == Answer::version) {
      EXPECT_EQ(*answer, version_line);
    }
    EXPECT_EQ(kind_of(answer_for(row.arguments, HostSystem::windows)), row.on_windows) << "on Windows";
  }
}

// Each host's usage names its own exit statuses and where its manual is.
TEST(CommandLine, TheUsageNamesTheKeysTheFilesTheStatusesAndTheManual) {
  // The parts a host's usage must have beside the shared ones, and those of the other host that
  // must not slip into it.
  struct HostCase {
    HostSystem host;
    std::vector<const char*> parts;
    std::vector<const char*> not_there;
  };
  // The blanks around the 3 are part of the search, so that a 3 inside another number, such as
  // 130, does not pass for the status.
  const std::vector<const char*> shared = {"--help",
                                           "--version",
                                           "destination",
                                           "source",
                                           "Backspace",
                                           "Left arrow",
                                           "Esc",
                                           "Enter",
                                           "Ctrl+C",
                                           "report.txt",
                                           "current directory",
                                           "-o DESTINATION",
                                           "Exit status",
                                           "DONE!",
                                           "  3 ",
                                           "5-76",
                                           "linkweft film.mkv.001"};
  // 0xC000013A and -1073741510 are the same 32-bit status, read without and with a sign:
  // 3221225786 - 4294967296 = -1073741510.
  const HostCase hosts[] = {
      {HostSystem::posix, {"man linkweft", "  130 ", "  129 ", "  143 "}, {"README.txt", "0xC000013A"}},
      {HostSystem::windows, {"README.txt", "0xC000013A", "-1073741510"}, {"man linkweft", "  130 ", "  143 "}},
  };
  for (const HostCase& host : hosts) {
    SCOPED_TRACE(host.host == HostSystem::windows ? "windows" : "posix");
    const std::string usage = *answer_for({"--help"}, host.host);
    std::vector<const char*> parts = shared;
    parts.insert(parts.end(), host.parts.begin(), host.parts.end());
    for (const char* part : parts) EXPECT_NE(usage.find(part), std::string::npos) << part;
    for (const char* part : host.not_there) EXPECT_EQ(usage.find(part), std::string::npos) << part;
    // The loop below measures only lines that end in a line feed, so this check also makes sure
    // that no last line goes unmeasured.
    EXPECT_TRUE(usage.ends_with("\n"));
    std::size_t start = 0;
    // end - start is the line's length in bytes without its line feed. The limit of 79 leaves the
    // last of the 80 columns free.
    for (std::size_t end; (end = usage.find('\n', start)) != std::string::npos; start = end + 1) {
      EXPECT_LE(end - start, 79U) << "a line of an 80-column terminal: " << usage.substr(start, end - start);
    }
  }
}

// --- On the real binary -----------------------------------------------------

struct AskingCase {
  const char* name;
  std::vector<std::string> arguments;
};

// The last row has sources before the option: they must not start a join when an answer is asked
// for further on.
const AskingCase asking_cases[] = {
    {"Help", {"--help"}},
    {"Version", {"--version"}},
    {"VersionAfterOtherArguments", {"a", "b", "--version"}},
};

TEST(CommandLineOnTheBinary, AnswersOnStandardOutputAndWritesNoFile) {
  for (const AskingCase& row : asking_cases) {
    SCOPED_TRACE(row.name);
    // A new directory for each row, so that a file left by one cannot be blamed on the next.
    testing::WorkDirectory directory;
    testing::PlainRunOptions options;
    options.arguments = row.arguments;
    options.input = "out\r\r\r";  // never read
    const testing::PlainRun run = testing::run_plainly(options);
    EXPECT_EQ(run.exit_code, 0);
    // The expected text comes from the same reader, called in the test, so the binary must print
    // it unchanged and add nothing.
    EXPECT_EQ(run.output, *answer_for(row.arguments));
    EXPECT_EQ(run.errors, "");
    EXPECT_TRUE(std::filesystem::is_empty(directory.path())) << "no file written";
  }
}

TEST(CommandLineOnTheBinary, LeavesTheTerminalAlone) {
  for (const AskingCase& row : asking_cases) {
    SCOPED_TRACE(row.name);
    testing::WorkDirectory directory;
    testing::PtyOptions options = testing::linkweft_on(25, 80);
    options.command = {LINKWEFT_BINARY};
    options.command.insert(options.command.end(), row.arguments.begin(), row.arguments.end());
    PtySession session(options);
    EXPECT_EQ(session.wait_exit().code, 0);
    // The terminal's own modes turn each line feed into CR LF.
    const std::string answer = *answer_for(row.arguments);
    std::string expected;
    for (const char c : answer) {
      if (c == '\n') expected += '\r';
      expected += c;
    }
    // Equality over everything received also rules out any escape sequence, such as one that
    // clears the screen or moves the cursor.
    EXPECT_EQ(session.terminal().received(), expected);
    EXPECT_TRUE(testing::same_modes(session.termios_now(), testing::fresh_terminal_modes()));
    EXPECT_TRUE(std::filesystem::is_empty(directory.path()));
  }
}

TEST(CommandLineOnTheBinary, WhatCannotBeReadIsRefusedBeforeAnythingIsDrawnOrMade) {
  testing::WorkDirectory directory;
  testing::PtyOptions options = testing::linkweft_on(25, 80);
  // The destination comes before the unknown option, so its name has been read by the time -x is
  // met, and still out.bin must not be made.
  options.command = {LINKWEFT_BINARY, "-o", "out.bin", "-x", "part"};
  // The line of usage goes to standard error. Kept off the terminal, it leaves there only what the
  // program draws.
  options.stderr_path = "/dev/null";
  PtySession session(options);
  EXPECT_EQ(session.wait_exit().code, 2);
  EXPECT_EQ(session.terminal().received(), "") << "nothing drawn";
  EXPECT_TRUE(testing::same_modes(session.termios_now(), testing::fresh_terminal_modes()));
  EXPECT_TRUE(std::filesystem::is_empty(directory.path())) << "nothing made";
  // A second run, with the streams kept apart, shows where the complaint goes: all of it to
  // standard error and nothing to standard output.
  testing::PlainRunOptions plain;
  plain.arguments = {"-o"};
  const testing::PlainRun run = testing::run_plainly(plain);
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_EQ(run.output, "");
  EXPECT_EQ(run.errors, "linkweft: -o needs the destination's name; usage: linkweft [-o DESTINATION] [SOURCE ...]\n");
}

// --progress=fd:3 with descriptor 3 a pipe that another program reads: a
// line as each part of a set starts and one at its end, and nothing of it
// on the screen's stream; a descriptor that is not open refuses the run.
TEST(CommandLineOnTheBinary, WritesTheProgressLinesToTheDescriptorGiven) {
  const testing::WorkDirectory directory;
  for (const char* part : {"film.001", "film.002", "film.003"}) testing::write_file(part, std::string(1000, 'x'));
  testing::PlainRunOptions options;
  // The shell takes the argument after the script as $0, so the binary's path needs no quoting
  // inside the script. Redirections apply from left to right: 3>&1 first copies the captured
  // output to descriptor 3, then >screen.txt moves standard output away. The other way round, both
  // would end in the file.
  options.command = {"/bin/sh", "-c", "\"$0\" --progress=fd:3 3>&1 >screen.txt film.001", LINKWEFT_BINARY};
  options.input = "\n";
  const testing::PlainRun run = testing::run_plainly(options);
  EXPECT_EQ(run.exit_code, 0) << run.errors;
  // Three parts of 1000 bytes make the total of 3000. The first line has nothing done yet at part
  // 1 of 3, and the last has 3000 of 3000 at part 3.
  EXPECT_TRUE(run.output.starts_with("0 0 3000 1 3\n")) << run.output;
  EXPECT_TRUE(run.output.ends_with("100 3000 3000 3 3\n")) << run.output;
  // Both lines checked above hold 3000 between blanks, so finding it in the screen's text would
  // mean that a progress line strayed there.
  EXPECT_EQ(testing::read_file("screen.txt").find(" 3000 "), std::string::npos);
  // Only film.001 was named, yet the result holds all three parts. Comparing inside EXPECT_TRUE
  // keeps a failure from printing 3000 characters.
  EXPECT_TRUE(testing::read_file("film") == std::string(3000, 'x'));

  testing::PlainRunOptions closed;
  // 7>&- closes descriptor 7 for the program even if the test itself was started with one open, so
  // the refusal does not depend on how the tests are run.
  closed.command = {"/bin/sh", "-c", "\"$0\" --progress=fd:7 film.001 7>&-", LINKWEFT_BINARY};
  const testing::PlainRun refused = testing::run_plainly(closed);
  EXPECT_EQ(refused.exit_code, 2);
  EXPECT_EQ(refused.errors, "linkweft: the progress's descriptor 7 is not open\n");
}

}  // namespace
}  // namespace linkweft
