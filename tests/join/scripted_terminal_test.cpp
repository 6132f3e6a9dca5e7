// The real binary run by a script: replies from a pipe or a file, with the
// screen on the terminal or with no terminal at all; what a script learns
// from the exit status and standard error when the replies run out; the
// README's example as written there. And keys or signals that come while a
// copy is under way.

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "join/dialogue_texts.h"
#include "support/fault_injection.h"
#include "support/linkweft_session.h"
#include "support/work_directory.h"

namespace linkweft {
namespace {

using testing::PtyOptions;
using testing::PtySession;
using testing::read_file;
using testing::VirtualTerminal;
using testing::write_file;

const std::string ran_out_message = "linkweft: standard input ended before the dialogue did\n";
const std::string header_for_out = "NAME OF DESTINATION FILE:out\r\nFILES APPENDED:\r\n";

// Where the replies come from, and where the screen goes.
enum class Setting {
  pipe_with_terminal,     // a pipe; the screen on the controlling terminal
  file_with_terminal,     // a file; the same
  pipe_without_terminal,  // a pipe; no controlling terminal, the screen to /dev/null
  file_without_terminal,  // a file; the same
};

bool has_terminal(Setting setting) {
  return setting == Setting::pipe_with_terminal || setting == Setting::file_with_terminal;
}

bool from_pipe(Setting setting) {
  return setting == Setting::pipe_with_terminal || setting == Setting::pipe_without_terminal;
}

// In a session of its own, linkweft has no controlling terminal.
std::vector<std::string> without_terminal() { return {"/usr/bin/setsid", "--wait", LINKWEFT_BINARY}; }

// Runs linkweft on `replies` as `setting` says, standard error to a file.
class ScriptedRun {
 public:
  ScriptedRun(Setting setting, const std::string& replies) : session_(options(setting, replies)) {
    if (from_pipe(setting)) {
      session_.pipe_keys(replies);
      session_.end_piped_keys();
    }
  }

  testing::ExitStatus wait_exit() { return session_.wait_exit(); }
  std::string standard_error() const { return read_file(stderr_path); }
  PtySession& session() { return session_; }

  static constexpr const char* stderr_path = "stderr.txt";

 private:
  static PtyOptions options(Setting setting, const std::string& replies) {
    PtyOptions options = testing::linkweft_on(25, 80);
    options.stderr_path = stderr_path;
    if (!has_terminal(setting)) {
      options.command = without_terminal();
      options.stdout_path = "/dev/null";
    }
    if (from_pipe(setting)) {
      options.keys_from_pipe = true;
    } else {
      write_file("replies.txt", replies);
      options.stdin_path = "replies.txt";
    }
    return options;
  }

  PtySession session_;
};

const char* name_of(Setting setting) {
  switch (setting) {
    case Setting::pipe_with_terminal: return "PipeWithTerminal";
    case Setting::file_with_terminal: return "FileWithTerminal";
    case Setting::pipe_without_terminal: return "PipeWithoutTerminal";
    case Setting::file_without_terminal: return "FileWithoutTerminal";
  }
  return "Unknown";
}

void PrintTo(Setting setting, std::ostream* out) { *out << name_of(setting); }

class Scripted : public ::testing::TestWithParam<Setting> {
 protected:
  Scripted() {
    write_file("A", "first ");
    write_file("B", "second");
  }

