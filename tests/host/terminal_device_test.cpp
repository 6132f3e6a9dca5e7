// The terminal device and the key source on a real pseudo-terminal. Each test
// builds a small session on it, as a login does: a session leader that plays
// the shell (job control, reporting state changes of its job), and the
// program under test in a process group of its own in the foreground. The
// test itself holds the master side: it types, reads the screen, looks at the
// terminal's modes and sends signals. Every wait is bounded, and the children
// end themselves by alarm should a test go wrong.

#include "host/terminal_device.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/signalfd.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "frame/pending_break.h"
#include "host/terminal_keys.h"

namespace linkweft {
namespace {

constexpr int guard_ms = 10'000;            // far beyond any step of a working test
constexpr unsigned child_guard_seconds = 60;  // children end by alarm after this
constexpr std::string_view reset_bytes = "\x1b[0m\x1b[?25h";

bool readable_within(int descriptor, int timeout_ms) {
  pollfd watched{descriptor, POLLIN, 0};
  int ready;
  while ((ready = poll(&watched, 1, timeout_ms)) < 0 && errno == EINTR) {
  }
  return ready > 0;
}

void write_fully(int descriptor, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t count = write(descriptor, bytes.data(), bytes.size());
    if (count > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(count));
    } else if (!(count < 0 && errno == EINTR)) {
      return;
    }
  }
}

void write_number(int descriptor, int number) {
  write_fully(descriptor, std::string_view(reinterpret_cast<const char*>(&number), sizeof number));
}

// The next number written to `descriptor`; -1 when none comes.
int read_number(int descriptor) {
  int number = -1;
  if (!readable_within(descriptor, guard_ms) || read(descriptor, &number, sizeof number) != sizeof number) return -1;
  return number;
}

std::string signal_name(int signal_number) {
  const char* name = sigabbrev_np(signal_number);
  return name != nullptr ? name : std::to_string(signal_number);
}

std::string describe_status(int status) {
  if (status == -1) return "(no event)";
  if (WIFEXITED(status)) return "exited " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "killed by " + signal_name(WTERMSIG(status));
  if (WIFSTOPPED(status)) return "stopped by " + signal_name(WSTOPSIG(status));
  if (WIFCONTINUED(status)) return "continued";
  return "status " + std::to_string(status);
}

// "" when `a` and `b` are the same modes, else the first difference.
std::string modes_difference(const termios& a, const termios& b) {
  if (a.c_iflag != b.c_iflag) return "c_iflag";
  if (a.c_oflag != b.c_oflag) return "c_oflag";
  if (a.c_cflag != b.c_cflag) return "c_cflag";
  if (a.c_lflag != b.c_lflag) return "c_lflag";
  if (a.c_line != b.c_line) return "c_line";
  for (std::size_t i = 0; i < NCCS; ++i) {
    if (a.c_cc[i] != b.c_cc[i]) return "c_cc[" + std::to_string(i) + "]";
  }
  if (cfgetispeed(&a) != cfgetispeed(&b) || cfgetospeed(&a) != cfgetospeed(&b)) return "speed";
  return "";
}

struct ModeFlag {
  const char* name;
  tcflag_t termios::*field;
  tcflag_t flag;
  bool on_in_program_mode;
};

const ModeFlag program_mode_flags[] = {
    {"ICANON", &termios::c_lflag, ICANON, false}, {"ECHO", &termios::c_lflag, ECHO, false},
    {"ECHONL", &termios::c_lflag, ECHONL, false}, {"IEXTEN", &termios::c_lflag, IEXTEN, false},
    {"ISIG", &termios::c_lflag, ISIG, true},      {"IXON", &termios::c_iflag, IXON, false},
    {"IXOFF", &termios::c_iflag, IXOFF, false},   {"ICRNL", &termios::c_iflag, ICRNL, false},
    {"INLCR", &termios::c_iflag, INLCR, false},   {"IGNCR", &termios::c_iflag, IGNCR, false},
    {"ISTRIP", &termios::c_iflag, ISTRIP, false}, {"OPOST", &termios::c_oflag, OPOST, false},
};

