#include "support/pty_session.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <system_error>

#include "support/child_environment.h"

namespace linkweft::testing {
namespace {

using Clock = std::chrono::steady_clock;

int milliseconds_until(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

void set_close_on_exec(int fd) { fcntl(fd, F_SETFD, FD_CLOEXEC); }

// What the forked processes need, made before the fork: after it only
// system calls are safe.
struct Launch {
  std::vector<char*> argv;
  std::vector<char*> envp;
  std::string stdout_path;
  std::string stderr_path;
  std::string stdin_path;
  std::string directory;
  int keys_pipe = -1;  // the reading end of the pipe for standard input
};

// Where the stand-in shell reports the program's pid; it reads as ended
// once the program has been exec'd.
constexpr int report_fd = 3;
// Where the pipe for the program's standard input waits for it.
constexpr int keys_pipe_fd = 4;

void redirect(const std::string& path, int target) {
  if (path.empty()) return;
  const int fd = open(path.c_str(), target == STDIN_FILENO ? O_RDONLY : O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) _exit(126);
  dup2(fd, target);
  close(fd);
}

void reset_signals() {
  for (int number = 1; number < NSIG; ++number) signal(number, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
}

// Runs the program as the terminal's foreground job, as a shell starts one.
[[noreturn]] void exec_program(const Launch& launch) {
  fcntl(report_fd, F_SETFD, FD_CLOEXEC);
  signal(SIGTTOU, SIG_IGN);  // taking the foreground from the background
  setpgid(0, 0);
  tcsetpgrp(STDIN_FILENO, getpid());
  redirect(launch.stdout_path, STDOUT_FILENO);
  redirect(launch.stderr_path, STDERR_FILENO);
  redirect(launch.stdin_path, STDIN_FILENO);
  if (launch.keys_pipe >= 0) {
    dup2(keys_pipe_fd, STDIN_FILENO);
    close(keys_pipe_fd);
  }
  if (!launch.directory.empty() && chdir(launch.directory.c_str()) != 0) _exit(126);
  reset_signals();
  execve(launch.argv[0], launch.argv.data(), launch.envp.data());
  _exit(127);
}

// Ends the way the program ended, so the test sees the program's status.
[[noreturn]] void end_as(int wait_status) {
  if (WIFEXITED(wait_status)) _exit(WEXITSTATUS(wait_status));
  const int number = WTERMSIG(wait_status);
  const rlimit no_core{0, 0};
  setrlimit(RLIMIT_CORE, &no_core);
  signal(number, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, number);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  kill(getpid(), number);
  _exit(128 + number);
}

// The stand-in shell's job, for its hang-up handler.
pid_t job = -1;

// Passes a hang-up on as a shell does: SIGHUP to its job, and SIGCONT too
// when the job is stopped, so that it receives the SIGHUP. A running job gets
// no SIGCONT, which a real shell does not send it either (and which would
// catch a sanitizer's leak check at exit halfway through stopping threads).
// Only while the job is not reaped, so its pid is still its own.
void pass_hang_up_on(int) {
  kill(job, SIGHUP);
  siginfo_t stopped{};
  if (waitid(P_PID, static_cast<id_t>(job), &stopped, WSTOPPED | WNOHANG | WNOWAIT) == 0 && stopped.si_pid == job) {
    kill(job, SIGCONT);
  }
}

// Waits for the job to end; its wait status. The job is reaped with the
// hang-up blocked: a pid that has been given back may already belong to
// another process.
int wait_for_job() {
  siginfo_t ended{};
  while (waitid(P_PID, static_cast<id_t>(job), &ended, WEXITED | WNOWAIT) < 0) {
    if (errno != EINTR) _exit(126);
  }
  sigset_t hang_up;
  sigemptyset(&hang_up);
  sigaddset(&hang_up, SIGHUP);
  sigprocmask(SIG_BLOCK, &hang_up, nullptr);
  int status = 0;
  if (waitpid(job, &status, 0) != job) _exit(126);
  return status;
}

// Stands in for the user's shell: leads the terminal's session and runs the
// program in a process group of its own. A program whose group had no parent
// in the session would be orphaned, and the kernel drops the job-control
// stops (SIGTSTP and the like) of orphaned groups.
[[noreturn]] void lead_session(const Launch& launch, int slave, int report) {
  dup2(slave, STDIN_FILENO);
  dup2(slave, STDOUT_FILENO);
  dup2(slave, STDERR_FILENO);
  dup2(report, report_fd);
  if (launch.keys_pipe >= 0) dup2(launch.keys_pipe, keys_pipe_fd);
  // Another session's master left open here would keep that one from hanging up.
  close_range(keys_pipe_fd + (launch.keys_pipe >= 0 ? 1 : 0), ~0U, 0);
  if (setsid() < 0 || ioctl(STDIN_FILENO, TIOCSCTTY, 0) != 0) _exit(126);
  // The kernel signals a hang-up to the session leader only.
  sigset_t hang_up;
  sigemptyset(&hang_up);
  sigaddset(&hang_up, SIGHUP);
  sigprocmask(SIG_BLOCK, &hang_up, nullptr);
  job = fork();
  if (job < 0) _exit(126);
  if (job == 0) exec_program(launch);
  struct sigaction passing_on {};
  passing_on.sa_handler = &pass_hang_up_on;
  sigaction(SIGHUP, &passing_on, nullptr);
  sigprocmask(SIG_UNBLOCK, &hang_up, nullptr);
  if (write(report_fd, &job, sizeof job) != sizeof job) _exit(126);
  for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO, report_fd}) close(fd);
  if (launch.keys_pipe >= 0) close(keys_pipe_fd);
  end_as(wait_for_job());
}

// The program's pid, as the stand-in reports it right after the fork.
pid_t read_program_pid(int report) {
  pid_t program = -1;
  ssize_t got = -1;
  do {
    got = read(report, &program, sizeof program);
  } while (got < 0 && errno == EINTR);
  if (got != sizeof program) throw std::runtime_error("the program could not be started");
  return program;
}

// Returns once the program runs: signals sent before its exec would find it
// still in the stand-in's process group, without its own dispositions.
void await_exec(int report) {
  char end = 0;
  while (read(report, &end, 1) < 0 && errno == EINTR) {
  }
}

int open_pidfd(pid_t pid) { return static_cast<int>(syscall(SYS_pidfd_open, pid, 0)); }

// Sends signal `number` to the process `pidfd` holds; nothing once it has
// ended.
void send_through(int pidfd, int number) {
  if (pidfd >= 0) syscall(SYS_pidfd_send_signal, pidfd, number, nullptr, 0);
}

std::string describe(const ExitStatus& status) {
  if (status.code) return "the child exited with code " + std::to_string(*status.code);
  if (status.signal) return "the child was killed by signal " + std::to_string(*status.signal);
  return "the child is still running";
}

}  // namespace

void PrintTo(const ExitStatus& status, std::ostream* out) { *out << describe(status); }

PtySession::PtySession(PtyOptions options) : terminal_(options.rows, options.columns) {
  terminal_.feed(options.preloaded);
  start_child(options);
}

PtySession::~PtySession() {
  if (child_ > 0 && !ended()) {
    send_through(program_pidfd_, SIGKILL);
    kill(child_, SIGKILL);
    waitpid(child_, nullptr, 0);
  }
  for (const int fd : {master_, slave_, pidfd_, program_pidfd_, keys_pipe_}) {
    if (fd >= 0) close(fd);
  }
}

void PtySession::start_child(const PtyOptions& options) {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(options.rows);
  size.ws_col = static_cast<unsigned short>(options.columns);
  if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) {
    throw std::system_error(errno, std::generic_category(), "openpty");
  }
  set_close_on_exec(master_);
  set_close_on_exec(slave_);
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);

  std::vector<std::string> command = options.command;
  if (command.empty()) command.push_back(LINKWEFT_BINARY);
  std::vector<std::string> environment = child_environment(options.environment);
  std::array<int, 2> keys{-1, -1};
  if (options.keys_from_pipe && pipe2(keys.data(), O_CLOEXEC) != 0) {
    throw std::system_error(errno, std::generic_category(), "pipe");
  }
  const Launch launch{pointers_to(command),
                      pointers_to(environment),
                      options.stdout_path.string(),
                      options.stderr_path.string(),
                      options.stdin_path.string(),
                      options.working_directory.string(),
                      keys[0]};
  std::array<int, 2> report{};
  if (pipe2(report.data(), O_CLOEXEC) != 0) throw std::system_error(errno, std::generic_category(), "pipe");

  child_ = fork();
  if (child_ < 0) throw std::system_error(errno, std::generic_category(), "fork");
  if (child_ == 0) lead_session(launch, slave_, report[1]);
  close(report[1]);
  if (keys[0] >= 0) close(keys[0]);
  keys_pipe_ = keys[1];
  program_ = read_program_pid(report[0]);
  // Opened before the program can have been reaped (it is still on its way
  // to its exec), so that no signal sent through it can ever reach another
  // process that took its pid over: the stand-in, not this process, reaps it.
  program_pidfd_ = open_pidfd(program_);
  await_exec(report[0]);
  close(report[0]);
  pidfd_ = open_pidfd(child_);
  if (pidfd_ < 0) throw std::system_error(errno, std::generic_category(), "pidfd_open");
}

