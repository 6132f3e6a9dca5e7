// Every way out of the real binary leaves the terminal as it was found, and
// the exit status tells how the run ended.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <csignal>
#include <string>
#include <utility>

#include "join/dialogue_texts.h"
#include "support/linkweft_session.h"
#include "support/process_usage.h"
#include "support/work_directory.h"

namespace linkweft {
namespace {

using testing::PtySession;
using testing::VirtualTerminal;

class WayOut : public ::testing::Test {
 protected:
  WayOut() : session(testing::linkweft_on(25, 80)) { EXPECT_TRUE(testing::wait_for_destination_prompt(session)); }

  void expect_error_line(int row, const std::string& text) { testing::expect_error_line(session, row, text); }

  testing::WorkDirectory directory;
  PtySession session;
};

TEST_F(WayOut, FatalErrorShowsItsLineAndExitsWithItsNumber) {
  session.send("no/such/dir/out.bin\r");
  EXPECT_EQ(session.wait_exit().code, 76);
  expect_error_line(16, "Error 76  at pgm-ctr: 136");
  testing::expect_clean_terminal(session, 16, 27);
  EXPECT_FALSE(testing::file_exists("report.txt"));
}

TEST_F(WayOut, OverflowAtTheLastQuestion) {
  session.send("d\r\r1E+39\r");
  EXPECT_EQ(session.wait_exit().code, 6);
  expect_error_line(21, "Error 6  at pgm-ctr: 283");
  EXPECT_EQ(session.terminal().text(18), std::string(texts::closing_message));
  testing::expect_clean_terminal(session, 21, 26);
}

TEST_F(WayOut, NormalEndExitsZero) {
  session.send("d\r\rwhatever\r");
  EXPECT_EQ(session.wait_exit().code, 0);
  testing::expect_clean_terminal(session, 20, 1);
}

// Before DONE! the break signals and a termination end with the statuses a
// shell gives them; once DONE! shows, the join is complete and only the
// termination keeps its status. None shows a message.
TEST_F(WayOut, BreakAndTerminationSignalsAtAPrompt) {
  struct Case {
    int signal;
    testing::ExitStatus after_done;
  };
  const testing::ExitStatus normal_end = testing::exited_with(0);
  for (const Case c :
       {Case{SIGINT, normal_end}, Case{SIGHUP, normal_end}, Case{SIGTERM, testing::killed_by(SIGTERM)}}) {
    for (const bool after_done : {false, true}) {
      SCOPED_TRACE(after_done ? "after DONE!" : "before DONE!");
      testing::WorkDirectory case_directory;
      PtySession run(testing::linkweft_on(25, 80));
      ASSERT_TRUE(testing::wait_for_destination_prompt(run));
      if (after_done) {
        run.send("d\r\r");
        ASSERT_TRUE(run.wait_for_text(18, std::string(texts::closing_message)));
      }
      const int row = after_done ? 19 : 14;
      run.send("ab");
      ASSERT_TRUE(run.wait_for_text(row, "ab"));
      run.signal(c.signal);
      EXPECT_EQ(run.wait_exit(), after_done ? c.after_done : testing::killed_by(c.signal)) << strsignal(c.signal);
      EXPECT_EQ(run.terminal().text(row + 1), "") << strsignal(c.signal);
      testing::expect_clean_terminal(run, row, after_done ? 3 : 45);
    }
  }
}

TEST_F(WayOut, CrashesRestoreTheTerminalAndTakeTheirCourse) {
  for (const int number : {SIGSEGV, SIGABRT, SIGBUS}) {
    PtySession run(testing::linkweft_on(25, 80));
    ASSERT_TRUE(testing::wait_for_destination_prompt(run));
    run.signal(number);
    EXPECT_EQ(run.wait_exit().signal, number) << strsignal(number);
    EXPECT_TRUE(testing::same_modes(run.termios_now(), testing::fresh_terminal_modes())) << strsignal(number);
    EXPECT_TRUE(run.terminal().cursor_visible()) << strsignal(number);
    run.terminal().feed("$");
    EXPECT_TRUE(run.terminal().default_colours(run.terminal().cursor_row(), run.terminal().cursor_column() - 1));
  }
}

// The quit signal never ends the run: sent, or raised by Ctrl+\ typed at
// the terminal while a stop has given it its own modes back.
TEST_F(WayOut, QuitSignalNeverEndsTheRunBeforeOrAfterAStop) {
  session.signal(SIGQUIT);
  session.send("d");
  ASSERT_TRUE(session.wait_for_text(14, std::string(texts::destination_prompt) + "d"));
  session.signal(SIGTSTP);
  ASSERT_TRUE(session.wait_until([&] { return testing::process_state(session.pid()) == 'T'; }));
  session.send("\x1c");
  session.signal(SIGCONT);
  session.signal(SIGQUIT);
  session.send("\r\r\r");
  EXPECT_EQ(session.wait_exit(), testing::exited_with(0));
  EXPECT_EQ(testing::read_file("report.txt"), "NAME OF DESTINATION FILE:d\r\nFILES APPENDED:\r\n");
}

TEST_F(WayOut, QuitKeyDoesNothingAndItsModeComesBack) {
  session.send("ab\x1c");
  session.send("c");
  ASSERT_TRUE(session.wait_for([](const VirtualTerminal& t) {
    return t.text(14) == std::string(texts::destination_prompt) + "abc" && t.cursor_column() == 46;
  }));
  session.send("\r\r\r");
  EXPECT_EQ(session.wait_exit().code, 0);
  testing::expect_clean_terminal(session, 20, 1);
}

// With standard error on the terminal, the failure in words stands below
// the screen, where the shell then carries on.
TEST(WordsOnTheTerminal, StandBelowTheScreen) {
  struct Case {
    const char* replies;
    int error_row;
    std::string words;
  };
  const Case cases[] = {
      {"no/such/dir/out.bin\r", 16, "linkweft: no/such/dir/out.bin: cannot open: No such file or directory (error 76)"},
      {"d\r\r1E+39\r", 21, "linkweft: the last reply: Number too large (error 6)"},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.replies);
    testing::WorkDirectory directory;
    testing::PtyOptions options = testing::linkweft_on(25, 80);
    options.stderr_path.clear();
    PtySession session(options);
    ASSERT_TRUE(testing::wait_for_destination_prompt(session));
    session.send(row.replies);
    EXPECT_EQ(session.wait_exit().code, row.error_row == 16 ? 76 : 6);
    EXPECT_EQ(session.terminal().text(row.error_row).substr(0, 5), "Error");
    EXPECT_EQ(session.terminal().text(row.error_row + 1), row.words);
    testing::expect_clean_terminal(session, row.error_row + 2, 1);
  }
}

// The program on the terminal inside a bash script: `before` it, then
// `after`.
testing::PtyOptions in_bash(const std::string& before, const std::string& after) {
  testing::PtyOptions options = testing::linkweft_on(25, 80);
  options.command = {"/bin/bash", "-c", before + "'" + LINKWEFT_BINARY + "'" + after};
  return options;
}

// A shell stops its loop only when the child died of the interrupt: one
// Ctrl+C ends the run and the loop, as it would end `sleep`.
TEST(ShellLoop, StopsAtTheFirstCtrlC) {
  testing::WorkDirectory directory;
  PtySession session(in_bash("for pass in 1 2 3; do ", "; echo \"after $pass\"; done"));
  ASSERT_TRUE(testing::wait_for_destination_prompt(session));
  session.send("out\r");
  ASSERT_TRUE(testing::wait_for_source_prompt(session, 16));
  session.send("\x03");
  EXPECT_EQ(session.wait_exit(), testing::killed_by(SIGINT)) << "the shell itself, its loop broken off";
  EXPECT_EQ(session.terminal().received().find("after 1"), std::string::npos);
  EXPECT_EQ(testing::read_file("report.txt"), "NAME OF DESTINATION FILE:out\r\nFILES APPENDED:\r\n");
}

// With the screen in a pipe (`| tee log`) the transcript reaches the
// terminal through another program: its line ends must still start lines.
TEST(ScreenInAPipe, TheKeysTerminalKeepsItsOutputProcessing) {
  testing::WorkDirectory directory;
  PtySession session(in_bash("", " | cat"));
  const std::string source_prompt(texts::source_prompt);
  const auto prompt_at_line_start = [&](const VirtualTerminal& t) {
    for (int row = 1; row <= t.rows(); ++row) {
      if (t.text(row).rfind(source_prompt.substr(0, 20), 0) == 0) return true;
    }
    return false;
  };
  session.send("out\r");
  ASSERT_TRUE(session.wait_for(prompt_at_line_start)) << session.dump();
  EXPECT_NE(session.termios_now().c_oflag & OPOST, 0U);
  session.send("\r\r");
  EXPECT_EQ(session.wait_exit(), testing::exited_with(0));
}

// Keys typed after the last reply, in the same burst, stay in the terminal
// for the shell's next read.
TEST(TypedAhead, KeysAfterTheLastReplyReachTheShell) {
  testing::WorkDirectory directory;
  PtySession session(in_bash("", "; read -r -d $'\\r' line; echo \"shell read [$line]\""));
  ASSERT_TRUE(testing::wait_for_destination_prompt(session));
  session.send("out\r\r");
  ASSERT_TRUE(session.wait_for_text(18, std::string(texts::closing_message)));
  session.send("\recho TYPED-AHEAD\r");
  EXPECT_EQ(session.wait_exit(), testing::exited_with(0));
  EXPECT_NE(session.terminal().received().find("shell read [echo TYPED-AHEAD]"), std::string::npos);
}

// In a session of its own the program has no controlling terminal, and the
// terminal on its standard streams raises no signals for it: Ctrl+C reaches
// it as a byte, the break key; Ctrl+Z and Ctrl+\ are keys it ignores.
TEST(WithoutControllingTerminal, CtrlCIsTheBreakKey) {
  testing::WorkDirectory directory;
  testing::PtyOptions options = testing::linkweft_on(25, 80);
  options.command = {"/usr/bin/setsid", "--wait", LINKWEFT_BINARY};
  PtySession session(options);
  ASSERT_TRUE(testing::wait_for_destination_prompt(session));
  session.send("out\r");
  ASSERT_TRUE(testing::wait_for_source_prompt(session, 16));
  session.send("a\x1a\x1c");
  session.send("b");
  ASSERT_TRUE(session.wait_for(
      [](const VirtualTerminal& t) { return t.text(16) == "ab" && t.cursor_row() == 16 && t.cursor_column() == 3; }));
  session.send("\x03");
  EXPECT_EQ(session.wait_exit().code, 130);
  EXPECT_EQ(testing::read_file("report.txt"), "NAME OF DESTINATION FILE:out\r\nFILES APPENDED:\r\n");
  testing::expect_clean_terminal(session, 16, 3);
}

TEST_F(WayOut, StopAndContinueRestoresThenRepaints) {
  session.send("abc");
  ASSERT_TRUE(session.wait_for_text(14, "file?abc"));
  session.signal(SIGTSTP);
  ASSERT_TRUE(session.wait_for([](const VirtualTerminal& t) { return t.cursor_visible(); }));
  // While it is stopped the shell has the terminal in its own modes.
  ASSERT_TRUE(session.wait_for([&](const VirtualTerminal&) {
    return testing::same_modes(session.termios_now(), testing::fresh_terminal_modes());
  }));
  // The modes come back before the stop itself: a continue sent before it
  // would be lost, and the stop would then last.
  ASSERT_TRUE(session.wait_until([&] { return testing::process_state(session.pid()) == 'T'; }));
  session.terminal().feed("\x1b[H\x1b[2J$ fg\r\n");
  session.signal(SIGCONT);
  ASSERT_TRUE(session.wait_for([](const VirtualTerminal& t) {
    return t.text(1) == texts::title_line && t.text(14) == std::string(texts::destination_prompt) + "abc" &&
           t.cursor_visible() && t.cursor_column() == 46;
  }));
  EXPECT_FALSE(testing::same_modes(session.termios_now(), testing::fresh_terminal_modes())) << "program mode again";
  session.send("d\r");
  ASSERT_TRUE(session.wait_for_text(15, std::string(texts::source_prompt)));
  EXPECT_EQ(session.terminal().text(14), std::string(texts::destination_prompt) + "abcd");
}

TEST_F(WayOut, ResizeRepaintsTheRowsAroundTheCursor) {
  session.resize(20, 60);
  ASSERT_TRUE(session.wait_for([](const VirtualTerminal& t) {
    return t.text(14) == texts::destination_prompt && t.text(8) == texts::help_text.substr(0, 60) &&
           t.cursor_row() == 14 && t.cursor_column() == 43;
  }));
  session.resize(25, 80);
  ASSERT_TRUE(session.wait_for([](const VirtualTerminal& t) {
    return t.text(8) == texts::help_text.substr(0, 80) && t.text(1) == texts::title_line && t.cursor_row() == 14 &&
           t.cursor_column() == 43;
  }));
  session.send("x\r");
  ASSERT_TRUE(session.wait_for_text(15, std::string(texts::source_prompt)));
}

}  // namespace
}  // namespace linkweft