void expect_program_mode(const termios& modes) {
  for (const ModeFlag& flag : program_mode_flags) {
    EXPECT_EQ((modes.*flag.field & flag.flag) != 0, flag.on_in_program_mode) << flag.name;
  }
  EXPECT_EQ(modes.c_cc[VMIN], 1);
  EXPECT_EQ(modes.c_cc[VTIME], 0);
}

// The modes a test session starts with: the usual ones, with every flag that
// program mode turns off turned on, and odd values in fields that program
// mode sets or never looks at, so that only an exact restore gives them back.
termios starting_modes(termios modes) {
  for (const ModeFlag& flag : program_mode_flags) modes.*flag.field |= flag.flag;
  modes.c_lflag &= ~static_cast<tcflag_t>(ECHOCTL);
  modes.c_lflag |= TOSTOP;  // a background write stops the writer, unless it blocks SIGTTOU
  modes.c_cc[VMIN] = 3;
  modes.c_cc[VTIME] = 4;
  return modes;
}

// What the program process can do to talk to the test.
class ProgramSide {
 public:
  ProgramSide(int report, int go) : report_(report), go_(go) {}

  // One line to the test.
  void report(const std::string& line) { write_fully(report_, line + "\n"); }

  // Waits until the test says go.
  void await_go() {
    char byte;
    while (read(go_, &byte, 1) < 0 && errno == EINTR) {
    }
  }

 private:
  int report_;
  int go_;
};

using Scenario = std::function<void(ProgramSide&)>;

enum class Placement {
  foreground_job,          // the pty is the controlling terminal; stdin from /dev/null
  redirected_streams,      // the same, with stdout and stderr to /dev/null too
  no_controlling_terminal, // a session of its own: the pty on stdin, stdout to a pipe
};

struct Pipe {
  int read = -1;
  int write = -1;
};

Pipe make_pipe() {
  int ends[2];
  if (pipe(ends) != 0) throw std::runtime_error("pipe");
  return Pipe{ends[0], ends[1]};
}

void close_pipe(Pipe& p) {
  if (p.read >= 0) close(p.read);
  if (p.write >= 0) close(p.write);
  p = Pipe{};
}

// Shell commands, as the test sends them to the session leader.
constexpr char bring_to_foreground = 'f';
constexpr char continue_in_background = 'b';

class ShellSession {
 public:
  ShellSession(Placement placement, const Scenario& scenario) {
    int slave = -1;
    if (openpty(&master_, &slave, nullptr, nullptr, nullptr) != 0) throw std::runtime_error("openpty");
    termios modes{};
    tcgetattr(slave, &modes);
    modes = starting_modes(modes);
    tcsetattr(slave, TCSANOW, &modes);
    initial_ = this->modes();
    reports_ = make_pipe();
    go_ = make_pipe();
    standard_output_ = make_pipe();
    events_ = make_pipe();
    commands_ = make_pipe();
    shell_ = fork();
    if (shell_ == 0) run_shell(slave, placement, scenario);
    close(slave);
    close(reports_.write);
    close(go_.read);
    close(events_.write);
    close(commands_.read);
    close(standard_output_.write);
    reports_.write = go_.read = events_.write = commands_.read = standard_output_.write = -1;
    screen_side_ = placement == Placement::no_controlling_terminal ? standard_output_.read : master_;
    program_ = read_number(events_.read);
  }

  ~ShellSession() {
    if (program_ > 0 && !program_ended_) {
      kill(-program_, SIGKILL);
      kill(program_, SIGKILL);
    }
    kill(shell_, SIGKILL);
    waitpid(shell_, nullptr, 0);
    hang_up();
    close_pipe(reports_);
    close_pipe(go_);
    close_pipe(events_);
    close_pipe(commands_);
    close_pipe(standard_output_);
  }