void PtySession::send(std::string_view bytes) {
  const Clock::time_point deadline = Clock::now() + default_timeout;
  while (!bytes.empty() && master_ >= 0) {
    // Keep reading while writing: a child blocked on its own output reads nothing.
    pollfd ready{master_, POLLIN | POLLOUT, 0};
    if (poll(&ready, 1, milliseconds_until(deadline)) <= 0) break;
    if (ready.revents & POLLIN) read_output();
    if (!(ready.revents & POLLOUT)) continue;
    const ssize_t written = write(master_, bytes.data(), bytes.size());
    if (written < 0 && errno != EAGAIN) break;
    if (written > 0) bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  if (!bytes.empty()) ADD_FAILURE() << "could not type " << bytes.size() << " bytes at the terminal\n" << dump();
}

void PtySession::pipe_keys(std::string_view bytes) {
  // A child that has gone must fail the test, not end it by SIGPIPE.
  struct sigaction ignore {};
  struct sigaction previous {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &previous);
  while (!bytes.empty() && keys_pipe_ >= 0) {
    const ssize_t written = write(keys_pipe_, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) break;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  sigaction(SIGPIPE, &previous, nullptr);
  if (!bytes.empty()) ADD_FAILURE() << "could not pipe " << bytes.size() << " bytes to the child";
}

void PtySession::end_piped_keys() {
  if (keys_pipe_ >= 0) close(keys_pipe_);
  keys_pipe_ = -1;
}

bool PtySession::wait_for(const std::function<bool(const VirtualTerminal&)>& done, std::chrono::milliseconds timeout) {
  const Clock::time_point deadline = Clock::now() + timeout;
  while (!done(terminal_)) {
    if (ended() || master_ < 0) {
      ADD_FAILURE() << "the awaited screen can no longer come: " << describe(exit_)
                    << (master_ < 0 ? ", terminal hung up" : "") << "\n"
                    << dump();
      return false;
    }
    if (Clock::now() >= deadline) {
      ADD_FAILURE() << "timed out waiting for the screen; " << describe(exit_) << "\n" << dump();
      return false;
    }
    pump(milliseconds_until(deadline));
  }
  return true;
}

bool PtySession::wait_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  constexpr int poll_interval_ms = 10;
  const Clock::time_point deadline = Clock::now() + timeout;
  while (!done()) {
    if (ended() || master_ < 0) {
      ADD_FAILURE() << "the awaited condition can no longer come: " << describe(exit_) << "\n" << dump();
      return false;
    }
    if (Clock::now() >= deadline) {
      ADD_FAILURE() << "timed out waiting for the condition; " << describe(exit_) << "\n" << dump();
      return false;
    }
    pump(std::min(poll_interval_ms, milliseconds_until(deadline)));
  }
  return true;
}

bool PtySession::wait_for_text(int row, std::string_view text, std::chrono::milliseconds timeout) {
  const std::string wanted(text);
  return wait_for(
      [row, &wanted](const VirtualTerminal& screen) { return screen.text(row).find(wanted) != std::string::npos; },
      timeout);
}

bool PtySession::wait_readable(int descriptor, std::chrono::milliseconds timeout) {
  const Clock::time_point deadline = Clock::now() + timeout;
  while (!pump(milliseconds_until(deadline), descriptor)) {
    if (ended()) {
      ADD_FAILURE() << "the awaited descriptor can no longer be written: " << describe(exit_) << "\n" << dump();
      return false;
    }
    if (Clock::now() >= deadline) {
      ADD_FAILURE() << "timed out waiting for descriptor " << descriptor << "\n" << dump();
      return false;
    }
  }
  return true;
}

void PtySession::resize(int rows, int columns) {
  if (master_ < 0) return;
  read_output();
  terminal_.resize(rows, columns);
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  if (ioctl(master_, TIOCSWINSZ, &size) != 0) ADD_FAILURE() << "TIOCSWINSZ failed: " << std::strerror(errno);
}

void PtySession::signal(int number) { send_through(program_pidfd_, number); }

void PtySession::close_master() {
  if (master_ < 0) return;
  read_output();
  close(master_);
  master_ = -1;
}

ExitStatus PtySession::wait_exit(std::chrono::milliseconds timeout) {
  const Clock::time_point deadline = Clock::now() + timeout;
  while (!ended()) {
    if (Clock::now() >= deadline) {
      ADD_FAILURE() << "timed out waiting for the child to end\n" << dump();
      return {};
    }
    pump(milliseconds_until(deadline));
  }
  return exit_;
}

termios PtySession::termios_now() const {
  termios modes{};
  if (slave_ >= 0) {
    if (tcgetattr(slave_, &modes) != 0) ADD_FAILURE() << "tcgetattr failed: " << std::strerror(errno);
    return modes;
  }
  if (final_modes_) return *final_modes_;
  ADD_FAILURE() << "the terminal modes are gone with the hang-up";
  return modes;
}

bool PtySession::pump(int timeout_ms, int extra) {
  // poll passes over the negative descriptors.
  std::array<pollfd, 3> watched = {{{master_, POLLIN, 0}, {pidfd_, POLLIN, 0}, {extra, POLLIN, 0}}};
  if (poll(watched.data(), watched.size(), timeout_ms) <= 0) return false;
  if (watched[0].revents != 0) read_output();
  if (watched[1].revents != 0) reap();
  return watched[2].revents != 0;
}

bool PtySession::read_output() {
  std::array<char, 4096> buffer;
  for (;;) {
    const ssize_t got = read(master_, buffer.data(), buffer.size());
    if (got <= 0) return got < 0 && errno == EAGAIN;
    terminal_.feed(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
    const std::string replies = terminal_.take_replies();
    if (!replies.empty() && write(master_, replies.data(), replies.size()) < 0) {
      ADD_FAILURE() << "could not answer the child's query: " << std::strerror(errno);
    }
  }
}

void PtySession::reap() {
  int status = 0;
  if (waitpid(child_, &status, 0) != child_) return;
  if (WIFEXITED(status)) exit_.code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) exit_.signal = WTERMSIG(status);
  close(pidfd_);
  pidfd_ = -1;
  termios modes{};
  if (tcgetattr(slave_, &modes) == 0) final_modes_ = modes;
  close(slave_);
  slave_ = -1;
  drain();
  // A process the program left behind on the terminal (Wine's console host)
  // may give the modes back after the program has ended: the modes are
  // those the last of them left, as the master still tells.
  if (master_ >= 0 && tcgetattr(master_, &modes) == 0) final_modes_ = modes;
}

void PtySession::drain() {
  // With every slave side closed the master reads what is left, then EIO. A
  // grandchild may still hold the terminal open; do not wait on it for long.
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(2);
  while (master_ >= 0 && Clock::now() < deadline) {
    pollfd ready{master_, POLLIN, 0};
    if (poll(&ready, 1, milliseconds_until(deadline)) <= 0) return;
    if (!read_output()) return;
  }
}

}  // namespace linkweft::testing
