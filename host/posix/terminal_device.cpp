#include "host/posix/terminal_device.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <initializer_list>
#include <iterator>
#include <stdexcept>
#include <string_view>
#include <system_error>

#include "frame/pending_break.h"
#include "frame/pending_termination.h"
#include "frame/ways_out.h"
#include "host/posix/terminal_reset.h"

namespace linkweft {

namespace {

// The functions from here down to the handlers run inside signal handlers
// too, so they make async-signal-safe calls only.

// Set by open() before any handler is installed and left alone until the
// handlers are gone again, so the handlers may read it freely.
struct Terminal {
  int tty = -1;                     // the terminal whose modes are set; -1 for none
  int keys = -1;                    // where keys are read; -1 when there is no standard input
  int output = -1;                  // where the screen is written
  bool output_is_terminal = false;  // found so once: a file or a pipe has no foreground to ask for
  bool opened_by_name = false;      // tty and keys are a descriptor of our own
  bool keys_from_terminal = false;  // keys is the terminal, not a script
  bool has_modes = false;           // `found` holds the modes of tty
  termios found{};
  termios program{};
  int wake_read = -1;  // a byte here ends a wait: the handlers' self-pipe
  int wake_write = -1;
};

Terminal terminal;
bool device_exists = false;
volatile std::sig_atomic_t in_program_mode = 0;
volatile std::sig_atomic_t repaint_requested = 0;
// Cleared when the output shows no screen: the reset bytes would only
// litter it.
volatile std::sig_atomic_t reset_bytes_wanted = 1;
// Counts the continues after a stop, so a stop that never came can be told.
volatile std::sig_atomic_t continues = 0;
// Which of the signals that end a run have come, so that the run can end
// by the one that ended it.
volatile std::sig_atomic_t interrupt_signalled = 0;
volatile std::sig_atomic_t hang_up_signalled = 0;
volatile std::sig_atomic_t termination_signalled = 0;
// What the display wants written at a stop before the terminal is given
// back; changed only with SIGTSTP blocked.
constexpr std::size_t stop_preamble_room = 256;
char stop_preamble[stop_preamble_room];
volatile std::sig_atomic_t stop_preamble_size = 0;

// Keeps errno for the code a handler interrupted.
class ErrnoKept {
 public:
  ErrnoKept() : saved_(errno) {}
  ~ErrnoKept() { errno = saved_; }
  ErrnoKept(const ErrnoKept&) = delete;
  ErrnoKept& operator=(const ErrnoKept&) = delete;

 private:
  int saved_;
};

sigset_t signal_set(std::initializer_list<int> signals) {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal_number : signals) sigaddset(&set, signal_number);
  return set;
}

// The signals that can arrive at any moment; blocked while the modes change
// hands, so that no handler sees a half-done change.
sigset_t asynchronous_signals() { return signal_set({SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGWINCH, SIGTSTP, SIGCONT}); }

// Blocks `set` for the scope's lifetime.
class SignalsBlocked {
 public:
  explicit SignalsBlocked(const sigset_t& set) { sigprocmask(SIG_BLOCK, &set, &previous_); }
  ~SignalsBlocked() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }
  SignalsBlocked(const SignalsBlocked&) = delete;
  SignalsBlocked& operator=(const SignalsBlocked&) = delete;

 private:
  sigset_t previous_;
};

// From the background, mode changes (and writes, under TOSTOP) raise
// SIGTTOU, which would stop us; with it blocked the kernel lets them through.
sigset_t background_stop_signal() { return signal_set({SIGTTOU}); }

// Runs `call` until no signal interrupts it.
template <typename Call>
void retrying(Call call) {
  while (call() < 0 && errno == EINTR) {
  }
}

void set_modes(const termios& modes) {
  const SignalsBlocked blocked(background_stop_signal());
  retrying([&] { return tcsetattr(terminal.tty, TCSANOW, &modes); });
}

