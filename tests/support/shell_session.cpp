#include "support/shell_session.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/signalfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <pty.h>
#include <cerrno>
#include <stdexcept>
#include <utility>

namespace linkweft::testing {

namespace {

constexpr int guard_ms = 10'000;              // far beyond any step of a working test
constexpr unsigned child_guard_seconds = 60;  // children end by alarm after this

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

struct ModeFlag {
  const char* name;
  tcflag_t termios::*field;
  tcflag_t flag;
};

// What program mode turns off. ISIG, kept on the controlling terminal
// only, is checked apart.
const ModeFlag program_mode_off_flags[] = {
    {"ICANON", &termios::c_lflag, ICANON}, {"ECHO", &termios::c_lflag, ECHO},   {"ECHONL", &termios::c_lflag, ECHONL},
    {"IEXTEN", &termios::c_lflag, IEXTEN}, {"IXON", &termios::c_iflag, IXON},   {"IXOFF", &termios::c_iflag, IXOFF},
    {"ICRNL", &termios::c_iflag, ICRNL},   {"INLCR", &termios::c_iflag, INLCR}, {"IGNCR", &termios::c_iflag, IGNCR},
    {"ISTRIP", &termios::c_iflag, ISTRIP}, {"OPOST", &termios::c_oflag, OPOST},
};

// The modes a test session starts with: the usual ones, with every flag that
// program mode turns off turned on, and odd values in fields that program
// mode sets or never looks at, so that only an exact restore gives them back.
termios starting_modes(termios modes) {
  for (const ModeFlag& flag : program_mode_off_flags) modes.*flag.field |= flag.flag;
  modes.c_lflag |= ISIG;
  modes.c_cc[VQUIT] = 0x1C;
  modes.c_lflag &= ~static_cast<tcflag_t>(ECHOCTL);
  modes.c_lflag |= TOSTOP;  // a background write stops the writer, unless it blocks SIGTTOU
  modes.c_cc[VMIN] = 3;
  modes.c_cc[VTIME] = 4;
  return modes;
}

std::string describe_status(int status) {
  if (status == -1) return "(no event)";
  if (WIFEXITED(status)) return "exited " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "killed by " + signal_name(WTERMSIG(status));
  if (WIFSTOPPED(status)) return "stopped by " + signal_name(WSTOPSIG(status));
  if (WIFCONTINUED(status)) return "continued";
  return "status " + std::to_string(status);
}

}  // namespace

std::string signal_name(int signal_number) {
  const char* name = sigabbrev_np(signal_number);
  return name != nullptr ? name : std::to_string(signal_number);
}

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

void expect_program_mode(const termios& modes, bool controlling, bool drawn_on) {
  for (const ModeFlag& flag : program_mode_off_flags) {
    const bool left_on = !drawn_on && flag.flag == OPOST && flag.field == &termios::c_oflag;
    EXPECT_EQ(modes.*flag.field & flag.flag, left_on ? flag.flag : 0U) << flag.name;
  }
  EXPECT_EQ((modes.c_lflag & ISIG) != 0, controlling) << "ISIG";
  EXPECT_EQ(modes.c_cc[VQUIT], _POSIX_VDISABLE) << "the quit key does nothing";
  EXPECT_EQ(modes.c_cc[VMIN], 1);
  EXPECT_EQ(modes.c_cc[VTIME], 0);
}

void ProgramSide::report(const std::string& line) { write_fully(report_, line + "\n"); }

void ProgramSide::await_go() {
  char byte;
  while (read(go_, &byte, 1) < 0 && errno == EINTR) {
  }
}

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

namespace {

sigset_t just(int signal_number) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal_number);
  return set;
}

}  // namespace

ShellSession::ShellSession(Placement placement, const Scenario& scenario) {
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
  standard_input_ = make_pipe();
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
  close(standard_input_.read);
  reports_.write = go_.read = events_.write = commands_.read = standard_output_.write = standard_input_.read = -1;
  screen_side_ = placement == Placement::no_controlling_terminal ? standard_output_.read : master_;
  program_ = read_number(events_.read);
  // The shell, not this process, reaps the program: its pid may belong to
  // another process soon after, but a pidfd never does.
  program_pidfd_ = static_cast<int>(syscall(SYS_pidfd_open, program_, 0));
}

ShellSession::~ShellSession() {
  // While the program is there (a zombie too), its pid and the group it
  // leads are still its own.
  if (!program_ended_ && program_pidfd_ >= 0 && syscall(SYS_pidfd_send_signal, program_pidfd_, 0, nullptr, 0) == 0) {
    kill(-program_, SIGKILL);
    syscall(SYS_pidfd_send_signal, program_pidfd_, SIGKILL, nullptr, 0);
  }
  if (program_pidfd_ >= 0) close(program_pidfd_);
  kill(shell_, SIGKILL);
  waitpid(shell_, nullptr, 0);
  hang_up();
  close_pipe(reports_);
  close_pipe(go_);
  close_pipe(events_);
  close_pipe(commands_);
  close_pipe(standard_output_);
  close_pipe(standard_input_);
}