  testing::WorkDirectory directory;
};

INSTANTIATE_TEST_SUITE_P(Settings, Scripted,
                         ::testing::Values(Setting::pipe_with_terminal, Setting::file_with_terminal,
                                           Setting::pipe_without_terminal, Setting::file_without_terminal),
                         [](const auto& p) { return std::string(name_of(p.param)); });

TEST_P(Scripted, WholeDialogueEndsNormally) {
  for (const char* line_end : {"\n", "\r\n", "\r"}) {
    SCOPED_TRACE(::testing::PrintToString(std::string(line_end)));
    std::string replies;
    for (const char* reply : {"out", "a", "b", "", ""}) replies += reply + std::string(line_end);
    ScriptedRun run(GetParam(), replies);
    EXPECT_EQ(run.wait_exit().code, 0) << run.session().dump();
    EXPECT_EQ(run.standard_error(), "");
    EXPECT_EQ(read_file("report.txt"), header_for_out + "a 6 bytes\r\nb 6 bytes\r\n");
    EXPECT_EQ(read_file("out"), "first second");
    if (has_terminal(GetParam())) {
      const VirtualTerminal& screen = run.session().terminal();
      EXPECT_EQ(screen.text(14), std::string(texts::destination_prompt) + "out");
      EXPECT_EQ(screen.text(16), "a");
      EXPECT_EQ(screen.text(18), "b");
      EXPECT_EQ(screen.text(22), std::string(texts::closing_message));
      testing::expect_clean_terminal(run.session(), 24, 1);
    }
  }
}

TEST_P(Scripted, LinesAfterTheLastReplyAreIgnored) {
  ScriptedRun run(GetParam(), "out\na\n\n\nmore\nand more\n");
  EXPECT_EQ(run.wait_exit().code, 0);
  EXPECT_EQ(run.standard_error(), "");
  EXPECT_EQ(read_file("report.txt"), header_for_out + "a 6 bytes\r\n");
  EXPECT_FALSE(testing::file_exists("more"));
}

// Replies that end too early, and what the files hold by then.
struct EarlyEnd {
  const char* name;
  std::string replies;
  std::optional<std::string> report;  // none: not created
};

TEST_P(Scripted, RepliesRunningOutEndTheRunWithStatusThreeAndALine) {
  const EarlyEnd ends[] = {
      {"no replies at all", "", std::nullopt},
      {"at the first source question", "out\n", header_for_out},
      {"after a source", "out\na\n", header_for_out + "a 6 bytes\r\n"},
      {"after a last source without a line end", "out\na\nhalf", header_for_out + "a 6 bytes\r\nhalf 0 bytes\r\n"},
  };
  for (const EarlyEnd& end : ends) {
    SCOPED_TRACE(end.name);
    std::filesystem::remove("report.txt");
    ScriptedRun run(GetParam(), end.replies);
    EXPECT_EQ(run.wait_exit().code, 3) << run.session().dump();
    EXPECT_EQ(run.standard_error(), ran_out_message);
    EXPECT_EQ(testing::file_exists("report.txt"), end.report.has_value());
    if (end.report) {
      EXPECT_EQ(read_file("report.txt"), *end.report);
    }
    if (has_terminal(GetParam())) {
      EXPECT_TRUE(testing::same_modes(run.session().termios_now(), testing::fresh_terminal_modes()));
    }
  }
}

// The join is complete once DONE! shows: replies that end there, before
// the last one or in its middle, end the run normally. A last line without
// a line end is taken exactly as if it had one.
TEST_P(Scripted, RepliesEndingFromDoneOnEndTheRunNormally) {
  struct Ending {
    const char* replies;
    int status;
  };
  const Ending endings[] = {
      {"out\na\nb\n\n", 0},         {"out\na\nb\n\nlast", 0}, {"out\na\nb\n\n\n", 0},
      {"out\r\na\r\nb\r\n\r\n", 0}, {"out\na\nb\n", 3},       {"out\na\nb", 3},
  };
  for (const Ending& ending : endings) {
    SCOPED_TRACE(::testing::PrintToString(std::string(ending.replies)));
    std::filesystem::remove("report.txt");
    std::filesystem::remove("out");
    ScriptedRun run(GetParam(), ending.replies);
    EXPECT_EQ(run.wait_exit().code, ending.status) << run.session().dump();
    EXPECT_EQ(run.standard_error(), ending.status == 0 ? "" : ran_out_message);
    EXPECT_EQ(read_file("report.txt"), header_for_out + "a 6 bytes\r\nb 6 bytes\r\n");
    EXPECT_EQ(read_file("out"), "first second");
    EXPECT_FALSE(testing::file_exists("last"));
  }
}

// Ctrl+C as a byte among the replies is the break key: the run ends as at
// Ctrl+C on a terminal, with its status (no signal came: it exits with it),
// and the replies after it are not taken; after DONE! the join is complete
// and the status 0.
TEST_P(Scripted, BreakKeyAmongTheRepliesEndsWithTheInterruptStatus) {
  ScriptedRun run(GetParam(),
                  "out\na\x03"
                  "b\n\n\n");
  EXPECT_EQ(run.wait_exit(), testing::exited_with(130));
  EXPECT_EQ(run.standard_error(), "linkweft: interrupted at the question for a source\n");
  EXPECT_EQ(read_file("report.txt"), header_for_out);
  EXPECT_FALSE(testing::file_exists("ab"));
}

TEST_P(Scripted, BreakKeyAfterDoneEndsNormally) {
  ScriptedRun run(GetParam(), "out\na\n\n12\x03");
  EXPECT_EQ(run.wait_exit().code, 0);
  EXPECT_EQ(run.standard_error(), "");
  EXPECT_EQ(read_file("report.txt"), header_for_out + "a 6 bytes\r\n");
}

TEST(ScriptedOnTerminal, RanOutLineStandsOnARowOfItsOwnUnderTheScreen) {
  testing::WorkDirectory directory;
  PtyOptions options = testing::linkweft_on(25, 80);
  options.keys_from_pipe = true;
  options.stderr_path.clear();
  PtySession session(options);
  session.pipe_keys("out\n");
  session.end_piped_keys();
  EXPECT_EQ(session.wait_exit().code, 3);
  // The source prompt's reply row is left empty, as above an error line.
  EXPECT_EQ(session.terminal().text(15), std::string(texts::source_prompt));
  EXPECT_EQ(session.terminal().text(16), "");
  EXPECT_EQ(session.terminal().text(17), ran_out_message.substr(0, ran_out_message.size() - 1));
  EXPECT_EQ(session.terminal().cursor_row(), 18);
}

// The keyboard still breaks while the replies come from a pipe that has not
// ended: the run is no script that ran out.
TEST(ScriptedOnTerminal, CtrlCAtTheKeyboardEndsWithTheInterruptStatus) {
  testing::WorkDirectory directory;
  PtyOptions options = testing::linkweft_on(25, 80);
  options.keys_from_pipe = true;
  options.stderr_path = "stderr.txt";
  PtySession session(options);
  session.pipe_keys("out\n");
  ASSERT_TRUE(testing::wait_for_source_prompt(session, 16));
  session.send("typed\x03");
  EXPECT_EQ(session.wait_exit(), testing::killed_by(SIGINT));
  EXPECT_EQ(read_file("stderr.txt"), "linkweft: interrupted at the question for a source\n");
  EXPECT_EQ(session.terminal().text(16), "") << "keys typed at the keyboard are not replies";
  EXPECT_EQ(read_file("report.txt"), header_for_out);
  testing::expect_clean_terminal(session, 16, 1);
}

TEST(ScriptedOnTerminal, ClosedStandardInputHasNoReplies) {
  testing::WorkDirectory directory;
  PtyOptions options = testing::linkweft_on(25, 80);
  options.command = {"/bin/sh", "-c", "exec \"$0\" <&- 2>stderr.txt", LINKWEFT_BINARY};
  PtySession session(options);
  EXPECT_EQ(session.wait_exit().code, 3);
  EXPECT_EQ(read_file("stderr.txt"), ran_out_message);
  EXPECT_EQ(session.terminal().text(14), std::string(texts::destination_prompt));
  EXPECT_FALSE(testing::file_exists("report.txt"));
}

// With or without a terminal, its output in a file, the example runs
// quietly, the dialogue in the file, and removes the parts only because
// the join was complete.
TEST(ReadmeExample, RunsAsWrittenWithAndWithoutATerminal) {
  const std::string script = testing::readme_example("## Scripted use");
  ASSERT_NE(script.find("| linkweft"), std::string::npos) << "no example found:\n" << script;
  const std::string path = std::filesystem::path(LINKWEFT_BINARY).parent_path().string() + ":" + std::getenv("PATH");
  for (const bool terminal : {true, false}) {
    SCOPED_TRACE(terminal ? "on a terminal" : "without a terminal");
    testing::WorkDirectory directory;
    PtyOptions options = testing::linkweft_on(25, 80, {{"PATH", path}});
    options.command = {"/usr/bin/setsid", "--wait", "/bin/sh", "-c", script};
    if (terminal) options.command = {"/bin/sh", "-c", script};
    options.stdout_path = "stdout.txt";
    PtySession session(options);
    EXPECT_EQ(session.wait_exit().code, 0) << session.dump();
    EXPECT_EQ(read_file("whole.txt"), "first part\nsecond part\n") << "named as the example says";
    EXPECT_EQ(read_file("report.txt"),
              "NAME OF DESTINATION FILE:whole.txt\r\nFILES APPENDED:\r\n"
              "part1.txt 11 bytes\r\npart2.txt 12 bytes\r\n");
    EXPECT_FALSE(testing::file_exists("part1.txt")) << "removed once the join was complete";
    EXPECT_FALSE(testing::file_exists("part2.txt"));
    EXPECT_NE(read_file("stdout.txt").find("\npart2.txt\n"), std::string::npos) << "the dialogue in the file";
    EXPECT_EQ(session.terminal().received(), "") << "quiet: nothing on the terminal";
  }
}

// fault_preload holds the copy at its first read a megabyte into the source,
// until SIGUSR1: in its second transfer, which is not its last.
class WhileCopying : public ::testing::Test {
 protected:
  static constexpr std::size_t source_size = 20 << 20;