// An output that does not block (set so by whoever shares it): a
// full output is waited for here, without giving up the rest of the bytes.
void write_terminal_reset() {
  const SignalsBlocked blocked(background_stop_signal());
  std::string_view left = terminal_reset;
  while (!left.empty()) {
    const ssize_t count = write(terminal.output, left.data(), left.size());
    if (count > 0) {
      left.remove_prefix(static_cast<std::size_t>(count));
      continue;
    }
    pollfd writable{terminal.output, POLLOUT, 0};
    const bool passing = count < 0 && (errno == EINTR || (errno == EAGAIN && poll(&writable, 1, -1) >= 0));
    if (!passing) return;
  }
}

// A terminal that is not our controlling terminal has no foreground for us
// to wait for; nor has no terminal, which is not asked.
bool in_foreground_of(int descriptor) {
  if (descriptor < 0) return true;
  const pid_t foreground = tcgetpgrp(descriptor);
  return foreground < 0 || foreground == getpgrp();
}

bool in_foreground() { return in_foreground_of(terminal.tty); }

void enter_program_mode_in_foreground() {
  if (!terminal.has_modes || !in_foreground()) return;
  set_modes(terminal.program);
  in_program_mode = 1;
}

void write_stop_preamble() {
  if (in_program_mode == 0 || reset_bytes_wanted == 0 || stop_preamble_size == 0) return;
  const SignalsBlocked blocked(background_stop_signal());
  retrying([] { return write(terminal.output, stop_preamble, static_cast<std::size_t>(stop_preamble_size)); });
}

void leave_program_mode() {
  if (in_program_mode == 0) return;
  set_modes(terminal.found);
  if (reset_bytes_wanted != 0) write_terminal_reset();
  in_program_mode = 0;
}

void wake_the_wait() {
  if (terminal.wake_write < 0) return;  // no device: nobody waits
  const char byte = 0;
  // A full pipe already holds a wake-up; nothing is lost.
  [[maybe_unused]] const ssize_t ignored = write(terminal.wake_write, &byte, 1);
}

void resume_after_stop() {
  enter_program_mode_in_foreground();
  repaint_requested = 1;
  wake_the_wait();
}

using Handler = void (*)(int);

struct sigaction action_of(Handler handler, int flags) {
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_flags = flags;
  action.sa_mask = asynchronous_signals();
  return action;
}

void on_stop_request(int);

// Stops the process as the default action would, and returns once it has
// been continued.
void stop_here() {
  const struct sigaction default_stop = action_of(SIG_DFL, 0);
  sigaction(SIGTSTP, &default_stop, nullptr);
  const sigset_t stop_signal = signal_set({SIGTSTP});
  sigprocmask(SIG_UNBLOCK, &stop_signal, nullptr);
  raise(SIGTSTP);
  sigprocmask(SIG_BLOCK, &stop_signal, nullptr);
  const struct sigaction ours = action_of(on_stop_request, SA_RESTART);
  sigaction(SIGTSTP, &ours, nullptr);
}

void on_break_signal(int) {
  const ErrnoKept kept;
  interrupt_signalled = 1;
  set_pending_break();
  wake_the_wait();
}

void on_hang_up_signal(int) {
  const ErrnoKept kept;
  hang_up_signalled = 1;
  set_pending_break(BreakCause::hang_up);
  wake_the_wait();
}

void on_termination_signal(int) {
  const ErrnoKept kept;
  termination_signalled = 1;
  set_pending_termination();
  wake_the_wait();
}

void on_resize(int) {
  const ErrnoKept kept;
  repaint_requested = 1;
  wake_the_wait();
}

void on_stop_request(int) {
  const ErrnoKept kept;
  write_stop_preamble();
  leave_program_mode();
  stop_here();
  // Also done by on_continue; here too because a stop request to an orphaned
  // process group is dropped and no SIGCONT follows.
  resume_after_stop();
}

// After any stop, ours or SIGSTOP: the shell may have changed the modes and
// written over the screen meanwhile.
void on_continue(int) {
  const ErrnoKept kept;
  continues = continues + 1;
  resume_after_stop();
}

