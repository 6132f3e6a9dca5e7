/*
 * Drives PtySession with real programs, mostly short sh scripts, and checks the screen, the exit
 * status or the terminal modes that result. Where a script sets a trap, it prints "ready"
 * afterwards and the test waits for that word before it acts, since a signal sent sooner would
 * meet the default action. Checks on final state come after wait_exit, which also takes in the
 * child's last output. The test on a reused pid runs in forked processes and brings its verdict
 * back through their exit codes.
 */
#include "support/pty_session.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace linkweft::testing {
namespace {

using namespace std::chrono_literals;

// The script travels as one argument, so its quotes and dollars are read by the child's sh alone.
// The screen stays at the default 25 by 80.
PtyOptions shell(const std::string& script) { return PtyOptions{.command = {"/bin/sh", "-c", script}}; }

// A file that cannot be opened reads as "", just as an empty one does.
std::string file_text(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The process's state letter in /proc (S sleeping, T stopped, ...), once it
// is `wanted` or the guard time is up.
char wait_for_state(pid_t pid, char wanted) {
  // When the guard time runs out, the last state seen is returned, so callers must compare the
  // result with what they wanted.
  const auto deadline = std::chrono::steady_clock::now() + PtySession::default_timeout;
  char state = '?';
  while (std::chrono::steady_clock::now() < deadline) {
    // Opened afresh on each pass, because the text shows the process as it was when read.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    // The program's name stands in parentheses and may hold spaces or parentheses itself, so the
    // search is for the last one. In "42 (sleep) S 1" it is at index 9 and the state at 11. A
    // process that is gone gives an empty line, hence '?'.
    const std::size_t name_end = line.rfind(')');
    state = name_end != std::string::npos && name_end + 2 < line.size() ? line[name_end + 2] : '?';
    if (state == wanted) break;
    std::this_thread::sleep_for(10ms);
  }
  return state;
}

// A directory of the test's own, removed afterwards.
class ScratchDirectory {
 public:
  ScratchDirectory() {
    // mkdtemp writes the unique name over the X's in place, so it needs a mutable string, and
    // path_ is set only afterwards.
    std::string name = (std::filesystem::temp_directory_path() / "pty_session_XXXXXX").string();
    if (mkdtemp(name.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = name;
  }
  // Tests declare the directory before the session, so the session is destroyed first and its
  // child is gone before the files are removed.
  ~ScratchDirectory() { std::filesystem::remove_all(path_); }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

TEST(PtySession, ShowsTheChildsOutputAtTheTerminalsSize) {
  // No newline follows "world", so the size lands on the same row, which reads "world30 100".
  PtySession session({.command = {"/bin/sh", "-c", "printf 'hello\\nworld'; stty size"}, .rows = 30, .columns = 100});
  EXPECT_TRUE(session.wait_for_text(1, "hello"));
  EXPECT_TRUE(session.wait_for_text(2, "world"));
  EXPECT_TRUE(session.wait_for_text(2, "30 100"));
  EXPECT_EQ(session.terminal().rows(), 30);
  EXPECT_EQ(session.terminal().columns(), 100);
}

TEST(PtySession, TypedBytesReachTheChild) {
  PtySession session(shell("read line; echo \"got [$line]\""));
  // The terminal turns the typed \r into the newline that ends read. Its echo of "abc" takes row
  // 1, which puts the answer on row 2.
  session.send("abc\r");
  EXPECT_TRUE(session.wait_for_text(2, "got [abc]"));
  EXPECT_EQ(session.wait_exit().code, 0);
}

struct ExitCase {
  const char* script;
  ExitStatus status;
};

// $$ is the script's own shell, which thus kills itself. The whole status is compared, so a signal
// must leave code empty instead of showing up as 128 plus its number.
const ExitCase exits[] = {
    {"exit 0", {.code = 0}},
    {"exit 7", {.code = 7}},
    {"kill -TERM $$", {.signal = SIGTERM}},
    {"kill -KILL $$", {.signal = SIGKILL}},
};

TEST(PtySession, ReportsHowTheChildEnded) {
  for (const ExitCase& row : exits) {
    SCOPED_TRACE(row.script);
    PtySession session(shell(row.script));
    EXPECT_EQ(session.wait_exit(), row.status);
  }
}

TEST(PtySession, AProgramThatCannotRunEndsWith127) {
  // The constructor is expected to return normally here; the failed exec shows only as the exit
  // code shells use for a command not found.
  PtySession session({.command = {"/nonexistent/program"}});
  EXPECT_EQ(session.wait_exit(), ExitStatus{.code = 127});
}

TEST(PtySession, OutputWrittenJustBeforeTheEndIsShown) {
  PtySession session(shell("printf 'last words'; exit 3"));
  EXPECT_EQ(session.wait_exit().code, 3);
  EXPECT_EQ(session.terminal().text(1), "last words");
}

TEST(PtySession, AFloodOfOutputJustBeforeTheEndIsShownToTheLastByte) {
  // At 80 columns the flood fills 2500 rows and scrolls the screen, so the last line is looked up
  // by the cursor's row. It also exceeds what a pseudo-terminal buffers: wait_exit must keep
  // reading while it waits, or the child would block and never end.
  PtySession session(shell("head -c 200000 /dev/zero | tr '\\0' x; printf '\\r\\nthe end'"));
  EXPECT_EQ(session.wait_exit().code, 0);
  EXPECT_EQ(session.terminal().text(session.terminal().cursor_row()), "the end");
}

TEST(PtySession, SignalReachesTheChild) {
  // sh runs a trap only once its foreground command has finished, so the loop sleeps in short
  // steps.
  PtySession session(shell("trap 'echo caught; exit 4' USR1; echo ready; while :; do sleep 0.05; done"));
  ASSERT_TRUE(session.wait_for_text(1, "ready"));
  session.signal(SIGUSR1);
  EXPECT_TRUE(session.wait_for_text(2, "caught"));
  EXPECT_EQ(session.wait_exit().code, 4);
}

// Stops are dropped for a process group with no parent in its session, so
// this holds only when the child runs as a shell's job.
TEST(PtySession, TheChildStopsAndContinuesAsUnderAShell) {
  PtySession session({.command = {"/bin/sleep", "30"}});
  session.signal(SIGTSTP);
  EXPECT_EQ(wait_for_state(session.pid(), 'T'), 'T');
  // A stopped process would keep a SIGTERM pending, so it is continued, and seen to be sleeping
  // again, before it is told to end.
  session.signal(SIGCONT);
  EXPECT_EQ(wait_for_state(session.pid(), 'S'), 'S');
  session.signal(SIGTERM);
  EXPECT_EQ(session.wait_exit().signal, SIGTERM);
}

// How the run in a pid namespace of its own went.
enum PidReuse { signal_went_astray = 1, pid_not_taken_over = 2, namespace_not_made = 3 };

// As process 1 of a fresh pid namespace, where nothing else forks and the
// next pid can be chosen: once the program has ended, been reaped by the
// stand-in, and its pid has gone to another process, a signal meant for the
// program is sent. The other process reports whether it arrived.
[[noreturn]] void signal_a_program_whose_pid_was_taken_over() {
  // Blocked before the forks, as a child inherits the mask: the signals then stay pending in the
  // other process instead of killing it.
  sigset_t watched;
  sigemptyset(&watched);
  sigaddset(&watched, SIGTERM);
  sigaddset(&watched, SIGUSR1);
  sigprocmask(SIG_BLOCK, &watched, nullptr);
  PtySession session({.command = {"/bin/true"}});
  // The stand-in ends only once it has reaped the program.
  siginfo_t stand_in{};
  if (waitid(P_ALL, 0, &stand_in, WEXITED | WNOWAIT) != 0) _exit(namespace_not_made);
  // The kernel tries the number after the last pid given out: for a program that had pid 3,
  // writing 2 makes the next fork return 3. The temporary stream is flushed and closed at the end
  // of the statement, before that fork.
  std::ofstream("/proc/sys/kernel/ns_last_pid") << session.pid() - 1;
  const pid_t other = fork();
  if (other == 0) {
    // The test's own SIGUSR1 comes after the session's signal: whatever the
    // session sent here is pending by then.
    int number = 0;
    sigwait(&watched, &number);
    sigset_t pending;
    sigpending(&pending);
    _exit(sigismember(&pending, SIGTERM) == 1 ? signal_went_astray : 0);
  }
  if (other != session.pid()) {
    kill(other, SIGKILL);
    _exit(pid_not_taken_over);
  }
  session.signal(SIGTERM);
  kill(other, SIGUSR1);
  int status = 0;
  waitpid(other, &status, 0);
  // When process 1 ends, the kernel kills whatever remains in its namespace, so skipping the
  // session's destructor strands nothing.
  _exit(WIFEXITED(status) ? WEXITSTATUS(status) : namespace_not_made);
}

TEST(PtySession, ASignalNeverReachesAProcessThatTookOverTheProgramsPid) {
  const pid_t outside = fork();
  ASSERT_GE(outside, 0);
  if (outside == 0) {
    // unshare moves only later children into the new namespace, so a second fork is needed to get
    // its process 1. Doing this in a forked process keeps the test runner's own children out of
    // it.
    if (unshare(CLONE_NEWPID) != 0) _exit(namespace_not_made);
    const pid_t first = fork();
    if (first == 0) signal_a_program_whose_pid_was_taken_over();
    int status = 0;
    waitpid(first, &status, 0);
    _exit(WIFEXITED(status) ? WEXITSTATUS(status) : namespace_not_made);
  }
  int status = 0;
  waitpid(outside, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  const int code = WEXITSTATUS(status);
  if (code == namespace_not_made) GTEST_SKIP() << "no pid namespace of our own here";
  EXPECT_EQ(code, 0) << (code == signal_went_astray ? "the signal reached the process with the program's old pid"
                                                    : "the pid did not go to another process");
}

TEST(PtySession, TheChildIsTheTerminalsForegroundJob) {
  // tpgid is the terminal's foreground process group and pgid the shell's own; they match only for
  // the foreground job.
  PtySession session(shell("[ \"$(ps -o tpgid= -p $$)\" -eq \"$(ps -o pgid= -p $$)\" ] && echo foreground"));
  EXPECT_TRUE(session.wait_for_text(1, "foreground"));
}

TEST(PtySession, ResizeReachesTheKernelAndTheChild) {
  PtySession session(shell("trap 'stty size; exit 0' WINCH; echo ready; while :; do sleep 0.05; done"));
  ASSERT_TRUE(session.wait_for_text(1, "ready"));
  // The trap prints the size the kernel holds, while the checks after the end ask the
  // VirtualTerminal, so both sides of the resize are covered.
  session.resize(20, 60);
  EXPECT_TRUE(session.wait_for_text(2, "20 60"));
  EXPECT_EQ(session.wait_exit().code, 0);
  EXPECT_EQ(session.terminal().rows(), 20);
  EXPECT_EQ(session.terminal().columns(), 60);
}

TEST(PtySession, HangingUpSendsTheChildSighup) {
  PtySession session(shell("echo ready; while :; do sleep 0.05; done"));
  ASSERT_TRUE(session.wait_for_text(1, "ready"));
  session.close_master();
  EXPECT_EQ(session.wait_exit().signal, SIGHUP);
}

TEST(PtySession, HangingUpReachesAStoppedChildToo) {
  PtySession session({.command = {"/bin/sleep", "30"}});
  session.signal(SIGTSTP);
  // A stopped process does not act on SIGHUP until it is continued, so the hang-up has to bring a
  // SIGCONT too.
  ASSERT_EQ(wait_for_state(session.pid(), 'T'), 'T');
  session.close_master();
  EXPECT_EQ(session.wait_exit().signal, SIGHUP);
}

TEST(PtySession, EnvironmentIsMinimalPlusWhatTheTestAdds) {
  // Set in the test's own environment, which the child must not inherit; ${...-unset} prints
  // "unset" only when the variable is absent.
  setenv("PTY_SESSION_TEST_LEAK", "leaked", 1);
  PtySession session(
      {.command = {"/bin/sh", "-c", "echo \"[$TERM] [$EXTRA] [${PTY_SESSION_TEST_LEAK-unset}] [${HOME:+home}]\""},
       .environment = {{"EXTRA", "added"}}});
  unsetenv("PTY_SESSION_TEST_LEAK");
  EXPECT_TRUE(session.wait_for_text(1, "[xterm-256color] [added] [unset] [home]"));
}

TEST(PtySession, TheTestMayReplaceTheTerminalType) {
  PtySession session({.command = {"/bin/sh", "-c", "echo \"[$TERM]\""}, .environment = {{"TERM", "dumb"}}});
  EXPECT_TRUE(session.wait_for_text(1, "[dumb]"));
}

TEST(PtySession, RunsInTheGivenWorkingDirectory) {
  const ScratchDirectory directory;
  PtySession session({.command = {"/bin/sh", "-c", "pwd -P"}, .working_directory = directory.path()});
  // Both pwd -P and canonical resolve symbolic links, so a temporary directory reached through one
  // still matches.
  EXPECT_TRUE(session.wait_for_text(1, std::filesystem::canonical(directory.path()).string()));
}

TEST(PtySession, PreloadedLinesStandAboveTheChildsOutput) {
  PtySession session({.command = {"/bin/sh", "-c", "printf new"}, .preloaded = "$ old command\r\nold output\r\n"});
  EXPECT_TRUE(session.wait_for_text(3, "new"));
  EXPECT_EQ(session.terminal().text(1), "$ old command");
  EXPECT_EQ(session.terminal().text(2), "old output");
}

TEST(PtySession, RedirectedStreamsGoToTheirFilesNotTheScreen) {
  const ScratchDirectory directory;
  const std::filesystem::path out = directory.path() / "out.txt";
  // /dev/tty is the controlling terminal whatever the redirections, so only that line may reach
  // the screen.
  PtySession session({.command = {"/bin/sh", "-c", "echo to-stdout; echo to-stderr >&2; echo to-tty >/dev/tty"},
                      .stdout_path = out,
                      .stderr_path = "/dev/null"});
  EXPECT_EQ(session.wait_exit().code, 0);
  EXPECT_EQ(file_text(out), "to-stdout\n");
  EXPECT_EQ(session.terminal().text(1), "to-tty");
  EXPECT_EQ(session.terminal().text(2), "");
}

TEST(PtySession, TermiosShowsTheModesAsTheChildLeftThem) {
  // read holds the child until the \r is sent, so the first look at the modes comes before stty
  // changes them.
  PtySession session(shell("echo ready; read line; stty -echo -icanon"));
  ASSERT_TRUE(session.wait_for_text(1, "ready"));
  const termios before = session.termios_now();
  EXPECT_TRUE(before.c_lflag & ECHO);
  EXPECT_TRUE(before.c_lflag & ICANON);
  session.send("\r");
  EXPECT_EQ(session.wait_exit().code, 0);
  const termios after = session.termios_now();
  EXPECT_FALSE(after.c_lflag & ECHO);
  EXPECT_FALSE(after.c_lflag & ICANON);
}

TEST(PtySession, TheTerminalAnswersACursorPositionQuery) {
  // The reply ESC[4;9R is six bytes with no newline, hence -icanon and min 6. tr turns its ESC
  // into a printable E, and the output begins where the query left the cursor, on row 4.
  PtySession session(shell("stty -echo -icanon min 6; printf '\\033[4;9H\\033[6n'; head -c 6 | tr '\\033' E"));
  EXPECT_TRUE(session.wait_for_text(4, "E[4;9R"));
}

TEST(PtySession, WaitingInVainFailsWithTheScreen) {
  // exec makes sleep the program itself, so ending the session ends it too.
  PtySession session(shell("echo ready; exec sleep 30"));
  ASSERT_TRUE(session.wait_for_text(1, "ready"));
  EXPECT_NONFATAL_FAILURE(session.wait_for_text(1, "never", 200ms), "  1|ready");
  EXPECT_NONFATAL_FAILURE(session.wait_exit(200ms), "timed out waiting for the child to end");
}

TEST(PtySession, WaitingForAScreenAfterTheEndFailsAtOnce) {
  PtySession session(shell("echo done"));
  EXPECT_EQ(session.wait_exit().code, 0);
  // The expected text tells this failure from a timeout, which would report differently.
  EXPECT_NONFATAL_FAILURE(session.wait_for_text(1, "never"), "can no longer come: the child exited with code 0");
}

}  // namespace
}  // namespace linkweft::testing