  ShellSession(const ShellSession&) = delete;
  ShellSession& operator=(const ShellSession&) = delete;

  pid_t program() const { return program_; }
  const termios& initial_modes() const { return initial_; }

  // The terminal's modes now, as the master side sees them.
  termios modes() const {
    termios now{};
    tcgetattr(master_, &now);
    return now;
  }

  void set_modes(const termios& modes) { tcsetattr(master_, TCSANOW, &modes); }

  void set_window(unsigned short rows, unsigned short columns) {
    const winsize window{rows, columns, 0, 0};
    ioctl(master_, TIOCSWINSZ, &window);
  }

  void type(std::string_view keys) { write_fully(master_, keys); }
  void go() { write_fully(go_.write, "g"); }
  void shell(char command) { write_fully(commands_.write, std::string_view(&command, 1)); }

  void hang_up() {
    if (master_ >= 0) close(master_);
    master_ = -1;
  }

  // The next line the program reports; "(no report)" when none comes.
  std::string next_report() {
    for (;;) {
      if (const auto end = reports_text_.find('\n'); end != std::string::npos) {
        std::string line = reports_text_.substr(0, end);
        reports_text_.erase(0, end + 1);
        return line;
      }
      char chunk[256];
      const ssize_t count = readable_within(reports_.read, guard_ms) ? read(reports_.read, chunk, sizeof chunk) : 0;
      if (count <= 0) return "(no report)";
      reports_text_.append(chunk, static_cast<std::size_t>(count));
    }
  }

  // The next state change of the program, as the shell's waitpid gives it;
  // -1 when none comes.
  int next_status() {
    const int status = read_number(events_.read);
    if (status != -1 && (WIFEXITED(status) || WIFSIGNALED(status))) program_ended_ = true;
    return status;
  }

  std::string next_event() { return describe_status(next_status()); }

  // Whether the screen shows `bytes` next; reads output up to their end. The
  // screen is the pty, or the program's standard output when the pty is not
  // its controlling terminal.
  bool shows(std::string_view bytes) {
    for (;;) {
      if (const auto found = screen_.find(bytes); found != std::string::npos) {
        screen_.erase(0, found + bytes.size());
        return true;
      }
      char chunk[256];
      const ssize_t count = readable_within(screen_side_, guard_ms) ? read(screen_side_, chunk, sizeof chunk) : 0;
      if (count <= 0) return false;
      screen_.append(chunk, static_cast<std::size_t>(count));
    }
  }

 private:
  // The session leader: makes the pty its controlling terminal, starts the
  // program and then acts as the program's shell.
  [[noreturn]] void run_shell(int slave, Placement placement, const Scenario& scenario) {
    close(master_);
    close(reports_.read);
    close(go_.write);
    close(events_.read);
    close(standard_output_.read);
    setsid();
    ioctl(slave, TIOCSCTTY, 0);
    alarm(child_guard_seconds);
    const sigset_t child_signal = just(SIGCHLD);
    sigprocmask(SIG_BLOCK, &child_signal, nullptr);
    const int children = signalfd(-1, &child_signal, 0);
    const pid_t program = fork();
    if (program == 0) {
      close(children);
      close(commands_.read);
      close(events_.write);
      sigprocmask(SIG_UNBLOCK, &child_signal, nullptr);
      run_program(slave, placement, scenario);
    }
    close(reports_.write);
    close(go_.read);
    close(standard_output_.write);
    signal(SIGHUP, SIG_IGN);   // a hang-up must reach the program through its terminal alone
    signal(SIGTTOU, SIG_IGN);  // taking the foreground back from the background
    write_number(events_.write, program);
    serve_as_shell(slave, children, program);
  }

