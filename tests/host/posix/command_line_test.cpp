// The command line: --help and --version answer on standard output and touch
// nothing else; every other argument is ignored.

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

const std::string version_line = "linkweft " LINKWEFT_PROJECT_VERSION "\n";

enum class Answer { none, usage, version };

std::optional<std::string_view> answer_for(std::vector<std::string> arguments) {
  std::vector<char*> pointers;
  for (std::string& argument : arguments) pointers.push_back(argument.data());
  return command_line_answer(pointers);
}

Answer kind_of(const std::optional<std::string_view>& answer) {
  if (!answer) return Answer::none;
  return answer->starts_with("Usage: linkweft") ? Answer::usage : Answer::version;
}

struct ArgumentsCase {
  std::vector<std::string> arguments;
  Answer answer;
};

const ArgumentsCase argument_cases[] = {
    {{}, Answer::none},
    {{"--help"}, Answer::usage},
    {{"--version"}, Answer::version},
    {{"out.bin", "--help"}, Answer::usage},
    {{"--version", "--help"}, Answer::version},
    {{"--help", "--version"}, Answer::usage},
    {{"-h"}, Answer::none},
    {{"--HELP"}, Answer::none},
    {{"--help=all"}, Answer::none},
    {{"help"}, Answer::none},
    {{""}, Answer::none},
};

TEST(CommandLine, OnlyHelpAndVersionAreAnswered) {
  for (const ArgumentsCase& row : argument_cases) {
    std::string shown;
    for (const std::string& argument : row.arguments) shown += "[" + argument + "]";
    SCOPED_TRACE(shown);
    const auto answer = answer_for(row.arguments);
    EXPECT_EQ(kind_of(answer), row.answer);
    if (row.answer == Answer::version) {
      EXPECT_EQ(*answer, version_line);
    }
  }
}

TEST(CommandLine, TheUsageNamesTheKeysTheFilesAndTheManual) {
  const std::string usage(*answer_for({"--help"}));
  for (const char* part : {"--help", "--version", "destination", "source", "Backspace", "Left arrow", "Esc", "Enter",
                           "Ctrl+C", "report.txt", "current directory", "man linkweft", "argument is ignored"}) {
    EXPECT_NE(usage.find(part), std::string::npos) << part;
  }
  EXPECT_TRUE(usage.ends_with("\n"));
  std::size_t start = 0;
  for (std::size_t end; (end = usage.find('\n', start)) != std::string::npos; start = end + 1) {
    EXPECT_LE(end - start, 79U) << "a line of an 80-column terminal: " << usage.substr(start, end - start);
  }
}

// --- On the real binary -----------------------------------------------------

struct AskingCase {
  const char* name;
  std::vector<std::string> arguments;
};

const AskingCase asking_cases[] = {
    {"Help", {"--help"}},
    {"Version", {"--version"}},
    {"VersionAfterOtherArguments", {"a", "b", "--version"}},
};

TEST(CommandLineOnTheBinary, AnswersOnStandardOutputAndWritesNoFile) {
  for (const AskingCase& row : asking_cases) {
    SCOPED_TRACE(row.name);
    testing::WorkDirectory directory;
    testing::PlainRunOptions options;
    options.arguments = row.arguments;
    options.input = "out\r\r\r";  // never read
    const testing::PlainRun run = testing::run_plainly(options);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.output, std::string(*answer_for(row.arguments)));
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
    const std::string answer(*answer_for(row.arguments));
    std::string expected;
    for (const char c : answer) {
      if (c == '\n') expected += '\r';
      expected += c;
    }
    EXPECT_EQ(session.terminal().received(), expected);
    EXPECT_TRUE(testing::same_modes(session.termios_now(), testing::fresh_terminal_modes()));
    EXPECT_TRUE(std::filesystem::is_empty(directory.path()));
  }
}

TEST(CommandLineOnTheBinary, OtherArgumentsAreIgnored) {
  testing::WorkDirectory directory;
  testing::PtyOptions options = testing::linkweft_on(25, 80);
  options.command = {LINKWEFT_BINARY, "out.bin", "-h", "--", "--helpful"};
  PtySession session(options);
  ASSERT_TRUE(testing::wait_for_destination_prompt(session));
  session.send("d\r\r\r");
  EXPECT_EQ(session.wait_exit().code, 0);
  EXPECT_TRUE(testing::file_exists("d"));
}

}  // namespace
}  // namespace linkweft