// Installed with SA_RESETHAND: the default action is back already, so the
// raised signal, delivered when the handler returns, takes its course.
void on_fatal_signal(int signal_number) {
  leave_program_mode();
  raise(signal_number);
}

struct Disposition {
  int signal_number;
  Handler handler;
  int flags;
};

// Fatal handlers run on a stack of their own, so that a stack overflow
// still restores the terminal.
constexpr int fatal_flags = SA_RESETHAND | SA_ONSTACK;

const Disposition dispositions[] = {
    {SIGINT, on_break_signal, SA_RESTART},
    {SIGTERM, on_termination_signal, SA_RESTART},
    {SIGHUP, on_hang_up_signal, SA_RESTART},
    {SIGWINCH, on_resize, SA_RESTART},
    {SIGTSTP, on_stop_request, SA_RESTART},
    {SIGCONT, on_continue, SA_RESTART},
    {SIGSEGV, on_fatal_signal, fatal_flags},
    {SIGBUS, on_fatal_signal, fatal_flags},
    {SIGFPE, on_fatal_signal, fatal_flags},
    {SIGILL, on_fatal_signal, fatal_flags},
    {SIGABRT, on_fatal_signal, fatal_flags},
    // The quit key is typed on the shell's modes too (while stopped, as the
    // program ends): it must never end the program.
    {SIGQUIT, SIG_IGN, 0},
    {SIGPIPE, SIG_IGN, 0},
    {SIGXFSZ, SIG_IGN, 0},
};

std::array<struct sigaction, std::size(dispositions)> dispositions_found;

constexpr std::size_t handler_stack_size = 64 * 1024;
alignas(16) char handler_stack[handler_stack_size];
stack_t stack_found;

bool sets_a_flag_only(int signal_number) {
  return signal_number == SIGINT || signal_number == SIGTERM || signal_number == SIGHUP;
}

// Set by whichever takes the break signals first: the program's entry, or
// the device's open in a program without that entry.
bool break_signals_taken = false;

// Every disposition of the table, each set once.
void install_handlers() {
  stack_t own_stack{};
  own_stack.ss_sp = handler_stack;
  own_stack.ss_size = handler_stack_size;
  sigaltstack(&own_stack, &stack_found);
  take_over_break_signals();
  for (std::size_t i = 0; i < std::size(dispositions); ++i) {
    const Disposition& wanted = dispositions[i];
    if (sets_a_flag_only(wanted.signal_number)) continue;
    const struct sigaction action = action_of(wanted.handler, wanted.flags);
    sigaction(wanted.signal_number, &action, &dispositions_found[i]);
  }
}

// Stops the process group as a write from the background does under job
// control, and returns once it has been continued. False when no stop came:
// the kernel drops it for an orphaned group, which no shell can bring back.
bool stop_until_continued() {
  const std::sig_atomic_t seen = continues;
  const struct sigaction default_stop = action_of(SIG_DFL, 0);
  struct sigaction found {};
  sigaction(SIGTTOU, &default_stop, &found);
  const sigset_t stop_signal = signal_set({SIGTTOU});
  sigset_t mask_found;
  sigprocmask(SIG_UNBLOCK, &stop_signal, &mask_found);
  kill(0, SIGTTOU);
  sigprocmask(SIG_SETMASK, &mask_found, nullptr);
  sigaction(SIGTTOU, &found, nullptr);
  return continues != seen;
}

}  // namespace

void take_over_break_signals() {
  if (break_signals_taken) return;
  break_signals_taken = true;
  for (const Disposition& wanted : dispositions) {
    if (!sets_a_flag_only(wanted.signal_number)) continue;
    const struct sigaction action = action_of(wanted.handler, wanted.flags);
    sigaction(wanted.signal_number, &action, nullptr);
  }
}

