// The real binary under job control: started in the background, or sent
// there, it draws nothing over the shell, waits for the foreground as a job
// that wants its terminal does, and draws its whole screen once there. With
// its output in a file and its replies from a script it never wants the
// terminal, and runs to its end in the background.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "join/dialogue_texts.h"
#include "support/shell_session.h"
#include "support/virtual_terminal.h"
#include "support/work_directory.h"

namespace linkweft {
namespace {

using testing::bring_to_foreground;
using testing::continue_in_background;
using testing::Placement;
using testing::ProgramSide;
using testing::ShellSession;
using testing::VirtualTerminal;

// As a user's shell has it, a write from the background does not stop the
// writer: only the program can keep itself from drawing there.
void allow_background_writes() {
  const int tty = open("/dev/tty", O_RDWR | O_NOCTTY);
  termios modes{};
  tcgetattr(tty, &modes);
  modes.c_lflag &= ~static_cast<tcflag_t>(TOSTOP);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTTOU);
  sigprocmask(SIG_BLOCK, &stop, nullptr);
  tcsetattr(tty, TCSANOW, &modes);
  sigprocmask(SIG_UNBLOCK, &stop, nullptr);
  close(tty);
}

[[noreturn]] void exec_linkweft(ProgramSide& side) {
  const char* path = std::getenv("PATH");
  std::string path_entry = std::string("PATH=") + (path != nullptr ? path : "/usr/bin:/bin");
  char term[] = "TERM=xterm-256color";
  char home[] = "HOME=/";
  char* environment[] = {term, home, path_entry.data(), nullptr};
  char binary[] = LINKWEFT_BINARY;
  char* arguments[] = {binary, nullptr};
  execve(binary, arguments, environment);
  side.report("exec failed");
  _exit(127);
}

[[noreturn]] void run_linkweft(ProgramSide& side) {
  allow_background_writes();
  exec_linkweft(side);
}

// As `linkweft < replies.txt > log.txt`.
[[noreturn]] void run_linkweft_on_files(ProgramSide& side) {
  const int replies = open("replies.txt", O_RDONLY);
  const int log = open("log.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  dup2(replies, STDIN_FILENO);
  dup2(log, STDOUT_FILENO);
  close(replies);
  close(log);
  exec_linkweft(side);
}

// The first screen, whole, waiting at the destination prompt with `typed`.
bool first_screen_waits(const VirtualTerminal& t, const std::string& typed) {
  return t.text(1) == texts::title_line && t.text(8) == texts::help_text.substr(0, 80) &&
         t.text(14) == std::string(texts::destination_prompt) + typed && t.cursor_visible() && t.cursor_row() == 14 &&
         t.cursor_column() == static_cast<int>(texts::destination_prompt.size() + typed.size()) + 1;
}

class JobControl : public ::testing::Test {
 protected:
  // A program that died must fail the test, not end it by SIGPIPE.
  void SetUp() override { pipe_action_ = signal(SIGPIPE, SIG_IGN); }
  void TearDown() override { signal(SIGPIPE, pipe_action_); }

  testing::WorkDirectory directory;

 private:
  sighandler_t pipe_action_ = SIG_DFL;
};

TEST_F(JobControl, StartedInTheBackgroundDrawsOnlyOnceInTheForeground) {
  ShellSession session(Placement::background_job, run_linkweft);
  session.set_window(25, 80);
  ASSERT_EQ(session.next_event(), "stopped by TTOU");
  EXPECT_EQ(session.unread_output(), "") << "nothing drawn over the shell";
  session.shell(bring_to_foreground);
  EXPECT_EQ(session.next_event(), "continued");
  VirtualTerminal terminal(25, 80);
  ASSERT_TRUE(session.draw_until(terminal, [](const VirtualTerminal& t) { return first_screen_waits(t, ""); }));
  session.type("d\r\r\r");
  EXPECT_EQ(session.next_event(), "exited 0");
  EXPECT_TRUE(testing::file_exists("d"));
}

TEST_F(JobControl, ContinuedInTheBackgroundStopsAgainBeforeDrawing) {
  ShellSession session(Placement::foreground_job, run_linkweft);
  session.set_window(25, 80);
  VirtualTerminal terminal(25, 80);
  ASSERT_TRUE(session.draw_until(terminal, [](const VirtualTerminal& t) { return first_screen_waits(t, ""); }));
  session.type("ab");
  ASSERT_TRUE(session.draw_until(terminal, [](const VirtualTerminal& t) { return first_screen_waits(t, "ab"); }));
  session.type("\x1a");
  ASSERT_EQ(session.next_event(), "stopped by TSTP");
  session.unread_output();  // the terminal given back to the shell
  session.shell(continue_in_background);
  // A stop that follows the continue at once can hide it from the shell's
  // waitpid, which reports only the state the job is in by then.
  std::string event = session.next_event();
  if (event == "continued") event = session.next_event();
  EXPECT_EQ(event, "stopped by TTOU");
  EXPECT_EQ(session.unread_output(), "") << "nothing drawn from the background";
  session.shell(bring_to_foreground);
  EXPECT_EQ(session.next_event(), "continued");
  // A terminal that saw none of the earlier output: the screen comes whole.
  VirtualTerminal after(25, 80);
  ASSERT_TRUE(session.draw_until(after, [](const VirtualTerminal& t) { return first_screen_waits(t, "ab"); }));
  session.type("\x03");
  EXPECT_EQ(session.next_event(), "killed by INT");
}

TEST_F(JobControl, ScriptedWithItsOutputInAFileRunsToItsEndInTheBackground) {
  testing::write_file("A", "first part");
  testing::write_file("replies.txt", "whole\na\n\n\n");
  ShellSession session(Placement::background_job, run_linkweft_on_files);
  session.set_window(25, 80);
  EXPECT_EQ(session.next_event(), "exited 0") << "never stopped";
  EXPECT_EQ(session.unread_output(), "") << "nothing drawn on the terminal";
  EXPECT_EQ(testing::read_file("whole"), "first part");
  EXPECT_EQ(testing::read_file("report.txt"), "NAME OF DESTINATION FILE:whole\r\nFILES APPENDED:\r\na 10 bytes\r\n");
  const std::string log = testing::read_file("log.txt");
  EXPECT_NE(log.find(std::string(texts::destination_prompt) + "whole\n"), std::string::npos) << log;
  EXPECT_NE(log.find("\n" + std::string(texts::closing_message) + "\n"), std::string::npos) << log;
  EXPECT_EQ(log.find('\x1b'), std::string::npos) << "plain text";
}

}  // namespace
}  // namespace linkweft