termios ShellSession::modes() const {
  termios now{};
  tcgetattr(master_, &now);
  return now;
}

void ShellSession::set_modes(const termios& modes) { tcsetattr(master_, TCSANOW, &modes); }

void ShellSession::type(std::string_view keys) { write_fully(master_, keys); }

void ShellSession::pipe_keys(std::string_view keys) { write_fully(standard_input_.write, keys); }

void ShellSession::end_piped_keys() {
  close(standard_input_.write);
  standard_input_.write = -1;
}

void ShellSession::go() { write_fully(go_.write, "g"); }

void ShellSession::shell(char command) { write_fully(commands_.write, std::string_view(&command, 1)); }

std::string ShellSession::next_event() { return describe_status(next_status()); }

void ShellSession::set_window(unsigned short rows, unsigned short columns) {
  const winsize window{rows, columns, 0, 0};
  ioctl(master_, TIOCSWINSZ, &window);
}

void ShellSession::hang_up() {
  if (master_ >= 0) close(master_);
  master_ = -1;
}

std::string ShellSession::next_report() {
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

int ShellSession::next_status() {
  const int status = read_number(events_.read);
  if (status != -1 && (WIFEXITED(status) || WIFSIGNALED(status))) program_ended_ = true;
  return status;
}

bool ShellSession::shows(std::string_view bytes) {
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

bool ShellSession::draw_until(VirtualTerminal& terminal, const std::function<bool(const VirtualTerminal&)>& done) {
  terminal.feed(std::exchange(screen_, std::string()));
  while (!done(terminal)) {
    char chunk[4096];
    const ssize_t count = readable_within(screen_side_, guard_ms) ? read(screen_side_, chunk, sizeof chunk) : 0;
    if (count <= 0) {
      ADD_FAILURE() << "the awaited screen did not come\n" << terminal.dump();
      return false;
    }
    terminal.feed(std::string_view(chunk, static_cast<std::size_t>(count)));
  }
  return true;
}

std::string ShellSession::unread_output() {
  std::string output = std::exchange(screen_, std::string());
  char chunk[4096];
  ssize_t count = 0;
  while (readable_within(screen_side_, 0) && (count = read(screen_side_, chunk, sizeof chunk)) > 0) {
    output.append(chunk, static_cast<std::size_t>(count));
  }
  return output;
}

void ShellSession::run_shell(int slave, Placement placement, const Scenario& scenario) {
  close(master_);
  close(reports_.read);
  close(go_.write);
  close(events_.read);
  close(standard_output_.read);
  close(standard_input_.write);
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
  close(standard_input_.read);
  signal(SIGHUP, SIG_IGN);   // a hang-up must reach the program through its terminal alone
  signal(SIGTTOU, SIG_IGN);  // taking the foreground back from the background
  write_number(events_.write, program);
  serve_as_shell(slave, children, program);
}

void ShellSession::serve_as_shell(int slave, int children, pid_t program) {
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

void ShellSession::obey(int slave, pid_t program, char command) {
  if (command == bring_to_foreground) tcsetpgrp(slave, program);
  kill(-program, SIGCONT);
}

void ShellSession::report_state_changes(int slave, pid_t program) {
  int status = 0;
  while (waitpid(program, &status, WNOHANG | WUNTRACED | WCONTINUED) > 0) {
    write_number(events_.write, status);
    if (WIFSTOPPED(status)) tcsetpgrp(slave, getpgrp());  // the shell takes the terminal back
    if (WIFEXITED(status) || WIFSIGNALED(status)) _exit(0);
  }
}

void ShellSession::run_program(int slave, Placement placement, const Scenario& scenario) {
  if (placement == Placement::no_controlling_terminal) {
    setsid();
    dup2(slave, STDIN_FILENO);
    dup2(standard_output_.write, STDOUT_FILENO);
  } else {
    setpgid(0, 0);
    if (placement != Placement::background_job) {
      const sigset_t background_write = just(SIGTTOU);
      sigprocmask(SIG_BLOCK, &background_write, nullptr);
      tcsetpgrp(slave, getpgrp());
      sigprocmask(SIG_UNBLOCK, &background_write, nullptr);
    }
    dup2(slave, STDIN_FILENO);
    dup2(slave, STDOUT_FILENO);
    if (placement == Placement::keys_from_pipe) dup2(standard_input_.read, STDIN_FILENO);
    if (placement == Placement::redirected_streams) {
      const int nothing = open("/dev/null", O_RDWR);
      dup2(nothing, STDOUT_FILENO);
      dup2(nothing, STDERR_FILENO);
      close(nothing);
    }
  }
  close(slave);
  close(standard_output_.write);
  close(standard_input_.read);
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

}  // namespace linkweft::testing