namespace {

// The break and termination signals keep their flag-only handlers to the
// end: the run is over, and a hang-up arriving now must not turn its clean
// end into a death by signal. For the same reason SIGQUIT stays ignored: the
// quit key works again once the modes are given back, and a Ctrl+\ typed as
// the program ends must not kill it.
void reinstate_dispositions_found() {
  for (std::size_t i = 0; i < std::size(dispositions); ++i) {
    const int signal_number = dispositions[i].signal_number;
    if (sets_a_flag_only(signal_number) || signal_number == SIGQUIT) continue;
    sigaction(signal_number, &dispositions_found[i], nullptr);
  }
  sigaltstack(&stack_found, nullptr);
}

// On the controlling terminal the interrupt key is the break key and the
// suspend key stops; the quit key, which would kill the process, does
// nothing. Any other terminal's signals would go to whatever process group
// it has in its foreground, so there it raises none: Ctrl+C reaches the
// program as a byte. Output goes out as written only where the screen is
// drawn (`draws_on_it`): what others write there (a `tee` of a
// transcript) keeps its line ends.
termios program_modes(const termios& found, bool controlling, bool draws_on_it) {
  termios modes = found;
  modes.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP);
  if (draws_on_it) modes.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  modes.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | IEXTEN);
  if (controlling) {
    modes.c_lflag |= ISIG;
  } else {
    modes.c_lflag &= ~static_cast<tcflag_t>(ISIG);
  }
  modes.c_cc[VQUIT] = _POSIX_VDISABLE;
  modes.c_cc[VMIN] = 1;
  modes.c_cc[VTIME] = 0;
  return modes;
}

bool is_controlling_terminal(int descriptor) {
  const pid_t session = tcgetsid(descriptor);
  return session >= 0 && session == getsid(0);
}

// Whether two descriptors are the same terminal device.
bool same_terminal(int one, int other) {
  struct stat first {};
  struct stat second {};
  return isatty(one) == 1 && isatty(other) == 1 && fstat(one, &first) == 0 && fstat(other, &second) == 0 &&
         first.st_rdev == second.st_rdev;
}

// The terminal the keys are typed at, through a descriptor of our own that
// never blocks, so that a key poll announced cannot hold a read: the
// terminal throws away what was typed when its interrupt key raises
// SIGINT, and the key may be gone by the time it is read. Nobody else sees
// the flag. -1 when it cannot be opened by its name.
int open_keys_terminal() {
  const char* name = ttyname(STDIN_FILENO);
  return name != nullptr ? ::open(name, O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK) : -1;
}

// The screen is standard output, whatever that is; the keys come from
// standard input. The modes are set on the terminal the keys are typed at,
// else on the one the screen is drawn on, so that its keys neither echo
// over the screen nor wait for a line end.
Terminal find_terminal() {
  const bool has_standard_input = fcntl(STDIN_FILENO, F_GETFD) >= 0;
  const bool typed_keys = isatty(STDIN_FILENO) == 1;
  const bool screen_on_terminal = isatty(STDOUT_FILENO) == 1;
  Terminal found;
  const int own_keys = typed_keys ? open_keys_terminal() : -1;
  found.opened_by_name = own_keys >= 0;
  const int keys_terminal = found.opened_by_name ? own_keys : STDIN_FILENO;
  found.tty = typed_keys ? keys_terminal : (screen_on_terminal ? STDOUT_FILENO : -1);
  found.output = STDOUT_FILENO;
  found.output_is_terminal = screen_on_terminal;
  found.keys = typed_keys ? keys_terminal : (has_standard_input ? STDIN_FILENO : -1);
  found.keys_from_terminal = typed_keys;
  found.has_modes = found.tty >= 0 && tcgetattr(found.tty, &found.found) == 0;
  const bool drawn_where_typed = found.tty >= 0 && same_terminal(found.tty, found.output);
  found.program = program_modes(found.found, found.has_modes && is_controlling_terminal(found.tty), drawn_where_typed);
  return found;
}