  [[noreturn]] void serve_as_shell(int slave, int children, pid_t program) {
    int commands = commands_.read;
    for (;;) {
      pollfd watched[2] = {{children, POLLIN, 0}, {commands, POLLIN, 0}};
      if (poll(watched, 2, -1) < 0) continue;
      if (watched[1].revents != 0) {
        char command = 0;
        if (read(commands, &command, 1) == 1) {
          obey(slave, program, command);
        } else {
          commands = -1;
        }
      }
      if (watched[0].revents != 0) {
        signalfd_siginfo info;
        if (read(children, &info, sizeof info) == sizeof info) report_state_changes(slave, program);
      }
    }
  }

  void obey(int slave, pid_t program, char command) {
    if (command == bring_to_foreground) tcsetpgrp(slave, program);
    kill(-program, SIGCONT);
  }

  void report_state_changes(int slave, pid_t program) {
    int status = 0;
    while (waitpid(program, &status, WNOHANG | WUNTRACED | WCONTINUED) > 0) {
      write_number(events_.write, status);
      if (WIFSTOPPED(status)) tcsetpgrp(slave, getpgrp());  // the shell takes the terminal back
      if (WIFEXITED(status) || WIFSIGNALED(status)) _exit(0);
    }
  }

  [[noreturn]] void run_program(int slave, Placement placement, const Scenario& scenario) {
    if (placement == Placement::no_controlling_terminal) {
      setsid();
      dup2(slave, STDIN_FILENO);
      dup2(standard_output_.write, STDOUT_FILENO);
    } else {
      setpgid(0, 0);
      const sigset_t background_write = just(SIGTTOU);
      sigprocmask(SIG_BLOCK, &background_write, nullptr);
      tcsetpgrp(slave, getpgrp());
      sigprocmask(SIG_UNBLOCK, &background_write, nullptr);
      const int nothing = open("/dev/null", O_RDWR);
      dup2(nothing, STDIN_FILENO);
      if (placement == Placement::redirected_streams) {
        dup2(nothing, STDOUT_FILENO);
        dup2(nothing, STDERR_FILENO);
      }
      close(nothing);
    }
    close(slave);
    close(standard_output_.write);
    alarm(child_guard_seconds);
    const rlimit no_core_files{0, 0};
    setrlimit(RLIMIT_CORE, &no_core_files);
    signal(SIGPIPE, SIG_DFL);
    ProgramSide side(reports_.write, go_.read);
    try {
      scenario(side);
    } catch (...) {
      side.report("uncaught exception");
      _exit(3);
    }
    _exit(0);
  }

  static sigset_t just(int signal_number) {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal_number);
    return set;
  }

  int master_ = -1;
  termios initial_{};
  Pipe reports_;
  Pipe go_;
  Pipe events_;
  Pipe commands_;
  Pipe standard_output_;
  int screen_side_ = -1;
  pid_t shell_ = -1;
  pid_t program_ = -1;
  bool program_ended_ = false;
  std::string reports_text_;
  std::string screen_;
};

// What the program says about the outcome of a wait for a key.
std::string describe_key(const std::optional<Keystroke>& key) {
  if (key) return "key " + std::to_string(key->character) + " " + std::to_string(key->scan_code);
  return break_pending() ? "break" : "woken";
}

std::string describe_size(TerminalSize size) {
  return "size " + std::to_string(size.rows) + "x" + std::to_string(size.columns);
}

// Waits until at least `count` typed bytes are in the kernel, unread.
void wait_for_typed_bytes(int count) {
  const int tty = open("/dev/tty", O_RDONLY | O_NOCTTY);
  int waiting = 0;
  while (ioctl(tty, FIONREAD, &waiting) == 0 && waiting < count) usleep(1000);
  close(tty);
}

// The program takes the terminal, then waits for the break, reporting each
// repaint it is asked for.
void serve_until_break(ProgramSide& side) {
  const auto device = TerminalDevice::open();
  TerminalKeySource keys(*device);
  side.report("ready");
  for (;;) {
    keys.wait_key();
    if (break_pending()) break;
    if (keys.take_repaint_request()) side.report("repaint");
  }
  side.report("ended");
}