  WhileCopying()
      : source(testing::pattern(source_size)),
        pause(directory.path() + "/held"),
        session(with_standard_error_in(testing::with_faults(
            testing::linkweft_on(25, 80), {.file = "BIG", .after_bytes = 1 << 20, .pause_fifo = pause.path()}))) {}

  void SetUp() override {
    write_file("BIG", source);
    ASSERT_TRUE(testing::wait_for_destination_prompt(session));
    session.send("out\rbig\r");
    ASSERT_TRUE(pause.wait_held(session));
  }

  void release() { session.signal(SIGUSR1); }

  PtyOptions with_standard_error_in(PtyOptions options) {
    options.stderr_path = directory.path() + "/stderr.txt";
    return options;
  }

  testing::WorkDirectory directory;
  const std::string source;
  testing::PauseFifo pause;
  PtySession session;
};

// Typed ahead while the copy runs, read at the next prompt: the Esc is not
// merged with the letter after it.
TEST_F(WhileCopying, TypeaheadWithEscTakesTheNameAfterIt) {
  write_file("DEF", "def's bytes");
  session.send(
      "abc\x1b"
      "def\r\r\r");
  release();
  EXPECT_EQ(session.wait_exit().code, 0) << session.dump();
  EXPECT_EQ(session.terminal().text(18), "def");
  EXPECT_EQ(read_file("report.txt"),
            header_for_out + "big " + std::to_string(source_size) + " bytes\r\ndef 11 bytes\r\n");
  EXPECT_TRUE(read_file("out") == source + "def's bytes");
  EXPECT_FALSE(testing::file_exists("abcef"));
}

// The break waits for the copy and the next prompt; a termination ends the
// run after the transfer in flight, keeping what it copied.
TEST_F(WhileCopying, InterruptLetsTheCopyFinish) {
  session.signal(SIGINT);
  release();
  EXPECT_EQ(session.wait_exit(), testing::killed_by(SIGINT));
  EXPECT_TRUE(read_file("out") == source);
  EXPECT_EQ(read_file("report.txt"), header_for_out + "big " + std::to_string(source_size) + " bytes\r\n");
  EXPECT_EQ(session.terminal().text(17), std::string(texts::source_prompt));
  testing::expect_clean_terminal(session, 18, 1);
  EXPECT_EQ(read_file("stderr.txt"), "linkweft: interrupted at the question for a source\n");
}

TEST_F(WhileCopying, TerminationEndsAfterTheTransferInFlight) {
  session.signal(SIGTERM);
  release();
  EXPECT_EQ(session.wait_exit(), testing::killed_by(SIGTERM));
  // The first transfer is a mebibyte; the one in flight a size of its own.
  const std::uintmax_t kept = std::filesystem::file_size("out");
  const std::uintmax_t in_flight = kept - (1 << 20);
  EXPECT_TRUE(kept > (1 << 20) && kept < source_size && (in_flight & (in_flight - 1)) == 0)
      << kept << " bytes in the destination";
  EXPECT_TRUE(read_file("out") == source.substr(0, kept));
  EXPECT_EQ(read_file("report.txt"), header_for_out + "big");
  EXPECT_EQ(session.terminal().text(17), "") << "no prompt, no error line";
  EXPECT_EQ(session.terminal().text(18), "");
  testing::expect_clean_terminal(session, 17, 1);
  EXPECT_EQ(read_file("stderr.txt"), "linkweft: terminated while appending big, left without a count in report.txt\n");
}

}  // namespace
}  // namespace linkweft