void make_wake_pipe(Terminal& found) {
  int ends[2];
  // pipe and fcntl, which every POSIX system has (pipe2 is not POSIX).
  const auto ready = [](int end) {
    return fcntl(end, F_SETFD, FD_CLOEXEC) == 0 && fcntl(end, F_SETFL, fcntl(end, F_GETFL) | O_NONBLOCK) == 0;
  };
  int error = 0;
  if (pipe(ends) != 0) {
    error = errno;
  } else if (!ready(ends[0]) || !ready(ends[1])) {
    error = errno;
    close(ends[0]);
    close(ends[1]);
  }
  if (error != 0) {
    if (found.opened_by_name) close(found.tty);
    throw std::system_error(error, std::generic_category(), "terminal wake-up pipe");
  }
  found.wake_read = ends[0];
  found.wake_write = ends[1];
}

void drain_wake_pipe() {
  std::array<char, 64> scratch;
  while (read(terminal.wake_read, scratch.data(), scratch.size()) > 0) {
  }
}

// Whether a read of `descriptor` would return at once, with data, an end or
// an error.
bool read_would_not_block(int descriptor) {
  pollfd watched{descriptor, POLLIN, 0};
  return poll(&watched, 1, 0) > 0;
}

int bytes_waiting(int descriptor) {
  int count = 0;
  return ioctl(descriptor, FIONREAD, &count) == 0 ? count : 0;
}

// Waits until `descriptor` can take more output; false once it is gone.
bool wait_writable(int descriptor) {
  pollfd watched{descriptor, POLLOUT, 0};
  int ready;
  while ((ready = poll(&watched, 1, -1)) < 0 && errno == EINTR) {
  }
  return ready > 0 && (watched.revents & (POLLHUP | POLLERR | POLLNVAL)) == 0;
}

// After a failed write: whether the failure was passing (a signal, an output
// that does not block and is full for now) rather than the terminal gone.
bool write_may_go_on(int descriptor) { return errno == EINTR || (errno == EAGAIN && wait_writable(descriptor)); }

}  // namespace

std::unique_ptr<TerminalDevice> TerminalDevice::open() {
  if (device_exists) throw std::logic_error("the terminal device is open already");
  Terminal found = find_terminal();
  make_wake_pipe(found);
  {
    const SignalsBlocked blocked(asynchronous_signals());
    terminal = found;
    repaint_requested = 0;
    reset_bytes_wanted = 1;
    install_handlers();
    enter_program_mode_in_foreground();
  }
  device_exists = true;
  std::unique_ptr<TerminalDevice> device(new TerminalDevice());
  device->keys_from_script_ = !terminal.keys_from_terminal;
  device->input_ended_ = terminal.keys < 0;
  return device;
}

TerminalDevice::~TerminalDevice() {
  restore();
  // A handler must not find the wake-up pipe half closed.
  const SignalsBlocked blocked(asynchronous_signals());
  close(terminal.wake_read);
  close(terminal.wake_write);
  if (terminal.opened_by_name) close(terminal.tty);
  terminal = Terminal{};
  device_exists = false;
}

WaitResult TerminalDevice::wait_readable(int timeout_ms) {
  if (input_ended_) {
    end_input();
    return WaitResult::interrupted;
  }
  std::array<pollfd, 2> watched{{{terminal.keys, POLLIN, 0}, {terminal.wake_read, POLLIN, 0}}};
  const int ready = poll(watched.data(), watched.size(), timeout_ms);
  if (ready == 0) return WaitResult::timed_out;
  if (ready < 0 && errno != EINTR) {
    end_input();  // the terminal cannot be watched: no key can come
    return WaitResult::interrupted;
  }
  if (ready < 0 || watched[1].revents != 0) {
    drain_wake_pipe();
    return WaitResult::interrupted;
  }
  if ((watched[0].revents & POLLIN) != 0) return WaitResult::input_ready;
  end_input();  // hung up or failed with nothing left to read
  return WaitResult::interrupted;
}

std::size_t TerminalDevice::read_available(std::span<std::uint8_t> buffer) {
  if (input_ended_ || buffer.empty() || !read_would_not_block(terminal.keys)) return 0;
  // Typed keys one at a time: those after the last one the program asks
  // for stay in the terminal, for the shell.
  const std::size_t most = terminal.keys_from_terminal ? 1 : buffer.size();
  for (;;) {
    const ssize_t count = read(terminal.keys, buffer.data(), most);
    if (count > 0) return static_cast<std::size_t>(count);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0 && errno == EAGAIN) return 0;
    end_input();  // end of file, hang-up (EIO) or a read that cannot work
    return 0;
  }
}