void wait_for_one_key(ProgramSide& side) {
  const auto device = TerminalDevice::open();
  TerminalKeySource keys(*device);
  side.report("ready");
  side.report(describe_key(keys.wait_key()));
}

class TerminalDeviceTest : public ::testing::Test {
 protected:
  // A program that died must fail the test, not end it by SIGPIPE.
  void SetUp() override { pipe_action_ = signal(SIGPIPE, SIG_IGN); }
  void TearDown() override { signal(SIGPIPE, pipe_action_); }

  static void expect_restored(ShellSession& session) {
    EXPECT_EQ(modes_difference(session.modes(), session.initial_modes()), "");
  }

  // Ends a program that serves until a break, which must leave normally
  // with the terminal as it was found.
  static void end_by_break(ShellSession& session) {
    kill(session.program(), SIGTERM);
    EXPECT_EQ(session.next_report(), "ended");
    EXPECT_EQ(session.next_event(), "exited 0");
    expect_restored(session);
  }

 private:
  sighandler_t pipe_action_ = SIG_DFL;
};

TEST_F(TerminalDeviceTest, EntersProgramModeAndRestoresExactlyOnce) {
  ShellSession session(Placement::foreground_job, [](ProgramSide& side) {
    auto device = TerminalDevice::open();
    side.report("ready");
    side.await_go();
    device->restore();
    side.report("restored");
    side.await_go();
    signal(SIGTERM, SIG_IGN);
    device->restore();
    device.reset();
    side.report("closed");
    struct sigaction terminate {};
    sigaction(SIGTERM, nullptr, &terminate);
    side.report(terminate.sa_handler == SIG_IGN ? "own disposition kept" : "own disposition replaced");
  });
  ASSERT_EQ(session.next_report(), "ready");
  expect_program_mode(session.modes());
  session.go();
  ASSERT_EQ(session.next_report(), "restored");
  expect_restored(session);
  EXPECT_TRUE(session.shows(reset_bytes));
  // Modes and dispositions set after the restore survive the later restores.
  termios changed = session.initial_modes();
  changed.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  changed.c_cc[VTIME] = 9;
  session.set_modes(changed);
  session.go();
  ASSERT_EQ(session.next_report(), "closed");
  EXPECT_EQ(modes_difference(session.modes(), changed), "");
  EXPECT_EQ(session.next_report(), "own disposition kept");
  EXPECT_EQ(session.next_event(), "exited 0");
}

TEST_F(TerminalDeviceTest, RestoresWhenAnExceptionUnwinds) {
  ShellSession session(Placement::foreground_job, [](ProgramSide& side) {
    try {
      const auto device = TerminalDevice::open();
      side.report("ready");
      side.await_go();
      throw std::runtime_error("failure in the dialogue");
    } catch (const std::runtime_error&) {
      side.report("caught");
    }
  });
  ASSERT_EQ(session.next_report(), "ready");
  expect_program_mode(session.modes());
  session.go();
  ASSERT_EQ(session.next_report(), "caught");
  expect_restored(session);
  EXPECT_TRUE(session.shows(reset_bytes));
  EXPECT_EQ(session.next_event(), "exited 0");
}

TEST_F(TerminalDeviceTest, SecondOpenIsRefused) {
  ShellSession session(Placement::foreground_job, [](ProgramSide& side) {
    const auto device = TerminalDevice::open();
    try {
      TerminalDevice::open();
      side.report("opened twice");
    } catch (const std::logic_error&) {
      side.report("refused");
    }
  });
  EXPECT_EQ(session.next_report(), "refused");
  EXPECT_EQ(session.next_event(), "exited 0");
  expect_restored(session);
}

TEST_F(TerminalDeviceTest, FailingWritesFailInsteadOfEndingTheProcess) {
  ShellSession session(Placement::foreground_job, [](ProgramSide& side) {
    const auto device = TerminalDevice::open();
    Pipe unread = make_pipe();
    close(unread.read);
    const bool pipe_failed = write(unread.write, "x", 1) < 0 && errno == EPIPE;
    side.report(pipe_failed ? "pipe write failed" : "pipe write went through");
    char name[] = "/tmp/linkweft-size-limit-XXXXXX";
    const int file = mkstemp(name);
    unlink(name);
    const rlimit one_byte{1, 1};
    setrlimit(RLIMIT_FSIZE, &one_byte);
    const bool file_failed = pwrite(file, "x", 1, 1) < 0 && errno == EFBIG;
    side.report(file_failed ? "file write failed" : "file write went through");
  });
  EXPECT_EQ(session.next_report(), "pipe write failed");
  EXPECT_EQ(session.next_report(), "file write failed");
  EXPECT_EQ(session.next_event(), "exited 0");
}

struct Trigger {
  const char* name;
  std::function<void(ShellSession&)> fire;
};

Trigger signal_trigger(const char* name, int signal_number) {
  return {name, [signal_number](ShellSession& session) { kill(session.program(), signal_number); }};
}

Trigger typed_trigger(const char* name, std::string keys) {
  return {name, [keys](ShellSession& session) { session.type(keys); }};
}

TEST_F(TerminalDeviceTest, BreakSignalsEndTheWaitWithThePendingBreak) {
  const Trigger triggers[] = {
      signal_trigger("SIGINT", SIGINT),
      signal_trigger("SIGTERM", SIGTERM),
      signal_trigger("SIGHUP", SIGHUP),
      typed_trigger("interrupt key", "\x03"),
  };
  for (const Trigger& trigger : triggers) {
    SCOPED_TRACE(trigger.name);
    ShellSession session(Placement::foreground_job, wait_for_one_key);
    ASSERT_EQ(session.next_report(), "ready");
    trigger.fire(session);
    EXPECT_EQ(session.next_report(), "break");
    EXPECT_EQ(session.next_event(), "exited 0");
    expect_restored(session);
  }
}

TEST_F(TerminalDeviceTest, ResizeEndsTheWaitAndAsksForOneRepaint) {
  ShellSession session(Placement::foreground_job, [](ProgramSide& side) {
    const auto device = TerminalDevice::open();
    TerminalKeySource keys(*device);
    side.report(describe_size(device->size()));
    side.report("ready");
    side.report(describe_key(keys.wait_key()));
    for (int ask = 0; ask < 2; ++ask) side.report(keys.take_repaint_request() ? "repaint" : "no repaint");
    side.report(describe_size(device->size()));
  });
  EXPECT_EQ(session.next_report(), "size 25x80");  // a new pty tells no size
  ASSERT_EQ(session.next_report(), "ready");
  session.set_window(30, 100);
  EXPECT_EQ(session.next_report(), "woken");
  EXPECT_EQ(session.next_report(), "repaint");
  EXPECT_EQ(session.next_report(), "no repaint");
  EXPECT_EQ(session.next_report(), "size 30x100");
  EXPECT_EQ(session.next_event(), "exited 0");
}

TEST_F(TerminalDeviceTest, SuspendRestoresStopsAndResumesInProgramMode) {
  const Trigger triggers[] = {
      typed_trigger("suspend key", "\x1a"),
      signal_trigger("SIGTSTP", SIGTSTP),
  };
  for (const Trigger& trigger : triggers) {
    SCOPED_TRACE(trigger.name);
    ShellSession session(Placement::foreground_job, serve_until_break);
    ASSERT_EQ(session.next_report(), "ready");
    trigger.fire(session);
    ASSERT_EQ(session.next_event(), "stopped by TSTP");
    expect_restored(session);
    EXPECT_TRUE(session.shows(reset_bytes));
    session.shell(bring_to_foreground);
    EXPECT_EQ(session.next_event(), "continued");
    EXPECT_EQ(session.next_report(), "repaint");
    expect_program_mode(session.modes());
    end_by_break(session);
  }
}