void TerminalDevice::discard_typeahead() {
  if (terminal.has_modes) {
    const SignalsBlocked blocked(background_stop_signal());
    retrying([] { return tcflush(terminal.tty, TCIFLUSH); });
  }
  if (!terminal.keys_from_terminal) return;
  // What arrived after the flush; never more, so endless typing cannot keep
  // us here.
  std::array<std::uint8_t, 256> scratch;
  for (int left = bytes_waiting(terminal.keys); left > 0;) {
    const std::size_t wanted = std::min(scratch.size(), static_cast<std::size_t>(left));
    const std::size_t count = read_available(std::span(scratch).first(wanted));
    if (count == 0) return;
    left -= static_cast<int>(count);
  }
}

void TerminalDevice::write_all(std::string_view bytes) {
  while (!output_gone_ && !bytes.empty()) {
    const ssize_t count = write(terminal.output, bytes.data(), bytes.size());
    if (count > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(count));
    } else if (!(count < 0 && write_may_go_on(terminal.output))) {
      output_gone_ = true;
    }
  }
}

bool TerminalDevice::output_is_terminal() const { return terminal.output_is_terminal; }

void TerminalDevice::keep_output_plain() { reset_bytes_wanted = 0; }

void TerminalDevice::set_stop_preamble(std::string_view bytes) {
  const SignalsBlocked blocked(signal_set({SIGTSTP}));
  const std::size_t size = std::min(bytes.size(), stop_preamble_room);
  std::copy_n(bytes.data(), size, stop_preamble);
  stop_preamble_size = static_cast<std::sig_atomic_t>(size);
}

bool TerminalDevice::in_foreground() const { return !terminal.output_is_terminal || in_foreground_of(terminal.output); }

bool TerminalDevice::wait_for_foreground() {
  while (!in_foreground()) {
    if (!stop_until_continued()) {
      // No shell can bring the group back: as good as a hang-up.
      set_pending_break(BreakCause::hang_up);
      end_input();
      return false;
    }
  }
  return true;
}

TerminalSize TerminalDevice::size() const {
  winsize window{};
  if (ioctl(terminal.output, TIOCGWINSZ, &window) != 0 || window.ws_row == 0 || window.ws_col == 0) {
    return pc_screen_size;
  }
  return TerminalSize{window.ws_row, window.ws_col};
}

bool TerminalDevice::take_repaint_request() {
  // A request arriving between the test and the clear is served by the
  // repaint the caller is about to make.
  if (repaint_requested == 0) return false;
  repaint_requested = 0;
  return true;
}

void TerminalDevice::restore() {
  if (restored_) return;
  restored_ = true;
  const SignalsBlocked blocked(asynchronous_signals());
  leave_program_mode();
  reinstate_dispositions_found();
}

bool TerminalDevice::keys_ran_out() const { return keys_from_script_ && input_ended_; }

void end_by_the_signal_of(int status) {
  int signal_number = 0;
  if (status == shell_break_statuses.interrupt && interrupt_signalled != 0) signal_number = SIGINT;
  if (status == shell_break_statuses.hang_up && hang_up_signalled != 0) signal_number = SIGHUP;
  if (status == termination_status && termination_signalled != 0) signal_number = SIGTERM;
  if (signal_number == 0) return;
  const struct sigaction default_action = action_of(SIG_DFL, 0);
  sigaction(signal_number, &default_action, nullptr);
  const sigset_t only = signal_set({signal_number});
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  raise(signal_number);
}

// A script's end is the key source's to announce, once it has handed out
// the keys decoded before it.
void TerminalDevice::end_input() {
  input_ended_ = true;
  if (!keys_from_script_) set_pending_break(BreakCause::hang_up);
}

}  // namespace linkweft