TEST_F(TerminalDeviceTest, ContinuedInTheBackgroundLeavesTheTerminalToTheShell) {
  ShellSession session(Placement::foreground_job, serve_until_break);
  ASSERT_EQ(session.next_report(), "ready");
  session.type("\x1a");
  ASSERT_EQ(session.next_event(), "stopped by TSTP");
  session.shell(continue_in_background);
  EXPECT_EQ(session.next_event(), "continued");
  EXPECT_EQ(session.next_report(), "repaint");
  expect_restored(session);
  session.shell(bring_to_foreground);  // running already: no state change to see
  EXPECT_EQ(session.next_report(), "repaint");
  expect_program_mode(session.modes());
  end_by_break(session);
}

TEST_F(TerminalDeviceTest, ContinueAfterStopSignalReentersModesTheShellReset) {
  ShellSession session(Placement::foreground_job, serve_until_break);
  ASSERT_EQ(session.next_report(), "ready");
  kill(session.program(), SIGSTOP);
  ASSERT_EQ(session.next_event(), "stopped by STOP");
  expect_program_mode(session.modes());  // nothing could run
  session.set_modes(session.initial_modes());
  session.shell(bring_to_foreground);
  EXPECT_EQ(session.next_event(), "continued");
  EXPECT_EQ(session.next_report(), "repaint");
  expect_program_mode(session.modes());
  end_by_break(session);
}

TEST_F(TerminalDeviceTest, RestoringFromTheBackgroundDoesNotStop) {
  ShellSession session(Placement::foreground_job, [](ProgramSide& side) {
    auto device = TerminalDevice::open();
    side.report("ready");
    side.await_go();
    const int tty = open("/dev/tty", O_RDWR | O_NOCTTY);
    tcsetpgrp(tty, getsid(0));  // the shell's group takes the foreground
    close(tty);
    device.reset();
    side.report("restored");
  });
  ASSERT_EQ(session.next_report(), "ready");
  expect_program_mode(session.modes());
  session.go();
  EXPECT_EQ(session.next_event(), "exited 0");
  EXPECT_EQ(session.next_report(), "restored");
  expect_restored(session);
}

TEST_F(TerminalDeviceTest, HangUpEndsEveryWaitWithThePendingBreakAndDropsOutput) {
  ShellSession session(Placement::foreground_job, [](ProgramSide& side) {
    const auto device = TerminalDevice::open();
    TerminalKeySource keys(*device);
    side.report("ready");
    side.report(describe_key(keys.wait_key()));
    clear_pending_break();
    side.report(describe_key(keys.wait_key()));
    device->write_all(std::string(1 << 20, 'x'));
    side.report("written");
  });
  ASSERT_EQ(session.next_report(), "ready");
  session.hang_up();
  EXPECT_EQ(session.next_report(), "break");
  EXPECT_EQ(session.next_report(), "break");
  EXPECT_EQ(session.next_report(), "written");
  EXPECT_EQ(session.next_event(), "exited 0");
}

// Recurses until the stack runs out; passing the frame on keeps every call's
// frame alive, so no compiler can turn this into a loop.
int overflow_stack(volatile char* caller_frame) {
  volatile char frame[1024];
  frame[0] = caller_frame[0];
  if (frame[0] == 'x') return 0;
  return overflow_stack(frame) + frame[1];
}

void crash_by_stack_overflow() {
  volatile char start[2] = {0, 0};
  overflow_stack(start);
}

struct Crash {
  const char* name;
  int signal_number;
  void (*crash)();
  std::string typed;  // typed after the go, to raise a signal from the keyboard
};

TEST_F(TerminalDeviceTest, CrashesRestoreTheTerminalAndEndByTheirSignal) {
  const Crash crashes[] = {
      {"SIGSEGV", SIGSEGV, [] { raise(SIGSEGV); }, ""},
      {"stack overflow", SIGSEGV, crash_by_stack_overflow, ""},
      {"SIGBUS", SIGBUS, [] { raise(SIGBUS); }, ""},
      {"SIGFPE", SIGFPE, [] { raise(SIGFPE); }, ""},
      {"SIGILL", SIGILL, [] { raise(SIGILL); }, ""},
      {"abort", SIGABRT, [] { std::abort(); }, ""},
      {"quit key", SIGQUIT, [] { pause(); }, "\x1c"},
  };
  for (const Crash& crash : crashes) {
    SCOPED_TRACE(crash.name);
    ShellSession session(Placement::foreground_job, [&crash](ProgramSide& side) {
      const auto device = TerminalDevice::open();
      side.report("ready");
      side.await_go();
      crash.crash();
      side.report("survived");
    });
    ASSERT_EQ(session.next_report(), "ready");
    expect_program_mode(session.modes());
    session.go();
    session.type(crash.typed);
    EXPECT_EQ(session.next_event(), "killed by " + signal_name(crash.signal_number));
    expect_restored(session);
    EXPECT_TRUE(session.shows(reset_bytes));
  }
}

TEST_F(TerminalDeviceTest, UsesTheTerminalWhateverTheStandardStreams) {
  const Placement placements[] = {Placement::redirected_streams, Placement::no_controlling_terminal};
  for (const Placement placement : placements) {
    SCOPED_TRACE(placement == Placement::redirected_streams ? "streams redirected" : "no controlling terminal");
    ShellSession session(placement, [](ProgramSide& side) {
      const auto device = TerminalDevice::open();
      device->write_all("hello screen");
      TerminalKeySource keys(*device);
      side.report("ready");
      side.report(describe_key(keys.wait_key()));
    });
    ASSERT_EQ(session.next_report(), "ready");
    expect_program_mode(session.modes());
    EXPECT_TRUE(session.shows("hello screen"));
    session.type("k");
    EXPECT_EQ(session.next_report(), "key 107 0");
    EXPECT_EQ(session.next_event(), "exited 0");
    expect_restored(session);
  }
}

TEST_F(TerminalDeviceTest, TypedKeysArriveWholeAndUntranslated) {
  ShellSession session(Placement::foreground_job, [](ProgramSide& side) {
    const auto device = TerminalDevice::open();
    TerminalKeySource keys(*device);
    side.report("ready");
    for (int key = 0; key < 8; ++key) side.report(describe_key(keys.wait_key()));
  });
  ASSERT_EQ(session.next_report(), "ready");
  // Letter, Left arrow, Backspace, Enter, Ctrl+S, a UTF-8 letter, Ctrl+Left,
  // and an Esc that nothing follows.
  session.type("a\x1b[D\x7f\r\x13\xc3\xa9\x1b[1;5D\x1b");
  const char* const expected[] = {"key 97 0", "key 0 75", "key 8 14", "key 13 28",
                                  "key 0 0",  "key 0 0",  "key 0 0",  "key 27 1"};
  for (const char* key : expected) EXPECT_EQ(session.next_report(), key);
  EXPECT_EQ(session.next_event(), "exited 0");
}

TEST_F(TerminalDeviceTest, DiscardingTypeaheadDropsUnreadAndHalfDecodedKeys) {
  ShellSession session(Placement::foreground_job, [](ProgramSide& side) {
    const auto device = TerminalDevice::open();
    TerminalKeySource keys(*device);
    side.report("ready");
    wait_for_typed_bytes(4);
    side.report(describe_key(keys.wait_key()));  // reads all four, decodes one
    wait_for_typed_bytes(2);
    keys.discard_typeahead();
    side.report("discarded");
    side.report(describe_key(keys.wait_key()));
  });
  ASSERT_EQ(session.next_report(), "ready");
  session.type("ab\x1b[");
  EXPECT_EQ(session.next_report(), "key 97 0");
  session.type("cd");
  EXPECT_EQ(session.next_report(), "discarded");
  session.type("D");
  EXPECT_EQ(session.next_report(), "key 68 0");  // a letter: the ESC [ before it is gone
  EXPECT_EQ(session.next_event(), "exited 0");
}

}  // namespace
}  // namespace linkweft
